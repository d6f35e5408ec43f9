#pragma once
// rotationGlobe: one part of a rotation globe (the sphere or one of its three rings), driven by
// the pointer events of its object's collider. What it does depends on its object's name:
//   "Globe_Rotation", "Globe_Rotation_Jaw"      the sphere: a drag turns it freely, about the
//                                               camera's up axis (pointer x) and right axis (y);
//   "Globe_Rotation_X|Y|Z", "..._Jaw_X|Y|Z"     a ring: a press highlights it and captures its
//                                               right, up or forward axis; a drag turns `rotglobe`
//                                               about that axis, kept fixed until the next press.
// A ring drag turns the globe the way the pointer pulls the point of the ring that was pressed:
// the pointer's movement along that point's on-screen path, as it was at the press, sets the
// turn. Where that path runs toward or away from the viewer (or the press point is unknown),
// the turn is -x + y of the pointer movement, one fixed sense for right and down.
// A press stops the orbit camera from turning. On release the rings get their colours back; a
// jaw globe part lets the camera turn again (a body globe part leaves that to the end of
// rotation/scale mode), and with the record toggle on and the face panel open (the orbit rig
// follows NostrilsBone) the jaw's rotation is keyed with UI sound 4.
//
// What the scene provides: a collider on this object; `X`, `Y`, `Z` carry a MeshRenderer each with
// its own Material (recoloured); `cameraRig` carries OrbitFollowCam; `animationController` carries
// AnimationController; `mainCamera` is the camera whose axes a sphere drag turns about.
#include <string>

#include "app/rig/character_variables.h"
#include "framework/core/math.h"
#include "framework/physics/physics.h"
#include "framework/scene/component.h"

namespace fw {
class Toggle;
}

namespace vantrel {

class OrbitFollowCam;

class rotationGlobe : public fw::Component, public RigConsumer, public fw::ColliderPointerHandler {
  public:
    fw::Object* Sounds = nullptr;
    bool allow_jaw = false, allowX_jaw = false, allowY_jaw = false, allowZ_jaw = false;
    fw::vec3 mousePosition{0};  // kept for the scene; unused
    fw::Toggle* recordButton = nullptr;
    fw::Object* animationController = nullptr;
    fw::vec3 mousePosition_jaw{0};                   // kept for the scene; unused
    fw::vec3 vecX{0}, vecY{0}, vecZ{0};              // axes captured at a body ring's press
    fw::vec3 vecX_jaw{0}, vecY_jaw{0}, vecZ_jaw{0};  // axes captured at a jaw ring's press
    fw::Object* rotglobe = nullptr;                  // the globe the rings turn
    fw::Object* mainCamera = nullptr;                // whose up and right axes a sphere drag uses
    // Kept for the scene; this component does not use them.
    fw::Object *mainCamera_2 = nullptr, *rig_1 = nullptr, *rig_2 = nullptr, *globeCam_1 = nullptr,
               *globeCam_2 = nullptr;
    fw::Object *X = nullptr, *Y = nullptr, *Z = nullptr;  // the rings (their renderers are recoloured)
    fw::Object* cameraRig = nullptr;                      // the orbit rig
    fw::vec4 ColorX{1, 0, 0, 1}, ColorY{0, 1, 0, 1}, ColorZ{0, 0, 1, 1};
    fw::vec4 highlightColor{1, 1, 0, 1};
    float rotSpeed = 100;
    std::string globeRotation = "Globe_Rotation";
    std::string globeRotationX = "Globe_Rotation_X";
    std::string globeRotationY = "Globe_Rotation_Y";
    std::string globeRotationZ = "Globe_Rotation_Z";
    std::string globeRotationJaw = "Globe_Rotation_Jaw";
    std::string globeRotationJawX = "Globe_Rotation_Jaw_X";
    std::string globeRotationJawY = "Globe_Rotation_Jaw_Y";
    std::string globeRotationJawZ = "Globe_Rotation_Jaw_Z";
    std::string mouseX = "Mouse X", mouseY = "Mouse Y";

    void start() override;
    void onColliderPress() override;
    void onColliderDrag() override;
    void onColliderRelease() override;

  private:
    OrbitFollowCam* rig() const;
    void restoreColours();
    // The drag's turn: the sphere turns itself, a ring turns `rotglobe`.
    void turnByPointer();
    // Where on screen the pressed point of this ring moves when the globe turns positively
    // about `axis` (unit length), or zero when that cannot be told.
    fw::vec2 gripDirection(fw::vec3 axis);

    fw::vec2 grip_{0};  // gripDirection() at the last press of this ring
};

}  // namespace vantrel
