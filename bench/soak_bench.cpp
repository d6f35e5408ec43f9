// The editor used for a long while: the real "All" scene drawn offscreen by the app's renderer,
// with a full animation (body, face and camera keys on every curve) loaded from the library and
// a voice take laid under it, played in a loop in fixed 1/60 s steps as fast as frames render.
// Every five seconds playback stops, one panel opens through its own button and closes again,
// and playback starts again: each of the ten panels at least once a minute. Once a minute the
// animation is saved over its file and loaded back through the library's rows and dialogs. Each
// simulated minute is the same 3600 frames.
//
// What must not grow after the first minute (everything has been opened, saved and loaded by
// then): the peak resident memory (within 5%), the heap in use, the open files, the live GL
// objects and textures.
// VANTREL_SOAK_MINUTES sets the simulated minutes (default 10); bench/soak.sh runs it.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <epoxy/gl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/animation/animation_controller.h"
#include "app/animation/animation_file.h"
#include "bench/full_rig.h"
#include "content/scenes/editor_scene.h"
#include "framework/anim/curve.h"
#include "framework/audio/audio_clip.h"
#include "framework/audio/audio_source.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/gui.h"
#include "framework/gui/rect_transform.h"
#include "framework/media/wav.h"
#include "framework/render/gl_objects.h"
#include "framework/render/renderer.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

namespace {

using namespace vantrel;

constexpr int kMinuteFrames = 3600;
constexpr int kCycleFrames = 300;  // one panel opened and closed, or one save and load
constexpr int kCyclesPerMinute = kMinuteFrames / kCycleFrames;

int soakMinutes() {
    const char* v = std::getenv("VANTREL_SOAK_MINUTES");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 10;
}

struct Usage {
    double rssMb = 0, peakMb = 0, heapKb = 0;
    long openFiles = 0;
    fw::gl::LiveObjects gl;
};

double statusMb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.compare(0, k.size(), k) == 0) return std::atof(line.c_str() + k.size()) / 1024.0;
    return 0;
}

long openFiles() {
    long n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
        ::closedir(d);
        --n;  // the listing's own
    }
    return n;
}

Usage usageNow() {
    // The driver's threads hold the work of frames in flight on the heap: done first, so the heap
    // is read at rest.
    glFinish();
    return {statusMb("VmRSS"), statusMb("VmHWM"), static_cast<double>(mallinfo2().uordblks) / 1024.0,
            openFiles(), fw::gl::liveObjects()};
}

// Shown: active, and neither it nor a parent scaled to nothing.
bool shown(const fw::Object* o) {
    if (!o || !o->activeInHierarchy()) return false;
    for (const fw::Transform* t = &o->transform(); t; t = t->parent())
        if (t->localScale().x == 0 || t->localScale().y == 0) return false;
    return true;
}
bool fullyOpen(const fw::Object* panel) {
    return panel && panel->activeInHierarchy() && panel->transform().localScale() == fw::vec3(1);
}

class Soak {
  public:
    explicit Soak(const std::string& dir) {
        fw::discardLog();
        fw::EngineOptions o;
        o.mode = fw::RunMode::Offscreen;
        o.width = 1280;
        o.height = 720;
        runner_ = std::make_unique<fw::HeadlessRunner>(o, dir);
        renderer_ = &fw::installRenderer(runner_->engine());
        runner_->engine().prefs().setString("loadChar", "Tilbo");
        runner_->engine().prefs().setString("firstTime", "yes");  // a returning user: no tutorial
        runner_->registerScene(scenes::kEditorSceneName,
                               [this](fw::Scene& s) { built_ = scenes::buildEditorScene(s); });
        runner_->load(scenes::kEditorSceneName);
        step(30);  // shaders, meshes, the framing
        const scenes::EditorUI& ui = built_.ui;
        panels_ = {{"info", ui.infoPanel, ui.infoButton},
                   {"save/load", ui.saveLoadPanel, ui.saveLoadButton},
                   {"camera", ui.cameraPanel, ui.cameraButton},
                   {"keys", ui.keys.panel, ui.keyframesButton},
                   {"microphone", ui.micPanel, ui.micButton},
                   {"delay", ui.delayPanel, ui.delayButton},
                   {"effects", ui.effectsPanel, ui.effectsButton},
                   {"video", ui.videoPanel, ui.videoButton},
                   {"face", ui.facePanel, ui.faceButton},
                   {"menu", ui.menuPanel, ui.menuButton}};
    }
    bool ready() const { return renderer_->hasDevice() && runner_->scene(); }
    const std::string& error() const { return error_; }
    long frames() const { return frames_; }
    size_t panelCount() const { return panels_.size(); }

    // The take laid under the timeline from the microphone panel's first row, and the animation
    // loaded from the library's first row.
    bool prepare() {
        Panel& mic = panels_[4];
        if (!open(mic)) return false;
        if (!built_.ui.recordingsListItems.empty()) click(*built_.ui.recordingsListItems[0], 30);
        auto* track = built_.animationController->getComponent<fw::AudioSource>();
        if (!track || !track->clip()) return fail("the take was not laid under the timeline");
        if (!close(mic)) return false;
        if (!openSaveLoad() || !answerRow("Load", "Load Animation?", "Load")) return false;
        if (!closeSaveLoad()) return false;
        if (anim().openFile().empty()) return fail("the animation was not loaded");
        return play();
    }

    // One minute: a panel opened and closed every five seconds, one save and load.
    bool minute() {
        next_ = 0;  // every minute the same panels in the same order
        for (int c = 0; c < kCyclesPerMinute; ++c) {
            const long end = frames_ + kCycleFrames;
            if (!stop()) return false;
            if (c == kCyclesPerMinute / 2) {
                if (!openSaveLoad() || !answerRow("Save", "Are you sure?", "Yes") ||
                    !answerRow("Load", "Load Animation?", "Load") || !closeSaveLoad())
                    return false;
            } else {
                Panel& p = panels_[next_++ % panels_.size()];
                if (!open(p)) return false;
                step(30);
                if (!close(p)) return false;
            }
            if (!play()) return false;
            if (frames_ > end) return fail("a cycle took more than its five seconds");
            step(static_cast<int>(end - frames_));
        }
        return true;
    }

  private:
    struct Panel {
        const char* name;
        fw::Object* panel;
        fw::Button* button;
    };

    AnimationController& anim() { return *built_.animationController->getComponent<AnimationController>(); }
    bool fail(const std::string& why) {
        error_ = why;
        return false;
    }

    void step(int n = 1) {
        runner_->step(n);
        frames_ += n;
    }
    void click(fw::Object& o, int settle) {
        fw::gui::system().layoutAll();
        fw::vec2 at = fw::gui::screenPointOf(*o.getComponent<fw::RectTransform>());
        fw::Input& in = runner_->input();
        in.injectMouseMove(at);
        in.injectMouseButton(fw::kLeftButton, true);
        step();
        in.injectMouseButton(fw::kLeftButton, false);
        step(settle);
    }
    // More's row of buttons comes in when a button is in it.
    bool press(fw::Button* b, const char* what) {
        if (!b) return fail(std::string("no button for ") + what);
        if (!shown(&b->object())) {
            click(built_.ui.moreButton->object(), 30);
            moreOpened_ = true;
        }
        if (!shown(&b->object()) || !b->interactable()) return fail(std::string("cannot press ") + what);
        click(b->object(), 45);
        return true;
    }
    void foldMore() {
        if (moreOpened_) click(built_.ui.moreButton->object(), 30);
        moreOpened_ = false;
    }
    bool open(Panel& p) {
        if (!press(p.button, p.name)) return false;
        if (!fullyOpen(p.panel)) return fail(std::string("the ") + p.name + " panel did not open");
        return true;
    }
    bool close(Panel& p) {
        if (!press(p.button, p.name)) return false;
        if (shown(p.panel) && p.panel->transform().localScale() != fw::vec3(0))
            return fail(std::string("the ") + p.name + " panel did not close");
        foldMore();
        return true;
    }
    bool openSaveLoad() { return open(panels_[1]); }
    bool closeSaveLoad() { return close(panels_[1]); }
    // The first row's question, then the answer to the follow-up dialog.
    bool answerRow(const char* choice, const char* followUp, const char* answer) {
        if (built_.ui.animationRows.empty() || !built_.ui.animationRows[0]->activeInHierarchy())
            return fail("the library lists no animation");
        click(*built_.ui.animationRows[0], 5);
        fw::Dialog* d = fw::dialogs().top();
        if (!d || d->title() != "Save or Load" || !d->press(choice)) return fail("no Save or Load question");
        step(5);
        d = fw::dialogs().top();
        if (!d || d->title() != followUp || !d->press(answer)) return fail(std::string("no ") + followUp);
        step(30);
        return !fw::dialogs().top() || fail("a dialog stayed: " + fw::dialogs().top()->title());
    }
    bool play() {
        if (!anim().isPlayed) return true;
        click(built_.ui.playButton->object(), 10);
        return !anim().isPlayed || fail("playback did not start");
    }
    bool stop() {
        if (anim().isPlayed) return true;
        click(built_.ui.playButton->object(), 10);
        return anim().isPlayed || fail("playback did not stop");
    }

    std::unique_ptr<fw::HeadlessRunner> runner_;
    fw::Renderer* renderer_ = nullptr;
    scenes::EditorScene built_;
    std::vector<Panel> panels_;
    size_t next_ = 0;
    bool moreOpened_ = false;
    long frames_ = 0;
    std::string error_;
};

void BM_Soak(benchmark::State& state) {
    const int minutes = soakMinutes();
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("vantrel_soak_" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(dir);
    fw::files::makeDirectories(dir);
    fw::files::writeAtomic(fw::files::join(dir, "soak.vtm"),
                           vantrel::bench::fullAnimationText(4, 0.2f, 0.02f));
    {
        auto take = fw::AudioClip::create("take", 441000, 1, 44100);  // ten seconds of a tone
        for (size_t k = 0; k < take->sampleCount(); ++k)
            take->setSample(k, 0.4f * std::sin(static_cast<float>(k) * 0.05f));
        fw::wav::write(fw::files::join(dir, "take.wav"), *take);
    }
    Usage first, last;
    double seconds = 0;
    long frames = 0;
    for (auto _ : state) {
        Soak soak(dir);
        if (!soak.ready()) {
            state.SkipWithError("no offscreen GL device or no editor scene");
            break;
        }
        auto t0 = std::chrono::steady_clock::now();
        bool ok = soak.prepare();
        for (int m = 1; ok && m <= minutes; ++m) {
            ok = soak.minute();
            Usage u = usageNow();
            if (m == 1) first = u;
            last = u;
            std::fprintf(stderr,
                         "soak minute %d: rss %.1f MB, peak %.1f MB, heap %.0f KB, open files %ld, GL "
                         "objects %ld (textures %ld, buffers %ld, framebuffers %ld, programs %ld)\n",
                         m, u.rssMb, u.peakMb, u.heapKb, u.openFiles, u.gl.total(), u.gl.textures,
                         u.gl.buffers, u.gl.framebuffers, u.gl.programs);
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        frames = soak.frames();
        if (!ok) {
            state.SkipWithError(("the soak stopped: " + soak.error()).c_str());
            break;
        }
        // Nothing counted would read as nothing grown.
        if (first.gl.total() == 0 || first.gl.textures == 0) {
            state.SkipWithError("the live GL objects were not counted");
            break;
        }
    }
    std::filesystem::remove_all(dir);
    if (state.error_occurred()) return;
    state.counters["soak_minutes|min"] = minutes;
    state.counters["soak_rss_growth_pct|%"] = 100.0 * (last.peakMb - first.peakMb) / first.peakMb;
    state.counters["soak_peak_rss_mb|MB"] = last.peakMb;
    // What is allocated and not freed: a slow leak shows here before it moves the peak.
    state.counters["soak_heap_growth_kb|KB"] = last.heapKb - first.heapKb;
    state.counters["soak_gl_objects_growth|objects"] =
        static_cast<double>(last.gl.total() - first.gl.total());
    state.counters["soak_textures_growth|textures"] =
        static_cast<double>(last.gl.textures - first.gl.textures);
    state.counters["soak_open_files_growth|files"] = static_cast<double>(last.openFiles - first.openFiles);
    state.counters["soak_fps|fps"] = static_cast<double>(frames) / std::max(seconds, 1e-9);
}
BENCHMARK(BM_Soak)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
