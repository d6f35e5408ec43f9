/*
 * Moves a camera rig toward its target and turns it from pointer input. awake records the starting
 * rotations; then follow runs from update or lateUpdate, as followLate selects, while turn runs
 * from update. turning_ links the frames of one turn, from the first held input to the release
 * that may request camera keys.
 */
#include "app/cameras/orbit_follow_cam.h"

#include <algorithm>
#include <limits>

#include "framework/core/log.h"
#include "framework/gui/controls.h"
#include "framework/gui/gui.h"
#include "framework/render/renderer.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace vantrel {

namespace {
float lerpClamped(float a, float b, float t) {
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}
}  // namespace

void sendToAnimationController(const fw::Component& from, const char* method) {
    fw::Object* target = from.object().scene().find(kAnimationControllerObject);
    if (!target) {
        fw::logf(fw::LogLevel::Warning, "%s: no object named %s", method, kAnimationControllerObject);
        return;
    }
    target->sendMessage(method);
}

OrbitFollowCam* orbitOf(fw::Object* rig) {
    return rig ? rig->getComponent<OrbitFollowCam>() : nullptr;
}

bool modalShown(const fw::Engine& engine) {
    // When a GUI system exists its answer is final; the dialog service is asked only in its
    // absence.
    if (auto* gui = engine.service<fw::GuiSystem>()) return gui->modalShown();
    auto* d = engine.service<fw::Dialogs>();
    return d && d->anyShown();
}

void OrbitFollowCam::awake() {
    if (!pivot && transform().childCount() > 0) pivot = transform().child(0);
    if (pivot) {
        // turn rebuilds the pivot's whole rotation from angles, so the yaw and roll found here are
        // put back with each new tilt.
        pivotEulers = pivot->eulerAngles();
        pivotTargetRotation = pivot->localRotation();
    }
    rigTargetRotation = transform().localRotation();
}

void OrbitFollowCam::update() {
    if (!followLate) follow();
    turn();
}

void OrbitFollowCam::lateUpdate() {
    if (followLate) follow();
}

void OrbitFollowCam::follow() {
    if (!target) return;
    // t is the share of the remaining distance covered this frame: a moveSpeed of 1 and a 0.02 s
    // frame cover 2 percent. The clamp below stops a long frame from overshooting the target.
    float t = engine().clock().deltaTime * moveSpeed;
    fw::vec3 from = transform().position();
    fw::vec3 to = target->position();
    // Arrived: going on would only trade rounding errors between world and local space, a move
    // every frame that nobody sees but that keeps the window redrawing.
    if (glm::length(to - from) < 1e-5f) return;
    transform().setPosition(glm::mix(from, to, std::clamp(t, 0.0f, 1.0f)));
}

bool OrbitFollowCam::turnHeld() const {
    const fw::Input& in = engine().input();
    if (in.touchMode()) return in.touchCount() == 1 && in.touch(0).phase == fw::TouchPhase::Moved;
    return in.mouseButton(fw::kRightButton);
}

bool OrbitFollowCam::turnEnded() const {
    const fw::Input& in = engine().input();
    if (!in.touchMode()) return in.mouseButtonUp(fw::kRightButton);
    // Over when no finger stays down: fingers lifting together, or canceled ones, count alike.
    for (const fw::Touch& t : in.touches())
        if (t.phase != fw::TouchPhase::Ended && t.phase != fw::TouchPhase::Canceled) return false;
    return true;
}

void OrbitFollowCam::turn() {
    const fw::Clock& clock = engine().clock();
    // A stopped clock skips the release check below as well as the turning, so a turn under way
    // stays marked in turning_.
    if (clock.timeScale < std::numeric_limits<float>::min()) return;

    if (turnHeld() && allowCameraMove && !modalShown(engine())) {
        turning_ = true;
        allowClick = false;
        const fw::Input& in = engine().input();
        float x = in.axis("Mouse X");
        float y = in.axis("Mouse Y");

        lookAngle += x * turnSpeed;
        rigTargetRotation = fw::angleAxis(lookAngle, fw::kUp);

        if (verticalAutoReturn) {
            // Here the tilt comes from this frame's movement alone, not from a running sum: y =
            // 0.5 with tiltMin 45 gives -22.5 degrees, and y = 0 brings the tilt back to 0.
            tiltAngle = y > 0 ? lerpClamped(0, -tiltMin, y) : lerpClamped(0, tiltMax, -y);
        } else {
            // Upward movement lowers the angle: y = 2 at turnSpeed 1.5 takes off 3 degrees, and
            // the sum is then held within the limits.
            tiltAngle -= y * turnSpeed;
            tiltAngle = std::clamp(tiltAngle, -tiltMin, tiltMax);
        }
        pivotTargetRotation = fw::eulerToQuat(fw::vec3(tiltAngle, pivotEulers.y, pivotEulers.z));

        const fw::quat pivotBefore = pivot ? pivot->localRotation() : fw::quat();
        const fw::quat rigBefore = transform().localRotation();
        if (turnSmoothing > 0) {
            float t = std::clamp(turnSmoothing * clock.deltaTime, 0.0f, 1.0f);
            if (pivot) pivot->setLocalRotation(glm::slerp(pivot->localRotation(), pivotTargetRotation, t));
            transform().setLocalRotation(glm::slerp(transform().localRotation(), rigTargetRotation, t));
        } else {
            if (pivot) pivot->setLocalRotation(pivotTargetRotation);
            transform().setLocalRotation(rigTargetRotation);
        }
        // While the view turns it may be drawn coarser; sharp again once it holds still.
        if (transform().localRotation() != rigBefore || (pivot && pivot->localRotation() != pivotBefore))
            fw::reduceViewThisFrame(engine());
    }

    // This check stands outside the held-input block because input is no longer held on release.
    // Without turning_, a plain right click that never turned the rig would request keys too.
    if (!turning_ || !turnEnded()) return;
    turning_ = false;
    // If allowCameraMove was cleared during the turn, no keys are requested and allowClick is left
    // as it is, so that ending the turn does not hand picking back while another user has the
    // pointer.
    if (allowCameraMove) {
        if (recordCamToggle && recordCamToggle->isOn()) {
            sendToAnimationController(*this, "writeKeyframeCamLoc");
            sendToAnimationController(*this, "writeKeyframeCamRot");
        }
        allowClick = true;
    }
}

}  // namespace vantrel
