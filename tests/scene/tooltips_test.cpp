// Tooltips on the real editor scene: the mouse resting 0.6 s over a control shows its label, not
// sooner; moving off or pressing hides it; never over the 3D view, never on the touch path.
#include "app/ui/tooltips.h"

#include <gtest/gtest.h>

#include <string>

#include "app/rig/character_variables.h"
#include "app/rig/click_controller.h"
#include "content/scenes/editor_scene.h"
#include "framework/gui/controls.h"
#include "framework/gui/graphic.h"
#include "framework/render/camera.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"
#include "scene/screen_point.h"
#include "tests/scene/open_editor.h"

using namespace fw;
using namespace vantrel;

namespace {

struct TooltipsTest : ::testing::Test {
    HeadlessRunner runner;
    scenes::EditorScene built;

    void SetUp() override { vantrel::testing::openEditor(runner, built, 30); }
    vec2 pointOf(const char* name) { return vantrel::testing::screenPointOf(*runner.scene(), name); }
    // The label shown now, empty while hidden.
    std::string shown() {
        const Tooltips& t = *built.ui.tooltips;
        if (!t.label->activeInHierarchy()) return "";
        EXPECT_NE(t.shown(), nullptr);
        return t.text->text;
    }
    void rest(vec2 at, float seconds) {
        runner.input().injectMouseMove(at);
        runner.step(static_cast<int>(seconds * 60.0f + 0.5f));
    }
    void click(const char* name) {
        runner.input().injectMouseMove(pointOf(name));
        runner.input().injectMouseButton(kLeftButton, true);
        runner.step();
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step(30);
    }
};

TEST_F(TooltipsTest, RestingOnAControlShowsItsLabelAfterSixTenthsOfASecond) {
    rest(pointOf("Record"), 0.5f);
    EXPECT_EQ(shown(), "") << "not before 0.6 s";
    runner.step(8);
    EXPECT_EQ(shown(), "Record keys");

    // A small move on the same control starts the rest again.
    rest(pointOf("Record") + vec2(3, 0), 0.3f);
    EXPECT_EQ(shown(), "");
    runner.step(20);
    EXPECT_EQ(shown(), "Record keys");

    // Pressing hides it, and it stays hidden until the mouse moves on and rests again.
    runner.input().injectMouseButton(kLeftButton, true);
    runner.step();
    EXPECT_EQ(shown(), "");
    runner.input().injectMouseButton(kLeftButton, false);
    runner.step(60);
    EXPECT_EQ(shown(), "");
    rest(pointOf("CameraRecord"), 0.7f);
    EXPECT_EQ(shown(), "Record camera keys");

    // Off the control, onto the 3D view (the character): gone, and nothing however long it rests.
    vec2 character = pointOf("Tilbo");
    ASSERT_FALSE(gui::system().raycast(character)) << "the point is on the 3D view";
    rest(character, 0.02f);
    EXPECT_EQ(shown(), "");
    rest(character, 2.0f);
    EXPECT_EQ(shown(), "");
}

TEST_F(TooltipsTest, EveryKindOfControlHasItsLabel) {
    // Rotation/scale mode: hold a controller and add the right button.
    auto* cv = runner.scene()->find("Tilbo")->getComponent<CharacterVariables>();
    vec3 p = Camera::main()->worldToScreenPoint(cv->IKControllersBody[0]->transform().position());
    runner.input().injectMouseMove({p.x, p.y});
    runner.input().injectMouseButton(kLeftButton, true);
    runner.step();
    runner.input().injectMouseButton(kRightButton, true);
    runner.step(2);
    runner.input().injectMouseButton(kRightButton, false);
    runner.step();
    runner.input().injectMouseButton(kLeftButton, false);
    runner.step(30);
    ASSERT_TRUE(built.orbitCamera->getComponent<ClickController>()->didEnterIntoRotScaleMode);
    rest(pointOf("RotationJoystick"), 0.7f);
    EXPECT_EQ(shown(), "Turn bone");
    if (built.ui.scaleJoystickArea->activeInHierarchy() &&
        built.ui.scaleJoystick->transform().localScale().x > 0.5f) {
        rest(pointOf("ScaleJoystick"), 0.7f);
        EXPECT_EQ(shown(), "Scale bone");
    }
    click("OK");

    // Free move shows the camera joysticks.
    click("More");
    click("Camera");
    click("FreeToggle");
    click("Camera");
    ASSERT_TRUE(built.freeMoveRig->activeInHierarchy());
    struct Case {
        const char* control;
        const char* label;
    } cases[] = {
        {"LeftJoystick", "Move camera"}, {"RightJoystick", "Turn camera"}, {"UpDownJoystick", "Up and down"},
        {"TimeSlider", "Frame"},         {"MinusTen", "Back 10 frames"},   {"Play", "Play and stop"},
        {"Keyframes", "Keyframes"},      {"Effects", "Effects"},
    };
    for (const Case& c : cases) {
        rest(pointOf(c.control), 0.7f);
        EXPECT_EQ(shown(), c.label) << c.control;
        rest(pointOf("Tilbo"), 0.05f);
    }
}

TEST_F(TooltipsTest, TheTouchPathNeverShowsALabel) {
    runner.input().setTouchMode(true);
    vec2 at = pointOf("Record");
    runner.input().injectMouseMove(at);  // a stray mouse position is ignored on the touch path
    runner.input().injectTouch(0, TouchPhase::Began, at);
    runner.step(60);
    EXPECT_EQ(shown(), "");
    runner.input().injectTouch(0, TouchPhase::Ended, at);
    runner.step(60);
    EXPECT_EQ(shown(), "");
}

}  // namespace
