// Saving and loading the animation file, and the naming flow of a new file.
#include <malloc.h>

#include "app/animation/animation_controller.h"
#include "app/animation/animation_file.h"
#include "app/ui/ui_handler.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/core/paths.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/graphic.h"

namespace vantrel {

namespace {

// The file name without directory and extension.
std::string stemOf(const std::string& path) {
    // The directory is cut off first so that a dot in a folder name cannot be taken for the
    // extension: "a.b/walk.v2.vtm" gives "walk.v2".
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// After large file work: hand freed memory back to the system.
void collectMemory() {
    malloc_trim(0);
}

}  // namespace

// Assigning the whole text also drops the "*" of earlier edits. Setting savedScene lets the next
// changeSceneToEdited() append exactly one new star.
void AnimationController::setTitleSaved(const std::string& path) {
    openFile_ = path;
    if (sceneText) {
        sceneText->text = "Current: " + stemOf(path);
        sceneText->color = fw::vec4(0, 1, 0, 1);
    }
    if (auto* u = ui()) u->savedScene = true;
}

void AnimationController::showFailure(const char* title, const char* message) {
    auto d = fw::dialogs().create(title, message);
    d->addButton("Ok", [] {});
    d->setDismissListener([] {});
    d->show();
    popup = d;
}

// Saves under the typed name. An empty name outside the naming view is only logged, an empty or
// refused name in it brings up a dialog, a new file is written at once, and an existing one is
// written only after the user confirms.
void AnimationController::addAnimation() {
    ::vantrel::UIHandler* u = ui();
    std::string n = animationNameInput ? animationNameInput->text() : std::string();
    bool naming = u && u->animationNameEntered;
    if (n.empty() && !naming) {
        fw::logInfo("save: no name and no naming view open; nothing written");
        return;
    }
    std::string dir = u && !u->persPath.empty() ? u->persPath : fw::paths::persistentDataPath();
    if (n.empty() || !fw::files::isUserFileName(dir, n, ".vtm")) {
        auto d = fw::dialogs().create("Enter Name",
                                      "Enter an animation name and don't leave the name field empty.");
        // The button callback may run after the controller is gone. It therefore holds only a weak
        // reference to the alive flag and checks it before using this.
        std::weak_ptr<bool> alive = alive_;
        d->addButton("Ok", [this, alive] {
            if (auto a = alive.lock(); a && *a && animationNameInput)
                animationNameInput->activateInputField();
        });
        d->setDismissListener([] {});
        d->show();
        popup = d;
        return;
    }
    std::string p = dir + "/" + n + ".vtm";
    if (!fw::files::exists(p)) {
        if (saveActualAnim(p)) showStuffAfterFileSave();
        return;
    }
    auto d = fw::dialogs().create("File Already Exists", "Do you want to overwrite the animation?");
    std::weak_ptr<bool> alive = alive_;
    // The path is captured by value because the local string is gone once this function has
    // returned.
    d->addButton("Overwrite", [this, alive, p] {
        // Replaced in one step: the old file stays whole until the new one is complete.
        if (auto a = alive.lock(); a && *a && saveActualAnim(p)) showStuffAfterFileSave();
    });
    d->addButton("Cancel", [this, alive] {
        // The alive test must precede ui() and everything after it, as they all go through this.
        if (auto a = alive.lock(); !a || !*a) return;
        ::vantrel::UIHandler* h = ui();
        if (h) {
            playTransition(h->saveLoadNamePanel);
            playTransition(h->saveLoadPanel);
        }
        playSound(2);
        if (h) {
            h->showShit({h->saveLoadButton}, {}, {});
            h->animationNameEntered = false;
        }
    });
    d->setDismissListener([] {});
    d->show();
    popup = d;
}

// Serialises all curves first and touches the disk only if that worked. On failure the title,
// openFile_ and the naming state stay as they were, so the scene still counts as unsaved if it did
// before.
bool AnimationController::saveActualAnim(const std::string& path) {
    ::vantrel::UIHandler* u = ui();
    CurveTable table;
    for (int i = 0; i < kComponentArrayCount; ++i) {
        const auto& arr = componentArray(i);
        // The table only borrows pointers to the live curves, nulls included, so no keys are
        // copied here and the curves must stay unchanged until the text is built.
        table[i].assign(arr.begin(), arr.end());
    }
    std::string name = variables ? variables->CharacterName : std::string();
    std::string error;
    auto text = writeAnimationText(name, formatSaveTimeNow(), table, &error);
    if (!text || !writeAnimationFile(path, *text)) {
        // A null text means a key was refused and error says why; with text present, it was the
        // file write that failed.
        fw::logf(fw::LogLevel::Error, "could not write %s: %s", path.c_str(),
                 text ? "the file system refused it" : error.c_str());
        showFailure("Save Failed",
                    "The animation could not be saved. Any file already there was left as it was.");
        return false;
    }
    if (u) {
        u->animationNameEntered = false;
        u->createAnimationList();
    }
    collectMemory();
    setTitleSaved(path);
    playTransition(savedAnimationSuccess);
    playFade(savedAnimationSuccess);
    return true;
}

void AnimationController::showStuffAfterFileSave() {
    if (::vantrel::UIHandler* u = ui()) {
        u->showShit({u->saveLoadButton}, {}, {});
        playTransition(u->saveLoadNamePanel);
        playTransition(u->saveLoadPanel);
    }
    playSound(1);
    playSound(3);
}

// Replaces the curves' keys with those of a file. The file is parsed completely before the first
// curve is touched, so a refused file leaves the animation, the title and the undo history alone.
bool AnimationController::loadAnimation(const std::string& path) {
    std::string error;
    auto data = readAnimationFile(path, &error);
    if (!data) {
        fw::logf(fw::LogLevel::Warning, "refused %s: %s", path.c_str(), error.c_str());
        showFailure(kLoadFailedTitle, kLoadFailedMessage);
        return false;
    }
    // Without variables there is no name to compare, so the file counts as another character's and
    // the face arrays are skipped.
    bool sameCharacter = variables && data->name == variables->CharacterName;
    for (int i = 0; i < kComponentArrayCount; ++i) {
        // Face channels belong to one character's face; another character's are left alone.
        if (i >= kFirstFaceArray && !sameCharacter) continue;
        auto& arr = componentArray(i);
        const ComponentArray& a = kComponentArrays[i];
        for (size_t j = 0; j < data->keys[i].size(); ++j) {
            // File members count from 0 while some arrays start at a later channel: with a
            // firstCurve of 6, member 0 goes to channel 6 and member 2 to channel 8.
            size_t channel = j + static_cast<size_t>(a.firstCurve);
            if (channel < arr.size() && arr[channel]) arr[channel]->setKeys(std::move(data->keys[i][j]));
        }
    }
    // This has to follow the setKeys calls and precede changeAnimationTime() below, so that the
    // pose is taken from the loaded keys.
    setCurve();
    // Undoing past a load would leave the title naming a file whose keys are gone.
    history_.clear();
    // Show what was loaded at the slider's frame now; otherwise the character keeps its old pose
    // (the rest pose after --open) until the slider moves.
    bool allowed = allowChangeTime;
    // The flag is forced on for this one refresh and then put back, so a caller that had time
    // changes blocked finds them still blocked.
    allowChangeTime = true;
    changeAnimationTime();
    allowChangeTime = allowed;
    collectMemory();
    setTitleSaved(path);
    playTransition(loadAnimationSuccess);
    playFade(loadAnimationSuccess);
    return true;
}

}  // namespace vantrel
