// Face mode: the face button's close-up for posing the face, its delayed steps, and keeping the
// controllers' colliders, the jaw globe and the eye knobs in step with a pose from the curves.
//
// Colliders follow face mode rather than being toggled: every clip also switches its object's
// collider on (the collider curve), so after any posing a toggle would have lost count. Open:
// face colliders on at once, body colliders off once the body handles are hidden. Closed: the
// reverse. The state is put back after every posing from the curves.
#include "app/animation/animation_controller.h"
#include "app/cameras/orbit_follow_cam.h"
#include "app/rig/face_controls.h"
#include "app/ui/ui_handler.h"
#include "framework/gui/controls.h"
#include "framework/gui/transition.h"
#include "framework/physics/collider.h"
#include "framework/render/camera.h"

namespace vantrel {

namespace {

fw::SphereCollider* colliderOf(fw::Object* controller) {
    return controller ? controller->getComponent<fw::SphereCollider>() : nullptr;
}

void setDrag(fw::Object* joystick, bool on) {
    if (auto* s = joystick ? joystick->getComponent<fw::ScrollRect>() : nullptr) {
        s->horizontal = on;
        s->vertical = on;
    }
}

Rotate_Eye* eyeOf(const CharacterVariables* v, int index) {
    fw::Object* o = v ? fw::entryAt(v->IKControllersFace1, index) : nullptr;
    return o ? o->getComponent<Rotate_Eye>() : nullptr;
}

float firstTransitionSeconds(fw::Object* o) {
    fw::Transition* t = hierarchyTransition(o, 0);
    return t ? t->duration() : 0.0f;
}

constexpr int kJaw = 6, kLeftEye = 7, kRightEye = 8;

}  // namespace

void UIHandler::bindFaceMethods() {
    bindMethod("unlockEyeScroll", [this] { unlockEyeScroll(); });
    bindMethod("deactivateControllers", [this] { deactivateControllers(); });
}

void UIHandler::faceFunction() {
    OrbitFollowCam* orbit = orbitOf(cameraRig);
    const bool opening = faceModeOff();
    // The close-up follows the orbit rig: face mode does not open in free move.
    if (!orbit || (opening && freeMoveActive())) return;
    playSound(3);

    if (opening)
        hideBodyHandles();
    else
        showBodyHandles(Locker::Face);
    // The face controllers: their colliders (those that have one) and their handles.
    if (variables) {
        auto faceGroup = [&](const std::vector<fw::Object*>& controllers,
                             const std::vector<fw::Object*>& meshes) {
            for (size_t i = 0; i < meshes.size(); ++i) {
                fw::Object* c = i < controllers.size() ? controllers[i] : nullptr;
                if (!c) continue;
                if (fw::SphereCollider* col = colliderOf(c)) col->setEnabled(opening);
                handleToward(meshes[i], !opening);
            }
        };
        faceGroup(variables->IKControllersFace1, variables->IKControllerMeshesFace1);
        faceGroup(variables->IKControllersFace2, variables->IKControllerMeshesFace2);
    }

    if (opening) {
        faceActivated = true;
        invoke("unlockEyeScroll", firstTransitionSeconds(facePanel));
        fw::Camera* cam = mainCamera ? mainCamera->getComponent<fw::Camera>() : nullptr;
        if (cam) {
            frustumHeight = fw::frustumHeightAt(cam->fieldOfView, 1.0f);
            fw::Transform& c = mainCamera->transform();
            if (c.childCount() > 0 && c.child(0)->childCount() > 0)
                if (auto* globeCam = c.child(0)->child(0)->object().getComponent<fw::Camera>())
                    globeCam->orthographicSize = frustumHeight * 0.5f;
        }
        fw::Object* hips = variables ? fw::entryAt(variables->IKControllerMeshesBody, 0) : nullptr;
        invoke("deactivateControllers", firstTransitionSeconds(hips));
        // The globe and the knobs start from the pose, so nothing jumps when they take over.
        showPoseOnFaceControls();
        if (rotGlobeJaw) rotGlobeJaw->setActive(true);
        lockFor(Locker::Face);
        if (variables && variables->NostrilsBone) orbit->setTarget(&variables->NostrilsBone->transform());
    } else {
        faceActivated = false;
        // A close during the opening: its pending steps would leave the body unpickable.
        cancelInvoke("unlockEyeScroll");
        cancelInvoke("deactivateControllers");
        setDrag(LEyeScrollRect, false);
        setDrag(REyeScrollRect, false);
        activateControllers();
        unlockFor(Locker::Face);
        if (rotGlobeJaw) rotGlobeJaw->setActive(false);
        fw::Object* hips = variables ? fw::entryAt(variables->IKControllersBody, 0) : nullptr;
        if (hips) orbit->setTarget(&hips->transform());
    }

    playTransition(facePanel, 0);
    if (cameraRig && cameraRig->transform().childCount() > 0)
        playTransition(&cameraRig->transform().child(0)->object());
    playTransition(mainCamera);
}

void UIHandler::unlockEyeScroll() {
    // A following eye keeps its joystick frozen (its follow toggle froze it).
    Rotate_Eye* left = eyeOf(variables, kLeftEye);
    Rotate_Eye* right = eyeOf(variables, kRightEye);
    setDrag(LEyeScrollRect, !(left && left->allowFollowL));
    setDrag(REyeScrollRect, !(right && right->allowFollowR));
}

void UIHandler::deactivateControllers() {
    bodyCollidersOff_ = true;
    applyFaceColliders();
}

void UIHandler::activateControllers() {
    bodyCollidersOff_ = false;
    applyFaceColliders();
}

void UIHandler::applyFaceColliders() {
    if (!variables) return;
    for (fw::Object* c : variables->IKControllersBody)
        if (fw::SphereCollider* col = colliderOf(c)) col->setEnabled(!bodyCollidersOff_);
    for (const auto* group : {&variables->IKControllersFace1, &variables->IKControllersFace2})
        for (fw::Object* c : *group)
            if (fw::SphereCollider* col = colliderOf(c)) col->setEnabled(faceActivated);
}

void UIHandler::showPoseOnFaceControls() {
    if (!variables) return;
    if (fw::Object* jaw = fw::entryAt(variables->IKControllersFace1, kJaw); jaw && rotGlobeJaw)
        rotGlobeJaw->transform().setLocalRotation(jaw->transform().localRotation());
    for (int eye : {kLeftEye, kRightEye})
        if (Rotate_Eye* r = eyeOf(variables, eye)) r->setKnobFromController();
}

void UIHandler::posedFromCurves() {
    applyFaceColliders();
    showPoseOnFaceControls();
}

}  // namespace vantrel
