// An animation saved on one character plays on every other: the channels address the same rig
// parts, whatever the proportions. Keys far outside the arms' and legs' reach, turned and
// scaled bones and every face controller moved must pose each character on every frame without
// a non-finite bone or vertex.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "app/animation/animation_controller.h"
#include "app/animation/animation_file.h"
#include "app/rig/character_variables.h"
#include "content/characters/characters.h"
#include "content/scenes/editor_scene.h"
#include "framework/core/files.h"
#include "framework/gui/controls.h"
#include "framework/ik/character_ik.h"
#include "framework/render/mesh_renderer.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

using namespace fw;
using namespace vantrel;

namespace {

// One headless editor opened on a single character. The scene builder captures this and writes
// into built, so an Editor has to stay at the address where it was constructed.
struct Editor {
    HeadlessRunner runner;
    scenes::EditorScene built;

    // Both preferences are set before load so that they are in place when the scene is built. With
    // dataDir left empty, the directory in use can still be read back from runner.dataDir().
    Editor(std::string_view character, const std::string& dataDir = {}) : runner({}, dataDir) {
        runner.engine().prefs().setString("loadChar", std::string(character));
        runner.engine().prefs().setString("firstTime", "yes");
        runner.registerScene("All", [this](Scene& s) { built = scenes::buildEditorScene(s); });
        runner.load("All");
        runner.step();
    }
    AnimationController& anim() { return *built.animationController->getComponent<AnimationController>(); }
    CharacterVariables& rig() { return *anim().variables; }
};

bool finite(vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool finite(quat q) {
    return std::isfinite(q.w) && finite(vec3(q.x, q.y, q.z));
}

// Breadth-first walk, root included. The vector is both result and queue: size() is read again on
// each pass, so children appended here are visited later. It is indexed because push_back may
// reallocate and would invalidate iterators.
std::vector<Transform*> everyTransform(Transform& root) {
    std::vector<Transform*> out{&root};
    for (size_t i = 0; i < out.size(); ++i)
        for (int c = 0; c < out[i]->childCount(); ++c) out.push_back(out[i]->child(c));
    return out;
}

// Keys on three frames: the rest pose, a reach far past every limb, and a crouch with the head
// turned, the hands scaled and the face pulled.
void keyAWideMotion(Editor& e) {
    AnimationController& a = e.anim();
    CharacterVariables& v = e.rig();
    const std::array<int, 3> frames{1, 150, 400};
    for (int k = 0; k < 3; ++k) {
        // The write calls below take only a channel, so the slider has to be on the target frame
        // before them.
        e.built.ui.timeSlider->setValue(float(frames[size_t(k)]));
        // One factor scales every offset: 0 keys the rest pose, 1 the full reach, and -0.6 the
        // opposite direction at 60 percent.
        float s = k == 0 ? 0.0f : k == 1 ? 1.0f : -0.6f;
        for (int i = 0; i < kLocChannels; ++i) {
            Object* c = v.IKControllersBody[size_t(i)];
            vec3 p = c->transform().localPosition();
            float side = (i % 2) ? 1.0f : -1.0f;
            // Even channels go to negative x, odd ones to positive. For i = 4 and s = 1 the offset
            // is (-1.5, 0.9, 0.9); for s = -0.6 it is (0.9, -0.54, -0.54).
            c->transform().setLocalPosition(p + s * vec3(side * 1.5f, 1.2f - 0.3f * float(i % 3), 0.9f));
            a.writeKeyframeLoc(i);
            // Put back after keying, so the next frame's offset starts from the same place instead
            // of adding up.
            c->transform().setLocalPosition(p);
        }
        for (int i = 0; i < kRotChannels; ++i) {
            Transform& t = v.RotationBones[size_t(i)]->transform();
            quat rest = t.localRotation();
            // The angle argument is 0, 170 and -102 over the three frames. The axis leans further
            // towards y as i grows, so the bones don't all turn alike. Multiplying on the left
            // applies the turn after the rest rotation, in the parent's space.
            t.setLocalRotation(fw::angleAxis(170 * s, glm::normalize(vec3(1, 0.5f + float(i), -0.3f))) *
                               rest);
            a.writeKeyframeRot(i);
            t.setLocalRotation(rest);
        }
        for (int i = 0; i < kScaleChannels; ++i) {
            Transform& t = v.ScaleBones[size_t(i)]->transform();
            vec3 rest = t.localScale();
            // The factors are 1, 1.8 and 0.52: always positive, so no bone collapses to zero or is
            // mirrored.
            t.setLocalScale(rest * (1 + 0.8f * s));
            a.writeKeyframeScale(i);
            t.setLocalScale(rest);
        }
        for (int i = 0; i < kFace1Channels; ++i) {
            Transform& t = v.IKControllersFace1[size_t(i)]->transform();
            vec3 p = t.localPosition();
            quat r = t.localRotation();
            // Channels from kFace1FirstRotation on are keyed by rotation, the ones before it by
            // position. Both are restored below whichever was changed.
            if (i >= kFace1FirstRotation)
                t.setLocalRotation(fw::angleAxis(40 * s, {0, 1, 1}) * r);
            else
                t.setLocalPosition(p + s * vec3(0.03f, -0.04f, 0.02f));
            a.writeKeyframeFace1(i);
            t.setLocalPosition(p);
            t.setLocalRotation(r);
        }
        for (int i = 0; i < kFace2Channels; ++i) {
            Transform& t = v.IKControllersFace2[size_t(i)]->transform();
            vec3 p = t.localPosition();
            t.setLocalPosition(p + s * vec3(-0.02f, 0.05f, 0.01f));
            a.writeKeyframeFace2(i);
            t.setLocalPosition(p);
        }
    }
}

}  // namespace

TEST(SharedAnimation, ASavedAnimationPosesEveryOtherCharacterOnEveryFrame) {
    std::string dir;
    std::string file;
    {
        Editor maker("Tilbo");
        dir = maker.runner.dataDir();
        keyAWideMotion(maker);
        file = files::join(dir, "wide.vtm");
        ASSERT_TRUE(maker.anim().saveActualAnim(file));
        // The maker's data directory goes with it; the others read a copy.
        std::string text = *files::readAll(file);
        // The process id in the name keeps test processes running at the same time from sharing a
        // directory.
        dir = ::testing::TempDir() + "vantrel_shared_anim_" + std::to_string(::getpid());
        ASSERT_TRUE(files::makeDirectories(dir));
        file = files::join(dir, "wide.vtm");
        ASSERT_TRUE(files::writeAtomic(file, text));
    }
    std::string error;
    // Read once on its own first, because this call gives an error text while loadAnimation below
    // only yields a pass or fail.
    ASSERT_TRUE(readAnimationFile(file, &error)) << error;

    for (std::string_view name : chars::kCharacterNames) {
        if (name == "Tilbo") continue;
        SCOPED_TRACE(std::string(name));
        Editor e(name);
        ASSERT_TRUE(e.anim().loadAnimation(file));
        CharacterVariables& v = e.rig();
        // Confirms that the requested character was opened; otherwise the loop could test the same
        // one repeatedly and still pass.
        ASSERT_EQ(v.CharacterName, name);
        auto* body = e.runner.scene()->find(name)->getComponentInChildren<SkinnedMeshRenderer>();
        ASSERT_NE(body, nullptr);
        int bad = 0;
        // Stops after the first bad frame, so one broken pose doesn't repeat its failure for the
        // rest of the timeline.
        for (int frame = 1; frame <= int(kTimelineFrames) && bad == 0; ++frame) {
            e.built.ui.timeSlider->setValue(float(frame));
            e.anim().jumpToKeyframeForRendering(0);
            e.runner.step();
            for (Transform* t : everyTransform(e.runner.scene()->find(name)->transform()))
                if (!finite(t->position()) || !finite(t->rotation())) {
                    ADD_FAILURE() << t->object().name() << " not finite at frame " << frame;
                    ++bad;
                    break;
                }
            // Multiples of 50 include the keyed frames 150 and 400. Each matrix is tested column
            // by column, three elements through finite() and the fourth separately, and every bad
            // column counts as a failure.
            if (frame % 50 == 0 || frame == 150 || frame == 400)
                for (const mat4& m : body->skinMatrices())
                    for (int c = 0; c < 4; ++c)
                        if (!finite(vec3(m[c])) || !std::isfinite(m[c][3])) {
                            ADD_FAILURE() << "skin matrix not finite at frame " << frame;
                            ++bad;
                        }
        }
        // The far key really moved the character: the right hand bone left its rest place.
        e.built.ui.timeSlider->setValue(150);
        e.anim().jumpToKeyframeForRendering(0);
        e.runner.step();
        Object* hand = e.runner.scene()->find("hand.R");
        ASSERT_NE(hand, nullptr);
        // Kept by value, since the same bone is posed again at frame 1 before the two positions
        // are compared. A file that loaded but moved nothing would pass the finite checks above
        // and fail only here.
        vec3 posed = hand->transform().position();
        e.built.ui.timeSlider->setValue(1);
        e.anim().jumpToKeyframeForRendering(0);
        e.runner.step();
        EXPECT_GT(glm::length(posed - hand->transform().position()), 0.1f);
    }
    files::remove(file);
}
