/*
 * Holds the GLSL text for lit meshes, their outlines, depth rendering and full-screen image passes
 * as string constants. Skinned vertices go through kSkinVertex first, and its tfPosition and
 * tfNormal results then take the place of aPosition and aNormal in kMeshVertex. Stages are matched
 * by the names of their outputs and inputs: the toon stage reads vWorldPos, vNormal, vColor, vUv
 * and, with shadows, vShadowPos, while the copy, stretch and blur stages read vUv from
 * kFullscreenVertex. SHADOWS is tested in both the mesh and the toon stage, so the two must be
 * built with the same value, or vShadowPos is missing on one side.
 */
#pragma once
// GLSL sources of the renderer, without a version line: the program builder (gl_program.cpp)
// prepends "#version 330 core" and the variant's defines. They keep to what GLSL ES 3.00 also
// accepts, so an ES device would need only its own version line and default precisions.
namespace fw::shaders {

// Mesh vertex stage, shared by the colour, outline and depth passes. Skinned meshes arrive here
// already skinned (kSkinVertex runs once per frame), so every pass is a rigid transform.
inline constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;

uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProjection;
uniform mat4 uShadowViewProjection;
uniform vec2 uOutline;  // the outline's width in clip units per axis (OUTLINE)
uniform vec3 uLightDirection;
uniform float uShadowNormalOffset;  // world units

#ifndef DEPTH_ONLY
out vec3 vWorldPos;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv;
#if SHADOWS > 0
out vec4 vShadowPos;
#endif
#endif

void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vec3 n = normalize(uNormalMatrix * aNormal);
#ifndef DEPTH_ONLY
    vWorldPos = world.xyz;
    vNormal = n;
    vColor = aColor;
    vUv = aUv;
#if SHADOWS > 0
    // The map is looked up a little off the surface, along its normal and the more the more it
    // turns from the light: a texel of the map then never lies partly behind the surface that
    // wrote it, even where the mesh's facets stand out from its smooth normals.
    float away = 1.0 - clamp(dot(n, -uLightDirection), 0.0, 1.0);
    vShadowPos = uShadowViewProjection * vec4(world.xyz + n * (uShadowNormalOffset * (0.5 + away)), 1.0);
#endif
#endif
    gl_Position = uViewProjection * world;
#ifdef OUTLINE
    // The outline is the back faces of a shell pushed out along the normals as seen on screen,
    // by the same number of pixels near and far: the push is scaled by w, which the division
    // that follows takes out again.
    vec2 toward = (uViewProjection * vec4(n, 0.0)).xy / uOutline;
    float len = length(toward);
    if (len > 1e-6) gl_Position.xy += toward / len * uOutline * gl_Position.w;
#endif
}
)";

// Skinning, once per skinned renderer per frame, into a buffer (transform feedback) that all
// of the frame's passes then draw from.
inline constexpr const char* kSkinVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 4) in vec4 aBones;
layout(location = 5) in vec4 aWeights;

layout(std140) uniform Bones {
    mat4 uBones[128];
};

out vec3 tfPosition;
out vec3 tfNormal;

void main() {
    mat4 skin = uBones[int(aBones.x)] * aWeights.x;
    if (aWeights.y > 0.0) skin += uBones[int(aBones.y)] * aWeights.y;
    if (aWeights.z > 0.0) skin += uBones[int(aBones.z)] * aWeights.z;
    if (aWeights.w > 0.0) skin += uBones[int(aBones.w)] * aWeights.w;
    tfPosition = (skin * vec4(aPosition, 1.0)).xyz;
    tfNormal = mat3(skin) * aNormal;
    gl_Position = vec4(0.0);
}
)";

// Shading variants by define: UNLIT, TEXTURED, RIM, SHADOWS (0 none, 1 hard, 2 soft). Each is its own
// program, as llvmpipe runs both sides of a branch.
inline constexpr const char* kToonFragment = R"(
in vec3 vWorldPos;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;
#if SHADOWS > 0
in vec4 vShadowPos;
#endif

uniform vec4 uColor;
uniform sampler2D uTexture;
uniform vec3 uShadeColor;
uniform float uShadeThreshold;
uniform float uShadeSoftness;
uniform vec3 uDeepShadeColor;
uniform float uDeepShadeThreshold;
uniform vec4 uRimColor;
uniform float uRimStrength;
uniform float uRimPower;
uniform float uRimSoftness;
uniform vec3 uEmissive;
uniform int uTransparent;

uniform vec3 uLightDirection;  // the way the light travels
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPosition;

uniform sampler2DShadow uShadowMap;
uniform float uShadowSoftUv;  // half the penumbra, in shadow-map coordinates
uniform float uShadowBias;       // depth units
uniform float uShadowSlopeBias;  // depth units per unit of the surface's slope to the light
uniform float uShadowStrength;
uniform int uShadowTaps;  // 1 for hard shadows, 4 for soft

out vec4 oColor;

#if SHADOWS > 0
// Taps run in a loop whose count is zero where no shadow can fall (outside the map, or on the
// side away from the light). llvmpipe leaves a loop once no pixel of the block is still in it
// (after one pass), while it runs both sides of an if for every pixel; the count comes from a
// uniform so that the compiler cannot unroll the loop into ifs. The renderer also draws the
// parts of a receiver that no shadow can reach with a program without any taps.
float shadowFactor(float ndl, bool wanted) {
    vec3 p = vShadowPos.xyz / vShadowPos.w * 0.5 + 0.5;
    bool inside = p.x > 0.0 && p.x < 1.0 && p.y > 0.0 && p.y < 1.0;
    int taps = (inside && wanted && p.z < 1.0) ? uShadowTaps : 0;
    // Slope-scaled: a tap off to the side reads the map where the surface itself may lie that
    // much nearer the light (the slope bias spans the widest tap), so a surface's depth falls
    // away by its slope before it is compared.
    float c = clamp(ndl, 0.1, 1.0);
    float z = p.z - uShadowBias - uShadowSlopeBias * min(sqrt(1.0 - c * c) / c, 4.0);
    float sum = 0.0;
#if SHADOWS == 1
    for (int i = 0; i < taps; ++i) sum += texture(uShadowMap, vec3(p.xy, z));
    return taps > 0 ? sum : 1.0;
#else
    // Soft: comparisons on a rotated grid over the penumbra, each offset the last one turned a
    // quarter. The taps lie several texels apart, so filtering each of them would change little
    // and cost four fetches a tap on a software rasterizer. The four pixels of each 2x2 block
    // start from another offset (turned an eighth of a quarter further, nearer the middle), so
    // that together they cover the penumbra with sixteen taps: four alone would show a thin
    // caster's shadow (a hat's brim) as four separate stripes.
    const vec2 start[4] = vec2[4](vec2(-0.750, -0.250), vec2(-0.418, -0.363), vec2(-0.301, -0.601), vec2(-0.031, -0.434));
    ivec2 cell = ivec2(gl_FragCoord.xy) & 1;
    vec2 offset = start[cell.x + 2 * cell.y] * uShadowSoftUv;
    for (int i = 0; i < taps; ++i) {
        sum += texture(uShadowMap, vec3(p.xy + offset, z));
        offset = vec2(-offset.y, offset.x);
    }
    return taps > 0 ? sum / float(taps) : 1.0;
#endif
}
#endif

void main() {
    vec4 base = uColor * vColor;
#ifdef TEXTURED
    base *= texture(uTexture, vUv);
#endif
    float alpha = uTransparent != 0 ? base.a : 1.0;
#ifdef UNLIT
    oColor = vec4(base.rgb + uEmissive, alpha);
#else
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float ndl = dot(n, -uLightDirection);
    float lit = smoothstep(uShadeThreshold - uShadeSoftness, uShadeThreshold + uShadeSoftness, ndl);
#if SHADOWS > 0
    // Vertex alpha below one takes cast shadows off a part (of an opaque mesh): a face keeps
    // clear of the blotches its own nose, brows and brim would throw on it.
    float receive = uTransparent != 0 ? 1.0 : vColor.a;
    lit *= mix(1.0, shadowFactor(ndl, lit > 0.0), uShadowStrength * receive);
#endif
    // The second band: where the surface turns well away from the light the shade deepens, with
    // the same soft edge as the first.
    float deep = smoothstep(uDeepShadeThreshold - uShadeSoftness, uDeepShadeThreshold + uShadeSoftness, ndl);
    vec3 shade = uShadeColor * mix(uDeepShadeColor, vec3(1.0), deep);
    vec3 color = base.rgb * mix(shade * uAmbient * 2.0, uLightColor + uAmbient * 0.25, lit);
#ifdef RIM
    // A soft rim: the ramp toward the silhouette eased in over a width set by the softness,
    // stronger on the lit side.
    vec3 v = normalize(uCameraPosition - vWorldPos);
    float ramp = pow(1.0 - clamp(dot(n, v), 0.0, 1.0), uRimPower);
    float rim = smoothstep(0.5 - 0.5 * uRimSoftness, 0.5 + 0.5 * uRimSoftness, ramp) * uRimStrength;
    color += uRimColor.rgb * rim * (0.4 + 0.6 * lit);
#endif
    oColor = vec4(color + uEmissive, alpha);
#endif
}
)";

// The shape of the outline comes wholly from kMeshVertex built with OUTLINE; this stage fills that
// shell with one flat colour, so light, texture and vertex colour have no effect on it. It
// declares no inputs, which GLSL allows even when the vertex stage writes some. The width arrives
// in clip units, where a viewport spans 2: on one 1000 pixels wide, a line of 3 pixels needs
// uOutline.x = 0.006. For a vertex at w = 5 whose normal points along x, the vertex stage adds
// 0.006 * 5 = 0.03, and the perspective division brings it back to 0.006.
inline constexpr const char* kOutlineFragment = R"(
uniform vec4 uOutlineColor;
out vec4 oColor;
void main() { oColor = uOutlineColor; }
)";

// The body is empty because the rasterizer writes the depth itself, so this suits a framebuffer
// without a colour buffer, such as the one initShadowMap() makes. Leaving gl_FragDepth alone
// matters: a value written here would replace the interpolated depth together with the polygon
// offset that renderShadows() sets against self-shadowing, and it would generally stop the depth
// test from running before the shader. Nothing is discarded either, so a caster's texture or alpha
// cannot cut holes in its shadow: the map holds its full triangles.
inline constexpr const char* kDepthFragment = R"(
void main() {}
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

// The tint multiplies all four channels, so white with alpha 1 gives a plain copy. A texel (0.5,
// 0.5, 0.5, 1) under the tint (1, 0, 0, 0.5) comes out as (0.5, 0, 0, 0.5): the colour is not
// multiplied by the alpha, so fading the copy is left to the blend state. With kFullscreenVertex
// the corners are (-1, -1), (3, -1) and (-1, 3) while vUv runs from 0 to 2, so the visible part
// covers exactly 0 to 1 and v = 0 falls on the bottom row, without a flip.
inline constexpr const char* kCopyFragment = R"(
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uTint;
out vec4 oColor;
void main() { oColor = texture(uTexture, vUv) * uTint; }
)";

// A plain copy, for a reduced view stretched over the screen: no tint, so that a software
// rasterizer can take its fast path for a filtered copy.
inline constexpr const char* kStretchFragment = R"(
in vec2 vUv;
uniform sampler2D uTexture;
out vec4 oColor;
void main() { oColor = texture(uTexture, vUv); }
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
