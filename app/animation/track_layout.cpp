#include "app/animation/track_layout.h"

namespace vantrel {

std::string curveName(int array, int channel) {
    if (array < 0 || array >= kComponentArrayCount) return {};
    const ComponentArray& a = kComponentArrays[array];
    if (channel < a.firstCurve || channel >= a.length) return {};
    std::string c(1, a.component);
    switch (a.group) {
        case ChannelGroup::Location:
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
