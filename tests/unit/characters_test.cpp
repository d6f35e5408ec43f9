// The fifteen characters: rig wiring, rest pose, initial state, skinning, face and eyes.
#include "content/characters/characters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "app/rig/character_variables.h"
#include "content/characters/styles.h"
#include "framework/anim/animation.h"
#include "framework/core/log.h"
#include "framework/gui/transition.h"
#include "framework/ik/character_ik.h"
#include "framework/physics/collider.h"
#include "framework/render/mesh.h"
#include "framework/render/mesh_renderer.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace {

using namespace vantrel;
using namespace vantrel::chars;
using fw::vec3;

// Builds the whole cast anew for each test, so a test may move controllers or turn bones freely.
// The parts point into the loaded scene and are good while the engine lives.
class CharactersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fw::discardLog();
        engine = std::make_unique<fw::Engine>();
        // The builder fills the list during load(), so it is complete when the test body starts.
        engine->scenes().registerScene("chars", [this](fw::Scene& s) { all = buildAllCharacters(s); });
        engine->scenes().load("chars");
    }
    void TearDown() override { fw::setLogSink(nullptr); }
    std::unique_ptr<fw::Engine> engine;
    std::vector<CharacterParts> all;
};

vec3 pos(fw::Object* o) {
    return o->transform().position();
}

TEST_F(CharactersTest, EveryCharacterIsWiredAsTheEditorExpects) {
    ASSERT_EQ(all.size(), kCharacterNames.size());
    for (size_t n = 0; n < all.size(); ++n) {
        const CharacterParts& p = all[n];
        SCOPED_TRACE(std::string(kCharacterNames[n]));
        ASSERT_NE(p.root, nullptr);
        EXPECT_EQ(p.root->name(), kCharacterNames[n]);
        const CharacterVariables& v = *p.variables;
        EXPECT_EQ(v.CharacterName, kCharacterNames[n]);
        // The sizes are asserted before any slot is read, so a short list ends the test instead of
        // being read past its end.
        ASSERT_EQ(v.IKControllersBody.size(), 10u);
        ASSERT_EQ(v.IKControllersFace1.size(), 9u);
        ASSERT_EQ(v.IKControllersFace2.size(), 10u);
        ASSERT_EQ(v.RotationBones.size(), 6u);
        ASSERT_EQ(v.ScaleBones.size(), 5u);
        ASSERT_EQ(v.IKControllerMeshesBody.size(), 10u);
        ASSERT_EQ(v.IKControllerMeshesFace1.size(), 9u);
        ASSERT_EQ(v.IKControllerMeshesFace2.size(), 10u);
        ASSERT_GE(v.CharacterBones.size(), 5u);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(v.IKControllersBody[i]->name(), kBodyControllerNames[i]);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(v.IKControllersFace2[i]->name(), kFace2ControllerNames[i]);
        // Seven names come from the table; the last two slots are the eye parents, checked by name
        // below.
        for (int i = 0; i < 7; ++i) EXPECT_EQ(v.IKControllersFace1[i]->name(), kFace1ControllerNames[i]);
        EXPECT_EQ(v.IKControllersFace1[7]->name(), "LeftEye_Parent");
        EXPECT_EQ(v.IKControllersFace1[8]->name(), "RightEye_Parent");
        // These lists share objects: rotation slots 1 to 4 are the body controllers of the same
        // index, and scale slots 1 to 4 are the character bones. Whatever turns or scales through
        // one list also changes the other.
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(v.RotationBones[i], v.IKControllersBody[i]);
            EXPECT_EQ(v.ScaleBones[i], v.CharacterBones[i]);
        }
        EXPECT_EQ(v.ScaleBones[0], v.NeckBone);
        EXPECT_EQ(v.RotationBones[0]->name(), "head");
        EXPECT_EQ(v.RotationBones[5], v.CharacterBones[0]);
        ASSERT_NE(v.NostrilsBone, nullptr);
        EXPECT_FALSE(v.CharacterColliders.empty());

        // Names are unique inside a character, so re-binding by name is exact.
        std::set<std::string> names;
        // Walks the hierarchy with its own stack. A repeated name makes the set smaller than the
        // count: 60 objects with one name used twice give 59 names.
        std::vector<fw::Object*> stack{p.root};
        int objects = 0;
        while (!stack.empty()) {
            fw::Object* o = stack.back();
            stack.pop_back();
            ++objects;
            names.insert(o->name());
            for (fw::Transform* c : o->transform().children()) stack.push_back(&c->object());
        }
        EXPECT_EQ(int(names.size()), objects);

        // Every animated object has a player; every controller a mesh, and all but the jaw and
        // the eyes (turned by their globe and joysticks) a picking sphere.
        std::vector<fw::Object*> animated(v.IKControllersBody.begin(), v.IKControllersBody.end());
        animated.insert(animated.end(), v.IKControllersFace1.begin(), v.IKControllersFace1.end());
        animated.insert(animated.end(), v.IKControllersFace2.begin(), v.IKControllersFace2.end());
        animated.insert(animated.end(), v.RotationBones.begin(), v.RotationBones.end());
        animated.insert(animated.end(), v.ScaleBones.begin(), v.ScaleBones.end());
        for (fw::Object* o : animated) EXPECT_NE(o->getComponent<fw::Animation>(), nullptr) << o->name();
        // Group 0 is the body, 1 and 2 are the two face sets. Controller i and mesh i of a group
        // belong together.
        for (int g = 0; g < 3; ++g) {
            const auto& ctrl = g == 0   ? v.IKControllersBody
                               : g == 1 ? v.IKControllersFace1
                                        : v.IKControllersFace2;
            const auto& mesh = g == 0   ? v.IKControllerMeshesBody
                               : g == 1 ? v.IKControllerMeshesFace1
                                        : v.IKControllerMeshesFace2;
            for (size_t i = 0; i < ctrl.size(); ++i) {
                auto* col = ctrl[i]->getComponent<fw::SphereCollider>();
                // In the first face set, slots 6, 7 and 8 are the jaw and the two eye parents.
                const bool turnedOnly = g == 1 && i >= 6;
                ASSERT_EQ(col != nullptr, !turnedOnly) << ctrl[i]->name();
                ASSERT_NE(mesh[i], nullptr) << ctrl[i]->name();
                EXPECT_TRUE(mesh[i]->transform().isChildOf(&ctrl[i]->transform()));
                // Grab highlight first, hide/show second, in the controller's and the mesh's hierarchy.
                auto inController = ctrl[i]->getComponentsInChildren<fw::Transition>(true);
                auto inMesh = mesh[i]->getComponentsInChildren<fw::Transition>(true);
                ASSERT_EQ(inMesh.size(), 2u) << ctrl[i]->name();
                ASSERT_GE(inController.size(), 2u);  // the jaw also holds the lower lips
                // Compared by pointer: a search from the controller and one from the mesh must
                // meet the same two transitions in the same order, or code that takes them by
                // index would drive the wrong one.
                EXPECT_EQ(inController[0], inMesh[0]);
                EXPECT_EQ(inController[1], inMesh[1]);
                // The hide/show transition sits on the sphere that is drawn, so its object is the
                // one whose scale and renderer matter.
                fw::Object& sphere = inMesh[1]->object();
                auto* shown = sphere.getComponent<fw::MeshRenderer>();
                ASSERT_NE(shown, nullptr);
                EXPECT_TRUE(shown->mesh && shown->mesh->vertexCount() > 0 && shown->material);
                // Initial state: body shown and pickable, face hidden and not pickable.
                if (col) EXPECT_EQ(col->enabled(), g == 0) << ctrl[i]->name();
                // Hidden means scaled to zero, not deactivated, so the scale tells whether the
                // sphere shows.
                EXPECT_EQ(sphere.transform().lossyScale().x > 0, g == 0) << ctrl[i]->name();
                // B is the hidden end of the transition. The flag has to agree with the scale, or
                // the first toggle would run towards the state already shown.
                EXPECT_EQ(inMesh[1]->headingToB(), g != 0);
            }
        }
        // These are the colliders of the character itself, apart from the controllers' picking
        // spheres, and they start switched off.
        for (fw::Collider* c : v.CharacterColliders) EXPECT_FALSE(c->enabled());
    }
}

TEST_F(CharactersTest, RestPoseHasEveryControllerOnItsBoneAndStaysPut) {
    for (const CharacterParts& p : all) {
        SCOPED_TRACE(p.root->name());
        const fw::BipedRig& r = p.ik->rig;
        // Index 0 is the right side and 1 the left, as the sign checks below confirm. A controller
        // away from its bone would make the solver pull the limb as soon as it runs.
        std::pair<fw::Object*, fw::Object*> pairs[] = {{r.hipsController, r.pelvis},
                                                       {r.headController, r.head},
                                                       {r.handController[0], r.hand[0]},
                                                       {r.handController[1], r.hand[1]},
                                                       {r.footController[0], r.foot[0]},
                                                       {r.footController[1], r.foot[1]},
                                                       {r.shoulderController[0], r.upperArm[0]},
                                                       {r.shoulderController[1], r.upperArm[1]},
                                                       {r.thighController[0], r.thigh[0]},
                                                       {r.thighController[1], r.thigh[1]}};
        for (auto [c, b] : pairs) EXPECT_LT(glm::length(pos(c) - pos(b)), 1e-5f) << c->name();
        // Right side at the root's +X, facing the root's +Z, which is the world's -Z.
        const fw::Transform& root = p.root->transform();
        EXPECT_GT(root.inverseTransformPoint(pos(r.handController[0])).x, 0);
        EXPECT_LT(root.inverseTransformPoint(pos(r.handController[1])).x, 0);
        EXPECT_LT(root.forward().z, -0.999f);
    }
    std::vector<std::vector<vec3>> before;
    // Taken before any frame has run, so the comparison shows whether the solver and the other
    // per-frame work disturb the built pose.
    for (const CharacterParts& p : all) before.push_back(posedBodyPositions(p));
    for (int i = 0; i < 3; ++i) engine->step(1.0f / 60);
    for (size_t n = 0; n < all.size(); ++n) {
        auto after = posedBodyPositions(all[n]);
        float worst = 0;
        // Keeps the largest shift of any vertex rather than a mean, so a single stray vertex is
        // enough to fail.
        for (size_t v = 0; v < after.size(); ++v)
            worst = std::max(worst, glm::length(after[v] - before[n][v]));
        EXPECT_LT(worst, 1e-4f) << all[n].root->name();
        // And the skin at rest is the mesh as built.
        const auto& m = *all[n].bodyMesh;
        float drift = 0;
        for (size_t v = 0; v < after.size(); ++v)
            drift = std::max(drift, glm::length(after[v] - m.positions[v]));
        EXPECT_LT(drift, 1e-4f) << all[n].root->name();
    }
}

TEST_F(CharactersTest, MeshesAreWellFormedAndSilhouettesDiffer) {
    std::set<std::pair<int, int>> shapes;
    for (const CharacterParts& p : all) {
        SCOPED_TRACE(p.root->name());
        const CpuMesh& m = *p.bodyMesh;
        ASSERT_GT(m.vertexCount(), 1000);
        ASSERT_EQ(m.normals.size(), m.positions.size());
        ASSERT_EQ(m.boneWeights.size(), m.positions.size());
        ASSERT_EQ(m.indices.size() % 3, 0u);
        // Asserts rather than expects, so a broken mesh stops at its first bad element instead of
        // reporting thousands.
        for (std::uint32_t i : m.indices) ASSERT_LT(i, m.positions.size());
        for (size_t v = 0; v < m.positions.size(); ++v) {
            const auto& w = m.boneWeights[v];
            // Skinning sums four weighted bone transforms; a total other than 1 would pull the
            // vertex towards the origin or push it away.
            ASSERT_NEAR(w.x + w.y + w.z + w.w, 1.0f, 1e-4f);
            // All four slots must name a real bone, even those with zero weight, since skinning
            // may look the bone up regardless.
            for (int k = 0; k < 4; ++k) ASSERT_LT(m.boneIndices[v][k], p.skinBones.size());
            ASSERT_NEAR(glm::length(m.normals[v]), 1.0f, 1e-3f);
        }
        // Starts inside out, so the first vertex sets both corners.
        vec3 lo(1e9f), hi(-1e9f);
        for (vec3 q : m.positions) {
            lo = glm::min(lo, q);
            hi = glm::max(hi, q);
        }
        EXPECT_NEAR(lo.y, 0.0f, 0.03f);  // standing on the floor
        EXPECT_GT(hi.y, 0.8f);
        // Height and width to the centimetre: no two characters share an outline box.
        shapes.insert({int(std::lround(hi.y * 100)), int(std::lround((hi.x - lo.x) * 100))});
    }
    EXPECT_EQ(shapes.size(), all.size());
}

// Moves one controller at a time and measures how far the skin near it and far from it shifts,
// putting it back before the next case.
TEST_F(CharactersTest, FaceControllersDeformOnlyTheFaceNearThem) {
    CharacterParts& p = all[0];
    const CharacterVariables& v = *p.variables;
    engine->step(1.0f / 60);
    struct Case {
        fw::Object* controller;
        vec3 move;
    };
    for (Case c :
         {Case{v.IKControllersFace1[0], {0, 0.03f, 0}}, Case{v.IKControllersFace2[2], {-0.02f, 0.02f, 0}},
          Case{v.IKControllersFace2[0], {0, -0.03f, 0}}}) {
        SCOPED_TRACE(c.controller->name());
        auto rest = posedBodyPositions(p);
        // Read before the move, because the distances below are taken from the resting skin.
        vec3 at = p.body->transform().inverseTransformPoint(pos(c.controller));  // mesh space
        // The move is applied in local space, so this is also the value to restore.
        vec3 start = c.controller->transform().localPosition();
        c.controller->transform().setLocalPosition(start + c.move);
        // The new position is measured only after a frame has run, which lets per-frame work on
        // the face take effect.
        engine->step(1.0f / 60);
        auto moved = posedBodyPositions(p);
        float nearMax = 0, farMax = 0;
        for (size_t i = 0; i < rest.size(); ++i) {
            float d = glm::length(moved[i] - rest[i]);
            float dist = glm::length(rest[i] - at);
            // The band between 0.03 and 0.12 is where the influence fades, so it is left
            // unchecked.
            if (dist < 0.03f) nearMax = std::max(nearMax, d);
            if (dist > 0.12f) farMax = std::max(farMax, d);
        }
        // At least half the move must reach the skin: a move of 0.03 needs some near vertex to
        // shift by more than 0.015.
        EXPECT_GT(nearMax, glm::length(c.move) * 0.5f);
        EXPECT_LT(farMax, 1e-5f);
        // Restored and stepped, so the next case measures its rest pose without this offset.
        c.controller->transform().setLocalPosition(start);
        engine->step(1.0f / 60);
    }
}

// True when a ray from p straight out of the face (+Z in the body's space) meets triangle abc.
bool coveredFromTheFront(vec3 p, vec3 a, vec3 b, vec3 c) {
    // The steps below are the Möller–Trumbore test: solve for the two edge coordinates of the hit,
    // then for its distance along the ray.
    const vec3 dir{0, 0, 1};
    vec3 e1 = b - a, e2 = c - a, h = glm::cross(dir, e2);
    float det = glm::dot(e1, h);
    // A determinant near zero means the ray runs along the triangle's plane or the triangle has no
    // area; either counts as no hit and avoids dividing by zero.
    if (std::abs(det) < 1e-12f) return false;
    vec3 s = p - a;
    // With u and v as shares along the two edges, a hit is inside when neither is negative and
    // together they do not exceed 1. For instance u 0.7 and v 0.4 lie beyond the third edge.
    float u = glm::dot(s, h) / det;
    if (u < 0 || u > 1) return false;
    vec3 q = glm::cross(s, e1);
    float v = glm::dot(dir, q) / det;
    if (v < 0 || u + v > 1) return false;
    // The distance must be clearly positive, so triangles behind the point, or touching it, do not
    // cover it.
    return glm::dot(e2, q) / det > 1e-4f;
}

// Finds the mouth's inner vertices by colour, drops those hidden at rest, then opens the jaw and
// counts how many of the rest the face skin now covers.
TEST_F(CharactersTest, TheMouthOpensWithTheJawAndStaysInFrontOfTheSkin) {
    const vec3 inside{0.32f, 0.07f, 0.1f};  // the mouth's dark inside (alpha tells shadows apart)
    for (CharacterParts& p : all) {
        SCOPED_TRACE(p.root->name());
        const CpuMesh& m = *p.bodyMesh;
        // Alpha is dropped on both sides of the colour comparisons, so only the red, green and
        // blue parts decide.
        const vec3 skin = vec3(findStyle(p.root->name())->skin);
        fw::Object* jaw = p.variables->IKControllersFace1[6];
        fw::Object* lowerLip = p.variables->IKControllersFace2[0];
        const std::vector<vec3> rest = posedBodyPositions(p);
        std::vector<size_t> mouth;
        vec3 lo(1e9f), hi(-1e9f);
        for (size_t v = 0; v < m.positions.size(); ++v)
            if (vec3(m.colors[v]) == inside) {
                mouth.push_back(v);
                lo = glm::min(lo, rest[v]);
                hi = glm::max(hi, rest[v]);
            }
        ASSERT_GT(mouth.size(), 50u);
        // The head's own skin around the mouth.
        const vec3 pad(hi.x - lo.x, (hi.x - lo.x) * 0.6f, 1);
        std::vector<std::array<std::uint32_t, 3>> around;
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            std::array<std::uint32_t, 3> tri{m.indices[t], m.indices[t + 1], m.indices[t + 2]};
            bool keep = true;
            // A triangle stays only if all three corners have the plain skin colour and lie in the
            // window, so the mouth's own triangles cannot count as cover.
            for (std::uint32_t v : tri)
                keep = keep && vec3(m.colors[v]) == skin && glm::all(glm::greaterThan(rest[v], lo - pad)) &&
                       glm::all(glm::lessThan(rest[v], hi + pad));
            if (keep) around.push_back(tri);
        }
        ASSERT_GT(around.size(), 20u);
        // Takes the positions as an argument, so the same triangles can be tested in the resting
        // and the opened pose.
        auto coveredIn = [&](const std::vector<vec3>& at, size_t v) {
            for (const auto& tri : around)
                if (coveredFromTheFront(at[v], at[tri[0]], at[tri[1]], at[tri[2]])) return true;
            return false;
        };
        // What shows of the inside at rest (its back half lies within the head).
        std::erase_if(mouth, [&](size_t v) { return coveredIn(rest, v); });
        ASSERT_GT(mouth.size(), 50u);
        // Read before the jaw turns, as the height to compare with. The lip hangs below the jaw in
        // the hierarchy, so it shows that the turn opens the mouth rather than closing it.
        const float lipY = pos(lowerLip).y;
        jaw->transform().setLocalRotation(fw::angleAxis(22, {1, 0, 0}));
        ASSERT_LT(pos(lowerLip).y, lipY - 0.01f) << "the jaw turned open";
        const std::vector<vec3> open = posedBodyPositions(p);
        // Both heights are taken over the same vertices, so the difference comes from the jaw and
        // not from the choice of vertices.
        float top = -1e9f, bottom = 1e9f, restTop = -1e9f, restBottom = 1e9f;
        int covered = 0;
        for (size_t v : mouth) {
            top = std::max(top, open[v].y), bottom = std::min(bottom, open[v].y);
            restTop = std::max(restTop, rest[v].y), restBottom = std::min(restBottom, rest[v].y);
            // The test result adds 0 or 1 to the count.
            covered += coveredIn(open, v);
        }
        EXPECT_GT(top - bottom, (restTop - restBottom) + 0.01f) << "the mouth opened";
        // The skin never comes through the open mouth: at most a sliver of its rim dips under.
        EXPECT_LE(covered, int(mouth.size() / 20)) << covered << " of " << mouth.size();
        jaw->transform().setLocalRotation(fw::identityQuat());
    }
}

TEST_F(CharactersTest, EyesLookForwardTurnWithTheirControllerAndCanFaceACamera) {
    // One character stands for the cast here, since the test is about the sign and axis of the
    // turns.
    const CharacterParts& p = all[4];
    auto pupil = [&](int i) {
        // The eye mesh's pupil is along its -Y.
        return glm::normalize(p.eyeMeshObjects[i]->transform().transformDirection({0, -1, 0}));
    };
    const fw::Transform& root = p.root->transform();
    // A dot product of 0.999 allows about 2.6 degrees off straight ahead.
    for (int i = 0; i < 2; ++i) EXPECT_GT(glm::dot(pupil(i), root.forward()), 0.999f);
    // Slot 7 is the left eye's parent, and index 1 is the left side, so this controller moves
    // pupil 1.
    fw::Object* left = p.variables->IKControllersFace1[7];
    // Joystick to the right: negative Y angle; up: negative Z angle.
    left->transform().setLocalEulerAngles({0, -30, 0});
    // A full 30 degrees shifts the pupil direction by sin 30, or 0.5, so 0.4 leaves some room
    // while still catching a wrong sign or axis.
    EXPECT_LT(root.inverseTransformDirection(pupil(1)).x, -0.4f);  // the viewer's right, the character's left
    left->transform().setLocalEulerAngles({0, 0, -30});
    EXPECT_GT(pupil(1).y, 0.4f);
    // Back to neutral, so the camera check starts without the joystick turn.
    left->transform().setLocalEulerAngles({0, 0, 0});
    // Following a camera: the eyeball looks at it and its first child turns to (180, 90, -90).
    vec3 cam{1.5f, 2.0f, 3.0f};
    fw::Object* ball = p.eyeballs[1];
    // lookAt aims the ball's own forward axis, while the pupil lies along another axis of the
    // mesh; the fixed angles on the mesh object bring the two into line.
    ball->transform().lookAt(cam);
    p.eyeMeshObjects[1]->transform().setLocalEulerAngles({180, 90, -90});
    EXPECT_GT(glm::dot(pupil(1), glm::normalize(cam - pos(ball))), 0.999f);
}

// Contrast of two colours by relative luminance (1: the same, 21: black on white).
float contrast(fw::vec4 a, fw::vec4 b) {
    auto lum = [](fw::vec4 c) {
        // Undoes the sRGB curve first, because luminance has to be summed from linear light. Below
        // the threshold the curve is a straight line.
        auto lin = [](float x) { return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f); };
        // The three weights add up to 1, so white gets a luminance of 1 and black 0.
        return 0.2126f * lin(c.x) + 0.7152f * lin(c.y) + 0.0722f * lin(c.z);
    };
    float la = lum(a), lb = lum(b);
    // The lighter colour goes on top, so the order of the arguments does not matter and the result
    // is at least 1. Luminances 0.9 and 0.4 give 0.95 / 0.45, about 2.1.
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// Reads the style table directly, with no engine or scene.
TEST(CharacterStyles, AccentsAndShoesStandOutFromTheLightGround) {
    for (std::string_view name : kCharacterNames) {
        // Every name in the cast list needs a style entry; the assert stops before a null one is
        // read.
        const Style* s = findStyle(name);
        ASSERT_NE(s, nullptr) << name;
        // On a ground of luminance 0.8, for example, a ratio of 1.6 asks for a colour of about
        // 0.48 or darker, as even white would not reach it from above.
        EXPECT_GE(contrast(s->accent, kLightGround), 1.6f) << name << " accent";
        EXPECT_GE(contrast(s->shoes, kLightGround), 1.6f) << name << " shoes";
    }
}

}  // namespace
