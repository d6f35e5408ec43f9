// Removing one key from a strip and clearing a channel down to its first key.
#include <cmath>

#include "app/animation/animation_controller.h"
#include "app/ui/ui_handler.h"
#include "framework/core/log.h"
#include "framework/gui/dialogs.h"

namespace vantrel {

namespace {

bool active(fw::Object* o) {
    return o && o->activeInHierarchy();
}

// The frame a key time sits on: time x 60 to the nearest integer, ties to even.
int frameOf(float time) {
    return static_cast<int>(std::nearbyint(time * 60.0f));
}

}  // namespace

void AnimationController::removeAtPosition(ChannelGroup group, int channel, int pos) {
    if (channel < 0 || channel >= channelsIn(group)) return;
    auto curves = channelCurves(group, channel);
    bool rotation =
        group == ChannelGroup::Rotation || (group == ChannelGroup::Face1 && channel >= kFace1FirstRotation);
    // Matching uses x (w for the camera rotation, the one curve for the focal channel).
    const fw::AnimationCurve* ref = curves[rotation ? 1 : 0];
    if (!ref) return;
    int index = -1;
    for (int k = 0; k < ref->length(); ++k) {
        if (frameOf((*ref)[k].time) == pos + 1) {
            index = k;
            break;
        }
    }
    if (index < 0) return;  // no key at this position: nothing changes
    fw::logf(fw::LogLevel::Info, "removing the key at %g s", static_cast<double>((*ref)[index].time));
    // Like a write, a removal is unsaved work: Reset and Character Menu must ask first.
    changeSceneToEdited();
    for (fw::AnimationCurve* c : curves)
        if (c) c->removeKey(index);
    if (group == ChannelGroup::CamLocation || group == ChannelGroup::CamRotation) smoothChannel(group, 0);
    bindChannel(group, channel);
    if (auto* u = ui()) u->updateKeyframes();
}

void AnimationController::removeKeyframe(int channel, int pos) {
    if (active(keyframesPanelLoc)) removeAtPosition(ChannelGroup::Location, channel, pos);
    if (active(keyframesPanelRot)) removeAtPosition(ChannelGroup::Rotation, channel, pos);
    if (active(keyframesPanelScale)) removeAtPosition(ChannelGroup::Scale, channel, pos);
}

void AnimationController::removeKeyframeFace(int channel, int pos) {
    if (active(keyframesPanelFace1)) removeAtPosition(ChannelGroup::Face1, channel, pos);
    if (active(keyframesPanelFace2)) removeAtPosition(ChannelGroup::Face2, channel, pos);
}

void AnimationController::removeKeyframeCam(int camChannel, int pos) {
    static constexpr ChannelGroup cam[] = {ChannelGroup::CamLocation, ChannelGroup::CamRotation,
                                           ChannelGroup::CamFocal};
    if (camChannel < 0 || camChannel > 2) return;
    removeAtPosition(cam[camChannel], 0, pos);
}

void AnimationController::askClear(ChannelGroup group, int channel, const std::string& name) {
    auto d = fw::dialogs().create("Clear " + name + " Keyframes", "Are you sure?");
    std::weak_ptr<bool> alive = alive_;
    d->addButton("No", [] {});
    d->addButton("Yes", [this, alive, group, channel] {
        if (auto a = alive.lock(); a && *a) clearChannel(group, channel);
    });
    d->setDismissListener([] {});
    d->show();
    popup = d;
}

void AnimationController::clearChannel(ChannelGroup group, int channel) {
    changeSceneToEdited();  // a confirmed clear is unsaved work, as a removal is
    auto curves = channelCurves(group, channel);
    // Counting uses w for body and camera rotations (first among their curves), x otherwise;
    // the jaw and eyes count on x and lose their w key first.
    bool face1Rot = group == ChannelGroup::Face1 && channel >= kFace1FirstRotation;
    const fw::AnimationCurve* ref = curves[face1Rot ? 1 : 0];
    while (ref && ref->length() > 1)
        for (fw::AnimationCurve* c : curves)
            if (c) c->removeKey(1);
    bindChannel(group, channel);
    fw::logInfo("channel cleared");
    if (auto* u = ui()) u->updateKeyframes();
}

void AnimationController::clearCurve(int channel) {
    playSound(3);
    if (active(keyframesPanelLoc) && channel >= 0 && channel < kLocChannels)
        askClear(ChannelGroup::Location, channel, names_loc[static_cast<size_t>(channel)]);
    if (active(keyframesPanelRot) && channel >= 0 && channel < kRotChannels)
        askClear(ChannelGroup::Rotation, channel, names_rot[static_cast<size_t>(channel)]);
    if (active(keyframesPanelScale) && channel >= 0 && channel < kScaleChannels)
        askClear(ChannelGroup::Scale, channel, names_scale[static_cast<size_t>(channel)]);
}

void AnimationController::clearCurveFace(int channel) {
    playSound(3);
    if (active(keyframesPanelFace1) && channel >= 0 && channel < kFace1Channels)
        askClear(ChannelGroup::Face1, channel, names_loc_1[static_cast<size_t>(channel)]);
    if (active(keyframesPanelFace2) && channel >= 0 && channel < kFace2Channels)
        askClear(ChannelGroup::Face2, channel, names_loc_2[static_cast<size_t>(channel)]);
}

void AnimationController::clearCurveCam(int camChannel) {
    playSound(3);
    switch (camChannel) {
        case 0:
            askClear(ChannelGroup::CamLocation, 0, "Location");
            break;
        case 1:
            askClear(ChannelGroup::CamRotation, 0, "Rotation");
            break;
        case 2:
            askClear(ChannelGroup::CamFocal, 0, "Zoom");
            break;
        default:
            break;
    }
}

}  // namespace vantrel
