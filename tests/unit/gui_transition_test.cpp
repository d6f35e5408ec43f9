// Two-state transitions: exact end states, reversal mid-way, fades, order on one object.
#include <gtest/gtest.h>

#include "unit/gui_fixture.h"

namespace fw::test {
namespace {

class GuiTransition : public GuiTest {};

TEST_F(GuiTransition, PanelOpensExactlyAndASecondPressMidWayReturnsIt) {
    Image* panel = nullptr;
    Transition* t = nullptr;
    build([&](Scene& s) {
        Canvas& c = gui::makeCanvas(s, "Canvas");
        panel = &gui::makePanel(c.object(), "Menu", vec2(0), vec2(300, 200));
        panel->transform().setLocalScale(vec3(0));
        t = &panel->object().addComponent<Transition>();
        t->kind = TransitionKind::Scale;
        t->from = vec3(0);
        t->to = vec3(1);
        t->durationSeconds = 0.5f;
    });
    EXPECT_FLOAT_EQ(t->duration(), 0.5f);
    t->play();
    EXPECT_EQ(panel->transform().localScale(), vec3(0));  // play() itself changes nothing
    step(10);
    vec3 mid = panel->transform().localScale();
    EXPECT_NE(mid, vec3(0));
    EXPECT_NE(mid, vec3(1));
    step(30);
    EXPECT_EQ(panel->transform().localScale(), vec3(1));  // exactly open
    EXPECT_FALSE(t->isPlaying());

    // Closing, pressed again a third of the way: it turns back and ends open again.
    t->play();
    step(10);
    float closing = panel->transform().localScale().x;
    EXPECT_LT(closing, 1.0f);
    t->play();
    step(1);
    EXPECT_GT(panel->transform().localScale().x, closing);
    step(30);
    EXPECT_EQ(panel->transform().localScale(), vec3(1));

    // stop() holds it; the next play heads back where it came from.
    t->play();
    step(5);
    t->stop();
    vec3 held = panel->transform().localScale();
    step(10);
    EXPECT_EQ(panel->transform().localScale(), held);
    t->play();
    step(60);
    EXPECT_EQ(panel->transform().localScale(), vec3(1));
}

TEST_F(GuiTransition, MoveAndFadeOnOneObjectInOrder) {
    Image* knob = nullptr;
    Text* label = nullptr;
    build([&](Scene& s) {
        Canvas& c = gui::makeCanvas(s, "Canvas");
        knob = &gui::makeImage(c.object(), "Joystick", vec2(10, 20), vec2(50, 50));
        label = &gui::makeText(knob->object(), "Label", "L", vec2(0), vec2(40, 20));
        auto& move = knob->object().addComponent<Transition>();
        move.kind = TransitionKind::Move;
        move.from = vec3(10, 20, 0);
        move.to = vec3(110, 20, -5);
        move.durationSeconds = 0.25f;
        auto& fade = knob->object().addComponent<Transition>();
        fade.kind = TransitionKind::Fade;
        fade.from = vec3(1);
        fade.to = vec3(0);
        fade.durationSeconds = 0.25f;
    });
    auto list = knob->object().getComponents<Transition>();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->kind, TransitionKind::Move);
    EXPECT_EQ(list[1]->kind, TransitionKind::Fade);
    list[0]->play();
    list[1]->play();
    step(20);
    EXPECT_EQ(knob->rectTransform().anchoredPosition3D(), vec3(110, 20, -5));
    EXPECT_EQ(knob->alpha(), 0.0f);
    EXPECT_EQ(label->alpha(), 0.0f);
    // Faded out, it no longer catches the pointer.
    moveTo(gui::screenPointOf(knob->rectTransform()));
    EXPECT_FALSE(gui::pointerOverUI());
    list[1]->play();
    step(20);
    EXPECT_EQ(label->alpha(), 1.0f);
}

TEST(GuiEasing, EndsAreExact) {
    for (Easing e :
         {Easing::Linear, Easing::EaseIn, Easing::EaseOut, Easing::EaseInOut, Easing::EaseOutBack}) {
        EXPECT_EQ(ease(e, 0), 0.0f);
        EXPECT_NEAR(ease(e, 1), 1.0f, 1e-6);
    }
}

}  // namespace
}  // namespace fw::test
