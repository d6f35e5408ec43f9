#pragma once
// Lights. A directional light shines along its transform's +Z. The first enabled directional
// light is the scene's sun: it shades every toon material and casts the one shadow map.
#include "framework/core/math.h"
#include "framework/scene/component.h"

namespace fw {

enum class LightType { Directional };
enum class ShadowType { None, Hard, Soft };

class Light : public Component {
  public:
    LightType type = LightType::Directional;
    vec4 color{1.0f};
    float intensity = 1.0f;
    ShadowType shadows = ShadowType::None;   // may change at run time
    float shadowStrength = 0.8f;             // 0: shadows invisible, 1: full shade
    float shadowBias = 0.002f;               // world units the surface may lie behind its own shadow depth
    float shadowSoftness = 0.04f;            // soft shadows: width of the penumbra, world units
    vec3 ambientColor{0.35f, 0.37f, 0.42f};  // light that reaches every side

    vec3 direction() const { return transform().forward(); }
    // The first enabled directional light of the current scene, or null.
    static Light* sun();
};

}  // namespace fw
