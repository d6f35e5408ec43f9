#include "framework/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "framework/core/engine.h"
#include "framework/physics/physics.h"

namespace fw {

void worldPose(const Transform& t, vec3& position, quat& rotation, vec3& scale) {
    position = t.localPosition();
    rotation = t.localRotation();
    scale = t.localScale();
    for (const Transform* p = t.parent(); p; p = p->parent()) {
        position = p->localRotation() * (p->localScale() * position) + p->localPosition();
        rotation = p->localRotation() * rotation;
        scale = p->localScale() * scale;
    }
}

Collider::~Collider() {
    if (slot_) Physics::detach(*this);
}

void Collider::awake() {
    if (!slot_) installPhysics(engine()).add(*this);
}

WorldShape Collider::worldShape() const {
    vec3 position, scale;
    quat rotation;
    worldPose(transform(), position, rotation, scale);
    float len2 = glm::dot(rotation, rotation);
    // Rotations written by animation need not be unit length.
    rotation = len2 > 0 ? rotation * (1.0f / std::sqrt(len2)) : identityQuat();
    WorldShape out;
    out.kind = kind_;
    out.rotation = rotation;
    out.center = position + rotation * (scale * center);
    scaledSize(glm::abs(scale), out);
    return out;
}

void SphereCollider::scaledSize(vec3 s, WorldShape& out) const {
    out.radius = std::max(radius, 0.0f) * std::max({s.x, s.y, s.z});
}

void CapsuleCollider::scaledSize(vec3 s, WorldShape& out) const {
    int axis = direction >= X && direction <= Z ? direction : Y;
    vec3 local(0);
    local[axis] = 1;
    out.axis = out.rotation * local;
    out.radius = std::max(radius, 0.0f) * std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
    float halfHeight = std::max(height, 0.0f) * s[axis] * 0.5f;
    out.halfSegment = std::max(halfHeight - out.radius, 0.0f);
}

void BoxCollider::scaledSize(vec3 s, WorldShape& out) const { out.halfExtents = glm::abs(size) * s * 0.5f; }

}  // namespace fw
