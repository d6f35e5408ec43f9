/*
 * Checks the keyframe curve on its own and then a clip that binds curves to properties, with no
 * engine or scene needed. The curve tests go from key order and refused keys, through
 * interpolation between keys, to tangents computed from neighbours. The clip test builds on them:
 * it binds a curve, changes the original and binds again, watching the length and the revision.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/anim/clip.h"
#include "framework/anim/curve.h"

namespace {

using fw::AnimationClip;
using fw::AnimationCurve;
using fw::Keyframe;

TEST(AnimCurve, KeepsKeysSortedAndRefusesASecondKeyAtATime) {
    AnimationCurve c;
    // The result is the index the key takes in time order, or -1 when refused: time 2 goes to 0,
    // time 1 goes in front of it and also gets 0, time 3 gets 2.
    EXPECT_EQ(c.addKey(2.0f, 20), 0);
    EXPECT_EQ(c.addKey(1.0f, 10), 0);
    EXPECT_EQ(c.addKey(3.0f, 30), 2);
    EXPECT_EQ(c.addKey(2.0f, 99), -1);
    EXPECT_EQ(c.addKey(std::numeric_limits<float>::quiet_NaN(), 1), -1);
    ASSERT_EQ(c.length(), 3);
    EXPECT_EQ(c[1].value, 20);
    EXPECT_TRUE(c.removeKey(0));
    EXPECT_FALSE(c.removeKey(5));
    EXPECT_FALSE(c.removeKey(-1));
    EXPECT_EQ(c[0].time, 2.0f);

    c.setKeys({{5, 1}, {4, 2}, {5, 3}});
    ASSERT_EQ(c.length(), 2);
    EXPECT_EQ(c[0].time, 4.0f);
    EXPECT_EQ(c[1].value, 1.0f);  // the first of the duplicates stays
}

TEST(AnimCurve, EvaluatesHermiteAndHoldsEnds) {
    AnimationCurve empty;
    EXPECT_FALSE(empty.evaluate(1.0f).has_value());

    // Keys given without tangents are flat, so each span eases in and out. At 1.5 a quarter of the
    // span is done: 3 * 0.0625 - 2 * 0.015625 = 0.15625, times 10 gives 1.5625.
    AnimationCurve flat({{1, 0}, {3, 10}});
    struct Case {
        float t, expected;
    } cases[] = {{0, 0}, {1, 0}, {2, 5}, {1.5f, 1.5625f}, {3, 10}, {50, 10}};
    for (auto c : cases) EXPECT_NEAR(*flat.evaluate(c.t), c.expected, 1e-5f) << c.t;

    // Tangents are slopes: a line through both keys stays a line.
    AnimationCurve line({{0, 0, 2, 2}, {2, 4, 2, 2}});
    for (float t : {0.25f, 0.5f, 1.0f, 1.7f}) EXPECT_NEAR(*line.evaluate(t), 2 * t, 1e-5f);
}

TEST(AnimCurve, SmoothTangentsPassesThroughKeys) {
    AnimationCurve c({{0, 0}, {1, 1}, {3, 5}});
    for (int i = 0; i < c.length(); ++i) c.smoothTangents(i, 0);
    EXPECT_FLOAT_EQ(c[0].outTangent, 1.0f);  // towards its one neighbour
    EXPECT_FLOAT_EQ(c[1].inTangent, 1.5f);   // average of 1 and 2
    EXPECT_FLOAT_EQ(c[1].outTangent, 1.5f);
    EXPECT_FLOAT_EQ(c[2].inTangent, 2.0f);
    // No longer eases to a stop at the middle key.
    float before = *c.evaluate(0.999f), after = *c.evaluate(1.001f);
    // Flat tangents would give a slope near 0 here; the computed ones give about 1.5.
    EXPECT_GT((after - before) / 0.002f, 1.0f);

    AnimationCurve lone({{1, 7}});
    lone.smoothTangents(0, 0);
    lone.smoothTangents(3, 0);  // out of range: nothing
    EXPECT_EQ(lone[0].outTangent, 0.0f);
}

TEST(AnimClip, RebindReplacesAndKeepsItsOwnCopy) {
    AnimationClip clip("walk");
    AnimationCurve a({{0.017f, 1}});
    clip.setCurve("", "Transform", "localPosition.x", a);
    clip.setCurve("", "Transform", "localPosition.y", AnimationCurve({{4, 1}}));
    EXPECT_FLOAT_EQ(clip.length(), 4.0f);

    a.addKey(6, 2);  // not seen until bound again
    EXPECT_EQ(clip.binding("", "Transform", "localPosition.x")->curve.length(), 1);
    auto rev = clip.revision();
    clip.setCurve("", "Transform", "localPosition.x", a);
    EXPECT_NE(clip.revision(), rev);
    EXPECT_EQ(clip.bindings().size(), 2u);
    EXPECT_FLOAT_EQ(clip.length(), 6.0f);

    clip.clearCurves();
    EXPECT_TRUE(clip.bindings().empty());
    EXPECT_EQ(clip.length(), 0.0f);
}

}  // namespace
