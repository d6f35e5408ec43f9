// The track model: the channels, their curves and clips, the start set-up and the binding.
#include <cmath>

#include "app/animation/animation_controller.h"
#include "framework/core/log.h"
#include "framework/render/camera.h"
#include "framework/scene/object.h"

namespace vantrel {

namespace {

// The list keeps ownership; the caller gets a plain pointer, or null when the index is outside the
// list, as with a list that is still empty.
template <class T>
T* clipAt(const std::vector<std::shared_ptr<T>>& v, int i) {
    return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<size_t>(i)].get() : nullptr;
}

// One bad component replaces the whole value: a rotation with a NaN in y becomes the fallback
// quaternion, since a mix of old and neutral parts would be a different rotation.
template <class V>
V finiteOr(V v, V fallback) {
    for (int i = 0; i < V::length(); ++i)
        if (!std::isfinite(v[i])) {
            fw::logWarning("AnimationController: a rest pose value is not finite; the neutral value is used");
            return fallback;
        }
    return v;
}

float verticalFov(fw::Object* cam) {
    if (!cam) return 60.0f;
    auto* c = cam->getComponent<fw::Camera>();
    return c ? c->fieldOfView : 60.0f;
}

}  // namespace

AnimationController::AnimationController() {
    fillNames();
    allocateArrays();
}

AnimationController::~AnimationController() {
    *alive_ = false;
}

void AnimationController::onDestroy() {
    *alive_ = false;
}

// invoke and cancelInvoke name methods by string, so these strings must match the ones used there
// letter for letter. "playAnimDelayed" and "playAnimDelayed_2", for instance, are different
// starts.
void AnimationController::awake() {
    bindMethod("hideTime", [this] { hideTime(); });
    bindMethod("playAnimDelayed", [this] { playAnimDelayed(); });
    bindMethod("playAnimDelayed_2", [this] { playAnimDelayed_2(); });
    bindMethod("playAnimDelayed_3", [this] { playAnimDelayed_3(); });
    bindMethod("writeKeyframeCamLoc", [this] { writeKeyframeCamLoc(); });
    bindMethod("writeKeyframeCamRot", [this] { writeKeyframeCamRot(); });
    bindMethod("writeKeyframeCamFocal", [this] { writeKeyframeCamFocal(); });
    bindMethod("PlayAnim", [this] { PlayAnim(); });
}

void AnimationController::fillNames() {
    auto names = [](ChannelGroup g) {
        std::vector<std::string> out;
        for (int i = 0; i < channelsIn(g); ++i) out.emplace_back(channelDisplayName(g, i));
        return out;
    };
    names_loc = names(ChannelGroup::Location);
    names_rot = names(ChannelGroup::Rotation);
    names_scale = names(ChannelGroup::Scale);
    names_loc_1 = names(ChannelGroup::Face1);
    names_loc_2 = names(ChannelGroup::Face2);
    for (int i = 0; i < kComponentArrayCount; ++i) {
        const ComponentArray& a = kComponentArrays[i];
        // Each list is as long as its array, so that the index is the channel number. Channels
        // without a curve keep an empty name: in the face 1 w array entries 0-5 are empty and 6-8
        // are filled.
        saveNames[i].assign(static_cast<size_t>(a.length), std::string());
        for (int j = a.firstCurve; j < a.length; ++j) saveNames[i][j] = curveName(i, j);
    }
}

// Sets the slots to null at the lengths given by the layout. Earlier pointers are dropped without
// freeing anything; the curves belong to curves_.
void AnimationController::allocateArrays() {
    for (int i = 0; i < kComponentArrayCount; ++i)
        componentArray(i).assign(static_cast<size_t>(kComponentArrays[i].length), nullptr);
    animationStates_loc.assign(kLocChannels, nullptr);
    animationStates_rot.assign(kRotChannels, nullptr);
    animationStates_scale.assign(kScaleChannels, nullptr);
    camStates_loc.assign(1, nullptr);
    camStates_rot.assign(1, nullptr);
    camStates_focal.assign(1, nullptr);
    faceStates_1.assign(kFace1Channels, nullptr);
    faceStates_2.assign(kFace2Channels, nullptr);
    colliderSlots.assign(kChannelCount, nullptr);
}

// This list must stay in the order of kComponentArrays, because the index is their only link: 10
// is camCurves_focal in both. Two swapped entries would still compile but put keys into the wrong
// curves. The index must be 0-24.
std::vector<fw::AnimationCurve*>& AnimationController::componentArray(int array) {
    std::vector<fw::AnimationCurve*>* arrays[kComponentArrayCount] = {
        &animationCurves_loc_x,   &animationCurves_loc_y,   &animationCurves_loc_z, &animationCurves_rot_w,
        &animationCurves_rot_x,   &animationCurves_rot_y,   &animationCurves_rot_z, &animationCurves_scale_x,
        &animationCurves_scale_y, &animationCurves_scale_z, &camCurves_focal,       &camCurves_loc_x,
        &camCurves_loc_y,         &camCurves_loc_z,         &camCurves_rot_w,       &camCurves_rot_x,
        &camCurves_rot_y,         &camCurves_rot_z,         &faceCurves_1_w,        &faceCurves_1_x,
        &faceCurves_1_y,          &faceCurves_1_z,          &faceCurves_2_x,        &faceCurves_2_y,
        &faceCurves_2_z};
    return *arrays[array];
}

// The cast lets both versions share one list; the other version only picks a member and changes
// nothing.
const std::vector<fw::AnimationCurve*>& AnimationController::componentArray(int array) const {
    return const_cast<AnimationController*>(this)->componentArray(array);
}

// Gives the channel's curves in component order. Face 1 channel 2 takes arrays 19-21 and has three
// curves, while channel 6 takes 18-21 and has four. A channel outside the group gives an empty
// list.
std::vector<fw::AnimationCurve*> AnimationController::channelCurves(ChannelGroup group, int channel) const {
    std::vector<fw::AnimationCurve*> out;
    ChannelArrays ca = channelArrays(group, channel);
    for (int a = ca.first; a < ca.first + ca.count; ++a) {
        const auto& arr = componentArray(a);
        // A null is kept in the list, so that position k still means the same component as in
        // channelPaths.
        out.push_back(channel < static_cast<int>(arr.size()) ? arr[static_cast<size_t>(channel)] : nullptr);
    }
    return out;
}

// The order has to match channelCurves, w first for rotations, since bindChannel pairs the two
// lists by position.
std::vector<const std::string*> AnimationController::channelPaths(ChannelGroup group, int channel) const {
    static const std::string focal = "field of view";
    switch (group) {
        case ChannelGroup::Location:
        case ChannelGroup::CamLocation:
        case ChannelGroup::Face2:
            return {&xPos, &yPos, &zPos};
        case ChannelGroup::Rotation:
        case ChannelGroup::CamRotation:
            return {&wRot, &xRot, &yRot, &zRot};
        case ChannelGroup::Scale:
            return {&xScl, &yScl, &zScl};
        case ChannelGroup::CamFocal:
            return {&focal};
        case ChannelGroup::Face1:
            if (channel >= kFace1FirstRotation) return {&wRot, &xRot, &yRot, &zRot};
            return {&xPos, &yPos, &zPos};
    }
    return {};
}

fw::Object* AnimationController::channelObject(ChannelGroup group, int channel) const {
    // Answered before the character check, so the camera channels work without a character. All
    // three share one object.
    if (group == ChannelGroup::CamLocation || group == ChannelGroup::CamRotation ||
        group == ChannelGroup::CamFocal)
        return recordCamera;
    if (!variables) return nullptr;
    switch (group) {
        case ChannelGroup::Location:
            return fw::entryAt(variables->IKControllersBody, channel);
        case ChannelGroup::Rotation:
            return fw::entryAt(variables->RotationBones, channel);
        case ChannelGroup::Scale:
            return fw::entryAt(variables->ScaleBones, channel);
        case ChannelGroup::Face1:
            return fw::entryAt(variables->IKControllersFace1, channel);
        case ChannelGroup::Face2:
            return fw::entryAt(variables->IKControllersFace2, channel);
        default:
            return nullptr;
    }
}

// The camera groups have one clip each, so channel is ignored for them.
fw::AnimationClip* AnimationController::channelClip(ChannelGroup group, int channel) const {
    switch (group) {
        case ChannelGroup::Location:
            return clipAt(clips_loc, channel);
        case ChannelGroup::Rotation:
            return clipAt(clips_rot, channel);
        case ChannelGroup::Scale:
            return clipAt(clips_scale, channel);
        case ChannelGroup::CamLocation:
            return clip_cam_loc.get();
        case ChannelGroup::CamRotation:
            return clip_cam_rot.get();
        case ChannelGroup::CamFocal:
            return clip_cam_focal.get();
        case ChannelGroup::Face1:
            return clipAt(clips_face_1, channel);
        case ChannelGroup::Face2:
            return clipAt(clips_face_2, channel);
    }
    return nullptr;
}

void AnimationController::bindChannel(ChannelGroup group, int channel) {
    fw::AnimationClip* clip = channelClip(group, channel);
    if (!clip) return;
    auto curves = channelCurves(group, channel);
    auto paths = channelPaths(group, channel);
    // The focal curve drives a property of the Camera component, the others drive the Transform.
    const char* type = group == ChannelGroup::CamFocal ? "Camera" : "Transform";
    for (size_t k = 0; k < curves.size() && k < paths.size(); ++k)
        if (curves[k]) clip->setCurve("", type, *paths[k], *curves[k]);
}

void AnimationController::bindCollider(fw::AnimationClip* clip) {
    if (clip) clip->setCurve("", "SphereCollider", "enabled", colliderCurve_);
}

void AnimationController::setCurve() {
    for (ChannelGroup g : kGroupOrder)
        for (int i = 0; i < channelsIn(g); ++i) bindChannel(g, i);
    for (ChannelGroup g : kGroupOrder)
        for (int i = 0; i < channelsIn(g); ++i) bindCollider(channelClip(g, i));
}

void AnimationController::start() {
    // 1. Empty every clip.
    for (ChannelGroup g : kGroupOrder)
        for (int i = 0; i < channelsIn(g); ++i)
            if (fw::AnimationClip* c = channelClip(g, i)) c->clearCurves();

    // 2-3. One key per curve at the start time, valued from the rest pose.
    const float t0 = startTime();
    // Destroys the old curves, which the component arrays may still point to, so allocateArrays
    // has to run before anything reads those arrays.
    curves_.clear();
    // The 137 curves are location 30, rotation 24, scale 15, camera 8, face 1 30 and face 2 30.
    curves_.reserve(kCurveCount);
    allocateArrays();
    // One curve per component of the channel, in component order, creation order as the groups.
    auto make = [&](ChannelGroup g, int channel, std::initializer_list<float> values) {
        ChannelArrays ca = channelArrays(g, channel);
        int k = 0;
        for (float value : values) {
            if (k >= ca.count) break;
            curves_.push_back(std::make_unique<fw::AnimationCurve>(std::vector<fw::Keyframe>{{t0, value}}));
            // The values go to adjacent arrays, one each: the jaw's w, x, y and z land in arrays
            // 18, 19, 20 and 21 at slot 6. The plain pointer stays valid when curves_ grows,
            // because each curve is allocated on its own.
            componentArray(ca.first + k++)[static_cast<size_t>(channel)] = curves_.back().get();
        }
    };
    // Keys never hold non-finite numbers: a broken rest pose starts from the neutral value.
    auto pos = [](fw::Object* o) {
        return finiteOr(o ? o->transform().localPosition() : fw::vec3(0), fw::vec3(0));
    };
    auto rot = [](fw::Object* o) {
        return finiteOr(o ? o->transform().localRotation() : fw::quat(1, 0, 0, 0), fw::quat(1, 0, 0, 0));
    };
    auto scl = [](fw::Object* o) {
        return finiteOr(o ? o->transform().localScale() : fw::vec3(1), fw::vec3(1));
    };
    auto xyz = [&](ChannelGroup g, int i, fw::vec3 v) { make(g, i, {v.x, v.y, v.z}); };
    // w has to come first here, as the layout puts the w array ahead of x, y and z; make assigns
    // by position and cannot notice a wrong order.
    auto wxyz = [&](ChannelGroup g, int i, fw::quat q) { make(g, i, {q.w, q.x, q.y, q.z}); };
    // Only a warning: channelObject then gives null for the character's channels, and the lambdas
    // above fall back to neutral values.
    if (!variables) fw::logWarning("AnimationController: no character; channels start at the origin");

    for (int i = 0; i < kLocChannels; ++i)
        xyz(ChannelGroup::Location, i, pos(channelObject(ChannelGroup::Location, i)));
    for (int i = 0; i < kRotChannels; ++i)
        wxyz(ChannelGroup::Rotation, i, rot(channelObject(ChannelGroup::Rotation, i)));
    for (int i = 0; i < kScaleChannels; ++i)
        xyz(ChannelGroup::Scale, i, scl(channelObject(ChannelGroup::Scale, i)));
    // The camera starts from the orbit camera whichever view is active.
    xyz(ChannelGroup::CamLocation, 0,
        finiteOr(camOrbit ? camOrbit->transform().position() : fw::vec3(0), fw::vec3(0)));
    // World rotation, like the world position above, where the character's channels use local
    // values.
    wxyz(ChannelGroup::CamRotation, 0,
         finiteOr(camOrbit ? camOrbit->transform().rotation() : fw::quat(1, 0, 0, 0), fw::quat(1, 0, 0, 0)));
    float fov = verticalFov(camOrbit);
    make(ChannelGroup::CamFocal, 0, {std::isfinite(fov) ? fov : 60.0f});
    for (int i = 0; i < kFace1Channels; ++i) {
        fw::Object* o = channelObject(ChannelGroup::Face1, i);
        // The split must match the layout: a position written to channel 6 would put its x into
        // the w array.
        if (i < kFace1FirstRotation)
            xyz(ChannelGroup::Face1, i, pos(o));
        else
            wxyz(ChannelGroup::Face1, i, rot(o));
    }
    for (int i = 0; i < kFace2Channels; ++i)
        xyz(ChannelGroup::Face2, i, pos(channelObject(ChannelGroup::Face2, i)));

    // 4. The collider curve keeps every clip spanning the whole timeline.
    colliderCurve_.setKeys({{t0, 1.0f}, {10.0f, 1.0f}});
    // allocateArrays left these slots null; all 43 now share the one curve.
    colliderSlots.assign(kChannelCount, &colliderCurve_);

    // 5. Bind.
    setCurve();
}

void AnimationController::changedFollowToggle(const std::string& side) {
    // 7 and 8 are the eyes' channels in face 1. Any other text, "left" in small letters included,
    // gives -1 and nothing is sent.
    int index = side == "Left" ? 7 : side == "Right" ? 8 : -1;
    if (index < 0 || !variables) return;
    if (fw::Object* eye = fw::entryAt(variables->IKControllersFace1, index)) eye->sendMessage("toggleFollow");
}

void AnimationController::eyeWriteKeySend(const std::string& side) {
    // The same mapping as in changedFollowToggle; the two must agree on which eye a side means.
    int index = side == "Left" ? 7 : side == "Right" ? 8 : -1;
    if (index < 0 || !variables) return;
    if (fw::Object* eye = fw::entryAt(variables->IKControllersFace1, index))
        eye->sendMessage("writeKeyframe");
}

}  // namespace vantrel
