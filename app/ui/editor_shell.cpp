// The editor shell: the menu, the "More" row, the save/load and info panels with their lock
// sets, the shadows switch, the chained opening after a prompt, and what the editor does when it
// is created, on its first frame, on low memory and on quit.
#include <string>

#include "app/cameras/orbit_follow_cam.h"
#include "app/ui/ui_handler.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/core/paths.h"
#include "framework/gui/gui.h"
#include "framework/media/ad_service.h"
#include "framework/media/movie_player.h"
#include "framework/render/light.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace vantrel {
namespace {

// This and openPanel() compare the scale exactly. A panel partway through its transition is
// neither closed nor open, so the toggles below ignore a press until it has come to rest.
bool closedPanel(const fw::Object* panel) {
    return panel && panel->transform().localScale() == fw::vec3(0);
}
bool openPanel(const fw::Object* panel) {
    return panel && panel->transform().localScale() == fw::vec3(1);
}

}  // namespace

// Gives methods the names that invoke() uses for delayed calls. The strings here must match those
// passed to invoke() in lateOpenMenu() and lateMore().
void UIHandler::bindShellMethods() {
    bindMethod("lateOpenMenu", [this] { lateOpenMenu(); });
    bindMethod("lateMore", [this] { lateMore(); });
    bindMethod("saveLoadFunction", [this] { saveLoadFunction(); });
}

void UIHandler::playSound() const {
    playSound(3);
}

// Plays the face panel's second non-fade transition when the panel sits exactly at that
// transition's start height, and otherwise leaves it alone. If from.y is -300, a panel at y -300
// is moved and one at -299 is not. With fewer than two such transitions nothing happens.
void UIHandler::facePanelCheck() {
    if (!facePanel) return;
    auto transitions = facePanel->getComponents<fw::Transition>();
    std::vector<fw::Transition*> moves;
    for (fw::Transition* t : transitions)
        if (t->kind != fw::TransitionKind::Fade) moves.push_back(t);
    if (moves.size() < 2) return;
    auto* rt = facePanel->getComponent<fw::RectTransform>();
    float y = rt ? rt->anchoredPosition().y : facePanel->transform().localPosition().y;
    if (y == moves[1]->from.y) moves[1]->play();
}

// ---- menu ----

void UIHandler::openMenu() {
    // The panel's scale, not menuPanelOpened, decides between opening and closing. The flag is for
    // the lock rules, which ask lockerActive().
    if (closedPanel(menuPanel)) {
        playSound(1);
        playTransition(menuPanel);
        facePanelCheck();
        if (OrbitFollowCam* o = orbitOf(cameraRig)) o->setAllowed(false, false);
        joystickLock();
        lockFor(Locker::Menu);
        menuPanelOpened = true;
    } else if (openPanel(menuPanel)) {
        playSound(2);
        playTransition(menuPanel);
        facePanelCheck();
        // The flag is still set during these two calls. That works because both are told that Menu
        // is the one closing and leave it out when they look for other active lockers.
        restoreInput(Locker::Menu);
        unlockFor(Locker::Menu);
        menuPanelOpened = false;
    }
}

// Flips the row on each call without checking where it is, so a caller that wants it open must
// look at moreOpened first, as lateMore() does.
void UIHandler::More() {
    playSound(3);
    moreOpened = !moreOpened;
    std::vector<fw::Object*> row;
    for (fw::Button* b :
         {MicButton, saveLoadButton, effectsButton, CameraButton, FaceButton, InfoButton, delayButton})
        row.push_back(b ? &b->object() : nullptr);
    TransitionBegin(row);
    FadeBegin(row);
    FadeBegin({micImage, cameraImage, faceImage, infoImage, delayImage});
}

// Starts a chain: the menu toggles now, the More row opens after a delay of 0.2, and the save/load
// panel toggles after another 0.2. The pause lets one step get going before the next.
void UIHandler::lateOpenMenu() {
    openMenu();
    invoke("lateMore", 0.2f);
}

void UIHandler::lateMore() {
    // More() is a toggle, so calling it with the row already open would close it and hide the
    // save/load button.
    if (!moreOpened) More();
    invoke("saveLoadFunction", 0.2f);
}

// ---- save/load panel ----

void UIHandler::saveLoadFunction() {
    if (closedPanel(saveLoadPanel)) {
        playSound(1);
        saveLoadPanelOpened = true;
        hideBodyHandles();
        joystickLock();
        TransitionBegin({panelSceneName, saveLoadPanel});
        if (OrbitFollowCam* o = orbitOf(cameraRig)) o->setAllowed(false, false);
        lockFor(Locker::SaveLoad);
        saveLoadPanelOpened = true;
    } else if (openPanel(saveLoadPanel)) {
        playSound(2);
        // Cleared before showBodyHandles(), which shows nothing while a panel that hides the
        // handles is still open. Another one, such as the camera panel, still keeps them hidden.
        saveLoadPanelOpened = false;
        showBodyHandles(Locker::SaveLoad);
        TransitionBegin({panelSceneName, saveLoadPanel});
        restoreInput(Locker::SaveLoad, true);
        unlockFor(Locker::SaveLoad);
        saveLoadPanelOpened = false;
    }
}

void UIHandler::saveAnimation() {
    // Checked before anything changes: with 19 animations the naming view opens for the twentieth,
    // with 20 the dialog is shown and animationNameEntered stays as it was.
    if (info_animation.size() >= 20) {
        popup =
            fw::dialogs().create("Maximum number of animations reached",
                                 "You can create a maximum of 20 animations. Delete a few and try again.");
        popup->addButton("Ok", [] { fw::logInfo("Ok action callback"); });
        popup->setDismissListener([] { fw::logInfo("dismiss listener"); });
        popup->show();
        return;
    }
    animationNameEntered = true;
    playSound(3);
    if (auto* input =
            saveLoadNamePanel ? saveLoadNamePanel->getComponentInChildren<fw::InputField>() : nullptr)
        fw::gui::system().setFocus(input);
    TransitionBegin({saveLoadPanel, saveLoadNamePanel});
    hideShit({saveLoadButton}, {}, {});
}

// ---- info panel ----

void UIHandler::infoFunction() {
    // Toggles like the menu, and firstFrame() also calls it to show the panel on a first start.
    // With no infoPanel both tests fail and nothing is locked.
    if (closedPanel(infoPanel)) {
        playSound(1);
        infoPanelOpened = true;
        facePanelCheck();
        playTransition(infoPanel);
        if (OrbitFollowCam* o = orbitOf(cameraRig)) o->setAllowed(false, false);
        joystickLock();
        lockFor(Locker::Info);
    } else if (openPanel(infoPanel)) {
        playSound(2);
        infoPanelOpened = false;
        facePanelCheck();
        playTransition(infoPanel);
        restoreInput(Locker::Info);
        unlockFor(Locker::Info);
    }
}

// Moves one page left or right and then refreshes the arrows and the counter. At either end, or
// with another word in where, the page stays and only the refresh runs.
void UIHandler::infoPage(const std::string& where) {
    playSound(3);
    int n = infoNumber;
    int pages = static_cast<int>(infoPages.size());
    // Page numbers start at 1 and the vector at 0. A number outside infoPages gives null, which
    // can happen because the limits below use kInfoPageCount, not the vector's size.
    auto page = [&](int number) { return number >= 1 && number <= pages ? infoPages[number - 1] : nullptr; };
    if (where == "Left" && n >= 2) {
        infoNumber = n - 1;
        // Transitions 0 and 1 are used in mirrored pairs. Right from page 2 plays 1 on page 2 and
        // 0 on page 3; Left from page 3 plays 0 on page 3 and 1 on page 2, so the same two moves
        // are run again on the way back.
        playTransition(page(n), 0);
        playTransition(page(n - 1), 1);
    } else if (where == "Right" && n <= kInfoPageCount - 1) {
        playTransition(page(n), 1);
        playTransition(page(n + 1), 0);
        infoNumber = n + 1;
    }
    int m = infoNumber;
    if (infoLeft) infoLeft->setInteractable(m >= 2);
    if (infoRight) infoRight->setInteractable(m <= kInfoPageCount - 1);
    if (infoPageText) infoPageText->text = std::to_string(m) + "/" + std::to_string(kInfoPageCount);
}

// ---- shadows ----

void UIHandler::shadows() {
    playSound(3);
    fw::Light* light = sceneLight ? sceneLight->getComponent<fw::Light>() : nullptr;
    if (!light) return;
    // Only Hard counts as on. A light with any other shadow type is switched to Hard by the first
    // press, and the label is written after the light, so the two agree.
    if (light->shadows == fw::ShadowType::Hard) {
        light->shadows = fw::ShadowType::None;
        if (resolutionButtonText) resolutionButtonText->text = "Shadows: OFF";
    } else {
        light->shadows = fw::ShadowType::Hard;
        if (resolutionButtonText) resolutionButtonText->text = "Shadows: ON";
    }
}

// ---- the tutorial movie ----

void UIHandler::youtubeDocumentation() {
    // A missing or broken file is told in the player's own dialog (and the log).
    fw::MoviePlayer::of(engine()).play(fw::files::join(fw::paths::readOnlyDataPath(), kTutorialMovie),
                                       fw::vec4(0, 0, 0, 1), fw::MovieControls::Full);
}

// ---- creation, first frame, low memory, quit ----

void UIHandler::creationStep() {
    fw::activityIndicator().stop();
    // Cameras missing from the scene are left out, so the selection gets no null pointers.
    std::vector<fw::Object*> glowCameras;
    for (fw::Object* cam : {mainCamera, freeMoveCam, recordCam})
        if (cam) glowCameras.push_back(cam);
    // A scene without characters (a test fixture) has nothing to choose from.
    if (!characters.empty()) selectCharacterOnEntry(engine().prefs(), characters, glowCameras);
    // The others go at the end of this frame; keep no pointers to them.
    std::erase_if(characters, [](fw::Object* c) { return !c || c->destroyed(); });
    // A path that is already set is kept; the platform's default fills in only an empty one.
    if (persPath.empty()) persPath = fw::paths::persistentDataPath();
    fw::logf(fw::LogLevel::Info, "persistent data path: %s", persPath.c_str());
    // The rewarded-ad service is initialised only on the phones (with their game identifiers).
    fw::Platform& p = engine().platform();
    if (p.kind() != fw::PlatformKind::Desktop && ads)
        ads->initialize(p.kind() == fw::PlatformKind::IOS ? iosGameId : androidGameId);

    fw::Engine& e = engine();
    // These callbacks hold this, so dropShellListeners() has to run before the handler is gone.
    // The two listener ids are kept for that.
    lowMemoryListener_ = e.platform().onLowMemory([this] { lowMemory(); });
    quitListener_ = e.platform().onQuit([this] { applicationQuit(); });
    e.platform().setQuitGuard([this] { return quitRequested(); });
}

void UIHandler::firstFrame() {
    // Textures and meshes are shared: what nothing references any more is already released.
    fw::logInfo("unused assets released");
    // Only the key's presence counts, not its value. It is written before the panel opens, so the
    // panel comes up by itself once per stored set of preferences.
    if (!engine().prefs().hasKey("firstTime")) {
        engine().prefs().setString("firstTime", "yes");
        infoFunction();
    }
    gatherKeyframePanels();
    removeUnnamedVideos();
    createAnimationList();
    createVideoList();
}

void UIHandler::lowMemory() {
    fw::logInfo("low memory!");
    popup = fw::dialogs().create("Low Memory", "The app is low on memory and might crash soon.");
    popup->addButton("Ok", [] {});
    popup->setDismissListener([] { fw::logInfo("dismiss listener"); });
    popup->show();
}

void UIHandler::applicationQuit() {
    fw::logInfo("application quit");
    turnOffAll();
}

// Undoes the three registrations of creationStep(), including the quit guard, so the platform
// holds no callback into this handler afterwards.
void UIHandler::dropShellListeners() {
    engine().platform().removeListener(lowMemoryListener_);
    engine().platform().removeListener(quitListener_);
    engine().platform().setQuitGuard(nullptr);
}

// ---- help pictures ----

namespace {

// A help picture toggles by its exact scale like the panels, but it takes no locks and leaves the
// cameras and the joystick alone.
void togglePicture(const UIHandler& ui, fw::Object* picture) {
    if (closedPanel(picture)) {
        playTransition(picture);
        ui.playSound(1);
    }
    if (openPanel(picture)) {
        playTransition(picture);
        ui.playSound(2);
    }
}

}  // namespace

void UIHandler::showiOSPic() {
    togglePicture(*this, iOSPic);
}
void UIHandler::showAndroidPic() {
    togglePicture(*this, AndroidPic);
}

// The Reset button's press squeeze: it plays toward the pressed state while a pointer holds the
// button, and a release puts the button back at its rest size at once, so it is never left
// half squeezed. A locked button does not move.
namespace {

// Takes the first transition that is not a fade, so a fade on the same button is never mistaken
// for the squeeze.
fw::Transition* pressTransition(fw::Object* button) {
    if (!button) return nullptr;
    for (fw::Transition* t : button->getComponents<fw::Transition>())
        if (t->kind != fw::TransitionKind::Fade) return t;
    return nullptr;
}

}  // namespace

void UIHandler::StartAnimation() {
    fw::Transition* t = pressTransition(ResetButton);
    fw::Button* b = resetButton();
    // The heading check makes a second press event harmless: once the squeeze is on its way to the
    // pressed end, play() is not called again. An object without a Button still animates.
    if (!t || (b && !b->interactable()) || t->headingToB()) return;
    t->play();
}

void UIHandler::StopAnimation() {
    // Does not ask whether the button is interactable, so one that was locked while held down
    // still returns to its rest size.
    if (fw::Transition* t = pressTransition(ResetButton)) t->snapTo(false);
}

}  // namespace vantrel
