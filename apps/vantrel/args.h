#pragma once
// Numbers from the command line and from scripts. The whole word must be the number: "12abc",
// "1e400", "nan" or an empty word are refused, never read as 0 or as the part that parsed.
#include <string>

namespace vantrel {

// Frames any one run or script step may ask for: over four hours at 60 frames a second.
inline constexpr int kMaxFrames = 1000000;

// A whole decimal number in [lo, hi].
bool parseWholeNumber(const std::string& word, int lo, int hi, int& out);
// A finite decimal number no larger than `limit` either way.
bool parseFiniteNumber(const std::string& word, float limit, float& out);

}  // namespace vantrel
