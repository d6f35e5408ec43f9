#pragma once
// What a row of the animation library shows of a file, read from the file's first bytes only.
// The files come from anywhere (copied in, cut short, named by hand), so the reader trusts
// nothing in them and every text it gives is cleaned before a row shows it.
#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

// A file written by the editor has "Name" and "Time" within its first hundred bytes.
inline constexpr std::size_t kListingHeadBytes = 4096;
// The most characters a row shows of a name, character or time (a row fits fewer; the layout
// shortens them further to the row's width).
inline constexpr std::size_t kMaxShownChars = 80;

// Reads the members of the JSON object starting `head` until it has seen the strings "Name"
// and "Time" (the first of each counts); members before them of any kind are skipped, as long
// as they end within `head`. False when the start is not such an object; `name` and `time` may
// then hold part of what was read.
bool readListingHead(std::string_view head, std::string& name, std::string& time);

// A text fit for a row: valid UTF-8 (other bytes become '?'), control characters as blanks, at
// most kMaxShownChars characters (a cut text ends in "...").
std::string shownInRow(std::string_view s);

}  // namespace vantrel
