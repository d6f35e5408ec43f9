#pragma once
// Materials: how a mesh is shaded. The default is the cartoon look: a light band and one or two
// shade bands, a soft rim light on silhouettes, an outline of constant width on screen (drawn as
// a back-face shell widened in screen space), emission, and optional transparency. Every field
// may change at run time; the next frame uses it.
#include <memory>
#include <string>

#include "framework/core/math.h"

namespace fw {

class Texture;

enum class ShadingModel {
    Toon,   // lit, banded
    Unlit,  // colour (times texture and vertex colour) only
};

class Material {
  public:
    std::string name;
    ShadingModel shading = ShadingModel::Toon;
    vec4 color{1.0f};                     // multiplies vertex colour and texture; alpha used when transparent
    vec3 shadeColor{0.55f, 0.5f, 0.65f};  // multiplies the colour on the side away from the light
    float shadeThreshold = 0.05f;         // N.L at which light turns to shade
    float shadeSoftness = 0.08f;          // width of the band edge
    // A second, deeper shade band where the surface turns well away from the light; the
    // default threshold lies below any N.L, so a material has one shade band unless it sets it.
    vec3 deepShadeColor{0.7f, 0.68f, 0.8f};  // multiplies the shade colour in the deep band
    float deepShadeThreshold = -2.0f;        // N.L at which shade turns to deep shade
    vec4 rimColor{1.0f};
    float rimStrength = 0.0f;  // 0: no rim
    float rimPower = 3.0f;     // higher: a thinner rim
    float rimSoftness = 0.5f;  // 0: a hard-edged band at the silhouette, 1: a gradient over the whole ramp
    // Pixels of a view whose shorter side is 720 pixels, scaled with that side, whatever the
    // distance; 0: no outline.
    float outlineWidth = 0.0f;
    vec4 outlineColor{0.05f, 0.05f, 0.08f, 1.0f};
    vec3 emissive{0.0f};       // added after lighting; only emissive surfaces glow on glow cameras
    bool transparent = false;  // alpha-blended, drawn after opaque objects, far to near
    bool doubleSided = false;
    bool castShadows = true;
    bool receiveShadows = true;
    std::shared_ptr<Texture> mainTexture;

    Material() = default;
    explicit Material(vec4 c) : color(c) {}
    static std::shared_ptr<Material> toon(vec4 color, float outline = 0.0f, float rim = 0.0f);
    static std::shared_ptr<Material> unlit(vec4 color);

    void setColor(vec4 c) { color = c; }
    void setAlpha(float a) { color.w = a; }
};

}  // namespace fw
