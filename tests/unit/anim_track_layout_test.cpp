// The channel layout derived from the one table of component arrays: each channel's curves, the
// reference curve of each operation, and the display names.
#include <gtest/gtest.h>

#include <string>

#include "app/animation/track_layout.h"

namespace {

using namespace vantrel;
using G = ChannelGroup;
using U = CurveUse;

// The components of a channel, in the order its curves are held ("wxyz", "xyz", "f").
std::string components(G g, int channel) {
    std::string s;
    ChannelArrays r = channelArrays(g, channel);
    for (int k = 0; k < r.count; ++k) s += kComponentArrays[static_cast<size_t>(r.first + k)].component;
    return s;
}

TEST(TrackLayout, ChannelsHoldTheirArraysInComponentOrder) {
    struct Case {
        G group;
        int channel;
        int first;
        const char* components;
    } cases[] = {
        {G::Location, 9, 0, "xyz"}, {G::Rotation, 5, 3, "wxyz"},    {G::Scale, 4, 7, "xyz"},
        {G::CamFocal, 0, 10, "f"},  {G::CamLocation, 0, 11, "xyz"}, {G::CamRotation, 0, 14, "wxyz"},
        {G::Face1, 5, 19, "xyz"},   {G::Face1, 6, 18, "wxyz"},      {G::Face2, 9, 22, "xyz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(channelArrays(c.group, c.channel).first, c.first) << c.components;
        EXPECT_EQ(components(c.group, c.channel), c.components);
    }
    EXPECT_EQ(channelArrays(G::Location, 10).count, 0);
    EXPECT_EQ(channelArrays(G::CamRotation, 1).count, 0);
    EXPECT_EQ(kFirstFaceArray, 18);
}

// The table of the header, row by row: write, smooth, remove, clear.
TEST(TrackLayout, ReferenceCurvePerOperation) {
    struct Case {
        G group;
        int channel;
        const char* uses;  // the reference component of write, smooth, remove, clear
    } cases[] = {
        {G::Location, 0, "xxxx"},    {G::Rotation, 0, "xxxw"},    {G::Scale, 0, "xxxx"},
        {G::CamLocation, 0, "xxxx"}, {G::CamRotation, 0, "wxww"}, {G::CamFocal, 0, "ffff"},
        {G::Face1, 0, "xxxx"},       {G::Face1, 7, "xxxx"},       {G::Face2, 0, "xxxx"},
    };
    for (const auto& c : cases) {
        const U uses[] = {U::Write, U::Smooth, U::Remove, U::Clear};
        for (int u = 0; u < 4; ++u) {
            char want = c.uses[u];
            EXPECT_EQ(referenceComponent(c.group, c.channel, uses[u]), want) << c.uses << " use " << u;
            // The index is that component's place among the channel's curves.
            int index = referenceIndex(c.group, c.channel, uses[u]);
            ASSERT_GE(index, 0);
            EXPECT_EQ(components(c.group, c.channel)[static_cast<size_t>(index)], want);
        }
    }
}

TEST(TrackLayout, DisplayNames) {
    struct Case {
        G group;
        int channel;
        const char* name;
    } cases[] = {
        {G::Location, 0, "Hips"},
        {G::Location, 9, "Left Thigh"},
        {G::Rotation, 5, "Hip"},
        {G::Scale, 0, "Head"},
        {G::Scale, 4, "Left Foot"},
        {G::CamLocation, 0, "Location"},
        {G::CamRotation, 0, "Rotation"},
        {G::CamFocal, 0, "Zoom"},
        {G::Face1, 4, "Cheek Left"},
        {G::Face1, 8, "Right Eye"},
        {G::Face2, 0, "Lip Lower Left"},
        {G::Face2, 9, "Upper Lid Right"},
        {G::Scale, 5, ""},
        {G::Face1, -1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(channelDisplayName(c.group, c.channel), c.name) << c.name;
}

}  // namespace
