// The intro songs: one per character, each 15 to 30 s, looping without a click, and all of the
// same loudness as an independent meter (ffmpeg's ebur128 filter) measures it.
#include "content/scenes/intro_songs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "content/characters/characters.h"
#include "framework/audio/audio_clip.h"
#include "framework/media/wav.h"
#include "tests/app_run.h"

using namespace vantrel;
namespace fs = std::filesystem;

TEST(IntroSongs, DistinctLoopingAndEquallyLoud) {
    fs::path dir = fs::temp_directory_path() / ("vantrel_songs_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    double lowest = 0, highest = -100;
    std::vector<std::vector<float>> all;
    for (std::string_view name : chars::kCharacterNames) {
        SCOPED_TRACE(std::string(name));
        auto clip = scenes::introSong(name);
        ASSERT_NE(clip, nullptr);
        EXPECT_GE(clip->length(), 15.0f);
        EXPECT_LE(clip->length(), 30.0f);
        std::vector<float> s = clip->data();
        // Around the loop point the wave goes on as it does anywhere else: no jump.
        float jump = std::abs(s.front() - s.back());
        float typical = 0;
        for (size_t i = 1; i < s.size(); ++i) typical = std::max(typical, std::abs(s[i] - s[i - 1]));
        EXPECT_LE(jump, typical) << "a click at the loop";
        float peak = 0;
        for (float v : s) peak = std::max(peak, std::abs(v));
        EXPECT_LT(peak, 1.0f);
        all.push_back(s);

        fs::path wav = dir / (std::string(name) + ".wav");
        ASSERT_TRUE(fw::wav::write(wav.string(), *clip));
        auto r = vantrel::testing::runCommand(
            "ffmpeg -hide_banner -nostats -i '" + wav.string() +
            "' -af ebur128 -f null - 2>&1 | grep -A1 'Integrated loudness' | tail -1");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.output, m, std::regex("I:\\s*(-?[0-9.]+) LUFS"))) << r.output;
        double lufs = std::stod(m[1]);
        lowest = std::min(lowest, lufs);
        highest = std::max(highest, lufs);
    }
    EXPECT_LE(highest - lowest, 1.0) << "loudness from " << lowest << " to " << highest << " LUFS";
    EXPECT_NEAR(highest, scenes::kSongLoudness, 1.0);
    for (size_t i = 1; i < all.size(); ++i) EXPECT_NE(all[i], all[0]) << "each character has its own song";
    fs::remove_all(dir);
}
