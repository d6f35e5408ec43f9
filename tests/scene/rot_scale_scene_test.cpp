// Rotation/scale mode on the editor scene "All" built headless: the globe's rings and the bone
// scale joystick, driven by injected mouse input as a user drives them.
#include <gtest/gtest.h>

#include "app/animation/animation_controller.h"
#include "app/cameras/touch_joystick.h"
#include "app/rig/character_variables.h"
#include "app/rig/click_controller.h"
#include "content/scenes/editor_scene.h"
#include "framework/scene/headless.h"
#include "framework/gui/controls.h"
#include "framework/gui/gui.h"
#include "framework/render/camera.h"
#include "framework/scene/scene.h"

using namespace fw;
using namespace vantrel;

namespace {

struct RotScaleScene : ::testing::Test {
    HeadlessRunner runner;
    scenes::EditorScene built;
    CharacterVariables* cv = nullptr;

    void SetUp() override {
        runner.engine().prefs().setString("loadChar", "Tilbo");
        runner.engine().prefs().setString("firstTime", "yes");
        runner.registerScene("All", [this](Scene& s) { built = scenes::buildEditorScene(s); });
        runner.load("All");
        runner.step(30);  // the rig settles on the character
        Object* tilbo = runner.scene()->find("Tilbo");
        ASSERT_NE(tilbo, nullptr);
        cv = tilbo->getComponent<CharacterVariables>();
        ASSERT_NE(cv, nullptr);
    }

    vec2 screenOf(vec3 world, Camera* cam = Camera::main()) {
        vec3 p = cam->worldToScreenPoint(world);
        return {p.x, p.y};
    }
    void mouseDown(vec2 p) {
        runner.input().injectMouseMove(p);
        runner.input().injectMouseButton(kLeftButton, true);
        runner.step();
    }
    void mouseTo(vec2 p) {
        runner.input().injectMouseMove(p);
        runner.step();
    }
    void mouseUp() {
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step();
    }
    // Holds a body controller and adds the right button, as a desktop user enters the mode.
    void enterMode(int controller) {
        Object* c = cv->IKControllersBody[static_cast<size_t>(controller)];
        mouseDown(screenOf(c->transform().position()));
        runner.input().injectMouseButton(kRightButton, true);
        runner.step(2);
        runner.input().injectMouseButton(kRightButton, false);
        mouseUp();
        runner.step(30);  // the joysticks slide in
        auto* click = built.orbitCamera->getComponent<ClickController>();
        ASSERT_NE(click, nullptr);
        ASSERT_TRUE(click->didEnterIntoRotScaleMode);
        ASSERT_TRUE(built.globe->activeInHierarchy());
    }
    void pressOK() {
        gui::system().layoutAll();
        mouseDown(gui::screenPointOf(*built.ui.okButton->object().getComponent<RectTransform>()));
        mouseUp();
    }
    AnimationController& anim() { return *built.animationController->getComponent<AnimationController>(); }
};

}  // namespace

TEST_F(RotScaleScene, BoneScaleStaysWithinItsBoundsAndOKKeysTheBoundedValue) {
    built.ui.recordButton->setIsOn(true);
    auto* joystick = built.ui.scaleJoystickArea->getComponent<SimpleTouchController>();
    ASSERT_NE(joystick, nullptr);
    Object* bone = cv->CharacterBones[1];  // the right hand's, scale channel 1
    struct Case {
        float push;      // the joystick's vertical deflection, held
        float seconds;   // long enough to cross the bound at 5 per second
        float expected;  // every axis
    };
    int frame = 100;
    for (Case k : {Case{-1.0f, 1.0f, 0.05f}, Case{1.0f, 3.0f, 10.0f}, Case{-0.2f, 0.5f, 9.5f}}) {
        SCOPED_TRACE(k.push);
        runner.scene()->find("TimeSlider")->getComponent<Slider>()->setValue(static_cast<float>(frame += 50));
        enterMode(kRightHand);
        joystick->movementVector = vec2(0, k.push);
        runner.step(static_cast<int>(k.seconds * 60));
        joystick->movementVector = vec2(0);
        const vec3 s = bone->transform().localScale();
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(s[i], k.expected, 1e-3f) << "axis " << i;
        pressOK();
        EXPECT_NEAR(anim().animationCurves_scale_x[1]->keys().back().value, k.expected, 1e-3f);
        EXPECT_NEAR(anim().animationCurves_scale_z[1]->keys().back().value, k.expected, 1e-3f);
        runner.step(30);  // the globe hides
    }
}
