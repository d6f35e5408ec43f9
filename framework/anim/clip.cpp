/*
 * Stores a clip's curves as a flat list searched linearly by path, component type and property.
 * Edits take a fresh number from a shared counter, which tells players to rebuild the pointers
 * they cached into the list.
 */
#include "framework/anim/clip.h"

#include <algorithm>

namespace fw {

namespace {
std::uint64_t gRevision = 1;  // shared counter: a revision is never reused by another clip state
bool same(const CurveBinding& b, std::string_view path, std::string_view type, std::string_view prop) {
    return b.path == path && b.componentType == type && b.property == prop;
}
}  // namespace

void AnimationClip::setCurve(std::string_view relativePath, std::string_view componentType,
                             std::string_view property, const AnimationCurve& curve) {
    // Bumped on replacement as well as on insertion; the insertion below may reallocate the list
    // and move the bindings that players point to.
    revision_ = ++gRevision;
    for (CurveBinding& b : bindings_) {
        if (same(b, relativePath, componentType, property)) {
            b.curve = curve;
            return;
        }
    }
    bindings_.push_back(
        {std::string(relativePath), std::string(componentType), std::string(property), curve});
}

bool AnimationClip::removeCurve(std::string_view relativePath, std::string_view componentType,
                                std::string_view property) {
    auto n = std::erase_if(
        bindings_, [&](const CurveBinding& b) { return same(b, relativePath, componentType, property); });
    // A removal that matches nothing keeps the revision, so players keep their cache.
    if (n) revision_ = ++gRevision;
    return n > 0;
}

void AnimationClip::clearCurves() {
    bindings_.clear();
    revision_ = ++gRevision;
}

const CurveBinding* AnimationClip::binding(std::string_view relativePath, std::string_view componentType,
                                           std::string_view property) const {
    // The pointer returned is into the list, so use it before the next edit.
    for (const CurveBinding& b : bindings_)
        if (same(b, relativePath, componentType, property)) return &b;
    return nullptr;
}

float AnimationClip::length() const {
    // Starting from 0 means a clip whose keys all lie at negative times has length 0.
    float end = 0;
    for (const CurveBinding& b : bindings_)
        if (!b.curve.empty()) end = std::max(end, b.curve.endTime());
    return end;
}

}  // namespace fw
