#pragma once
// The two followers of rotation/scale mode, switched on by ClickController for the held body
// controller and off again by OK(); the scene builds them switched off.
//
// Rotate                      on each rotatable body controller: while on, and while this
//                             controller is the one in the mode on either ClickController and a
//                             user camera is active, the controller takes the body globe's world
//                             rotation every frame.
// PlayerMoveController_Scale  on CharacterBones 0 to 4 and NeckBone: while on, grows or shrinks
//                             the bone's local scale (all three axes alike) by the scale
//                             joystick's vertical deflection times speedScale per second,
//                             each axis kept within [minScale, maxScale] (a bone scaled through
//                             zero would turn inside out, and OK would key it so).
#include "app/cameras/touch_joystick.h"
#include "framework/core/math.h"
#include "framework/scene/component.h"

namespace vantrel {

class Rotate : public fw::Component {
  public:
    fw::Object* orbitCam = nullptr;  // the two user cameras, tested for being active
    fw::Object* freeCam = nullptr;
    fw::Object* mainCamera_1 = nullptr;  // the objects carrying the two ClickControllers
    fw::Object* mainCamera_2 = nullptr;
    fw::Object* globe = nullptr;  // the body globe
    // Which controller this serves: 0 Hips, 1 Head, 2 Right Hand, 3 Left Hand, 4 Right Foot,
    // 5 Left Foot.
    int scriptNumber = 0;

    void update() override;
    // The body controller index (ClickController::allowForRotScale) a script number serves; -1
    // for numbers outside 0..5.
    static int controllerFor(int scriptNumber);
};

class PlayerMoveController_Scale : public fw::Component {
  public:
    fw::Object* scaleController = nullptr;  // the scale joystick (SimpleTouchController_RotScale)
    float speedRotation = 100;              // kept for the scene; unused
    float speedScale = 5;                   // scale change per second at full deflection
    float minScale = 0.05f;                 // no axis is shrunk below this
    float maxScale = 10;                    // nor grown above this
    fw::vec3 localEulRot{0};                // kept for the scene; unused

    void awake() override;
    void onDestroy() override { subscription_.reset(); }
    void update() override;

  private:
    SimpleTouchController* joystick() const;
    JoystickSubscription subscription_;
};

}  // namespace vantrel
