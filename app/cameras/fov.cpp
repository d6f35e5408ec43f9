/*
 * Copies recordCam's field of view to cam each frame while both are set.
 */
#include "app/cameras/fov.h"

#include "framework/render/camera.h"

namespace vantrel {

void FOV::start() {
    if (!cam) cam = object().getComponent<fw::Camera>();
}

void FOV::update() {
    if (cam && recordCam) cam->fieldOfView = recordCam->fieldOfView;
}

}  // namespace vantrel
