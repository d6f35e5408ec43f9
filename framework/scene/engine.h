#pragma once
// The one engine context: clock, input, preferences, platform, scenes, scheduler, and the
// services other framework modules attach (renderer, audio, physics, UI, animation).
// It lives in scene/ because it needs only scenes and input: the modules above reach it and add
// their work as frame hooks and services, so it never includes them.
//
// One frame, step(dt):
//   1. BeginFrame hooks (window events are polled into input), input.beginFrame()
//   2. PointerEvents hooks (UI controls, then colliders)
//   3. start() of new components, then update() of every enabled component in creation order
//   4. due timed invocations and step routines
//   5. Animate hooks (animation players write their objects), then Pose hooks (IK)
//   6. lateUpdate() of every enabled component
//   7. Render hooks (cameras by depth, then screen UI, dialogs, indicator), Present hooks
//   8. EndFrame hooks, deferred destroys, a pending scene load
// Tests drive it with a fixed frame time; the windowed app measures real time.
//
// Drawing only changes (on in run(), off for step() callers unless asked): every frame runs
// steps 1-6 and 8 as always, so updates, timed invocations, routines and audio keep their time;
// steps 7 are skipped, and the screen keeps its last picture, once kSettleFrames frames in a
// row showed no change. A change is any input event or held pointer, button or key, any
// transform, active, enabled, create or destroy change in the scene (Scene::changeCount), a
// scene switch or screen resize, a timed invocation or routine pending, a requestRedraw(), or a
// redraw check saying so (modules watch the state they draw: materials, cameras, UI, ...). The
// settle frames cover what follows a change without being watched (a colour fade after a press).
// When unsure, a module asks for a redraw.
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "framework/core/clock.h"
#include "framework/core/platform.h"
#include "framework/core/prefs.h"
#include "framework/input/input.h"
#include "framework/scene/scene_manager.h"
#include "framework/scene/scheduler.h"

namespace fw {

class Scene;

enum class RunMode { Headless, Offscreen, Windowed };

enum class Phase { BeginFrame, PointerEvents, Animate, Pose, Render, Present, EndFrame };

struct EngineOptions {
    RunMode mode = RunMode::Headless;
    bool touchInput = false;
    PlatformKind platform = PlatformKind::Desktop;
    int width = 1280;
    int height = 720;
    // Where the preference file lives; empty: the persistent data directory.
    std::string preferencesPath;
};

class Engine {
  public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this process (the most recently created one that is alive).
    static Engine& current();
    static bool exists();

    const EngineOptions& options() const { return options_; }
    RunMode mode() const { return options_.mode; }
    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }
    Input& input() { return input_; }
    Preferences& prefs() { return *prefs_; }
    Platform& platform() { return platform_; }
    SceneManager& scenes() { return scenes_; }
    Scene* scene() const { return scenes_.current(); }
    Scheduler& scheduler() { return scheduler_; }

    // One frame of `dt` seconds (unscaled).
    void step(float dt);
    // The real-time loop until quit: frame time measured, paced to the target frame rate.
    void run();
    void quit() { quitRequested_ = true; }
    bool inFrame() const { return inFrame_; }
    bool quitRequested() const { return quitRequested_; }

    // --- drawing only what changed (see the top of this file) ---
    static constexpr int kSettleFrames = 30;
    void setDrawOnlyChanges(bool on) { drawOnlyChanges_ = on; }
    bool drawOnlyChanges() const { return drawOnlyChanges_; }
    // This frame (or, after its Render phase, the next one) is drawn.
    void requestRedraw() { redrawRequested_ = true; }
    // A check runs once a frame and says whether what it watches changed since its last call.
    int addRedrawCheck(std::function<bool()> check);
    void removeRedrawCheck(int id);
    // Whether the last step ran the Render and Present phases.
    bool lastFrameDrawn() const { return lastFrameDrawn_; }
    // How run() waits between frames: until an event arrives or `seconds` pass (a window
    // installs one; the default sleeps).
    void setEventWaiter(std::function<void(double seconds)> waiter) { waiter_ = std::move(waiter); }

    // Frame hooks of the framework's modules; within a phase lower `order` runs first.
    // Returns an id for removeHook.
    int addHook(Phase phase, std::function<void()> hook, int order = 0);
    void removeHook(int id);

    // Services: one instance per type, owned by the engine, destroyed in reverse order after
    // the scene is unloaded.
    template <class T>
    T* service() const {
        for (const auto& s : services_)
            if (s.type == typeid(T)) return static_cast<T*>(s.ptr.get());
        return nullptr;
    }
    template <class T>
    T& provide(std::unique_ptr<T> instance) {
        T* raw = instance.get();
        services_.push_back({typeid(T), std::shared_ptr<void>(std::move(instance))});
        return *raw;
    }

  private:
    void runHooks(Phase phase);
    bool frameChanged();
    struct Hook {
        int id;
        Phase phase;
        int order;
        std::function<void()> fn;
    };
    struct Service {
        std::type_index type;
        std::shared_ptr<void> ptr;
    };
    EngineOptions options_;
    Clock clock_;
    Input input_;
    Platform platform_;
    std::unique_ptr<Preferences> prefs_;
    Scheduler scheduler_;
    SceneManager scenes_;
    std::vector<Hook> hooks_;
    std::vector<Service> services_;
    std::vector<std::pair<int, std::function<bool()>>> redrawChecks_;
    std::function<void(double)> waiter_;
    bool drawOnlyChanges_ = false;
    bool redrawRequested_ = false;
    bool lastFrameDrawn_ = false;
    int quietFrames_ = 0;
    const Scene* lastScene_ = nullptr;
    std::uint64_t lastChangeCount_ = 0;
    int lastWidth_ = 0, lastHeight_ = 0;
    int nextHookId_ = 1;
    bool quitRequested_ = false;
    bool inFrame_ = false;
    Engine* previous_ = nullptr;
};

// Shorthand for the current engine.
inline Engine& engine() {
    return Engine::current();
}

}  // namespace fw
