#pragma once
// Scene objects and their transforms.
//
// An Object has a name, an active flag, one Transform (parent, children in sibling order, local
// position / rotation / scale) and a list of components in creation order. Objects belong to a
// Scene, which owns them; parent and child links are non-owning.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "framework/core/math.h"

namespace fw {

class Component;
class Engine;
class Object;
class Scene;

class Transform {
  public:
    Object& object() const { return *object_; }

    vec3 localPosition() const { return localPosition_; }
    quat localRotation() const { return localRotation_; }
    vec3 localScale() const { return localScale_; }
    vec3 localEulerAngles() const { return quatToEuler(localRotation_); }
    void setLocalPosition(vec3 p) {
        if (localPosition_ == p) return;  // a write of the same value is no change
        localPosition_ = p;
        changed();
    }
    void setLocalRotation(quat q) {
        if (localRotation_ == q) return;  // a write of the same value is no change
        localRotation_ = q;
        changed();
    }
    void setLocalScale(vec3 s) {
        if (localScale_ == s) return;  // a write of the same value is no change
        localScale_ = s;
        changed();
    }
    void setLocalEulerAngles(vec3 degrees) { setLocalRotation(eulerToQuat(degrees)); }

    vec3 position() const;
    quat rotation() const;
    vec3 eulerAngles() const { return quatToEuler(rotation()); }
    vec3 lossyScale() const;  // product of the scales up the chain (ignores skew)
    void setPosition(vec3 worldPosition);
    void setRotation(quat worldRotation);
    void setEulerAngles(vec3 degrees) { setRotation(eulerToQuat(degrees)); }
    void setPositionAndRotation(vec3 p, quat q) {
        setPosition(p);
        setRotation(q);
    }

    vec3 right() const { return rotation() * kRight; }
    vec3 up() const { return rotation() * kUp; }
    vec3 forward() const { return rotation() * kForward; }

    mat4 localMatrix() const;
    mat4 localToWorldMatrix() const;
    mat4 worldToLocalMatrix() const;
    vec3 transformPoint(vec3 p) const;
    vec3 inverseTransformPoint(vec3 p) const;
    vec3 transformDirection(vec3 d) const { return rotation() * d; }
    vec3 inverseTransformDirection(vec3 d) const { return glm::inverse(rotation()) * d; }
    vec3 transformVector(vec3 v) const;

    // Moves by `delta` in local axes (or world axes).
    void translate(vec3 delta, bool worldSpace = false);
    // Rotates by Euler angles in local axes (or world axes).
    void rotate(vec3 eulerDegrees, bool worldSpace = false);
    void rotate(vec3 axis, float degrees, bool worldSpace = false);
    void rotateAround(vec3 point, vec3 axis, float degrees);
    void lookAt(vec3 worldTarget, vec3 worldUp = kUp);

    Transform* parent() const { return parent_; }
    // Re-parents; with `worldPositionStays` the world pose is kept. A null parent makes a root.
    // Refuses (and logs) a parent that is this transform or one of its descendants.
    void setParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* child(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsFirstSibling() { setSiblingIndex(0); }
    void setAsLastSibling() { setSiblingIndex(1 << 30); }
    Transform* root();
    bool isChildOf(const Transform* ancestor) const;  // true for itself too
    // A direct child by name, or a path of names "a/b/c"; inactive children are found too.
    Transform* find(std::string_view path) const;

  private:
    friend class Object;
    friend class Scene;
    std::vector<Transform*>& siblings() const;
    // Counts the change in the scene's change counter (see Scene::changeCount).
    void changed();

    Object* object_ = nullptr;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    vec3 localPosition_{0};
    quat localRotation_{1, 0, 0, 0};
    vec3 localScale_{1};
};

class Object {
  public:
    Object(Scene& scene, std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene& scene() const { return *scene_; }
    Engine& engine() const;

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    // Activating runs the enable step (and, the first time, the creation step) of every
    // component that becomes active, at once; deactivating runs their disable step.
    void setActive(bool active);

    int layer = 0;  // render and ray-cast layer, 0..31
    std::string tag;

    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    template <class T>
    T* getComponent() const {
        for (const auto& c : components_) {
            // A final type is matched by its exact type: a failed cast walks the whole class tree.
            T* t;
            if constexpr (std::is_final_v<T>)
                t = typeOf(*c) == typeid(T) ? static_cast<T*>(c.get()) : nullptr;
            else
                t = dynamic_cast<T*>(c.get());
            if (t && !isDying(*c)) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !isDying(*c)) out.push_back(t);
        return out;
    }
    // This object and its descendants, depth-first pre-order; inactive ones only when asked.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        visit(includeInactive, [&](const Object& o) {
            if (!found) found = o.getComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        visit(includeInactive, [&](const Object& o) {
            for (T* t : o.getComponents<T>()) out.push_back(t);
            return true;
        });
        return out;
    }
    template <class T>
    T* getComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent())
            if (T* c = t->object().getComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Calls the method of that name on every component of this object that has one; a name that
    // no component knows is a log line.
    void sendMessage(std::string_view method);

    bool destroyed() const { return destroyed_; }

  private:
    friend class Scene;
    friend class Component;
    friend class Transform;
    void attach(std::unique_ptr<Component> c);
    static bool isDying(const Component& c);
    static const std::type_info& typeOf(const Component& c);
    template <class F>
    void visit(bool includeInactive, F&& f) const {
        if (!includeInactive && !activeInHierarchy()) return;
        visitImpl(includeInactive, f);
    }
    template <class F>
    bool visitImpl(bool includeInactive, F& f) const {
        if (!f(*this)) return false;
        for (Transform* c : transform_.children_) {
            if (!includeInactive && !c->object().activeSelf()) continue;
            if (!c->object().visitImpl(includeInactive, f)) return false;
        }
        return true;
    }
    // Runs enable/disable steps after the effective active state changed.
    void propagateActive(bool wasActive);

    Scene* scene_;
    std::string name_;
    Transform transform_;
    bool activeSelf_ = true;
    bool destroyed_ = false;
    std::vector<std::unique_ptr<Component>> components_;
};

// Whether the object exists and is active together with all its parents.
inline bool activeInHierarchy(const Object* o) {
    return o && o->activeInHierarchy();
}

// Entry i of a list of scene references, or null when i lies outside the list.
inline Object* entryAt(const std::vector<Object*>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)] : nullptr;
}

}  // namespace fw
