// Playback: all clips played by the objects' players in real time from the current frame, with
// the voice track started `audioDelay` seconds before them and a loop at the timeline's end.
#include <cmath>

#include "app/animation/animation_controller.h"
#include "app/ui/ui_handler.h"
#include "framework/audio/audio_source.h"
#include "framework/core/log.h"
#include "framework/gui/controls.h"
#include "framework/gui/graphic.h"
#include "framework/render/camera.h"
#include "framework/scene/engine.h"

namespace vantrel {

namespace {

// The mode decides the start time and whether speed and frame rate are set. kStart begins at
// timelineTime(), the other two at zero. kLoopRestart leaves speed and frame rate as the kStart
// before it set them.
enum StartMode { kLoopRestart = 1, kStart = 2, kPlayOnce = 3 };

// Layers keep the groups that share a player (the recording camera's three clips) playing
// together; the scale clips stay on the player's default layer.
int layerOf(ChannelGroup g) {
    // The recording camera's location, rotation and focal clips get layers 1, 2 and 3. The -1 for
    // scale is a marker for startClips, which then leaves the state's layer alone.
    switch (g) {
        case ChannelGroup::Rotation:
        case ChannelGroup::CamRotation:
            return 2;
        case ChannelGroup::CamFocal:
            return 3;
        case ChannelGroup::Scale:
            return -1;
        default:
            return 1;
    }
}

}  // namespace

void AnimationController::startClips(int mode) {
    float t = mode == kStart ? timelineTime() : 0.0f;
    // Starts one channel. Without an object, player, clip or state it does nothing, so a partly
    // filled character still plays its remaining channels.
    auto startOne = [&](ChannelGroup g, int i) {
        fw::Object* o = channelObject(g, i);
        fw::AnimationClip* clip = channelClip(g, i);
        auto* player = o ? o->getComponent<fw::Animation>() : nullptr;
        fw::AnimationState* s = player && clip ? player->state(clip->name()) : nullptr;
        if (!s) return;
        if (mode != kLoopRestart) {
            s->speed = 1.0f;
            clip->setFrameRate(60.0f);
        }
        s->weight = 1.0f;
        if (int layer = layerOf(g); layer >= 0) s->layer = layer;
        s->time = t;
        player->play(clip->name());
    };
    // Takes the smaller of the layout's channel count and the list's length, and 0 without a
    // character: a list of 4 where the layout has 10 starts 4 channels.
    auto count = [&](const std::vector<fw::Object*>* v, int fixed) {
        return v ? std::min(fixed, static_cast<int>(v->size())) : 0;
    };
    const CharacterVariables* cv = variables;
    for (int i = 0; i < count(cv ? &cv->IKControllersBody : nullptr, kLocChannels); ++i)
        startOne(ChannelGroup::Location, i);
    for (int i = 0; i < count(cv ? &cv->RotationBones : nullptr, kRotChannels); ++i)
        startOne(ChannelGroup::Rotation, i);
    for (int i = 0; i < count(cv ? &cv->ScaleBones : nullptr, kScaleChannels); ++i)
        startOne(ChannelGroup::Scale, i);
    startOne(ChannelGroup::CamLocation, 0);
    startOne(ChannelGroup::CamRotation, 0);
    startOne(ChannelGroup::CamFocal, 0);
    for (int i = 0; i < count(cv ? &cv->IKControllersFace1 : nullptr, kFace1Channels); ++i)
        startOne(ChannelGroup::Face1, i);
    for (int i = 0; i < count(cv ? &cv->IKControllersFace2 : nullptr, kFace2Channels); ++i)
        startOne(ChannelGroup::Face2, i);
    watchThroughRecordCamera();
}

// Acts only with the toggle on. It is the reverse of viewHandBack: the free rig goes off and the
// recording camera, with its first child, comes on.
void AnimationController::watchThroughRecordCamera() {
    if (!recordCamButton || !recordCamButton->isOn()) return;
    if (freeMoveRig) freeMoveRig->setActive(false);
    if (recordCamera) {
        recordCamera->setActive(true);
        if (recordCamera->transform().childCount() > 0)
            recordCamera->transform().child(0)->object().setActive(true);
    }
}

void AnimationController::PlayAnim() {
    playSound(3);
    ::vantrel::UIHandler* u = ui();
    if (starting_) {
        // The clips are about to start: a second press must not start them twice.
        fw::logInfo("play pressed while starting; ignored");
        return;
    }
    // isPlayed is true while playback is stopped, and it turns false in playAnimDelayed_2, not
    // here. It therefore stays true through the audioDelay wait, and starting_ has to catch a
    // press in that gap.
    if (isPlayed) {
        if (u) u->hideforPlay();
        invoke("playAnimDelayed_2", audioDelay);
        starting_ = true;
        // The voice starts at once and the clips audioDelay later, both from the timeline's time,
        // so the voice has the same lead when playback begins in the middle.
        if (fw::AudioSource* v = voiceTrack(); v && v->clip()) {
            v->setTime(timelineTime());
            v->play();
        }
        return;
    }
    // Stop.
    fw::Camera* recordLens = recordCamera ? recordCamera->getComponent<fw::Camera>() : nullptr;
    // Half of this height becomes the free camera's orthographic size, as in changeAnimationTime.
    // Without a lens 60 degrees is assumed.
    frustumHeight = fw::frustumHeightAt(recordLens ? recordLens->fieldOfView : 60.0f, 1.0f);
    if (freeMoveRig && freeMoveRig->transform().childCount() > 0) {
        fw::Transform* first = freeMoveRig->transform().child(0);
        if (first->childCount() > 0)
            if (auto* c = first->child(0)->object().getComponent<fw::Camera>())
                c->orthographicSize = frustumHeight * 0.5f;
    }
    // A loop restart still pending would start the clips again after the stop.
    cancelInvoke("playAnimDelayed");
    auto stopAll = [](const std::vector<fw::Object*>& objects) {
        for (fw::Object* o : objects)
            if (auto* a = o ? o->getComponent<fw::Animation>() : nullptr) a->stop();
    };
    if (variables) {
        stopAll(variables->IKControllersBody);
        stopAll(variables->RotationBones);
        stopAll(variables->ScaleBones);
    }
    stopAll({recordCamera});
    if (variables) {
        stopAll(variables->IKControllersFace1);
        stopAll(variables->IKControllersFace2);
    }
    if (fw::AudioSource* v = voiceTrack(); v && v->clip()) v->stop();
    // Runs after the players have stopped, so the free rig takes over the recording camera's pose
    // where it came to rest.
    if (recordCamButton && recordCamButton->isOn()) viewHandBack();
    if (u) u->posedFromCurves();  // the stopped players leave the last played pose
    if (u) u->showforPlay();
    if (slider) slider->setInteractable(true);
    showTimeInfo = false;
    allowLoop = true;
    isPlayed = true;
    playTransition(TimeInfoPanel);
    if (playPauseImage) {
        playPauseImage->transform().setLocalPosition(fw::vec3(1.36f, 0, 0));
        playPauseImage->texture = playImage;
    }
}

void AnimationController::playAnimDelayed_2() {
    // From here a press of PlayAnim means stop: starting_ is clear and isPlayed turns false below.
    starting_ = false;
    startClips(kStart);
    if (slider) slider->setInteractable(false);
    showTimeInfo = true;
    allowLoop = true;
    float frame = slider ? slider->value() : 1.0f;
    // Moves the start back by the frames already passed. With the clock at 50 s and the slider at
    // 120 this gives 48, and update then reads (50 - 48) x 60 = 120.
    timeStartedAnimation = engine().clock().time + frame / -60.0;
    isPlayed = false;
    playTransition(TimeInfoPanel);
    if (playPauseImage) {
        playPauseImage->transform().setLocalPosition(fw::vec3(0));
        playPauseImage->texture = pauseImage;
    }
}

void AnimationController::lateUpdate() {
    commitStep();
    // The players have just written this frame's pose.
    if (!isPlayed)
        if (::vantrel::UIHandler* u = ui()) u->posedFromCurves();
}

// Runs audioDelay after update has seen the end. The clips restart at 0, so the clock's zero is
// now, with no offset for the slider.
void AnimationController::playAnimDelayed() {
    timeStartedAnimation = engine().clock().time;
    startClips(kLoopRestart);
    showTimeInfo = true;
}

void AnimationController::SaveAsVideo() {
    invoke("playAnimDelayed_3", audioDelay);
    if (fw::AudioSource* v = voiceTrack(); v && v->clip()) {
        v->setTime(0.0f);
        v->play();
    }
}

void AnimationController::playAnimDelayed_3() {
    startClips(kPlayOnce);
    // The slider is set before it is read below, so the clock offset comes from frame 1 (1/60 s)
    // and not from where the slider stood.
    if (slider) slider->setValue(1.0f);
    // With this off, update does not start a loop at the last frame.
    allowLoop = false;
    showTimeInfo = true;
    float frame = slider ? slider->value() : 1.0f;
    timeStartedAnimation = engine().clock().time - frame / 60.0;
}

}  // namespace vantrel
