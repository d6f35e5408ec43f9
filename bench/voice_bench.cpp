// The recordings list and the slider's waveform of the real editor scene, offscreen (EGL, so the
// pictures are uploaded for real): ten ten-second 44100 Hz mono takes in the data directory,
// warm in the page cache after the first listing. Figures are medians of the repetitions.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/ui_handler.h"
#include "content/scenes/editor_scene.h"
#include "framework/audio/audio_clip.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/gui/graphic.h"
#include "framework/media/wav.h"
#include "framework/render/renderer.h"
#include "framework/render/texture.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

namespace {

using namespace vantrel;
using Clock = std::chrono::steady_clock;

// CPU time used so far by the calling thread alone, in milliseconds. Only the difference of two
// readings on the same thread means anything, and work handed to other threads is not in it.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Takes a copy, so the caller's samples keep their order. With an even count it returns the upper
// of the two middle values: for 40 samples that is index 20, the 21st smallest. No samples give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Owns the temporary data directory and the scene running on it. The scene builder captures this
// object's address and fills built, whose pointers lead into the running scene, so they are good
// only while runner lives.
struct TakeLibrary {
    std::string dir;
    std::unique_ptr<fw::HeadlessRunner> runner;
    fw::Renderer* renderer = nullptr;
    scenes::EditorScene built;
    TakeLibrary() {
        fw::discardLog();
        dir = (std::filesystem::temp_directory_path() / ("vantrel_voice_bench_" + std::to_string(::getpid())))
                  .string();
        // The name holds only the process id, so a directory left under a reused id is cleared
        // first. Extra takes in it would break the check for exactly ten rows.
        std::filesystem::remove_all(dir);
        fw::files::makeDirectories(dir);
        // Speech-like: a voiced tone whose loudness comes and goes.
        auto take = fw::AudioClip::create("take", 441000, 1, 44100);
        // 441000 samples at 44100 Hz make ten seconds. The loudness factor falls to zero about
        // every 1.37 s (pi / 2.3), and the peak stays within 0.6.
        for (size_t k = 0; k < take->sampleCount(); ++k) {
            float t = static_cast<float>(k) / 44100.0f;
            take->setSample(k, 0.6f * std::sin(2.0f * 3.14159f * 180.0f * t) * std::fabs(std::sin(2.3f * t)));
        }
        for (int i = 0; i < 10; ++i)
            fw::wav::write(fw::files::join(dir, "take " + std::to_string(i) + ".wav"), *take);
        fw::EngineOptions o;
        o.mode = fw::RunMode::Offscreen;
        runner = std::make_unique<fw::HeadlessRunner>(o, dir);
        renderer = &fw::installRenderer(runner->engine());
        runner->engine().prefs().setString("loadChar", "Tilbo");
        runner->engine().prefs().setString("firstTime", "yes");
        runner->registerScene("All", [this](fw::Scene& s) { built = scenes::buildEditorScene(s); });
        runner->load("All");
        runner->step(2);  // the first frame lists the takes once: the files are warm
    }
    ~TakeLibrary() {
        // The engine goes before the directory it works in is deleted.
        runner.reset();
        std::filesystem::remove_all(dir);
    }
    UIHandler& shell() { return *built.uiHandler->getComponent<UIHandler>(); }
};

void BM_RecordingList(benchmark::State& state) {
    TakeLibrary lib;
    if (!lib.renderer->hasDevice()) {
        // Returning here still runs the destructor of lib, which removes the takes.
        state.SkipWithError("no offscreen GL device");
        return;
    }
    std::vector<double> ms, cpu;
    fw::vec2 size(0);
    for (auto _ : state) {
        auto t0 = Clock::now();
        double c0 = threadCpuMs();
        lib.shell().createRecordingList();
        // The upload belongs to the timed part; rows without a picture are passed over.
        for (fw::RawImage* img : lib.built.ui.waveFormImages)
            if (img->texture) img->texture->glTexture();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        cpu.push_back(threadCpuMs() - c0);
        size = {lib.built.ui.waveFormImages[9]->texture->width(),
                lib.built.ui.waveFormImages[9]->texture->height()};
    }
    // Checked after the loop, so it costs no measured time and sees what the last repetition left.
    if (lib.shell().info.size() != 10 || lib.shell().waveForm.size() != 100)
        state.SkipWithError("the ten rows were not drawn");
    state.counters["reclist10_ms|ms"] = median(ms);
    // On a shared machine the wall time waits for other processes; the main thread's own time does not.
    state.counters["reclist10_cpu_ms|ms"] = median(cpu);
    state.counters["picture_w"] = size.x;
    state.counters["picture_h"] = size.y;
}
// The fixed count also keeps the library from calling the function again to find one, which would
// rebuild the takes and the scene.
BENCHMARK(BM_RecordingList)->Iterations(40);

void BM_SliderWaveForm(benchmark::State& state) {
    TakeLibrary lib;
    if (!lib.renderer->hasDevice()) {
        state.SkipWithError("no offscreen GL device");
        return;
    }
    std::vector<double> ms, cpu;
    for (auto _ : state) {
        auto t0 = Clock::now();
        double c0 = threadCpuMs();
        // The result goes out of scope after both clocks are read, so any release it does stays
        // out of the figures.
        auto picture = lib.shell().waveFormCreation(60, 0, 1200, 60);
        picture->glTexture();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        cpu.push_back(threadCpuMs() - c0);
    }
    if (lib.shell().waveForm.size() != 600) state.SkipWithError("not 600 bars");
    state.counters["waveform600_ms|ms"] = median(ms);
    state.counters["waveform600_cpu_ms|ms"] = median(cpu);
}
BENCHMARK(BM_SliderWaveForm)->Iterations(100);

}  // namespace
