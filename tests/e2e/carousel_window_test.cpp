// The app's start in a real window under the virtual display, driven by xdotool: it opens on
// the carousel, the right button steps to Pendra, a click on a transparent part of her picture
// does nothing, one on an opaque part opens the editor on her; an animation saved there is
// hers, as the app's own inspect command reads it.
//
// Screen points come from the same scenes built headless at the window's size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/carousel_layout.h"
#include "e2e/editor_layout.h"
#include "e2e/window_app.h"
#include "framework/core/files.h"

namespace {

namespace fs = std::filesystem;
using vantrel::e2e::pause;
namespace e2e = vantrel::e2e;
constexpr int kPendra = 2;

}  // namespace

TEST(CarouselWindow, StepToPendraAndOpenTheEditorOnHer) {
    ASSERT_TRUE(e2e::canDriveAWindow());

    fs::path data = e2e::freshDataDir("carousel");

    e2e::CarouselPoints carousel = e2e::carouselPoints(kPendra);
    auto editor = e2e::HeadlessEditor("Pendra").points({"More", "SaveLoad", "SaveNew", "SaveNameConfirm"});
    ASSERT_EQ(editor.size(), 4u);

    e2e::WindowApp app;
    ASSERT_TRUE(app.start(data, {"--size", "1280x720"})) << "the window did not open";
    const e2e::Mouse mouse(app.origin());
    // The carousel builds and draws its first frames; its right button's face below the arrow.
    ASSERT_TRUE(e2e::waitForLight(app.origin() + carousel.right + fw::vec2(0, 24), 60)) << "no carousel";
    pause(500);
    e2e::screenshot("e2e_carousel_start.png");

    mouse.click(carousel.right, 900);
    mouse.click(carousel.right, 2500);  // eased into place
    e2e::screenshot("e2e_carousel_pendra.png");

    mouse.click(carousel.clear, 1200);
    std::string prefs = fw::files::readAll((data / "preferences.txt").string()).value_or("");
    EXPECT_EQ(prefs.find("loadChar"), std::string::npos)
        << "a transparent pixel chose a character: " << prefs;

    mouse.click(carousel.opaque, 6000);  // the editor loads in the background
    e2e::screenshot("e2e_carousel_editor.png");
    mouse.click(editor["More"], 600);
    mouse.click(editor["SaveLoad"], 600);
    mouse.click(editor["SaveNew"], 600);
    e2e::type("hers");
    mouse.click(editor["SaveNameConfirm"], 300);

    fs::path saved = data / "hers.vtm";
    ASSERT_TRUE(e2e::waitForFile(saved)) << "nothing was saved: the editor did not open";
    std::string summary = e2e::inspect(saved);
    EXPECT_NE(summary.find("\"Name\":\"Pendra\""), std::string::npos) << summary;
    fs::remove_all(data);
}
