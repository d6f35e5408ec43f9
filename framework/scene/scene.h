#pragma once
// A scene: the objects of one screen. It owns its objects; destroy is deferred to the end of
// the frame. Find-by-name and hierarchy walks see active objects only, unless asked otherwise.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "framework/scene/component.h"
#include "framework/scene/object.h"

namespace fw {

class Engine;

class Scene {
  public:
    Scene(Engine& engine, std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    Engine& engine() const { return *engine_; }

    // Creates an active object, as the last child of `parent` (or as a root).
    Object& createObject(std::string name, Object* parent = nullptr);
    // The first active object (pre-order over the roots) with exactly this name; a name with '/'
    // is a path from a root. Null when none.
    Object* find(std::string_view nameOrPath) const;
    std::vector<Object*> roots() const;
    // Every object, in creation order (including inactive ones).
    std::vector<Object*> allObjects() const;

    template <class T>
    T* findComponent(bool includeInactive = false) const {
        for (const auto& [c, t] : ofType<T>())
            if (!c->destroyed_ && (includeInactive || c->isActiveAndEnabled())) return static_cast<T*>(t);
        return nullptr;
    }
    template <class T>
    std::vector<T*> findComponents(bool includeInactive = false) const {
        std::vector<T*> out;
        for (const auto& [c, t] : ofType<T>())
            if (!c->destroyed_ && (includeInactive || c->isActiveAndEnabled()))
                out.push_back(static_cast<T*>(t));
        return out;
    }
    // Grows with every change to a transform, an active or enabled flag, a new object or
    // component, or a destroy in this scene, so that caches of world poses (the physics world)
    // and a loop that draws only changes know when to look again.
    std::uint64_t changeCount() const { return changeCount_; }
    void noteChange() { ++changeCount_; }

    // Every live component in creation order.
    const std::vector<Component*>& components() const { return components_; }

    // Deferred to the end of the frame: the object, its children and their components.
    void destroy(Object& object);
    void destroy(Component& component);

    // Root transforms in sibling order (used by Transform).
    std::vector<Transform*>& rootsMutable() { return roots_; }

    // --- used by the engine ---
    bool building() const { return building_; }
    void beginBuild() { building_ = true; }
    // Ends building: the creation and enable steps of every active component, in creation order.
    void finishBuild();
    void runStarts();
    void runUpdates();
    void runLateUpdates();
    void flushDestroyed();
    void destroyAll();

  private:
    friend class Object;
    friend class Component;
    void registerComponent(Component& c);
    void destroyNow(Object& object);
    void destroyComponentNow(Component& c);
    // The components of a type (creation order, each with its pointer as that type), kept
    // between calls: finding the cameras, lights and renderers by casting every component of
    // the scene ran several times a frame. Rebuilt after the component list changes.
    using TypedList = std::vector<std::pair<Component*, void*>>;
    template <class T>
    const TypedList& ofType() const {
        TypedEntry& e = byType_[std::type_index(typeid(T))];
        if (e.version != componentsVersion_) {
            e.items.clear();
            for (Component* c : components_)
                if (auto* t = dynamic_cast<T*>(c)) e.items.emplace_back(c, static_cast<void*>(t));
            e.version = componentsVersion_;
        }
        return e.items;
    }
    struct TypedEntry {
        std::uint64_t version = 0;
        TypedList items;
    };
    mutable std::unordered_map<std::type_index, TypedEntry> byType_;
    std::uint64_t componentsVersion_ = 1;  // grows with every change to components_

    Engine* engine_;
    std::string name_;
    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<Transform*> roots_;
    std::vector<Component*> components_;
    std::vector<Component*> pendingStart_;
    std::vector<Object*> pendingDestroy_;
    std::vector<Component*> pendingDestroyComponents_;
    bool building_ = false;
    bool tearingDown_ = false;
    std::uint64_t changeCount_ = 0;
};

}  // namespace fw
