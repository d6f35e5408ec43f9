// The editor's components and their wiring: every scene-wired field of the animation model, the
// shell, picking, the globes and the character hand-over, and the controls' events bound to
// their handlers.
#include "content/scenes/editor_wiring.h"

#include <cmath>
#include <string>

#include "app/animation/animation_controller.h"
#include "app/audio/microhphone.h"
#include "app/cameras/orbit_follow_cam.h"
#include "app/rig/character_variables.h"
#include "app/rig/click_controller.h"
#include "app/rig/face_controls.h"
#include "app/rig/rot_scale_followers.h"
#include "app/rig/rotation_globe.h"
#include "app/ui/click_animation.h"
#include "app/ui/desktop_keys.h"
#include "app/ui/history_controls.h"
#include "app/ui/record_hint.h"
#include "app/ui/timeline_ticks.h"
#include "app/ui/ui_handler.h"
#include "app/video/click_video.h"
#include "content/scenes/effects_content.h"
#include "content/scenes/keyframe_panel.h"
#include "framework/anim/animation.h"
#include "framework/gui/gui.h"
#include "framework/physics/kinematic_body.h"
#include "framework/physics/physics.h"
#include "framework/render/texture.h"
#include "framework/scene/scene.h"

namespace vantrel::scenes {
namespace {

using fw::vec4;

// The play and pause pictures of the play button (white on clear, drawn in code).
std::shared_ptr<fw::Texture2D> icon(bool pause) {
    constexpr int n = 32;
    auto t = std::make_shared<fw::Texture2D>(n, n);
    // The fill is white with zero alpha, so a pixel stays invisible unless the loop below sets it;
    // the shape itself is drawn in an opaque near-black.
    t->fill({1, 1, 1, 0});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            bool on;
            if (pause) {
                // Two bars, each 6 columns wide (8 to 13 and 18 to 23) and 20 rows high (6 to 25).
                // The margins are 8 on the left and right and 6 above and below, so the shape sits
                // centred in the 32 by 32 grid.
                on = y >= 6 && y < 26 && ((x >= 8 && x < 14) || (x >= 18 && x < 24));
            } else {
                // A triangle pointing right: its half-height falls in a straight line from 10 at
                // column 9 to 0 at column 25, around the middle row 15.5. Column 9 lights rows 6
                // to 25, column 17 (fx 8, half-height 5) rows 11 to 20, and column 24 (0.625) just
                // rows 15 and 16. Column 25 stays clear, as no row centre lies closer than 0.5 to
                // the middle.
                float fx = static_cast<float>(x) - 9, fy = static_cast<float>(y) - 15.5f;
                on = fx >= 0 && fx <= 16 && std::abs(fy) <= 10.0f * (1.0f - fx / 16.0f);
            }
            if (on) t->setPixel(x, y, {0.15f, 0.15f, 0.18f, 1});
        }
    t->apply();
    return t;
}

// The 43 clips, one per channel, registered in the players of every character's animated objects
// (only the kept character survives) and of the recording camera.
void makeClips(EditorScene& s, AnimationController& a) {
    // Clip names count from one while the lists count from zero, so clips_loc[0] is "Loc_1". The
    // clips are appended without clearing the lists, so makeClips expects empty ones and must run
    // once per controller: a second run would put new clips behind the old, and the index pairing
    // below would still pick the old.
    auto clip = [](const std::string& name) { return std::make_shared<fw::AnimationClip>(name); };
    for (int i = 0; i < kBodyControllerCount; ++i)
        a.clips_loc.push_back(clip("Loc_" + std::to_string(i + 1)));
    for (int i = 0; i < kRotationBoneCount; ++i) a.clips_rot.push_back(clip("Rot_" + std::to_string(i + 1)));
    for (int i = 0; i < kScaleBoneCount; ++i) a.clips_scale.push_back(clip("Scale_" + std::to_string(i + 1)));
    a.clip_cam_loc = clip("Cam_Loc");
    a.clip_cam_rot = clip("Cam_Rot");
    a.clip_cam_focal = clip("Cam_Focal");
    for (int i = 0; i < kFace1ControllerCount; ++i)
        a.clips_face_1.push_back(clip("Face1_" + std::to_string(i + 1)));
    for (int i = 0; i < kFace2ControllerCount; ++i)
        a.clips_face_2.push_back(clip("Face2_" + std::to_string(i + 1)));

    // Adds a clip to the object's player, making the player on first use. An object found in
    // several lists, say as both a rotation and a scale bone, therefore collects its clips in one
    // Animation instead of getting a second component. A null object is skipped.
    auto registerIn = [](fw::Object* o, const std::shared_ptr<fw::AnimationClip>& c) {
        if (!o) return;
        fw::Animation* player = o->getComponent<fw::Animation>();
        if (!player) player = &o->addComponent<fw::Animation>();
        player->addClip(c);
    };
    for (fw::Object* character : s.characters) {
        // A character without CharacterVariables has no channel lists to pair with, so it gets no
        // clips and the loop goes on to the next.
        auto* v = character->getComponent<CharacterVariables>();
        if (!v) continue;
        auto each = [&](const std::vector<fw::Object*>& objects, const auto& clips) {
            // Pairing is by index and stops at the shorter list. A null entry still uses up its
            // index, so with objects {A, null, C} the third clip goes to C and not the second. The
            // order of the lists in CharacterVariables is thus what decides which channel drives
            // which object; reordering them would swap channels.
            for (size_t i = 0; i < objects.size() && i < clips.size(); ++i) registerIn(objects[i], clips[i]);
        };
        each(v->IKControllersBody, a.clips_loc);
        each(v->RotationBones, a.clips_rot);
        each(v->ScaleBones, a.clips_scale);
        each(v->IKControllersFace1, a.clips_face_1);
        each(v->IKControllersFace2, a.clips_face_2);
    }
    // The three camera clips belong to no character: they go into the one player on the recording
    // camera, and registerIn skips them if there is no such camera.
    for (const auto& c : {a.clip_cam_loc, a.clip_cam_rot, a.clip_cam_focal}) registerIn(s.recordCamera, c);
}

}  // namespace

// Hands the animation model its scene objects and controls, then makes what the scene does not
// supply: the two button pictures and the clips. The characters and the recording camera must
// already be in s, because makeClips walks them at the end and objects added later would get no
// player.
void wireAnimation(EditorScene& s, AnimationController& a) {
    EditorUI& ui = s.ui;
    a.recordCamera = s.recordCamera;
    a.Sounds = s.sounds;
    a.controllerCamFree = s.controllerCam2;
    a.controllerCamOrbit = s.controllerCam1;
    a.controllerCamRecord = s.controllerCamRecord;
    a.imageRecordInnerOn = ui.imageRecordInnerOn;
    a.imageRecordCamInnerOn = ui.imageRecordCamInnerOn;
    a.animationNameInput = ui.animationNameInput;
    a.savedAnimationSuccess = ui.savedAnimationSuccess;
    a.loadAnimationSuccess = ui.loadAnimationSuccess;
    a.sceneText = ui.sceneText;
    a.slider = ui.timeSlider;
    a.TimeText = ui.timeText;
    a.TimeText_2 = ui.timeText2;
    a.cameraRig = s.cameraRig;
    a.freeMoveRig = s.freeMoveRig;
    a.TimeInfoPanel = ui.timeInfoPanel;
    a.camOrbit = s.orbitCamera;
    a.camFree = s.freeMoveCamera;
    a.camRecord = s.recordCamera;
    a.playPauseButton = ui.playButton;
    a.playPauseImage = ui.playPauseImage;
    a.playImage = icon(false);
    a.pauseImage = icon(true);
    // The button starts with the play picture, as nothing is playing yet. The image is optional
    // here; both textures are stored in the model either way.
    if (a.playPauseImage) a.playPauseImage->texture = a.playImage;
    a.recordButton = ui.recordButton;
    a.recordCamButton = ui.recordCamButton;
    a.UIHandler = s.uiHandler;
    // This overload gives the keyframe panel's parts to the animation model; wireShell calls
    // another one for the shell's side, so a new panel field may need setting in either or both.
    wireKeyframePanel(ui.keys, a);
    makeClips(s, a);
}

// Fills the shell's fields from the built scene and UI. It must run before bindControls, which
// calls h.bindCameraControls and h.bindKeyframeControls without arguments, so that they find their
// controls in h. It also adds the click components of the saved animation and video rows, so a
// second call would give each row two.
void wireShell(EditorScene& s, UIHandler& h) {
    EditorUI& ui = s.ui;
    h.characters = s.characters;
    h.saveLoadPanel = ui.saveLoadPanel;
    h.saveLoadNamePanel = ui.saveLoadNamePanel;
    h.Sounds = s.sounds;
    h.cameraRig = s.cameraRig;
    h.freeMoveScript = s.freeMoveRig;
    h.freeMoveCam = s.freeMoveCamera;
    // The shell keeps this button as a plain scene object, while ClickController keeps the Button
    // itself. The null test is needed because object() cannot be called through a null pointer;
    // the same goes for the keyframes button below.
    h.ResetButton = ui.resetButton ? &ui.resetButton->object() : nullptr;
    h.menuButton = ui.menuButton;
    h.keyframesButton = ui.keyframesButton ? &ui.keyframesButton->object() : nullptr;
    h.moreButton = ui.moreButton;
    h.MicButton = ui.micButton;
    h.saveLoadButton = ui.saveLoadButton;
    h.effectsButton = ui.effectsButton;
    h.CameraButton = ui.cameraButton;
    h.FaceButton = ui.faceButton;
    h.InfoButton = ui.infoButton;
    h.delayButton = ui.delayButton;
    h.plusTen = ui.plusTen;
    h.minusTen = ui.minusTen;
    h.plusOne = ui.plusOne;
    h.minusOne = ui.minusOne;
    h.playButton = ui.playButton;
    h.videoButton = ui.videoButton;
    h.timeSlider = ui.timeSlider;
    h.recordButton = ui.recordButton;
    h.recordCamButton = ui.recordCamButton;
    h.animationController = s.animationController;
    h.mainCamera = s.orbitCamera;
    h.recordCam = s.recordCamera;
    h.controllerCam_1 = s.controllerCam1;
    h.controllerCam_2 = s.controllerCam2;
    h.orbitToggle = ui.orbitToggle;
    h.freeToggle = ui.freeToggle;
    h.cameraPanel = ui.cameraPanel;
    h.leftJoystick = ui.leftJoystick;
    h.rightJoystick = ui.rightJoystick;
    h.upDownJoystick = ui.upDownJoystick;
    h.leftJoystickImage = ui.leftJoystickImage;
    h.rightJoystickImage = ui.rightJoystickImage;
    h.upDownJoystickImage = ui.upDownJoystickImage;
    h.menuPanel = ui.menuPanel;
    h.infoPanel = ui.infoPanel;
    h.panelSceneName = ui.panelSceneName;
    h.infoPages = ui.infoPages;
    h.infoLeft = ui.infoLeft;
    h.infoRight = ui.infoRight;
    h.infoPageText = ui.infoPageText;
    h.iOSPic = ui.iOSPic;
    h.AndroidPic = ui.AndroidPic;
    h.sceneLight = s.light;
    h.resolutionButtonText = ui.shadowsLabel;
    h.micImage = ui.micImage;
    h.cameraImage = ui.cameraImage;
    h.faceImage = ui.faceImage;
    h.infoImage = ui.infoImage;
    h.delayImage = ui.delayImage;
    h.animationListRows = ui.animationRows;
    h.animationListText = ui.animationRowNames;
    h.animationListStatsText = ui.animationRowStats;
    h.animationListTimeText = ui.animationRowTimes;
    h.animationListContent = ui.animationListContent;
    h.animationSavedFail = ui.animationDeletedNotice;
    h.facePanel = ui.facePanel;
    h.rotGlobeJaw = s.jawGlobe;
    h.LEyeScrollRect = ui.lEyeScrollRect;
    h.REyeScrollRect = ui.rEyeScrollRect;
    // The click component sits on the row and gets the shell's object, not the UIHandler
    // component. Rows are used without a null test, so the list must hold real objects only; the
    // same holds for the video rows at the end.
    for (fw::Object* row : ui.animationRows) row->addComponent<Click_Animation>().UIHandler = s.uiHandler;
    wireKeyframePanel(ui.keys, s.animationController, s.sounds, h);
    h.showVideoPanel = ui.videoPanel;
    h.resolutionPanel = ui.resolutionPanel;
    h.quaterResolutionText = ui.quarterText;
    h.halfResolutionText = ui.halfText;
    h.threeQuartersResolutionText = ui.threeQuartersText;
    h.fullResolutionText = ui.fullText;
    h.blackForRendering = ui.blackForRendering;
    h.renderingPanel = ui.renderingPanel;
    h.renderingSlider = ui.renderingSlider;
    h.renderingProgress = ui.renderingProgress;
    h.videoNamingPanel = ui.videoNamingPanel;
    h.videoName = ui.videoNameInput;
    h.panelMyVideos = ui.panelMyVideos;
    h.videoContent = ui.videoContent;
    h.videoListItems = ui.videoRows;
    h.videoListText = ui.videoRowNames;
    h.videoThumbnails = ui.videoThumbnails;
    h.videoSavedSuccess = ui.videoSavedSuccess;
    h.videoSavedFail = ui.videoSavedFail;
    h.renderingCanvas = ui.renderingCanvas;
    h.vantrelImage = ui.vantrelImage;
    for (fw::Object* row : ui.videoRows) row->addComponent<Click_Video>().UIHandler = s.uiHandler;
    // The editor opens in orbit mode, which records no camera: the camera record toggle starts
    // locked, as it is left after a panel closes in that mode.
    if (ui.recordCamButton) ui.recordCamButton->setInteractable(false);
}

namespace {

// The microphone panel, the recordings list, the slider's waveform and the delay panel.
void wireVoice(EditorScene& s, UIHandler& h) {
    // Fills the voice fields of the shell and then sets up the Microhphone, which is created here
    // on the microphone's object. The shell gets that object and not the component, so the order
    // of the two halves does not matter to it.
    EditorUI& ui = s.ui;
    h.micPanel = ui.micPanel;
    h.micController = s.microphone;
    h.micPlayer = s.micPlayer;
    h.recordingSavedFail = ui.recordingSavedFail;
    h.recordingsContent = ui.recordingsContent;
    h.recordingsListItems = ui.recordingsListItems;
    h.recordingsListText = ui.recordingsListText;
    h.waveFormImages = ui.waveFormImages;
    h.recordingsPlayImage = ui.recordingsPlayImage;
    h.recordingsStopImage = ui.recordingsStopImage;
    h.recordingsWaveForm = ui.recordingsWaveForm;
    h.sliderWaveFormImage = ui.sliderWaveFormImage;
    h.delayPanel = ui.delayPanel;
    h.audioDelayText = ui.audioDelayText;
    // The callback is stored in h and refers back to h, so the component must stay at its address:
    // a moved or copied UIHandler would carry a callback that still calls the old one.
    h.previewEndStep = [&h] { h.previewEnded(); };
    // There are two separate lists of recordings. Rows of this one carry Click and report to the
    // shell; rows of the microphone's own list, further down, carry Click_Mic and report to the
    // microphone's object.
    for (fw::Object* row : ui.recordingsListItems) row->addComponent<Click>().UIHandler = s.uiHandler;

    // The listeners below hold m by reference, so the component has to stay in place for as long
    // as the record and add buttons can fire.
    Microhphone& m = s.microphone->addComponent<Microhphone>();
    // The same field name means different things in the two components: h.micPanel is the whole
    // ui.micPanel, while this one is ui.recordingsView. Copying one assignment to the other would
    // make the component act on the wrong object.
    m.micPanel = ui.recordingsView;
    m.micList = ui.micList;
    m.namePanel = ui.namePanel;
    m.nameInput = ui.nameInput;
    m.TimeInfoPanel = ui.timeInfoPanel;
    m.micListItems = ui.micListItems;
    m.micListText = ui.micListText;
    m.micListContent = ui.micListContent;
    m.recordNewBtn = ui.recordNewBtn;
    m.MicButton = ui.micButton;
    m.CloseMicButton = ui.closeMicButton;
    m.recordingsListPlay = ui.recordingsListPlay;
    m.recordingsListDelete = ui.recordingsListDelete;
    m.timeSlider = ui.timeSlider;
    m.animController = s.animationController;
    m.UIHandler = s.uiHandler;
    m.Sounds = s.sounds;
    m.recordingSavedSuccess = ui.recordingSavedSuccess;
    for (fw::Object* row : ui.micListItems) row->addComponent<Click_Mic>().micController = s.microphone;

    // Opening and closing share one handler that is not told which button was pressed, so
    // MicFunction must work out the direction from its own state. The delay buttons below share
    // delayFunction in the same way.
    ui.micButton->onClick.addListener([&h] { h.MicFunction(); });
    ui.closeMicButton->onClick.addListener([&h] { h.MicFunction(); });
    ui.recordNewBtn->onClick.addListener([&m] { m.recordNewButton(); });
    ui.addRecordingButton->onClick.addListener([&m] { m.addRecording(); });
    // The play list sets the count and the delete list is read with the same index, so the delete
    // list must be at least as long. The row number is captured by value, since the loop variable
    // is gone by the time a button is pressed.
    for (size_t i = 0; i < ui.recordingsListPlay.size(); ++i) {
        int row = static_cast<int>(i);
        ui.recordingsListPlay[i]->onClick.addListener([&h, row] { h.playRecording(row); });
        ui.recordingsListDelete[i]->onClick.addListener([&h, row] { h.deleteRecording(row); });
    }
    ui.delayButton->onClick.addListener([&h] { h.delayFunction(); });
    ui.delayClose->onClick.addListener([&h] { h.delayFunction(); });
    // The argument picks the direction: 0 for earlier, 1 for later. It is not an amount.
    ui.delayEarlier->onClick.addListener([&h] { h.adjustAudioDelay(0); });
    ui.delayLater->onClick.addListener([&h] { h.adjustAudioDelay(1); });
}

// Adds a ClickController to the given camera. wireEditor calls this for the orbit and the
// free-move camera with the same targets, so picking is wired alike in both modes; a field added
// here reaches both.
void wirePicking(EditorScene& s, fw::Object& camera) {
    EditorUI& ui = s.ui;
    ClickController& c = camera.addComponent<ClickController>();
    c.cameraRig = s.cameraRig;
    c.freeMoveCam = s.freeMoveCamera;
    c.orbitCam = s.orbitCamera;
    c.Sounds = s.sounds;
    c.rotationJoystick = ui.rotationJoystick;
    c.scaleJoystick = ui.scaleJoystick;
    c.cameraJoystick_Right = ui.rightJoystick;
    c.cameraJoystick_Left = ui.leftJoystick;
    c.cameraJoystick_UpDown = ui.upDownJoystick;
    // The canvas is dereferenced without a test, so it must exist before this runs. The other
    // controls here are just copied as pointers.
    c.canvasRotationScaling = &ui.canvasRotationScaling->object();
    c.globe = s.globe;
    c.animationController = s.animationController;
    c.recordButton = ui.recordButton;
    c.recordHint = ui.recordHint;
    c.playButton = ui.playButton;
    c.ResetButton = ui.resetButton;
    c.timeSlider = ui.timeSlider;
    c.keyFrameButton = ui.keyframesButton;
    c.videoButton = ui.videoButton;
    c.moreButton = ui.moreButton;
    c.micButton = ui.micButton;
    c.cameraButton = ui.cameraButton;
    c.faceButton = ui.faceButton;
    c.delayButton = ui.delayButton;
    c.infoButton = ui.infoButton;
    c.plusOne = ui.plusOne;
    c.plusTen = ui.plusTen;
    c.minusOne = ui.minusOne;
    c.minusTen = ui.minusTen;
}

// Each globe part carries its own rotationGlobe; the rings turn their globe.
void wireGlobe(EditorScene& s, fw::Object& globe) {
    // The rings start as null and stay so when the search finds nothing, which lets the loop below
    // skip them.
    fw::Object* rings[3] = {};
    const char* axes[3] = {"_X", "_Y", "_Z"};
    // Ring names are built from the globe's own name, so one function serves both globes:
    // "Globe_Rotation" looks for "Globe_Rotation_X", and "Globe_Rotation_Jaw" for
    // "Globe_Rotation_Jaw_X". Renaming a globe without its rings would leave it without ring
    // components.
    for (int i = 0; i < 3; ++i)
        if (fw::Transform* t = globe.transform().find(globe.name() + axes[i])) rings[i] = &t->object();
    for (fw::Object* part : {&globe, rings[0], rings[1], rings[2]}) {
        if (!part) continue;
        rotationGlobe& g = part->addComponent<rotationGlobe>();
        g.Sounds = s.sounds;
        g.recordButton = s.ui.recordButton;
        g.animationController = s.animationController;
        // Every part gets the globe root here, the rings included, so a drag on a ring can act on
        // the whole globe and not just on the ring.
        g.rotglobe = &globe;
        // The two camera modes run side by side through these fields: mainCamera, rig_1 and
        // globeCam_1 belong to the orbit rig, and the ones ending in _2 to the free-move rig.
        // cameraRig repeats the orbit rig, so it must be changed together with rig_1.
        g.mainCamera = s.orbitCamera;
        g.mainCamera_2 = s.freeMoveCamera;
        g.rig_1 = s.cameraRig;
        g.rig_2 = s.freeMoveRig;
        g.globeCam_1 = s.globeCam1;
        g.globeCam_2 = s.globeCam2;
        g.X = rings[0];
        g.Y = rings[1];
        g.Z = rings[2];
        g.cameraRig = s.cameraRig;
    }
}

// The jaw follows the jaw globe; each eye controller aims from its joystick or follows the
// camera. The eyeball is the eye controller's child, its mesh the eyeball's.
void wireFace(EditorScene& s, CharacterVariables& v) {
    EditorUI& ui = s.ui;
    // Entry 6 of the first face list is the jaw, and 7 and 8 are the left and right eye. These
    // indices count from zero, while makeClips names clips from one, so the jaw pairs with
    // "Face1_7". Changing the list's order means changing the numbers here too.
    if (fw::Object* jaw = fw::entryAt(v.IKControllersFace1, 6)) {
        Rotate_Jaw& r = jaw->addComponent<Rotate_Jaw>();
        r.globe = s.jawGlobe;
        r.animationController = s.animationController;
    }
    // Takes the first child of an eye controller as its eyeball and gives null when the controller
    // is missing or has no children, so child(0) is never asked of an empty transform.
    auto eyeball = [&](int index) -> fw::Object* {
        fw::Object* c = fw::entryAt(v.IKControllersFace1, index);
        return c && c->transform().childCount() > 0 ? &c->transform().child(0)->object() : nullptr;
    };
    // Both eye components get identical values, with the joysticks, images, toggles and eyeballs
    // of both sides. Nothing set here says which eye a component sits on, so Rotate_Eye must find
    // that out for itself.
    for (int index : {7, 8}) {
        fw::Object* controller = fw::entryAt(v.IKControllersFace1, index);
        if (!controller) continue;
        Rotate_Eye& e = controller->addComponent<Rotate_Eye>();
        e.rEye_Joystick = ui.rEyeScrollRect;
        e.lEye_Joystick = ui.lEyeScrollRect;
        e.recordButton = ui.recordButton;
        e.animationController = s.animationController;
        e.lEye_Image = ui.lEyeImage;
        e.rEye_Image = ui.rEyeImage;
        e.leftEye = eyeball(7);
        e.rightEye = eyeball(8);
        e.CharacterName = v.CharacterName;
        e.lEyeToggle = ui.lEyeToggle;
        e.rEyeToggle = ui.rEyeToggle;
        // The eyes have no globe of their own and are given the jaw's.
        e.eyeGlobe = s.jawGlobe;
        // Rotate_Eye holds each camera under two names; the chained assignments keep the pairs
        // equal, so change both names together.
        e.maincamera_1 = e.orbitCam = s.orbitCamera;
        e.maincamera_2 = e.freeCam = s.freeMoveCamera;
        e.maincamera_3 = e.recordCam = s.recordCamera;
        e.Sounds = s.sounds;
        e.zMax = 70.0f;
        e.yMax = 50.0f;
    }
}

// The hand-over targets of every character, and its globe followers and scale movers.
void wireCharacter(EditorScene& s, fw::Object& character) {
    // The lookup may give null. The hand-over targets do not need it and are set first; the
    // colliders, followers, face and scale movers do, and are left out when it is null.
    auto* v = character.getComponent<CharacterVariables>();
    if (auto* e = character.getComponent<EnableCharacter>()) {
        e->CamFree = s.freeMoveCamera;
        e->CamOrbitParent = s.cameraRig;
        e->CamOrbit = s.orbitCamera;
        e->ControllerUI = s.uiHandler;
        e->ControllerAnimation = s.animationController;
        e->GlobeRotation = s.globe;
        e->GlobeRotationJaw = s.jawGlobe;
        // Looks up a ring by the same name rule as wireGlobe and gives null if it is missing. The
        // globe itself is dereferenced, so both globes must exist for any character that has
        // EnableCharacter.
        auto ring = [](fw::Object* g, const char* axis) -> fw::Object* {
            fw::Transform* t = g->transform().find(g->name() + axis);
            return t ? &t->object() : nullptr;
        };
        e->GlobeRotationX = ring(s.globe, "_X");
        e->GlobeRotationY = ring(s.globe, "_Y");
        e->GlobeRotationZ = ring(s.globe, "_Z");
        e->GlobeRotationJawX = ring(s.jawGlobe, "_X");
        e->GlobeRotationJawY = ring(s.jawGlobe, "_Y");
        e->GlobeRotationJawZ = ring(s.jawGlobe, "_Z");
    }
    if (!v) return;
    // The body colliders stop the free-move rig but must not catch the pick ray before the
    // controllers on the body: they sit on the layer that ray casts skip.
    for (fw::Component* c : v->CharacterColliders)
        if (c) c->object().layer = fw::kIgnoreRaycastLayer;
    // Rotatable body controllers and the script number each one's follower serves.
    const std::pair<int, int> followers[] = {{kHips, 0},     {kHead, 1},      {kRightHand, 2},
                                             {kLeftHand, 3}, {kRightFoot, 4}, {kLeftFoot, 5}};
    // The list index and the script number are separate numberings, so the pairs must be kept
    // together: the head's controller is found at index kHead, but its follower is told 1. A
    // controller beyond the end of the list or null is skipped, and the others keep their numbers.
    for (auto [controller, number] : followers) {
        if (controller >= static_cast<int>(v->IKControllersBody.size()) || !v->IKControllersBody[controller])
            continue;
        Rotate& r = v->IKControllersBody[controller]->addComponent<Rotate>();
        r.orbitCam = s.orbitCamera;
        r.freeCam = s.freeMoveCamera;
        r.mainCamera_1 = s.orbitCamera;
        r.mainCamera_2 = s.freeMoveCamera;
        r.globe = s.globe;
        r.scriptNumber = number;
        // Followers start switched off, so that six components on one character do not all follow
        // the one shared globe at once; something has to enable the follower that is wanted.
        r.setEnabled(false);
    }
    wireFace(s, *v);
    std::vector<fw::Object*> scaled;
    // The scale movers go on the first five bones, or on fewer if the list is shorter, and on the
    // neck. Null entries are dropped in the loop below, which also covers a character without a
    // neck bone.
    for (int i = 0; i <= 4 && i < static_cast<int>(v->CharacterBones.size()); ++i)
        scaled.push_back(v->CharacterBones[i]);
    scaled.push_back(v->NeckBone);
    for (fw::Object* bone : scaled) {
        if (!bone) continue;
        auto& m = bone->addComponent<PlayerMoveController_Scale>();
        m.scaleController = s.ui.scaleJoystickArea;
        // All the movers read the same joystick area, so like the globe followers they start
        // disabled; if they were all on, one drag would reach every bone.
        m.setEnabled(false);
    }
}

// Controls' events to their handlers.
void bindControls(EditorScene& s, AnimationController& a, UIHandler& h) {
    // Most controls are used here without a null test, so the UI must be complete, apart from the
    // video group. The listeners hold a and h by reference, so both components must outlive the
    // controls. wireShell has to come first, as two of the calls below rely on fields it fills.
    EditorUI& ui = s.ui;
    // The new value is dropped, so the model has to read the time from the slider that
    // wireAnimation gave it. Press and release are reported separately, which lets the model tell
    // when a drag begins and ends.
    ui.timeSlider->onValueChanged.addListener([&a](float) { a.changeAnimationTime(); });
    ui.timeSlider->onPointerDownEvent.addListener([&a](const fw::PointerEvent&) { a.sliderDown(); });
    ui.timeSlider->onPointerUpEvent.addListener([&a](const fw::PointerEvent&) { a.sliderUp(); });
    // The argument is a signed step, not a target position: minusTen passes -10.
    ui.plusOne->onClick.addListener([&a] { a.jumpToKeyframe(1); });
    ui.minusOne->onClick.addListener([&a] { a.jumpToKeyframe(-1); });
    ui.plusTen->onClick.addListener([&a] { a.jumpToKeyframe(10); });
    ui.minusTen->onClick.addListener([&a] { a.jumpToKeyframe(-10); });
    ui.playButton->onClick.addListener([&a] { a.PlayAnim(); });
    // The toggle's new state is not passed on; the model reads it from the button it was wired to.
    // The camera record toggle works the same way.
    ui.recordButton->onValueChanged.addListener([&a](bool) { a.recordChange(); });
    ui.recordCamButton->onValueChanged.addListener([&a](bool) { a.recordChangeCam(); });
    // Saving under a name is split between two components: the shell opens and cancels the naming,
    // in saveAnimation and cancelNaming further down, while confirming goes straight to the
    // animation model.
    ui.saveNameConfirm->onClick.addListener([&a] { a.addAnimation(); });

    ui.menuButton->onClick.addListener([&h] { h.openMenu(); });
    ui.moreButton->onClick.addListener([&h] { h.More(); });
    ui.saveLoadButton->onClick.addListener([&h] { h.saveLoadFunction(); });
    ui.infoButton->onClick.addListener([&h] { h.infoFunction(); });
    h.bindCameraControls();    // mode toggles, camera button, the locked face and camera record controls
    h.bindKeyframeControls();  // Keys, the arrows, the delete toggle and the clear buttons
    ui.okButton->onClick.addListener([&h] { h.RotScaleOK(); });
    ui.shadowsButton->onClick.addListener([&h] { h.shadows(); });
    ui.resetButton->onClick.addListener([&h] { h.ResetCharacter(); });
    // Holding and clicking are separate: StartAnimation runs when the button goes down and
    // StopAnimation when it comes up, while ResetCharacter hangs on the click.
    ui.resetButton->pointerDownTrigger.addListener([&h](const fw::PointerEvent&) { h.StartAnimation(); });
    ui.resetButton->pointerUpTrigger.addListener([&h](const fw::PointerEvent&) { h.StopAnimation(); });
    ui.characterMenuButton->onClick.addListener([&h] { h.openCharacterMenu(); });
    ui.saveNewButton->onClick.addListener([&h] { h.saveAnimation(); });
    ui.saveNameCancel->onClick.addListener([&h] { h.cancelNaming(); });
    // The index is captured by value, so each delete button keeps its own row number: the third
    // button always asks for row 2.
    for (size_t i = 0; i < ui.animationRowDeletes.size(); ++i)
        ui.animationRowDeletes[i]->onClick.addListener([&h, i] { h.deleteAnimation(static_cast<int>(i)); });
    // The video panel stands for the whole group: without it none of these buttons is touched, so
    // they may be null as well. With it, each one used in this block must exist.
    if (ui.videoPanel) {
        ui.videoButton->onClick.addListener([&h] { h.openVideoPanel(); });
        ui.createVideoButton->onClick.addListener([&h] { h.SaveAsVideoButton(); });
        ui.myVideosButton->onClick.addListener([&h] { h.buttonMyVideos(); });
        ui.myVideosClose->onClick.addListener([&h] { h.closeMyVideos(); });
        ui.resolutionClose->onClick.addListener([&h] { h.closeResolutionPanel(); });
        // The text is the only thing that tells the handler which size was chosen, so these four
        // strings must match what checkForSaveBeforeVideo expects, including "3/4", which is
        // written differently from the others.
        ui.quarterButton->onClick.addListener([&h] { h.checkForSaveBeforeVideo("Quarter"); });
        ui.halfButton->onClick.addListener([&h] { h.checkForSaveBeforeVideo("Half"); });
        ui.threeQuartersButton->onClick.addListener([&h] { h.checkForSaveBeforeVideo("3/4"); });
        ui.fullButton->onClick.addListener([&h] { h.checkForSaveBeforeVideo("Full"); });
        ui.videoNameConfirm->onClick.addListener([&h] { h.addVideo(); });
        for (size_t i = 0; i < ui.videoRowDeletes.size(); ++i)
            ui.videoRowDeletes[i]->onClick.addListener([&h, i] { h.deleteVideo(static_cast<int>(i)); });
    }
    ui.infoClose->onClick.addListener([&h] { h.infoFunction(); });
    ui.faceButton->onClick.addListener([&h] { h.faceFunction(); });
    // The eye controls: a follow toggle's change and the end of a joystick drag go through the
    // animation model to the eye controller of that side. A joystick held keeps the orbit camera
    // still, as every control does.
    ui.lEyeToggle->onValueChanged.addListener([&a](bool) { a.changedFollowToggle("Left"); });
    ui.rEyeToggle->onValueChanged.addListener([&a](bool) { a.changedFollowToggle("Right"); });
    for (auto [area, side] : {std::pair{ui.lEyeScrollRect, "Left"}, std::pair{ui.rEyeScrollRect, "Right"}}) {
        // The joystick area must carry a ScrollRect, as the result is used without a null test.
        auto* stick = area->getComponent<fw::ScrollRect>();
        stick->onBeginDragEvent.addListener([&h](const fw::PointerEvent&) { h.buttonNONONO(); });
        // The side is copied into the listener as its own string, because the loop's variable ends
        // with each pass. When the drag ends the eye's key is sent first and the orbit camera is
        // let go after it.
        stick->onEndDragEvent.addListener([&a, &h, side = std::string(side)](const fw::PointerEvent&) {
            a.eyeWriteKeySend(side);
            h.buttonJAJAJA();
        });
    }
    for (fw::Toggle* t : {ui.lEyeToggle, ui.rEyeToggle}) {
        t->pointerDownTrigger.addListener([&h](const fw::PointerEvent&) { h.buttonNONONO(); });
        t->pointerUpTrigger.addListener([&h](const fw::PointerEvent&) { h.buttonJAJAJA(); });
    }
    ui.infoLeft->onClick.addListener([&h] { h.infoPage("Left"); });
    ui.infoRight->onClick.addListener([&h] { h.infoPage("Right"); });
    ui.iOSPicButton->onClick.addListener([&h] { h.showiOSPic(); });
    ui.AndroidPicButton->onClick.addListener([&h] { h.showAndroidPic(); });
    ui.tutorialButton->onClick.addListener([&h] { h.youtubeDocumentation(); });

    // Every control that takes the pointer keeps the orbit camera still while it is held.
    for (fw::Selectable* c : ui.lockable) {
        // Press and release are bound as a pair: a control that got just the first would leave the
        // orbit camera held after the pointer is lifted. The eye toggles above and Undo and Redo
        // in wireHistory bind the same pair for themselves.
        c->pointerDownTrigger.addListener([&h](const fw::PointerEvent&) { h.buttonNONONO(); });
        c->pointerUpTrigger.addListener([&h](const fw::PointerEvent&) { h.buttonJAJAJA(); });
    }
}

// Undo and Redo ride on the shell's object; their lock is the frame-step buttons'.
void wireHistory(EditorScene& s, UIHandler& h) {
    // The component sits on the notice it controls, so the object is both its host and its target.
    s.ui.recordHint->addComponent<RecordHint>().notice = s.ui.recordHint;
    DesktopKeys& keys = s.uiHandler->addComponent<DesktopKeys>();
    keys.animationController = s.animationController;
    keys.playButton = s.ui.playButton;
    keys.plusTen = s.ui.plusTen;
    keys.minusTen = s.ui.minusTen;
    keys.plusOne = s.ui.plusOne;
    keys.minusOne = s.ui.minusOne;
    keys.infoButton = s.ui.infoButton;
    keys.menuButton = s.ui.menuButton;
    keys.menuPanel = s.ui.menuPanel;
    keys.okButton = s.ui.okButton;
    keys.uiHandler = s.uiHandler;
    keys.saveLoadButton = s.ui.saveLoadButton;
    keys.saveNewButton = s.ui.saveNewButton;
    keys.saveLoadPanel = s.ui.saveLoadPanel;
    // Each panel is paired with the button that toggles it, so keys can close a panel through the
    // same handler as a click. The video panel may be null, as bindControls allows for it, so
    // whoever reads the list must cope with an empty first member.
    keys.panels = {{s.ui.infoPanel, s.ui.infoButton},       {s.ui.saveLoadPanel, s.ui.saveLoadButton},
                   {s.ui.cameraPanel, s.ui.cameraButton},   {s.ui.keys.panel, s.ui.keyframesButton},
                   {s.ui.micPanel, s.ui.micButton},         {s.ui.delayPanel, s.ui.delayButton},
                   {s.ui.effectsPanel, s.ui.effectsButton}, {s.ui.videoPanel, s.ui.videoButton},
                   {s.ui.facePanel, s.ui.faceButton}};
    // The three views in which a name is typed, for an animation, a recording and a video.
    keys.namingViews = {s.ui.saveLoadNamePanel, s.ui.namePanel, s.ui.videoNamingPanel};
    TimelineTicks& ticks = s.ui.timelineTicks->object().addComponent<TimelineTicks>();
    ticks.strip = s.ui.timelineTicks;
    ticks.timeSlider = s.ui.timeSlider;
    ticks.animationController = s.animationController;
    // The entries are the camera objects, not the components; wirePicking has already put a
    // ClickController on both of them.
    ticks.clickControllers = {s.orbitCamera, s.freeMoveCamera};
    ticks.uiHandler = s.uiHandler;
    ticks.freeMoveRig = s.freeMoveRig;
    ticks.recordCamButton = s.ui.recordCamButton;
    HistoryControls& hc = s.uiHandler->addComponent<HistoryControls>();
    hc.animationController = s.animationController;
    hc.undoButton = s.ui.undoButton;
    hc.redoButton = s.ui.redoButton;
    hc.frameStep = s.ui.plusOne;
    hc.Sounds = s.sounds;
    // The listeners hold hc by reference, so the component must stay in place for as long as the
    // two buttons can fire.
    s.ui.undoButton->onClick.addListener([&hc] { hc.undo(); });
    s.ui.redoButton->onClick.addListener([&hc] { hc.redo(); });
    // Like every control, a press on them keeps the orbit camera still.
    for (fw::Button* c : {s.ui.undoButton, s.ui.redoButton}) {
        c->pointerDownTrigger.addListener([&h](const fw::PointerEvent&) { h.buttonNONONO(); });
        c->pointerUpTrigger.addListener([&h](const fw::PointerEvent&) { h.buttonJAJAJA(); });
    }
}

}  // namespace

// Wires a scene whose objects and UI are already built. Call it once: it adds components and
// listeners without looking for earlier ones, so a second call would make every click act twice.
// The two main components come first because the other steps take references to them, and their
// fields are filled before bindControls uses them. The characters and cameras are set up in
// between, and history, voice and effects follow.
void wireEditor(EditorScene& s) {
    AnimationController& a = s.animationController->addComponent<AnimationController>();
    UIHandler& h = s.uiHandler->addComponent<UIHandler>();
    wireAnimation(s, a);
    wireShell(s, h);
    wirePicking(s, *s.orbitCamera);
    wirePicking(s, *s.freeMoveCamera);
    wireGlobe(s, *s.globe);
    wireGlobe(s, *s.jawGlobe);
    // Every character is wired, not just the one that will be kept, so whichever is chosen is
    // ready. The list must hold no null entries.
    for (fw::Object* c : s.characters) wireCharacter(s, *c);
    // The free-move rig bumps into the character's body, not into its controller handles.
    if (auto* body = s.freeMoveRig->getComponent<fw::KinematicBody>())
        body->collisionMask = fw::layerBit(fw::kIgnoreRaycastLayer);
    bindControls(s, a, h);
    wireHistory(s, h);
    wireVoice(s, h);
    wireEffects(s, h);
}

}  // namespace vantrel::scenes
