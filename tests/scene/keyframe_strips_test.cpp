// The keyframe strips on the real "All" scene, driven by the mouse and by injected touches as a
// user works them: the marks drawn from the curves, removing a key by touching or dragging over
// its mark, paging, the scroll positions kept while the panel is closed, the clear buttons'
// dialogs, the panel's lock set, and the row layout after the window changes size.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/animation/animation_controller.h"
#include "app/cameras/orbit_follow_cam.h"
#include "app/ui/keyframe_rows.h"
#include "app/ui/ui_handler.h"
#include "content/scenes/editor_scene.h"
#include "framework/audio/audio_source.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/gui/gui.h"
#include "framework/render/texture.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"
#include "scene/screen_point.h"

using namespace fw;
using namespace vantrel;

namespace {

// Chooses which injected events down(), move() and up() send, so one test body can run with the
// mouse and again with touch.
enum class Pointer { Mouse, Touch };

// Loads the scene "All" and gives the tests pointer gestures, strip coordinates and readers for
// keys and marks. `built` is filled by the callback registered in SetUp, so its pointers can be
// used only after the load.
struct Strips : ::testing::Test {
    HeadlessRunner runner;
    scenes::EditorScene built;
    Pointer pointer = Pointer::Mouse;
    // The last point pressed or moved to. A touch must end at a position, which up() takes from
    // here; a mouse button release carries none.
    vec2 last{0};

    // The preferences are written before the load, so the scene already finds them while it is
    // being built.
    void SetUp() override {
        runner.engine().prefs().setString("loadChar", "Tilbo");
        runner.engine().prefs().setString("firstTime", "yes");
        runner.registerScene("All", [this](Scene& s) { built = scenes::buildEditorScene(s); });
        runner.load("All");
        runner.step();
    }
    AnimationController& anim() { return *built.animationController->getComponent<AnimationController>(); }
    UIHandler& ui() { return *built.uiHandler->getComponent<UIHandler>(); }
    const scenes::KeyframePanelUI& keys() { return built.ui.keys; }
    Object& find(const std::string& name) {
        Object* o = runner.scene()->find(name);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
    // Nothing switches back to the mouse, so a test that covers both has to run its mouse pass
    // first.
    void useTouch() {
        pointer = Pointer::Touch;
        runner.input().setTouchMode(true);
    }
    // The mouse is moved before the button goes down so that the press lands at p; a touch carries
    // its position in the one event. The step at the end lets the scene handle the press before
    // the next event arrives.
    void down(vec2 p) {
        last = p;
        if (pointer == Pointer::Touch)
            runner.input().injectTouch(0, TouchPhase::Began, p);
        else {
            runner.input().injectMouseMove(p);
            runner.input().injectMouseButton(kLeftButton, true);
        }
        runner.step();
    }
    void move(vec2 p) {
        last = p;
        if (pointer == Pointer::Touch)
            runner.input().injectTouch(0, TouchPhase::Moved, p);
        else
            runner.input().injectMouseMove(p);
        runner.step();
    }
    void up() {
        if (pointer == Pointer::Touch)
            runner.input().injectTouch(0, TouchPhase::Ended, last);
        else
            runner.input().injectMouseButton(kLeftButton, false);
        runner.step();
    }
    // The control's position is looked up at the moment of the press, so panels moved by earlier
    // steps are accounted for. `settle` is the number of frames run afterwards; the default of 30
    // leaves time for panels to move, and 2 is used for paging and toggles.
    void press(const std::string& name, int settle = 30) {
        vec2 p = vantrel::testing::screenPointOf(*runner.scene(), name.c_str());
        down(p);
        up();
        runner.step(settle);
    }
    // The screen point `x` units from a row's left edge, at its vertical centre.
    vec2 rowPoint(const std::string& row, float x) {
        // Pending layout is applied first, or the corners could be those from before a scroll, a
        // page change or a resize.
        gui::system().layoutAll();
        vec3 c[4];
        // The corners follow the scrolling, so when the strip is scrolled right the left edge lies
        // off the window and a large x, such as 5995, can still give a point inside it. A column
        // is ten units wide: x = 295 lies in column 29.
        find(row).getComponent<RectTransform>()->worldCorners(c);
        return {c[0].x + x, (c[0].y + c[1].y) / 2};
    }
    // Press and release take a frame apiece at the same point, so this is a tap with no drag in
    // it.
    void touchAt(const std::string& row, float x) {
        down(rowPoint(row, x));
        up();
    }
    // Keys on every component of location channel `channel` at the frames' times.
    void keyLocation(int channel, std::initializer_list<int> frames) {
        // Frame f becomes the time f / 60 rounded by roundTime, so frame 30 is 0.5 s. All three
        // component curves get the key, as a real location key would have it. The strips are not
        // redrawn here: the caller opens the panel afterwards or calls updateKeyframes().
        for (auto* curves :
             {&anim().animationCurves_loc_x, &anim().animationCurves_loc_y, &anim().animationCurves_loc_z})
            for (int f : frames) (*curves)[channel]->addKey(AnimationController::roundTime(f / 60.0f), 0.1f);
    }
    // Turns key times back into frame numbers, rounding to the nearest because f / 60 is rarely
    // exact in a float. The start key reads as frame 1, not 0.
    std::vector<int> frames(const AnimationCurve* c) {
        std::vector<int> out;
        for (const Keyframe& k : c->keys()) out.push_back(static_cast<int>(std::lround(k.time * 60)));
        return out;
    }
    // Columns of a row's strip that hold a mark.
    std::vector<int> marks(const std::string& row) { return marks(*find(row).getComponent<RawImage>()); }
    // Returns the columns whose texel is fully opaque, whatever its colour. Frame f is drawn at
    // column f - 1, so keys at frames 1 and 30 give {0, 29}. A row that has no texture yet gives
    // an empty list.
    std::vector<int> marks(const RawImage& row) {
        std::vector<int> out;
        auto& tex = row.texture;
        if (!tex) return out;
        for (int x = 0; x < 600; ++x)
            if (tex->getPixel(x, 0).w == 1.0f) out.push_back(x);
        return out;
    }
    // The same button opens and closes the panel, so call this only while the panel is closed. A
    // failed ASSERT here leaves this helper but not the test that called it.
    void openStrips() {
        press("Keyframes");
        ASSERT_EQ(keys().panel->transform().localScale(), vec3(1));
    }
    // This presses a toggle, so a second call would switch delete off again. The toggle keeps its
    // state while the panel is closed.
    void deleteOn() { press("touchDeleteButton", 2); }
    // Picks the sound by its place among the object's audio sources, so it depends on the order in
    // which the scene adds them.
    AudioSource& keySound() { return *built.sounds->getComponents<AudioSource>()[4]; }
    // Names of the lockable controls that cannot be used at the moment. A set makes comparisons
    // independent of the order of the list.
    std::set<std::string> locked() {
        std::set<std::string> out;
        for (Selectable* c : built.ui.lockable)
            if (!c->interactable()) out.insert(c->object().name());
        return out;
    }
};

const char* const kHeadRow = "keyframeImages_loc_0";  // the Location sub-panel's first row: the Head
// The Head's channel in the curve arrays. It differs from its row number, 0, because the rows are
// not in channel order.
constexpr int kHead = 7;

TEST_F(Strips, FirstOpeningMarksTheStartKeyOnEveryRowWithPointTexturesOfSixHundredTexels) {
    EXPECT_EQ(find("keyframePanel_Text").getComponent<Text>()->text, "Location");
    EXPECT_EQ(ui().panelSwitcher, 0);
    // Checked before the panel has ever been opened: the Location sub-panel is already the one
    // selected.
    for (int p = 0; p < scenes::kStripSubPanels; ++p)
        EXPECT_EQ(keys().subPanels[p]->activeSelf(), p == 0) << p;
    openStrips();
    EXPECT_FALSE(activityIndicator().isAnimating()) << "the opening stops the indicator it started";
    EXPECT_EQ(ui().lastRedrawnRows.size(), 43u) << "every row is drawn the first time";
    const char* stems[] = {"loc", "rot", "scale", "cam", "face_1", "face_2"};
    int rows = 0;
    for (int p = 0; p < scenes::kStripSubPanels; ++p)
        for (size_t k = 0; k < keys().rows[p].size(); ++k, ++rows) {
            const RawImage& row = *keys().rows[p][k];
            EXPECT_EQ(row.object().name(),
                      std::string("keyframeImages_") + stems[p] + "_" + std::to_string(k));
            SCOPED_TRACE(row.object().name());
            auto& tex = row.texture;
            ASSERT_TRUE(tex);
            EXPECT_EQ(tex->width(), 600);
            EXPECT_EQ(tex->height(), 1);
            EXPECT_EQ(tex->filterMode, FilterMode::Point);
            EXPECT_EQ(tex->wrapMode, WrapMode::Clamp);
            EXPECT_EQ(marks(row), std::vector<int>{0});
            // Colours go by the row's index within its sub-panel, so they start again from the
            // first colour on each page.
            vec4 drawn = tex->getPixel(0, 0), colour = ui().keyframeColors[k];
            EXPECT_LT(glm::length(drawn - colour), 0.01f) << "the row's colour";
            EXPECT_EQ(tex->getPixel(1, 0), vec4(1, 1, 1, 0)) << "transparent white elsewhere";
        }
    EXPECT_EQ(rows, 43);
    // Ten distinct opaque colours.
    std::set<std::vector<float>> colours;
    // The colours are copied into float vectors because std::set needs an ordering, which
    // std::vector provides.
    for (vec4 c : ui().keyframeColors) {
        EXPECT_EQ(c.w, 1.0f);
        colours.insert({c.x, c.y, c.z});
    }
    EXPECT_EQ(colours.size(), 10u);
    // A second opening with nothing changed draws nothing again.
    press("Keyframes");
    // The press before this one closed the panel; this one opens it again and fills
    // lastRedrawnRows anew.
    press("Keyframes");
    EXPECT_TRUE(ui().lastRedrawnRows.empty());
}

TEST_F(Strips, TouchingAMarkRemovesItsKeyAndNothingElseDoes) {
    for (Pointer how : {Pointer::Mouse, Pointer::Touch}) {
        SCOPED_TRACE(how == Pointer::Mouse ? "mouse" : "touch");
        if (how == Pointer::Touch) useTouch();
        // The mouse pass leaves the panel open, and openStrips() would then close it.
        if (ui().keyframePanelOpened) press("Keyframes");
        // A key at 0.5 s is frame 30, drawn at column 29.
        keyLocation(kHead, {30});
        openStrips();
        ui().savedScene = true;  // as after a save
        ASSERT_EQ(marks(kHeadRow), (std::vector<int>{0, 29}));
        // The curve object stays the same through both passes, so the pointer can be read after
        // each touch to see what is left.
        const AnimationCurve* head = anim().animationCurves_loc_x[kHead];
        // The mark at column 29 covers x from 290 up to, but not including, 300. So 289 falls in
        // column 28 and 300 in column 30, one on either side of it, while 150 is column 15, far
        // from both marks.
        const struct {
            float x;
            bool removes;
            const char* what;
        } cases[] = {{5, false, "the first ten units hold the start key"},
                     {150, false, "a transparent texel"},
                     {289, false, "the column before the mark"},
                     {300, false, "the column after the mark"}};
        // Nothing happens while the delete toggle is off.
        touchAt(kHeadRow, 295);
        EXPECT_EQ(frames(head), (std::vector<int>{1, 30})) << "delete is off";
        deleteOn();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // Silenced first, so that isPlaying() afterwards speaks for this touch and not for an
            // earlier one.
            keySound().stop();
            touchAt(kHeadRow, c.x);
            EXPECT_EQ(frames(head), (std::vector<int>{1, 30}));
            EXPECT_FALSE(keySound().isPlaying()) << "no sound where nothing is removed";
        }
        // Both edges of the mark: 290 / 10 is 29 and 299 / 10 is 29.9, which also belongs to
        // column 29.
        for (float x : {290.0f, 299.0f}) {
            SCOPED_TRACE(x);
            // The first touch removed the key, so the second needs it back. The panel is open, so
            // the row must be redrawn explicitly for the mark to be there to touch.
            if (head->length() == 1) keyLocation(kHead, {30}), ui().updateKeyframes();
            keySound().stop();
            touchAt(kHeadRow, x);
            EXPECT_EQ(frames(head), std::vector<int>{1});
            EXPECT_EQ(frames(anim().animationCurves_loc_z[kHead]), std::vector<int>{1})
                << "on every component";
            EXPECT_TRUE(keySound().isPlaying()) << "sound 4 plays";
            EXPECT_EQ(marks(kHeadRow), std::vector<int>{0}) << "the row is redrawn at once";
        }
        // The other body channels still have their start key alone, so the touches reached no
        // neighbouring row.
        for (int c = 0; c < kLocChannels; ++c)
            if (c != kHead) EXPECT_EQ(anim().animationCurves_loc_x[c]->length(), 1) << c;
        EXPECT_EQ(built.ui.sceneText->color, vec4(1.0f, 235.0f / 255, 4.0f / 255, 1.0f)) << "unsaved work";
        // Switches delete off again, since the touch pass also begins by checking that a touch
        // does nothing in that state.
        press("touchDeleteButton", 2);
    }
}

TEST_F(Strips, DraggingAlongARowRemovesEveryMarkItPassesAtAnySpeed) {
    openStrips();
    deleteOn();  // it stays on while the panel is closed
    // Units moved per frame: less than one column, four columns, and seventeen. At 170 the pointer
    // jumps clean over marks such as 32 and 35, so the row has to treat every column between two
    // positions as passed.
    for (float speed : {4.0f, 40.0f, 170.0f}) {
        SCOPED_TRACE(speed);
        // Closes the panel so that the keys are added while it is shut and openStrips() draws
        // them. On later passes it is the panel left open by the pass before.
        press("Keyframes");
        keyLocation(kHead, {30, 33, 36, 50, 70});
        openStrips();
        ASSERT_EQ(marks(kHeadRow), (std::vector<int>{0, 29, 32, 35, 49, 69}));
        // From the start key (kept) to column 60, and back to column 45: frame 70 stays.
        down(rowPoint(kHeadRow, 3));
        for (float x = 3; x < 600; x += speed) move(rowPoint(kHeadRow, std::min(x, 605.0f)));
        // Ends exactly at column 60, whatever the step size, which is short of the mark at column
        // 69.
        move(rowPoint(kHeadRow, 605));
        for (float x = 605; x > 455; x -= speed) move(rowPoint(kHeadRow, x));
        up();
        // Only the start key and frame 70 remain. The drag began on the start key's mark, so this
        // also shows that a drag cannot remove it.
        EXPECT_EQ(frames(anim().animationCurves_loc_x[kHead]), (std::vector<int>{1, 70}));
        EXPECT_EQ(marks(kHeadRow), (std::vector<int>{0, 69}));
        // Hovering after the release removes nothing.
        move(rowPoint(kHeadRow, 695));
        EXPECT_EQ(anim().animationCurves_loc_x[kHead]->length(), 2);
        // Clear the rest for the next speed.
        anim().animationCurves_loc_x[kHead]->removeKey(1);
        // removeKey takes an index, not a frame: index 0 is the start key and index 1 is frame 70.
        // All three components are cleared so that the next speed starts from the start key alone.
        anim().animationCurves_loc_y[kHead]->removeKey(1);
        anim().animationCurves_loc_z[kHead]->removeKey(1);
    }
}

TEST_F(Strips, TheRightEndOfARowAndAReleaseTheRowNeverSawActOnNothing) {
    // Frame 600 is drawn at column 599, the last of the 600 texels.
    keyLocation(kHead, {600});  // 10 s: the last column
    openStrips();
    ASSERT_EQ(marks(kHeadRow), (std::vector<int>{0, 599}));
    deleteOn();
    // Scrolls to the end, because the points touched below lie near x = 6000, at the right end of
    // the strip.
    keys().scrolls[0]->setHorizontalNormalizedPosition(1);
    runner.step();
    keySound().stop();
    touchAt(kHeadRow, 6000);  // column 600: past the strip, though its edge texel is a mark
    EXPECT_EQ(anim().animationCurves_loc_x[kHead]->length(), 2);
    EXPECT_FALSE(keySound().isPlaying());

    // The toggle goes off while the pointer is held on the row, and the release comes after.
    auto* click = find(kHeadRow).getComponent<Click_Keyframe>();
    // Column 550 is transparent, so this press arms the row without removing a key.
    down(rowPoint(kHeadRow, 5500));
    ASSERT_TRUE(click->allow);
    // Switched off from code while the button is still down, so the row is disabled before the
    // release and does not get to handle it.
    keys().deleteToggle->setIsOn(false);
    EXPECT_FALSE(click->enabled());
    EXPECT_FALSE(click->allow) << "switching delete off disarms the rows";
    up();
    keys().deleteToggle->setIsOn(true);
    // With delete on again, a row that was still armed would remove the 10 s key as soon as the
    // pointer passed over it.
    move(rowPoint(kHeadRow, 5995));  // hovering over the mark
    runner.step(2);
    EXPECT_EQ(anim().animationCurves_loc_x[kHead]->length(), 2) << "hovering alone removes nothing";
    // A full press and release at the same point does remove the key, which shows that the hover
    // above was over a live mark.
    touchAt(kHeadRow, 5995);
    EXPECT_EQ(anim().animationCurves_loc_x[kHead]->length(), 1) << "column 599 removes the 10 s key";
}

TEST_F(Strips, WithDeleteOffADragScrollsTheStripsAndWithItOnItDoesNot) {
    openStrips();
    ScrollRect& s = *keys().scrolls[0];
    ASSERT_EQ(s.horizontalNormalizedPosition(), 0.0f);
    down(rowPoint(kHeadRow, 400));
    // rowPoint() measures from the row's current left edge, which moves as the strip scrolls, so
    // the pointer's travel on screen is not simply 30 units a frame.
    for (int i = 1; i <= 10; ++i) move(rowPoint(kHeadRow, 400 - 30.0f * i));
    up();
    // The position must have come to rest here, because it is compared for exact equality after
    // the second drag.
    runner.step(300);  // the glide ends
    float scrolled = s.horizontalNormalizedPosition();
    EXPECT_GT(scrolled, 0.0f) << "dragging a row scrolls the strips";
    deleteOn();
    // The drag runs from column 90 to column 60, where there are no marks, so it removes nothing
    // and the scroll position is the one thing tested.
    down(rowPoint(kHeadRow, 900));
    for (int i = 1; i <= 10; ++i) move(rowPoint(kHeadRow, 900 - 30.0f * i));
    up();
    runner.step(30);
    EXPECT_EQ(s.horizontalNormalizedPosition(), scrolled) << "not while delete is on";
}

TEST_F(Strips, PagingWrapsBothWaysAndNamesTheShownSubPanel) {
    std::vector<std::string> lines;
    // The sink writes to the local `lines`, so the old sink must be put back before the test ends.
    // An ASSERT placed directly in this body before that point would return early and leave a
    // dangling reference behind.
    LogSink old = setLogSink([&](LogLevel, std::string_view m) { lines.emplace_back(m); });
    openStrips();
    // Left from the first page, 0, wraps to the last, 5; the press of Right that follows wraps
    // back to 0.
    press("keyframePanel_Left", 2);
    EXPECT_EQ(ui().panelSwitcher, 5);
    EXPECT_EQ(find("keyframePanel_Text").getComponent<Text>()->text, "Face 2/2");
    for (int p = 0; p < scenes::kStripSubPanels; ++p)
        EXPECT_EQ(keys().subPanels[p]->activeSelf(), p == 5) << p;
    press("keyframePanel_Right", 2);
    EXPECT_EQ(find("keyframePanel_Text").getComponent<Text>()->text, "Location");
    const char* names[] = {"Rotation", "Scale", "Camera", "Face 1/2"};
    for (const char* n : names) {
        press("keyframePanel_Right", 2);
        EXPECT_EQ(find("keyframePanel_Text").getComponent<Text>()->text, n);
    }
    setLogSink(old);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "keyframesPanelFace_2 activated!"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "keyframesPanelLoc activated!"), lines.end());
    // Closed and opened again, the panel shows the sub-panel last paged to.
    press("Keyframes");
    press("Keyframes");
    EXPECT_TRUE(keys().subPanels[4]->activeSelf());
    EXPECT_EQ(find("keyframePanel_Text").getComponent<Text>()->text, "Face 1/2");
    // The camera and face sub-panels remove from their own groups.
    keyLocation(kHead, {30});
    // The Jaw is channel 6 of the first face group. Its key is spread over four curves, w, x, y
    // and z, and one touch has to remove it from all of them.
    const AnimationCurve* jaw = anim().faceCurves_1_x[6];
    for (auto* c : {anim().faceCurves_1_w[6], anim().faceCurves_1_x[6], anim().faceCurves_1_y[6],
                    anim().faceCurves_1_z[6]})
        const_cast<AnimationCurve*>(c)->addKey(0.5f, 0.0f);
    // The panel is already open, so the new marks are drawn on request; without a mark there would
    // be nothing to touch.
    ui().updateKeyframes();
    deleteOn();
    // 0.5 s is frame 30, drawn at column 29, and x = 295 is its middle. The Head has a key at the
    // same time, so a removal from the wrong group would show.
    touchAt("keyframeImages_face_1_6", 295);
    EXPECT_EQ(jaw->length(), 1) << "the Jaw's 0.5 s key";
    EXPECT_EQ(anim().faceCurves_1_w[6]->length(), 1);
    EXPECT_EQ(anim().animationCurves_loc_x[kHead]->length(), 2) << "the body keys stay";
}

TEST_F(Strips, ScrollPositionsComeBackThreTenthsOfASecondAfterReopening) {
    openStrips();
    keys().scrolls[0]->setHorizontalNormalizedPosition(0.25f);
    press("keyframePanel_Right", 2);
    keys().scrolls[1]->setHorizontalNormalizedPosition(0.75f);
    // Closing stores the scroll positions, which the next two checks read.
    press("Keyframes");
    EXPECT_FLOAT_EQ(ui().scrollPosition_Loc, 0.25f);
    EXPECT_FLOAT_EQ(ui().scrollPosition_Rot, 0.75f);
    // Moved while the panel is closed (a new window size moves them too).
    keys().scrolls[0]->setHorizontalNormalizedPosition(0.9f);
    keys().scrolls[1]->setHorizontalNormalizedPosition(0.0f);
    // Pressed by hand instead of with press(), whose 30 settling frames would run past the moment
    // to be observed. The press, the release and ten more steps make twelve frames, before the
    // restore; fifteen further steps make twenty-seven, after it.
    down(vantrel::testing::screenPointOf(*runner.scene(), "Keyframes"));
    up();
    runner.step(10);
    EXPECT_FLOAT_EQ(keys().scrolls[0]->horizontalNormalizedPosition(), 0.9f) << "not yet";
    runner.step(15);
    EXPECT_NEAR(keys().scrolls[0]->horizontalNormalizedPosition(), 0.25f, 1e-4);
    EXPECT_NEAR(keys().scrolls[1]->horizontalNormalizedPosition(), 0.75f, 1e-4);
    // This sub-panel was neither shown nor scrolled, so it comes back at the left end.
    EXPECT_NEAR(keys().scrolls[2]->horizontalNormalizedPosition(), 0.0f, 1e-4);
}

TEST_F(Strips, ClearButtonsAskByChannelNameAndOnlyYesClears) {
    openStrips();
    // With the start key this makes three keys, the count that must survive both refusals.
    keyLocation(kHead, {30, 90});
    const AnimationCurve* head = anim().animationCurves_loc_x[kHead];
    built.ui.sceneText->text = "Current: walk";
    ui().savedScene = true;
    // Two ways of not agreeing: pressing No, and dismissing the dialog without choosing a button.
    // Neither may touch the keys, the scene text or the saved flag.
    for (const char* answer : {"No", "dismiss"}) {
        SCOPED_TRACE(answer);
        press("keyframeImages_loc_0_clear");
        ASSERT_NE(dialogs().top(), nullptr);
        EXPECT_EQ(dialogs().top()->title(), "Clear Head Keyframes");
        EXPECT_EQ(dialogs().top()->message(), "Are you sure?");
        if (std::string(answer) == "No")
            dialogs().pressTop("No");
        else
            dialogs().top()->dismiss();
        runner.step();
        EXPECT_EQ(head->length(), 3);
        EXPECT_EQ(built.ui.sceneText->text, "Current: walk");
        EXPECT_TRUE(ui().savedScene);
    }
    press("keyframeImages_loc_0_clear");
    dialogs().pressTop("Yes");
    runner.step();
    // Clearing spares the start key, so the row keeps its mark at column 0.
    EXPECT_EQ(frames(head), std::vector<int>{1});
    EXPECT_EQ(marks(kHeadRow), std::vector<int>{0});
    // The star is added to the name and the saved flag drops: clearing counts as unsaved work.
    EXPECT_EQ(built.ui.sceneText->text, "Current: walk*");
    EXPECT_FALSE(ui().savedScene);
    // The titles of other groups.
    const struct {
        int page;
        const char* button;
        const char* title;
    } cases[] = {{3, "keyframeImages_cam_2_clear", "Clear Zoom Keyframes"},
                 {5, "keyframeImages_face_2_0_clear", "Clear Lip Lower Left Keyframes"},
                 {1, "keyframeImages_rot_5_clear", "Clear Hip Keyframes"}};
    // The pages are reached with Right alone, so going from page 5 to page 1 passes the wrap to 0.
    // The number in a button's name is its row on the page, while the title names the channel that
    // the row shows.
    for (const auto& c : cases) {
        while (ui().panelSwitcher != c.page) press("keyframePanel_Right", 2);
        press(c.button);
        ASSERT_NE(dialogs().top(), nullptr) << c.button;
        EXPECT_EQ(dialogs().top()->title(), c.title);
        dialogs().pressTop("No");
        runner.step();
    }
}

TEST_F(Strips, LoadedKeysThatMovedWithTheirCountKeptAreDrawnWhereTheyAre) {
    // Two files with the same key counts, the Head's second key on another frame.
    std::string dir = runner.dataDir();
    // Opening once draws the rows with the start key alone, so later openings have an earlier
    // drawing to compare with.
    openStrips();
    press("Keyframes");
    // Both files hold two Head keys: frames 1 and 30 in "a", 1 and 60 in "b". The added key is
    // removed after each save, otherwise "b" would hold three and the counts would differ.
    for (auto [name, frame] : {std::pair{"a", 30}, std::pair{"b", 60}}) {
        keyLocation(kHead, {frame});
        ASSERT_TRUE(anim().saveActualAnim(files::join(dir, std::string(name) + ".vtm")));
        for (auto* curves :
             {&anim().animationCurves_loc_x, &anim().animationCurves_loc_y, &anim().animationCurves_loc_z})
            (*curves)[kHead]->removeKey(1);
    }
    ASSERT_TRUE(anim().loadAnimation(files::join(dir, "a.vtm")));
    press("Keyframes");
    EXPECT_EQ(marks(kHeadRow), (std::vector<int>{0, 29}));
    press("Keyframes");
    ASSERT_TRUE(anim().loadAnimation(files::join(dir, "b.vtm")));
    press("Keyframes");
    // The Head had two keys at the last drawing and has two now, so comparing key counts alone
    // would have left the mark at column 29.
    EXPECT_EQ(marks(kHeadRow), (std::vector<int>{0, 59}));
    // Writing again at a time that has a key changes no mark and makes no texture.
    auto before = find(kHeadRow).getComponent<RawImage>()->texture;
    // Takes out the key at 1 s and writes one at the same time with another value. Count and times
    // are as they were, so the strip would look the same and must not be redrawn.
    anim().animationCurves_loc_x[kHead]->removeKey(1);
    anim().animationCurves_loc_x[kHead]->addKey(1.0f, 0.3f);
    ui().updateKeyframes();
    EXPECT_TRUE(ui().lastRedrawnRows.empty());
    EXPECT_EQ(find(kHeadRow).getComponent<RawImage>()->texture, before);
}

TEST_F(Strips, KeysOutsideTheTimelineDrawAtTheEnds) {
    // From a file: far before the start, far after the end, and between.
    for (auto* curves :
         {&anim().animationCurves_loc_x, &anim().animationCurves_loc_y, &anim().animationCurves_loc_z}) {
        (*curves)[kHead]->addKey(-3.0f, 0);
        (*curves)[kHead]->addKey(1e30f, 0);
        (*curves)[kHead]->addKey(std::ldexp(1.0f, 40), 0);
    }
    openStrips();
    // The key at -3 s is held to column 0, where the start key's mark also is, and the two huge
    // times share column 599. Times such as 1e30 do not fit an int once turned into frames, so the
    // column has to be limited before it is converted.
    EXPECT_EQ(marks(kHeadRow), (std::vector<int>{0, 599}));
    deleteOn();
    keys().scrolls[0]->setHorizontalNormalizedPosition(1);
    runner.step();
    // The touch is on the mark at column 599, but no key lies at that column's own time, 10 s, so
    // all four keys stay.
    touchAt(kHeadRow, 5995);
    EXPECT_EQ(anim().animationCurves_loc_x[kHead]->length(), 4) << "not removable by touch";
    press("keyframeImages_loc_0_clear");
    dialogs().pressTop("Yes");
    runner.step();
    EXPECT_EQ(anim().animationCurves_loc_x[kHead]->length(), 1) << "its clear button still works";
}

// What the panel locks while open and gives back when it closes, by camera mode.
TEST_F(Strips, ThePanelLocksItsSetAndGivesBackWhatTheCameraModeAllows) {
    // The same full set is expected in all three modes, whatever was locked before the panel
    // opened.
    const std::set<std::string> kOpen = {"Reset",      "PlusTen", "Effects",     "MinusTen",   "PlusOne",
                                         "MinusOne",   "Play",    "More",        "Microphone", "Camera",
                                         "Info",       "Face",    "Delay",       "Video",      "SaveLoad",
                                         "TimeSlider", "Record",  "CameraRecord"};
    auto& orbit = *built.cameraRig->getComponent<OrbitFollowCam>();
    struct Mode {
        const char* name;
        std::function<void()> enter;
    };
    // The modes run in this order in one scene, each starting from the state the one before left.
    // Face mode therefore goes back to orbit first, because the face button opens nothing in free
    // move.
    const Mode modes[] = {{"orbit", [] {}},
                          {"free move",
                           [&] {
                               press("More");
                               press("Camera");
                               press("FreeToggle");
                               press("Camera");
                               // Closes the More row again. The face mode entry has no such second
                               // press, so there the row is still open when the strips open.
                               press("More");
                               ASSERT_TRUE(built.freeMoveRig->activeInHierarchy());
                           }},
                          // Face mode holds Camera and Video.
                          {"face mode", [&] {
                               press("More");
                               press("Camera");
                               press("OrbitToggle");
                               press("Camera");
                               // The long settling time lets the close-up finish opening before
                               // the locks are recorded.
                               press("Face", 90);
                               ASSERT_TRUE(ui().lockerActive(UIHandler::Locker::Face)) << "face mode is on";
                           }}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        m.enter();
        // Taken after entering the mode, so it includes the mode's own locks; closing the strips
        // must restore exactly this set.
        std::set<std::string> before = locked();
        openStrips();
        EXPECT_EQ(locked(), kOpen);
        EXPECT_TRUE(built.ui.keyframesButton->interactable()) << "its own button closes it";
        EXPECT_FALSE(orbit.allowCameraMove);
        EXPECT_FALSE(orbit.allowClick);
        EXPECT_FALSE(built.ui.cameraButton->transform().localScale() == vec3(1)) << "the More row goes";
        press("Keyframes");
        EXPECT_EQ(locked(), before);
        // Makes sure the comparison above means something in face mode: both buttons really were
        // locked beforehand.
        if (std::string(m.name) == "face mode") EXPECT_TRUE(before.count("Camera") && before.count("Video"));
        EXPECT_TRUE(orbit.allowCameraMove && orbit.allowClick);
    }
}

// The rows' labels and clear buttons after the window changes size, for ten rows and for three.
TEST_F(Strips, ResizingLaysOutLabelsAndClearButtonsByTheRowCount) {
    openStrips();
    // The expected content height c depends on the height before the resize. With ten rows, H =
    // 600 and contentBefore = 500, c is 600 - 500 / 20 = 575 and rows are 57.5 apart: label 2 sits
    // at -20 - 115 = -135 and its clear button at -115 - 28.75 = -143.75.
    auto check = [&](int p, float contentBefore) {
        const float n = static_cast<float>(keys().rows[p].size());
        RectTransform& frame = *keys().subPanels[p]->getComponent<RectTransform>();
        RectTransform& content = *keys().scrolls[p]->content;
        const float H = frame.size().y, c = H - contentBefore / (2 * n);
        EXPECT_NEAR(content.size().y, c, 0.01f);
        for (size_t i = 0; i < keys().rows[p].size(); ++i) {
            const float fi = static_cast<float>(i);
            EXPECT_NEAR(keys().labels[p][i]->rectTransform().anchoredPosition().y, -20 - fi * c / n, 0.01f)
                << i;
            RectTransform& clear = keys().clearButtons[p][i]->rectTransform();
            EXPECT_NEAR(clear.anchoredPosition().y, -fi * c / n - c / (2 * n), 0.01f) << i;
            // Three rows use another divisor. With H = 600, ten rows and c = 575 give 60 - 575 /
            // 40 = 45.6; three rows and c = 520 give 200 - 520 / 8.1 = 135.8.
            EXPECT_NEAR(clear.size().y, n == 3 ? H / n - c / (2.7f * n) : H / n - c / (4 * n), 0.01f) << i;
        }
    };
    // Read before the window changes, since the resize overwrites the content heights that check()
    // needs.
    float locBefore = keys().scrolls[0]->content->size().y, camBefore = keys().scrolls[3]->content->size().y;
    float locHeight = keys().subPanels[0]->getComponent<RectTransform>()->size().y;
    runner.engine().platform().setScreenSize(720, 1280);
    runner.step(2);
    // If the panel had kept its height, the checks below could pass or fail without any new layout
    // having happened.
    ASSERT_NE(keys().subPanels[0]->getComponent<RectTransform>()->size().y, locHeight)
        << "the panel has resized";
    check(0, locBefore);
    // Three presses of Right lead from Location, page 0, to Camera, page 3, which is the page with
    // three rows.
    for (int i = 0; i < 3; ++i) press("keyframePanel_Right", 2);
    check(3, camBefore);
}

}  // namespace
