/*
 * Constructing a rig stores the character name in the preferences, then loads a one-scene engine
 * whose builder fills the raw pointers the tests use. The builder makes the character's objects
 * first, then cameras and controls, gathers them for the wiring functions and finally sets its own
 * overrides. The constructor steps no frame, so a test can still change the scene before the first
 * step, which runs the controller's start set-up. After that, setFrame picks the time for a write,
 * while scrubTo also poses the scene.
 */
#pragma once
// A small editor rig built in code for the animation controller's tests and benchmarks: one
// character with every controller and bone the channels need (each with a player and a sphere
// collider; the body controllers with their handles), the three cameras and two camera rigs,
// the time slider, the record toggles, the labels, the time panel, UI sounds and the shell. The
// shell and the animation model are wired by the editor scene's own steps, clips included.
#include <memory>
#include <string>

#include "app/animation/animation_controller.h"
#include "app/cameras/orbit_follow_cam.h"
#include "app/rig/character_variables.h"
#include "app/ui/ui_handler.h"
#include "content/scenes/editor_wiring.h"
#include "framework/anim/animation.h"
#include "framework/audio/audio_source.h"
#include "framework/core/files.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/graphic.h"
#include "framework/gui/transition.h"
#include "framework/physics/collider.h"
#include "framework/render/camera.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace vantrel::testing {

// The raw pointers are borrowed from the scene that the engine runs, so they are usable only while
// the rig lives. The scene builder and the slider listener both hold this, so a rig must not be
// moved to another address.
class AnimRig {
  public:
    explicit AnimRig(const std::string& dataDir, std::string character = "Tilbo") : dir(dataDir) {
        fw::files::makeDirectories(dir);
        fw::EngineOptions options;
        options.preferencesPath = fw::files::join(dir, "prefs.txt");
        engine = std::make_unique<fw::Engine>(options);
        // The editor opens on the character the carousel stored.
        engine->prefs().setString(kLoadCharKey, character);
        // The name is captured by copy, as the constructor's parameter is gone once the rig is
        // built; the preference above must be set before load so that the scene starts with it in
        // place.
        engine->scenes().registerScene("All", [this, character](fw::Scene& s) { build(s, character); });
        engine->scenes().load("All");
    }

    // One frame at 60 frames per second.
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine->step(1.0f / 60);
    }
    // Moves the slider as the user does: pressed, dragged to a frame, released.
    void scrubTo(float frame) {
        // The order matters: sliderDown turns on allowChangeTime, without which a value change
        // poses nothing, and sliderUp turns it off again.
        anim->sliderDown();
        slider->setValue(frame);
        anim->sliderUp();
    }
    // Skips the value listener, so objects a test has just posed and the time labels stay as they
    // are, while the next write takes its time from the new frame. Frame 125, for example, gives a
    // key at 2.083 s.
    void setFrame(float frame) { slider->setValueWithoutNotify(frame); }

    // Holds the preferences file and also serves as the shell's persPath, so animations saved by
    // name land here too.
    std::string dir;
    std::unique_ptr<fw::Engine> engine;
    fw::Scene* scene = nullptr;
    CharacterVariables* cv = nullptr;
    AnimationController* anim = nullptr;
    UIHandler* ui = nullptr;
    OrbitFollowCam* orbit = nullptr;
    fw::Object *character = nullptr, *recordCamera = nullptr, *cameraRig = nullptr, *camOrbit = nullptr,
               *freeMoveRig = nullptr, *camFree = nullptr, *controllerCamFree = nullptr, *timePanel = nullptr,
               *sounds = nullptr;
    fw::Slider* slider = nullptr;
    fw::Toggle *record = nullptr, *recordCam = nullptr;
    fw::Text *title = nullptr, *timeText = nullptr, *timeText2 = nullptr;
    fw::AudioSource* voice = nullptr;
    std::vector<fw::Button*> buttons;  // every button of the shell, for lock checks

  private:
    // The Animation plays the channel's clips and the collider answers their "SphereCollider"
    // binding. The position is local to the parent and becomes the rest pose that the first key
    // records.
    fw::Object& animated(fw::Scene& s, fw::Object* parent, const std::string& name, fw::vec3 pos) {
        fw::Object& o = s.createObject(name, parent);
        o.transform().setLocalPosition(pos);
        o.addComponent<fw::Animation>();
        o.addComponent<fw::SphereCollider>(0.05f);
        return o;
    }
    fw::Object& cameraObject(fw::Scene& s, fw::Object* parent, const std::string& name, float fov) {
        fw::Object& o = s.createObject(name, parent);
        o.addComponent<fw::Camera>().fieldOfView = fov;
        return o;
    }
    fw::Object& panel(fw::Scene& s, const std::string& name) {
        fw::Object& o = s.createObject(name);
        o.addComponent<fw::RectTransform>();
        auto& t = o.addComponent<fw::Transition>();
        t.kind = fw::TransitionKind::Scale;
        t.from = fw::vec3(0);
        t.to = fw::vec3(1);
        // Starts hidden, at the transition's from end; a test can then tell a shown panel by scale
        // 1 and a hidden one by scale 0.
        o.transform().setLocalScale(fw::vec3(0));
        return o;
    }
    // A controller's handle as the characters build it: "<name> Mesh" with the grab highlight,
    // its child "<name> Sphere" with the show/hide transition (shown at 1, hidden at 0).
    fw::Object& handle(fw::Scene& s, fw::Object& controller) {
        fw::Object& mesh = s.createObject(controller.name() + " Mesh", &controller);
        auto& highlight = mesh.addComponent<fw::Transition>();
        highlight.kind = fw::TransitionKind::Scale;
        highlight.from = fw::vec3(1);
        highlight.to = fw::vec3(1.45f);
        fw::Object& sphere = s.createObject(controller.name() + " Sphere", &mesh);
        auto& show = sphere.addComponent<fw::Transition>();
        show.kind = fw::TransitionKind::Scale;
        // Runs the other way round from panel(): here from is the shown state and to the hidden
        // one.
        show.from = fw::vec3(1);
        show.to = fw::vec3(0);
        return mesh;
    }
    template <class T>
    T& control(fw::Scene& s, const std::string& name) {
        fw::Object& o = s.createObject(name);
        o.addComponent<fw::RectTransform>();
        return o.addComponent<T>();
    }

    // The order of the blocks carries dependencies: rotation channels and the orbit target reuse
    // body controllers, and the wiring needs the cameras, controls and shell to exist already.
    void build(fw::Scene& s, const std::string& name) {
        scene = &s;
        character = &s.createObject(name);
        cv = &character->addComponent<CharacterVariables>();
        cv->CharacterName = name;
        // Each channel gets its own x, so a key shows which object it came from: channel 3 rests
        // at (0.3, 1, 0).
        for (int i = 0; i < kLocChannels; ++i) {
            cv->IKControllersBody.push_back(
                &animated(s, character, "body" + std::to_string(i), fw::vec3(0.1f * i, 1.0f, 0.0f)));
            // Uses the controller pushed just above, which keeps index i of the meshes matched to
            // index i of the controllers.
            cv->IKControllerMeshesBody.push_back(&handle(s, *cv->IKControllersBody.back()));
        }
        for (int i = 0; i < kRotChannels; ++i) {
            // Hands and feet turn on their controllers; head and hip have bones of their own.
            fw::Object* o = (i >= 1 && i <= 4)
                                ? cv->IKControllersBody[static_cast<size_t>(i)]
                                : &animated(s, character, "rotbone" + std::to_string(i), fw::vec3(0));
            // Rotation channel 2 is thus the same object as location channel 2, so turning body 2
            // is what a write of rotation 2 samples; channels 0 and 5 get separate bones.
            cv->RotationBones.push_back(o);
        }
        for (int i = 0; i < kScaleChannels; ++i)
            cv->ScaleBones.push_back(&animated(s, character, "scalebone" + std::to_string(i), fw::vec3(0)));
        // The two face groups differ in height, 1.6 here and 1.5 below, and step x in opposite
        // directions, so their keys cannot be confused.
        for (int i = 0; i < kFace1Channels; ++i)
            cv->IKControllersFace1.push_back(
                &animated(s, character, "face1_" + std::to_string(i), fw::vec3(0.01f * i, 1.6f, 0.1f)));
        for (int i = 0; i < kFace2Channels; ++i)
            cv->IKControllersFace2.push_back(
                &animated(s, character, "face2_" + std::to_string(i), fw::vec3(-0.01f * i, 1.5f, 0.1f)));

        recordCamera = &cameraObject(s, nullptr, "Record Camera", 40.0f);
        recordCamera->addComponent<fw::Animation>();
        s.createObject("Record View", recordCamera);
        recordCamera->transform().setPosition(fw::vec3(0, 1.5f, -4));
        cameraRig = &s.createObject("Orbit Rig");
        orbit = &cameraRig->addComponent<OrbitFollowCam>();
        // A body target stands for the normal view; the playback lock test points it at a face
        // controller to get face mode.
        orbit->target = &cv->IKControllersBody[0]->transform();
        // The field of view of 50 differs from the record camera's 40 and the free cameras' 55, so
        // a focal key of 50 proves that it was read from this camera.
        camOrbit = &cameraObject(s, cameraRig, "Orbit Camera", 50.0f);
        camOrbit->transform().setPosition(fw::vec3(1, 2, -5));
        camOrbit->transform().setRotation(fw::eulerToQuat(fw::vec3(10, 20, 0)));
        freeMoveRig = &s.createObject("Free Rig");
        camFree = &cameraObject(s, freeMoveRig, "Free Camera", 55.0f);
        controllerCamFree = &cameraObject(s, camFree, "Free Controller Camera", 55.0f);
        // Leaves the orbit rig as the one active view until a test switches over.
        freeMoveRig->setActive(false);
        timePanel = &panel(s, "Time Panel");
        sounds = &s.createObject("Sounds");
        for (int i = 0; i < 5; ++i) sounds->addComponent<fw::AudioSource>();

        slider = &control<fw::Slider>(s, "Time Slider");
        // Frames 1 to 600 at 60 per second make up the ten-second timeline, and frame 1 is the
        // start key at 0.017 s.
        slider->setRange(1, 600, true);
        slider->setValueWithoutNotify(1);
        record = &control<fw::Toggle>(s, "Record");
        recordCam = &control<fw::Toggle>(s, "Record Camera Toggle");
        title = &control<fw::Text>(s, "Title");
        title->text = "Current: Untitled";
        timeText = &control<fw::Text>(s, "TimeText");
        timeText2 = &control<fw::Text>(s, "TimeText_2");

        fw::Object& shell = s.createObject("UI");
        ui = &shell.addComponent<UIHandler>();
        fw::Object& ao = s.createObject("AnimationController");
        anim = &ao.addComponent<AnimationController>();
        voice = &ao.addComponent<fw::AudioSource>();

        // What the editor scene would hold, for its wiring steps.
        scenes::EditorScene es;
        es.characters = {character};
        es.cameraRig = cameraRig;
        es.orbitCamera = camOrbit;
        es.freeMoveRig = freeMoveRig;
        es.freeMoveCamera = camFree;
        es.controllerCam2 = controllerCamFree;
        es.recordCamera = recordCamera;
        es.sounds = sounds;
        es.animationController = &ao;
        es.uiHandler = &shell;
        scenes::EditorUI& u = es.ui;
        u.saveLoadPanel = &panel(s, "Save Load Panel");
        u.saveLoadNamePanel = &panel(s, "Save Name Panel");
        u.timeInfoPanel = timePanel;
        // Creating buttons through this lambda is what enters them in the buttons list.
        auto button = [&](const char* n) {
            fw::Button* b = &control<fw::Button>(s, n);
            buttons.push_back(b);
            return b;
        };
        u.resetButton = button("Reset");
        u.menuButton = button("Menu");
        u.keyframesButton = button("Keyframes");
        u.moreButton = button("More");
        u.micButton = button("Mic");
        u.saveLoadButton = button("SaveLoad");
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
        u.timeSlider = slider;
        u.recordButton = record;
        u.recordCamButton = recordCam;
        u.sceneText = title;
        u.timeText = timeText;
        u.timeText2 = timeText2;
        scenes::wireShell(es, *ui);
        scenes::wireAnimation(es, *anim);
        // Set after the wiring, so the test folder and this character win over whatever the wiring
        // assigned.
        ui->persPath = dir;
        ui->variables = cv;
        anim->variables = cv;
        anim->keyframesPanelLoc = &s.createObject("Strips Location");
        anim->keyframesPanelRot = &s.createObject("Strips Rotation");
        anim->keyframesPanelScale = &s.createObject("Strips Scale");
        anim->keyframesPanelCam = &s.createObject("Strips Camera");
        anim->keyframesPanelFace1 = &s.createObject("Strips Face 1");
        anim->keyframesPanelFace2 = &s.createObject("Strips Face 2");
        // Leaves Location as the active strip. The controller's plain and face removal and
        // clearing calls act on the strip that is active, so a test must switch strips before it
        // edits face channels that way.
        for (fw::Object* p : {anim->keyframesPanelRot, anim->keyframesPanelScale, anim->keyframesPanelCam,
                              anim->keyframesPanelFace1, anim->keyframesPanelFace2})
            p->setActive(false);

        // This link lets slider->setValue reach the controller, which updates the pose only while
        // the slider is held.
        slider->onValueChanged.addListener([this](float) { anim->changeAnimationTime(); });
    }
};

}  // namespace vantrel::testing
