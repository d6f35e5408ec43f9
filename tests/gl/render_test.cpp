// Offscreen rendering on the real GL driver (EGL surfaceless, no display needed): what each
// camera shows and where, stacking, shadows, skinning, glow, render targets and copies.
#include <gtest/gtest.h>

#include "framework/core/headless.h"
#include "framework/render/camera.h"
#include "framework/render/light.h"
#include "framework/render/material.h"
#include "framework/render/mesh.h"
#include "framework/render/mesh_renderer.h"
#include "framework/render/renderer.h"
#include "framework/render/texture.h"
#include "framework/scene/scene.h"

using namespace fw;

namespace {

constexpr int kW = 200, kH = 150;
const vec4 kBackground(0.0f, 0.0f, 1.0f, 1.0f);

struct GlFixture : ::testing::Test {
    std::unique_ptr<HeadlessRunner> runner;
    Renderer* renderer = nullptr;
    Scene* scene = nullptr;
    std::vector<std::uint8_t> screen;

    void SetUp() override {
        EngineOptions o;
        o.mode = RunMode::Offscreen;
        o.width = kW;
        o.height = kH;
        runner = std::make_unique<HeadlessRunner>(o);
        renderer = &installRenderer(runner->engine());
        ASSERT_TRUE(renderer->hasDevice()) << "no offscreen GL device";
        runner->registerScene("T", [](Scene&) {});
        runner->load("T");
        scene = runner->scene();
    }

    Camera& camera(vec3 pos, vec3 lookAt, const char* name = "Camera") {
        Object& o = scene->createObject(name);
        o.transform().setPosition(pos);
        o.transform().setRotation(lookRotation(lookAt - pos));
        Camera& c = o.addComponent<Camera>();
        c.backgroundColor = kBackground;
        return c;
    }
    MeshRenderer& object(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat, vec3 pos, const char* name = "Obj") {
        Object& o = scene->createObject(name);
        o.transform().setPosition(pos);
        return o.addComponent<MeshRenderer>(std::move(mesh), std::move(mat));
    }
    Light& sun(vec3 euler, ShadowType shadows) {
        Object& o = scene->createObject("Sun");
        o.transform().setEulerAngles(euler);
        Light& l = o.addComponent<Light>();
        l.shadows = shadows;
        return l;
    }
    void frame() {
        runner->step();
        int w = 0, h = 0;
        ASSERT_TRUE(renderer->readScreenPixels(screen, w, h));
        ASSERT_EQ(w, kW);
        ASSERT_EQ(h, kH);
    }
    Color32 at(int x, int y) const {
        const std::uint8_t* p = &screen[(static_cast<size_t>(y) * kW + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    Color32 at(vec3 screenPoint) const {
        return at(static_cast<int>(screenPoint.x), static_cast<int>(screenPoint.y));
    }
};

bool near(Color32 a, Color32 b, int tol = 8) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

::testing::AssertionResult isColor(Color32 got, Color32 want, int tol = 8) {
    if (near(got, want, tol)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(got.r) << "," << int(got.g) << "," << int(got.b) << ") want ("
                                         << int(want.r) << "," << int(want.g) << "," << int(want.b) << ")";
}

const Color32 kBlue{0, 0, 255, 255};
const Color32 kRed{255, 0, 0, 255};
const Color32 kGreen{0, 255, 0, 255};

}  // namespace

TEST_F(GlFixture, ObjectAppearsWhereItsCameraShowsIt) {
    Camera& cam = camera({0, 1, -6}, {0, 0, 0});
    object(Mesh::sphere(0.4f), Material::unlit(vec4(1, 0, 0, 1)), {1.2f, 0.3f, 0});
    frame();
    vec3 p = cam.worldToScreenPoint({1.2f, 0.3f, 0});
    EXPECT_GT(p.x, kW / 2);  // right of centre: +X is screen right
    EXPECT_TRUE(isColor(at(p), kRed));
    // Its mirror image across the screen centre is empty.
    EXPECT_TRUE(isColor(at(kW - 1 - static_cast<int>(p.x), static_cast<int>(p.y)), kBlue));
    // Moving the camera moves the object on screen.
    cam.transform().setPosition({2, 1, -6});
    frame();
    EXPECT_TRUE(isColor(at(p), kBlue));
    EXPECT_TRUE(isColor(at(cam.worldToScreenPoint({1.2f, 0.3f, 0})), kRed));
}
