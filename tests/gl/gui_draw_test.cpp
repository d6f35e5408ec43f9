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
    ASSERT_TRUE(r.hasDevice()) << "no offscreen device";
    GuiDemo demo;
    demo.run(engine);
    EXPECT_FALSE(saveFrame(demo.frame, "gui_demo_offscreen.png").empty());
    checkDemoFrame(demo, vec2(960, 600));
}

TEST(GuiDraw, CameraCanvasDrawsIntoTheCamerasTarget) {
    Engine engine(offscreen(320, 240));
    Renderer& r = installRenderer(engine);
    ASSERT_TRUE(r.hasDevice()) << "no offscreen device";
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

    // Where no one sees the screen, its canvases are not drawn; the camera's canvas still is.
    Canvas& cover = gui::makeCanvas(*engine.scene(), "Screen Canvas");
    gui::makeImage(cover.object(), "Cover", vec2(0), vec2(320, 240), vec4(0, 1, 0, 1), vec2(0));
    Frame screen;
    engine.addHook(
        Phase::Render, [&] { r.readScreenPixels(screen.rgba, screen.width, screen.height); }, 1000);
    for (bool shown : {false, true}) {
        gui::system().drawScreen = shown;
        target->clear();
        engine.step(1.0f / 60);
        px = target->readPixels();
        EXPECT_GT(at(165, 25)[0], 200) << shown;
        EXPECT_NEAR(screen.at(vec2(40, 200)).y, shown ? 1.0f : 0.0f, 0.02f) << shown;
    }
}

TEST(GuiDraw, PicturesComeFromTextures) {
    Engine engine(offscreen(320, 240));
    Renderer& r = installRenderer(engine);
    ASSERT_TRUE(r.hasDevice()) << "no offscreen device";
    // Two texels: red on the left, blue on the right, drawn without smoothing.
    auto tex = std::make_shared<Texture2D>(2, 1);
    tex->filterMode = FilterMode::Point;
    tex->setPixel(0, 0, vec4(1, 0, 0, 1));
    tex->setPixel(1, 0, vec4(0, 0, 1, 1));
    tex->apply();
    Frame frame;
    engine.addHook(
        Phase::Render, [&] { r.readScreenPixels(frame.rgba, frame.width, frame.height); }, 1000);
    engine.scenes().registerScene("pics", [&](Scene& s) {
        s.createObject("Camera").addComponent<Camera>().backgroundColor = vec4(0, 0, 0, 1);
        Canvas& c = gui::makeCanvas(s, "Canvas");
        gui::makeImage(c.object(), "Picture", vec2(10, 10), vec2(100, 50), vec4(1), vec2(0)).texture = tex;
        RawImage& raw = gui::makeRect(c.object(), "Strip", vec2(10, 100), vec2(100, 50), vec2(0))
                            .object()
                            .addComponent<RawImage>();
        raw.texture = tex;
        raw.uvRect = Rect{0.5f, 0, 0.5f, 1};  // only the right texel
    });
    engine.scenes().load("pics");
    engine.step(1.0f / 60);
    ASSERT_EQ(frame.width, 320);
    auto red = [](vec4 c) { return c.x > 0.9f && c.z < 0.1f; };
    auto blue = [](vec4 c) { return c.z > 0.9f && c.x < 0.1f; };
    EXPECT_TRUE(red(frame.at(vec2(30, 35))));
    EXPECT_TRUE(blue(frame.at(vec2(90, 35))));
    EXPECT_TRUE(blue(frame.at(vec2(30, 125))));
    EXPECT_TRUE(blue(frame.at(vec2(90, 125))));
    EXPECT_LT(luminance(frame.at(vec2(200, 200))), 0.05f);
}

// An opaque image over the whole screen hides what lies under it, in its canvas and the ones
// below; anything less than that leaves it showing.
TEST(GuiDraw, OnlyAnOpaqueFullScreenCoverHidesWhatIsUnderIt) {
    struct Case {
        const char* name;
        vec4 color;
        vec2 inset;  // of the cover from each edge
        bool textured;
        float redLeft;  // red at the spot under the cover
    };
    const Case cases[] = {
        {"opaque", {0, 0, 0, 1}, {0, 0}, false, 0.0f},
        {"translucent", {0, 0, 0, 0.5f}, {0, 0}, false, 0.5f},
        {"inset", {0, 0, 0, 1}, {0, 40}, false, 1.0f},   // the red spot is in the uncovered band
        {"textured", {1, 1, 1, 1}, {0, 0}, true, 1.0f},  // a clear texture: what it shows is its own
    };
    auto clear = std::make_shared<Texture2D>(1, 1);
    clear->setPixel(0, 0, vec4(0));
    clear->apply();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine(offscreen(320, 240));
        Renderer& r = installRenderer(engine);
        ASSERT_TRUE(r.hasDevice()) << "no offscreen device";
        Frame frame;
        engine.addHook(
            Phase::Render, [&] { r.readScreenPixels(frame.rgba, frame.width, frame.height); }, 1000);
        engine.scenes().registerScene("cover", [&](Scene& s) {
            s.createObject("Camera").addComponent<Camera>().backgroundColor = vec4(0, 0, 1, 1);
            Canvas& below = gui::makeCanvas(s, "Below");
            gui::makeImage(below.object(), "Red", vec2(10, 10), vec2(40, 20), vec4(1, 0, 0, 1), vec2(0));
            Canvas& above = gui::makeCanvas(s, "Above");
            above.sortingOrder = 1;
            Image& cover = gui::makeImage(above.object(), "Cover", vec2(0), vec2(0), c.color, vec2(0));
            cover.rectTransform().stretchToParent();
            cover.rectTransform().setPivot(vec2(0.5f));
            cover.rectTransform().setAnchoredPosition(vec2(0));
            cover.rectTransform().setSizeDelta(-2.0f * c.inset);
            if (c.textured) cover.texture = clear;
            gui::makeImage(above.object(), "Green", vec2(200, 100), vec2(40, 20), vec4(0, 1, 0, 1), vec2(0));
        });
        engine.scenes().load("cover");
        engine.step(1.0f / 60);
        ASSERT_EQ(frame.width, 320);
        EXPECT_NEAR(frame.at(vec2(30, 20)).x, c.redLeft, 0.03f);
        EXPECT_GT(frame.at(vec2(220, 110)).y, 0.95f);
    }
}

}  // namespace
}  // namespace fw::test
