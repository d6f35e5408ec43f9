// Offscreen rendering on the real GL driver (EGL surfaceless, no display needed): what each
// camera shows and where, stacking, shadows, skinning, glow, render targets and copies.
#include <gtest/gtest.h>

#include "framework/render/camera.h"
#include "framework/render/light.h"
#include "framework/render/material.h"
#include "framework/render/mesh.h"
#include "framework/render/mesh_renderer.h"
#include "framework/render/renderer.h"
#include "framework/render/texture.h"
#include "framework/scene/headless.h"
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
    MeshRenderer& object(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat, vec3 pos,
                         const char* name = "Obj") {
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
    return ::testing::AssertionFailure()
           << "got (" << int(got.r) << "," << int(got.g) << "," << int(got.b) << ") want (" << int(want.r)
           << "," << int(want.g) << "," << int(want.b) << ")";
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

TEST_F(GlFixture, OrthographicCameraFramesExactlyItsHalfHeight) {
    Camera& cam = camera({0, 0, -5}, {0, 0, 0});
    cam.orthographic = true;
    cam.orthographicSize = 2;
    struct Case {
        float halfHeight;
        bool reachesEdges;
    };
    for (Case c : {Case{2.0f, true}, Case{1.9f, false}}) {
        SCOPED_TRACE(c.halfHeight);
        auto& r =
            object(Mesh::box(vec3(1, 2 * c.halfHeight, 1)), Material::unlit(vec4(1, 0, 0, 1)), {0, 0, 0});
        frame();
        int x = kW / 2;
        EXPECT_EQ(near(at(x, 0), kRed), c.reachesEdges);
        EXPECT_EQ(near(at(x, kH - 1), kRed), c.reachesEdges);
        EXPECT_TRUE(isColor(at(x, kH / 2), kRed));
        // The box is 1 wide: half a unit each side of the centre, in height units.
        float halfWidthPx = 0.5f / 2.0f * (kH / 2.0f);
        EXPECT_TRUE(isColor(at(x + static_cast<int>(halfWidthPx) - 2, kH / 2), kRed));
        EXPECT_TRUE(isColor(at(x + static_cast<int>(halfWidthPx) + 2, kH / 2), kBlue));
        scene->destroy(r.object());
        runner->step();
    }
}

TEST_F(GlFixture, StackedCameraDrawsOverTheOneBelowAndLayersSplitWhatEachSees) {
    Camera& below = camera({0, 0, -6}, {0, 0, 0}, "Below");
    Camera& above = camera({0, 0, -6}, {0, 0, 0}, "Above");
    below.cullingMask = ~(1u << 5);
    above.cullingMask = 1u << 5;
    above.clearFlags = CameraClearFlags::DepthOnly;
    above.depth = 1;
    object(Mesh::sphere(1.5f), Material::unlit(vec4(1, 0, 0, 1)), {0, 0, 0});
    // Behind the red sphere in the world, but on the upper camera's layer.
    auto& green = object(Mesh::sphere(0.5f), Material::unlit(vec4(0, 1, 0, 1)), {0, 0, 3}, "Green");
    green.object().layer = 5;
    frame();
    vec3 c = below.worldToScreenPoint({0, 0, 0});
    EXPECT_TRUE(isColor(at(c), kGreen));
    vec3 redOnly = below.worldToScreenPoint({1.0f, 0, 0});
    EXPECT_TRUE(isColor(at(redOnly), kRed));
    EXPECT_TRUE(isColor(at(2, 2), kBlue));
    // Drawn first instead, the clearing camera wipes it out.
    above.depth = -1;
    frame();
    EXPECT_TRUE(isColor(at(c), kRed));
}

TEST_F(GlFixture, ShadowsAppearOnlyWithShadowTypeOn) {
    Camera& cam = camera({0, 8, -0.01f}, {0, 0, 0});
    Light& light = sun({45, 0, 0}, ShadowType::None);  // down and forward, 45 degrees
    auto ground = Material::toon(vec4(1, 1, 1, 1));
    auto& g = object(Mesh::plane(12, 12), ground, {0, 0, 0}, "Ground");
    g.castShadows = false;
    object(Mesh::box(vec3(0.8f)), Material::toon(vec4(1, 0.5f, 0, 1)), {0, 1.5f, 0}, "Caster");
    // The caster's centre casts onto the ground 1.5 units further along +Z.
    vec3 shadowed = cam.worldToScreenPoint({0, 0, 1.5f});
    vec3 open = cam.worldToScreenPoint({2.5f, 0, -2.0f});
    auto brightness = [&](vec3 p) {
        Color32 c = at(p);
        return c.r + c.g + c.b;
    };
    light.shadowSoftness = 0.5f;
    // Pixels across the shadow's +X edge that are neither lit nor shadowed: the penumbra.
    auto penumbra = [&] {
        int n = 0;
        int y = static_cast<int>(shadowed.y);
        int dark = brightness(shadowed), lit = brightness(open);
        for (int x = static_cast<int>(shadowed.x); x < kW; ++x) {
            int b = at(x, y).r + at(x, y).g + at(x, y).b;
            if (b > dark + 30 && b < lit - 30) ++n;
        }
        return n;
    };
    for (ShadowType t : {ShadowType::None, ShadowType::Hard, ShadowType::Soft, ShadowType::None}) {
        SCOPED_TRACE(static_cast<int>(t));
        light.shadows = t;
        frame();
        int lit = brightness(open), under = brightness(shadowed);
        EXPECT_GT(lit, 300);
        if (t == ShadowType::None) {
            EXPECT_NEAR(under, lit, 6);
        } else {
            EXPECT_LT(under, lit * 0.75);
            if (t == ShadowType::Hard) {
                EXPECT_LE(penumbra(), 1);
            } else {
                EXPECT_GE(penumbra(), 3);
            }
        }
    }
    // A receiver whose vertex alpha is below one (an opaque mesh) takes that share of the shadow.
    std::vector<vec4> faint(g.mesh->positions.size(), vec4(1, 1, 1, 0.3f));
    g.mesh->colors = faint;
    g.mesh->markModified();
    light.shadows = ShadowType::Hard;
    frame();
    int lit = brightness(open), under = brightness(shadowed);
    EXPECT_LT(under, lit - 10);
    EXPECT_GT(under, lit * 0.85);
}

// Close up, a lit surface must not shadow itself: a faceted ball under a soft sun at the
// editor's angle shows one flat toon colour over its whole lit side (no stripes or blotches),
// and a block standing on the ground still darkens the ground right beside its foot.
TEST_F(GlFixture, CloseUpLitSidesStayCleanAndContactShadowsStay) {
    Light& light = sun({50, -30, 0}, ShadowType::Soft);
    light.shadowStrength = 1.0f;
    vec3 toLight = -glm::normalize(light.direction());
    auto& g = object(Mesh::plane(40, 40), Material::toon(vec4(0.6f, 0.8f, 0.5f, 1)), {0, 0, 0}, "Ground");
    g.castShadows = false;
    const vec3 centre(0, 1.2f, 0);
    const float radius = 0.25f;
    object(Mesh::sphere(radius, 20, 14), Material::toon(vec4(0.9f, 0.85f, 0.8f, 1)), centre, "Ball");
    // The foot: a 10 cm block standing on the ground.
    object(Mesh::box(vec3(0.1f)), Material::toon(vec4(0.2f, 0.2f, 0.2f, 1)), {0.8f, 0.05f, 0}, "Foot");

    struct View {
        const char* name;
        vec3 eye;
    };
    for (View v :
         {View{"near", centre + vec3(0.3f, 0.2f, -0.7f)}, View{"close", centre + vec3(0.1f, 0.3f, -0.45f)},
          View{"far", centre + vec3(1.0f, 0.6f, -3.5f)}}) {
        SCOPED_TRACE(v.name);
        Camera& cam = camera(v.eye, centre, v.name);
        cam.fieldOfView = 40;
        cam.nearClip = 0.02f;
        frame();
        // Points of the ball facing both the light and the camera, well inside the lit side.
        std::vector<Color32> lit;
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 40; ++j) {
                float th = 3.14159265f * (i + 0.5f) / 40, ph = 6.2831853f * j / 40;
                vec3 n(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
                vec3 p = centre + n * radius;
                if (glm::dot(n, toLight) < 0.35f || glm::dot(n, glm::normalize(v.eye - p)) < 0.4f) continue;
                vec3 s = cam.worldToScreenPoint(p);
                if (s.x < 1 || s.y < 1 || s.x >= kW - 1 || s.y >= kH - 1) continue;
                lit.push_back(at(s));
            }
        ASSERT_GT(lit.size(), 60u);
        int brightest = 0;
        for (Color32 c : lit) brightest = std::max(brightest, c.r + c.g + c.b);
        int dark = 0;
        for (Color32 c : lit) dark += c.r + c.g + c.b < brightest - 15;
        EXPECT_EQ(dark, 0) << "of " << lit.size() << " lit points";
        cam.object().setActive(false);
        scene->destroy(cam.object());
    }

    // A thin bar (a hat's brim) a few centimetres over the ground, seen close from above: its
    // soft shadow is one band across the ground, not a stripe per soft tap.
    {
        auto& bar = object(Mesh::box(vec3(1.0f, 0.004f, 0.012f)), Material::toon(vec4(0.2f, 0.2f, 0.2f, 1)),
                           {-0.8f, 0.04f, 0}, "Brim");
        bar.object().layer = 5;  // out of the camera's sight, so that only its shadow shows
        vec3 shadow = vec3(-0.8f, 0, 0) + vec3(-toLight.x, 0, -toLight.z) * (0.04f / toLight.y);
        Camera& cam = camera(shadow + vec3(0, 0.35f, -0.01f), shadow, "Brim View");
        cam.nearClip = 0.02f;
        cam.cullingMask = ~(1u << 5);
        frame();
        // Across the band (along Z), in 2x2 blocks: the dark runs along the line.
        auto block = [&](vec3 w) {
            vec3 p = cam.worldToScreenPoint(w);
            int x = static_cast<int>(p.x) & ~1, y = static_cast<int>(p.y) & ~1, sum = 0;
            for (int k = 0; k < 4; ++k) {
                Color32 c = at(x + (k & 1), y + (k >> 1));
                sum += c.r + c.g + c.b;
            }
            return sum / 4;
        };
        int lit = block(shadow + vec3(0.2f, 0, 0.12f)), darkest = lit, runs = 0;
        bool inRun = false;
        for (float z = -0.06f; z <= 0.06f; z += 0.002f) {
            int b = block(shadow + vec3(0.2f, 0, z));
            darkest = std::min(darkest, b);
            if (!inRun && b < lit - 40) inRun = true, ++runs;
            if (inRun && b > lit - 12) inRun = false;
        }
        EXPECT_LT(darkest, lit - 60) << "no shadow of the bar";
        EXPECT_EQ(runs, 1);
        scene->destroy(cam.object());
        scene->destroy(bar.object());
    }

    // The foot's contact shadow, seen close from its shadowed side: the ground a couple of
    // centimetres off the block (its shadow reaches 8 cm) against the open ground beside it.
    const vec3 foot(0.8f, 0, 0);
    vec3 away = glm::normalize(vec3(-toLight.x, 0, -toLight.z)), side(away.z, 0, -away.x);
    Camera& cam = camera(foot + away * 0.5f + vec3(0, 0.3f, 0), foot, "Feet");
    cam.nearClip = 0.02f;
    frame();
    auto brightness = [&](vec3 w) {
        Color32 c = at(cam.worldToScreenPoint(w));
        return c.r + c.g + c.b;
    };
    int open = brightness(foot + side * 0.2f);
    int contact = brightness(foot + away * 0.09f);
    EXPECT_LT(contact, open * 0.7) << contact << " vs " << open;
}

// The map is redrawn only where casters changed: a moved caster's old shadow must go, and a
// still caster's shadow must stay.
TEST_F(GlFixture, MovingACasterRedrawsItsShadowAndKeepsTheOthers) {
    Camera& cam = camera({0, 8, -0.01f}, {0, 0, 0});
    sun({90, 0, 0}, ShadowType::Hard);  // straight down: a caster's shadow lies under it
    auto& g = object(Mesh::plane(12, 12), Material::toon(vec4(1, 1, 1, 1)), {0, 0, 0}, "Ground");
    g.castShadows = false;
    auto casterMat = Material::toon(vec4(1, 0.5f, 0, 1));
    object(Mesh::box(vec3(0.4f)), casterMat, {-1.5f, 1.0f, 1.0f}, "Still");
    MeshRenderer& moving = object(Mesh::box(vec3(0.4f)), casterMat, {0.5f, 1.0f, 1.0f}, "Moving");
    auto brightness = [&](vec3 world) {
        Color32 c = at(cam.worldToScreenPoint(world));
        return c.r + c.g + c.b;
    };
    frame();
    int lit = brightness({1.5f, 0, -1.5f});
    // The camera sees the caster itself above its shadow's middle; z = 0.85 is ground it sees,
    // inside the shadow (which spans z 0.8 to 1.2).
    EXPECT_LT(brightness({-1.5f, 0, 0.85f}), lit * 0.75);
    EXPECT_LT(brightness({0.5f, 0, 0.85f}), lit * 0.75);
    moving.transform().setPosition({0.0f, 1.0f, 1.0f});
    frame();
    EXPECT_LT(brightness({-1.5f, 0, 0.85f}), lit * 0.75) << "the still caster's shadow went";
    EXPECT_LT(brightness({0.0f, 0, 0.85f}), lit * 0.75) << "no shadow where the caster is now";
    EXPECT_NEAR(brightness({0.5f, 0, 0.85f}), lit, 6) << "the old shadow stayed";
    // Gone altogether: its shadow goes too.
    moving.visible = false;
    frame();
    EXPECT_NEAR(brightness({0.0f, 0, 0.85f}), lit, 6);
    EXPECT_LT(brightness({-1.5f, 0, 0.85f}), lit * 0.75);
}

TEST_F(GlFixture, SkinnedMeshFollowsItsBones) {
    Camera& cam = camera({0, 1, -6}, {0, 1, 0});
    Object& rig = scene->createObject("Rig");
    Object& root = scene->createObject("Root", &rig);
    Object& tip = scene->createObject("Tip", &root);
    tip.transform().setLocalPosition({0, 1, 0});
    // A 0.4 x 2 x 0.4 bar from y = 0 to 2; its upper half belongs to the tip bone.
    auto bar = std::make_shared<Mesh>();
    for (int i = 0; i < 8; ++i) {
        auto seg = Mesh::box(vec3(0.4f, 0.25f, 0.4f));
        bar->append(*seg, glm::translate(mat4(1), vec3(0, 0.125f + 0.25f * i, 0)), vec4(1, 0, 0, 1));
    }
    for (const vec3& p : bar->positions) {
        bar->boneIndices.push_back(glm::u16vec4(p.y >= 1.0f ? 1 : 0, 0, 0, 0));
        bar->boneWeights.push_back(vec4(1, 0, 0, 0));
    }
    auto& skin = rig.addComponent<SkinnedMeshRenderer>();
    skin.mesh = bar;
    skin.material = Material::unlit(vec4(1, 0, 0, 1));
    skin.bones = {&root.transform(), &tip.transform()};
    skin.captureBindPoses();
    frame();
    EXPECT_TRUE(isColor(at(cam.worldToScreenPoint({0, 1.7f, 0})), kRed));
    EXPECT_TRUE(isColor(at(cam.worldToScreenPoint({-0.7f, 1.0f, 0})), kBlue));
    // Bend the tip bone 90 degrees: the upper half now points along -X.
    tip.transform().setLocalRotation(angleAxis(90, kForward));
    frame();
    EXPECT_TRUE(isColor(at(cam.worldToScreenPoint({0, 1.7f, 0})), kBlue));
    EXPECT_TRUE(isColor(at(cam.worldToScreenPoint({-0.7f, 1.0f, 0})), kRed));
    EXPECT_TRUE(isColor(at(cam.worldToScreenPoint({0, 0.5f, 0})), kRed));  // root half stays
    // Moving the whole rig moves the mesh with it.
    root.transform().setLocalPosition({1, 0, 0});
    frame();
    EXPECT_TRUE(isColor(at(cam.worldToScreenPoint({0.3f, 1.0f, 0})), kRed));
    EXPECT_TRUE(isColor(at(cam.worldToScreenPoint({1.0f, 0.5f, 0})), kRed));
}

TEST_F(GlFixture, ToonShadingBandsRimAndAnOutlineAsWideOnScreenNearAndFar) {
    Camera& cam = camera({0, 0, -6}, {0, 0, 0});
    cam.backgroundColor = vec4(1, 1, 1, 1);
    sun({0, 90, 0}, ShadowType::None);  // light travels along +X: the left side (-X) is lit
    // Outline widths are pixels of a view 720 high: this one is 3 pixels wide here.
    auto mat = Material::toon(vec4(0.8f, 0.8f, 0.8f, 1), 3.0f * 720 / kH);
    mat->outlineColor = vec4(0, 0, 0, 1);
    Object& ball = object(Mesh::sphere(1.0f, 48, 32), mat, {0, 0, 0}).object();
    frame();
    Color32 litSide = at(cam.worldToScreenPoint({-0.6f, 0, -0.5f}));
    Color32 shadeSide = at(cam.worldToScreenPoint({0.6f, 0, -0.5f}));
    EXPECT_GT(litSide.r, shadeSide.r + 60);

    // The outline's thickness above the top of the ball, in pixels, with the ball at 6 and at 12.
    auto thickness = [&](vec3 top) {
        vec3 p = cam.worldToScreenPoint(top);
        int x = static_cast<int>(p.x), y = static_cast<int>(p.y) - 3, n = 0;
        auto ink = [&](Color32 c) { return c.r + c.g + c.b < 60; };
        while (y < kH - 1 && !ink(at(x, y))) ++y;  // up through the ball's own pixels
        for (; y < kH - 1 && ink(at(x, y)); ++y) ++n;
        EXPECT_TRUE(isColor(at(x, y + 2), {255, 255, 255, 255})) << "background past the outline";
        return n;
    };
    int nearWidth = thickness({0, 1.0f, 0});
    ball.transform().setPosition({0, 0, 6});
    frame();
    int farWidth = thickness({0, 1.0f, 6});
    EXPECT_GE(nearWidth, 2);
    EXPECT_LE(nearWidth, 4);
    EXPECT_LE(std::abs(nearWidth - farWidth), 1) << nearWidth << " near, " << farWidth << " far";
    // Without an outline width the same place shows the background.
    mat->outlineWidth = 0;
    ball.transform().setPosition({0, 0, 0});
    frame();
    vec3 top = cam.worldToScreenPoint({0, 1.0f, 0});
    EXPECT_TRUE(isColor(at(static_cast<int>(top.x), static_cast<int>(top.y) + 2), {255, 255, 255, 255}));

    // Shade near the terminator and far round the dark side: one band unless a second is set.
    vec3 nearShade = cam.worldToScreenPoint({0.3f, 0, -0.95f}),
         farShade = cam.worldToScreenPoint({0.9f, 0, -0.43f});
    EXPECT_LE(std::abs(at(nearShade).r - at(farShade).r), 3);
    mat->deepShadeThreshold = -0.6f;
    frame();
    EXPECT_GT(at(nearShade).r, at(farShade).r + 15);
    EXPECT_GT(at(farShade).r, 10) << "the deep band is a shade, not black";

    // The rim brightens the lit edge and leaves the middle as it was.
    vec3 edge = cam.worldToScreenPoint({-0.97f, 0, -0.24f}), middle = cam.worldToScreenPoint({0, 0, -1});
    Color32 edgeBefore = at(edge), middleBefore = at(middle);
    mat->rimStrength = 0.5f;
    frame();
    EXPECT_GT(at(edge).r, edgeBefore.r + 20);
    EXPECT_LE(std::abs(at(middle).r - middleBefore.r), 2);
}

TEST_F(GlFixture, GlowAddsAHaloAroundEmissivePartsOnlyWhenOn) {
    Camera& cam = camera({0, 0, -6}, {0, 0, 0});
    cam.backgroundColor = vec4(0, 0, 0, 1);
    auto mat = Material::unlit(vec4(0, 0, 0, 1));
    mat->emissive = vec3(1, 1, 0.6f);
    object(Mesh::sphere(0.5f), mat, {0, 0, 0});
    object(Mesh::sphere(0.5f), Material::unlit(vec4(0.3f, 0.3f, 0.3f, 1)), {-2.2f, 0, 0}, "Dull");
    vec3 edge = cam.worldToScreenPoint({0.5f, 0, 0});
    vec3 dullEdge = cam.worldToScreenPoint({-2.2f - 0.5f, 0, 0});
    int nearGlow = static_cast<int>(edge.x) + 4, y = static_cast<int>(edge.y);
    frame();
    EXPECT_TRUE(isColor(at(nearGlow, y), {0, 0, 0, 255}, 1));
    cam.glow = true;
    frame();
    EXPECT_GT(at(nearGlow, y).r, 12);
    EXPECT_TRUE(
        isColor(at(static_cast<int>(dullEdge.x) - 4, y), {0, 0, 0, 255}, 3));  // dim parts do not glow
    // Into a multisampled target (as the recording camera draws): the halo lands there too.
    auto target = std::make_shared<RenderTarget>(kW, kH, 24, 4);
    cam.targetTexture = target;
    frame();
    std::vector<std::uint8_t> px = target->readPixels();
    EXPECT_GT(px[(static_cast<size_t>(y) * kW + nearGlow) * 4], 12);
    cam.targetTexture = nullptr;
    cam.glow = false;
    frame();
    EXPECT_TRUE(isColor(at(nearGlow, y), {0, 0, 0, 255}, 1));
}

TEST_F(GlFixture, RenderTargetsWithMsaaReadBackAndCompositeThroughAMaterial) {
    Camera& cam = camera({0, 0, -6}, {0, 0, 0});
    auto frameTex = std::make_shared<RenderTarget>(96, 64, 24, 4);
    cam.targetTexture = frameTex;
    object(Mesh::sphere(1.0f), Material::unlit(vec4(1, 0, 0, 1)), {0, 0, 0});
    // A transparent green quad in front of the right half.
    auto glass = Material::unlit(vec4(0, 1, 0, 0.5f));
    glass->transparent = true;
    object(Mesh::quad(3, 3), glass, {1.5f, 0, -1});
    frame();
    std::vector<std::uint8_t> px = frameTex->readPixels();
    ASSERT_EQ(px.size(), 96u * 64 * 4);
    auto pix = [&](int x, int y) {
        const std::uint8_t* p = &px[(static_cast<size_t>(y) * 96 + x) * 4];
        return Color32{p[0], p[1], p[2], p[3]};
    };
    cam.targetTexture = frameTex;
    vec3 left = cam.worldToScreenPoint({-0.7f, 0, 0});
    EXPECT_TRUE(isColor(pix(int(left.x), int(left.y)), kRed));
    EXPECT_TRUE(isColor(pix(2, 2), kBlue));
    vec3 mixed = cam.worldToScreenPoint({0.5f, 0, -1});
    EXPECT_TRUE(isColor(pix(int(mixed.x), int(mixed.y)), {128, 128, 0, 255}, 10));
    // The camera drew into its target, not the screen (which no camera covers: cleared black).
    EXPECT_TRUE(isColor(at(kW / 2, kH / 2), {0, 0, 0, 255}, 0));

    // A logo layer (white, alpha 0.5 through the material) drawn over the frame.
    RenderTarget logo(96, 64);
    Texture2D white(2, 2);
    white.fill(vec4(1, 1, 1, 1));
    blit(white, logo);
    Material through;
    through.color = vec4(1, 1, 1, 0.5f);
    blit(logo, *frameTex, through);
    px = frameTex->readPixels();
    EXPECT_TRUE(isColor(pix(int(left.x), int(left.y)), {255, 128, 128, 255}, 3));
    EXPECT_TRUE(isColor(pix(2, 2), {128, 128, 255, 255}, 3));
    // Into a texture, then a PNG: what lands on disk is what was drawn.
    Texture2D thumb(96, 64, TextureFormat::RGB8);
    ASSERT_TRUE(thumb.readPixels(*frameTex, {0, 0, 96, 64}, 0, 0));
    thumb.resizeBilinear(48, 32);
    Texture2D decoded(1, 1);
    ASSERT_TRUE(decoded.loadImage(thumb.encodeToPNG()));
    EXPECT_TRUE(isColor(decoded.getPixel32(1, 1), {128, 128, 255, 255}, 4));
    // A camera stacked on the composite without clearing draws its samples over that picture,
    // not over the samples from before the logo.
    cam.clearFlags = CameraClearFlags::Nothing;
    frame();
    px = frameTex->readPixels();
    EXPECT_TRUE(isColor(pix(2, 2), {128, 128, 255, 255}, 3));
    EXPECT_TRUE(isColor(pix(int(left.x), int(left.y)), kRed));
    // Released storage comes back cleared on next use.
    logo.release();
    EXPECT_EQ(logo.readPixels()[3], 0);
    // So does cleared storage.
    blit(white, logo);
    logo.clear();
    EXPECT_EQ(logo.readPixels()[3], 0);
}

TEST_F(GlFixture, ALayerKnowsWhereItWasDrawnAndIsLaidOverAndEmptiedOnlyThere) {
    auto layer = std::make_shared<RenderTarget>(96, 64);
    auto isEmpty = [](PixelRect r) { return r.width <= 0 || r.height <= 0; };
    EXPECT_TRUE(isEmpty(layer->drawnArea()));
    // A stacked camera whose only object is scaled to nothing leaves the layer untouched.
    Camera& cam = camera({0, 0, -6}, {0, 0, 0});
    cam.clearFlags = CameraClearFlags::DepthOnly;
    cam.targetTexture = layer;
    MeshRenderer& hidden = object(Mesh::sphere(1.0f), Material::unlit(vec4(1, 0, 0, 1)), {0, 0, 0});
    hidden.transform().setLocalScale(vec3(0));
    frame();
    EXPECT_TRUE(isEmpty(layer->drawnArea()));
    EXPECT_EQ(layer->readPixels()[(32 * 96 + 48) * 4 + 3], 0);
    // Marks join into one rectangle, clipped to the target.
    layer->markDrawn(PixelRect{10, 10, 5, 5});
    layer->markDrawn(PixelRect{-5, 60, 10, 10});
    PixelRect a = layer->drawnArea();
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 10);
    EXPECT_EQ(a.width, 15);
    EXPECT_EQ(a.height, 54);
    cam.setEnabled(false);

    // A white layer, emptied on its left half only: it stays drawn until all it covers is cleared.
    Texture2D white(2, 2), blue(2, 2);
    white.fill(vec4(1));
    blue.fill(vec4(0, 0, 1, 1));
    blit(white, *layer);
    layer->clear(PixelRect{0, 0, 48, 64});
    std::vector<std::uint8_t> px = layer->readPixels();
    EXPECT_EQ(px[(32 * 96 + 10) * 4 + 3], 0);
    EXPECT_EQ(px[(32 * 96 + 80) * 4 + 3], 255);
    EXPECT_FALSE(isEmpty(layer->drawnArea()));

    // Laid over a frame through a half-transparent material within a rectangle: only there.
    RenderTarget frameTex(96, 64, 24, 4);
    blit(blue, frameTex);
    Material through;
    through.color = vec4(1, 1, 1, 0.5f);
    blit(*layer, frameTex, through, PixelRect{60, 20, 20, 20});
    px = frameTex.readPixels();
    auto pix = [&](int x, int y) {
        const std::uint8_t* p = &px[(static_cast<size_t>(y) * 96 + x) * 4];
        return Color32{p[0], p[1], p[2], p[3]};
    };
    EXPECT_TRUE(isColor(pix(70, 30), {128, 128, 255, 255}, 3));
    EXPECT_TRUE(isColor(pix(90, 30), kBlue, 0));
    EXPECT_TRUE(isColor(pix(70, 50), kBlue, 0));
    layer->clear(PixelRect{40, 0, 56, 64});
    EXPECT_TRUE(isEmpty(layer->drawnArea()));
    EXPECT_EQ(layer->readPixels()[(32 * 96 + 80) * 4 + 3], 0);
}
