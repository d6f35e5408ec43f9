#pragma once
// The physics service: a Bullet collision world holding every awake collider, ray casts and sphere
// casts against it, and collider pointer events.
//
// Casts: the world is brought up to date with the scene first (poses, sizes, on/off; only when
// something in the scene changed since the last cast), Bullet's bounding-volume tree finds the
// candidates, and each candidate is tested exactly against its shape. A ray that starts inside a
// collider does not hit that collider. Casts allocate nothing.
//
// Layers: a cast sees a collider when bit `object.layer` is set in its layer mask. By default
// casts skip the Ignore Raycast layer.
//
// Pointer events (after the UI, in the PointerEvents phase): when the pointer goes down (left
// mouse button; in touch mode the first touch), the enabled on-screen cameras are tried from the
// highest depth down, each casting its screen ray within its clip range and culling mask; the
// first collider hit is pressed and the enabled ColliderPointerHandler components of its object
// get onColliderPress(). Every later frame while the pointer stays down they get
// onColliderDrag(), wherever the pointer is, and onColliderRelease() when it comes up (in touch
// mode: when the finger that pressed lifts). A press over interactable UI or a dialog is left to
// the UI. A pressed object that is destroyed hears nothing more.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "framework/core/math.h"
#include "framework/physics/collider.h"

namespace fw {

class Engine;
class Object;
class Scene;

inline constexpr int kDefaultLayer = 0;
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr int kUILayer = 5;
inline constexpr std::uint32_t kAllLayers = 0xffffffffu;
inline constexpr std::uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

inline constexpr std::uint32_t layerBit(int layer) {
    return layer >= 0 && layer < 32 ? 1u << layer : 0u;
}

struct RaycastHit {
    Collider* collider = nullptr;
    Object* object = nullptr;
    vec3 point{0};
    vec3 normal{0};  // unit, pointing out of the collider
    float distance = 0;
};

// Components that want the pointer events of their object's colliders inherit this.
class ColliderPointerHandler {
  public:
    virtual ~ColliderPointerHandler() = default;
    virtual void onColliderPress() {}
    virtual void onColliderDrag() {}
    virtual void onColliderRelease() {}
};

class Physics {
  public:
    explicit Physics(Engine& engine);
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // Nearest hit along the ray within maxDistance. The direction need not be unit length; a zero
    // or non-finite ray hits nothing.
    std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance = kInfinity,
                                      std::uint32_t layerMask = kDefaultRaycastLayers);
    // Every hit within maxDistance, nearest first, written into `buffer`; when there are more
    // hits than room, the nearest ones are kept. Returns the count written.
    int raycastAll(const Ray& ray, std::span<RaycastHit> buffer, float maxDistance = kInfinity,
                   std::uint32_t layerMask = kDefaultRaycastLayers);
    // Nearest collider that a sphere of `radius` touches when swept along the ray. A collider that
    // the sphere already overlaps at the start counts as a hit at distance 0 only when the ray
    // heads further into it. `ignore` and its descendants are skipped. `point` is the sphere's
    // centre at contact.
    std::optional<RaycastHit> sphereCast(const Ray& ray, float radius, float maxDistance = kInfinity,
                                         std::uint32_t layerMask = kAllLayers,
                                         const Object* ignore = nullptr);

    // Reads every collider's pose, size and on/off state from the scene, when anything in its
    // scene changed since the last time. Casts do this themselves.
    void syncTransforms();
    int colliderCount() const { return static_cast<int>(slots_.size()); }

    // The collider the pointer pressed and still holds, or null.
    Collider* pressedCollider() const { return pressed_; }
    // The collider that a press at this screen point (pixels, origin bottom left) would go to:
    // the first hit of the enabled on-screen cameras, highest depth first, each within its culling
    // mask and its clip range.
    Collider* colliderUnderPointer(vec2 screenPoint);

  private:
    friend class Collider;
    struct World;
    void add(Collider& c);
    void remove(Collider& c);
    static void detach(Collider& c);
    void pointerEvents();
    void syncAll();
    bool upToDate() const;
    template <class Visit>
    void candidates(vec3 origin, vec3 dir, float maxDistance, float grow, Visit&& visit);

    Engine& engine_;
    std::unique_ptr<World> world_;
    std::vector<std::unique_ptr<ColliderSlot>> slots_;
    std::uint64_t nextSerial_ = 0;
    // The scenes the colliders live in (normally one), with their change count at the last sync.
    struct SceneUse {
        const Scene* scene;
        int colliders;
        std::uint64_t changeCount;
    };
    std::vector<SceneUse> scenes_;
    bool dirty_ = true;
    vec3 boundsMin_{0}, boundsMax_{0};
    bool anyLive_ = false;
    int hook_ = 0;
    Collider* pressed_ = nullptr;
    int pressedFinger_ = -1;
};

// Adds the physics service to the engine (once; later calls return the same one).
Physics& installPhysics(Engine& engine);

}  // namespace fw
