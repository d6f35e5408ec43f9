// The editor as a user has it: the real "All" scene from the scene builder, drawn offscreen by
// the app's renderer, frames per second while a controller is dragged and while nothing moves.
//
// Drag: the left hand's controller is pressed through injected pointer input and pulled round a
// circle, so IK, skinning and the shadow map are redone every frame. Still: nobody touches it.
// Plain: the same drag, but only the main camera's visible geometry in one pass at full scale (no
// shadows, outlines, glow, controller or globe cameras, UI, and not the reduced view, which is a
// pass and a stretch): what the editor's extra work is measured against. Every frame ends with a
// fence wait, as a window's swap waits for the frame.
//
// Besides frames per second, the CPU milliseconds a dragging (and a plain) frame takes, over all
// threads: a figure that load on the machine moves far less than wall time.
//
// Each mode runs several times in turn (drag, still, plain, drag, ...) and its median is the
// figure, so a burst of load on the machine touches every mode alike. llvmpipe reads its thread
// count when EGL starts: bench/editor_fps.sh runs the landscape figures with LP_NUM_THREADS=2 in a
// process of their own and the portrait one with the default.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/scenes/editor_scene.h"
#include "framework/core/log.h"
#include "framework/gui/canvas.h"
#include "framework/render/camera.h"
#include "framework/render/light.h"
#include "framework/render/material.h"
#include "framework/render/mesh_renderer.h"
#include "framework/render/renderer.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kCircleRadius = 50.0f;  // pixels

// VANTREL_EDITOR_PROFILE_FRAMES=N: one drag of N frames round half a circle and nothing else,
// for counting instructions under a profiler (Editor::dragFrame holds those frames and the N
// that bring the hand back).
int profileFrames() {
    const char* v = std::getenv("VANTREL_EDITOR_PROFILE_FRAMES");
    return v ? std::max(1, std::atoi(v)) : 0;
}
const int kFramesPerRun = profileFrames() ? profileFrames() : 60;
const int kRuns = profileFrames() ? 1 : 5;
const float kCircleFrames = profileFrames() ? 2.0f * float(profileFrames()) : 90.0f;  // frames per turn

void endFrame() {
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(60) * 1000000000);
    glDeleteSync(fence);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

class Editor {
  public:
    Editor(int w, int h) {
        fw::discardLog();
        fw::EngineOptions o;
        o.mode = fw::RunMode::Offscreen;
        o.width = w;
        o.height = h;
        engine_ = std::make_unique<fw::Engine>(o);
        renderer_ = &fw::installRenderer(*engine_);
        vantrel::scenes::registerScenes(*engine_);
        engine_->prefs().setString("loadChar", "Tilbo");
        engine_->prefs().setString("firstTime", "yes");  // a returning user: no first-launch tutorial
        engine_->scenes().load(vantrel::scenes::kEditorSceneName);
    }
    bool ready() const { return renderer_->hasDevice() && engine_->scene(); }
    fw::Engine& engine() { return *engine_; }
    fw::Object* hand() const { return engine_->scene()->find("Left Hand"); }

    void frame() {
        engine_->step(kFrame);
        endFrame();
    }

    // Presses the hand's controller where the main camera sees it.
    bool press() {
        fw::Camera* cam = fw::Camera::main();
        fw::Object* h = hand();
        if (!cam || !h) return false;
        fw::vec3 p = cam->worldToScreenPoint(h->transform().position());
        if (p.z <= 0) return false;
        from_ = {p.x, p.y};
        turn_ = 0;
        engine_->input().injectMouseMove(from_);
        engine_->input().injectMouseButton(fw::kLeftButton, true);
        frame();
        return true;
    }
    // One frame further round the circle (it starts and ends at the pressed point). Not inlined,
    // so a profiler can count its frames alone.
    [[gnu::noinline]] void dragFrame() {
        float a = 2.0f * 3.14159265f * float(++turn_) / kCircleFrames;
        engine_->input().injectMouseMove(from_ + kCircleRadius * fw::vec2(std::cos(a) - 1.0f, std::sin(a)));
        frame();
    }
    void release() {
        engine_->input().injectMouseButton(fw::kLeftButton, false);
        frame();
    }

    // Only the main camera's geometry, in one pass; restorePlain() puts everything back.
    void makePlain() {
        fw::Scene& s = *engine_->scene();
        fw::Camera* main = fw::Camera::main();
        for (auto* c : s.findComponents<fw::Camera>())
            if (c != main) off_.push_back(c);
        for (auto* c : s.findComponents<fw::Canvas>()) off_.push_back(c);
        for (auto* c : off_) c->setEnabled(false);
        if (main) {
            mainGlow_ = main->glow;
            main->glow = false;
        }
        for (auto* l : s.findComponents<fw::Light>()) {
            shadows_.push_back({l, l->shadows});
            l->shadows = fw::ShadowType::None;
        }
        auto noOutline = [&](const std::shared_ptr<fw::Material>& m) {
            if (m && !outlines_.count(m.get())) {
                outlines_[m.get()] = m->outlineWidth;
                m->outlineWidth = 0.0f;
            }
        };
        for (auto* r : s.findComponents<fw::MeshRenderer>()) noOutline(r->material);
        for (auto* r : s.findComponents<fw::SkinnedMeshRenderer>()) noOutline(r->material);
        renderer_->setReducedViewAllowed(false);
    }
    void restorePlain() {
        for (auto* c : off_) c->setEnabled(true);
        off_.clear();
        if (fw::Camera* main = fw::Camera::main()) main->glow = mainGlow_;
        for (auto& [l, t] : shadows_) l->shadows = t;
        shadows_.clear();
        for (auto& [m, w] : outlines_) m->outlineWidth = w;
        outlines_.clear();
        renderer_->setReducedViewAllowed(true);
    }

  private:
    std::unique_ptr<fw::Engine> engine_;
    fw::Renderer* renderer_ = nullptr;
    fw::vec2 from_{0.0f};
    int turn_ = 0;
    std::vector<fw::Component*> off_;
    bool mainGlow_ = false;
    std::vector<std::pair<fw::Light*, fw::ShadowType>> shadows_;
    std::map<fw::Material*, float> outlines_;
};

// CPU seconds of the whole process (the main thread and the rasterizer's): the work a frame
// takes, which load on the machine changes far less than its wall time.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Runs `body`; its wall seconds, and its CPU seconds added to `cpu`.
double secondsOf(auto&& body, double* cpu = nullptr) {
    const double c0 = cpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    body();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (cpu) *cpu = cpuSeconds() - c0;
    return wall;
}

// Arguments: width, height, 1 to measure still and plain as well.
void BM_EditorFrames(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const bool all = state.range(2) == 1;
    Editor e(w, h);
    if (!e.ready()) {
        state.SkipWithError("no offscreen GL device or no editor scene");
        return;
    }
    // The first frames compile shaders, upload meshes and frame the character.
    for (int i = 0; i < 30; ++i) e.frame();

    std::vector<double> drag, still, plain, dragCpu, plainCpu;
    float moved = 0.0f;
    auto dragRun = [&](std::vector<double>& out, std::vector<double>& cpuMs) {
        if (!e.press()) return false;
        fw::vec3 start = e.hand()->transform().position();
        double cpu = 0.0;
        out.push_back(kFramesPerRun / secondsOf(
                                          [&] {
                                              for (int i = 0; i < kFramesPerRun; ++i) e.dragFrame();
                                          },
                                          &cpu));
        cpuMs.push_back(1000.0 * cpu / kFramesPerRun);
        moved = std::max(moved, glm::length(e.hand()->transform().position() - start));
        // Back to the start of the circle, then let go.
        for (int i = kFramesPerRun; i % int(kCircleFrames) != 0; ++i) e.dragFrame();
        e.release();
        return true;
    };
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            if (!dragRun(drag, dragCpu)) {
                state.SkipWithError("the left hand's controller is not on screen");
                return;
            }
            if (!all || profileFrames()) continue;
            for (int i = 0; i < 10; ++i) e.frame();  // whatever follows the release settles
            still.push_back(kFramesPerRun / secondsOf([&] {
                                for (int i = 0; i < kFramesPerRun; ++i) e.frame();
                            }));
            e.makePlain();
            dragRun(plain, plainCpu);
            e.restorePlain();
        }
    }
    if (moved < 1e-3f) {
        state.SkipWithError("the drag did not move the hand");
        return;
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    const bool two = threads && std::string(threads) == "2";
    const std::string suffix = h > w ? "_portrait" : two ? "_2threads" : "_default";
    state.counters["editor_drag_fps" + suffix + "|fps"] = median(drag);
    state.counters["editor_drag_cpu_ms" + suffix + "|ms"] = median(dragCpu);
    state.counters["hand_moved_m"] = moved;
    if (all) {
        state.counters["editor_still_fps" + suffix + "|fps"] = median(still);
        state.counters["editor_plain_fps" + suffix + "|fps"] = median(plain);
        state.counters["editor_plain_cpu_ms" + suffix + "|ms"] = median(plainCpu);
        // Medians of the same run, so the ratio is what the editor's extra work costs.
        state.counters[std::string("editor_vs_plain_ratio") + (two ? "" : suffix) + "|ratio"] =
            median(plain) / std::max(median(drag), 1e-9);
    }
}
BENCHMARK(BM_EditorFrames)
    ->Args({1280, 720, 1})
    ->Args({1080, 1920, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
