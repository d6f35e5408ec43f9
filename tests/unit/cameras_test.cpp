// The orbit rig, the joysticks, the free-move movers, the zoom and the field-of-view mirror, on
// small scenes driven by injected mouse and touch input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/cameras/fov.h"
#include "app/cameras/pinch_zoom.h"
#include "app/cameras/player_movers.h"
#include "framework/physics/collider.h"
#include "framework/physics/kinematic_body.h"
#include "unit/cameras_fixture.h"

namespace vantrel::test {
namespace {

using fw::quat;
using fw::vec2;
using fw::vec3;
using Calls = std::vector<std::string>;

// Runs the camera components in small scenes, feeds them mouse, wheel and touch input frame by
// frame, and compares angles, positions and fields of view with values worked out by hand. The
// fixtures build on CameraScene, where the rig must come before the canvas and the canvas before
// the joysticks, because each step takes pointers from the one before. Keyframe requests land in
// keys->calls, so a test can tell which were made, in what order and at what moment. Expected
// movements assume that a step is one sixtieth of a second, the value of kDt.
constexpr float kDt = 1.0f / 60.0f;

// Heading in degrees, 0 along +Z and growing toward +X: a forward of (1, 0, 0) gives atan2(1, 0),
// or 90. Pitch does not change the result as long as forward keeps a horizontal part.
float yawOf(const fw::Transform& t) {
    vec3 f = t.forward();
    return glm::degrees(std::atan2(f.x, f.z));
}

// ---------------------------------------------------------------- orbit rig

class OrbitRig : public CameraScene {
  protected:
    void SetUp() override {
        build([this](fw::Scene& s) {
            // The rig goes first: makeUI hands the record toggle to the orbit script only if that
            // script already exists.
            makeRig(s);
            makeUI(s);
        });
        input().injectMouseMove(vec2(600, 300));  // empty space, right of the UI
        // This frame takes in the pointer's jump with no button held, so a later drag counts just
        // its own distance.
        step();
    }
};

TEST_F(OrbitRig, TurnsOnlyWhileAllowedAndKeysTheCameraAtTurnEnd) {
    struct Case {
        bool allowCameraMove, record;
        float lookAngle;  // after a drag of 100 px to the right
        Calls calls;
    };
    // Ten pixels make one unit of mouse movement, as the 5 px for 0.5 in the auto-return test
    // show. A drag of 100 px is then 10 units, and at 1.5 degrees a unit it gives 15.
    const Case cases[] = {
        {true, true, 15.0f, {"writeKeyframeCamLoc", "writeKeyframeCamRot"}},
        {true, false, 15.0f, {}},
        {false, true, 0.0f, {}},  // a controller is held: no turn, no keys
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "allow " << c.allowCameraMove << " record " << c.record);
        orbit->lookAngle = 0;
        orbit->allowCameraMove = c.allowCameraMove;
        orbit->allowClick = true;
        // Reset along with lookAngle. The second case leaves the rig at 15 degrees, and the third,
        // whose turn is blocked, would not bring it back to 0.
        rig->transform().setLocalRotation(fw::identityQuat());
        recordCam->setIsOn(c.record);
        keys->calls.clear();

        // The button stays down after the drag, so the checks that follow see the state in the
        // middle of a turn.
        rightDrag(vec2(100, 0), 4, false);
        EXPECT_FLOAT_EQ(orbit->lookAngle, c.lookAngle);
        EXPECT_NEAR(yawOf(rig->transform()), c.lookAngle, 1e-3f);
        // A turn in progress clears allowClick; a blocked one leaves it at the true set above.
        EXPECT_EQ(orbit->allowClick, !c.allowCameraMove) << "no picking while the camera turns";
        EXPECT_TRUE(keys->calls.empty()) << "keys come only when the turn ends";

        input().injectMouseButton(fw::kRightButton, false);
        step();
        // The vectors compare in order, so location has to be requested before rotation.
        EXPECT_EQ(keys->calls, c.calls);
        EXPECT_TRUE(orbit->allowClick);
    }
}

TEST_F(OrbitRig, TiltStaysWithinItsLimitsHoweverFarThePointerGoes) {
    // Only the x angle belongs to the tilt. The 30 degrees about y must survive, which the
    // rotation built below checks.
    orbit->pivotEulers = vec3(0, 30, 0);
    struct Case {
        float dy;
        float tilt;
    };
    // The tilt carries over from case to case, so their order matters. 5000 px up would be -750
    // degrees and stops at -45; 20000 px down stops at 75; 100 px up then takes off 15 and gives
    // 60. Had the angle run on past its limit unseen, the last case would still sit at 75.
    for (Case c : {Case{5000, -45}, Case{-20000, 75}, Case{100, 60}}) {
        rightDrag(vec2(0, c.dy), 3);
        EXPECT_FLOAT_EQ(orbit->tiltAngle, c.tilt);
        quat want = fw::eulerToQuat(vec3(c.tilt, 30, 0));
        EXPECT_LT(fw::angleBetween(orbit->pivot->localRotation(), want), 1e-2f);
    }
}

TEST_F(OrbitRig, VerticalAutoReturnFollowsThisFramesMovement) {
    orbit->verticalAutoReturn = true;
    // Press and move go into the same frame, so that single step has to both start the turn and
    // apply its movement.
    input().injectMouseButton(fw::kRightButton, true);
    input().injectMouseMove(vec2(600, 305));  // Mouse Y 0.5: half way to -tiltMin
    step();
    // The tilt comes from this frame's movement alone: 0.5 of the way from 0 to -45 is -22.5.
    EXPECT_FLOAT_EQ(orbit->tiltAngle, -22.5f);
    step();  // no movement this frame: back to level
    EXPECT_FLOAT_EQ(orbit->tiltAngle, 0.0f);
}

TEST_F(OrbitRig, FollowsTheTargetAndHoldsItsRotationWhenNotTurning) {
    fw::Object& hips = scene().createObject("Hips");
    hips.transform().setPosition(vec3(0, 0, 6));
    orbit->setTarget(&hips.transform());
    EXPECT_EQ(orbit->getTarget(), &hips.transform());
    rig->transform().setLocalRotation(fw::angleAxis(40, fw::kUp));

    step();
    // The rig covers a share of the remaining distance equal to the frame time: 6 / 60 = 0.1 in
    // the first frame.
    EXPECT_NEAR(rig->transform().position().z, 6 * kDt, 1e-5f);
    // After 600 more frames about 6 * (59 / 60)^600, or 0.00025, is left, which is inside the
    // tolerance below.
    step(600);
    EXPECT_NEAR(rig->transform().position().z, 6, 1e-3f);
    // The yaw was written to the transform while lookAngle stayed 0. Following must leave it
    // alone, because no turn has set a new rotation.
    EXPECT_NEAR(yawOf(rig->transform()), 40, 1e-3f);

    // A stopped clock stops turning too.
    engine.clock().timeScale = 0;
    rightDrag(vec2(100, 0));
    EXPECT_FLOAT_EQ(orbit->lookAngle, 0);
}

TEST_F(OrbitRig, SmoothingEasesTowardTheTurn) {
    orbit->turnSmoothing = 6;  // 10 % of the way per frame at 60 frames a second
    rightDrag(vec2(100, 0), 1, false);
    EXPECT_FLOAT_EQ(orbit->lookAngle, 15);
    // lookAngle takes the whole 15 degrees at once, but the transform covers 6 / 60 of the way in
    // that frame, which is 1.5.
    EXPECT_NEAR(yawOf(rig->transform()), 1.5f, 1e-2f);
}

class OrbitRigTouch : public CameraScene {
  protected:
    // The flag selects touch input for the base fixture, so the same rig is driven by fingers
    // instead of the right button.
    OrbitRigTouch() : CameraScene(true) {}
    void SetUp() override {
        build([this](fw::Scene& s) {
            makeRig(s);
            makeUI(s);
        });
        recordCam->setIsOn(true);
    }
};

TEST_F(OrbitRigTouch, OneFingerTurnsTwoDoNot) {
    input().injectTouch(0, fw::TouchPhase::Began, vec2(600, 300));
    step();
    input().injectTouch(0, fw::TouchPhase::Moved, vec2(700, 300));
    step();
    EXPECT_FLOAT_EQ(orbit->lookAngle, 15);

    input().injectTouch(1, fw::TouchPhase::Began, vec2(650, 200));
    // The second finger lands in a frame of its own, so that two are already down when both move.
    step();
    input().injectTouch(0, fw::TouchPhase::Moved, vec2(800, 300));
    input().injectTouch(1, fw::TouchPhase::Moved, vec2(650, 100));
    step();
    // The first finger moved another 100 px, which alone would have brought the angle to 30.
    EXPECT_FLOAT_EQ(orbit->lookAngle, 15) << "two fingers pinch, they do not turn";

    input().injectTouch(1, fw::TouchPhase::Ended, vec2(650, 100));
    step();
    // One finger is still down, so the turn is not over; the keys wait until the last one lifts.
    EXPECT_TRUE(keys->calls.empty());
    input().injectTouch(0, fw::TouchPhase::Ended, vec2(800, 300));
    step();
    EXPECT_EQ(keys->calls, (Calls{"writeKeyframeCamLoc", "writeKeyframeCamRot"}));
    EXPECT_TRUE(orbit->allowClick);
}

// ---------------------------------------------------------------- joysticks

class Joysticks : public CameraScene {
  protected:
    // Each call builds a new scene with one joystick in the middle of the screen, at (400, 300),
    // and makeRig points rig, orbit and keys at the new objects. A reference from an earlier call
    // should not be used after that.
    template <class Variant>
    Variant& scene1() {
        // Filled in inside the callback, so build has to run it before the return dereferences j.
        Variant* j = nullptr;
        build([&](fw::Scene& s) {
            makeRig(s);
            fw::Canvas& c = makeUI(s);
            j = &makeJoystick<Variant>(c.object(), "Joystick", vec2(0));
        });
        return *j;
    }
};

TEST_F(Joysticks, KnobAtEachEdgeGivesFullDeflectionAndReleaseRecentres) {
    auto& j = scene1<SimpleTouchController_Left>();
    std::vector<vec2> vectors;
    std::vector<bool> states;
    // The listeners write to locals of the test, which is why both lists are emptied for each case
    // instead of being made anew.
    j.TouchEvent.addListener([&](vec2 v) { vectors.push_back(v); });
    j.TouchStateEvent.addListener([&](bool b) { states.push_back(b); });

    struct Case {
        vec2 drag;
        vec2 vector;
    };
    // Screen y runs up: the knob's deflection is the drag's direction.
    const Case cases[] = {{{300, 0}, {1, 0}}, {{-300, 0}, {-1, 0}}, {{0, 300}, {0, 1}}, {{0, -300}, {0, -1}}};
    const vec2 centre(400, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drag " << c.drag.x << "," << c.drag.y);
        vectors.clear();
        states.clear();
        press(centre);
        EXPECT_FALSE(orbit->allowClick) << "pointer down on a joystick must not pick";
        // A knob of 50 in an area of 200 can travel 75 px each way. A drag of 300 goes well past
        // that, and clamping turns it into exactly 1 or -1.
        for (int i = 1; i <= 4; ++i) moveTo(centre + c.drag * (i / 4.0f));
        EXPECT_TRUE(j.touchPresent);
        EXPECT_EQ(j.GetTouchPosition(), c.vector);
        ASSERT_FALSE(vectors.empty());
        EXPECT_EQ(vectors.back(), c.vector);
        release();
        // Exactly one start and one end per drag; a state event on every move would make the list
        // longer.
        EXPECT_EQ(states, (std::vector<bool>{true, false}));
        EXPECT_FALSE(j.touchPresent);
        EXPECT_EQ(j.GetTouchPosition(), vec2(0));
        // 0.5 on both axes is the middle of the scroll range, which maps to a zero vector.
        EXPECT_EQ(j.scrollArea->normalizedPosition(), vec2(0.5f));
        EXPECT_TRUE(orbit->allowClick);
    }
}

TEST_F(Joysticks, ValueMapsLinearlyAndIsIgnoredOutsideADrag) {
    auto& j = scene1<SimpleTouchController_UpDown>();
    j.OnValueChanged(vec2(0, 1));
    EXPECT_EQ(j.movementVector, vec2(0)) << "no drag in progress";
    j.BeginDrag();
    struct Case {
        vec2 normalized, vector;
    };
    // Each axis maps as 2 * n - 1: 0.75 gives 0.5, 0.25 gives -0.5, and the ends 0 and 1 give -1
    // and 1.
    for (Case c : {Case{{0.5f, 0.5f}, {0, 0}}, Case{{0, 1}, {-1, 1}}, Case{{0.75f, 0.25f}, {0.5f, -0.5f}}}) {
        j.OnValueChanged(c.normalized);
        EXPECT_EQ(j.movementVector, c.vector);
    }
    j.EndDrag();
}

TEST_F(Joysticks, CameraJoysticksFreezeWhileTheCameraMayNotMove) {
    // A held controller (or an open panel) clears allowCameraMove: the three camera joysticks
    // keep their vector; the scale joystick of rotation/scale mode still works.
    SimpleTouchController* cams[3] = {};
    SimpleTouchController* scale = nullptr;
    build([&](fw::Scene& s) {
        makeRig(s);
        fw::Canvas& c = makeUI(s);
        // The areas are 200 wide and their centres 250 apart, with the scale joystick 300 above
        // the lower row. None overlap, so a press reaches only the joystick it is meant for.
        cams[0] = &makeJoystick<SimpleTouchController_Left>(c.object(), "Left", vec2(-250, -150));
        cams[1] = &makeJoystick<SimpleTouchController_Right>(c.object(), "Right", vec2(250, -150));
        cams[2] = &makeJoystick<SimpleTouchController_UpDown>(c.object(), "UpDown", vec2(0, -150));
        scale = &makeJoystick<SimpleTouchController_RotScale>(c.object(), "Scale", vec2(0, 150));
    });
    orbit->allowCameraMove = false;
    for (SimpleTouchController* j : {cams[0], cams[1], cams[2], scale}) {
        SCOPED_TRACE(j->object().name());
        int events = 0;
        j->TouchEvent.addListener([&](vec2) { ++events; });
        vec2 p = at(*j);
        press(p);
        // Upward, because that is the one direction in which the up/down joystick may move too.
        for (int i = 1; i <= 3; ++i) moveTo(p + vec2(0, 40.0f * i));
        bool frozen = j != scale;
        // Compared with frozen rather than asserted one way, so the loop also proves that the
        // scale joystick does send events.
        EXPECT_EQ(events == 0, frozen);
        EXPECT_EQ(j->movementVector == vec2(0), frozen);
        release();
        EXPECT_FALSE(orbit->allowClick) << "the holder of the pointer gives picking back, not the joystick";
        // Restored by hand for the next joystick, since a release leaves it false as long as
        // allowCameraMove is false.
        orbit->allowClick = true;
    }
}

TEST_F(Joysticks, ReleaseKeysTheCameraOnlyOnAFreeAxisWithRecordingOn) {
    struct Case {
        const char* variant;
        bool horizontal, vertical, record;
        Calls calls;
    };
    // The up/down joystick keys location when its vertical axis is free, the left one when both
    // are, and the right one keys rotation only with horizontal free, as {false, true} shows. The
    // scale joystick requests no camera key.
    const Case cases[] = {
        {"updown", false, true, true, {"writeKeyframeCamLoc"}},
        {"updown", false, false, true, {}},  // frozen by the camera panel
        {"updown", false, true, false, {}},
        {"left", true, true, true, {"writeKeyframeCamLoc"}},
        {"left", false, false, true, {}},
        {"right", true, true, true, {"writeKeyframeCamRot"}},
        {"right", false, true, true, {}},
        {"rotscale", true, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.variant << " h " << c.horizontal << " v " << c.vertical << " rec " << c.record);
        SimpleTouchController* j = nullptr;
        std::string v = c.variant;
        // A new scene for each case also brings a new, empty call log, so nothing has to be
        // cleared.
        if (v == "updown") j = &scene1<SimpleTouchController_UpDown>();
        if (v == "left") j = &scene1<SimpleTouchController_Left>();
        if (v == "right") j = &scene1<SimpleTouchController_Right>();
        if (v == "rotscale") j = &scene1<SimpleTouchController_RotScale>();
        j->scrollArea->horizontal = c.horizontal;
        j->scrollArea->vertical = c.vertical;
        recordCam->setIsOn(c.record);
        // The drag is diagonal, so it has a part along whichever axis the case leaves free.
        drag(vec2(400, 300), vec2(440, 340), 4);
        EXPECT_EQ(keys->calls, c.calls);
    }
}

// ---------------------------------------------------------------- movers

class Movers : public CameraScene {
  protected:
    void SetUp() override {
        build([this](fw::Scene& s) {
            makeRig(s);
            fw::Canvas& c = makeUI(s);
            // The joysticks are made before the free rig because the movers are handed pointers to
            // them.
            left = &makeJoystick<SimpleTouchController_Left>(c.object(), "Left", vec2(-250, -150));
            upDown = &makeJoystick<SimpleTouchController_UpDown>(c.object(), "UpDown", vec2(0, -150));
            right = &makeJoystick<SimpleTouchController_Right>(c.object(), "Right", vec2(250, -150));
            fw::Object& free = s.createObject("Free Rig");
            // The radius of 0.25 is what keeps the rig's centre away from a wall in the collider
            // test.
            free.addComponent<fw::KinematicBody>(0.25f);
            free.addComponent<PlayerMoveController_Left>().leftController = left;
            free.addComponent<PlayerMoveController_UpDown>().upDownController = upDown;
            fw::Object& look = s.createObject("Look At", &free);
            look.transform().setLocalPosition(vec3(0, 0, 1));
            auto& r = free.addComponent<PlayerMoveController_Right>();
            r.rightController = right;
            r.lookat = &look;
            freeRig = &free;
        });
    }
    SimpleTouchController *left = nullptr, *upDown = nullptr, *right = nullptr;
    fw::Object* freeRig = nullptr;
};

TEST_F(Movers, LeftAndUpDownMoveTheRigAlongItsOwnAxesWhileHeld) {
    // Turned by 90 degrees, the rig's axes no longer match the world's, so a mover that used world
    // directions would go the wrong way.
    freeRig->transform().setRotation(fw::angleAxis(90, fw::kUp));  // forward is +X, right is -Z
    left->BeginDrag();
    left->OnValueChanged(vec2(0.5f, 1));  // full forward
    // The vector is set once and then holds, so the rig moves in every frame: 30 frames are 0.5 s,
    // and at 5 units a second that makes 2.5.
    step(30);
    EXPECT_NEAR(freeRig->transform().position().x, 30 * kDt * 5, 1e-4f);
    left->OnValueChanged(vec2(1, 0.5f));  // full right
    step(6);
    EXPECT_NEAR(freeRig->transform().position().z, -6 * kDt * 5, 1e-4f);
    left->EndDrag();

    upDown->BeginDrag();
    upDown->OnValueChanged(vec2(0.5f, 1));  // full up
    step(12);
    upDown->EndDrag();
    vec3 at = freeRig->transform().position();
    EXPECT_NEAR(at.y, 12 * kDt * 5, 1e-4f);
    step(10);
    // Exact equality: after the release the rig may not drift at all.
    EXPECT_EQ(freeRig->transform().position(), at) << "released: the rig stays";
}

TEST_F(Movers, TheRigStopsAtTheCharactersColliders) {
    fw::Object& wall = scene().createObject("Body");
    wall.transform().setPosition(vec3(0, 0, 3));
    // One unit deep around z = 3, so the near face is at 2.5 and the rig's centre should stop near
    // 2.25.
    wall.addComponent<fw::BoxCollider>(vec3(4, 4, 1));
    left->BeginDrag();
    left->OnValueChanged(vec2(0.5f, 1));
    step(120);  // 10 units' worth of flying
    float z = freeRig->transform().position().z;
    EXPECT_LT(z, 2.5f - 0.25f + 1e-3f);
    EXPECT_GT(z, 2.0f);

    wall.getComponent<fw::BoxCollider>()->setEnabled(false);  // orbit mode switches them off
    // Another second at 5 units a second would bring it to about 7.25, well past the 4 checked
    // below; the stick is still held.
    step(60);
    EXPECT_GT(freeRig->transform().position().z, 4.0f);
    left->EndDrag();
}

TEST_F(Movers, RightTurnsAtAQuarterTurnASecondAndNeverPitchesOverTheVertical) {
    // asin stays between -90 and 90, so a rig that had gone over the vertical could still show a
    // plausible pitch. That is why the loop below checks the up vector as well.
    auto pitchOf = [](const fw::Transform& t) { return glm::degrees(std::asin(t.forward().y)); };
    right->BeginDrag();
    right->OnValueChanged(vec2(1, 0.5f));  // full right
    step(60);
    EXPECT_NEAR(yawOf(freeRig->transform()), 90, 0.5f) << "knob right turns right, 90 degrees a second";
    EXPECT_NEAR(pitchOf(freeRig->transform()), 0, 1e-3f);
    right->OnValueChanged(vec2(0.75f, 0.5f));  // half right
    // Half deflection turns at 45 degrees a second, so half a second adds 22.5 to the 90 already
    // reached.
    step(30);
    EXPECT_NEAR(yawOf(freeRig->transform()), 112.5f, 0.5f);
    right->EndDrag();
    quat held = freeRig->transform().rotation();
    step(20);
    EXPECT_LT(fw::angleBetween(freeRig->transform().rotation(), held), 1e-3f) << "at rest the rig holds";

    struct Case {
        float knobY, pitch;
    };
    // Five seconds at 90 degrees a second would be 450 without a limit. The second case starts
    // from the 80 reached by the first and has to cross level to get to -80.
    for (Case c : {Case{1, 80}, Case{0, -80}}) {
        SCOPED_TRACE(c.knobY);
        right->BeginDrag();
        right->OnValueChanged(vec2(0.5f, c.knobY));
        for (int i = 0; i < 300; ++i) {  // five seconds: far past the vertical without the limit
            step();
            ASSERT_GT(freeRig->transform().up().y, 0) << "the rig flipped at frame " << i;
        }
        EXPECT_NEAR(pitchOf(freeRig->transform()), c.pitch, 1e-2f);
        EXPECT_NEAR(yawOf(freeRig->transform()), 112.5f, 0.5f) << "pitching keeps the heading";
        EXPECT_NEAR(freeRig->transform().right().y, 0, 1e-4f) << "no roll";
        right->EndDrag();
    }
    fw::Transform& look = scene().find("Look At")->transform();
    // The point is a child of the rig at (0, 0, 1); turning must not shift it in local space, or
    // the rig would lose its aim.
    EXPECT_NEAR(glm::length(look.localPosition() - vec3(0, 0, 1)), 0, 1e-5f)
        << "the look-at point stays ahead";
}

TEST_F(Movers, AMoverOutlivesItsJoystick) {
    // The mover unsubscribes when it goes; its joystick may have gone before it (sanitizer builds
    // catch a listener removed from a freed joystick).
    scene().destroy(left->object());
    // The left mover runs for two frames with its joystick already gone, before the rig itself is
    // destroyed.
    step(2);
    scene().destroy(*freeRig);
    step();
    EXPECT_EQ(scene().find("Free Rig"), nullptr);
}

// ---------------------------------------------------------------- zoom

class Zoom : public CameraScene {
  protected:
    // Passes the input mode on, so ZoomTouch can reuse this scene with fingers.
    explicit Zoom(bool touch = false) : CameraScene(touch) {}
    void SetUp() override {
        build([this](fw::Scene& s) {
            makeRig(s);
            makeUI(s);
            fw::Object& cc = s.createObject("controllerCam_1", &orbitCamera->object());
            controllerCam = &cc.addComponent<fw::Camera>();
            controllerCam->depth = 1;
            // With the orbit and controller cameras these two bring the total to four, the number
            // expected in camNumber.
            for (int i = 0; i < 2; ++i) {
                fw::Object& g = s.createObject(i == 0 ? "Globe Cam 1" : "Globe Cam 2");
                auto& cam = g.addComponent<fw::Camera>();
                cam.orthographic = true;
                cam.depth = 2 + i;
                globeCams[i] = &cam;
            }
            zoom = &orbitCamera->object().addComponent<PInchZoom>();
            zoom->cameraRig = rig;
            zoom->recordCamToggle = recordCam;
            zoom->animationController = &keys->object();
            zoom->globeCam_1 = &globeCams[0]->object();
            zoom->globeCam_2 = &globeCams[1]->object();
        });
        recordCam->setIsOn(true);
    }
    // The globe cameras' half height must equal the tangent of half the field of view: at 60
    // degrees that is tan(30), about 0.577.
    void expectGlobesFrameTheView() {
        float h = std::tan(glm::radians(orbitCamera->fieldOfView * 0.5f));
        EXPECT_NEAR(globeCams[0]->orthographicSize, h, 1e-5f);
        EXPECT_NEAR(globeCams[1]->orthographicSize, h, 1e-5f);
    }
    std::vector<fw::Camera*> perspective() const { return {orbitCamera, controllerCam}; }

    PInchZoom* zoom = nullptr;
    fw::Camera* controllerCam = nullptr;
    fw::Camera* globeCams[2] = {};
};

TEST_F(Zoom, WheelForwardZoomsInAndTwentyNotchesCrossTheRange) {
    EXPECT_TRUE(zoom->osx);
    EXPECT_EQ(zoom->camNumber, 4);
    // Twenty equal ratios lead from 100 to 1, so one notch is the twentieth root of 0.01, about
    // 0.794; from 60 it leads to about 47.7.
    const float notch = std::pow(0.01f, 1.0f / 20);  // field of view ratio of one notch forward
    struct Case {
        float startFov, wheel, fov;
        bool keyed;
    };
    // 95 / 0.794 would be about 120 and is held at 100, and 1.1 * 0.794 is held at 1. Both still
    // changed the view and are keyed; starting on the limit changes nothing and requests no key.
    const Case cases[] = {
        {60, 1, 60 * notch, true},                                      // forward: narrower
        {60, -1, 60 / notch, true}, {60, 2, 60 * notch * notch, true},  // two notches in a frame
        {95, -1, 100, true},        {100, -1, 100, false},              // widest
        {1.1f, 1, 1, true},         {1, 1, 1, false},                   // narrowest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startFov << " wheel " << c.wheel);
        for (fw::Camera* cam : perspective()) cam->fieldOfView = c.startFov;
        keys->calls.clear();
        input().injectScroll(vec2(0, c.wheel));
        step();
        for (fw::Camera* cam : perspective()) EXPECT_NEAR(cam->fieldOfView, c.fov, 1e-4f);
        EXPECT_EQ(keys->calls, c.keyed ? Calls{"writeKeyframeCamFocal"} : Calls{});
        if (c.keyed) expectGlobesFrameTheView();
    }

    for (fw::Camera* cam : perspective()) cam->fieldOfView = 100;
    int notches = 0;
    // The second condition ends the loop if the field of view gets stuck, so the count fails
    // instead of the test hanging.
    while (orbitCamera->fieldOfView > 1 && notches < 100) {
        input().injectScroll(vec2(0, 1));
        step();
        ++notches;
    }
    EXPECT_EQ(notches, 20) << "widest to narrowest";
}

TEST_F(Zoom, WheelDoesNothingWhilePickingOrTurningIsTakenAndCountsOnlyFirstFrameCameras) {
    orbit->allowClick = false;
    input().injectScroll(vec2(0, 1));
    step();
    EXPECT_FLOAT_EQ(orbitCamera->fieldOfView, 60);
    orbit->allowClick = true;

    // A camera enabled later falls outside the count taken at the first frame.
    fw::Object& late = scene().createObject("Late Camera");
    auto& lateCam = late.addComponent<fw::Camera>();
    lateCam.depth = 10;
    // The wheel does zoom the orbit camera here, so the late camera's unchanged 60 is not just a
    // scroll that went unnoticed.
    input().injectScroll(vec2(0, 1));
    step();
    EXPECT_LT(orbitCamera->fieldOfView, 60);
    EXPECT_FLOAT_EQ(lateCam.fieldOfView, 60);
}

class ZoomTouch : public Zoom {
  protected:
    ZoomTouch() : Zoom(true) {}
    // Two fingers on a horizontal line, `from` apart, moved to `to` apart over `frames` frames.
    void pinch(float from, float to, int frames, bool end = true) {
        // Both fingers stay symmetric about this point, so only their distance changes.
        const vec2 c(400, 300);
        input().injectTouch(0, fw::TouchPhase::Began, c - vec2(from / 2, 0));
        input().injectTouch(1, fw::TouchPhase::Began, c + vec2(from / 2, 0));
        step();
        for (int i = 1; i <= frames; ++i) {
            float d = from + (to - from) * (static_cast<float>(i) / frames);
            input().injectTouch(0, fw::TouchPhase::Moved, c - vec2(d / 2, 0));
            input().injectTouch(1, fw::TouchPhase::Moved, c + vec2(d / 2, 0));
            step();
        }
        // The fingers lift one frame apart, so the end of a pinch is also seen with one finger
        // still down.
        if (end) {
            input().injectTouch(1, fw::TouchPhase::Ended, c + vec2(to / 2, 0));
            step();
            input().injectTouch(0, fw::TouchPhase::Ended, c - vec2(to / 2, 0));
            step();
        }
    }
};

TEST_F(ZoomTouch, PinchWidensTogetherNarrowsApartAndStopsAtExactLimits) {
    EXPECT_FALSE(zoom->osx);
    // Half a degree per pixel: two frames of 10 px each add 5 degrees apiece, from 60 to 70.
    pinch(300, 280, 2, false);  // 20 px together: +10 degrees
    EXPECT_TRUE(zoom->allowZoomKey);
    for (fw::Camera* cam : perspective()) EXPECT_FLOAT_EQ(cam->fieldOfView, 70);
    // This holds the last frame's change of 10 px, not the 20 px of the whole pinch.
    EXPECT_FLOAT_EQ(zoom->deltaMagnitudeDiff, 10);
    expectGlobesFrameTheView();
    EXPECT_TRUE(keys->calls.empty()) << "the focal key waits for the end of the pinch";
    // 260 is where this finger stopped: 400 less half of 280. The first lift already ends the
    // pinch and requests the key.
    input().injectTouch(0, fw::TouchPhase::Ended, vec2(260, 300));
    step();
    EXPECT_FALSE(zoom->allowZoomKey);
    EXPECT_EQ(keys->calls, Calls{"writeKeyframeCamFocal"});
    input().injectTouch(1, fw::TouchPhase::Ended, vec2(540, 300));
    step();
    EXPECT_EQ(std::count(keys->calls.begin(), keys->calls.end(), "writeKeyframeCamFocal"), 1)
        << "one focal key per pinch";

    // 580 px together would add 290 degrees. The comparison is exact because the limit itself is
    // stored.
    pinch(600, 20, 4);  // far past the wide limit
    for (fw::Camera* cam : perspective()) EXPECT_EQ(cam->fieldOfView, 100.0f);
    pinch(20, 700, 4);  // far past the narrow limit
    for (fw::Camera* cam : perspective()) EXPECT_EQ(cam->fieldOfView, 1.0f);
    expectGlobesFrameTheView();
}

TEST_F(ZoomTouch, FingersLiftingDoNotZoom) {
    pinch(300, 300, 1, false);
    // Both lift in one frame, reported away from where they last moved.
    input().injectTouch(0, fw::TouchPhase::Ended, vec2(390, 300));
    // The reported ends are 20 px apart after 300. Taken as movement, that would widen the view by
    // 140 degrees.
    input().injectTouch(1, fw::TouchPhase::Ended, vec2(410, 300));
    step();
    EXPECT_FLOAT_EQ(orbitCamera->fieldOfView, 60);
    EXPECT_FALSE(zoom->allowZoomKey);
}

TEST_F(ZoomTouch, NoPinchWhileAControllerIsHeld) {
    orbit->allowCameraMove = false;
    // If it counted, 200 px together would add 100 degrees and push the view to its limit.
    pinch(300, 100, 3);
    EXPECT_FLOAT_EQ(orbitCamera->fieldOfView, 60);
    EXPECT_FALSE(zoom->allowZoomKey);
    EXPECT_TRUE(keys->calls.empty());
}

TEST_F(ZoomTouch, OrthographicViewsKeepAMinimumHalfHeight) {
    orbitCamera->orthographic = true;
    orbitCamera->orthographicSize = 5;
    pinch(100, 140, 2);  // 40 px apart: -20
    // 5 - 20 would be negative, so the minimum applies. Only orbitCamera was made orthographic,
    // yet both cameras have to receive the size.
    for (fw::Camera* cam : {orbitCamera, controllerCam}) EXPECT_FLOAT_EQ(cam->orthographicSize, 0.1f);
}

// ---------------------------------------------------------------- field-of-view mirror

TEST_F(OrbitRig, FovMirrorsTheRecordingCamera) {
    fw::Object& rec = scene().createObject("Record Camera");
    auto& recCam = rec.addComponent<fw::Camera>();
    fw::Object& child = scene().createObject("Record Controller Camera", &rec);
    auto& childCam = child.addComponent<fw::Camera>();
    child.addComponent<FOV>().recordCam = &recCam;
    recCam.fieldOfView = 33;
    // One frame is enough, since the value is copied as it stands and not eased.
    step();
    EXPECT_FLOAT_EQ(childCam.fieldOfView, 33);
}

}  // namespace
}  // namespace vantrel::test
