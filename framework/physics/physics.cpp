#include "framework/physics/physics.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>

#include "framework/core/engine.h"
#include "framework/physics/geometry.h"
#include "framework/scene/object.h"

namespace fw {

// One collider's entry in the Bullet world. The Bullet shape only has to bound the collider for
// the broadphase; hits are computed exactly from `world`.
struct ColliderSlot {
    Physics* physics = nullptr;
    Collider* collider = nullptr;
    size_t index = 0;
    std::uint64_t serial = 0;  // registration order: breaks distance ties the same way every run
    std::unique_ptr<btConvexInternalShape> shape;
    btCollisionObject object;
    WorldShape world;
    vec3 aabbMin{0}, aabbMax{0};
    bool live = false;    // enabled, active and finite at the last sync
    bool placed = false;  // `world` has been given to Bullet
};

struct Physics::World {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
};

namespace {

btVector3 bt(vec3 v) { return {v.x, v.y, v.z}; }
vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

bool finite(vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Shapes this far out or this large would wreck the broadphase tree; they are never hit.
bool sane(const WorldShape& s) {
    constexpr float kLimit = 1e15f;
    auto ok = [](vec3 v) { return finite(v) && glm::all(glm::lessThan(glm::abs(v), vec3(kLimit))); };
    return ok(s.center) && ok(s.axis) && ok(s.halfExtents) && std::isfinite(s.radius) && s.radius < kLimit &&
           std::isfinite(s.halfSegment) && s.halfSegment < kLimit &&
           std::isfinite(s.rotation.w + s.rotation.x + s.rotation.y + s.rotation.z);
}

std::unique_ptr<btConvexInternalShape> makeShape(ColliderShape kind) {
    switch (kind) {
        case ColliderShape::Sphere:
            return std::make_unique<btSphereShape>(0.5f);
        case ColliderShape::Capsule:
            return std::make_unique<btCapsuleShape>(0.5f, 1.0f);  // along Y; the transform turns it
        case ColliderShape::Box: {
            auto box = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
            box->setMargin(0);
            return box;
        }
    }
    return nullptr;
}

// Gives Bullet the shape's pose and size.
void place(ColliderSlot& s, btCollisionWorld& world) {
    const WorldShape& w = s.world;
    quat basis = w.rotation;
    switch (w.kind) {
        case ColliderShape::Sphere:
            static_cast<btSphereShape*>(s.shape.get())->setUnscaledRadius(std::max(w.radius, 1e-6f));
            break;
        case ColliderShape::Capsule:
            basis = glm::rotation(kUp, w.axis);
            s.shape->setImplicitShapeDimensions(btVector3(w.radius, w.halfSegment, w.radius));
            break;
        case ColliderShape::Box:
            s.shape->setImplicitShapeDimensions(bt(w.halfExtents));
            break;
    }
    btTransform t;
    t.setOrigin(bt(w.center));
    t.setRotation(btQuaternion(basis.x, basis.y, basis.z, basis.w));
    s.object.setWorldTransform(t);
    world.updateSingleAabb(&s.object);
    btVector3 mn, mx;
    s.shape->getAabb(t, mn, mx);
    s.aabbMin = fromBt(mn);
    s.aabbMax = fromBt(mx);
    s.placed = true;
}

bool rayShape(const WorldShape& s, vec3 o, vec3 d, float maxDistance, geom::SurfaceHit& h) {
    switch (s.kind) {
        case ColliderShape::Sphere:
            return geom::raySphere(o, d, s.center, s.radius, maxDistance, h);
        case ColliderShape::Capsule:
            return geom::rayCapsule(o, d, s.center - s.axis * s.halfSegment, s.center + s.axis * s.halfSegment,
                                    s.radius, maxDistance, h);
        case ColliderShape::Box:
            return geom::rayBox(o, d, s.center, s.rotation, s.halfExtents, maxDistance, h);
    }
    return false;
}

bool sweepShape(const WorldShape& s, vec3 o, vec3 d, float r, float maxDistance, geom::SurfaceHit& h) {
    switch (s.kind) {
        case ColliderShape::Sphere:
            return geom::raySphere(o, d, s.center, s.radius + r, maxDistance, h);
        case ColliderShape::Capsule:
            return geom::rayCapsule(o, d, s.center - s.axis * s.halfSegment, s.center + s.axis * s.halfSegment,
                                    s.radius + r, maxDistance, h);
        case ColliderShape::Box:
            return geom::rayRoundedBox(o, d, s.center, s.rotation, s.halfExtents, r, maxDistance, h);
    }
    return false;
}

float signedDistance(const WorldShape& s, vec3 p, vec3& outward) {
    switch (s.kind) {
        case ColliderShape::Sphere:
            return geom::signedDistanceSphere(p, s.center, s.radius, outward);
        case ColliderShape::Capsule:
            return geom::signedDistanceCapsule(p, s.center - s.axis * s.halfSegment,
                                               s.center + s.axis * s.halfSegment, s.radius, outward);
        case ColliderShape::Box:
            return geom::signedDistanceBox(p, s.center, s.rotation, s.halfExtents, outward);
    }
    return 0;
}

// A unit direction and a usable length, or false for a ray that cannot hit anything.
bool prepare(const Ray& ray, float maxDistance, vec3& dir) {
    if (!finite(ray.origin) || !finite(ray.direction) || std::isnan(maxDistance) || maxDistance < 0) return false;
    float len = glm::length(ray.direction);
    if (!(len > 0) || !std::isfinite(len)) return false;
    dir = ray.direction / len;
    return true;
}

template <class Visit>
struct BroadphaseVisitor final : btBroadphaseRayCallback {
    Visit& visit;
    explicit BroadphaseVisitor(Visit& v) : visit(v) {}
    bool process(const btBroadphaseProxy* proxy) override {
        auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        visit(*static_cast<ColliderSlot*>(object->getUserPointer()));
        return true;
    }
};

// The hit order: nearer first, ties by registration.
bool before(float d1, std::uint64_t s1, float d2, std::uint64_t s2) { return d1 < d2 || (d1 == d2 && s1 < s2); }

}  // namespace

Physics::Physics(Engine& engine) : engine_(engine), world_(std::make_unique<World>()) {}

Physics::~Physics() {
    if (hook_) engine_.removeHook(hook_);
    // The world reads its objects when it is torn down, so they leave it first.
    for (auto& s : slots_) {
        world_->world.removeCollisionObject(&s->object);
        s->collider->slot_ = nullptr;
    }
    slots_.clear();
}

Physics& installPhysics(Engine& engine) {
    if (Physics* p = engine.service<Physics>()) return *p;
    return engine.provide(std::make_unique<Physics>(engine));
}

void Physics::add(Collider& c) {
    auto slot = std::make_unique<ColliderSlot>();
    slot->physics = this;
    slot->collider = &c;
    slot->index = slots_.size();
    slot->serial = nextSerial_++;
    slot->shape = makeShape(c.shape());
    slot->object.setCollisionShape(slot->shape.get());
    slot->object.setUserPointer(slot.get());
    // Mask 0: colliders never pair with each other, so the broadphase keeps no pair lists.
    world_->world.addCollisionObject(&slot->object, 1, 0);
    c.slot_ = slot.get();
    slots_.push_back(std::move(slot));
}

void Physics::detach(Collider& c) {
    if (c.slot_) c.slot_->physics->remove(c);
}

void Physics::remove(Collider& c) {
    ColliderSlot* s = c.slot_;
    if (!s) return;
    if (pressed_ == &c) {
        pressed_ = nullptr;
        pressedFinger_ = -1;
    }
    world_->world.removeCollisionObject(&s->object);
    size_t i = s->index;
    c.slot_ = nullptr;
    if (i + 1 != slots_.size()) {
        slots_[i] = std::move(slots_.back());
        slots_[i]->index = i;
    }
    slots_.pop_back();
}

void Physics::syncTransforms() {
    anyLive_ = false;
    for (auto& sp : slots_) {
        ColliderSlot& s = *sp;
        Collider& c = *s.collider;
        if (!c.isActiveAndEnabled() || c.object().destroyed()) {
            s.live = false;
            continue;
        }
        WorldShape w = c.worldShape();
        if (!sane(w)) {
            s.live = false;
            continue;
        }
        s.live = true;
        if (!s.placed || !(w == s.world)) {
            s.world = w;
            place(s, world_->world);
        }
        if (!anyLive_) {
            boundsMin_ = s.aabbMin;
            boundsMax_ = s.aabbMax;
            anyLive_ = true;
        } else {
            boundsMin_ = glm::min(boundsMin_, s.aabbMin);
            boundsMax_ = glm::max(boundsMax_, s.aabbMax);
        }
    }
}

template <class Visit>
void Physics::candidates(vec3 origin, vec3 dir, float maxDistance, float grow, Visit&& visit) {
    if (!anyLive_) return;
    // Bullet needs a finite segment: end it just past everything in the world.
    vec3 centre = (boundsMin_ + boundsMax_) * 0.5f;
    float reach = glm::length(origin - centre) + glm::length(boundsMax_ - centre) + grow + 1.0f;
    float length = std::min(maxDistance, reach);
    vec3 to = origin + dir * length;
    BroadphaseVisitor<Visit> cb(visit);
    for (int i = 0; i < 3; ++i) {
        cb.m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
        cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0;
    }
    cb.m_lambda_max = length;
    world_->broadphase.rayTest(bt(origin), bt(to), cb, btVector3(-grow, -grow, -grow), btVector3(grow, grow, grow));
}

std::optional<RaycastHit> Physics::raycast(const Ray& ray, float maxDistance, std::uint32_t layerMask) {
    vec3 dir;
    if (!prepare(ray, maxDistance, dir)) return std::nullopt;
    syncTransforms();
    ColliderSlot* best = nullptr;
    geom::SurfaceHit bestHit;
    auto visit = [&](ColliderSlot& s) {
        if (!s.live || !(layerBit(s.collider->object().layer) & layerMask)) return;
        geom::SurfaceHit h;
        float limit = best ? bestHit.distance : maxDistance;
        if (!rayShape(s.world, ray.origin, dir, limit, h)) return;
        if (!best || before(h.distance, s.serial, bestHit.distance, best->serial)) {
            best = &s;
            bestHit = h;
        }
    };
    candidates(ray.origin, dir, maxDistance, 0.0f, visit);
    if (!best) return std::nullopt;
    return RaycastHit{best->collider, &best->collider->object(), ray.origin + dir * bestHit.distance,
                      bestHit.normal, bestHit.distance};
}

int Physics::raycastAll(const Ray& ray, std::span<RaycastHit> buffer, float maxDistance, std::uint32_t layerMask) {
    vec3 dir;
    if (buffer.empty() || !prepare(ray, maxDistance, dir)) return 0;
    syncTransforms();
    int count = 0;
    const int capacity = static_cast<int>(buffer.size());
    auto serialOf = [](const RaycastHit& h) { return h.collider->slot_->serial; };
    auto visit = [&](ColliderSlot& s) {
        if (!s.live || !(layerBit(s.collider->object().layer) & layerMask)) return;
        geom::SurfaceHit h;
        float limit = count == capacity ? buffer[count - 1].distance : maxDistance;
        if (!rayShape(s.world, ray.origin, dir, limit, h)) return;
        int at;
        if (count < capacity) {
            at = count++;
        } else {
            // Full: the new hit replaces the farthest one if it is nearer.
            if (!before(h.distance, s.serial, buffer[at = capacity - 1].distance, serialOf(buffer[capacity - 1])))
                return;
        }
        while (at > 0 && before(h.distance, s.serial, buffer[at - 1].distance, serialOf(buffer[at - 1]))) {
            buffer[at] = buffer[at - 1];
            --at;
        }
        buffer[at] = RaycastHit{s.collider, &s.collider->object(), ray.origin + dir * h.distance, h.normal,
                                h.distance};
    };
    candidates(ray.origin, dir, maxDistance, 0.0f, visit);
    return count;
}

std::optional<RaycastHit> Physics::sphereCast(const Ray& ray, float radius, float maxDistance,
                                              std::uint32_t layerMask, const Object* ignore) {
    vec3 dir;
    if (!prepare(ray, maxDistance, dir) || !std::isfinite(radius) || radius < 0) return std::nullopt;
    syncTransforms();
    ColliderSlot* best = nullptr;
    geom::SurfaceHit bestHit;
    auto visit = [&](ColliderSlot& s) {
        if (!s.live) return;
        Object& o = s.collider->object();
        if (!(layerBit(o.layer) & layerMask)) return;
        if (ignore && o.transform().isChildOf(&ignore->transform())) return;
        geom::SurfaceHit h;
        vec3 outward;
        if (signedDistance(s.world, ray.origin, outward) <= radius) {
            // Already touching: only motion into the collider is blocked.
            if (glm::dot(outward, dir) >= 0) return;
            h.distance = 0;
            h.normal = outward;
        } else {
            float limit = best ? bestHit.distance : maxDistance;
            if (!sweepShape(s.world, ray.origin, dir, radius, limit, h)) return;
        }
        if (!best || before(h.distance, s.serial, bestHit.distance, best->serial)) {
            best = &s;
            bestHit = h;
        }
    };
    candidates(ray.origin, dir, maxDistance, radius, visit);
    if (!best) return std::nullopt;
    return RaycastHit{best->collider, &best->collider->object(), ray.origin + dir * bestHit.distance,
                      bestHit.normal, bestHit.distance};
}

}  // namespace fw
