// Face mode on the real editor scene "All", driven by the pointer as a user drives it: the face
// button opens the close-up (face controllers pickable, body controllers not, the orbit rig on
// the nostrils, the jaw globe, the eye joysticks) and closes it again; the jaw follows its globe
// and the eyes their knobs or the camera; keys land on the jaw and eye channels only; posing
// from the curves keeps the colliders, the globe and the knobs in step.
#include <gtest/gtest.h>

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
#include "framework/gui/transition.h"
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
    // Key counts of all 137 curves, component array by array.
    std::vector<int> keyCounts() {
        std::vector<int> out;
        for (int a = 0; a < kComponentArrayCount; ++a)
            for (AnimationCurve* c : anim().componentArray(a)) out.push_back(c ? c->length() : -1);
        return out;
    }
    // The component arrays' entries whose key count differs (array * 100 + channel).
    std::vector<int> changedCurves(const std::vector<int>& before) {
        std::vector<int> now = keyCounts(), out;
        size_t k = 0;
        for (int a = 0; a < kComponentArrayCount; ++a)
            for (size_t ch = 0; ch < anim().componentArray(a).size(); ++ch, ++k)
                if (now[k] != before[k]) out.push_back(a * 100 + int(ch));
        return out;
    }
    // Where the eye's pupil points on screen from the eye's centre (unit, y up).
    vec2 pupilOnScreen(int eyeIndex) {
        Object& ball = face1(eyeIndex).transform().child(0)->child(0)->object();
        vec3 centre = ball.transform().position();
        vec3 dir = ball.transform().rotation() * vec3(0, -1, 0);
        Camera* cam = Camera::main();
        vec2 a(cam->worldToScreenPoint(centre)), b(cam->worldToScreenPoint(centre + dir * 0.02f));
        return glm::normalize(b - a);
    }
    vec3 signedEuler(const Object& o) {
        vec3 e = o.transform().localEulerAngles();
        for (int i = 0; i < 3; ++i)
            if (e[i] > 180) e[i] -= 360;
        return e;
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

// The knob aims its eye: centred it looks ahead, at a corner it turns half of each largest
// angle; a user's drag to the right or up turns the pupil right or up on the screen, and letting
// go with Rec on keys that eye and nothing else.
TEST_F(FaceMode, EyeKnobsAimTheirEyeAndTheReleaseKeysOnlyThatEye) {
    pressFace();
    Rotate_Eye& left = eye(7);
    const struct {
        vec2 knob;
        vec3 angles;
    } cases[] = {{{0.5f, 0.5f}, {0, 0, 0}},
                 {{1, 1}, {0, -0.5f * left.zMax, -0.5f * left.yMax}},
                 {{0, 0}, {0, 0.5f * left.zMax, 0.5f * left.yMax}}};
    for (const auto& c : cases) {
        stick("LEyeScrollRect").setNormalizedPosition(c.knob);
        runner.step();
        vec3 e = signedEuler(face1(7));
        EXPECT_NEAR(glm::length(e - c.angles), 0, 0.05f) << c.knob.x << "," << c.knob.y;
    }
    stick("LEyeScrollRect").setNormalizedPosition({0.5f, 0.5f});
    runner.step();
    ASSERT_NEAR(glm::length(signedEuler(face1(7))), 0, 0.05f);

    press("Record");
    press("PlusTen");  // off the start keys, which a key at frame 1 would replace
    const std::vector<int> before = keyCounts();
    const vec2 ahead = pupilOnScreen(7);
    drag(pointOf("LEyeScrollRect"), {45, 0});
    EXPECT_GT(stick("LEyeScrollRect").normalizedPosition().x, 0.6f);
    EXPECT_GT(pupilOnScreen(7).x, ahead.x + 0.2f) << "the knob moved right: the pupil turns right";
    // The key: one on each of the left eye's four curves (w, x, y, z arrays 18-21, channel 7).
    EXPECT_EQ(changedCurves(before), (std::vector<int>{1807, 1907, 2007, 2107}));
    const std::vector<int> afterRight = keyCounts();
    runner.step(5);
    EXPECT_EQ(keyCounts(), afterRight) << "a knob that rests writes nothing more";

    const vec2 level = pupilOnScreen(8);
    drag(pointOf("REyeScrollRect"), {0, 45});
    EXPECT_GT(pupilOnScreen(8).y, level.y + 0.2f) << "the knob moved up: the pupil turns up";
    EXPECT_EQ(changedCurves(afterRight), (std::vector<int>{1808, 1908, 2008, 2108}));

    // The sides are named exactly: anything else reaches neither eye.
    const std::vector<int> counted = keyCounts();
    const quat l = face1(7).transform().localRotation();
    for (const char* side : {"left", "right", ""}) {
        anim().eyeWriteKeySend(side);
        anim().changedFollowToggle(side);
    }
    runner.step();
    EXPECT_EQ(keyCounts(), counted);
    EXPECT_FALSE(eye(7).allowFollowL || eye(8).allowFollowR);
    EXPECT_EQ(face1(7).transform().localRotation(), l);
}

// A following eye: its joystick frozen and dimmed, its pupil on whichever camera is active,
// and it stays frozen when face mode opens again. Un-following gives the knob back.
TEST_F(FaceMode, AFollowingEyeFacesTheCameraAndItsJoystickStaysFrozen) {
    pressFace();
    auto facesCamera = [&](int index) {
        Object& mesh = face1(index).transform().child(0)->child(0)->object();
        vec3 toCam = glm::normalize(Camera::main()->transform().position() - mesh.transform().position());
        return glm::dot(mesh.transform().rotation() * vec3(0, -1, 0), toCam);
    };
    press("lEyeToggle");
    EXPECT_TRUE(eye(7).allowFollowL);
    EXPECT_FALSE(stick("LEyeScrollRect").horizontal || stick("LEyeScrollRect").vertical);
    EXPECT_FLOAT_EQ(built.ui.lEyeImage->color.w, 0.5f);
    EXPECT_GT(facesCamera(7), 0.999f);
    // Turning the camera: the eye keeps on it.
    runner.input().injectMouseMove({200, 300});
    runner.input().injectMouseButton(kRightButton, true);
    runner.step();
    for (int i = 0; i < 10; ++i) {
        runner.input().injectMouseMove({200.0f + 12 * float(i + 1), 300});
        runner.step();
    }
    runner.input().injectMouseButton(kRightButton, false);
    runner.step(2);
    EXPECT_GT(facesCamera(7), 0.999f);
    const vec2 knob = stick("LEyeScrollRect").normalizedPosition();
    drag(pointOf("LEyeScrollRect"), {45, 30});
    EXPECT_EQ(stick("LEyeScrollRect").normalizedPosition(), knob) << "frozen";

    pressFace();
    pressFace();
    EXPECT_FALSE(stick("LEyeScrollRect").horizontal) << "opening again leaves a following eye frozen";
    EXPECT_TRUE(stick("REyeScrollRect").horizontal && stick("REyeScrollRect").vertical);
    EXPECT_GT(facesCamera(7), 0.999f);

    press("lEyeToggle");
    EXPECT_FALSE(eye(7).allowFollowL);
    EXPECT_TRUE(stick("LEyeScrollRect").horizontal && stick("LEyeScrollRect").vertical);
    EXPECT_FLOAT_EQ(built.ui.lEyeImage->color.w, 1.0f);
    auto pupil = [&](int index) {
        Object& mesh = face1(index).transform().child(0)->child(0)->object();
        return mesh.transform().rotation() * vec3(0, -1, 0);
    };
    EXPECT_GT(glm::dot(pupil(7), pupil(8)), 0.9999f) << "back to its knob's aim, like the other eye";
}

// The jaw takes the jaw globe's rotation; while the slider is held the globe shows the keyed jaw.
TEST_F(FaceMode, JawFollowsItsGlobeAndTheGlobeShowsTheAnimatedJaw) {
    pressFace();
    Object& jaw = face1(6);
    Object& globe = *built.jawGlobe;
    drag(pointOf("Globe_Rotation_Jaw"), {0, -40});
    const quat turned = globe.transform().localRotation();
    EXPECT_GT(angleBetween(turned, identityQuat()), 5.0f) << "the drag turned the globe";
    EXPECT_LT(angleBetween(jaw.transform().localRotation(), turned), 0.01f);

    // Key the jaw open at frame 1 (the start key) and shut at frame 60.
    anim().writeKeyframeFace1(6);
    built.ui.timeSlider->setValue(60);
    runner.step();
    globe.transform().setLocalRotation(identityQuat());
    runner.step();
    anim().writeKeyframeFace1(6);
    // Holding the slider and dragging it back to the start poses the jaw open; the globe shows it.
    vec2 at = pointOf("TimeSlider");
    runner.input().injectMouseMove(at);
    runner.input().injectMouseButton(kLeftButton, true);
    runner.step();
    runner.input().injectMouseMove({0, at.y});
    runner.step(3);
    EXPECT_TRUE(anim().allowChangeTime);
    EXPECT_LT(angleBetween(jaw.transform().localRotation(), turned), 0.05f);
    EXPECT_LT(angleBetween(globe.transform().localRotation(), turned), 0.05f);
    runner.input().injectMouseButton(kLeftButton, false);
    runner.step(2);
    EXPECT_LT(angleBetween(jaw.transform().localRotation(), turned), 0.05f) << "and stays after letting go";
}

// Posing from the curves while face mode is open (a frame step, playback, a stop) moves the jaw
// and eyes, and the globe and knobs take that pose, so neither puts the old one back. Showing a
// pose on a knob writes no key.
TEST_F(FaceMode, FrameStepsAndPlaybackPoseTheJawAndEyesAndTheControlsFollow) {
    const quat open = angleAxis(18, kRight);
    const vec3 aim{0, 14, -8};
    built.ui.timeSlider->setValue(11);
    runner.step();
    face1(6).transform().setLocalRotation(open);
    face1(7).transform().setLocalEulerAngles(aim);
    anim().writeKeyframeFace1(6);
    anim().writeKeyframeFace1(7);
    press("MinusTen");

    pressFace();
    EXPECT_LT(angleBetween(face1(6).transform().localRotation(), identityQuat()), 0.05f);
    press("Record");
    const std::vector<int> before = keyCounts();
    press("PlusTen");
    EXPECT_LT(angleBetween(face1(6).transform().localRotation(), open), 0.05f);
    EXPECT_LT(angleBetween(built.jawGlobe->transform().localRotation(), open), 0.05f);
    EXPECT_NEAR(glm::length(signedEuler(face1(7)) - aim), 0, 0.1f);
    const vec2 knob = stick("LEyeScrollRect").normalizedPosition();
    EXPECT_NEAR(knob.x, 0.5f - aim.y / eye(7).zMax, 1e-3f);
    EXPECT_NEAR(knob.y, 0.5f - aim.z / eye(7).yMax, 1e-3f);
    EXPECT_TRUE(changedCurves(before).empty()) << "showing the pose keyed nothing";

    // Playback from frame 1 passes the keys; stopped, the controls hold the pose it stopped on.
    press("MinusTen");
    EXPECT_LT(angleBetween(face1(6).transform().localRotation(), identityQuat()), 0.05f);
    press("Record");
    press("Play", 40);
    press("Play");
    ASSERT_TRUE(anim().isPlayed);
    const quat stopped = face1(6).transform().localRotation();
    EXPECT_GT(angleBetween(stopped, identityQuat()), 1.0f) << "the jaw moved while playing";
    runner.step(5);
    EXPECT_LT(angleBetween(face1(6).transform().localRotation(), stopped), 0.01f);
    EXPECT_LT(angleBetween(built.jawGlobe->transform().localRotation(), stopped), 0.01f);
}

// The face button in free move explains and opens nothing.
TEST_F(FaceMode, InFreeMoveTheFaceButtonExplainsAndNothingOpens) {
    press("More");
    press("Camera");
    press("FreeToggle");
    press("Camera");
    ASSERT_TRUE(ui().freeCamBool);
    ASSERT_FALSE(built.ui.faceButton->interactable());
    press("Face");
    ASSERT_NE(ui().popup, nullptr);
    EXPECT_EQ(ui().popup->title(), "Face Animation Disabled");
    EXPECT_TRUE(hipsTargeted());
    EXPECT_FALSE(ui().faceActivated);
    EXPECT_FALSE(built.jawGlobe->activeInHierarchy());
}

// Camera and Video stay locked in face mode when the menu, playback or the info panel ends; the
// save/load panel gives them back on closing.
TEST_F(FaceMode, CameraAndVideoStayLockedInFaceModeButAfterTheSaveLoadPanel) {
    pressFace();
    auto cameraAndVideo = [&] {
        return std::pair{built.ui.cameraButton->interactable(), built.ui.videoButton->interactable()};
    };
    EXPECT_EQ(cameraAndVideo(), std::pair(false, false));
    press("Menu");
    press("Menu");
    EXPECT_EQ(cameraAndVideo(), std::pair(false, false)) << "after the menu";
    press("Play", 40);
    press("Play");
    EXPECT_EQ(cameraAndVideo(), std::pair(false, false)) << "after playback";
    press("Info");
    press("InfoClose");
    EXPECT_EQ(cameraAndVideo(), std::pair(false, false)) << "after the info panel";
    press("SaveLoad");
    press("SaveLoad");
    EXPECT_EQ(cameraAndVideo(), std::pair(true, true)) << "the save/load panel gives them back";
    // The camera panel's close in orbit unlocks its own set but for what face mode keeps: Video.
    // The Camera button, which it never locked, stays as the save/load panel left it.
    press("Camera");
    press("Camera");
    EXPECT_EQ(cameraAndVideo(), std::pair(true, false)) << "after the camera panel in orbit";
}

// The shell's face-panel check moves the face panel when the menu opens, once: it compares with
// the move's fixed start, so the panel stays where it went, in the window and usable.
TEST_F(FaceMode, TheMenuMovesTheFacePanelOnceAndItStaysUsable) {
    pressFace();
    auto moved = [&] {
        auto moves = ui().facePanel->getComponents<Transition>();
        return moves.at(1)->atB();
    };
    ASSERT_FALSE(moved());
    press("Menu");
    EXPECT_TRUE(moved());
    press("Menu");
    press("Info");
    press("InfoClose");
    EXPECT_TRUE(moved()) << "never back";
    const vec2 knob = stick("REyeScrollRect").normalizedPosition();
    drag(pointOf("REyeScrollRect"), {-40, 0});
    EXPECT_LT(stick("REyeScrollRect").normalizedPosition().x, knob.x - 0.1f) << "the joystick still works";
    press("rEyeToggle");
    EXPECT_TRUE(eye(8).allowFollowR);
}

}  // namespace
