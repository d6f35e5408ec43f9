// Control locking in the editor scene "All", driven by injected mouse and key input: which
// controls a panel, the rotation/scale mode and playback leave locked when something else ends,
// the body handles hidden under the camera and save/load panels, and the arrow keys obeying the
// frame-step buttons.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "app/animation/animation_controller.h"
#include "app/cameras/orbit_follow_cam.h"
#include "app/rig/character_variables.h"
#include "app/rig/click_controller.h"
#include "app/ui/ui_handler.h"
#include "content/scenes/editor_scene.h"
#include "framework/anim/animation.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/gui.h"
#include "framework/render/camera.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"
#include "scene/screen_point.h"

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
    vec2 pointOf(const char* name) { return vantrel::testing::screenPointOf(*runner.scene(), name); }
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
    // Names of the lockable controls that are locked now. The camera record toggle is left out:
    // in orbit mode it is locked whatever else goes on.
    std::set<std::string> locked() {
        std::set<std::string> out;
        for (Selectable* c : built.ui.lockable)
            if (!c->interactable() && c != built.ui.recordCamButton) out.insert(c->object().name());
        return out;
    }
    OrbitFollowCam& orbit() { return *built.cameraRig->getComponent<OrbitFollowCam>(); }
    // The body handles' show/hide spheres ("<name> Sphere" below "<name> Mesh").
    std::vector<Object*> handleSpheres() {
        std::vector<Object*> out;
        for (Object* mesh : ui().variables->IKControllerMeshesBody) {
            Object* sphere =
                runner.scene()->find(mesh->name().substr(0, mesh->name().size() - 5) + " Sphere");
            EXPECT_NE(sphere, nullptr) << mesh->name();
            if (sphere) out.push_back(sphere);
        }
        return out;
    }
    // Which handles are shown (scale above zero), in controller order.
    std::vector<bool> handlesShown() {
        std::vector<bool> out;
        for (Object* s : handleSpheres()) out.push_back(s->transform().localScale().x > 0);
        return out;
    }
};

const std::set<std::string> kAtStart = {};
// What the rotation/scale mode locks (the face button stays usable).
const std::set<std::string> kModeSet = {"Record", "Play",    "Reset",      "TimeSlider", "Keyframes",
                                        "Video",  "More",    "Microphone", "Camera",     "Delay",
                                        "Info",   "PlusOne", "PlusTen",    "MinusOne",   "MinusTen"};
// What playback locks.
const std::set<std::string> kPlaybackSet = {
    "Keyframes",  "Menu",   "PlusTen", "Effects", "MinusTen", "PlusOne", "MinusOne", "More",
    "Microphone", "Camera", "Info",    "Face",    "Delay",    "Video",   "SaveLoad", "TimeSlider"};

std::set<std::string> unite(std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// ---- body handles under panels ----

TEST_F(EditorLocks, CameraAndSaveLoadPanelsHideTheBodyHandlesAndShowThemOnClosing) {
    ASSERT_EQ(handleSpheres().size(), 10u);
    const std::vector<bool> all(10, true), none(10, false);
    ASSERT_EQ(handlesShown(), all);
    press("More");
    const struct {
        const char* button;
        void (UIHandler::*toggle)();
    } panels[] = {{"Camera", &UIHandler::cameraPanelFunction},
                  {"SaveLoad", &UIHandler::saveLoadFunction},
                  {"Video", &UIHandler::openVideoPanel}};
    for (const auto& p : panels) {
        SCOPED_TRACE(p.button);
        press(p.button);
        EXPECT_EQ(handlesShown(), none) << "opened";
        EXPECT_EQ(ui().variables->IKControllerMeshesBody[0]->transform().localScale(), vec3(1))
            << "the grab highlight is left alone";
        // Closed by the handler the button calls (reaching the button is the layout's business).
        (ui().*p.toggle)();
        runner.step(30);
        EXPECT_EQ(handlesShown(), all) << "closed";
        EXPECT_EQ(locked(), kAtStart);
    }
}

// ---- what stays locked when one of several things ends ----

TEST_F(EditorLocks, MenuOpenedAndClosedInTheModeKeepsTheModeLocks) {
    enterMode("Left Hand");
    ASSERT_EQ(locked(), unite(kModeSet, kAtStart));
    press("Menu");
    std::set<std::string> menuAndMode = locked();
    press("Menu");
    EXPECT_EQ(locked(), unite(kModeSet, kAtStart)) << "the mode still holds its controls";
    EXPECT_FALSE(orbit().allowCameraMove);
    EXPECT_FALSE(orbit().allowClick);
    press("Record");  // locked, but its press and release still reach the camera guard
    EXPECT_FALSE(orbit().allowCameraMove) << "the guard leaves the mode's camera alone";
    EXPECT_FALSE(orbit().allowClick);

    // OK with the menu open: the menu keeps its controls and the camera.
    press("Menu");
    press("OK");
    ASSERT_FALSE(click().didEnterIntoRotScaleMode);
    std::set<std::string> menu = locked();
    EXPECT_TRUE(menu.count("Play") && menu.count("TimeSlider") && menu.count("Record"));
    EXPECT_FALSE(menu.count("Reset")) << "the menu does not lock Reset";
    EXPECT_EQ(unite(menu, {"Reset"}), menuAndMode);
    EXPECT_FALSE(orbit().allowCameraMove);
    EXPECT_FALSE(orbit().allowClick);
    press("Menu");
    EXPECT_EQ(locked(), kAtStart);
    EXPECT_TRUE(orbit().allowCameraMove && orbit().allowClick);
}

TEST_F(EditorLocks, OKDuringPlaybackKeepsThePlaybackLocks) {
    startPlayback();
    ASSERT_EQ(locked(), unite(kPlaybackSet, kAtStart));
    enterMode("Left Hand");
    EXPECT_EQ(locked(), unite(unite(kPlaybackSet, kModeSet), kAtStart));
    press("OK");
    EXPECT_EQ(locked(), unite(kPlaybackSet, kAtStart)) << "playback still runs";
    EXPECT_FALSE(anim().isPlayed);
    press("Play");
    runner.step(5);
    EXPECT_TRUE(anim().isPlayed);
    EXPECT_EQ(locked(), kAtStart);
}

TEST_F(EditorLocks, MenuOpenedAndClosedOverAnOpenPanelKeepsThePanelLocks) {
    press("More");
    press("Info");
    std::set<std::string> info = locked();
    ASSERT_TRUE(info.count("Play") && info.count("TimeSlider") && !info.count("Menu"));
    press("Menu");
    press("Menu");
    EXPECT_EQ(locked(), info) << "the info panel is still open";
    EXPECT_FALSE(orbit().allowCameraMove) << "and still holds the camera";
    EXPECT_FALSE(orbit().allowClick);
    press("InfoClose");
    EXPECT_EQ(locked(), kAtStart);
    EXPECT_TRUE(orbit().allowCameraMove && orbit().allowClick);
}

TEST_F(EditorLocks, SaveLoadPanelInTheModeGivesTheModeBackItsHandlesAndLocks) {
    press("More");  // the row stays reachable in the mode
    enterMode("Left Hand");
    std::vector<bool> mode(10, false);
    mode[kLeftHand] = true;
    ASSERT_EQ(handlesShown(), mode);
    press("SaveLoad");
    EXPECT_EQ(handlesShown(), std::vector<bool>(10, false));
    ui().saveLoadFunction();
    runner.step(30);
    EXPECT_EQ(handlesShown(), mode) << "only the held controller shows in the mode";
    EXPECT_EQ(locked(), unite(kModeSet, kAtStart));
    EXPECT_FALSE(orbit().allowCameraMove);
    press("OK");
    EXPECT_EQ(handlesShown(), std::vector<bool>(10, true));
    EXPECT_EQ(locked(), kAtStart);
}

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
        {"a dialog", [&] { ui().lowMemory(); },
         [&] {
             ui().popup->press("Ok");
             runner.step();
         }},
        {"the naming view",
         [&] {
             press("More");
             press("SaveLoad");
             press("SaveNew");
             ASSERT_EQ(gui::system().focusedInput(), built.ui.animationNameInput);
         },
         [&] {
             key(Key::Escape);
             runner.step(30);
             press("SaveLoad");
             press("More");
         }},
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

    // A field still focused after its view has closed takes no keys.
    gui::system().setFocus(built.ui.animationNameInput);
    ASSERT_EQ(built.ui.saveLoadNamePanel->transform().localScale(), vec3(0));
    key(Key::RightArrow);
    EXPECT_EQ(frame(), 12.0f) << "the hidden field holds no arrow key";
    key(Key::LeftArrow);
    gui::system().setFocus(nullptr);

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
