/*
 * Keeps the registered builders and one current scene, and replaces that scene at the end of a
 * frame. load only records a name, while loadInBackground builds on another thread; endOfFrame
 * applies either result. On a swap the unload listeners run first, then the old objects go,
 * scheduler and input are reset, and finishBuild wakes the new scene. If both kinds of load are
 * ready together, the background scene goes in first and the pending one replaces it.
 */
#include "framework/scene/scene_manager.h"

#include "framework/core/log.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace fw {

SceneManager::SceneManager(Engine& engine) : engine_(engine) {}

SceneManager::~SceneManager() {
    if (worker_.valid()) worker_.wait();
}

void SceneManager::registerScene(const std::string& name, SceneBuilder builder) {
    builders_[name] = std::move(builder);
}

bool SceneManager::load(const std::string& name) {
    if (!hasScene(name)) {
        logf(LogLevel::Error, "scene %s is not registered", name.c_str());
        return false;
    }
    // A second load before the end of the frame overwrites the name, so the last request wins.
    pendingName_ = name;
    pending_ = true;
    if (!engine_.inFrame()) endOfFrame();
    return true;
}

bool SceneManager::loadInBackground(const std::string& name) {
    if (!hasScene(name)) {
        logf(LogLevel::Error, "scene %s is not registered", name.c_str());
        return false;
    }
    // The future stays valid until endOfFrame collects it, so a scene that is built but not yet
    // current also blocks a new request.
    if (worker_.valid()) return false;  // one background load at a time
    SceneBuilder builder = builders_[name];
    Engine* engine = &engine_;
    worker_ = std::async(std::launch::async, [engine, builder, name]() {
        auto scene = std::make_unique<Scene>(*engine, name);
        // In building mode registerComponent does not call awake or onEnable, which leaves them to
        // finishBuild in swapIn rather than this thread.
        scene->beginBuild();
        builder(*scene);
        return scene;
    });
    return true;
}

int SceneManager::onUnload(std::function<void()> listener) {
    unloadListeners_.emplace_back(++nextListener_, std::move(listener));
    return nextListener_;
}

void SceneManager::removeUnloadListener(int id) {
    std::erase_if(unloadListeners_, [id](const auto& l) { return l.first == id; });
}

void SceneManager::unloadCurrent() {
    if (!current_) return;
    // Iterates over a copy so that listeners may add or remove listeners; one removed during this
    // pass is still called.
    auto listeners = unloadListeners_;
    for (auto& [id, fn] : listeners) fn();
    current_->destroyAll();
    current_.reset();
}

void SceneManager::swapIn(std::unique_ptr<Scene> scene) {
    unloadCurrent();
    // Must come before finishBuild, or it would drop what the new components schedule in awake or
    // onEnable.
    engine_.scheduler().clear();
    engine_.input().reset();
    current_ = std::move(scene);
    current_->finishBuild();
}

void SceneManager::endOfFrame() {
    // A zero timeout polls without blocking the frame.
    if (worker_.valid() && worker_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        swapIn(worker_.get());
    }
    if (pending_) {
        // Reset before the builder runs, so a load() made by the builder or an awake() survives as
        // a new request.
        pending_ = false;
        std::string name = pendingName_;
        unloadCurrent();
        engine_.scheduler().clear();
        engine_.input().reset();
        auto scene = std::make_unique<Scene>(engine_, name);
        scene->beginBuild();
        builders_[name](*scene);
        current_ = std::move(scene);
        current_->finishBuild();
    }
}

void SceneManager::unload() {
    if (worker_.valid()) worker_.wait();
    // Discards the finished background scene without making it current.
    if (worker_.valid()) worker_.get();
    unloadCurrent();
    engine_.scheduler().clear();
}

}  // namespace fw
