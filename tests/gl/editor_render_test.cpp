// The editor scene "All" drawn offscreen as the user sees it: what the glow camera effect takes,
// how the character's shadows hold up when the camera comes close, the shadow map redrawn only
// where the character moved, and the coarser view drawn while a controller is dragged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "content/scenes/editor_scene.h"
#include "framework/gui/gui.h"
#include "framework/physics/collider.h"
#include "framework/physics/physics.h"
#include "framework/render/camera.h"
#include "framework/render/renderer.h"
#include "framework/render/texture.h"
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
    void open(const char* character, int w = kW, int h = kH) {
        width = w;
        height = h;
        ASSERT_NO_FATAL_FAILURE(startOffscreen(w, h));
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
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
    }
    // Screen pixels from the bottom-left corner, as the camera's screen points.
    Rgb at(int x, int y) const {
        const std::uint8_t* p = &screen[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
    Rgb at(fw::vec3 p) const { return at(static_cast<int>(p.x), static_cast<int>(p.y)); }
    fw::vec3 onScreen(fw::vec3 world) const {
        fw::vec3 p = cam->worldToScreenPoint(world);
        EXPECT_TRUE(p.x >= 0 && p.x < width && p.y >= 0 && p.y < height && p.z > 0)
            << world.x << "," << world.z;
        return p;
    }

    // Mean absolute difference per channel between two screens.
    static double meanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        double sum = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
        return sum / double(std::max<size_t>(a.size(), 1));
    }

    fw::vec2 centreOf(const fw::Object& o) {
        fw::gui::system().layoutAll();
        return fw::gui::screenPointOf(*o.getComponent<fw::RectTransform>());
    }
    void click(fw::vec2 p) {
        fw::Input& in = runner->input();
        in.injectMouseMove(p);
        in.injectMouseButton(fw::kLeftButton, true);
        runner->step();
        in.injectMouseButton(fw::kLeftButton, false);
        runner->step(20);  // transitions settle
    }
    // Presses at `from` and pulls by `by` over five frames; from the second on (the first starts
    // the drag) each moves the view and so is drawn coarse. The button stays down.
    void pullCoarse(fw::vec2 from, fw::vec2 by, int button = fw::kLeftButton) {
        fw::Input& in = runner->input();
        in.injectMouseMove(from);
        in.injectMouseButton(button, true);
        frame();
        for (int i = 1; i <= 5; ++i) {
            in.injectMouseMove(from + by * (float(i) / 5.0f));
            frame();
            if (i > 1) {
                EXPECT_EQ(renderer->lastViewScale(), fw::Renderer::kReducedViewScale) << "moving frame " << i;
            }
        }
    }
    // Lets go; once what moved comes to rest, every frame is drawn at full scale.
    void releaseSharp(int button = fw::kLeftButton) {
        runner->input().injectMouseButton(button, false);
        runner->step(30);
        frame();
        EXPECT_EQ(renderer->lastViewScale(), 1.0f);
    }

    int width = kW, height = kH;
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

// Dragging the hand draws the 3D view coarser while the hand moves, on a portrait phone's
// screen coarser still; the first frame it holds still, and every frame after the release, is
// drawn at full scale again.
TEST_F(EditorRender, DraggingAControllerCoarsensTheViewOnlyWhileItMoves) {
    for (auto [w, h] : {std::pair(kW, kH), std::pair(1080, 1920)}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        open("Tilbo", w, h);
        fw::Object* hand = scene->find("Left Hand");
        ASSERT_NE(hand, nullptr);
        frame();
        EXPECT_EQ(renderer->lastViewScale(), 1.0f);
        fw::vec3 p = onScreen(hand->transform().position());
        fw::Input& in = runner->input();
        in.injectMouseMove({p.x, p.y});
        in.injectMouseButton(fw::kLeftButton, true);
        frame();
        const fw::vec3 start = hand->transform().position();
        for (int i = 1; i <= 5; ++i) {
            in.injectMouseMove({p.x + 6.0f * float(i), p.y + 3.0f * float(i)});
            frame();
            EXPECT_EQ(renderer->lastViewScale(), fw::Renderer::reducedViewScale(w, h))
                << "moving frame " << i;
        }
        EXPECT_GT(glm::length(hand->transform().position() - start), 1e-3f);
        const std::vector<std::uint8_t> moving = screen;
        frame();  // held, not moved
        EXPECT_EQ(renderer->lastViewScale(), 1.0f);
        // The coarse frame is the same picture, only softer: not shifted, flipped or stretched.
        EXPECT_LT(meanDifference(moving, screen), 4.0);
        in.injectMouseButton(fw::kLeftButton, false);
        frame();
        EXPECT_EQ(renderer->lastViewScale(), 1.0f);
    }
}

// A coarse frame after a coarse one redraws only where something changed: where the dragged
// character, its outline and its shadow on the ground were and are, and with Grom's glow, as
// far as that reaches. Each is the picture the whole reduced view gives, to the byte, and draws less.
// (Grom's glow is on: the glow's sum over the redrawn part must equal the whole one's.)
TEST_F(EditorRender, ACoarseViewRedrawnInPartIsTheViewDrawnWhole) {
    const struct {
        const char* character;
        const char* controller;
        fw::vec2 by;     // pixels per frame
        bool drawsLess;  // the glow's reach covers most of so small a view
        bool narrowed;   // mid-drag the window loses a column: a new screen, the same view's size
    } cases[] = {{"Tilbo", "Left Hand", {20, 12}, true, false},
                 {"Tilbo", "Right Hand", {-20, 4}, true, false},
                 {"Tilbo", "Right Foot", {-3, 5}, true, true},
                 {"Grom", "Right Hand", {-6, -5}, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.character) + " " + c.controller);
        std::vector<std::vector<std::uint8_t>> frames[2];
        long long pixels[2] = {0, 0};
        for (int partial = 0; partial < 2; ++partial) {
            open(c.character);
            renderer->setPartialRedrawAllowed(partial == 1);
            fw::Object* o = scene->find(c.controller);
            ASSERT_NE(o, nullptr);
            frame();
            const fw::vec3 p = onScreen(o->transform().position());
            fw::Input& in = runner->input();
            in.injectMouseMove({p.x, p.y});
            in.injectMouseButton(fw::kLeftButton, true);
            frame();
            // Out and back: what it leaves must be redrawn as well as where it goes.
            for (int i = 1; i <= 6; ++i) {
                in.injectMouseMove(fw::vec2(p.x, p.y) + c.by * float(i <= 3 ? i : 6 - i));
                if (c.narrowed && i == 3) {
                    width = kW - 1;
                    runner->engine().platform().setScreenSize(width, kH);
                }
                frame();
                ASSERT_LT(renderer->lastViewScale(), 1.0f);
                frames[partial].push_back(screen);
                if (i > 1) pixels[partial] += renderer->stats().viewPixels;
            }
            in.injectMouseButton(fw::kLeftButton, false);
            frame();
        }
        ASSERT_EQ(frames[0].size(), frames[1].size());
        for (size_t i = 0; i < frames[0].size(); ++i) {
            int differ = 0;
            for (size_t k = 0; k < frames[0][i].size(); ++k) differ += frames[0][i][k] != frames[1][i][k];
            EXPECT_EQ(differ, 0) << "moving frame " << i + 1 << ", mean difference "
                                 << meanDifference(frames[0][i], frames[1][i]);
        }
        EXPECT_FALSE(frames[1].front() == frames[1].back()) << "the drag did not change the picture";
        // The controller and globe cameras draw whole either way: at least half of the reduced
        // view's pixels are left out over the five frames after the first coarse one.
        const float k = fw::Renderer::kReducedViewScale;
        const long long reduced = std::lround(kW * k) * std::lround(kH * k) * 5;
        if (c.drawsLess) EXPECT_GT(pixels[0] - pixels[1], reduced / 2) << "the partial frames drew as much";
    }
}

// A reduced view has no more pixels than 1280x720 at half scale: a screen with more is drawn at
// less than half, down to a quarter.
TEST(ReducedView, KeepsToThePixelsOfHalf1280x720) {
    const struct {
        int w, h;
        float scale;
    } cases[] = {{640, 360, 0.5f},          {1280, 720, 0.5f},   {720, 1280, 0.5f}, {1080, 1920, 1.0f / 3.0f},
                 {1920, 1080, 1.0f / 3.0f}, {7680, 4320, 0.25f}, {0, 0, 0.5f}};
    for (const auto& c : cases)
        EXPECT_NEAR(fw::Renderer::reducedViewScale(c.w, c.h), c.scale, 1e-4f) << c.w << "x" << c.h;
}

// Each free-move joystick moves or turns the view for as long as its knob is off centre: the
// view is drawn coarse meanwhile, sharp again once the knob is back and the view holds still.
TEST_F(EditorRender, FreeMoveJoysticksCoarsenTheViewWhileItMoves) {
    open("Tilbo");
    // More > Camera > Free Move > Camera: free-move mode with its joysticks shown.
    for (fw::Object* b : {&editor.ui.moreButton->object(), &editor.ui.cameraButton->object(),
                          &editor.ui.freeToggle->object(), &editor.ui.cameraButton->object()})
        click(centreOf(*b));
    ASSERT_TRUE(editor.freeMoveRig->activeSelf());
    runner->step(20);
    frame();
    EXPECT_EQ(renderer->lastViewScale(), 1.0f);
    for (fw::Object* joystick : {editor.ui.leftJoystick, editor.ui.upDownJoystick, editor.ui.rightJoystick}) {
        SCOPED_TRACE(joystick->name());
        fw::Transform& rig = editor.freeMoveRig->transform();
        const fw::vec3 at = rig.position();
        const fw::quat facing = rig.rotation();
        pullCoarse(centreOf(*joystick), {0, 30});
        frame();  // the pointer holds still, the knob stays pushed: the view goes on moving
        EXPECT_EQ(renderer->lastViewScale(), fw::Renderer::kReducedViewScale);
        EXPECT_TRUE(rig.position() != at || rig.rotation() != facing) << "the joystick moved nothing";
        releaseSharp();
    }
}

// Turning the orbit camera with the right button on empty space draws the view coarse while it
// turns, and sharp once it has come to rest after the release.
TEST_F(EditorRender, TurningTheOrbitCameraCoarsensTheViewWhileItTurns) {
    open("Tilbo");
    auto* physics = runner->engine().service<fw::Physics>();
    ASSERT_NE(physics, nullptr);
    fw::gui::system().layoutAll();
    fw::vec2 empty{-1};
    for (fw::vec2 p : {fw::vec2(60, 180), fw::vec2(580, 180), fw::vec2(320, 300), fw::vec2(100, 100)})
        if (empty.x < 0 && !fw::gui::system().raycast(p) && !physics->raycast(cam->screenPointToRay(p)))
            empty = p;
    ASSERT_GE(empty.x, 0) << "no empty screen point";
    const fw::quat facing = editor.cameraRig->transform().rotation();
    pullCoarse(empty, {40, 0}, fw::kRightButton);
    EXPECT_TRUE(editor.cameraRig->transform().rotation() != facing) << "the orbit camera did not turn";
    releaseSharp(fw::kRightButton);
}

// In rotation/scale mode, turning the globe by its sphere or a ring, and growing the bone with
// the scale joystick, draw the view coarse while it changes; the frame after, it is sharp.
TEST_F(EditorRender, TurningAGlobeOrScalingABoneCoarsensTheViewWhileItChanges) {
    open("Tilbo");
    fw::Object* hand = scene->find("Left Hand");
    ASSERT_NE(hand, nullptr);
    // Hold the controller and add the right button, as a desktop user enters the mode.
    fw::Input& in = runner->input();
    const fw::vec3 h = onScreen(hand->transform().position());
    in.injectMouseMove({h.x, h.y});
    in.injectMouseButton(fw::kLeftButton, true);
    runner->step();
    in.injectMouseButton(fw::kRightButton, true);
    runner->step(2);
    in.injectMouseButton(fw::kRightButton, false);
    in.injectMouseButton(fw::kLeftButton, false);
    runner->step(30);
    ASSERT_TRUE(editor.globe->activeInHierarchy());

    // A point of the globe where the pointer takes the sphere, and one where it takes a ring.
    fw::Camera* globeCam = editor.globeCam1->getComponent<fw::Camera>();
    auto* physics = runner->engine().service<fw::Physics>();
    ASSERT_NE(physics, nullptr);
    const fw::vec3 c = globeCam->worldToScreenPoint(editor.globe->transform().position());
    fw::vec2 sphere{-1}, ring{-1};
    for (int dy = -60; dy <= 60; dy += 4)
        for (int dx = -60; dx <= 60; dx += 4) {
            const fw::vec2 p(c.x + float(dx), c.y + float(dy));
            fw::Collider* under = physics->colliderUnderPointer(p);
            if (!under || fw::gui::system().raycast(p)) continue;
            fw::vec2& slot = &under->object() == editor.globe ? sphere : ring;
            if (slot.x < 0) slot = p;
        }
    ASSERT_GE(sphere.x, 0) << "the sphere cannot be pressed";
    ASSERT_GE(ring.x, 0) << "no ring can be pressed";

    for (fw::vec2 at : {sphere, ring}) {
        SCOPED_TRACE(at == sphere ? "sphere" : "ring");
        const fw::quat start = editor.globe->transform().rotation();
        pullCoarse(at, {25, 15});
        EXPECT_TRUE(editor.globe->transform().rotation() != start) << "the globe did not turn";
        // The pointer holds still: the turn of its last move is drawn, then the view is sharp.
        frame();
        frame();
        EXPECT_EQ(renderer->lastViewScale(), 1.0f);
        releaseSharp();
    }

    SCOPED_TRACE("scale joystick");
    pullCoarse(centreOf(*editor.ui.scaleJoystickArea), {0, 30});
    releaseSharp();
}

// A reduced frame stays on screen for one frame only, even in a loop that draws only changes,
// and leaves nothing behind: the full frame after it is the picture of before, to the byte. The
// first round starts the shadow map afresh, as every coarse frame does; the second one compares.
TEST_F(EditorRender, TheFrameAfterACoarseOneIsTheFullPictureAgain) {
    open("Tilbo");
    fw::Engine& engine = runner->engine();
    engine.setDrawOnlyChanges(true);
    std::vector<std::uint8_t> still;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(runner->stepUntil([&] { return !engine.lastFrameDrawn(); }, 200))
            << "the editor never settles";
        int w = 0, h = 0;
        if (round == 1) ASSERT_TRUE(renderer->readScreenPixels(still, w, h));

        engine.requestRedraw();
        renderer->reduceViewThisFrame();
        frame();
        ASSERT_TRUE(engine.lastFrameDrawn());
        EXPECT_EQ(renderer->lastViewScale(), fw::Renderer::kReducedViewScale);
        if (round == 1) {
            const double coarse = meanDifference(still, screen);
            EXPECT_GT(coarse, 0.0) << "nothing was drawn coarser";
            EXPECT_LT(coarse, 4.0);
        }

        frame();  // nothing changed, but the coarse frame must not stay
        EXPECT_TRUE(engine.lastFrameDrawn());
        EXPECT_EQ(renderer->lastViewScale(), 1.0f);
    }
    EXPECT_TRUE(screen == still);

    // Asked for in a frame that is not drawn, it does not reach the next drawn one.
    ASSERT_TRUE(runner->stepUntil([&] { return !engine.lastFrameDrawn(); }, 200));
    renderer->reduceViewThisFrame();
    runner->step();
    ASSERT_FALSE(engine.lastFrameDrawn());
    engine.requestRedraw();
    frame();
    ASSERT_TRUE(engine.lastFrameDrawn());
    EXPECT_EQ(renderer->lastViewScale(), 1.0f);
}

// Posed frame by frame, the character redraws only the part of the shadow map that changed;
// what that leaves must be the map drawn whole. A coarse frame redraws the map whole, and the
// full frame after it again with the same fit, so the two full frames must match to the byte.
// The eyes turn first, from the map of the first frame drawn: they cover little of it.
TEST_F(EditorRender, AShadowMapRedrawnInPartsIsTheMapDrawnWhole) {
    open("Tilbo");
    frame();
    struct Pose {
        const char* controller;
        fw::vec3 move, turn;  // per frame: world offset, local Euler angles
    };
    const Pose poses[] = {{"LeftEye_Parent", {}, {0, 4, 3}},
                          {"RightEye_Parent", {}, {0, -3, -4}},
                          {"Left Hand", {0.04f, 0.05f, -0.03f}, {}},
                          {"Right Hand", {-0.03f, -0.04f, -0.05f}, {}},
                          {"Left Foot", {0.03f, 0.04f, 0.02f}, {}}};
    for (const Pose& pose : poses) {
        SCOPED_TRACE(pose.controller);
        fw::Object* c = scene->find(pose.controller);
        ASSERT_NE(c, nullptr);
        const fw::vec3 start = c->transform().position(), angles = c->transform().localEulerAngles();
        const std::vector<std::uint8_t> before = screen;
        for (int i = 1; i <= 6; ++i) {
            c->transform().setPosition(start + pose.move * float(i));
            c->transform().setLocalEulerAngles(angles + pose.turn * float(i));
            frame();
        }
        for (int i = 0; i < 2; ++i) frame();  // held still
        const std::vector<std::uint8_t> parts = screen;
        ASSERT_FALSE(parts == before) << "the pose did not change the picture";
        renderer->reduceViewThisFrame();
        frame();
        frame();
        ASSERT_EQ(renderer->lastViewScale(), 1.0f);
        int differ = 0;
        for (size_t i = 0; i < screen.size(); ++i) differ += screen[i] != parts[i];
        EXPECT_EQ(differ, 0) << "mean difference " << meanDifference(parts, screen);
    }
}

// With the reduced view switched off (a movie recorded from the screen), a dragged hand is drawn
// at full scale.
TEST_F(EditorRender, NoFrameIsCoarsenedWhileTheReducedViewIsOff) {
    open("Tilbo");
    fw::Object* hand = scene->find("Left Hand");
    ASSERT_NE(hand, nullptr);
    const fw::vec3 h = onScreen(hand->transform().position());
    renderer->setReducedViewAllowed(false);
    fw::Input& in = runner->input();
    in.injectMouseMove({h.x, h.y});
    in.injectMouseButton(fw::kLeftButton, true);
    frame();
    const fw::vec3 start = hand->transform().position();
    for (int i = 1; i <= 3; ++i) {
        in.injectMouseMove({h.x + 8.0f * float(i), h.y});
        frame();
        EXPECT_EQ(renderer->lastViewScale(), 1.0f) << "moving frame " << i;
    }
    EXPECT_GT(glm::length(hand->transform().position() - start), 1e-3f);
    renderer->setReducedViewAllowed(true);
    in.injectMouseMove({h.x, h.y});
    frame();
    EXPECT_EQ(renderer->lastViewScale(), fw::Renderer::kReducedViewScale) << "on again";
    in.injectMouseButton(fw::kLeftButton, false);
}

// A camera drawing into a target (a rendered video's frame, a picture) is never reduced.
TEST_F(EditorRender, ACameraDrawingIntoATargetIsNeverCoarsened) {
    open("Tilbo");
    auto target = std::make_shared<fw::RenderTarget>(kW, kH, 24, 1);
    cam->targetTexture = target;
    frame();
    const std::vector<std::uint8_t> full = target->readPixels();
    renderer->reduceViewThisFrame();
    frame();
    EXPECT_EQ(renderer->lastViewScale(), 1.0f);
    EXPECT_TRUE(target->readPixels() == full);
    cam->targetTexture.reset();
}

}  // namespace
