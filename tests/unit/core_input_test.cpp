// The input model: per-frame edges, queued events spread over frames, touches, one path per run.
#include <gtest/gtest.h>

#include "framework/input/input.h"

using namespace fw;

// Feeds Input by hand and checks what a frame of the app would see. Injected events wait in the
// object until beginFrame turns them into the state that the queries read. The cases therefore
// inject first, call beginFrame, and then check buttons, axes, touches or text. Edges and typed
// text last one frame, so several cases step once more to see them clear.
TEST(Input, ButtonEdgesAreSeenOnceEvenWithinOneFrame) {
    Input in;
    in.injectMouseMove({10, 20});
    in.injectMouseButton(kLeftButton, true);
    in.injectMouseMove({30, 25});
    in.injectMouseButton(kLeftButton, false);  // same frame: waits for the next one
    in.beginFrame();
    EXPECT_TRUE(in.mouseButtonDown(kLeftButton));
    EXPECT_TRUE(in.mouseButton(kLeftButton));
    EXPECT_EQ(in.mousePosition(), vec2(30, 25));
    in.beginFrame();
    EXPECT_FALSE(in.mouseButtonDown(kLeftButton));
    EXPECT_TRUE(in.mouseButtonUp(kLeftButton));
    EXPECT_FALSE(in.mouseButton(kLeftButton));
    in.beginFrame();
    EXPECT_FALSE(in.mouseButtonUp(kLeftButton));
}

TEST(Input, MouseAxesArePixelDeltaTimesAPointOne) {
    Input in;
    in.injectMouseMove({100, 100});
    // This frame sets the reference position (100, 100); the next one measures from it: (120 -
    // 100) * 0.1 = 2 and (90 - 100) * 0.1 = -1.
    in.beginFrame();
    in.injectMouseMove({120, 90});
    in.beginFrame();
    EXPECT_FLOAT_EQ(in.axis("Mouse X"), 2.0f);
    EXPECT_FLOAT_EQ(in.axis("Mouse Y"), -1.0f);
    // An unknown axis name reads as zero.
    EXPECT_FLOAT_EQ(in.axis("Nope"), 0.0f);
    in.beginFrame();
    EXPECT_FLOAT_EQ(in.axis("Mouse X"), 0.0f);
}

TEST(Input, TouchPhasesAndDeltas) {
    Input in;
    in.setTouchMode(true);
    in.injectMouseButton(kLeftButton, true);  // ignored in touch mode
    in.injectTouch(7, TouchPhase::Began, {50, 50});
    in.beginFrame();
    EXPECT_FALSE(in.mouseButtonDown(kLeftButton));
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Began);
    in.injectTouch(7, TouchPhase::Moved, {60, 45});
    in.injectTouch(8, TouchPhase::Began, {200, 200});
    in.beginFrame();
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(in.touch(0).deltaPosition, vec2(10, -5));
    EXPECT_FLOAT_EQ(in.axis("Mouse X"), 1.0f) << "axes follow the first touch";
    in.beginFrame();
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(in.touch(0).deltaPosition, vec2(0));
    in.injectTouch(7, TouchPhase::Ended, {60, 45});
    in.beginFrame();
    // An ended touch stays listed for one frame so that its end can be seen. Only the next frame
    // removes it, and finger 8 moves from index 1 to 0.
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Ended);
    in.beginFrame();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touch(0).fingerId, 8);
}

TEST(Input, KeysAndText) {
    Input in;
    in.injectText("ab");
    // One call makes a whole press: down in the first frame, up in the second.
    in.injectKeyPress(Key::RightArrow);
    in.beginFrame();
    EXPECT_TRUE(in.keyDown(Key::RightArrow));
    EXPECT_EQ(in.textTyped(), "ab");
    in.beginFrame();
    EXPECT_FALSE(in.keyDown(Key::RightArrow));
    EXPECT_TRUE(in.keyUp(Key::RightArrow));
    EXPECT_EQ(in.textTyped(), "");
}
