/*
 * Mirrors each registered collider into a Bullet world that serves as a broadphase, through one
 * slot per collider. Adding or removing a collider marks the world dirty. A cast syncs first,
 * which rebuilds the world shapes from the transforms and passes changed ones to Bullet, then
 * walks Bullet's tree for slots whose bounds the ray meets and tests those with the geometry
 * functions. Collider, slot and Bullet object point at one another, so registration and removal
 * must keep these links in step.
 */
#include "framework/physics/physics.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>

#include "framework/physics/geometry.h"
#include "framework/scene/engine.h"
#include "framework/scene/object.h"
#include "framework/scene/scene.h"

namespace fw {

// One collider's entry in the Bullet world. The Bullet shape only has to bound the collider for
// the broadphase; hits are computed exactly from `world`.
struct ColliderSlot {
    // Lets detach() reach the owning service from the collider alone.
    Physics* physics = nullptr;
    Collider* collider = nullptr;
    const Scene* scene = nullptr;
    // Copy taken at the last sync; upToDate() compares it with the collider's current settings.
    Collider::Settings settings;
    // Position in slots_, rewritten when a removal moves this slot. Unlike `serial`, it says
    // nothing about registration order.
    size_t index = 0;
    std::uint64_t serial = 0;  // registration order: breaks distance ties the same way every run
    std::unique_ptr<btConvexInternalShape> shape;
    btCollisionObject object;
    WorldShape world;
    // Written by place() and kept between syncs, so an unmoved collider still contributes its box
    // to the overall bounds.
    vec3 aabbMin{0}, aabbMax{0};
    bool live = false;    // enabled, active and finite at the last sync
    bool placed = false;  // `world` has been given to Bullet
};

// World poses of the colliders' ancestors, computed once per sync: colliders share parents, so
// each ancestor is composed once instead of once per collider below it.
class PoseCache {
  public:
    struct Pose {
        glm::mat3 linear{1};
        vec3 translation{0};
        quat rotation{1, 0, 0, 0};
        vec3 scale{1};
    };
    // Raising the stamp makes all entries stale without touching them. It starts at 1 while empty
    // entries hold 0, so an unused entry cannot match.
    void clear() { ++stamp_; }
    // The world pose of `t`'s parent (identity for a root).
    Pose parentPose(const Transform& t) { return t.parent() ? pose(*t.parent()) : Pose{}; }

  private:
    struct Entry {
        const Transform* key = nullptr;
        std::uint64_t stamp = 0;
        Pose pose;
    };
    static constexpr size_t kSize = 256;

    // Climbs toward the root until it meets a cached ancestor, then composes back down and stores
    // each result on the way. Poses are returned by value because a deeper call may overwrite the
    // same entry.
    Pose pose(const Transform& t) {
        // The multiplication spreads the address bits and the shift keeps the top 8, which gives
        // an index from 0 to 255, matching kSize.
        size_t h = (reinterpret_cast<std::uintptr_t>(&t) >> 4) * 0x9E3779B97F4A7C15ull >> 56;
        Entry& e = entries_[h % kSize];
        if (e.key == &t && e.stamp == stamp_) return e.pose;
        Pose p = compose(parentPose(t), t);
        e = Entry{&t, stamp_, p};  // a colliding entry is simply replaced
        return p;
    }
    static Pose compose(const Pose& parent, const Transform& t) {
        Pose out;
        quat q = t.localRotation();
        vec3 s = t.localScale();
        glm::mat3 local = glm::mat3_cast(q);
        // Scaling the columns equals rotation times a diagonal scale matrix, so scale acts before
        // rotation. A scale of (2, 1, 1) doubles just the first column.
        local[0] *= s.x;
        local[1] *= s.y;
        local[2] *= s.z;
        // The matrix product keeps the shear that a rotated child gets under a non-uniformly
        // scaled parent. The separate rotation and per-axis scale cannot express that shear, so
        // both forms are carried.
        out.linear = parent.linear * local;
        out.translation = parent.linear * t.localPosition() + parent.translation;
        out.rotation = parent.rotation * q;
        out.scale = parent.scale * s;
        return out;
    }
    Entry entries_[kSize];
    std::uint64_t stamp_ = 1;
};

// Members are built in declaration order and destroyed in reverse. The dispatcher needs the
// configuration, and the world needs all three before it, so this order must stay.
struct Physics::World {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    PoseCache poses;
};

namespace {

btVector3 bt(vec3 v) {
    return {v.x, v.y, v.z};
}

bool finite(vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Shapes this far out or this large (or not numbers at all) would wreck the broadphase tree;
// they are never hit.
bool sane(const WorldShape& s) {
    constexpr float kLimit = 1e15f;
    float m = std::max({std::abs(s.center.x), std::abs(s.center.y), std::abs(s.center.z), s.radius,
                        s.halfSegment, s.halfExtents.x, s.halfExtents.y, s.halfExtents.z});
    // A sum carries a NaN from any one of these components into r, where the r == r test then
    // fails.
    float r = s.rotation.w + s.rotation.x + s.rotation.y + s.rotation.z + s.axis.x + s.axis.y + s.axis.z;
    return m < kLimit && r == r && std::abs(r) < kLimit;  // comparisons with NaN are false
}

// The sizes here are placeholders; place() sets the real ones before the slot is first marked live
// and tested.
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
// Exact world bounds of a shape.
void bounds(const WorldShape& w, vec3& mn, vec3& mx) {
    vec3 extent(w.radius);
    switch (w.kind) {
        case ColliderShape::Sphere:
            break;
        case ColliderShape::Capsule:
            // The segment reaches |axis| * halfSegment along each world axis, and the radius is
            // added on top. Axis (0.6, 0.8, 0), half segment 1 and radius 0.5 give an extent of
            // (1.1, 1.3, 0.5).
            extent += glm::abs(w.axis) * w.halfSegment;
            break;
        case ColliderShape::Box: {
            glm::mat3 r = glm::mat3_cast(w.rotation);
            // Each rotated box axis adds its absolute share to every world axis. A box of half
            // size 1 turned 45 degrees about Z reaches about 1.414 in X and Y and still 1 in Z.
            extent = glm::abs(r[0]) * w.halfExtents.x + glm::abs(r[1]) * w.halfExtents.y +
                     glm::abs(r[2]) * w.halfExtents.z;
            break;
        }
    }
    mn = w.center - extent;
    mx = w.center + extent;
}

void place(ColliderSlot& s, btCollisionWorld& world) {
    const WorldShape& w = s.world;
    quat basis = w.rotation;
    switch (w.kind) {
        case ColliderShape::Sphere:
            static_cast<btSphereShape*>(s.shape.get())->setUnscaledRadius(std::max(w.radius, 1e-6f));
            break;
        case ColliderShape::Capsule:
            // Bullet's capsule lies along Y, so its basis is the turn from up to the world axis,
            // not the collider's own rotation.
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
    bounds(w, s.aabbMin, s.aabbMax);
    // Writes the exact box straight into the broadphase tree. Casts find candidates by this box,
    // so a shape that changed without passing through here could be missed.
    world.getBroadphase()->setAabb(s.object.getBroadphaseHandle(), bt(s.aabbMin), bt(s.aabbMax),
                                   world.getDispatcher());
    s.placed = true;
}

bool rayShape(const WorldShape& s, vec3 o, vec3 d, float maxDistance, geom::SurfaceHit& h) {
    switch (s.kind) {
        case ColliderShape::Sphere:
            return geom::raySphere(o, d, s.center, s.radius, maxDistance, h);
        case ColliderShape::Capsule:
            return geom::rayCapsule(o, d, s.center - s.axis * s.halfSegment,
                                    s.center + s.axis * s.halfSegment, s.radius, maxDistance, h);
        case ColliderShape::Box:
            return geom::rayBox(o, d, s.center, s.rotation, s.halfExtents, maxDistance, h);
    }
    return false;
}

bool sweepShape(const WorldShape& s, vec3 o, vec3 d, float r, float maxDistance, geom::SurfaceHit& h) {
    switch (s.kind) {
        case ColliderShape::Sphere:
            // The sphere's centre is traced as a ray against the grown shape, so the distance is
            // how far the centre travels. Sweeping radius 0.5 against a sphere of radius 1 tests a
            // ray against radius 1.5.
            return geom::raySphere(o, d, s.center, s.radius + r, maxDistance, h);
        case ColliderShape::Capsule:
            return geom::rayCapsule(o, d, s.center - s.axis * s.halfSegment,
                                    s.center + s.axis * s.halfSegment, s.radius + r, maxDistance, h);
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
    // An infinite maxDistance is accepted and is cut to a finite length later, in candidates().
    if (!finite(ray.origin) || !finite(ray.direction) || std::isnan(maxDistance) || maxDistance < 0)
        return false;
    float len = glm::length(ray.direction);
    // Finite components can still overflow when squared, so the length needs its own check.
    // Dividing by it makes hit distances world units: direction (0, 0, 4) becomes (0, 0, 1).
    if (!(len > 0) || !std::isfinite(len)) return false;
    dir = ray.direction / len;
    return true;
}

// Adapts Bullet's virtual ray callback to a plain callable and turns each proxy back into its slot
// through the user pointer set in add(). It holds the callable by reference, so the callable must
// outlive the ray test.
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
bool before(float d1, std::uint64_t s1, float d2, std::uint64_t s2) {
    // The tree reports candidates in no useful order. Two hits at distance 2 with serials 3 and 7
    // therefore resolve to serial 3 whichever is visited first.
    return d1 < d2 || (d1 == d2 && s1 < s2);
}

}  // namespace

Physics::Physics(Engine& engine) : engine_(engine), world_(std::make_unique<World>()) {
    // Pairs are never asked for: a moved collider need not look for overlaps.
    world_->broadphase.m_deferedcollide = true;
    // After the UI toolkit's pointer handling, which runs at a lower order.
    hook_ = engine.addHook(
        Phase::PointerEvents, [this] { pointerEvents(); }, 50);
}

Physics::~Physics() {
    // The hook captures `this`, so it is taken out before anything it uses is torn down.
    if (hook_) engine_.removeHook(hook_);
    // The world reads its objects when it is torn down, so they leave it first.
    for (auto& s : slots_) {
        world_->world.removeCollisionObject(&s->object);
        // Colliders can outlive the service. A null slot turns their later detach() into a no-op.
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
    slot->scene = &c.object().scene();
    auto use = std::find_if(scenes_.begin(), scenes_.end(),
                            [&](const SceneUse& u) { return u.scene == slot->scene; });
    // The change count of 0 is a placeholder: dirty_ forces the next sync, which records the real
    // one.
    if (use == scenes_.end())
        scenes_.push_back({slot->scene, 1, 0});
    else
        ++use->colliders;
    dirty_ = true;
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

// Unlinks the collider and fills its gap with the last slot, so removal needs no shifting. An
// unregistered collider is ignored. A held press is dropped without a release callback, which
// keeps pressed_ from dangling.
void Physics::remove(Collider& c) {
    ColliderSlot* s = c.slot_;
    if (!s) return;
    if (pressed_ == &c) {
        pressed_ = nullptr;
        pressedFinger_ = -1;
    }
    // Bullet keeps a raw pointer to the object inside the slot, so it must let go before the slot
    // is destroyed below.
    world_->world.removeCollisionObject(&s->object);
    auto use =
        std::find_if(scenes_.begin(), scenes_.end(), [&](const SceneUse& u) { return u.scene == s->scene; });
    if (use != scenes_.end() && --use->colliders == 0) scenes_.erase(use);
    dirty_ = true;
    size_t i = s->index;
    c.slot_ = nullptr;
    if (i + 1 != slots_.size()) {
        // With three slots, removing index 0 moves slot 2 there, sets its index to 0 and pops the
        // emptied tail. When the removed slot is already last, only the pop is needed.
        slots_[i] = std::move(slots_.back());
        slots_[i]->index = i;
    }
    slots_.pop_back();
}

// Checks the cheap signs first: the dirty flag, then one counter per scene, then the settings of
// each collider. The last step catches a settings change that left the scene's counter alone.
bool Physics::upToDate() const {
    if (dirty_) return false;
    for (const SceneUse& u : scenes_)
        if (u.scene->changeCount() != u.changeCount) return false;
    for (const auto& s : slots_)
        if (!(s->collider->settings() == s->settings)) return false;
    return true;
}

void Physics::syncTransforms() {
    if (upToDate()) return;
    syncAll();
    for (SceneUse& u : scenes_) u.changeCount = u.scene->changeCount();
    dirty_ = false;
}

// Reads every slot again but gives Bullet just the shapes that differ from the last sync. The
// combined bounds are rebuilt from the live slots for candidates() to use.
void Physics::syncAll() {
    anyLive_ = false;
    PoseCache& poses = world_->poses;
    poses.clear();
    for (auto& sp : slots_) {
        ColliderSlot& s = *sp;
        Collider& c = *s.collider;
        s.settings = c.settings();
        if (!c.isActiveAndEnabled() || c.object().destroyed()) {
            // The slot stays in Bullet's tree with its old box, so cast visitors have to test
            // `live` themselves.
            s.live = false;
            continue;
        }
        const Transform& t = c.transform();
        PoseCache::Pose parent = poses.parentPose(t);
        glm::mat3 local = glm::mat3_cast(t.localRotation());
        vec3 ls = t.localScale();
        local[0] *= ls.x;
        local[1] *= ls.y;
        local[2] *= ls.z;
        WorldShape w =
            c.shapeFrom(parent.linear * local, parent.linear * t.localPosition() + parent.translation,
                        parent.rotation * t.localRotation(), parent.scale * ls);
        if (!sane(w)) {
            s.live = false;
            continue;
        }
        s.live = true;
        // The `placed` test covers a first shape that happens to equal the default WorldShape;
        // without it Bullet would never receive that shape.
        if (!s.placed || !(w == s.world)) {
            s.world = w;
            place(s, world_->world);
        }
        // The first live slot starts the bounds. Starting from a zero box would always pull in the
        // world origin.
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

// Calls `visit` for slots whose box, widened by `grow`, may meet the ray. `dir` must be unit
// length and the world already synced. Candidates may include slots that are not live and shapes
// the ray misses.
template <class Visit>
void Physics::candidates(vec3 origin, vec3 dir, float maxDistance, float grow, Visit&& visit) {
    if (!anyLive_) return;
    // Bullet needs a finite segment: end it just past everything in the world.
    vec3 centre = (boundsMin_ + boundsMax_) * 0.5f;
    // No point of the live bounds is farther from the origin than the distance to their centre
    // plus their half diagonal. At distance 10 with half diagonal 5 and grow 0.5, an infinite cast
    // is cut to 16.5.
    float reach = glm::length(origin - centre) + glm::length(boundsMax_ - centre) + grow + 1.0f;
    float length = std::min(maxDistance, reach);
    vec3 to = origin + dir * length;
    BroadphaseVisitor<Visit> cb(visit);
    for (int i = 0; i < 3; ++i) {
        // A zero component gets a large finite value, since an infinite inverse times a zero
        // offset would put NaN into the box test.
        cb.m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
        cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0;
    }
    // Because `dir` is unit length, the ray parameter is the distance itself.
    cb.m_lambda_max = length;
    // Each tree box is widened by these corners, so a swept sphere can be looked up by its centre
    // line.
    world_->broadphase.rayTest(bt(origin), bt(to), cb, btVector3(-grow, -grow, -grow),
                               btVector3(grow, grow, grow));
}

std::optional<RaycastHit> Physics::raycast(const Ray& ray, float maxDistance, std::uint32_t layerMask) {
    vec3 dir;
    if (!prepare(ray, maxDistance, dir)) return std::nullopt;
    syncTransforms();
    ColliderSlot* best = nullptr;
    geom::SurfaceHit bestHit;
    auto visit = [&](ColliderSlot& s) {
        // A layer outside 0 to 31 has no bit, so its collider is skipped even with a mask of all
        // layers.
        if (!s.live || !(layerBit(s.collider->object().layer) & layerMask)) return;
        geom::SurfaceHit h;
        // The limit shrinks to the best hit so far, so farther shapes can be turned down by the
        // geometry test.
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

int Physics::raycastAll(const Ray& ray, std::span<RaycastHit> buffer, float maxDistance,
                        std::uint32_t layerMask) {
    vec3 dir;
    // Turning away an empty buffer guarantees a capacity of at least 1, which the indexing of the
    // last element below relies on.
    if (buffer.empty() || !prepare(ray, maxDistance, dir)) return 0;
    syncTransforms();
    int count = 0;
    const int capacity = static_cast<int>(buffer.size());
    // RaycastHit carries no serial, so it is read back through the collider's slot, which stays
    // registered throughout the cast.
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
            if (!before(h.distance, s.serial, buffer[at = capacity - 1].distance,
                        serialOf(buffer[capacity - 1])))
                return;
        }
        // Insertion step that keeps the buffer sorted after each hit. In a full buffer 1, 3, 5, a
        // hit at 2 overwrites 5 with 3 and takes the middle place, leaving 1, 2, 3.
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
        // Overlap is settled before the sweep, because a ray that starts inside the grown shape
        // reports no hit and the sphere would pass on through.
        if (signedDistance(s.world, ray.origin, outward) <= radius) {
            // Already touching: only motion into the collider is blocked.
            if (glm::dot(outward, dir) >= 0) return;
            // Nothing can be nearer than 0, so among several colliders blocking at the start the
            // earliest registered one wins.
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
