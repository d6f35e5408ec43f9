// Controller picking and dragging, rotation/scale mode, and the rotation globes, on the small
// editor rig of the animation tests with the cameras, joysticks and globes added.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/cameras/touch_joystick.h"
#include "app/rig/click_controller.h"
#include "app/rig/rot_scale_followers.h"
#include "app/rig/rotation_globe.h"
#include "framework/core/log.h"
#include "framework/gui/factory.h"
#include "framework/render/mesh_renderer.h"
#include "tests/unit/anim_rig_fixture.h"

namespace {

using namespace vantrel;
using vantrel::testing::AnimRig;

// Turns step counts into seconds: 30 rig steps count as 30 * 1/60 = 0.5 s. The scale and
// hide-delay checks hold only while one rig step advances the scene by this much.
constexpr float kDt = 1.0f / 60;
// Globe parts are put on this layer and the mask of the first globe camera is built from it, so
// both uses must change together.
constexpr int kGlobeLayer = 8;

fw::Transition& addTransition(fw::Object& o, fw::TransitionKind kind, fw::vec3 from, fw::vec3 to) {
    auto& t = o.addComponent<fw::Transition>();
    t.kind = kind;
    t.from = from;
    t.to = to;
    t.durationSeconds = 0.2f;
    return t;
}

// Highlight first, show/hide second, as the characters build them.
void addControllerTransitions(fw::Scene& s, fw::Object* controller) {
    // The mesh carries the highlight (grows to 1.4) and its child sphere carries show/hide
    // (shrinks to 0). Hanging the sphere below the mesh makes a parent-first search return them in
    // the order that highlight() and showHide() index.
    fw::Object& mesh = s.createObject(controller->name() + " Mesh", controller);
    addTransition(mesh, fw::TransitionKind::Scale, fw::vec3(1), fw::vec3(1.4f));
    fw::Object& sphere = s.createObject(controller->name() + " Sphere", &mesh);
    addTransition(sphere, fw::TransitionKind::Scale, fw::vec3(1), fw::vec3(0));
}

// Relies on the build order: the first transition found under a controller is the highlight. There
// is no size check, so a controller without its transitions would be indexed out of range.
fw::Transition* highlight(fw::Object* c) {
    return c->getComponentsInChildren<fw::Transition>()[0];
}
fw::Transition* showHide(fw::Object* c) {
    return c->getComponentsInChildren<fw::Transition>()[1];
}
// Reads the transition on the joystick object itself, not on a child. Its B end lies 300 units
// below its start.
fw::Transition* slide(fw::Object* joystick) {
    return joystick->getComponent<fw::Transition>();
}

// Plain handles to the four parts of one globe. The scene owns the objects, so a Globe must not be
// used after the rig is reset.
struct Globe {
    fw::Object* root = nullptr;  // the sphere
    fw::Object* ring[3] = {};
    // A negative index means the sphere, 0 to 2 mean the X, Y and Z rings. Each part has its own
    // rotationGlobe component, so the captured state of one part is not visible through another.
    // Calling this before makeGlobe() has filled the handles would dereference null.
    rotationGlobe* part(int i) const { return (i < 0 ? root : ring[i])->getComponent<rotationGlobe>(); }
};

// Fixture that wires two ClickControllers, one per camera, to the animation rig, two globes, the
// joysticks and the UI controls. Tests inject mouse or touch input, step the engine, then read the
// state of the controllers, curves, sounds and transitions. The input helpers step one frame per
// event, so tests can count frames.
class Pick : public ::testing::Test {
  protected:
    // The rig has to exist before build(), which reads its parts through the pointer. The closing
    // step runs one frame over the finished scene before the test body starts.
    void SetUp() override {
        fw::discardLog();
        // The test's own name goes into the path, so two tests of this suite never share a
        // directory.
        dir = ::testing::TempDir() + "rig_pick_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an aborted earlier run may have left, before the rig is given the directory.
        std::filesystem::remove_all(dir);
        rig = std::make_unique<AnimRig>(dir);
        build(*rig->scene);
        rig->step();
    }
    // The rig goes first, so nothing of it still uses the directory when that is deleted. The log
    // sink is put back last, so messages logged during teardown are discarded too.
    void TearDown() override {
        rig.reset();
        std::filesystem::remove_all(dir);
        fw::setLogSink(nullptr);
    }

    fw::Object& cameraChild(fw::Scene& s, fw::Object* parent, const std::string& name) {
        fw::Object& o = s.createObject(name, parent);
        o.addComponent<fw::Camera>();
        return o;
    }
    // Builds the UI object that slide() reads: a RectTransform plus a Move transition from 0 to y
    // -300.
    fw::Object& joystick(fw::Scene& s, const std::string& name) {
        fw::Object& o = s.createObject(name);
        o.addComponent<fw::RectTransform>();
        addTransition(o, fw::TransitionKind::Move, fw::vec3(0), fw::vec3(0, -300, 0));
        return o;
    }
    // Builds a sphere with three ring children, 3 units in front of the given camera. Both globes
    // of the fixture are made for the same camera and so sit on the same spot; a test should have
    // just one of them active when it presses.
    Globe makeGlobe(fw::Scene& s, const std::string& base, fw::Object* globeCam) {
        Globe g;
        fw::Transform& cam = globeCam->transform();
        g.root = &s.createObject(base);
        g.root->transform().setPosition(cam.position() + cam.forward() * 3.0f);
        // A start rotation other than identity makes the globe's own X and Z axes differ from the
        // world's, so a mix-up between the two shows in the tests.
        g.root->transform().setRotation(fw::eulerToQuat(fw::vec3(0, 30, 0)));
        g.root->addComponent<fw::SphereCollider>(0.15f);
        const char* axes[3] = {"_X", "_Y", "_Z"};
        // Each ring's pick spot sits apart from the sphere so that a test can press it alone.
        const fw::vec3 spots[3] = {{0.3f, 0, 0}, {0, 0.3f, 0}, {-0.3f, 0, 0}};
        // The spots lie 0.3 from the centre, while the sphere's radius 0.15 and the ring's 0.06
        // add up to 0.21. That leaves a gap of 0.09, so a press on a spot cannot hit the sphere's
        // collider.
        for (int i = 0; i < 3; ++i) {
            g.ring[i] = &s.createObject(base + axes[i], g.root);
            g.ring[i]->addComponent<fw::SphereCollider>(0.06f, spots[i]);
            g.ring[i]->addComponent<fw::MeshRenderer>().material = fw::Material::unlit(fw::vec4(1));
        }
        // The four parts get the same wiring. rotglobe is the sphere in each case, so dragging a
        // ring turns the root, and the rings follow as its children.
        for (fw::Object* o : {g.root, g.ring[0], g.ring[1], g.ring[2]}) {
            o->layer = kGlobeLayer;
            auto& p = o->addComponent<rotationGlobe>();
            p.variables = rig->cv;
            p.Sounds = rig->sounds;
            p.recordButton = rig->record;
            p.animationController = &rig->anim->object();
            p.rotglobe = g.root;
            p.mainCamera = rig->camOrbit;
            p.X = g.ring[0];
            p.Y = g.ring[1];
            p.Z = g.ring[2];
            p.cameraRig = rig->cameraRig;
            // The three ring colours and the highlight differ from one another, which lets a test
            // tell from the colour alone which ring is lit.
            p.ColorX = {0.9f, 0.1f, 0.1f, 1};
            p.ColorY = {0.1f, 0.9f, 0.1f, 1};
            p.ColorZ = {0.1f, 0.1f, 0.9f, 1};
            p.highlightColor = {1, 1, 0, 1};
        }
        return g;
    }
    // Copies the fixture's pointers as they are at the call. The joysticks, the mode canvas and
    // the body globe must therefore be built already, or the controller would keep null for them.
    ClickController& clickOn(fw::Object* cam) {
        auto& c = cam->addComponent<ClickController>();
        c.variables = rig->cv;
        c.cameraRig = rig->cameraRig;
        c.freeMoveCam = rig->camFree;
        c.orbitCam = rig->camOrbit;
        c.Sounds = rig->sounds;
        c.rotationJoystick = rotationJoystick;
        c.scaleJoystick = scaleJoystick;
        c.cameraJoystick_Right = camJoy[0];
        c.cameraJoystick_Left = camJoy[1];
        c.cameraJoystick_UpDown = camJoy[2];
        c.canvasRotationScaling = &modeCanvas->object();
        c.globe = body.root;
        c.animationController = &rig->anim->object();
        UIHandler* ui = rig->ui;
        c.recordButton = rig->record;
        c.playButton = ui->playButton;
        c.ResetButton = ui->ResetButton->getComponent<fw::Button>();
        c.timeSlider = rig->slider;
        c.keyFrameButton = ui->keyframesButton->getComponent<fw::Button>();
        c.videoButton = ui->videoButton;
        c.moreButton = ui->moreButton;
        c.micButton = ui->MicButton;
        c.cameraButton = ui->CameraButton;
        c.faceButton = ui->FaceButton;
        c.delayButton = ui->delayButton;
        c.infoButton = ui->InfoButton;
        c.plusOne = ui->plusOne;
        c.plusTen = ui->plusTen;
        c.minusOne = ui->minusOne;
        c.minusTen = ui->minusTen;
        return c;
    }

    // The order matters. Controllers and bones come first, then joysticks and canvas, then
    // cameras, then the globes placed in front of them, then the components that point at all of
    // these. The two ClickControllers come last because clickOn() reads the finished members.
    void build(fw::Scene& s) {
        CharacterVariables* cv = rig->cv;
        rig->orbit->moveSpeed = 0;  // the view holds still, so screen points stay put
        // Face controllers apart from each other, so that each is picked alone.
        for (int i = 0; i < kFace1ControllerCount; ++i)
            cv->IKControllersFace1[static_cast<size_t>(i)]->transform().setPosition(
                fw::vec3(-0.6f + 0.13f * i, 1.6f, 0));
        // The second face row uses the same spacing of 0.13 but lies 0.3 lower than the first, so
        // the rows don't cover each other. Controller 7, for example, lands at x = -0.6 + 0.13 * 7
        // = 0.31.
        for (int i = 0; i < kFace2ControllerCount; ++i)
            cv->IKControllersFace2[static_cast<size_t>(i)]->transform().setPosition(
                fw::vec3(-0.6f + 0.13f * i, 1.3f, 0));
        // The body controllers come with their handles; the face ones get theirs here.
        for (auto* list : {&cv->IKControllersFace1, &cv->IKControllersFace2})
            for (fw::Object* c : *list) addControllerTransitions(s, c);
        // 4410 samples at 44100 per second make a clip of 0.1 s, about 6 steps. A test that waits
        // 10 steps between cases can then expect the sound of the last case to have ended.
        for (auto* src : rig->sounds->getComponents<fw::AudioSource>())
            src->setClip(fw::AudioClip::create("tick", 4410, 1, 44100));

        // Bones the mode scales: the hand and foot bones are the scale channels' bones, and the
        // neck bone is the head's.
        cv->CharacterBones = {&s.createObject("root bone", rig->character)};
        // Entries 1 to 4 are the same objects as the scale channels' bones, so entry and channel
        // numbers agree: scaling CharacterBones[1] must show up in scale channel 1. Entry 0 is the
        // root bone, which has no scale channel.
        for (int i = 1; i <= 4; ++i) cv->CharacterBones.push_back(cv->ScaleBones[static_cast<size_t>(i)]);
        cv->NeckBone = cv->ScaleBones[0];
        cv->NostrilsBone = &s.createObject("nostrils", rig->character);

        rotationJoystick = &joystick(s, "Rotation Joystick");
        scaleJoystick = &joystick(s, "Scale Joystick");
        // The object is inactive while the component is added, so cameraRig is already set when
        // the component's creation step runs on activation.
        scaleJoystick->setActive(false);
        auto& rs = scaleJoystick->addComponent<SimpleTouchController_RotScale>();
        rs.cameraRig = rig->cameraRig;
        scaleJoystick->setActive(true);
        const char* joyNames[3] = {"Right Joystick", "Left Joystick", "UpDown Joystick"};
        for (int i = 0; i < 3; ++i) camJoy[i] = &joystick(s, joyNames[i]);
        modeCanvas = &fw::gui::makeCanvas(s, "Canvas RotScale", fw::CanvasRenderMode::Camera);

        // Orbit camera: controller camera, and the globe camera under it, drawing the globes first.
        orbitCamera = rig->camOrbit->getComponent<fw::Camera>();
        // screenOf() projects through the main camera unless told otherwise, so the orbit camera
        // has to be main before a test asks for a screen point.
        orbitCamera->isMain = true;
        // Tests find the camera expected on the mode canvas as child 0 of the view camera. An
        // object placed under the orbit camera ahead of this one would break that lookup.
        fw::Object& ctrlCam = cameraChild(s, rig->camOrbit, "Controller Camera 1");
        globeCam1 = &cameraChild(s, &ctrlCam, "Globe Camera 1");
        auto* gc = globeCam1->getComponent<fw::Camera>();
        gc->orthographic = true;
        gc->depth = 5;
        gc->cullingMask = fw::layerBit(kGlobeLayer);
        globeCam2 = &cameraChild(s, rig->controllerCamFree, "Globe Camera 2");
        globeCam2->getComponent<fw::Camera>()->orthographic = true;

        body = makeGlobe(s, "Globe_Rotation", globeCam1);
        jaw = makeGlobe(s, "Globe_Rotation_Jaw", globeCam1);
        // Both globes start hidden. Entering the mode shows the body globe, and the globe tests
        // switch on the one they need.
        body.root->setActive(false);
        jaw.root->setActive(false);

        for (int i = 0; i < kBodyControllerCount; ++i) {
            // Indexed by body controller; the value becomes scriptNumber and -1 means no Rotate
            // component. Controller 7 gets number 1, while 5 and 6 get none and so cannot be
            // turned.
            static const int script[kBodyControllerCount] = {0, 2, 3, 4, 5, -1, -1, 1, -1, -1};
            if (script[i] < 0) continue;
            fw::Object* c = cv->IKControllersBody[static_cast<size_t>(i)];
            auto& r = c->addComponent<Rotate>();
            r.orbitCam = rig->camOrbit;
            r.freeCam = rig->camFree;
            r.mainCamera_1 = rig->camOrbit;
            r.mainCamera_2 = rig->camFree;
            r.globe = body.root;
            r.scriptNumber = script[i];
            // Starts disabled because an enabled Rotate makes the controller follow the globe.
            // Leaving the mode is expected to disable it again.
            r.setEnabled(false);
        }
        for (fw::Object* bone : {cv->CharacterBones[0], cv->CharacterBones[1], cv->CharacterBones[2],
                                 cv->CharacterBones[3], cv->CharacterBones[4], cv->NeckBone}) {
            // The parent is switched off rather than the bone, so each bone needs a parent. It is
            // switched on again before the next bone is handled, as bones may share one.
            fw::Object* holder = &bone->transform().parent()->object();
            holder->setActive(false);  // so the mover's creation step sees its joystick
            auto& m = bone->addComponent<PlayerMoveController_Scale>();
            m.scaleController = scaleJoystick;
            m.setEnabled(false);
            holder->setActive(true);
        }

        orbitClick = &clickOn(rig->camOrbit);
        freeClick = &clickOn(rig->camFree);
        rig->ui->mainCamera = rig->camOrbit;
    }

    // ---- input ----
    fw::Input& in() { return rig->engine->input(); }
    // Looked up on each call and not stored, so the helpers follow the view after
    // switchToFreeMove().
    fw::Camera* mainCam() { return fw::Camera::main(); }
    // A null camera means the main one. The conversion to vec2 drops the depth that the projection
    // returns as third component.
    fw::vec2 screenOf(fw::vec3 world, fw::Camera* cam = nullptr) {
        return fw::vec2((cam ? cam : mainCam())->worldToScreenPoint(world));
    }
    fw::vec2 screenOf(fw::Object* o) { return screenOf(o->transform().position()); }
    // The move is injected ahead of the button and both fall in one step, so the press is seen at
    // p and not at the previous cursor position.
    void mouseDown(fw::vec2 p) {
        in().injectMouseMove(p);
        in().injectMouseButton(fw::kLeftButton, true);
        rig->step();
    }
    void mouseTo(fw::vec2 p) {
        in().injectMouseMove(p);
        rig->step();
    }
    void mouseUp() {
        in().injectMouseButton(fw::kLeftButton, false);
        rig->step();
    }
    void rightButton(bool down) {
        in().injectMouseButton(fw::kRightButton, down);
        rig->step();
    }
    // Holds a body controller with the mouse and enters rotation/scale mode with the right button.
    void enterMode(int controller) {
        // The left button stays down from here until the last line. The mode needs a controller
        // that is still held when the right button goes down.
        mouseDown(screenOf(bodyCtl(controller)));
        rightButton(true);
        rig->step();  // the set-up
        rightButton(false);
        mouseUp();  // ignored in the mode
    }

    fw::Object* bodyCtl(int i) { return rig->cv->IKControllersBody[static_cast<size_t>(i)]; }
    // Indexes the AudioSource components in the order they sit on the sounds object. The tests
    // expect number 4 when a key is set and number 3 when the mode is confirmed without recording.
    fw::AudioSource* sound(int i) {
        return rig->sounds->getComponents<fw::AudioSource>()[static_cast<size_t>(i)];
    }
    int keys(const std::vector<fw::AnimationCurve*>& arr, int channel) {
        return arr[static_cast<size_t>(channel)]->length();
    }
    // Adds up the flags of the body group and both face groups, each true flag counting as 1. Zero
    // thus means that no group holds anything.
    int heldCount(const ClickController& c) {
        int n = 0;
        for (auto* v : {&c.activeBool, &c.activeFaceBool_1, &c.activeFaceBool_2})
            for (bool b : *v) n += b;
        return n;
    }
    // The controls expected to be blocked during the mode. faceButton is left out on purpose: it
    // stays interactable, and the mode test checks that separately.
    std::vector<fw::Selectable*> lockedControls(const ClickController& c) {
        return {c.recordButton, c.playButton, c.ResetButton, c.timeSlider,   c.keyFrameButton,
                c.videoButton,  c.moreButton, c.micButton,   c.cameraButton, c.delayButton,
                c.infoButton,   c.plusOne,    c.plusTen,     c.minusOne,     c.minusTen};
    }
    // World size of one screen pixel at a distance along the view of a perspective camera.
    float pixelSizeAt(fw::Camera* cam, float depth) {
        // The view is 2 * depth * tan(fov / 2) high at that depth, and this divides it by the
        // pixel rows. With a field of view of 60 degrees, depth 5 and 1000 rows, a pixel is 2 * 5
        // * 0.577 / 1000 = 0.0058 units.
        return 2.0f * depth * std::tan(glm::radians(cam->fieldOfView) * 0.5f) / float(cam->pixelHeight());
    }
    // Moves the free-move rig to the orbit camera's pose before the orbit rig is switched off, so
    // the same controllers stay in view. Nothing here switches back, so a test that needs both
    // views must run the orbit case first.
    void switchToFreeMove() {
        rig->freeMoveRig->transform().setPositionAndRotation(rig->camOrbit->transform().position(),
                                                             rig->camOrbit->transform().rotation());
        rig->cameraRig->setActive(false);
        rig->freeMoveRig->setActive(true);
        rig->camFree->getComponent<fw::Camera>()->isMain = true;
        rig->step();
    }

    std::string dir;
    std::unique_ptr<AnimRig> rig;
    // These and the pointers below refer to objects in the rig's scene and dangle once TearDown()
    // has reset the rig.
    ClickController *orbitClick = nullptr, *freeClick = nullptr;
    fw::Camera* orbitCamera = nullptr;
    fw::Object *rotationJoystick = nullptr, *scaleJoystick = nullptr, *camJoy[3] = {};
    fw::Object *globeCam1 = nullptr, *globeCam2 = nullptr;
    fw::Canvas* modeCanvas = nullptr;
    Globe body, jaw;
};

// ---- picking ----

TEST_F(Pick, PressOnNothingOrOnAnotherObjectHoldsNothing) {
    fw::Object& prop = rig->scene->createObject("Prop");
    prop.addComponent<fw::SphereCollider>(0.2f);
    prop.transform().setPosition(fw::vec3(0.4f, 0.6f, 0));
    struct Case {
        const char* what;
        fw::vec2 at;
        bool cameraMoveBefore;
    };
    // The flag is tried both ways because a missed press must leave it as it was. A version that
    // always set it to true would pass the first two cases and fail the third.
    for (Case c : {Case{"empty screen corner", {5, 5}, true}, Case{"a prop", screenOf(&prop), true},
                   Case{"a prop, camera locked by a panel", screenOf(&prop), false}}) {
        SCOPED_TRACE(c.what);
        rig->orbit->allowCameraMove = c.cameraMoveBefore;
        mouseDown(c.at);
        mouseTo(c.at + fw::vec2(40, 10));
        EXPECT_EQ(heldCount(*orbitClick), 0);
        EXPECT_EQ(rig->orbit->allowCameraMove, c.cameraMoveBefore);
        EXPECT_FALSE(orbitClick->allowRotScale);
        mouseUp();
    }
    EXPECT_FALSE(highlight(bodyCtl(0))->isPlaying());
}

TEST_F(Pick, PressIsRefusedWhileClickingIsOffOrTheUITakesIt) {
    fw::vec2 at = screenOf(bodyCtl(2));
    rig->orbit->allowClick = false;
    mouseDown(at);
    EXPECT_EQ(heldCount(*orbitClick), 0);
    mouseUp();
    rig->orbit->allowClick = true;

    // A button over the controller takes the press; the view must not pick through it.
    fw::Canvas& ui = fw::gui::makeCanvas(*rig->scene, "Overlay");
    // The button's position counts from the screen centre, hence the subtraction of half the
    // screen size. On an 800 by 600 screen the point (500, 350) becomes (100, 50).
    fw::Button& b =
        fw::gui::makeButton(ui.object(), "Cover", "", at - fw::gui::system().screenSize() * 0.5f, {80, 80});
    int clicks = 0;
    b.onClick.addListener([&] { ++clicks; });
    rig->step();
    mouseDown(at);
    EXPECT_EQ(heldCount(*orbitClick), 0);
    EXPECT_TRUE(rig->orbit->allowCameraMove);
    mouseUp();
    EXPECT_EQ(clicks, 1);

    // Same point, cover gone: controller 2 is now picked. This proves that the button refused the
    // press before, not a badly chosen point.
    ui.object().setActive(false);
    mouseDown(at);
    EXPECT_TRUE(orbitClick->activeBool[2]);
    mouseUp();
}

TEST_F(Pick, DragMovesTheControllerInTheCameraFacingPlaneAndHighlightsWhileHeld) {
    for (int group = 0; group < 3; ++group) {
        SCOPED_TRACE(group);
        fw::Object* c = group == 0   ? bodyCtl(3)
                        : group == 1 ? rig->cv->IKControllersFace1[4]
                                     : rig->cv->IKControllersFace2[7];
        fw::vec3 start = c->transform().position();
        fw::vec2 p0 = screenOf(c);
        mouseDown(p0);
        EXPECT_FALSE(rig->orbit->allowCameraMove);
        EXPECT_TRUE(highlight(c)->headingToB());
        mouseTo(p0 + fw::vec2(30, 0));
        // The offset from the press is (60, -80), whose length is the square root of 3600 + 6400,
        // which is 100. The expected travel is thus 100 pixel sizes.
        mouseTo(p0 + fw::vec2(60, -80));  // 100 pixels from the press
        fw::vec3 moved = c->transform().position() - start;
        // The straight distance from camera to controller, not the depth along the view direction.
        // It is the value ClickController keeps and scales the drag with, so using the view depth
        // here would miss for controllers away from the centre.
        float depth = glm::distance(rig->camOrbit->transform().position(), start);
        EXPECT_NEAR(glm::dot(moved, rig->camOrbit->transform().forward()), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::length(moved), 100 * pixelSizeAt(orbitCamera, depth), 1e-3f);
        EXPECT_GT(glm::dot(moved, rig->camOrbit->transform().right()), 0.0f);
        // Screen y grows upwards, so the -80 must move the controller against the camera's up
        // vector.
        EXPECT_LT(glm::dot(moved, rig->camOrbit->transform().up()), 0.0f);
        mouseUp();
        EXPECT_TRUE(rig->orbit->allowCameraMove);
        EXPECT_FALSE(highlight(c)->headingToB());
        EXPECT_EQ(heldCount(*orbitClick), 0);
        EXPECT_EQ(orbitClick->oldPosition + orbitClick->oldPosition_2 + orbitClick->oldPosition_3,
                  fw::vec3(0));
    }
}

TEST_F(Pick, DragDepthOfAGroupIsMeasuredOnceAndReused) {
    fw::vec3 cam0 = rig->camOrbit->transform().position();
    fw::vec3 first = bodyCtl(1)->transform().position();
    fw::vec2 p = screenOf(bodyCtl(1));
    mouseDown(p);
    mouseTo(p + fw::vec2(10, 0));
    mouseUp();
    // The first drag of the group fills this value. The second half of the test depends on it
    // staying unchanged when the camera moves.
    const float measured = orbitClick->distanceCamToController;
    EXPECT_FLOAT_EQ(measured, glm::distance(cam0, first));
    EXPECT_EQ(orbitClick->distanceCamToController_2, 0.0f);  // face groups keep their own

    // The camera comes closer; another body controller drags at the first depth.
    rig->camOrbit->transform().setPosition(cam0 + rig->camOrbit->transform().forward() * 2.0f);
    rig->step();
    fw::Object* c = bodyCtl(6);
    fw::vec3 start = c->transform().position();
    p = screenOf(c);
    mouseDown(p);
    mouseTo(p + fw::vec2(0, 50));
    mouseUp();
    EXPECT_EQ(orbitClick->distanceCamToController, measured);
    // The travel follows the stored depth although the camera is now 2 units closer. With a stored
    // depth of 5, a 60 degree view and 1000 rows, 50 pixels give 0.29 units; a fresh measure of 3
    // would give 0.17.
    EXPECT_NEAR(glm::length(c->transform().position() - start), 50 * pixelSizeAt(orbitCamera, measured),
                1e-3f);
}

// ---- recording ----

TEST_F(Pick, ReleaseKeysTheLocationWhenRecording) {
    struct Case {
        bool record;
        int newKeys;
    };
    for (Case k : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(k.record);
        rig->record->setIsOn(k.record);
        rig->setFrame(125);
        const int before = keys(rig->anim->animationCurves_loc_x, 2);
        fw::vec2 p = screenOf(bodyCtl(2));
        mouseDown(p);
        for (int i = 1; i <= 5; ++i) mouseTo(p + fw::vec2(8 * i, 0));
        // Five frames of dragging with playback stopped must add no key, even when recording is
        // on. The key comes from the release.
        EXPECT_EQ(keys(rig->anim->animationCurves_loc_x, 2), before);
        EXPECT_FALSE(sound(4)->isPlaying());
        mouseUp();
        EXPECT_EQ(keys(rig->anim->animationCurves_loc_x, 2), before + k.newKeys);
        EXPECT_EQ(sound(4)->isPlaying(), k.record);
        if (k.record) {
            const auto& key = rig->anim->animationCurves_loc_x[2]->keys().back();
            // Frame 125 at 60 frames per second is 2.08333 s, and key times are kept to three
            // decimals. The comparison is tight enough that the unrounded time would fail.
            EXPECT_FLOAT_EQ(key.time, 2.083f);
            EXPECT_FLOAT_EQ(key.value, bodyCtl(2)->transform().localPosition().x);
        }
        rig->step(10);
    }
}

TEST_F(Pick, DraggingDuringPlaybackKeysEveryFrameWithoutSound) {
    rig->record->setIsOn(true);
    rig->anim->audioDelay = 0;
    rig->setFrame(100);
    rig->anim->PlayAnim();
    rig->step(2);
    // Despite its name, isPlayed is false while playback runs, so this confirms that the animation
    // has started.
    ASSERT_FALSE(rig->anim->isPlayed);

    auto& xs = rig->anim->animationCurves_loc_x;
    const int before = keys(xs, 4);
    fw::vec2 p = screenOf(bodyCtl(4));
    mouseDown(p);
    for (int i = 1; i <= 6; ++i) mouseTo(p + fw::vec2(10 * i, 0));
    EXPECT_GE(keys(xs, 4), before + 6);  // the press frame is a drag frame too
    EXPECT_FALSE(sound(4)->isPlaying());
    // Times must rise strictly: two keys with the same time would mean that one frame was keyed
    // twice instead of being replaced.
    for (int i = 1; i < xs[4]->length(); ++i) EXPECT_LT(xs[4]->keys()[i - 1].time, xs[4]->keys()[i].time);
    const float lastTime = xs[4]->keys().back().time;
    mouseUp();
    EXPECT_TRUE(sound(4)->isPlaying());
    // Greater or equal, because the release may fall on the time of the last drag key and then
    // replaces it.
    EXPECT_GE(xs[4]->keys().back().time, lastTime);  // the release keys once more
}

// ---- touch ----

TEST_F(Pick, SecondFingerEntersTheModeOnlyForRotatableControllers) {
    in().setTouchMode(true);
    rig->record->setIsOn(true);
    struct Case {
        int controller;
        bool mode;
    };
    // The controller that enters the mode comes last, since the loop never leaves the mode and
    // further presses would be ignored.
    for (Case k : {Case{kRightShoulder, false}, Case{kLeftThigh, false}, Case{kLeftHand, true}}) {
        SCOPED_TRACE(k.controller);
        // A different frame for each controller keeps the cases from sharing a key time.
        rig->setFrame(100 + k.controller);
        const int before = keys(rig->anim->animationCurves_loc_x, k.controller);
        fw::vec2 p = screenOf(bodyCtl(k.controller));
        in().injectTouch(0, fw::TouchPhase::Began, p);
        rig->step();
        ASSERT_TRUE(orbitClick->activeBool[static_cast<size_t>(k.controller)]);
        in().injectTouch(0, fw::TouchPhase::Stationary, p);
        in().injectTouch(1, fw::TouchPhase::Began, p + fw::vec2(200, 0));
        rig->step();
        EXPECT_EQ(orbitClick->didEnterIntoRotScaleMode, k.mode);
        EXPECT_EQ(orbitClick->activeBool[static_cast<size_t>(k.controller)], k.mode);
        // For a controller that cannot be turned, the second finger acts as a release: the hold
        // ends, the location is keyed and the camera may move again, although the first finger is
        // still down. When the mode is entered, the hold stays and no location key is set.
        EXPECT_EQ(keys(rig->anim->animationCurves_loc_x, k.controller), before + (k.mode ? 0 : 1));
        EXPECT_EQ(rig->orbit->allowCameraMove, !k.mode);
        in().injectTouch(0, fw::TouchPhase::Ended, p);
        in().injectTouch(1, fw::TouchPhase::Ended, p + fw::vec2(200, 0));
        rig->step(2);
    }
}

TEST_F(Pick, CanceledTouchLetsGo) {
    in().setTouchMode(true);
    // Finger id 3 is used rather than 0, so the test also shows that the hold does not depend on
    // the id of the first finger.
    fw::vec2 p = screenOf(bodyCtl(8));
    in().injectTouch(3, fw::TouchPhase::Began, p);
    rig->step();
    ASSERT_TRUE(orbitClick->activeBool[8]);
    in().injectTouch(3, fw::TouchPhase::Canceled, p);
    rig->step();
    EXPECT_EQ(heldCount(*orbitClick), 0);
    EXPECT_TRUE(rig->orbit->allowCameraMove);
}

// ---- rotation/scale mode ----

TEST_F(Pick, ModeTurnsTheHeldControllerWithTheGlobeAndKeysItOnOK) {
    CharacterVariables* cv = rig->cv;
    struct Case {
        int controller;
        int rotChannel;
        int scaleChannel;    // -1: none
        fw::Object* scaled;  // the bone the joystick scales
    };
    for (Case k : {Case{kHips, 5, -1, nullptr}, Case{kRightHand, 1, 1, cv->CharacterBones[1]},
                   Case{kHead, 0, 0, cv->NeckBone}}) {
        SCOPED_TRACE(k.controller);
        rig->record->setIsOn(true);
        rig->setFrame(200);
        fw::Object* c = bodyCtl(k.controller);
        // The angle depends on the controller, so the globe cannot match by keeping the rotation
        // of the previous case.
        c->transform().setRotation(fw::eulerToQuat(fw::vec3(10, 20 + k.controller, 30)));
        enterMode(k.controller);
        ASSERT_TRUE(orbitClick->didEnterIntoRotScaleMode);
        EXPECT_EQ(orbitClick->allowForRotScale, k.controller);
        EXPECT_TRUE(body.root->activeSelf());
        EXPECT_LT(fw::angleBetween(body.root->transform().rotation(), c->transform().rotation()), 1e-3f);
        EXPECT_FALSE(rig->orbit->allowClick || rig->orbit->allowCameraMove);
        // The orthographic size is half the view height, so this equals what the orbit camera sees
        // at distance 1. For 60 degrees it is tan(30) = 0.577.
        EXPECT_FLOAT_EQ(globeCam1->getComponent<fw::Camera>()->orthographicSize,
                        std::tan(glm::radians(orbitCamera->fieldOfView) * 0.5f));
        EXPECT_EQ(modeCanvas->worldCamera,
                  rig->camOrbit->transform().child(0)->object().getComponent<fw::Camera>());
        for (fw::Selectable* s : lockedControls(*orbitClick)) EXPECT_FALSE(s->interactable());
        EXPECT_TRUE(orbitClick->faceButton->interactable());
        for (int i = 0; i < kBodyControllerCount; ++i)
            EXPECT_EQ(showHide(bodyCtl(i))->headingToB(), i != k.controller) << i;
        EXPECT_TRUE(slide(rotationJoystick)->headingToB());

        // Presses in the mode pick nothing; the globe turns the controller.
        mouseDown(screenOf(bodyCtl(9)));
        mouseUp();
        EXPECT_FALSE(orbitClick->activeBool[9]);
        fw::quat turned = fw::angleAxis(40, fw::vec3(0, 1, 0)) * body.root->transform().rotation();
        body.root->transform().setRotation(turned);
        // The joystick pushed fully up grows the bone by speedScale per second.
        auto* joy = scaleJoystick->getComponent<SimpleTouchController_RotScale>();
        fw::vec3 scale0 = k.scaled ? k.scaled->transform().localScale() : fw::vec3(0);
        fw::vec3 rootScale0 = cv->CharacterBones[0]->transform().localScale();
        joy->BeginDrag();
        joy->OnValueChanged(fw::vec2(0.5f, 1.0f));
        rig->step(30);
        joy->EndDrag();
        EXPECT_LT(fw::angleBetween(c->transform().rotation(), turned), 1e-3f);
        if (k.scaled) {
            // 30 steps of 1/60 s at a speed of 5 per second add 2.5 to the scale.
            EXPECT_NEAR(k.scaled->transform().localScale().x - scale0.x, 30 * kDt * 5, 1e-3f);
        }
        // The root bone has a mover on the same joystick. Its unchanged scale shows that the
        // movers of bones not chosen stay off.
        EXPECT_EQ(cv->CharacterBones[0]->transform().localScale(), rootScale0);

        const int rotBefore = keys(rig->anim->animationCurves_rot_w, k.rotChannel);
        std::vector<int> scaleBefore;
        for (int ch = 0; ch < kScaleChannels; ++ch)
            scaleBefore.push_back(keys(rig->anim->animationCurves_scale_x, ch));
        rig->ui->RotScaleOK();
        EXPECT_FALSE(orbitClick->didEnterIntoRotScaleMode);
        EXPECT_TRUE(sound(4)->isPlaying());
        EXPECT_EQ(keys(rig->anim->animationCurves_rot_w, k.rotChannel), rotBefore + 1);
        // The comparison adds 0 or 1, so just the controller's own channel may gain a key. For the
        // hips the channel is -1, which matches none, and no scale key is allowed.
        for (int ch = 0; ch < kScaleChannels; ++ch)
            EXPECT_EQ(keys(rig->anim->animationCurves_scale_x, ch), scaleBefore[ch] + (ch == k.scaleChannel))
                << ch;
        if (k.scaleChannel >= 0) {
            EXPECT_FLOAT_EQ(rig->anim->animationCurves_scale_x[k.scaleChannel]->keys().back().value,
                            k.scaled->transform().localScale().x);
        }
        EXPECT_TRUE(rig->orbit->allowClick && rig->orbit->allowCameraMove);
        for (fw::Selectable* s : lockedControls(*orbitClick)) EXPECT_TRUE(s->interactable());
        for (int i = 0; i < kBodyControllerCount; ++i) EXPECT_FALSE(showHide(bodyCtl(i))->headingToB()) << i;
        EXPECT_FALSE(c->getComponent<Rotate>()->enabled());

        // The globe stays until the joystick has slid away.
        const float hideAfter = slide(rotationJoystick)->duration();
        // The slide lasts 0.2 s, about 12 steps. After 10 the globe must still be there and after
        // 14 it must be gone, which leaves two steps of slack on either side for rounding.
        rig->step(static_cast<int>(hideAfter / kDt) - 2);
        EXPECT_TRUE(body.root->activeSelf());
        rig->step(4);
        EXPECT_FALSE(body.root->activeSelf());
        // Out of the mode the globe no longer drives the controller.
        fw::quat kept = c->transform().rotation();
        body.root->transform().setRotation(fw::identityQuat());
        rig->step();
        EXPECT_EQ(c->transform().rotation(), kept);
        // 20 steps are 0.33 s, longer than the 0.2 s transitions, so the next case starts with
        // everything at rest.
        rig->step(20);
    }
}

TEST_F(Pick, OKWithoutRecordingKeysNothing) {
    const int before = keys(rig->anim->animationCurves_rot_w, 2);
    enterMode(kLeftHand);
    orbitClick->OK();
    EXPECT_EQ(keys(rig->anim->animationCurves_rot_w, 2), before);
    EXPECT_TRUE(sound(3)->isPlaying());
    EXPECT_FALSE(sound(4)->isPlaying());
}

TEST_F(Pick, CameraJoysticksHideForTheModeOnlyInFreeMove) {
    // The orbit case has to run first because switchToFreeMove() cannot be undone.
    for (bool free : {false, true}) {
        SCOPED_TRACE(free);
        if (free) switchToFreeMove();
        ClickController* click = free ? freeClick : orbitClick;
        enterMode(kRightFoot);
        ASSERT_TRUE(click->didEnterIntoRotScaleMode);
        fw::Object* modeCamHolder = free ? rig->camFree : rig->camOrbit;
        EXPECT_EQ(modeCanvas->worldCamera,
                  modeCamHolder->transform().child(0)->object().getComponent<fw::Camera>());
        for (fw::Object* j : camJoy) {
            EXPECT_EQ(slide(j)->headingToB(), free);
            EXPECT_EQ(slide(j)->isPlaying(), free);
        }
        rig->ui->RotScaleOK();
        EXPECT_FALSE(click->didEnterIntoRotScaleMode);
        for (fw::Object* j : camJoy) EXPECT_FALSE(slide(j)->headingToB());
        rig->step(30);
    }
}

TEST_F(Pick, ReenteringTheModeBeforeTheGlobeHidKeepsTheGlobe) {
    enterMode(kLeftFoot);
    orbitClick->OK();
    rig->step();
    enterMode(kLeftFoot);
    // The first exit left a hide pending for about 12 steps, and re-entering takes 5 at most.
    // Waiting 60 steps goes well past that moment, so a hide that was not cancelled would show up
    // here.
    rig->step(60);
    EXPECT_TRUE(orbitClick->didEnterIntoRotScaleMode);
    EXPECT_TRUE(body.root->activeSelf());
}

// ---- globes ----

class GlobeTest : public Pick {
  protected:
    fw::Camera* globeCamera() { return globeCam1->getComponent<fw::Camera>(); }
    // Aims at the collider's centre, since a ring's pick spot is offset from its origin. It
    // projects through the globe camera because that orthographic view puts the spot at another
    // pixel than the main camera would.
    fw::vec2 spotOf(fw::Object* part) {
        fw::Collider* col = part->getComponent<fw::Collider>();
        return screenOf(col->worldShape().center, globeCamera());
    }
    fw::vec4 colourOf(fw::Object* ring) { return ring->getComponent<fw::MeshRenderer>()->material->color; }
};

TEST_F(GlobeTest, PressAndReleaseWithoutMovingChangesNothingButTheHighlight) {
    body.root->setActive(true);
    rig->step();
    const fw::vec4 normal[3] = {body.part(0)->ColorX, body.part(0)->ColorY, body.part(0)->ColorZ};
    for (int r = 0; r < 3; ++r) EXPECT_EQ(colourOf(body.ring[r]), normal[r]);
    const fw::quat rot0 = body.root->transform().rotation();
    // Starts at -1 for the sphere. Then i == r holds for no ring, so pressing the sphere must
    // leave the three colours normal.
    for (int r = -1; r < 3; ++r) {
        SCOPED_TRACE(r);
        fw::Object* part = r < 0 ? body.root : body.ring[r];
        mouseDown(spotOf(part));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(colourOf(body.ring[i]), i == r ? body.part(0)->highlightColor : normal[i]);
        rig->step(3);
        mouseUp();
        EXPECT_EQ(body.root->transform().rotation(), rot0);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(colourOf(body.ring[i]), normal[i]);
    }
}

TEST_F(GlobeTest, RingTurnsTheGlobeAboutTheAxisItHadAtThePress) {
    body.root->setActive(true);
    rig->step();
    fw::Transform& g = body.root->transform();
    const fw::vec3 axis = body.ring[0]->transform().right();
    // The turn from `from` to the globe's rotation now: its angle, and how far its axis lies
    // from the captured one (either sense).
    auto turnSince = [&](fw::quat from, float& offAxis) {
        // The turn that leads from the old rotation to the present one, in world space. The vector
        // part of its quaternion points along the turn's axis.
        fw::quat d = g.rotation() * glm::inverse(from);
        fw::vec3 v(d.x, d.y, d.z);
        // Near 0 means aligned, in either direction. If nothing turned, the vector is too short to
        // normalise, and returning 1 makes the axis check fail instead of passing by accident.
        offAxis = glm::length(v) > 1e-6f ? 1 - std::abs(glm::dot(glm::normalize(v), axis)) : 1;
        return fw::angleBetween(from, g.rotation());
    };
    fw::vec2 p = spotOf(body.ring[0]);
    mouseDown(p);
    EXPECT_EQ(body.part(0)->vecX, axis);
    fw::quat q0 = g.rotation();
    // The pressed spot sits on the X axis's near side, so its path runs up and down the screen.
    mouseTo(p + fw::vec2(0, 20));
    float off = 1;
    EXPECT_GT(turnSince(q0, off), 1.0f);
    EXPECT_LT(off, 1e-4f);

    // Something else turns the globe mid-drag (as the timeline does with the jaw globe): the ring
    // keeps turning about the axis captured at the press, not about its new one.
    g.setRotation(fw::angleAxis(90, fw::vec3(0, 1, 0)) * g.rotation());
    // Guards the set-up: the ring's axis is level, so the quarter turn about Y moves its tip by
    // about 1.41. Without a real change the check below could not tell the captured axis from the
    // present one.
    ASSERT_GT(glm::length(body.ring[0]->transform().right() - axis), 0.5f);
    fw::quat q1 = g.rotation();
    mouseTo(p + fw::vec2(0, 50));
    EXPECT_GT(turnSince(q1, off), 1.0f);
    EXPECT_LT(off, 1e-4f);
    mouseUp();
}

TEST_F(GlobeTest, SphereTurnsFreelyAboutTheCameraAxes) {
    jaw.root->setActive(true);
    rig->step();
    fw::Transform& g = jaw.root->transform();
    fw::Transform& cam = rig->camOrbit->transform();
    fw::quat q0 = g.rotation();
    fw::vec2 p = spotOf(jaw.root);
    mouseDown(p);
    mouseTo(p + fw::vec2(10, 20));
    // The angle for 10 pixels, 1.745. The drag of (10, 20) therefore turns by 3.49 about the
    // camera's right and by -1.745 about its up, the up turn being applied first.
    const float k = 100 * 0.017453292f;
    fw::quat expected = fw::angleAxis(2 * k, cam.right()) * fw::angleAxis(-1 * k, cam.up()) * q0;
    EXPECT_LT(fw::angleBetween(g.rotation(), expected), 1e-3f);
    mouseUp();
}

TEST_F(GlobeTest, ReleaseLetsTheCameraTurnAgainOnlyAfterTheJawGlobe) {
    struct Case {
        Globe* globe;
        int part;
        bool cameraMoveAfter;
    };
    for (Case k :
         {Case{&body, -1, false}, Case{&body, 1, false}, Case{&jaw, -1, true}, Case{&jaw, 2, true}}) {
        SCOPED_TRACE(k.part);
        k.globe->root->setActive(true);
        rig->step();
        // Set again for each case because a body globe leaves it false after the release; there
        // the camera is freed by leaving the mode.
        rig->orbit->allowCameraMove = true;
        fw::vec2 p = spotOf(k.part < 0 ? k.globe->root : k.globe->ring[k.part]);
        mouseDown(p);
        EXPECT_FALSE(rig->orbit->allowCameraMove);
        mouseTo(p + fw::vec2(15, 5));
        mouseUp();
        EXPECT_EQ(rig->orbit->allowCameraMove, k.cameraMoveAfter);
        // Both globes occupy the same place, so this one must be off before the next case presses
        // there.
        k.globe->root->setActive(false);
    }
}

TEST_F(GlobeTest, JawKeyOnReleaseOnlyWhenRecordingWithTheFacePanelOpen) {
    jaw.root->setActive(true);
    rig->step();
    struct Case {
        bool record;
        bool faceOpen;
        int newKeys;
    };
    for (Case k : {Case{true, true, 1}, Case{true, false, 0}, Case{false, true, 0}}) {
        SCOPED_TRACE(::testing::Message() << k.record << k.faceOpen);
        rig->record->setIsOn(k.record);
        // Whether the face panel counts as open is decided by the orbit target: the nostrils bone
        // means open, a body controller means closed.
        rig->orbit->target =
            k.faceOpen ? &rig->cv->NostrilsBone->transform() : &rig->cv->IKControllersBody[0]->transform();
        // Gives the frames 61, 50 and 51, so no case lands on a key set by another.
        rig->setFrame(50 + 10 * k.newKeys + k.faceOpen);
        const int before = keys(rig->anim->faceCurves_1_w, 6);
        fw::vec2 p = spotOf(jaw.ring[1]);
        mouseDown(p);
        mouseTo(p + fw::vec2(10, 0));
        mouseUp();
        EXPECT_EQ(keys(rig->anim->faceCurves_1_w, 6), before + k.newKeys);
        EXPECT_EQ(sound(4)->isPlaying(), k.newKeys == 1);
        // Without this wait the tick of the first case would still be playing in the second, which
        // expects silence.
        rig->step(10);
    }
}

}  // namespace
