// Writing keyframes: sample one channel's object and store it at the slider's timeline time.
#include <cmath>

#include "app/animation/animation_controller.h"
#include "app/ui/ui_handler.h"
#include "framework/core/log.h"
#include "framework/gui/controls.h"
#include "framework/gui/graphic.h"
#include "framework/render/camera.h"

namespace vantrel {

float AnimationController::roundTime(float t) {
    return roundToMilliseconds(t);
}

float AnimationController::timelineTime() const {
    float frame = slider ? slider->value() : 1.0f;
    return roundTime(frame / 60.0f);
}

void AnimationController::changeSceneToEdited() {
    fw::logInfo("scene edited");
    ::vantrel::UIHandler* u = ui();
    if (sceneText) {
        // The star is added only on the first edit after a save or load, because savedScene is
        // cleared below; further edits just set the colour again.
        if (u && u->savedScene) sceneText->text += "*";
        sceneText->color = fw::vec4(255.0f / 255, 235.0f / 255, 4.0f / 255, 1.0f);
    }
    if (u) u->savedScene = false;
}

void AnimationController::recordChange() {
    playSound(3);
    if (imageRecordInnerOn) imageRecordInnerOn->setActive(!imageRecordInnerOn->activeSelf());
}

void AnimationController::recordChangeCam() {
    playSound(3);
    if (imageRecordCamInnerOn) imageRecordCamInnerOn->setActive(!imageRecordCamInnerOn->activeSelf());
}

namespace {
bool allFinite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}
// Compares times exactly, which works because timelineTime() yields the same rounded float for the
// same frame. Returns -1 for a null curve as well as for no match.
int findTime(const fw::AnimationCurve* c, float t) {
    if (!c) return -1;
    for (int k = 0; k < c->length(); ++k)
        if ((*c)[k].time == t) return k;
    return -1;
}
}  // namespace

// Clears the way for a new key at t by removing the one already there, if any. The index found in
// the reference curve is used for the other components, so those must have their keys in step.
void AnimationController::removeKeyAt(ChannelGroup group, int channel, float t) {
    auto curves = channelCurves(group, channel);
    if (curves.empty()) return;
    bool face1Rot = group == ChannelGroup::Face1 && channel >= kFace1FirstRotation;
    int ref = referenceIndex(group, channel, CurveUse::Write);
    int k = findTime(curves[static_cast<size_t>(ref)], t);
    if (k >= 0) {
        fw::logf(fw::LogLevel::Info, "replacing the key at %g s", static_cast<double>(t));
        // For face 1 rotations the loop starts at 1, leaving out the w curve at index 0, which is
        // searched by time below. Its key is thus removed correctly even if it sits at a different
        // index from x, y and z.
        for (size_t c = face1Rot ? 1 : 0; c < curves.size(); ++c)
            if (curves[c]) curves[c]->removeKey(k);
    }
    // Face 1 rotations: the w curve is walked on its own.
    if (face1Rot) {
        int kw = findTime(curves[0], t);
        if (kw >= 0) curves[0]->removeKey(kw);
    }
}

// The values must be in component order with one for each curve: x, y, z for positions and scales,
// w, x, y, z for rotations. Call removeKeyAt() first so that the new key replaces the old one at
// t.
void AnimationController::addChannelKeys(ChannelGroup group, int channel, float t, const float* values) {
    auto curves = channelCurves(group, channel);
    for (size_t c = 0; c < curves.size(); ++c)
        if (curves[c]) curves[c]->addKey(t, values[c]);
}

// Recomputes the tangents of every key in the channel, not just those near an edit. The reference
// curve supplies the key count for all components.
void AnimationController::smoothChannel(ChannelGroup group, int channel) {
    auto curves = channelCurves(group, channel);
    const fw::AnimationCurve* ref =
        curves[static_cast<size_t>(referenceIndex(group, channel, CurveUse::Smooth))];
    int n = ref ? ref->length() : 0;
    for (int k = 0; k < n; ++k)
        for (fw::AnimationCurve* c : curves)
            if (c) c->smoothTangents(k, 0.0f);
}

// Stores the current local pose of one body or face channel at the slider's time. The order
// matters: sample and check the values, remember the old keys for undo, remove the key at this
// time, add the new one, then bind the channel. Returns before the sampling change nothing.
void AnimationController::writeChannel(ChannelGroup group, int channel) {
    fw::Object* source = nullptr;
    bool rotation = false, scale = false;
    switch (group) {
        case ChannelGroup::Location:
            if (channel < 0 || channel >= kLocChannels) return;
            source = channelObject(group, channel);
            break;
        case ChannelGroup::Rotation:
            if (channel < 0 || channel >= kRotChannels) return;
            // The head and hip turn their bones; hands and feet are turned on their controllers.
            source = channel == 0 || channel == 5
                         ? channelObject(group, channel)
                         : (variables && channel < static_cast<int>(variables->IKControllersBody.size())
                                ? variables->IKControllersBody[static_cast<size_t>(channel)]
                                : nullptr);
            rotation = true;
            break;
        case ChannelGroup::Scale:
            if (channel < 0 || channel >= kScaleChannels) return;
            source = channelObject(group, channel);
            scale = true;
            break;
        case ChannelGroup::Face1:
            if (channel < 0 || channel >= kFace1Channels) return;
            source = channelObject(group, channel);
            // Face 1 mixes both kinds in one group: channels below kFace1FirstRotation store
            // positions, the rest store rotations.
            rotation = channel >= kFace1FirstRotation;
            break;
        case ChannelGroup::Face2:
            if (channel < 0 || channel >= kFace2Channels) return;
            source = channelObject(group, channel);
            break;
        // The camera groups end up here; they are sampled by writeCamera() instead.
        default:
            return;
    }
    float v[4] = {};
    if (source) {
        const fw::Transform& tr = source->transform();
        if (rotation) {
            fw::quat q = tr.localRotation();
            // w goes first because component 0 of a rotation channel is the w curve.
            v[0] = q.w, v[1] = q.x, v[2] = q.y, v[3] = q.z;
        } else {
            fw::vec3 p = scale ? tr.localScale() : tr.localPosition();
            v[0] = p.x, v[1] = p.y, v[2] = p.z;
        }
        // A key that is not a number would poison every pose sampled near it and the file.
        if (!allFinite(v, rotation ? 4 : 3)) {
            fw::logf(fw::LogLevel::Warning, "keyframe writer: %s holds a non-finite value; write dropped",
                     source->name().c_str());
            return;
        }
    }
    changeSceneToEdited();
    float t = timelineTime();
    // The snapshot must be taken before removeKeyAt(), so that undo can bring back the key being
    // replaced.
    touchChannel(group, channel);
    removeKeyAt(group, channel, t);
    if (source) {
        addChannelKeys(group, channel, t, v);
    } else {
        fw::logWarning("keyframe writer: the channel's object is missing; no key added");
    }
    bindChannel(group, channel);
}

void AnimationController::writeKeyframeLoc(int i) {
    writeChannel(ChannelGroup::Location, i);
}
void AnimationController::writeKeyframeRot(int i) {
    writeChannel(ChannelGroup::Rotation, i);
}
void AnimationController::writeKeyframeScale(int i) {
    writeChannel(ChannelGroup::Scale, i);
}
void AnimationController::writeKeyframeFace1(int i) {
    writeChannel(ChannelGroup::Face1, i);
}
void AnimationController::writeKeyframeFace2(int i) {
    writeChannel(ChannelGroup::Face2, i);
}

// Writes one camera group from the active views. Unlike writeChannel(), it reads the world
// position and rotation, so movement of the rig above the camera is part of the key.
void AnimationController::writeCamera(ChannelGroup group) {
    // The views that are active, orbit first: when both are, the orbit pose is the one kept.
    std::vector<fw::Object*> views;
    if (cameraRig && cameraRig->activeInHierarchy() && camOrbit) views.push_back(camOrbit);
    if (freeMoveRig && freeMoveRig->activeInHierarchy() && camFree) views.push_back(camFree);
    // Sampled before anything changes, so a non-finite view drops the whole write.
    struct Sample {
        float v[4] = {};
    };
    std::vector<Sample> samples;
    // The number of values that count per sample: four for a rotation, three for a location and
    // one for the field of view.
    const int n = group == ChannelGroup::CamRotation ? 4 : group == ChannelGroup::CamLocation ? 3 : 1;
    for (fw::Object* cam : views) {
        Sample s;
        float* v = s.v;
        if (group == ChannelGroup::CamLocation) {
            fw::vec3 p = cam->transform().position();
            v[0] = p.x, v[1] = p.y, v[2] = p.z;
        } else if (group == ChannelGroup::CamRotation) {
            fw::quat q = cam->transform().rotation();
            v[0] = q.w, v[1] = q.x, v[2] = q.y, v[3] = q.z;
        } else {
            auto* c = cam->getComponent<fw::Camera>();
            if (!c) continue;
            v[0] = c->fieldOfView;
        }
        // One bad view is enough to give up the whole write, even if another view was sampled
        // correctly, and at this point no key has been touched.
        if (!allFinite(v, n)) {
            fw::logf(fw::LogLevel::Warning, "camera keyframe: %s holds a non-finite value; write dropped",
                     cam->name().c_str());
            return;
        }
        samples.push_back(s);
    }
    changeSceneToEdited();
    playSound(4);
    if (views.empty()) {
        // No view to sample: keep the keys rather than dropping the one at this time.
        fw::logWarning("camera keyframe: no camera view is active; keys left as they were");
        return;
    }
    float t = timelineTime();
    touchChannel(group, 0);
    removeKeyAt(group, 0, t);
    // All samples share the time t. With both views active the orbit sample is added first, and
    // its place in the list is what gives it precedence.
    for (const Sample& s : samples) addChannelKeys(group, 0, t, s.v);
    // Location and rotation are smoothed over all their keys after each write; the focal curve
    // keeps the tangents addKey() gave it.
    if (group != ChannelGroup::CamFocal) smoothChannel(group, 0);
    bindChannel(group, 0);
}

// The camera has a single channel in each group, so these entry points take no index.
void AnimationController::writeKeyframeCamLoc() {
    writeCamera(ChannelGroup::CamLocation);
}
void AnimationController::writeKeyframeCamRot() {
    writeCamera(ChannelGroup::CamRotation);
}
void AnimationController::writeKeyframeCamFocal() {
    writeCamera(ChannelGroup::CamFocal);
}

}  // namespace vantrel
