// The effects in the real editor view: frames per second of the "All" scene at 1280x720 offscreen
// with every effect off, with all seven on plus look 1 and flare 1, and with each effect alone,
// measured in turns in one process (off, all, each, off, ...) so load on the machine touches them
// alike; every frame ends with a fence wait. bench/effects_fps.sh runs it with llvmpipe limited
// to two threads and with the default threads, each in a process of its own.
//
// The focus update: the effects controller's per-frame step with depth of field on, in free-move
// mode (one ray into the editor's colliders), the character moved before each update so that the
// collision world resyncs; its time per call and its heap allocations over 10 000 calls, counted
// by the replaced global allocator below.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "app/effects/effects_controller.h"
#include "app/ui/ui_handler.h"
#include "content/scenes/editor_scene.h"
#include "framework/core/log.h"
#include "framework/gui/controls.h"
#include "framework/render/camera.h"
#include "framework/render/post_processing.h"
#include "framework/render/renderer.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"
#include "tests/unit/counting_allocator.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// VANTREL_FX_FRAMES and VANTREL_FX_ROUNDS shorten a run (under an instruction counter, say).
int setting(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}
const int kFramesPerRun = setting("VANTREL_FX_FRAMES", 20);
const int kRounds = setting("VANTREL_FX_ROUNDS", 3);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

struct EditorView {
    explicit EditorView(fw::RunMode mode) {
        fw::discardLog();
        fw::EngineOptions o;
        o.mode = mode;
        o.width = 1280;
        o.height = 720;
        engine = std::make_unique<fw::Engine>(o);
        if (mode == fw::RunMode::Offscreen) renderer = &fw::installRenderer(*engine);
        vantrel::scenes::registerScenes(*engine);
        engine->prefs().setString("loadChar", "Tilbo");
        engine->prefs().setString("firstTime", "yes");
        engine->scenes().load(vantrel::scenes::kEditorSceneName);
        engine->step(kFrame);
    }
    vantrel::EffectsController* fx() const {
        fw::Object* o = engine->scene() ? engine->scene()->find("EffectsController") : nullptr;
        return o ? o->getComponent<vantrel::EffectsController>() : nullptr;
    }
    void frame() {
        engine->step(kFrame);
        GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(60) * 1000000000);
        glDeleteSync(fence);
    }
    // Frames per second, and the process's CPU time per frame (all threads): steadier than the
    // frame rate on a loaded machine.
    [[gnu::noinline]] double fps(double* cpuMs = nullptr) {
        const double c0 = cpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kFramesPerRun; ++i) frame();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (cpuMs) *cpuMs = (cpuSeconds() - c0) / kFramesPerRun * 1e3;
        return kFramesPerRun / wall;
    }
    static double cpuSeconds() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
    }
    std::unique_ptr<fw::Engine> engine;
    fw::Renderer* renderer = nullptr;
};

struct Setting {
    const char* name;
    std::vector<fw::Effect> effects;
    bool lookAndFlare;
};

void BM_EffectsFrames(benchmark::State& state) {
    EditorView view(fw::RunMode::Offscreen);
    vantrel::EffectsController* fx = view.fx();
    if (!view.renderer || !view.renderer->hasDevice() || !fx) {
        state.SkipWithError("no offscreen GL device or no editor scene");
        return;
    }
    fw::PostProcessingProfile& profile = *fx->profile;
    using E = fw::Effect;
    const std::vector<Setting> settings = {
        {"off", {}, false},
        {"all",
         {E::Antialiasing, E::AmbientOcclusion, E::DepthOfField, E::MotionBlur, E::Bloom, E::ColorGrading,
          E::Vignette},
         true},
        {"aa", {E::Antialiasing}, false},
        {"ao", {E::AmbientOcclusion}, false},
        {"dof", {E::DepthOfField}, false},
        {"motionblur", {E::MotionBlur}, false},
        {"bloom", {E::Bloom}, false},
        {"grading", {E::ColorGrading}, false},
        {"vignette", {E::Vignette}, false},
    };
    auto apply = [&](const Setting& s) {
        fx->turnOffAll();
        fx->yo = 0;
        fx->yo_2 = 0;
        if (s.lookAndFlare) {
            fx->CC();            // look 1
            fx->switchFlares();  // flare 1
        }
        for (E e : s.effects) profile.setEnabled(e, true);
    };
    // VANTREL_FX_ONLY=off,all,...: measure only these settings (a quicker A/B of one change).
    auto measured = [&](const Setting& s) {
        const char* only = std::getenv("VANTREL_FX_ONLY");
        if (!only) return true;
        const std::string list = std::string(",") + only + ",";
        return list.find(std::string(",") + s.name + ",") != std::string::npos;
    };
    for (int i = 0; i < 20; ++i) view.frame();  // shaders, uploads, framing
    std::vector<std::vector<double>> runs(settings.size()), cpu(settings.size());
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round)
            for (size_t k = 0; k < settings.size(); ++k) {
                if (!measured(settings[k])) continue;
                apply(settings[k]);
                for (int i = 0; i < 3; ++i) view.frame();  // targets made, lookup table baked
                double ms = 0;
                runs[k].push_back(view.fps(&ms));
                cpu[k].push_back(ms);
            }
    }
    // The all-on frame as a PPM, and beside it each effect alone (NAME-aa.ppm, ...), to compare a
    // change of the stack against the picture before it.
    if (const char* shot = std::getenv("VANTREL_FX_FRAME")) {
        std::string stem = shot;
        if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".ppm") == 0) stem.resize(stem.size() - 4);
        for (size_t k = 1; k < settings.size(); ++k) {
            apply(settings[k]);
            for (int i = 0; i < 3; ++i) view.frame();
            std::vector<std::uint8_t> rgba;
            int w = 0, h = 0;
            if (!view.renderer->readScreenPixels(rgba, w, h)) continue;
            const std::string path = k == 1 ? std::string(shot) : stem + "-" + settings[k].name + ".ppm";
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fprintf(f, "P6\n%d %d\n255\n", w, h);
                for (size_t i = 0; i < rgba.size(); i += 4) std::fwrite(&rgba[i], 1, 3, f);
                std::fclose(f);
            }
        }
    }
    fx->turnOffAll();
    const char* threads = std::getenv("LP_NUM_THREADS");
    const bool two = threads && std::string(threads) == "2";
    const std::string suffix = two ? "_2threads" : "_default";
    const double off = median(runs[0]), all = median(runs[1]);
    if (!runs[0].empty() && !runs[1].empty())
        state.counters["fx_all_vs_off" + suffix + "|ratio"] = all / std::max(off, 1e-9);
    if (!two) return;
    for (size_t k = 0; k < settings.size(); ++k)
        if (!runs[k].empty()) {
            state.counters[std::string("fx_fps_") + settings[k].name + suffix + "|fps"] = median(runs[k]);
            state.counters[std::string("fx_cpu_") + settings[k].name + suffix + "|ms"] = median(cpu[k]);
        }
}
BENCHMARK(BM_EffectsFrames)->Iterations(1)->Unit(benchmark::kSecond);

void BM_FocusUpdate(benchmark::State& state) {
    EditorView view(fw::RunMode::Headless);
    vantrel::EffectsController* fx = view.fx();
    fw::Scene* scene = view.engine->scene();
    auto* ui = scene ? scene->find("UIHandler")->getComponent<vantrel::UIHandler>() : nullptr;
    if (!fx || !ui || !ui->freeToggle) {
        state.SkipWithError("no editor scene");
        return;
    }
    ui->freeToggle->setIsOn(true);  // free-move mode: the character's colliders are on
    view.engine->step(kFrame);
    fx->profile->setEnabled(fw::Effect::DepthOfField, true);
    fw::Object* character = scene->find("Tilbo");
    if (!character || fx->focusRayDistance(fx->camera_2) >= vantrel::EffectsController::kFocusRayLength) {
        state.SkipWithError("the free-move camera does not look at the character");
        return;
    }
    const fw::vec3 at = character->transform().position();
    constexpr int kCalls = 10000;
    double seconds = 0;
    long allocations = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            // A new pose: the body's colliders move, so the ray's collision world resyncs.
            character->transform().setPosition(at + fw::vec3(0.001f * float(i % 7), 0, 0));
            counting_allocator::allocations = 0;
            counting_allocator::counting = true;
            auto t0 = std::chrono::steady_clock::now();
            fx->update();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            counting_allocator::counting = false;
            allocations += counting_allocator::allocations;
        }
    }
    state.counters["focus_update_us|us"] = seconds / kCalls * 1e6;
    state.counters["focus_allocs|allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_FocusUpdate)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
