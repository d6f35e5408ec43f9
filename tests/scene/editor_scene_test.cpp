// The editor scene "All" built headless: what the user's controls, cameras and globes are.
#include "content/scenes/editor_scene.h"

#include <gtest/gtest.h>

#include "content/characters/characters.h"
#include "framework/gui/gui.h"
#include "framework/render/camera.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

using namespace fw;
using namespace vantrel;

namespace {

// Each test gets its own runner with the scene loaded and stepped one frame. The preferences are
// written before the load because they decide which character stays and whether the info panel
// opens. The handles in built point into the loaded scene, so they are of use only while that
// scene lives.
struct EditorFixture : ::testing::Test {
    HeadlessRunner runner;
    scenes::EditorScene built;
    std::vector<std::string> builtNames;  // the characters as built (all but one are gone after start)
    void SetUp() override {
        runner.engine().prefs().setString("loadChar", "Tilbo");
        runner.engine().prefs().setString("firstTime", "yes");  // not the first launch: no info panel
        runner.registerScene("All", [this](Scene& s) {
            built = scenes::buildEditorScene(s);
            // The names are copied while the objects still exist. By the time a test body runs the
            // unchosen characters are gone, so going through built.characters there would follow
            // dead pointers.
            for (Object* c : built.characters) builtNames.push_back(c->name());
        });
        runner.load("All");
        runner.step();
    }
};

}  // namespace

TEST_F(EditorFixture, CameraStacksCountTheirChildrenAsTheEditorExpects) {
    // Each user camera's first child is its controller camera, whose first child is its globe camera.
    for (auto [cam, ctrl, globe] :
         {std::tuple{built.orbitCamera, built.controllerCam1, built.globeCam1},
          std::tuple{built.freeMoveCamera, built.controllerCam2, built.globeCam2}}) {
        // This has to be an ASSERT, since the next line takes child(0) and a camera without
        // children must end the test here.
        ASSERT_GE(cam->transform().childCount(), 1);
        EXPECT_EQ(&cam->transform().child(0)->object(), ctrl);
        EXPECT_EQ(&ctrl->transform().child(0)->object(), globe);
        EXPECT_TRUE(globe->getComponent<Camera>()->orthographic);
    }
    // The child order matters here too: a new object put in front of the pivot or camera under a
    // rig would break these lookups by index.
    EXPECT_EQ(&built.cameraRig->transform().child(0)->object(), built.orbitPivot);
    EXPECT_EQ(&built.freeMoveRig->transform().child(0)->object(), built.freeMoveCamera);
    EXPECT_EQ(&built.recordCamera->transform().child(0)->object(), built.controllerCamRecord);
    // Orbit mode at start: exactly one rig active, and its camera is the main camera.
    EXPECT_TRUE(built.cameraRig->activeInHierarchy());
    EXPECT_FALSE(built.freeMoveRig->activeInHierarchy());
    EXPECT_EQ(Camera::main(), built.orbitCamera->getComponent<Camera>());
}

TEST_F(EditorFixture, GlobesAndCharactersAreNamedAsPickingExpects) {
    ASSERT_EQ(builtNames.size(), 15u);
    // Names are compared position by position, so the build order has to follow kCharacterNames,
    // not just the set of names.
    for (size_t i = 0; i < builtNames.size(); ++i) EXPECT_EQ(builtNames[i], chars::kCharacterNames[i]);
    // Comparing two truth values catches both errors at once: the chosen character missing, and
    // another one left behind.
    for (std::string_view n : chars::kCharacterNames)
        EXPECT_EQ(runner.scene()->find(n) != nullptr, n == "Tilbo")
            << n << ": only the chosen character stays";
    for (const char* g : {"Globe_Rotation", "Globe_Rotation_Jaw"}) {
        Object* globe = g == std::string("Globe_Rotation") ? built.globe : built.jawGlobe;
        EXPECT_EQ(globe->name(), g);
        // The axis handles carry their globe's full name as a prefix, for example
        // Globe_Rotation_Jaw_X, which keeps the two globes' handles apart.
        for (const char* axis : {"_X", "_Y", "_Z"})
            EXPECT_NE(globe->transform().find(std::string(g) + axis), nullptr) << g << axis;
        EXPECT_FALSE(globe->activeSelf()) << "globes are hidden until a mode shows them";
    }
    EXPECT_NE(runner.scene()->find("AnimationController"), nullptr);
    EXPECT_NE(runner.scene()->find("Sounds"), nullptr);
}

TEST_F(EditorFixture, EveryLockableControlIsOnScreenAndPressable) {
    // (Reset sits in the menu panel, closed at start.)
    const char* names[] = {"Menu",     "Keyframes", "More",     "Play",       "Video",  "PlusTen",
                           "MinusTen", "PlusOne",   "MinusOne", "TimeSlider", "Record", "CameraRecord"};
    // Layout runs first because the points below are read from the laid-out rectangles.
    gui::system().layoutAll();
    vec2 screen(runner.engine().platform().screenWidth(), runner.engine().platform().screenHeight());
    for (const char* n : names) {
        Object* o = runner.scene()->find(n);
        ASSERT_NE(o, nullptr) << n;
        auto* rt = o->getComponent<RectTransform>();
        ASSERT_NE(rt, nullptr) << n << " is not a UI element";
        vec2 p = gui::screenPointOf(*rt);
        EXPECT_TRUE(p.x > 0 && p.y > 0 && p.x < screen.x && p.y < screen.y) << n;
        auto hit = gui::system().raycast(p);
        ASSERT_TRUE(hit) << n;
        // The topmost graphic may be a label or icon below the control, so a hit within the
        // control's subtree counts. A hit elsewhere means that something lies over its centre.
        EXPECT_TRUE(hit.graphic->object().transform().isChildOf(&o->transform())) << n << " is covered";
    }
    EXPECT_GE(built.ui.lockable.size(), 20u);
}
