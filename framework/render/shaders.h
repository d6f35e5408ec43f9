#pragma once
// GLSL sources of the renderer, written to the common subset of GLSL 3.30 core and GLSL ES 3.00:
// the version line (and, for ES, default precisions) is prepended by the program builder.
namespace fw::shaders {

// Mesh vertex stage, shared by the colour, outline and depth passes.
inline constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;
layout(location = 4) in vec4 aBones;
layout(location = 5) in vec4 aWeights;

uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProjection;
uniform mat4 uShadowViewProjection;
uniform int uSkinned;
uniform float uOutline;

layout(std140) uniform Bones {
    mat4 uBones[128];
};

out vec3 vWorldPos;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv;
out vec4 vShadowPos;

void main() {
    vec4 position = vec4(aPosition, 1.0);
    vec3 normal = aNormal;
    if (uSkinned != 0) {
        mat4 skin = uBones[int(aBones.x)] * aWeights.x + uBones[int(aBones.y)] * aWeights.y +
                    uBones[int(aBones.z)] * aWeights.z + uBones[int(aBones.w)] * aWeights.w;
        position = skin * position;
        normal = mat3(skin) * normal;
    }
    vec4 world = uModel * position;
    vec3 n = normalize(uNormalMatrix * normal);
    // The outline is the back faces of a shell pushed out along the normals.
    world.xyz += n * uOutline;
    vWorldPos = world.xyz;
    vNormal = n;
    vColor = aColor;
    vUv = aUv;
    vShadowPos = uShadowViewProjection * world;
    gl_Position = uViewProjection * world;
}
)";

inline constexpr const char* kToonFragment = R"(
in vec3 vWorldPos;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;
in vec4 vShadowPos;

uniform vec4 uColor;
uniform int uUnlit;
uniform int uUseTexture;
uniform sampler2D uTexture;
uniform vec3 uShadeColor;
uniform float uShadeThreshold;
uniform float uShadeSoftness;
uniform vec4 uRimColor;
uniform float uRimStrength;
uniform float uRimPower;
uniform vec3 uEmissive;
uniform int uTransparent;

uniform vec3 uLightDirection;  // the way the light travels
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPosition;

uniform int uShadowMode;  // 0 none, 1 hard, 2 soft
uniform int uReceiveShadows;
uniform sampler2DShadow uShadowMap;
uniform float uShadowSoftUv;  // half the penumbra, in shadow-map coordinates
uniform float uShadowBias;
uniform float uShadowStrength;

out vec4 oColor;

float shadowFactor(float ndl) {
    vec3 p = vShadowPos.xyz / vShadowPos.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    // Surfaces turned away from the light need more bias to stay clear of their own depth.
    float bias = uShadowBias * (1.0 + 3.0 * (1.0 - clamp(ndl, 0.0, 1.0)));
    float z = p.z - bias;
    if (uShadowMode == 1) return texture(uShadowMap, vec3(p.xy, z));
    // Soft: a 4x4 grid of bilinear comparisons (each itself a 2x2 filter) over the penumbra.
    float sum = 0.0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            vec2 o = (vec2(float(x), float(y)) - 1.5) / 1.5 * uShadowSoftUv;
            sum += texture(uShadowMap, vec3(p.xy + o, z));
        }
    return sum / 16.0;
}

void main() {
    vec4 base = uColor * vColor;
    if (uUseTexture != 0) base *= texture(uTexture, vUv);
    float alpha = uTransparent != 0 ? base.a : 1.0;
    if (uUnlit != 0) {
        oColor = vec4(base.rgb + uEmissive, alpha);
        return;
    }
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 l = -uLightDirection;
    float ndl = dot(n, l);
    float lit = smoothstep(uShadeThreshold - uShadeSoftness, uShadeThreshold + uShadeSoftness, ndl);
    if (uShadowMode != 0 && uReceiveShadows != 0 && lit > 0.0)
        lit *= mix(1.0, shadowFactor(ndl), uShadowStrength);
    vec3 color = base.rgb * mix(uShadeColor * uAmbient * 2.0, uLightColor + uAmbient * 0.25, lit);
    vec3 v = normalize(uCameraPosition - vWorldPos);
    float rim = pow(1.0 - clamp(dot(n, v), 0.0, 1.0), uRimPower) * uRimStrength;
    color += uRimColor.rgb * rim * (0.4 + 0.6 * lit);
    color += uEmissive;
    oColor = vec4(color, alpha);
}
)";

inline constexpr const char* kOutlineFragment = R"(
uniform vec4 uOutlineColor;
out vec4 oColor;
void main() { oColor = uOutlineColor; }
)";

inline constexpr const char* kDepthFragment = R"(
out vec4 oColor;
void main() { oColor = vec4(1.0); }
)";

// A triangle covering the viewport, from gl_VertexID alone.
inline constexpr const char* kFullscreenVertex = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* kCopyFragment = R"(
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uTint;
out vec4 oColor;
void main() { oColor = texture(uTexture, vUv) * uTint; }
)";

// Glow: bright pass with a horizontal blur, then a vertical blur.
inline constexpr const char* kGlowBlurFragment = R"(
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec2 uStep;
uniform float uThreshold;  // < 0: plain blur
out vec4 oColor;
vec3 bright(vec3 c) {
    if (uThreshold < 0.0) return c;
    float l = dot(c, vec3(0.2126, 0.7152, 0.0722));
    float k = max(l - uThreshold, 0.0) / max(1.0 - uThreshold, 1e-3);
    return c * k;
}
void main() {
    const float w[5] = float[5](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);
    vec3 sum = bright(texture(uTexture, vUv).rgb) * w[0];
    for (int i = 1; i < 5; ++i) {
        sum += bright(texture(uTexture, vUv + uStep * float(i)).rgb) * w[i];
        sum += bright(texture(uTexture, vUv - uStep * float(i)).rgb) * w[i];
    }
    oColor = vec4(sum, 1.0);
}
)";

}  // namespace fw::shaders
