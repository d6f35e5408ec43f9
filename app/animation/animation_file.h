#pragma once
// The animation file "<name>.vtm": compact JSON with the character's name, the moment of saving
// and every key of the 137 curves, in the fixed order of the component arrays.
//
//   {"Name":"Tilbo","Time":"Sunday, 20 December 2026 14:05","Curves":{
//     "animationCurves_loc_x":{"curve_1_loc_x":{"Time":["0.017"],"Value":["0.25"]}, ...}, ...}}
//   (written without any whitespace)
//
// Numbers are strings in the C library's "%.7G" form. Tangents are not stored.
//
// Reading is by position: member i of "Curves" is component array i and member j of that is
// the curve of channel j (face 1 w: channel 6 + j); those member names are not compared. Inside
// a curve, "Time" and "Value" are found by name and must be its only two members. Key times are
// rounded to whole milliseconds as the editor writes them. A file is accepted only whole: valid
// JSON of the expected shape, exact member counts, every number finite, "Time" and "Value" of
// one curve of equal length, times strictly ascending after rounding and below 10000 s, the
// component curves of each channel at the same times, and within the size bounds below.
// Anything else is refused with a reason and nothing is returned, so every file that loads
// saves into one that loads again.
#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/animation/track_layout.h"
#include "framework/anim/curve.h"

namespace vantrel {

// What the user is told when a file is refused (the editor's dialog and the command line).
inline constexpr const char* kLoadFailedTitle = "Cannot Load Animation";
inline constexpr const char* kLoadFailedMessage =
    "The file is damaged or is not an animation file. Nothing was changed.";

// Files larger than this are refused unread (a full ten-second animation is about 2 MB).
inline constexpr std::size_t kMaxAnimationFileBytes = 16u << 20;
// Keys per curve accepted from a file (the timeline has 600 frames).
inline constexpr std::size_t kMaxKeysPerCurve = 6000;

// Curves to save, per component array and channel; null where the array has no curve.
using CurveTable = std::array<std::vector<const fw::AnimationCurve*>, kComponentArrayCount>;

// "%.7G" in the C locale, whatever the process locale is: 0.017, 2.083, 1E-05, -1.234568E+07.
std::string formatFileNumber(float value);
// Parses a number written by formatFileNumber (or any decimal/exponent form); the whole text
// must be the number and it must be finite.
std::optional<float> parseFileNumber(std::string_view text);

// "Sunday, 20 December 2026 14:05": the long date, a blank and the short time, English names.
std::string formatSaveTime(const std::tm& localTime);
// The same for now, in local time (the clock is read once).
std::string formatSaveTimeNow();

// The whole file text; nullopt (with the reason) when a key holds a non-finite number, which
// the reader would refuse.
std::optional<std::string> writeAnimationText(std::string_view characterName, std::string_view saveTime,
                                              const CurveTable& curves, std::string* error = nullptr);
// Writes the text atomically (the old file stays whole if anything fails).
bool writeAnimationFile(const std::string& path, std::string_view text);

struct AnimationFileData {
    std::string name;
    std::string time;
    // keys[i][j]: member j of component array i, in file order.
    std::array<std::vector<std::vector<fw::Keyframe>>, kComponentArrayCount> keys;
};

std::optional<AnimationFileData> parseAnimationText(std::string_view text, std::string* error = nullptr);
std::optional<AnimationFileData> readAnimationFile(const std::string& path, std::string* error = nullptr);

// What the animation library shows of a file: its "Name" and "Time" strings. Reads only the
// start of the file when it has the usual member order.
struct AnimationSummary {
    std::string name;
    std::string time;
};
std::optional<AnimationSummary> readAnimationSummary(const std::string& path);

// `s` as a JSON string (quotes, backslashes and control characters escaped).
void appendJsonString(std::string& out, std::string_view s);

}  // namespace vantrel
