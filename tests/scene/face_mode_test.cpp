// Face mode on the real editor scene "All", driven by the pointer as a user drives it: the face
// button opens the close-up (face controllers pickable, body controllers not, the orbit rig on
// the nostrils, the jaw globe, the eye joysticks) and closes it again; the jaw follows its globe
// and the eyes their knobs or the camera; keys land on the jaw and eye channels only; posing
// from the curves keeps the colliders, the globe and the knobs in step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/animation/animation_controller.h"
#include "app/cameras/orbit_follow_cam.h"
#include "app/rig/character_variables.h"
#include "app/rig/click_controller.h"
#include "app/rig/face_controls.h"
#include "app/ui/ui_handler.h"
#include "content/scenes/editor_scene.h"
#include "framework/anim/animation.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/gui.h"
#include "framework/physics/collider.h"
#include "framework/render/camera.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"
#include "scene/screen_point.h"

using namespace fw;
using namespace vantrel;

namespace {

struct FaceMode : ::testing::Test {
    HeadlessRunner runner;
    scenes::EditorScene built;

    void SetUp() override { load("Tilbo"); }
    void load(const char* character) {
        runner.engine().prefs().setString("loadChar", character);
        runner.engine().prefs().setString("firstTime", "yes");  // no info panel at start
        runner.registerScene("All", [this](Scene& s) { built = scenes::buildEditorScene(s); });
        runner.load("All");
        runner.step();
    }
    vec2 pointOf(const char* name) { return vantrel::testing::screenPointOf(*runner.scene(), name); }
    void click(vec2 p, int settle = 30) {
        runner.input().injectMouseMove(p);
        runner.input().injectMouseButton(kLeftButton, true);
        runner.step();
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step(settle);
    }
    void press(const char* name, int settle = 30) { click(pointOf(name), settle); }
    // Left-drags from p by d over `frames` frames.
    void drag(vec2 p, vec2 d, int frames = 10) {
        runner.input().injectMouseMove(p);
        runner.input().injectMouseButton(kLeftButton, true);
        runner.step();
        for (int i = 1; i <= frames; ++i) {
            runner.input().injectMouseMove(p + d * (float(i) / float(frames)));
            runner.step();
        }
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step(2);
    }
    // The face button sits in the More row. The rig glides to its new target: wait until it is
    // there, as a user would before picking.
    void pressFace() {
        if (!ui().moreOpened) press("More");
        press("Face");
        runner.stepUntil([&] {
            return glm::length(built.cameraRig->transform().position() - orbit().target->position()) < 0.005f;
        });
    }
    AnimationController& anim() { return *built.animationController->getComponent<AnimationController>(); }
    UIHandler& ui() { return *built.uiHandler->getComponent<UIHandler>(); }
    CharacterVariables& rig() { return *ui().variables; }
    OrbitFollowCam& orbit() { return *built.cameraRig->getComponent<OrbitFollowCam>(); }
    Object& face1(int i) { return *rig().IKControllersFace1[static_cast<size_t>(i)]; }
    Rotate_Eye& eye(int i) { return *face1(i).getComponent<Rotate_Eye>(); }
    ScrollRect& stick(const char* name) { return *runner.scene()->find(name)->getComponent<ScrollRect>(); }
    ClickController& picker() { return *built.orbitCamera->getComponent<ClickController>(); }

    // Presses the pointer on a controller as a user would and says which controller that holds
    // ("" for none), then lets go.
    std::string pickAt(const char* name) {
        runner.input().injectMouseMove(pointOf(name));
        runner.input().injectMouseButton(kLeftButton, true);
        runner.step();
        std::string held;
        ClickController& c = picker();
        auto look = [&](const std::vector<bool>& flags, const std::vector<Object*>& controllers) {
            for (size_t i = 0; i < flags.size() && i < controllers.size(); ++i)
                if (flags[i]) held = controllers[i]->name();
        };
        look(c.activeBool, rig().IKControllersBody);
        look(c.activeFaceBool_1, rig().IKControllersFace1);
        look(c.activeFaceBool_2, rig().IKControllersFace2);
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step(2);
        return held;
    }
    bool faceTargeted() { return orbit().target == &rig().NostrilsBone->transform(); }
    bool hipsTargeted() { return orbit().target == &rig().IKControllersBody[0]->transform(); }
    // Every controller's collider state and handle size, in rig order.
    std::vector<float> controllerState() {
        std::vector<float> out;
        for (const auto* group :
             {&rig().IKControllersBody, &rig().IKControllersFace1, &rig().IKControllersFace2})
            for (Object* c : *group) {
                auto* col = c->getComponent<SphereCollider>();
                out.push_back(col ? float(col->enabled()) : -1.0f);
            }
        for (const auto* group :
             {&rig().IKControllerMeshesBody, &rig().IKControllerMeshesFace1, &rig().IKControllerMeshesFace2})
            for (Object* m : *group) out.push_back(m->transform().child(0)->localScale().x);
        return out;
    }
};

// What a user sees: the face button brings the close-up in, the face controllers can be picked
// and the body ones cannot; pressed again it goes back. A step of the timeline first (which
// switches every animated collider on) changes neither.
TEST_F(FaceMode, FaceButtonOpensAndClosesTheCloseUp) {
    const std::vector<float> atStart = controllerState();
    ASSERT_EQ(pickAt("Brow Inner Left"), "") << "face controllers are hidden and not pickable";
    press("PlusOne");
    EXPECT_EQ(pickAt("Brow Inner Left"), "") << "a frame step leaves them unpickable";

    pressFace();
    EXPECT_TRUE(faceTargeted());
    EXPECT_TRUE(ui().faceActivated);
    EXPECT_TRUE(built.jawGlobe->activeInHierarchy());
    EXPECT_EQ(ui().facePanel->transform().localScale(), vec3(1));
    // The close-up: the camera came in to the face.
    const float distance =
        glm::length(built.orbitCamera->transform().position() - rig().NostrilsBone->transform().position());
    EXPECT_LT(distance, 1.6f);
    EXPECT_EQ(pickAt("Brow Inner Left"), "Brow Inner Left");
    EXPECT_EQ(pickAt("Left Shoulder"), "") << "body controllers are not pickable in face mode";
    EXPECT_FALSE(built.ui.cameraButton->interactable());
    EXPECT_FALSE(built.ui.videoButton->interactable());

    // The same after a step, and after playing and stopping, in face mode.
    press("PlusOne");
    EXPECT_EQ(pickAt("Cheek Right"), "Cheek Right");
    EXPECT_EQ(pickAt("Left Shoulder"), "");
    press("Play");
    runner.step(40);
    press("Play");
    EXPECT_TRUE(anim().isPlayed);
    EXPECT_EQ(pickAt("Lip Corner Left"), "Lip Corner Left");
    EXPECT_EQ(pickAt("Left Shoulder"), "");

    pressFace();
    EXPECT_TRUE(hipsTargeted());
    EXPECT_FALSE(ui().faceActivated);
    EXPECT_FALSE(built.jawGlobe->activeInHierarchy());
    EXPECT_TRUE(built.ui.cameraButton->interactable());
    EXPECT_TRUE(built.ui.videoButton->interactable());
    EXPECT_EQ(pickAt("Left Shoulder"), "Left Shoulder");
    EXPECT_EQ(pickAt("Brow Inner Left"), "");

    // Twice more: every collider and handle is back where it started.
    pressFace();
    pressFace();
    EXPECT_EQ(controllerState(), atStart);
}

// A second press while the close-up is still coming in closes it, and the opening's pending
// steps do not run after that: the body stays pickable and the eye joysticks frozen.
TEST_F(FaceMode, ClosingDuringTheOpeningCancelsItsPendingSteps) {
    press("More");
    press("Face", 3);
    press("Face", 90);
    EXPECT_TRUE(hipsTargeted());
    EXPECT_EQ(pickAt("Left Shoulder"), "Left Shoulder");
    EXPECT_FALSE(stick("LEyeScrollRect").horizontal);
    EXPECT_FALSE(stick("REyeScrollRect").vertical);
}

}  // namespace
