#pragma once
// Touch joysticks: a knob inside a scroll area, read as a movement vector in [-1, 1] per axis:
// the knob's deflection, +1 when pushed fully right or up, 0 at the centre.
//
// The joystick component sits on the scroll area's object and connects itself to that scroll
// area's events when created: pointer down -> Mousedown(), begin drag -> BeginDrag(), value
// changed -> OnValueChanged(normalized), end drag -> EndDrag(). The scroll area's drag switches
// (horizontal, vertical) are what freezes a joystick: a frozen axis neither moves nor, at the
// end of a drag, writes a camera key.
//
// Variants:
//   SimpleTouchController_Left     flies the free-move rig; release keys the camera location
//   SimpleTouchController_Right    turns the free-move rig; release keys the camera rotation
//   SimpleTouchController_UpDown   lifts the free-move rig; release keys the camera location
//   SimpleTouchController_RotScale scales a bone in rotation/scale mode; writes nothing
// The three camera joysticks ignore the knob while the orbit rig's allowCameraMove is cleared
// (a controller is held or a panel is open).
//
// Expects of the scene: a ScrollRect on the same object (its content is the knob, anchored at
// the centre of the area), `cameraRig` (the orbit rig, with OrbitFollowCam), and for the camera
// joysticks `recordCamToggle` and `animationController` (the object with the keyframe writers).
#include <memory>

#include "framework/core/math.h"
#include "framework/gui/pointer.h"
#include "framework/gui/signal.h"
#include "framework/scene/component.h"

namespace fw {
class RectTransform;
class ScrollRect;
class Toggle;
}  // namespace fw

namespace vantrel {

class OrbitFollowCam;

class SimpleTouchController : public fw::Component, public fw::PointerDownHandler {
  public:
    fw::Signal<fw::vec2> TouchEvent;   // the new movement vector, whenever it changes
    fw::Signal<bool> TouchStateEvent;  // true when a drag begins, false when it ends

    fw::Object* animationController = nullptr;
    fw::RectTransform* joystickArea = nullptr;  // the knob; the scroll area's content when unset
    bool touchPresent = false;
    fw::vec2 movementVector{0};
    fw::Toggle* recordCamToggle = nullptr;
    fw::Object* cameraRig = nullptr;
    fw::ScrollRect* scrollArea = nullptr;  // this object's scroll area, found when created

    fw::vec2 GetTouchPosition() const { return movementVector; }

    void Mousedown();
    void BeginDrag();
    void OnValueChanged(fw::vec2 normalized);
    void EndDrag();

    void onPointerDown(const fw::PointerEvent&) override { Mousedown(); }
    void awake() override;
    void onDestroy() override;

    // Expires when this joystick is gone; subscribers check it before unsubscribing.
    std::weak_ptr<void> lifetime() const { return life_; }

  protected:
    enum class Axis { Horizontal, Vertical };
    struct Release {
        const char* message;  // camera key asked for at the end of a drag; null: none
        Axis axis;            // ... only while the scroll area can be dragged along it
    };
    SimpleTouchController(Release release, bool followsCameraFlag)
        : release_(release), followsCameraFlag_(followsCameraFlag) {}

  private:
    OrbitFollowCam* rig() const;
    Release release_;
    bool followsCameraFlag_;
    int valueId_ = 0, beginId_ = 0, endId_ = 0;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

class SimpleTouchController_Left final : public SimpleTouchController {
  public:
    SimpleTouchController_Left() : SimpleTouchController({"writeKeyframeCamLoc", Axis::Horizontal}, true) {}
};

class SimpleTouchController_Right final : public SimpleTouchController {
  public:
    SimpleTouchController_Right() : SimpleTouchController({"writeKeyframeCamRot", Axis::Horizontal}, true) {}
};

class SimpleTouchController_UpDown final : public SimpleTouchController {
  public:
    SimpleTouchController_UpDown() : SimpleTouchController({"writeKeyframeCamLoc", Axis::Vertical}, true) {}
};

class SimpleTouchController_RotScale final : public SimpleTouchController {
  public:
    SimpleTouchController_RotScale() : SimpleTouchController({nullptr, Axis::Horizontal}, false) {}
};

// A listener's hold on a joystick's two events; unsubscribes safely even when the joystick
// was destroyed first.
class JoystickSubscription {
  public:
    JoystickSubscription() = default;
    JoystickSubscription(const JoystickSubscription&) = delete;
    JoystickSubscription& operator=(const JoystickSubscription&) = delete;
    ~JoystickSubscription() { reset(); }

    void subscribe(SimpleTouchController* joystick, std::function<void(fw::vec2)> onTouch,
                   std::function<void(bool)> onState);
    void reset();
    SimpleTouchController* joystick() const { return life_.expired() ? nullptr : joystick_; }

  private:
    SimpleTouchController* joystick_ = nullptr;
    std::weak_ptr<void> life_;
    int touchId_ = 0, stateId_ = 0;
};

}  // namespace vantrel
