// UI drawing on the offscreen device: the demo panel with a dialog, and a camera canvas drawn
// into its camera's render target.
#include <gtest/gtest.h>

#include <functional>

#include "framework/render/batch2d.h"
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

// Quads are kept from frame to frame and laid out again only when what they are made of changed:
// every kind of change shows on the very next frame exactly as a UI built with it from the start
// shows it, and a frame where nothing changed lays nothing out.
TEST(GuiDraw, EveryChangeShowsOnTheNextFrameAndAnUnchangedUIIsNotBuiltAgain) {
    auto red = std::make_shared<Texture2D>(1, 1);
    red->setPixel(0, 0, vec4(1, 0, 0, 1));
    red->apply();
    auto build = [&](Scene& s) {
        s.createObject("Camera").addComponent<Camera>().backgroundColor = vec4(0, 0, 0, 1);
        Canvas& c = gui::makeCanvas(s, "Canvas");
        Image& panel = gui::makePanel(c.object(), "Panel", vec2(20, 20), vec2(260, 160), vec2(0));
        panel.rectTransform().setPivot(vec2(0));
        gui::makeImage(panel.object(), "Under", vec2(-60, 20), vec2(60, 40), vec4(0, 0, 1, 1));
        gui::makeImage(panel.object(), "Swatch", vec2(-40, 20), vec2(60, 40), vec4(1, 0.5f, 0, 1));
        gui::makeText(panel.object(), "Label", "Hello", vec2(0, -40), vec2(200, 40), 20);
        gui::makeImage(c.object(), "Other", vec2(-20, -20), vec2(30, 30), vec4(0, 1, 0, 1), vec2(1));
        gui::makeButton(c.object(), "Go", "Go", vec2(-60, -30), vec2(50, 30), vec2(1)).pressedColor =
            vec4(0.2f, 0.2f, 0.2f, 1);
    };
    auto find = [](Engine& e, const char* name) { return e.scene()->find(name); };
    auto image = [&](Engine& e, const char* name) { return find(e, name)->getComponent<Image>(); };
    auto rect = [&](Engine& e, const char* name) { return find(e, name)->getComponent<RectTransform>(); };
    auto label = [&](Engine& e) { return find(e, "Label")->getComponent<Text>(); };
    struct Case {
        const char* name;
        std::function<void(Engine&)> change;
        int mostBuilt;  // graphics laid out again for it
        // Text drawn at a new raster size takes new places in the font atlas, whose neighbours
        // the smoothing reaches: such a frame is compared by what was built again instead.
        bool newRaster = false;
    };
    const Case cases[] = {
        {"text", [&](Engine& e) { label(e)->text = "Hellp"; }, 1},
        {"font size", [&](Engine& e) { label(e)->fontSize = 24; }, 1},
        {"alignment", [&](Engine& e) { label(e)->alignment = TextAnchor::MiddleLeft; }, 1},
        {"text colour", [&](Engine& e) { label(e)->color = vec4(1, 1, 0, 1); }, 1},
        {"colour", [&](Engine& e) { image(e, "Swatch")->color = vec4(0, 1, 1, 1); }, 1},
        {"fade", [&](Engine& e) { image(e, "Swatch")->setAlpha(0.5f); }, 1},
        {"texture", [&](Engine& e) { image(e, "Swatch")->texture = red; }, 1},
        {"corners", [&](Engine& e) { image(e, "Swatch")->cornerRadius = 15; }, 1},
        {"position", [&](Engine& e) { rect(e, "Swatch")->setAnchoredPosition(vec2(30, 10)); }, 1},
        {"size", [&](Engine& e) { rect(e, "Swatch")->setSizeDelta(vec2(90, 20)); }, 1},
        {"anchor", [&](Engine& e) { rect(e, "Swatch")->setAnchors(vec2(0.2f), vec2(0.2f)); }, 1},
        {"hidden", [&](Engine& e) { find(e, "Swatch")->setActive(false); }, 0},
        {"disabled", [&](Engine& e) { image(e, "Swatch")->setEnabled(false); }, 0},
        {"sibling order", [&](Engine& e) { find(e, "Under")->transform().setAsLastSibling(); }, 0},
        {"control locked", [&](Engine& e) { find(e, "Go")->getComponent<Button>()->setInteractable(false); },
         2},
        {"control pressed",
         [&](Engine& e) {
             e.input().injectMouseMove(gui::screenPointOf(*rect(e, "Go")));
             e.input().injectMouseButton(kLeftButton, true);
         },
         1},
        {"parent moved", [&](Engine& e) { rect(e, "Panel")->setAnchoredPosition(vec2(40, 50)); }, 4},
        {"parent turned",
         [&](Engine& e) { find(e, "Panel")->transform().setLocalEulerAngles(vec3(0, 0, 10)); }, 4},
        {"parent hidden", [&](Engine& e) { find(e, "Panel")->setActive(false); }, 0},
        {"canvas scale", [&](Engine& e) { find(e, "Canvas")->getComponent<Canvas>()->scaleFactor = 1.5f; }, 7,
         true},
        {"screen size", [&](Engine& e) { e.platform().setScreenSize(360, 200); }, 7},
    };
    // A frame of a fresh engine: its UI built with `change` applied before the first frame, or
    // kept over a few frames and then changed.
    auto frameOf = [&](const Case* c, bool fresh, std::vector<uint8_t>* before, int* built) {
        Engine engine(offscreen(320, 240));
        Renderer& r = installRenderer(engine);
        EXPECT_TRUE(r.hasDevice()) << "no offscreen device";
        Frame frame;
        engine.addHook(
            Phase::Render, [&] { r.readScreenPixels(frame.rgba, frame.width, frame.height); }, 1000);
        engine.scenes().registerScene("ui", build);
        engine.scenes().load("ui");
        if (!fresh) {
            for (int i = 0; i < 3; ++i) engine.step(1.0f / 60);
            EXPECT_EQ(gui::system().graphicsBuiltLastDraw(), 0) << "nothing changed";
            if (before) *before = frame.rgba;
        }
        if (c) c->change(engine);
        engine.step(1.0f / 60);
        if (built) *built = gui::system().graphicsBuiltLastDraw();
        return frame.rgba;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> before;
        int built = -1;
        const std::vector<uint8_t> kept = frameOf(&c, false, &before, &built);
        const std::vector<uint8_t> fresh = frameOf(&c, true, nullptr, nullptr);
        ASSERT_FALSE(kept.empty());
        EXPECT_NE(kept, before) << "the change does not show";
        if (c.newRaster) {
            EXPECT_EQ(built, c.mostBuilt) << "every graphic is built again";
        } else {
            EXPECT_TRUE(kept == fresh) << "the kept quads differ from the UI built afresh";
            EXPECT_LE(built, c.mostBuilt);
        }
    }
}

// Recorded quads pushed again reach the same pixels as when they were drawn: a target's drawn
// bounds (what later passes copy) do not change with the keeping.
TEST(GuiDraw, ReplayedQuadsGiveTheBoundsOfTheDrawnOnes) {
    Engine engine(offscreen(320, 240));
    Renderer& r = installRenderer(engine);
    ASSERT_TRUE(r.hasDevice()) << "no offscreen device";
    std::unique_ptr<Batch2D> batch = Batch2D::create();
    ASSERT_TRUE(batch);
    const vec3 a[4] = {vec3(10, 20, 0), vec3(10, 60, 0), vec3(50, 60, 0), vec3(50, 20, 0)};
    const vec3 b[4] = {vec3(200, 5, 0), vec3(200, 9, 0), vec3(230, 9, 0), vec3(230, 5, 0)};
    // A perspective view with one quad partly behind the eye: its bounds are the whole viewport.
    const mat4 persp = glm::perspective(1.0f, 320.0f / 240.0f, 0.1f, 100.0f);
    const vec3 behind[4] = {vec3(-1, -1, 1), vec3(-1, 1, 1), vec3(1, 1, -5), vec3(1, -1, -5)};
    struct Case {
        const char* name;
        bool perspective;
        std::vector<const vec3*> before, recorded;
    };
    const Case cases[] = {
        {"alone", false, {}, {a}},
        {"after others", false, {b}, {a}},
        {"two quads", false, {}, {a, b}},
        {"behind the eye", true, {}, {behind, a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Batch2D::Recording rec;
        vec4 drawn, replayed;
        for (int pass = 0; pass < 3; ++pass) {
            batch->begin(vec2(320, 240));
            if (c.perspective) batch->setTransform(persp);
            for (const vec3* q : c.before) batch->quad(q, vec4(1));
            if (pass == 0) batch->beginRecording(rec);
            if (pass == 0)
                for (const vec3* q : c.recorded) batch->quad(q, vec4(1, 0, 0, 1));
            else
                batch->replay(rec);
            if (pass == 0) batch->endRecording();
            (pass == 0 ? drawn : replayed) = batch->drawnBounds();
            batch->end();
            EXPECT_EQ(rec.quadCount(), c.recorded.size());
            EXPECT_EQ(drawn, pass == 0 ? drawn : replayed) << "pass " << pass;
        }
    }
}

}  // namespace
}  // namespace fw::test
