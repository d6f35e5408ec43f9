/*
 * Turns anchors, pivot, position and size delta into a local rectangle with its origin at the
 * pivot, and a Transform position. The setters store their inputs and then call layout(), which
 * reads the parent's last rectangle and hands over to layoutFrom() to work down through the
 * children. Size listeners run after the children are placed, so they see the subtree already laid
 * out.
 */
#include "framework/gui/rect_transform.h"

#include "framework/scene/object.h"
#include "framework/scene/scene.h"

namespace fw {

vec2 RectTransform::offsetMin() const {
    return vec2(anchoredPosition_) - sizeDelta_ * pivot_;
}
vec2 RectTransform::offsetMax() const {
    return vec2(anchoredPosition_) + sizeDelta_ * (vec2(1) - pivot_);
}

void RectTransform::setAnchorMin(vec2 v) {
    anchorMin_ = v;
    layout();
}
void RectTransform::setAnchorMax(vec2 v) {
    anchorMax_ = v;
    layout();
}
void RectTransform::setAnchors(vec2 min, vec2 max) {
    anchorMin_ = min;
    anchorMax_ = max;
    layout();
}
void RectTransform::setPivot(vec2 v) {
    pivot_ = v;
    layout();
}
void RectTransform::setAnchoredPosition(vec2 v) {
    anchoredPosition_ = vec3(v, anchoredPosition_.z);
    layout();
}
void RectTransform::setAnchoredPosition3D(vec3 v) {
    anchoredPosition_ = v;
    layout();
}
void RectTransform::setSizeDelta(vec2 v) {
    sizeDelta_ = v;
    layout();
}

// The upper-right offset is read before sizeDelta_ changes, since it is derived from it. With
// pivot 0.5, size 100 and position 0, setting -30 on an axis gives size 80 and position 10, so the
// upper offset stays 50.
void RectTransform::setOffsetMin(vec2 v) {
    vec2 max = offsetMax();
    sizeDelta_ = max - v;
    anchoredPosition_ = vec3(v + sizeDelta_ * pivot_, anchoredPosition_.z);
    layout();
}

void RectTransform::setOffsetMax(vec2 v) {
    vec2 min = offsetMin();
    sizeDelta_ = v - min;
    anchoredPosition_ = vec3(min + sizeDelta_ * pivot_, anchoredPosition_.z);
    layout();
}

// Solves layoutFrom()'s size formula for the delta: in a parent 200 wide with anchors 0 to 1, a
// size of 150 stores -50. Without a parent rectangle the delta is the size itself.
void RectTransform::setSizeWithCurrentAnchors(int axis, float size) {
    RectTransform* p = parentRect();
    float parentSize = p ? p->rect().size()[axis] : 0.0f;
    sizeDelta_[axis] = size - parentSize * (anchorMax_[axis] - anchorMin_[axis]);
    layout();
}

void RectTransform::stretchToParent() {
    anchorMin_ = vec2(0);
    anchorMax_ = vec2(1);
    sizeDelta_ = vec2(0);
    anchoredPosition_ = vec3(0, 0, anchoredPosition_.z);
    layout();
}

RectTransform* RectTransform::parentRect() const {
    Transform* p = transform().parent();
    return p ? p->object().getComponent<RectTransform>() : nullptr;
}

void RectTransform::worldCorners(vec3 out[4]) const {
    mat4 m = transform().localToWorldMatrix();
    const Rect& r = rect_;
    out[0] = vec3(m * vec4(r.x, r.y, 0, 1));
    out[1] = vec3(m * vec4(r.x, r.y + r.height, 0, 1));
    out[2] = vec3(m * vec4(r.x + r.width, r.y + r.height, 0, 1));
    out[3] = vec3(m * vec4(r.x + r.width, r.y, 0, 1));
}

void RectTransform::awake() {
    layout();
}

void RectTransform::layout() {
    RectTransform* p = parentRect();
    layoutFrom(p ? &p->rect_ : nullptr, true);
}

void RectTransform::layoutFrom(const Rect* parent, bool notify) {
    Rect parentRect = parent ? *parent : Rect{0, 0, 0, 0};
    vec2 psize = parentRect.size();
    vec2 size = sizeDelta_ + (anchorMax_ - anchorMin_) * psize;
    // Anchors at 0 and 1 with pivot 0.25, in a parent spanning -100 to 100, put the reference
    // point at -50.
    vec2 anchorRef = parentRect.min() + glm::mix(anchorMin_, anchorMax_, pivot_) * psize;
    Rect next{-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
    // The first layout only sets a baseline and reports no change.
    bool sizeChanged = everLaidOut_ && (next.width != rect_.width || next.height != rect_.height);
    rect_ = next;
    everLaidOut_ = true;
    // A root rectangle (a canvas) is placed by its owner; others follow the layout.
    if (parent) transform().setLocalPosition(vec3(anchorRef + vec2(anchoredPosition_), anchoredPosition_.z));

    // A child without a RectTransform ends the descent there, so rectangles below it are not
    // reached.
    for (Transform* c : transform().children())
        if (auto* rt = c->object().getComponent<RectTransform>()) rt->layoutFrom(&rect_, notify);
    if (sizeChanged && notify) notifySizeChanged();
}

void RectTransform::notifySizeChanged() {
    // Listener components only hear it while they run; a scene still being built lays out
    // freely.
    for (const auto& c : object().components())
        if (auto* l = dynamic_cast<RectSizeListener*>(c.get());
            l && c->isActiveAndEnabled() && !object().scene().building())
            l->onRectTransformDimensionsChange();
    onSizeChanged.invoke();
}

}  // namespace fw
