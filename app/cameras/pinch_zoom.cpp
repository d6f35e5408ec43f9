/*
 * Zooms a group of cameras together from the wheel or a two-finger pinch. start fixes the input
 * path and the camera limit, and update then runs either wheel, or pinch followed by pinchEnd.
 * Both paths compute one value from the main camera, write it to the whole group and refresh the
 * globe cameras; they differ in when the focal key is requested.
 */
#include "app/cameras/pinch_zoom.h"

#include <algorithm>
#include <cmath>

#include "app/cameras/orbit_follow_cam.h"
#include "framework/core/log.h"
#include "framework/gui/controls.h"
#include "framework/render/camera.h"
#include "framework/scene/engine.h"

namespace vantrel {

namespace {
constexpr float kFovMin = 1.0f, kFovMax = 100.0f;
}  // namespace

void PInchZoom::start() {
    const fw::Engine& e = engine();
    // Read once: a later change of touch mode does not switch the path that update takes.
    touchPath_ = engine().input().touchMode();
    osx = !touchPath_;
    android = e.options().platform == fw::PlatformKind::Android;
    ios = e.options().platform == fw::PlatformKind::IOS;
    camNumber = static_cast<int>(fw::Camera::allEnabled().size());
}

OrbitFollowCam* PInchZoom::rig() const {
    return orbitOf(cameraRig);
}

bool PInchZoom::zoomAllowed() const {
    OrbitFollowCam* r = rig();
    return r && r->allowClick && r->allowCameraMove && !modalShown(engine());
}

std::vector<fw::Camera*> PInchZoom::enabledCameras() const {
    std::vector<fw::Camera*> cams = fw::Camera::allEnabled();
    // Cameras enabled beyond the starting count are cut from the end of the list, so they keep
    // their own zoom.
    if (static_cast<int>(cams.size()) > camNumber) cams.resize(static_cast<size_t>(std::max(camNumber, 0)));
    return cams;
}

void PInchZoom::update() {
    if (touchPath_) {
        pinch();
        pinchEnd();
    } else {
        wheel();
    }
}

void PInchZoom::wheel() {
    if (!zoomAllowed()) return;
    fw::Camera* mainCam = fw::Camera::main();
    if (!mainCam) return;
    float notches = engine().input().mouseScrollDelta().y;
    if (notches == 0) return;
    // Forward narrows the view. Each notch scales the field of view by the same ratio, so a
    // notch looks alike at every zoom, and wheelNotchesAcross notches cross the whole range.
    float ratio = std::pow(kFovMin / kFovMax, notches / std::max(wheelNotchesAcross, 1.0f));
    // With 20 notches across, one forward notch multiplies by 0.01^(1/20), about 0.794, so 60
    // degrees becomes about 47.7. The clamp holds the result at the range's ends.
    float fov = std::clamp(mainCam->fieldOfView * ratio, kFovMin, kFovMax);
    if (fov == mainCam->fieldOfView) return;  // already at the limit: no change, no key
    for (fw::Camera* c : enabledCameras()) c->fieldOfView = fov;
    askFocalKey();
    updateGlobeCameras();
}

void PInchZoom::pinch() {
    const fw::Input& in = engine().input();
    if (in.touchCount() != 2 || !zoomAllowed()) return;
    fw::Camera* mainCam = fw::Camera::main();
    if (!mainCam) return;
    // Set before the lifted-finger return below, so pinchEnd, which runs next in the same frame,
    // can still close the pinch and request its key.
    allowZoomKey = true;

    touchZero = in.touch(0);
    touchOne = in.touch(1);
    // A lifted finger no longer pinches: where it was last reported is not a pinch movement.
    for (const fw::Touch& t : {touchZero, touchOne})
        if (t.phase == fw::TouchPhase::Ended || t.phase == fw::TouchPhase::Canceled) return;
    touchZeroPrevPos = touchZero.position - touchZero.deltaPosition;
    touchOnePrevPos = touchOne.position - touchOne.deltaPosition;
    prevTouchDeltaMag = glm::length(touchZeroPrevPos - touchOnePrevPos);
    touchDeltaMag = glm::length(touchZero.position - touchOne.position);
    // Positive when the fingers close in: a gap going from 200 to 180 pixels gives 20, which at a
    // speed of 0.5 widens the field of view by 10 degrees.
    deltaMagnitudeDiff = prevTouchDeltaMag - touchDeltaMag;

    std::vector<fw::Camera*> cams = enabledCameras();
    if (mainCam->orthographic) {
        for (fw::Camera* c : cams) c->orthographicSize += deltaMagnitudeDiff * orthoZoomSpeed;
        float size = std::max(mainCam->orthographicSize, 0.1f);
        for (fw::Camera* c : cams) c->orthographicSize = size;
    } else {
        // The sum may leave the range for a moment; the main camera's result is then clamped and
        // written to the whole list, which also evens out cameras that had differed.
        for (fw::Camera* c : cams) c->fieldOfView += deltaMagnitudeDiff * perspectiveZoomSpeed;
        float fov = std::clamp(mainCam->fieldOfView, kFovMin, kFovMax);
        for (fw::Camera* c : cams) c->fieldOfView = fov;
    }
    updateGlobeCameras();
}

void PInchZoom::pinchEnd() {
    // The flag limits this to one key request per pinch. zoomAllowed is not consulted, so a pinch
    // also ends when zooming was blocked midway.
    if (!allowZoomKey) return;
    const fw::Input& in = engine().input();
    bool ended = in.touchCount() < 2;
    for (int i = 0; i < std::min(in.touchCount(), 2); ++i) {
        fw::TouchPhase p = in.touch(i).phase;
        if (p == fw::TouchPhase::Ended || p == fw::TouchPhase::Canceled) ended = true;
    }
    if (!ended) return;
    allowZoomKey = false;
    askFocalKey();
}

void PInchZoom::askFocalKey() {
    if (!recordCamToggle || !recordCamToggle->isOn()) return;
    if (animationController)
        animationController->sendMessage("writeKeyframeCamFocal");
    else
        fw::logWarning("zoom: no animation controller for the focal key");
}

void PInchZoom::updateGlobeCameras() {
    auto* own = object().getComponent<fw::Camera>();
    if (!own) return;
    // The height at distance 1 is halved below because orthographicSize is a half-height: a 90
    // degree view is 2 high there, giving a size of 1.
    frustumHeight = fw::frustumHeightAt(own->fieldOfView, 1.0f);
    for (fw::Object* g : {globeCam_1, globeCam_2})
        if (auto* c = g ? g->getComponent<fw::Camera>() : nullptr) c->orthographicSize = frustumHeight * 0.5f;
}

}  // namespace vantrel
