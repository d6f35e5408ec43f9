// A user's first editing session in the editor scene, driven by injected mouse input: pose the
// Left Hand on two frames with recording on, play and stop, and save under a name.
#include <gtest/gtest.h>

#include "app/animation/animation_controller.h"
#include "app/animation/animation_file.h"
#include "app/cameras/orbit_follow_cam.h"
#include "app/rig/character_variables.h"
#include "content/scenes/editor_scene.h"
#include "framework/core/files.h"
#include "framework/gui/gui.h"
#include "framework/render/camera.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"
#include "scene/screen_point.h"

using namespace fw;
using namespace vantrel;

namespace {

struct EditorSession : ::testing::Test {
    HeadlessRunner runner;
    scenes::EditorScene built;

    void open(bool firstLaunch) {
        runner.engine().prefs().setString("loadChar", "Tilbo");
        if (!firstLaunch) runner.engine().prefs().setString("firstTime", "yes");
        runner.registerScene("All", [this](Scene& s) { built = scenes::buildEditorScene(s); });
        runner.load("All");
        runner.step();
    }
    vec2 pointOf(const char* name) { return vantrel::testing::screenPointOf(*runner.scene(), name); }
    void press(const char* name) {
        vec2 p = pointOf(name);
        runner.input().injectMouseMove(p);
        runner.input().injectMouseButton(kLeftButton, true);
        runner.step();
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step(20);  // transitions settle
    }
    void drag(const char* name, vec2 by) {
        vec2 p = pointOf(name);
        runner.input().injectMouseMove(p);
        runner.input().injectMouseButton(kLeftButton, true);
        runner.step();
        for (int i = 1; i <= 10; ++i) {
            runner.input().injectMouseMove(p + by * (static_cast<float>(i) / 10.0f));
            runner.step();
        }
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step(2);
    }
    AnimationController& anim() { return *built.animationController->getComponent<AnimationController>(); }
};

}  // namespace

TEST_F(EditorSession, KeysOnTwoFramesPlayAndSave) {
    open(false);
    ASSERT_NE(runner.scene()->find("Tilbo"), nullptr);
    EXPECT_EQ(runner.scene()->find("Grom"), nullptr) << "only the chosen character stays";

    press("Record");
    Object* hand = runner.scene()->find("Left Hand");
    ASSERT_NE(hand, nullptr);
    vec3 rest = hand->transform().localPosition();
    drag("Left Hand", {60, 40});
    vec3 first = hand->transform().localPosition();
    EXPECT_GT(glm::length(first - rest), 0.05f) << "the hand follows the pointer";

    press("PlusTen");
    EXPECT_EQ(built.ui.timeSlider->value(), 11.0f);
    drag("Left Hand", {40, 60});

    press("Play");
    EXPECT_FALSE(anim().isPlayed);
    EXPECT_FALSE(built.ui.menuButton->interactable()) << "playback locks the menu";
    runner.step(30);
    press("Play");
    runner.step(5);
    EXPECT_TRUE(anim().isPlayed);
    EXPECT_TRUE(built.ui.menuButton->interactable());

    press("More");
    press("SaveLoad");
    press("SaveNew");
    runner.input().injectText("walk");
    runner.step();
    press("SaveNameConfirm");

    std::string file = files::join(runner.dataDir(), "walk.vtm");
    ASSERT_TRUE(files::exists(file));
    std::string error;
    auto loaded = readAnimationFile(file, &error);
    ASSERT_TRUE(loaded) << error;
    // Left Hand is location channel 2: keys at the first frame and at frame 11, each away from
    // the rest pose and from each other.
    const auto& x = loaded->keys[0][2];  // animationCurves_loc_x, member 3
    ASSERT_EQ(x.size(), 2u);
    EXPECT_FLOAT_EQ(x[0].time, 0.017f);
    EXPECT_FLOAT_EQ(x[1].time, 0.183f);
    EXPECT_NE(x[0].value, rest.x);
    EXPECT_NE(x[1].value, x[0].value);
    EXPECT_EQ(built.ui.sceneText->text, "Current: walk");
}

TEST_F(EditorSession, FirstLaunchOpensTheInfoPanelOnce) {
    open(true);
    runner.step(30);
    EXPECT_EQ(built.ui.infoPanel->transform().localScale(), vec3(1));
    EXPECT_EQ(runner.engine().prefs().getString("firstTime"), "yes");
    auto* orbit = built.cameraRig->getComponent<OrbitFollowCam>();
    EXPECT_FALSE(orbit->allowCameraMove) << "an open panel holds the camera";
    press("InfoClose");
    EXPECT_EQ(built.ui.infoPanel->transform().localScale(), vec3(0));
    EXPECT_TRUE(orbit->allowCameraMove);
}

// A loaded animation shows at once at the slider's frame, on the real character: the hand
// moved after its key (record off) goes back to the key without the slider being touched,
// and the skeleton's hand follows it.
TEST_F(EditorSession, LoadingPosesTheSceneAtTheCurrentFrame) {
    open(false);
    Object* hand = runner.scene()->find("Left Hand");
    ASSERT_NE(hand, nullptr);
    press("Record");
    press("PlusTen");
    drag("Left Hand", {60, -40});
    vec3 keyed = hand->transform().localPosition();
    runner.step(10);
    Object* bone = runner.scene()->find("hand.L");
    ASSERT_NE(bone, nullptr);
    vec3 boneAtKey = bone->transform().position();
    std::string file = files::join(runner.dataDir(), "pose.vtm");
    ASSERT_TRUE(anim().saveActualAnim(file));
    press("Record");  // off: the next drag writes nothing
    drag("Left Hand", {-80, 50});
    vec3 moved = hand->transform().localPosition();
    ASSERT_GT(glm::length(moved - keyed), 0.05f);
    runner.step(10);
    ASSERT_GT(glm::length(bone->transform().position() - boneAtKey), 0.05f);

    ASSERT_TRUE(anim().loadAnimation(file));
    EXPECT_EQ(built.ui.timeSlider->value(), 11.0f);
    EXPECT_LT(glm::length(hand->transform().localPosition() - keyed), 1e-5f);
    runner.step(10);
    EXPECT_LT(glm::length(hand->transform().localPosition() - keyed), 1e-5f) << "the pose stays";
    EXPECT_LT(glm::length(bone->transform().position() - boneAtKey), 0.01f)
        << "the skeleton follows the loaded controller";
}
