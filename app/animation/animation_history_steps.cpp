// Undo and redo on the controller: the history's steps applied to the curves, then the clips,
// the pose, the strips and the title brought in line with them.
#include "app/animation/animation_controller.h"
#include "app/ui/ui_handler.h"

namespace vantrel {

AnimationHistory::CurvesOf AnimationController::curvesOf() {
    return [this](ChannelId id) { return channelCurves(id.group, id.channel); };
}

void AnimationController::touchChannel(ChannelGroup group, int channel) {
    history_.touch({group, channel}, channelCurves(group, channel));
}

void AnimationController::commitStep() {
    if (!history_.held()) history_.commit(curvesOf());
}

void AnimationController::undo() {
    restoreStep(history_.undo(curvesOf()));
}

void AnimationController::redo() {
    restoreStep(history_.redo(curvesOf()));
}

void AnimationController::restoreStep(const std::vector<ChannelId>& changed) {
    if (changed.empty()) return;
    for (const ChannelId& id : changed) bindChannel(id.group, id.channel);
    bool allowed = allowChangeTime;
    allowChangeTime = true;
    changeAnimationTime();
    allowChangeTime = allowed;
    changeSceneToEdited();
    if (::vantrel::UIHandler* u = ui()) u->updateKeyframes();
}

}  // namespace vantrel
