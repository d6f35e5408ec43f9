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

// Channels in a group (each camera group has one).
constexpr int channelsIn(ChannelGroup g) {
    switch (g) {
        case ChannelGroup::Location: return kLocChannels;
        case ChannelGroup::Rotation: return kRotChannels;
        case ChannelGroup::Scale: return kScaleChannels;
        case ChannelGroup::Face1: return kFace1Channels;
        case ChannelGroup::Face2: return kFace2Channels;
        default: return 1;
    }
}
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

inline constexpr std::array<ComponentArray, kComponentArrayCount> kComponentArrays{{
    {"animationCurves_loc_x", ChannelGroup::Location, 'x', 10, 0},
    {"animationCurves_loc_y", ChannelGroup::Location, 'y', 10, 0},
    {"animationCurves_loc_z", ChannelGroup::Location, 'z', 10, 0},
    {"animationCurves_rot_w", ChannelGroup::Rotation, 'w', 6, 0},
    {"animationCurves_rot_x", ChannelGroup::Rotation, 'x', 6, 0},
    {"animationCurves_rot_y", ChannelGroup::Rotation, 'y', 6, 0},
    {"animationCurves_rot_z", ChannelGroup::Rotation, 'z', 6, 0},
    {"animationCurves_scale_x", ChannelGroup::Scale, 'x', 5, 0},
    {"animationCurves_scale_y", ChannelGroup::Scale, 'y', 5, 0},
    {"animationCurves_scale_z", ChannelGroup::Scale, 'z', 5, 0},
    {"camCurves_focal", ChannelGroup::CamFocal, 'f', 1, 0},
    {"camCurves_loc_x", ChannelGroup::CamLocation, 'x', 1, 0},
    {"camCurves_loc_y", ChannelGroup::CamLocation, 'y', 1, 0},
    {"camCurves_loc_z", ChannelGroup::CamLocation, 'z', 1, 0},
    {"camCurves_rot_w", ChannelGroup::CamRotation, 'w', 1, 0},
    {"camCurves_rot_x", ChannelGroup::CamRotation, 'x', 1, 0},
    {"camCurves_rot_y", ChannelGroup::CamRotation, 'y', 1, 0},
    {"camCurves_rot_z", ChannelGroup::CamRotation, 'z', 1, 0},
    {"faceCurves_1_w", ChannelGroup::Face1, 'w', 9, 6},
    {"faceCurves_1_x", ChannelGroup::Face1, 'x', 9, 0},
    {"faceCurves_1_y", ChannelGroup::Face1, 'y', 9, 0},
    {"faceCurves_1_z", ChannelGroup::Face1, 'z', 9, 0},
    {"faceCurves_2_x", ChannelGroup::Face2, 'x', 10, 0},
    {"faceCurves_2_y", ChannelGroup::Face2, 'y', 10, 0},
    {"faceCurves_2_z", ChannelGroup::Face2, 'z', 10, 0},
}};

// First face array: the reader skips arrays from here on for a file of another character.
inline constexpr int kFirstFaceArray = 18;

inline constexpr std::array<std::string_view, kFace1Channels> kFace1CurveStems{
    "BrowInnerL", "BrowInnerR", "BrowOuterL", "BrowOuterR", "CheekL", "CheekR", "Jaw", "LeftEye", "RightEye"};
inline constexpr std::array<std::string_view, kFace2Channels> kFace2CurveStems{
    "LipLowerL", "LipLowerR", "LipCornerL", "LipCornerR", "LipUpperL",
    "LipUpperR", "LowerLidL", "LowerLidR",  "UpperLidL",  "UpperLidR"};

// The save name of curve `channel` of component array `array` ("curve_3_loc_y", "curve_Jaw_w",
// "curve_cam_focal"); empty where the array has no curve (face 1 w, channels 0-5).
std::string curveName(int array, int channel);

}  // namespace vantrel
