// The editor scene "All" drawn offscreen as the user sees it: what the glow camera effect takes,
// and how the character's shadows hold up when the camera comes close.
#include <gtest/gtest.h>

#include <algorithm>

#include "content/scenes/editor_scene.h"
#include "framework/render/camera.h"
#include "framework/render/renderer.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"
#include "gl/offscreen_test.h"

namespace {

constexpr int kW = 640, kH = 360;

struct Rgb {
    int r, g, b;
    int sum() const { return r + g + b; }
};

class EditorRender : public vantrel::testing::OffscreenTest {
  protected:
    void open(const char* character) {
        ASSERT_NO_FATAL_FAILURE(startOffscreen(kW, kH));
        runner->engine().prefs().setString("loadChar", character);
        runner->engine().prefs().setString("firstTime", "yes");  // no welcome panel over the view
        runner->registerScene("All", [this](fw::Scene& s) { editor = vantrel::scenes::buildEditorScene(s); });
        runner->load("All");
        runner->step(3);
        scene = runner->scene();
        cam = fw::Camera::main();
        ASSERT_NE(cam, nullptr);
    }
    void frame() {
        runner->step();
        int w = 0, h = 0;
        ASSERT_TRUE(renderer->readScreenPixels(screen, w, h));
        ASSERT_EQ(w, kW);
        ASSERT_EQ(h, kH);
    }
    // Screen pixels from the bottom-left corner, as the camera's screen points.
    Rgb at(int x, int y) const {
        const std::uint8_t* p = &screen[(static_cast<size_t>(y) * kW + x) * 4];
        return {p[0], p[1], p[2]};
    }
    Rgb at(fw::vec3 p) const { return at(static_cast<int>(p.x), static_cast<int>(p.y)); }
    fw::vec3 onScreen(fw::vec3 world) const {
        fw::vec3 p = cam->worldToScreenPoint(world);
        EXPECT_TRUE(p.x >= 0 && p.x < kW && p.y >= 0 && p.y < kH && p.z > 0) << world.x << "," << world.z;
        return p;
    }

    fw::Scene* scene = nullptr;
    fw::Camera* cam = nullptr;
    vantrel::scenes::EditorScene editor;
    std::vector<std::uint8_t> screen;
};

// Grom switches the glow on for the editor's cameras; the sunlit ground is bright, but only
// his glowing eyes may light their surroundings.
TEST_F(EditorRender, GromsGlowLightsHisEyesAndLeavesTheGroundItsColour) {
    open("Grom");
    ASSERT_TRUE(cam->glow);
    fw::Object* right = scene->find("RightEye_Mesh");
    fw::Object* left = scene->find("LeftEye_Mesh");
    ASSERT_TRUE(right && left);
    fw::vec3 eye = onScreen(right->transform().position());
    // The skin between the eyes, where only their halo reaches.
    fw::vec3 between = (eye + onScreen(left->transform().position())) * 0.5f;
    fw::vec3 outside = eye + (eye - between) * 0.8f;
    // A band of sunlit and shaded ground between the horizon and the timeline, beside him.
    fw::vec3 feet = onScreen({0, 0, 0}), horizon = onScreen({0, 0, 1000});
    std::vector<std::pair<int, int>> ground;
    for (int y = static_cast<int>(horizon.y) - 30; y < static_cast<int>(horizon.y) - 5; y += 2)
        for (int x = 0; x < kW; x += 3)
            if (std::abs(x - feet.x) > kW / 4) ground.push_back({x, y});
    ASSERT_GT(ground.size(), 500u);

    auto setGlow = [&](bool on) {
        for (fw::Object* c : {editor.orbitCamera, editor.freeMoveCamera, editor.recordCamera})
            c->getComponent<fw::Camera>()->glow = on;
    };
    frame();
    std::vector<Rgb> withGlow;
    for (auto [x, y] : ground) withGlow.push_back(at(x, y));
    Rgb betweenGlowing = at(between), outsideGlowing = at(outside);
    setGlow(false);
    frame();
    int changed = 0, worst = 0;
    for (size_t i = 0; i < ground.size(); ++i) {
        Rgb plain = at(ground[i].first, ground[i].second);
        int d = std::max({std::abs(withGlow[i].r - plain.r), std::abs(withGlow[i].g - plain.g),
                          std::abs(withGlow[i].b - plain.b)});
        worst = std::max(worst, d);
        changed += d > 3;
    }
    EXPECT_EQ(changed, 0) << "the ground changed by up to " << worst;
    // The halo: between the eyes and beside them, on his skin.
    EXPECT_GT(betweenGlowing.sum(), at(between).sum() + 40);
    EXPECT_GT(outsideGlowing.sum(), at(outside).sum() + 20);
}

// Close to a face, a soft shadow falls as one soft band: Kruvo's hat brim over his forehead,
// seen from his side, used to come out as a stripe per soft-shadow tap.
TEST_F(EditorRender, CloseUpOfAFaceShowsTheBrimsShadowAsOneBand) {
    open("Kruvo");
    fw::Object* head = scene->find("head Collider");
    ASSERT_NE(head, nullptr);
    fw::vec3 h = head->transform().position();
    fw::Object& o = scene->createObject("CloseUp");
    auto& c = o.addComponent<fw::Camera>();
    c.depth = 100;
    c.fieldOfView = 30;
    c.nearClip = 0.02f;
    c.cullingMask = cam->cullingMask;
    fw::vec3 eye = h + fw::vec3(0.7f, 0.1f, -0.4f);
    o.transform().setPosition(eye);
    o.transform().setRotation(fw::lookRotation(h - eye));
    frame();
    frame();
    // Down the forehead, below the brim, in 2x2 blocks (the soft taps' pattern repeats every two
    // pixels). One band darkens and lightens once; stripes swing back and forth.
    auto block = [&](int x, int y) {
        x &= ~1, y &= ~1;
        int sum = 0;
        for (int k = 0; k < 4; ++k) sum += at(x + (k & 1), y + (k >> 1)).sum();
        return sum / 4;
    };
    for (int x : {360, 400, 440}) {
        SCOPED_TRACE(x);
        int extreme = block(x, kH - 50), direction = 0, swings = 0, least = extreme, most = extreme;
        for (int y = kH - 52; y > kH - 130; y -= 2) {
            int b = block(x, y);
            least = std::min(least, b), most = std::max(most, b);
            if (direction <= 0 && b > extreme + 35) {
                swings += direction < 0;
                direction = 1;
            } else if (direction >= 0 && b < extreme - 35) {
                swings += direction > 0;
                direction = -1;
            }
            if ((direction > 0 && b > extreme) || (direction < 0 && b < extreme) || direction == 0)
                extreme = b;
        }
        EXPECT_GT(most - least, 60) << "the brim's shadow is not there";
        EXPECT_LE(swings, 1);
    }
}

}  // namespace
