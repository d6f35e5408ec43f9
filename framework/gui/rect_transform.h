#pragma once
// RectTransform: the rectangle of a UI element inside its parent's rectangle.
//
// Inputs: anchors (min/max, fractions of the parent rectangle), pivot (fraction of the own
// rectangle), anchored position (pivot relative to the anchor reference point, with z as
// depth) and size delta (size minus the anchors' span). Offsets are the same data seen as the
// distances of the lower-left and upper-right corners from their anchors.
// Output: the rectangle in the object's local space (origin at the pivot) and the object's
// Transform local position. Rotation and local scale stay the Transform's own.
//
// Layout is recomputed at once when a value changes, for the whole subtree, and by the UI
// system every frame and on a screen size change (re-parenting is picked up there). When the
// computed size changes, the object's RectSizeListener components and the onSizeChanged
// listeners are told.
#include <functional>

#include "framework/core/math.h"
#include "framework/gui/signal.h"
#include "framework/scene/component.h"

namespace fw {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;  // lower-left corner and size
    vec2 min() const { return {x, y}; }
    vec2 max() const { return {x + width, y + height}; }
    vec2 size() const { return {width, height}; }
    vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool contains(vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
    bool operator==(const Rect&) const = default;
};

// Components on a RectTransform's object that want to know when its rectangle's size changes.
class RectSizeListener {
  public:
    virtual ~RectSizeListener() = default;
    virtual void onRectTransformDimensionsChange() = 0;
};

class RectTransform final : public Component {
  public:
    vec2 anchorMin() const { return anchorMin_; }
    vec2 anchorMax() const { return anchorMax_; }
    vec2 pivot() const { return pivot_; }
    vec2 anchoredPosition() const { return vec2(anchoredPosition_); }
    vec3 anchoredPosition3D() const { return anchoredPosition_; }
    vec2 sizeDelta() const { return sizeDelta_; }
    vec2 offsetMin() const;
    vec2 offsetMax() const;

    void setAnchorMin(vec2 v);
    void setAnchorMax(vec2 v);
    void setAnchors(vec2 min, vec2 max);
    void setPivot(vec2 v);
    // Keeps the depth (z).
    void setAnchoredPosition(vec2 v);
    void setAnchoredPosition3D(vec3 v);
    void setSizeDelta(vec2 v);
    // Moves the lower-left / upper-right corner's distance from its anchor, keeping the other.
    void setOffsetMin(vec2 v);
    void setOffsetMax(vec2 v);
    // Sets the size along an axis (0 x, 1 y) whatever the anchors.
    void setSizeWithCurrentAnchors(int axis, float size);
    // Convenience: fill the parent (anchors 0..1, offsets 0).
    void stretchToParent();

    // The rectangle in local space (origin at the pivot), as of the last layout.
    const Rect& rect() const { return rect_; }
    vec2 size() const { return rect_.size(); }
    // World positions of the corners: lower-left, upper-left, upper-right, lower-right.
    void worldCorners(vec3 out[4]) const;
    // The parent's RectTransform, when the parent has one.
    RectTransform* parentRect() const;

    // Recomputes this rectangle and its descendants' from the parent's.
    void layout();

    Signal<> onSizeChanged;

    void awake() override;

  private:
    friend class GuiSystem;
    friend class Canvas;
    void layoutFrom(const Rect* parentRect, bool notify);
    void notifySizeChanged();
    vec2 anchorMin_{0.5f}, anchorMax_{0.5f}, pivot_{0.5f};
    vec3 anchoredPosition_{0};
    vec2 sizeDelta_{100, 100};
    Rect rect_{-50, -50, 100, 100};
    bool everLaidOut_ = false;
};

}  // namespace fw
