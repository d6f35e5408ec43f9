/*
 * Lets the user grab a character's rig controllers by mouse or touch, drag them, and turn or scale
 * some of them in a separate mode. press() casts a ray and marks controllers as held, drag() moves
 * those, and release() keys them while recording and clears the marks. Entering the rotate/scale
 * mode skips release(), so the mark survives: setUpMode() reads it on a later update to set the
 * globe and the followers, and OK() uses it to key the controller and undo the set-up. While the
 * mode lasts, update() does no picking or dragging.
 */
#include "app/rig/click_controller.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/animation/animation_controller.h"
#include "app/cameras/orbit_follow_cam.h"
#include "app/rig/rot_scale_followers.h"
#include "app/ui/record_hint.h"
#include "app/ui/ui_handler.h"
#include "framework/gui/canvas.h"
#include "framework/gui/controls.h"
#include "framework/gui/gui.h"
#include "framework/gui/transition.h"
#include "framework/render/camera.h"
#include "framework/render/renderer.h"
#include "framework/scene/engine.h"

namespace vantrel {

namespace {

// The same string binds the method, schedules it in OK() and cancels it in setUpMode(), so the
// three must agree.
constexpr const char* kDeactivateGlobe = "deactivateGlobe";

// Shared by all instances, so a pick gets a new, higher number even when the same controller is
// taken twice.
long pickCount = 0;

// Shoulders and thighs are left out: they have a location channel only.
bool rotatable(int controller) {
    return controller == kHips || controller == kRightHand || controller == kLeftHand ||
           controller == kRightFoot || controller == kLeftFoot || controller == kHead;
}

// The n-th Transition in a controller's hierarchy: 0 is its grab highlight, 1 hides it and
// shows it again (the shell finds a handle's the same way).
void playHierarchyTransition(fw::Object* object, size_t n) {
    if (fw::Transition* t = hierarchyTransition(object, n)) t->play();
}

// The move/scale transition that shows and hides a joystick.
fw::Transition* showHideTransition(fw::Object* object) {
    if (!object) return nullptr;
    for (fw::Transition* t : object->getComponents<fw::Transition>())
        if (t->kind != fw::TransitionKind::Fade) return t;
    return nullptr;
}

void playShowHide(fw::Object* object) {
    if (fw::Transition* t = showHideTransition(object)) t->play();
}

// The editor shell, reached through the animation controller (none in scenes without one).
UIHandler* shellOf(const AnimationController* a) {
    return a && a->UIHandler ? a->UIHandler->getComponent<UIHandler>() : nullptr;
}

}  // namespace

// Points at the members that serve one set of controllers, so press(), release() and drag() can
// run the same loop over the body and both face sets. It owns nothing, and writes through it
// change the ClickController itself.
struct ClickController::Group {
    const std::vector<fw::Object*>* controllers = nullptr;
    std::vector<bool>* held = nullptr;
    int length = 0;
    float* depth = nullptr;
    fw::vec3 *pointer, *start, *now, *startPosition, *offset;
    bool* startSet;
    bool* startPositionSet;
    void (AnimationController::*write)(int) = nullptr;

    fw::Object* controller(int i) const {
        return controllers && i < length && i < static_cast<int>(held->size()) ? fw::entryAt(*controllers, i)
                                                                               : nullptr;
    }
};

ClickController::ClickController()
    : activeBool(kBodyControllerCount, false),
      activeFaceBool_1(kFace1ControllerCount, false),
      activeFaceBool_2(kFace2ControllerCount, false) {
    bindMethod(kDeactivateGlobe, [this] { deactivateGlobe(); });
    bindMethod("RotScaleMode", [this] { RotScaleMode(); });
    bindMethod("OK", [this] { OK(); });
}

ClickController::Group ClickController::group(int g) {
    static const std::vector<fw::Object*> none;
    Group out;
    // The values follow Group's field order. Five neighbours are all vec3 pointers, so a swapped
    // pair would still compile and mix up the drag's anchors. Case 0 is the body, 1 the first face
    // set, and any other number the second face set.
    switch (g) {
        case 0:
            out = {variables ? &variables->IKControllersBody : &none,
                   &activeBool,
                   controllerLength,
                   &distanceCamToController,
                   &mousePos,
                   &oldPosition,
                   &newPosition,
                   &defaultPosition,
                   &offsetPosition,
                   &startSet_[0],
                   &startPositionSet_[0],
                   &AnimationController::writeKeyframeLoc};
            break;
        case 1:
            out = {variables ? &variables->IKControllersFace1 : &none,
                   &activeFaceBool_1,
                   controllerFace1Length,
                   &distanceCamToController_2,
                   &mousePos_2,
                   &oldPosition_2,
                   &newPosition_2,
                   &defaultPosition_2,
                   &offsetPosition_2,
                   &startSet_[1],
                   &startPositionSet_[1],
                   &AnimationController::writeKeyframeFace1};
            break;
        default:
            out = {variables ? &variables->IKControllersFace2 : &none,
                   &activeFaceBool_2,
                   controllerFace2Length,
                   &distanceCamToController_3,
                   &mousePos_3,
                   &oldPosition_3,
                   &newPosition_3,
                   &defaultPosition_3,
                   &offsetPosition_3,
                   &startSet_[2],
                   &startPositionSet_[2],
                   &AnimationController::writeKeyframeFace2};
            break;
    }
    return out;
}

// The Head (7) gives location 7, rotation 0 and scale 0; the Hips (0) give location 0 and rotation
// 5; the Right Hand (1) gives 1 in all three groups; the Right Shoulder (5) gives location 5
// alone. A face controller has just its own channel, and a negative pick gives an empty list.
std::vector<ChannelId> ClickController::pickedChannels() const {
    const int i = lastPickedController;
    if (i < 0) return {};
    if (lastPickedGroup == 1) return {{ChannelGroup::Face1, i}};
    if (lastPickedGroup == 2) return {{ChannelGroup::Face2, i}};
    std::vector<ChannelId> out{{ChannelGroup::Location, i}};
    if (rotatable(i)) {
        // As OK keys them: the Head's rotation is channel 0, the Hips' 5 (which has no scale).
        const int channel = i == kHead ? 0 : i == kHips ? 5 : i;
        out.push_back({ChannelGroup::Rotation, channel});
        if (channel != 5) out.push_back({ChannelGroup::Scale, channel});
    }
    return out;
}

OrbitFollowCam* ClickController::rig() const {
    return orbitOf(cameraRig);
}

AnimationController* ClickController::animation() const {
    return animationController ? animationController->getComponent<AnimationController>() : nullptr;
}

bool ClickController::isBodyCollider(const fw::Collider* c) const {
    if (!variables || !c) return false;
    const auto& body = variables->CharacterColliders;
    return std::find(body.begin(), body.end(), c) != body.end();
}

bool ClickController::recording() const {
    return recordButton && recordButton->isOn();
}

fw::Camera* ClickController::ownCamera() const {
    return object().getComponent<fw::Camera>();
}

void ClickController::start() {
    engine().platform().targetFrameRate = 60;
    // The lengths are taken once, so the rig description must have been handed over before start()
    // runs, and entries added to its lists later are not looped over.
    if (variables) {
        controllerLength = static_cast<int>(variables->IKControllersBody.size());
        controllerFace1Length = static_cast<int>(variables->IKControllersFace1.size());
        controllerFace2Length = static_cast<int>(variables->IKControllersFace2.size());
    }
}

void ClickController::update() {
    if (didEnterIntoRotScaleMode) {
        if (justOneTime) setUpMode();
        return;
    }
    fw::Input& in = engine().input();
    const bool touch = in.touchMode();

    const bool pressed = touch ? in.touchCount() == 1 && in.touch(0).phase == fw::TouchPhase::Began
                               : in.mouseButtonDown(fw::kLeftButton);
    if (pressed) press();

    if (didEnterIntoRotScaleMode) return;
    // This must come before the release test, because two touches also count as a release.
    // Returning here keeps activeBool set, which setUpMode() and OK() need to know the controller.
    if (allowRotScale && (touch ? in.touchCount() == 2 : in.mouseButton(fw::kRightButton))) {
        allowRotScale = false;
        RotScaleMode();
        return;
    }

    // A canceled touch (the system took it) lets go like an ended one, so nothing stays held.
    const bool released = touch ? (in.touchCount() == 1 && (in.touch(0).phase == fw::TouchPhase::Ended ||
                                                            in.touch(0).phase == fw::TouchPhase::Canceled)) ||
                                      in.touchCount() == 2
                                : in.mouseButtonUp(fw::kLeftButton);
    if (released) release();

    const bool dragging = touch ? in.touchCount() == 1 && in.touch(0).phase == fw::TouchPhase::Moved
                                : in.mouseButton(fw::kLeftButton);
    if (dragging) drag();
}

void ClickController::press() {
    OrbitFollowCam* r = rig();
    if (!r || !r->allowClick) return;
    // The UI takes presses on its controls, and a modal takes them all.
    if (modalShown(engine()) || fw::gui::pointerOverUI() || fw::gui::pressBeganOnUI()) return;
    fw::Camera* cam = fw::Camera::main();
    auto* physics = engine().service<fw::Physics>();
    if (!cam || !physics) return;

    fw::Input& in = engine().input();
    fw::vec2 pointer = in.touchMode() ? in.touch(0).position : in.mousePosition();
    ray = cam->screenPointToRay(pointer);
    // The character's own body colliders (on in free-move mode, for the flying camera) enclose
    // its controllers; they must not swallow the press. Anything else in front still does.
    std::array<fw::RaycastHit, 32> hits;
    const int n = physics->raycastAll(ray, hits);
    const fw::RaycastHit* nearest = nullptr;
    // The first hit outside the body's colliders is taken as the nearest, so this relies on
    // raycastAll filling the array from near to far. With a body collider first and a controller
    // second, the controller is picked.
    for (int k = 0; k < n && !nearest; ++k)
        if (!isBodyCollider(hits[static_cast<size_t>(k)].collider)) nearest = &hits[static_cast<size_t>(k)];
    if (!nearest || !nearest->object) return;
    hit = *nearest;

    const std::string& name = hit.object->name();
    // Matching is by name, and the loops do not stop at the first match. Every controller bearing
    // the hit object's name becomes held, and the last one found, in group order, is the one
    // remembered as picked.
    for (int g = 0; g < 3; ++g) {
        Group grp = group(g);
        for (int i = 0; i < grp.length; ++i) {
            fw::Object* c = grp.controller(i);
            if (!c || c->name() != name) continue;
            r->allowCameraMove = false;
            (*grp.held)[static_cast<size_t>(i)] = true;
            lastPickedGroup = g;
            lastPickedController = i;
            pickSerial = ++pickCount;
            playHierarchyTransition(hit.object, 0);
            if (g == 0 && rotatable(i)) allowRotScale = true;
            // Whatever the drag writes, up to its release, is one step to undo.
            if (AnimationController* a = animation()) a->holdStep();
        }
    }
}

void ClickController::release() {
    allowRotScale = false;
    OrbitFollowCam* r = rig();
    for (int g = 0; g < 3; ++g) {
        Group grp = group(g);
        for (int i = 0; i < grp.length; ++i) {
            if (!(*grp.held)[static_cast<size_t>(i)]) continue;
            playHierarchyTransition(grp.controller(i), 0);
            // While recording, the held controller is keyed at its final place even if the drag
            // wrote nothing because playback was stopped. Otherwise only the hint, where wired, is
            // told.
            if (recording()) {
                playUISound(Sounds, 4);
                if (AnimationController* a = animation()) (a->*grp.write)(i);
            } else if (RecordHint* hint = recordHint ? recordHint->getComponent<RecordHint>() : nullptr) {
                hint->controllerReleasedUnkeyed();
            }
            if (r) r->allowCameraMove = true;
        }
        // The marks and anchors are reset together for the whole group; the next drag() then takes
        // its start points anew instead of measuring from the old grab.
        std::fill(grp.held->begin(), grp.held->end(), false);
        *grp.start = fw::vec3(0);
        *grp.startPosition = fw::vec3(0);
        *grp.startSet = false;
        *grp.startPositionSet = false;
    }
    // The undo step is closed last, after the keys of this release are written, so those keys
    // belong to the same step as the drag.
    if (AnimationController* a = animation()) a->releaseStep();
}

// Positions are worked out from the grab's start and not added up frame by frame, so errors do not
// build up. With the pointer's start at x 2, the pointer now at 5 and the controller first at 1,
// the offset is 3 and the controller goes to 4.
void ClickController::drag() {
    fw::Camera* cam = fw::Camera::main();
    if (!cam) return;
    fw::Input& in = engine().input();
    fw::vec2 pointer = in.touchMode() ? in.touch(0).position : in.mousePosition();
    AnimationController* anim = animation();
    for (int g = 0; g < 3; ++g) {
        Group grp = group(g);
        for (int i = 0; i < grp.length; ++i) {
            fw::Object* c = grp.controller(i);
            if (!c || !(*grp.held)[static_cast<size_t>(i)]) continue;
            fw::Transform& t = c->transform();
            if (*grp.depth == 0) *grp.depth = glm::distance(cam->transform().position(), t.position());
            *grp.pointer = fw::vec3(pointer, *grp.depth);
            // On the first dragging frame start and now are the same point, so the offset is zero
            // and a controller grabbed off centre does not jump to the pointer.
            if (!*grp.startSet) {
                *grp.start = cam->screenToWorldPoint(*grp.pointer);
                *grp.startSet = true;
            }
            *grp.now = cam->screenToWorldPoint(*grp.pointer);
            *grp.offset = *grp.now - *grp.start;
            if (!*grp.startPositionSet) {
                *grp.startPosition = t.position();
                *grp.startPositionSet = true;
            }
            const fw::vec3 to = *grp.startPosition + *grp.offset;
            // While the hand moves the 3D view may be drawn coarser; it is sharp again on the
            // first frame it holds still.
            if (to != t.position()) fw::reduceViewThisFrame(engine());
            t.setPosition(to);
            // Live recording: isPlayed is true while the animation is stopped.
            if (recording() && anim && !anim->isPlayed) (anim->*grp.write)(i);
        }
    }
}

// Only raises flags and blocks the camera; setUpMode() does the rest on a later update(). The undo
// step is closed here because release() does not run for a grab that turns into this mode.
void ClickController::RotScaleMode() {
    playUISound(Sounds, 1);
    didEnterIntoRotScaleMode = true;
    justOneTime = true;
    if (AnimationController* a = animation()) a->releaseStep();
    if (OrbitFollowCam* r = rig()) r->setAllowed(false, false);
}

void ClickController::lockControls(bool interactable) {
    // Locking always sets the controls directly. Unlocking goes through the shell when there is
    // one, and without it every wired control is simply switched back on.
    fw::Selectable* controls[] = {recordButton, playButton, ResetButton, timeSlider,   keyFrameButton,
                                  videoButton,  moreButton, micButton,   cameraButton, delayButton,
                                  infoButton,   plusOne,    plusTen,     minusOne,     minusTen};
    // Leaving the mode unlocks only what nothing else still going on (playback, a panel opened
    // meanwhile) keeps locked; the shell knows what that is.
    if (UIHandler* shell = shellOf(animation()); shell && interactable) {
        shell->unlockControls(UIHandler::Locker::RotScale, {std::begin(controls), std::end(controls)});
        return;
    }
    for (fw::Selectable* s : controls)
        if (s) s->setInteractable(interactable);
}

void ClickController::setUpMode() {
    justOneTime = false;

    // The globe camera frames at any distance what this camera frames at distance 1.
    if (fw::Camera* cam = ownCamera()) {
        // orthographicSize takes half of this height: a height of 1.2 gives 0.6. The globe's
        // camera is looked for on the first child's first child, so that nesting must stay.
        frustumHeight = fw::frustumHeightAt(cam->fieldOfView, 1.0f);
        fw::Transform* first = transform().child(0);
        fw::Transform* second = first ? first->child(0) : nullptr;
        if (fw::Camera* globeCam = second ? second->object().getComponent<fw::Camera>() : nullptr)
            globeCam->orthographicSize = frustumHeight * 0.5f;
    }

    // These are the same transitions that OK() plays to put the joysticks away, so each play here
    // needs its counterpart there.
    playShowHide(rotationJoystick);
    playShowHide(scaleJoystick);

    fw::Object* modeCameraHolder = nullptr;
    if (fw::activeInHierarchy(cameraRig)) {
        modeCameraHolder = orbitCam;
    } else {
        playShowHide(cameraJoystick_UpDown);
        playShowHide(cameraJoystick_Left);
        playShowHide(cameraJoystick_Right);
        modeCameraHolder = freeMoveCam;
    }
    fw::Transform* modeChild = modeCameraHolder ? modeCameraHolder->transform().child(0) : nullptr;
    fw::Camera* modeCamera = modeChild ? modeChild->object().getComponent<fw::Camera>() : nullptr;
    if (fw::Canvas* canvas =
            canvasRotationScaling ? canvasRotationScaling->getComponent<fw::Canvas>() : nullptr)
        if (modeCamera) canvas->worldCamera = modeCamera;

    lockControls(false);

    if (OrbitFollowCam* r = rig()) r->setAllowed(false, false);
    // A hide still pending from the last OK() must not take the globe away from this mode.
    cancelInvoke(kDeactivateGlobe);
    if (globe) globe->setActive(true);

    for (int i = 0; i < controllerLength && i < static_cast<int>(activeBool.size()); ++i) {
        fw::Object* c = variables ? fw::entryAt(variables->IKControllersBody, i) : nullptr;
        if (!activeBool[static_cast<size_t>(i)]) {
            playHierarchyTransition(c, 1);
            continue;
        }
        allowForRotScale = i;
        if (rotatable(i) && c) {
            // The globe takes the controller's rotation before the followers are switched on, so
            // the two agree from the start.
            if (globe) globe->transform().setRotation(c->transform().rotation());
            switchFollowers(i, true);
        }
    }
}

void ClickController::switchFollowers(int controller, bool on) {
    if (!variables) return;
    if (fw::Object* c = fw::entryAt(variables->IKControllersBody, controller))
        if (auto* follower = c->getComponent<Rotate>()) follower->setEnabled(on);
    fw::Object* bone = nullptr;
    // Controllers 1 to 4 share their index with the bones in CharacterBones; the Head's bone is
    // the separate NeckBone. The Hips get the rotation follower alone, matching their lack of a
    // scale channel.
    if (controller >= kRightHand && controller <= kLeftFoot)
        bone = fw::entryAt(variables->CharacterBones, controller);
    if (controller == kHead) bone = variables->NeckBone;
    if (bone)
        if (auto* mover = bone->getComponent<PlayerMoveController_Scale>()) mover->setEnabled(on);
}

void ClickController::switchAllFollowersOff() {
    if (!variables) return;
    for (int i : {kRightHand, kLeftHand, kRightFoot, kLeftFoot, kHead, kHips})
        if (fw::Object* c = fw::entryAt(variables->IKControllersBody, i))
            if (auto* follower = c->getComponent<Rotate>()) follower->setEnabled(false);
    for (fw::Object* bone :
         {fw::entryAt(variables->CharacterBones, 0), variables->NeckBone,
          fw::entryAt(variables->CharacterBones, 1), fw::entryAt(variables->CharacterBones, 2),
          fw::entryAt(variables->CharacterBones, 3), fw::entryAt(variables->CharacterBones, 4)})
        if (bone)
            if (auto* mover = bone->getComponent<PlayerMoveController_Scale>()) mover->setEnabled(false);
}

void ClickController::OK() {
    for (int i = 0; i < controllerLength && i < static_cast<int>(activeBool.size()); ++i) {
        if (!activeBool[static_cast<size_t>(i)]) continue;
        playHierarchyTransition(variables ? fw::entryAt(variables->IKControllersBody, i) : nullptr, 0);
        didEnterIntoRotScaleMode = false;

        // release() did not run for this grab, so the mark must be cleared here; left set, the
        // controller would move with the next drag.
        activeBool[static_cast<size_t>(i)] = false;
        for (int j = 0; variables && j < controllerLength; ++j)
            if (j != i) playHierarchyTransition(fw::entryAt(variables->IKControllersBody, j), 1);

        // A panel opened meanwhile keeps the camera and picking.
        UIHandler* shell = shellOf(animation());
        if (OrbitFollowCam* r = rig(); r && !(shell && shell->inputHeld(UIHandler::Locker::RotScale)))
            r->setAllowed(true, true);
        lockControls(true);

        // The globe goes only when the joystick's hiding has run its length; without a transition
        // the delay is zero. A new entry into the mode cancels the pending call.
        fw::Transition* hide = showHideTransition(rotationJoystick);
        if (hide) hide->play();
        invoke(kDeactivateGlobe, hide ? hide->duration() : 0.0f);
        playShowHide(scaleJoystick);

        // This test has to give the same answer as in setUpMode(), or the camera joysticks'
        // transitions would be played an odd number of times and end up the wrong way round.
        if (!fw::activeInHierarchy(cameraRig)) {
            playShowHide(cameraJoystick_Left);
            playShowHide(cameraJoystick_Right);
            playShowHide(cameraJoystick_UpDown);
        }

        switchAllFollowersOff();

        if (recording()) {
            playUISound(Sounds, 4);
            // Same numbering as pickedChannels(): the Head (7) is keyed on channel 0, the Hips (0)
            // on 5, hands and feet on 1 to 4. Channel 5 skips the scale key.
            const int channel = i == kHead ? 0 : i == kHips ? 5 : i;
            if (AnimationController* a = animation()) {
                a->writeKeyframeRot(channel);
                if (channel != 5) a->writeKeyframeScale(channel);
            }
        } else {
            playUISound(Sounds, 3);
        }
    }
}

void ClickController::deactivateGlobe() {
    if (globe) globe->setActive(false);
}

}  // namespace vantrel
