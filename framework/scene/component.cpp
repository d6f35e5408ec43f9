/*
 * Runs a component's enable and disable steps, its calls by name, and its timed calls and
 * routines. Bound functions sit in a map on the component, while timing is handed to the engine's
 * scheduler with the component as owner. The engine is reached through the owning object, so a
 * component must be attached before most of these calls.
 */
#include "framework/scene/component.h"

#include "framework/core/log.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace fw {

Engine& Component::engine() const {
    return object_->engine();
}

void Component::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    object_->scene().noteChange();
    // While the scene is being built only the flag changes; no lifecycle step runs from here.
    if (destroyed_ || object_->scene().building()) return;
    if (enabled && object_->activeInHierarchy() && !enabledCalled_) {
        if (!awoken_) {
            awoken_ = true;
            awake();
        }
        // Set before the call, so if onEnable disables the component again, the nested call still
        // runs onDisable.
        enabledCalled_ = true;
        onEnable();
    } else if (!enabled && enabledCalled_) {
        enabledCalled_ = false;
        onDisable();
    }
}

void Component::bindMethod(std::string name, std::function<void()> fn) {
    methods_[std::move(name)] = std::move(fn);
}

bool Component::hasMethod(std::string_view name) const {
    return methods_.find(std::string(name)) != methods_.end();
}

bool Component::callMethod(std::string_view name) {
    auto it = methods_.find(std::string(name));
    if (it == methods_.end()) {
        logf(LogLevel::Warning, "method %.*s not found on %s", static_cast<int>(name.size()), name.data(),
             object_->name().c_str());
        return false;
    }
    // Running a copy keeps the function alive if its map entry is replaced during the call.
    auto fn = it->second;  // the method may rebind itself
    fn();
    return true;
}

void Component::invoke(std::string_view method, float delay) {
    // The scheduler takes an absolute time: at clock time 10, a delay of 2 is due at 12.
    engine().scheduler().invoke(this, std::string(method), engine().clock().time + delay, -1.0f);
}

void Component::invokeRepeating(std::string_view method, float delay, float repeat) {
    engine().scheduler().invoke(this, std::string(method), engine().clock().time + delay, repeat);
}

void Component::cancelInvoke(std::string_view method) {
    engine().scheduler().cancel(this, method);
}
void Component::cancelInvoke() {
    engine().scheduler().cancel(this, {});
}
bool Component::isInvoking(std::string_view method) const {
    return engine().scheduler().isInvoking(this, method);
}

int Component::startRoutine(Routine routine) {
    // Only the object's activity counts here, so a disabled component on an active object can
    // still start routines. An id of 0 means nothing was started.
    if (destroyed_ || !object_->activeInHierarchy()) {
        logf(LogLevel::Warning, "routine not started: %s is inactive", object_->name().c_str());
        return 0;
    }
    return engine().scheduler().start(this, std::move(routine));
}

void Component::stopRoutine(int id) {
    engine().scheduler().stop(id);
}
void Component::stopAllRoutines() {
    if (Engine::exists()) engine().scheduler().stopAll(this);
}

}  // namespace fw
