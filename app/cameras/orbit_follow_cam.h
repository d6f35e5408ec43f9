#pragma once
// OrbitFollowCam: the orbit-and-follow camera rig, and the editor-wide input flags.
//
// Scene shape: this component sits on the rig root; the root's first child is the pivot (tilt),
// and the orbit camera sits below the pivot. Every frame the root eases toward `target`; while
// turn input is held (right mouse button, or exactly one moving touch in touch mode) and
// `allowCameraMove` is set, the root turns about the vertical axis and the pivot tilts, within
// [-tiltMin, tiltMax] degrees. At the end of a turn, with the camera record toggle on, the camera
// location and rotation keys are asked for, in that order, by message to the object named
// "AnimationController".
//
// The flags decide who owns single-pointer input: whoever starts using the pointer clears the
// other's flag and sets it again when done; every open panel clears both.
//
// A turn ends when the right button is released, or in touch mode when every touch that is
// left ends or is canceled in the same frame (two fingers lifting together, or the system
// taking the touch): picking is given back either way. While a modal (a dialog or the movie
// player) is up the rig does not turn; a turn begun before it still ends.
//
// Expects of the scene: `recordCamToggle` (may be null: no keys), the pivot as first child (or
// `pivot` set), `target` set by the character hand-over.
#include "app/rig/character_variables.h"
#include "framework/core/math.h"
#include "framework/scene/component.h"

namespace fw {
class Engine;
class Toggle;
}  // namespace fw

namespace vantrel {

// Object that receives the camera keyframe messages.
inline constexpr const char* kAnimationControllerObject = "AnimationController";

class OrbitFollowCam : public fw::Component, public RigTargetFollower {
  public:
    fw::Transform* target = nullptr;  // the point the rig follows
    fw::Transform* pivot = nullptr;   // the tilting child; the first child when not set

    float moveSpeed = 1.0f;      // follow rate per second
    float turnSpeed = 1.5f;      // degrees per unit of pointer movement
    float turnSmoothing = 0.0f;  // 0: turn at once; above 0: slerp rate per second
    float tiltMax = 75.0f;       // upper bound of the tilt, degrees
    float tiltMin = 45.0f;       // the tilt's lower bound is -tiltMin
    bool verticalAutoReturn = false;
    // Follow in lateUpdate (after animation and posing) instead of update.
    bool followLate = false;

    float lookAngle = 0.0f;   // accumulated yaw, degrees
    float tiltAngle = 0.0f;   // accumulated tilt, degrees
    fw::vec3 pivotEulers{0};  // yaw and roll kept on the pivot
    fw::quat pivotTargetRotation{1, 0, 0, 0};
    fw::quat rigTargetRotation{1, 0, 0, 0};

    bool allowCameraMove = true;  // the rig may turn
    bool allowClick = true;       // controllers may be picked
    // Both flags at once, as panels, modes and the time slider take and give back the pointer.
    void setAllowed(bool move, bool click) {
        allowCameraMove = move;
        allowClick = click;
    }

    fw::Toggle* recordCamToggle = nullptr;

    void setTarget(fw::Transform* t) override { target = t; }
    fw::Transform* getTarget() const { return target; }

    void awake() override;
    void update() override;
    void lateUpdate() override;

  private:
    void follow();
    void turn();
    bool turnHeld() const;
    bool turnEnded() const;
    bool turning_ = false;  // turn input was taken since the last turn end
};

// The OrbitFollowCam of a rig object (null for no rig or no component).
OrbitFollowCam* orbitOf(fw::Object* rig);

// Is a modal up (a confirmation dialog or the movie player)? While one is, the 3D view hears
// no input: no camera turn, zoom, pinch, joystick or controller pick.
bool modalShown(const fw::Engine& engine);

// Sends a method name as a message to the object named "AnimationController" in the scene of
// `from` (a missing object is a log line).
void sendToAnimationController(const fw::Component& from, const char* method);

}  // namespace vantrel
