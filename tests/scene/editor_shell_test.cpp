// The editor shell on the real scene "All", driven by presses at the controls' centres: the lock
// sets of the menu, info and save/load panels and of playback in orbit, free-move and face mode;
// the info pages; the shadows switch; the first launch; the menu's Reset and Character Menu with
// the unsaved-work prompts and the chained opening of the save/load panel; the quit and
// low-memory dialogs; the order of the per-frame dispatch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/animation/animation_controller.h"
#include "app/cameras/orbit_follow_cam.h"
#include "app/rig/character_variables.h"
#include "app/ui/ui_handler.h"
#include "content/scenes/editor_scene.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/gui/activity_indicator.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/gui.h"
#include "framework/media/movie_player.h"
#include "framework/render/light.h"
#include "framework/render/post_processing.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

using namespace fw;
using namespace vantrel;

namespace {

using Names = std::set<std::string>;

// Most tests press a control at its centre, let frames pass, and then read panel scales, locks,
// dialogs or the log. Dialogs are answered by button label. Handlers are called directly where a
// press could not reach them, as with a locked or covered button. The scene starts with unsaved
// work, so a test that needs saved work calls saveAs first.
struct Shell : ::testing::Test {
    HeadlessRunner runner;
    scenes::EditorScene built;
    int builds = 0;         // how often "All" was built
    int carouselLoads = 0;  // how often "Choose Character" was built
    std::vector<std::string> log;

    void SetUp() override {
        // The sink writes into this fixture's log, so TearDown has to put the previous one back.
        // Otherwise later messages would go to a destroyed object.
        previousSink = setLogSink([this](LogLevel, std::string_view m) { log.emplace_back(m); });
        runner.engine().prefs().setString("loadChar", "Tilbo");
        runner.engine().prefs().setString("firstTime", "yes");
        runner.registerScene("All", [this](Scene& s) {
            // Every load of "All" refills built, so ui(), anim() and orbit() reach the new scene
            // after a reload. References taken from them before it do not.
            built = scenes::buildEditorScene(s);
            ++builds;
        });
        // The carousel's stand-in: a scene of that name with nothing in it.
        runner.registerScene("Choose Character", [this](Scene& s) {
            s.createObject("Carousel");
            ++carouselLoads;
        });
        runner.load("All");
        runner.step();
    }
    void TearDown() override { setLogSink(previousSink); }
    LogSink previousSink;

    // Matches the whole line, not a part of it, and looks through everything logged since SetUp.
    bool logged(const std::string& line) const {
        for (const std::string& l : log)
            if (l == line) return true;
        return false;
    }
    // Moves the pointer to the control's centre, holds the button for one frame and releases it.
    // The default of 30 further frames lets transitions finish; tests pass 1 to look at a dialog
    // right after the click, or 3 to stop inside a transition. A failed ASSERT in here leaves only
    // this helper, not the calling test.
    void press(const char* name, int settle = 30) {
        Object* o = runner.scene()->find(name);
        ASSERT_NE(o, nullptr) << name;
        gui::system().layoutAll();
        vec2 p = gui::screenPointOf(*o->getComponent<RectTransform>());
        runner.input().injectMouseMove(p);
        runner.input().injectMouseButton(kLeftButton, true);
        runner.step();
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step(settle);
    }
    UIHandler& ui() { return *built.uiHandler->getComponent<UIHandler>(); }
    AnimationController& anim() { return *built.animationController->getComponent<AnimationController>(); }
    OrbitFollowCam& orbit() { return *built.cameraRig->getComponent<OrbitFollowCam>(); }
    // Scale tells a panel's state: one is open, zero is closed. During a transition both open and
    // closed are false, so a negated open does not mean closed.
    bool open(const Object* panel) const { return panel->transform().localScale() == vec3(1); }
    bool closed(const Object* panel) const { return panel->transform().localScale() == vec3(0); }
    // The camera record toggle is included, and it may be locked before anything is opened. Tests
    // therefore compare with a set taken beforehand instead of the empty set.
    Names locked() {
        Names out;
        for (Selectable* c : built.ui.lockable)
            if (!c->interactable()) out.insert(c->object().name());
        return out;
    }
    Dialog* top() { return dialogs().top(); }
    // Gives "title: message" for each dialog in the order of shown(), so a comparison with a
    // one-element vector also proves that no second dialog is up.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const auto& d : dialogs().shown()) out.push_back(d->title() + ": " + d->message());
        return out;
    }
    // Answers the top dialog, then one frame for the follow-up.
    void answer(const char* label) {
        ASSERT_NE(top(), nullptr) << "a dialog to answer " << label;
        ASSERT_TRUE(top()->press(label)) << top()->title() << " has no " << label;
        runner.step();
    }
    // Opens the camera panel, flips the toggle and closes the panel again, so only the camera mode
    // differs afterwards. The Camera button belongs to the More row, so the caller must have
    // brought that row out.
    void freeMove() {
        press("Camera");
        press("FreeToggle");
        press("Camera");
        ASSERT_TRUE(built.freeMoveRig->activeInHierarchy());
    }
    void saveAs(const char* name) {
        // Saves through the animation controller, without the save/load panel, so no lock or
        // transition is left over. The file lands in the runner's data folder as name.vtm.
        ASSERT_TRUE(anim().saveActualAnim(files::join(runner.dataDir(), std::string(name) + ".vtm")));
        ASSERT_TRUE(ui().savedScene);
    }
    // An edit: a key at the slider's frame marks the scene unsaved.
    void edit() {
        // The record toggle is set directly, so this works whatever covers the button. It stays on
        // afterwards.
        built.ui.recordButton->setIsOn(true);
        anim().writeKeyframeLoc(kLeftHand);
        ASSERT_FALSE(ui().savedScene);
    }
};

Names unite(Names a, const Names& b) {
    a.insert(b.begin(), b.end());
    return a;
}
// Names in b that a lacks are ignored. The lock rows rely on this: the Video row's unlock set
// gains "Video", which its lock set does not contain.
Names minus(Names a, const Names& b) {
    for (const std::string& n : b) a.erase(n);
    return a;
}

// The lock and unlock sets of the panels and of playback, as the shell's tables give them.
struct LockRowCase {
    // Also the name of the button that opens the row, except for "Playback", which is started with
    // Play.
    const char* situation;
    // The sets are kept separately because closing need not give back all that opening locked.
    // Names in lock that are missing from the unlock set stay locked. The orbit set serves face
    // mode as well.
    Names lock, orbitUnlock, freeUnlock;
    bool cameraAndVideo;  // the close also gives Camera and Video back when face mode is off
};
// Must stay above kRows, whose initialisers read it: objects in one source file are initialised in
// the order they are written.
const Names kSteps = {"PlusTen", "MinusTen", "PlusOne", "MinusOne"};
// No row locks its own button. No orbitUnlock holds CameraRecord and no freeUnlock holds Face, so
// closing a panel does not hand out a control that the camera mode itself keeps locked. Playback
// is the one row that locks Menu.
const LockRowCase kRows[] = {
    {"Menu",
     unite(kSteps, {"Keyframes", "Effects", "Play", "More", "Microphone", "Camera", "Info", "Face", "Delay",
                    "Video", "SaveLoad", "TimeSlider", "Record", "CameraRecord"}),
     unite(kSteps, {"Keyframes", "Effects", "Play", "More", "Microphone", "Info", "Face", "Delay", "SaveLoad",
                    "TimeSlider", "Record"}),
     unite(kSteps, {"Keyframes", "Effects", "Play", "More", "Microphone", "Info", "Delay", "SaveLoad",
                    "TimeSlider", "Record", "CameraRecord"}),
     true},
    {"Info",
     unite(kSteps, {"Reset", "Effects", "Play", "Delay", "More", "Microphone", "Video", "Camera", "Face",
                    "Keyframes", "SaveLoad", "TimeSlider", "Record", "CameraRecord"}),
     unite(kSteps, {"Reset", "Effects", "Play", "More", "Microphone", "Delay", "Face", "Keyframes",
                    "SaveLoad", "TimeSlider", "Record"}),
     unite(kSteps, {"Reset", "Effects", "Play", "More", "Microphone", "Video", "Delay", "Keyframes",
                    "SaveLoad", "TimeSlider", "Record", "CameraRecord"}),
     true},
    {"SaveLoad",
     unite(kSteps, {"Reset", "Effects", "Play", "More", "Microphone", "Video", "Info", "Face", "Delay",
                    "Keyframes", "Camera", "TimeSlider", "Record", "CameraRecord"}),
     unite(kSteps, {"Reset", "Play", "Effects", "More", "Microphone", "Video", "Info", "Face", "Delay",
                    "Keyframes", "Camera", "TimeSlider", "Record"}),
     unite(kSteps, {"Reset", "Play", "Effects", "More", "Microphone", "Video", "Info", "Delay", "Keyframes",
                    "Camera", "TimeSlider", "Record", "CameraRecord"}),
     false},
    {"Microphone",
     unite(kSteps, {"Reset", "Play", "Effects", "More", "Video", "Camera", "Info", "Face", "Delay",
                    "Keyframes", "SaveLoad", "TimeSlider", "Record", "CameraRecord"}),
     unite(kSteps, {"Reset", "Effects", "Play", "More", "Info", "Face", "Delay", "Keyframes", "SaveLoad",
                    "TimeSlider", "Record"}),
     unite(kSteps, {"Reset", "Effects", "Play", "More", "Video", "Info", "Delay", "Keyframes", "SaveLoad",
                    "TimeSlider", "Record", "CameraRecord"}),
     true},
    {"Delay",
     unite(kSteps, {"Reset", "Effects", "Play", "More", "Microphone", "Video", "Camera", "Info", "Face",
                    "Keyframes", "SaveLoad", "TimeSlider", "Record", "CameraRecord"}),
     unite(kSteps, {"Reset", "Effects", "Play", "More", "Microphone", "Info", "Face", "Keyframes", "SaveLoad",
                    "TimeSlider", "Record"}),
     unite(kSteps, {"Reset", "Effects", "Play", "More", "Microphone", "Video", "Info", "Keyframes",
                    "SaveLoad", "TimeSlider", "Record", "CameraRecord"}),
     true},
    {"Effects",
     unite(kSteps, {"Reset", "SaveLoad", "Info", "Play", "Delay", "More", "Microphone", "Video", "Camera",
                    "Face", "Keyframes", "TimeSlider", "Record", "CameraRecord"}),
     unite(kSteps, {"Reset", "Keyframes", "Play", "More", "Microphone", "Info", "Face", "Delay", "SaveLoad",
                    "TimeSlider", "Record"}),
     unite(kSteps, {"Reset", "Keyframes", "Play", "More", "Microphone", "Info", "Delay", "Video", "SaveLoad",
                    "TimeSlider", "Record", "CameraRecord"}),
     true},
    {"Video",
     unite(kSteps, {"Reset", "Effects", "Play", "More", "Microphone", "Camera", "Info", "Face", "Delay",
                    "Keyframes", "SaveLoad", "TimeSlider", "Record", "CameraRecord"}),
     unite(kSteps, {"Reset", "Effects", "Play", "More", "Microphone", "Info", "Face", "Delay", "Keyframes",
                    "SaveLoad", "TimeSlider", "Record"}),
     unite(kSteps, {"Reset", "Effects", "Play", "More", "Microphone", "Info", "Delay", "Keyframes",
                    "SaveLoad", "TimeSlider", "Record", "CameraRecord"}),
     true},
    {"Playback",
     unite(kSteps, {"Keyframes", "Menu", "Effects", "More", "Microphone", "Camera", "Info", "Face", "Delay",
                    "Video", "SaveLoad", "TimeSlider"}),
     unite(kSteps, {"Keyframes", "Menu", "Effects", "More", "Microphone", "Info", "Face", "Delay", "SaveLoad",
                    "TimeSlider"}),
     unite(kSteps,
           {"Keyframes", "Menu", "Effects", "More", "Microphone", "Info", "Delay", "SaveLoad", "TimeSlider"}),
     true},
};

enum class Mode { Orbit, FreeMove, Face };

// Each row on its own, in each camera mode: opening locks exactly its set on top of what was
// locked, closing gives back exactly its unlock set for the mode (and Camera and Video where the
// row says so and face mode is off).
TEST_F(Shell, EachLockRowLocksAndUnlocksItsSetInOrbitFreeMoveAndFaceMode) {
    // The More row has to be out first, because it holds buttons that the rows press.
    press("More");
    // Nothing in the loop goes back from free move to orbit, so free move has to come last.
    for (Mode mode : {Mode::Orbit, Mode::Face, Mode::FreeMove}) {
        const char* modeName = mode == Mode::Orbit ? "orbit" : mode == Mode::Face ? "face" : "free move";
        if (mode == Mode::FreeMove) {
            // The face round before this left the target on the head. It goes back to the first
            // body controller so that face mode is off when the free-move rows run.
            orbit().target = &ui().variables->IKControllersBody[0]->transform();
            freeMove();
        }
        // Face mode moves the orbit rig's target off the hips.
        if (mode == Mode::Face) orbit().target = &ui().variables->IKControllersBody[kHead]->transform();
        for (const LockRowCase& row : kRows) {
            SCOPED_TRACE(std::string(modeName) + ", " + row.situation);
            const std::string s = row.situation;
            if (s == "Video" && mode == Mode::Face) continue;  // face mode locks the video button
            // Taken anew for every row, so controls that the mode itself keeps locked count as the
            // baseline and not as the row's doing.
            const Names before = locked();
            if (s == "Playback") {
                press("Play");
                // isPlayed is false while playback runs, so this waits for it to turn false, for
                // 120 frames at most.
                ASSERT_TRUE(runner.stepUntil([&] { return !anim().isPlayed; }, 120));
            } else {
                press(s.c_str());
            }
            EXPECT_EQ(locked(), unite(before, row.lock)) << "opened";
            if (s == "Playback")
                press("Play");
            else if (s == "Info")
                press("InfoClose");
            else
                press(s.c_str());
            Names unlock = mode == Mode::FreeMove ? row.freeUnlock : row.orbitUnlock;
            if (row.cameraAndVideo && mode != Mode::Face) unlock = unite(unlock, {"Camera", "Video"});
            // What stays locked is the baseline plus whatever the close did not return. For Info
            // in free move, the lock set minus freeUnlock leaves Camera and Face; cameraAndVideo
            // returns Camera, so Face alone stays locked on top of the baseline.
            EXPECT_EQ(locked(), unite(before, minus(row.lock, unlock))) << "closed";
            // Put back what the row left locked, for the next row.
            for (Selectable* c : built.ui.lockable)
                if (before.count(c->object().name()) == 0) c->setInteractable(true);
        }
    }
}

// The menu locks none of the panels' controls beyond theirs: opening and closing it over the
// info or save/load panel leaves that panel's locks and its hold on the camera.
TEST_F(Shell, MenuOverAnOpenPanelLeavesThatPanelsLocks) {
    press("More");
    for (const char* panel : {"Info", "SaveLoad"}) {
        SCOPED_TRACE(panel);
        const Names before = locked();
        press(panel);
        const Names held = locked();
        ASSERT_TRUE(held.count("Play") && held.count("TimeSlider") && held.count("Record"));
        // The menu's own unlock set contains Play, TimeSlider and Record, which the panel below
        // holds too. A close that unlocked its set without regard to other holders would free them
        // here.
        press("Menu");
        press("Menu");
        EXPECT_EQ(locked(), held);
        EXPECT_FALSE(orbit().allowCameraMove || orbit().allowClick);
        press(std::string(panel) == "Info" ? "InfoClose" : panel);
        EXPECT_EQ(locked(), before);
        EXPECT_TRUE(orbit().allowCameraMove && orbit().allowClick);
    }
}

TEST_F(Shell, PressesDuringATransitionDoNothingAndTheGuardWaitsForEveryPanel) {
    // Three frames after the release the panel is between closed and open, which the next line
    // makes sure of before the second press.
    press("Menu", 3);  // mid-way
    ASSERT_FALSE(open(built.ui.menuPanel) || closed(built.ui.menuPanel));
    press("Menu", 30);
    // Had the second press counted, the panel would have turned round and be closed after these 30
    // frames.
    EXPECT_TRUE(open(built.ui.menuPanel)) << "the second press, mid-way, did nothing";
    EXPECT_TRUE(ui().menuPanelOpened);
    // Called directly to ask for the camera back while the menu is open. The request must be
    // refused, because the menu still holds the camera.
    ui().buttonJAJAJA();
    EXPECT_FALSE(orbit().allowCameraMove || orbit().allowClick) << "the guard leaves the camera to the menu";
    press("Menu");
    // With every panel closed the pair takes effect: this call stops camera movement and
    // buttonJAJAJA allows it again.
    ui().buttonNONONO();
    EXPECT_FALSE(orbit().allowCameraMove);
    ui().buttonJAJAJA();
    EXPECT_TRUE(orbit().allowCameraMove && orbit().allowClick);
}

TEST_F(Shell, InfoPagesTurnBetweenOneAndFourteen) {
    press("More");
    press("Info");
    ASSERT_TRUE(open(built.ui.infoPanel));
    // Collects all visible pages, counted from one, so a page left showing beside the current one
    // fails the comparison as well.
    auto shownPages = [&] {
        std::vector<int> out;
        for (size_t i = 0; i < built.ui.infoPages.size(); ++i)
            if (built.ui.infoPages[i]->transform().localScale().x > 0) out.push_back(static_cast<int>(i) + 1);
        return out;
    };
    ASSERT_EQ(built.ui.infoPages.size(), 14u);
    EXPECT_EQ(shownPages(), std::vector<int>{1});
    EXPECT_EQ(built.ui.infoPageText->text, "1/14");
    EXPECT_FALSE(built.ui.infoLeft->interactable());
    // The left arrow is locked on page one, so a press would prove nothing about the handler.
    // Calling it directly shows that it keeps to the range by itself.
    ui().infoPage("Left");
    runner.step(30);
    EXPECT_EQ(ui().infoNumber, 1) << "no page before the first";
    // Thirteen presses lead from page 1 to page 14. The left arrow has to be usable from page 2
    // on.
    for (int m = 2; m <= 14; ++m) {
        press("InfoRight");
        EXPECT_EQ(built.ui.infoPageText->text, std::to_string(m) + "/14");
        EXPECT_EQ(shownPages(), std::vector<int>{m});
        EXPECT_TRUE(built.ui.infoLeft->interactable());
    }
    EXPECT_FALSE(built.ui.infoRight->interactable());
    // The same direct call at the upper end, where the right arrow is locked.
    ui().infoPage("Right");
    runner.step(30);
    EXPECT_EQ(ui().infoNumber, 14) << "no page after the last";
    EXPECT_EQ(shownPages(), std::vector<int>{14});
    press("InfoLeft");
    EXPECT_EQ(built.ui.infoPageText->text, "13/14");
    EXPECT_EQ(shownPages(), std::vector<int>{13});
    EXPECT_TRUE(built.ui.infoRight->interactable());
    // Closing and reopening keeps the page.
    press("InfoClose");
    press("Info");
    EXPECT_EQ(shownPages(), std::vector<int>{13});
}

TEST_F(Shell, ShadowsSwitchStartsAsItsLabelSaysAndGoesFromSoftToHard) {
    Light* light = built.light->getComponent<Light>();
    EXPECT_EQ(light->shadows, ShadowType::Hard);
    EXPECT_EQ(built.ui.shadowsLabel->text, "Shadows: ON");
    press("Menu");
    press("Shadows");
    EXPECT_EQ(light->shadows, ShadowType::None) << "the first press changes what is seen";
    EXPECT_EQ(built.ui.shadowsLabel->text, "Shadows: OFF");
    // Soft is set by hand, as the presses here give just None and Hard. From Soft the switch goes
    // to Hard and not to None, and the label turns to ON.
    light->shadows = ShadowType::Soft;
    press("Shadows");
    EXPECT_EQ(light->shadows, ShadowType::Hard);
    EXPECT_EQ(built.ui.shadowsLabel->text, "Shadows: ON");
}

// Does without the Shell fixture, whose SetUp stores "firstTime" and would so hide the first
// launch.
TEST(ShellLaunch, TheFirstLaunchOpensTheInfoPanelAndTheSecondDoesNot) {
    HeadlessRunner runner;
    scenes::EditorScene built;
    runner.engine().prefs().setString("loadChar", "Tilbo");
    runner.registerScene("All", [&](Scene& s) { built = scenes::buildEditorScene(s); });
    runner.load("All");
    runner.step(30);
    EXPECT_TRUE(built.ui.infoPanel->transform().localScale() == vec3(1));
    // The first start stores this value itself. The second load uses the same runner and so the
    // same preferences, which is why the panel stays closed then.
    EXPECT_EQ(runner.engine().prefs().getString("firstTime"), "yes");
    EXPECT_FALSE(built.ui.playButton->interactable()) << "the info panel's locks hold";
    runner.load("All");
    runner.step(30);
    EXPECT_TRUE(built.ui.infoPanel->transform().localScale() == vec3(0));
    EXPECT_TRUE(built.ui.playButton->interactable());
}

// ---- Reset and Character Menu ----

TEST_F(Shell, ResetWithUnsavedWorkAsksFirstAndDontSaveReloadsTheSameCharacter) {
    press("Menu");
    // One frame after the release is enough, since the dialog is expected at once.
    press("Reset", 1);
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(titles(), std::vector<std::string>{"Reset Animation: Are you sure?"});
    // Called directly because the dialog lies over the button. The count must stay at one.
    ui().ResetCharacter();  // a second press while its dialog is up
    EXPECT_EQ(dialogs().count(), 1);
    // This answer does not reload yet. The scene counts as unsaved although nothing was edited, so
    // the second prompt follows one frame later.
    answer("Reset");
    EXPECT_TRUE(logged("Reset!"));
    EXPECT_EQ(
        titles(),
        std::vector<std::string>{
            "Unsaved Animation: There is unsaved animation. Do you want to save your animation first?"});
    EXPECT_EQ(top()->buttonLabel(0), "Save");
    EXPECT_EQ(top()->buttonLabel(1), "Don't save");
    PostProcessingProfile& profile = postProcessing(runner.engine()).profile;
    // An effect is switched on so that the reset has something to switch off. The profile is
    // reached through the engine, not the scene, so the reference can still be read after the
    // reload.
    profile.setEnabled(Effect::Bloom, true);
    answer("Don't save");
    runner.step(2);
    // SetUp made the first build, so two means exactly one reload.
    EXPECT_EQ(builds, 2) << "the editor is built again";
    EXPECT_TRUE(logged("Loading character Tilbo"));
    EXPECT_FALSE(profile.anyEnabled()) << "the reset switched the effects off";
    EXPECT_EQ(ui().variables->CharacterName, "Tilbo");
    EXPECT_FALSE(dialogs().anyShown());
}

TEST_F(Shell, ResetWithSavedWorkReloadsAtOnceAndDismissingFreesTheButtons) {
    press("Menu");
    saveAs("walk");
    press("Reset", 1);
    ASSERT_NE(top(), nullptr);
    ASSERT_TRUE(top()->dismiss());
    runner.step();
    // The flag has to fall on dismissal too, not just on an answer, or the menu's buttons would
    // stay dead after the dialog is gone.
    EXPECT_FALSE(ui().menuButtonsClicked);
    press("Reset", 1);
    ASSERT_NE(top(), nullptr) << "Reset asks again once its dialog was dismissed";
    answer("Reset");
    EXPECT_FALSE(dialogs().anyShown()) << "no prompt with saved work";
    runner.step(2);
    EXPECT_EQ(builds, 2);
}

// Holding Reset squeezes it; the release puts it back at its rest size exactly, however far the
// squeeze had got, and the click still asks. A locked Reset (the info panel is open) does not
// move.
TEST_F(Shell, ResetSqueezesWhileHeldAndComesBackOnRelease) {
    press("Menu");
    Object* reset = runner.scene()->find("Reset");
    ASSERT_NE(reset, nullptr);
    // Returns the scale with the mouse button still down, so each hold needs a release after it.
    auto hold = [&](int frames) {
        gui::system().layoutAll();
        runner.input().injectMouseMove(gui::screenPointOf(*reset->getComponent<RectTransform>()));
        runner.input().injectMouseButton(kLeftButton, true);
        runner.step(frames);
        return reset->transform().localScale();
    };
    auto release = [&] {
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step();
    };
    // Two frames catch the squeeze on its way and thirty catch it held for long. Either way the
    // scale must lie from 0.9 up to, but not including, 1.
    for (int frames : {2, 30}) {
        vec3 held = hold(frames);
        EXPECT_LT(held.x, 1.0f) << frames << " frames held";
        EXPECT_GE(held.x, 0.9f);
        EXPECT_EQ(held.x, held.y);
        release();
        EXPECT_TRUE(reset->transform().localScale() == vec3(1)) << "after " << frames << " frames held";
        // Further frames would show a squeeze that was still running and wrote its scale again
        // after the release.
        runner.step(5);
        EXPECT_TRUE(reset->transform().localScale() == vec3(1)) << "and it stays there";
        ASSERT_NE(top(), nullptr);
        EXPECT_EQ(top()->title(), "Reset Animation");
        // The dialog has to go before the next round, which needs the button reachable again.
        answer("Cancel");
    }
    press("Menu");
    press("More");
    press("Info");
    ASSERT_FALSE(built.ui.resetButton->interactable());
    // The menu is closed and Reset is locked, so no press can start the squeeze. The handler is
    // called directly to show that it checks the lock itself.
    ui().StartAnimation();
    runner.step(10);
    EXPECT_TRUE(reset->transform().localScale() == vec3(1)) << "a locked Reset stays still";
}

TEST_F(Shell, CharacterMenuGoesToTheCarouselAtOnceWhenSavedAndAsksOtherwise) {
    press("Menu");
    press("CharacterMenu", 1);
    EXPECT_EQ(titles(), std::vector<std::string>{"Character Menu: Are you sure?"});
    answer("No");
    EXPECT_FALSE(ui().menuButtonsClicked);
    // Unsaved: prompt A; its dismissal frees the buttons.
    press("CharacterMenu", 1);
    answer("Yes");
    EXPECT_EQ(titles(),
              std::vector<std::string>{
                  "Unsaved Animation: There is unsaved animation. Do you want to save your animation?"});
    // Dismissing the prompt neither saves nor leaves the editor; the load count below confirms it.
    ASSERT_TRUE(top()->dismiss());
    runner.step();
    EXPECT_FALSE(ui().menuButtonsClicked);
    EXPECT_EQ(carouselLoads, 0);
    // Saved: straight to the carousel, with the indicator spinning.
    saveAs("walk");
    press("CharacterMenu", 1);
    answer("Yes");
    EXPECT_FALSE(dialogs().anyShown());
    runner.step(2);
    EXPECT_EQ(carouselLoads, 1);
    EXPECT_TRUE(activityIndicator().isAnimating());
}

// Prompt A's "Save": 0.2 s later the menu toggles, 0.4 s the More row comes out, 0.6 s the
// save/load panel opens.
TEST_F(Shell, SaveInAPromptOpensTheSaveLoadPanelStepByStep) {
    press("Menu");
    press("CharacterMenu", 1);
    answer("Yes");
    answer("Save");
    EXPECT_FALSE(ui().menuButtonsClicked);
    // The Camera button stands for the whole More row, whose buttons are at scale zero while the
    // row is in.
    Object* more = &built.ui.cameraButton->object();
    auto moving = [](Object* o) { return o->transform().localScale() != vec3(1); };
    // 60 frames a second: 0.2 s is frame 12 after the answer.
    runner.step(10);
    EXPECT_FALSE(moving(built.ui.menuPanel)) << "not yet at 0.17 s";
    runner.step(3);
    EXPECT_TRUE(moving(built.ui.menuPanel)) << "the menu toggles at 0.2 s";
    runner.step(9);
    EXPECT_TRUE(closed(more)) << "the More row waits for 0.4 s";
    runner.step(3);
    EXPECT_FALSE(closed(more));
    EXPECT_TRUE(ui().moreOpened);
    runner.step(9);
    EXPECT_TRUE(closed(built.ui.saveLoadPanel));
    runner.step(30);
    EXPECT_TRUE(open(built.ui.saveLoadPanel));
    EXPECT_TRUE(closed(built.ui.menuPanel));
    EXPECT_EQ(carouselLoads, 0) << "the carousel is not opened afterwards";
}

// Two flags raised in one frame give two dialogs in that frame, in the dispatcher's order.
TEST_F(Shell, FlagsRaisedTogetherShowTheirDialogsInOrder) {
    saveAs("walk");
    ui().saveAnimToIndex = 0;
    // The flags are raised in another order than the dialogs are expected in, so the result shows
    // the dispatcher's order and not that of these lines.
    ui().saveandoverwrite = true;
    ui().askforsavereset = true;
    ui().suretoload = true;
    ui().askforsave = true;
    runner.step();
    std::vector<std::string> t;
    for (const auto& d : dialogs().shown()) t.push_back(d->title());
    EXPECT_EQ(t, (std::vector<std::string>{"Unsaved Animation", "Unsaved Animation", "Load Animation?",
                                           "Are you sure?"}));
    // The first two dialogs share a title. The word "first" in the message marks this one as the
    // reset prompt.
    EXPECT_EQ(dialogs().shown()[1]->message(),
              "There is unsaved animation. Do you want to save your animation first?");
    // Each flag is cleared as its dialog is shown; left set, it would ask again in the next frame.
    EXPECT_FALSE(ui().askforsave || ui().askforsavereset || ui().suretoload || ui().saveandoverwrite);
}

TEST_F(Shell, LoadConfirmationCarriesTheNoteOnlyForAnotherCharacter) {
    saveAs("mine");
    // A file written by hand under another character's name, since the loaded character is Tilbo.
    // It needs no keyframes, because the load is cancelled each time.
    ASSERT_TRUE(
        files::writeAtomic(files::join(runner.dataDir(), "theirs.vtm"), R"({"Name":"Bobo","Time":"x"})"));
    // The listing is built from the data folder on request, so it has to be made after both files
    // are there.
    ui().createAnimationList();
    ASSERT_EQ(ui().info_animation.size(), 2u);
    const std::string sentence = "All unsaved animation will be lost. Make sure to save your progress.";
    for (int i = 0; i < 2; ++i) {
        ui().saveAnimToIndex = i;
        ui().suretoload = true;
        runner.step();
        ASSERT_NE(top(), nullptr);
        // The file is recognised by name because the order of the listing is not taken for
        // granted.
        const bool theirs = ui().info_animation[static_cast<size_t>(i)].name == "theirs.vtm";
        EXPECT_EQ(
            top()->message(),
            theirs
                ? sentence +
                      "\n\nNOTE: Face animation is not supported when loading to a different character. It "
                      "only works when loading to the same character the animation was made with."
                : sentence);
        answer("Cancel");
    }
    // An index beyond the listing only logs.
    ui().saveAnimToIndex = 5;
    ui().suretoload = true;
    runner.step();
    EXPECT_FALSE(dialogs().anyShown());
}

TEST_F(Shell, OverwriteYesWritesTheCurrentAnimationOverTheFile) {
    saveAs("walk");
    const std::string path = files::join(runner.dataDir(), "walk.vtm");
    // Makes the scene unsaved again, so that savedScene can be true at the end only through the
    // overwrite.
    edit();
    ui().createAnimationList();
    ui().saveAnimToIndex = 0;
    ui().saveandoverwrite = true;
    runner.step();
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->message(),
              "The old animation will be lost and the new animation will be saved into this file.");
    answer("Yes");
    EXPECT_TRUE(logged("Sure to save."));
    EXPECT_TRUE(ui().savedScene);
    EXPECT_TRUE(files::exists(path));
}

// ---- closing the window, low memory ----

TEST_F(Shell, ClosingTheWindowWithUnsavedWorkAsksFirst) {
    Platform& platform = runner.engine().platform();
    // False means that the quit was held back. The dialog is already up when the call returns,
    // without a frame in between.
    EXPECT_FALSE(platform.requestQuit());
    EXPECT_EQ(titles(), std::vector<std::string>{"Unsaved Animation: Quit without saving your animation?"});
    ASSERT_EQ(top()->buttonCount(), 3);
    EXPECT_EQ(top()->buttonLabel(0), "Save");
    EXPECT_EQ(top()->buttonLabel(1), "Quit");
    EXPECT_EQ(top()->buttonLabel(2), "Cancel");
    // A repeated request is refused as well, and it must not stack a second dialog on the first.
    EXPECT_FALSE(platform.requestQuit()) << "closing again while it asks";
    EXPECT_EQ(dialogs().count(), 1);
    answer("Cancel");
    EXPECT_FALSE(runner.engine().quitRequested());
    EXPECT_FALSE(logged("application quit"));
    // "Save" leads to the save/load panel.
    EXPECT_FALSE(platform.requestQuit());
    answer("Save");
    // 80 frames cover the 0.6 s (36 frames) until the save/load panel starts to open and leave
    // time for its transition.
    runner.step(80);
    EXPECT_TRUE(open(built.ui.saveLoadPanel));
    EXPECT_FALSE(runner.engine().quitRequested());
    // Opening the panel saved nothing, so the next request asks again.
    EXPECT_FALSE(platform.requestQuit());
    PostProcessingProfile& profile = postProcessing(runner.engine()).profile;
    profile.setEnabled(Effect::Vignette, true);
    answer("Quit");
    EXPECT_TRUE(runner.engine().quitRequested());
    EXPECT_TRUE(logged("application quit"));
    EXPECT_FALSE(profile.anyEnabled()) << "quitting switched the effects off";
}

TEST_F(Shell, ClosingTheWindowWithSavedWorkQuitsAtOnce) {
    saveAs("walk");
    EXPECT_TRUE(runner.engine().platform().requestQuit());
    EXPECT_FALSE(dialogs().anyShown());
    EXPECT_TRUE(logged("application quit"));
}

// The first info page's button plays the movie the build made, over the whole window with the
// player's own controls; its Done button brings back the open info panel. Without the file the
// player says so in a dialog and nothing else happens.
TEST_F(Shell, TheTutorialButtonPlaysTheBuiltMovieAndDoneReturnsToTheInfoPanel) {
    // The player belongs to the engine and not to the scene, and it draws over the editor.
    MoviePlayer& player = MoviePlayer::of(runner.engine());
    press("More");
    press("Info");
    ASSERT_TRUE(open(built.ui.infoPanel));
    press("TutorialButton", 1);
    ASSERT_TRUE(player.isShowing()) << "the build makes the movie into the read-only data folder";
    EXPECT_EQ(player.controls(), MovieControls::Full);
    EXPECT_EQ(player.decoder()->width(), 960);
    EXPECT_GT(player.duration(), 8.0);
    // 60 frames are one second; the bound of 0.9 leaves room for the start.
    runner.step(60);
    EXPECT_GT(player.time(), 0.9) << "it plays";
    // While it shows, the editor under it takes no press.
    press("InfoRight", 1);
    EXPECT_EQ(ui().infoNumber, 1);
    vec2 screen(runner.engine().platform().screenWidth(), runner.engine().platform().screenHeight());
    // Done is drawn by the player and is no scene object, so press cannot find it. Its place comes
    // from the player's layout for this window size.
    runner.input().injectMouseMove(player.layout(screen).done.center());
    runner.input().injectMouseButton(kLeftButton, true);
    runner.step();
    runner.input().injectMouseButton(kLeftButton, false);
    runner.step();
    EXPECT_FALSE(player.isShowing());
    EXPECT_TRUE(open(built.ui.infoPanel));
    press("InfoRight");
    EXPECT_EQ(ui().infoNumber, 2) << "the info panel works again";

    const char* old = std::getenv("VANTREL_READONLY_DIR");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    std::string kept = old ? old : "";
    // The runner's data folder holds no movie, so pointing the read-only folder there makes the
    // file missing.
    setenv("VANTREL_READONLY_DIR", runner.dataDir().c_str(), 1);
    // The tutorial button is on the first page, and the press above left the panel on page 2.
    press("InfoLeft");
    press("TutorialButton", 1);
    // The variable belongs to the whole process, so it is put back before the checks: a failing
    // ASSERT would otherwise leave it changed for later tests. An empty value is treated like an
    // unset one.
    if (kept.empty())
        unsetenv("VANTREL_READONLY_DIR");
    else
        setenv("VANTREL_READONLY_DIR", kept.c_str(), 1);
    EXPECT_FALSE(player.isShowing());
    ASSERT_NE(top(), nullptr) << "a missing movie is told";
    ASSERT_TRUE(top()->dismiss());
}

TEST_F(Shell, LowMemoryShowsItsDialog) {
    runner.engine().platform().raiseLowMemory();
    EXPECT_TRUE(logged("low memory!"));
    // No frame is stepped before this check, so the dialog has to be up as soon as the platform's
    // call returns.
    EXPECT_EQ(titles(),
              std::vector<std::string>{"Low Memory: The app is low on memory and might crash soon."});
    ASSERT_EQ(top()->buttonCount(), 1);
    EXPECT_EQ(top()->buttonLabel(0), "Ok");
    // Dismissed without pressing Ok, which has to run the dismiss listener whose log line is
    // checked below.
    ASSERT_TRUE(top()->dismiss());
    runner.step();
    EXPECT_TRUE(logged("dismiss listener"));
}

}  // namespace
