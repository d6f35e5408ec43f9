#pragma once
// A headless engine with one scene built by the test, and pointer helpers that go through the
// real input injection and frame loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "framework/gui/factory.h"
#include "framework/gui/gui.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace fw::test {

class GuiTest : public ::testing::Test {
  protected:
    static EngineOptions options(bool touch = false) {
        EngineOptions o;
        o.mode = RunMode::Headless;
        o.width = 800;
        o.height = 600;
        o.touchInput = touch;
        o.preferencesPath = (std::filesystem::path(::testing::TempDir()) / "gui_test_prefs.txt").string();
        return o;
    }
    explicit GuiTest(bool touch = false) : engine(options(touch)) {}

    // Builds the scene (the lambda creates objects) and makes it current.
    void build(std::function<void(Scene&)> builder) {
        engine.scenes().registerScene("ui", std::move(builder));
        engine.scenes().load("ui");
        step();
    }
    Scene& scene() { return *engine.scene(); }
    Canvas& canvas() { return *scene().findComponent<Canvas>(); }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine.step(1.0f / 60.0f);
    }
    Input& input() { return engine.input(); }

    void moveTo(vec2 p) {
        input().injectMouseMove(p);
        step();
    }
    void press(vec2 p) {
        input().injectMouseMove(p);
        input().injectMouseButton(kLeftButton, true);
        step();
    }
    void release() {
        input().injectMouseButton(kLeftButton, false);
        step();
    }
    void click(vec2 p) {
        press(p);
        release();
    }
    // Press at `from`, move in `steps` frames to `to`, release there.
    void drag(vec2 from, vec2 to, int steps = 5) {
        press(from);
        for (int i = 1; i <= steps; ++i) moveTo(from + (to - from) * (static_cast<float>(i) / steps));
        release();
    }
    static vec2 at(const Component& c, vec2 fraction = vec2(0.5f)) {
        return gui::screenPointOf(*c.object().getComponent<RectTransform>(), fraction);
    }

    Engine engine;
};

}  // namespace fw::test
