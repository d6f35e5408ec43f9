#include "app/rig/rotation_globe.h"

#include "app/animation/animation_controller.h"
#include "app/cameras/orbit_follow_cam.h"
#include "app/ui/ui_handler.h"
#include "framework/scene/engine.h"
#include "framework/gui/controls.h"
#include "framework/render/mesh_renderer.h"

namespace vantrel {

namespace {

// Degrees per unit of pointer movement and rotSpeed.
constexpr float kTurn = 0.017453292f;

void setRingColour(fw::Object* ring, fw::vec4 colour) {
    if (!ring) return;
    if (auto* r = ring->getComponent<fw::MeshRenderer>(); r && r->material) r->material->setColor(colour);
}

}  // namespace

OrbitFollowCam* rotationGlobe::rig() const {
    return cameraRig ? cameraRig->getComponent<OrbitFollowCam>() : nullptr;
}

void rotationGlobe::restoreColours() {
    setRingColour(X, ColorX);
    setRingColour(Y, ColorY);
    setRingColour(Z, ColorZ);
}

void rotationGlobe::start() {
    restoreColours();
}

void rotationGlobe::onColliderPress() {
    if (OrbitFollowCam* r = rig()) r->allowCameraMove = false;
    const std::string& name = object().name();
    fw::Transform& t = transform();
    if (name == globeRotationX) {
        setRingColour(X, highlightColor);
        vecX = t.right();
    }
    if (name == globeRotationY) {
        setRingColour(Y, highlightColor);
        vecY = t.up();
    }
    if (name == globeRotationZ) {
        setRingColour(Z, highlightColor);
        vecZ = t.forward();
    }
    if (name == globeRotationJawX) {
        allowX_jaw = true;
        setRingColour(X, highlightColor);
        vecX_jaw = t.right();
    }
    if (name == globeRotationJawY) {
        allowY_jaw = true;
        setRingColour(Y, highlightColor);
        vecY_jaw = t.up();
    }
    if (name == globeRotationJawZ) {
        allowZ_jaw = true;
        setRingColour(Z, highlightColor);
        vecZ_jaw = t.forward();
    }
    if (name == globeRotationJaw) allow_jaw = true;
}

void rotationGlobe::onColliderDrag() {
    const fw::Input& in = engine().input();
    const float mx = in.axis(mouseX), my = in.axis(mouseY);
    const float a = -mx * rotSpeed * kTurn, b = my * rotSpeed * kTurn;
    const std::string& name = object().name();
    fw::Transform& t = transform();

    if (name == globeRotation || name == globeRotationJaw) {
        if (!mainCamera) return;
        const fw::Transform& cam = mainCamera->transform();
        if (a != 0) t.rotateAround(t.position(), cam.up(), a);
        if (b != 0) t.rotateAround(t.position(), cam.right(), b);
        return;
    }

    fw::vec3 axis{0};
    if (name == globeRotationX)
        axis = vecX;
    else if (name == globeRotationY)
        axis = vecY;
    else if (name == globeRotationZ)
        axis = vecZ;
    else if (name == globeRotationJawX)
        axis = vecX_jaw;
    else if (name == globeRotationJawY)
        axis = vecY_jaw;
    else if (name == globeRotationJawZ)
        axis = vecZ_jaw;
    else
        return;
    // Nothing captured (no press seen): no axis to turn about.
    if (!rotglobe || axis == fw::vec3(0)) return;
    fw::Transform& g = rotglobe->transform();
    if (a != 0) g.rotateAround(t.position(), axis, a);
    if (b != 0) g.rotateAround(t.position(), axis, b);
}

void rotationGlobe::onColliderRelease() {
    restoreColours();
    if (allow_jaw || allowX_jaw || allowY_jaw || allowZ_jaw)
        if (OrbitFollowCam* r = rig()) r->allowCameraMove = true;
    allow_jaw = allowX_jaw = allowY_jaw = allowZ_jaw = false;

    OrbitFollowCam* r = rig();
    const bool faceOpen =
        r && variables && variables->NostrilsBone && r->target == &variables->NostrilsBone->transform();
    if (recordButton && recordButton->isOn() && faceOpen) {
        playUISound(Sounds, 4);
        if (auto* anim =
                animationController ? animationController->getComponent<AnimationController>() : nullptr)
            anim->writeKeyframeFace1(6);
    }
}

}  // namespace vantrel
