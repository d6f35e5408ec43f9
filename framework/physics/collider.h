#pragma once
// Colliders: the shapes that ray casts, pointer events and kinematic bodies see.
//
// A collider is a component; its shape follows its object's world position, rotation and lossy
// scale (the scene is read again before every cast, so moving an object and casting in the same
// frame sees the new pose). Its on/off switch is the component's own enabled flag
// (setEnabled / enabled()), which is also the property an animation clip binds as "enabled".
// A disabled collider, or one on an inactive object, is never hit.
//
// Scaling follows the usual rules for lossy scale: a sphere takes the largest axis scale, a capsule
// scales its height by its axis and its radius by the larger of the other two, a box scales each
// side. `center` is in the object's local space (rotated and scaled with it).
//
// The object's `layer` (0..31) decides which casts see it: see the layer constants in physics.h.
#include "framework/core/math.h"
#include "framework/scene/component.h"

namespace fw {

class Physics;
struct ColliderSlot;

enum class ColliderShape { Sphere, Capsule, Box };

// A collider's shape in world space.
struct WorldShape {
    ColliderShape kind = ColliderShape::Sphere;
    vec3 center{0};
    quat rotation{1, 0, 0, 0};
    float radius = 0;       // sphere, capsule
    vec3 axis{0, 1, 0};     // capsule: unit direction of its segment
    float halfSegment = 0;  // capsule: half the length of the segment between the cap centres
    vec3 halfExtents{0};    // box
    bool operator==(const WorldShape&) const = default;
};

class Collider : public Component {
  public:
    vec3 center{0};

    ~Collider() override;
    // Joins the engine's physics world (installing it when missing). Subclasses that override
    // awake() must call this.
    void awake() override;

    ColliderShape shape() const { return kind_; }
    // The shape as the object's transform places it now.
    WorldShape worldShape() const;

    // The shape's own settings (center and sizes), to notice when code changes them.
    struct Settings {
        vec3 center{0};
        vec3 size{0};
        int direction = 0;
        bool operator==(const Settings&) const = default;
    };
    Settings settings() const;

  protected:
    explicit Collider(ColliderShape kind) : kind_(kind) {}
    // Fills the shape-specific sizes, given the object's world scale.
    virtual void scaledSize(vec3 worldScale, WorldShape& out) const = 0;

  private:
    friend class Physics;
    // The shape for an object whose local-to-world map is `linear` then `translation`, with world
    // rotation and lossy scale as given.
    WorldShape shapeFrom(const glm::mat3& linear, vec3 translation, quat rotation, vec3 scale) const;
    ColliderShape kind_;
    ColliderSlot* slot_ = nullptr;
};

class SphereCollider final : public Collider {
  public:
    float radius = 0.5f;
    SphereCollider() : Collider(ColliderShape::Sphere) {}
    explicit SphereCollider(float r, vec3 c = vec3(0)) : Collider(ColliderShape::Sphere), radius(r) {
        center = c;
    }

  protected:
    void scaledSize(vec3 worldScale, WorldShape& out) const override;
};

class CapsuleCollider final : public Collider {
  public:
    enum Direction { X = 0, Y = 1, Z = 2 };
    float radius = 0.5f;
    float height = 2.0f;  // end to end, caps included; never less than the diameter
    int direction = Y;    // the local axis the capsule runs along
    CapsuleCollider() : Collider(ColliderShape::Capsule) {}
    CapsuleCollider(float r, float h, int dir = Y, vec3 c = vec3(0))
        : Collider(ColliderShape::Capsule), radius(r), height(h), direction(dir) {
        center = c;
    }

  protected:
    void scaledSize(vec3 worldScale, WorldShape& out) const override;
};

class BoxCollider final : public Collider {
  public:
    vec3 size{1};
    BoxCollider() : Collider(ColliderShape::Box) {}
    explicit BoxCollider(vec3 s, vec3 c = vec3(0)) : Collider(ColliderShape::Box), size(s) { center = c; }

  protected:
    void scaledSize(vec3 worldScale, WorldShape& out) const override;
};

}  // namespace fw
