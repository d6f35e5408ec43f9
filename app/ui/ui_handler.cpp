// The editor shell's shared operations: locking and unlocking controls, playing transitions and
// UI sounds, the playback lock, and the OK button of rotation/scale mode.
#include "app/ui/ui_handler.h"

#include "app/cameras/orbit_follow_cam.h"
#include "app/rig/click_controller.h"
#include "app/ui/desktop_keys.h"
#include "framework/audio/audio_source.h"
#include "framework/core/log.h"
#include "framework/core/paths.h"
#include "framework/gui/controls.h"
#include "framework/gui/gui.h"
#include "framework/gui/transition.h"
#include "framework/media/mp4_recorder.h"
#include "framework/scene/engine.h"

namespace vantrel {

// `which` counts only transitions that are not fades, so a fade between two others does not shift
// their numbers. A negative or too large number plays nothing.
void playTransition(fw::Object* object, int which) {
    if (!object) return;
    for (fw::Transition* t : object->getComponents<fw::Transition>()) {
        if (t->kind == fw::TransitionKind::Fade) continue;
        // Tested before it is lowered: with `which` at 1 the first match is passed over and the
        // second plays.
        if (which-- == 0) {
            t->play();
            return;
        }
    }
}

// Only the first fade plays, even if the object has several.
void playFade(fw::Object* object) {
    if (!object) return;
    for (fw::Transition* t : object->getComponents<fw::Transition>()) {
        if (t->kind == fw::TransitionKind::Fade) {
            t->play();
            return;
        }
    }
}

// An index outside the list is ignored, so an object with fewer sources just stays silent.
void playUISound(fw::Object* sounds, int index) {
    if (!sounds || index < 0) return;
    auto sources = sounds->getComponents<fw::AudioSource>();
    if (index < static_cast<int>(sources.size())) sources[static_cast<size_t>(index)]->play();
}

// Defined here rather than in the header, which only declares Mp4Recorder: destroying the
// unique_ptr that holds one needs the full type.
UIHandler::UIHandler() = default;
UIHandler::~UIHandler() = default;

void UIHandler::awake() {
    bindShellMethods();
    bindFaceMethods();
    installVideo();
    creationStep();
}

void UIHandler::start() {
    firstFrame();
    createRecordingList();
}

void UIHandler::onDestroy() {
    dropShellListeners();
    if (composeHook_) engine().removeHook(composeHook_);
    // Zero stands for no hook, so a second call would not remove it again.
    composeHook_ = 0;
}

void UIHandler::playSound(int index) const {
    playUISound(Sounds, index);
}

// Only the sign of n matters: a tick 30 frames ahead asks the same plusOne button as a single
// step, and 0 counts as forward.
bool UIHandler::frameStepUsable(int n) const {
    // A rendering moves the timeline itself, one frame per captured frame.
    if (mediaRecorder) return false;
    const fw::Button* step = n >= 0 ? plusOne : minusOne;
    // Locking the step buttons therefore also stops clicks on the timeline's ticks.
    if (!step || !step->interactable() || !step->object().activeInHierarchy()) return false;
    // A field left focused in a view that has closed holds no keys: only a visible one does.
    return !fw::gui::system().modalShown() && !textFieldTakesKeys();
}

// Null entries are skipped. No count of locks is kept: one showShit() undoes any number of calls
// to this for the same control.
void UIHandler::hideShit(const std::vector<fw::Button*>& buttons, const std::vector<fw::Slider*>& sliders,
                         const std::vector<fw::Toggle*>& toggles) {
    for (fw::Button* b : buttons)
        if (b) b->setInteractable(false);
    for (fw::Slider* s : sliders)
        if (s) s->setInteractable(false);
    for (fw::Toggle* t : toggles)
        if (t) t->setInteractable(false);
}

// Does not ask whether something else still needs a control locked; where that matters, use
// unlockFor() or unlockControls().
void UIHandler::showShit(const std::vector<fw::Button*>& buttons, const std::vector<fw::Slider*>& sliders,
                         const std::vector<fw::Toggle*>& toggles) {
    for (fw::Button* b : buttons)
        if (b) b->setInteractable(true);
    for (fw::Slider* s : sliders)
        if (s) s->setInteractable(true);
    for (fw::Toggle* t : toggles)
        if (t) t->setInteractable(true);
}

// Plays the first transition that is not a fade on each object; null entries are passed over by
// playTransition().
void UIHandler::TransitionBegin(const std::vector<fw::Object*>& objects) {
    for (fw::Object* o : objects) playTransition(o);
}

void UIHandler::FadeBegin(const std::vector<fw::Object*>& objects) {
    for (fw::Object* o : objects) playFade(o);
}

fw::Button* UIHandler::resetButton() const {
    return ResetButton ? ResetButton->getComponent<fw::Button>() : nullptr;
}

fw::Button* UIHandler::keyframesButtonControl() const {
    return keyframesButton ? keyframesButton->getComponent<fw::Button>() : nullptr;
}

bool UIHandler::orbitActive() const {
    return cameraRig && cameraRig->activeInHierarchy();
}

// Asks the camera's parent, not the camera, so a camera switched off by itself does not change the
// answer. Without a parent the mode counts as inactive.
bool UIHandler::freeMoveActive() const {
    fw::Transform* parent = freeMoveCam ? freeMoveCam->transform().parent() : nullptr;
    return parent && parent->object().activeInHierarchy();
}

// Face mode is off while the orbit camera follows the first body controller. False is also the
// answer when the rig, the variables or that controller is missing, so it does not prove that face
// mode is on.
bool UIHandler::faceModeOff() const {
    OrbitFollowCam* orbit = orbitOf(cameraRig);
    if (!orbit || !variables || variables->IKControllersBody.empty() || !variables->IKControllersBody[0])
        return false;
    return orbit->target == &variables->IKControllersBody[0]->transform();
}

void UIHandler::hideforPlay() {
    lockFor(Locker::Playback);
}

// Goes through unlockFor() rather than showShit(), so controls that an open panel or another mode
// still holds stay locked.
void UIHandler::showforPlay() {
    unlockFor(Locker::Playback);
}

// An active camera without a ClickController is passed over.
void UIHandler::RotScaleOK() {
    // Only the active camera's controller is in the mode; the inactive one has nothing held.
    for (fw::Object* cam : {freeMoveCam, mainCamera})
        if (cam && cam->activeInHierarchy())
            if (auto* click = cam->getComponent<ClickController>()) click->OK();
}

}  // namespace vantrel
