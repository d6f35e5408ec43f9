// The orbit rig's turn end reaching the real animation controller: camera location and rotation
// keys land at the slider's time with the orbit camera's pose.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/unit/anim_rig_fixture.h"

namespace {

using namespace vantrel;

// Drives one right-button turn of the orbit rig through injected input, then reads the camera
// curves of the animation controller once the button is up. The lookup compares times with exact
// equality and returns null when no key sits there, so the expected time has to go through the
// controller's own roundTime.
const fw::Keyframe* keyAt(const fw::AnimationCurve* c, float t) {
    for (const auto& k : c->keys())
        if (k.time == t) return &k;
    return nullptr;
}

TEST(CameraKeys, OrbitTurnEndKeysTheCameraPoseAtTheSlidersTime) {
    std::string dir = ::testing::TempDir() + "camera_keys";
    std::filesystem::remove_all(dir);
    vantrel::testing::AnimRig rig(dir);
    rig.step();
    AnimationController& a = *rig.anim;
    rig.orbit->recordCamToggle = rig.recordCam;
    rig.recordCam->setIsOn(true);
    rig.setFrame(125);
    // Frame 125 over 60 is about 2.0833 s; the raw quotient could miss the stored key by a
    // rounding step.
    const float t = AnimationController::roundTime(125.0f / 60.0f);

    fw::Input& in = rig.engine->input();
    // The pointer is parked in a frame of its own, so the later move to x = 700 counts as 100 px.
    in.injectMouseMove(fw::vec2(600, 300));
    rig.step();
    in.injectMouseButton(fw::kRightButton, true);
    rig.step();
    in.injectMouseMove(fw::vec2(700, 260));
    rig.step();
    ASSERT_FLOAT_EQ(rig.orbit->lookAngle, 15);
    EXPECT_EQ(keyAt(a.camCurves_loc_x[0], t), nullptr) << "no key while turning";
    in.injectMouseButton(fw::kRightButton, false);
    rig.step();

    fw::vec3 p = rig.camOrbit->transform().position();
    fw::quat q = rig.camOrbit->transform().rotation();
    const fw::Keyframe* kx = keyAt(a.camCurves_loc_x[0], t);
    const fw::Keyframe* kz = keyAt(a.camCurves_loc_z[0], t);
    const fw::Keyframe* kw = keyAt(a.camCurves_rot_w[0], t);
    const fw::Keyframe* ky = keyAt(a.camCurves_rot_y[0], t);
    ASSERT_TRUE(kx && kz && kw && ky);
    EXPECT_FLOAT_EQ(kx->value, p.x);
    EXPECT_FLOAT_EQ(kz->value, p.z);
    EXPECT_FLOAT_EQ(kw->value, q.w);
    EXPECT_FLOAT_EQ(ky->value, q.y);
    EXPECT_TRUE(rig.orbit->allowClick);
}

}  // namespace
