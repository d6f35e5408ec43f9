// Colliders, ray casts, sphere sweeps and the kinematic body, on small headless scenes.
#include "framework/physics/physics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/gui/factory.h"
#include "framework/physics/kinematic_body.h"
#include "framework/render/camera.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"
#include "unit/counting_allocator.h"

using namespace fw;

namespace {

class PhysicsTest : public ::testing::Test {
  protected:
    HeadlessRunner runner;
    Scene* scene = nullptr;
    Physics* physics = nullptr;

    void SetUp() override {
        runner.registerScene("physics", [](Scene&) {});
        runner.load("physics");
        scene = runner.scene();
        physics = &installPhysics(runner.engine());
    }

    Object& object(const std::string& name, vec3 position, Object* parent = nullptr) {
        Object& o = scene->createObject(name, parent);
        o.transform().setPosition(position);
        return o;
    }
    Object& sphere(const std::string& name, vec3 position, float radius, Object* parent = nullptr) {
        Object& o = object(name, position, parent);
        o.addComponent<SphereCollider>(radius);
        return o;
    }
    std::string hitName(const Ray& ray, float maxDistance = kInfinity,
                        std::uint32_t mask = kDefaultRaycastLayers) {
        auto hit = physics->raycast(ray, maxDistance, mask);
        return hit ? hit->object->name() : "";
    }
};

constexpr Ray kAlongZ{{0, 0, 0}, {0, 0, 1}};

TEST_F(PhysicsTest, NearestOfOverlappingSpheresIsHitWithItsSurfacePoint) {
    sphere("far", {0, 0, 6}, 1.5f);    // entry at 4.5
    sphere("near", {0, 0, 5}, 1.0f);   // entry at 4.0
    sphere("inner", {0, 0, 5}, 0.5f);  // inside "near"
    sphere("behind", {0, 0, -3}, 1.0f);

    auto hit = physics->raycast(kAlongZ);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "near");
    EXPECT_EQ(hit->collider, hit->object->getComponent<SphereCollider>());
    EXPECT_NEAR(hit->distance, 4.0f, 1e-5f);
    EXPECT_NEAR(glm::length(hit->point - vec3(0, 0, 4)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(hit->normal - vec3(0, 0, -1)), 0.0f, 1e-5f);

    // An unnormalised direction is the same ray; the distance limit is exclusive of farther hits.
    EXPECT_EQ(hitName({{0, 0, 0}, {0, 0, 7}}), "near");
    EXPECT_EQ(hitName(kAlongZ, 3.9f), "");
    // A ray starting inside every sphere hits none of them; from beyond, "far" is first.
    EXPECT_EQ(hitName({{0, 0, 5}, {0, 0, 1}}), "");
    EXPECT_EQ(hitName({{0, 0, 10}, {0, 0, -1}}), "far");
    // Rays that cannot hit anything.
    EXPECT_EQ(hitName({{0, 0, 0}, {0, 0, 0}}), "");
    EXPECT_EQ(hitName({{0, 0, NAN}, {0, 0, 1}}), "");
    EXPECT_EQ(hitName(kAlongZ, -1.0f), "");
}

TEST_F(PhysicsTest, DisabledInactiveDestroyedAndMaskedCollidersAreNotHit) {
    Object& front = sphere("front", {0, 0, 3}, 0.5f);
    Object& parent = object("parent", {0, 0, 0});
    sphere("child", {0, 0, 2}, 0.5f, &parent);
    sphere("back", {0, 0, 6}, 0.5f);
    auto* frontCollider = front.getComponent<SphereCollider>();

    struct Case {
        const char* what;
        std::function<void()> apply, undo;
        std::string expected;
        std::uint32_t mask = kDefaultRaycastLayers;
    };
    std::vector<Case> cases = {
        {"nothing changed", [] {}, [] {}, "child"},
        {"parent inactive", [&] { parent.setActive(false); }, [&] { parent.setActive(true); }, "front"},
        {"child on Ignore Raycast, default mask", [&] { scene->find("child")->layer = kIgnoreRaycastLayer; },
         [&] { scene->find("child")->layer = kDefaultLayer; }, "front"},
        {"child on Ignore Raycast, all layers", [&] { scene->find("child")->layer = kIgnoreRaycastLayer; },
         [&] { scene->find("child")->layer = kDefaultLayer; }, "child", kAllLayers},
        {"child on UI, mask without UI", [&] { scene->find("child")->layer = kUILayer; },
         [&] { scene->find("child")->layer = kDefaultLayer; }, "front", kAllLayers & ~layerBit(kUILayer)},
        {"child and front off",
         [&] {
             parent.setActive(false);
             frontCollider->setEnabled(false);
         },
         [&] {
             parent.setActive(true);
             frontCollider->setEnabled(true);
         },
         "back"},
        // Poses from outside (an animation file) may be nonsense: such a collider is never hit
        // and the others still are.
        {"child at a non-finite position",
         [&] {
             scene->find("child")->transform().setLocalPosition({NAN, 0, 2});
         },
         [&] {
             scene->find("child")->transform().setLocalPosition({0, 0, 2});
         },
         "front"},
        {"parent scaled beyond any world", [&] { parent.transform().setLocalScale(vec3(1e30f)); },
         [&] { parent.transform().setLocalScale(vec3(1)); }, "front"},
    };
    for (const Case& c : cases) {
        c.apply();
        EXPECT_EQ(hitName(kAlongZ, kInfinity, c.mask), c.expected) << c.what;
        c.undo();
        EXPECT_EQ(hitName(kAlongZ), "child") << "after undoing: " << c.what;
    }

    // A destroyed object is gone at once, and its collider leaves the world at the end of the frame.
    int before = physics->colliderCount();
    scene->destroy(parent);
    EXPECT_EQ(hitName(kAlongZ), "front");
    runner.step();
    EXPECT_EQ(physics->colliderCount(), before - 1);
    EXPECT_EQ(hitName(kAlongZ), "front");
}

TEST_F(PhysicsTest, CollidersFollowScaleRotationAndCenterOfTheirObjects) {
    struct Case {
        const char* what;
        std::function<void(Object&)> build;
        Ray ray;
        float distance;  // -1: no hit
        vec3 normal;
    };
    const Ray fromFront{{0, 1.2f, -10}, {0, 0, 1}};
    std::vector<Case> cases = {
        {"sphere under a parent stretched along Y takes the largest scale",
         [&](Object& root) {
             root.transform().setLocalScale({1, 3, 1});
             object("s", {0, 0, 0}, &root).addComponent<SphereCollider>(0.5f);
         },
         fromFront, 10.0f - 0.9f, glm::normalize(vec3(0, 1.2f, -0.9f))},
        {"sphere unscaled misses the same ray",
         [&](Object& root) {
             object("s", {0, 0, 0}, &root).addComponent<SphereCollider>(0.5f);
         },
         fromFront,
         -1,
         {}},
        {"box stretched along X, turned onto Z",
         [&](Object& root) {
             root.transform().setLocalScale({4, 1, 1});
             root.transform().setLocalEulerAngles({0, 90, 0});
             root.addComponent<BoxCollider>(vec3(1));
         },
         {{0, 0.4f, -10}, {0, 0, 1}},
         8.0f,
         {0, 0, -1}},
        {"capsule along X, turned onto Y, hit on its upper cap",
         [&](Object& root) {
             root.transform().setLocalEulerAngles({0, 0, 90});
             root.addComponent<CapsuleCollider>(0.5f, 2.0f, CapsuleCollider::X);
         },
         {{0, 0.8f, -10}, {0, 0, 1}},
         10.0f - 0.4f,
         glm::normalize(vec3(0, 0.3f, -0.4f))},
        {"capsule side hit, height scaled by the axis scale",
         [&](Object& root) {
             root.transform().setLocalScale({1, 2, 1});
             root.addComponent<CapsuleCollider>(0.5f, 2.0f, CapsuleCollider::Y);
         },
         {{0, 1.4f, -10}, {0, 0, 1}},
         9.5f,
         {0, 0, -1}},
        {"center offset is rotated with the object",
         [&](Object& root) {
             root.transform().setLocalEulerAngles({0, 90, 0});
             root.addComponent<SphereCollider>(0.5f, vec3(0, 0, 2));
         },
         {{2, 0, -10}, {0, 0, 1}},
         9.5f,
         {0, 0, -1}},
        {"box hit from the side reports the side's normal",
         [&](Object& root) {
             root.transform().setLocalEulerAngles({0, 45, 0});
             root.addComponent<BoxCollider>(vec3(2));
         },
         {{-10, 0, 0.3f}, {1, 0, 0}},
         10.3f - std::sqrt(2.0f),
         glm::normalize(vec3(-1, 0, 1))},
    };
    for (const Case& c : cases) {
        Object& root = object("root", {0, 0, 0});
        c.build(root);
        auto hit = physics->raycast(c.ray);
        EXPECT_EQ(hit.has_value(), c.distance >= 0) << c.what;
        if (c.distance < 0) {
        } else if (hit) {
            EXPECT_NEAR(hit->distance, c.distance, 1e-4f) << c.what;
            EXPECT_NEAR(glm::length(hit->normal - c.normal), 0.0f, 1e-4f) << c.what;
        }
        scene->destroy(root);
        runner.step();
    }

    // Moving an object (here its parent) and casting in the same frame sees the new pose.
    Object& holder = object("holder", {0, 0, 0});
    Object& mover = sphere("mover", {0, 0, 5}, 0.5f, &holder);
    EXPECT_EQ(hitName(kAlongZ), "mover");
    holder.transform().setPosition({3, 0, 0});
    EXPECT_EQ(hitName(kAlongZ), "");
    EXPECT_EQ(hitName({{3, 0, 0}, {0, 0, 1}}), "mover");
    // So does a size set in code.
    mover.getComponent<SphereCollider>()->radius = 4;
    EXPECT_EQ(hitName(kAlongZ), "mover");
}

TEST_F(PhysicsTest, RaycastAllKeepsTheNearestHitsWithinTheDistance) {
    // Created out of order so the result's order comes from distance alone.
    for (int z : {8, 2, 10, 6, 4}) sphere("s" + std::to_string(z), {0, 0, float(z)}, 0.5f);
    sphere("aside", {5, 0, 5}, 0.5f);

    struct Case {
        int capacity;
        float maxDistance;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases = {
        {8, kInfinity, {"s2", "s4", "s6", "s8", "s10"}},
        {3, kInfinity, {"s2", "s4", "s6"}},
        {8, 7.0f, {"s2", "s4", "s6"}},
        {2, 5.0f, {"s2", "s4"}},
        {8, 1.0f, {}},
        {0, kInfinity, {}},
    };
    for (const Case& c : cases) {
        std::vector<RaycastHit> buffer(static_cast<size_t>(c.capacity));
        int n = physics->raycastAll(kAlongZ, buffer, c.maxDistance);
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) names.push_back(buffer[size_t(i)].object->name());
        EXPECT_EQ(names, c.expected) << "capacity " << c.capacity << " max " << c.maxDistance;
        for (int i = 0; i < n; ++i) EXPECT_LE(buffer[size_t(i)].distance, c.maxDistance);
    }

    // Steady state: casting again allocates nothing.
    RaycastHit buffer[3];
    physics->raycastAll(kAlongZ, buffer);
    physics->raycast(kAlongZ);
    counting_allocator::allocations = 0;
    counting_allocator::counting = true;
    int n = physics->raycastAll(kAlongZ, buffer, 7.0f);
    auto nearest = physics->raycast(kAlongZ);
    counting_allocator::counting = false;
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(nearest);
    EXPECT_EQ(counting_allocator::allocations.load(), 0);
}

TEST_F(PhysicsTest, KinematicBodyStopsAtCollidersAndSlidesAlongThem) {
    Object& capsule = object("capsule", {0, 0, 0});
    capsule.addComponent<CapsuleCollider>(0.5f, 2.0f);
    Object& rig = object("rig", {-5, 0, 0});
    auto& body = rig.addComponent<KinematicBody>(0.5f);
    sphere("rig's own", {-5, 0, 0}, 0.3f, &rig);  // never blocks its own body

    // Straight at the capsule: stops with the two radii just apart.
    body.moveTo({5, 0, 0});
    vec3 p = rig.transform().position();
    EXPECT_NEAR(p.x, -1.0f, 2e-3f);
    EXPECT_LT(p.x, -1.0f);
    EXPECT_NEAR(p.y, 0.0f, 1e-5f);

    // Pushing diagonally past it slides around the side instead of stopping or entering.
    body.moveTo(p + vec3(1, 0, 2));
    p = rig.transform().position();
    EXPECT_GE(std::hypot(p.x, p.z), 1.0f - 1e-4f);
    EXPECT_GT(p.z, 1.0f);

    // A switched-off collider is no obstacle.
    rig.transform().setPosition({-5, 0, 0});
    capsule.getComponent<CapsuleCollider>()->setEnabled(false);
    body.moveTo({5, 0, 0});
    EXPECT_NEAR(rig.transform().position().x, 5.0f, 1e-5f);
    capsule.getComponent<CapsuleCollider>()->setEnabled(true);

    // Started inside: it may leave, but not go deeper.
    rig.transform().setPosition({-0.6f, 0, 0});
    body.moveTo({0, 0, 0});
    EXPECT_NEAR(rig.transform().position().x, -0.6f, 1e-5f);
    body.moveTo({-3, 0, 0});
    EXPECT_NEAR(rig.transform().position().x, -3.0f, 1e-5f);

    // A box corner: the body stops one radius from the corner.
    capsule.setActive(false);
    Object& box = object("box", {0, 0, 0});
    box.addComponent<BoxCollider>(vec3(2));
    rig.transform().setPosition({-4, -4, 0});
    body.moveTo({0, 0, 0});
    vec3 toCorner = rig.transform().position() - vec3(-1, -1, 0);
    EXPECT_NEAR(glm::length(toCorner), 0.5f, 2e-3f);

    // Into the inside corner of two walls: it ends in the corner, clear of both.
    box.setActive(false);
    object("wall x", {2, 0, 0}).addComponent<BoxCollider>(vec3(1, 4, 10));
    object("wall z", {0, 0, 2}).addComponent<BoxCollider>(vec3(10, 4, 1));
    rig.transform().setPosition({0, 0, 0});
    body.moveTo({3, 0.2f, 5});
    p = rig.transform().position();
    EXPECT_NEAR(p.x, 1.0f, 2e-3f);
    EXPECT_NEAR(p.z, 1.0f, 2e-3f);
    EXPECT_LE(p.x, 1.0f);
    EXPECT_LE(p.z, 1.0f);

    // Non-finite targets leave the body where it is.
    vec3 before = rig.transform().position();
    body.moveTo({NAN, 0, 0});
    EXPECT_EQ(rig.transform().position(), before);
}

// --- collider pointer events ---

struct PointerRecorder : Component, ColliderPointerHandler {
    std::vector<std::string>* log;
    explicit PointerRecorder(std::vector<std::string>* l) : log(l) {}
    void onColliderPress() override { log->push_back(object().name() + " press"); }
    void onColliderDrag() override { log->push_back(object().name() + " drag"); }
    void onColliderRelease() override { log->push_back(object().name() + " release"); }
};

// A perspective camera over the scene with an orthographic globe camera stacked on top, each
// seeing only its own layers, as the editor draws its globes. Run with the mouse and with touches.
class ColliderPointerTest : public ::testing::TestWithParam<bool> {
  protected:
    static constexpr int kGlobeLayer = 8;
    std::unique_ptr<HeadlessRunner> runner;
    std::vector<std::string> events;
    Camera* view = nullptr;
    Camera* globeCam = nullptr;
    bool touch = false;
    bool touchHeld = false;

    void SetUp() override {
        touch = GetParam();
        EngineOptions options;
        options.touchInput = touch;
        runner = std::make_unique<HeadlessRunner>(options);
        runner->registerScene("pointer", [](Scene&) {});
        runner->load("pointer");
        Scene& scene = *runner->scene();

        Object& viewObject = scene.createObject("View");
        viewObject.transform().setPosition({0, 0, -10});
        view = &viewObject.addComponent<Camera>();
        view->cullingMask = kAllLayers & ~layerBit(kGlobeLayer);

        Object& globeObject = scene.createObject("GlobeCam");
        globeObject.transform().setPosition({100, 0, -10});
        globeCam = &globeObject.addComponent<Camera>();
        globeCam->orthographic = true;
        globeCam->orthographicSize = 2;
        globeCam->depth = 1;
        globeCam->clearFlags = CameraClearFlags::DepthOnly;
        globeCam->cullingMask = layerBit(kGlobeLayer);

        // "Controller" is behind the globe on screen; "Side" is seen beside it.
        addTarget("Controller", {0, 0, 0}, 0.5f, kDefaultLayer);
        addTarget("Side", {4, 0, 0}, 0.5f, kDefaultLayer);
        addTarget("Globe", {100, 0, 0}, 1.0f, kGlobeLayer);
    }
    void addTarget(const std::string& name, vec3 position, float radius, int layer) {
        Object& o = runner->scene()->createObject(name);
        o.transform().setPosition(position);
        o.layer = layer;
        o.addComponent<SphereCollider>(radius);
        o.addComponent<PointerRecorder>(&events);
    }
    Physics& physics() { return installPhysics(runner->engine()); }
    vec2 screenOf(const Camera& camera, vec3 world) { return vec2(camera.worldToScreenPoint(world)); }

    // One frame with the pointer at `position`: pressed (true), released (false) or held as is.
    std::vector<std::string> frame(vec2 position, std::optional<bool> press = std::nullopt) {
        Input& in = runner->input();
        if (touch) {
            if (press) {
                in.injectTouch(7, *press ? TouchPhase::Began : TouchPhase::Ended, position);
                touchHeld = *press;
            } else if (touchHeld) {
                in.injectTouch(7, TouchPhase::Moved, position);
            }
        } else {
            in.injectMouseMove(position);
            if (press) in.injectMouseButton(kLeftButton, *press);
        }
        runner->step();
        return std::exchange(events, {});
    }
};

using Events = std::vector<std::string>;

TEST_P(ColliderPointerTest, PressDragReleaseGoToTheColliderUnderThePointer) {
    vec2 centre = screenOf(*globeCam, {100, 0, 0});
    ASSERT_NEAR(glm::length(centre - screenOf(*view, {0, 0, 0})), 0.0f, 1e-3f);
    vec2 side = screenOf(*view, {4, 0, 0});

    // The globe camera is on top: its globe takes the press, and keeps the drag off the globe.
    EXPECT_EQ(frame(centre, true), Events{"Globe press"});
    EXPECT_EQ(frame(centre), Events{"Globe drag"});
    EXPECT_EQ(frame(side), Events{"Globe drag"});
    EXPECT_EQ(frame(side, false), Events{"Globe release"});
    EXPECT_EQ(frame(side), Events{});

    // Where the globe camera sees nothing, the view camera's collider is pressed.
    EXPECT_EQ(frame(side, true), Events{"Side press"});
    EXPECT_EQ(frame(side, false), Events{"Side release"});

    // Without the globe camera the controller behind the globe is pressed.
    globeCam->setEnabled(false);
    EXPECT_EQ(frame(centre, true), Events{"Controller press"});
    EXPECT_EQ(frame(centre, false), Events{"Controller release"});
    globeCam->setEnabled(true);

    // A press on empty space holds nothing, even when it then moves over a collider.
    EXPECT_EQ(frame(centre + vec2(-400, 200), true), Events{});
    EXPECT_EQ(frame(centre), Events{});
    EXPECT_EQ(frame(centre, false), Events{});

    // A disabled handler hears nothing, though its collider is still pressed.
    runner->scene()->find("Side")->getComponent<PointerRecorder>()->setEnabled(false);
    EXPECT_EQ(frame(side, true), Events{});
    EXPECT_EQ(physics().pressedCollider(), runner->scene()->find("Side")->getComponent<SphereCollider>());
    EXPECT_EQ(frame(side, false), Events{});
    EXPECT_EQ(physics().pressedCollider(), nullptr);
}

TEST_P(ColliderPointerTest, PressesOverTheUIAndCollidersDestroyedWhileHeld) {
    vec2 side = screenOf(*view, {4, 0, 0});
    vec2 centre = screenOf(*view, {0, 0, 0});
    Canvas& canvas = gui::makeCanvas(*runner->scene(), "Canvas");
    gui::makeButton(canvas.object(), "Over", "x", side - centre, {60, 60});
    EXPECT_EQ(frame(side, true), Events{});
    EXPECT_EQ(frame(side, false), Events{});

    // The held object goes away: no more drags, and no release to a destroyed object.
    EXPECT_EQ(frame(centre, true), Events{"Globe press"});
    runner->scene()->destroy(*runner->scene()->find("Globe"));
    EXPECT_EQ(frame(centre), Events{});
    EXPECT_EQ(frame(centre, false), Events{});
}

INSTANTIATE_TEST_SUITE_P(MouseAndTouch, ColliderPointerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Touch" : "Mouse"; });

}  // namespace
