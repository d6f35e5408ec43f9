#pragma once
// The headless runner used by tests: an engine with no graphics device, a private data
// directory, and a fixed frame time. Build a registered scene, inject input, step N frames.
#include <functional>
#include <memory>
#include <string>

#include "framework/scene/engine.h"

namespace fw {

class HeadlessRunner {
  public:
    // `dataDir` empty: a fresh temporary directory, removed when the runner goes.
    explicit HeadlessRunner(EngineOptions options = {}, std::string dataDir = {});
    ~HeadlessRunner();

    Engine& engine() { return *engine_; }
    Input& input() { return engine_->input(); }
    Scene* scene() { return engine_->scene(); }
    const std::string& dataDir() const { return dataDir_; }

    void registerScene(const std::string& name, SceneBuilder builder) {
        engine_->scenes().registerScene(name, std::move(builder));
    }
    bool load(const std::string& name) { return engine_->scenes().load(name); }
    void step(int frames = 1, float dt = 1.0f / 60.0f);
    // Steps until `done` returns true or `maxFrames` pass; returns whether it became true.
    bool stepUntil(const std::function<bool()>& done, int maxFrames = 600, float dt = 1.0f / 60.0f);

  private:
    std::string dataDir_;
    bool ownsDataDir_ = false;
    std::string previousDataDirEnv_;
    bool hadDataDirEnv_ = false;
    std::unique_ptr<Engine> engine_;
};

}  // namespace fw
