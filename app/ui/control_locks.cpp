// Control locking: the lock and unlock sets of the panels, the rotation/scale mode, playback
// and face mode, and the rule that ties them together. Several of them can be going on at once
// (the menu opened in rotation/scale mode, OK pressed during playback), so whatever ends unlocks
// its own set minus what the others still keep locked; it never unlocks more than its set.
#include <algorithm>
#include <cstdint>

#include "app/animation/animation_controller.h"
#include "app/cameras/orbit_follow_cam.h"
#include "app/rig/click_controller.h"
#include "app/ui/ui_handler.h"
#include "framework/gui/controls.h"
#include "framework/gui/transition.h"

namespace vantrel {
namespace {

// The lockable controls, as bits of a set.
enum Control : unsigned {
    // Each enumerator's value is its bit position: Reset is bit 0, PlusTen bit 3, RecordCam bit
    // 19. A new control goes before kControlCount and also needs a case in Controls::operator(),
    // or list() gets null for it and it is never locked.
    Reset,
    Menu,
    Keys,
    PlusTen,
    MinusTen,
    PlusOne,
    MinusOne,
    Play,
    More,
    Mic,
    Camera,
    Info,
    Face,
    Delay,
    Video,
    SaveLoad,
    Effects,
    Slider,
    Record,
    RecordCam,
    kControlCount
};
using Set = std::uint32_t;
// A bit index of 32 or more would shift past the end of Set, so the build stops here before that
// can happen. There are 20 controls now.
static_assert(kControlCount <= 32);

// Folds the given controls into one mask: of(PlusTen, MinusTen) is 1<<3 | 1<<4 = 24. At least one
// argument is needed, since a fold over | has no value for an empty pack.
template <class... C>
constexpr Set of(C... c) {
    return ((Set{1} << c) | ...);
}
constexpr Set kSteps = of(PlusTen, MinusTen, PlusOne, MinusOne);

// One locker's row. The lock set is the same for both rigs, while the unlock sets may be smaller:
// a control that is locked here but missing from the rig's unlock set stays locked when the locker
// ends.
struct LockRow {
    Set lock;             // locked while it lasts
    Set orbitUnlock;      // unlocked when it ends with the orbit rig active
    Set freeUnlock;       // ... with the free-move rig active
    bool cameraAndVideo;  // then Camera and Video, unless face mode is on
};

// In the free-move sets the Face button stays locked; Camera record is unlocked only there.
// Only playback locks the Menu button.
const LockRow& row(UIHandler::Locker who) {
    using L = UIHandler::Locker;
    // Camera and Video are missing from both unlock sets because cameraAndVideo adds them back
    // when face mode is off. Reset is not in the row at all, so the menu leaves it as it found it.
    static const LockRow menu{
        kSteps | of(Keys, Effects, Play, More, Mic, Camera, Info, Face, Delay, Video, SaveLoad, Slider,
                    Record, RecordCam),
        kSteps | of(Keys, Effects, Play, More, Mic, Info, Face, Delay, SaveLoad, Slider, Record),
        kSteps | of(Keys, Effects, Play, More, Mic, Info, Delay, SaveLoad, Slider, Record, RecordCam), true};
    // Video also stands in the free-move unlock set, whatever faceModeOff() says. While the Face
    // locker is active, unlockControls() still holds it back, because the Face row locks it.
    static const LockRow info{
        kSteps | of(Reset, Effects, Play, Delay, More, Mic, Video, Camera, Face, Keys, SaveLoad, Slider,
                    Record, RecordCam),
        kSteps | of(Reset, Effects, Play, More, Mic, Delay, Face, Keys, SaveLoad, Slider, Record),
        kSteps | of(Reset, Effects, Play, More, Mic, Video, Delay, Keys, SaveLoad, Slider, Record, RecordCam),
        true};
    // The save/load and camera panels unlock Camera and Video in their own sets.
    static const LockRow saveLoad{
        kSteps | of(Reset, Effects, Play, More, Mic, Video, Info, Face, Delay, Keys, Camera, Slider, Record,
                    RecordCam),
        kSteps | of(Reset, Play, Effects, More, Mic, Video, Info, Face, Delay, Keys, Camera, Slider, Record),
        kSteps |
            of(Reset, Play, Effects, More, Mic, Video, Info, Delay, Keys, Camera, Slider, Record, RecordCam),
        false};
    // Video comes back from both unlock sets without asking for face mode, but requiredLocks()
    // keeps it locked while the Face locker is active; the exemption there covers the save/load
    // panel alone.
    static const LockRow camera{kSteps | of(Reset, Effects, Play, More, Mic, Video, Info, Face, Delay, Keys,
                                            SaveLoad, Slider, Record, RecordCam),
                                kSteps | of(Reset, Play, Effects, More, Mic, Video, Info, Face, Delay, Keys,
                                            SaveLoad, Slider, Record),
                                kSteps | of(Reset, Play, Effects, More, Mic, Video, Info, Delay, Keys,
                                            SaveLoad, Slider, Record, RecordCam),
                                false};
    // The keyframe panel's own button closes it, so it stays usable.
    static const LockRow keyframes{
        kSteps | of(Reset, Effects, Play, More, Mic, Camera, Info, Face, Delay, Video, SaveLoad, Slider,
                    Record, RecordCam),
        kSteps | of(Reset, Effects, Play, More, Mic, Info, Face, Delay, SaveLoad, Slider, Record),
        kSteps | of(Reset, Effects, Play, More, Mic, Info, Delay, Video, SaveLoad, Slider, Record, RecordCam),
        true};
    // The mode's own controls (ClickController's list); the Face button stays usable.
    static constexpr Set kRotScale =
        kSteps | of(Record, Play, Reset, Slider, Keys, Video, More, Mic, Camera, Delay, Info);
    // One set serves as lock and both unlocks, so the rig in use makes no difference to what the
    // mode gives back. Effects, SaveLoad and RecordCam are outside it and are not touched.
    static const LockRow rotScale{kRotScale, kRotScale, kRotScale, false};
    // Play is left out, so playback can be stopped with its own button. Reset, Record and
    // RecordCam are left out too and keep whatever state they had.
    static const LockRow playback{
        kSteps | of(Keys, Menu, Effects, More, Mic, Camera, Info, Face, Delay, Video, SaveLoad, Slider),
        kSteps | of(Keys, Menu, Effects, More, Mic, Info, Face, Delay, SaveLoad, Slider),
        kSteps | of(Keys, Menu, Effects, More, Mic, Info, Delay, SaveLoad, Slider), true};
    // Face mode takes just these two buttons. This row also makes the other lockers' endings leave
    // them locked while face mode lasts, through requiredLocks().
    static const LockRow face{of(Camera, Video), of(Camera, Video), of(Camera, Video), false};
    // The microphone button closes its own panel; the delay button its own.
    static const LockRow mic{
        kSteps | of(Reset, Play, Effects, More, Video, Camera, Info, Face, Delay, Keys, SaveLoad, Slider,
                    Record, RecordCam),
        kSteps | of(Reset, Effects, Play, More, Info, Face, Delay, Keys, SaveLoad, Slider, Record),
        kSteps |
            of(Reset, Effects, Play, More, Video, Info, Delay, Keys, SaveLoad, Slider, Record, RecordCam),
        true};
    static const LockRow delay{
        kSteps | of(Reset, Effects, Play, More, Mic, Video, Camera, Info, Face, Keys, SaveLoad, Slider,
                    Record, RecordCam),
        kSteps | of(Reset, Effects, Play, More, Mic, Info, Face, Keys, SaveLoad, Slider, Record),
        kSteps | of(Reset, Effects, Play, More, Mic, Video, Info, Keys, SaveLoad, Slider, Record, RecordCam),
        true};
    static const LockRow effects{
        kSteps | of(Reset, SaveLoad, Info, Play, Delay, More, Mic, Video, Camera, Face, Keys, Slider, Record,
                    RecordCam),
        kSteps | of(Reset, Keys, Play, More, Mic, Info, Face, Delay, SaveLoad, Slider, Record),
        kSteps | of(Reset, Keys, Play, More, Mic, Info, Delay, Video, SaveLoad, Slider, Record, RecordCam),
        true};
    // The video button itself stays usable: it closes the panel. Camera comes back with face
    // mode off (the video button is not in the set).
    static const LockRow video{
        kSteps | of(Reset, Effects, Play, More, Mic, Camera, Info, Face, Delay, Keys, SaveLoad, Slider,
                    Record, RecordCam),
        kSteps | of(Reset, Effects, Play, More, Mic, Info, Face, Delay, Keys, SaveLoad, Slider, Record),
        kSteps | of(Reset, Effects, Play, More, Mic, Info, Delay, Keys, SaveLoad, Slider, Record, RecordCam),
        true};
    // The rows are function-local statics, built once on the first call, so the returned reference
    // stays valid.
    switch (who) {
        case L::Menu:
            return menu;
        case L::Info:
            return info;
        case L::SaveLoad:
            return saveLoad;
        case L::Camera:
            return camera;
        case L::Keyframes:
            return keyframes;
        case L::RotScale:
            return rotScale;
        case L::Playback:
            return playback;
        case L::Face:
            return face;
        case L::Mic:
            return mic;
        case L::Delay:
            return delay;
        case L::Effects:
            return effects;
        case L::Video:
            return video;
    }
    // Reached only by a value outside the cases above; it gets the smallest row, two controls.
    return face;
}

// requiredLocks() walks this list. A new locker has to be added here as well as in row() and
// lockerActive(), or the controls it holds are unlocked as soon as another locker ends.
constexpr UIHandler::Locker kLockers[] = {
    UIHandler::Locker::Menu,     UIHandler::Locker::Info,      UIHandler::Locker::SaveLoad,
    UIHandler::Locker::Camera,   UIHandler::Locker::Keyframes, UIHandler::Locker::RotScale,
    UIHandler::Locker::Playback, UIHandler::Locker::Face,      UIHandler::Locker::Mic,
    UIHandler::Locker::Delay,    UIHandler::Locker::Effects,   UIHandler::Locker::Video};
// The lockers that are panels: kLockers without RotScale, Playback and Face. While one of them
// other than the closing one is open, restoreInput() gives nothing back.
constexpr UIHandler::Locker kPanels[] = {
    UIHandler::Locker::Menu,   UIHandler::Locker::Info,      UIHandler::Locker::SaveLoad,
    UIHandler::Locker::Camera, UIHandler::Locker::Keyframes, UIHandler::Locker::Mic,
    UIHandler::Locker::Delay,  UIHandler::Locker::Effects,   UIHandler::Locker::Video};

}  // namespace

// Works on the second transition in the handle's hierarchy (index 1) and takes its shorter end as
// the hidden one, whichever way it was set up. With from (1,1,1) and to (0,0,0), hiddenIsB is
// true, so hiding wants the heading toward B and showing wants it toward A. play() is called only
// when the current heading is the wrong one, so asking twice for the same state does not start it
// again.
void handleToward(fw::Object* handle, bool hidden) {
    fw::Transition* t = hierarchyTransition(handle, 1);
    if (!t) return;
    bool hiddenIsB = glm::length(t->to) < glm::length(t->from);
    if (t->headingToB() != (hidden == hiddenIsB)) t->play();
}

// Counts the transitions of the object and its children together, from zero. A null object or an
// index past the end gives null, which callers must check.
fw::Transition* hierarchyTransition(fw::Object* object, size_t n) {
    if (!object) return nullptr;
    auto all = object->getComponentsInChildren<fw::Transition>();
    return n < all.size() ? all[n] : nullptr;
}

namespace {

// Turns control bits into the widgets of one UIHandler. It holds a reference, so it is made for a
// single call and must not outlive the handler.
struct Controls {
    const UIHandler& ui;
    // Reset and Keys are stored as objects rather than widgets, so their Button is looked up on
    // each use; a missing object or component gives null.
    fw::Button* button(fw::Object* o) const { return o ? o->getComponent<fw::Button>() : nullptr; }
    fw::Selectable* operator()(unsigned c) const {
        switch (static_cast<Control>(c)) {
            case Reset:
                return button(ui.ResetButton);
            case Menu:
                return ui.menuButton;
            case Keys:
                return button(ui.keyframesButton);
            case PlusTen:
                return ui.plusTen;
            case MinusTen:
                return ui.minusTen;
            case PlusOne:
                return ui.plusOne;
            case MinusOne:
                return ui.minusOne;
            case Play:
                return ui.playButton;
            case More:
                return ui.moreButton;
            case Mic:
                return ui.MicButton;
            case Camera:
                return ui.CameraButton;
            case Info:
                return ui.InfoButton;
            case Face:
                return ui.FaceButton;
            case Delay:
                return ui.delayButton;
            case Video:
                return ui.videoButton;
            case SaveLoad:
                return ui.saveLoadButton;
            case Effects:
                return ui.effectsButton;
            case Slider:
                return ui.timeSlider;
            case Record:
                return ui.recordButton;
            case RecordCam:
                return ui.recordCamButton;
            case kControlCount:
                break;
        }
        return nullptr;
    }
    // Buttons, then the slider, then the toggles (the enum's order).
    std::vector<fw::Selectable*> list(Set set) const {
        std::vector<fw::Selectable*> out;
        // Controls the scene does not have are dropped here, so the result holds no nulls and may
        // be shorter than the set. The set 24 gives plusTen, then minusTen.
        for (unsigned c = 0; c < kControlCount; ++c)
            if (set & (Set{1} << c))
                if (fw::Selectable* s = (*this)(c)) out.push_back(s);
        return out;
    }
};

ClickController* clickOn(fw::Object* camera) {
    return camera ? camera->getComponent<ClickController>() : nullptr;
}

}  // namespace

// Tells whether a locker is going on right now. Panels answer from their opened flags;
// rotation/scale mode, playback and face mode are worked out from the objects that run them, so
// there is no second copy of that state to keep in step.
bool UIHandler::lockerActive(Locker who) const {
    switch (who) {
        case Locker::Menu:
            return menuPanelOpened;
        case Locker::Info:
            return infoPanelOpened;
        case Locker::SaveLoad:
            return saveLoadPanelOpened;
        case Locker::Camera:
            return cameraPanelOpened;
        case Locker::Keyframes:
            return keyframePanelOpened;
        case Locker::Mic:
            return micPanelOpened;
        case Locker::Delay:
            return delayPanelOpened;
        case Locker::Effects:
            return effectsPanelOpened;
        case Locker::RotScale:
            // The mode can belong to either camera, so both are asked; one that is null or has no
            // ClickController counts as not in the mode.
            for (fw::Object* cam : {mainCamera, freeMoveCam})
                if (ClickController* c = clickOn(cam); c && c->didEnterIntoRotScaleMode) return true;
            return false;
        case Locker::Playback: {
            auto* a =
                animationController ? animationController->getComponent<AnimationController>() : nullptr;
            // Playback counts as going on while isPlayed is false, and also while a start is still
            // under way. Mind the sense of the flag when changing this.
            return a && (!a->isPlayed || a->playStarting());
        }
        case Locker::Video:
            return videoLocksHeld;
        case Locker::Face: {
            // Face mode moves the orbit rig's target off the hips (a scene without either has none).
            OrbitFollowCam* orbit = orbitOf(cameraRig);
            fw::Object* hips = variables && !variables->IKControllersBody.empty()
                                   ? variables->IKControllersBody[0]
                                   : nullptr;
            // A null target does not count as face mode; only a target that is set and is not the
            // first body controller does.
            return orbit && hips && orbit->target && orbit->target != &hips->transform();
        }
    }
    return false;
}

// Collects the controls that the lockers still active, apart from the ending one, need locked.
// Since the ending one is skipped by name, the caller may clear its opened flag before or after
// this call.
std::vector<fw::Selectable*> UIHandler::requiredLocks(Locker ending) const {
    Set kept = 0;
    for (Locker l : kLockers) {
        // The save/load panel gives Camera and Video back on closing even in face mode.
        if (l == Locker::Face && ending == Locker::SaveLoad) continue;
        // If rotation/scale mode ends during playback, the playback row is kept. Of the mode's own
        // set, just Record, Play and Reset are then outside it and can be unlocked.
        if (l != ending && lockerActive(l)) kept |= row(l).lock;
    }
    return Controls{*this}.list(kept);
}

// Locks without looking at the other lockers: locking a control that is already locked changes
// nothing. The overlap is sorted out when one of them ends.
void UIHandler::lockFor(Locker who) {
    for (fw::Selectable* s : Controls{*this}.list(row(who).lock)) s->setInteractable(false);
}

// Builds the set to give back from the rigs active at the end, not from those active when the
// locks were taken, so a rig switched in between is allowed for. If both report active, their sets
// are joined.
void UIHandler::unlockFor(Locker who) {
    const LockRow& r = row(who);
    Set set = 0;
    if (orbitActive()) set |= r.orbitUnlock;
    if (freeMoveActive()) set |= r.freeUnlock;
    // The video panel never locked its own button, so its ending adds Camera alone.
    if (r.cameraAndVideo && faceModeOff()) set |= who == Locker::Video ? of(Camera) : of(Camera, Video);
    unlockControls(who, Controls{*this}.list(set));
}

// Enables the given controls except those another locker still needs, compared by widget pointer.
// Null entries in the list are skipped.
void UIHandler::unlockControls(Locker who, const std::vector<fw::Selectable*>& controls) {
    std::vector<fw::Selectable*> kept = requiredLocks(who);
    for (fw::Selectable* s : controls)
        if (s && std::find(kept.begin(), kept.end(), s) == kept.end()) s->setInteractable(true);
}

// Tells whether something other than the ending locker still holds the orbit camera's input.
// Playback and Face are left out on purpose: neither counts as holding it.
bool UIHandler::inputHeld(Locker ending) const {
    for (Locker l : {Locker::Menu, Locker::Info, Locker::SaveLoad, Locker::Camera, Locker::Keyframes,
                     Locker::Mic, Locker::Delay, Locker::Effects, Locker::RotScale, Locker::Video})
        if (l != ending && lockerActive(l)) return true;
    return false;
}

void UIHandler::restoreInput(Locker closing, bool upDownHorizontal) {
    for (Locker p : kPanels)
        if (p != closing && lockerActive(p)) return;
    joystickUnlock(upDownHorizontal);
    // No other panel is open at this point, so only rotation/scale mode can stop here. The
    // joystick is then already back while the orbit camera stays off until the mode ends.
    if (inputHeld(closing)) return;
    if (OrbitFollowCam* orbit = orbitOf(cameraRig)) orbit->setAllowed(true, true);
}

void UIHandler::hideBodyHandles() {
    if (!variables) return;
    for (fw::Object* h : variables->IKControllerMeshesBody) handleToward(h, true);
}

// Shows the handles again unless another of these five lockers is active. The menu, info,
// keyframe, delay and effects panels are not asked, so an open one does not keep the handles
// hidden.
void UIHandler::showBodyHandles(Locker closing) {
    if (!variables) return;
    for (Locker p : {Locker::SaveLoad, Locker::Camera, Locker::Mic, Locker::Face, Locker::Video})
        if (p != closing && lockerActive(p)) return;
    // In the mode only the held controller shows (the mode shows the rest again on OK).
    ClickController* mode = nullptr;
    // A mode with justOneTime set does not count here. If both cameras qualify, the later one,
    // freeMoveCam, is used.
    for (fw::Object* cam : {mainCamera, freeMoveCam})
        if (ClickController* c = clickOn(cam); c && c->didEnterIntoRotScaleMode && !c->justOneTime) mode = c;
    const auto& handles = variables->IKControllerMeshesBody;
    for (size_t i = 0; i < handles.size(); ++i) {
        // activeBool runs parallel to the handles but may be shorter; an index past its end counts
        // as not held. With activeBool {false, true} and three handles, handle 1 shows and 0 and 2
        // hide. Without a mode, all of them show.
        bool held = mode && i < mode->activeBool.size() && mode->activeBool[i];
        handleToward(handles[i], mode && !held);
    }
}

}  // namespace vantrel
