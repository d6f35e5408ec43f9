#include "framework/scene/scene_manager.h"

#include "framework/core/engine.h"
#include "framework/core/log.h"
#include "framework/scene/scene.h"

namespace fw {

SceneManager::SceneManager(Engine& engine) : engine_(engine) {}

SceneManager::~SceneManager() {
    if (worker_.valid()) worker_.wait();
}

void SceneManager::registerScene(const std::string& name, SceneBuilder builder) { builders_[name] = std::move(builder); }

bool SceneManager::load(const std::string& name) {
    if (!hasScene(name)) {
        logf(LogLevel::Error, "scene %s is not registered", name.c_str());
        return false;
    }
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
    if (worker_.valid()) return false;  // one background load at a time
    SceneBuilder builder = builders_[name];
    Engine* engine = &engine_;
    worker_ = std::async(std::launch::async, [engine, builder, name]() {
        auto scene = std::make_unique<Scene>(*engine, name);
        scene->beginBuild();
        builder(*scene);
        return scene;
    });
    return true;
}

void SceneManager::swapIn(std::unique_ptr<Scene> scene) {
    if (current_) {
        current_->destroyAll();
        current_.reset();
    }
    engine_.scheduler().clear();
    engine_.input().reset();
    current_ = std::move(scene);
    current_->finishBuild();
}

void SceneManager::endOfFrame() {
    if (worker_.valid() &&
        worker_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        swapIn(worker_.get());
    }
    if (pending_) {
        pending_ = false;
        std::string name = pendingName_;
        if (current_) {
            current_->destroyAll();
            current_.reset();
        }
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
    if (worker_.valid()) worker_.get();
    if (current_) current_->destroyAll();
    current_.reset();
    engine_.scheduler().clear();
}

}  // namespace fw
