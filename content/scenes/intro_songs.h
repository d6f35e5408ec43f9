#pragma once
// The characters' intro songs, synthesized: each has its own key, tempo and instrument, lasts a
// whole number of bars between 15 and 30 seconds, loops without a click (every note that rings
// past the end is folded back onto the start), and is scaled to the same integrated loudness.
#include <memory>
#include <string_view>
#include <vector>

namespace fw {
class AudioClip;
}

namespace vantrel::scenes {

inline constexpr int kSongRate = 22050;
inline constexpr double kSongLoudness = -18.0;  // LUFS

// The song of a character (by name), mono; the same clip while anyone holds it, made again
// after. Null for an unknown name.
std::shared_ptr<fw::AudioClip> introSong(std::string_view character);

// Makes every character's song at once, one thread each; they stay shared while the result (or
// anyone else) holds them.
std::vector<std::shared_ptr<fw::AudioClip>> prepareIntroSongs();

// Integrated loudness (LUFS, K-weighted and gated) of mono samples.
double integratedLoudness(const std::vector<float>& samples, int rate);

}  // namespace vantrel::scenes
