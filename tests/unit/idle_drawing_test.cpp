// Drawing only changes: which frames a loop that draws only changes skips, and that the frame's
// other work (updates, timed calls) goes on in the skipped ones. Frames are counted by a Render
// hook; the engine runs with a fixed step, nothing here depends on time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/gui/canvas.h"
#include "framework/gui/graphic.h"
#include "framework/gui/gui.h"
#include "framework/render/material.h"
#include "framework/render/mesh.h"
#include "framework/render/mesh_renderer.h"
#include "framework/render/redraw_watch.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

using namespace fw;

namespace {

struct Counter : Component {
    int updates = 0;
    int calls = 0;
    Counter() {
        bindMethod("later", [this] { ++calls; });
    }
    void update() override { ++updates; }
};

struct IdleDrawing : ::testing::Test {
    HeadlessRunner runner;
    int drawn = 0;
    Object* thing = nullptr;
    Counter* counter = nullptr;
    Text* label = nullptr;
    MeshRenderer* mesh = nullptr;

    void SetUp() override {
        runner.engine().addHook(Phase::Render, [this] { ++drawn; });
        runner.registerScene("S", [this](Scene& s) {
            thing = &s.createObject("Thing");
            counter = &thing->addComponent<Counter>();
            mesh = &thing->addComponent<MeshRenderer>(std::make_shared<Mesh>(), Material::toon(vec4(1.0f)));
            Object& ui = s.createObject("UI");
            ui.addComponent<Canvas>();
            Object& text = s.createObject("Label", &ui);
            label = &text.addComponent<Text>();
            label->text = "ready";
        });
        runner.load("S");
        gui::system();
        watchDrawnState(runner.engine());
        runner.engine().setDrawOnlyChanges(true);
    }
    // Steps until the frames stop being drawn; false if they never do.
    bool settle() {
        for (int i = 0; i < 10 * Engine::kSettleFrames; ++i) {
            runner.step();
            if (!runner.engine().lastFrameDrawn()) return true;
        }
        return false;
    }
    // Frames drawn out of `frames` after `change` (made before the first of them).
    int drawnAfter(const std::function<void()>& change, int frames = 1) {
        change();
        int before = drawn;
        runner.step(frames);
        return drawn - before;
    }
};

TEST_F(IdleDrawing, StillSceneStopsDrawingAfterTheSettleFramesButKeepsUpdating) {
    ASSERT_TRUE(settle());
    int before = drawn, updates = counter->updates;
    runner.step(100);
    EXPECT_EQ(drawn, before) << "nothing changed: the screen keeps its picture";
    EXPECT_EQ(counter->updates, updates + 100) << "updates run in undrawn frames";

    // A change is drawn, and so are the settle frames after it.
    EXPECT_EQ(drawnAfter(
                  [&] {
                      thing->transform().setLocalPosition({1, 2, 3});
                  },
                  2 * Engine::kSettleFrames),
              Engine::kSettleFrames);
    ASSERT_TRUE(settle());
    EXPECT_EQ(drawnAfter([&] {
                  thing->transform().setLocalPosition({1, 2, 3});
              }),
              0)
        << "writing the same value is no change";
}

TEST_F(IdleDrawing, EachKindOfChangeIsDrawn) {
    Engine& e = runner.engine();
    bool flag = false;
    e.addRedrawCheck([&] { return std::exchange(flag, false); });
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"transform", [&] { thing->transform().setLocalRotation(quat(vec3(0.0f, 0.5f, 0.0f))); }},
        {"disabled component", [&] { counter->setEnabled(false); }},
        {"new object", [&] { runner.scene()->createObject("New"); }},
        {"new component", [&] { thing->addComponent<Counter>(); }},
        {"mouse move",
         [&] {
             runner.input().injectMouseMove({10, 10});
         }},
        {"key press", [&] { runner.input().injectKeyPress(Key::A); }},
        {"window event", [&] { runner.input().noteWindowEvent(); }},
        {"screen size", [&] { e.platform().setScreenSize(800, 600); }},
        {"request", [&] { e.requestRedraw(); }},
        {"module check", [&] { flag = true; }},
        {"timed call pending", [&] { counter->invoke("later", 1.0f); }},
        {"text", [&] { label->text = "changed"; }},
        {"graphic colour", [&] { label->color = vec4(1, 0, 0, 1); }},
        {"material colour", [&] { mesh->material->color = vec4(0, 1, 0, 1); }},
        {"material swapped", [&] { mesh->material = Material::unlit(vec4(1.0f)); }},
        {"mesh edited", [&] { mesh->mesh->markModified(); }},
    };
    for (const auto& [what, change] : changes) {
        ASSERT_TRUE(settle()) << "before " << what;
        EXPECT_EQ(drawnAfter(change), 1) << what;
    }
}

TEST_F(IdleDrawing, HeldInputAndPendingCallsKeepDrawingAndCallsRunOnTime) {
    ASSERT_TRUE(settle());
    runner.input().injectMouseButton(kLeftButton, true);
    EXPECT_EQ(drawnAfter([] {}, 100), 100) << "a held button may drive anything";
    runner.input().injectMouseButton(kLeftButton, false);
    ASSERT_TRUE(settle());

    counter->invoke("later", 1.0f);
    EXPECT_EQ(drawnAfter([] {}, 59), 59);
    EXPECT_EQ(counter->calls, 0);
    runner.step(2);
    EXPECT_EQ(counter->calls, 1) << "the timed call runs when due";
    EXPECT_TRUE(settle());
}

TEST(IdleDrawingOff, StepCallersDrawEveryFrame) {
    HeadlessRunner runner;
    int drawn = 0;
    runner.engine().addHook(Phase::Render, [&] { ++drawn; });
    runner.registerScene("S", [](Scene& s) { s.createObject("Still"); });
    runner.load("S");
    runner.step(3 * Engine::kSettleFrames);
    EXPECT_EQ(drawn, 3 * Engine::kSettleFrames) << "tests and scripts keep drawing every frame";
    EXPECT_TRUE(runner.engine().lastFrameDrawn());
}

}  // namespace
