#include "framework/gui/controls.h"

#include <algorithm>
#include <cmath>

#include "framework/gui/graphic.h"
#include "framework/gui/gui.h"
#include "framework/render/font.h"
#include "framework/scene/engine.h"
#include "framework/scene/object.h"

namespace fw {

// --- Selectable ---

RectTransform& Selectable::rectTransform() const {
    auto* rt = object().getComponent<RectTransform>();
    if (!rt) rt = &object().addComponent<RectTransform>();
    return *rt;
}

void Selectable::awake() {
    rectTransform();
    if (!targetGraphic) targetGraphic = object().getComponent<Graphic>();
}

void Selectable::setInteractable(bool on) {
    interactable_ = on;
    if (!on) pressed_ = false;
}

void Selectable::onPointerDown(const PointerEvent& e) {
    if (isActiveAndEnabled()) pointerDownTrigger.invoke(e);
    if (interactable_ && isActiveAndEnabled()) pressed_ = true;
}

void Selectable::onPointerUp(const PointerEvent& e) {
    if (isActiveAndEnabled()) pointerUpTrigger.invoke(e);
    pressed_ = false;
}

// --- Button ---

void Button::onPointerClick(const PointerEvent&) {
    if (interactable() && isActiveAndEnabled()) onClick.invoke();
}

// --- Toggle ---

void Toggle::setIsOn(bool on) {
    set(on, true);
}
void Toggle::setIsOnWithoutNotify(bool on) {
    set(on, false);
}

void Toggle::set(bool on, bool notify) {
    if (on == isOn_) return;
    // In a group that must keep one on, the on member cannot be switched off directly.
    if (!on && group_ && !group_->allowSwitchOff && group_->activeToggle() == this) return;
    isOn_ = on;
    if (on && group_) group_->notifyOn(*this);
    if (graphic) graphic->setEnabled(isOn_);
    if (notify) onValueChanged.invoke(isOn_);
}

void Toggle::setGroup(ToggleGroup* g) {
    if (group_ == g) return;
    if (group_) std::erase(group_->toggles_, this);
    group_ = g;
    if (!g) return;
    if (isOn_ && g->activeToggle()) {
        isOn_ = false;
        if (graphic) graphic->setEnabled(false);
    }
    g->toggles_.push_back(this);
}

void Toggle::onPointerClick(const PointerEvent&) {
    if (!interactable() || !isActiveAndEnabled()) return;
    setIsOn(!isOn_);
}

Toggle::~Toggle() {
    setGroup(nullptr);
}

Toggle* ToggleGroup::activeToggle() const {
    for (Toggle* t : toggles_)
        if (t->isOn()) return t;
    return nullptr;
}

void ToggleGroup::setAllTogglesOff() {
    bool keep = allowSwitchOff;
    allowSwitchOff = true;
    for (Toggle* t : std::vector<Toggle*>(toggles_)) t->setIsOn(false);
    allowSwitchOff = keep;
}

void ToggleGroup::notifyOn(Toggle& on) {
    for (Toggle* t : std::vector<Toggle*>(toggles_)) {
        if (t == &on || !t->isOn_) continue;
        t->isOn_ = false;
        if (t->graphic) t->graphic->setEnabled(false);
        t->onValueChanged.invoke(false);
    }
}

ToggleGroup::~ToggleGroup() {
    for (Toggle* t : toggles_) t->group_ = nullptr;
}

// --- Slider ---

void Slider::awake() {
    Selectable::awake();
    updateVisuals();
}

float Slider::constrain(float v) const {
    float lo = std::min(min_, max_), hi = std::max(min_, max_);
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    if (whole_) v = std::nearbyint(v);  // halves to even
    return v;
}

void Slider::set(float v, bool notify) {
    float nv = constrain(v);
    if (nv == value_) {
        updateVisuals();
        return;
    }
    value_ = nv;
    updateVisuals();
    if (notify) onValueChanged.invoke(value_);
}

void Slider::setValue(float v) {
    set(v, true);
}
void Slider::setValueWithoutNotify(float v) {
    set(v, false);
}

void Slider::setMinValue(float v) {
    min_ = v;
    set(value_, true);
}
void Slider::setMaxValue(float v) {
    max_ = v;
    set(value_, true);
}
void Slider::setWholeNumbers(bool on) {
    whole_ = on;
    set(value_, true);
}
void Slider::setRange(float min, float max, bool wholeNumbers) {
    min_ = min;
    max_ = max;
    whole_ = wholeNumbers;
    set(value_, true);
}

float Slider::normalizedValue() const {
    if (max_ == min_) return 0.0f;
    return std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}

void Slider::setNormalizedValue(float t) {
    setValue(min_ + (max_ - min_) * std::clamp(t, 0.0f, 1.0f));
}

void Slider::updateVisuals() {
    float t = normalizedValue();
    bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    int axis = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1;
    if (fillRect) {
        vec2 mn(0), mx(1);
        if (reverse)
            mn[axis] = 1 - t;
        else
            mx[axis] = t;
        if (fillRect->anchorMin() != mn || fillRect->anchorMax() != mx) fillRect->setAnchors(mn, mx);
    }
    if (handleRect) {
        vec2 mn(0), mx(1);
        mn[axis] = mx[axis] = reverse ? 1 - t : t;
        if (handleRect->anchorMin() != mn || handleRect->anchorMax() != mx) handleRect->setAnchors(mn, mx);
    }
}

void Slider::setFromPointer(const PointerEvent& e) {
    // The handle moves inside its parent (the slide area); without a handle, the whole slider.
    RectTransform* area = handleRect ? handleRect->parentRect() : nullptr;
    if (!area) area = &rectTransform();
    vec2 local;
    if (!gui::screenPointToLocalPointInRectangle(*area, e.position, e.camera(), local)) return;
    const Rect& r = area->rect();
    int axis = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1;
    float len = axis == 0 ? r.width : r.height;
    if (len <= 0) return;
    float t = ((axis == 0 ? local.x - r.x : local.y - r.y)) / len;
    if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom) t = 1 - t;
    setNormalizedValue(t);
}

void Slider::onPointerDown(const PointerEvent& e) {
    Selectable::onPointerDown(e);
    if (!isPressed()) return;
    onPointerDownEvent.invoke(e);
    setFromPointer(e);
}

void Slider::onPointerUp(const PointerEvent& e) {
    bool was = pressed_;
    Selectable::onPointerUp(e);
    if (was) onPointerUpEvent.invoke(e);
}

void Slider::onBeginDrag(const PointerEvent&) {}

void Slider::onDrag(const PointerEvent& e) {
    if (isPressed()) setFromPointer(e);
}

// --- ScrollRect ---

RectTransform& ScrollRect::viewRect() const {
    if (viewport) return *viewport;
    auto* rt = object().getComponent<RectTransform>();
    if (!rt) rt = &object().addComponent<RectTransform>();
    return *rt;
}

bool ScrollRect::localPointer(const PointerEvent& e, vec2& out) const {
    return gui::screenPointToLocalPointInRectangle(viewRect(), e.position, e.camera(), out);
}

void ScrollRect::bounds(Rect& view, Rect& cb) const {
    RectTransform& v = viewRect();
    view = v.rect();
    if (!content) {
        cb = view;
        return;
    }
    // Content to view space through the local transforms between them: a round trip through
    // world space is ill-conditioned while a parent panel is scaled near zero, and the error
    // would push the content about as the panel opens or closes.
    mat4 toView(1.0f);
    const Transform* t = &content->transform();
    while (t && t != &v.transform()) {
        toView = t->localMatrix() * toView;
        t = t->parent();
    }
    if (!t) toView = v.transform().worldToLocalMatrix() * content->transform().localToWorldMatrix();
    const Rect& r = content->rect();
    const vec2 corners[4] = {
        {r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
    vec2 mn(1e30f), mx(-1e30f);
    for (vec2 c : corners) {
        vec2 p = vec2(toView * vec4(c, 0, 1));
        mn = glm::min(mn, p);
        mx = glm::max(mx, p);
    }
    cb = Rect{mn.x, mn.y, mx.x - mn.x, mx.y - mn.y};
}

vec2 ScrollRect::offsetOutside(vec2 delta) const {
    Rect view, cb;
    bounds(view, cb);
    vec2 off(0);
    for (int a = 0; a < 2; ++a) {
        if ((a == 0 && !horizontal) || (a == 1 && !vertical)) continue;
        float cmin = cb.min()[a] + delta[a], cmax = cb.max()[a] + delta[a];
        float vmin = view.min()[a], vmax = view.max()[a];
        if (cmax - cmin >= vmax - vmin) {
            if (cmin > vmin)
                off[a] = vmin - cmin;
            else if (cmax < vmax)
                off[a] = vmax - cmax;
        } else {
            // Smaller than the view (a knob): stays inside it.
            if (cmin < vmin)
                off[a] = vmin - cmin;
            else if (cmax > vmax)
                off[a] = vmax - cmax;
        }
    }
    return off;
}

vec2 ScrollRect::normalizedPosition() const {
    Rect view, cb;
    bounds(view, cb);
    vec2 n(0);
    for (int a = 0; a < 2; ++a) {
        float span = cb.size()[a] - view.size()[a];
        if (std::abs(span) < 1e-4f) continue;
        n[a] = (view.min()[a] - cb.min()[a]) / span;
    }
    return n;
}

void ScrollRect::setContentPosition(vec2 p) {
    if (!content) return;
    if (content->anchoredPosition() != p) content->setAnchoredPosition(p);
    checkValueChanged();
}

void ScrollRect::setNormalizedPosition(vec2 p) {
    if (!content) return;
    Rect view, cb;
    bounds(view, cb);
    vec2 pos = content->anchoredPosition();
    for (int a = 0; a < 2; ++a) {
        float span = cb.size()[a] - view.size()[a];
        if (std::abs(span) < 1e-4f) continue;
        float wantMin = view.min()[a] - p[a] * span;
        pos[a] += wantMin - cb.min()[a];
    }
    velocity_ = vec2(0);
    setContentPosition(pos);
}

void ScrollRect::setHorizontalNormalizedPosition(float v) {
    setNormalizedPosition(vec2(v, normalizedPosition().y));
}
void ScrollRect::setVerticalNormalizedPosition(float v) {
    setNormalizedPosition(vec2(normalizedPosition().x, v));
}

void ScrollRect::checkValueChanged() {
    vec2 n = normalizedPosition();
    if (!haveLast_) {
        haveLast_ = true;
        lastNormalized_ = n;
        return;
    }
    if (n == lastNormalized_) return;
    lastNormalized_ = n;
    onValueChanged.invoke(n);
}

void ScrollRect::onEnable() {
    haveLast_ = false;
    if (content) checkValueChanged();
    if (content) prevContentPos_ = content->anchoredPosition();
}

void ScrollRect::setInteractable(bool on) {
    interactable_ = on;
    if (!on) dragging_ = false;
}

void ScrollRect::onDisable() {
    dragging_ = false;
    velocity_ = vec2(0);
}

void ScrollRect::onBeginDrag(const PointerEvent& e) {
    if (!interactable_ || !isActiveAndEnabled() || e.button != 0) return;
    // From the press point, so the content stays under the finger once the drag threshold is passed.
    PointerEvent start = e;
    start.position = e.pressPosition;
    if (!localPointer(start, pointerStart_)) return;
    contentStart_ = content ? content->anchoredPosition() : vec2(0);
    velocity_ = vec2(0);
    dragging_ = true;
    onBeginDragEvent.invoke(e);
}

namespace {
float rubberDelta(float overStretch, float viewSize) {
    if (viewSize <= 0) return 0;
    return (1 - 1 / (std::abs(overStretch) * 0.55f / viewSize + 1)) * viewSize *
           (overStretch < 0 ? -1.0f : 1.0f);
}
}  // namespace

void ScrollRect::onDrag(const PointerEvent& e) {
    if (!dragging_ || !content) return;
    vec2 p;
    if (!localPointer(e, p)) return;
    vec2 cur = content->anchoredPosition();
    vec2 next = contentStart_ + (p - pointerStart_);
    if (!horizontal) next.x = cur.x;
    if (!vertical) next.y = cur.y;
    if (movementType != ScrollMovement::Unrestricted) {
        vec2 off = offsetOutside(next - cur);
        Rect view = viewRect().rect();
        for (int a = 0; a < 2; ++a) {
            if (off[a] == 0) continue;
            if (movementType == ScrollMovement::Clamped)
                next[a] += off[a];
            else
                next[a] = next[a] + off[a] + rubberDelta(-off[a], view.size()[a]);
        }
    }
    setContentPosition(next);
}

void ScrollRect::onEndDrag(const PointerEvent& e) {
    if (!dragging_) return;
    dragging_ = false;
    onEndDragEvent.invoke(e);
}

void ScrollRect::onScroll(vec2 wheel) {
    if (!interactable_ || !content || !isActiveAndEnabled()) return;
    vec2 d = wheel * scrollSensitivity;
    if (!vertical) d = vec2(horizontal ? (d.x != 0 ? d.x : d.y) : 0, 0);
    if (!horizontal) d.x = 0;
    // The wheel scrolls the content up when turned toward the user (negative y).
    vec2 next = content->anchoredPosition() + vec2(d.x, -d.y);
    if (movementType == ScrollMovement::Clamped) next += offsetOutside(next - content->anchoredPosition());
    setContentPosition(next);
}

void ScrollRect::lateUpdate() {
    if (!content) return;
    float dt = engine().clock().unscaledDeltaTime;
    vec2 pos = content->anchoredPosition();
    if (!dragging_ && dt > 0) {
        vec2 off = movementType == ScrollMovement::Unrestricted ? vec2(0) : offsetOutside(vec2(0));
        for (int a = 0; a < 2; ++a) {
            // An axis switched off mid-glide stops where it is.
            if ((a == 0 && !horizontal) || (a == 1 && !vertical)) {
                velocity_[a] = 0;
                continue;
            }
            if (movementType == ScrollMovement::Elastic && off[a] != 0) {
                // Critically damped spring back inside the bounds, ending exactly on them.
                float target = pos[a] + off[a];
                float smooth = std::max(elasticity, 1e-4f);
                float omega = 2.0f / smooth;
                float x = omega * dt;
                float ex = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
                float change = pos[a] - target;
                float temp = (velocity_[a] + omega * change) * dt;
                velocity_[a] = (velocity_[a] - omega * temp) * ex;
                float out = target + (change + temp) * ex;
                if (std::abs(out - target) < 0.01f) {
                    out = target;
                    velocity_[a] = 0;
                }
                pos[a] = out;
            } else if (inertia && velocity_[a] != 0) {
                velocity_[a] *= std::pow(decelerationRate, dt);
                if (std::abs(velocity_[a]) < 1) velocity_[a] = 0;
                pos[a] += velocity_[a] * dt;
            } else {
                velocity_[a] = 0;
            }
        }
        if (movementType == ScrollMovement::Clamped) pos += offsetOutside(pos - content->anchoredPosition());
        if (pos != content->anchoredPosition()) content->setAnchoredPosition(pos);
    } else if (dragging_ && inertia && dt > 0) {
        vec2 v = (pos - prevContentPos_) / dt;
        velocity_ = glm::mix(velocity_, v, std::min(dt * 10, 1.0f));
    }
    prevContentPos_ = content->anchoredPosition();
    checkValueChanged();
}

// --- InputField ---

void InputField::awake() {
    Selectable::awake();
    refresh();
}

void InputField::apply(std::string s, bool notify) {
    if (characterLimit > 0) {
        size_t i = 0;
        int n = 0;
        while (i < s.size() && n < characterLimit) {
            nextCodepoint(s, i);
            ++n;
        }
        s.resize(i);
    }
    if (s == text_) return;
    text_ = std::move(s);
    refresh();
    if (notify) onValueChanged.invoke(text_);
}

void InputField::setText(std::string s) {
    apply(std::move(s), true);
}
void InputField::setTextWithoutNotify(std::string s) {
    apply(std::move(s), false);
}

void InputField::refresh() {
    if (textComponent) textComponent->text = text_;
    if (placeholder) placeholder->setEnabled(text_.empty());
}

void InputField::activateInputField() {
    if (!interactable() || !isActiveAndEnabled()) return;
    gui::system().setFocus(this);
}

void InputField::deactivateInputField() {
    if (focused_) gui::system().setFocus(nullptr);
}

void InputField::onPointerClick(const PointerEvent&) {
    activateInputField();
}

void InputField::setInteractable(bool on) {
    Selectable::setInteractable(on);
    if (!on) deactivateInputField();
}

void InputField::onDisable() {
    Selectable::onDisable();
    deactivateInputField();
}

void InputField::onDestroy() {
    if (GuiSystem* g = engine().service<GuiSystem>(); g && g->focusedInput() == this) g->focused_ = nullptr;
    focused_ = false;
}

InputField::~InputField() {
    // A field destroyed without its destroy step (never awake) must not stay focused.
    if (focused_ && Engine::exists())
        if (GuiSystem* g = Engine::current().service<GuiSystem>(); g && g->focusedInput() == this)
            g->focused_ = nullptr;
}

void InputField::processKeyboard() {
    Input& in = engine().input();
    std::string next = text_;
    // Control characters never enter the text (a pasted newline or tab included).
    for (char c : in.textTyped())
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) next.push_back(c);
    if (in.keyDown(Key::Backspace) && !next.empty()) {
        size_t cut = next.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(next[cut]) & 0xC0) == 0x80) --cut;
        next.resize(cut);
    }
    apply(std::move(next), true);
    if (in.keyDown(Key::Return)) deactivateInputField();
}

}  // namespace fw
