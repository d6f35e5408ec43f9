/*
 * Turns a rotation globe from pointer drags, either the sphere freely or a target globe about one
 * ring's axis. A press stores the ring's axis and the on-screen direction in which its pressed
 * point would travel. Each drag turns pointer movement into an angle using those two values, and a
 * release puts the colours back and may key the pose. The press must therefore come first: a ring
 * whose axis is still zero turns nothing.
 */
#include "app/rig/rotation_globe.h"

#include <utility>

#include "app/animation/animation_controller.h"
#include "app/cameras/orbit_follow_cam.h"
#include "app/ui/ui_handler.h"
#include "framework/gui/controls.h"
#include "framework/physics/collider.h"
#include "framework/render/camera.h"
#include "framework/render/mesh_renderer.h"
#include "framework/render/renderer.h"
#include "framework/scene/engine.h"

namespace vantrel {

namespace {

// Degrees per unit of pointer movement and rotSpeed.
constexpr float kTurn = 0.017453292f;

void setRingColour(fw::Object* ring, fw::vec4 colour) {
    if (!ring) return;
    if (auto* r = ring->getComponent<fw::MeshRenderer>(); r && r->material) r->material->setColor(colour);
}

// The on-screen camera that shows `o` under the screen point, as the pointer events choose it:
// the highest depth first.
fw::Camera* cameraShowing(const fw::Object& o, fw::vec2 p) {
    // Walking the list backwards gives the highest depth first only because it is ordered by
    // rising depth.
    std::vector<fw::Camera*> cameras = fw::Camera::allEnabled();
    for (auto it = cameras.rbegin(); it != cameras.rend(); ++it) {
        fw::Camera& c = **it;
        const fw::PixelRect r = c.pixelRect();
        // The right and bottom or top far edges are excluded, so a point on the border of two
        // adjoining views belongs to one of them: with x 0 and width 100, x = 100 is already
        // outside.
        const bool inside = p.x >= float(r.x) && p.y >= float(r.y) && p.x < float(r.x + r.width) &&
                            p.y < float(r.y + r.height);
        if (!c.targetTexture && inside && (c.cullingMask & fw::layerBit(o.layer))) return &c;
    }
    return nullptr;
}

}  // namespace

fw::vec2 rotationGlobe::gripDirection(fw::vec3 axis) {
    const fw::Input& in = engine().input();
    fw::vec2 p = in.mousePosition();
    // With no finger down there is no press point, and the zero result makes the drag use its
    // fixed sense.
    if (in.touchMode()) {
        if (in.touchCount() == 0) return fw::vec2(0);
        p = in.touch(0).position;
    }
    fw::Camera* cam = cameraShowing(object(), p);
    auto* physics = engine().service<fw::Physics>();
    if (!cam || !physics) return fw::vec2(0);
    auto hit = physics->raycast(cam->screenPointToRay(p), cam->farClip - cam->nearClip,
                                cam->cullingMask & fw::kDefaultRaycastLayers);
    // Something else in front of the ring hides the true press point, so its hit is not used.
    if (!hit || hit->object != &object()) return fw::vec2(0);

    // The pressed point's path about the axis through the globe's centre.
    fw::vec3 radial = hit->point - transform().position();
    // Dropping the part along the axis leaves the arm that actually swings: for axis (0, 1, 0),
    // radial (3, 4, 0) becomes (3, 0, 0) and reach is 3.
    radial -= axis * glm::dot(radial, axis);
    const float reach = glm::length(radial);
    // A point on the axis has no path, and dividing by its reach would blow up. The negated test
    // also catches NaN.
    if (!(reach > 1e-6f)) return fw::vec2(0);
    // The cross product is as long as reach because the axis is a unit vector at right angles to
    // radial, so the step is 0.01 long at any ring size. Swapping the operands would reverse the
    // drag.
    const fw::vec3 tangent = glm::cross(axis, radial) * (0.01f / reach);  // a short step along it
    const fw::vec2 at(cam->worldToScreenPoint(hit->point));
    const fw::vec2 moved = fw::vec2(cam->worldToScreenPoint(hit->point + tangent)) - at;
    // A step of the same length across the view, to tell a path seen end-on.
    const fw::vec2 across =
        fw::vec2(cam->worldToScreenPoint(hit->point + cam->transform().right() * 0.01f)) - at;
    // The strict comparison also rejects a zero movement, so normalize never gets a zero vector.
    if (!(glm::length(moved) > 0.3f * glm::length(across))) return fw::vec2(0);
    return glm::normalize(moved);
}

OrbitFollowCam* rotationGlobe::rig() const {
    return orbitOf(cameraRig);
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
        // Stored even when zero, so a direction from an earlier press cannot linger.
        grip_ = gripDirection(vecX);
    }
    if (name == globeRotationY) {
        setRingColour(Y, highlightColor);
        vecY = t.up();
        grip_ = gripDirection(vecY);
    }
    if (name == globeRotationZ) {
        setRingColour(Z, highlightColor);
        vecZ = t.forward();
        grip_ = gripDirection(vecZ);
    }
    if (name == globeRotationJawX) {
        // The jaw flags last until the release, which reads them to decide whether the camera may
        // move again.
        allowX_jaw = true;
        setRingColour(X, highlightColor);
        vecX_jaw = t.right();
        grip_ = gripDirection(vecX_jaw);
    }
    if (name == globeRotationJawY) {
        allowY_jaw = true;
        setRingColour(Y, highlightColor);
        vecY_jaw = t.up();
        grip_ = gripDirection(vecY_jaw);
    }
    if (name == globeRotationJawZ) {
        allowZ_jaw = true;
        setRingColour(Z, highlightColor);
        vecZ_jaw = t.forward();
        grip_ = gripDirection(vecZ_jaw);
    }
    if (name == globeRotationJaw) allow_jaw = true;
}

// While a globe turns, what it turns moves on screen: the 3D view may be drawn coarser (sharp
// again on the first frame it holds still).
void rotationGlobe::onColliderDrag() {
    auto turned = [this] {
        // Both rotations are compared because a sphere drag changes this object and a ring drag
        // changes rotglobe.
        return std::pair(transform().rotation(), rotglobe ? rotglobe->transform().rotation() : fw::quat());
    };
    const auto before = turned();
    turnByPointer();
    if (turned() != before) fw::reduceViewThisFrame(engine());
}

void rotationGlobe::turnByPointer() {
    const fw::Input& in = engine().input();
    const float mx = in.axis(mouseX), my = in.axis(mouseY);
    // At the default rotSpeed of 100, one unit of movement gives about 1.745, so mx = 2 makes a
    // about -3.49.
    const float a = -mx * rotSpeed * kTurn, b = my * rotSpeed * kTurn;
    const std::string& name = object().name();
    fw::Transform& t = transform();

    if (name == globeRotation || name == globeRotationJaw) {
        if (!mainCamera) return;
        const fw::Transform& cam = mainCamera->transform();
        // Pivoting on its own position spins the sphere in place.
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
    if (grip_ != fw::vec2(0)) {
        // Only movement along the grip counts: grip (0.6, 0.8) with movement (2, 1) gives 2.0,
        // while movement square to the grip gives no turn.
        const float turn = glm::dot(grip_, fw::vec2(mx, my)) * rotSpeed * kTurn;
        if (turn != 0) g.rotateAround(t.position(), axis, turn);
        return;
    }
    // Both turns share one axis and so add up: mx = 2 and my = 5 act as 3 units.
    if (a != 0) g.rotateAround(t.position(), axis, a);
    if (b != 0) g.rotateAround(t.position(), axis, b);
}

void rotationGlobe::onColliderRelease() {
    restoreColours();
    // This test has to run before the flags are cleared below, or the camera would stay blocked
    // after a jaw drag.
    if (allow_jaw || allowX_jaw || allowY_jaw || allowZ_jaw)
        if (OrbitFollowCam* r = rig()) r->allowCameraMove = true;
    allow_jaw = allowX_jaw = allowY_jaw = allowZ_jaw = false;

    OrbitFollowCam* r = rig();
    // The target is compared by address, so only this very bone's transform counts as the face
    // being open.
    const bool faceOpen =
        r && variables && variables->NostrilsBone && r->target == &variables->NostrilsBone->transform();
    // Keying waits for the release, so a whole drag writes once rather than on every movement.
    if (recordButton && recordButton->isOn() && faceOpen) {
        playUISound(Sounds, 4);
        if (auto* anim =
                animationController ? animationController->getComponent<AnimationController>() : nullptr)
            anim->writeKeyframeFace1(6);
    }
}

}  // namespace vantrel
