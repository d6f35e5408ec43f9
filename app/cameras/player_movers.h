#pragma once
// Movers of the free-move camera rig, each driven by one joystick.
//
//   PlayerMoveController_Left    while its joystick is held, moves the rig in its own
//                                forward/right plane (forward by the knob's y, right by its x)
//   PlayerMoveController_UpDown  while its joystick is held, moves the rig along its own up axis
//   PlayerMoveController_Right   turns the rig while its joystick is deflected: knob right
//                                turns right, up looks up, at up to `turnSpeed` degrees per
//                                second at full deflection; the pitch stays within
//                                ±`pitchLimit` so the rig never goes over the vertical and
//                                flips; no roll. At rest the rig holds still. `lookat` (a child
//                                of the rig) is kept straight ahead, where the rig looks.
//
// No mover moves while a modal (dialog, movie player) is up.
//
// The left and up/down movers move the rig with its kinematic body, so it stops at the
// character's body colliders (switched on in free-move mode) instead of flying through them.
// Movers subscribe to their joystick's events when created and unsubscribe when destroyed.
//
// Expects of the scene: the joystick fields; `physicsBody` (the rig's KinematicBody; found on
// this object when unset) for the left and up/down movers; `lookat` (optional) for the right one.
#include "app/cameras/touch_joystick.h"
#include "framework/scene/component.h"

namespace fw {
class KinematicBody;
}

namespace vantrel {

class PlayerMoveController_Left : public fw::Component {
  public:
    SimpleTouchController* leftController = nullptr;
    float speedMovements = 5.0f;
    float speedContinuousLook = 100.0f;    // not used by this mover
    float speedProgressiveLook = 3000.0f;  // not used by this mover
    bool continuousLeftController = true;  // not used by this mover
    bool allowMove = false;                // the joystick's last touch state
    fw::KinematicBody* physicsBody = nullptr;

    void awake() override;
    void update() override;
    void onDestroy() override { subscription_.reset(); }

  private:
    JoystickSubscription subscription_;
};

class PlayerMoveController_UpDown : public fw::Component {
  public:
    SimpleTouchController* upDownController = nullptr;
    float speedMovements = 5.0f;
    float speedContinuousLook = 100.0f;      // not used by this mover
    float speedProgressiveLook = 3000.0f;    // not used by this mover
    bool continuousUpDownController = true;  // not used by this mover
    bool allowMove = false;
    fw::KinematicBody* physicsBody = nullptr;

    void awake() override;
    void update() override;
    void onDestroy() override { subscription_.reset(); }

  private:
    JoystickSubscription subscription_;
};

class PlayerMoveController_Right : public fw::Component {
  public:
    SimpleTouchController* rightController = nullptr;
    float speedMovements = 5.0f;           // not used by this mover
    float speedContinuousLook = 100.0f;    // not used by this mover
    float speedProgressiveLook = 3000.0f;  // not used by this mover
    bool continuousRightController = true;
    float turnSpeed = 90.0f;         // degrees per second of yaw (and pitch) at full deflection
    float pitchLimit = 80.0f;        // degrees above and below the horizon the rig may look
    float xpos = 0.0f, ypos = 0.0f;  // this frame's yaw and pitch, degrees
    fw::Object* lookat = nullptr;

    void awake() override;
    void update() override;
    void onDestroy() override { subscription_.reset(); }

  private:
    JoystickSubscription subscription_;
};

}  // namespace vantrel
