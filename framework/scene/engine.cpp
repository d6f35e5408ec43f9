/*
 * Drives the frame cycle around one shared context. step() advances the clock, then runs hooks,
 * scene updates and scheduled work in a fixed order, and frameChanged() decides whether the Render
 * and Present phases are worth running. run() repeats step() in real time and paces it with the
 * event waiter or a sleep. Hooks and redraw checks take their ids from one counter, but each kind
 * is removed through its own method.
 */
#include "framework/scene/engine.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/core/paths.h"
#include "framework/scene/scene.h"

namespace fw {
namespace {
Engine* gCurrent = nullptr;
}

Engine::Engine(EngineOptions options) : options_(std::move(options)), scenes_(*this) {
    previous_ = gCurrent;
    gCurrent = this;
    std::string prefsPath = options_.preferencesPath;
    if (prefsPath.empty()) prefsPath = files::join(paths::persistentDataPath(), "preferences.txt");
    prefs_ = std::make_unique<Preferences>(prefsPath);
    platform_.setKind(options_.platform);
    platform_.setScreenSize(options_.width, options_.height);
    // A platform other than Desktop gets touch mode even when touchInput is false.
    input_.setTouchMode(options_.touchInput || options_.platform != PlatformKind::Desktop);
}

Engine::~Engine() {
    scenes_.unload();
    hooks_.clear();
    // Services go in reverse order of provision: later ones may use earlier ones.
    while (!services_.empty()) services_.pop_back();
    // gCurrent still points here during the teardown above, so destructors that run there can call
    // Engine::current().
    if (gCurrent == this) gCurrent = previous_;
}

// Aborts when there is no engine, since a reference cannot be null; a caller that is unsure asks
// exists() first.
Engine& Engine::current() {
    if (!gCurrent) {
        logError("no engine");
        std::abort();
    }
    return *gCurrent;
}

bool Engine::exists() {
    return gCurrent != nullptr;
}

int Engine::addHook(Phase phase, std::function<void()> hook, int order) {
    int id = nextHookId_++;
    hooks_.push_back({id, phase, order, std::move(hook)});
    // The sort is stable, so hooks with equal phase and order run in the order they were added.
    std::stable_sort(hooks_.begin(), hooks_.end(), [](const Hook& a, const Hook& b) {
        return a.phase != b.phase ? a.phase < b.phase : a.order < b.order;
    });
    return id;
}

void Engine::removeHook(int id) {
    std::erase_if(hooks_, [id](const Hook& h) { return h.id == id; });
}

int Engine::addRedrawCheck(std::function<bool()> check) {
    int id = nextHookId_++;
    redrawChecks_.emplace_back(id, std::move(check));
    return id;
}

void Engine::removeRedrawCheck(int id) {
    std::erase_if(redrawChecks_, [id](const auto& c) { return c.first == id; });
}

bool Engine::frameChanged() {
    bool changed = redrawRequested_ || input_.active() || scheduler_.pendingCount() > 0;
    // Cleared after it was read and before the checks run, so a request made by a check or by a
    // Render hook counts for the next frame.
    redrawRequested_ = false;
    const Scene* s = scene();
    std::uint64_t count = s ? s->changeCount() : 0;
    // Two scenes can have the same change count, so the pointer is compared as well.
    if (s != lastScene_ || count != lastChangeCount_) changed = true;
    lastScene_ = s;
    lastChangeCount_ = count;
    if (platform_.screenWidth() != lastWidth_ || platform_.screenHeight() != lastHeight_) changed = true;
    lastWidth_ = platform_.screenWidth();
    lastHeight_ = platform_.screenHeight();
    // Every check runs, so each keeps its picture of the state current. By index, not on a
    // copy: the checks keep that picture in their own state.
    for (std::size_t i = 0; i < redrawChecks_.size(); ++i)
        if (redrawChecks_[i].second()) changed = true;
    return changed;
}

void Engine::runHooks(Phase phase) {
    // Copy: a hook may add or remove hooks.
    std::vector<std::function<void()>> run;
    for (const Hook& h : hooks_)
        if (h.phase == phase) run.push_back(h.fn);
    // Since the list is a copy, a hook removed by an earlier one in this phase still runs this
    // time, and an added one waits for the next run of its phase.
    for (auto& f : run) f();
}

void Engine::step(float dt) {
    inFrame_ = true;
    clock_.unscaledDeltaTime = dt;
    clock_.unscaledTime += dt;
    // With timeScale 0.5 and a dt of 0.02, time grows by 0.01 while unscaledTime grows by 0.02.
    clock_.deltaTime = dt * clock_.timeScale;
    clock_.time += clock_.deltaTime;
    clock_.frameCount += 1;

    runHooks(Phase::BeginFrame);
    input_.beginFrame();
    runHooks(Phase::PointerEvents);
    if (Scene* s = scene()) {
        s->runStarts();
        s->runUpdates();
    }
    scheduler_.run(clock_.time, clock_.frameCount);
    runHooks(Phase::Animate);
    runHooks(Phase::Pose);
    if (Scene* s = scene()) s->runLateUpdates();
    bool changed = frameChanged();  // always: the checks follow the state frame by frame
    // A change resets the count to 0. The next 29 quiet frames are still drawn, and the 30th
    // reaches kSettleFrames and is skipped. The cap keeps the counter from growing without end.
    quietFrames_ = changed ? 0 : std::min(quietFrames_ + 1, kSettleFrames);
    lastFrameDrawn_ = !drawOnlyChanges_ || quietFrames_ < kSettleFrames;
    if (lastFrameDrawn_) {
        runHooks(Phase::Render);
        runHooks(Phase::Present);
    }
    runHooks(Phase::EndFrame);
    if (Scene* s = scene()) s->flushDestroyed();
    // Cleared before endOfFrame(), so code that runs there sees inFrame() as false.
    inFrame_ = false;
    scenes_.endOfFrame();
}

void Engine::run() {
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    // Overrides whatever was set before run() was called.
    setDrawOnlyChanges(true);
    while (!quitRequested_) {
        auto now = clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        dt = std::clamp(dt, 0.0f, 0.1f);  // a stall (debugger, window drag) is not a time jump
        step(dt);
        int fps = platform_.targetFrameRate > 0 ? platform_.targetFrameRate : 60;
        // The deadline counts from the start of the frame, so the work is part of it: at 60 fps a
        // step of 5 ms leaves about 11.7 ms. A step that overruns it gets no wait.
        auto frameEnd =
            now + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / fps));
        auto left = frameEnd - clock::now();
        if (!lastFrameDrawn_ && waiter_) {
            // Nothing is being drawn: an event ends the wait at once, so the answer to input
            // is not a frame late.
            if (left > clock::duration::zero()) waiter_(std::chrono::duration<double>(left).count());
        } else if (left > std::chrono::milliseconds(1)) {
            // sleep_for may return late but not early, so it is asked for 1 ms less than what is
            // left.
            std::this_thread::sleep_for(left - std::chrono::milliseconds(1));
        }
    }
}

}  // namespace fw
