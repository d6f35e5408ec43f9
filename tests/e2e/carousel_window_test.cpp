// The app's start in a real window under the virtual display, driven by xdotool: it opens on
// the carousel, the right button steps to Pendra, a click on a transparent part of her picture
// does nothing, one on an opaque part opens the editor on her; an animation saved there is
// hers, as the app's own inspect command reads it.
//
// Screen points come from the same scenes built headless at the window's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/menu/character_scroll_menu.h"
#include "content/scenes/choose_character_scene.h"
#include "e2e/editor_layout.h"
#include "e2e/window_app.h"
#include "framework/core/files.h"
#include "framework/render/texture.h"

namespace {

namespace fs = std::filesystem;
using vantrel::e2e::pause;
namespace e2e = vantrel::e2e;
using e2e::toWindow;
constexpr int kPendra = 2;

// Window points (top-left origin) of the right button and of an opaque and a transparent pixel
// of Pendra's picture once her page is in place.
struct CarouselPoints {
    fw::vec2 right, opaque, clear;
};
CarouselPoints carouselPoints() {
    fw::HeadlessRunner runner(e2e::windowSized());
    vantrel::scenes::ChooseCharacterScene built;
    runner.registerScene("Choose Character",
                         [&](fw::Scene& s) { built = vantrel::scenes::buildChooseCharacterScene(s); });
    runner.load("Choose Character");
    runner.step();
    built.menu->Right();
    built.menu->Right();
    runner.step(300);
    fw::gui::system().layoutAll();
    CarouselPoints out;
    out.right = toWindow(
        fw::gui::screenPointOf(*built.menu->RightButton->object().getComponent<fw::RectTransform>()));
    fw::Image& img = *built.menu->images[kPendra];
    const fw::Texture2D& t = *img.texture;
    const fw::Rect& r = img.rectTransform().rect();
    float k = std::min(r.width / float(t.width()), r.height / float(t.height()));
    fw::vec2 lo = r.min() + (r.size() - fw::vec2(t.width(), t.height()) * k) * 0.5f;
    auto screenOf = [&](int px, int py) {
        fw::vec2 local = lo + fw::vec2(px + 0.5f, py + 0.5f) * k;
        return toWindow(
            fw::vec2(img.rectTransform().transform().localToWorldMatrix() * fw::vec4(local, 0, 1)));
    };
    int ox = t.width() / 2, oy = t.height() / 2;
    while (t.getPixel32(ox, oy).a < 255 && oy < t.height() - 1) ++oy;
    out.opaque = screenOf(ox, oy);
    // Beside her head, in the picture's rectangle: clear.
    int cx = t.width() / 10, cy = t.height() * 9 / 10;
    EXPECT_EQ(t.getPixel32(cx, cy).a, 0);
    out.clear = screenOf(cx, cy);
    return out;
}

}  // namespace

TEST(CarouselWindow, StepToPendraAndOpenTheEditorOnHer) {
    ASSERT_TRUE(e2e::canDriveAWindow());

    fs::path data = e2e::freshDataDir("carousel");

    CarouselPoints carousel = carouselPoints();
    auto editor = e2e::HeadlessEditor("Pendra").points({"More", "SaveLoad", "SaveNew", "SaveNameConfirm"});
    ASSERT_EQ(editor.size(), 4u);

    e2e::WindowApp app;
    ASSERT_TRUE(app.start(data, {"--size", "1280x720"})) << "the window did not open";
    pause(2500);  // the carousel builds and draws its first frames
    const e2e::Mouse mouse(app.origin());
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
