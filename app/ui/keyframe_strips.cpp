// The keyframe strips: one row per channel, redrawn when its key count changed since the last
// drawing.
#include <algorithm>
#include <cmath>

#include "app/animation/animation_controller.h"
#include "app/ui/ui_handler.h"
#include "framework/gui/graphic.h"
#include "framework/render/texture.h"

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
    std::vector<fw::RawImage*>* images[6] = {&keyframeImages_loc,    &keyframeImages_rot,
                                             &keyframeImages_scale,  &keyframeImages_cam,
                                             &keyframeImages_face_1, &keyframeImages_face_2};
    for (int p = 0; p < 6; ++p) {
        auto& snap = *snapshots[p];
        snap.resize(rows[p].size());
        for (size_t k = 0; k < rows[p].size(); ++k) {
            const fw::AnimationCurve* cur = rows[p][k];
            int count = cur ? cur->length() : 0;
            bool redraw = count != snap[k].length();
            snap[k] = cur ? *cur : fw::AnimationCurve();
            if (!redraw) continue;
            lastRedrawnRows.emplace_back(p, static_cast<int>(k));
            fw::RawImage* row = k < images[p]->size() ? (*images[p])[k] : nullptr;
            if (!row) continue;
            // A fresh texture per redraw; the old one goes when nothing shows it any more.
            auto tex = std::make_shared<fw::Texture2D>(600, 1);
            tex->filterMode = fw::FilterMode::Point;
            tex->wrapMode = fw::WrapMode::Clamp;
            tex->fill(resetColor);
            fw::vec4 mark = k < keyframeColors.size() ? keyframeColors[k] : fw::vec4(1);
            if (cur)
                for (const fw::Keyframe& key : cur->keys()) {
                    // Frame f is drawn at column f - 1; frame 0 and earlier land on the first column.
                    int x = static_cast<int>(std::nearbyint(key.time * 60.0f)) - 1;
                    tex->setPixel(std::clamp(x, 0, 599), 0, mark);
                }
            tex->apply();
            row->texture = std::move(tex);
        }
    }
}

}  // namespace vantrel
