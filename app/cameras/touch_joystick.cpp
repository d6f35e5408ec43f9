/*
 * Turns the drags of a scroll area into a joystick: the area's begin, change and end events become
 * a movement vector and two signals that listeners follow. A drag opens with BeginDrag,
 * OnValueChanged reports the knob while touchPresent is set, and EndDrag asks for a camera key,
 * recentres the knob and reports the release. JoystickSubscription ties a listener's two handlers
 * to one joystick and drops them together.
 */
#include "app/cameras/touch_joystick.h"

#include "app/cameras/orbit_follow_cam.h"
#include "framework/core/log.h"
#include "framework/gui/controls.h"
#include "framework/gui/rect_transform.h"
#include "framework/scene/engine.h"

namespace vantrel {

void SimpleTouchController::awake() {
    if (!scrollArea) scrollArea = object().getComponent<fw::ScrollRect>();
    if (!scrollArea) {
        fw::logf(fw::LogLevel::Warning, "joystick %s has no scroll area", object().name().c_str());
        return;
    }
    if (!joystickArea) joystickArea = scrollArea->content;
    valueId_ = scrollArea->onValueChanged.addListener([this](fw::vec2 n) { OnValueChanged(n); });
    beginId_ = scrollArea->onBeginDragEvent.addListener([this](const fw::PointerEvent&) { BeginDrag(); });
    endId_ = scrollArea->onEndDragEvent.addListener([this](const fw::PointerEvent&) { EndDrag(); });
}

void SimpleTouchController::onDestroy() {
    // The scroll area lives on this object, so it is still there while this object goes.
    if (!scrollArea) return;
    scrollArea->onValueChanged.removeListener(valueId_);
    scrollArea->onBeginDragEvent.removeListener(beginId_);
    scrollArea->onEndDragEvent.removeListener(endId_);
    scrollArea = nullptr;
}

OrbitFollowCam* SimpleTouchController::rig() const {
    return orbitOf(cameraRig);
}

void SimpleTouchController::Mousedown() {
    if (OrbitFollowCam* r = rig()) r->allowClick = false;
}

void SimpleTouchController::BeginDrag() {
    if (OrbitFollowCam* r = rig()) r->allowClick = false;
    touchPresent = true;
    TouchStateEvent.invoke(true);
}

void SimpleTouchController::OnValueChanged(fw::vec2 normalized) {
    if (!touchPresent || modalShown(engine())) return;
    if (followsCameraFlag_) {
        OrbitFollowCam* r = rig();
        if (r && !r->allowCameraMove) return;
    }
    // The scroll area runs from 0 at the left and bottom to 1 at the right and top, so a knob
    // pushed right or up reads +1, as the movers expect (+right, +forward, +up).
    movementVector = 2.0f * normalized - fw::vec2(1.0f);
    TouchEvent.invoke(movementVector);
}

void SimpleTouchController::EndDrag() {
    // The key is asked for only when the record toggle is on and the joystick's own axis can still
    // be dragged, so an up/down joystick whose vertical drag is switched off writes none.
    if (release_.message && recordCamToggle && recordCamToggle->isOn() && scrollArea) {
        bool axisFree = release_.axis == Axis::Horizontal ? scrollArea->horizontal : scrollArea->vertical;
        if (axisFree) {
            if (animationController)
                animationController->sendMessage(release_.message);
            else
                fw::logf(fw::LogLevel::Warning, "joystick %s has no animation controller",
                         object().name().c_str());
        }
    }

    // Cleared before the knob is recentred, because OnValueChanged goes by this flag: with it
    // still set, the jump to the centre could go out as a movement.
    touchPresent = false;
    if (OrbitFollowCam* r = rig(); r && r->allowCameraMove) r->allowClick = true;

    // Back to the centre; the value change this causes is ignored, the drag being over.
    if (scrollArea && joystickArea == scrollArea->content)
        scrollArea->setNormalizedPosition(fw::vec2(0.5f));
    else if (joystickArea)
        joystickArea->setAnchoredPosition(fw::vec2(0));
    // Zeroed by hand, since the recentring does not get past OnValueChanged's check, and before
    // the signal, so a listener that reads the vector on release sees 0.
    movementVector = fw::vec2(0);
    TouchStateEvent.invoke(false);
}

void JoystickSubscription::subscribe(SimpleTouchController* joystick, std::function<void(fw::vec2)> onTouch,
                                     std::function<void(bool)> onState) {
    // Dropping the old pair first keeps a second call from leaving handlers on the earlier
    // joystick; a null joystick just ends the subscription.
    reset();
    if (!joystick) return;
    joystick_ = joystick;
    life_ = joystick->lifetime();
    touchId_ = joystick->TouchEvent.addListener(std::move(onTouch));
    stateId_ = joystick->TouchStateEvent.addListener(std::move(onState));
}

void JoystickSubscription::reset() {
    // joystick() gives null once the joystick's lifetime token has expired, so a destroyed
    // joystick is not touched through the raw pointer.
    if (SimpleTouchController* j = joystick()) {
        j->TouchEvent.removeListener(touchId_);
        j->TouchStateEvent.removeListener(stateId_);
    }
    joystick_ = nullptr;
    life_.reset();
}

}  // namespace vantrel
