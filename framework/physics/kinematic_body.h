#pragma once
// A kinematic body: an object moved by code that stops at colliders instead of passing into them.
//
// The body is a sphere of `radius` around the object's world position. moveTo() sweeps it toward
// the target; at a collider it stops just short of the surface and slides the rest of the way
// along it (up to a few contacts per move, enough for creases between two colliders). Colliders
// on the body's own object and its children are not obstacles. A disabled body moves straight
// to the target. An object that starts a move inside a collider can leave it but not go deeper.
#include <cstdint>

#include "framework/core/math.h"
#include "framework/physics/physics.h"
#include "framework/scene/component.h"

namespace fw {

class KinematicBody : public Component {
  public:
    float radius = 0.25f;
    std::uint32_t collisionMask = kAllLayers;  // layers whose colliders stop the body

    KinematicBody() = default;
    explicit KinematicBody(float r) : radius(r) {}

    // Moves the object's world position toward `position` as far as the colliders let it.
    void moveTo(vec3 position);
};

}  // namespace fw
