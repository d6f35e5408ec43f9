// Undo and redo in a real window under the virtual display, driven by xdotool: with Rec on, the
// Left Hand is keyed at the first frame and again ten frames on; the animation is saved, then
// Ctrl+Z takes the second pose and key back and the animation is saved again, then Ctrl+Shift+Z
// brings both back and it is saved a third time. The file saved after the undo lacks exactly
// that key; the one saved after the redo holds the same curves as the one saved before the undo.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/animation/animation_file.h"
#include "e2e/editor_layout.h"
#include "e2e/window_app.h"

namespace {

namespace fs = std::filesystem;
using vantrel::e2e::pause;
using vantrel::e2e::run;
namespace e2e = vantrel::e2e;

}  // namespace

TEST(UndoWindow, CtrlZTakesThePoseAndKeyBackAndCtrlShiftZBringsThemAgain) {
    ASSERT_TRUE(e2e::canDriveAWindow());

    fs::path data = e2e::freshDataDir("undo");

    auto points = e2e::HeadlessEditor().points(
        {"Record", "Left Hand", "PlusTen", "More", "SaveLoad", "SaveNew", "SaveNameConfirm"});
    ASSERT_EQ(points.size(), 7u);

    e2e::WindowApp app;
    ASSERT_TRUE(app.start(data, {"--size", "1280x720", "--character", "Tilbo"})) << "the window did not open";
    pause(1500);

    const e2e::Mouse mouse(app.origin());
    auto click = [&](const std::string& name) { mouse.click(points[name]); };
    auto drag = [&](const std::string& name, fw::vec2 by) { mouse.drag(points[name], by); };
    // Saves under `name` through the save/load panel, then closes the panel again.
    auto save = [&](const std::string& name) {
        click("SaveLoad");
        click("SaveNew");
        // The field keeps the last name typed into it.
        run("xdotool key --delay 40 --repeat 12 BackSpace");
        e2e::type(name);
        click("SaveNameConfirm");
        e2e::waitForFile(data / (name + ".vtm"));
        click("SaveLoad");
    };
    // The keys go to the window under the pointer: a spot of empty sky.
    // The closed panel gives the frame-step buttons back at the end of its transition, which on
    // a loaded machine's slow frames takes a while; the modifier is held over several frames.
    auto keys = [&](const std::string& combo) {
        mouse.moveTo({640, 120});
        pause(2500);
        run("xdotool key --delay 150 " + combo);
        pause(800);
    };

    click("Record");
    drag("Left Hand", {60, -40});
    click("PlusTen");
    points["Left Hand"] += fw::vec2(60, -40);
    drag("Left Hand", {40, -80});
    e2e::screenshot("e2e_undo_posed.png");
    click("More");
    save("keyed");
    keys("ctrl+z");
    e2e::screenshot("e2e_undo_undone.png");
    save("undone");
    keys("ctrl+shift+z");
    e2e::screenshot("e2e_undo_redone.png");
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
