// What the build renders into the read-only data folder. The tutorial movie: a file other tools
// read as an H.264 MP4 of the expected size and length, whose picture changes as the editor is
// driven (a still or a blank recording would not). The help pictures: the editor's own view on
// every phone screen (shaded, not painted flat), the same views in both, only the phones differ.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "app/ui/ui_handler.h"
#include "content/scenes/help_pictures.h"
#include "content/scenes/tutorial_movie.h"
#include "framework/core/files.h"
#include "framework/core/paths.h"
#include "framework/image/image.h"
#include "framework/media/movie_decoder.h"
#include "framework/render/texture.h"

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

TEST(HelpPictures, TheBuildRenderedThemFromTheEditorAndTheEditorShowsThem) {
    using namespace vantrel::scenes;
    fw::Bitmap pics[2];
    for (bool iphone : {true, false}) {
        const std::string path = fw::files::join(fw::paths::readOnlyDataPath(), helpPictureFileName(iphone));
        auto bytes = fw::files::readAll(path);
        ASSERT_TRUE(bytes) << path;
        fw::Bitmap& b = pics[iphone ? 0 : 1];
        std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                           bytes->size());
        ASSERT_TRUE(fw::image::decodePng(data, b)) << path;
        ASSERT_EQ(b.width, kHelpPictureWidth);
        ASSERT_EQ(b.height, kHelpPictureHeight);
        // The editor takes the file, not its painted stand-in.
        auto tex = helpPicture(iphone);
        ASSERT_EQ(tex->width(), b.width);
        const int x = b.width / 2, y = b.height / 2;  // texture rows bottom-up, image rows top-down
        fw::Color32 t = tex->getPixel32(x, b.height - 1 - y);
        const std::uint8_t* p = &b.pixels[(size_t(y) * b.width + x) * b.channels];
        EXPECT_EQ(int(t.r), int(p[0]));
        EXPECT_EQ(int(t.g), int(p[1]));
        EXPECT_EQ(int(t.b), int(p[2]));
    }
    ASSERT_EQ(pics[0].channels, pics[1].channels);
    // A band across the middle of all three screens (clear of notch, camera and keys): the same in
    // both pictures, and rendered (many shades); the phones as a whole differ.
    std::set<std::uint32_t> shades;
    size_t same = 0, band = 0, differ = 0;
    const int c = pics[0].channels;
    for (size_t i = 0; i < pics[0].pixels.size(); i += c) {
        const std::uint8_t *a = &pics[0].pixels[i], *b = &pics[1].pixels[i];
        bool equal = a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
        differ += !equal;
        int y = int(i / c) / pics[0].width;
        if (y < kHelpPictureHeight * 0.35 || y > kHelpPictureHeight * 0.65) continue;
        ++band;
        same += equal;
        shades.insert(std::uint32_t(a[0]) << 16 | std::uint32_t(a[1]) << 8 | a[2]);
    }
    EXPECT_EQ(same, band) << "the same editor views on both";
    EXPECT_GT(differ, 200u) << "an iPhone and an Android phone";
    EXPECT_GT(shades.size(), 1000u) << "shaded views of the scene, not flat paint";
}

}  // namespace
