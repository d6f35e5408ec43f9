// Rotation/scale mode on the editor scene "All" built headless: the globe's rings and the bone
// scale joystick, driven by injected mouse input as a user drives them.
#include <gtest/gtest.h>

#include "app/animation/animation_controller.h"
#include "app/cameras/touch_joystick.h"
#include "app/rig/character_variables.h"
#include "app/rig/click_controller.h"
#include "content/scenes/editor_scene.h"
#include "framework/gui/controls.h"
#include "framework/gui/gui.h"
#include "framework/physics/collider.h"
#include "framework/physics/physics.h"
#include "framework/render/camera.h"
#include "framework/render/mesh_renderer.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

using namespace fw;
using namespace vantrel;

namespace {

struct RotScaleScene : ::testing::Test {
    HeadlessRunner runner;
    scenes::EditorScene built;
    CharacterVariables* cv = nullptr;

    void SetUp() override {
        runner.engine().prefs().setString("loadChar", "Tilbo");
        runner.engine().prefs().setString("firstTime", "yes");
        runner.registerScene("All", [this](Scene& s) { built = scenes::buildEditorScene(s); });
        runner.load("All");
        runner.step(30);  // the rig settles on the character
        Object* tilbo = runner.scene()->find("Tilbo");
        ASSERT_NE(tilbo, nullptr);
        cv = tilbo->getComponent<CharacterVariables>();
        ASSERT_NE(cv, nullptr);
    }

    vec2 screenOf(vec3 world, Camera* cam = Camera::main()) {
        vec3 p = cam->worldToScreenPoint(world);
        return {p.x, p.y};
    }
    void mouseDown(vec2 p) {
        runner.input().injectMouseMove(p);
        runner.input().injectMouseButton(kLeftButton, true);
        runner.step();
    }
    void mouseTo(vec2 p) {
        runner.input().injectMouseMove(p);
        runner.step();
    }
    void mouseUp() {
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step();
    }
    // Holds a body controller and adds the right button, as a desktop user enters the mode.
    void enterMode(int controller) {
        Object* c = cv->IKControllersBody[static_cast<size_t>(controller)];
        mouseDown(screenOf(c->transform().position()));
        runner.input().injectMouseButton(kRightButton, true);
        runner.step(2);
        runner.input().injectMouseButton(kRightButton, false);
        mouseUp();
        runner.step(30);  // the joysticks slide in
        auto* click = built.orbitCamera->getComponent<ClickController>();
        ASSERT_NE(click, nullptr);
        ASSERT_TRUE(click->didEnterIntoRotScaleMode);
        ASSERT_TRUE(built.globe->activeInHierarchy());
    }
    void pressOK() {
        gui::system().layoutAll();
        mouseDown(gui::screenPointOf(*built.ui.okButton->object().getComponent<RectTransform>()));
        mouseUp();
    }
    AnimationController& anim() { return *built.animationController->getComponent<AnimationController>(); }
};

}  // namespace

TEST_F(RotScaleScene, BoneScaleStaysWithinItsBoundsAndOKKeysTheBoundedValue) {
    built.ui.recordButton->setIsOn(true);
    auto* joystick = built.ui.scaleJoystickArea->getComponent<SimpleTouchController>();
    ASSERT_NE(joystick, nullptr);
    Object* bone = cv->CharacterBones[1];  // the right hand's, scale channel 1
    struct Case {
        float push;      // the joystick's vertical deflection, held
        float seconds;   // long enough to cross the bound at 5 per second
        float expected;  // every axis
    };
    int frame = 100;
    for (Case k : {Case{-1.0f, 1.0f, 0.05f}, Case{1.0f, 3.0f, 10.0f}, Case{-0.2f, 0.5f, 9.5f}}) {
        SCOPED_TRACE(k.push);
        runner.scene()->find("TimeSlider")->getComponent<Slider>()->setValue(static_cast<float>(frame += 50));
        enterMode(kRightHand);
        joystick->movementVector = vec2(0, k.push);
        runner.step(static_cast<int>(k.seconds * 60));
        joystick->movementVector = vec2(0);
        const vec3 s = bone->transform().localScale();
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(s[i], k.expected, 1e-3f) << "axis " << i;
        pressOK();
        EXPECT_NEAR(anim().animationCurves_scale_x[1]->keys().back().value, k.expected, 1e-3f);
        EXPECT_NEAR(anim().animationCurves_scale_z[1]->keys().back().value, k.expected, 1e-3f);
        runner.step(30);  // the globe hides
    }
}

namespace {

// The axis a ring is drawn around, in world space: its mesh is thinnest along it.
vec3 drawnAxis(Object& ring) {
    Bounds b = ring.getComponent<MeshRenderer>()->mesh->bounds();
    vec3 e = b.extents();
    int thin = e.x < e.y ? (e.x < e.z ? 0 : 2) : (e.y < e.z ? 1 : 2);
    vec3 local(0);
    local[thin] = 1;
    return glm::normalize(ring.transform().rotation() * local);
}

// Angle in degrees of the turn from `from` to `to`, and how far its axis lies from `axis`
// (0: along it, in either sense).
float turnAbout(quat from, quat to, vec3 axis, float& offAxis) {
    quat d = to * glm::inverse(from);
    vec3 v(d.x, d.y, d.z);
    offAxis = glm::length(v) > 1e-6f ? 1 - std::abs(glm::dot(glm::normalize(v), axis)) : 1;
    return angleBetween(from, to);
}

// Presses a ring of a shown globe where it runs most across the screen, as a user grabs it,
// and pulls that point 60 pixels along the ring (sense +1 or -1). Checks that the globe turned
// about the ring's drawn axis and that on screen the pressed point went the way it was pulled.
void pullRing(RotScaleScene& t, Object& globeRoot, const char* axisName, float sense) {
    Camera* globeCam = t.built.globeCam1->getComponent<Camera>();
    auto* physics = t.runner.engine().service<Physics>();
    ASSERT_NE(physics, nullptr);
    Transform& globe = globeRoot.transform();
    Object* ring = &globe.find(globeRoot.name() + axisName)->object();
    const vec3 axis = drawnAxis(*ring);
    const vec3 centre = globe.position();

    vec2 press{0}, path{0};
    vec3 grabbed{0};
    float best = 0;
    for (Collider* c : ring->getComponents<Collider>()) {
        vec3 at = c->worldShape().center;
        vec2 p(globeCam->worldToScreenPoint(at));
        // Only a part in front: where the ring's near and far sides overlap on screen, the
        // pointer grabs the near one.
        Collider* under = physics->colliderUnderPointer(p);
        auto hit = physics->raycast(globeCam->screenPointToRay(p), globeCam->farClip, globeCam->cullingMask);
        if (under != c || !hit || hit->collider != c) continue;
        vec3 radial = at - centre;
        radial -= axis * glm::dot(radial, axis);
        vec2 step = vec2(globeCam->worldToScreenPoint(at + glm::cross(axis, radial) * 0.1f)) - p;
        if (glm::length(step) > best) {
            best = glm::length(step);
            press = p;
            path = glm::normalize(step);
            grabbed = at;
        }
    }
    ASSERT_GT(best, 0) << "no part of the ring can be pressed";
    const vec3 grabbedLocal = globe.inverseTransformPoint(grabbed);
    const quat globe0 = globe.rotation();

    const vec2 pull = path * (60.0f * sense);
    t.mouseDown(press);
    for (int i = 1; i <= 10; ++i) t.mouseTo(press + pull * (static_cast<float>(i) / 10));
    t.mouseUp();
    t.runner.step();

    float off = 1;
    EXPECT_GT(turnAbout(globe0, globe.rotation(), axis, off), 5.0f);
    EXPECT_LT(off, 1e-3f) << "the globe turns about the ring's drawn axis";
    const vec2 moved = vec2(globeCam->worldToScreenPoint(globe.transformPoint(grabbedLocal))) - press;
    EXPECT_GT(glm::dot(moved, glm::normalize(pull)), 5.0f) << moved.x << "," << moved.y;
}

}  // namespace

TEST_F(RotScaleScene, EachRingTurnsTheHeldControllerAboutItsDrawnAxisTheWayThePointerPulls) {
    Object* hand = cv->IKControllersBody[kRightHand];
    // The globe takes the held controller's rotation: as built, and turned so that the rings
    // are seen from odd angles (the X axis pointing away from the viewer's right).
    for (vec3 euler : {vec3(0), vec3(25, 140, -30)}) {
        for (const char* axisName : {"_X", "_Y", "_Z"}) {
            for (float sense : {1.0f, -1.0f}) {
                SCOPED_TRACE(::testing::Message() << euler.y << axisName << sense);
                hand->transform().setRotation(eulerToQuat(euler));
                enterMode(kRightHand);
                pullRing(*this, *built.globe, axisName, sense);
                EXPECT_LT(angleBetween(hand->transform().rotation(), built.globe->transform().rotation()),
                          1e-2f)
                    << "the controller turns with the globe";
                pressOK();
                runner.step(30);
            }
        }
    }
}

TEST_F(RotScaleScene, EachJawGlobeRingTurnsItAboutItsDrawnAxisTheWayThePointerPulls) {
    // Shown directly, as the face panel will show it.
    built.jawGlobe->setActive(true);
    for (vec3 euler : {vec3(0), vec3(-35, 200, 15)}) {
        for (const char* axisName : {"_X", "_Y", "_Z"}) {
            for (float sense : {1.0f, -1.0f}) {
                SCOPED_TRACE(::testing::Message() << euler.y << axisName << sense);
                built.jawGlobe->transform().setRotation(eulerToQuat(euler));
                runner.step();
                pullRing(*this, *built.jawGlobe, axisName, sense);
            }
        }
    }
}
