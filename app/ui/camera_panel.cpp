// The editor's camera modes (orbit and follow, free move), the camera panel, the dialogs for
// controls a mode does not offer, the joystick lock and the orbit camera guard.
#include <string>

#include "app/cameras/orbit_follow_cam.h"
#include "app/ui/ui_handler.h"
#include "framework/core/log.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/transition.h"
#include "framework/physics/collider.h"
#include "framework/render/camera.h"

namespace vantrel {

namespace {

// A camera object's own camera, or the first one in its hierarchy (inactive parts included: the
// rig being switched to is still inactive when its cameras are set).
fw::Camera* firstCamera(fw::Object* o) {
    return o ? o->getComponentInChildren<fw::Camera>(true) : nullptr;
}

void copyFieldOfView(fw::Object* from, std::initializer_list<fw::Object*> to) {
    fw::Camera* src = firstCamera(from);
    if (!src) return;
    for (fw::Object* o : to)
        if (fw::Camera* c = firstCamera(o)) c->fieldOfView = src->fieldOfView;
}

fw::ScrollRect* scrollOf(fw::Object* joystick) {
    return joystick ? joystick->getComponentInChildren<fw::ScrollRect>(true) : nullptr;
}

void setDrag(fw::Object* joystick, bool horizontal, bool vertical) {
    if (fw::ScrollRect* s = scrollOf(joystick)) {
        s->horizontal = horizontal;
        s->vertical = vertical;
    }
}

// Plays an object's fade toward dim (the lower alpha of its two states) or toward shown, unless
// it is already there or heading there. A bare toggle would fall out of step with the lock
// when the mode changes while a panel is open (opened in orbit, closed in free move).
void fadeToward(fw::Object* o, bool dim) {
    if (!o) return;
    for (fw::Transition* t : o->getComponents<fw::Transition>()) {
        if (t->kind != fw::TransitionKind::Fade) continue;
        bool dimIsB = t->to.x < t->from.x;
        if (t->headingToB() != (dim == dimIsB)) t->play();
        return;
    }
}

bool isScale(const fw::Object* o, float v) {
    return o && o->transform().localScale() == fw::vec3(v);
}

void setColliders(CharacterVariables* v, bool on) {
    if (!v) return;
    for (fw::Collider* c : v->CharacterColliders)
        if (c) c->setEnabled(on);
}

std::shared_ptr<fw::Dialog> showExplanation(const char* title, const char* message) {
    auto d = fw::dialogs().create(title, message);
    d->addButton("Got it.", [] {});
    d->setDismissListener([] { fw::logInfo("dismiss listener"); });
    d->show();
    return d;
}

}  // namespace

// ---- modes ----

void UIHandler::orbitCam() {
    if (!orbitToggle || !orbitToggle->isOn() || !freeCamBool) return;
    freeCamBool = false;
    setColliders(variables, false);
    if (cameraRig) cameraRig->transform().setParent(nullptr, true);
    if (recordCamButton) recordCamButton->setIsOn(false);
    copyFieldOfView(freeMoveCam, {mainCamera, controllerCam_1});
    TransitionBegin({rightJoystick, leftJoystick, upDownJoystick});
    if (freeMoveScript) freeMoveScript->setActive(false);
    if (cameraRig) cameraRig->setActive(true);
}

void UIHandler::freeCam() {
    if (!freeToggle || !freeToggle->isOn() || freeCamBool) return;
    freeCamBool = true;
    setColliders(variables, true);
    if (freeMoveScript && mainCamera) {
        fw::Transform& rig = freeMoveScript->transform();
        rig.setParent(&mainCamera->transform(), true);
        rig.setLocalPosition(fw::vec3(0));
        rig.setLocalRotation(fw::identityQuat());
        rig.setParent(nullptr, true);
    }
    copyFieldOfView(mainCamera, {freeMoveCam, controllerCam_2});
    TransitionBegin({rightJoystick, leftJoystick, upDownJoystick});
    if (freeMoveScript) freeMoveScript->setActive(true);
    if (cameraRig) {
        cameraRig->setActive(false);
        if (freeMoveScript) cameraRig->transform().setParent(&freeMoveScript->transform(), true);
    }
}

void UIHandler::orbitCamImage() {
    if (orbitToggle) orbitToggle->setIsOn(true);
    playSound(3);
    orbitCam();
}

void UIHandler::freeCamImage() {
    if (freeToggle) freeToggle->setIsOn(true);
    playSound(3);
    freeCam();
}

// ---- camera panel ----

void UIHandler::cameraPanelFunction() {
    if (!cameraPanel) return;
    if (isScale(cameraPanel, 0)) {
        playSound(1);
        cameraPanelOpened = true;
        hideBodyHandles();
        playTransition(cameraPanel);
        if (OrbitFollowCam* o = orbitOf(cameraRig)) o->setAllowed(false, false);
        joystickLock();
        lockFor(Locker::Camera);
        videoPanelOpened = true;
        return;
    }
    if (isScale(cameraPanel, 1)) {
        playSound(2);
        cameraPanelOpened = false;
        if (controllerCam_1) {
            // Off and on again: the controller camera picks up the view it draws over afresh.
            controllerCam_1->setActive(false);
            controllerCam_1->setActive(true);
        }
        showBodyHandles(Locker::Camera);
        playTransition(cameraPanel);
        restoreInput(Locker::Camera);
        unlockFor(Locker::Camera);
        videoPanelOpened = false;
    }
}

// ---- dialogs for controls the mode does not offer ----

void UIHandler::faceButtonDisabled() {
    if (!freeMoveScript || !freeMoveScript->activeInHierarchy()) return;
    popup =
        showExplanation("Face Animation Disabled",
                        "Not supported for 'Free Move' camera. If you want to animate the face, choose the "
                        "'Orbit & Follow' camera.");
}

void UIHandler::recordCamDisabled() {
    if (!cameraRig || !cameraRig->activeInHierarchy()) return;
    popup = showExplanation(
        "Record Camera Disabled",
        "Not supported for 'Orbit & Follow' camera. If you want to record your camera movement, "
        "choose the 'Free Move' camera.");
}

// ---- orbit camera guard ----

void UIHandler::buttonNONONO() {
    if (OrbitFollowCam* o = orbitOf(cameraRig)) o->setAllowed(false, false);
}

void UIHandler::buttonJAJAJA() {
    if (cameraPanelOpened || delayPanelOpened || infoPanelOpened || keyframePanelOpened || micPanelOpened ||
        videoPanelOpened || menuPanelOpened || effectsPanelOpened || saveLoadPanelOpened)
        return;
    // The rotation/scale mode holds them too, and some of its controls stay pressable.
    if (lockerActive(Locker::RotScale)) return;
    if (OrbitFollowCam* o = orbitOf(cameraRig)) o->setAllowed(true, true);
}

void UIHandler::bindCameraControls() {
    if (orbitToggle) orbitToggle->onValueChanged.addListener([this](bool) { orbitCam(); });
    if (freeToggle) freeToggle->onValueChanged.addListener([this](bool) { freeCam(); });
    if (CameraButton) CameraButton->onClick.addListener([this] { cameraPanelFunction(); });
    // Locked controls still report presses through their event triggers.
    if (FaceButton)
        FaceButton->pointerDownTrigger.addListener([this](const fw::PointerEvent&) { faceButtonDisabled(); });
    if (recordCamButton)
        recordCamButton->pointerDownTrigger.addListener(
            [this](const fw::PointerEvent&) { recordCamDisabled(); });
}

// ---- joystick lock ----

void UIHandler::joystickLock() {
    if (!freeMoveScript || !freeMoveScript->activeInHierarchy()) return;
    setDrag(upDownJoystick, false, false);
    setDrag(leftJoystick, false, false);
    setDrag(rightJoystick, false, false);
    for (fw::Object* o : {leftJoystick, leftJoystickImage, rightJoystick, rightJoystickImage, upDownJoystick,
                          upDownJoystickImage})
        fadeToward(o, true);
}

void UIHandler::joystickUnlock(bool upDownHorizontal) {
    if (!freeMoveScript || !freeMoveScript->activeInHierarchy()) return;
    setDrag(upDownJoystick, upDownHorizontal, true);
    setDrag(leftJoystick, true, true);
    setDrag(rightJoystick, true, true);
    for (fw::Object* o : {leftJoystick, leftJoystickImage, rightJoystick, rightJoystickImage, upDownJoystick,
                          upDownJoystickImage})
        fadeToward(o, false);
}

}  // namespace vantrel
