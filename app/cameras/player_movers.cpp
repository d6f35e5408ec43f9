#include "app/cameras/player_movers.h"

#include <algorithm>

#include "framework/scene/engine.h"
#include "framework/physics/kinematic_body.h"

namespace vantrel {

namespace {
fw::vec2 deflection(const JoystickSubscription& s) {
    SimpleTouchController* j = s.joystick();
    return j ? j->GetTouchPosition() : fw::vec2(0);
}

void moveBy(fw::Component& mover, fw::KinematicBody* body, fw::vec3 delta) {
    fw::vec3 to = mover.transform().position() + delta;
    if (body)
        body->moveTo(to);
    else
        mover.transform().setPosition(to);
}
}  // namespace

void PlayerMoveController_Left::awake() {
    if (!physicsBody) physicsBody = object().getComponent<fw::KinematicBody>();
    subscription_.subscribe(
        leftController, [](fw::vec2) {}, [this](bool held) { allowMove = held; });
}

void PlayerMoveController_Left::update() {
    if (!allowMove) return;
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
    if (!allowMove) return;
    fw::vec2 m = deflection(subscription_);
    moveBy(*this, physicsBody, transform().up() * m.y * engine().clock().deltaTime * speedMovements);
}

void PlayerMoveController_Right::awake() {
    subscription_.subscribe(
        rightController, [](fw::vec2) {}, [](bool) {});
}

void PlayerMoveController_Right::update() {
    if (!continuousRightController || !lookat) return;
    fw::vec2 m = deflection(subscription_);
    float dt = engine().clock().deltaTime;
    xpos = m.x * dt * speedContinuousLook;
    ypos = m.y * dt * speedContinuousLook;
    fw::Transform& look = lookat->transform();
    look.setLocalPosition(fw::vec3(xpos, ypos, look.localPosition().z));

    fw::vec3 toward = look.position() - transform().position();
    if (glm::dot(toward, toward) < 1e-12f) return;
    fw::quat want = fw::lookRotation(glm::normalize(toward), fw::kUp);
    float t = std::clamp(speedContinuousLook * dt, 0.0f, 1.0f);
    transform().setRotation(glm::slerp(transform().rotation(), want, t));
}

}  // namespace vantrel
