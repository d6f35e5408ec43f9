// The renderer on this machine's driver (Mesa llvmpipe offscreen): frames per second of the
// framework's sample scene set up like the editor's view, and the read-back of a portrait video
// frame. (The editor itself is measured by editor_bench.cpp.)
//
// Sample scene: 1280x720, one skinned character-like figure of about 15000 triangles filling a
// third of the height, outlines on, soft shadows from the 2048 shadow map, a second camera
// stacked on the first, no MSAA. The figure moves every frame, so skinning and shadows are
// redone each time. llvmpipe's thread count is fixed when EGL starts, so the 2-thread figure
// comes from a second process (bench/sample_fps.sh runs this one with LP_NUM_THREADS=2).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "framework/core/log.h"
#include "framework/render/camera.h"
#include "framework/render/mesh_renderer.h"
#include "framework/render/renderer.h"
#include "framework/render/sample_scene.h"
#include "framework/render/texture.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace {

struct OffscreenEngine {
    std::unique_ptr<fw::Engine> engine;
    fw::Renderer* renderer = nullptr;
    fw::SampleScene scene;

    OffscreenEngine(int w, int h, fw::SampleSceneOptions o) {
        fw::discardLog();
        fw::EngineOptions eo;
        eo.mode = fw::RunMode::Offscreen;
        eo.width = w;
        eo.height = h;
        engine = std::make_unique<fw::Engine>(eo);
        renderer = &fw::installRenderer(*engine);
        engine->scenes().registerScene("Sample",
                                       [this, o](fw::Scene& s) { scene = fw::buildSampleScene(s, o); });
        engine->scenes().load("Sample");
    }
};

fw::SampleSceneOptions editorView() {
    fw::SampleSceneOptions o;
    o.figureTriangles = 15000;
    o.shadows = fw::ShadowType::Soft;
    o.outline = true;
    o.stackedCamera = true;
    // 1.9 units tall at a third of a 40-degree view: distance = 1.9 * 3 / (2 tan 20).
    o.cameraDistance = 7.8f;
    o.fieldOfView = 40.0f;
    return o;
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Argument 0: the figure moves every frame (skinning and shadow map redone each time); 1: it
// stands still, as in the editor between edits (the shadow map is kept).
void BM_SampleScene(benchmark::State& state) {
    bool still = state.range(0) == 1;
    OffscreenEngine e(1280, 720, editorView());
    if (!e.renderer->hasDevice()) {
        state.SkipWithError("no offscreen GL device");
        return;
    }
    if (still)
        for (auto& c : e.scene.figure->object().components())
            if (c.get() != e.scene.figure) c->setEnabled(false);
    // Warm up: shader compilation and the first uploads are not frame cost.
    for (int i = 0; i < 5; ++i) e.engine->step(1.0f / 60.0f);
    glFinish();
    int frames = 0;
    double cpu0 = processCpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        e.engine->step(1.0f / 60.0f);
        // A frame counts once the driver has finished it, as a swap or read-back would wait.
        glFinish();
        ++frames;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double cpu = processCpuSeconds() - cpu0;
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::string name = std::string("sample_fps") + (still ? "_still" : "") +
                       (threads && std::string(threads) == "2" ? "_2threads" : "_default");
    state.counters[name + "|fps"] = frames / std::max(s, 1e-9);
    // CPU time of all threads per frame: what the frame costs whatever else the machine runs.
    state.counters[name + "_cpu_ms_per_frame"] = cpu * 1000.0 / std::max(frames, 1);
    state.counters["figure_triangles"] = e.scene.figure->mesh->triangleCount();
    state.counters["draw_calls"] = e.renderer->stats().drawCalls;
}
BENCHMARK(BM_SampleScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_Readback1080x1920(benchmark::State& state) {
    OffscreenEngine e(1080, 1920, editorView());
    if (!e.renderer->hasDevice()) {
        state.SkipWithError("no offscreen GL device");
        return;
    }
    auto target = std::make_shared<fw::RenderTarget>(1080, 1920, 24, 4);
    e.scene.camera->targetTexture = target;
    if (e.scene.overlay) e.scene.overlay->targetTexture = target;
    for (int i = 0; i < 3; ++i) e.engine->step(1.0f / 60.0f);
    double totalMs = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        e.engine->step(1.0f / 60.0f);
        glFinish();  // the frame itself is not read-back time
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        std::vector<std::uint8_t> px = target->readPixels();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(px.data());
        ++n;
    }
    state.counters["readback_1080x1920_ms|ms"] = totalMs / std::max(n, 1);
}
BENCHMARK(BM_Readback1080x1920)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
