// Face mode in a real window under the virtual display, driven by xdotool: with Rec on, open the
// face close-up through the More row, step ten frames, turn the jaw globe, move the left eye's
// joystick, close face mode and save. The saved file, read by the app's own inspect command,
// holds one more key on each of the jaw's and the left eye's curves and on no other curve.
//
// Points come from the same scene built headless at the window's size, with face mode opened
// there too, so the test follows the layout wherever it moves.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "app/ui/ui_handler.h"
#include "e2e/editor_layout.h"
#include "e2e/window_app.h"

namespace {

namespace fs = std::filesystem;
using vantrel::e2e::pause;
namespace e2e = vantrel::e2e;

// Window points of the controls the test uses, the face ones in face mode.
std::map<std::string, fw::vec2> measure() {
    e2e::HeadlessEditor editor;
    std::map<std::string, fw::vec2> at =
        editor.points({"Record", "More", "Face", "PlusTen", "SaveLoad", "SaveNew", "SaveNameConfirm"});
    editor.built.uiHandler->getComponent<vantrel::UIHandler>()->faceFunction();
    editor.runner.step(60);
    at.merge(editor.points({"Globe_Rotation_Jaw", "LEyeScrollRect"}));
    return at;
}

}  // namespace

TEST(FaceWindow, KeyTheJawAndTheLeftEyeInFaceModeAndSave) {
    ASSERT_TRUE(e2e::canDriveAWindow());

    fs::path data = e2e::freshDataDir("face");

    std::map<std::string, fw::vec2> points = measure();
    ASSERT_EQ(points.size(), 9u);

    e2e::WindowApp app;
    ASSERT_TRUE(app.start(data, {"--size", "1280x720", "--character", "Tilbo"})) << "the window did not open";
    pause(1500);  // the editor builds its scene and first frames

    const e2e::Mouse mouse(app.origin());
    auto click = [&](const std::string& name) { mouse.click(points[name]); };

    click("Record");
    click("More");
    click("Face");
    pause(900);  // the panel comes in and its joysticks are let go
    click("PlusTen");
    mouse.drag(points["Globe_Rotation_Jaw"], {0, 40});
    mouse.drag(points["LEyeScrollRect"], {25, -20});
    e2e::screenshot("e2e_face_mode.png");
    click("Face");
    click("SaveLoad");
    click("SaveNew");
    e2e::type("face");
    click("SaveNameConfirm");
    fs::path saved = data / "face.vtm";
    ASSERT_TRUE(e2e::waitForFile(saved)) << "nothing was saved";

    std::map<std::string, int> keys = e2e::keyCounts(e2e::inspect(saved));
    ASSERT_EQ(keys.size(), 137u);
    for (const auto& [curve, count] : keys) {
        const bool keyed = curve.rfind("curve_Jaw_", 0) == 0 || curve.rfind("curve_LeftEye_", 0) == 0;
        EXPECT_EQ(count, keyed ? 2 : 1) << curve;
    }
    fs::remove_all(data);
}
