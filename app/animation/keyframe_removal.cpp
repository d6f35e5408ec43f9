// Removing one key from a strip and clearing a channel down to its first key.
#include <cmath>

#include "app/animation/animation_controller.h"
#include "app/ui/ui_handler.h"
#include "framework/core/log.h"
#include "framework/gui/dialogs.h"

namespace vantrel {

namespace {

// The frame a key time sits on: time x 60 to the nearest integer, ties to even.
int frameOf(float time) {
    // Key times are rounded to milliseconds, so the product is rarely whole: 0.017 gives 1.02 and
    // frame 1, 2.083 gives 124.98 and frame 125. Truncating would put the second key on frame 124.
    return static_cast<int>(std::nearbyint(time * 60.0f));
}

}  // namespace

// Finds the key in one reference curve and removes that index from every component curve of the
// channel. This relies on the component curves holding their keys at the same times, as the file
// reader also demands.
void AnimationController::removeAtPosition(ChannelGroup group, int channel, int pos) {
    if (channel < 0 || channel >= channelsIn(group)) return;
    auto curves = channelCurves(group, channel);
    const fw::AnimationCurve* ref =
        curves[static_cast<size_t>(referenceIndex(group, channel, CurveUse::Remove))];
    if (!ref) return;
    int index = -1;
    for (int k = 0; k < ref->length(); ++k) {
        // Positions count from 0 and frames from 1, so position 0 stands for frame 1, the key at
        // 0.017 s.
        if (frameOf((*ref)[k].time) == pos + 1) {
            index = k;
            break;
        }
    }
    if (index < 0) return;  // no key at this position: nothing changes
    fw::logf(fw::LogLevel::Info, "removing the key at %g s", static_cast<double>((*ref)[index].time));
    // Like a write, a removal is unsaved work: Reset and Character Menu must ask first.
    changeSceneToEdited();
    // The history must copy the keys before the first removeKey, or commit() would find no
    // difference and the removal could not be undone.
    touchChannel(group, channel);
    for (fw::AnimationCurve* c : curves)
        if (c) c->removeKey(index);
    // The neighbours of the removed key still have tangents shaped by it, so the camera's movement
    // curves are smoothed again before they are bound.
    if (group == ChannelGroup::CamLocation || group == ChannelGroup::CamRotation) smoothChannel(group, 0);
    bindChannel(group, channel);
    if (auto* u = ui()) u->updateKeyframes();
}

// The channel number does not say which group is meant; the panel that is showing decides. The
// tests are independent, so each active panel's group is handled.
void AnimationController::removeKeyframe(int channel, int pos) {
    if (fw::activeInHierarchy(keyframesPanelLoc)) removeAtPosition(ChannelGroup::Location, channel, pos);
    if (fw::activeInHierarchy(keyframesPanelRot)) removeAtPosition(ChannelGroup::Rotation, channel, pos);
    if (fw::activeInHierarchy(keyframesPanelScale)) removeAtPosition(ChannelGroup::Scale, channel, pos);
}

void AnimationController::removeKeyframeFace(int channel, int pos) {
    if (fw::activeInHierarchy(keyframesPanelFace1)) removeAtPosition(ChannelGroup::Face1, channel, pos);
    if (fw::activeInHierarchy(keyframesPanelFace2)) removeAtPosition(ChannelGroup::Face2, channel, pos);
}

// Here the number selects the group, 0 location, 1 rotation and 2 focal, and the channel within it
// is always 0.
void AnimationController::removeKeyframeCam(int camChannel, int pos) {
    static constexpr ChannelGroup cam[] = {ChannelGroup::CamLocation, ChannelGroup::CamRotation,
                                           ChannelGroup::CamFocal};
    if (camChannel < 0 || camChannel > 2) return;
    removeAtPosition(cam[camChannel], 0, pos);
}

// Only asks; the keys change when "Yes" runs clearChannel(). Group and channel are captured by
// value so the answer applies to the strip that was asked about.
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
    if (curves.empty()) return;
    touchChannel(group, channel);
    const fw::AnimationCurve* ref =
        curves[static_cast<size_t>(referenceIndex(group, channel, CurveUse::Clear))];
    // Index 1 is removed again and again because later keys move down: a channel with four keys
    // takes three passes and keeps its first. The reference curve's length ends the loop, and a
    // null reference skips it.
    while (ref && ref->length() > 1)
        for (fw::AnimationCurve* c : curves)
            if (c) c->removeKey(1);
    bindChannel(group, channel);
    fw::logInfo("channel cleared");
    if (auto* u = ui()) u->updateKeyframes();
}

void AnimationController::clearCurve(int channel) {
    playSound(3);
    // Unlike a removal, this checks the channel range here, since the display name is looked up
    // before the dialog opens and clearChannel() does no range check of its own.
    for (auto [panel, group] : {std::pair{keyframesPanelLoc, ChannelGroup::Location},
                                {keyframesPanelRot, ChannelGroup::Rotation},
                                {keyframesPanelScale, ChannelGroup::Scale}})
        if (fw::activeInHierarchy(panel) && channel >= 0 && channel < channelsIn(group))
            askClear(group, channel, std::string(channelDisplayName(group, channel)));
}

void AnimationController::clearCurveFace(int channel) {
    playSound(3);
    for (auto [panel, group] :
         {std::pair{keyframesPanelFace1, ChannelGroup::Face1}, {keyframesPanelFace2, ChannelGroup::Face2}})
        if (fw::activeInHierarchy(panel) && channel >= 0 && channel < channelsIn(group))
            askClear(group, channel, std::string(channelDisplayName(group, channel)));
}

void AnimationController::clearCurveCam(int camChannel) {
    playSound(3);
    static constexpr ChannelGroup cam[] = {ChannelGroup::CamLocation, ChannelGroup::CamRotation,
                                           ChannelGroup::CamFocal};
    // The range test guards both uses of the array in the call below.
    if (camChannel < 0 || camChannel > 2) return;
    askClear(cam[camChannel], 0, std::string(channelDisplayName(cam[camChannel], 0)));
}

}  // namespace vantrel
