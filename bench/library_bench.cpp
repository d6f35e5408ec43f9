// The animation library of the real editor scene, full: twenty files of 137 curves with 600 keys
// each (about 2 MB apiece) in the data directory, listed into the twenty rows with their names,
// characters and times, the files warm in the page cache as after the first listing.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/animation/animation_controller.h"
#include "app/animation/animation_file.h"
#include "app/ui/ui_handler.h"
#include "bench/full_rig.h"
#include "content/scenes/editor_scene.h"
#include "framework/anim/curve.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/gui.h"
#include "framework/render/renderer.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

namespace {

using namespace vantrel;
using Clock = std::chrono::steady_clock;

void BM_AnimationList(benchmark::State& state) {
    fw::discardLog();
    std::string dir =
        (std::filesystem::temp_directory_path() / ("vantrel_library_bench_" + std::to_string(::getpid())))
            .string();
    std::filesystem::remove_all(dir);
    fw::files::makeDirectories(dir);
    const std::string text = vantrel::bench::fullAnimationText(1, 0.731f, 0.01f);
    for (int i = 0; i < 20; ++i)
        fw::files::writeAtomic(fw::files::join(dir, "animation " + std::to_string(i + 1) + ".vtm"), text);
    {
        fw::HeadlessRunner runner({}, dir);
        runner.engine().prefs().setString("loadChar", "Tilbo");
        runner.engine().prefs().setString("firstTime", "yes");
        scenes::EditorScene built;
        runner.registerScene("All", [&](fw::Scene& s) { built = scenes::buildEditorScene(s); });
        runner.load("All");
        runner.step(2);  // the first frame lists the files once: the cache is warm
        UIHandler& shell = *built.uiHandler->getComponent<UIHandler>();
        double total = 0;
        long n = 0;
        for (auto _ : state) {
            auto t0 = Clock::now();
            shell.createAnimationList();
            total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            ++n;
        }
        int shown = 0;
        for (fw::Object* row : built.ui.animationRows) shown += row->activeSelf();
        if (shown != 20 || built.ui.animationRowStats[19]->text != "Character: Tilbo")
            state.SkipWithError("the rows were not filled");
        state.counters["anim_list_ms|ms"] = total / static_cast<double>(std::max(n, 1L));
        state.counters["file_bytes"] = static_cast<double>(text.size());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AnimationList)->Iterations(200);

// The twenty full files in a fresh data directory, and an editor opened on them (headless, or
// drawn offscreen by the app's renderer).
struct FullLibrary {
    std::string dir;
    std::unique_ptr<fw::HeadlessRunner> runner;
    scenes::EditorScene built;
    fw::Renderer* renderer = nullptr;
    explicit FullLibrary(fw::EngineOptions options = {}) {
        fw::discardLog();
        dir = (std::filesystem::temp_directory_path() / ("vantrel_shell_bench_" + std::to_string(::getpid())))
                  .string();
        std::filesystem::remove_all(dir);
        fw::files::makeDirectories(dir);
        const std::string text = vantrel::bench::fullAnimationText(1, 0.731f, 0.01f);
        for (int i = 0; i < 20; ++i)
            fw::files::writeAtomic(fw::files::join(dir, "animation " + std::to_string(i + 1) + ".vtm"), text);
        runner = std::make_unique<fw::HeadlessRunner>(options, dir);
        if (options.mode == fw::RunMode::Offscreen) renderer = &fw::installRenderer(runner->engine());
        runner->engine().prefs().setString("loadChar", "Tilbo");
        runner->engine().prefs().setString("firstTime", "yes");
        runner->registerScene("All", [this](fw::Scene& s) { built = scenes::buildEditorScene(s); });
        runner->load("All");
        runner->step(2);
    }
    ~FullLibrary() {
        runner.reset();
        std::filesystem::remove_all(dir);
    }
    UIHandler& shell() { return *built.uiHandler->getComponent<UIHandler>(); }
    fw::vec2 centreOf(const char* name) {
        fw::gui::system().layoutAll();
        return fw::gui::screenPointOf(*runner->scene()->find(name)->getComponent<fw::RectTransform>());
    }
    void click(const char* name) {
        fw::Input& in = runner->input();
        in.injectMouseMove(centreOf(name));
        in.injectMouseButton(fw::kLeftButton, true);
        runner->step();
        in.injectMouseButton(fw::kLeftButton, false);
        runner->step();
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The headless frame in which the Save/load button's click opens the panel (it reads no file).
void BM_SaveLoadOpen(benchmark::State& state) {
    FullLibrary lib;
    fw::Input& in = lib.runner->input();
    lib.shell().More();
    lib.runner->step(30);
    const fw::vec2 at = lib.centreOf("SaveLoad");
    std::vector<double> frames;
    for (auto _ : state) {
        in.injectMouseMove(at);
        in.injectMouseButton(fw::kLeftButton, true);
        lib.runner->step();
        in.injectMouseButton(fw::kLeftButton, false);
        auto t0 = Clock::now();
        lib.runner->step();
        frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!lib.shell().saveLoadPanelOpened) state.SkipWithError("the press did not open the panel");
        lib.runner->step(30);
        lib.shell().saveLoadFunction();
        lib.runner->step(30);
    }
    state.counters["saveload_open_ms|ms"] = median(frames);
}
BENCHMARK(BM_SaveLoadOpen)->Iterations(20);

// From the "Reset" answer with saved work to the end of the rebuilt editor's first frame.
void BM_ResetReload(benchmark::State& state) {
    FullLibrary lib;
    std::vector<double> times;
    for (auto _ : state) {
        auto* anim = lib.built.animationController->getComponent<AnimationController>();
        anim->saveActualAnim(fw::files::join(lib.dir, "saved.vtm"));
        UIHandler& shell = lib.shell();
        shell.ResetCharacter();
        fw::Dialog* dialog = fw::dialogs().top();
        if (!shell.savedScene || !dialog) {
            state.SkipWithError("no saved work or no Reset dialog");
            break;
        }
        fw::Object* before = lib.built.uiHandler;
        auto t0 = Clock::now();
        dialog->press("Reset");
        lib.runner->step();  // the reload happens at the end of this frame
        lib.runner->step();  // the rebuilt editor's first frame
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (lib.built.uiHandler == before) state.SkipWithError("the editor was not rebuilt");
        fw::files::remove(fw::files::join(lib.dir, "saved.vtm"));
    }
    state.counters["reset_reload_ms|ms"] = median(times);
}
BENCHMARK(BM_ResetReload)->Iterations(10)->Unit(benchmark::kMillisecond);

// The editor at 1280x720 offscreen with the save/load panel open on its twenty rows, opened by
// clicks on More and Save, and nothing moving: every frame is drawn in full and ends with a fence
// wait, as a window's swap waits for the frame. Three runs; the median is the figure. llvmpipe
// reads its thread count when EGL starts: bench/saveload_fps.sh runs this in a process of its own
// with LP_NUM_THREADS=2.
void BM_SaveLoadPanelFrames(benchmark::State& state) {
    fw::EngineOptions options;
    options.mode = fw::RunMode::Offscreen;
    options.width = 1280;
    options.height = 720;
    FullLibrary lib(options);
    if (!lib.renderer || !lib.renderer->hasDevice()) {
        state.SkipWithError("no offscreen GL device");
        return;
    }
    lib.runner->step(30);  // shaders, meshes, the framing
    lib.click("More");
    lib.runner->step(30);
    lib.click("SaveLoad");
    lib.runner->step(60);
    int rows = 0;
    for (fw::Object* row : lib.built.ui.animationRows) rows += row->activeInHierarchy();
    if (lib.built.ui.saveLoadPanel->transform().localScale() != fw::vec3(1) || rows != 20) {
        state.SkipWithError("the save/load panel is not open on twenty rows");
        return;
    }
    auto frame = [&] {
        lib.runner->step();
        GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(60) * 1000000000);
        glDeleteSync(fence);
    };
    constexpr int kFrames = 120;
    std::vector<double> fps;
    int drawn = 0;
    for (auto _ : state) {
        for (int run = 0; run < 3; ++run) {
            auto t0 = Clock::now();
            for (int i = 0; i < kFrames; ++i) {
                frame();
                drawn += lib.renderer->stats().drawCalls > 0;
            }
            fps.push_back(kFrames / std::chrono::duration<double>(Clock::now() - t0).count());
        }
    }
    if (drawn != 3 * kFrames) {
        state.SkipWithError("a frame was not drawn");
        return;
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    const bool two = threads && std::string(threads) == "2";
    state.counters[std::string("saveload_fps_") + (two ? "2threads" : "default") + "|fps"] = median(fps);
}
BENCHMARK(BM_SaveLoadPanelFrames)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
