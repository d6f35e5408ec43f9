// The effects panel on the editor scene: the two cycles with their labels and flare objects,
// switching everything off, and depth of field keeping its focus.
#include <gtest/gtest.h>

#include <string>

#include "app/cameras/orbit_follow_cam.h"
#include "app/effects/effects_controller.h"
#include "app/ui/ui_handler.h"
#include "content/scenes/editor_scene.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/graphic.h"
#include "framework/gui/gui.h"
#include "framework/media/mp4_recorder.h"
#include "framework/render/post_processing.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

using namespace fw;
using namespace vantrel;

namespace {

// Each test gets its own headless engine with the editor scene loaded and one frame run. The scene
// builder writes its result into built on each run, so the helpers that go through built, such as
// ui() and orbit(), refer to the latest editor; pointers kept from before a reload must not be
// used after it.
struct Effects : ::testing::Test {
    HeadlessRunner runner;
    scenes::EditorScene built;
    int builds = 0;

    void SetUp() override {
        // The preferences are written before load, so they are already in place when the scene is
        // built.
        runner.engine().prefs().setString("loadChar", "Tilbo");
        runner.engine().prefs().setString("firstTime", "yes");
        runner.registerScene("All", [this](Scene& s) {
            built = scenes::buildEditorScene(s);
            ++builds;
        });
        // A one-object scene under the name the character menu leads to; finding "Carousel" is how
        // a test knows the switch took place.
        runner.registerScene("Choose Character", [](Scene& s) { s.createObject("Carousel"); });
        runner.load("All");
        runner.step();
    }
    // Clicks a control the way a user would, through injected mouse input at its screen position.
    // The button goes down in one frame and up in a later one, so a press takes 1 + settle frames,
    // 31 by default. The ASSERT on a name that isn't found leaves only this helper; the calling
    // test carries on after it with a recorded failure.
    void press(const char* name, int settle = 30) {
        Object* o = runner.scene()->find(name);
        ASSERT_NE(o, nullptr) << name;
        // Layout must run before the point is read, or the click could land where the control used
        // to be.
        gui::system().layoutAll();
        vec2 p = gui::screenPointOf(*o->getComponent<RectTransform>());
        runner.input().injectMouseMove(p);
        runner.input().injectMouseButton(kLeftButton, true);
        runner.step();
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step(settle);
    }
    void openPanel() {
        press("More");
        press("Effects");
        ASSERT_EQ(built.ui.effectsPanel->transform().localScale(), vec3(1));
    }
    // Looked up by name on every call, so after a reload it yields the new scene's controller
    // instead of a stale one.
    EffectsController& fx() {
        return *runner.scene()->find("EffectsController")->getComponent<EffectsController>();
    }
    UIHandler& ui() { return *built.uiHandler->getComponent<UIHandler>(); }
    OrbitFollowCam& orbit() { return *built.cameraRig->getComponent<OrbitFollowCam>(); }
    PostProcessingProfile& profile() { return postProcessing(runner.engine()).profile; }
    std::string label(const char* name) { return runner.scene()->find(name)->getComponent<Text>()->text; }
    // The flare objects by name (inactive ones are not found by name).
    Object* flare(const std::string& name) {
        // Goes through the controller's own pointers, so a switched-off flare can still be
        // inspected. Any name but "flare_1" selects the second one, and the name check below then
        // reports a misspelling.
        Object* o = name == "flare_1" ? fx().flare_1 : fx().flare_2;
        EXPECT_EQ(o->name(), name);
        return o;
    }
    bool active(const char* name) { return flare(name)->activeInHierarchy(); }
    // Returns the raw pointer, so tests compare which texture object is shown and not its
    // contents.
    Texture* picture(const char* name) { return flare(name)->getComponent<LensFlare>()->flare.get(); }
};

TEST_F(Effects, EverythingStartsOffAndEachButtonTogglesItsEffectAndLabel) {
    EXPECT_FALSE(profile().anyEnabled());
    openPanel();
    // The first six entries must stay in the same order as effects below, since the loop pairs
    // them by index. The last two are multi-step cycles, so here only their initial label is
    // checked.
    const std::pair<const char*, const char*> buttons[] = {
        {"AA", "aa_text"},   {"AO", "ambient_text"},        {"DOF", "dof_text"},
        {"BLUR", "mb_text"}, {"BLOOM", "bloom_text"},       {"VIGNETTE", "vignette_text"},
        {"CC", "cc_text"},   {"switchFlares", "flare_text"}};
    for (auto [button, text] : buttons) EXPECT_EQ(label(text), "OFF") << text;
    const Effect effects[] = {Effect::Antialiasing, Effect::AmbientOcclusion,
                              Effect::DepthOfField, Effect::MotionBlur,
                              Effect::Bloom,        Effect::Vignette};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(buttons[i].first);
        press(buttons[i].first, 1);
        EXPECT_TRUE(profile().enabled(effects[i]));
        EXPECT_EQ(label(buttons[i].second), "ON");
        press(buttons[i].first, 1);
        EXPECT_FALSE(profile().enabled(effects[i]));
        EXPECT_EQ(label(buttons[i].second), "OFF");
    }
}

TEST_F(Effects, ColourAndFlareCyclesRunThroughEveryStepAndBackToOff) {
    openPanel();
    // Ten looks plus one press to wrap round to off. Press 4, for instance, shows "4/10" and must
    // apply ccSettings[3].
    for (int n = 1; n <= 11; ++n) {
        press("CC", 1);
        SCOPED_TRACE("colour press " + std::to_string(n));
        if (n <= 10) {
            EXPECT_EQ(label("cc_text"), std::to_string(n) + "/10");
            EXPECT_TRUE(profile().enabled(Effect::ColorGrading));
            EXPECT_EQ(profile().colorGrading(), fx().ccSettings[static_cast<size_t>(n - 1)]);
        } else {
            EXPECT_EQ(label("cc_text"), "OFF");
            EXPECT_FALSE(profile().enabled(Effect::ColorGrading));
        }
    }
    // Fatal on purpose: the loop below indexes flares up to 11, on press 12, and press 13 is the
    // one that returns to off.
    ASSERT_EQ(fx().flares.size(), 12u);
    for (int n = 1; n <= 13; ++n) {
        press("switchFlares", 1);
        SCOPED_TRACE("flare press " + std::to_string(n));
        if (n <= 12) {
            EXPECT_EQ(label("flare_text"), std::to_string(n) + "/12");
            for (const char* f : {"flare_1", "flare_2"}) {
                EXPECT_TRUE(active(f)) << f;
                EXPECT_EQ(picture(f), fx().flares[static_cast<size_t>(n - 1)].get()) << f;
            }
        } else {
            EXPECT_EQ(label("flare_text"), "OFF");
            EXPECT_FALSE(active("flare_1") || active("flare_2"));
        }
    }
}

// Leaving for the carousel switches everything off, labels and counters untouched; the next
// editor starts at off, and its looks are the same as the first's even though a look was left
// in the profile.
TEST_F(Effects, LeavingSwitchesEverythingOffAndTheNextEditorsLooksAreTheSame) {
    openPanel();
    press("AA", 1);
    for (int i = 0; i < 4; ++i) press("CC", 1);  // look 4: its tint and hue stay in the profile
    press("switchFlares", 1);
    // Taken by value, because the controller it comes from belongs to a scene that is replaced
    // further down.
    const auto firstLooks = fx().ccSettings;
    ui().turnOffAll();
    EXPECT_FALSE(profile().anyEnabled());
    EXPECT_FALSE(active("flare_1") || active("flare_2"));
    EXPECT_EQ(label("aa_text"), "ON");
    EXPECT_EQ(label("cc_text"), "4/10");
    EXPECT_EQ(label("flare_text"), "1/12");
    // Matches the four CC presses: turning the effects off does not rewind the cycle.
    EXPECT_EQ(fx().yo_2, 4);
    EXPECT_EQ(fx().yo, 1);

    // The character menu's way out, with the work saved: effects off before the carousel loads.
    profile().setEnabled(Effect::Bloom, true);
    ui().savedScene = true;
    ui().openCharacterMenu();
    ASSERT_NE(dialogs().top(), nullptr);
    ASSERT_TRUE(dialogs().top()->press("Yes"));
    runner.step(3);
    // Bloom was switched on again after turnOffAll, so this can only hold if the way out through
    // the menu switched it off too.
    EXPECT_FALSE(profile().anyEnabled());
    ASSERT_NE(runner.scene()->find("Carousel"), nullptr);

    runner.engine().prefs().setString("loadChar", "Tilbo");
    // Runs the registered builder again, which refills built with the new editor's objects.
    runner.load("All");
    runner.step(2);
    EXPECT_EQ(fx().yo_2, 0);
    EXPECT_EQ(fx().yo, 0);
    EXPECT_EQ(fx().ccSettings, firstLooks) << "each look number is the same look again";
    EXPECT_EQ(fx().ccSettings[0].tint, firstLooks[0].tint);
}

TEST_F(Effects, FocusFollowsTheHipsAndTheNostrilsInOrbitMode) {
    profile().setEnabled(Effect::DepthOfField, true);
    // The focus is written during a frame, so one has to run before the profile can be compared.
    runner.step();
    CharacterVariables& v = *ui().variables;
    // Measures from the camera's current position at each call, because the camera may have moved
    // with its new target.
    auto distanceTo = [&](Object* o) {
        return glm::distance(built.orbitCamera->transform().position(), o->transform().position());
    };
    EXPECT_NEAR(profile().depthOfField().focusDistance, distanceTo(v.IKControllersBody[0]), 1e-4f);
    orbit().setTarget(&v.NostrilsBone->transform());  // what face mode does
    runner.step();
    EXPECT_NEAR(profile().depthOfField().focusDistance, distanceTo(v.NostrilsBone), 1e-4f);

    // Off, the focus stays where it is whatever the camera does.
    profile().setEnabled(Effect::DepthOfField, false);
    // Copies the settings, changes one field and puts them back, so the others stay as they were.
    // 123 acts as a marker: with the target changed and five frames run, any write to the focus
    // would replace it.
    DepthOfFieldSettings marked = profile().depthOfField();
    marked.focusDistance = 123.0f;
    profile().setDepthOfField(marked);
    orbit().setTarget(&v.IKControllersBody[0]->transform());
    runner.step(5);
    EXPECT_EQ(profile().depthOfField().focusDistance, 123.0f);
}

TEST_F(Effects, FreeMoveFocusEasesTowardTwentyWhenNothingIsInFront) {
    press("More");
    press("Camera");
    press("FreeToggle");
    press("Camera");
    // Everything below depends on the free camera being the active one, so the test stops here if
    // the clicks did not get there.
    ASSERT_TRUE(built.freeMoveRig->activeInHierarchy());
    // High above the scene, looking level: nothing within 20 units.
    built.freeMoveRig->transform().setPosition({0, 60, 0});
    fx().dofSettings.focusDistance = 2.0f;
    profile().setEnabled(Effect::DepthOfField, true);
    float f = 2.0f;
    for (int i = 0; i < 3; ++i) {
        runner.step();
        const float now = profile().depthOfField().focusDistance;
        // The fraction is taken of the gap still left, not of the whole distance, which is why f
        // moves on each time. From 2 the focus goes to 2 + 18/15 = 3.2, then to 3.2 + 16.8/15 =
        // 4.32.
        EXPECT_NEAR((now - f) / (20.0f - f), 4.0f / 60.0f, 1e-4f) << "about 6.7% of the way each frame";
        f = now;
    }
    // A slow frame: the focus jumps all the way, unless a video records, whose frames are 1/60 s.
    runner.step(1, 0.5f);
    // At the same rate of 4 per second, half a second would give a factor of 2 and overshoot to
    // 38; the expected 20 shows that the step is limited to the whole gap.
    EXPECT_NEAR(profile().depthOfField().focusDistance, 20.0f, 1e-4f);
    // Resets both the controller's focus and the local start value, so the next fraction is again
    // measured from 2.
    fx().dofSettings.focusDistance = f = 2.0f;
    ui().mediaRecorder = Mp4Recorder::create(runner.engine(), 64, 64, 60, 44100, 2, {}, 1000000, 60);
    ASSERT_NE(ui().mediaRecorder, nullptr);
    // The same half-second frame as before, but with a recorder present it must count as 1/60 s
    // and move the focus only to about 3.2.
    runner.step(1, 0.5f);
    EXPECT_NEAR((profile().depthOfField().focusDistance - f) / (20.0f - f), 4.0f / 60.0f, 1e-4f);
    EXPECT_FLOAT_EQ(postProcessing(runner.engine()).fixedFrameDuration, 1.0f / 60.0f)
        << "flares fade by it too";
    ui().mediaRecorder.reset();
    runner.step();
    // Zero means no fixed duration is in force; it takes a frame after the recorder is gone for
    // the value to return.
    EXPECT_EQ(postProcessing(runner.engine()).fixedFrameDuration, 0.0f);

    // In front of the character, looking at it, the ray stops at its body.
    const vec3 hips = ui().variables->IKControllersBody[0]->transform().position();
    // Places the rig 2.5 units from the hips along z, and the identity rotation below keeps the
    // view level. The ray must therefore end within 3 units, far short of the 20 used when nothing
    // is hit.
    built.freeMoveRig->transform().setPosition(hips - vec3(0, 0, 2.5f));
    built.freeMoveRig->transform().setRotation(quat(1, 0, 0, 0));
    // Asks for the ray's distance directly, so no frame has to run and the easing plays no part.
    EXPECT_LT(fx().focusRayDistance(built.freeMoveCamera), 3.0f);
}

}  // namespace
