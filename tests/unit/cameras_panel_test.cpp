// The editor's camera modes, the camera panel's lock sets, the dialogs for controls a mode does
// not offer, the joystick lock and the orbit camera guard, on a small editor shell built in code
// and wired by the editor scene's own step for the shell.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/cameras/orbit_follow_cam.h"
#include "app/rig/character_variables.h"
#include "app/ui/ui_handler.h"
#include "content/scenes/editor_wiring.h"
#include "framework/gui/dialogs.h"
#include "framework/physics/collider.h"
#include "framework/render/camera.h"
#include "unit/gui_fixture.h"

namespace vantrel::test {
namespace {

using fw::vec2;
using fw::vec3;
using Names = std::set<std::string>;

// Builds an editor shell by hand and checks what the camera panel and the two camera modes do to
// it. SetUp calls make, which creates the character, both camera rigs and the controls, collects
// their pointers in an EditorScene and passes that to wireShell, followed by bindCameraControls.
// Tests act by clicks, toggles or direct UIHandler calls and read the outcome from interactable
// flags, transforms, dialogs and the orbit rig's allow flags. Panel, handles and joysticks change
// over 0.2 s transitions, so a test settles before it reads a final scale, while flags and locks
// can be read straight after the call.
fw::Transition& addTransition(fw::Object& o, fw::TransitionKind kind, vec3 from, vec3 to) {
    auto& t = o.addComponent<fw::Transition>();
    t.kind = kind;
    t.from = from;
    t.to = to;
    t.durationSeconds = 0.2f;
    t.snapTo(false);
    return t;
}

class CameraShell : public fw::test::GuiTest {
  protected:
    void SetUp() override {
        build([this](fw::Scene& s) { make(s); });
        step();
    }

    // The order matters: the orbit rig aims at the Hips made before it, the handler takes the
    // character's variables, and the wiring comes last because it works from the pointers stored
    // in es above it.
    void make(fw::Scene& s) {
        fw::Canvas& canvas = fw::gui::makeCanvas(s, "Canvas");
        fw::Object& root = canvas.object();

        // The character: Hips and one more body controller with their handles, two body colliders.
        // As on the characters, "<name> Mesh" carries the grab highlight and its child
        // "<name> Sphere" the show/hide transition.
        fw::Object& character = s.createObject("Character");
        cv = &character.addComponent<CharacterVariables>();
        // Hips has to come first: the tests use index 0 as the normal orbit target and index 1 as
        // the target that puts the editor in face mode.
        for (const char* name : {"Hips", "Head"}) {
            fw::Object& c = s.createObject(name, &character);
            cv->IKControllersBody.push_back(&c);
            // One pass fills the three lists, so an index means the same body part in controllers,
            // meshes and colliders. handleScale also relies on the sphere being the first child of
            // this mesh.
            fw::Object& mesh = s.createObject(std::string(name) + " Mesh", &c);
            addTransition(mesh, fw::TransitionKind::Scale, vec3(1), vec3(1.3f));  // grab highlight
            fw::Object& sphere = s.createObject(std::string(name) + " Sphere", &mesh);
            addTransition(sphere, fw::TransitionKind::Scale, vec3(1), vec3(0));  // hide
            cv->IKControllerMeshesBody.push_back(&mesh);
            auto& col = c.addComponent<fw::SphereCollider>(0.1f);
            // Colliders start off, the state orbit mode leaves them in; the mode test expects them
            // on after one switch and off again after the next.
            col.setEnabled(false);
            cv->CharacterColliders.push_back(&col);
        }

        // Orbit rig > pivot > orbit camera > controller camera.
        fw::Object& rig = s.createObject("CameraRig");
        fw::Object& pivot = s.createObject("Pivot", &rig);
        fw::Object& orbitCam = s.createObject("OrbitCamera", &pivot);
        // The camera sits away from the pivot, so its world position changes with yaw and tilt,
        // and a pose copy that ignored either would not match.
        orbitCam.transform().setLocalPosition(vec3(0, 0.3f, -4));
        orbitCam.addComponent<fw::Camera>().isMain = true;
        fw::Object& cc1 = s.createObject("controllerCam_1", &orbitCam);
        cc1.addComponent<fw::Camera>().depth = 1;
        orbit = &rig.addComponent<OrbitFollowCam>();
        orbit->setTarget(&cv->IKControllersBody[0]->transform());

        // Free-move rig > free-move camera > controller camera; inactive at start.
        fw::Object& free = s.createObject("FreeMoveRig");
        fw::Object& freeCam = s.createObject("FreeMoveCamera", &free);
        freeCam.addComponent<fw::Camera>().isMain = true;
        fw::Object& cc2 = s.createObject("controllerCam_2", &freeCam);
        cc2.addComponent<fw::Camera>().depth = 1;
        free.setActive(false);

        fw::Object& shell = s.createObject("UIHandler");
        ui = &shell.addComponent<UIHandler>();
        ui->variables = cv;
        // What the editor scene would hold, for its wiring step of the shell.
        scenes::EditorScene es;
        // es is a local that ends with make; the scene objects its pointers name live on.
        es.cameraRig = &rig;
        es.orbitCamera = &orbitCam;
        es.controllerCam1 = &cc1;
        es.freeMoveRig = &free;
        es.freeMoveCamera = &freeCam;
        es.controllerCam2 = &cc2;
        es.uiHandler = &shell;
        scenes::EditorUI& u = es.ui;

        // Every control of the lock sets.
        int column = 0;  // a row of buttons along the top
        // column goes up once per button: the first sits at x = -380 and the seventeenth at -380 +
        // 45 * 16 = 340. A width of 40 on a pitch of 45 leaves a gap of 5, so a click on a
        // button's centre cannot land on its neighbour. The name doubles as the key used in the
        // expected lock sets.
        auto button = [&](const char* name) {
            vec2 pos(-380.0f + 45.0f * static_cast<float>(column++), 260);
            fw::Button& b = fw::gui::makeButton(root, name, name, pos, vec2(40, 20));
            controls[name] = &b;
            return &b;
        };
        u.resetButton = button("Reset");
        u.menuButton = button("Menu");
        u.keyframesButton = button("Keyframes");
        u.moreButton = button("More");
        u.micButton = button("Microphone");
        u.saveLoadButton = button("Save/load");
        u.effectsButton = button("Effects");
        u.cameraButton = button("Camera");
        u.faceButton = button("Face");
        u.infoButton = button("Info");
        u.delayButton = button("Delay");
        u.plusTen = button("+10");
        u.minusTen = button("-10");
        u.plusOne = button("+1");
        u.minusOne = button("-1");
        u.playButton = button("Play");
        u.videoButton = button("Video");
        u.timeSlider = &fw::gui::makeSlider(root, "Time slider", vec2(0, -200), vec2(400, 20), 1, 600, true);
        controls["Time slider"] = u.timeSlider;
        u.recordButton = &fw::gui::makeToggle(root, "Record", "", vec2(-300, -260), vec2(20, 20));
        controls["Record"] = u.recordButton;
        u.recordCamButton = &fw::gui::makeToggle(root, "Camera record", "", vec2(-250, -260), vec2(20, 20));
        controls["Camera record"] = u.recordCamButton;

        // The camera panel with the mode toggles, bound as the scene binds them.
        fw::Image& panel = fw::gui::makePanel(root, "CameraPanel", vec2(0), vec2(300, 200));
        panel.object().transform().setLocalScale(vec3(0));
        addTransition(panel.object(), fw::TransitionKind::Scale, vec3(0), vec3(1));
        u.cameraPanel = &panel.object();
        // Both mode toggles share this group, so turning one on also turns the other off. The
        // tests lean on that and set just the toggle of the mode they want.
        auto& group = panel.object().addComponent<fw::ToggleGroup>();
        u.orbitToggle =
            &fw::gui::makeToggle(panel.object(), "Orbit", "Orbit & Follow", vec2(0, 40), vec2(20, 20), true);
        u.freeToggle = &fw::gui::makeToggle(panel.object(), "Free", "Free Move", vec2(0, -40), vec2(20, 20));
        u.orbitToggle->setGroup(&group);
        u.freeToggle->setGroup(&group);

        // Joysticks: scroll areas with a show/hide scale transition and a fade; their images.
        struct Stick {
            const char* name;
            bool h, v;
            // Addresses of the EditorUI pointers that this entry fills in, which lets one loop
            // body build all three joysticks.
            fw::Object** field;
            fw::Object** image;
        };
        // UpDownJoystick is the one with horizontal off; unlocking has to bring that value back
        // and not simply switch both axes on.
        for (Stick j : {Stick{"LeftJoystick", true, true, &u.leftJoystick, &u.leftJoystickImage},
                        Stick{"UpDownJoystick", false, true, &u.upDownJoystick, &u.upDownJoystickImage},
                        Stick{"RightJoystick", true, true, &u.rightJoystick, &u.rightJoystickImage}}) {
            fw::ScrollRect& sr = fw::gui::makeScrollView(root, j.name, vec2(0), vec2(150, 150), vec2(60, 60));
            sr.horizontal = j.h;
            sr.vertical = j.v;
            fw::Image& img = fw::gui::makeImage(root, std::string(j.name) + "Image", vec2(0), vec2(150, 150));
            for (fw::Object* o : {&sr.object(), &img.object()}) {
                // Scale zero is the hidden state, right for orbit mode. The area and its image are
                // separate objects, so both get the same pair of transitions and have to be driven
                // together.
                o->transform().setLocalScale(vec3(0));
                addTransition(*o, fw::TransitionKind::Scale, vec3(0), vec3(1));
                addTransition(*o, fw::TransitionKind::Fade, vec3(1), vec3(0));
            }
            *j.field = &sr.object();
            *j.image = &img.object();
        }
        // es must be complete by now. The controls are bound after the wiring, because binding
        // works on the handler's own pointers.
        scenes::wireShell(es, *ui);
        ui->bindCameraControls();
    }

    // Names of the controls of the lock sets that are not interactable now.
    Names locked() const {
        // A set keeps its names sorted, so comparing it with an expected set does not depend on
        // the order in which controls were made or listed.
        Names out;
        for (const auto& [name, c] : controls)
            if (!c->interactable()) out.insert(name);
        return out;
    }
    // Thirty frames at 60 a second are 0.5 s, more than twice the length of a transition.
    void settle() { step(30); }  // every transition here takes 0.2 s
    fw::Camera* cam(fw::Object* o) const { return o->getComponent<fw::Camera>(); }
    // Reads the sphere under the mesh, not the mesh itself: 1 means the handle is shown, 0 hidden.
    vec3 handleScale(int i) const {
        return cv->IKControllerMeshesBody[static_cast<size_t>(i)]->transform().child(0)->localScale();
    }
    fw::ScrollRect* scroll(fw::Object* o) const { return o->getComponent<fw::ScrollRect>(); }
    // Tells where the fade is heading, not the alpha of the moment: heading to B gives to.x, which
    // is 0 here, otherwise from.x, which is 1. An object without a fade gives -1, which matches
    // neither expectation.
    float fadeAlphaTarget(fw::Object* o) const {
        for (fw::Transition* t : o->getComponents<fw::Transition>())
            if (t->kind == fw::TransitionKind::Fade) return t->headingToB() ? t->to.x : t->from.x;
        return -1;
    }
    // Goes through the toggle, so the listener bound in make is exercised too, and returns only
    // after the joysticks have finished growing.
    void toFreeMove() {
        ui->freeToggle->setIsOn(true);
        settle();
    }

    // Plain pointers into the scene; they are null until make has run.
    CharacterVariables* cv = nullptr;
    OrbitFollowCam* orbit = nullptr;
    UIHandler* ui = nullptr;
    // Kept as Selectable, the common base of buttons, toggles and the slider, since the tests need
    // only their interactable state.
    std::map<std::string, fw::Selectable*> controls;
};

// Eighteen of the twenty controls. Menu and Camera are left out, so the Camera button stays usable
// while its panel is open.
const Names kPanelLockSet = {"Reset", "+10",       "-10",        "Effects",     "+1",     "-1",
                             "Play",  "More",      "Microphone", "Video",       "Info",   "Face",
                             "Delay", "Keyframes", "Save/load",  "Time slider", "Record", "Camera record"};

TEST_F(CameraShell, SwitchingModesKeepsTheViewAndStartsFreeMoveAtTheOrbitCameraPose) {
    fw::Transform& orbitCamT = ui->mainCamera->transform();
    // Position, yaw and tilt all differ from their starting values, so a free camera that kept its
    // own pose would fail the comparison below.
    ui->cameraRig->transform().setPosition(vec3(1, 1, 0));
    ui->cameraRig->transform().setLocalRotation(fw::angleAxis(35, fw::kUp));
    orbit->pivot->setLocalRotation(fw::eulerToQuat(vec3(20, 0, 0)));
    // Both cameras of the pair are set, because the switch has to carry the zoom to the main
    // camera and to the controller camera drawn with it.
    for (fw::Object* o : {ui->mainCamera, ui->controllerCam_1}) cam(o)->fieldOfView = 47;  // zoomed
    // The pose is copied by value before the switch. orbitCamT is a reference to a live transform,
    // and the orbit rig is about to be hung under the free rig.
    vec3 pos = orbitCamT.position();
    fw::quat rot = orbitCamT.rotation();

    toFreeMove();
    EXPECT_TRUE(ui->freeCamBool);
    EXPECT_TRUE(ui->freeMoveScript->activeSelf());
    EXPECT_FALSE(ui->cameraRig->activeSelf());
    // As a child, the inactive orbit rig is carried along when the free rig flies. Switching back
    // has to detach it, which the null parent below confirms.
    EXPECT_EQ(ui->cameraRig->transform().parent(), &ui->freeMoveScript->transform());
    fw::Transform& freeCamT = ui->freeMoveCam->transform();
    EXPECT_LT(glm::length(freeCamT.position() - pos), 1e-4f);
    EXPECT_LT(fw::angleBetween(freeCamT.rotation(), rot), 1e-2f);
    EXPECT_FLOAT_EQ(cam(ui->freeMoveCam)->fieldOfView, 47);
    EXPECT_FLOAT_EQ(cam(ui->controllerCam_2)->fieldOfView, 47);
    for (fw::Collider* c : cv->CharacterColliders)
        EXPECT_TRUE(c->enabled()) << "the free rig bumps into the body";
    EXPECT_EQ(ui->leftJoystick->transform().localScale(), vec3(1)) << "joysticks shown";

    // Fly and zoom, turn camera recording on, then back to orbit.
    ui->freeMoveScript->transform().setPosition(vec3(3, 2, -6));
    // 30 differs from the earlier 47, so the check after the return cannot pass on a leftover
    // value.
    for (fw::Object* o : {ui->freeMoveCam, ui->controllerCam_2}) cam(o)->fieldOfView = 30;
    // Recording is on when the mode changes, so the later check shows that the return to orbit
    // turns it off; merely locking the toggle would leave it recording.
    ui->recordCamButton->setIsOn(true);
    ui->orbitToggle->setIsOn(true);
    settle();
    EXPECT_FALSE(ui->freeCamBool);
    EXPECT_TRUE(ui->cameraRig->activeSelf());
    EXPECT_FALSE(ui->freeMoveScript->activeSelf());
    EXPECT_EQ(ui->cameraRig->transform().parent(), nullptr);
    EXPECT_FALSE(ui->recordCamButton->isOn());
    EXPECT_FLOAT_EQ(cam(ui->mainCamera)->fieldOfView, 30);
    EXPECT_FLOAT_EQ(cam(ui->controllerCam_1)->fieldOfView, 30);
    for (fw::Collider* c : cv->CharacterColliders) EXPECT_FALSE(c->enabled());
    EXPECT_EQ(ui->leftJoystick->transform().localScale(), vec3(0)) << "joysticks hidden";

    // Asking for the mode already on, or with its toggle off, changes nothing.
    ui->orbitCam();
    ui->freeCam();
    EXPECT_FALSE(ui->freeCamBool);
    EXPECT_TRUE(ui->cameraRig->activeSelf());
}

// There is no settle between the two calls: the mode flag changes within the call, and the way
// back works while the joysticks are still growing.
TEST_F(CameraShell, ModeImagesTurnTheirToggleOnAndSwitch) {
    ui->freeCamImage();
    EXPECT_TRUE(ui->freeToggle->isOn());
    EXPECT_FALSE(ui->orbitToggle->isOn());
    EXPECT_TRUE(ui->freeCamBool);
    ui->orbitCamImage();
    EXPECT_TRUE(ui->orbitToggle->isOn());
    EXPECT_FALSE(ui->freeCamBool);
}

// One method both opens and closes the panel. It flips the flags and locks at once but ignores a
// press until the scale transition has ended, in both directions.
TEST_F(CameraShell, PanelInOrbitModeLocksItsSetAndKeepsCameraRecordLockedAfter) {
    click(at(*ui->CameraButton));
    EXPECT_TRUE(ui->cameraPanelOpened);
    // videoPanelOpened goes up with the camera panel's own flag. Closing has to clear both, since
    // one raised flag is enough to keep the orbit camera held.
    EXPECT_TRUE(ui->videoPanelOpened);
    EXPECT_FALSE(orbit->allowCameraMove);
    EXPECT_FALSE(orbit->allowClick);
    EXPECT_EQ(locked(), kPanelLockSet);

    // Three frames are 0.05 s, a quarter of the way through the transition.
    step(3);  // still growing: a press does nothing
    ui->cameraPanelFunction();
    EXPECT_TRUE(ui->cameraPanelOpened);
    settle();
    ASSERT_EQ(ui->cameraPanel->transform().localScale(), vec3(1));
    EXPECT_EQ(handleScale(0), vec3(0)) << "body handles hidden";
    EXPECT_EQ(handleScale(1), vec3(0));
    // Mesh and sphere each carry a Scale transition. Hiding must pick the sphere's; playing the
    // mesh's by mistake would leave it at 1.3.
    EXPECT_EQ(cv->IKControllerMeshesBody[0]->transform().localScale(), vec3(1)) << "no grab highlight";

    ui->cameraPanelFunction();
    EXPECT_FALSE(ui->cameraPanelOpened);
    EXPECT_FALSE(ui->videoPanelOpened);
    EXPECT_TRUE(orbit->allowCameraMove);
    EXPECT_TRUE(orbit->allowClick);
    EXPECT_TRUE(ui->controllerCam_1->activeSelf());
    step(3);
    ui->cameraPanelFunction();  // still shrinking
    EXPECT_FALSE(ui->cameraPanelOpened);
    settle();
    EXPECT_EQ(ui->cameraPanel->transform().localScale(), vec3(0));
    EXPECT_EQ(handleScale(0), vec3(1));
    EXPECT_EQ(handleScale(1), vec3(1));
    // Camera record stays locked after the panel closes because orbit mode has no camera
    // recording.
    EXPECT_EQ(locked(), Names{"Camera record"});

    // Touching the locked toggle explains; the face button is fine in this mode.
    click(at(*ui->FaceButton));
    EXPECT_FALSE(fw::dialogs().anyShown());
    // The toggle is not interactable, yet the click must still reach something that opens the
    // dialog, and the toggle itself must stay off.
    click(at(*ui->recordCamButton));
    EXPECT_FALSE(ui->recordCamButton->isOn());
    fw::Dialog* d = fw::dialogs().top();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->title(), "Record Camera Disabled");
    EXPECT_EQ(
        d->message(),
        "Not supported for 'Orbit & Follow' camera. If you want to record your camera movement, choose the "
        "'Free Move' camera.");
    ASSERT_EQ(d->buttonCount(), 1);
    EXPECT_EQ(d->buttonLabel(0), "Got it.");
    EXPECT_EQ(ui->popup.get(), d);
    EXPECT_TRUE(d->press("Got it."));
    step();
    EXPECT_FALSE(fw::dialogs().anyShown());
}

// The counterpart of the orbit case: free move can record the camera but not animate the face, so
// Face is the control left locked and its click explains why.
TEST_F(CameraShell, PanelInFreeMoveFreezesTheJoysticksAndKeepsFaceLockedAfter) {
    toFreeMove();
    ui->cameraPanelFunction();
    settle();
    EXPECT_EQ(locked(), kPanelLockSet);
    for (fw::Object* j : {ui->leftJoystick, ui->upDownJoystick, ui->rightJoystick}) {
        // With both axes cleared the scroll area cannot move its knob, so an open panel stops
        // dragging as well as fading the joysticks.
        EXPECT_FALSE(scroll(j)->horizontal) << j->name();
        EXPECT_FALSE(scroll(j)->vertical) << j->name();
    }
    for (fw::Object* o : {ui->leftJoystick, ui->leftJoystickImage, ui->upDownJoystickImage})
        EXPECT_EQ(fadeAlphaTarget(o), 0.0f) << o->name();

    ui->cameraPanelFunction();
    settle();
    EXPECT_EQ(locked(), Names{"Face"});
    EXPECT_TRUE(scroll(ui->leftJoystick)->horizontal);
    EXPECT_TRUE(scroll(ui->rightJoystick)->vertical);
    EXPECT_FALSE(scroll(ui->upDownJoystick)->horizontal) << "up/down moves vertically only";
    EXPECT_TRUE(scroll(ui->upDownJoystick)->vertical);
    for (fw::Object* o : {ui->leftJoystick, ui->rightJoystickImage, ui->upDownJoystick})
        EXPECT_EQ(fadeAlphaTarget(o), 1.0f) << o->name();

    // Recording is offered in this mode, so the same handler that explains in orbit mode must open
    // nothing.
    ui->recordCamDisabled();
    EXPECT_FALSE(fw::dialogs().anyShown());
    click(at(*ui->FaceButton));
    fw::Dialog* d = fw::dialogs().top();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->title(), "Face Animation Disabled");
    EXPECT_EQ(
        d->message(),
        "Not supported for 'Free Move' camera. If you want to animate the face, choose the 'Orbit & Follow' "
        "camera.");
    EXPECT_EQ(d->buttonLabel(0), "Got it.");
    EXPECT_TRUE(d->dismiss());
}

TEST_F(CameraShell, JoysticksFadeInStepWhenTheModeChangesWhileThePanelIsOpen) {
    // Opened in orbit mode (nothing faded), switched to free move inside it, closed: the
    // joysticks end shown and draggable, and the next lock fades them out.
    ui->cameraPanelFunction();
    settle();
    ui->freeToggle->setIsOn(true);
    settle();
    // The joysticks were not faded when the panel opened. A close that just flipped each fade
    // would send them to alpha 0 here, and the next opening would show them.
    ui->cameraPanelFunction();
    settle();
    EXPECT_EQ(fadeAlphaTarget(ui->leftJoystick), 1.0f);
    EXPECT_TRUE(scroll(ui->leftJoystick)->horizontal);
    ui->cameraPanelFunction();
    settle();
    EXPECT_EQ(fadeAlphaTarget(ui->leftJoystick), 0.0f);
}

TEST_F(CameraShell, OrbitGuardLetsTheCameraGoOnlyWithNoPanelOpen) {
    // Pointers to members let the loop raise one flag at a time, which shows that each of them
    // alone holds the camera.
    bool UIHandler::*flags[] = {
        &UIHandler::cameraPanelOpened,   &UIHandler::delayPanelOpened,   &UIHandler::infoPanelOpened,
        &UIHandler::keyframePanelOpened, &UIHandler::micPanelOpened,     &UIHandler::videoPanelOpened,
        &UIHandler::menuPanelOpened,     &UIHandler::effectsPanelOpened, &UIHandler::saveLoadPanelOpened};
    for (auto flag : flags) {
        // Blocks first, so the expectations after buttonJAJAJA test a refusal to release.
        ui->buttonNONONO();
        EXPECT_FALSE(orbit->allowCameraMove);
        EXPECT_FALSE(orbit->allowClick);
        ui->*flag = true;
        ui->buttonJAJAJA();
        EXPECT_FALSE(orbit->allowCameraMove);
        EXPECT_FALSE(orbit->allowClick);
        // Cleared again, or the flags of earlier rounds would hide a flag that the guard does not
        // look at.
        ui->*flag = false;
    }
    ui->buttonJAJAJA();
    EXPECT_TRUE(orbit->allowCameraMove);
    EXPECT_TRUE(orbit->allowClick);
}

TEST_F(CameraShell, UnlockByCameraModeLeavesCameraAndVideoLockedInFaceMode) {
    using L = UIHandler::Locker;
    // Everything locked, then one locker ends: what stays locked, in orbit mode.
    const struct Case {
        const char* ending;
        L who;
        bool faceMode;
        // The complete set of names still locked, so a control unlocked too many fails the case
        // just as one too few does.
        Names stays;
    } cases[] = {
        {"menu", L::Menu, false, {"Reset", "Menu", "Camera record"}},
        {"menu in face mode", L::Menu, true, {"Reset", "Menu", "Camera record", "Camera", "Video"}},
        {"playback", L::Playback, false, {"Reset", "Play", "Record", "Camera record"}},
        {"playback in face mode",
         L::Playback,
         true,
         {"Reset", "Play", "Record", "Camera record", "Camera", "Video"}},
        {"keyframes", L::Keyframes, false, {"Menu", "Keyframes", "Camera record"}},
        {"keyframes in face mode",
         L::Keyframes,
         true,
         {"Menu", "Keyframes", "Camera record", "Camera", "Video"}},
        // The camera panel never locks the Camera button; face mode keeps Camera and Video.
        {"camera panel in face mode", L::Camera, true, {"Menu", "Camera", "Camera record", "Video"}},
        {"rotation/scale mode in face mode",
         L::RotScale,
         true,
         {"Menu", "Effects", "Save/load", "Face", "Camera", "Camera record", "Video"}},
        {"save/load", L::SaveLoad, false, {"Menu", "Save/load", "Camera record"}},
        // Face mode keeps them locked, except that the save/load panel gives them back.
        {"save/load in face mode", L::SaveLoad, true, {"Menu", "Save/load", "Camera record"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        // Aiming at Head instead of Hips is what makes the handler see face mode.
        orbit->setTarget(&cv->IKControllersBody[c.faceMode ? 1 : 0]->transform());
        // With all twenty controls locked beforehand, what remains is exactly what this locker
        // does not release: for the menu in orbit mode 17 come back and 3 stay.
        for (auto& [name, control] : controls) control->setInteractable(false);
        ui->unlockFor(c.who);
        EXPECT_EQ(locked(), c.stays);
    }
    // Back to Hips before free move, or face mode would add Camera and Video to the sets below.
    orbit->setTarget(&cv->IKControllersBody[0]->transform());
    toFreeMove();
    for (auto& [name, control] : controls) control->setInteractable(false);
    ui->unlockFor(L::Menu);
    EXPECT_EQ(locked(), (Names{"Reset", "Menu", "Face"}));
    // The call above released most of the controls, so they are locked again to give the second
    // locker the same start.
    for (auto& [name, control] : controls) control->setInteractable(false);
    ui->unlockFor(L::Keyframes);
    EXPECT_EQ(locked(), (Names{"Menu", "Keyframes", "Face"}));
}

}  // namespace
}  // namespace vantrel::test
