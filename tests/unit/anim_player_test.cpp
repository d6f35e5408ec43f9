/*
 * Plays clips on an object in a running engine and checks what reaches its components. Each test
 * starts from a fresh engine with one scene, one object and one player on it; clip() binds a curve
 * and adds it to the player, and step() advances frames of 1/60 s. A clip's playback state, such
 * as time, speed, layer and weight, is found in the player under the clip's name, so tests can set
 * it through state() before play() or sample(). Positions, rotations and component fields are then
 * read back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "framework/anim/animation.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace {

using fw::AnimationClip;
using fw::AnimationCurve;

// A component type the framework does not know; its field is reached only through the writer
// registered in SetUp.
struct Lamp : fw::Component {
    float brightness = 0;
};

class AnimPlayer : public ::testing::Test {
  protected:
    void SetUp() override {
        options.preferencesPath =
            ::testing::TempDir() + std::to_string(::getpid()) + "_anim_player_prefs.txt";
        engine = std::make_unique<fw::Engine>(options);
        engine->scenes().registerScene("t", [](fw::Scene&) {});
        engine->scenes().load("t");
        scene = engine->scene();
        obj = &scene->createObject("thing");
        player = &obj->addComponent<fw::Animation>();
        fw::animationSystem(*engine).writers().add("Lamp", "brightness", [](fw::Object& o, float v) {
            auto* l = o.getComponent<Lamp>();
            if (l) l->brightness = v;
            // Tells the caller whether there was a Lamp to write to.
            return l != nullptr;
        });
    }
    std::shared_ptr<AnimationClip> clip(const char* name, const char* prop, AnimationCurve c,
                                        const char* type = "Transform") {
        auto clip = std::make_shared<AnimationClip>(name);
        // The empty path binds to the player's own object. The clip is shared with the player, so
        // a test can rebind its curves later through the returned pointer.
        clip->setCurve("", type, prop, c);
        player->addClip(clip);
        return clip;
    }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine->step(1.0f / 60);
    }
    fw::EngineOptions options;
    std::unique_ptr<fw::Engine> engine;
    fw::Scene* scene = nullptr;
    fw::Object* obj = nullptr;
    fw::Animation* player = nullptr;
};

TEST_F(AnimPlayer, PlaysFromTheStateTimeAndStopsAtTheEndHoldingThePose) {
    // Slope 1 throughout makes x equal to the time, so the position shows the playback time
    // directly.
    clip("x", "localPosition.x", AnimationCurve({{0, 0, 1, 1}, {1, 1, 1, 1}}));
    player->state("x")->time = 0.5f;
    ASSERT_TRUE(player->play("x"));
    step(6);  // 0.6 s
    EXPECT_NEAR(obj->transform().localPosition().x, 0.6f, 1e-4f);
    // Sixty more frames would lead to 1.6 s; the time stops at the clip's end.
    step(60);
    EXPECT_FALSE(player->isPlaying("x"));
    EXPECT_FLOAT_EQ(obj->transform().localPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(player->state("x")->time, 1.0f);
}

TEST_F(AnimPlayer, PlayStopsOnlyTheSameLayerAndStopKeepsThePose) {
    clip("a", "localPosition.x", AnimationCurve({{0, 3}, {10, 3}}));
    clip("b", "localPosition.y", AnimationCurve({{0, 4}, {10, 4}}));
    clip("c", "localPosition.z", AnimationCurve({{0, 5}, {10, 5}}));
    player->state("c")->layer = 2;
    player->play("a");
    player->play("c");
    player->play("b");  // same layer as a
    EXPECT_FALSE(player->isPlaying("a"));
    EXPECT_TRUE(player->isPlaying("b"));
    EXPECT_TRUE(player->isPlaying("c"));
    EXPECT_FALSE(player->play("nope"));
    step();
    // x is still 0 because a was stopped before a frame ran.
    EXPECT_EQ(obj->transform().localPosition(), fw::vec3(0, 4, 5));
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    step(3);
    EXPECT_EQ(obj->transform().localPosition(), fw::vec3(0, 4, 5));
}

TEST_F(AnimPlayer, SampleWritesNowAndNormalisesRotation) {
    auto c = std::make_shared<AnimationClip>("rot");
    c->setCurve("", "Transform", "localRotation.w", AnimationCurve({{0, 2}}));
    c->setCurve("", "Transform", "localRotation.x", AnimationCurve({{0, 0}}));
    c->setCurve("", "Transform", "localRotation.y", AnimationCurve({{0, 2}}));
    c->setCurve("", "Transform", "localRotation.z", AnimationCurve({{0, 0}}));
    c->setCurve("", "Transform", "localScale.y", AnimationCurve());  // no keys: writes nothing
    player->addClip(c);
    auto* s = player->state("rot");
    // sample() is used without play(), so the state has to be enabled and given weight by hand.
    s->enabled = true;
    s->weight = 1;
    player->sample();
    fw::quat q = obj->transform().localRotation();
    // With w and y both 2 the length is 2 * sqrt(2), so each becomes 0.7071.
    EXPECT_NEAR(q.w, 0.70710677f, 1e-6f);
    EXPECT_NEAR(q.y, 0.70710677f, 1e-6f);
    EXPECT_EQ(obj->transform().localScale(), fw::vec3(1));
}

TEST_F(AnimPlayer, RegisteredWritersAndMissingComponents) {
    clip("glow", "brightness", AnimationCurve({{0, 0.25f}}), "Lamp");
    clip("ghost", "no such property", AnimationCurve({{0, 1}}), "Lamp");
    auto* s = player->state("glow");
    s->enabled = true;
    s->weight = 1;
    player->sample();  // no Lamp yet: nothing written, no crash
    auto& lamp = obj->addComponent<Lamp>();
    player->state("ghost")->enabled = true;
    player->state("ghost")->weight = 1;
    // ghost has no writer for its property; it must not keep glow from being written.
    player->sample();
    EXPECT_FLOAT_EQ(lamp.brightness, 0.25f);
}

TEST_F(AnimPlayer, RebindingWhilePlayingTakesEffectAndKeepsTheState) {
    auto c = clip("x", "localPosition.x", AnimationCurve({{0, 1}, {10, 1}}));
    auto* s = player->state("x");
    s->speed = 2;
    s->layer = 3;
    player->play("x");
    step(30);
    c->setCurve("", "Transform", "localPosition.x", AnimationCurve({{0, 7}, {10, 7}}));
    step();
    EXPECT_FLOAT_EQ(obj->transform().localPosition().x, 7.0f);
    // 30 frames, then one after the rebind, at speed 2: about 1.033 s, so the time was not reset.
    EXPECT_NEAR(s->time, 31 * 2.0f / 60, 1e-4f);
    EXPECT_EQ(s->speed, 2);
    EXPECT_EQ(s->layer, 3);
    EXPECT_TRUE(s->enabled);
}

TEST_F(AnimPlayer, InactiveObjectDoesNotAdvance) {
    clip("x", "localPosition.x", AnimationCurve({{0, 0}, {1, 1}}));
    player->play("x");
    obj->setActive(false);
    step(10);
    EXPECT_EQ(player->state("x")->time, 0.0f);
    obj->setActive(true);
    step(1);
    EXPECT_GT(player->state("x")->time, 0.0f);
}

}  // namespace

#include "framework/physics/collider.h"

namespace {

TEST_F(AnimPlayer, ColliderEnabledCurve) {
    auto& sphere = obj->addComponent<fw::SphereCollider>(0.5f);
    clip("on", "enabled", AnimationCurve({{0, 0}, {1, 1}}), "SphereCollider");
    player->state("on")->time = 0.2f;
    player->play("on");
    step();
    // Time is about 0.217, where the eased curve gives about 0.12: above 0, yet the collider is
    // off. After 60 more frames the curve is held at 1.
    EXPECT_FALSE(sphere.enabled());
    step(60);
    EXPECT_TRUE(sphere.enabled());
}

}  // namespace
