/*
 * Drives the animation controller through a complete small editor rig and checks what it leaves
 * behind: curve keys, clip bindings, poses, the title, dialogs and saved files. The fixture builds
 * a fresh rig for each test and steps it once, because the start set-up gives the curves their
 * first key. A typical test picks a frame, poses an object, calls a writer and reads the curves,
 * or scrubs and plays to see the curves drive the objects. Dialog answers are followed by a step
 * before their effect is checked. The dialog stack and the log sink are reached through global
 * functions rather than the rig.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "app/animation/animation_file.h"
#include "framework/core/log.h"
#include "tests/unit/anim_rig_fixture.h"

namespace {

using namespace vantrel;
using vantrel::testing::AnimRig;

// Owns the rig and its folder; a is a shortcut into the rig's scene and stops being valid once the
// rig is reset.
class AnimController : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep test processes running at the same time out of each
        // other's folders. Clearing the path first removes leftovers of an earlier run that had
        // the same id, and the rig then creates it again.
        dir = ::testing::TempDir() + std::to_string(::getpid()) + "_anim_controller_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        rig = std::make_unique<AnimRig>(dir);
        rig->step();  // first frame: the start set-up
        a = rig->anim;
    }
    // The rig goes first so that the engine is shut down before its folder disappears. The
    // suffixes are the folders of tests that build a second rig; a new suffix must be added here,
    // and removing an absent folder is no error.
    void TearDown() override {
        rig.reset();
        for (const char* suffix : {"", "_free", "_kruvo"}) std::filesystem::remove_all(dir + suffix);
    }
    // Indices start at 0 while clip and curve names start at 1: body(2) is stored as
    // "curve_3_loc_x", and body(1) plays the state "Loc_2".
    fw::Object* body(int i) { return rig->cv->IKControllersBody[static_cast<size_t>(i)]; }
    std::vector<float> times(const fw::AnimationCurve* c) {
        std::vector<float> t;
        for (const auto& k : c->keys()) t.push_back(k.time);
        return t;
    }
    fw::Dialog* topDialog() { return fw::dialogs().top(); }
    // Every key of every curve, to show that a call changed nothing.
    std::vector<std::vector<fw::Keyframe>> allKeys() {
        std::vector<std::vector<fw::Keyframe>> out;
        // A missing curve adds an empty list instead of being skipped, so entry n of two snapshots
        // refers to the same curve.
        for (int i = 0; i < kComponentArrayCount; ++i)
            for (auto* c : a->componentArray(i)) out.push_back(c ? c->keys() : std::vector<fw::Keyframe>{});
        return out;
    }
    // Compares exactly, tangents included, so a call that only smoothed a curve again still counts
    // as a change. A NaN never equals itself, so snapshots that hold one would count as different.
    static bool sameKeys(const std::vector<std::vector<fw::Keyframe>>& x,
                         const std::vector<std::vector<fw::Keyframe>>& y) {
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i) {
            if (x[i].size() != y[i].size()) return false;
            for (size_t k = 0; k < x[i].size(); ++k)
                if (x[i][k].time != y[i][k].time || x[i][k].value != y[i][k].value ||
                    x[i][k].inTangent != y[i][k].inTangent || x[i][k].outTangent != y[i][k].outTangent)
                    return false;
        }
        return true;
    }
    std::string dir;
    std::unique_ptr<AnimRig> rig;
    AnimationController* a = nullptr;
};

// ---- track model ----

TEST_F(AnimController, StartSetUpGivesOneRestKeyPerCurveAndBindsEveryClip) {
    int curves = 0;
    for (int i = 0; i < kComponentArrayCount; ++i) {
        const auto& arr = a->componentArray(i);
        ASSERT_EQ(static_cast<int>(arr.size()), kComponentArrays[i].length);
        for (int j = 0; j < kComponentArrays[i].length; ++j) {
            // Array 18 holds the face 1 w curves, and its first six entries stay null because
            // those channels have no rotation. Code that walks the arrays has to expect null here.
            if (i == 18 && j < 6) {
                EXPECT_EQ(arr[j], nullptr);  // brows and cheeks have no w curve
                continue;
            }
            ASSERT_NE(arr[j], nullptr) << i << "/" << j;
            // The start key belongs to frame 1: 1/60 s is 0.01667, rounded to the millisecond
            // 0.017.
            EXPECT_EQ(times(arr[j]), std::vector<float>{0.017f});
            ++curves;
        }
    }
    EXPECT_EQ(curves, kCurveCount);
    // Rest values come from the rig: body 3 stands at x = 0.1 * 3, and the face 2 controllers at y
    // = 1.5.
    EXPECT_FLOAT_EQ(a->animationCurves_loc_x[3]->keys()[0].value, 0.3f);
    EXPECT_FLOAT_EQ(a->faceCurves_2_y[4]->keys()[0].value, 1.5f);
    fw::vec3 orbitPos = rig->camOrbit->transform().position();
    EXPECT_FLOAT_EQ(a->camCurves_loc_z[0]->keys()[0].value, orbitPos.z);
    EXPECT_FLOAT_EQ(a->camCurves_focal[0]->keys()[0].value, 50.0f);
    // The names follow the array order. Rotation occupies arrays 3 to 6 as w, x, y, z, so array 5
    // is y, and its entry 2 is named with the number 3.
    EXPECT_EQ(a->saveNames[18][7], "curve_LeftEye_w");
    EXPECT_EQ(a->saveNames[5][2], "curve_3_rot_y");

    // Every clip spans the timeline through the collider curve, and holds its channel's curves.
    for (auto* c : {a->clips_loc[0].get(), a->clip_cam_focal.get(), a->clips_face_1[8].get()}) {
        EXPECT_FLOAT_EQ(c->length(), 10.0f);
        EXPECT_NE(c->binding("", "SphereCollider", "enabled"), nullptr);
    }
    // Four rotation curves for the eye plus the collider curve make five bindings.
    EXPECT_EQ(a->clips_face_1[7]->bindings().size(), 5u);
    EXPECT_NE(a->clip_cam_focal->binding("", "Camera", "field of view"), nullptr);

    // Posing at any time gives the rest pose back.
    body(4)->transform().setLocalPosition(fw::vec3(9));
    rig->scrubTo(300);
    EXPECT_EQ(body(4)->transform().localPosition(), fw::vec3(0.4f, 1, 0));
}

TEST_F(AnimController, CameraStartsFromTheOrbitCameraEvenInFreeMove) {
    AnimRig other(dir + "_free");
    // The views must be switched before the first step, since that step writes the start keys. The
    // expected 50 is the orbit camera's field of view, whereas the free camera would have given
    // 55.
    other.cameraRig->setActive(false);
    other.freeMoveRig->setActive(true);
    other.step();
    EXPECT_FLOAT_EQ(other.anim->camCurves_focal[0]->keys()[0].value, 50.0f);
    EXPECT_FLOAT_EQ(other.anim->camCurves_loc_x[0]->keys()[0].value,
                    other.camOrbit->transform().position().x);
}

// A listener to put on an eye controller. It binds the two method names the controller calls and
// counts the calls, so a test can see which eye was reached and by which call.
struct EyeProbe : fw::Component {
    int toggles = 0, writes = 0;
    void awake() override {
        bindMethod("toggleFollow", [this] { ++toggles; });
        bindMethod("writeKeyframe", [this] { ++writes; });
    }
};

TEST_F(AnimController, EyeCallsGoToTheNamedSideOnly) {
    // Face 1 channels 7 and 8 are the left and the right eye.
    auto& left = rig->cv->IKControllersFace1[7]->addComponent<EyeProbe>();
    auto& right = rig->cv->IKControllersFace1[8]->addComponent<EyeProbe>();
    a->changedFollowToggle("Left");
    // Side names are matched with their case, so this call reaches no eye and the left count stays
    // at 1; "Up" below likewise matches neither side.
    a->changedFollowToggle("left");
    a->eyeWriteKeySend("Right");
    a->eyeWriteKeySend("Up");
    EXPECT_EQ(left.toggles, 1);
    EXPECT_EQ(left.writes, 0);
    EXPECT_EQ(right.toggles, 0);
    EXPECT_EQ(right.writes, 1);
}

// ---- keyframe writing ----

TEST_F(AnimController, RoundTimeIsMillisecondsTiesToEven) {
    // The ties decide the rule: 2.5 ms goes down to 2 and 3.5 ms up to 4, both to the even
    // neighbour, with the same for negative times. The comparison is exact, so the result must be
    // the very float that the literal gives.
    struct Case {
        float in, out;
    } cases[] = {{1 / 60.0f, 0.017f}, {2 / 60.0f, 0.033f}, {0.5f, 0.5f},      {125 / 60.0f, 2.083f},
                 {10.0f, 10.0f},      {0.0025f, 0.002f},   {0.0035f, 0.004f}, {-0.0025f, -0.002f}};
    for (auto c : cases) EXPECT_EQ(AnimationController::roundTime(c.in), c.out) << c.in;
}

TEST_F(AnimController, WritingKeepsOneKeyPerTimeAndRebinds) {
    // Frame 125 is 125/60 = 2.0833 s, stored as 2.083.
    rig->setFrame(125);
    body(2)->transform().setLocalPosition(fw::vec3(1, 2, 3));
    a->writeKeyframeLoc(2);
    // The second write at the same frame must replace the key, not add one beside it: two keys in
    // all, with z = 6 from this pose and not 3 from the first.
    body(2)->transform().setLocalPosition(fw::vec3(4, 5, 6));
    a->writeKeyframeLoc(2);
    EXPECT_EQ(times(a->animationCurves_loc_y[2]), (std::vector<float>{0.017f, 2.083f}));
    EXPECT_FLOAT_EQ(a->animationCurves_loc_z[2]->keys()[1].value, 6.0f);
    // Looks at the curve inside the clip, not the controller's own. Playback uses the clip, so a
    // write that left it unbound would show in the editor's curves but not in motion.
    EXPECT_EQ(a->clips_loc[2]->binding("", "Transform", "localPosition.z")->curve.length(), 2);
    EXPECT_EQ(a->animationCurves_loc_x[1]->length(), 1);  // nothing else changed

    rig->setFrame(1);  // frame 1 replaces the start key
    a->writeKeyframeLoc(2);
    EXPECT_EQ(times(a->animationCurves_loc_x[2]), (std::vector<float>{0.017f, 2.083f}));
    // The body still stands at (4, 5, 6), so the start key's x changes from its rest value 0.2 to
    // 4.
    EXPECT_FLOAT_EQ(a->animationCurves_loc_x[2]->keys()[0].value, 4.0f);

    // Face 1: brows keep three curves, the eyes four.
    rig->setFrame(30);
    a->writeKeyframeFace1(3);
    a->writeKeyframeFace1(7);
    EXPECT_EQ(a->faceCurves_1_x[3]->length(), 2);
    EXPECT_EQ(a->faceCurves_1_w[7]->length(), 2);
    EXPECT_EQ(a->faceCurves_1_z[7]->length(), 2);

    // Rotation 2 samples the Left Hand controller, 0 the head bone, 5 the hip bone.
    body(2)->transform().setLocalRotation(fw::angleAxis(90, fw::kUp));
    rig->cv->RotationBones[0]->transform().setLocalRotation(fw::angleAxis(90, fw::kRight));
    rig->cv->RotationBones[5]->transform().setLocalRotation(fw::angleAxis(90, fw::kForward));
    for (int i : {0, 2, 5}) a->writeKeyframeRot(i);
    EXPECT_NEAR(a->animationCurves_rot_y[2]->keys()[1].value, 0.70710677f, 1e-6f);
    EXPECT_NEAR(a->animationCurves_rot_x[0]->keys()[1].value, 0.70710677f, 1e-6f);
    EXPECT_NEAR(a->animationCurves_rot_z[5]->keys()[1].value, 0.70710677f, 1e-6f);

    // Out-of-range channels write nothing.
    auto before = allKeys();
    // Covers both ends of the range: the index one past the last channel as well as -1.
    a->writeKeyframeLoc(10);
    a->writeKeyframeScale(-1);
    a->writeKeyframeRot(kRotChannels);
    a->writeKeyframeFace1(-1);
    a->writeKeyframeFace2(kFace2Channels);
    EXPECT_TRUE(sameKeys(allKeys(), before));
}

TEST_F(AnimController, TitleGetsOneStarInYellow) {
    rig->ui->savedScene = true;
    rig->title->text = "Current: walk";
    a->writeKeyframeLoc(0);
    // This write finds the star already in place and must not add another, though it belongs to a
    // different channel group.
    a->writeKeyframeScale(1);
    EXPECT_EQ(rig->title->text, "Current: walk*");
    EXPECT_EQ(rig->title->color, fw::vec4(1, 235 / 255.0f, 4 / 255.0f, 1));
    EXPECT_FALSE(rig->ui->savedScene);
}

TEST_F(AnimController, NonFiniteSourcesAreDroppedAndLogged) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    rig->setFrame(125);
    rig->ui->savedScene = true;
    rig->title->text = "Current: walk";
    struct Case {
        const char* what;
        std::function<void()> spoil, write;
    } cases[] = {
        {"location", [&] { body(2)->transform().setLocalPosition(fw::vec3(1, nan, 0)); },
         [&] { a->writeKeyframeLoc(2); }},
        {"scale", [&] { rig->cv->ScaleBones[1]->transform().setLocalScale(fw::vec3(inf, 1, 1)); },
         [&] { a->writeKeyframeScale(1); }},
        {"eye rotation",
         [&] { rig->cv->IKControllersFace1[7]->transform().setLocalRotation(fw::quat(nan, 0, 0, 0)); },
         [&] { a->writeKeyframeFace1(7); }},
        {"camera location", [&] { rig->camOrbit->transform().setPosition(fw::vec3(0, 0, -inf)); },
         [&] { a->writeKeyframeCamLoc(); }},
        {"camera focal", [&] { rig->camOrbit->getComponent<fw::Camera>()->fieldOfView = nan; },
         [&] { a->writeKeyframeCamFocal(); }},
    };
    // One snapshot serves all the cases, because no write is meant to get through. The spoiled
    // poses are left in place, each on a different source.
    auto before = allKeys();
    for (const auto& c : cases) {
        c.spoil();
        int warnings = 0;
        // The sink is global and captures this iteration's counter by reference, so the old sink
        // has to be restored before the iteration ends. One warning is expected per refused write,
        // not one per component.
        auto old =
            fw::setLogSink([&](fw::LogLevel l, std::string_view) { warnings += l == fw::LogLevel::Warning; });
        c.write();
        fw::setLogSink(old);
        EXPECT_EQ(warnings, 1) << c.what;
        EXPECT_TRUE(sameKeys(allKeys(), before)) << c.what;
        EXPECT_EQ(rig->title->text, "Current: walk") << c.what;
        EXPECT_TRUE(rig->ui->savedScene) << c.what;
    }
}

TEST_F(AnimController, CameraWritesSmoothLocationAndRotationOnly) {
    for (float f : {60.0f, 120.0f, 180.0f}) {
        rig->setFrame(f);
        // Gives x = 1, 2, 3 and y = 2, 4, 6 at 1, 2 and 3 seconds, so smoothing has a slope to
        // find; the focal values 30, 60, 90 change too and yet must keep flat tangents.
        rig->camOrbit->transform().setPosition(fw::vec3(f / 60, f / 30, 0));
        rig->camOrbit->getComponent<fw::Camera>()->fieldOfView = f / 2;
        a->writeKeyframeCamLoc();
        a->writeKeyframeCamRot();
        a->writeKeyframeCamFocal();
    }
    const auto& x = a->camCurves_loc_x[0]->keys();
    ASSERT_EQ(x.size(), 4u);
    EXPECT_NE(x[2].inTangent, 0.0f);  // written earlier, smoothed by the later writes
    EXPECT_EQ(x[2].inTangent, x[2].outTangent);
    for (const auto& k : a->camCurves_focal[0]->keys()) EXPECT_EQ(k.outTangent, 0.0f);

    // Both rigs active: the orbit camera's pose is the one stored.
    rig->freeMoveRig->setActive(true);
    // Places the free camera where the orbit camera has never been. The orbit camera still has y =
    // 180/30 = 6 from the loop, which tells the two sources apart.
    rig->camFree->transform().setPosition(fw::vec3(-7));
    rig->setFrame(240);
    a->writeKeyframeCamLoc();
    EXPECT_FLOAT_EQ(a->camCurves_loc_y[0]->keys().back().value, 6.0f);

    // No view active: the key at this time stays.
    rig->cameraRig->setActive(false);
    rig->freeMoveRig->setActive(false);
    rig->setFrame(120);
    // Nothing can be sampled, so the key at frame 120 has to survive with x = 120/60 = 2. Five
    // keys remain: the start key and frames 60, 120, 180 and 240.
    a->writeKeyframeCamLoc();
    EXPECT_EQ(a->camCurves_loc_x[0]->length(), 5);
    EXPECT_FLOAT_EQ(a->camCurves_loc_x[0]->keys()[2].value, 2.0f);
}

TEST_F(AnimController, CameraWritesArriveAsMessages) {
    rig->setFrame(90);
    // Goes by method name through the object rather than by a direct call, so renaming the bound
    // method breaks this at run time and not when compiling.
    rig->scene->find("AnimationController")->sendMessage("writeKeyframeCamFocal");
    EXPECT_EQ(a->camCurves_focal[0]->length(), 2);
}

// ---- removal and clearing ----

TEST_F(AnimController, RemovalByStripPosition) {
    rig->setFrame(125);
    a->writeKeyframeLoc(1);
    a->writeKeyframeLoc(2);
    // Strip positions count from 0 and frames from 1, so position 124 removes the key of frame
    // 125.
    a->removeKeyframe(1, 124);
    EXPECT_EQ(times(a->animationCurves_loc_z[1]), std::vector<float>{0.017f});
    EXPECT_EQ(a->animationCurves_loc_x[2]->length(), 2);
    EXPECT_EQ(a->clips_loc[1]->binding("", "Transform", "localPosition.y")->curve.length(), 1);

    // A position without a key, an inactive strip and a wrong index change nothing.
    a->removeKeyframe(2, 300);
    a->removeKeyframe(12, 124);
    a->removeKeyframeFace(0, 0);
    EXPECT_EQ(a->animationCurves_loc_x[2]->length(), 2);
    EXPECT_EQ(a->faceCurves_1_x[0]->length(), 1);

    // Removing the only key leaves the channel without keys: its binding writes nothing.
    a->removeKeyframe(0, 0);
    EXPECT_TRUE(a->animationCurves_loc_x[0]->empty());
    body(0)->transform().setLocalPosition(fw::vec3(5));
    rig->scrubTo(10);
    // With no keys the curve has no value to give, so posing leaves the body where it was put
    // instead of moving it to the origin.
    EXPECT_EQ(body(0)->transform().localPosition(), fw::vec3(5));
}

// Removing and clearing are unsaved work as writing is: one "*", yellow, savedScene cleared, so
// Reset and Character Menu ask before discarding them. What changes nothing marks nothing.
TEST_F(AnimController, RemovalAndConfirmedClearMarkTheSceneEdited) {
    rig->setFrame(125);
    a->writeKeyframeLoc(2);
    a->writeKeyframeLoc(3);
    const fw::vec4 green(0, 1, 0, 1), yellow(1, 235 / 255.0f, 4 / 255.0f, 1);
    // Restores the state that follows a save, so the checks after it see the effect of the calls
    // in between only.
    auto saved = [&] {
        rig->ui->savedScene = true;
        rig->title->text = "Current: walk";
        rig->title->color = green;
    };
    auto expectSaved = [&](const char* what) {
        EXPECT_TRUE(rig->ui->savedScene) << what;
        EXPECT_EQ(rig->title->text, "Current: walk") << what;
        EXPECT_EQ(rig->title->color, green) << what;
    };
    auto expectEdited = [&](const char* what) {
        EXPECT_FALSE(rig->ui->savedScene) << what;
        EXPECT_EQ(rig->title->text, "Current: walk*") << what;
        EXPECT_EQ(rig->title->color, yellow) << what;
    };

    saved();
    a->removeKeyframe(2, 300);  // no key there
    expectSaved("removal without a key");
    a->removeKeyframe(2, 124);
    a->removeKeyframe(3, 124);  // a second change adds no second star
    expectEdited("removal");

    saved();
    // Both ways of refusing are tried, the No button and dismissing the dialog, and a frame passes
    // after each so that a late effect would show.
    a->clearCurve(1);
    topDialog()->press("No");
    rig->step();
    a->clearCurve(1);
    topDialog()->dismiss();
    rig->step();
    expectSaved("clear answered No or dismissed");
    a->clearCurve(1);
    topDialog()->press("Yes");
    rig->step();
    expectEdited("confirmed clear");
}

TEST_F(AnimController, CameraRemovalResmoothsLocationButNotFocal) {
    for (float f : {60.0f, 120.0f, 180.0f}) {
        rig->setFrame(f);
        // Gives x = 1, 4, 9 at 1, 2 and 3 seconds. Slopes that differ from one span to the next
        // make it visible when tangents are worked out again after a removal.
        rig->camOrbit->transform().setPosition(fw::vec3(f / 60 * f / 60, 0, 0));
        rig->camOrbit->getComponent<fw::Camera>()->fieldOfView = f / 3;
        a->writeKeyframeCamLoc();
        a->writeKeyframeCamFocal();
    }
    auto* focal = a->camCurves_focal[0];
    auto k = focal->keys()[1];
    k.inTangent = k.outTangent = 3.0f;  // a tangent that must survive a focal removal
    focal->moveKey(1, k);
    // Removes the location key of frame 120 and, on the next line, the focal key of frame 180.
    // Camera channels are 0 for location, 1 for rotation and 2 for zoom.
    a->removeKeyframeCam(0, 119);
    a->removeKeyframeCam(2, 179);
    const auto& x = a->camCurves_loc_x[0]->keys();
    ASSERT_EQ(x.size(), 3u);
    // The orbit camera starts at x = 1, so the slope before this key is (1 - 1) / 0.983 = 0. After
    // it the neighbour is now the key at 3 s: (9 - 1) / 2 = 4. Their average is 2.
    EXPECT_FLOAT_EQ(x[1].outTangent, 2.0f);  // average of the slopes 0 and 4 on either side
    // The hand-set tangent is still there, so removal smooths location but leaves focal curves
    // alone.
    EXPECT_EQ(focal->keys()[1].outTangent, 3.0f);
    auto before = allKeys();
    a->removeKeyframeCam(3, 0);  // not a camera channel
    a->removeKeyframeCam(-1, 0);
    EXPECT_TRUE(sameKeys(allKeys(), before));
}

TEST_F(AnimController, ClearingAsksThenLeavesTheFirstKey) {
    for (float f : {90.0f, 180.0f, 270.0f}) {
        rig->setFrame(f);
        a->writeKeyframeFace2(4);
        a->writeKeyframeFace1(8);
    }
    // The same number 4 exists in both face groups; the active strip decides which is meant, here
    // the lip of face 2.
    rig->anim->keyframesPanelLoc->setActive(false);
    rig->anim->keyframesPanelFace2->setActive(true);
    a->clearCurveFace(4);
    ASSERT_NE(topDialog(), nullptr);
    EXPECT_EQ(topDialog()->title(), "Clear Lip Upper Left Keyframes");
    EXPECT_EQ(topDialog()->message(), "Are you sure?");
    EXPECT_EQ(topDialog()->buttonLabel(0), "No");
    EXPECT_TRUE(topDialog()->press("No"));
    rig->step();
    // The start key and the three written ones: No must leave all four.
    EXPECT_EQ(a->faceCurves_2_x[4]->length(), 4);
    a->clearCurveFace(4);
    topDialog()->dismiss();
    rig->step();
    EXPECT_EQ(a->faceCurves_2_x[4]->length(), 4);
    a->clearCurveFace(4);
    topDialog()->press("Yes");
    rig->step();
    EXPECT_EQ(times(a->faceCurves_2_z[4]), std::vector<float>{0.017f});

    // A first key written later than the start key is the one kept.
    rig->anim->keyframesPanelFace2->setActive(false);
    rig->anim->keyframesPanelFace1->setActive(true);
    // Takes the start key away, so the earliest key left is the one of frame 90, at 1.5 s.
    // Clearing keeps the first key present, whatever its time, rather than the one at 0.017.
    a->removeKeyframeFace(8, 0);
    a->clearCurveFace(8);
    EXPECT_EQ(topDialog()->title(), "Clear Right Eye Keyframes");
    topDialog()->press("Yes");
    rig->step();
    EXPECT_EQ(times(a->faceCurves_1_w[8]), std::vector<float>{1.5f});
    EXPECT_EQ(times(a->faceCurves_1_x[8]), std::vector<float>{1.5f});

    // Camera channels have their own call, which works without the camera strip being active.
    a->clearCurveCam(2);
    EXPECT_EQ(topDialog()->title(), "Clear Zoom Keyframes");
    topDialog()->press("No");
    rig->step();
    // Channel 7 is no camera channel. Counting dialogs shows that it is refused before the user is
    // asked anything.
    int before = fw::dialogs().count();
    a->clearCurveCam(7);
    EXPECT_EQ(fw::dialogs().count(), before);
}

// ---- timeline ----

TEST_F(AnimController, PosingLabelsAndJumps) {
    rig->setFrame(125);
    body(3)->transform().setLocalPosition(fw::vec3(2, 0, 0));
    a->writeKeyframeLoc(3);
    body(3)->transform().setLocalPosition(fw::vec3(9));

    // The listener still runs on this change, but allowChangeTime is off, so the test pose stays.
    rig->slider->setValue(200);  // not held: no posing
    EXPECT_EQ(body(3)->transform().localPosition(), fw::vec3(9));

    // Jumps pose without the slider being held. The label shows 1/60 = 0.0167 s as 0.02, and the
    // body returns to the rest pose kept in its start key.
    a->jumpToZero();
    EXPECT_EQ(rig->timeText->text, "1");
    EXPECT_EQ(rig->timeText2->text, "0.02s");
    EXPECT_EQ(body(3)->transform().localPosition(), fw::vec3(0.3f, 1, 0));

    rig->scrubTo(125);
    EXPECT_EQ(rig->timeText2->text, "2.08s");
    EXPECT_EQ(body(3)->transform().localPosition(), fw::vec3(2, 0, 0));
    EXPECT_TRUE(rig->orbit->allowClick);
    EXPECT_FALSE(a->allowChangeTime);

    // Seconds are rounded to two decimals and drop trailing zeros: frame 30 gives 0.5, frame 600
    // gives 10 and frame 61, 1.0167 s, gives 1.02.
    struct Label {
        float frame;
        const char* seconds;
    } labels[] = {{30, "0.5s"}, {600, "10s"}, {61, "1.02s"}};
    for (auto l : labels) {
        rig->scrubTo(l.frame);
        EXPECT_EQ(rig->timeText2->text, l.seconds);
    }

    // The right arrow at the end stays clamped and still poses.
    rig->scrubTo(600);
    body(3)->transform().setLocalPosition(fw::vec3(9));
    rig->engine->input().injectKeyPress(fw::Key::RightArrow);
    rig->step();
    EXPECT_EQ(rig->slider->value(), 600.0f);
    // The last key lies at frame 125, and the curve holds its value from there to the end of the
    // timeline.
    EXPECT_EQ(body(3)->transform().localPosition(), fw::vec3(2, 0, 0));
}

TEST_F(AnimController, TimePanelHidesOneSecondAfterTheLastJump) {
    a->jumpToKeyframe(1);
    rig->step(30);
    // Comes 30 frames after the first jump. The check 50 frames later is 80 frames after that
    // first one, so a timer that did not restart here would already have hidden the panel.
    a->jumpToKeyframe(1);
    rig->step(50);  // 0.83 s after the second jump
    EXPECT_EQ(rig->timePanel->transform().localScale(), fw::vec3(1));
    rig->step(50);
    EXPECT_EQ(rig->timePanel->transform().localScale(), fw::vec3(0));
    // Two jumps of one frame from frame 1 end at 3, so both took effect.
    EXPECT_EQ(rig->slider->value(), 3.0f);
}

TEST_F(AnimController, ScrubIgnoredWhileAPanelHoldsTheSlider) {
    // An open panel and a locked slider are two separate reasons to refuse the press, and each is
    // tried alone.
    rig->ui->videoPanelOpened = true;
    a->sliderDown();
    EXPECT_FALSE(a->allowChangeTime);
    EXPECT_TRUE(rig->orbit->allowCameraMove);
    rig->ui->videoPanelOpened = false;
    rig->slider->setInteractable(false);
    a->sliderDown();
    EXPECT_FALSE(a->allowChangeTime);
}

TEST_F(AnimController, CameraRecordHandsTheRecordingViewBack) {
    rig->recordCam->setIsOn(true);
    // With the orbit rig off, the free camera is the view sampled by the writes below.
    rig->cameraRig->setActive(false);
    rig->freeMoveRig->setActive(true);
    rig->setFrame(120);
    rig->camFree->transform().setPosition(fw::vec3(3, 1, -2));
    rig->camFree->getComponent<fw::Camera>()->fieldOfView = 30;
    a->writeKeyframeCamLoc();
    a->writeKeyframeCamFocal();
    // Moves the camera off the recorded place, so finding the view there again can only come from
    // the keys.
    rig->camFree->transform().setPosition(fw::vec3(0));
    // A jump by 0 stays on frame 120 but still poses, which makes it a way to refresh the scene.
    a->jumpToKeyframe(0);
    EXPECT_FALSE(rig->recordCamera->activeSelf());
    EXPECT_TRUE(rig->freeMoveRig->activeSelf());
    // The rig object is checked here, not its child camera: the recorded view is handed back by
    // moving the rig. Both free cameras take over the recorded field of view.
    EXPECT_NEAR(glm::distance(rig->freeMoveRig->transform().position(), fw::vec3(3, 1, -2)), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(rig->camFree->getComponent<fw::Camera>()->fieldOfView, 30.0f);
    EXPECT_FLOAT_EQ(rig->controllerCamFree->getComponent<fw::Camera>()->fieldOfView, 30.0f);
}

// ---- playback ----

struct Clip10s {
    // 44100 * 10 samples in one channel at 44100 per second last 10 s, as long as the timeline, so
    // the voice does not end before the clips do.
    static fw::AudioClipPtr make() { return fw::AudioClip::create("voice", 44100 * 10, 1, 44100); }
};

TEST_F(AnimController, PlayFromAFrameWithTheVoiceAhead) {
    rig->voice->setClip(Clip10s::make());
    // Half a second is 30 frames. The voice starts at once and the clips wait that long, which is
    // the gap the next checks step through.
    a->audioDelay = 0.5f;
    rig->setFrame(600);
    body(1)->transform().setLocalPosition(fw::vec3(6, 0, 0));
    a->writeKeyframeLoc(1);
    rig->setFrame(300);
    a->PlayAnim();
    EXPECT_TRUE(rig->voice->isPlaying());
    // Frame 300 corresponds to 300/60 = 5 s in the voice.
    EXPECT_FLOAT_EQ(rig->voice->time(), 5.0f);
    EXPECT_FALSE(rig->ui->menuButton->interactable());
    // Play stays usable during playback because the same button stops it.
    EXPECT_TRUE(rig->ui->playButton->interactable());
    EXPECT_FALSE(rig->slider->interactable());
    a->PlayAnim();  // during the delay: the start is not doubled
    EXPECT_TRUE(a->isPlayed);
    rig->step(29);
    // Reads against its name: isPlayed is true while stopped or waiting for the delay, and turns
    // false once the clips run. After 29 frames, 0.483 s, the wait is still on; after 31 it is
    // over.
    EXPECT_TRUE(a->isPlayed);
    rig->step(2);
    EXPECT_FALSE(a->isPlayed);
    auto* s = body(1)->getComponent<fw::Animation>()->state("Loc_2");
    EXPECT_TRUE(s->enabled);
    EXPECT_EQ(s->layer, 1);
    EXPECT_EQ(rig->recordCamera->getComponent<fw::Animation>()->state("Cam_Focal")->layer, 3);
    // The clips may have started on either of the last two frames, so the time is only known to
    // within that span.
    EXPECT_NEAR(s->time, 5.0f, 2.5f / 60);  // started within the last two frames
    rig->step(60);
    EXPECT_NEAR(rig->slider->value(), 360.0f, 1.0f);
    // Compares with the curve at the state's own time instead of a fixed number, so the check does
    // not depend on the exact frame of the start.
    EXPECT_NEAR(body(1)->transform().localPosition().x, *a->animationCurves_loc_x[1]->evaluate(s->time),
                1e-5f);
    EXPECT_GT(body(1)->transform().localPosition().x, 3.0f);
    fw::vec3 atStop = body(1)->transform().localPosition();

    // Called while the clips run, PlayAnim stops them, silences the voice and unlocks the
    // controls.
    a->PlayAnim();  // stop
    EXPECT_TRUE(a->isPlayed);
    EXPECT_FALSE(rig->voice->isPlaying());
    EXPECT_TRUE(rig->slider->interactable());
    float frame = rig->slider->value();
    // Half a second later neither the pose nor the slider may have moved: stopping keeps the
    // current frame and does not return to the start.
    rig->step(30);
    EXPECT_EQ(body(1)->transform().localPosition(), atStop);
    EXPECT_EQ(rig->slider->value(), frame);
    for (fw::Button* b : {rig->ui->menuButton, rig->ui->plusOne, rig->ui->saveLoadButton, rig->ui->FaceButton,
                          rig->ui->CameraButton, rig->ui->videoButton})
        EXPECT_TRUE(b->interactable());
}

TEST_F(AnimController, LoopEndRestartsVoiceAtOnceAndClipsAfterTheDelay) {
    rig->voice->setClip(Clip10s::make());
    a->audioDelay = 0.25f;
    // Ten frames before the end, so the loop point comes soon. The delay of 0.25 s is 15 frames,
    // and 16 steps are enough to get past it.
    rig->setFrame(590);
    a->PlayAnim();
    rig->step(16);  // clips started
    ASSERT_FALSE(a->isPlayed);
    rig->step(12);  // past frame 600
    // False between the end of a loop and the restart of the clips; the other tests use this flag
    // to spot loop ends.
    EXPECT_FALSE(a->showTimeInfo);
    // The voice is already back near its beginning while the slider still waits at 600, which
    // preserves its lead over the clips.
    EXPECT_LT(rig->voice->time(), 0.2f);
    EXPECT_EQ(rig->slider->value(), 600.0f);
    rig->step(16);
    EXPECT_TRUE(a->showTimeInfo);
    auto* s = body(0)->getComponent<fw::Animation>()->state("Loc_1");
    EXPECT_TRUE(s->enabled);
    EXPECT_LT(s->time, 0.1f);
    EXPECT_LT(rig->slider->value(), 10.0f);

    // Stopping between the loop end and the restart: nothing starts again afterwards.
    for (int i = 0; i < 700 && a->showTimeInfo; ++i) rig->step();
    ASSERT_FALSE(a->showTimeInfo);
    a->PlayAnim();
    // Sixty frames is four times the delay, so a restart still pending after the stop would have
    // happened by now.
    rig->step(60);
    EXPECT_TRUE(a->isPlayed);
    EXPECT_FALSE(a->showTimeInfo);
    EXPECT_FALSE(s->enabled);
}

// A week of uptime: a float clock would stand still (its step rounds to nothing past 2^19 s),
// so Play would never start; at 10 hours it would run 6% slow. The slider keeps the clock's pace
// and every loop runs its full length.
TEST_F(AnimController, PlaybackKeepsTimeAfterAWeekOfUptime) {
    fw::Clock& clock = rig->engine->clock();
    // Sets the clock ahead directly instead of stepping there; both fields must agree, as either
    // may be read. The 600 steps that follow should add exactly ten seconds.
    clock.time = clock.unscaledTime = 7 * 24 * 3600.0 + 0.3;
    double before = clock.time;
    rig->step(600);
    EXPECT_NEAR(clock.time - before, 10.0, 1e-6);

    a->audioDelay = 0.25f;
    rig->setFrame(1);
    a->PlayAnim();
    rig->step(16);
    ASSERT_FALSE(a->isPlayed);
    rig->step(300);
    EXPECT_NEAR(rig->slider->value(), 301.0f, 1.0f);
    // Loop ends come one timeline plus the delay apart, and each loop reaches frame 600.
    std::vector<int> ends;
    float highest = 0;
    bool wasShowing = true;
    for (int f = 0; f < 3000; ++f) {
        rig->step();
        highest = std::max(highest, rig->slider->value());
        // Records a change from showing to not showing, so a gap lasting many frames counts as one
        // loop end.
        if (wasShowing && !a->showTimeInfo) ends.push_back(f);
        wasShowing = a->showTimeInfo;
    }
    ASSERT_GE(ends.size(), 3u);
    // A full loop is 600 frames of timeline plus 15 of delay, 615 in all. The first end is left
    // out because its playback began before the counting did.
    EXPECT_NEAR(ends[2] - ends[1], 615, 1);
    EXPECT_EQ(highest, 600.0f);
}

TEST_F(AnimController, PlayOnceRunsFromTheStartWithoutLooping) {
    a->SaveAsVideo();
    rig->step();
    EXPECT_EQ(rig->slider->value(), 1.0f);
    EXPECT_FALSE(a->allowLoop);
    // 660 frames go one second beyond the timeline, enough for a loop to restart if one were going
    // to. The slider stays at 600 instead.
    rig->step(660);
    EXPECT_EQ(rig->slider->value(), 600.0f);
    EXPECT_TRUE(a->showTimeInfo);
}

// ---- file ----

std::string readText(const std::string& path) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an
    // empty string, so callers check that it exists or was saved.
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

TEST_F(AnimController, SavedFileIsExactAndReadsBackWithAnIndependentParser) {
    rig->setFrame(125);
    // Picked for the number format: 0.123456789 is cut to seven digits, -2.5e-6 needs a negative
    // exponent and 1e8 a positive one.
    body(2)->transform().setLocalPosition(fw::vec3(0.123456789f, -2.5e-6f, 1e8f));
    a->writeKeyframeLoc(2);
    // Empties channel 4, so the file also has to hold a curve with no keys, found below as
    // "curve_5_loc_x".
    a->removeKeyframe(4, 0);
    rig->ui->animationNameEntered = true;
    std::string path = fw::files::join(dir, "walk.vtm");
    ASSERT_TRUE(a->saveActualAnim(path));
    EXPECT_EQ(rig->title->text, "Current: walk");
    EXPECT_EQ(rig->title->color, fw::vec4(0, 1, 0, 1));
    EXPECT_TRUE(rig->ui->savedScene);
    EXPECT_FALSE(rig->ui->animationNameEntered);
    ASSERT_EQ(rig->ui->info_animation.size(), 1u);

    // The command goes through the shell without quotes, so the path may contain no spaces. The
    // script must exit with 0, and python3 has to be on the search path.
    std::string cmd = std::string("python3 ") + VANTREL_TEST_SOURCE_DIR + "/unit/anim_file_check.py " + path;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::string text = readText(path);
    EXPECT_NE(
        text.find("\"curve_3_loc_x\":{\"Time\":[\"0.017\",\"2.083\"],\"Value\":[\"0.2\",\"0.1234568\"]}"),
        std::string::npos);
    EXPECT_NE(text.find("\"Value\":[\"1\",\"-2.5E-06\"]"), std::string::npos);
    EXPECT_NE(text.find("\"Value\":[\"0\",\"1E+08\"]"), std::string::npos);
    EXPECT_NE(text.find("\"curve_5_loc_x\":{\"Time\":[],\"Value\":[]}"), std::string::npos);
}

TEST_F(AnimController, SaveAndLoadRoundTrip) {
    for (float f : {60.0f, 125.0f}) {
        rig->setFrame(f);
        body(7)->transform().setLocalPosition(fw::vec3(f / 100, 1, 2));
        a->writeKeyframeLoc(7);
        rig->cv->IKControllersFace1[6]->transform().setLocalRotation(fw::angleAxis(f / 10, fw::kRight));
        a->writeKeyframeFace1(6);
        a->writeKeyframeCamLoc();
    }
    std::string path = fw::files::join(dir, "jump.vtm");
    ASSERT_TRUE(a->saveActualAnim(path));
    // Copies the keys in walking order and skips null curves; the loop after loading walks and
    // skips the same way, so the counter n keeps the two in step.
    std::vector<std::vector<fw::Keyframe>> saved;
    for (int i = 0; i < kComponentArrayCount; ++i)
        for (auto* c : a->componentArray(i))
            if (c) saved.push_back(c->keys());

    // Adds a key that is not in the file. Its absence after loading shows that the file replaces
    // the keys instead of being merged with them.
    a->writeKeyframeLoc(0);
    a->removeKeyframeFace(6, 59);
    rig->title->text = "Current: other*";
    ASSERT_TRUE(a->loadAnimation(path));
    size_t n = 0;
    for (int i = 0; i < kComponentArrayCount; ++i)
        for (auto* c : a->componentArray(i)) {
            if (!c) continue;
            const auto& want = saved[n++];
            ASSERT_EQ(c->length(), static_cast<int>(want.size()));
            for (size_t k = 0; k < want.size(); ++k) {
                EXPECT_EQ(c->keys()[k].time, want[k].time);
                // Times are whole milliseconds and come back exactly. Values are written with
                // seven digits, hence the relative margin, and the tiny constant covers a value of
                // zero.
                EXPECT_NEAR(c->keys()[k].value, want[k].value, std::fabs(want[k].value) * 1e-6f + 1e-12f);
                EXPECT_EQ(c->keys()[k].outTangent, 0.0f);  // tangents are not stored
            }
        }
    EXPECT_EQ(rig->title->text, "Current: jump");
    EXPECT_TRUE(rig->ui->savedScene);
    // The start key and frames 60 and 125: the clips have been bound to the loaded curves as well.
    EXPECT_EQ(a->clips_loc[7]->binding("", "Transform", "localPosition.x")->curve.length(), 3);
}

TEST_F(AnimController, AnotherCharactersFileLeavesTheFace) {
    AnimRig other(dir + "_kruvo", "Kruvo");
    // The second rig needs its own first step, or it would have no start keys to save.
    other.step();
    other.setFrame(300);
    other.anim->writeKeyframeLoc(5);
    other.anim->writeKeyframeFace2(1);
    std::string path = fw::files::join(dir, "kruvo.vtm");
    ASSERT_TRUE(other.anim->saveActualAnim(path));

    rig->setFrame(200);
    a->writeKeyframeFace2(9);
    ASSERT_TRUE(a->loadAnimation(path));
    EXPECT_EQ(a->animationCurves_loc_x[5]->length(), 2);
    // The file holds two keys for this face channel, but the characters differ, so the one start
    // key stays. The body key of channel 5 is taken over, and the key this rig wrote on face
    // channel 9 survives.
    EXPECT_EQ(a->faceCurves_2_x[1]->length(), 1);
    EXPECT_EQ(a->faceCurves_2_x[9]->length(), 2);
}

TEST_F(AnimController, RefusedFilesChangeNothing) {
    rig->setFrame(100);
    a->writeKeyframeLoc(3);
    rig->title->text = "Current: mine*";
    std::string good;
    {
        std::string p = fw::files::join(dir, "good.vtm");
        ASSERT_TRUE(a->saveActualAnim(p));
        good = readText(p);
    }
    // The save above has marked the scene as saved, so the edited state is set again for the
    // refusals to leave alone.
    rig->title->text = "Current: mine*";
    rig->ui->savedScene = false;
    // The bad files are made from a good one. In late_bad.vtm only the last start time is wrong,
    // so a loader that applied curves as it read them would have changed much before failing. The
    // binary text states its length because it contains zero bytes.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"half.vtm", good.substr(0, good.size() - 40)},
        {"nan.vtm", std::string(good).replace(good.find("\"0.017\""), 7, "\"NaN\"")},
        {"late_bad.vtm", std::string(good).replace(good.rfind("\"0.017\""), 7, "\"zero\"")},
        {"binary.vtm", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
    };
    for (const auto& c : cases) {
        std::string p = fw::files::join(dir, c.name);
        ASSERT_TRUE(fw::files::writeAtomic(p, c.text));
        EXPECT_FALSE(a->loadAnimation(p)) << c.name;
        ASSERT_NE(topDialog(), nullptr);
        EXPECT_EQ(topDialog()->title(), kLoadFailedTitle);
        topDialog()->press("Ok");
        rig->step();
        EXPECT_EQ(a->animationCurves_loc_x[3]->length(), 2) << c.name;
        EXPECT_EQ(rig->title->text, "Current: mine*");
        EXPECT_FALSE(rig->ui->savedScene);
    }
    EXPECT_FALSE(a->loadAnimation(fw::files::join(dir, "absent.vtm")));
}

TEST_F(AnimController, NamingFlow) {
    auto& nameField = rig->scene->createObject("Name Field").addComponent<fw::InputField>();
    a->animationNameInput = &nameField;
    rig->ui->persPath = dir;

    // An empty name with no naming view open writes nothing and asks nothing.
    int dialogs = fw::dialogs().count();
    a->addAnimation();
    EXPECT_EQ(fw::dialogs().count(), dialogs);

    // Stands for the naming view being open; only then is an empty name answered with a dialog.
    rig->ui->animationNameEntered = true;
    a->addAnimation();
    ASSERT_NE(topDialog(), nullptr);
    EXPECT_EQ(topDialog()->title(), "Enter Name");
    topDialog()->press("Ok");
    rig->step();
    // Outside the folder, hidden (never listed), or too long for the write's temporary file.
    for (const std::string& bad :
         std::vector<std::string>{"../evil", "a/b", "..", ".", ".hidden", "..walk", std::string(240, 'n')}) {
        nameField.setText(bad);
        a->addAnimation();
        EXPECT_EQ(topDialog()->title(), "Enter Name") << bad;
        topDialog()->press("Ok");
        rig->step();
    }
    // The listing does not cover hidden files, which is why the next line looks for that name
    // directly.
    EXPECT_TRUE(fw::files::list(dir, "*.vtm").empty());
    EXPECT_FALSE(fw::files::exists(dir + "/.hidden.vtm"));
    // The longest name that fits is saved and listed.
    nameField.setText(std::string(200, 'n'));
    // A successful save clears the flag, so it is raised again before each new naming.
    rig->ui->animationNameEntered = true;
    a->addAnimation();
    EXPECT_EQ(fw::files::list(dir, "*.vtm"), std::vector<std::string>{std::string(200, 'n') + ".vtm"});
    fw::files::remove(dir + "/" + std::string(200, 'n') + ".vtm");
    rig->ui->animationNameEntered = true;
    EXPECT_FALSE(fw::files::exists(dir + "/../evil.vtm"));

    nameField.setText("walk");
    a->addAnimation();
    ASSERT_TRUE(fw::files::exists(dir + "/walk.vtm"));
    std::string first = readText(dir + "/walk.vtm");

    // Same name again: asked first; Cancel leaves the old file and closes the panels.
    rig->ui->animationNameEntered = true;
    // Changes the animation, so an overwrite would produce a different file; otherwise Cancel and
    // Overwrite could not be told apart.
    body(6)->transform().setLocalPosition(fw::vec3(3, 3, 3));
    a->writeKeyframeLoc(6);
    a->addAnimation();
    EXPECT_EQ(topDialog()->title(), "File Already Exists");
    EXPECT_EQ(topDialog()->buttonLabel(0), "Overwrite");
    topDialog()->press("Cancel");
    rig->step();
    // Compares inside EXPECT_TRUE so that a failure does not print two whole files.
    EXPECT_TRUE(readText(dir + "/walk.vtm") == first);
    EXPECT_FALSE(rig->ui->animationNameEntered);

    // Cancel has closed the view, yet the name field still says "walk", so this asks about the
    // existing file again.
    a->addAnimation();
    topDialog()->press("Overwrite");
    rig->step();
    EXPECT_TRUE(readText(dir + "/walk.vtm") != first);
    EXPECT_EQ(fw::files::list(dir, "*.vtm").size(), 1u);
}

TEST_F(AnimController, FailedSaveKeepsTheOldFileAndSaysSo) {
    std::string path = fw::files::join(dir, "keep.vtm");
    ASSERT_TRUE(a->saveActualAnim(path));
    std::string old = readText(path);
    rig->title->text = "Current: keep*";
    rig->ui->savedScene = false;
    a->writeKeyframeLoc(1);
    // A directory where the file should go cannot be replaced by a file.
    std::string blocked = fw::files::join(dir, "blocked.vtm");
    // The directory is given content, because an empty one might be replaced on some systems.
    std::filesystem::create_directories(blocked + "/inside");
    EXPECT_FALSE(a->saveActualAnim(blocked));
    ASSERT_NE(topDialog(), nullptr);
    EXPECT_EQ(topDialog()->title(), "Save Failed");
    topDialog()->press("Ok");
    rig->step();
    EXPECT_FALSE(rig->ui->savedScene);
    EXPECT_TRUE(readText(path) == old);

    // A non-finite key (which no writer stores) is refused by the file writer, not saved as "NAN".
    a->animationCurves_scale_y[3]->addKey(5.0f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(a->saveActualAnim(path));
    ASSERT_NE(topDialog(), nullptr);
    EXPECT_EQ(topDialog()->title(), "Save Failed");
    topDialog()->press("Ok");
    rig->step();
    EXPECT_FALSE(rig->ui->savedScene);
    EXPECT_EQ(rig->title->text, "Current: keep*");
    // The earlier file must be intact byte for byte: a refused save may not leave a partly written
    // one in its place.
    EXPECT_TRUE(readText(path) == old);
}

}  // namespace

namespace {

TEST_F(AnimController, PlaybackLockAndUnlockByCameraMode) {
    // The last two columns say which buttons unlock after playback: free-move keeps the face
    // button locked, and face mode keeps the camera and video buttons locked.
    struct Case {
        const char* mode;
        bool orbit, faceMode;
        bool faceUnlocked, cameraUnlocked;
    } cases[] = {{"orbit", true, false, true, true},
                 {"free-move", false, false, false, true},
                 {"orbit, face mode", true, true, true, false}};
    UIHandler* ui = rig->ui;
    for (const auto& c : cases) {
        rig->cameraRig->setActive(c.orbit);
        rig->freeMoveRig->setActive(!c.orbit);
        // Face mode has no flag of its own here; it follows from the orbit target being a face
        // controller.
        rig->orbit->target =
            c.faceMode ? &rig->cv->IKControllersFace1[6]->transform() : &body(0)->transform();
        // Locks and unlocks directly without playing, so only the camera mode differs between the
        // cases.
        ui->hideforPlay();
        for (fw::Button* b :
             {ui->menuButton, ui->plusTen, ui->effectsButton, ui->moreButton, ui->MicButton, ui->CameraButton,
              ui->InfoButton, ui->FaceButton, ui->delayButton, ui->videoButton, ui->saveLoadButton})
            EXPECT_FALSE(b->interactable()) << c.mode << " " << b->object().name();
        EXPECT_FALSE(rig->slider->interactable());
        EXPECT_TRUE(ui->playButton->interactable());
        EXPECT_TRUE(rig->record->interactable());  // toggles stay as they are
        ui->showforPlay();
        for (fw::Button* b : {ui->menuButton, ui->minusOne, ui->moreButton, ui->InfoButton, ui->delayButton,
                              ui->saveLoadButton})
            EXPECT_TRUE(b->interactable()) << c.mode << " " << b->object().name();
        EXPECT_EQ(ui->FaceButton->interactable(), c.faceUnlocked) << c.mode;
        EXPECT_EQ(ui->CameraButton->interactable(), c.cameraUnlocked) << c.mode;
        EXPECT_EQ(ui->videoButton->interactable(), c.cameraUnlocked) << c.mode;
        EXPECT_TRUE(rig->slider->interactable());
        // Some of these three are still locked by the mode just tested; enabling them keeps one
        // case from affecting the next.
        ui->showShit({ui->FaceButton, ui->CameraButton, ui->videoButton}, {}, {});
    }
}

}  // namespace

#include "framework/render/texture.h"

namespace {

TEST_F(AnimController, StripsRedrawRowsWhoseKeyCountChanged) {
    UIHandler* ui = rig->ui;
    // Only the camera strip gets images. The other groups have none, yet their rows are still
    // counted as redrawn in the first update.
    for (int k = 0; k < 3; ++k)
        ui->keyframeImages_cam.push_back(
            &rig->scene->createObject("cam row " + std::to_string(k)).addComponent<fw::RawImage>());
    ui->keyframeColors = {fw::vec4(1, 0, 0, 1), fw::vec4(0, 1, 0, 1), fw::vec4(0, 0, 1, 1)};
    ui->updateKeyframes();
    EXPECT_EQ(ui->lastRedrawnRows.size(), static_cast<size_t>(kChannelCount));  // everything, once
    ui->updateKeyframes();
    // Nothing has changed since the last call, so no row is drawn again.
    EXPECT_TRUE(ui->lastRedrawnRows.empty());

    rig->setFrame(125);
    a->writeKeyframeCamFocal();
    ui->updateKeyframes();
    // Row 2 of strip 3 is the camera's zoom channel, the one whose key count went from 1 to 2.
    ASSERT_EQ(ui->lastRedrawnRows, (std::vector<std::pair<int, int>>{{3, 2}}));
    auto tex = ui->keyframeImages_cam[2]->texture;
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 600);
    EXPECT_EQ(tex->filterMode, fw::FilterMode::Point);
    // The texture has one pixel per frame, and frame f is drawn at x = f - 1. Row 2 uses the third
    // colour, blue, and pixels without a key are fully transparent.
    EXPECT_EQ(tex->getPixel32(0, 0), (fw::Color32{0, 0, 255, 255}));    // the start key, frame 1
    EXPECT_EQ(tex->getPixel32(124, 0), (fw::Color32{0, 0, 255, 255}));  // frame 125
    EXPECT_EQ(tex->getPixel32(123, 0), (fw::Color32{255, 255, 255, 0}));

    a->removeKeyframeCam(2, 124);  // removal redraws by itself
    // Fetches the texture from the image again instead of using tex, as the redraw may have put a
    // new one there.
    EXPECT_EQ(ui->keyframeImages_cam[2]->texture->getPixel32(124, 0), (fw::Color32{255, 255, 255, 0}));
}

}  // namespace

namespace {

TEST_F(AnimController, HandMadeFilesLoadByPosition) {
    std::string text =
        readText(std::string(VANTREL_TEST_SOURCE_DIR) + "/fuzz/seeds/animation_file_fuzz/two_keys.vtm");
    // Laid out by hand: line breaks and spaces, and member names the reader does not compare.
    std::string hand;
    bool inString = false;
    for (char c : text) {
        hand += c;
        // Every quote flips the state, which is enough for text without escaped quotes. White
        // space is then added outside strings only, so names and numbers stay whole.
        if (c == '"') inString = !inString;
        if (!inString && (c == ',' || c == '{')) hand += "\n  ";
    }
    for (std::string from : {"curve_1_loc_x", "animationCurves_rot_w", "curve_Jaw_w"}) {
        auto p = hand.find("\"" + from + "\"");
        ASSERT_NE(p, std::string::npos);
        // Starting at p + 1 keeps the opening quote, and only the name between the quotes is
        // exchanged. The three names come from different kinds of members.
        hand.replace(p + 1, from.size(), "renamed");
    }
    std::string path = fw::files::join(dir, "by hand.vtm");
    ASSERT_TRUE(fw::files::writeAtomic(path, hand));
    ASSERT_TRUE(a->loadAnimation(path));
    for (int i = 0; i < kComponentArrayCount; ++i)
        for (auto* c : a->componentArray(i)) {
            if (!c) continue;
            // Every curve must have both keys, the renamed ones included, so the reader goes by
            // position and not by name.
            ASSERT_EQ(c->length(), 2);
            EXPECT_EQ(c->keys()[1].time, 2.083f);
            EXPECT_EQ(c->keys()[1].value, 1e-05f);
        }
    EXPECT_EQ(rig->title->text, "Current: by hand");
    // The scene shows it at the next posing.
    rig->scrubTo(125);
    EXPECT_NEAR(body(0)->transform().localPosition().x, 1e-05f, 1e-9f);
}

TEST_F(AnimController, RecordTogglesFlipTheirOnImages) {
    auto& on = rig->scene->createObject("on");
    auto& camOn = rig->scene->createObject("cam on");
    // The two images start in opposite states, so the test sees one switch off and the other on:
    // the calls flip the state and do not set a fixed one.
    camOn.setActive(false);
    a->imageRecordInnerOn = &on;
    a->imageRecordCamInnerOn = &camOn;
    a->recordChange();
    a->recordChangeCam();
    EXPECT_FALSE(on.activeSelf());
    EXPECT_TRUE(camOn.activeSelf());
}

}  // namespace
