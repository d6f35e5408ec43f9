// Undo and redo in a real window under the virtual display, driven by xdotool: with Rec on, the
// Left Hand is keyed at the first frame and again ten frames on; the animation is saved, then
// Ctrl+Z takes the second pose and key back and the animation is saved again, then Ctrl+Shift+Z
// brings both back and it is saved a third time. The file saved after the undo lacks exactly
// that key; the one saved after the redo holds the same curves as the one saved before the undo.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/animation/animation_file.h"
#include "content/scenes/editor_scene.h"
#include "e2e/window_app.h"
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

// Window-pixel points of the named objects, each measured as it stands when the user reaches it.
std::map<std::string, fw::vec2> layoutPoints(const std::vector<std::string>& names) {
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
    for (const std::string& n : names) {
        fw::Object* obj = runner.scene()->find(n);
        if (!obj) continue;
        fw::vec2 p;
        if (auto* rt = obj->getComponent<fw::RectTransform>()) {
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

TEST(UndoWindow, CtrlZTakesThePoseAndKeyBackAndCtrlShiftZBringsThemAgain) {
    ASSERT_TRUE(fw::displayAvailable()) << "no display: the window tests run under xvfb-run";
    ASSERT_TRUE(e2e::haveXdotool()) << "xdotool is not installed (scripts/deps.sh installs it)";

    fs::path data = fs::path(::testing::TempDir()) / ("vantrel-e2e-undo-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    std::ofstream(data / "preferences.txt") << "firstTime=yes\n";

    auto points =
        layoutPoints({"Record", "Left Hand", "PlusTen", "More", "SaveLoad", "SaveNew", "SaveNameConfirm"});
    ASSERT_EQ(points.size(), 7u);

    e2e::WindowApp app;
    ASSERT_TRUE(app.start(data, {"--size", "1280x720", "--character", "Tilbo"})) << "the window did not open";
    pause(1500);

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
    // Saves under `name` through the save/load panel, then closes the panel again.
    auto save = [&](const std::string& name) {
        click("SaveLoad");
        click("SaveNew");
        // The field keeps the last name typed into it.
        run("xdotool key --delay 40 --repeat 12 BackSpace");
        run("xdotool type --delay 60 " + name);
        pause(300);
        click("SaveNameConfirm");
        for (int i = 0; i < 50 && !fs::exists(data / (name + ".vtm")); ++i) pause(100);
        click("SaveLoad");
    };
    // The keys go to the window under the pointer: a spot of empty sky.
    // The closed panel gives the frame-step buttons back at the end of its transition, which on
    // a loaded machine's slow frames takes a while; the modifier is held over several frames.
    auto keys = [&](const std::string& combo) {
        run("xdotool mousemove " + at({640, 120}));
        pause(2500);
        run("xdotool key --delay 150 " + combo);
        pause(800);
    };

    click("Record");
    drag("Left Hand", {60, -40});
    click("PlusTen");
    points["Left Hand"] += fw::vec2(60, -40);
    drag("Left Hand", {40, -80});
    run("import -window root e2e_undo_posed.png");
    click("More");
    save("keyed");
    keys("ctrl+z");
    run("import -window root e2e_undo_undone.png");
    save("undone");
    keys("ctrl+shift+z");
    run("import -window root e2e_undo_redone.png");
    save("redone");

    std::string error;
    auto keyed = vantrel::readAnimationFile((data / "keyed.vtm").string(), &error);
    ASSERT_TRUE(keyed) << error;
    auto undone = vantrel::readAnimationFile((data / "undone.vtm").string(), &error);
    ASSERT_TRUE(undone) << error;
    auto redone = vantrel::readAnimationFile((data / "redone.vtm").string(), &error);
    ASSERT_TRUE(redone) << error;
    for (int i = 0; i < vantrel::kComponentArrayCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(redone->keys[static_cast<size_t>(i)] == keyed->keys[static_cast<size_t>(i)]);
        if (i < 3) {
            // The Left Hand's location (channel 2): the second key went with the undo.
            const auto& k = keyed->keys[static_cast<size_t>(i)][2];
            const auto& u = undone->keys[static_cast<size_t>(i)][2];
            ASSERT_EQ(k.size(), 2u);
            ASSERT_EQ(u.size(), 1u);
            EXPECT_TRUE(u[0] == k[0]) << "the first key stays as it was";
        } else {
            EXPECT_TRUE(undone->keys[static_cast<size_t>(i)] == keyed->keys[static_cast<size_t>(i)]);
        }
    }
    fs::remove_all(data);
}
