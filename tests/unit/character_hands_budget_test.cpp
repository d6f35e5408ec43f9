// Budgets and hands of the fifteen: each within its triangle budget, and everything past the
// wrist (palm, thumb, fingers) turns with the hand bone as one piece.
#include <gtest/gtest.h>

#include "content/characters/characters.h"
#include "framework/core/log.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace {

using namespace vantrel::chars;
using fw::vec3;

// Turns one hand bone by a large angle, then checks each skinned vertex past the wrist against the
// place a rigid turn with that bone would carry it.
TEST(CharacterBuild, EachStaysInBudgetAndItsHandsBendWithTheHandBone) {
    fw::discardLog();
    fw::Engine engine;
    std::vector<CharacterParts> all;
    engine.scenes().registerScene("chars", [&](fw::Scene& s) { all = buildAllCharacters(s); });
    ASSERT_TRUE(engine.scenes().load("chars"));
    ASSERT_EQ(all.size(), kCharacterNames.size());
    for (size_t n = 0; n < all.size(); ++n) {
        CharacterParts& p = all[n];
        SCOPED_TRACE(std::string(kCharacterNames[n]));
        // The eye mesh counts twice because both eyes draw it.
        size_t triangles = p.bodyMesh->indices.size() / 3 + 2 * p.eyeMesh->indices.size() / 3;
        EXPECT_LE(triangles, 20000u);

        fw::Transform* handT =
            p.root->transform().find("Skeleton/pelvis/spine/chest/clavicle.R/upperarm.R/forearm.R/hand.R");
        ASSERT_NE(handT, nullptr);
        fw::Object* hand = &handT->object();
        fw::Object* forearm = &hand->transform().parent()->object();
        // Must be read before the hand turns; the posed list is compared with it index by index.
        const std::vector<vec3> rest = posedBodyPositions(p);
        glm::mat4 toBody = p.body->transform().worldToLocalMatrix();
        vec3 wrist = vec3(toBody * glm::vec4(hand->transform().position(), 1));
        vec3 elbow = vec3(toBody * glm::vec4(forearm->transform().position(), 1));
        vec3 dir = glm::normalize(wrist - elbow);
        glm::mat4 before = toBody * hand->transform().localToWorldMatrix();
        hand->transform().setLocalRotation(fw::angleAxis(80, {0, 0, 1}) * fw::angleAxis(40, {1, 0, 0}));
        // Undoes the old hand pose and applies the new one, so a vertex weighted wholly to the
        // hand moves by exactly this matrix.
        glm::mat4 rigid = toBody * hand->transform().localToWorldMatrix() * glm::inverse(before);
        const std::vector<vec3> posed = posedBodyPositions(p);
        int pastWrist = 0, offHand = 0;
        for (size_t v = 0; v < rest.size(); ++v) {
            // Distance past the wrist along the forearm. A vertex 0.1 along and 0.05 off the line
            // counts; one 0.1 along but 0.12 off is skipped.
            float along = glm::dot(rest[v] - wrist, dir);
            // Past the forearm's rounded end and near the arm's line: the hand, not the hip beside it.
            if (along < 0.075f || glm::length(rest[v] - (wrist + dir * along)) > 0.09f || along > 0.3f)
                continue;
            ++pastWrist;
            vec3 expected = vec3(rigid * glm::vec4(rest[v], 1));
            if (glm::length(posed[v] - expected) > 0.004f) ++offHand;
        }
        // Without enough vertices picked, the zero below would prove nothing.
        EXPECT_GT(pastWrist, 100) << "a hand has a palm, a thumb and fingers or a mitten";
        EXPECT_EQ(offHand, 0) << "of " << pastWrist << " hand vertices";
    }
}

}  // namespace
