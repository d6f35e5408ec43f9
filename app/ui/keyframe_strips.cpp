// The keyframe strips: one row per channel, redrawn when its key count changed since the last
// drawing.
#include "app/animation/animation_controller.h"
#include "app/ui/ui_handler.h"

namespace vantrel {

namespace {

// Row k of the location strip shows this location channel.
constexpr int kLocationRows[kLocChannels] = {7, 5, 6, 1, 2, 0, 8, 9, 3, 4};

}  // namespace

void UIHandler::updateKeyframes() {
    auto* anim = animationController ? animationController->getComponent<AnimationController>() : nullptr;
    lastRedrawnRows.clear();
    if (!anim) return;
    // The curve each row shows, per sub-panel (location, rotation, scale, camera, face 1, face 2).
    std::vector<std::vector<const fw::AnimationCurve*>> rows(6);
    for (int k = 0; k < kLocChannels; ++k) rows[0].push_back(anim->animationCurves_loc_x[kLocationRows[k]]);
    for (int k = 0; k < kRotChannels; ++k) rows[1].push_back(anim->animationCurves_rot_w[k]);
    for (int k = 0; k < kScaleChannels; ++k) rows[2].push_back(anim->animationCurves_scale_x[k]);
    rows[3] = {anim->camCurves_loc_x[0], anim->camCurves_rot_w[0], anim->camCurves_focal[0]};
    for (int k = 0; k < kFace1Channels; ++k) rows[4].push_back(anim->faceCurves_1_x[k]);
    for (int k = 0; k < kFace2Channels; ++k) rows[5].push_back(anim->faceCurves_2_x[k]);
    std::vector<fw::AnimationCurve>* snapshots[6] = {&oldCurves_loc, &oldCurves_rot,    &oldCurves_scale,
                                                     &oldCurves_cam, &oldCurves_face_1, &oldCurves_face_2};
    for (int p = 0; p < 6; ++p) {
        auto& snap = *snapshots[p];
        snap.resize(rows[p].size());
        for (size_t k = 0; k < rows[p].size(); ++k) {
            const fw::AnimationCurve* cur = rows[p][k];
            int count = cur ? cur->length() : 0;
            if (count != snap[k].length()) lastRedrawnRows.emplace_back(p, static_cast<int>(k));
            snap[k] = cur ? *cur : fw::AnimationCurve();
        }
    }
}

}  // namespace vantrel
