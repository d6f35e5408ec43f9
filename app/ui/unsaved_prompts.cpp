// The editor's per-frame dispatch of follow-up dialogs, the unsaved-work prompts before leaving
// the animation on screen (character menu, reset, video, closing the window), the menu's reset
// and character-menu actions, and the library's load and overwrite confirmations.
//
// A dialog button that needs a second dialog raises a flag instead of opening it: the next
// frame's update() clears the flag and shows the dialog, in a fixed order, so two flags raised
// in one frame give two dialogs in that order.
#include <string>
#include <string_view>

#include "app/animation/animation_controller.h"
#include "app/audio/microhphone.h"
#include "app/effects/effects_controller.h"
#include "app/ui/ui_handler.h"
#include "framework/core/log.h"
#include "framework/gui/activity_indicator.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/graphic.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace vantrel {
namespace {

constexpr const char* kEditorScene = "All";
constexpr const char* kCarouselScene = "Choose Character";

}  // namespace

void UIHandler::update() {
    if (askforsave) {
        askforsave = false;
        promptBeforeCharacterMenu();
    }
    if (askforsavevideo) {
        askforsavevideo = false;
        promptBeforeVideo();
    }
    if (askforsavereset) {
        askforsavereset = false;
        promptBeforeReset();
    }
    if (suretoload) {
        suretoload = false;
        showLoadConfirmation();
    }
    if (saveandoverwrite) {
        saveandoverwrite = false;
        showOverwriteConfirmation();
    }
    if (renderingStep) renderingStep();
    if (previewEndStep) previewEndStep();
}

void UIHandler::turnOffAll() {
    auto* fx = effectsController ? effectsController->getComponent<EffectsController>() : nullptr;
    if (!fx) {
        fw::logInfo("turnOffAll: no effects controller");
        return;
    }
    fx->turnOffAll();
}

fw::Routine UIHandler::Load() {
    fw::ActivityIndicator& indicator = fw::activityIndicator();
    indicator.setStyle(fw::ActivityIndicatorStyle::Large);
    indicator.start();
    co_await fw::waitSeconds(0.0f);
}

void UIHandler::leaveFor(const char* scene) {
    // Every editor starts with the picture its effect labels describe (all off), whichever way
    // the last one was left.
    if (std::string_view(scene) == kCarouselScene) turnOffAll();
    startRoutine(Load());
    engine().scenes().load(scene);
}

// ---- the menu's two ways out of the animation ----

void UIHandler::ResetCharacter() {
    if (menuButtonsClicked) return;
    menuButtonsClicked = true;
    playSound(3);
    popup = fw::dialogs().create("Reset Animation", "Are you sure?");
    popup->addButton("Cancel", [this] {
        fw::logInfo("Canceled");
        menuButtonsClicked = false;
    });
    popup->addButton("Reset", [this] {
        fw::logInfo("Reset!");
        if (!savedScene) {
            askforsavereset = true;
            return;
        }
        turnOffAll();
        const std::string name = variables ? variables->CharacterName : std::string();
        fw::logInfo("Loading character " + name);
        engine().prefs().setString("loadChar", name);
        leaveFor(kEditorScene);
    });
    popup->setDismissListener([this] {
        fw::logInfo("dismiss listener");
        menuButtonsClicked = false;
    });
    popup->show();
}

void UIHandler::openCharacterMenu() {
    if (menuButtonsClicked) return;
    menuButtonsClicked = true;
    playSound(3);
    popup = fw::dialogs().create("Character Menu", "Are you sure?");
    popup->addButton("No", [this] {
        fw::logInfo("Canceled");
        menuButtonsClicked = false;
    });
    popup->addButton("Yes", [this] {
        fw::logInfo("Character Menu!");
        if (!savedScene) {
            askforsave = true;
            return;
        }
        leaveFor(kCarouselScene);
    });
    popup->setDismissListener([this] {
        fw::logInfo("dismiss listener");
        menuButtonsClicked = false;
    });
    popup->show();
}

// ---- the prompts ----

void UIHandler::promptBeforeCharacterMenu() {
    popup = fw::dialogs().create("Unsaved Animation",
                                 "There is unsaved animation. Do you want to save your animation?");
    popup->addButton("Save", [this] {
        menuButtonsClicked = false;
        invoke("lateOpenMenu", 0.2f);
    });
    popup->addButton("Don't save", [this] { leaveFor(kCarouselScene); });
    popup->setDismissListener([this] { menuButtonsClicked = false; });
    popup->show();
}

void UIHandler::promptBeforeVideo() {
    popup =
        fw::dialogs().create("Unsaved Animation",
                             "There is unsaved animation. It is highly recommended to save your animation "
                             "before creating a video. Do you want to save your animation first?");
    popup->addButton("Save", [this] {
        menuButtonsClicked = false;
        invoke("lateCloseVideo", 0.2f);
    });
    popup->addButton("Create Video", [this] {
        if (createVideoWithResolution)
            createVideoWithResolution(resChoice);
        else
            fw::logInfo("createVideoWithResolution: no video rendering in this editor");
        resChoice.clear();
    });
    popup->setDismissListener([this] { menuButtonsClicked = false; });
    popup->show();
}

void UIHandler::promptBeforeReset() {
    popup = fw::dialogs().create("Unsaved Animation",
                                 "There is unsaved animation. Do you want to save your animation first?");
    popup->addButton("Save", [this] {
        menuButtonsClicked = false;
        invoke("lateOpenMenu", 0.2f);
    });
    popup->addButton("Don't save", [this] {
        turnOffAll();
        const std::string name = variables ? variables->CharacterName : std::string();
        fw::logInfo("Loading character " + name);
        engine().prefs().setString("loadChar", name);
        leaveFor(kEditorScene);
    });
    popup->setDismissListener([this] { menuButtonsClicked = false; });
    popup->show();
}

// Closing the window (desktops): unsaved work is asked about first; "Save" takes the user to
// the save/load panel the way the reset prompt's "Save" does.
bool UIHandler::quitRequested() {
    if (savedScene || engine().platform().isPhone()) return true;
    if (quitAsked_) return false;  // the question is on screen already
    quitAsked_ = true;
    // While a video renders or a take records, the save/load panel cannot open beside it: the
    // question offers only to quit, losing the unfinished one, or to go on.
    const Microhphone* mic = micController ? micController->getComponent<Microhphone>() : nullptr;
    const char* unfinished = mediaRecorder            ? " The video being made is not kept."
                             : mic && mic->startedMic ? " The recording being made is not kept."
                                                      : nullptr;
    popup = fw::dialogs().create("Unsaved Animation", std::string("Quit without saving your animation?") +
                                                          (unfinished ? unfinished : ""));
    if (!unfinished)
        popup->addButton("Save", [this] {
            quitAsked_ = false;
            menuButtonsClicked = false;
            invoke("lateOpenMenu", 0.2f);
        });
    popup->addButton("Quit", [this] {
        quitAsked_ = false;
        engine().platform().raiseQuit();
        engine().quit();
    });
    popup->addButton("Cancel", [this] { quitAsked_ = false; });
    popup->setDismissListener([this] { quitAsked_ = false; });
    popup->show();
    return false;
}

// ---- the library's follow-up confirmations ----

void UIHandler::showOverwriteConfirmation() {
    const int index = saveAnimToIndex;
    if (index < 0 || index >= static_cast<int>(info_animation.size())) {
        fw::logf(fw::LogLevel::Warning, "overwrite: no listed animation %d", index);
        return;
    }
    const std::string path = info_animation[static_cast<size_t>(index)].path;
    popup =
        fw::dialogs().create("Are you sure?",
                             "The old animation will be lost and the new animation will be saved into this "
                             "file.");
    popup->addButton("Yes", [this, path] {
        fw::logInfo("Sure to save.");
        // The writer replaces the old file only once the new one is complete, so a failed save
        // keeps it: nothing is deleted first.
        auto* anim = animationController ? animationController->getComponent<AnimationController>() : nullptr;
        if (anim) anim->saveActualAnim(path);
        playSound(3);
    });
    popup->addButton("Cancel", [] { fw::logInfo("Canceled"); });
    popup->setDismissListener([] { fw::logInfo("dismiss listener"); });
    popup->show();
}

void UIHandler::showLoadConfirmation() {
    const int index = saveAnimToIndex;
    if (index < 0 || index >= static_cast<int>(info_animation.size())) {
        fw::logf(fw::LogLevel::Warning, "load: no listed animation %d", index);
        return;
    }
    const std::string path = info_animation[static_cast<size_t>(index)].path;
    std::string character;
    if (index < static_cast<int>(animationListStatsText.size()) &&
        animationListStatsText[static_cast<size_t>(index)])
        character = animationListStatsText[static_cast<size_t>(index)]->text;
    const std::string prefix = "Character: ";
    for (size_t at; (at = character.find(prefix)) != std::string::npos;) character.erase(at, prefix.size());
    std::string message = "All unsaved animation will be lost. Make sure to save your progress.";
    if (!variables || character != variables->CharacterName)
        message +=
            "\n\nNOTE: Face animation is not supported when loading to a different character. It only works "
            "when "
            "loading to the same character the animation was made with.";
    popup = fw::dialogs().create("Load Animation?", message);
    popup->addButton("Load", [this, path] {
        fw::logInfo("Loading sure.");
        playSound(3);
        auto* anim = animationController ? animationController->getComponent<AnimationController>() : nullptr;
        if (anim) anim->loadAnimation(path);
    });
    popup->addButton("Cancel", [] { fw::logInfo("Canceled"); });
    popup->setDismissListener([] { fw::logInfo("dismiss listener"); });
    popup->show();
}

}  // namespace vantrel
