// The keyframe strips: one row per channel, a mark at every key, six sub-panels paged with the
// arrows. A row is redrawn when its keys moved since it was last drawn; the panel's delete
// toggle lets the rows take touches that remove the key under them (keyframe_rows.cpp).
#include <algorithm>
#include <cmath>

#include "app/animation/animation_controller.h"
#include "app/cameras/orbit_follow_cam.h"
#include "app/ui/keyframe_rows.h"
#include "app/ui/ui_handler.h"
#include "framework/core/log.h"
#include "framework/gui/activity_indicator.h"
#include "framework/gui/controls.h"
#include "framework/gui/graphic.h"
#include "framework/render/texture.h"

namespace vantrel {

namespace {

constexpr int kSubPanels = 6;
constexpr int kColumns = 600;

// Row k of the location strip shows this location channel.
constexpr int kLocationRows[kLocChannels] = {7, 5, 6, 1, 2, 0, 8, 9, 3, 4};

// The column a key is drawn at: frame round(time x 60) (ties to even) sits one texel left of
// its frame number, and the strip's clamped addressing puts frames before 1 on the first
// column and frames after 600 on the last. The frame is clamped while still a float, so a time
// far outside the timeline (from a file) cannot overflow the integer.
int columnOf(float time) {
    float frame = time * 60.0f;
    if (!(frame >= 0.0f)) return 0;  // negative, or not a number
    frame = std::min(frame, static_cast<float>(kColumns + 1));
    return std::clamp(static_cast<int>(std::nearbyint(frame)) - 1, 0, kColumns - 1);
}

// The row must be drawn again: its curve has another key count than the snapshot, or one of
// its keys now sits on another column.
bool needsRedraw(const fw::AnimationCurve* current, const fw::AnimationCurve& snapshot) {
    int count = current ? current->length() : 0;
    if (count != snapshot.length()) return true;
    for (int i = 0; i < count; ++i)
        if (columnOf((*current)[i].time) != columnOf(snapshot[i].time)) return true;
    return false;
}

bool atScale(const fw::Object* o, float v) {
    return o && o->transform().localScale() == fw::vec3(v);
}

fw::ScrollRect* scrollOf(fw::Object* subPanel) {
    return subPanel ? subPanel->getComponentInChildren<fw::ScrollRect>(true) : nullptr;
}

fw::Object* objectOf(fw::Button* b) {
    return b ? &b->object() : nullptr;
}

}  // namespace

void UIHandler::gatherKeyframePanels() {
    panels = {keyframesPanelLoc, keyframesPanelRot,    keyframesPanelScale,
              keyframesPanelCam, keyframesPanelFace_1, keyframesPanelFace_2};
    oldCurves_loc.assign(kLocChannels, {});
    oldCurves_rot.assign(kRotChannels, {});
    oldCurves_scale.assign(kScaleChannels, {});
    oldCurves_cam.assign(3, {});
    oldCurves_face_1.assign(kFace1Channels, {});
    oldCurves_face_2.assign(kFace2Channels, {});
}

void UIHandler::updateKeyframes() {
    auto* anim = animationController ? animationController->getComponent<AnimationController>() : nullptr;
    lastRedrawnRows.clear();
    if (!anim) return;
    // Textures are shared by reference: the strips of earlier redraws that no row shows any more
    // were released when their rows took new ones, so there is nothing left to unload or collect.

    // The curve each row shows, per sub-panel (location, rotation, scale, camera, face 1, face 2).
    std::vector<std::vector<const fw::AnimationCurve*>> rows(kSubPanels);
    for (int k = 0; k < kLocChannels; ++k) rows[0].push_back(anim->animationCurves_loc_x[kLocationRows[k]]);
    for (int k = 0; k < kRotChannels; ++k) rows[1].push_back(anim->animationCurves_rot_w[k]);
    for (int k = 0; k < kScaleChannels; ++k) rows[2].push_back(anim->animationCurves_scale_x[k]);
    rows[3] = {anim->camCurves_loc_x[0], anim->camCurves_rot_w[0], anim->camCurves_focal[0]};
    for (int k = 0; k < kFace1Channels; ++k) rows[4].push_back(anim->faceCurves_1_x[k]);
    for (int k = 0; k < kFace2Channels; ++k) rows[5].push_back(anim->faceCurves_2_x[k]);
    std::vector<fw::AnimationCurve>* snapshots[kSubPanels] = {&oldCurves_loc,    &oldCurves_rot,
                                                              &oldCurves_scale,  &oldCurves_cam,
                                                              &oldCurves_face_1, &oldCurves_face_2};
    std::vector<fw::RawImage*>* images[kSubPanels] = {&keyframeImages_loc,    &keyframeImages_rot,
                                                      &keyframeImages_scale,  &keyframeImages_cam,
                                                      &keyframeImages_face_1, &keyframeImages_face_2};
    for (int p = 0; p < kSubPanels; ++p) {
        auto& snap = *snapshots[p];
        snap.resize(rows[p].size());
        for (size_t k = 0; k < rows[p].size(); ++k) {
            const fw::AnimationCurve* cur = rows[p][k];
            bool redraw = needsRedraw(cur, snap[k]);
            snap[k] = cur ? *cur : fw::AnimationCurve();
            if (!redraw) continue;
            lastRedrawnRows.emplace_back(p, static_cast<int>(k));
            fw::RawImage* row = k < images[p]->size() ? (*images[p])[k] : nullptr;
            if (!row) continue;
            // A fresh texture per redraw; the old one goes when nothing shows it any more.
            auto tex = std::make_shared<fw::Texture2D>(kColumns, 1);
            tex->filterMode = fw::FilterMode::Point;
            tex->wrapMode = fw::WrapMode::Clamp;
            resetColorArray.assign(kColumns, resetColor);
            tex->setPixels(resetColorArray);
            fw::vec4 mark = k < keyframeColors.size() ? keyframeColors[k] : fw::vec4(1);
            if (cur)
                for (const fw::Keyframe& key : cur->keys()) tex->setPixel(columnOf(key.time), 0, mark);
            tex->apply();
            row->texture = std::move(tex);
        }
    }
}

void UIHandler::openKeyframes() {
    if (!keyframesPanel) return;
    const std::vector<fw::Object*> travelling = {keyframesPanel,     keyframesButton,     objectOf(plusOne),
                                                 objectOf(plusTen),  objectOf(minusOne),  objectOf(minusTen),
                                                 keyframePanel_Left, keyframePanel_Right, keyframePanel_Text};
    if (atScale(keyframesPanel, 0)) {
        playSound(1);
        keyframePanelOpened = true;
        startRoutine(Load());
        updateKeyframes();
        if (OrbitFollowCam* o = orbitOf(cameraRig)) o->setAllowed(false, false);
        const fw::Text* label =
            keyframePanel_Text ? keyframePanel_Text->getComponentInChildren<fw::Text>(true) : nullptr;
        if (label) {
            fw::Object* byName[kSubPanels] = {keyframesPanelLoc, keyframesPanelRot,    keyframesPanelScale,
                                              keyframesPanelCam, keyframesPanelFace_1, keyframesPanelFace_2};
            for (int i = 0; i < kSubPanels && i < static_cast<int>(panels_names.size()); ++i)
                if (label->text == panels_names[i] && byName[i]) byName[i]->setActive(true);
        }
        TransitionBegin(travelling);
        joystickLock();
        if (moreOpened) More();
        lockFor(Locker::Keyframes);
        fw::activityIndicator().stop();
        facePanelCheck();
        invoke("setScrollPos", 0.3f);
        return;
    }
    if (atScale(keyframesPanel, 1)) {
        playSound(2);
        keyframePanelOpened = false;
        facePanelCheck();
        TransitionBegin(travelling);
        restoreInput(Locker::Keyframes);
        unlockFor(Locker::Keyframes);
        float* stored[kSubPanels] = {&scrollPosition_Loc, &scrollPosition_Rot,    &scrollPosition_Scale,
                                     &scrollPosition_Cam, &scrollPosition_Face_1, &scrollPosition_Face_2};
        fw::Object* subPanels[kSubPanels] = {keyframesPanelLoc, keyframesPanelRot,    keyframesPanelScale,
                                             keyframesPanelCam, keyframesPanelFace_1, keyframesPanelFace_2};
        for (int i = 0; i < kSubPanels; ++i)
            if (fw::ScrollRect* s = scrollOf(subPanels[i])) *stored[i] = s->horizontalNormalizedPosition();
    }
}

void UIHandler::setScrollPos() {
    const std::pair<fw::Object*, float> restore[kSubPanels] = {
        {keyframesPanelLoc, scrollPosition_Loc},       {keyframesPanelRot, scrollPosition_Rot},
        {keyframesPanelScale, scrollPosition_Scale},   {keyframesPanelCam, scrollPosition_Cam},
        {keyframesPanelFace_1, scrollPosition_Face_1}, {keyframesPanelFace_2, scrollPosition_Face_2}};
    for (auto [panel, position] : restore)
        if (fw::ScrollRect* s = scrollOf(panel)) s->setHorizontalNormalizedPosition(position);
}

void UIHandler::switchKeyframePanel(int leftRight) {
    playSound(3);
    if (panels.size() != kSubPanels) gatherKeyframePanels();
    panelSwitcher = ((panelSwitcher + leftRight) % kSubPanels + kSubPanels) % kSubPanels;
    for (fw::Object* p : panels)
        if (p) p->setActive(false);
    if (fw::Text* label =
            keyframePanel_Text ? keyframePanel_Text->getComponentInChildren<fw::Text>(true) : nullptr)
        if (panelSwitcher < static_cast<int>(panels_names.size())) label->text = panels_names[panelSwitcher];
    if (fw::Object* shown = panels[panelSwitcher]) {
        shown->setActive(true);
        fw::logInfo(shown->name() + " activated!");
    }
}

void UIHandler::touchToDelete() {
    playSound(3);
    const bool on = touchDeleteButton && touchDeleteButton->isOn();
    for (fw::Object* p : {keyframesPanelLoc, keyframesPanelRot, keyframesPanelScale, keyframesPanelCam,
                          keyframesPanelFace_1, keyframesPanelFace_2})
        if (fw::ScrollRect* s = scrollOf(p)) s->horizontal = !on;
    for (const auto* rows : {&keyframeImages_loc, &keyframeImages_rot, &keyframeImages_scale,
                             &keyframeImages_cam, &keyframeImages_face_1, &keyframeImages_face_2})
        for (fw::RawImage* row : *rows)
            if (auto* click = row ? row->object().getComponent<Click_Keyframe>() : nullptr)
                click->setEnabled(on);
}

void UIHandler::bindKeyframeControls() {
    bindMethod("setScrollPos", [this] { setScrollPos(); });
    if (auto* keys = keyframesButtonControl()) keys->onClick.addListener([this] { openKeyframes(); });
    for (auto [arrow, step] : {std::pair{keyframePanel_Left, -1}, std::pair{keyframePanel_Right, 1}})
        if (auto* b = arrow ? arrow->getComponent<fw::Button>() : nullptr)
            b->onClick.addListener([this, step = step] { switchKeyframePanel(step); });
    if (touchDeleteButton) touchDeleteButton->onValueChanged.addListener([this](bool) { touchToDelete(); });
    // Each clear button clears the channel its row shows, by the sub-panel's group.
    fw::Object* subPanels[kSubPanels] = {keyframesPanelLoc, keyframesPanelRot,    keyframesPanelScale,
                                         keyframesPanelCam, keyframesPanelFace_1, keyframesPanelFace_2};
    const std::vector<fw::RawImage*>* rows[kSubPanels] = {&keyframeImages_loc,    &keyframeImages_rot,
                                                          &keyframeImages_scale,  &keyframeImages_cam,
                                                          &keyframeImages_face_1, &keyframeImages_face_2};
    for (int p = 0; p < kSubPanels; ++p) {
        auto* layout = subPanels[p] ? subPanels[p]->getComponent<ChangeRectDimensions>() : nullptr;
        if (!layout) continue;
        for (size_t k = 0; k < layout->keyframePanelClearButtons.size() && k < rows[p]->size(); ++k) {
            fw::RectTransform* rt = layout->keyframePanelClearButtons[k];
            auto* button = rt ? rt->object().getComponent<fw::Button>() : nullptr;
            auto* click = (*rows[p])[k] ? (*rows[p])[k]->object().getComponent<Click_Keyframe>() : nullptr;
            if (!button || !click) continue;
            const int channel = click->number;
            button->onClick.addListener([this, p, channel] {
                auto* a =
                    animationController ? animationController->getComponent<AnimationController>() : nullptr;
                if (!a) return;
                if (p == 3)
                    a->clearCurveCam(channel);
                else if (p >= 4)
                    a->clearCurveFace(channel);
                else
                    a->clearCurve(channel);
            });
        }
    }
}

}  // namespace vantrel
