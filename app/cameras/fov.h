#pragma once
// FOV: keeps its own camera's field of view equal to the recording camera's, every frame, so the
// camera stacked on the recording camera (its controller camera) zooms with it.
//
// Expects of the scene: a camera on this object (found at the first frame) and `recordCam`.
#include "framework/scene/component.h"

namespace fw {
class Camera;
}

namespace vantrel {

class FOV : public fw::Component {
  public:
    fw::Camera* cam = nullptr;        // this object's camera
    fw::Camera* recordCam = nullptr;  // the camera to mirror

    void start() override;
    void update() override;
};

}  // namespace vantrel
