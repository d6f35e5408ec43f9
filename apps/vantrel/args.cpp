/*
 * Both parsers wrap std::from_chars and write to the caller's variable only once the word has
 * passed the checks.
 */
#include "apps/vantrel/args.h"

#include <charconv>
#include <cmath>

namespace vantrel {

bool parseWholeNumber(const std::string& word, int lo, int hi, int& out) {
    int v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    // Stopping short of the word's end refuses "12abc"; an overflowing word is refused through ec.
    if (ec != std::errc() || end != word.data() + word.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool parseFiniteNumber(const std::string& word, float limit, float& out) {
    float v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(v) || std::fabs(v) > limit)
        return false;
    out = v;
    return true;
}

}  // namespace vantrel
