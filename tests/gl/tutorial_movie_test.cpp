// The tutorial movie the build renders into the read-only data folder: a file other tools read
// as an H.264 MP4 of the expected size and length, whose picture changes as the editor is
// driven (a still or a blank recording would not).
#include "content/scenes/tutorial_movie.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/ui/ui_handler.h"
#include "framework/core/files.h"
#include "framework/core/paths.h"
#include "framework/media/movie_decoder.h"

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
    return out;
}

TEST(TutorialMovie, TheBuildMadeAValidMovieThatShowsTheEditorAtWork) {
    ASSERT_EQ(std::getenv("VANTREL_READONLY_DIR"), nullptr) << "the default read-only folder is tested";
    const std::string path =
        fw::files::join(fw::paths::readOnlyDataPath(), vantrel::UIHandler::kTutorialMovie);
    ASSERT_TRUE(fw::files::exists(path)) << path;

    std::string probe =
        run("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
            "-show_entries format=duration,format_name -of default=noprint_wrappers=1 '" +
            path + "' 2>&1");
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=" + std::to_string(vantrel::scenes::kTutorialWidth)), std::string::npos)
        << probe;
    EXPECT_NE(probe.find("height=" + std::to_string(vantrel::scenes::kTutorialHeight)), std::string::npos)
        << probe;
    EXPECT_NE(probe.find("mp4"), std::string::npos) << probe;
    size_t at = probe.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe;
    double seconds = std::atof(probe.c_str() + at + 9);
    EXPECT_GE(seconds, 8.0);
    EXPECT_LE(seconds, 14.0);
    // Every frame decodes, to the end.
    std::string decode = run("ffmpeg -v error -i '" + path + "' -f null - 2>&1");
    EXPECT_EQ(decode, "");

    // The start (the editor at rest) and the end (the animation playing, posed) differ in a good
    // part of the picture, and neither is blank.
    std::string error;
    auto decoder = fw::MovieDecoder::open(path, &error);
    ASSERT_NE(decoder, nullptr) << error;
    ASSERT_TRUE(decoder->advanceTo(0.5));
    std::vector<std::uint8_t> start = decoder->rgba();
    ASSERT_TRUE(decoder->advanceTo(seconds - 0.5));
    const std::vector<std::uint8_t>& end = decoder->rgba();
    ASSERT_EQ(start.size(), end.size());
    size_t changed = 0, pixels = start.size() / 4;
    for (size_t i = 0; i < pixels; ++i) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d += std::abs(int(start[i * 4 + c]) - int(end[i * 4 + c]));
        if (d > 60) ++changed;
    }
    EXPECT_GT(changed, pixels / 200) << "the pose and the playing timeline show";
    EXPECT_LT(changed, pixels / 2) << "the same editor, not another picture";
}

}  // namespace
