#pragma once
// Materials: how a mesh is shaded. The default is the cartoon look: a light and a shade band,
// a rim light on silhouettes, an outline drawn as an enlarged back-face shell, emission, and
// optional transparency. Every field may change at run time; the next frame uses it.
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
    vec4 rimColor{1.0f};
    float rimStrength = 0.0f;  // 0: no rim
    float rimPower = 3.0f;
    float outlineWidth = 0.0f;  // world units; 0: no outline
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
