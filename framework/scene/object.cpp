/*
 * Implements the transform tree and the component lists of scene objects. World poses are not
 * cached: each query walks up the parent chain, and the world setters convert into the parent's
 * space and go through the local setters, which report the change to the scene. Roots sit in the
 * scene's list and other transforms in their parent's, a difference that siblings() hides. A new
 * parent or active flag ends in propagateActive(), which calls the components' awake, enable and
 * disable steps.
 */
#include "framework/scene/object.h"

#include <algorithm>

#include "framework/core/log.h"
#include "framework/scene/component.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace fw {

// ---------------------------------------------------------------- Transform

mat4 Transform::localMatrix() const {
    mat4 t = glm::translate(mat4(1.0f), localPosition_);
    mat4 r = glm::mat4_cast(localRotation_);
    mat4 s = glm::scale(mat4(1.0f), localScale_);
    // Applies right to left: scale, rotation, translation. With position (1,0,0), scale 2 and no
    // rotation, the point (1,0,0) lands on (3,0,0).
    return t * r * s;
}

mat4 Transform::localToWorldMatrix() const {
    mat4 m = localMatrix();
    for (const Transform* p = parent_; p; p = p->parent_) m = p->localMatrix() * m;
    return m;
}

// Needs a non-zero scale on the whole chain, as a matrix with a zero scale has no inverse.
mat4 Transform::worldToLocalMatrix() const {
    return glm::inverse(localToWorldMatrix());
}

vec3 Transform::position() const {
    if (!parent_) return localPosition_;
    // Only the parents matter here, because an object's own rotation and scale do not move its
    // origin.
    return vec3(parent_->localToWorldMatrix() * vec4(localPosition_, 1.0f));
}

quat Transform::rotation() const {
    quat q = localRotation_;
    // Each parent multiplies from the left, so the root's rotation is applied last. Scale plays no
    // part.
    for (const Transform* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
    return q;
}

vec3 Transform::lossyScale() const {
    vec3 s = localScale_;
    for (const Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
    return s;
}

void Transform::changed() {
    object_->scene().noteChange();
}

void Transform::setPosition(vec3 world) {
    setLocalPosition(parent_ ? vec3(parent_->worldToLocalMatrix() * vec4(world, 1.0f)) : world);
}

void Transform::setRotation(quat world) {
    // The parent's inverse cancels its share: under a parent turned 90 degrees about Y, a world
    // turn of 120 degrees about Y is stored as 30.
    setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * world : world);
}

vec3 Transform::transformPoint(vec3 p) const {
    return vec3(localToWorldMatrix() * vec4(p, 1.0f));
}
vec3 Transform::inverseTransformPoint(vec3 p) const {
    return vec3(worldToLocalMatrix() * vec4(p, 1.0f));
}
vec3 Transform::transformVector(vec3 v) const {
    // The w of 0 drops the translation; scale still applies, unlike in transformDirection().
    return vec3(localToWorldMatrix() * vec4(v, 0.0f));
}

void Transform::translate(vec3 delta, bool worldSpace) {
    setPosition(position() + (worldSpace ? delta : transformDirection(delta)));
}

void Transform::rotate(vec3 eulerDegrees, bool worldSpace) {
    quat q = eulerToQuat(eulerDegrees);
    // Multiplying from the left turns about the world axes, from the right about the object's own
    // axes.
    if (worldSpace)
        setRotation(q * rotation());
    else
        setLocalRotation(localRotation_ * q);
}

void Transform::rotate(vec3 axis, float degrees, bool worldSpace) {
    quat q = angleAxis(degrees, axis);
    if (worldSpace)
        setRotation(q * rotation());
    else
        setLocalRotation(localRotation_ * q);
}

void Transform::rotateAround(vec3 point, vec3 axis, float degrees) {
    quat q = angleAxis(degrees, axis);
    // Swings the offset from the pivot: 180 degrees about Y around the origin takes (2,0,0) to
    // (-2,0,0). The object then turns by the same rotation.
    setPosition(point + q * (position() - point));
    setRotation(q * rotation());
}

void Transform::lookAt(vec3 target, vec3 up) {
    vec3 d = target - position();
    // A target at the object's own position gives no direction, so the rotation stays as it is.
    if (glm::length(d) < 1e-9f) return;
    setRotation(lookRotation(d, up));
}

std::vector<Transform*>& Transform::siblings() const {
    return parent_ ? parent_->children_ : object_->scene().rootsMutable();
}

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    // A loop in the parent links would make every walk up the chain endless.
    if (newParent && newParent->isChildOf(this)) {
        logError("setParent: a transform cannot become a child of itself or of its descendants");
        return;
    }
    // These four walk up parent_, so they must be read before the links change.
    vec3 wp = position();
    quat wr = rotation();
    vec3 ws = lossyScale();
    bool wasActive = object_->activeInHierarchy();

    // siblings() depends on parent_: this call gives the list to leave, and the one after the
    // assignment gives the list to join.
    auto& oldList = siblings();
    oldList.erase(std::remove(oldList.begin(), oldList.end(), this), oldList.end());
    parent_ = newParent;
    siblings().push_back(this);
    changed();

    if (worldPositionStays) {
        setPosition(wp);
        setRotation(wr);
        // A world scale of 6 under a parent scale of 2 is stored as 3. An axis where the parent's
        // scale is 0 is stored as 0 to avoid the division.
        vec3 ps = parent_ ? parent_->lossyScale() : vec3(1);
        setLocalScale(
            vec3(ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0));
    }
    object_->propagateActive(wasActive);
}

Transform* Transform::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

int Transform::siblingIndex() const {
    auto& list = siblings();
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? 0 : static_cast<int>(it - list.begin());
}

void Transform::setSiblingIndex(int index) {
    auto& list = siblings();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The index refers to the list without this transform. In a list of four, a huge index is
    // clamped to 3, which is the end.
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, this);
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

bool Transform::isChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == ancestor) return true;
    return false;
}

Transform* Transform::find(std::string_view path) const {
    const Transform* t = this;
    // For the path a/b the first pass looks for a and keeps b, and the second finds no slash and
    // takes the rest. An empty path returns this transform, and among children of the same name
    // the first sibling wins.
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : t->children_)
            if (c->object().name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        t = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<Transform*>(t);
}

// ---------------------------------------------------------------- Object

Object::Object(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {
    transform_.object_ = this;
}

// Defined here because destroying the component list needs the full Component type, which the
// header only declares.
Object::~Object() = default;

Engine& Object::engine() const {
    return scene_->engine();
}

bool Object::activeInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent_)
        if (!t->object_->activeSelf_) return false;
    return true;
}

bool Object::isDying(const Component& c) {
    return c.destroyed_;
}

const std::type_info& Object::typeOf(const Component& c) {
    return typeid(c);
}

void Object::attach(std::unique_ptr<Component> c) {
    // The owner is set and the component is in the list before the scene hears of it. The
    // reference stays valid because only the pointer moves.
    c->object_ = this;
    Component& ref = *c;
    components_.push_back(std::move(c));
    scene_->registerComponent(ref);
}

void Object::setActive(bool active) {
    if (active == activeSelf_) return;
    // Read before the flag flips. Under an inactive parent the state is false both before and
    // after, so no component is called.
    bool was = activeInHierarchy();
    activeSelf_ = active;
    scene_->noteChange();
    propagateActive(was);
}

void Object::propagateActive(bool wasActive) {
    bool now = activeInHierarchy();
    if (now == wasActive || scene_->building()) return;
    // Every object below changes with this one, except those held inactive themselves.
    std::vector<Object*> affected;
    std::vector<Object*> stack{this};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        // This object is exempt: when it is being switched off its own flag is already false, yet
        // its subtree must still be disabled.
        if (o != this && !o->activeSelf_) continue;
        affected.push_back(o);
        // Pushed in reverse, so that the first sibling is popped first and its subtree comes
        // before the next sibling.
        for (auto it = o->transform_.children_.rbegin(); it != o->transform_.children_.rend(); ++it)
            stack.push_back(&(*it)->object());
    }
    // The objects were gathered beforehand, so a callback that rearranges the tree cannot disturb
    // the walk.
    for (Object* o : affected) {
        // Goes by index and reads the size each time, since a callback may add components and
        // reallocate the list.
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (c->destroyed_) continue;
            if (now) {
                if (!c->awoken_) {
                    // Set before the call, so that a nested activation from inside awake() does
                    // not run it twice.
                    c->awoken_ = true;
                    c->awake();
                }
                // awake() may have disabled the component or deactivated the object, so the state
                // is checked again. enabledCalled_ pairs the calls: onDisable() follows only an
                // onEnable().
                if (c->enabled_ && !c->enabledCalled_ && o->activeInHierarchy()) {
                    c->enabledCalled_ = true;
                    c->onEnable();
                }
            } else {
                if (c->enabledCalled_) {
                    c->enabledCalled_ = false;
                    c->onDisable();
                }
                // Runs for components that are not enabled too, so their routines also stop.
                c->stopAllRoutines();
            }
        }
    }
}

void Object::sendMessage(std::string_view method) {
    bool handled = false;
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        // Active and enabled state is not looked at, so a component on an inactive object is
        // called as well.
        if (!c->destroyed_ && c->hasMethod(method)) {
            handled = true;
            c->callMethod(method);
        }
    }
    // The precision argument bounds the print, because a string_view need not end in a null
    // character.
    if (!handled)
        logf(LogLevel::Warning, "SendMessage %.*s has no receiver on %s", static_cast<int>(method.size()),
             method.data(), name_.c_str());
}

}  // namespace fw
