// Camera math without a graphics device: world <-> screen, rays through pixels, main camera and
// depth order, viewport rects and render-target sizes.
#include <gtest/gtest.h>

#include "framework/render/camera.h"
#include "framework/render/texture.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

using namespace fw;

namespace {

void expectVec(vec3 a, vec3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

struct CameraFixture : ::testing::Test {
    HeadlessRunner runner{[] {
        EngineOptions o;
        o.width = 800;
        o.height = 600;
        return o;
    }()};
    Scene* scene = nullptr;
    void SetUp() override {
        runner.registerScene("T", [](Scene&) {});
        runner.load("T");
        scene = runner.scene();
    }
    Camera& makeCamera(const char* name, vec3 pos, vec3 euler) {
        Object& o = scene->createObject(name);
        o.transform().setPosition(pos);
        o.transform().setEulerAngles(euler);
        return o.addComponent<Camera>();
    }
};

}  // namespace

TEST_F(CameraFixture, LooksAlongPlusZWithCentreAtMiddleOfScreen) {
    Camera& cam = makeCamera("Cam", {0, 0, -10}, {0, 0, 0});
    expectVec(cam.worldToScreenPoint({0, 0, 0}), {400, 300, 10});
    // +X is right and +Y is up on screen.
    vec3 right = cam.worldToScreenPoint({1, 0, 0}), up = cam.worldToScreenPoint({0, 1, 0});
    EXPECT_GT(right.x, 400);
    EXPECT_NEAR(right.y, 300, 1e-3);
    EXPECT_GT(up.y, 300);
    // A 60-degree vertical field of view: the top edge is at tan(30) * distance.
    float top = std::tan(glm::radians(30.0f)) * 10.0f;
    EXPECT_NEAR(cam.worldToScreenPoint({0, top, 0}).y, 600, 1e-2);
    // Behind the camera: negative depth.
    EXPECT_LT(cam.worldToScreenPoint({0, 0, -20}).z, 0);
}

TEST_F(CameraFixture, WorldScreenRoundTripForPerspectiveAndOrthographic) {
    Camera& cam = makeCamera("Cam", {2, 3, -7}, {20, 35, 10});
    for (bool ortho : {false, true}) {
        cam.orthographic = ortho;
        cam.orthographicSize = 3;
        cam.rect = ortho ? ViewRect{0.25f, 0.1f, 0.5f, 0.8f} : ViewRect{};
        for (vec3 p : {vec3(0, 0, 0), vec3(1.5f, -2, 4), vec3(-3, 5, 1)}) {
            vec3 s = cam.worldToScreenPoint(p);
            expectVec(cam.screenToWorldPoint(s), p);
        }
    }
}

TEST_F(CameraFixture, RayThroughPixelHitsWhatIsDrawnThere) {
    Camera& cam = makeCamera("Cam", {1, 2, -6}, {15, -20, 0});
    for (bool ortho : {false, true}) {
        cam.orthographic = ortho;
        vec3 target(0.7f, 0.4f, 2.0f);
        vec3 s = cam.worldToScreenPoint(target);
        Ray ray = cam.screenPointToRay({s.x, s.y});
        EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5);
        // The target lies on the ray, in front of its origin.
        vec3 toTarget = target - ray.origin;
        float along = glm::dot(toTarget, ray.direction);
        EXPECT_GT(along, 0);
        expectVec(ray.at(along), target, 2e-3f);
        // The ray starts on the near plane.
        vec3 o = cam.worldToScreenPoint(ray.origin);
        EXPECT_NEAR(o.z, cam.nearClip, 1e-3);
    }
    // An orthographic camera's rays are all parallel to its forward.
    cam.orthographic = true;
    expectVec(cam.screenPointToRay({10, 500}).direction, cam.transform().forward(), 1e-4f);
}

TEST_F(CameraFixture, OrthographicSizeIsHalfTheViewHeight) {
    Camera& cam = makeCamera("Cam", {0, 0, -5}, {0, 0, 0});
    cam.orthographic = true;
    cam.orthographicSize = 2;
    EXPECT_NEAR(cam.worldToScreenPoint({0, 2, 0}).y, 600, 1e-3);
    EXPECT_NEAR(cam.worldToScreenPoint({0, -2, 0}).y, 0, 1e-3);
    // Width follows the aspect ratio (800 / 600).
    EXPECT_NEAR(cam.worldToScreenPoint({2 * 800.0f / 600.0f, 0, 0}).x, 800, 1e-2);
}

TEST_F(CameraFixture, PixelSizeFollowsTargetAndViewportRect) {
    Camera& cam = makeCamera("Cam", {0, 0, -5}, {0, 0, 0});
    EXPECT_EQ(cam.pixelWidth(), 800);
    EXPECT_EQ(cam.pixelHeight(), 600);
    cam.targetTexture = std::make_shared<RenderTarget>(270, 480);
    EXPECT_EQ(cam.pixelWidth(), 270);
    EXPECT_EQ(cam.pixelHeight(), 480);
    cam.rect = {0.5f, 0.0f, 0.5f, 0.5f};
    PixelRect r = cam.pixelRect();
    EXPECT_EQ(r.x, 135);
    EXPECT_EQ(r.width, 135);
    EXPECT_EQ(r.height, 240);
    // The centre of the view is the centre of the rect.
    vec3 c = cam.worldToScreenPoint({0, 0, 0});
    EXPECT_NEAR(c.x, 202.5f, 1e-2);
    EXPECT_NEAR(c.y, 120.0f, 1e-2);
    // A rect past the edge is clipped to the target.
    cam.rect = {0.8f, -0.5f, 1.0f, 1.0f};
    r = cam.pixelRect();
    EXPECT_EQ(r.x + r.width, 270);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.height, 240);
}

TEST_F(CameraFixture, MainCameraAndDepthOrderOverEnabledCameras) {
    Camera& a = makeCamera("A", {}, {});
    Camera& b = makeCamera("B", {}, {});
    Camera& c = makeCamera("C", {}, {});
    a.depth = 5;
    b.depth = -1;
    c.depth = 5;
    EXPECT_EQ(Camera::main(), nullptr);
    c.isMain = true;
    EXPECT_EQ(Camera::main(), &c);
    std::vector<Camera*> all = Camera::allEnabled();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], &b);
    EXPECT_EQ(all[1], &a);  // equal depth: creation order
    EXPECT_EQ(all[2], &c);
    // Disabled cameras and cameras on inactive objects are neither main nor listed.
    c.object().setActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    b.setEnabled(false);
    EXPECT_EQ(Camera::allEnabled(), std::vector<Camera*>{&a});
    a.object().tag = "MainCamera";
    EXPECT_EQ(Camera::main(), &a);
}
