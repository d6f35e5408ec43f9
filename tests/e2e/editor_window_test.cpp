// The app in a real window under the virtual display, driven by xdotool as a person would: open
// the editor, switch recording on, drag the Left Hand controller, step ten frames with +10, drag
// it again, play and stop, save under a name. Then the saved file is read back by the app's own
// inspect command and the screenshots are kept for people to look at.
//
// The screen points of the controls and of the controller come from the same scene built
// headless at the window's size, so the test follows the layout wherever it moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "e2e/editor_layout.h"
#include "e2e/window_app.h"
#include "framework/core/files.h"

namespace {

namespace fs = std::filesystem;
using vantrel::e2e::pause;
namespace e2e = vantrel::e2e;

}  // namespace

TEST(EditorWindow, PoseKeyPlayAndSaveWithTheMouse) {
    ASSERT_TRUE(e2e::canDriveAWindow());

    fs::path data = e2e::freshDataDir("editor");

    float restX = 0;
    std::map<std::string, fw::vec2> points;
    {
        e2e::HeadlessEditor editor;
        if (fw::Object* hand = editor.find("Left Hand")) restX = hand->transform().localPosition().x;
        points = editor.points(
            {"Record", "Left Hand", "PlusTen", "Play", "More", "SaveLoad", "SaveNew", "SaveNameConfirm"});
    }
    ASSERT_EQ(points.size(), 8u);

    e2e::WindowApp app;
    ASSERT_TRUE(app.start(data, {"--size", "1280x720", "--character", "Tilbo"})) << "the window did not open";
    pause(1500);  // the editor builds its scene and first frames

    const e2e::Mouse mouse(app.origin());
    auto click = [&](const std::string& name) { mouse.click(points[name]); };
    auto drag = [&](const std::string& name, fw::vec2 by) { mouse.drag(points[name], by); };

    click("Record");
    drag("Left Hand", {60, -40});
    click("PlusTen");
    // The controller followed the pointer, so it is now where the first drag ended.
    points["Left Hand"] += fw::vec2(60, -40);
    drag("Left Hand", {30, -90});
    e2e::screenshot("e2e_posed.png");
    click("Play");
    pause(800);
    click("Play");
    click("More");
    click("SaveLoad");
    click("SaveNew");
    e2e::type("walk");
    e2e::screenshot("e2e_naming.png");
    click("SaveNameConfirm");

    fs::path saved = data / "walk.vtm";
    e2e::waitForFile(saved);
    e2e::screenshot("e2e_saved.png");
    ASSERT_TRUE(fs::exists(saved)) << "nothing was saved";

    // The app's own reader: Left Hand (location channel 3 in the file) keyed on two frames.
    std::string summary = e2e::inspect(saved);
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
