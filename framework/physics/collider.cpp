/*
 * Turns collider components into world-space shapes and ties them to the physics world: awake adds
 * a collider and the destructor detaches it, both consulting slot_. A shape is built in two steps,
 * a common one for rotation and centre, then the subclass's scaledSize for the sizes.
 */
#include "framework/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "framework/anim/animation.h"
#include "framework/physics/physics.h"
#include "framework/scene/engine.h"

namespace fw {

namespace {
// Clips switch colliders on and off.
[[maybe_unused]] const bool kColliderWriters = addStandardPropertyWriters([](PropertyWriters& writers) {
    addEnabledWriter<SphereCollider>(writers, "SphereCollider");
    addEnabledWriter<CapsuleCollider>(writers, "CapsuleCollider");
    addEnabledWriter<BoxCollider>(writers, "BoxCollider");
});
}  // namespace

Collider::~Collider() {
    if (slot_) Physics::detach(*this);
}

void Collider::awake() {
    if (!slot_) installPhysics(engine()).add(*this);
}

WorldShape Collider::worldShape() const {
    const Transform& t = transform();
    mat4 m = t.localToWorldMatrix();
    return shapeFrom(glm::mat3(m), vec3(m[3]), t.rotation(), t.lossyScale());
}

WorldShape Collider::shapeFrom(const glm::mat3& linear, vec3 translation, quat rotation, vec3 scale) const {
    // Rotations written by animation need not be unit length.
    float len2 = glm::dot(rotation, rotation);
    WorldShape out;
    out.kind = kind_;
    // A zero quaternion has no direction to normalize and becomes the identity.
    out.rotation = len2 > 0 ? rotation * (1.0f / std::sqrt(len2)) : identityQuat();
    // The centre goes through the full matrix, so mirroring moves it, while sizes use only the
    // absolute scale.
    out.center = linear * center + translation;
    // Must come after the rotation is set, because the capsule derives its axis from it.
    scaledSize(glm::abs(scale), out);
    return out;
}

Collider::Settings Collider::settings() const {
    switch (kind_) {
        case ColliderShape::Sphere:
            return {center, vec3(static_cast<const SphereCollider*>(this)->radius, 0, 0), 0};
        case ColliderShape::Capsule: {
            auto* c = static_cast<const CapsuleCollider*>(this);
            return {center, vec3(c->radius, c->height, 0), c->direction};
        }
        case ColliderShape::Box:
            return {center, static_cast<const BoxCollider*>(this)->size, 0};
    }
    return {};
}

void SphereCollider::scaledSize(vec3 s, WorldShape& out) const {
    out.radius = std::max(radius, 0.0f) * std::max({s.x, s.y, s.z});
}

void CapsuleCollider::scaledSize(vec3 s, WorldShape& out) const {
    // An out-of-range direction falls back to Y.
    int axis = direction >= X && direction <= Z ? direction : Y;
    vec3 local(0);
    local[axis] = 1;
    out.axis = out.rotation * local;
    out.radius = std::max(radius, 0.0f) * std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
    float halfHeight = std::max(height, 0.0f) * s[axis] * 0.5f;
    // Radius 0.5 and height 2 at scale 1 leave 1 - 0.5 = 0.5. A height below the diameter gives 0,
    // a sphere.
    out.halfSegment = std::max(halfHeight - out.radius, 0.0f);
}

void BoxCollider::scaledSize(vec3 s, WorldShape& out) const {
    out.halfExtents = glm::abs(size) * s * 0.5f;
}

}  // namespace fw
