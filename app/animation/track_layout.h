#pragma once
// The fixed channel layout of the animation model: 43 channels in six groups, 137 curves held
// in 25 component arrays. The array order is also the order of the animation file.
#include <array>
#include <cmath>
#include <string>
#include <string_view>

namespace vantrel {

enum class ChannelGroup { Location, Rotation, Scale, CamLocation, CamRotation, CamFocal, Face1, Face2 };

inline constexpr int kLocChannels = 10;
inline constexpr int kRotChannels = 6;
inline constexpr int kScaleChannels = 5;
inline constexpr int kFace1Channels = 9;
inline constexpr int kFace2Channels = 10;
inline constexpr int kFace1FirstRotation = 6;  // face 1 channels 6-8 (jaw, eyes) are rotations
inline constexpr int kChannelCount = 43;
inline constexpr int kCurveCount = 137;
inline constexpr int kComponentArrayCount = 25;
inline constexpr float kTimelineFrames = 600;

// A time to whole milliseconds, the way every key time is stored: t x 1000 in single precision
// to the nearest integer (ties to even), divided by 1000 in single precision.
inline float roundToMilliseconds(float t) {
    return std::nearbyint(t * 1000.0f) / 1000.0f;
}

struct ComponentArray {
    std::string_view name;  // the array's name, also its member name in the file
    ChannelGroup group;
    char component;  // 'x', 'y', 'z', 'w'; 'f' for the focal curve
    int length;      // channels in the array
    int firstCurve;  // first channel that has a curve (face 1 w: 6)
};

// The one table of the layout; everything below is derived from it. The arrays of one group are
// adjacent, in the channel's component order (w first for rotations).
inline constexpr std::array<ComponentArray, kComponentArrayCount> kComponentArrays{{
    {"animationCurves_loc_x", ChannelGroup::Location, 'x', kLocChannels, 0},
    {"animationCurves_loc_y", ChannelGroup::Location, 'y', kLocChannels, 0},
    {"animationCurves_loc_z", ChannelGroup::Location, 'z', kLocChannels, 0},
    {"animationCurves_rot_w", ChannelGroup::Rotation, 'w', kRotChannels, 0},
    {"animationCurves_rot_x", ChannelGroup::Rotation, 'x', kRotChannels, 0},
    {"animationCurves_rot_y", ChannelGroup::Rotation, 'y', kRotChannels, 0},
    {"animationCurves_rot_z", ChannelGroup::Rotation, 'z', kRotChannels, 0},
    {"animationCurves_scale_x", ChannelGroup::Scale, 'x', kScaleChannels, 0},
    {"animationCurves_scale_y", ChannelGroup::Scale, 'y', kScaleChannels, 0},
    {"animationCurves_scale_z", ChannelGroup::Scale, 'z', kScaleChannels, 0},
    {"camCurves_focal", ChannelGroup::CamFocal, 'f', 1, 0},
    {"camCurves_loc_x", ChannelGroup::CamLocation, 'x', 1, 0},
    {"camCurves_loc_y", ChannelGroup::CamLocation, 'y', 1, 0},
    {"camCurves_loc_z", ChannelGroup::CamLocation, 'z', 1, 0},
    {"camCurves_rot_w", ChannelGroup::CamRotation, 'w', 1, 0},
    {"camCurves_rot_x", ChannelGroup::CamRotation, 'x', 1, 0},
    {"camCurves_rot_y", ChannelGroup::CamRotation, 'y', 1, 0},
    {"camCurves_rot_z", ChannelGroup::CamRotation, 'z', 1, 0},
    {"faceCurves_1_w", ChannelGroup::Face1, 'w', kFace1Channels, kFace1FirstRotation},
    {"faceCurves_1_x", ChannelGroup::Face1, 'x', kFace1Channels, 0},
    {"faceCurves_1_y", ChannelGroup::Face1, 'y', kFace1Channels, 0},
    {"faceCurves_1_z", ChannelGroup::Face1, 'z', kFace1Channels, 0},
    {"faceCurves_2_x", ChannelGroup::Face2, 'x', kFace2Channels, 0},
    {"faceCurves_2_y", ChannelGroup::Face2, 'y', kFace2Channels, 0},
    {"faceCurves_2_z", ChannelGroup::Face2, 'z', kFace2Channels, 0},
}};

// The component arrays of one channel: `count` adjacent arrays from `first`, in component order.
struct ChannelArrays {
    int first;
    int count;
};
constexpr ChannelArrays channelArrays(ChannelGroup g, int channel) {
    ChannelArrays r{-1, 0};
    for (int i = 0; i < kComponentArrayCount; ++i) {
        const ComponentArray& a = kComponentArrays[static_cast<size_t>(i)];
        if (a.group != g || channel < a.firstCurve || channel >= a.length) continue;
        if (r.first < 0) r.first = i;
        ++r.count;
    }
    return r;
}

// Channels in a group (each camera group has one).
constexpr int channelsIn(ChannelGroup g) {
    int n = 0;
    for (const ComponentArray& a : kComponentArrays)
        if (a.group == g && a.length > n) n = a.length;
    return n;
}

// First face array: the reader skips arrays from here on for a file of another character.
constexpr int firstArrayOf(ChannelGroup g) {
    for (int i = 0; i < kComponentArrayCount; ++i)
        if (kComponentArrays[static_cast<size_t>(i)].group == g) return i;
    return -1;
}
inline constexpr int kFirstFaceArray = firstArrayOf(ChannelGroup::Face1);

inline constexpr ChannelGroup kGroupOrder[] = {
    ChannelGroup::Location,    ChannelGroup::Rotation, ChannelGroup::Scale, ChannelGroup::CamLocation,
    ChannelGroup::CamRotation, ChannelGroup::CamFocal, ChannelGroup::Face1, ChannelGroup::Face2};

namespace layout_check {
constexpr int channels() {
    int n = 0;
    for (ChannelGroup g : kGroupOrder) n += channelsIn(g);
    return n;
}
constexpr int curves() {
    int n = 0;
    for (const ComponentArray& a : kComponentArrays) n += a.length - a.firstCurve;
    return n;
}
// Every channel's arrays are adjacent: none of the group's other arrays lies between them.
constexpr bool adjacent() {
    for (ChannelGroup g : kGroupOrder)
        for (int c = 0; c < channelsIn(g); ++c) {
            ChannelArrays r = channelArrays(g, c);
            if (r.count == 0) return false;
            for (int i = r.first; i < r.first + r.count; ++i) {
                const ComponentArray& a = kComponentArrays[static_cast<size_t>(i)];
                if (a.group != g || c < a.firstCurve || c >= a.length) return false;
            }
        }
    return true;
}
}  // namespace layout_check
static_assert(kComponentArrays.size() == 25, "25 component arrays");
static_assert(layout_check::channels() == kChannelCount && kChannelCount == 43, "43 channels");
static_assert(layout_check::curves() == kCurveCount && kCurveCount == 137, "137 curves");
static_assert(layout_check::adjacent(), "a channel's component arrays are adjacent");
static_assert(kFirstFaceArray == 18, "the face arrays are the last seven, as in the file");
static_assert(channelsIn(ChannelGroup::Location) == kLocChannels &&
              channelsIn(ChannelGroup::Rotation) == kRotChannels &&
              channelsIn(ChannelGroup::Scale) == kScaleChannels &&
              channelsIn(ChannelGroup::Face1) == kFace1Channels &&
              channelsIn(ChannelGroup::Face2) == kFace2Channels);

// The display name of a channel, as the clear dialog's title shows it ("Left Hand", "Zoom").
std::string_view channelDisplayName(ChannelGroup g, int channel);

// Which component curve of a channel an operation walks to find a key by its time, or counts
// the keys on. All components carry the same times, so the choice matters only where a channel
// could be out of step; the operations choose differently, on purpose, and this is the one place
// that says how:
//
//   group              write   smooth   remove   clear
//   location           x       x        x        x
//   rotation           x       x        x        w
//   scale              x       x        x        x
//   camera location    x       x        x        x
//   camera rotation    w       x        w        w
//   camera focal       f       f        f        f
//   face 1 (0-5)       x       x        x        x
//   face 1 (6-8)       x (*)   x        x        x
//   face 2             x       x        x        x
//
// (*) the jaw's and eyes' w curve is walked on its own as well. Only the camera location and
// rotation are smoothed; "smooth" is the curve that gives the key count for it.
enum class CurveUse { Write, Smooth, Remove, Clear };
constexpr char referenceComponent(ChannelGroup g, int channel, CurveUse use) {
    (void)channel;
    switch (g) {
        case ChannelGroup::CamFocal:
            return 'f';
        case ChannelGroup::CamRotation:
            return use == CurveUse::Smooth ? 'x' : 'w';
        case ChannelGroup::Rotation:
            return use == CurveUse::Clear ? 'w' : 'x';
        default:
            return 'x';
    }
}
// The position of `component` among the channel's curves in component order; -1 if it has none.
constexpr int componentIndex(ChannelGroup g, int channel, char component) {
    ChannelArrays r = channelArrays(g, channel);
    for (int k = 0; k < r.count; ++k)
        if (kComponentArrays[static_cast<size_t>(r.first + k)].component == component) return k;
    return -1;
}
constexpr int referenceIndex(ChannelGroup g, int channel, CurveUse use) {
    return componentIndex(g, channel, referenceComponent(g, channel, use));
}

inline constexpr std::array<std::string_view, kFace1Channels> kFace1CurveStems{
    "BrowInnerL", "BrowInnerR", "BrowOuterL", "BrowOuterR", "CheekL", "CheekR", "Jaw", "LeftEye", "RightEye"};
inline constexpr std::array<std::string_view, kFace2Channels> kFace2CurveStems{
    "LipLowerL", "LipLowerR", "LipCornerL", "LipCornerR", "LipUpperL",
    "LipUpperR", "LowerLidL", "LowerLidR",  "UpperLidL",  "UpperLidR"};

// The save name of curve `channel` of component array `array` ("curve_3_loc_y", "curve_Jaw_w",
// "curve_cam_focal"); empty where the array has no curve (face 1 w, channels 0-5).
std::string curveName(int array, int channel);

}  // namespace vantrel
