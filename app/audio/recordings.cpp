// The microphone panel, the recordings list with its waveform pictures and previews, the take
// laid under the timeline, and the delay panel.
#include <algorithm>
#include <charconv>
#include <string>

#include "app/animation/animation_controller.h"
#include "app/audio/microhphone.h"
#include "app/audio/waveform.h"
#include "app/cameras/orbit_follow_cam.h"
#include "app/ui/ui_handler.h"
#include "framework/audio/audio_source.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/core/paths.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/graphic.h"
#include "framework/gui/rect_transform.h"
#include "framework/gui/transition.h"
#include "framework/media/wav.h"
#include "framework/render/texture.h"

namespace vantrel {
namespace {

// checkAuthForMic() applies the same limit of ten by looking at the tenth play button, so the two
// have to change together.
constexpr size_t kMaxRows = 10;

// False for null and for a scale in between, which makes the panel toggles ignore a tap while a
// transition is running.
bool atScale(const fw::Object* o, float v) {
    return o && o->transform().localScale() == fw::vec3(v);
}

void setShown(fw::Object* o, bool shown) {
    if (o) o->setActive(shown);
}

template <class T>
T* at(const std::vector<T*>& v, size_t i) {
    // The row lists are separate vectors and may differ in length. A missing entry becomes null,
    // which setShown() and overlay() accept.
    return i < v.size() ? v[i] : nullptr;
}

fw::AudioSource* sourceOf(fw::Object* o) {
    return o ? o->getComponent<fw::AudioSource>() : nullptr;
}

// The playing overlay: shown while its row plays, its transition running from the start.
void overlay(fw::Object* o, bool on) {
    if (!o) return;
    fw::Transition* t = o->getComponent<fw::Transition>();
    if (on) {
        // Activated before the transition starts, and in the other branch rewound before it is
        // hidden, so the next showing begins from the start.
        o->setActive(true);
        if (t) {
            t->snapTo(false);
            t->play();
        }
    } else {
        if (t) {
            t->stop();
            t->snapTo(false);
        }
        o->setActive(false);
    }
}

// The notices after a save or a deletion come in and fade out.
void showNotice(fw::Object* notice) {
    playTransition(notice);
    playFade(notice);
}

}  // namespace

// ---- the panel ----

void UIHandler::MicFunction() {
    if (!micPanel) return;
    // The scale itself decides between opening and closing; there is no separate state to keep in
    // step.
    if (atScale(micPanel, 0)) {
        playSound(1);
        // The flag changes before facePanelCheck() in both branches, so the check runs with the
        // new state in place.
        micPanelOpened = true;
        facePanelCheck();
        hideBodyHandles();
        playTransition(micPanel);
        if (OrbitFollowCam* o = orbitOf(cameraRig)) o->setAllowed(false, false);
        joystickLock();
        // Each lock taken on opening is released on closing under the same Locker value. A
        // mismatch would leave the lock in place.
        lockFor(Locker::Mic);
        videoPanelOpened = true;
        return;
    }
    if (atScale(micPanel, 1)) {
        playSound(2);
        micPanelOpened = false;
        facePanelCheck();
        // Closed from the device list, the panel would open on it next time with nothing to
        // bring the recordings back.
        if (auto* m = micController ? micController->getComponent<Microhphone>() : nullptr;
            m && m->deviceListShown())
            m->closeDeviceList();
        showBodyHandles(Locker::Mic);
        playTransition(micPanel);
        restoreInput(Locker::Mic);
        unlockFor(Locker::Mic);
        videoPanelOpened = false;
    }
}

// ---- the recordings list ----

void UIHandler::createRecordingList() {
    const std::string dir = persPath.empty() ? fw::paths::persistentDataPath() : persPath;
    // Rebuilt from the directory each time. Row i stands for info[i], and deleting, previewing and
    // laying a take under the timeline all index it that way.
    info.clear();
    for (std::string& name : fw::files::list(dir, "*.wav")) {
        // Joined first, because the next line moves the name away.
        std::string path = fw::files::join(dir, name);
        info.push_back({std::move(name), std::move(path)});
    }
    const size_t count = info.size();
    for (size_t i = 0; i < recordingsListItems.size(); ++i) {
        // Rows past the count are hidden here too: files can go away from outside the app.
        if (i >= count || i >= kMaxRows) {
            setShown(recordingsListItems[i], false);
            continue;
        }
        setShown(recordingsListItems[i], true);
        // Drops the extension: "take.wav" is shown as "take". The "*.wav" filter guarantees at
        // least four characters, so the subtraction cannot wrap.
        if (fw::Text* t = at(recordingsListText, i))
            t->text = info[i].name.substr(0, info[i].name.size() - 4);
        // Each picture decodes its file again and overwrites the shared waveform members, so
        // afterwards `theClip` belongs to the last row drawn, not to a chosen recording.
        if (fw::RawImage* img = at(waveFormImages, i)) {
            fw::vec2 size = img->rectTransform().size();
            img->texture =
                waveFormCreation(10, static_cast<int>(i), static_cast<int>(size.x), static_cast<int>(size.y));
        }
    }
    // Each recording adds 50 to the height, up to 500: four files give 200.
    if (auto* rt = recordingsContent ? recordingsContent->getComponent<fw::RectTransform>() : nullptr)
        rt->setSizeDelta({0, count >= kMaxRows ? 500.0f : 50.0f * static_cast<float>(count)});
}

void UIHandler::deleteRecording(int listItem) {
    // Playback stops and the clip is dropped before the question is asked, so answering "No" does
    // not resume the preview.
    if (fw::AudioSource* player = sourceOf(micPlayer)) {
        player->stop();
        player->setClip(nullptr);
    }
    playSound(3);
    // Clamped so that a negative item does not wrap in the cast. Row 0 is then only a placeholder,
    // as both later uses test listItem first.
    const size_t row = static_cast<size_t>(std::max(listItem, 0));
    if (listItem >= 0) {
        setShown(at(recordingsPlayImage, row), true);
        setShown(at(recordingsStopImage, row), false);
        overlay(at(recordingsWaveForm, row), false);
    }
    if (listItem < 0 || row >= info.size()) {
        fw::logWarning("deleteRecording: no recording " + std::to_string(listItem));
        return;
    }
    // The path is copied rather than the row number, because the list may be rebuilt while the
    // dialog is open and the row could then mean another file.
    const std::string path = info[row].path;
    auto d = fw::dialogs().create("Delete Recording?", "");
    d->addButton("No", [] {});
    std::weak_ptr<bool> alive = voiceAlive_;
    d->addButton("Yes", [this, alive, path] {
        // The answer can come after the handler has gone; an expired pointer means there is
        // nothing left to update.
        if (!alive.lock()) return;
        if (!fw::files::remove(path)) fw::logWarning("deleteRecording: cannot delete " + path);
        for (fw::Object* r : recordingsListItems) setShown(r, false);
        createRecordingList();
        showNotice(recordingSavedFail);
    });
    d->setDismissListener([] {});
    d->show();
    popup = d;
}

// ---- waveform pictures ----

std::shared_ptr<fw::Texture2D> UIHandler::waveFormCreation(int waveFormResolution, int itemList, int widthYO,
                                                           int heightYO) {
    // Results are left in members as well as returned. Clearing them first means a failed read
    // leaves no old data behind, and a null `theClip` is how addToTimeline() learns of the
    // failure.
    theClip = nullptr;
    actualResolution = waveFormResolution;
    waveForm.clear();
    vertices2D.clear();
    // A new texture for every call, since each image keeps the one it was given; a shared one
    // would show the last drawing in all rows. The size is at least 1 by 1 even when the image has
    // no size yet.
    texture = std::make_shared<fw::Texture2D>(std::max(widthYO, 1), std::max(heightYO, 1));
    texture->filterMode = fw::FilterMode::Point;
    texture->name = "WaveForm";
    balkenWidth = waveBarHalfWidth(widthYO, waveFormResolution);
    if (itemList >= 0 && static_cast<size_t>(itemList) < info.size()) {
        std::string error;
        theClip = fw::wav::read(info[static_cast<size_t>(itemList)].path, &error);
        if (!theClip) fw::logWarning("waveform: " + info[static_cast<size_t>(itemList)].name + ": " + error);
    } else {
        fw::logWarning("waveform: no recording " + std::to_string(itemList));
    }
    if (theClip) {
        // As many values as the clip has sample frames, from the start.
        std::vector<float> values(static_cast<size_t>(theClip->samples()));
        theClip->getData(values);
        // Sample values per level: at 44100, resolution 10 in the list gives 4410 and resolution
        // 60 on the timeline gives 735. The zero test avoids an integer division by zero.
        const int pack = waveFormResolution != 0 ? theClip->frequency() / waveFormResolution : 0;
        waveForm = waveLevels(values, pack);
        // The x values run from 0 to just below 1: four levels give 0, 0.25, 0.5 and 0.75.
        const float step = waveForm.empty() ? 0.0f : 1.0f / static_cast<float>(waveForm.size());
        vertices2D.reserve(waveForm.size());
        for (size_t n = 0; n < waveForm.size(); ++n)
            vertices2D.emplace_back(step * static_cast<float>(n), waveForm[n] * 4.0f);
    }
    // Drawn even when nothing was decoded, so callers get a picture object in every case.
    drawWaveForm(*texture, waveForm, balkenWidth);
    texture->apply();
    return texture;
}

// ---- the take under the timeline ----

void UIHandler::addToTimeline(int itemList) {
    // A recordings row takes its taps through Click, not through a Button, so locking the buttons
    // during a take does not stop them; this test does.
    if (auto* m = micController ? micController->getComponent<Microhphone>() : nullptr; m && m->startedMic)
        return;
    if (fw::AudioSource* player = sourceOf(micPlayer)) player->stop();
    playSound(3);
    for (size_t i = 0; i < recordingsListItems.size(); ++i) {
        setShown(at(recordingsPlayImage, i), true);
        setShown(at(recordingsStopImage, i), false);
        overlay(at(recordingsWaveForm, i), false);
    }
    // The image is optional, but waveFormCreation() must run anyway because it loads `theClip`.
    fw::vec2 size = sliderWaveFormImage ? sliderWaveFormImage->rectTransform().size() : fw::vec2(1);
    std::shared_ptr<fw::Texture2D> picture =
        waveFormCreation(60, itemList, static_cast<int>(size.x), static_cast<int>(size.y));
    // A clip also proves that itemList was in range, which is why info can be indexed below
    // without another test.
    if (!theClip) {
        // The track, its samples and the slider picture stay as they were.
        fw::logWarning("addToTimeline: recording " + std::to_string(itemList) + " cannot be used");
        return;
    }
    if (sliderWaveFormImage) {
        sliderWaveFormImage->object().setActive(true);
        sliderWaveFormImage->texture = picture;
    }
    audioSamples = theClip->data();
    // The voice track gets a clip of its own, decoded afresh.
    fw::AudioSource* track = sourceOf(animationController);
    const std::string& path = info[static_cast<size_t>(itemList)].path;
    if (fw::AudioClipPtr clip = fw::wav::read(path); clip && track)
        track->setClip(std::move(clip));
    else if (!track)
        fw::logWarning("addToTimeline: no voice track source");
    fw::logInfo("Voice track: " + path);
}

// ---- previews ----

void UIHandler::playRecording(int listItem) {
    playSound(3);
    if (listItem < 0) return;
    const size_t row = static_cast<size_t>(listItem);
    fw::AudioSource* player = sourceOf(micPlayer);
    fw::Object* stopIcon = at(recordingsStopImage, row);
    // The visible stop icon is the record that this row is playing, so a second tap on the row
    // stops it.
    if (stopIcon && stopIcon->activeSelf()) {
        if (player) player->stop();
        overlay(at(recordingsWaveForm, row), false);
        setShown(at(recordingsPlayImage, row), true);
        setShown(stopIcon, false);
        return;
    }
    if (player) player->stop();
    // One player serves all rows, so every row goes back to its play icon before the new one is
    // marked.
    for (size_t i = 0; i < std::min(kMaxRows, info.size()); ++i) {
        setShown(at(recordingsPlayImage, i), true);
        setShown(at(recordingsStopImage, i), false);
        overlay(at(recordingsWaveForm, i), false);
    }
    // Tested after the player has stopped, so a tap on a row without a recording still ends the
    // running preview.
    if (row >= info.size()) return;
    std::string error;
    fw::AudioClipPtr clip = fw::wav::read(info[row].path, &error);
    // A file that does not decode plays nothing; its icon goes back to play on the next frame.
    if (!clip) fw::logWarning("preview: " + info[row].name + ": " + error);
    // A null clip is passed on as well, so a file that fails to decode does not leave the previous
    // recording in the player.
    if (player) player->setClip(clip);
    setShown(stopIcon, true);
    setShown(at(recordingsPlayImage, row), false);
    if (player) {
        player->setTime(0);
        player->play();
    }
    overlay(at(recordingsWaveForm, row), true);
    // Arms previewEnded(), which does nothing until a preview has been started.
    playAudioStarted = true;
}

void UIHandler::previewEnded() {
    fw::AudioSource* player = sourceOf(micPlayer);
    // The flag limits the reset to once per preview. With no player at all the preview counts as
    // ended, and the icons go back.
    if (!playAudioStarted || (player && player->isPlaying())) return;
    playAudioStarted = false;
    for (size_t i = 0; i < std::min(kMaxRows, info.size()); ++i) {
        setShown(at(recordingsPlayImage, i), true);
        setShown(at(recordingsStopImage, i), false);
    }
}

// ---- delay ----

void UIHandler::adjustAudioDelay(int button) {
    auto* a = animationController ? animationController->getComponent<AnimationController>() : nullptr;
    if (!a) return;
    // A reference, so the steps below change the controller's own value.
    float& delay = a->audioDelay;
    if (button == 1 && delay <= 5.0f)
        delay += 0.05f;
    else if (button == 0 && delay >= 0.05f)
        delay -= 0.05f;
    else
        return;
    if (audioDelayText) {
        char buf[32];
        // Writes two decimals with a point in every locale, for example "0.15". No terminating
        // zero is written, so the string is built up to r.ptr.
        auto r = std::to_chars(buf, buf + sizeof buf, delay, std::chars_format::fixed, 2);
        audioDelayText->text = std::string(buf, r.ptr) + "s";
    }
    playSound(3);
}

void UIHandler::delayFunction() {
    if (!delayPanel) return;
    // Works like MicFunction(), with Locker::Delay for every lock and release.
    if (atScale(delayPanel, 0)) {
        playSound(1);
        delayPanelOpened = true;
        facePanelCheck();
        playTransition(delayPanel);
        if (OrbitFollowCam* o = orbitOf(cameraRig)) o->setAllowed(false, false);
        joystickLock();
        lockFor(Locker::Delay);
        return;
    }
    if (atScale(delayPanel, 1)) {
        playSound(2);
        delayPanelOpened = false;
        facePanelCheck();
        playTransition(delayPanel);
        // The input is restored before the lock is released, in the same order as when the
        // microphone panel closes.
        restoreInput(Locker::Delay);
        unlockFor(Locker::Delay);
    }
}

}  // namespace vantrel
