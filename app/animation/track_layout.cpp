/*
 * Turns positions in the fixed channel layout into text: the name shown for a channel and the name
 * a component curve is saved under. Both lookups check their indices first and return an empty
 * result outside the layout, so the name tables are read only in range. Compile-time checks tie
 * the table sizes to the channel counts, so a table that no longer fits stops the build.
 */
#include "app/animation/track_layout.h"

#include "app/rig/character_variables.h"

namespace vantrel {

// The channels are named after the rig's controllers and bones (scale: the first five rotation
// channels), the camera's after what they hold.
static_assert(kBodyControllerNames.size() == kLocChannels && kRotationChannelNames.size() == kRotChannels &&
              kFace1ControllerNames.size() == kFace1Channels &&
              kFace2ControllerNames.size() == kFace2Channels);
// Scale channels use the first rotation names, so more scale than rotation channels would read
// past that table.
static_assert(kScaleChannels <= kRotChannels);

std::string_view channelDisplayName(ChannelGroup g, int channel) {
    if (channel < 0 || channel >= channelsIn(g)) return {};
    size_t c = static_cast<size_t>(channel);
    switch (g) {
        case ChannelGroup::Location:
            return kBodyControllerNames[c];
        case ChannelGroup::Rotation:
        case ChannelGroup::Scale:
            return kRotationChannelNames[c];
        case ChannelGroup::Face1:
            return kFace1ControllerNames[c];
        case ChannelGroup::Face2:
            return kFace2ControllerNames[c];
        case ChannelGroup::CamLocation:
            return "Location";
        case ChannelGroup::CamRotation:
            return "Rotation";
        case ChannelGroup::CamFocal:
            return "Zoom";
    }
    return {};
}

std::string curveName(int array, int channel) {
    if (array < 0 || array >= kComponentArrayCount) return {};
    const ComponentArray& a = kComponentArrays[array];
    // Face 1 w has its first curve at channel 6, so channel 5 gives an empty name and channel 6
    // gives "curve_Jaw_w".
    if (channel < a.firstCurve || channel >= a.length) return {};
    std::string c(1, a.component);
    switch (a.group) {
        case ChannelGroup::Location:
            // Numbers in saved names start at 1, one above the channel index.
            return "curve_" + std::to_string(channel + 1) + "_loc_" + c;
        case ChannelGroup::Rotation:
            return "curve_" + std::to_string(channel + 1) + "_rot_" + c;
        case ChannelGroup::Scale:
            return "curve_" + std::to_string(channel + 1) + "_scale_" + c;
        case ChannelGroup::CamLocation:
            return "curve_cam_loc_" + c;
        case ChannelGroup::CamRotation:
            return "curve_cam_rot_" + c;
        case ChannelGroup::CamFocal:
            return "curve_cam_focal";
        case ChannelGroup::Face1:
            return "curve_" + std::string(kFace1CurveStems[channel]) + "_" + c;
        case ChannelGroup::Face2:
            return "curve_" + std::string(kFace2CurveStems[channel]) + "_" + c;
    }
    return {};
}

}  // namespace vantrel
