/*
 * Turns face controllers and eyeballs from on-screen input. Each frame the jaw copies its globe,
 * and an eye controller takes its angles from its joystick's knob. Holding the time slider stops
 * both, and then the jaw globe copies the jaw. An eye set to follow skips the knob, and its
 * eyeball is turned at the camera in the late update instead. The two eye components share their
 * references but keep separate follow flags, which toggleFollow() sets from the toggles.
 */
#include "app/rig/face_controls.h"

#include <algorithm>
#include <cmath>

#include "app/animation/animation_controller.h"
#include "app/ui/ui_handler.h"
#include "framework/anim/animation.h"
#include "framework/gui/controls.h"
#include "framework/gui/graphic.h"
#include "framework/render/camera.h"

namespace vantrel {

namespace {

bool shown(const fw::Object* o) {
    return o && o->activeInHierarchy();
}

// A camera object counts as active while it is shown and its camera (if it has one) draws.
bool cameraActive(const fw::Object* o) {
    if (!shown(o)) return false;
    auto* c = o->getComponent<fw::Camera>();
    return !c || c->enabled();
}

bool sliderHeld(fw::Object* animationController) {
    auto* a = animationController ? animationController->getComponent<AnimationController>() : nullptr;
    return a && a->allowChangeTime;
}

// An Euler angle in degrees as (-180, 180].
float signedAngle(float degrees) {
    // fmod keeps the sign and leaves less than a full turn, so one correction is enough: 350
    // becomes -10, and -180 becomes 180.
    float a = std::fmod(degrees, 360.0f);
    if (a > 180.0f) a -= 360.0f;
    if (a <= -180.0f) a += 360.0f;
    return a;
}

}  // namespace

// ---- jaw ----

void Rotate_Jaw::update() {
    if (!shown(globe)) return;
    if (sliderHeld(animationController))
        globe->transform().setLocalRotation(transform().localRotation());
    else
        transform().setLocalRotation(globe->transform().localRotation());
}

// ---- eyes ----

Rotate_Eye::Rotate_Eye() {
    // Reached by message from AnimationController's changedFollowToggle and eyeWriteKeySend.
    bindMethod("toggleFollow", [this] { toggleFollow(); });
    bindMethod("writeKeyframe", [this] { writeKeyframe(); });
}

AnimationController* Rotate_Eye::anim() const {
    return animationController ? animationController->getComponent<AnimationController>() : nullptr;
}

fw::ScrollRect* Rotate_Eye::joystick() const {
    fw::Object* stick = isLeft() ? lEye_Joystick : isRight() ? rEye_Joystick : nullptr;
    return stick ? stick->getComponent<fw::ScrollRect>() : nullptr;
}

fw::Object* Rotate_Eye::eyeball() const {
    return isLeft() ? leftEye : isRight() ? rightEye : nullptr;
}

// With zMax 70, a knob at (1, 0.5) gives (0, -35, 0).
fw::vec3 Rotate_Eye::eyeAnglesFor(fw::vec2 knob) const {
    return {0.0f, -zMax * (knob.x - 0.5f), -yMax * (knob.y - 0.5f)};
}

// Undoes eyeAnglesFor(): with zMax 70, a y angle of 325 is read as -35 and gives 0.5 + 35 / 70 =
// 1. Without the signed angle it would clamp to the wrong edge. Poses beyond the range stop at the
// edge, and a range of zero or less gives the centre instead of a division by zero.
fw::vec2 Rotate_Eye::eyeKnobFor(fw::quat localRotation) const {
    fw::vec3 e = fw::quatToEuler(localRotation);
    auto knob = [](float angle, float range) {
        return range > 0 ? std::clamp(0.5f - signedAngle(angle) / range, 0.0f, 1.0f) : 0.5f;
    };
    return {knob(e.y, zMax), knob(e.z, yMax)};
}

// The knob holds no x angle and nothing past its range, so once update() aims from it again, those
// parts of the pose are lost.
void Rotate_Eye::setKnobFromController() {
    if (fw::ScrollRect* s = joystick()) s->setNormalizedPosition(eyeKnobFor(transform().localRotation()));
}

void Rotate_Eye::update() {
    if (following() || !shown(eyeGlobe) || sliderHeld(animationController)) return;
    if (fw::ScrollRect* s = joystick())
        transform().setLocalEulerAngles(eyeAnglesFor(s->normalizedPosition()));
}

void Rotate_Eye::lateUpdate() {
    fw::Object* ball = eyeball();
    if (!following() || !ball) return;
    // Later tests overwrite earlier ones. With no camera active the eyeball keeps its last
    // rotation.
    fw::Object* look = nullptr;
    if (cameraActive(orbitCam)) look = maincamera_1;
    if (cameraActive(freeCam)) look = maincamera_2;
    if (cameraActive(recordCam)) look = maincamera_3;
    if (look) ball->transform().lookAt(look->transform().position(), fw::kUp);
}

void Rotate_Eye::toggleFollow() {
    fw::Toggle* toggle = isLeft() ? lEyeToggle : isRight() ? rEyeToggle : nullptr;
    fw::Object* ball = eyeball();
    if (!toggle) return;
    // The state is read from the toggle, not flipped, so a repeated call with the same toggle
    // value sets the same state again.
    const bool s = toggle->isOn();
    playUISound(Sounds, 3);
    if (ball)
        if (auto* player = ball->getComponent<fw::Animation>()) player->setEnabled(!s);
    // The knob aims the eye again only while the face panel is open (eyeGlobe shown); a closed
    // panel keeps its joysticks frozen until it opens.
    if (fw::ScrollRect* stick = joystick()) {
        const bool drag = !s && shown(eyeGlobe);
        stick->horizontal = drag;
        stick->vertical = drag;
    }
    if (fw::Image* image = isLeft() ? lEye_Image : rEye_Image) image->setColor({1, 1, 1, s ? 0.5f : 1.0f});
    (isLeft() ? allowFollowL : allowFollowR) = s;
    if (ball && ball->transform().childCount() > 0)
        ball->transform().child(0)->setLocalEulerAngles(s ? fw::vec3(180, 90, -90) : fw::vec3(0, 0, -90));
    // Back from following, the eyeball turns back to its controller's aim: the look-at left its
    // rotation pointing at the last camera.
    if (!s && ball) ball->transform().setLocalRotation(fw::identityQuat());
}

void Rotate_Eye::writeKeyframe() {
    if (!recordButton || !recordButton->isOn()) return;
    const int index = isLeft() ? 7 : isRight() ? 8 : -1;
    AnimationController* a = anim();
    // Checked before the sound, so that it plays only when a key write follows.
    if (index < 0 || !a) return;
    playUISound(Sounds, 4);
    a->writeKeyframeFace1(index);
}

}  // namespace vantrel
