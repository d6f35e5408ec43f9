#pragma once
// Small camera scenes for the camera tests: an orbit rig with a pivot and camera, the object
// that takes camera keyframe messages, a canvas with a camera record toggle and joysticks.
#include <string>
#include <vector>

#include "app/cameras/orbit_follow_cam.h"
#include "app/cameras/touch_joystick.h"
#include "framework/render/camera.h"
#include "unit/gui_fixture.h"

namespace vantrel::test {

// Stands where the animation controller is and records the camera keyframe requests it gets.
struct CameraKeyLog : fw::Component {
    std::vector<std::string> calls;
    CameraKeyLog() {
        for (const char* m : {"writeKeyframeCamLoc", "writeKeyframeCamRot", "writeKeyframeCamFocal"})
            bindMethod(m, [this, m] { calls.emplace_back(m); });
    }
};

class CameraScene : public fw::test::GuiTest {
  protected:
    explicit CameraScene(bool touch = false) : GuiTest(touch) {}

    // The orbit rig: root "Orbit Rig" > "Pivot" > "Orbit Camera" (5 behind the pivot).
    void makeRig(fw::Scene& s) {
        fw::Object& root = s.createObject("Orbit Rig");
        fw::Object& pivot = s.createObject("Pivot", &root);
        fw::Object& cam = s.createObject("Orbit Camera", &pivot);
        cam.transform().setLocalPosition(fw::vec3(0, 0, -5));
        orbitCamera = &cam.addComponent<fw::Camera>();
        orbitCamera->isMain = true;
        orbit = &root.addComponent<OrbitFollowCam>();
        rig = &root;
        keys = &s.createObject(kAnimationControllerObject).addComponent<CameraKeyLog>();
    }
    fw::Canvas& makeUI(fw::Scene& s) {
        fw::Canvas& c = fw::gui::makeCanvas(s, "Canvas");
        recordCam =
            &fw::gui::makeToggle(c.object(), "Record Camera", "", fw::vec2(-350, 250), fw::vec2(40, 40));
        if (orbit) orbit->recordCamToggle = recordCam;
        return c;
    }
    // A joystick: a 200 x 200 area at `pos` (from the screen centre) with a 50 x 50 knob at its centre.
    template <class Variant>
    Variant& makeJoystick(fw::Object& canvas, const std::string& name, fw::vec2 pos) {
        fw::Image& area = fw::gui::makeImage(canvas, name, pos, fw::vec2(200, 200), fw::vec4(1, 1, 1, 0.3f));
        fw::Image& knob = fw::gui::makeImage(area.object(), "Knob", fw::vec2(0), fw::vec2(50, 50));
        auto& scroll = area.object().addComponent<fw::ScrollRect>();
        scroll.content = knob.object().getComponent<fw::RectTransform>();
        scroll.movementType = fw::ScrollMovement::Clamped;
        scroll.inertia = false;
        auto& j = area.object().addComponent<Variant>();
        j.cameraRig = rig;
        j.recordCamToggle = recordCam;
        j.animationController = keys ? &keys->object() : nullptr;
        return j;
    }

    // Holds the right button and moves the mouse by `delta` over `frames` frames.
    void rightDrag(fw::vec2 delta, int frames = 4, bool release = true) {
        fw::vec2 p = input().mousePosition();
        input().injectMouseButton(fw::kRightButton, true);
        step();
        for (int i = 1; i <= frames; ++i) {
            input().injectMouseMove(p + delta * (static_cast<float>(i) / frames));
            step();
        }
        if (release) {
            input().injectMouseButton(fw::kRightButton, false);
            step();
        }
    }

    fw::Object* rig = nullptr;
    OrbitFollowCam* orbit = nullptr;
    fw::Camera* orbitCamera = nullptr;
    CameraKeyLog* keys = nullptr;
    fw::Toggle* recordCam = nullptr;
};

}  // namespace vantrel::test
