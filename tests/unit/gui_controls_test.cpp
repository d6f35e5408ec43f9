// Controls driven through injected input: buttons, toggles, sliders, scroll areas, text fields,
// and the pointer-over-UI queries that 3D picking relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "unit/gui_fixture.h"

namespace fw::test {
namespace {

// Records the pointer events an element gets.
struct Recorder : Component, PointerHandler {
    std::vector<std::string> events;
    void onPointerDown(const PointerEvent&) override { events.push_back("down"); }
    void onPointerUp(const PointerEvent&) override { events.push_back("up"); }
    void onPointerClick(const PointerEvent&) override { events.push_back("click"); }
    void onBeginDrag(const PointerEvent&) override { events.push_back("begin"); }
    void onDrag(const PointerEvent&) override { events.push_back("drag"); }
    void onEndDrag(const PointerEvent&) override { events.push_back("end"); }
};

struct DownUpOnly : Component, PointerDownHandler, PointerUpHandler {
    int downs = 0, ups = 0;
    void onPointerDown(const PointerEvent&) override { ++downs; }
    void onPointerUp(const PointerEvent&) override { ++ups; }
};

class GuiControls : public GuiTest {};

TEST_F(GuiControls, PointerEventsReachTheTopmostElementInOrder) {
    Recorder* back = nullptr;
    Recorder* front = nullptr;
    build([&](Scene& s) {
        Canvas& c = gui::makeCanvas(s, "Canvas");
        Image& a = gui::makeImage(c.object(), "Back", vec2(0), vec2(200, 200));
        back = &a.object().addComponent<Recorder>();
        Image& b = gui::makeImage(c.object(), "Front", vec2(50, 0), vec2(100, 100));
        front = &b.object().addComponent<Recorder>();
    });
    click(vec2(450, 300));  // inside both: the later sibling is on top
    EXPECT_EQ(front->events, (std::vector<std::string>{"down", "up", "click"}));
    EXPECT_TRUE(back->events.empty());

    front->events.clear();
    drag(vec2(450, 300), vec2(480, 300), 3);  // past the threshold: a drag, no click
    EXPECT_EQ(front->events,
              (std::vector<std::string>{"down", "begin", "drag", "drag", "drag", "up", "end"}));

    back->events.clear();
    drag(vec2(320, 300), vec2(322, 300), 2);  // under the threshold: still a click
    EXPECT_EQ(back->events, (std::vector<std::string>{"down", "up", "click"}));
}

TEST_F(GuiControls, EventKindsBubbleSeparately) {
    // A row inside a scroll area takes down/up; the drag goes to the scroll area above it.
    DownUpOnly* row = nullptr;
    ScrollRect* scroll = nullptr;
    build([&](Scene& s) {
        Canvas& c = gui::makeCanvas(s, "Canvas");
        scroll = &gui::makeScrollView(c.object(), "List", vec2(0), vec2(300, 200), vec2(300, 600));
        Image& r = gui::makeImage(scroll->content->object(), "Row", vec2(0, -50), vec2(300, 100), vec4(1),
                                  vec2(0.5f, 1));
        row = &r.object().addComponent<DownUpOnly>();
    });
    int begins = 0;
    scroll->onBeginDragEvent.addListener([&](const PointerEvent&) { ++begins; });
    vec2 p = at(*row);
    drag(p, p + vec2(0, 60), 4);
    EXPECT_EQ(row->downs, 1);
    EXPECT_EQ(row->ups, 1);
    EXPECT_EQ(begins, 1);
}

TEST_F(GuiControls, ButtonClicksAndNonInteractableIgnoresThePointer) {
    Button* b = nullptr;
    build([&](Scene& s) {
        Canvas& c = gui::makeCanvas(s, "Canvas");
        b = &gui::makeButton(c.object(), "Play", "Play", vec2(0), vec2(120, 40));
    });
    int clicks = 0;
    b->onClick.addListener([&] { ++clicks; });
    click(at(*b));
    EXPECT_EQ(clicks, 1);
    // Pressed on the button, released off it: no click.
    press(at(*b));
    EXPECT_TRUE(b->isPressed());
    moveTo(vec2(10, 10));
    release();
    EXPECT_EQ(clicks, 1);

    b->setInteractable(false);
    click(at(*b));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b->isPressed());
    b->setInteractable(true);
    click(at(*b));
    EXPECT_EQ(clicks, 2);
}

TEST_F(GuiControls, PointerOverUIAndPressBeganOnUI) {
    Button* b = nullptr;
    build([&](Scene& s) {
        Canvas& c = gui::makeCanvas(s, "Canvas");
        b = &gui::makeButton(c.object(), "Menu", "Menu", vec2(0), vec2(120, 40));
    });
    moveTo(at(*b));
    EXPECT_TRUE(gui::pointerOverUI());
    press(at(*b));
    EXPECT_TRUE(gui::pressBeganOnUI());
    moveTo(vec2(10, 10));  // dragged off: still a UI press, no longer over UI
    EXPECT_FALSE(gui::pointerOverUI());
    EXPECT_TRUE(gui::pressBeganOnUI());
    release();
    press(vec2(10, 10));
    EXPECT_FALSE(gui::pressBeganOnUI());
    release();
    // A locked control does not claim the pointer.
    b->setInteractable(false);
    moveTo(at(*b));
    EXPECT_FALSE(gui::pointerOverUI());
    // A closed (scale 0) panel is not under the pointer either.
    b->setInteractable(true);
    b->transform().setLocalScale(vec3(0));
    EXPECT_FALSE(gui::pointerOverUI());
}

TEST_F(GuiControls, TouchesDriveControlsInTouchMode) {
    input().setTouchMode(true);
    Button* b = nullptr;
    build([&](Scene& s) {
        Canvas& c = gui::makeCanvas(s, "Canvas");
        b = &gui::makeButton(c.object(), "Rec", "Rec", vec2(0), vec2(120, 40));
    });
    int clicks = 0;
    b->onClick.addListener([&] { ++clicks; });
    click(at(*b));  // the mouse is ignored in touch mode
    EXPECT_EQ(clicks, 0);
    input().injectTouch(3, TouchPhase::Began, at(*b));
    step();
    EXPECT_TRUE(gui::pointerOverUI(3));
    EXPECT_TRUE(gui::pressBeganOnUI());
    input().injectTouch(3, TouchPhase::Ended, at(*b));
    step();
    EXPECT_EQ(clicks, 1);
}

TEST_F(GuiControls, ToggleFiresOnEveryChangeAndGroupsKeepOneOn) {
    Toggle* a = nullptr;
    Toggle* b = nullptr;
    Toggle* solo = nullptr;
    build([&](Scene& s) {
        Canvas& c = gui::makeCanvas(s, "Canvas");
        solo = &gui::makeToggle(c.object(), "Record", "Record", vec2(0, 100), vec2(160, 30));
        ToggleGroup& g = c.object().addComponent<ToggleGroup>();
        a = &gui::makeToggle(c.object(), "A", "A", vec2(0, 0), vec2(160, 30), true);
        b = &gui::makeToggle(c.object(), "B", "B", vec2(0, -50), vec2(160, 30));
        a->setGroup(&g);
        b->setGroup(&g);
    });
    std::vector<bool> seen;
    solo->onValueChanged.addListener([&](bool on) { seen.push_back(on); });
    click(at(*solo));
    EXPECT_TRUE(solo->isOn());
    EXPECT_TRUE(solo->graphic->enabled());
    solo->setIsOn(false);  // by code: the handler runs too
    solo->setIsOn(false);  // same value: nothing
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(solo->graphic->enabled());
    solo->setInteractable(false);
    click(at(*solo));
    EXPECT_FALSE(solo->isOn());

    std::vector<std::string> log;
    a->onValueChanged.addListener([&](bool on) { log.push_back(std::string("a") + (on ? "1" : "0")); });
    b->onValueChanged.addListener([&](bool on) { log.push_back(std::string("b") + (on ? "1" : "0")); });
    click(at(*b));
    EXPECT_EQ(log, (std::vector<std::string>{"a0", "b1"}));
    click(at(*b));  // the on member of a group cannot be clicked off
    a->setIsOn(false);
    EXPECT_TRUE(b->isOn());
    EXPECT_FALSE(a->isOn());
    EXPECT_EQ(log.size(), 2u);

    // A member that never woke (inactive) and is destroyed leaves the group too.
    Object& hidden = scene().createObject("Hidden", &a->object().transform().parent()->object());
    hidden.setActive(false);
    Toggle& ghost = hidden.addComponent<Toggle>();
    ghost.setGroup(a->group());
    scene().destroy(hidden);
    step();
    ASSERT_EQ(a->group()->toggles().size(), 2u);
    a->setIsOn(true);
    EXPECT_FALSE(b->isOn());
}

TEST_F(GuiControls, SliderClampsAndRounds) {
    Slider* s = nullptr;
    build([&](Scene& sc) {
        Canvas& c = gui::makeCanvas(sc, "Canvas");
        s = &gui::makeSlider(c.object(), "Time", vec2(0), vec2(600, 30), 1, 600, true);
    });
    std::vector<float> changes;
    s->onValueChanged.addListener([&](float v) { changes.push_back(v); });
    struct Case {
        float in, expected;
    } cases[] = {{125, 125}, {0, 1}, {-50, 1}, {601, 600}, {12.5f, 12}, {13.5f, 14}, {7.4f, 7}, {NAN, 1}};
    for (const Case& c : cases) {
        s->setValue(c.in);
        EXPECT_EQ(s->value(), c.expected) << "in " << c.in;
    }
    // Every change fired once; setting 1 again after NaN (already 1) fired nothing.
    EXPECT_EQ(changes, (std::vector<float>{125, 1, 600, 12, 14, 7, 1}));
    s->setWholeNumbers(false);
    s->setValue(2.25f);
    EXPECT_FLOAT_EQ(s->value(), 2.25f);
    s->setRange(0, 1, false);
    EXPECT_FLOAT_EQ(s->value(), 1.0f);  // re-clamped to the new range
    changes.clear();
    s->setValueWithoutNotify(0.5f);
    EXPECT_TRUE(changes.empty());
    EXPECT_FLOAT_EQ(s->normalizedValue(), 0.5f);
}

TEST_F(GuiControls, SliderFollowsThePointerWithDownAndUpEvents) {
    Slider* s = nullptr;
    build([&](Scene& sc) {
        Canvas& c = gui::makeCanvas(sc, "Canvas");
        s = &gui::makeSlider(c.object(), "Time", vec2(0), vec2(630, 30), 1, 600, true);
    });
    std::vector<std::string> log;
    s->onPointerDownEvent.addListener([&](const PointerEvent&) { log.push_back("down"); });
    s->onPointerUpEvent.addListener([&](const PointerEvent&) { log.push_back("up"); });
    s->onValueChanged.addListener([&](float v) { log.push_back(std::to_string(static_cast<int>(v))); });
    // The knob (30 wide) travels over the middle 600 pixels: x = 100 + 15 ... 715.
    RectTransform& area = *s->handleRect->parentRect();
    press(gui::screenPointOf(area, vec2(0.5f)));
    moveTo(gui::screenPointOf(area, vec2(1.2f, 0.5f)));
    release();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log.front(), "down");
    EXPECT_EQ(log[1], std::to_string(static_cast<int>(std::nearbyint(1 + 599 * 0.5f))));
    EXPECT_EQ(log[2], "600");
    EXPECT_EQ(log.back(), "up");
    EXPECT_EQ(s->handleRect->anchorMin().x, 1.0f);

    log.clear();
    s->setInteractable(false);
    click(gui::screenPointOf(area, vec2(0.1f, 0.5f)));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(s->value(), 600);
}

TEST_F(GuiControls, ScrollAreaDragsPerEnabledAxisAndSnapsBack) {
    ScrollRect* sr = nullptr;
    build([&](Scene& s) {
        Canvas& c = gui::makeCanvas(s, "Canvas");
        sr = &gui::makeScrollView(c.object(), "Strips", vec2(0), vec2(200, 100), vec2(600, 300));
        sr->inertia = false;  // positions below are exact pointer distances
    });
    std::vector<vec2> values;
    sr->onValueChanged.addListener([&](vec2 v) { values.push_back(v); });
    EXPECT_EQ(sr->normalizedPosition(), vec2(0, 1));  // content's top-left at the view's
    sr->setHorizontalNormalizedPosition(0.5f);
    EXPECT_NEAR(sr->horizontalNormalizedPosition(), 0.5f, 1e-5);
    ASSERT_EQ(values.size(), 1u);
    sr->setHorizontalNormalizedPosition(0.5f);
    EXPECT_EQ(values.size(), 1u);  // same value: nothing

    // Drag left by 100 px: content moves 100 px; the normalized x grows by 100 / (600 - 200).
    vec2 mid = at(*sr);
    drag(mid, mid + vec2(-100, 0), 4);
    EXPECT_NEAR(sr->horizontalNormalizedPosition(), 0.75f, 1e-3);

    // With horizontal dragging off, a sideways drag moves nothing.
    sr->horizontal = false;
    float before = sr->horizontalNormalizedPosition();
    drag(mid, mid + vec2(-80, 0), 4);
    EXPECT_FLOAT_EQ(sr->horizontalNormalizedPosition(), before);
    sr->horizontal = true;

    // Pulled past the start, it stretches less than the pointer moved and springs back to 0.
    sr->setHorizontalNormalizedPosition(0);
    press(mid);
    for (int i = 1; i <= 4; ++i) moveTo(mid + vec2(30.0f * i, 0));
    float pulled = -sr->horizontalNormalizedPosition() * 400;  // pixels beyond the start
    EXPECT_GT(pulled, 0);
    EXPECT_LT(pulled, 120);
    release();
    step(120);
    EXPECT_EQ(sr->horizontalNormalizedPosition(), 0.0f);

    // A glide stops where it is when its axis is switched off, and stays inside the bounds.
    sr->inertia = true;
    sr->movementType = ScrollMovement::Clamped;
    press(mid);
    for (int i = 1; i <= 4; ++i) moveTo(mid + vec2(-20.0f * i, 0));
    release();
    step(2);
    ASSERT_GT(std::abs(sr->velocity().x), 0.0f) << "it glides";
    sr->horizontal = false;
    float stopped = sr->horizontalNormalizedPosition();
    step(60);
    EXPECT_FLOAT_EQ(sr->horizontalNormalizedPosition(), stopped);
}

TEST_F(GuiControls, JoystickKnobNormalizedPositionAndDragEvents) {
    // A knob smaller than its area: 0.5 at the centre, 0 and 1 at the edges.
    ScrollRect* sr = nullptr;
    build([&](Scene& s) {
        Canvas& c = gui::makeCanvas(s, "Canvas");
        sr = &gui::makeScrollView(c.object(), "Joystick", vec2(0), vec2(200, 200), vec2(50, 50));
        sr->content->setAnchors(vec2(0.5f), vec2(0.5f));
        sr->content->setPivot(vec2(0.5f));
        sr->content->setAnchoredPosition(vec2(0));
        sr->movementType = ScrollMovement::Unrestricted;
        sr->inertia = false;
    });
    EXPECT_EQ(sr->normalizedPosition(), vec2(0.5f));
    std::vector<std::string> log;
    sr->onBeginDragEvent.addListener([&](const PointerEvent&) { log.push_back("begin"); });
    sr->onEndDragEvent.addListener([&](const PointerEvent&) {
        log.push_back("end");
        sr->content->setAnchoredPosition(vec2(0));
    });
    vec2 mid = at(*sr);
    press(mid);
    for (int i = 1; i <= 5; ++i) moveTo(mid + vec2(15.0f * i, 0));  // knob's right edge at the area's
    EXPECT_NEAR(sr->horizontalNormalizedPosition(), 1.0f, 1e-4);
    EXPECT_NEAR(sr->verticalNormalizedPosition(), 0.5f, 1e-4);
    release();
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(sr->normalizedPosition(), vec2(0.5f));
}

TEST_F(GuiControls, InputFieldTypesWhileFocused) {
    InputField* f = nullptr;
    Button* other = nullptr;
    build([&](Scene& s) {
        Canvas& c = gui::makeCanvas(s, "Canvas");
        f = &gui::makeInputField(c.object(), "Name", "Enter name", vec2(0), vec2(300, 40));
        other = &gui::makeButton(c.object(), "Other", "Other", vec2(0, -100), vec2(100, 40));
    });
    std::vector<std::string> changes, ends;
    f->onValueChanged.addListener([&](const std::string& s) { changes.push_back(s); });
    f->onEndEdit.addListener([&](const std::string& s) { ends.push_back(s); });
    input().injectText("ignored");
    step();
    EXPECT_EQ(f->text(), "");
    click(at(*f));
    EXPECT_TRUE(f->isFocused());
    input().injectText("walk\t1");
    step();
    EXPECT_EQ(f->text(), "walk1");  // control characters dropped
    EXPECT_EQ(f->textComponent->text, "walk1");
    EXPECT_FALSE(f->placeholder->enabled());
    input().injectKeyPress(Key::Backspace);
    step(2);
    EXPECT_EQ(f->text(), "walk");
    input().injectKeyPress(Key::Return);
    step(2);
    EXPECT_FALSE(f->isFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{"walk"}));

    click(at(*f));
    click(at(*other));  // a press elsewhere takes the focus
    EXPECT_FALSE(f->isFocused());
    f->clear();
    EXPECT_TRUE(f->placeholder->enabled());
    EXPECT_EQ(changes, (std::vector<std::string>{"walk1", "walk", ""}));
    f->characterLimit = 3;
    f->setText("héllo");
    EXPECT_EQ(f->text(), "hél");
    f->setInteractable(false);
    click(at(*f));
    EXPECT_FALSE(f->isFocused());
}

TEST_F(GuiControls, DestroyedElementDuringPressIsForgotten) {
    Recorder* r = nullptr;
    build([&](Scene& s) {
        Canvas& c = gui::makeCanvas(s, "Canvas");
        r = &gui::makeImage(c.object(), "Gone", vec2(0), vec2(100, 100)).object().addComponent<Recorder>();
    });
    press(vec2(400, 300));
    scene().destroy(r->object());
    step();
    moveTo(vec2(450, 300));
    release();  // would reach a freed handler if the press were not forgotten
    step();
    EXPECT_FALSE(gui::pressBeganOnUI());
}

}  // namespace
}  // namespace fw::test
