#include "app/cameras/player_movers.h"

#include <algorithm>
#include <cmath>

#include "app/cameras/orbit_follow_cam.h"
#include "framework/physics/kinematic_body.h"
#include "framework/render/renderer.h"
#include "framework/scene/engine.h"

namespace vantrel {

namespace {
fw::vec2 deflection(const JoystickSubscription& s) {
    SimpleTouchController* j = s.joystick();
    return j ? j->GetTouchPosition() : fw::vec2(0);
}

void moveBy(fw::Component& mover, fw::KinematicBody* body, fw::vec3 delta) {
    const fw::vec3 from = mover.transform().position();
    fw::vec3 to = from + delta;
    if (body)
        body->moveTo(to);
    else
        mover.transform().setPosition(to);
    // While the rig moves the whole view changes from frame to frame: it may be drawn coarser,
    // and is sharp again on the first frame it holds still (held against a collider, it does not
    // move).
    if (mover.transform().position() != from) fw::reduceViewThisFrame(mover.engine());
}
}  // namespace

void PlayerMoveController_Left::awake() {
    if (!physicsBody) physicsBody = object().getComponent<fw::KinematicBody>();
    subscription_.subscribe(
        leftController, [](fw::vec2) {}, [this](bool held) { allowMove = held; });
}

void PlayerMoveController_Left::update() {
    if (!allowMove || modalShown(engine())) return;
    fw::vec2 m = deflection(subscription_);
    float step = engine().clock().deltaTime * speedMovements;
    moveBy(*this, physicsBody, transform().forward() * m.y * step + transform().right() * m.x * step);
}

void PlayerMoveController_UpDown::awake() {
    if (!physicsBody) physicsBody = object().getComponent<fw::KinematicBody>();
    subscription_.subscribe(
        upDownController, [](fw::vec2) {}, [this](bool held) { allowMove = held; });
}

void PlayerMoveController_UpDown::update() {
    if (!allowMove || modalShown(engine())) return;
    fw::vec2 m = deflection(subscription_);
    moveBy(*this, physicsBody, transform().up() * m.y * engine().clock().deltaTime * speedMovements);
}

void PlayerMoveController_Right::awake() {
    subscription_.subscribe(
        rightController, [](fw::vec2) {}, [](bool) {});
}

void PlayerMoveController_Right::update() {
    if (!continuousRightController || modalShown(engine())) return;
    fw::vec2 m = deflection(subscription_);
    if (m == fw::vec2(0)) return;  // at rest the rig holds still
    float dt = engine().clock().deltaTime;
    xpos = m.x * dt * turnSpeed;
    ypos = m.y * dt * turnSpeed;

    // Yaw about the vertical and pitch toward it, from where the rig looks now; no roll.
    fw::vec3 f = transform().forward();
    float yaw = std::atan2(f.x, f.z) + glm::radians(xpos);
    float pitch = std::asin(std::clamp(f.y, -1.0f, 1.0f));
    // A pitch already past the limit (set from outside) may only come back toward it.
    float limit = glm::radians(std::clamp(pitchLimit, 0.0f, 89.0f));
    pitch = std::clamp(pitch + glm::radians(ypos), std::min(-limit, pitch), std::max(limit, pitch));
    fw::vec3 toward(std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw));
    const fw::quat before = transform().rotation();
    transform().setRotation(fw::lookRotation(toward, fw::kUp));
    if (transform().rotation() != before) fw::reduceViewThisFrame(engine());
    // The look-at point stays straight ahead of the rig, where it now looks.
    if (lookat) {
        fw::Transform& look = lookat->transform();
        if (look.parent() == &transform()) look.setLocalPosition(fw::vec3(0, 0, look.localPosition().z));
    }
}

}  // namespace vantrel
