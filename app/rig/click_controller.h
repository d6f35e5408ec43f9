#pragma once
// Controller picking and dragging, and the rotation/scale mode.
//
// ClickController (one on the orbit camera, one on the free-move camera; only the active one
// runs). Every frame:
//   - a press (left button; in touch mode exactly one beginning touch) casts a ray from the main
//     camera through the pointer and holds every controller of the three groups whose name is the
//     hit object's (the character's own body colliders are looked through); the orbit camera
//     stops turning and the controller's grab highlight plays;
//   - while held, the controller moves in the plane facing the camera, by the world displacement
//     the pointer makes at the group's drag depth (measured at the group's first drag, then kept);
//     with the record toggle on during playback every drag frame writes a location key;
//   - a release (left button up; one touch ending, or a second finger) lets go, writing a key
//     with UI sound 4 when the record toggle is on;
//   - holding a rotatable body controller (Hips, hands, feet, Head) and adding the right button
//     or a second finger enters rotation/scale mode: the other controllers hide, the editor's
//     controls lock, the body globe appears and the held controller follows it (Rotate) while a
//     joystick scales its bone (PlayerMoveController_Scale). OK() ends the mode and keys rotation
//     (and scale, except for the Hips).
// A press that the UI takes (over a control, or while a dialog is shown) never picks.
//
// What the scene provides:
//   - this object carries a Camera whose first child's first child carries the globe camera;
//     `orbitCam` and `freeMoveCam` each have the controller camera as first child;
//   - `cameraRig` carries OrbitFollowCam; `animationController` carries AnimationController;
//   - every controller has a collider (for the pick ray) and at least two Transitions in its
//     hierarchy: the first is the grab highlight, the second hides and (played again) shows it;
//   - `rotationJoystick`, `scaleJoystick` and the three camera joysticks carry a move/scale
//     Transition that shows and hides them; `scaleJoystick` carries SimpleTouchController_RotScale;
//   - `canvasRotationScaling` carries the Canvas of the mode's controls (drawn by the mode camera);
//   - each rotatable body controller carries a Rotate, and CharacterBones 0 to 4 and NeckBone a
//     PlayerMoveController_Scale, all switched off in the scene.
#include <vector>

#include "app/animation/animation_history.h"
#include "app/rig/character_variables.h"
#include "framework/core/math.h"
#include "framework/physics/physics.h"
#include "framework/scene/component.h"

namespace fw {
class Button;
class Camera;
class Collider;
class Slider;
class Toggle;
}  // namespace fw

namespace vantrel {

class AnimationController;
class OrbitFollowCam;

class ClickController : public fw::Component, public RigConsumer {
  public:
    ClickController();

    // ---- scene-wired references and values ----
    fw::Object* cameraRig = nullptr;    // the orbit rig (OrbitFollowCam)
    fw::Object* freeMoveCam = nullptr;  // the free-move camera
    fw::Object* orbitCam = nullptr;     // the orbit camera
    // Drag depths of the body group and the two face groups; 0: measured at the first drag.
    float distanceCamToController = 0, distanceCamToController_2 = 0, distanceCamToController_3 = 0;
    fw::Object* Sounds = nullptr;

    // ---- drag state, per group (body, face 1, face 2) ----
    fw::vec3 mousePos{0}, mousePos_2{0}, mousePos_3{0};                       // pointer with depth as z
    fw::vec3 oldPosition{0}, oldPosition_2{0}, oldPosition_3{0};              // world point at drag start
    fw::vec3 newPosition{0}, newPosition_2{0}, newPosition_3{0};              // world point this frame
    fw::vec3 defaultPosition{0}, defaultPosition_2{0}, defaultPosition_3{0};  // controller at drag start
    fw::vec3 offsetPosition{0}, offsetPosition_2{0}, offsetPosition_3{0};     // pointer displacement
    fw::Ray ray;
    fw::RaycastHit hit;
    std::vector<bool> activeBool;        // held body controllers
    std::vector<bool> activeFaceBool_1;  // held face group 1 controllers
    std::vector<bool> activeFaceBool_2;  // held face group 2 controllers
    bool allowRotScale = false;          // a rotatable body controller is held

    // ---- rotation/scale mode ----
    fw::Object* rotationJoystick = nullptr;
    fw::Object* scaleJoystick = nullptr;
    fw::Object* cameraJoystick_Right = nullptr;
    fw::Object* cameraJoystick_Left = nullptr;
    fw::Object* cameraJoystick_UpDown = nullptr;
    fw::Object* canvasRotationScaling = nullptr;
    fw::Object* globe = nullptr;  // the body rotation globe
    int allowForRotScale = 0;     // body controller in (or last in) the mode
    fw::Object* animationController = nullptr;

    // ---- editor controls locked during the mode (all but faceButton) ----
    fw::Toggle* recordButton = nullptr;
    fw::Object* recordHint = nullptr;  // carries the RecordHint told of a release without a key
    fw::Button* playButton = nullptr;
    fw::Button* ResetButton = nullptr;
    fw::Slider* timeSlider = nullptr;
    fw::Button* keyFrameButton = nullptr;
    fw::Button* videoButton = nullptr;
    fw::Button* moreButton = nullptr;
    fw::Button* micButton = nullptr;
    fw::Button* cameraButton = nullptr;
    fw::Button* faceButton = nullptr;
    fw::Button* delayButton = nullptr;
    fw::Button* infoButton = nullptr;
    fw::Button* plusOne = nullptr;
    fw::Button* plusTen = nullptr;
    fw::Button* minusOne = nullptr;
    fw::Button* minusTen = nullptr;

    float frustumHeight = 0;  // view height at distance 1 of this camera
    int controllerLength = 0, controllerFace1Length = 0, controllerFace2Length = 0;
    bool didEnterIntoRotScaleMode = false;
    // The controller picked last (group 0 body, 1 and 2 face; -1 none yet), and the channels its
    // drags and rotation/scale mode key.
    int lastPickedGroup = -1, lastPickedController = -1;
    long pickSerial = 0;  // grows with every pick of any camera's ClickController: the latest wins
    std::vector<ChannelId> pickedChannels() const;
    bool justOneTime = false;  // the mode's set-up is still to be done

    // ---- operations ----
    void start() override;
    void update() override;
    // Enters rotation/scale mode; the set-up runs at the next update.
    void RotScaleMode();
    // Leaves the mode and keys the held controller's rotation (and scale) when recording.
    void OK();
    // Hides the globe (run by timed invocation after the rotation joystick has hidden).
    void deactivateGlobe();

  private:
    struct Group;  // one controller group's arrays and drag fields
    Group group(int g);
    void press();
    void release();
    void drag();
    void setUpMode();
    void lockControls(bool interactable);
    void switchFollowers(int controller, bool on);
    void switchAllFollowersOff();
    OrbitFollowCam* rig() const;
    AnimationController* animation() const;
    bool recording() const;
    bool isBodyCollider(const fw::Collider* c) const;
    fw::Camera* ownCamera() const;

    // Start points are "not set" until the drag's first frame; tracked apart from the values so
    // that a controller or pointer point at the world origin is not mistaken for "not set".
    bool startSet_[3] = {false, false, false};
    bool startPositionSet_[3] = {false, false, false};
};

}  // namespace vantrel
