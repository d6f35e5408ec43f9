// The UI's per-frame cost on an editor-sized screen: layout of every canvas, the pointer's hit
// test and event delivery, and the pointer-over-UI query that 3D picking asks each frame.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/core/log.h"
#include "framework/gui/factory.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

using namespace fw;

namespace {

// 12 panels of 24 buttons (about 900 UI objects with their labels), a slider and a scroll list.
void buildEditorLikeUI(Scene& scene) {
    Canvas& c = gui::makeCanvas(scene, "Canvas");
    for (int p = 0; p < 12; ++p) {
        Image& panel =
            gui::makePanel(c.object(), "Panel" + std::to_string(p), vec2(-500 + 90 * p, 0), vec2(80, 700));
        for (int b = 0; b < 24; ++b)
            gui::makeButton(panel.object(), "B" + std::to_string(b), "Button " + std::to_string(b),
                            vec2(0, 330 - 28 * b), vec2(70, 24));
    }
    gui::makeSlider(c.object(), "Time", vec2(0, -330), vec2(1000, 30), 1, 600, true);
    auto& list = gui::makeScrollView(c.object(), "List", vec2(0, 300), vec2(600, 80), vec2(2400, 80));
    for (int i = 0; i < 20; ++i)
        gui::makeButton(list.content->object(), "Row" + std::to_string(i), "Row", vec2(10 + 120 * i, -10),
                        vec2(110, 60), vec2(0, 1));
}

void uiFrame(benchmark::State& state) {
    discardLog();
    EngineOptions o;
    o.width = 1280;
    o.height = 720;
    HeadlessRunner runner(o);
    runner.registerScene("bench", buildEditorLikeUI);
    runner.load("bench");
    runner.step();
    int n = 0;
    for (auto _ : state) {
        // The pointer sweeps across the panels with the button held (hit test, drag delivery).
        runner.input().injectMouseMove(vec2(100 + (n * 37) % 1080, 60 + (n * 53) % 600));
        if (n % 30 == 0) runner.input().injectMouseButton(kLeftButton, (n / 30) % 2 == 0);
        runner.step();
        ++n;
    }
    state.counters["gui_frame_us|us"] = benchmark::Counter(
        double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void pointerOverUI(benchmark::State& state) {
    discardLog();
    EngineOptions o;
    o.width = 1280;
    o.height = 720;
    HeadlessRunner runner(o);
    runner.registerScene("bench", buildEditorLikeUI);
    runner.load("bench");
    runner.input().injectMouseMove(vec2(1270, 10));  // over no element: the whole list is tested
    runner.step();
    bool over = false;
    for (auto _ : state) {
        over ^= gui::pointerOverUI();
        benchmark::DoNotOptimize(over);
    }
    state.counters["gui_pointer_over_ui_us|us"] = benchmark::Counter(
        double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(uiFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(pointerOverUI)->Unit(benchmark::kMicrosecond);
