#pragma once
// Interactive controls: Button, Toggle (with ToggleGroup), Slider, ScrollRect, InputField.
//
// Every control is a Selectable with an `interactable` flag: a non-interactable control ignores
// the pointer (its own listeners do not fire) and draws dimmed. Value-changed signals fire
// whenever the value changes, by the pointer or by code; setting the same value fires nothing.
// The *WithoutNotify setters change the value silently (for restoring state).
#include <string>
#include <vector>

#include "framework/core/math.h"
#include "framework/gui/pointer.h"
#include "framework/gui/rect_transform.h"
#include "framework/gui/signal.h"
#include "framework/scene/component.h"

namespace fw {

class Graphic;
class Text;
class ToggleGroup;

class Selectable : public Component, public PointerDownHandler, public PointerUpHandler {
  public:
    // The graphic tinted by the press state (usually the Image on the same object).
    Graphic* targetGraphic = nullptr;
    vec4 normalColor{1, 1, 1, 1};
    vec4 pressedColor{0.78f, 0.78f, 0.78f, 1};

    bool interactable() const { return interactable_; }
    virtual void setInteractable(bool on);
    // Held down by a pointer right now (and interactable).
    bool isPressed() const { return pressed_ && interactable_; }

    // Event triggers: every pointer down and up on this control, interactable or not, for scene
    // bindings that must see touches on a locked control too.
    Signal<const PointerEvent&> pointerDownTrigger;
    Signal<const PointerEvent&> pointerUpTrigger;

    void onPointerDown(const PointerEvent& e) override;
    void onPointerUp(const PointerEvent& e) override;
    void onDisable() override { pressed_ = false; }
    void awake() override;

    RectTransform& rectTransform() const;

  protected:
    bool pressed_ = false;

  private:
    bool interactable_ = true;
};

class Button : public Selectable, public PointerClickHandler {
  public:
    Signal<> onClick;
    void onPointerClick(const PointerEvent& e) override;
};

class Toggle : public Selectable, public PointerClickHandler {
  public:
    // The check mark: shown while on.
    Graphic* graphic = nullptr;
    Signal<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    void setIsOn(bool on);
    void setIsOnWithoutNotify(bool on);
    ToggleGroup* group() const { return group_; }
    // Joins a group (null leaves it). Joining a group that already has an "on" member turns this
    // one off if it is on.
    void setGroup(ToggleGroup* g);

    void onPointerClick(const PointerEvent& e) override;
    // Leaves its group whenever it goes, awake or not, so the group never holds a dead member.
    ~Toggle() override;

  private:
    friend class ToggleGroup;
    void set(bool on, bool notify);
    bool isOn_ = false;
    ToggleGroup* group_ = nullptr;
};

// Keeps exactly one of its toggles on (or at most one, with allowSwitchOff).
class ToggleGroup : public Component {
  public:
    bool allowSwitchOff = false;
    const std::vector<Toggle*>& toggles() const { return toggles_; }
    Toggle* activeToggle() const;
    void setAllTogglesOff();
    ~ToggleGroup() override;

  private:
    friend class Toggle;
    void notifyOn(Toggle& t);
    std::vector<Toggle*> toggles_;
};

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable, public BeginDragHandler, public DragHandler {
  public:
    // The filled part (anchored from the start to the value) and the knob (anchored at the
    // value); both optional, children of the slider's track.
    RectTransform* fillRect = nullptr;
    RectTransform* handleRect = nullptr;
    SliderDirection direction = SliderDirection::LeftToRight;

    Signal<float> onValueChanged;
    Signal<const PointerEvent&> onPointerDownEvent;
    Signal<const PointerEvent&> onPointerUpEvent;

    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    bool wholeNumbers() const { return whole_; }
    // Changing the range or rounding re-clamps the value (firing when that changes it).
    void setMinValue(float v);
    void setMaxValue(float v);
    void setWholeNumbers(bool on);
    void setRange(float min, float max, bool wholeNumbers);

    float value() const { return value_; }
    // Clamped to the range; rounded (halves to even) with whole numbers.
    void setValue(float v);
    void setValueWithoutNotify(float v);
    float normalizedValue() const;
    void setNormalizedValue(float t);

    void onPointerDown(const PointerEvent& e) override;
    void onPointerUp(const PointerEvent& e) override;
    void onBeginDrag(const PointerEvent& e) override;
    void onDrag(const PointerEvent& e) override;
    void awake() override;

  private:
    float constrain(float v) const;
    void set(float v, bool notify);
    void updateVisuals();
    void setFromPointer(const PointerEvent& e);
    float min_ = 0, max_ = 1, value_ = 0;
    bool whole_ = false;
};

enum class ScrollMovement { Unrestricted, Elastic, Clamped };

// A scroll area: `content` moves inside `viewport` (this object when null) along the enabled
// axes. The normalized position per axis is 0 with the content's start (left / bottom) at the
// viewport's start and 1 with its end at the viewport's end; it works for content smaller than
// the viewport too (a joystick knob), where 0.5 is the centre.
class ScrollRect : public Component, public BeginDragHandler, public DragHandler, public EndDragHandler {
  public:
    RectTransform* content = nullptr;
    RectTransform* viewport = nullptr;
    bool horizontal = true;
    bool vertical = true;
    ScrollMovement movementType = ScrollMovement::Elastic;
    float elasticity = 0.1f;  // seconds to snap back (about)
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity left after one second
    float scrollSensitivity = 20.0f;  // UI units per wheel step

    // Not interactable: ignores dragging and the wheel (code can still move it).
    bool interactable() const { return interactable_; }
    void setInteractable(bool on);

    Signal<vec2> onValueChanged;
    Signal<const PointerEvent&> onBeginDragEvent;
    Signal<const PointerEvent&> onEndDragEvent;

    vec2 normalizedPosition() const;
    void setNormalizedPosition(vec2 p);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void setHorizontalNormalizedPosition(float v);
    void setVerticalNormalizedPosition(float v);
    vec2 velocity() const { return velocity_; }
    void stopMovement() { velocity_ = vec2(0); }
    bool isDragging() const { return dragging_; }

    void onBeginDrag(const PointerEvent& e) override;
    void onDrag(const PointerEvent& e) override;
    void onEndDrag(const PointerEvent& e) override;
    // Wheel scrolling while the pointer is over the area (the UI system calls it).
    void onScroll(vec2 wheel);
    void lateUpdate() override;
    void onDisable() override;
    void onEnable() override;

    RectTransform& viewRect() const;

  private:
    bool localPointer(const PointerEvent& e, vec2& out) const;
    // Content bounds and view bounds, both in the view's local space.
    void bounds(Rect& view, Rect& contentBounds) const;
    vec2 offsetOutside(vec2 delta) const;
    void setContentPosition(vec2 anchored);
    void checkValueChanged();
    bool interactable_ = true;
    bool dragging_ = false;
    vec2 pointerStart_{0};
    vec2 contentStart_{0};
    vec2 velocity_{0};
    vec2 prevContentPos_{0};
    vec2 lastNormalized_{-1.0f};
    bool haveLast_ = false;
};

class InputField : public Selectable, public PointerClickHandler {
  public:
    Text* textComponent = nullptr;
    Graphic* placeholder = nullptr;  // shown while the text is empty
    int characterLimit = 0;          // code points; 0 = none

    Signal<const std::string&> onValueChanged;
    Signal<const std::string&> onEndEdit;

    const std::string& text() const { return text_; }
    void setText(std::string s);
    void setTextWithoutNotify(std::string s);
    void clear() { setText({}); }

    bool isFocused() const { return focused_; }
    // Takes keyboard focus (the previously focused field loses it).
    void activateInputField();
    void deactivateInputField();

    void onPointerClick(const PointerEvent& e) override;
    void setInteractable(bool on) override;
    void onDisable() override;
    void onDestroy() override;
    ~InputField() override;
    void awake() override;
    // Typed text and editing keys for this frame (the UI system calls it on the focused field).
    void processKeyboard();

  private:
    friend class GuiSystem;
    void apply(std::string s, bool notify);
    void refresh();
    std::string text_;
    bool focused_ = false;
};

}  // namespace fw
