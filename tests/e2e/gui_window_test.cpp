// The UI demo in a real window (under a virtual display in CI), checked by its pixels and saved
// as gui_demo.png.
#include <gtest/gtest.h>

#include "framework/render/window.h"
#include "gl/gui_demo.h"

namespace fw::test {
namespace {

TEST(GuiWindow, DemoPanelWithDialogInAWindow) {
    ASSERT_TRUE(displayAvailable()) << "no display: the window tests run under xvfb-run";
    EngineOptions o;
    o.mode = RunMode::Windowed;
    o.width = 960;
    o.height = 600;
    o.preferencesPath = (std::filesystem::path(::testing::TempDir()) / "gui_window_prefs.txt").string();
    Engine engine(o);
    Renderer& r = installRenderer(engine, "UI demo");
    ASSERT_TRUE(r.hasDevice());
    GuiDemo demo;
    demo.run(engine);
    activityIndicator().setStyle(ActivityIndicatorStyle::Large);
    activityIndicator().start();
    engine.step(1.0f / 60);
    EXPECT_FALSE(saveFrame(demo.frame, "gui_demo.png").empty());
    checkDemoFrame(demo, vec2(960, 600));
    // The spinner's dark box covers the middle of the screen, over the dialog.
    EXPECT_LT(luminance(demo.frame.at(vec2(480 - 40, 300))), 0.6f);
}

}  // namespace
}  // namespace fw::test
