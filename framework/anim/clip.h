#pragma once
// Animation clips: keyframe curves bound to properties of objects.
//
// A binding names the animated object by a path relative to the object that plays the clip
// (empty: that object itself), the component type by name ("Transform", "Camera",
// "SphereCollider", ...) and the property ("localPosition.x", "field of view", "enabled", ...).
// Binding a curve replaces the curve bound to the same (path, type, property); the clip keeps
// its own copy of the keys, so later changes to the caller's curve are not seen until it is
// bound again.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/anim/curve.h"

namespace fw {

struct CurveBinding {
    std::string path;
    std::string componentType;
    std::string property;
    AnimationCurve curve;
};

class AnimationClip {
  public:
    AnimationClip() = default;
    explicit AnimationClip(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    float frameRate() const { return frameRate_; }
    void setFrameRate(float fps) { frameRate_ = fps; }

    void setCurve(std::string_view relativePath, std::string_view componentType, std::string_view property,
                  const AnimationCurve& curve);
    // Removes one binding; false when there was none.
    bool removeCurve(std::string_view relativePath, std::string_view componentType,
                     std::string_view property);
    void clearCurves();

    const std::vector<CurveBinding>& bindings() const { return bindings_; }
    const CurveBinding* binding(std::string_view relativePath, std::string_view componentType,
                                std::string_view property) const;
    // Latest key time over all bindings (0 when nothing is bound).
    float length() const;
    // Changes whenever the bindings change, so players can refresh what they cached.
    std::uint64_t revision() const { return revision_; }

  private:
    std::string name_;
    float frameRate_ = 60.0f;
    std::vector<CurveBinding> bindings_;
    std::uint64_t revision_ = 1;
};

}  // namespace fw
