// Face mode in a real window under the virtual display, driven by xdotool: with Rec on, open the
// face close-up through the More row, step ten frames, turn the jaw globe, move the left eye's
// joystick, close face mode and save. The saved file, read by the app's own inspect command,
// holds one more key on each of the jaw's and the left eye's curves and on no other curve.
//
// Points come from the same scene built headless at the window's size, with face mode opened
// there too, so the test follows the layout wherever it moves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "app/ui/ui_handler.h"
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

fw::vec2 toWindow(fw::vec2 screen) {
    return {screen.x, static_cast<float>(kHeight) - 1.0f - screen.y};
}

// Window points (top-left origin) of the controls the test uses, the face ones in face mode.
std::map<std::string, fw::vec2> measure() {
    fw::EngineOptions o;
    o.width = kWidth;
    o.height = kHeight;
    fw::HeadlessRunner runner(o);
    runner.engine().prefs().setString("loadChar", "Tilbo");
    runner.engine().prefs().setString("firstTime", "yes");
    vantrel::scenes::EditorScene built;
    runner.registerScene("All", [&](fw::Scene& s) { built = vantrel::scenes::buildEditorScene(s); });
    runner.load("All");
    runner.step(3);
    std::map<std::string, fw::vec2> at;
    auto point = [&](const char* name) {
        fw::Object* obj = runner.scene()->find(name);
        if (!obj) return;
        if (auto* rt = obj->getComponent<fw::RectTransform>()) {
            // As the control stands when the user reaches it: its panels and row open.
            for (fw::Transform* t = &obj->transform(); t; t = t->parent())
                if (t->localScale() == fw::vec3(0)) t->setLocalScale(fw::vec3(1));
            fw::gui::system().layoutAll();
            at[name] = toWindow(fw::gui::screenPointOf(*rt));
            return;
        }
        fw::vec3 s = fw::Camera::main()->worldToScreenPoint(obj->transform().position());
        at[name] = toWindow({s.x, s.y});
    };
    for (const char* n : {"Record", "More", "Face", "PlusTen", "SaveLoad", "SaveNew", "SaveNameConfirm"})
        point(n);
    built.uiHandler->getComponent<vantrel::UIHandler>()->faceFunction();
    runner.step(60);
    point("Globe_Rotation_Jaw");
    point("LEyeScrollRect");
    return at;
}

// The key count of every curve in `vantrel inspect` output.
std::map<std::string, int> keyCounts(const std::string& summary) {
    std::map<std::string, int> out;
    static const std::regex entry("\"(curve_[A-Za-z0-9_]+)\":([0-9]+)");
    for (auto it = std::sregex_iterator(summary.begin(), summary.end(), entry); it != std::sregex_iterator();
         ++it)
        out[(*it)[1]] = std::stoi((*it)[2]);
    return out;
}

}  // namespace

TEST(FaceWindow, KeyTheJawAndTheLeftEyeInFaceModeAndSave) {
    ASSERT_TRUE(fw::displayAvailable()) << "no display: the window tests run under xvfb-run";
    ASSERT_TRUE(e2e::haveXdotool()) << "xdotool is not installed (scripts/deps.sh installs it)";

    fs::path data = fs::path(::testing::TempDir()) / ("vantrel-e2e-face-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    std::ofstream(data / "preferences.txt") << "firstTime=yes\n";

    std::map<std::string, fw::vec2> points = measure();
    ASSERT_EQ(points.size(), 9u);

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
    auto drag = [&](fw::vec2 from, fw::vec2 by) {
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
    click("More");
    click("Face");
    pause(900);  // the panel comes in and its joysticks are let go
    click("PlusTen");
    drag(points["Globe_Rotation_Jaw"], {0, 40});
    drag(points["LEyeScrollRect"], {25, -20});
    run("import -window root e2e_face_mode.png");
    click("Face");
    click("SaveLoad");
    click("SaveNew");
    run("xdotool type --delay 60 face");
    pause(300);
    click("SaveNameConfirm");
    fs::path saved = data / "face.vtm";
    for (int i = 0; i < 50 && !fs::exists(saved); ++i) pause(100);
    ASSERT_TRUE(fs::exists(saved)) << "nothing was saved";

    std::map<std::string, int> keys =
        keyCounts(run(std::string("'") + VANTREL_BINARY + "' inspect '" + saved.string() + "'"));
    ASSERT_EQ(keys.size(), 137u);
    for (const auto& [curve, count] : keys) {
        const bool keyed = curve.rfind("curve_Jaw_", 0) == 0 || curve.rfind("curve_LeftEye_", 0) == 0;
        EXPECT_EQ(count, keyed ? 2 : 1) << curve;
    }
    fs::remove_all(data);
}
