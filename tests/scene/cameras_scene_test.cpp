// The camera rigs of the editor scene "All": turning the orbit camera on empty space, and the
// wheel zoom keeping the globe cameras framed like the user camera at the globes' distance.
#include <gtest/gtest.h>

#include <cmath>

#include "app/cameras/orbit_follow_cam.h"
#include "app/cameras/pinch_zoom.h"
#include "content/scenes/editor_scene.h"
#include "framework/scene/headless.h"
#include "framework/gui/gui.h"
#include "framework/render/camera.h"
#include "framework/scene/scene.h"

using namespace fw;
using namespace vantrel;

namespace {

struct EditorCameras : ::testing::Test {
    HeadlessRunner runner;
    scenes::EditorScene built;
    void SetUp() override {
        runner.engine().prefs().setString("loadChar", "Tilbo");
        runner.engine().prefs().setString("firstTime", "yes");  // not the first launch: no info panel
        runner.registerScene("All", [this](Scene& s) { built = scenes::buildEditorScene(s); });
        runner.load("All");
        runner.step();
    }
    // A screen point with no UI over it (the 3D view).
    vec2 emptySpace() {
        gui::system().layoutAll();
        for (vec2 p : {vec2(640, 360), vec2(640, 300), vec2(500, 360), vec2(780, 360)})
            if (!gui::system().raycast(p)) return p;
        ADD_FAILURE() << "no empty screen point";
        return vec2(640, 360);
    }
};

TEST_F(EditorCameras, RightDragOnEmptySpaceTurnsTheOrbitRig) {
    auto* orbit = built.cameraRig->getComponent<OrbitFollowCam>();
    ASSERT_NE(orbit, nullptr);
    Input& in = runner.input();
    vec2 p = emptySpace();
    in.injectMouseMove(p);
    runner.step();
    in.injectMouseButton(kRightButton, true);
    runner.step();
    in.injectMouseMove(p + vec2(60, -40));
    runner.step();
    in.injectMouseButton(kRightButton, false);
    runner.step();
    EXPECT_FLOAT_EQ(orbit->lookAngle, 9);
    EXPECT_FLOAT_EQ(orbit->tiltAngle, 6);
    EXPECT_TRUE(orbit->allowClick);
}

TEST_F(EditorCameras, WheelZoomKeepsTheGlobeCamerasFramedAtTheGlobeDistance) {
    Camera* user = built.orbitCamera->getComponent<Camera>();
    ASSERT_NE(built.orbitCamera->getComponent<PInchZoom>(), nullptr);
    float before = user->fieldOfView;
    Input& in = runner.input();
    in.injectMouseMove(emptySpace());
    for (float wheel : {1.0f, 1.0f, -1.0f, -1.0f, -1.0f}) {
        in.injectScroll(vec2(0, wheel));
        runner.step();
        float half = std::tan(glm::radians(user->fieldOfView * 0.5f)) * scenes::kGlobeDistance;
        for (Object* g : {built.globeCam1, built.globeCam2})
            EXPECT_NEAR(g->getComponent<Camera>()->orthographicSize, half, 1e-5f) << g->name();
    }
    EXPECT_FLOAT_EQ(user->fieldOfView, before - 1);
    EXPECT_FLOAT_EQ(built.controllerCam1->getComponent<Camera>()->fieldOfView, before - 1)
        << "the controller camera zooms with the view it draws over";
}

}  // namespace
