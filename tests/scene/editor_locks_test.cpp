// Control locking in the editor scene "All", driven by injected mouse and key input: which
// controls a panel, the rotation/scale mode and playback leave locked when something else ends,
// the body handles hidden under the camera and save/load panels, and the arrow keys obeying the
// frame-step buttons.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/animation/animation_controller.h"
#include "app/rig/click_controller.h"
#include "app/ui/ui_handler.h"
#include "content/scenes/editor_scene.h"
#include "framework/anim/animation.h"
#include "framework/scene/headless.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/gui.h"
#include "framework/render/camera.h"
#include "framework/scene/scene.h"

using namespace fw;
using namespace vantrel;

namespace {

struct EditorLocks : ::testing::Test {
    HeadlessRunner runner;
    scenes::EditorScene built;

    void SetUp() override {
        runner.engine().prefs().setString("loadChar", "Tilbo");
        runner.engine().prefs().setString("firstTime", "yes");  // no info panel at start
        runner.registerScene("All", [this](Scene& s) { built = scenes::buildEditorScene(s); });
        runner.load("All");
        runner.step();
    }
    vec2 pointOf(const char* name) {
        Object* o = runner.scene()->find(name);
        EXPECT_NE(o, nullptr) << name;
        if (!o) return {};
        if (auto* rt = o->getComponent<RectTransform>()) {
            gui::system().layoutAll();
            return gui::screenPointOf(*rt);
        }
        vec3 p = Camera::main()->worldToScreenPoint(o->transform().position());
        return {p.x, p.y};
    }
    void press(const char* name) {
        runner.input().injectMouseMove(pointOf(name));
        runner.input().injectMouseButton(kLeftButton, true);
        runner.step();
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step(30);  // transitions settle
    }
    // Down in one frame, up in the next.
    void key(Key k) {
        runner.input().injectKeyPress(k);
        runner.step(2);
    }
    // Holds a body controller and adds the right button: rotation/scale mode.
    void enterMode(const char* controller) {
        runner.input().injectMouseMove(pointOf(controller));
        runner.input().injectMouseButton(kLeftButton, true);
        runner.step();
        runner.input().injectMouseButton(kRightButton, true);
        runner.step(2);
        runner.input().injectMouseButton(kRightButton, false);
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step(30);
        ASSERT_TRUE(click().didEnterIntoRotScaleMode) << "rotation/scale mode";
    }
    void startPlayback() {
        press("Play");
        ASSERT_TRUE(runner.stepUntil([&] { return !anim().isPlayed; }, 120)) << "playback starts";
    }
    AnimationController& anim() { return *built.animationController->getComponent<AnimationController>(); }
    UIHandler& ui() { return *built.uiHandler->getComponent<UIHandler>(); }
    ClickController& click() { return *built.orbitCamera->getComponent<ClickController>(); }
    float frame() { return built.ui.timeSlider->value(); }
};

// ---- arrow keys ----

TEST_F(EditorLocks, ArrowKeysStepOnlyWhileTheFrameStepButtonsCanBePressed) {
    struct Case {
        const char* state;
        std::function<void()> enter, leave;
    };
    Object* hand = runner.scene()->find("Left Hand");
    ASSERT_NE(hand, nullptr);
    const Case cases[] = {
        {"rotation/scale mode", [&] { enterMode("Left Hand"); }, [&] { press("OK"); }},
        {"a dialog", [&] { ui().lowMemory(); }, [&] {
             ui().popup->press("Ok");
             runner.step();
         }},
        {"a focused text field", [&] { gui::system().setFocus(built.ui.animationNameInput); },
         [&] { gui::system().setFocus(nullptr); }},
        {"the menu", [&] { press("Menu"); }, [&] { press("Menu"); }},
    };
    press("PlusTen");
    ASSERT_EQ(frame(), 11.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        c.enter();
        key(Key::RightArrow);
        key(Key::LeftArrow);
        key(Key::LeftArrow);
        EXPECT_EQ(frame(), 11.0f) << "no step under " << c.state;
        c.leave();
        key(Key::RightArrow);
        EXPECT_EQ(frame(), 12.0f) << "steps again once it is gone";
        key(Key::LeftArrow);
        EXPECT_EQ(frame(), 11.0f);
    }

    // During playback the slider follows the clock and the clips keep playing: a key would pose
    // the scene and stop every clip state.
    startPlayback();
    auto* player = hand->getComponent<Animation>();
    ASSERT_TRUE(player->isPlaying());
    key(Key::LeftArrow);
    key(Key::RightArrow);
    EXPECT_TRUE(player->isPlaying()) << "the character keeps moving";
    float before = frame();
    runner.step(6);
    EXPECT_NEAR(frame() - before, 6.0f, 0.5f);
    press("Play");
}

}  // namespace
