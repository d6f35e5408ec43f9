// UI drawing on the offscreen device: the demo panel with a dialog, and a camera canvas drawn
// into its camera's render target.
#include <gtest/gtest.h>

#include "framework/render/texture.h"
#include "gl/gui_demo.h"

namespace fw::test {
namespace {

EngineOptions offscreen(int w, int h) {
    EngineOptions o;
    o.mode = RunMode::Offscreen;
    o.width = w;
    o.height = h;
    o.preferencesPath = (std::filesystem::path(::testing::TempDir()) / "gui_draw_prefs.txt").string();
    return o;
}

TEST(GuiDraw, DemoPanelWithDialogOffscreen) {
    Engine engine(offscreen(960, 600));
    Renderer& r = installRenderer(engine);
    if (!r.hasDevice()) GTEST_SKIP() << "no offscreen device";
    GuiDemo demo;
    demo.run(engine);
    EXPECT_FALSE(saveFrame(demo.frame, "gui_demo_offscreen.png").empty());
    checkDemoFrame(demo, vec2(960, 600));
}

TEST(GuiDraw, CameraCanvasDrawsIntoTheCamerasTarget) {
    Engine engine(offscreen(320, 240));
    Renderer& r = installRenderer(engine);
    if (!r.hasDevice()) GTEST_SKIP() << "no offscreen device";
    auto target = std::make_shared<RenderTarget>(200, 100);
    Camera* cam = nullptr;
    engine.scenes().registerScene("logo", [&](Scene& s) {
        Object& o = s.createObject("Logo Camera");
        cam = &o.addComponent<Camera>();
        cam->backgroundColor = vec4(0, 0, 0, 0);
        cam->targetTexture = target;
        Canvas& c = gui::makeCanvas(s, "Rendering Canvas", CanvasRenderMode::Camera);
        c.worldCamera = cam;
        c.planeDistance = 5;
        gui::makeImage(c.object(), "Logo", vec2(-10, 10), vec2(50, 30), vec4(1, 0, 0, 1), vec2(1, 0))
            .rectTransform()
            .setPivot(vec2(1, 0));
    });
    engine.scenes().load("logo");
    engine.step(1.0f / 60);
    std::vector<uint8_t> px = target->readPixels();
    ASSERT_EQ(px.size(), 200u * 100 * 4);
    auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * 200 + x) * 4]; };
    // The logo sits 10 px in from the lower-right corner of the target, 50 x 30.
    EXPECT_GT(at(165, 25)[0], 200);
    EXPECT_LT(at(165, 25)[1], 60);
    EXPECT_EQ(at(20, 50)[3], 0);  // elsewhere the transparent clear colour
    // Not on the screen: nothing there catches the pointer.
    EXPECT_FALSE(gui::system().raycast(vec2(300, 20)));
}

}  // namespace
}  // namespace fw::test
