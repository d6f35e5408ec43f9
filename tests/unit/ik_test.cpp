// Two-bone limb IK and the per-character solver.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/core/log.h"
#include "framework/ik/character_ik.h"
#include "framework/ik/two_bone.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace {

using fw::quat;
using fw::vec3;

bool finite(vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST(TwoBoneIK, KeepsLengthsReachesWithinReachAndStraightensBeyond) {
    struct Case {
        const char* name;
        vec3 target;
        bool reached;
    };
    const vec3 root{0, 1, 0};
    // Upper 0.5, lower 0.4: reach 0.1 .. 0.9.
    for (Case c : {Case{"near", {0.3f, 0.7f, 0.1f}, true}, Case{"almost straight", {0, 1 - 0.899f, 0}, true},
                   Case{"beyond", {2, -3, 1}, false}, Case{"far beyond", {1e6f, 0, 0}, false},
                   Case{"too close", {0.01f, 1, 0}, false}, Case{"at the root", root, false}}) {
        SCOPED_TRACE(c.name);
        fw::ik::TwoBoneInput in;
        in.root = root;
        in.upperLength = 0.5f;
        in.lowerLength = 0.4f;
        in.target = c.target;
        in.pole = {0, 0.5f, -1};
        auto out = fw::ik::solveTwoBone(in);
        ASSERT_TRUE(finite(out.mid) && finite(out.end));
        EXPECT_NEAR(glm::length(out.mid - root), 0.5f, 1e-4f);
        EXPECT_NEAR(glm::length(out.end - out.mid), 0.4f, 1e-4f);
        EXPECT_EQ(out.reached, c.reached);
        if (c.reached) {
            EXPECT_LT(glm::length(out.end - c.target), 1e-4f);
        }
        vec3 toTarget = c.target - root;
        if (!c.reached && glm::length(toTarget) > 1) {
            // Straight and aimed at the target.
            EXPECT_NEAR(glm::length(out.end - root), 0.9f, 1e-3f);
            EXPECT_GT(glm::dot(glm::normalize(out.end - root), glm::normalize(toTarget)), 0.9999f);
        }
    }
}

TEST(TwoBoneIK, MiddleJointBendsTowardThePoleAndNeverFlips) {
    fw::ik::TwoBoneInput in;
    in.root = {0, 0, 0};
    in.upperLength = in.lowerLength = 1;
    in.target = {0, -1.2f, 0};
    for (vec3 pole : {vec3(0, -0.5f, 1), vec3(0, -0.5f, -1), vec3(1, 0, 0), vec3(-3, -1, 2)}) {
        in.pole = pole;
        auto out = fw::ik::solveTwoBone(in);
        vec3 poleSide = pole - vec3(0, pole.y, 0);
        vec3 bend = out.mid - vec3(0, out.mid.y, 0);
        EXPECT_GT(glm::dot(glm::normalize(bend), glm::normalize(poleSide)), 0.999f);
    }
    // A pole on the reach line gives no plane: the fallback bend decides.
    in.pole = {0, -5, 0};
    in.fallbackBend = {0, 0, 1};
    EXPECT_GT(fw::ik::solveTwoBone(in).mid.z, 0.5f);
    // Sweeping the target through full extension keeps the joint on the pole side.
    in.pole = {0, 0, 1};
    for (float y = -0.5f; y > -3; y -= 0.05f) {
        in.target = {0, y, 0.001f};
        EXPECT_GE(fw::ik::solveTwoBone(in).mid.z, 0) << y;
    }
}

// A small biped: the character faces +Z, right side at +X.
struct Biped {
    fw::Object* root;
    fw::CharacterIK* ik;
    fw::BipedRig rig;
};

Biped makeBiped(fw::Scene& s) {
    Biped b;
    b.root = &s.createObject("Character");
    auto bone = [&](const char* name, fw::Object* parent, vec3 local) {
        fw::Object& o = s.createObject(name, parent);
        o.transform().setLocalPosition(local);
        return &o;
    };
    fw::BipedRig& r = b.rig;
    fw::Object* skel = bone("Skeleton", b.root, {0, 0, 0});
    r.pelvis = bone("pelvis", skel, {0, 1, 0});
    r.spine = bone("spine", r.pelvis, {0, 0.15f, 0});
    r.chest = bone("chest", r.spine, {0, 0.2f, 0});
    r.neck = bone("neck", r.chest, {0, 0.2f, 0});
    r.head = bone("head", r.neck, {0, 0.1f, 0});
    for (int s2 = 0; s2 < 2; ++s2) {
        float x = s2 == 0 ? 1.0f : -1.0f;
        r.clavicle[s2] = bone(s2 ? "clavicle.L" : "clavicle.R", r.chest, {0.05f * x, 0.15f, 0});
        r.upperArm[s2] = bone(s2 ? "upperarm.L" : "upperarm.R", r.clavicle[s2], {0.12f * x, 0, 0});
        r.forearm[s2] = bone(s2 ? "forearm.L" : "forearm.R", r.upperArm[s2], {0.05f * x, -0.25f, -0.02f});
        r.hand[s2] = bone(s2 ? "hand.L" : "hand.R", r.forearm[s2], {0.02f * x, -0.22f, 0.02f});
        r.thigh[s2] = bone(s2 ? "thigh.L" : "thigh.R", r.pelvis, {0.1f * x, -0.05f, 0});
        r.shin[s2] = bone(s2 ? "shin.L" : "shin.R", r.thigh[s2], {0, -0.42f, 0.02f});
        r.foot[s2] = bone(s2 ? "foot.L" : "foot.R", r.shin[s2], {0, -0.42f, -0.02f});
    }
    auto controller = [&](const char* name, fw::Object* at) {
        fw::Object& c = s.createObject(name, b.root);
        c.transform().setPosition(at->transform().position());
        return &c;
    };
    r.hipsController = controller("Hips", r.pelvis);
    r.headController = controller("Head", r.head);
    for (int s2 = 0; s2 < 2; ++s2) {
        r.handController[s2] = controller(s2 ? "Left Hand" : "Right Hand", r.hand[s2]);
        r.footController[s2] = controller(s2 ? "Left Foot" : "Right Foot", r.foot[s2]);
        r.shoulderController[s2] = controller(s2 ? "Left Shoulder" : "Right Shoulder", r.upperArm[s2]);
        r.thighController[s2] = controller(s2 ? "Left Thigh" : "Right Thigh", r.thigh[s2]);
    }
    b.ik = &b.root->addComponent<fw::CharacterIK>();
    b.ik->rig = r;
    b.ik->captureRest();
    return b;
}

class CharacterIKTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fw::discardLog();
        engine = std::make_unique<fw::Engine>();
        engine->scenes().registerScene("ik", [this](fw::Scene& s) { biped = makeBiped(s); });
        engine->scenes().load("ik");
    }
    void TearDown() override { fw::setLogSink(nullptr); }
    vec3 pos(fw::Object* o) const { return o->transform().position(); }
    std::unique_ptr<fw::Engine> engine;
    Biped biped;
};

TEST_F(CharacterIKTest, RestPoseStaysPutAndEveryBoneFollowsItsController) {
    const fw::BipedRig& r = biped.rig;
    vec3 elbowRest = pos(r.forearm[0]);
    for (int i = 0; i < 3; ++i) engine->step(1.0f / 60);
    EXPECT_LT(glm::length(pos(r.forearm[0]) - elbowRest), 1e-4f);

    r.hipsController->transform().setPosition(pos(r.hipsController) + vec3(0.05f, -0.1f, 0.05f));
    r.headController->transform().setPosition(pos(r.headController) + vec3(0.08f, -0.15f, 0.1f));
    r.handController[0]->transform().setPosition({0.45f, 1.2f, 0.25f});
    r.handController[1]->transform().setRotation(fw::angleAxis(70, {0, 0, 1}));
    r.footController[1]->transform().setPosition({-0.2f, 0.3f, 0.2f});
    engine->step(1.0f / 60);

    EXPECT_LT(glm::length(pos(r.pelvis) - pos(r.hipsController)), 1e-4f);
    EXPECT_LT(glm::length(pos(r.head) - pos(r.headController)), 0.01f);
    EXPECT_LT(glm::length(pos(r.hand[0]) - pos(r.handController[0])), 1e-3f);
    EXPECT_LT(glm::length(pos(r.foot[1]) - pos(r.footController[1])), 1e-3f);
    EXPECT_LT(
        fw::angleBetween(r.hand[1]->transform().rotation(), r.handController[1]->transform().rotation()),
        0.1f);
    // Knees bend forward, elbows backward.
    vec3 hip = pos(r.thigh[1]), ankle = pos(r.foot[1]), knee = pos(r.shin[1]);
    EXPECT_GT(knee.z, (hip.z + ankle.z) / 2);
    vec3 shoulder = pos(r.upperArm[0]), wrist = pos(r.hand[0]), elbow = pos(r.forearm[0]);
    EXPECT_LT(elbow.z, (shoulder.z + wrist.z) / 2);
}

TEST_F(CharacterIKTest, FarTargetsGiveStraightStableLimbs) {
    const fw::BipedRig& r = biped.rig;
    r.handController[0]->transform().setPosition({50, 1.3f, 0});
    r.footController[0]->transform().setPosition(pos(r.thigh[0]));  // at the limb's root
    r.headController->transform().setPosition({0, 40, 0});
    engine->step(1.0f / 60);
    vec3 elbow1 = pos(r.forearm[0]), knee1 = pos(r.shin[0]);
    for (int i = 0; i < 10; ++i) engine->step(1.0f / 60);
    EXPECT_LT(glm::length(pos(r.forearm[0]) - elbow1), 1e-5f);
    EXPECT_LT(glm::length(pos(r.shin[0]) - knee1), 1e-5f);
    vec3 a = glm::normalize(pos(r.forearm[0]) - pos(r.upperArm[0]));
    vec3 b = glm::normalize(pos(r.hand[0]) - pos(r.forearm[0]));
    EXPECT_GT(glm::dot(a, b), 0.999f);
    EXPECT_GT(pos(r.hand[0]).x, pos(r.upperArm[0]).x);
    for (fw::Object* o : {r.shin[0], r.foot[0], r.head, r.hand[0]}) EXPECT_TRUE(finite(pos(o)));
    EXPECT_NEAR(glm::length(pos(r.foot[0]) - pos(r.shin[0])), 0.42047f, 1e-3f);
}

TEST_F(CharacterIKTest, ShoulderAndThighControllersSteerTheBend) {
    const fw::BipedRig& r = biped.rig;
    r.handController[0]->transform().setPosition(pos(r.upperArm[0]) + vec3(0.05f, -0.3f, 0));
    engine->step(1.0f / 60);
    float elbowZ = pos(r.forearm[0]).z;
    r.shoulderController[0]->transform().setPosition(pos(r.shoulderController[0]) + vec3(0, 0, 0.6f));
    engine->step(1.0f / 60);
    EXPECT_GT(pos(r.forearm[0]).z, elbowZ + 0.05f);

    r.footController[1]->transform().setPosition(pos(r.thigh[1]) + vec3(0, -0.6f, 0));
    engine->step(1.0f / 60);
    float kneeX = pos(r.shin[1]).x;
    r.thighController[1]->transform().setPosition(pos(r.thighController[1]) + vec3(-0.8f, 0, 0));
    engine->step(1.0f / 60);
    EXPECT_LT(pos(r.shin[1]).x, kneeX - 0.02f);
}

TEST_F(CharacterIKTest, NeverWritesKeyedValuesAndCarriesHandleTurnsToTheirBones) {
    const fw::BipedRig& r = biped.rig;
    r.handController[0]->transform().setLocalPosition({0.3f, 1.0f, 0.3f});
    r.footController[1]->transform().setLocalRotation(fw::angleAxis(30, {1, 0, 0}));
    r.head->transform().setLocalRotation(fw::angleAxis(20, {0, 1, 0}));  // as a clip writes it
    r.pelvis->transform().setLocalRotation(fw::angleAxis(-10, {0, 1, 0}));
    r.hand[1]->transform().setLocalScale({1.5f, 1.5f, 1.5f});
    r.neck->transform().setLocalScale({0.8f, 0.8f, 0.8f});
    struct Snap {
        fw::Object* o;
        vec3 p;
        quat q;
        vec3 s;
    };
    std::vector<Snap> keyed;
    for (fw::Object* o :
         {r.hipsController, r.headController, r.handController[0], r.handController[1], r.footController[0],
          r.footController[1], r.shoulderController[0], r.thighController[1]})
        keyed.push_back(
            {o, o->transform().localPosition(), o->transform().localRotation(), o->transform().localScale()});
    quat headLocal = r.head->transform().localRotation(), pelvisLocal = r.pelvis->transform().localRotation();
    for (int i = 0; i < 5; ++i) engine->step(1.0f / 60);
    for (const Snap& k : keyed) {
        SCOPED_TRACE(k.o->name());
        EXPECT_EQ(k.o->transform().localPosition(), k.p);
        if (k.o != r.hipsController && k.o != r.headController) {
            EXPECT_LT(fw::angleBetween(k.o->transform().localRotation(), k.q), 1e-3f);
        }
    }
    EXPECT_LT(fw::angleBetween(r.head->transform().localRotation(), headLocal), 1e-3f);
    EXPECT_LT(fw::angleBetween(r.pelvis->transform().localRotation(), pelvisLocal), 1e-3f);
    EXPECT_EQ(r.hand[1]->transform().localScale(), vec3(1.5f));
    EXPECT_EQ(r.neck->transform().localScale(), vec3(0.8f));
    // The Head controller is aligned to the animated head...
    EXPECT_LT(fw::angleBetween(r.headController->transform().rotation(), r.head->transform().rotation()),
              0.1f);
    // ...and turning it (as the rotation globe does) turns the head bone with it.
    quat turn = fw::angleAxis(35, {1, 0, 0});
    r.headController->transform().setRotation(turn);
    engine->step(1.0f / 60);
    EXPECT_LT(fw::angleBetween(r.head->transform().rotation(), turn), 0.1f);
    r.hipsController->transform().setRotation(fw::angleAxis(25, {0, 1, 0}));
    engine->step(1.0f / 60);
    EXPECT_LT(fw::angleBetween(r.pelvis->transform().rotation(), fw::angleAxis(25, {0, 1, 0})), 0.1f);
}

}  // namespace
