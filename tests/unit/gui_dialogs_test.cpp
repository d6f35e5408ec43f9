// Confirmation dialogs and the activity indicator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/log.h"
#include "framework/scene/headless.h"
#include "unit/gui_fixture.h"

namespace fw::test {
namespace {

class GuiDialogs : public GuiTest {};

// Shows dialogs from inside a frame, the way a button handler does.
struct ShowTwo : Component {
    std::vector<std::string>* log = nullptr;
    bool fire = false;
    void update() override {
        if (!fire) return;
        fire = false;
        for (std::string title : {"Reset Animation", "Unsaved Animation"}) {
            auto d = dialogs().create(title, "Are you sure?");
            d->addButton("No", [this, title] { log->push_back(title + ":No"); });
            d->addButton("Yes", [this, title] { log->push_back(title + ":Yes"); });
            d->setDismissListener([this, title] { log->push_back(title + ":dismiss"); });
            d->show();
        }
    }
};

TEST_F(GuiDialogs, StackedDialogsAreAnsweredFromTheTop) {
    std::vector<std::string> log;
    ShowTwo* shower = nullptr;
    Button* under = nullptr;
    build([&](Scene& s) {
        Canvas& c = gui::makeCanvas(s, "Canvas");
        under = &gui::makeButton(c.object(), "Under", "Under", vec2(0), vec2(800, 600));
        shower = &c.object().addComponent<ShowTwo>();
        shower->log = &log;
    });
    int underClicks = 0;
    under->onClick.addListener([&] { ++underClicks; });
    shower->fire = true;
    step();
    ASSERT_EQ(dialogs().count(), 2);
    EXPECT_EQ(dialogs().top()->title(), "Unsaved Animation");
    EXPECT_TRUE(gui::pointerOverUI());

    // Press the top dialog's "Yes" with the pointer, at the place it is drawn.
    Dialog::Layout L = dialogs().top()->layout(vec2(800, 600));
    ASSERT_EQ(L.buttons.size(), 2u);
    EXPECT_FALSE(L.stacked);
    EXPECT_LT(L.buttons[0].x, L.buttons[1].x);  // buttons in the order added
    press(L.buttons[1].center());
    EXPECT_TRUE(log.empty());
    step();
    EXPECT_TRUE(gui::pressBeganOnUI());  // 3D picking and camera turning leave it alone
    release();                           // closes, and the action runs at the end of this frame
    EXPECT_EQ(log, (std::vector<std::string>{"Unsaved Animation:Yes"}));
    ASSERT_EQ(dialogs().count(), 1);

    // Escape dismisses the next one; nothing reached the button under the dialogs.
    input().injectKeyPress(Key::Escape);
    step(2);
    EXPECT_EQ(log.back(), "Reset Animation:dismiss");
    EXPECT_EQ(dialogs().count(), 0);
    EXPECT_EQ(underClicks, 0);
    click(vec2(400, 300));
    EXPECT_EQ(underClicks, 1);
}

TEST_F(GuiDialogs, PressByLabelOutsideAFrameRunsAtOnce) {
    build([](Scene& s) { gui::makeCanvas(s, "Canvas"); });
    int yes = 0, dismissed = 0;
    auto d = dialogs().create("Delete Animation?", "");
    d->addButton("No", [] {});
    d->addButton("Yes", [&] { ++yes; });
    d->setDismissListener([&] { ++dismissed; });
    d->show();
    EXPECT_FALSE(dialogs().pressTop("Maybe"));
    EXPECT_TRUE(dialogs().pressTop("Yes"));
    EXPECT_EQ(yes, 1);
    EXPECT_FALSE(d->isShowing());
    EXPECT_FALSE(d->press("Yes"));  // a closed dialog does nothing
    EXPECT_EQ(yes, 1);

    // A press outside the panel dismisses.
    d->show();
    click(vec2(5, 5));
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(dialogs().count(), 0);
}

// What the user is asked is logged on one line as it shows, for whoever reads the log.
TEST_F(GuiDialogs, ShowingADialogLogsItsTextAndButtonsOnOneLine) {
    build([](Scene& s) { gui::makeCanvas(s, "Canvas"); });
    std::vector<std::string> lines;
    LogSink previous = setLogSink([&](LogLevel, std::string_view m) { lines.emplace_back(m); });
    auto d = dialogs().create("Load Animation?", "Make sure to save.\n\nNOTE: the face stays.");
    d->addButton("Load", [] {});
    d->addButton("Cancel", [] {});
    d->show();
    d->show();  // already showing: not again
    setLogSink(previous);
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "dialog: Load Animation? | Make sure to save.\\n\\nNOTE: the face stays. | [Load] [Cancel]"}));
}

TEST_F(GuiDialogs, ManyButtonsStackAndLongTextWraps) {
    build([](Scene& s) { gui::makeCanvas(s, "Canvas"); });
    auto d = dialogs().create(
        "Save or Load",
        "Save the current animation and overwrite the file 'walk', or load 'walk' to the scene?");
    for (std::string b : {"Save", "Load", "Cancel"}) d->addButton(b, [] {});
    Dialog::Layout L = d->layout(vec2(800, 600));
    EXPECT_TRUE(L.stacked);
    EXPECT_GT(L.messageLines.size(), 1u);
    ASSERT_EQ(L.buttons.size(), 3u);
    EXPECT_GT(L.buttons[0].y, L.buttons[2].y);  // first added on top
    for (const Rect& b : L.buttons) EXPECT_TRUE(L.panel.contains(b.center()));
    EXPECT_LE(L.panel.width, 800);
}

TEST_F(GuiDialogs, ActivityIndicatorSpinsWhileStarted) {
    build([](Scene& s) { gui::makeCanvas(s, "Canvas"); });
    ActivityIndicator& a = activityIndicator();
    a.setStyle(ActivityIndicatorStyle::Large);
    a.start();
    step(30);
    EXPECT_TRUE(a.isAnimating());
    EXPECT_NEAR(a.angle(), 0.5f, 1e-4);
    a.stop();
    step(10);
    EXPECT_FALSE(a.isAnimating());
    EXPECT_NEAR(a.angle(), 0.5f, 1e-4);
}

}  // namespace
}  // namespace fw::test

TEST(DialogsAcrossScenes, ASceneChangeClosesDialogsAndDropsTheirActions) {
    fw::HeadlessRunner runner;
    runner.registerScene("A", [](fw::Scene&) {});
    runner.registerScene("B", [](fw::Scene&) {});
    runner.load("A");
    int ran = 0;
    auto d = fw::dialogs().create("Reset Animation", "Are you sure?");
    d->addButton("Reset", [&] { ++ran; });
    d->show();
    EXPECT_EQ(fw::dialogs().count(), 1);
    runner.load("B");
    EXPECT_EQ(fw::dialogs().count(), 0) << "the old screen's dialog went with it";
    EXPECT_FALSE(d->press("Reset"));
    runner.step();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(runner.scene()->name(), "B");
}
