// The platform's app events: the quit guard that may keep the app running, and the low-memory
// warning that desktops derive from the share of memory still available.
#include <gtest/gtest.h>

#include "framework/core/platform.h"

using namespace fw;

TEST(PlatformEvents, AGuardThatAsksFirstKeepsTheAppRunningUntilItLetsGo) {
    Platform p;
    int quits = 0;
    p.onQuit([&] { ++quits; });
    bool allow = false;
    p.setQuitGuard([&] { return allow; });
    EXPECT_FALSE(p.requestQuit());
    EXPECT_EQ(quits, 0);
    allow = true;
    EXPECT_TRUE(p.requestQuit());
    EXPECT_EQ(quits, 1);
    p.setQuitGuard(nullptr);
    EXPECT_TRUE(p.requestQuit());
    EXPECT_EQ(quits, 2);
}

TEST(PlatformEvents, LowMemoryIsRaisedOnceUntilTheMemoryRecovers) {
    Platform p;
    int warnings = 0;
    p.onLowMemory([&] { ++warnings; });
    const struct {
        double share;
        int warnings;
    } steps[] = {{0.5, 0}, {-1, 0}, {0.04, 1}, {0.01, 1}, {0.08, 1}, {0.04, 1}, {0.2, 1}, {0.03, 2}};
    for (const auto& s : steps) {
        p.noteAvailableMemory(s.share);
        EXPECT_EQ(warnings, s.warnings) << "at " << s.share;
    }
    const double share = availableMemoryShare();
    EXPECT_GT(share, 0.0) << "this machine tells its available memory";
    EXPECT_LE(share, 1.0);
}
