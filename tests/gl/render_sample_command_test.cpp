// The sample command, run as a user would: an offscreen render of the sample scene lands on
// disk as a PNG of the screen's size showing the scene.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/image/image.h"
#include "tests/app_run.h"

using vantrel::testing::runCommand;

TEST(SampleCommand, OffscreenRunWritesTheLastFrameAsPng) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vantrel_shot_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::path out = dir / "frame.png";
    std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY VANTREL_DATA_DIR=") + dir.string() +
                      " " + VANTREL_BINARY + " sample --screenshot " + out.string() +
                      " --frames 3 --offscreen";
    auto run = runCommand(cmd);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(out.string() + ": 1280x720, 3 frames\n"), std::string::npos) << run.output;
    std::ifstream f(out, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    fw::Bitmap img;
    std::string error;
    ASSERT_TRUE(fw::image::decodePng(bytes, img, &error)) << error;
    EXPECT_EQ(img.width, 1280);
    EXPECT_EQ(img.height, 720);
    // Sky at the top, ground at the bottom, something else (the figure) in the middle.
    auto px = [&](int x, int y) {
        return &img.pixels[(static_cast<size_t>(y) * img.width + x) * img.channels];
    };
    const std::uint8_t* sky = px(20, 20);
    const std::uint8_t* ground = px(20, 700);
    EXPECT_GT(sky[2], sky[1]);        // blue sky
    EXPECT_GT(ground[1], ground[2]);  // green ground
    const std::uint8_t* middle = px(640, 300);
    EXPECT_FALSE(middle[0] == sky[0] && middle[1] == sky[1] && middle[2] == sky[2]);
    // No temporary file is left beside it.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    std::filesystem::remove_all(dir);
}

TEST(SampleCommand, UnwritablePathFailsWithAnError) {
    // A path under a file can never be made, even by root.
    std::string cmd = std::string("env -u DISPLAY ") + VANTREL_BINARY +
                      " sample --screenshot /dev/null/x.png --frames 1 --offscreen";
    auto run = runCommand(cmd);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("vantrel: cannot write /dev/null/x.png\n"), std::string::npos) << run.output;
}
