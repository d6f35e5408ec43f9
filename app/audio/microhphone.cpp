/*
 * Takes one microphone recording from the permission request to a saved wav file. A button press
 * starts a routine that waits for permission and fills the device list; a row tap then starts the
 * microphone, and the resulting clip is kept in `aud`. While `startedMic` is set, update() polls
 * the device, and the first poll that finds it stopped passes control to endOfRecording(), which
 * opens the naming view. addRecording() checks the name and writeTake() reads the clip back from
 * `aud`, so the take must stay there until it is saved. Dialog actions that touch the component
 * check `alive_` first.
 */
#include "app/audio/microhphone.h"

#include "app/animation/animation_controller.h"
#include "app/ui/ui_handler.h"
#include "framework/audio/audio_source.h"
#include "framework/audio/microphone.h"
#include "framework/audio/permission.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/core/paths.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/graphic.h"
#include "framework/gui/rect_transform.h"
#include "framework/gui/transition.h"
#include "framework/media/wav.h"

namespace vantrel {
namespace {

constexpr int kTakeSeconds = 10;
// Used when a device reports a maximum rate of 0, because update() divides by the rate.
constexpr int kDefaultRate = 44100;
constexpr size_t kMaxDeviceRows = 10;

::vantrel::UIHandler* shellOf(fw::Object* o) {
    return o ? o->getComponent<UIHandler>() : nullptr;
}

// The record dot of "Record New": the second image of the button's hierarchy.
fw::Image* recordDot(fw::Button* b) {
    if (!b) return nullptr;
    auto images = b->object().getComponentsInChildren<fw::Image>(true);
    return images.size() > 1 ? images[1] : nullptr;
}

// Null passes through from recordDot(), so callers can chain the two and test only the result.
fw::Transition* blinkOf(fw::Image* dot) {
    if (!dot) return nullptr;
    for (fw::Transition* t : dot->object().getComponents<fw::Transition>())
        if (t->kind == fw::TransitionKind::Fade) return t;
    return nullptr;
}

fw::Text* labelOf(fw::Button* b) {
    return b ? b->object().getComponentInChildren<fw::Text>(true) : nullptr;
}

void setInteractable(fw::Selectable* s, bool on) {
    if (s) s->setInteractable(on);
}

std::shared_ptr<fw::Dialog> okDialog(const char* title, const char* message) {
    auto d = fw::dialogs().create(title, message);
    d->addButton("Ok", [] {});
    d->setDismissListener([] {});
    d->show();
    return d;
}

// Names that only ever mean a path rather than a file: refused without a word, as they always were.
bool pathLike(const std::string& n) {
    // Both separators are refused on every platform. An empty name gets past this test and is
    // caught by isUserFileName(), which does bring up a dialog.
    return n == "." || n == ".." || n.find('/') != std::string::npos || n.find('\\') != std::string::npos;
}

}  // namespace

void Microhphone::awake() {
    // A source assigned beforehand wins. The lookup may still find nothing, so later users of
    // `aud` test it again.
    if (!aud) aud = object().getComponent<fw::AudioSource>();
}

// The flag covers the time between this call and the destructor, when a dialog action can still
// lock its weak pointer.
void Microhphone::onDestroy() {
    *alive_ = false;
    if (startedMic) fw::Microphone::of(engine()).end(device_);
}

// ---- starting a take ----

void Microhphone::recordNewButton() {
    playUISound(Sounds, 3);
    startRoutine(checkAuthForMic());
}

fw::Routine Microhphone::checkAuthForMic() {
    fw::PermissionService& permissions = fw::PermissionService::of(engine());
    fw::Operation request = permissions.requestMicrophone();
    co_await request;
    ::vantrel::UIHandler* shell = shellOf(UIHandler);
    if (!permissions.microphoneGranted()) {
        auto d = okDialog("Can't access microphone.", "You can change this in the settings of your phone.");
        if (shell) shell->popup = d;
        co_return;
    }
    // The row of the tenth play button is shown: all ten rows are in use.
    fw::Button* lastPlay = recordingsListPlay.size() >= 10 ? recordingsListPlay[9] : nullptr;
    // The limit is read from the visible rows, not from the disk, so it relies on
    // createRecordingList() having set them.
    if (lastPlay && lastPlay->object().activeInHierarchy()) {
        auto d = okDialog("Can't record.", "Maximum 10 recordings allowed. Delete some and try again.");
        if (shell) shell->popup = d;
        co_return;
    }
    // Filled before the transitions so that the list opens with the current devices. The two views
    // swap as a pair here, in recordFromMic() and in closeDeviceList(); playing just one would
    // break the exchange.
    createMicList();
    playTransition(micPanel);
    playTransition(micList);
}

void Microhphone::createMicList() {
    // This snapshot gives a row tap its meaning: recordFromMic() looks the row index up in
    // `devices_`, so labels and names must come from the same fill.
    devices_ = fw::Microphone::of(engine()).devices();
    const size_t count = devices_.size();
    for (size_t i = 0; i < micListItems.size(); ++i) {
        // Devices come and go: rows past the count are hidden again.
        bool shown = i < count && i < kMaxDeviceRows;
        if (micListItems[i]) micListItems[i]->setActive(shown);
        if (shown && i < micListText.size() && micListText[i]) micListText[i]->text = devices_[i];
    }
    // Each device adds 40 to the height, up to 400: three devices give 120, twelve give 400.
    if (auto* rt = micListContent ? micListContent->getComponent<fw::RectTransform>() : nullptr)
        rt->setSizeDelta({0, count >= kMaxDeviceRows ? 400.0f : 40.0f * static_cast<float>(count)});
}

bool Microhphone::deviceListShown() const {
    // The comparison is exact, so a list still partway through its transition does not count as
    // shown.
    return micList && micList->transform().localScale() == fw::vec3(1);
}

void Microhphone::closeDeviceList() {
    playTransition(micList);
    playTransition(micPanel);
}

void Microhphone::recordFromMic(int index) {
    // The sign is tested before the cast, since a negative index would turn into a huge size_t. A
    // second tap during a take is refused here as well.
    if (startedMic || index < 0 || static_cast<size_t>(index) >= devices_.size()) {
        fw::logWarning("recordFromMic: no device " + std::to_string(index));
        return;
    }
    MicNumber = index;
    // The views swap back before the microphone is tried, so a failed start leaves the user on the
    // recordings view.
    playTransition(micPanel);
    playTransition(micList);
    setInteractable(MicButton, false);

    fw::Microphone& mic = fw::Microphone::of(engine());
    const std::string& name = devices_[static_cast<size_t>(index)];
    maxFreq = mic.maxFrequency(name);
    if (maxFreq == 0) maxFreq = kDefaultRate;
    fw::AudioClipPtr clip = mic.start(name, false, kTakeSeconds, maxFreq);
    if (!clip || !aud) {
        // Nothing records: say so rather than pretend, and leave the panel usable.
        setInteractable(MicButton, true);
        auto d = okDialog("Can't record.", "The microphone could not be started.");
        // The member called UIHandler hides the class of the same name in here, hence the full
        // qualification.
        if (::vantrel::UIHandler* shell = shellOf(UIHandler)) shell->popup = d;
        return;
    }
    clip->setName("Recording");
    aud->setClip(clip);
    // A copy, so refilling `devices_` cannot change which device is polled and ended.
    device_ = name;
    // Set only once the clip and `device_` are in place, because update() and onDestroy() act on
    // `device_` as soon as this is true.
    startedMic = true;

    setRecordingControls(false);
    if (fw::Text* label = labelOf(recordNewBtn)) label->text = "Recording...";
    if (fw::Transition* blink = blinkOf(recordDot(recordNewBtn))) blink->play();
    playTransition(TimeInfoPanel);
}

// MicButton is not covered: recordFromMic() disables it and writeTake() enables it again after a
// successful save.
void Microhphone::setRecordingControls(bool interactable) {
    setInteractable(recordNewBtn, interactable);
    setInteractable(CloseMicButton, interactable);
    for (fw::Button* b : recordingsListPlay) setInteractable(b, interactable);
    for (fw::Button* b : recordingsListDelete) setInteractable(b, interactable);
}

// ---- while recording ----

void Microhphone::update() {
    if (!startedMic) return;
    fw::Microphone& mic = fw::Microphone::of(engine());
    // Any stop of the device counts as the end of the take, not just a full ten seconds.
    if (!mic.isRecording(device_)) {
        endOfRecording();
        return;
    }
    // The slider value is position / rate * 60: at 44100, position 22050 gives 30, and a full
    // ten-second take reaches 600. Changing kTakeSeconds therefore changes how far the slider
    // runs.
    auto* anim = animController ? animController->getComponent<AnimationController>() : nullptr;
    if (timeSlider)
        timeSlider->setValue(static_cast<float>(mic.position(device_)) / static_cast<float>(maxFreq) * 60.0f);
    if (anim) {
        anim->allowChangeTime = true;
        anim->changeAnimationTime();
    }
    // The dot blinks back and forth for as long as the take runs.
    if (fw::Transition* blink = blinkOf(recordDot(recordNewBtn)); blink && !blink->isPlaying()) blink->play();
}

void Microhphone::endOfRecording() {
    // Cleared first, so update() runs this method once per take.
    startedMic = false;
    auto* anim = animController ? animController->getComponent<AnimationController>() : nullptr;
    if (anim) anim->allowChangeTime = false;
    if (timeSlider) timeSlider->setValue(1);
    // The pose follows the slider back to the first frame.
    if (anim) anim->jumpToZero();
    playTransition(TimeInfoPanel);
    // Only the row buttons and, below, recordNewBtn are released. CloseMicButton and MicButton
    // stay locked until writeTake() succeeds, which keeps the panel on the naming view.
    for (fw::Button* b : recordingsListPlay) setInteractable(b, true);
    for (fw::Button* b : recordingsListDelete) setInteractable(b, true);
    if (fw::Text* label = labelOf(recordNewBtn)) label->text = "Record New";
    fw::Image* dot = recordDot(recordNewBtn);
    if (fw::Transition* blink = blinkOf(dot)) {
        blink->stop();
        blink->snapTo(false);
    }
    // Set after the fade has stopped, so the dot ends opaque red wherever the blink was
    // interrupted.
    if (dot) dot->setColor({1, 0, 0, 1});
    playTransition(micPanel);
    playTransition(namePanel);
    if (nameInput) nameInput->activateInputField();
    setInteractable(recordNewBtn, true);
}

// ---- saving ----

void Microhphone::addRecording() {
    if (!nameInput) return;
    const std::string name = nameInput->text();
    if (pathLike(name)) return;
    ::vantrel::UIHandler* shell = shellOf(UIHandler);
    // createRecordingList() picks its directory by the same rule; the two must agree or a saved
    // take would not appear in the list.
    const std::string dir =
        shell && !shell->persPath.empty() ? shell->persPath : fw::paths::persistentDataPath();
    if (!fw::files::isUserFileName(dir, name, ".wav")) {
        auto d = fw::dialogs().create("Enter Name",
                                      "Enter a recording name and don't leave the name field empty.");
        std::weak_ptr<bool> alive = alive_;
        d->addButton("Ok", [this, alive] {
            if (auto a = alive.lock(); a && *a && nameInput) nameInput->activateInputField();
        });
        d->setDismissListener([] {});
        d->show();
        if (shell) shell->popup = d;
        return;
    }
    const std::string path = fw::files::join(dir, name + ".wav");
    if (fw::files::exists(path)) {
        auto d = fw::dialogs().create("Recording Already Exists", "Do you want to replace the recording?");
        std::weak_ptr<bool> alive = alive_;
        // The path is captured by value because this method has long returned when the user
        // answers.
        d->addButton("Replace", [this, alive, path] {
            if (auto a = alive.lock(); a && *a) writeTake(path);
        });
        d->addButton("Cancel", [this, alive] {
            if (auto a = alive.lock(); a && *a && nameInput) nameInput->activateInputField();
        });
        d->setDismissListener([] {});
        d->show();
        if (shell) shell->popup = d;
        return;
    }
    writeTake(path);
}

// Relies on addRecording() having checked `nameInput`, which is used below without a test.
void Microhphone::writeTake(const std::string& path) {
    ::vantrel::UIHandler* shell = shellOf(UIHandler);
    playUISound(Sounds, 3);
    std::string error;
    // The tests run left to right, so the clip is dereferenced only when it exists. With no take
    // `error` stays empty, and the log then says "no take".
    if (!aud || !aud->clip() || !fw::wav::write(path, *aud->clip(), &error)) {
        // The naming view stays, with the name, so the user can try again.
        fw::logError("addRecording: " + path + ": " + (error.empty() ? "no take" : error));
        auto d = okDialog("Can't save.", "The recording could not be saved.");
        if (shell) shell->popup = d;
        return;
    }
    // Rebuilt before the views swap, so the new take is already listed when the recordings view
    // returns.
    if (shell) shell->createRecordingList();
    setInteractable(MicButton, true);
    setInteractable(CloseMicButton, true);
    playTransition(namePanel);
    playTransition(micPanel);
    nameInput->clear();
    playTransition(recordingSavedSuccess);
    playFade(recordingSavedSuccess);
}

// ---- row taps ----

void Click_Mic::onPointerClick(const fw::PointerEvent&) {
    // The row number is the position among siblings, so the rows must lie in the order of
    // micListItems with no other object before them.
    int index = object().transform().siblingIndex();
    if (auto* m = micController ? micController->getComponent<Microhphone>() : nullptr)
        m->recordFromMic(index);
}

void Click::onPointerClick(const fw::PointerEvent&) {
    // As with the device rows, sibling order has to match the order of the recordings list.
    int index = object().transform().siblingIndex();
    fw::logInfo("Selected recording from list: " + std::to_string(index));
    if (auto* h = UIHandler ? UIHandler->getComponent<::vantrel::UIHandler>() : nullptr)
        h->addToTimeline(index);
}

}  // namespace vantrel
