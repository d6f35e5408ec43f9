#pragma once
// PInchZoom: zooms every enabled camera at once. With the mouse, the scroll wheel turned
// forward zooms in (narrower field of view) and back zooms out, as desktop programs do; each
// notch scales the field of view by one ratio, so about wheelNotchesAcross notches go from the
// widest view to the narrowest. In touch mode two fingers pinch (moving together widens, apart
// narrows). Either way the field of view stays in [1, 100]; a pinch on an orthographic view
// keeps the half-height at least 0.1. Zooming only happens while the orbit rig allows both
// picking and turning and no modal is up. After a wheel step and at the end of a pinch, with
// the camera record toggle on, the camera's focal key is asked for. After every zoom step the
// two orthographic globe cameras are set to frame the height this camera sees at distance 1, so
// the globes keep their size on screen.
//
// "Every enabled camera" is the framework's list of enabled cameras at that moment, at most as
// many as were enabled at this component's first frame.
//
// Expects of the scene: a camera on this object; `cameraRig`, `recordCamToggle`,
// `animationController`, `globeCam_1`, `globeCam_2`.
#include "framework/core/math.h"
#include "framework/input/input.h"
#include "framework/scene/component.h"

namespace fw {
class Camera;
class Toggle;
}  // namespace fw

namespace vantrel {

class OrbitFollowCam;

// The scenes name the zoom component so, capital I included: it is the pinch and wheel zoom.
class PInchZoom : public fw::Component {
  public:
    float perspectiveZoomSpeed = 0.5f;  // degrees of field of view per pixel of pinch
    float orthoZoomSpeed = 0.5f;        // orthographic half-height per pixel of pinch
    float wheelNotchesAcross = 20.0f;   // wheel notches from the widest view to the narrowest
    fw::Object* cameraRig = nullptr;
    fw::Toggle* recordCamToggle = nullptr;
    fw::Object* animationController = nullptr;
    fw::Object* globeCam_1 = nullptr;
    fw::Object* globeCam_2 = nullptr;
    // Kept for the scene's wiring; zooming does not use them.
    fw::Object* leftJoystick = nullptr;
    fw::Object* rightJoystick = nullptr;
    fw::Object* upDownJoystick = nullptr;
    fw::Object* globe = nullptr;

    bool allowZoomKey = false;  // a pinch is in progress
    // Input path, fixed at the first frame: osx is the mouse path (every desktop run without
    // touch input); android and ios name the phone platform. Touch mode pinches.
    bool osx = false, android = false, ios = false;
    fw::Touch touchZero, touchOne;
    fw::vec2 touchZeroPrevPos{0}, touchOnePrevPos{0};
    float prevTouchDeltaMag = 0, touchDeltaMag = 0, deltaMagnitudeDiff = 0;
    int camNumber = 0;
    float frustumHeight = 0;

    void start() override;
    void update() override;

    // Sets both globe cameras' orthographic half-height to tan(FOV / 2) of this camera.
    void updateGlobeCameras();

  private:
    OrbitFollowCam* rig() const;
    bool zoomAllowed() const;
    std::vector<fw::Camera*> enabledCameras() const;
    void wheel();
    void pinch();
    void pinchEnd();
    void askFocalKey();
    bool touchPath_ = false;
};

}  // namespace vantrel
