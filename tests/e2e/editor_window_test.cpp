// The app in a real window under the virtual display, driven by xdotool as a person would: open
// the editor, switch recording on, drag the Left Hand controller, step ten frames with +10, drag
// it again, play and stop, save under a name. Then the saved file is read back by the app's own
// inspect command and the screenshots are kept for people to look at.
//
// The screen points of the controls and of the controller come from the same scene built
// headless at the window's size, so the test follows the layout wherever it moves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "content/scenes/editor_scene.h"
#include "e2e/window_app.h"
#include "framework/core/files.h"
#include "framework/gui/gui.h"
#include "framework/render/camera.h"
#include "framework/render/window.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

namespace {

namespace fs = std::filesystem;
using vantrel::e2e::pause;
using vantrel::e2e::run;
namespace e2e = vantrel::e2e;
constexpr int kWidth = 1280, kHeight = 720;

// Window-pixel points (top-left origin) of the named objects in the editor at the window's size.
std::map<std::string, fw::vec2> layoutPoints(const std::vector<std::string>& names, float& restHandX) {
    fw::EngineOptions o;
    o.width = kWidth;
    o.height = kHeight;
    fw::HeadlessRunner runner(o);
    runner.engine().prefs().setString("loadChar", "Tilbo");
    runner.engine().prefs().setString("firstTime", "yes");
    runner.registerScene("All", [](fw::Scene& s) { vantrel::scenes::buildEditorScene(s); });
    runner.load("All");
    runner.step(3);
    fw::gui::system().layoutAll();
    std::map<std::string, fw::vec2> out;
    if (fw::Object* hand = runner.scene()->find("Left Hand")) restHandX = hand->transform().localPosition().x;
    for (const std::string& n : names) {
        fw::Object* obj = runner.scene()->find(n);
        if (!obj) continue;
        fw::vec2 p;
        if (auto* rt = obj->getComponent<fw::RectTransform>()) {
            // Measured as the control stands when the user reaches it: its panels open.
            for (fw::Transform* t = &obj->transform(); t; t = t->parent())
                if (t->localScale() == fw::vec3(0)) t->setLocalScale(fw::vec3(1));
            fw::gui::system().layoutAll();
            p = fw::gui::screenPointOf(*rt);
        } else {
            fw::vec3 s = fw::Camera::main()->worldToScreenPoint(obj->transform().position());
            p = {s.x, s.y};
        }
        out[n] = {p.x, static_cast<float>(kHeight) - 1.0f - p.y};
    }
    return out;
}

}  // namespace

TEST(EditorWindow, PoseKeyPlayAndSaveWithTheMouse) {
    ASSERT_TRUE(fw::displayAvailable()) << "no display: the window tests run under xvfb-run";
    ASSERT_TRUE(e2e::haveXdotool()) << "xdotool is not installed (scripts/deps.sh installs it)";

    fs::path data = fs::path(::testing::TempDir()) / ("vantrel-e2e-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    // Not the first launch, so no info panel covers the view.
    std::ofstream(data / "preferences.txt") << "firstTime=yes\n";

    float restX = 0;
    auto points = layoutPoints(
        {"Record", "Left Hand", "PlusTen", "Play", "More", "SaveLoad", "SaveNew", "SaveNameConfirm"}, restX);
    ASSERT_EQ(points.size(), 8u);

    e2e::WindowApp app;
    ASSERT_TRUE(app.start(data, {"--size", "1280x720", "--character", "Tilbo"})) << "the window did not open";
    pause(1500);  // the editor builds its scene and first frames

    const fw::vec2 origin = app.origin();
    auto at = [&](fw::vec2 p) {
        return std::to_string(static_cast<int>(origin.x + p.x)) + " " +
               std::to_string(static_cast<int>(origin.y + p.y));
    };
    auto click = [&](const std::string& name) {
        run("xdotool mousemove " + at(points[name]) + " click 1");
        pause(600);
    };
    auto drag = [&](const std::string& name, fw::vec2 by) {
        fw::vec2 from = points[name];
        run("xdotool mousemove " + at(from) + " mousedown 1");
        pause(200);
        for (int i = 1; i <= 10; ++i) {
            run("xdotool mousemove " + at(from + by * (static_cast<float>(i) / 10.0f)));
            pause(40);
        }
        run("xdotool mouseup 1");
        pause(400);
    };

    click("Record");
    drag("Left Hand", {60, -40});
    click("PlusTen");
    // The controller followed the pointer, so it is now where the first drag ended.
    points["Left Hand"] += fw::vec2(60, -40);
    drag("Left Hand", {30, -90});
    run("import -window root e2e_posed.png");
    click("Play");
    pause(800);
    click("Play");
    click("More");
    click("SaveLoad");
    click("SaveNew");
    run("xdotool type --delay 60 walk");
    pause(300);
    run("import -window root e2e_naming.png");
    click("SaveNameConfirm");

    fs::path saved = data / "walk.vtm";
    for (int i = 0; i < 50 && !fs::exists(saved); ++i) pause(100);
    run("import -window root e2e_saved.png");
    ASSERT_TRUE(fs::exists(saved)) << "nothing was saved";

    // The app's own reader: Left Hand (location channel 3 in the file) keyed on two frames.
    std::string summary = run(std::string("'") + VANTREL_BINARY + "' inspect '" + saved.string() + "'");
    EXPECT_NE(summary.find("\"curve_3_loc_x\":2"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"Name\":\"Tilbo\""), std::string::npos) << summary;
    std::string text = fw::files::readAll(saved.string()).value_or("");
    auto pos = text.find("\"curve_3_loc_x\":{\"Time\":[\"0.017\",\"0.183\"],\"Value\":[\"");
    ASSERT_NE(pos, std::string::npos) << text.substr(0, 400);
    // Two different values, both off the rest pose of the hand.
    auto values = text.substr(pos, text.find(']', text.find("Value", pos)) - pos);
    auto v1 = values.find("\"Value\":[\"") + 10;
    float a = std::strtof(values.c_str() + v1, nullptr);
    float b = std::strtof(values.c_str() + values.find(",\"", v1) + 2, nullptr);
    EXPECT_NE(a, b);
    EXPECT_GT(std::abs(a - restX), 0.01f);
    EXPECT_GT(std::abs(b - restX), 0.01f);
    fs::remove_all(data);
}
