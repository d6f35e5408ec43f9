#pragma once
// The character builder shared by its two files: characters.cpp builds the skeleton, the
// controllers, the face rig, colliders, rig description and solver; body_meshes.cpp shapes the
// skinned body, the head and its features from the character's Style (styles.cpp holds the
// per-character table). Internal to content/characters.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/rig/character_variables.h"
#include "content/characters/characters.h"
#include "content/characters/mesh_builder.h"
#include "content/characters/styles.h"
#include "framework/physics/collider.h"
#include "framework/render/mesh.h"

namespace vantrel::chars::detail {

inline constexpr float kPi = 3.14159265358979f;

inline float smooth(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
inline float falloff(float d) {
    return d < 1 ? (1 - d * d) * (1 - d * d) : 0.0f;
}
inline vec4 shade(vec4 c, float k) {
    return {c.x * k, c.y * k, c.z * k, c.w};
}
inline vec4 mixc(vec4 a, vec4 b, float t) {
    return a + (b - a) * t;
}

// The head's outline: half-width and half-depth at height t (0 chin, 1 crown) as fractions of the
// head radii.
inline vec2 headProfile(HeadShape shape, float t) {
    float s = std::sqrt(std::max(0.0f, 1 - (2 * t - 1) * (2 * t - 1)));
    switch (shape) {
        case HeadShape::Round:
            return {s, s};
        case HeadShape::Egg:
            return {s * (0.82f + 0.3f * t), s * (0.9f + 0.15f * t)};
        case HeadShape::Pear:
            return {s * (1.18f - 0.42f * t), s * (1.08f - 0.2f * t)};
        case HeadShape::Wide: {
            float w = std::pow(std::max(0.0f, std::sin(kPi * t)), 0.55f);
            return {w * (1.0f - 0.1f * t), w * 0.95f};
        }
        case HeadShape::Tall: {
            float w = std::pow(std::max(0.0f, std::sin(kPi * t)), 0.45f);
            return {w * (0.9f + 0.1f * t), w};
        }
    }
    return {s, s};
}

// Builds one character: the work is held here so the steps share its measurements.
class Builder {
  public:
    Builder(fw::Scene& scene, const Style& style, const BuildOptions& options)
        : scene_(scene), st_(style), opt_(options) {}
    CharacterParts build();

  private:
    fw::Object* node(std::string name, fw::Object* parent, vec3 worldPos);
    int bone(fw::Object* o);
    vec3 headSurface(float x, float y) const;  // on the front of the head
    void skeleton();
    void controllers();
    void face();
    void meshes();
    void headFeatures(MeshBuilder& mb);
    // The places of the face controllers the head's skin follows (face1 0-6, face2 0-5).
    struct FacePlaces {
        std::array<vec3, 7> face1;
        std::array<vec3, 6> face2;
    };
    Influence faceWeights(vec3 p, int headBone, const FacePlaces& at);
    float jawShare(vec3 p) const;
    SkinRule lipSkin();
    void wings(MeshBuilder& mb);
    void rigDescription();
    void bodyColliders();
    void solver();
    // `pickable`: carries a pick collider. The jaw and the eyes are turned by their globe and
    // joysticks only; a drag would move them to a position their rotation keys never store.
    fw::Object* controller(std::string name, fw::Object* parent, vec3 worldPos, float radius, vec4 color,
                           bool pickable = true);
    fw::Object* controllerMesh(fw::Object* controller, const std::string& name, vec3 worldPos, float radius,
                               vec4 color);
    void renderers();

    fw::Scene& scene_;
    const Style& st_;
    BuildOptions opt_;
    CharacterParts parts_;

    // Bones.
    fw::Object *skel_ = nullptr, *pelvis_ = nullptr, *spine_ = nullptr, *chest_ = nullptr, *neck_ = nullptr,
               *head_ = nullptr;
    std::array<fw::Object*, 2> clav_{}, upper_{}, fore_{}, hand_{}, thigh_{}, shin_{}, foot_{};
    // Controllers.
    std::array<fw::Object*, kBodyControllerCount> body_{};
    std::array<fw::Object*, kFace1ControllerCount> face1_{};
    std::array<fw::Object*, kFace2ControllerCount> face2_{};
    std::vector<fw::Object*> meshObjects_;
    std::vector<vec4> controllerColors_;
    SkinRule headSkin_;
    std::vector<fw::Collider*> colliders_;
    std::shared_ptr<fw::Mesh> controllerSphere_;
    fw::Object* nostrils_ = nullptr;

    // Measurements (rest, character space).
    float footY_ = 0, hipY_ = 0, pelvisY_ = 0, neckY_ = 0;
    vec3 headC_{0}, headR_{0};
    float headBottom_ = 0, headTop_ = 0;
    float eyeR_ = 0;
    std::array<vec3, 2> eyeC_{};  // right (+X), left (-X)
    vec3 mouth_{0};
    float mouthW_ = 0;
};

}  // namespace vantrel::chars::detail
