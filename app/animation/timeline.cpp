// The timeline: posing the scene at the slider's frame, scrubbing, frame jumps, the time labels
// and the per-frame update that follows the clock during playback.
#include <charconv>
#include <cmath>

#include "app/animation/animation_controller.h"
#include "app/animation/animation_file.h"
#include "app/cameras/orbit_follow_cam.h"
#include "app/ui/ui_handler.h"
#include "framework/audio/audio_source.h"
#include "framework/core/log.h"
#include "framework/gui/controls.h"
#include "framework/gui/graphic.h"
#include "framework/render/camera.h"
#include "framework/render/post_processing.h"
#include "framework/scene/engine.h"

namespace vantrel {

// Writes at most two decimals, with a point in any locale: 1.5 gives "1.5" and 2 gives "2". The
// buffer has room for the largest float, which needs 43 characters with its sign.
std::string formatSeconds(float seconds) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(seconds), std::chars_format::fixed, 2);
    // Drop trailing zeros and a bare point; "-0" (a tiny negative) reads as "0".
    const char* end = r.ptr;
    while (end > buf && end[-1] == '0') --end;
    // The zero stripping stops at the point, so 10.00 becomes "10." and then "10", never "1".
    if (end > buf && end[-1] == '.') --end;
    std::string_view v(buf, static_cast<size_t>(end - buf));
    if (v == "-0" || v.empty()) v = "0";
    return std::string(v);
}

::vantrel::UIHandler* AnimationController::ui() const {
    // The member UIHandler hides the class of that name, hence the leading colons on the type. The
    // result is null without the object or its component, and callers test for that.
    return UIHandler ? UIHandler->getComponent<::vantrel::UIHandler>() : nullptr;
}

void AnimationController::playSound(int index) const {
    playUISound(Sounds, index);
}

fw::AudioSource* AnimationController::voiceTrack() const {
    return object().getComponent<fw::AudioSource>();
}

namespace {

bool recordCamOn(const fw::Toggle* t) {
    return t && t->isOn();
}

fw::Camera* cameraOf(fw::Object* o) {
    return o ? o->getComponent<fw::Camera>() : nullptr;
}

float recordFov(fw::Object* recordCamera) {
    auto* c = cameraOf(recordCamera);
    return c ? c->fieldOfView : 60.0f;
}

}  // namespace

void AnimationController::setTimeLabels() {
    float frame = slider ? slider->value() : 1.0f;
    if (TimeText) TimeText->text = formatFileNumber(frame);
    if (TimeText_2) {
        std::string label = formatSeconds(roundTime(frame / 60.0f));
        label.append(timeFormat_2);
        TimeText_2->text = std::move(label);
    }
}

void AnimationController::poseGroup(ChannelGroup group) {
    std::vector<fw::AnimationState*>* states = nullptr;
    // One channel is the default and holds for the three camera groups, whose cases leave count
    // alone.
    int count = 1;
    switch (group) {
        case ChannelGroup::Location:
            states = &animationStates_loc, count = kLocChannels;
            break;
        case ChannelGroup::Rotation:
            states = &animationStates_rot, count = kRotChannels;
            break;
        case ChannelGroup::Scale:
            states = &animationStates_scale, count = kScaleChannels;
            break;
        case ChannelGroup::CamLocation:
            states = &camStates_loc;
            break;
        case ChannelGroup::CamRotation:
            states = &camStates_rot;
            break;
        case ChannelGroup::CamFocal:
            states = &camStates_focal;
            break;
        case ChannelGroup::Face1:
            states = &faceStates_1, count = kFace1Channels;
            break;
        case ChannelGroup::Face2:
            states = &faceStates_2, count = kFace2Channels;
            break;
    }
    float t = timelineTime();
    for (int i = 0; i < count; ++i) {
        fw::Object* o = channelObject(group, i);
        fw::AnimationClip* clip = channelClip(group, i);
        auto* player = o ? o->getComponent<fw::Animation>() : nullptr;
        fw::AnimationState* s = player && clip ? player->state(clip->name()) : nullptr;
        (*states)[static_cast<size_t>(i)] = s;
        // The slot above is written even when no state was found, so no pointer from an earlier
        // pose stays behind.
        if (!s) continue;
        // Enabled only around its own sample, so a player holding several clips gets one each time.
        s->enabled = true;
        s->weight = 1.0f;
        s->time = t;
        player->sample();
        s->enabled = false;
    }
}

void AnimationController::changeAnimationTime() {
    // The flag is up from sliderDown to sliderUp and for the length of a jump. With it down, a
    // call changes neither pose nor labels.
    if (!allowChangeTime) return;
    setTimeLabels();
    for (ChannelGroup g : {ChannelGroup::Location, ChannelGroup::Rotation, ChannelGroup::Scale,
                           ChannelGroup::CamLocation, ChannelGroup::CamRotation, ChannelGroup::CamFocal})
        poseGroup(g);
    // Read after the camera groups are posed, because sampling the focal clip sets the recording
    // camera's field of view.
    frustumHeight = fw::frustumHeightAt(recordFov(recordCamera), 1.0f);
    if (auto* c = cameraOf(controllerCamFree)) c->orthographicSize = frustumHeight * 0.5f;
    poseGroup(ChannelGroup::Face1);
    poseGroup(ChannelGroup::Face2);
    if (::vantrel::UIHandler* u = ui()) u->posedFromCurves();
}

void AnimationController::viewHandBack() {
    if (!freeMoveRig || !recordCamera) return;
    fw::Transform& rig = freeMoveRig->transform();
    // Parenting is only a way to copy the pose: with local position and angles at zero the rig
    // stands where the recording camera does. It is detached, keeping that place, before the
    // recording camera is switched off.
    rig.setParent(&recordCamera->transform(), true);
    rig.setLocalPosition(fw::vec3(0));
    rig.setLocalEulerAngles(fw::vec3(0));
    float fov = recordFov(recordCamera);
    if (auto* c = cameraOf(camFree)) c->fieldOfView = fov;
    if (auto* c = cameraOf(controllerCamFree)) c->fieldOfView = fov;
    rig.setParent(nullptr, true);
    recordCamera->setActive(false);
    freeMoveRig->setActive(true);
}

void AnimationController::sliderDown() {
    ::vantrel::UIHandler* u = ui();
    // playAnimDelayed_2 turns the slider's interactable flag off, so this test also keeps a drag
    // from posing against running players.
    if ((u && u->videoPanelOpened) || !slider || !slider->interactable()) return;
    allowChangeTime = true;
    if (recordCamOn(recordCamButton)) {
        // Poses first, so the recording camera already stands at the slider's frame when the view
        // switches to it.
        changeAnimationTime();
        if (freeMoveRig) freeMoveRig->setActive(false);
        if (recordCamera) recordCamera->setActive(true);
    }
    if (auto* o = orbitOf(cameraRig)) o->setAllowed(false, false);
    playTransition(TimeInfoPanel);
}

void AnimationController::sliderUp() {
    ::vantrel::UIHandler* u = ui();
    if ((u && u->videoPanelOpened) || !slider || !slider->interactable()) return;
    allowChangeTime = false;
    if (recordCamOn(recordCamButton)) viewHandBack();
    if (auto* o = orbitOf(cameraRig)) o->setAllowed(true, true);
    playTransition(TimeInfoPanel);
}

// n is a signed number of frames. allowChangeTime is raised only around the pose, so the flag is
// down again when the method ends.
void AnimationController::jumpToKeyframe(int n) {
    playSound(3);
    if (slider) slider->setValue(slider->value() + static_cast<float>(n));
    allowChangeTime = true;
    // hideTime closes the panel with the same playTransition call, so the call is made here only
    // when the panel is at zero scale; quick steps in a row leave it open.
    if (TimeInfoPanel && TimeInfoPanel->transform().localScale() == fw::vec3(0))
        playTransition(TimeInfoPanel);
    changeAnimationTime();
    allowChangeTime = false;
    // Each step drops the pending hide and starts a new second, so the panel closes one second
    // after the last step.
    cancelInvoke(hideTimeString);
    invoke(hideTimeString, 1.0f);
    if (recordCamOn(recordCamButton)) {
        if (freeMoveRig) freeMoveRig->setActive(false);
        if (recordCamera) recordCamera->setActive(true);
        // Leaves the free rig active at the recording camera's new pose and field of view.
        viewHandBack();
    }
}

// The posing part of jumpToKeyframe alone, with no sound, time panel or change of view.
void AnimationController::jumpToKeyframeForRendering(int n) {
    if (slider) slider->setValue(slider->value() + static_cast<float>(n));
    allowChangeTime = true;
    changeAnimationTime();
    allowChangeTime = false;
}

void AnimationController::jumpToZero() {
    // A jump back to the start is no motion: the next frame's motion blur does not streak from
    // the pose before it (a video's first frame starts here).
    fw::postProcessing(engine()).resetHistory();
    if (slider) slider->setValue(1.0f);
    allowChangeTime = true;
    changeAnimationTime();
    allowChangeTime = false;
}

void AnimationController::hideTime() {
    playTransition(TimeInfoPanel);
}

void AnimationController::update() {
    const fw::Input& in = engine().input();
    // The arrow keys stand in for the frame-step buttons: nothing while those cannot be pressed.
    ::vantrel::UIHandler* u = ui();
    // With Shift held the arrows step ten frames (DesktopKeys), not one.
    const bool shift = in.key(fw::Key::LeftShift) || in.key(fw::Key::RightShift) ||
                       in.keyDown(fw::Key::LeftShift) || in.keyDown(fw::Key::RightShift);
    if (!shift && in.keyDown(fw::Key::RightArrow) && (!u || u->frameStepUsable(1))) jumpToKeyframe(1);
    if (!shift && in.keyDown(fw::Key::LeftArrow) && (!u || u->frameStepUsable(-1))) jumpToKeyframe(-1);
    if (!showTimeInfo) return;
    // The timeline runs at 60 frames a second: 2.5 s after timeStartedAnimation gives frame 150.
    if (slider) slider->setValue(static_cast<float>((engine().clock().time - timeStartedAnimation) * 60.0));
    setTimeLabels();
    if (slider && slider->value() >= kTimelineFrames && allowLoop) {
        if (fw::AudioSource* v = voiceTrack(); v && v->clip()) {
            v->setTime(0.0f);
            v->play();
        }
        // Turned off so that update returns early until playAnimDelayed turns it on again.
        // Otherwise each frame of the audioDelay wait would restart the voice and queue another
        // start.
        showTimeInfo = false;
        invoke("playAnimDelayed", audioDelay);
    }
}

}  // namespace vantrel
