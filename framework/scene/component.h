#pragma once
// Components: behaviour attached to a scene object.
//
// Lifecycle, as every component of the app relies on it:
//   awake()     once, when the object is first active (for a loading scene: after the whole
//               scene is built, for every active component in creation order);
//   onEnable()  right after awake and whenever the component or its object becomes active;
//   start()     once, just before the component's first update();
//   update()    every frame while active and enabled, in creation order;
//   lateUpdate() every frame after animation and posing;
//   onDisable() when it stops being active and enabled;
//   onDestroy() when destroyed (destroy takes effect at the end of the frame).
//
// Calls by name: a component binds methods to names (bindMethod) so that timed invocations,
// messages and scene wiring can reach them by name.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "framework/scene/object.h"
#include "framework/scene/routine.h"

namespace fw {

class Engine;

class Component {
  public:
    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Object& object() const { return *object_; }
    Transform& transform() const { return object_->transform(); }
    Engine& engine() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy() && !destroyed_; }

    // --- calls by name ---
    void bindMethod(std::string name, std::function<void()> fn);
    bool hasMethod(std::string_view name) const;
    // Runs a bound method; an unknown name is a log line and returns false.
    bool callMethod(std::string_view name);

    // Timed invocations on the scaled clock, run after the frame's every-frame steps.
    void invoke(std::string_view method, float delaySeconds);
    void invokeRepeating(std::string_view method, float delaySeconds, float repeatSeconds);
    void cancelInvoke(std::string_view method);
    void cancelInvoke();  // all of this component's
    bool isInvoking(std::string_view method) const;

    // Step routines (see routine.h). The returned id can stop it.
    int startRoutine(Routine routine);
    void stopRoutine(int id);
    void stopAllRoutines();

    // --- lifecycle steps, overridden by components ---
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

  private:
    friend class Object;
    friend class Scene;
    Object* object_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // onEnable ran and onDisable has not yet
    bool destroyed_ = false;
    std::unordered_map<std::string, std::function<void()>> methods_;
};

}  // namespace fw
