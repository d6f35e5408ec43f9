// Picking on a real character: every body controller can be grabbed at its own screen point,
// its highlight is the one the character builder made, the body's own colliders (on in free-move
// mode) do not hide it, and the mode hides and shows the rest.
#include <gtest/gtest.h>

#include "app/cameras/orbit_follow_cam.h"
#include "app/rig/character_variables.h"
#include "app/rig/click_controller.h"
#include "content/characters/characters.h"
#include "framework/core/log.h"
#include "framework/gui/transition.h"
#include "framework/render/camera.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

namespace {

using namespace vantrel;

// Fixture for the picking tests: the scene callback fills the pointers below when the scene loads,
// so they are null until SetUp() has run load(). They refer to objects inside the runner's scene
// and must not be deleted here.
struct CharacterPick : ::testing::Test {
    fw::HeadlessRunner runner;
    chars::CharacterParts parts;
    ClickController* click = nullptr;
    OrbitFollowCam* rig = nullptr;
    fw::Camera* cam = nullptr;

    void SetUp() override {
        // The log sink is set through free functions and so outlives one test, which is why
        // TearDown() sets it again.
        fw::discardLog();
        runner.registerScene("Pick", [this](fw::Scene& s) {
            parts = chars::buildCharacter(s, "Tilbo", {.active = true, .withMeshes = false});
            fw::Object& rigObj = s.createObject("Orbit Rig");
            rig = &rigObj.addComponent<OrbitFollowCam>();
            rig->moveSpeed = 0;
            // The character faces -Z; the camera looks at it along +Z.
            fw::Object& camObj = s.createObject("Orbit Camera", &rigObj);
            // Just above mid-height and 3.2 units in front of the character. No rotation is set,
            // so the view runs straight along +Z.
            camObj.transform().setPosition(fw::vec3(0, parts.height * 0.55f, -3.2f));
            cam = &camObj.addComponent<fw::Camera>();
            cam->isMain = true;
            fw::Object& ctrl = s.createObject("Controller Camera", &camObj);
            ctrl.addComponent<fw::Camera>();
            s.createObject("Globe Camera", &ctrl).addComponent<fw::Camera>().orthographic = true;
            click = &camObj.addComponent<ClickController>();
            click->variables = parts.variables;
            click->cameraRig = &rigObj;
            click->orbitCam = &camObj;
        });
        runner.load("Pick");
        runner.step();
    }
    void TearDown() override { fw::setLogSink(nullptr); }

    fw::Object* body(int i) { return parts.variables->IKControllersBody[static_cast<size_t>(i)]; }
    // Two levels below the controller: child(0) is the mesh object that carries the Transition,
    // and its own child(0) is the object whose scale the mode test compares.
    fw::Object* sphereOf(int i) { return &body(i)->transform().child(0)->child(0)->object(); }
    // Projects the controller's world position through the camera, moves the mouse there, and
    // steps one frame with the left button down. The button stays down until release(), so each
    // press needs a matching release before the next one.
    void press(int i) {
        runner.engine().input().injectMouseMove(
            fw::vec2(cam->worldToScreenPoint(body(i)->transform().position())));
        runner.engine().input().injectMouseButton(fw::kLeftButton, true);
        runner.step();
    }
    void release() {
        runner.engine().input().injectMouseButton(fw::kLeftButton, false);
        runner.step();
    }
};

TEST_F(CharacterPick, EachBodyControllerIsPickedAloneAtItsScreenPoint) {
    for (int i = 0; i < kBodyControllerCount; ++i) {
        SCOPED_TRACE(kBodyControllerNames[static_cast<size_t>(i)]);
        press(i);
        // Checks the whole array, so a press that also activated a neighbouring controller fails
        // too.
        for (int j = 0; j < kBodyControllerCount; ++j)
            EXPECT_EQ(click->activeBool[static_cast<size_t>(j)], i == j);
        // The highlight is the first transition below the controller: its mesh object's.
        fw::Object* mesh = &body(i)->transform().child(0)->object();
        EXPECT_TRUE(mesh->getComponent<fw::Transition>()->headingToB());
        release();
        EXPECT_FALSE(mesh->getComponent<fw::Transition>()->headingToB());
        // Gives the highlight 20 frames to run back before the next controller is pressed.
        runner.step(20);
    }
}

TEST_F(CharacterPick, BodyCollidersOfFreeMoveModeDoNotHideTheControllers) {
    fw::Object& prop = runner.scene()->createObject("Prop");
    prop.addComponent<fw::SphereCollider>(0.05f);
    // Switched on by hand, without entering free-move mode, and stepped once before the first
    // press.
    for (fw::Collider* c : parts.variables->CharacterColliders) c->setEnabled(true);
    runner.step();
    for (int i = 0; i < kBodyControllerCount; ++i) {
        SCOPED_TRACE(kBodyControllerNames[static_cast<size_t>(i)]);
        press(i);
        EXPECT_TRUE(click->activeBool[static_cast<size_t>(i)]);
        release();
        // Anything else in front still takes the press.
        fw::vec3 p = body(i)->transform().position();
        // Half a unit from the controller towards the camera, so the prop's 0.05 sphere sits on
        // the line of sight and is met first.
        prop.transform().setPosition(p + glm::normalize(cam->transform().position() - p) * 0.5f);
        press(i);
        EXPECT_FALSE(click->activeBool[static_cast<size_t>(i)]);
        EXPECT_EQ(click->hit.object, &prop);
        release();
        // Moved far below the character, otherwise it could block the next controller's first
        // press.
        prop.transform().setPosition(fw::vec3(0, -50, 0));
        runner.step(20);
    }
}

TEST_F(CharacterPick, ModeHidesTheOtherControllersAndOKShowsThemAgain) {
    // Scales taken before the mode starts, as the controllers need not share one size.
    std::vector<fw::vec3> shown;
    for (int i = 0; i < kBodyControllerCount; ++i) shown.push_back(sphereOf(i)->transform().localScale());
    press(kHead);
    // The left button is still held from press(), so the right button goes down during a grab of
    // the head.
    runner.engine().input().injectMouseButton(fw::kRightButton, true);
    runner.step(2);
    ASSERT_TRUE(click->didEnterIntoRotScaleMode);
    runner.engine().input().injectMouseButton(fw::kRightButton, false);
    release();
    // The scales are compared exactly with zero, so any shrinking must have finished within these
    // frames.
    runner.step(30);
    for (int i = 0; i < kBodyControllerCount; ++i)
        EXPECT_EQ(sphereOf(i)->transform().localScale(), i == kHead ? shown[i] : fw::vec3(0)) << i;
    click->OK();
    runner.step(30);
    for (int i = 0; i < kBodyControllerCount; ++i)
        EXPECT_EQ(sphereOf(i)->transform().localScale(), shown[i]) << i;
    EXPECT_TRUE(rig->allowClick && rig->allowCameraMove);
}

}  // namespace
