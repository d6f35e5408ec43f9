// Undo and redo on the real editor scene: each kind of change to the curves, undone with the
// Undo button or Ctrl+Z and redone with Ctrl+Shift+Z or Ctrl+Y, gives back exactly the file
// text it had; a live-recording drag is one step; the buttons follow the frame-step lock; undo
// marks a saved scene edited; a load and a new editor start with an empty history. And the
// history alone: the bound drops the oldest steps, and a step stores only what it changed.
#include <gtest/gtest.h>

#include <string>

#include "app/animation/animation_controller.h"
#include "app/animation/animation_file.h"
#include "app/animation/animation_history.h"
#include "app/rig/character_variables.h"
#include "app/ui/ui_handler.h"
#include "content/scenes/editor_scene.h"
#include "framework/core/files.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/graphic.h"
#include "framework/render/camera.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"
#include "scene/screen_point.h"
#include "tests/scene/open_editor.h"

using namespace fw;
using namespace vantrel;

namespace {

struct Undo : ::testing::Test {
    HeadlessRunner runner;
    scenes::EditorScene built;

    void SetUp() override { vantrel::testing::openEditor(runner, built, 3); }
    AnimationController& anim() { return *built.animationController->getComponent<AnimationController>(); }
    UIHandler& shell() { return *built.uiHandler->getComponent<UIHandler>(); }
    vec2 pointOf(const char* name) { return vantrel::testing::screenPointOf(*runner.scene(), name); }
    void press(const char* name) {
        runner.input().injectMouseMove(pointOf(name));
        runner.input().injectMouseButton(kLeftButton, true);
        runner.step();
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step(20);
    }
    void drag(const char* name, vec2 by, int frames = 10) {
        vec2 p = pointOf(name);
        runner.input().injectMouseMove(p);
        runner.input().injectMouseButton(kLeftButton, true);
        runner.step();
        for (int i = 1; i <= frames; ++i) {
            runner.input().injectMouseMove(p + by * (static_cast<float>(i) / static_cast<float>(frames)));
            runner.step();
        }
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step(2);
    }
    void keys(std::initializer_list<Key> held, Key key) {
        for (Key k : held) runner.input().injectKey(k, true);
        runner.step();
        runner.input().injectKeyPress(key);
        runner.step(2);
        for (Key k : held) runner.input().injectKey(k, false);
        runner.step();
    }
    // The file the editor would save now, with a fixed save time.
    std::string fileText() {
        CurveTable table;
        for (int i = 0; i < kComponentArrayCount; ++i) {
            const auto& arr = anim().componentArray(i);
            table[static_cast<size_t>(i)].assign(arr.begin(), arr.end());
        }
        return writeAnimationText("Tilbo", "then", table).value();
    }
    void setFrame(int frame) {
        built.ui.timeSlider->setValueWithoutNotify(static_cast<float>(frame));
        runner.step();
    }
    Object* face1(int i) { return anim().variables->IKControllersFace1[static_cast<size_t>(i)]; }
    fw::Button& undoButton() { return *built.ui.undoButton; }
    fw::Button& redoButton() { return *built.ui.redoButton; }
};

// One kind of change: what is there before it, and the change itself as the user makes it.
struct Change {
    const char* name;
    void (*before)(Undo&);
    void (*change)(Undo&);
};

void recordOn(Undo& u) {
    if (!u.built.ui.recordButton->isOn()) u.press("Record");
}
void cameraKeyAt11(Undo& u) {
    u.setFrame(11);
    u.built.animationController->sendMessage("writeKeyframeCamLoc");
    u.runner.step();
    u.setFrame(30);
}

const Change kChanges[] = {
    {"a key on release", recordOn,
     [](Undo& u) {
         u.drag("Left Hand", {60, 40});
     }},
    {"OK's rotation and scale keys",
     [](Undo& u) {
         recordOn(u);
         u.setFrame(20);
     },
     [](Undo& u) {
         // OK writes both channels of the held bone in one press.
         Object* hand = u.anim().variables->IKControllersBody[2];
         hand->transform().setLocalRotation(eulerToQuat(vec3(0.3f, 0.1f, 0)));
         hand->transform().setLocalScale(vec3(1.2f));
         u.anim().writeKeyframeRot(2);
         u.anim().writeKeyframeScale(2);
         u.runner.step();
     }},
    {"a camera release", [](Undo& u) { u.setFrame(40); },
     [](Undo& u) {
         u.built.cameraRig->transform().setLocalRotation(eulerToQuat(vec3(0, 0.4f, 0)));
         u.runner.step();
         u.built.animationController->sendMessage("writeKeyframeCamLoc");
         u.built.animationController->sendMessage("writeKeyframeCamRot");
         u.runner.step();
     }},
    {"a zoom release", nullptr,
     [](Undo& u) {
         u.built.orbitCamera->getComponent<Camera>()->fieldOfView = 30;
         u.built.animationController->sendMessage("writeKeyframeCamFocal");
         u.runner.step();
     }},
    {"the jaw", [](Undo& u) { u.setFrame(50); },
     [](Undo& u) {
         u.face1(6)->transform().setLocalRotation(eulerToQuat(vec3(0.2f, 0, 0)));
         u.anim().writeKeyframeFace1(6);
         u.runner.step();
     }},
    {"an eye",
     [](Undo& u) {
         recordOn(u);
         u.setFrame(60);
     },
     [](Undo& u) {
         u.anim().eyeWriteKeySend("Left");
         u.runner.step();
     }},
    {"a removal", cameraKeyAt11, [](Undo& u) { u.anim().removeKeyframeCam(0, 10); }},
    {"a confirmed clear", cameraKeyAt11,
     [](Undo& u) {
         u.anim().clearCurveCam(0);
         ASSERT_TRUE(dialogs().pressTop("Yes"));
         u.runner.step();
     }},
    {"a live-recording drag", recordOn,
     [](Undo& u) {
         u.press("Play");
         u.runner.step(5);
         ASSERT_FALSE(u.anim().isPlayed);
         const int keys = u.anim().componentArray(0)[2]->length();
         u.drag("Left Hand", {80, 30}, 30);
         u.press("Play");
         ASSERT_TRUE(u.anim().isPlayed);
         EXPECT_GT(u.anim().componentArray(0)[2]->length(), keys + 20) << "a key on every drag frame";
         u.setFrame(1);
     }},
};

}  // namespace

TEST_F(Undo, EveryKindOfChangeIsOneStepThatUndoAndRedoTakeExactly) {
    for (const Change& c : kChanges) {
        SCOPED_TRACE(c.name);
        if (c.before) c.before(*this);
        runner.step(2);
        const size_t steps = anim().history().undoSteps();
        const std::string before = fileText();
        c.change(*this);
        runner.step(2);
        const std::string after = fileText();
        ASSERT_TRUE(after != before) << "the change changes the curves";
        EXPECT_EQ(anim().history().undoSteps(), steps + 1) << "one step, however many keys";
        EXPECT_FALSE(anim().canRedo());

        ASSERT_TRUE(undoButton().interactable());
        press("Undo");
        EXPECT_TRUE(fileText() == before);
        EXPECT_TRUE(redoButton().interactable());
        keys({Key::LeftControl, Key::LeftShift}, Key::Z);
        EXPECT_TRUE(fileText() == after);
        keys({Key::LeftControl}, Key::Z);
        EXPECT_TRUE(fileText() == before);
        keys({Key::RightControl}, Key::Y);
        EXPECT_TRUE(fileText() == after);
        EXPECT_FALSE(redoButton().interactable()) << "nothing left to redo";
        // Every step of the session is still there, the case's own on top.
        EXPECT_EQ(anim().history().undoSteps(), steps + 1);
    }
}

// Undo brings back the pose of the restored curves at the current frame and the strips with it;
// a change after an undo drops what could have been redone.
TEST_F(Undo, UndoPosesTheSceneAndANewChangeDropsTheRedoSteps) {
    press("Record");
    Object* hand = runner.scene()->find("Left Hand");
    const vec3 rest = hand->transform().localPosition();
    drag("Left Hand", {60, 40});
    const vec3 keyed = hand->transform().localPosition();
    ASSERT_GT(glm::length(keyed - rest), 0.05f);
    press("Undo");
    EXPECT_LT(glm::length(hand->transform().localPosition() - rest), 1e-4f) << "posed from the curves";
    press("Redo");
    EXPECT_LT(glm::length(hand->transform().localPosition() - keyed), 1e-4f);
    press("Undo");
    ASSERT_TRUE(anim().canRedo());
    drag("Left Hand", {-40, 20});
    EXPECT_FALSE(anim().canRedo());
    EXPECT_FALSE(redoButton().interactable());
}

TEST_F(Undo, UndoOfASavedSceneMarksItEdited) {
    press("Record");
    drag("Left Hand", {60, 40});
    ASSERT_TRUE(anim().saveActualAnim(files::join(runner.dataDir(), "pose.vtm")));
    ASSERT_TRUE(shell().savedScene);
    ASSERT_EQ(built.ui.sceneText->text, "Current: pose");
    press("Undo");
    EXPECT_EQ(built.ui.sceneText->text, "Current: pose*");
    EXPECT_FALSE(shell().savedScene);
    EXPECT_GT(built.ui.sceneText->color.x, 0.9f) << "yellow";
    EXPECT_GT(built.ui.sceneText->color.y, 0.85f);
    press("Redo");
    EXPECT_EQ(built.ui.sceneText->text, "Current: pose*") << "one star";
}

// The buttons can be pressed exactly while the frame-step buttons can and there is a step; the
// keys do nothing where the buttons could not be pressed.
TEST_F(Undo, ButtonsAndKeysFollowTheFrameStepLock) {
    EXPECT_FALSE(undoButton().interactable()) << "a new editor has nothing to undo";
    EXPECT_FALSE(redoButton().interactable());
    press("Record");
    drag("Left Hand", {60, 40});
    ASSERT_TRUE(undoButton().interactable());
    const std::string keyed = fileText();

    press("Play");
    runner.step(5);
    ASSERT_FALSE(built.ui.plusOne->interactable());
    EXPECT_FALSE(undoButton().interactable()) << "during playback";
    keys({Key::LeftControl}, Key::Z);
    EXPECT_TRUE(fileText() == keyed);
    press("Play");
    EXPECT_TRUE(undoButton().interactable());

    press("Keyframes");
    ASSERT_FALSE(built.ui.plusOne->interactable());
    EXPECT_FALSE(undoButton().interactable()) << "under a panel";
    keys({Key::LeftControl}, Key::Z);
    EXPECT_TRUE(fileText() == keyed);
    press("Keyframes");
    ASSERT_TRUE(built.ui.plusOne->interactable());
    EXPECT_TRUE(undoButton().interactable());

    // A dialog takes the keys.
    anim().clearCurveCam(0);
    ASSERT_NE(dialogs().top(), nullptr);
    keys({Key::LeftControl}, Key::Z);
    EXPECT_TRUE(fileText() == keyed);
    dialogs().pressTop("No");
    runner.step();
    keys({Key::LeftControl}, Key::Z);
    EXPECT_TRUE(fileText() != keyed);

    // Once a save through the naming view has closed it, the keys work again.
    press("More");
    press("SaveLoad");
    press("SaveNew");
    runner.input().injectText("named");
    runner.step();
    press("SaveNameConfirm");
    press("SaveLoad");
    ASSERT_TRUE(built.ui.plusOne->interactable());
    keys({Key::LeftControl, Key::LeftShift}, Key::Z);
    EXPECT_TRUE(fileText() == keyed);
}

TEST_F(Undo, ALoadAndANewEditorStartEmpty) {
    press("Record");
    drag("Left Hand", {60, 40});
    const std::string path = files::join(runner.dataDir(), "pose.vtm");
    ASSERT_TRUE(anim().saveActualAnim(path));
    drag("Left Hand", {-30, 20});
    press("Undo");
    ASSERT_TRUE(anim().canUndo() && anim().canRedo());
    ASSERT_TRUE(anim().loadAnimation(path));
    runner.step(2);
    EXPECT_FALSE(anim().canUndo());
    EXPECT_FALSE(anim().canRedo());
    EXPECT_FALSE(undoButton().interactable());
    EXPECT_EQ(built.ui.sceneText->text, "Current: pose");

    drag("Left Hand", {20, 20});
    ASSERT_TRUE(anim().canUndo());
    runner.engine().prefs().setString("loadChar", "Tilbo");
    runner.load("All");  // a reset reloads the editor
    runner.step(3);
    EXPECT_FALSE(anim().canUndo());
    EXPECT_FALSE(built.ui.undoButton->interactable());
}

// The history on its own, on one curve: at most its bound of steps, the oldest dropped first,
// and each step holding the run of keys it changed, not the curve.
TEST(History, TheBoundDropsTheOldestAndAStepStoresWhatItChanged) {
    AnimationCurve curve;
    for (int k = 0; k < 600; ++k) curve.addKey(roundToMilliseconds(static_cast<float>(k + 1) / 60), 0);
    AnimationHistory history(5);
    const ChannelId id{ChannelGroup::Location, 0};
    auto curvesOf = [&](ChannelId) { return AnimationHistory::Curves{&curve}; };
    std::vector<std::vector<Keyframe>> states{curve.keys()};
    for (int s = 0; s < 8; ++s) {
        history.touch(id, {&curve});
        curve.moveKey(100 + s, Keyframe(curve[100 + s].time, static_cast<float>(s + 1)));
        ASSERT_TRUE(history.commit(curvesOf));
        states.push_back(curve.keys());
    }
    EXPECT_EQ(history.undoSteps(), 5u);
    EXPECT_LT(history.bytes(), 5 * 600 * sizeof(Keyframe) / 10) << "one key per step, not the curve";
    for (int s = 7; s >= 3; --s) {
        ASSERT_FALSE(history.undo(curvesOf).empty());
        EXPECT_EQ(curve.keys(), states[static_cast<size_t>(s)]);
    }
    EXPECT_TRUE(history.undo(curvesOf).empty()) << "the three oldest were dropped";
    EXPECT_EQ(curve.keys(), states[3]);

    // A step that changed nothing is no step; a byte bound keeps the newest step whatever it costs.
    history.touch(id, {&curve});
    EXPECT_FALSE(history.commit(curvesOf));
    AnimationHistory small(100, 1);
    for (int s = 0; s < 3; ++s) {
        small.touch(id, {&curve});
        curve.removeKey(0);
        small.commit(curvesOf);
    }
    EXPECT_EQ(small.undoSteps(), 1u);
}

// Letting go of a controller with Rec off shows the hint once per editor; it fades by itself
// and blocks nothing. With Rec on no hint is needed.
using RecordHintTest = Undo;

TEST_F(RecordHintTest, AnUnkeyedReleaseShowsTheHintOncePerEditor) {
    Object* hint = built.ui.recordHint;
    auto shown = [&] { return hint->activeInHierarchy() && hint->transform().localScale().x > 0.5f; };
    press("Record");
    drag("Left Hand", {40, 20});
    runner.step(10);
    EXPECT_FALSE(shown()) << "a keyed release needs no hint";
    press("Record");
    drag("Left Hand", {-40, 20});
    runner.step(10);
    ASSERT_TRUE(shown());
    EXPECT_EQ(hint->transform().find("Text")->object().getComponent<Text>()->text,
              "Rec is off: this pose is not keyed");
    EXPECT_TRUE(built.ui.plusOne->interactable()) << "nothing is locked";
    runner.step(240);
    EXPECT_FALSE(shown()) << "it goes by itself";
    drag("Left Hand", {30, -20});
    runner.step(10);
    EXPECT_FALSE(shown()) << "once per editor";
}

// The desktop keys do what their controls do, and nothing while the control is locked.
using DesktopKeysTest = Undo;

TEST_F(DesktopKeysTest, KeysDriveTheirControlsOnlyWhileTheControlsCanBePressed) {
    auto frame = [&] { return built.ui.timeSlider->value(); };
    keys({}, Key::End);
    EXPECT_EQ(frame(), 600.0f);
    keys({}, Key::Home);
    EXPECT_EQ(frame(), 1.0f);
    keys({Key::LeftShift}, Key::RightArrow);
    EXPECT_EQ(frame(), 11.0f) << "ten frames, without the arrow's own one";
    keys({Key::RightShift}, Key::LeftArrow);
    EXPECT_EQ(frame(), 1.0f);
    keys({}, Key::RightArrow);
    EXPECT_EQ(frame(), 2.0f) << "the arrow alone steps one";

    keys({}, Key::F1);
    runner.step(20);
    EXPECT_EQ(built.ui.infoPanel->transform().localScale(), vec3(1)) << "F1 opens the info panel";
    keys({}, Key::End);
    EXPECT_EQ(frame(), 2.0f) << "the panel locks the frame steps, and the keys with them";
    keys({}, Key::Space);
    EXPECT_TRUE(anim().isPlayed && !anim().playStarting()) << "nor does Space play under it";
    keys({}, Key::F1);
    runner.step(20);
    EXPECT_EQ(built.ui.infoPanel->transform().localScale(), vec3(0));

    keys({}, Key::Space);
    runner.step(10);
    ASSERT_FALSE(anim().isPlayed) << "Space plays";
    const float playing = frame();
    keys({}, Key::Home);
    EXPECT_GE(frame(), playing) << "no jump during playback";
    keys({}, Key::Space);
    runner.step(2);
    EXPECT_TRUE(anim().isPlayed) << "and stops";
}

// Escape: a dialog first (its dismiss listener, no button), then the naming view as its Cancel
// does, then the menu over a panel, then the panel, then rotation/scale mode as OK does.
TEST_F(DesktopKeysTest, EscapeTakesTheTopThingFirst) {
    const std::string before = fileText();
    press("More");
    press("Keyframes");
    press("Menu");
    ASSERT_EQ(built.ui.menuPanel->transform().localScale(), vec3(1));
    anim().clearCurveCam(0);
    ASSERT_NE(dialogs().top(), nullptr);
    keys({}, Key::Escape);
    runner.step(20);
    EXPECT_EQ(dialogs().top(), nullptr) << "the dialog goes";
    EXPECT_TRUE(fileText() == before) << "without its Yes";
    EXPECT_EQ(built.ui.menuPanel->transform().localScale(), vec3(1)) << "and nothing else with it";
    keys({}, Key::Escape);
    runner.step(20);
    EXPECT_EQ(built.ui.menuPanel->transform().localScale(), vec3(0)) << "the menu, over the panel";
    EXPECT_EQ(built.ui.keys.panel->transform().localScale(), vec3(1));
    keys({}, Key::Escape);
    runner.step(20);
    EXPECT_EQ(built.ui.keys.panel->transform().localScale(), vec3(0)) << "then the panel";

    press("More");
    press("SaveLoad");
    press("SaveNew");
    ASSERT_EQ(built.ui.saveLoadNamePanel->transform().localScale(), vec3(1));
    keys({}, Key::Escape);
    runner.step(20);
    EXPECT_EQ(built.ui.saveLoadNamePanel->transform().localScale(), vec3(0)) << "the naming view, as Cancel";
    EXPECT_EQ(built.ui.saveLoadPanel->transform().localScale(), vec3(1)) << "back to the list, not closed";
    keys({}, Key::Escape);
    runner.step(20);
    EXPECT_EQ(built.ui.saveLoadPanel->transform().localScale(), vec3(0));

    // Rotation/scale mode: hold the Left Hand and press the right button.
    runner.input().injectMouseMove(pointOf("Left Hand"));
    runner.input().injectMouseButton(kLeftButton, true);
    runner.step();
    runner.input().injectMouseButton(kRightButton, true);
    runner.step(30);
    runner.input().injectMouseButton(kRightButton, false);
    runner.input().injectMouseButton(kLeftButton, false);
    runner.step(20);
    ASSERT_TRUE(built.globe->activeInHierarchy());
    keys({}, Key::Escape);
    runner.step(20);
    EXPECT_FALSE(built.globe->activeInHierarchy()) << "the mode ends as with OK";
}

// Ctrl+S: untitled, the naming view of a new file; with a file open, the library's overwrite
// confirmation, and Yes saves over it; nothing while the Save button is locked.
TEST_F(DesktopKeysTest, CtrlSNamesANewFileOrSavesOverTheOpenOne) {
    press("Record");
    drag("Left Hand", {60, 40});
    keys({Key::LeftControl}, Key::S);
    runner.step(40);
    ASSERT_EQ(built.ui.saveLoadNamePanel->transform().localScale(), vec3(1)) << "the naming view";
    runner.input().injectText("walk");
    runner.step();
    press("SaveNameConfirm");
    ASSERT_EQ(built.ui.sceneText->text, "Current: walk");
    keys({}, Key::Escape);  // the list the save came back to
    runner.step(20);
    ASSERT_EQ(built.ui.saveLoadPanel->transform().localScale(), vec3(0));

    drag("Left Hand", {-30, 30});
    keys({Key::LeftControl}, Key::S);
    runner.step(2);
    ASSERT_NE(dialogs().top(), nullptr);
    EXPECT_EQ(dialogs().top()->title(), "Are you sure?");
    ASSERT_TRUE(dialogs().pressTop("Yes"));
    runner.step(5);
    EXPECT_EQ(built.ui.sceneText->text, "Current: walk");
    auto saved = readAnimationFile(files::join(runner.dataDir(), "walk.vtm"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->keys == parseAnimationText(fileText())->keys) << "saved over with the edit";

    press("Play");
    runner.step(5);
    ASSERT_FALSE(anim().isPlayed);
    keys({Key::LeftControl}, Key::S);
    runner.step(40);
    EXPECT_EQ(dialogs().top(), nullptr) << "the Save button is locked during playback";
    EXPECT_EQ(built.ui.saveLoadNamePanel->transform().localScale(), vec3(0));
}
