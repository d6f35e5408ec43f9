// Key ticks above the time slider on the real editor scene: they follow the last picked
// controller's keys, are drawn again only when those change, and a click on one jumps there
// only while the frame-step buttons can be used.
#include "app/ui/timeline_ticks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "content/scenes/editor_scene.h"
#include "framework/gui/controls.h"
#include "framework/gui/graphic.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"
#include "scene/screen_point.h"
#include "tests/scene/open_editor.h"

using namespace fw;
using namespace vantrel;

namespace {

struct Ticks : ::testing::Test {
    HeadlessRunner runner;
    scenes::EditorScene built;

    void SetUp() override { vantrel::testing::openEditor(runner, built, 30); }
    TimelineTicks& ticks() { return *built.ui.timelineTicks->object().getComponent<TimelineTicks>(); }
    float frame() { return built.ui.timeSlider->value(); }
    void clickAt(vec2 p) {
        runner.input().injectMouseMove(p);
        runner.input().injectMouseButton(kLeftButton, true);
        runner.step();
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step(20);
    }
    void press(const char* name) { clickAt(vantrel::testing::screenPointOf(*runner.scene(), name)); }
    void drag(const char* name, vec2 by) {
        vec2 p = vantrel::testing::screenPointOf(*runner.scene(), name);
        runner.input().injectMouseMove(p);
        runner.input().injectMouseButton(kLeftButton, true);
        runner.step();
        for (int i = 1; i <= 8; ++i) {
            runner.input().injectMouseMove(p + by * (static_cast<float>(i) / 8.0f));
            runner.step();
        }
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step(5);
    }
    vec2 tickPoint(int f) {
        gui::system().layoutAll();
        return gui::screenPointOf(*built.ui.timelineTicks->object().getComponent<RectTransform>(),
                                  {(static_cast<float>(f) - 0.5f) / 600.0f, 0.5f});
    }
    void toFrame(int f) {
        built.ui.timeSlider->setValue(static_cast<float>(f));
        runner.step(5);
    }
};

TEST_F(Ticks, TicksFollowThePickedControllersKeysAndAClickJumpsThere) {
    EXPECT_TRUE(ticks().frames().empty()) << "nothing picked yet";
    press("Record");
    toFrame(60);
    drag("Left Hand", {40, 20});
    toFrame(200);
    drag("Left Hand", {-30, 10});
    toFrame(400);
    drag("Right Hand", {-30, 10});
    // The start pose's key at frame 1, and the right hand's own.
    EXPECT_EQ(ticks().frames(), (std::vector<int>{1, 400})) << "the last picked controller's keys";
    drag("Left Hand", {5, 5});
    EXPECT_EQ(ticks().frames(), (std::vector<int>{1, 60, 200, 400}));

    const int redraws = ticks().redraws();
    runner.step(30);
    EXPECT_EQ(ticks().redraws(), redraws) << "nothing changed, nothing drawn";

    // Above the slider, clear of the track.
    Rect strip = built.ui.timelineTicks->object().getComponent<RectTransform>()->rect();
    EXPECT_GT(
        tickPoint(60).y,
        gui::screenPointOf(*built.ui.timeSlider->object().getComponent<RectTransform>(), {0.5f, 1.0f}).y -
            0.5f);
    EXPECT_GT(strip.width, 0);

    clickAt(tickPoint(200) + vec2(2, 0));
    EXPECT_EQ(frame(), 200.0f);
    clickAt(tickPoint(60));
    EXPECT_EQ(frame(), 60.0f);
    clickAt(tickPoint(130));
    EXPECT_EQ(frame(), 60.0f) << "no tick there";

    // Locked while the frame steps are: during playback and under a panel.
    press("Play");
    clickAt(tickPoint(400));
    EXPECT_NE(frame(), 400.0f) << "not during playback";
    press("Play");
    press("Keyframes");
    const float before = frame();
    clickAt(tickPoint(400));
    EXPECT_EQ(frame(), before) << "not under a panel";
}

// In free move with camera record on the ticks are the camera's keys; with it off, the last
// picked controller's again.
TEST_F(Ticks, InFreeMoveWithCameraRecordOnTheTicksAreTheCamerasKeys) {
    press("Record");
    toFrame(50);
    drag("Left Hand", {30, 10});
    ASSERT_EQ(ticks().frames(), (std::vector<int>{1, 50}));
    press("More");
    press("Camera");
    press("FreeToggle");
    press("Camera");
    press("CameraRecord");
    ASSERT_TRUE(built.ui.recordCamButton->isOn());
    toFrame(120);
    drag("LeftJoystick", {40, 0});
    runner.step(10);
    const std::vector<int> camera = ticks().frames();
    EXPECT_NE(std::find(camera.begin(), camera.end(), 120), camera.end()) << "the camera's key";
    EXPECT_EQ(std::find(camera.begin(), camera.end(), 50), camera.end()) << "not the hand's";
    press("CameraRecord");
    EXPECT_EQ(ticks().frames(), (std::vector<int>{1, 50}));
}

}  // namespace
