#pragma once
// Scenes are registered builders with a name. Loading destroys every object of the old scene
// and builds the new one; a background load builds on a worker thread while frames keep being
// drawn, and the new scene becomes current on a later frame.
//
// Builders only create objects, components and CPU-side data; anything that needs the graphics
// device is uploaded lazily on the main thread when first drawn, so a builder is safe off it.
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fw {

class Engine;
class Scene;

using SceneBuilder = std::function<void(Scene&)>;

class SceneManager {
  public:
    explicit SceneManager(Engine& engine);
    ~SceneManager();

    void registerScene(const std::string& name, SceneBuilder builder);
    bool hasScene(const std::string& name) const { return builders_.count(name) != 0; }

    // Loads at the end of the current frame (at once when called between frames). False for an
    // unknown name (logged).
    bool load(const std::string& name);
    // Builds on a worker thread; the scene becomes current on the first frame after it is built.
    bool loadInBackground(const std::string& name);
    // Blocks until a background build has finished (tests); it still becomes current only at
    // the end of the next frame.
    void waitForBackgroundLoad() {
        if (worker_.valid()) worker_.wait();
    }
    bool loading() const { return pending_ || worker_.valid(); }

    Scene* current() const { return current_.get(); }
    // Called just before the current scene's objects are destroyed (a load or shutdown), so
    // services can drop what refers to them. Returns an id for removeUnloadListener.
    int onUnload(std::function<void()> listener);
    void removeUnloadListener(int id);
    // Unloads the current scene (engine shutdown).
    void unload();

    // --- used by the engine ---
    void endOfFrame();  // applies a pending or finished load

  private:
    void swapIn(std::unique_ptr<Scene> scene);
    void unloadCurrent();
    std::vector<std::pair<int, std::function<void()>>> unloadListeners_;
    int nextListener_ = 0;
    Engine& engine_;
    std::map<std::string, SceneBuilder> builders_;
    std::unique_ptr<Scene> current_;
    std::string pendingName_;
    bool pending_ = false;
    std::future<std::unique_ptr<Scene>> worker_;
};

}  // namespace fw
