// The post-processing stack on the GL driver: with everything off it draws exactly what a camera
// without it draws, with the same draw calls and passes; the looks, the vignette, bloom and lens
// flares change the picture the way they should.
#include <gtest/gtest.h>

#include <cmath>

#include "app/effects/effects_controller.h"
#include "content/scenes/editor_scene.h"
#include "content/scenes/effects_content.h"
#include "framework/render/camera.h"
#include "framework/render/light.h"
#include "framework/render/material.h"
#include "framework/render/mesh.h"
#include "framework/render/mesh_renderer.h"
#include "framework/render/post_processing.h"
#include "framework/render/renderer.h"
#include "framework/render/texture.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"
#include "gl/offscreen_test.h"

using namespace fw;

namespace {

struct Rgb {
    int r, g, b;
    int luma() const { return (2126 * r + 7152 * g + 722 * b) / 10000; }
};

class PostGl : public vantrel::testing::OffscreenTest {
  protected:
    static constexpr int kW = 256, kH = 160;
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startOffscreen(kW, kH));
        runner->registerScene("T", [](Scene&) {});
        runner->load("T");
        scene = runner->scene();
        Object& c = scene->createObject("Camera");
        c.transform().setPosition({0, 1, -5});
        c.transform().setRotation(lookRotation(vec3(0, 0.5f, 0) - vec3(0, 1, -5)));
        cam = &c.addComponent<Camera>();
        cam->backgroundColor = {0.5f, 0.6f, 0.8f, 1};
        cam->postProcessing = true;
        Object& sun = scene->createObject("Sun");
        sun.transform().setEulerAngles({50, -30, 0});
        sun.addComponent<Light>().shadows = ShadowType::Hard;
        add(Mesh::plane(20, 20), Material::toon({0.4f, 0.7f, 0.3f, 1}), {0, 0, 0});
        add(Mesh::sphere(0.8f), Material::toon({0.9f, 0.3f, 0.2f, 1}, 0.02f, 0.3f), {-0.8f, 0.8f, 0});
        add(Mesh::sphere(0.5f), Material::toon({0.2f, 0.4f, 0.95f, 1}), {1.0f, 0.5f, 0.5f});
    }
    MeshRenderer& add(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat, vec3 at) {
        Object& o = scene->createObject("Obj");
        o.transform().setPosition(at);
        return o.addComponent<MeshRenderer>(std::move(mesh), std::move(mat));
    }
    PostProcessingProfile& profile() { return postProcessing(runner->engine()).profile; }
    std::vector<std::uint8_t> frame() {
        runner->step();
        std::vector<std::uint8_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(renderer->readScreenPixels(px, w, h));
        return px;
    }
    static Rgb at(const std::vector<std::uint8_t>& px, int x, int y) {
        const std::uint8_t* p = &px[(static_cast<size_t>(y) * kW + x) * 4];
        return {p[0], p[1], p[2]};
    }
    Scene* scene = nullptr;
    Camera* cam = nullptr;
};

TEST_F(PostGl, AllOffDrawsTheSameAsNoStackWithTheSameDrawCallsAndPasses) {
    cam->postProcessing = false;
    frame();
    const std::vector<std::uint8_t> plain = frame();
    const RenderStats bare = renderer->stats();
    cam->postProcessing = true;
    ASSERT_FALSE(profile().anyEnabled());
    const std::vector<std::uint8_t> off = frame();
    EXPECT_EQ(renderer->stats().drawCalls, bare.drawCalls);
    EXPECT_EQ(renderer->stats().passes, bare.passes);
    EXPECT_EQ(renderer->stats().cameras, bare.cameras);
    EXPECT_TRUE(off == plain) << "the same picture";
    // Any one effect on takes passes of its own.
    profile().setEnabled(Effect::Vignette, true);
    frame();
    EXPECT_GT(renderer->stats().passes, bare.passes);
}

TEST_F(PostGl, VignetteDarkensTheCornersNotTheCentre) {
    const auto off = frame();
    profile().setEnabled(Effect::Vignette, true);
    const auto on = frame();
    const Rgb c0 = at(off, kW / 2, kH / 2), c1 = at(on, kW / 2, kH / 2);
    EXPECT_NEAR(c1.luma(), c0.luma(), 2) << "the centre keeps its brightness";
    for (auto [x, y] : {std::pair{1, 1}, {kW - 2, 1}, {1, kH - 2}, {kW - 2, kH - 2}})
        EXPECT_LT(at(on, x, y).luma(), at(off, x, y).luma() - 10) << x << "," << y;
}

// A camera drawing into a multisampled render target (as a video's frames are) gets the effects
// there too, resolved before they run.
TEST_F(PostGl, EffectsApplyInsideAMultisampledRenderTarget) {
    auto target = std::make_shared<RenderTarget>(kW, kH, 24, 4);
    cam->targetTexture = target;
    frame();
    const std::vector<std::uint8_t> off = target->readPixels();
    profile().setEnabled(Effect::Vignette, true);
    frame();
    const std::vector<std::uint8_t> on = target->readPixels();
    ASSERT_EQ(on.size(), off.size());
    EXPECT_LT(at(on, 1, 1).luma(), at(off, 1, 1).luma() - 10) << "a corner of the target darkens";
    EXPECT_NEAR(at(on, kW / 2, kH / 2).luma(), at(off, kW / 2, kH / 2).luma(), 2);
}

// The last pass grades each pixel as the settings' own apply does, whichever steps the settings
// use, within the lookup table's interpolation error.
TEST_F(PostGl, ColourGradingGivesWhatItsSettingsApplyToEachPixel) {
    const ColorGradingSettings authored = vantrel::scenes::authoredColorGrading();
    ColorGradingSettings mixed;  // every other step: mixer, wheels, channel curves, filmic
    mixed.tonemapper = Tonemapper::Filmic;
    mixed.postExposure = 0.4f;
    mixed.mixerRed = {0.8f, 0.3f, -0.1f};
    mixed.mixerGreen = {0.1f, 0.9f, 0.0f};
    mixed.mixerBlue = {0.0f, 0.2f, 0.9f};
    mixed.lift = {1.2f, 1.0f, 0.9f, 0.02f};
    mixed.gamma = {0.9f, 1.1f, 1.0f, 0.1f};
    mixed.gain = {1.1f, 1.0f, 0.95f, 0.0f};
    mixed.hueShift = -150.0f;
    mixed.red.count = 3;
    mixed.red.points = {vec2(0.1f, 0.05f), vec2(0.5f, 0.6f), vec2(0.9f, 1.0f)};
    mixed.green.count = 4;
    mixed.green.points = {vec2(0, 0), vec2(0.4f, 0.3f), vec2(0.6f, 0.5f), vec2(1, 1)};
    mixed.blue.count = 2;
    mixed.blue.points = {vec2(0, 0.1f), vec2(1, 0.9f)};
    const struct {
        const char* name;
        ColorGradingSettings settings;
        int worst;    // levels at any pixel
        double mean;  // levels on average
    } cases[] = {
        {"look 1", vantrel::EffectsController::look(authored, 1), 4, 0.75},
        {"look 4", vantrel::EffectsController::look(authored, 4), 4, 0.75},
        {"look 9", vantrel::EffectsController::look(authored, 9), 4, 0.75},
        {"mixed", mixed, 4, 0.75},
    };
    const std::vector<std::uint8_t> plain = frame();
    for (const auto& c : cases) {
        profile().setColorGrading(c.settings);
        profile().setEnabled(Effect::ColorGrading, true);
        const std::vector<std::uint8_t> graded = frame();
        ASSERT_EQ(graded.size(), plain.size());
        int worst = 0;
        double sum = 0;
        for (size_t i = 0; i < plain.size(); i += 4) {
            const vec3 want = c.settings.apply(vec3(plain[i], plain[i + 1], plain[i + 2]) / 255.0f) * 255.0f;
            for (int k = 0; k < 3; ++k) {
                const int d = std::abs(graded[i + k] - static_cast<int>(std::lround(want[k])));
                worst = std::max(worst, d);
                sum += d;
            }
        }
        EXPECT_LE(worst, c.worst) << c.name;
        EXPECT_LE(sum / (plain.size() / 4 * 3), c.mean) << c.name;
        profile().setEnabled(Effect::ColorGrading, false);
    }
}

// The antialiasing softens the outlines, wherever they lie in the view, and leaves each pixel
// whose neighbourhood is flat exactly as it was (it runs only over the parts that may hold an edge).
TEST_F(PostGl, AntialiasingSoftensEveryOutlineAndLeavesFlatPartsAlone) {
    // A small sphere against the sky: an outline of a few pixels in an otherwise flat part.
    const vec3 small{1.6f, 2.3f, 0.0f};
    add(Mesh::sphere(0.08f), Material::unlit({0.1f, 0.1f, 0.1f, 1}), small);
    const vec3 seen = cam->worldToScreenPoint(small);
    ASSERT_TRUE(seen.x > 8 && seen.x < kW - 8 && seen.y > 8 && seen.y < kH - 8) << seen.x << "," << seen.y;
    const std::vector<std::uint8_t> off = frame();
    profile().setEnabled(Effect::Antialiasing, true);
    const std::vector<std::uint8_t> on = frame();
    const AntialiasingSettings& aa = profile().antialiasing;
    auto luma = [&](int x, int y) {
        return at(off, std::clamp(x, 0, kW - 1), std::clamp(y, 0, kH - 1)).luma() / 255.0;
    };
    int edges = 0, softened = 0, flatChanged = 0, smallOutline = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            double lo = 1, hi = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    lo = std::min(lo, luma(x + dx, y + dy));
                    hi = std::max(hi, luma(x + dx, y + dy));
                }
            const Rgb a = at(off, x, y), b = at(on, x, y);
            const bool changed = a.r != b.r || a.g != b.g || a.b != b.b;
            if (hi - lo < 0.02) {
                flatChanged += changed ? 1 : 0;
            } else if (hi - lo > 2 * std::max<double>(aa.edgeThresholdMin, hi * aa.edgeThreshold)) {
                ++edges;
                softened += changed ? 1 : 0;
                if (changed && std::abs(x - seen.x) < 8 && std::abs(y - seen.y) < 8) ++smallOutline;
            }
        }
    ASSERT_GT(edges, 100);
    EXPECT_GT(softened, edges / 2) << "most outline pixels are antialiased";
    EXPECT_GT(smallOutline, 0) << "the small sphere's outline too";
    EXPECT_EQ(flatChanged, 0) << "flat parts are left as they were";
}

TEST_F(PostGl, BloomSpreadsABrightSpotIntoItsSurroundingsAndNothingWhenOff) {
    // A dark view with one small white spot in its middle.
    cam->backgroundColor = {0.05f, 0.05f, 0.05f, 1};
    for (MeshRenderer* r : scene->findComponents<MeshRenderer>()) r->visible = false;
    MeshRenderer& spot = add(Mesh::sphere(0.08f), Material::unlit({1, 1, 1, 1}), {0, 0.5f, 0});
    spot.castShadows = false;
    Camera* c = cam;
    const vec3 centre = c->worldToScreenPoint({0, 0.5f, 0});
    const int cx = static_cast<int>(centre.x), cy = static_cast<int>(centre.y);
    cam->postProcessing = false;
    const auto plain = frame();
    cam->postProcessing = true;
    const auto off = frame();
    EXPECT_TRUE(off == plain) << "bloom off changes nothing";
    profile().bloom.threshold = 0.8f;
    profile().bloom.intensity = 2.0f;
    profile().setEnabled(Effect::Bloom, true);
    const auto on = frame();
    ASSERT_GT(at(plain, cx, cy).luma(), 240) << "the spot is on screen";
    const int ring = 8;  // pixels beside the spot, dark without bloom
    for (auto [dx, dy] : {std::pair{ring, 0}, {-ring, 0}, {0, ring}, {0, -ring}}) {
        EXPECT_LT(at(plain, cx + dx, cy + dy).luma(), 20);
        EXPECT_GT(at(on, cx + dx, cy + dy).luma(), at(plain, cx + dx, cy + dy).luma() + 6) << dx << "," << dy;
    }
    EXPECT_LE(std::abs(at(on, 2, 2).luma() - at(plain, 2, 2).luma()), 2) << "far from the spot: nothing";
}

// Depth of field at every kernel size: a ball far in front of the focus is blurred past its
// outline, and one in focus keeps its middle.
TEST_F(PostGl, DepthOfFieldBlursWhatIsOutOfFocusAtEveryKernelSize) {
    cam->backgroundColor = {0.0f, 0.0f, 0.0f, 1};
    for (MeshRenderer* r : scene->findComponents<MeshRenderer>()) r->visible = false;
    MeshRenderer& ball = add(Mesh::sphere(0.5f), Material::unlit({1, 1, 1, 1}), {0, 0.5f, 0});
    ball.castShadows = false;
    const vec3 c = cam->worldToScreenPoint({0, 0.5f, 0});
    const float r = std::abs(cam->worldToScreenPoint({0.5f, 0.5f, 0}).x - c.x);
    const int cx = static_cast<int>(c.x), cy = static_cast<int>(c.y);
    const int outside = static_cast<int>(c.x + r) + 2;  // just past the outline, black when sharp
    const auto sharp = frame();
    ASSERT_LT(at(sharp, outside, cy).luma(), 10);
    profile().setEnabled(Effect::DepthOfField, true);
    for (int taps : {16, 22, 43, 71}) {
        DepthOfFieldSettings d = profile().depthOfField();
        d.kernelSize = taps;
        d.aperture = 1.0f;
        d.focusDistance = 40.0f;  // far behind the ball
        profile().setDepthOfField(d);
        const auto blurred = frame();
        EXPECT_GT(at(blurred, outside, cy).luma(), 20) << taps << " taps: the ball spreads past its outline";
        d.focusDistance = glm::length(cam->transform().position() - vec3(0, 0.5f, 0));
        profile().setDepthOfField(d);
        const auto focused = frame();
        EXPECT_GT(at(focused, cx, cy).luma(), 245) << taps << " taps: in focus, the middle stays";
    }
}

// With two of occlusion, depth of field and bloom on, the last pass reads them folded into one
// texture: occlusion (coloured) with a bloom that adds nothing looks as occlusion alone does.
TEST_F(PostGl, OcclusionFoldedWithBloomLooksAsOcclusionAlone) {
    profile().ambientOcclusion.color = {0.8f, 0.1f, 0.1f};
    profile().ambientOcclusion.intensity = 2.0f;
    profile().setEnabled(Effect::AmbientOcclusion, true);
    frame();
    const auto alone = frame();
    const auto none = [&] {
        profile().setEnabled(Effect::AmbientOcclusion, false);
        auto px = frame();
        profile().setEnabled(Effect::AmbientOcclusion, true);
        return px;
    }();
    profile().bloom.intensity = 0.0f;
    profile().setEnabled(Effect::Bloom, true);
    frame();
    const auto folded = frame();
    int worst = 0, occluded = 0;
    for (size_t i = 0; i < alone.size(); i += 4)
        for (size_t k = 0; k < 3; ++k) {
            worst = std::max(worst, std::abs(int(alone[i + k]) - int(folded[i + k])));
            if (k == 0 && int(alone[i + 1]) < int(none[i + 1]) - 8) ++occluded;
        }
    EXPECT_GT(occluded, 50) << "the occlusion shows";
    EXPECT_LE(worst, 3) << "folded, the picture stays";
}

// A ball moving sideways is smeared along its motion with motion blur on (its edge mixes with what
// lies behind it), and nothing is blurred once it stands still.
TEST_F(PostGl, MotionBlurSmearsWhatMovesAndLeavesWhatStandsStill) {
    cam->backgroundColor = {0.0f, 0.0f, 0.0f, 1};
    for (MeshRenderer* r : scene->findComponents<MeshRenderer>()) r->visible = false;
    MeshRenderer& ball = add(Mesh::sphere(0.4f), Material::unlit({1, 1, 1, 1}), {0, 0.5f, 0});
    ball.castShadows = false;
    profile().setEnabled(Effect::MotionBlur, true);
    auto run = [&](float step) {
        std::vector<std::uint8_t> px;
        for (int i = 0; i < 4; ++i) {
            ball.transform().setPosition({-0.9f + step * i, 0.5f, 0});
            px = frame();
        }
        return px;
    };
    const auto moving = run(0.6f);
    const vec3 c = cam->worldToScreenPoint(ball.transform().position());
    const float r = std::abs(cam->worldToScreenPoint(ball.transform().position() + vec3(0.4f, 0, 0)).x - c.x);
    const int inside = static_cast<int>(c.x + r) - 3, y = static_cast<int>(c.y);  // within its leading edge
    EXPECT_LT(at(moving, inside, y).luma(), 235) << "the moving ball's edge is smeared";
    // Beside it on its path, where the background stands still, its streak shows.
    const int outside = static_cast<int>(c.x - r) - 3;
    EXPECT_GT(at(moving, outside, y).luma(), 20) << "the streak reaches past its outline";
    const auto still = run(0.0f);
    const vec3 c2 = cam->worldToScreenPoint(ball.transform().position());
    EXPECT_GT(at(still, static_cast<int>(c2.x + r) - 3, static_cast<int>(c2.y)).luma(), 250)
        << "standing: sharp";
    cam->postProcessing = false;
    const auto plain = frame();
    EXPECT_TRUE(still == plain) << "nothing moved: the picture is as without the stack";
}

// A flare is drawn while its source shows, fades in over frames, and goes once something hides it.
TEST_F(PostGl, LensFlareFadesInWhileItsSourceShowsAndOutWhenHidden) {
    cam->backgroundColor = {0.0f, 0.0f, 0.0f, 1};
    for (MeshRenderer* r : scene->findComponents<MeshRenderer>()) r->visible = false;
    Object& f = scene->createObject("flare");
    f.transform().setPosition({1.5f, 2.0f, 4.0f});
    LensFlare& lens = f.addComponent<LensFlare>();
    auto picture = std::make_shared<Texture2D>(8, 8);
    picture->fill(vec4(1));
    lens.flare = picture;
    lens.ghostCount = 0;
    lens.fadeSpeed = 2.0f;  // half a second to full
    const vec3 p = cam->worldToScreenPoint(f.transform().position());
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    ASSERT_TRUE(x > 0 && x < kW && y > 0 && y < kH && p.z > 0) << "the source is in view";
    std::vector<int> seen;
    for (int i = 0; i < 40; ++i) seen.push_back(at(frame(), x, y).luma());

    EXPECT_LT(seen[1], seen[10]) << "fading in";
    EXPECT_LT(seen[10], seen[25]);
    EXPECT_GT(seen[39], 240) << "fully in";
    // A black ball between the camera and the source hides it: the flare fades out.
    const vec3 between = glm::mix(cam->transform().position(), f.transform().position(), 0.3f);
    add(Mesh::sphere(0.6f), Material::unlit({0, 0, 0, 1}), between).castShadows = false;
    const int still = at(frame(), x, y).luma();
    EXPECT_GT(still, 200) << "fading out takes time";
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_LT(at(frame(), x, y).luma(), 10) << "hidden: faded out";
}

// Looks 9 and 10 over the user camera's picture of the editor: black and white, 10 harder.
class LooksGl : public vantrel::testing::OffscreenTest {};

TEST_F(LooksGl, LooksNineAndTenAreBlackAndWhiteAndTenHasMoreContrast) {
    constexpr int kW = 320, kH = 180;
    ASSERT_NO_FATAL_FAILURE(startOffscreen(kW, kH));
    runner->engine().prefs().setString("loadChar", "Pendra");
    runner->engine().prefs().setString("firstTime", "yes");
    vantrel::scenes::EditorScene editor;
    runner->registerScene("All", [&](Scene& s) { editor = vantrel::scenes::buildEditorScene(s); });
    runner->load("All");
    runner->step(3);
    // Only the user camera's own picture: no UI, controller or globe cameras on top.
    runner->scene()->find("Canvas")->setActive(false);
    for (Object* o : {editor.controllerCam1, editor.globeCam1}) o->setActive(false);
    auto& fx = *runner->scene()->find("EffectsController")->getComponent<vantrel::EffectsController>();
    auto picture = [&] {
        runner->step();
        std::vector<std::uint8_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(renderer->readScreenPixels(px, w, h));
        return px;
    };
    auto spread = [&](const std::vector<std::uint8_t>& px) {
        double sum = 0, sq = 0;
        int worst = 0;
        const size_t n = px.size() / 4;
        for (size_t i = 0; i < n; ++i) {
            int r = px[i * 4], g = px[i * 4 + 1], b = px[i * 4 + 2];
            worst = std::max({worst, std::abs(r - g), std::abs(g - b), std::abs(r - b)});
            sum += g;
            sq += double(g) * g;
        }
        EXPECT_LE(worst, 1) << "equal channels";
        return std::sqrt(sq / n - (sum / n) * (sum / n));
    };
    const auto colour = picture();
    int coloured = 0;
    for (size_t i = 0; i < colour.size(); i += 4)
        coloured = std::max(coloured, std::abs(colour[i] - colour[i + 2]));
    ASSERT_GT(coloured, 40) << "the view has colour to take away";
    for (int i = 0; i < 9; ++i) fx.CC();
    ASSERT_EQ(fx.yo_2, 9);
    const double nine = spread(picture());
    fx.CC();
    const double ten = spread(picture());
    EXPECT_GT(ten, nine * 1.2) << "look 10 has more contrast";
}

// In the editor's start view both flare objects are in sight, and the first flare picture shows
// at each of them.
TEST_F(LooksGl, BothFlaresShowInTheStartView) {
    constexpr int kW = 320, kH = 180;
    ASSERT_NO_FATAL_FAILURE(startOffscreen(kW, kH));
    runner->engine().prefs().setString("loadChar", "Tilbo");
    runner->engine().prefs().setString("firstTime", "yes");
    vantrel::scenes::EditorScene editor;
    runner->registerScene("All", [&](Scene& s) { editor = vantrel::scenes::buildEditorScene(s); });
    runner->load("All");
    runner->step(3);
    runner->scene()->find("Canvas")->setActive(false);  // the view itself, without the buttons over it
    auto& fx = *runner->scene()->find("EffectsController")->getComponent<vantrel::EffectsController>();
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    auto luma = [&](Object* f) {
        std::vector<std::uint8_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(renderer->readScreenPixels(px, w, h));
        const vec3 p = cam->worldToScreenPoint(f->transform().position());
        EXPECT_TRUE(p.x >= 0 && p.x < kW && p.y >= 0 && p.y < kH && p.z > 0)
            << f->name() << " in view at " << p.x << "," << p.y << "," << p.z;
        const size_t i =
            (static_cast<size_t>(std::clamp(int(p.y), 0, kH - 1)) * kW + std::clamp(int(p.x), 0, kW - 1)) * 4;
        return (px[i] + px[i + 1] + px[i + 2]) / 3;
    };
    runner->step();
    const int before1 = luma(fx.flare_1), before2 = luma(fx.flare_2);
    fx.switchFlares();
    runner->step(60);
    EXPECT_GT(luma(fx.flare_1), before1 + 20);
    EXPECT_GT(luma(fx.flare_2), before2 + 10);
}

}  // namespace
