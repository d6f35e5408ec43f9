// The fifteen characters drawn offscreen: each inside its camera's view with its controllers on
// top, and a contact sheet of all of them written beside the build for people to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/rig/character_variables.h"
#include "content/characters/character_stage.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/render/camera.h"
#include "framework/render/material.h"
#include "framework/render/mesh_renderer.h"
#include "framework/render/renderer.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"
#include "gl/offscreen_test.h"
#include "tests/app_run.h"

namespace {

using namespace vantrel;
using namespace vantrel::chars;

// The size of the offscreen screen, of each rendered picture and of one contact sheet cell, so the
// sheet of five by three cells is 1200x960.
constexpr int kW = 240, kH = 320;

struct Rgb {
    int r, g, b;
};

// Bitmap rows run from the top down while the camera's screen points count from the bottom, so the
// row is flipped: with a height of 320, yFromBottom 0 reads row 319. It expects four channels per
// pixel and does no bounds check, so callers keep x and y inside the picture.
Rgb pixel(const fw::Bitmap& img, int x, int yFromBottom) {
    int y = img.height - 1 - yFromBottom;
    const std::uint8_t* p = &img.pixels[(size_t(y) * img.width + x) * 4];
    return {p[0], p[1], p[2]};
}
bool close(Rgb a, Rgb b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}
// Rounds each channel to the nearest byte, so 0.5 becomes 128, and drops alpha. Nothing is
// clamped: components are expected within 0 to 1.
Rgb rgb(fw::vec4 c) {
    return {int(c.x * 255 + 0.5f), int(c.y * 255 + 0.5f), int(c.z * 255 + 0.5f)};
}

class CharactersGl : public vantrel::testing::OffscreenTest {
  protected:
    // A fatal failure inside a helper only returns from that helper; the wrapper turns it into one
    // of SetUp, and gtest then skips the test body.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startOffscreen(kW, kH)); }
};

TEST_F(CharactersGl, EachCharacterFillsItsViewWithControllersOnTop) {
    for (std::string_view name : kCharacterNames) {
        SCOPED_TRACE(std::string(name));
        fw::Bitmap img;
        std::string error;
        // Has to run first in each round: the scene, camera and controllers looked up below are
        // the ones this call leaves in the runner.
        ASSERT_TRUE(renderCharacter(runner->engine(), name, img, &error)) << error;
        ASSERT_EQ(img.width, kW);
        ASSERT_EQ(img.height, kH);
        fw::Scene& scene = *runner->scene();
        auto* root = scene.find(name);
        ASSERT_NE(root, nullptr);
        auto* v = root->getComponent<CharacterVariables>();
        fw::Camera* cam = scene.find("Camera")->getComponent<fw::Camera>();
        const Rgb sky = rgb(cam->backgroundColor);

        // Nothing of the character is cut off: the top rows and the side columns show sky.
        int bodyPixels = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                bool isSky = close(pixel(img, x, y), sky, 6);
                // Covers two columns on either side and the top three rows, but only above row 106
                // (320 / 3), so what is drawn lower down may reach the sides.
                if ((x < 2 || x >= kW - 2 || y >= kH - 3) && y > kH / 3) {
                    EXPECT_TRUE(isSky) << x << "," << y;
                }
                bodyPixels += !isSky;
            }
        // More than 9600 of the 76800 pixels must differ from the sky, which an empty or tiny
        // picture would fail.
        EXPECT_GT(bodyPixels, kW * kH / 8);

        // The head is drawn where the camera sees it; the hands' controllers show their colour.
        auto at = [&](fw::vec3 world) { return cam->worldToScreenPoint(world); };
        // Aims at a point a little above the head bone and a quarter unit in front of it, along
        // the way the character faces.
        fw::vec3 head = at(v->RotationBones[0]->transform().position() + fw::vec3(0, 0.1f, 0) +
                           root->transform().forward() * 0.25f);
        EXPECT_FALSE(close(pixel(img, int(head.x), int(head.y)), sky, 6));
        for (int i : {kRightHand, kLeftHand, kRightFoot, kLeftFoot, kHips}) {
            fw::Object* c = v->IKControllersBody[i];
            fw::vec3 p = at(c->transform().position());
            // Points behind the camera have no meaningful x and y, so depth is checked first; the
            // range check after it keeps pixel() inside the bitmap.
            ASSERT_GT(p.z, 0);
            ASSERT_TRUE(p.x >= 0 && p.x < kW && p.y >= 0 && p.y < kH) << c->name();
            auto* shown = c->getComponentInChildren<fw::MeshRenderer>();
            ASSERT_NE(shown, nullptr);
            // The expected colour comes from the controller's own material, so a body part drawn
            // over the controller fails here.
            EXPECT_TRUE(close(pixel(img, int(p.x), int(p.y)), rgb(shown->material->color), 12)) << c->name();
        }
    }
}

TEST_F(CharactersGl, ContactSheetOfAllFifteen) {
    fw::Bitmap sheet;
    std::string error;
    ASSERT_TRUE(renderContactSheet(runner->engine(), sheet, &error)) << error;
    EXPECT_EQ(sheet.width, kW * 5);
    EXPECT_EQ(sheet.height, kH * 3);
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(fw::image::encodePng(sheet, png, &error)) << error;
    std::string path =
        (std::filesystem::path(VANTREL_BINARY).parent_path() / "characters_contact_sheet.png").string();
    ASSERT_TRUE(fw::files::writeAtomic(
        path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size())));
    // No two cells are the same picture.
    for (int a = 0; a < 15; ++a)
        for (int b = a + 1; b < 15; ++b) {
            long diff = 0;
            // Every fourth pixel both ways gives 60 x 80 = 4800 samples per cell, which keeps
            // comparing all 105 pairs quick.
            for (int y = 0; y < kH; y += 4)
                for (int x = 0; x < kW; x += 4) {
                    auto px = [&](int cell) {
                        // Cells run left to right, then down: cell 7 is column 2, row 1, so it
                        // starts at x 480, y 320.
                        int cx = (cell % 5) * kW + x, cy = (cell / 5) * kH + y;
                        return &sheet.pixels[(size_t(cy) * sheet.width + cx) * 4];
                    };
                    diff += std::abs(px(a)[0] - px(b)[0]) + std::abs(px(a)[1] - px(b)[1]) +
                            std::abs(px(a)[2] - px(b)[2]);
                }
            // Averages to about 42 per sample, summed over the three colour channels.
            EXPECT_GT(diff, 200000) << kCharacterNames[a] << " vs " << kCharacterNames[b];
        }
}

}  // namespace

namespace {

TEST(CharacterPictureCommand, WritesThePictureAndRefusesUnknownNames) {
    // The process id keeps test runs going on at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("vantrel_pic_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string file = (dir / "grom.png").string();
    std::string cmd = std::string(VANTREL_BINARY) + " --offscreen --character Grom --screenshot '" + file +
                      "' --size 120x160";
    auto made = vantrel::testing::runCommand(cmd);
    ASSERT_EQ(made.status, 0) << made.output;
    auto read = fw::files::readAll(file);
    ASSERT_TRUE(read.has_value());
    const std::string& bytes = *read;
    fw::Bitmap img;
    ASSERT_TRUE(
        fw::image::decodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, img));
    EXPECT_EQ(img.width, 120);
    EXPECT_EQ(img.height, 160);

    std::string missing = (dir / "nobody.png").string();
    cmd = std::string(VANTREL_BINARY) + " --offscreen --character Nobody --screenshot '" + missing + "'";
    auto refused = vantrel::testing::runCommand(cmd);
    // An unknown name must end with status 2, name the character in its output and leave no
    // picture behind.
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_NE(refused.output.find("no character named Nobody"), std::string::npos) << refused.output;
    EXPECT_FALSE(std::filesystem::exists(missing));
    std::filesystem::remove_all(dir);
}

}  // namespace
