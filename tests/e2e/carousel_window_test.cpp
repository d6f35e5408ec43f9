// The app's start in a real window under the virtual display, driven by xdotool: it opens on
// the carousel, the right button steps to Pendra, a click on a transparent part of her picture
// does nothing, one on an opaque part opens the editor on her; an animation saved there is
// hers, as the app's own inspect command reads it.
//
// Screen points come from the same scenes built headless at the window's size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/menu/character_scroll_menu.h"
#include "content/scenes/choose_character_scene.h"
#include "content/scenes/editor_scene.h"
#include "e2e/window_app.h"
#include "framework/core/files.h"
#include "framework/gui/gui.h"
#include "framework/render/texture.h"
#include "framework/render/window.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

namespace {

namespace fs = std::filesystem;
using vantrel::e2e::pause;
using vantrel::e2e::run;
namespace e2e = vantrel::e2e;
constexpr int kWidth = 1280, kHeight = 720;
constexpr int kPendra = 2;

fw::EngineOptions windowSized() {
    fw::EngineOptions o;
    o.width = kWidth;
    o.height = kHeight;
    return o;
}

fw::vec2 toWindow(fw::vec2 p) {
    return {p.x, float(kHeight) - 1.0f - p.y};
}

// Window points (top-left origin) of the right button and of an opaque and a transparent pixel
// of Pendra's picture once her page is in place.
struct CarouselPoints {
    fw::vec2 right, opaque, clear;
};
CarouselPoints carouselPoints() {
    fw::HeadlessRunner runner(windowSized());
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

std::map<std::string, fw::vec2> editorPoints(const std::vector<std::string>& names) {
    fw::HeadlessRunner runner(windowSized());
    runner.engine().prefs().setString("loadChar", "Pendra");
    runner.engine().prefs().setString("firstTime", "yes");
    runner.registerScene("All", [](fw::Scene& s) { vantrel::scenes::buildEditorScene(s); });
    runner.load("All");
    runner.step(3);
    std::map<std::string, fw::vec2> out;
    for (const std::string& n : names) {
        fw::Object* obj = runner.scene()->find(n);
        if (!obj) continue;
        for (fw::Transform* t = &obj->transform(); t; t = t->parent())
            if (t->localScale() == fw::vec3(0)) t->setLocalScale(fw::vec3(1));
        fw::gui::system().layoutAll();
        out[n] = toWindow(fw::gui::screenPointOf(*obj->getComponent<fw::RectTransform>()));
    }
    return out;
}

}  // namespace

TEST(CarouselWindow, StepToPendraAndOpenTheEditorOnHer) {
    ASSERT_TRUE(fw::displayAvailable()) << "no display: the window tests run under xvfb-run";
    ASSERT_TRUE(e2e::haveXdotool()) << "xdotool is not installed (scripts/deps.sh installs it)";

    fs::path data = fs::path(::testing::TempDir()) / ("vantrel-e2e-carousel-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    std::ofstream(data / "preferences.txt") << "firstTime=yes\n";  // no info panel in the editor

    CarouselPoints carousel = carouselPoints();
    auto editor = editorPoints({"More", "SaveLoad", "SaveNew", "SaveNameConfirm"});
    ASSERT_EQ(editor.size(), 4u);

    e2e::WindowApp app;
    ASSERT_TRUE(app.start(data, {"--size", "1280x720"})) << "the window did not open";
    pause(2500);  // the carousel builds and draws its first frames
    const fw::vec2 origin = app.origin();
    auto at = [&](fw::vec2 p) {
        return std::to_string(int(origin.x + p.x)) + " " + std::to_string(int(origin.y + p.y));
    };
    auto click = [&](fw::vec2 p, int wait) {
        run("xdotool mousemove " + at(p) + " click 1");
        pause(wait);
    };
    run("import -window root e2e_carousel_start.png");

    click(carousel.right, 900);
    click(carousel.right, 2500);  // eased into place
    run("import -window root e2e_carousel_pendra.png");

    click(carousel.clear, 1200);
    std::string prefs = fw::files::readAll((data / "preferences.txt").string()).value_or("");
    EXPECT_EQ(prefs.find("loadChar"), std::string::npos)
        << "a transparent pixel chose a character: " << prefs;

    click(carousel.opaque, 6000);  // the editor loads in the background
    run("import -window root e2e_carousel_editor.png");
    click(editor["More"], 600);
    click(editor["SaveLoad"], 600);
    click(editor["SaveNew"], 600);
    run("xdotool type --delay 60 hers");
    pause(300);
    click(editor["SaveNameConfirm"], 300);

    fs::path saved = data / "hers.vtm";
    for (int i = 0; i < 50 && !fs::exists(saved); ++i) pause(100);
    ASSERT_TRUE(fs::exists(saved)) << "nothing was saved: the editor did not open";
    std::string summary = run(std::string("'") + VANTREL_BINARY + "' inspect '" + saved.string() + "'");
    EXPECT_NE(summary.find("\"Name\":\"Pendra\""), std::string::npos) << summary;
    fs::remove_all(data);
}
