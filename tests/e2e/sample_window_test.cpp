// The sample scene drawn in a real window (under the virtual display in CI) and offscreen gives
// the same picture: both devices run the same renderer, and the window's frame is read from the
// framebuffer it was shown from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/image/image.h"
#include "framework/render/window.h"
#include "tests/app_run.h"

namespace {

fw::Bitmap shoot(const std::filesystem::path& dir, const std::string& name, bool offscreen) {
    std::filesystem::path out = dir / name;
    std::string cmd = std::string("VANTREL_DATA_DIR=") + dir.string() + " " + VANTREL_BINARY +
                      " sample --screenshot " + out.string() + " --frames 5" +
                      (offscreen ? " --offscreen" : "");
    auto run = vantrel::testing::runCommand(cmd);
    EXPECT_EQ(run.status, 0) << cmd << "\n" << run.output;
    std::ifstream f(out, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    fw::Bitmap img;
    std::string error;
    EXPECT_TRUE(fw::image::decodePng(bytes, img, &error)) << name << ": " << error;
    return img;
}

TEST(SampleWindow, WindowAndOffscreenScreenshotsAreTheSame) {
    ASSERT_TRUE(fw::displayAvailable()) << "no display: the window tests run under xvfb-run";
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vantrel_same_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    fw::Bitmap window = shoot(dir, "window.png", false);
    fw::Bitmap offscreen = shoot(dir, "offscreen.png", true);
    ASSERT_EQ(window.width, offscreen.width);
    ASSERT_EQ(window.height, offscreen.height);
    ASSERT_EQ(window.channels, offscreen.channels);
    ASSERT_FALSE(window.pixels.empty());
    size_t differing = 0;
    int worst = 0;
    for (size_t i = 0; i < window.pixels.size(); ++i) {
        int d = std::abs(int(window.pixels[i]) - int(offscreen.pixels[i]));
        worst = std::max(worst, d);
        differing += d > 2;
    }
    EXPECT_EQ(differing, 0u) << "largest difference " << worst;
    std::filesystem::remove_all(dir);
}

}  // namespace
