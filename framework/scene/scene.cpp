/*
 * Owns a scene's objects and drives their components through awake, onEnable, start, update,
 * lateUpdate, onDisable and onDestroy. During a build, registerComponent only queues; finishBuild
 * then wakes the active components, runStarts starts what waits in pendingStart_, and the update
 * passes skip components that have not started. Destroy requests are queued too, and
 * flushDestroyed carries them out. Since components_, pendingStart_ and roots_ hold plain pointers
 * into objects owned through objects_, a removal has to clear those lists before the memory goes.
 */
#include "framework/scene/scene.h"

#include <algorithm>

#include "framework/core/log.h"
#include "framework/scene/engine.h"

namespace fw {

Scene::Scene(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

Scene::~Scene() {
    destroyAll();
}

Object& Scene::createObject(std::string name, Object* parent) {
    objects_.push_back(std::make_unique<Object>(*this, std::move(name)));
    // The reference is to the heap object, not to the vector slot, so it stays valid when objects_
    // grows.
    Object& o = *objects_.back();
    noteChange();
    if (parent) {
        // A null parent_ marks a root; destroyNow relies on that to pick the list it removes the
        // object from.
        o.transform_.parent_ = &parent->transform_;
        parent->transform_.children_.push_back(&o.transform_);
    } else {
        roots_.push_back(&o.transform_);
    }
    return o;
}

Object* Scene::find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        // For "A/B/C" the root must be named "A", and "B/C" goes to Transform::find. Several roots
        // may share a name, so a miss or an inactive result under one root moves on to the next.
        size_t slash = nameOrPath.find('/');
        std::string_view first = nameOrPath.substr(0, slash);
        for (Transform* r : roots_) {
            if (r->object().name() != first || !r->object().activeSelf()) continue;
            Transform* t = r->find(nameOrPath.substr(slash + 1));
            if (t && t->object().activeInHierarchy()) return &t->object();
        }
        return nullptr;
    }
    Object* found = nullptr;
    for (Transform* r : roots_) {
        r->object().visit(false, [&](const Object& o) {
            // Destroyed objects stay in the tree until the flush, hence the explicit test.
            if (!o.destroyed() && o.name() == nameOrPath) found = const_cast<Object*>(&o);
            return found == nullptr;
        });
        if (found) break;
    }
    return found;
}

std::vector<Object*> Scene::roots() const {
    std::vector<Object*> out;
    for (Transform* r : roots_) out.push_back(&r->object());
    return out;
}

std::vector<Object*> Scene::allObjects() const {
    std::vector<Object*> out;
    for (const auto& o : objects_)
        if (!o->destroyed_) out.push_back(o.get());
    return out;
}

void Scene::registerComponent(Component& c) {
    noteChange();
    components_.push_back(&c);
    // Outdates the lists cached by ofType, which are rebuilt on their next use.
    ++componentsVersion_;
    // Queued even when inactive; runStarts keeps it waiting until it is awake and active.
    pendingStart_.push_back(&c);
    if (building_) return;
    // Added at run time: the creation and enable steps run at once when the object is active.
    if (c.object_->activeInHierarchy()) {
        c.awoken_ = true;
        c.awake();
        // Tested after awake(), which may itself have disabled the component or already caused its
        // enable step.
        if (c.enabled_ && !c.destroyed_ && !c.enabledCalled_) {
            c.enabledCalled_ = true;
            c.onEnable();
        }
    }
}

void Scene::finishBuild() {
    // Cleared before the loop, so a component added by an awake() takes the run-time path in
    // registerComponent. The loop then meets it with awoken_ set and skips it.
    building_ = false;
    // Every creation step first (each followed by its enable step), in creation order.
    for (size_t i = 0; i < components_.size(); ++i) {
        // Walked by index because awake() and onEnable() may add components and reallocate the
        // vector.
        Component* c = components_[i];
        if (c->destroyed_ || c->awoken_ || !c->object_->activeInHierarchy()) continue;
        c->awoken_ = true;
        c->awake();
        if (c->enabled_ && !c->destroyed_ && !c->enabledCalled_ && c->object_->activeInHierarchy()) {
            c->enabledCalled_ = true;
            c->onEnable();
        }
    }
}

void Scene::runStarts() {
    // Components that have not started yet and are active start now, before any update.
    std::vector<Component*> due;
    std::vector<Component*> waiting;
    for (Component* c : pendingStart_) {
        if (c->destroyed_ || c->started_) continue;
        if (c->isActiveAndEnabled() && c->awoken_)
            due.push_back(c);
        else
            waiting.push_back(c);
    }
    // Replaced before any start() runs, so components registered by a start() join the new queue
    // and wait for the next call.
    pendingStart_ = std::move(waiting);
    for (Component* c : due) {
        if (c->destroyed_ || c->started_ || !c->isActiveAndEnabled()) {
            // An earlier start() in this batch switched it off; it goes back in the queue so that
            // it can still start later.
            if (!c->destroyed_ && !c->started_) pendingStart_.push_back(c);
            continue;
        }
        c->started_ = true;
        c->start();
    }
}

void Scene::runUpdates() {
    size_t n = components_.size();  // components added during the loop update next frame
    // The second bound covers a list that shrinks during the loop.
    for (size_t i = 0; i < n && i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c->started_ && c->isActiveAndEnabled()) c->update();
    }
}

void Scene::runLateUpdates() {
    size_t n = components_.size();
    for (size_t i = 0; i < n && i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c->started_ && c->isActiveAndEnabled()) c->lateUpdate();
    }
}

void Scene::destroy(Object& object) {
    if (object.destroyed_) return;
    noteChange();
    // Marked now so finds and component lookups stop seeing it; removed at the end of the frame.
    std::vector<Object*> stack{&object};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        o->destroyed_ = true;
        for (Transform* c : o->transform_.children_) stack.push_back(&c->object());
    }
    // Only the top object is queued, because destroyNow takes its children along.
    pendingDestroy_.push_back(&object);
}

void Scene::destroy(Component& component) {
    if (component.destroyed_) return;
    pendingDestroyComponents_.push_back(&component);
}

void Scene::destroyComponentNow(Component& c) {
    if (c.destroyed_ && std::find(components_.begin(), components_.end(), &c) == components_.end()) return;
    // onDisable pairs with an onEnable that ran, and onDestroy below with an awake that ran. A
    // component that stayed inactive since its creation gets neither.
    if (c.enabledCalled_) {
        c.enabledCalled_ = false;
        c.onDisable();
    }
    if (c.awoken_) c.onDestroy();
    c.destroyed_ = true;
    // Timed calls and routines hold the owner's plain pointer, so they must go before the caller
    // frees the component.
    engine_->scheduler().forget(&c);
    components_.erase(std::remove(components_.begin(), components_.end(), &c), components_.end());
    ++componentsVersion_;
    pendingStart_.erase(std::remove(pendingStart_.begin(), pendingStart_.end(), &c), pendingStart_.end());
}

// Works depth first. Each recursive call erases the child from its parent's children_, which is
// what ends the loop below.
void Scene::destroyNow(Object& object) {
    // Children first, so a component's destroy step still finds its parent.
    while (!object.transform_.children_.empty()) destroyNow(object.transform_.children_.back()->object());
    for (auto it = object.components_.rbegin(); it != object.components_.rend(); ++it)
        destroyComponentNow(**it);
    auto& siblings = object.transform_.parent_ ? object.transform_.parent_->children_ : roots_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &object.transform_), siblings.end());
    object.transform_.parent_ = nullptr;
    auto it =
        std::find_if(objects_.begin(), objects_.end(), [&](const auto& p) { return p.get() == &object; });
    if (it != objects_.end()) {
        // Moved out first, so the object's destructor runs at the end of this block, when objects_
        // no longer contains the entry.
        std::unique_ptr<Object> holder = std::move(*it);
        objects_.erase(it);
    }
}

void Scene::flushDestroyed() {
    // Repeats because an onDisable or onDestroy may queue further destroys.
    while (!pendingDestroyComponents_.empty() || !pendingDestroy_.empty()) {
        // The batch is moved aside so that requests made while it is processed go into an emptied
        // queue instead of the vector being walked.
        auto comps = std::move(pendingDestroyComponents_);
        pendingDestroyComponents_.clear();
        for (Component* c : comps) {
            Object& o = c->object();
            destroyComponentNow(*c);
            auto& list = o.components_;
            // Erasing the owning pointer frees the component, so this comes after
            // destroyComponentNow has unlinked it.
            list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == c; }),
                       list.end());
        }
        auto objs = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        for (Object* o : objs) {
            // A parent destroyed in the same frame already took it.
            bool alive =
                std::any_of(objects_.begin(), objects_.end(), [&](const auto& p) { return p.get() == o; });
            if (alive) destroyNow(*o);
        }
    }
}

void Scene::destroyAll() {
    // Ignores a nested call from a component's destroy step. The flag is reset at the end, so the
    // destructor may call this again after an explicit destroyAll and finds nothing left to do.
    if (tearingDown_) return;
    tearingDown_ = true;
    flushDestroyed();
    while (!roots_.empty()) destroyNow(roots_.back()->object());
    objects_.clear();
    components_.clear();
    ++componentsVersion_;
    pendingStart_.clear();
    tearingDown_ = false;
}

}  // namespace fw
