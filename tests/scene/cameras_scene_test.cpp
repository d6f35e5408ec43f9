// The camera rigs of the editor scene "All", driven as a user drives them: turning the orbit
// camera on empty space, the wheel zoom, the free-move joysticks and the scale joystick seen on
// screen, the camera record toggle's start state, input under dialogs and the movie player, and
// touches that end a turn.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/cameras/orbit_follow_cam.h"
#include "app/cameras/pinch_zoom.h"
#include "app/rig/character_variables.h"
#include "content/scenes/editor_scene.h"
#include "framework/gui/gui.h"
#include "framework/media/movie_player.h"
#include "framework/media/mp4_recorder.h"
#include "framework/physics/physics.h"
#include "framework/render/camera.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

using namespace fw;
using namespace vantrel;

namespace {

// The touch fixture needs both settings: touch input and a platform that has it. With false, every
// field keeps its default, which is the mouse setup of the plain fixture.
EngineOptions touchOptions(bool touch) {
    EngineOptions o;
    o.touchInput = touch;
    if (touch) o.platform = PlatformKind::Android;
    return o;
}

// Each test gets its own engine and its own freshly built editor. The handles in built are filled
// by the scene builder during the load, so they mean nothing before SetUp has run. Helpers read
// them on each call instead of caching components.
struct EditorCameras : ::testing::Test {
    explicit EditorCameras(bool touch = false) : runner(touchOptions(touch)) {}
    HeadlessRunner runner;
    scenes::EditorScene built;
    void SetUp() override {
        // The preferences have to be in place before the load, because the builder runs during it.
        // The character named here is the one variables() looks up later.
        runner.engine().prefs().setString("loadChar", "Tilbo");
        runner.engine().prefs().setString("firstTime", "yes");  // not the first launch: no info panel
        // The builder returns its handles by value and the lambda keeps them in the fixture. It
        // must be registered before load asks for the name, and the step after the load runs one
        // frame before the test body sees the scene.
        runner.registerScene("All", [this](Scene& s) { built = scenes::buildEditorScene(s); });
        runner.load("All");
        runner.step();
    }
    OrbitFollowCam& orbit() { return *built.cameraRig->getComponent<OrbitFollowCam>(); }
    Camera& orbitCam() { return *built.orbitCamera->getComponent<Camera>(); }

    // A screen point of the 3D view with neither UI nor a pickable object under it.
    vec2 emptySpace() {
        // Layout is brought up to date first, since the raycast below tests rectangles that a
        // panel change may have left stale.
        gui::system().layoutAll();
        // The service may be null. Then only the UI test decides whether a point is free.
        auto* physics = runner.engine().service<Physics>();
        // Candidates are tried in order and the first free one wins, so the result can differ
        // between calls once a panel or the character has moved. Callers therefore ask again for
        // each gesture instead of keeping an old point.
        for (vec2 p :
             {vec2(640, 360), vec2(640, 300), vec2(500, 360), vec2(780, 360), vec2(400, 500), vec2(880, 500)})
            if (!gui::system().raycast(p) &&
                !(physics && physics->raycast(Camera::main()->screenPointToRay(p))))
                return p;
        // The failure is recorded without stopping, and a point is still returned, so the caller
        // runs on with the test already marked as failed.
        ADD_FAILURE() << "no empty screen point";
        return vec2(640, 360);
    }
    // Projects through whichever camera is main at the call, so the same helper serves the orbit
    // view and the free-move view. Depth is dropped; a test that needs it has to compute it from
    // the camera's axes.
    static vec2 screenOf(vec3 world) {
        vec3 p = Camera::main()->worldToScreenPoint(world);
        return {p.x, p.y};
    }
    // Gives the plain centre without asking what lies over it, which suits joystick areas. Buttons
    // and toggles take the overload below, which looks for a point a press can reach.
    vec2 centreOf(Object& o) {
        gui::system().layoutAll();
        return gui::screenPointOf(*o.getComponent<RectTransform>());
    }
    // A point where a press reaches the control (its centre when nothing covers it).
    vec2 centreOf(Selectable* c) {
        gui::system().layoutAll();
        const RectTransform& rt = *c->object().getComponent<RectTransform>();
        // Scans a grid of 25 points given as fractions of the rectangle, the centre first, then
        // (0.3, 0.5), (0.7, 0.5) and so on along each row. A partly covered control is thus still
        // pressed, away from its middle.
        for (float v : {0.5f, 0.3f, 0.7f, 0.1f, 0.9f})
            for (float u : {0.5f, 0.3f, 0.7f, 0.1f, 0.9f}) {
                vec2 p = gui::screenPointOf(rt, vec2(u, v));
                GuiSystem::Hit hit = gui::system().raycast(p);
                // The hit is often a label or icon inside the control, so the test is whether the
                // graphic sits under the control's transform, not whether it is the control
                // itself.
                if (hit && hit.graphic->object().transform().isChildOf(&c->transform())) return p;
            }
        ADD_FAILURE() << c->object().name() << " is covered";
        return gui::screenPointOf(rt);
    }

    // Press and release fall in different frames, so the UI sees the button down for one whole
    // frame. If both were injected before a single step, the press might never be observed.
    void click(vec2 p) {
        Input& in = runner.input();
        in.injectMouseMove(p);
        in.injectMouseButton(kLeftButton, true);
        runner.step();
        in.injectMouseButton(kLeftButton, false);
        runner.step(20);  // transitions settle
    }
    // Left button held from `from`, moved by `by` over 8 frames, held `hold` more frames, released.
    void leftDrag(vec2 from, vec2 by, int hold = 0) {
        Input& in = runner.input();
        in.injectMouseMove(from);
        in.injectMouseButton(kLeftButton, true);
        runner.step();
        // The pointer travels in equal parts, so a push of (40, 0) advances 5 px a frame and
        // arrives exactly at the end on the eighth. Each position is computed from the start, so
        // rounding does not add up.
        for (int i = 1; i <= 8; ++i) {
            in.injectMouseMove(from + by * (static_cast<float>(i) / 8.0f));
            runner.step();
        }
        // The pointer rests at the far end while the button stays down. A joystick keeps acting
        // for as long as its knob is pushed, so the hold sets how far the view or the bone goes.
        runner.step(hold);
        in.injectMouseButton(kLeftButton, false);
        runner.step(2);
    }
    // The pointer gets a frame of its own before the button goes down. Without it, the jump from
    // the pointer's last place would fall into the same frame as the press and could count as part
    // of the drag.
    void rightDrag(vec2 from, vec2 by) {
        Input& in = runner.input();
        in.injectMouseMove(from);
        runner.step();
        in.injectMouseButton(kRightButton, true);
        runner.step();
        for (int i = 1; i <= 4; ++i) {
            in.injectMouseMove(from + by * (static_cast<float>(i) / 4.0f));
            runner.step();
        }
        in.injectMouseButton(kRightButton, false);
        runner.step();
    }
    // More > Camera > Free Move > Camera: free-move mode with its joysticks shown.
    void switchToFreeMove() {
        click(centreOf(built.ui.moreButton));
        click(centreOf(built.ui.cameraButton));
        click(centreOf(built.ui.freeToggle));
        click(centreOf(built.ui.cameraButton));
        ASSERT_TRUE(built.freeMoveRig->activeSelf());
        ASSERT_FALSE(built.cameraRig->activeInHierarchy());
    }
    CharacterVariables& variables() {
        Object* tilbo = runner.scene()->find("Tilbo");
        EXPECT_NE(tilbo, nullptr);
        return *tilbo->getComponentInChildren<CharacterVariables>();
    }
    Object& leftHand() { return *variables().IKControllersBody[kLeftHand]; }
};

// The expected angles come from 0.15 per pixel: 60 px to the right gives 60 * 0.15 = 9, and 40 px
// down gives 40 * 0.15 = 6, so dragging down raises the tilt. Screen y grows upwards. The last
// check shows that the turn hands picking back when the button is released.
TEST_F(EditorCameras, RightDragOnEmptySpaceTurnsTheOrbitRig) {
    rightDrag(emptySpace(), vec2(60, -40));
    EXPECT_FLOAT_EQ(orbit().lookAngle, 9);
    EXPECT_FLOAT_EQ(orbit().tiltAngle, 6);
    EXPECT_TRUE(orbit().allowClick);
}

// Two notches forward and three back are checked one by one for direction, then together for the
// exact amount. After every notch the two globe cameras must still match the perspective view.
TEST_F(EditorCameras, WheelForwardZoomsInAndKeepsTheGlobeCamerasFramed) {
    Camera& user = orbitCam();
    ASSERT_NE(built.orbitCamera->getComponent<PInchZoom>(), nullptr);
    const float before = user.fieldOfView;
    runner.input().injectMouseMove(emptySpace());
    float last = before;
    for (float wheel : {1.0f, 1.0f, -1.0f, -1.0f, -1.0f}) {
        runner.input().injectScroll(vec2(0, wheel));
        runner.step();
        if (wheel > 0)
            EXPECT_LT(user.fieldOfView, last) << "forward narrows the view";
        else
            EXPECT_GT(user.fieldOfView, last);
        last = user.fieldOfView;
        // Half the height the perspective camera sees at the globe's distance. An orthographic
        // size is also a half height, so equal values make the globe fill the same part of both
        // views. At 60 degrees the factor is tan(30) = 0.577 times the distance.
        float half = std::tan(glm::radians(user.fieldOfView * 0.5f)) * scenes::kGlobeDistance;
        for (Object* g : {built.globeCam1, built.globeCam2})
            EXPECT_NEAR(g->getComponent<Camera>()->orthographicSize, half, 1e-5f) << g->name();
    }
    // A notch forward multiplies the angle by 0.01^(1/20), about 0.794, and a notch back divides
    // by it. Two forward and three back leave one division, so the angle ends at about 1.259 times
    // its start; 40 degrees would become 50.4. This holds only while no zoom limit is reached on
    // the way.
    EXPECT_NEAR(user.fieldOfView, before / std::pow(0.01f, 1.0f / 20), 1e-3f) << "one notch back in all";
    EXPECT_FLOAT_EQ(built.controllerCam1->getComponent<Camera>()->fieldOfView, user.fieldOfView)
        << "the controller camera zooms with the view it draws over";
}

TEST_F(EditorCameras, CameraRecordStartsLockedInOrbitModeAsAfterAPanelCloses) {
    Toggle* camRecord = built.ui.recordCamButton;
    EXPECT_FALSE(camRecord->interactable()) << "at start";
    // The same button opens the menu and closes it again. Closing a panel unlocks controls, and
    // the point is that the camera toggle is left out of that while the orbit camera is in use.
    click(centreOf(built.ui.menuButton));
    click(centreOf(built.ui.menuButton));
    EXPECT_TRUE(built.ui.recordButton->interactable()) << "the menu closed";
    EXPECT_FALSE(camRecord->interactable()) << "after a panel closed in orbit mode";

    // A locked toggle still receives the press: it explains itself in a dialog and stays off.
    click(centreOf(camRecord));
    ASSERT_NE(dialogs().top(), nullptr);
    EXPECT_EQ(dialogs().top()->title(), "Record Camera Disabled");
    EXPECT_FALSE(camRecord->isOn());
    // The dialog has to go before the next clicks, because input under a dialog does not reach the
    // editor's panels.
    dialogs().pressTop("Got it.");
    runner.step();

    switchToFreeMove();
    EXPECT_TRUE(camRecord->interactable()) << "free-move mode records the camera";
}

// Each free-move joystick, pushed one way, moves or turns the view that way: seen through a
// world point ahead of the camera, whose screen position moves the opposite way.
TEST_F(EditorCameras, FreeMoveJoysticksMoveAndTurnTheViewTheWayTheKnobIsPushed) {
    // All cases share one scene and run in sequence, so each starts from wherever the one before
    // left the camera. This is why everything measured below is taken afresh inside the loop.
    switchToFreeMove();
    runner.step(20);
    struct Case {
        const char* what;
        Object* joystick;
        vec2 push;
        vec2 screenMotion;  // sign of the point's motion on screen; (0, 0): it comes closer
    };
    const Case cases[] = {
        {"left joystick right: the view slides right", built.ui.leftJoystick, {40, 0}, {-1, 0}},
        {"left joystick left", built.ui.leftJoystick, {-40, 0}, {1, 0}},
        {"left joystick up: the view moves forward", built.ui.leftJoystick, {0, 40}, {0, 0}},
        {"up/down joystick up: the view rises", built.ui.upDownJoystick, {0, 40}, {0, -1}},
        {"up/down joystick down", built.ui.upDownJoystick, {0, -40}, {0, 1}},
        {"right joystick right: the view turns right", built.ui.rightJoystick, {40, 0}, {-1, 0}},
        {"right joystick up: the view looks up", built.ui.rightJoystick, {0, 40}, {0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Transform& cam = Camera::main()->transform();
        ASSERT_EQ(Camera::main(), built.freeMoveCamera->getComponent<Camera>());
        // The point is placed along the camera's own axes, so it appears at the same spot on
        // screen in every case, however the view has moved or turned by then.
        const vec3 point = cam.position() + cam.forward() * 3.0f + cam.right() * 0.5f + cam.up() * 0.3f;
        const vec2 screenBefore = screenOf(point);
        // Depth along the viewing direction. It starts at 3, as the sideways and upward offsets
        // are perpendicular to that direction and add nothing.
        const float depthBefore = glm::dot(point - cam.position(), cam.forward());

        leftDrag(centreOf(*c.joystick), c.push, 10);

        const vec2 moved = screenOf(point) - screenBefore;
        // Moving forward has no clear direction on screen, so this case is judged by depth: the
        // point must come from 3 to below 2.8.
        if (c.screenMotion == vec2(0)) {
            EXPECT_LT(glm::dot(point - cam.position(), cam.forward()), depthBefore - 0.2f);
        } else {
            // The axis that should move must go more than 20 px the expected way, and the other
            // may drift by less than a quarter of that, since perspective bends the path a little.
            // With an expected (-1, 0), a motion of (-100, 10) passes: 100 > 20 and 10 < 25.
            for (int a = 0; a < 2; ++a) {
                if (c.screenMotion[a] == 0)
                    EXPECT_LT(std::abs(moved[a]), 0.25f * std::abs(moved[1 - a])) << "axis " << a;
                else
                    EXPECT_GT(moved[a] * c.screenMotion[a], 20.0f) << "axis " << a << " moved " << moved[a];
            }
        }
        EXPECT_GT(cam.up().y, 0) << "never upside down";
    }
}

// The grabbed object is the hand's IK controller, but the scale is read from the bone with the
// same index, which is what the joystick changes.
TEST_F(EditorCameras, ScaleJoystickPushedUpGrowsTheHeldBone) {
    Object& hand = leftHand();
    Object& bone = *variables().CharacterBones[kLeftHand];
    // Hold the Left Hand, then the right button: rotation/scale mode.
    Input& in = runner.input();
    // The left button must already hold the hand when the right one goes down; the order of the
    // two presses is what selects the mode. Both are then released in one frame, and the following
    // frames let the joystick appear.
    in.injectMouseMove(screenOf(hand.transform().position()));
    in.injectMouseButton(kLeftButton, true);
    runner.step();
    in.injectMouseButton(kRightButton, true);
    runner.step();
    in.injectMouseButton(kRightButton, false);
    in.injectMouseButton(kLeftButton, false);
    runner.step(20);
    // The joystick is shown by scaling it up, so a scale near 1 means it has finished appearing
    // and can be dragged at its full size.
    ASSERT_TRUE(built.ui.scaleJoystick->transform().localScale().x > 0.99f) << "the scale joystick is shown";

    const float start = bone.transform().localScale().x;
    leftDrag(centreOf(*built.ui.scaleJoystickArea), {0, 40}, 6);
    const float grown = bone.transform().localScale().x;
    EXPECT_GT(grown, start + 0.1f) << "pushed up: bigger";
    // The downward push is compared with the grown size, not with the start, so it passes without
    // having to undo the whole first push.
    leftDrag(centreOf(*built.ui.scaleJoystickArea), {0, -40}, 3);
    EXPECT_LT(bone.transform().localScale().x, grown - 0.1f) << "pushed down: smaller";
}

// ---------------------------------------------------------------- input under modals

std::string makeMovie(Engine& engine, const std::string& path) {
    // Returns the recorder's error text, empty on success. The variable starts as "pending", so a
    // callback that never came fails the callers' comparison with "" just as a real error does.
    Mp4Recorder::Settings s;
    s.width = 64;
    s.height = 48;
    s.audioRate = 0;
    s.audioChannels = 0;
    s.path = path;
    std::string error = "pending";
    // The callback writes to a local variable by reference, so the function waits for the recorder
    // and runs one more engine frame before it reads the result and returns.
    auto rec = Mp4Recorder::create(engine, s, [&](const std::string&, const std::string& e) { error = e; });
    // Time stamps rise evenly from 16666666 to 999999960. Sixty frames are plenty for the gestures
    // made under the player: the longest drag, with its hold of 10, takes 1 + 8 + 10 + 2 = 21
    // steps.
    for (int k = 0; k < 60; ++k) {
        VideoFrame* f = rec->acquireFrame();
        for (std::uint8_t& px : f->pixels) px = 200;
        rec->commitFrame(*f, 16666666LL * (k + 1));
    }
    rec->finish();
    Mp4Recorder::waitForAll(engine, 60.0);
    engine.step(1.0f / 60);
    return error;
}

// The two kinds of modal: a dialog, and the movie player. Each action runs under a fresh one.
struct Modal {
    // The name labels a failure, and open and close are called in pairs, many times over. Each
    // open therefore has to build its modal anew.
    const char* name;
    std::function<void()> open, close;
};

// The movie path is captured by value, so the returned closures do not depend on the caller's
// string. The runner is captured by reference and has to outlive them.
std::vector<Modal> modals(HeadlessRunner& runner, const std::string& movie) {
    return {
        {"a dialog",
         [] {
             auto d = dialogs().create("Delete Animation?", "");
             d->addButton("No", [] {});
             d->show();
         },
         [] { dialogs().closeAll(); }},
        {"the movie player",
         [&runner, movie] {
             MoviePlayer::of(runner.engine()).play(movie, vec4(0, 0, 0, 1), MovieControls::None);
         },
         [&runner] { MoviePlayer::of(runner.engine()).close(); }},
    };
}

TEST_F(EditorCameras, NoTurnZoomOrPickUnderADialogOrTheMoviePlayer) {
    const std::string movie = (std::filesystem::path(runner.dataDir()) / "modal.mp4").string();
    ASSERT_EQ(makeMovie(runner.engine(), movie), "");
    for (const Modal& m : modals(runner, movie)) {
        SCOPED_TRACE(m.name);
        // The starting values are read once for all three actions. Nothing may change under a
        // modal, so exact equality is right even for floats, and a change made by one action also
        // shows up in those after it.
        const float look = orbit().lookAngle, fov = orbitCam().fieldOfView;
        const vec3 handAt = leftHand().transform().position();
        // The actions are closures so that their screen points are looked up when they run, with
        // the modal already open.
        const std::pair<const char*, std::function<void()>> actions[] = {
            {"right-drag", [&] { rightDrag(emptySpace(), vec2(80, 30)); }},
            {"wheel",
             [&] {
                 runner.input().injectScroll(vec2(0, 1));
                 runner.step();
             }},
            {"drag on the Left Hand", [&] { leftDrag(screenOf(handAt), vec2(50, 40)); }},
        };
        for (const auto& [what, act] : actions) {
            SCOPED_TRACE(what);
            m.open();
            runner.step();
            // Without this check, a modal that failed to open would make the test misleading, as
            // the gestures would then be tried on the bare editor.
            ASSERT_TRUE(modalShown(runner.engine()));
            act();
            EXPECT_EQ(orbit().lookAngle, look) << "no turn";
            EXPECT_EQ(orbitCam().fieldOfView, fov) << "no zoom";
            EXPECT_EQ(leftHand().transform().position(), handAt) << "no pick";
            // A press that was swallowed must not leave a turn or a pick half begun, which would
            // show as one of these flags still being false.
            EXPECT_TRUE(orbit().allowClick && orbit().allowCameraMove);
            m.close();
            runner.step(2);
            ASSERT_FALSE(modalShown(runner.engine()));
        }
    }
    // The counter-check: the same kind of drag does turn the view with nothing open, so the checks
    // above passed because of the modals and not because the gesture was useless.
    rightDrag(emptySpace(), vec2(80, 0));
    EXPECT_GT(orbit().lookAngle, 0) << "the view turns once they are gone";
}

TEST_F(EditorCameras, NoJoystickUnderADialogOrTheMoviePlayer) {
    const std::string movie = (std::filesystem::path(runner.dataDir()) / "modal.mp4").string();
    ASSERT_EQ(makeMovie(runner.engine(), movie), "");
    switchToFreeMove();
    runner.step(20);
    Transform& rig = built.freeMoveRig->transform();
    const vec3 at = rig.position();
    const quat facing = rig.rotation();
    for (const Modal& m : modals(runner, movie)) {
        SCOPED_TRACE(m.name);
        // The push is diagonal, so both axes of each joystick are tried at once.
        for (Object* j : {built.ui.leftJoystick, built.ui.upDownJoystick, built.ui.rightJoystick}) {
            SCOPED_TRACE(j->name());
            m.open();
            runner.step();
            leftDrag(centreOf(*j), {40, 40}, 10);
            EXPECT_EQ(rig.position(), at);
            EXPECT_LT(angleBetween(rig.rotation(), facing), 1e-4f);
            m.close();
            runner.step(2);
        }
    }
    // The starting position is still the one taken before the modals, which is valid because the
    // loop showed that the rig had not moved.
    leftDrag(centreOf(*built.ui.leftJoystick), {0, 40}, 10);
    EXPECT_GT(glm::length(rig.position() - at), 0.1f) << "the joystick works once they are gone";
}

// ---------------------------------------------------------------- touch

struct EditorCamerasTouch : EditorCameras {
    EditorCamerasTouch() : EditorCameras(true) {}
    // One finger on empty space turns the view (picking is taken meanwhile).
    void turnWithFinger0(vec2 p) {
        // The finger is still down when this returns, so the caller has to end or cancel touch 0.
        // Its last position is 60 px to the right of the given point.
        runner.input().injectTouch(0, TouchPhase::Began, p);
        runner.step();
        runner.input().injectTouch(0, TouchPhase::Moved, p + vec2(60, 0));
        runner.step();
        EXPECT_FALSE(orbit().allowClick);
    }
    // A finger pressed on the Left Hand and dragged: does the hand follow?
    bool handFollowsATouchDrag() {
        // Touch 3 is used so that this drag cannot be mistaken for a continuation of touches 0 and
        // 1, which the turn used.
        const vec3 before = leftHand().transform().position();
        vec2 p = screenOf(before);
        runner.input().injectTouch(3, TouchPhase::Began, p);
        runner.step();
        for (int i = 1; i <= 6; ++i) {
            runner.input().injectTouch(3, TouchPhase::Moved, p + vec2(8.0f * i, 6.0f * i));
            runner.step();
        }
        runner.input().injectTouch(3, TouchPhase::Ended, p + vec2(48, 36));
        runner.step(2);
        return glm::length(leftHand().transform().position() - before) > 0.02f;
    }
};

TEST_F(EditorCamerasTouch, ATurnEndsWhenFingersLiftTogetherOrTheTouchIsCanceled) {
    // Switched on from code, since a press on the locked toggle in orbit mode would only bring up
    // its dialog.
    built.ui.recordCamButton->setIsOn(true);  // the end of a turn then keys the camera
    struct Case {
        const char* what;
        bool secondFinger;
        TouchPhase end;
    };
    const Case cases[] = {
        {"two fingers lift in the same frame", true, TouchPhase::Ended},
        {"the turning touch is canceled", false, TouchPhase::Canceled},
        {"both fingers canceled", true, TouchPhase::Canceled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Looked up again for each case, because the previous case ended by dragging the hand to a
        // new place.
        const vec2 p = emptySpace();
        turnWithFinger0(p);
        const float turned = orbit().lookAngle;
        // The second finger's end is injected without a step after it, so that it reaches the
        // engine in the same frame as the end of finger 0 below.
        if (c.secondFinger) {
            runner.input().injectTouch(1, TouchPhase::Began, p + vec2(0, 120));
            runner.step();
            runner.input().injectTouch(1, c.end, p + vec2(0, 120));
        }
        // The end comes at the place of the last move, so it adds no motion and the angle read
        // above should stay as it is.
        runner.input().injectTouch(0, c.end, p + vec2(60, 0));
        runner.step(2);
        EXPECT_TRUE(orbit().allowClick) << "picking is given back";
        EXPECT_TRUE(handFollowsATouchDrag()) << "the next touch picks";
        EXPECT_EQ(orbit().lookAngle, turned) << "picking does not turn";
    }
}

TEST_F(EditorCamerasTouch, NoPinchUnderADialog) {
    // Two fingers 200 px apart moving 80 px together.
    auto pinchTogether = [&] {
        const vec2 c = emptySpace();
        runner.input().injectTouch(0, TouchPhase::Began, c - vec2(100, 0));
        runner.input().injectTouch(1, TouchPhase::Began, c + vec2(100, 0));
        runner.step();
        // Each finger's offset from the centre goes 90, 80, 70, 60, so the gap shrinks from 200 to
        // 120 px in four frames.
        for (int i = 1; i <= 4; ++i) {
            runner.input().injectTouch(0, TouchPhase::Moved, c - vec2(100 - 10 * i, 0));
            runner.input().injectTouch(1, TouchPhase::Moved, c + vec2(100 - 10 * i, 0));
            runner.step();
        }
        runner.input().injectTouch(0, TouchPhase::Ended, c - vec2(60, 0));
        runner.input().injectTouch(1, TouchPhase::Ended, c + vec2(60, 0));
        runner.step(2);
    };
    auto d = dialogs().create("Busy", "");
    d->addButton("OK", [] {});
    d->show();
    runner.step();
    const float fov = orbitCam().fieldOfView;
    pinchTogether();
    EXPECT_EQ(orbitCam().fieldOfView, fov);
    // The first pinch is also what removes the dialog, so the second one runs without it and no
    // explicit close is needed.
    EXPECT_FALSE(d->isShowing()) << "fingers lifting outside the dialog dismiss it";
    pinchTogether();
    EXPECT_GT(orbitCam().fieldOfView, fov) << "without the dialog the same pinch widens the view";
}

}  // namespace
