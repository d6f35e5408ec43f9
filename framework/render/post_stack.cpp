// The post-processing stack's GL passes and the lens flares. A camera that post-processes is
// drawn into the stack's own colour and depth textures (multisampled first when its target is,
// then resolved), the enabled effects run over them, and the last pass writes into the camera's
// framebuffer. Cameras stacked on it draw afterwards, on top and unprocessed.
#include <glm/gtc/type_ptr.hpp>

#include "framework/core/log.h"
#include "framework/render/light.h"
#include "framework/render/mesh_renderer.h"
#include "framework/render/post_processing.h"
#include "framework/render/renderer_impl.h"
#include "framework/render/texture.h"
#include "framework/scene/engine.h"
#include "framework/scene/object.h"
#include "framework/scene/scene.h"

namespace fw {
namespace {

// Full-screen triangle whose uv spans uUvRect (offset, scale): intermediate passes cover their
// whole target, the last one the camera's viewport of a full-size texture.
constexpr const char* kPostVertex = R"(
uniform vec4 uUvRect;
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = uUvRect.xy + p * uUvRect.zw;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The last pass draws a grid rather than one triangle: the vignette is smooth, so its factor is
// worked out at the grid's corners and interpolated, instead of two powers for every pixel.
constexpr int kGridColumns = 32, kGridRows = 18;
//
// With antialiasing the grid is drawn twice (USE_CELLS): once by the variant that antialiases, over
// the cells where some pixel may be an edge, and once by the one that does not, over the others;
// a cell that is not the variant's own collapses to a point and is not rasterized. A software
// rasterizer runs every instruction of a shader for every pixel, whichever way its branches go, so
// this is what keeps the antialiasing's reads from the flat parts of the view. Which cells may hold
// an edge is worked out once per cell by a small pass (one texel per cell): the vertex
// stage runs on the thread that submits the draws while the rasterizer's threads wait, and it runs
// for each of a cell's six corners in both draws.
constexpr const char* kUberVertex = R"(
uniform vec4 uUvRect;
uniform vec2 uVignetteCenter;
uniform vec4 uVignette;  // intensity, smoothness, roundness, aspect (1 unless rounded)
out vec2 vUv;
out float vVignette;
#ifdef USE_CELLS
uniform sampler2D uEdgeRange;  // the cells' flags
#endif
void main() {
    int cell = gl_VertexID / 6, corner = gl_VertexID % 6;
    const vec2 c[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0), vec2(1, 1), vec2(0, 1));
    vec2 cellAt = vec2(float(cell % GRID_COLUMNS), float(cell / GRID_COLUMNS));
    vec2 grid = vec2(float(GRID_COLUMNS), float(GRID_ROWS));
    vec2 p = (cellAt + c[corner]) / grid;
    vUv = uUvRect.xy + p * uUvRect.zw;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
#ifdef USE_CELLS
#ifdef USE_FXAA
    const bool mine = true;
#else
    const bool mine = false;
#endif
    if ((texelFetch(uEdgeRange, ivec2(cellAt), 0).r > 0.5) != mine)
        gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
#endif
    vVignette = 1.0;
#ifdef USE_VIGNETTE
    vec2 dv = abs(p - uVignetteCenter) * uVignette.x;
    dv.x *= uVignette.w;
#ifdef VIGNETTE_ROUND
    dv = clamp(dv, 0.0, 1.0);  // fully round: the power below is 1
#else
    dv = pow(clamp(dv, 0.0, 1.0), vec2(mix(4.0, 1.0, uVignette.z)));
#endif
    vVignette = pow(clamp(1.0 - dot(dv, dv), 0.0, 1.0), uVignette.y * 5.0);
#endif
}
)";

constexpr const char* kCommon = R"(
in vec2 vUv;
out vec4 oColor;
uniform sampler2D uSource;
uniform vec2 uTexel;  // 1 / size of uSource
float luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }
)";

// Ambient occlusion at quarter resolution from the depth alone: view positions are rebuilt from
// depth, the normal from their derivatives, and a hemisphere of samples tested against the depth.
// It is blurred there and brought to half resolution by a depth-aware upsample.
constexpr const char* kAoFragment = R"(
uniform sampler2D uDepth;
uniform mat4 uProjection, uInvProjection;
uniform float uRadius, uIntensity;
uniform int uSamples;
uniform vec3 uKernel[16];
vec3 viewPos(vec2 uv) {
    vec4 p = uInvProjection * vec4(uv * 2.0 - 1.0, texture(uDepth, uv).r * 2.0 - 1.0, 1.0);
    return p.xyz / p.w;
}
// Only the depth of a sample is compared: its z and w do not depend on x and y for a projection,
// so a quarter of the matrix rebuilds it.
float viewZ(vec2 uv) {
    float z = texture(uDepth, uv).r * 2.0 - 1.0;
    return (uInvProjection[2][2] * z + uInvProjection[3][2]) / (uInvProjection[2][3] * z + uInvProjection[3][3]);
}
void main() {
    float d = texture(uDepth, vUv).r;
    if (d >= 1.0) { oColor = vec4(1.0, 1.0, 1.0, 1.0); return; }
    vec3 p = viewPos(vUv);
    vec3 n = normalize(cross(dFdx(p), dFdy(p)));
    if (dot(n, p) > 0.0) n = -n;
    // A rotation per pixel from interleaved gradient noise, so few samples band less.
    float a = 6.2831853 * fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    vec3 r = normalize(vec3(cos(a), sin(a), 0.0));
    vec3 t = normalize(r - n * dot(r, n));
    if (length(r - n * dot(r, n)) < 1e-3) t = normalize(cross(n, vec3(0.0, 1.0, 0.0)));
    vec3 b = cross(n, t);
    float occ = 0.0;
    for (int i = 0; i < 16; ++i) {
        if (i >= uSamples) break;
        vec3 s = p + (t * uKernel[i].x + b * uKernel[i].y + n * uKernel[i].z) * uRadius;
        vec4 c = uProjection * vec4(s, 1.0);
        vec2 suv = c.xy / c.w * 0.5 + 0.5;
        float sz = viewZ(suv);
        float range = smoothstep(0.0, 1.0, uRadius / max(abs(p.z - sz), 1e-4));
        occ += (sz < s.z - 0.02 * uRadius ? 1.0 : 0.0) * range;
    }
    float ao = 1.0 - occ / float(uSamples) * uIntensity;
    // The blur needs the depth beside the occlusion: 16 bits of it over 0..64 units, in g and b.
    float z = clamp(abs(p.z) / 64.0, 0.0, 65535.0 / 65536.0) * 256.0;
    oColor = vec4(clamp(ao, 0.0, 1.0), floor(z) / 255.0, fract(z) * 256.0 / 255.0, 1.0);
}
)";

// Depth-aware blur of the occlusion: neighbours across a depth edge do not mix. Each texel carries
// its own depth, so a tap is one fetch; the taps sit on texel centres, so none mixes two texels'
// packed depths.
constexpr const char* kAoDepth = R"(
float unpackAoDepth(vec4 t) {
    return (floor(t.g * 255.0 + 0.5) + floor(t.b * 255.0 + 0.5) / 256.0) / 256.0 * 64.0;
}
)";

constexpr const char* kAoBlurFragment = R"(
uniform vec2 uDir;
void main() {
    vec4 centre = texture(uSource, vUv);
    float cz = unpackAoDepth(centre);
    float sum = 0.0, wsum = 0.0;
    for (int i = -2; i <= 2; ++i) {
        vec4 t = texture(uSource, vUv + uDir * uTexel * float(i));
        float w = exp(-float(i * i) / 4.0) / (1.0 + 40.0 * abs(unpackAoDepth(t) - cz) / max(cz, 1e-3));
        sum += t.r * w;
        wsum += w;
    }
    oColor = vec4(sum / wsum, centre.gba);
}
)";

// The half-size image the last pass reads. The blurred quarter-size occlusion is brought to half
// size (USE_AO): of the four nearest quarter texels, those at this texel's depth count most
// (bilinear weights among them), so occlusion does not leak across an outline. With two or more
// of occlusion, depth of field and bloom on (COMBINE), all three are folded into one texture,
// so the last pass reads one texel for them instead of one each: the last pass did
//   rgb = mix(aoColor, rgb, ao); rgb = mix(rgb, dof, s); rgb += bloom,
// which is rgb * k + y with k = (1 - s) ao and y = (1 - s)(1 - ao) aoColor + s dof + bloom. The
// depth of field's gather runs here then, over its half-size colour and blur circles (uDof), not
// as a pass of its own: one pass less, each waiting for the one before.
constexpr const char* kLowResFragment = R"(
uniform sampler2D uDepth, uDof, uBloom;
uniform mat4 uInvProjection;
uniform vec3 uAoColor, uBloomTint;
void main() {
    float ao = 1.0;
#ifdef USE_AO
    float d = texture(uDepth, vUv).r * 2.0 - 1.0;
    float z = (uInvProjection[2][2] * d + uInvProjection[3][2]) / (uInvProjection[2][3] * d + uInvProjection[3][3]);
    z = min(abs(z), 64.0);  // as far as the packed depth reaches
    vec2 q = vUv / uTexel - 0.5;
    vec2 i0 = floor(q);
    vec2 f = q - i0;
    float sum = 0.0, wsum = 0.0;
    for (int k = 0; k < 4; ++k) {
        vec2 o = vec2(float(k & 1), float(k >> 1));
        vec4 t = texture(uSource, (i0 + o + 0.5) * uTexel);  // unfiltered, clamped to the edge
        vec2 b = mix(1.0 - f, f, o);
        float e = 1.0 + 40.0 * abs(unpackAoDepth(t) - z) / max(z, 1e-3);
        float w = b.x * b.y / (e * e) + 1e-5;
        sum += t.r * w;
        wsum += w;
    }
    ao = sum / wsum;
#endif
#ifdef COMBINE
    vec3 y = vec3(0.0);
    float s = 0.0;
#ifdef USE_DOF
    vec4 dof = dofGather(uDof);  // the gather itself: its texels are this pass's
    s = smoothstep(0.0, 1.0, dof.a);
    y = s * dof.rgb;
#endif
#ifdef USE_AO
    y += (1.0 - s) * (1.0 - ao) * uAoColor;
#endif
#ifdef USE_BLOOM
    y += texture(uBloom, vUv).rgb * uBloomTint;
#endif
    oColor = vec4(y, (1.0 - s) * ao);
#else
    oColor = vec4(ao, 0.0, 0.0, 1.0);
#endif
}
)";

// Depth of field, step 1: half-resolution colour with the signed circle of confusion (in units of
// the largest radius; negative in front of the focus) in alpha.
constexpr const char* kDofPrefilterFragment = R"(
uniform sampler2D uDepth;
uniform float uNear, uFar, uFocus, uLensCoeff, uMaxCoc;  // coc in pixels = uLensCoeff * (d - focus) / d
float linear(float d) { float z = d * 2.0 - 1.0; return 2.0 * uNear * uFar / (uFar + uNear - z * (uFar - uNear)); }
float coc(vec2 uv) {
    float z = linear(texture(uDepth, uv).r);
    return clamp(uLensCoeff * (z - uFocus) / max(z, 1e-4) / uMaxCoc, -1.0, 1.0);
}
void main() {
    // A half-size texel's centre is the corner of four full-size ones: one filtered fetch
    // averages them.
    vec3 c = texture(uSource, vUv).rgb;
    oColor = vec4(c, coc(vUv) * 0.5 + 0.5);
}
)";

// Step 2: gather over a disc of taps; a far tap only reaches pixels its own blur covers and no
// nearer than the centre's blur, a near tap spreads over whatever lies behind it. The taps are
// compiled in by number (TAPS) and come as whole texel offsets with their distances before
// rounding: the unfiltered read at a texel centre plus an offset lands on that texel anyway (the
// source is unfiltered and clamped to its edge, which costs less than a texel fetch and a clamp).
constexpr const char* kDofGather = R"(
uniform vec3 uTaps[TAPS];  // texel offset, distance in pixels of this (half) resolution
uniform float uMaxRadius;
vec4 dofGather(sampler2D source) {
    ivec2 px = ivec2(gl_FragCoord.xy);
    vec2 texel = 1.0 / vec2(textureSize(source, 0));
    vec4 centre = texelFetch(source, px, 0);
    float c0 = (centre.a * 2.0 - 1.0) * uMaxRadius;
    vec4 far = vec4(0.0), near = vec4(0.0);
    for (int i = 0; i < TAPS; ++i) {
        float r = uTaps[i].z;
        vec4 s = texture(source, (vec2(px) + uTaps[i].xy + 0.5) * texel);
        float sc = (s.a * 2.0 - 1.0) * uMaxRadius;
        float fc = max(min(sc, max(c0, 0.0)), 0.0);
        float wf = clamp(fc - r + 1.0, 0.0, 1.0);
        float wn = clamp(-sc - r + 1.0, 0.0, 1.0);
        far += vec4(s.rgb, 1.0) * wf;
        near += vec4(s.rgb, 1.0) * wn;
    }
    vec3 farColor = far.a > 0.0 ? far.rgb / far.a : centre.rgb;
    vec3 nearColor = near.a > 0.0 ? near.rgb / near.a : farColor;
    float nearAlpha = clamp(near.a * 3.14159 / float(TAPS) * 2.0, 0.0, 1.0);
    float blend = max(clamp(abs(c0) - 0.5, 0.0, 1.0), nearAlpha);
    return vec4(mix(farColor, nearColor, nearAlpha), blend);
}
)";

// Alone (with neither occlusion nor bloom on, which fold it into the half-size image).
constexpr const char* kDofGatherFragment = R"(
void main() { oColor = dofGather(uSource); }
)";

// Velocity, packed in 8-bit channels: x in red and green, y in blue and alpha, each the pixel
// offset to where the point was last frame, in [-64, 64) with 1/512 pixel steps.
constexpr const char* kPackVelocity = R"(
vec4 packVelocity(vec2 v) {
    vec2 n = clamp(v / 128.0 + 0.5, 0.0, 65535.0 / 65536.0) * 65536.0;
    vec2 hi = floor(n / 256.0), lo = n - hi * 256.0;
    return vec4(hi.x, lo.x, hi.y, lo.y) / 255.0;
}
vec2 unpackVelocity(vec4 p) {
    vec4 b = floor(p * 255.0 + 0.5);
    return (vec2(b.x * 256.0 + b.y, b.z * 256.0 + b.w) / 65536.0 - 0.5) * 128.0;
}
)";

// Velocity of what stands still: each pixel's point reprojected with last frame's camera.
constexpr const char* kCameraVelocityFragment = R"(
uniform sampler2D uDepth;
uniform mat4 uInvViewProjection, uPrevViewProjection;
uniform vec2 uSize;
void main() {
    vec4 w = uInvViewProjection * vec4(vUv * 2.0 - 1.0, texture(uDepth, vUv).r * 2.0 - 1.0, 1.0);
    vec4 prev = uPrevViewProjection * vec4(w.xyz / w.w, 1.0);
    vec2 puv = prev.xy / max(prev.w, 1e-5) * 0.5 + 0.5;
    oColor = packVelocity((vUv - puv) * uSize);
}
)";

// Velocity of moving objects: this frame's and last frame's clip positions of each vertex.
constexpr const char* kObjectVelocityVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aPrevious;  // skinned meshes: last frame's posed position
uniform mat4 uModel, uPrevModel, uViewProjection, uPrevViewProjection;
uniform int uSkinned;
out vec4 vNow;
out vec4 vThen;
void main() {
    vec3 before = uSkinned == 1 ? aPrevious : aPosition;
    vNow = uViewProjection * (uModel * vec4(aPosition, 1.0));
    vThen = uPrevViewProjection * (uPrevModel * vec4(before, 1.0));
    gl_Position = vNow;
}
)";

constexpr const char* kObjectVelocityFragment = R"(
in vec4 vNow;
in vec4 vThen;
uniform vec2 uSize;
out vec4 oColor;
void main() {
    vec2 a = vNow.xy / vNow.w, b = vThen.xy / max(vThen.w, 1e-5);
    oColor = packVelocity((a - b) * 0.5 * uSize);
}
)";

// The longest velocity of each 8x8 tile (step 1), then of each tile's 3x3 neighbourhood (step 2):
// a still pixel beside something moving streaks with it, so the streak reaches past the moving
// object's outline.
constexpr const char* kVelocityTileFragment = R"(
uniform sampler2D uVelocity;
uniform int uTile;  // texels of uVelocity per output texel, in each direction
uniform int uNeighbours;
void main() {
    ivec2 size = textureSize(uVelocity, 0);
    ivec2 base = ivec2(gl_FragCoord.xy) * (uNeighbours == 1 ? 1 : uTile);
    vec2 best = vec2(0.0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            if (x >= uTile || y >= uTile) continue;
            ivec2 at = base + ivec2(x, y) - (uNeighbours == 1 ? ivec2(1) : ivec2(0));
            vec2 v = unpackVelocity(texelFetch(uVelocity, clamp(at, ivec2(0), size - 1), 0));
            if (dot(v, v) > dot(best, best)) best = v;
        }
    oColor = packVelocity(best);
}
)";

constexpr const char* kMotionBlurFragment = R"(
uniform sampler2D uVelocity, uTiles;
uniform float uScale;  // shutter fraction
uniform int uSamples;
uniform vec2 uSize;
void main() {
    vec2 own = unpackVelocity(texture(uVelocity, vUv));
    vec2 near = unpackVelocity(texture(uTiles, vUv));
    // Pixels much slower than their neighbourhood take its motion.
    vec2 v = (dot(own, own) * 4.0 < dot(near, near) ? near : own) * uScale;
    vec4 c = texture(uSource, vUv);
    float len = length(v);
    if (len < 0.5) { oColor = c; return; }
    v *= min(1.0, 40.0 / len) / uSize;  // at most 40 pixels of streak
    vec3 sum = c.rgb;
    float n = 1.0;
    for (int i = 1; i < 32; ++i) {
        if (i >= uSamples) break;
        float t = float(i) / float(uSamples - 1) - 0.5;
        sum += texture(uSource, vUv - v * t).rgb;
        n += 1.0;
    }
    oColor = vec4(sum / n, c.a);
}
)";

// Bloom: the bright part (soft knee) at quarter resolution, then a chain of halvings and back.
// Each of four filtered fetches averages a 2x2 block of the texel's 4x4 footprint, and each is
// thresholded on its own, so a highlight of a few pixels blooms as brightly as at half size.
constexpr const char* kBloomPrefilterFragment = R"(
uniform float uThreshold, uKnee;
vec3 bright(vec3 c) {
    float br = luma(c);
    float soft = clamp(br - uThreshold + uKnee, 0.0, 2.0 * uKnee);
    soft = soft * soft / (4.0 * uKnee + 1e-4);
    // What lies above the threshold, stretched so that white blooms fully: the image is 0..1.
    float k = max(soft, br - uThreshold) / max(1.0 - uThreshold, 1e-3) / max(br, 1e-4);
    return c * clamp(k, 0.0, 1.0 / max(br, 1e-4));
}
void main() {
    vec2 o = uTexel;
    vec3 c = bright(texture(uSource, vUv + vec2(-o.x, -o.y)).rgb) + bright(texture(uSource, vUv + vec2(o.x, -o.y)).rgb) +
             bright(texture(uSource, vUv + vec2(-o.x, o.y)).rgb) + bright(texture(uSource, vUv + vec2(o.x, o.y)).rgb);
    oColor = vec4(c * 0.25, 1.0);
}
)";

// Four filtered fetches, each the average of four texels: a 4x4 box around the new texel.
constexpr const char* kBloomDownFragment = R"(
void main() {
    vec2 o = uTexel;
    vec3 c = texture(uSource, vUv + vec2(-o.x, -o.y)).rgb + texture(uSource, vUv + vec2(o.x, -o.y)).rgb +
             texture(uSource, vUv + vec2(-o.x, o.y)).rgb + texture(uSource, vUv + vec2(o.x, o.y)).rgb;
    oColor = vec4(c * 0.25, 1.0);
}
)";

// A tent over the smaller level, from four filtered fetches half a texel off the corners.
constexpr const char* kBloomUpFragment = R"(
void main() {
    vec2 o = uTexel * 0.5;
    vec3 c = texture(uSource, vUv + vec2(-o.x, -o.y)).rgb + texture(uSource, vUv + vec2(o.x, -o.y)).rgb +
             texture(uSource, vUv + vec2(-o.x, o.y)).rgb + texture(uSource, vUv + vec2(o.x, o.y)).rgb;
    oColor = vec4(c * 0.25, 1.0);
}
)";

// The last pass, over the whole view, does everything that acts per pixel in one go (a pass over
// the whole view is what costs on a software rasterizer): antialiasing (FXAA) of the image, then
// the occlusion, the depth of field's blurred half image, bloom, the grading's lookup table and
// the vignette. Each is compiled in only when enabled (USE_* defines).
constexpr const char* kUberFragment = R"(
uniform sampler2D uAo, uDof, uBloom;
uniform sampler2D uSourceNearest;  // the image again, unfiltered
uniform mediump sampler3D uLut;
uniform vec3 uAoColor, uBloomTint;
uniform float uLutSize;
uniform vec3 uVignetteColor;
in float vVignette;
uniform float uSubpix, uEdge, uEdgeMin;
vec3 fxaa(vec2 uv) {
    // The pixel and its diagonal neighbours sit on texel centres: unfiltered reads give the same
    // values for less. Through a nearest sampler of the image (clamped to its edge as the filtered
    // reads are) they cost less still than texel fetches with their own clamps.
    vec3 rgbM = texture(uSourceNearest, uv).rgb;
    float lM = luma(rgbM);
    float lNW = luma(texture(uSourceNearest, uv + vec2(-1.0, 1.0) * uTexel).rgb);
    float lNE = luma(texture(uSourceNearest, uv + vec2(1.0, 1.0) * uTexel).rgb);
    float lSW = luma(texture(uSourceNearest, uv + vec2(-1.0, -1.0) * uTexel).rgb);
    float lSE = luma(texture(uSourceNearest, uv + vec2(1.0, -1.0) * uTexel).rgb);
    float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
    float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
    if (lMax - lMin < max(uEdgeMin, lMax * uEdge)) return rgbM;
    vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
    float reduce = max((lNW + lNE + lSW + lSE) * 0.25 * (1.0 - uSubpix) * 0.25, 1.0 / 128.0);
    float rcp = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * rcp, vec2(-8.0), vec2(8.0)) * uTexel;
    vec3 a = 0.5 * (texture(uSource, uv + dir * (1.0 / 3.0 - 0.5)).rgb +
                    texture(uSource, uv + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture(uSource, uv - dir * 0.5).rgb + texture(uSource, uv + dir * 0.5).rgb);
    float lB = luma(b);
    return (lB < lMin || lB > lMax) ? a : b;
}
vec3 sharp(vec2 uv) {
#ifdef USE_FXAA
    return fxaa(uv);
#else
    // Pixel for pixel: an unfiltered read is the cheaper one.
    return texture(uSourceNearest, uv).rgb;
#endif
}
void main() {
#ifdef USE_LOWRES
    vec4 low = texture(uAo, vUv);  // occlusion, depth of field and bloom folded together
    vec3 rgb = low.rgb;
    // Where the blurred image covers the pixel whole, the sharp one is neither read nor
    // antialiased on a GPU that skips a branch no pixel of a group takes (the software rasterizer
    // runs both ways of every branch: what it must not run is left out by the cells instead).
    if (low.a > 0.0) rgb += sharp(vUv) * low.a;
#elif defined(USE_DOF)
    // Depth of field alone (with others it is folded): the same branch where it covers all.
    vec4 d = texture(uDof, vUv);
    float cover = smoothstep(0.0, 1.0, d.a);
    vec3 rgb = d.rgb * cover;
    if (cover < 1.0) rgb += sharp(vUv) * (1.0 - cover);
#else
    vec3 rgb = sharp(vUv);
#endif
#ifdef USE_AO
    rgb = mix(uAoColor, rgb, texture(uAo, vUv).r);
#endif
#ifdef USE_BLOOM
    rgb += texture(uBloom, vUv).rgb * uBloomTint;
#endif
    rgb = clamp(rgb, 0.0, 1.0);
#ifdef USE_LUT
    float scale = (uLutSize - 1.0) / uLutSize, offset = 0.5 / uLutSize;
    rgb = texture(uLut, rgb * scale + offset).rgb;
#endif
#ifdef USE_VIGNETTE
    rgb = mix(uVignetteColor, rgb, vVignette);
#endif
    oColor = vec4(rgb, 1.0);
}
)";

// The lowest and highest luma of each 8x8 block of the image, rounded outward to the 8 bits kept.
constexpr const char* kEdgeRangeFragment = R"(
void main() {
    ivec2 base = ivec2(gl_FragCoord.xy) * 8, hi = textureSize(uSource, 0) - 1;
    float lo = 1.0, up = 0.0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            float l = luma(texelFetch(uSource, min(base + ivec2(x, y), hi), 0).rgb);
            lo = min(lo, l);
            up = max(up, l);
        }
    oColor = vec4(floor(lo * 255.0) / 255.0, ceil(up * 255.0) / 255.0, 0.0, 1.0);
}
)";

// Whether any pixel of a cell of the last pass's grid may be an edge (its neighbours included),
// from the lowest and highest luma of the 8x8 blocks it touches (uSource). The grid spans uUvRect
// of the image.
constexpr const char* kEdgeCellsFragment = R"(
uniform vec4 uUvRect;
uniform vec2 uImageTexel;  // 1 / size of the image the blocks were taken from
uniform float uEdge, uEdgeMin;
void main() {
    vec2 cellAt = floor(gl_FragCoord.xy), grid = vec2(float(GRID_COLUMNS), float(GRID_ROWS));
    vec2 uv0 = uUvRect.xy + cellAt / grid * uUvRect.zw, uv1 = uUvRect.xy + (cellAt + 1.0) / grid * uUvRect.zw;
    ivec2 blocks = textureSize(uSource, 0);
    ivec2 b0 = max((ivec2(floor(uv0 / uImageTexel)) - 2) / 8, ivec2(0));
    ivec2 b1 = min((ivec2(floor(uv1 / uImageTexel)) + 2) / 8, blocks - 1);
    bool edge = any(greaterThan(b1 - b0, ivec2(15)));  // a cell larger than the reads below go
    float lo = 1.0, hi = 0.0;
    for (int y = 0; y < 16; ++y) {
        if (b0.y + y > b1.y) break;
        for (int x = 0; x < 16; ++x) {
            if (b0.x + x > b1.x) break;
            vec2 r = texelFetch(uSource, b0 + ivec2(x, y), 0).rg;
            lo = min(lo, r.x);
            hi = max(hi, r.y);
        }
    }
    // As the antialiasing's own test: a pixel's range lies within the cell's, and its highest luma
    // is at least the cell's lowest.
    edge = edge || hi - lo >= max(uEdgeMin, lo * uEdge);
    oColor = vec4(edge ? 1.0 : 0.0, 0.0, 0.0, 1.0);
}
)";

constexpr const char* kCopyFragment = R"(
void main() { oColor = texture(uSource, vUv); }
)";

// A flare's visibility, eased toward whether its source shows at its screen point (the scene's
// depth there lies behind the source). Kept on the GPU, so nothing is read back.
constexpr const char* kFlareVisibilityFragment = R"(
uniform sampler2D uDepth;
uniform vec3 uPoint;  // uv and depth of the source; depth above 1: not in view
uniform float uStep;   // most the visibility moves this frame
void main() {
    float target = 0.0;
    if (uPoint.z <= 1.0) {
        // A few taps around the point, so a thin edge does not flicker.
        for (int i = 0; i < 4; ++i) {
            vec2 o = (vec2(float(i & 1), float(i >> 1)) - 0.5) * uTexel * 2.0;
            target += texture(uDepth, uPoint.xy + o).r >= uPoint.z - 1e-5 ? 0.25 : 0.0;
        }
    }
    float v = texture(uSource2, vec2(0.5)).r;
    oColor = vec4(vec3(v + clamp(target - v, -uStep, uStep)), 1.0);
}
)";

// The flare's picture at the source and its ghosts mirrored through the view's centre, each a
// quad; the visibility is read in the vertex stage.
constexpr const char* kFlareVertex = R"(
uniform sampler2D uVisibility;
uniform vec2 uSourceNdc;
uniform float uSize, uAspect, uSpacing;
out vec2 vUv;
out float vAlpha;
void main() {
    int quad = gl_VertexID / 6, corner = gl_VertexID % 6;
    const vec2 c[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0), vec2(1, 1), vec2(0, 1));
    vec2 k = c[corner];
    float along = quad == 0 ? 0.0 : 1.0 + float(quad - 1) * uSpacing;
    vec2 centre = mix(uSourceNdc, -uSourceNdc, along);
    float size = uSize * (quad == 0 ? 1.0 : 0.45 / float(quad));
    vUv = k;
    vAlpha = texture(uVisibility, vec2(0.5)).r * (quad == 0 ? 1.0 : 0.35);
    gl_Position = vec4(centre + (k - 0.5) * vec2(size / uAspect, size), 0.0, 1.0);
}
)";

constexpr const char* kFlareFragment = R"(
in vec2 vUv;
in float vAlpha;
uniform sampler2D uPicture;
uniform vec4 uColor;
out vec4 oColor;
void main() { oColor = vec4(texture(uPicture, vUv).rgb * uColor.rgb * uColor.a * vAlpha, 1.0); }
)";

struct Surface {
    GLuint fbo = 0, color = 0, depth = 0;
    int w = 0, h = 0;
};

GLuint makeTexture(GLenum internal, GLenum format, GLenum type, int w, int h, GLint filter) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

void freeSurface(Surface& s) {
    if (s.fbo) glDeleteFramebuffers(1, &s.fbo);
    if (s.color) glDeleteTextures(1, &s.color);
    if (s.depth) glDeleteTextures(1, &s.depth);
    s = {};
}

// A colour texture (and a sampled depth texture) of this size, made or remade when it differs.
void ensure(Surface& s, int w, int h, bool withDepth, GLint filter = GL_LINEAR) {
    w = std::max(w, 1), h = std::max(h, 1);
    if (s.fbo && s.w == w && s.h == h && (s.depth != 0) == withDepth) return;
    freeSurface(s);
    s.w = w, s.h = h;
    s.color = makeTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, w, h, filter);
    glGenFramebuffers(1, &s.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.color, 0);
    if (withDepth) {
        s.depth = makeTexture(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, w, h, GL_NEAREST);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, s.depth, 0);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        logf(LogLevel::Error, "post-processing: incomplete framebuffer %dx%d", w, h);
}

struct Pass {
    GLuint id = 0;
    GLint uvRect = -1, texel = -1;
    GLint u(const char* n) const { return glGetUniformLocation(id, n); }
};

Pass buildPass(const char* body, const char* extra = "", const std::string& defines = {},
               const char* vertex = kPostVertex) {
    std::string fs = std::string(kCommon) + extra + body;
    Pass p;
    p.id = link(vertex, fs.c_str(), defines);
    p.uvRect = p.u("uUvRect");
    p.texel = p.u("uTexel");
    glUseProgram(p.id);
    const char* units[] = {"uSource", "uDepth",   "uAo",    "uDof",       "uVelocity",     "uBloom",
                           "uLut",    "uSource2", "uTiles", "uEdgeRange", "uSourceNearest"};
    for (int i = 0; i < 11; ++i)
        if (GLint l = p.u(units[i]); l >= 0) glUniform1i(l, i);
    return p;
}

struct History {
    mat4 model{1.0f}, previous{1.0f};
    std::uint64_t frame = 0, epoch = 0;
    // Skinned: last frame's and this frame's posed vertices, and a vertex array reading both.
    GLuint buffers[2] = {0, 0};
    std::uint64_t poses[2] = {0, 0};  // the pose each buffer holds
    int vertices = 0;
    GLuint vao = 0;
    bool seen = false;
};

struct CameraHistory {
    mat4 viewProjection{1.0f}, previous{1.0f};
    std::uint64_t frame = 0, epoch = 0;
};

struct FlareState {
    Surface visibility[2];
    int current = 0;
    std::uint64_t frame = 0;
};

}  // namespace

struct PostStack {
    Pass ao, aoBlur, dofPrefilter, cameraVelocity, motionBlur, velocityTiles, bloomPrefilter, bloomDown,
        bloomUp, copy, flareVisibility, edgeRange, edgeCells;
    // The last pass's variants, by the set of effects compiled in (made when first needed).
    std::unordered_map<unsigned, Pass> uber;
    // The half-size image the last pass reads, by what it holds.
    std::unordered_map<unsigned, Pass> lowRes;
    // The depth of field's gather, by its number of taps.
    std::unordered_map<int, Pass> dofGather;
    GLuint objectVelocity = 0, flareProgram = 0;
    Surface scene, ping, pong, aoA, aoB, aoHalf, dofHalf, dofBlur, velocity, tiles, tileNeighbours,
        edgeRanges, edgeCellFlags;
    std::vector<Surface> bloomChain;
    // Multisampled scene for cameras whose target is multisampled, resolved into `scene`.
    GLuint msFbo = 0, msColor = 0, msDepth = 0;
    int msW = 0, msH = 0;
    GLuint lut = 0;
    std::uint64_t lutVersion = 0;
    GLuint nearest = 0;  // a sampler that reads the linearly filtered image unfiltered
    std::unordered_map<const void*, History> history;
    std::unordered_map<const Camera*, CameraHistory> cameras;
    std::unordered_map<std::uint64_t, FlareState> flares;
    std::vector<vec2> taps;
    std::vector<vec3> tapOffsets;  // the taps at this frame's radius, in texels
    int tapCount = 0;
    std::vector<LensFlare*> visibleFlares;
    std::vector<const DrawItem*> moving;
    std::uint64_t prunedAt = 0;
};

namespace {

constexpr int kLutSize = 32;

void bakeLut(PostStack& s, const ColorGradingSettings& g) {
    std::vector<std::uint8_t> data(static_cast<size_t>(kLutSize) * kLutSize * kLutSize * 4);
    size_t i = 0;
    for (int b = 0; b < kLutSize; ++b)
        for (int gr = 0; gr < kLutSize; ++gr)
            for (int r = 0; r < kLutSize; ++r) {
                vec3 c = g.apply(vec3(r, gr, b) / float(kLutSize - 1));
                for (int k = 0; k < 3; ++k) data[i++] = static_cast<std::uint8_t>(std::lround(c[k] * 255.0f));
                data[i++] = 255;
            }
    if (!s.lut) {
        glGenTextures(1, &s.lut);
        glBindTexture(GL_TEXTURE_3D, s.lut);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_3D, s.lut);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, kLutSize, kLutSize, kLutSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 data.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_3D, 0);
}

// Taps of the gather spread evenly over the unit disc (a sunflower pattern), the centre first.
void makeTaps(PostStack& s, int count) {
    count = std::clamp(count, 8, 71);
    if (count == s.tapCount) return;
    s.taps.assign(static_cast<size_t>(count), vec2(0));
    for (int i = 1; i < count; ++i) {
        float r = std::sqrt((i + 0.5f) / count), a = i * 2.39996323f;
        s.taps[static_cast<size_t>(i)] = vec2(std::cos(a), std::sin(a)) * r;
    }
    s.tapCount = count;
}

}  // namespace

void Renderer::Impl::initPost() {
    post = new PostStack();
    PostStack& s = *post;
    s.ao = buildPass(kAoFragment);
    s.aoBlur = buildPass(kAoBlurFragment, kAoDepth);
    s.dofPrefilter = buildPass(kDofPrefilterFragment);
    s.cameraVelocity = buildPass(kCameraVelocityFragment, kPackVelocity);
    s.motionBlur = buildPass(kMotionBlurFragment, kPackVelocity);
    s.velocityTiles = buildPass(kVelocityTileFragment, kPackVelocity);
    s.bloomPrefilter = buildPass(kBloomPrefilterFragment);
    s.bloomDown = buildPass(kBloomDownFragment);
    s.bloomUp = buildPass(kBloomUpFragment);
    s.copy = buildPass(kCopyFragment);
    s.edgeRange = buildPass(kEdgeRangeFragment);
    s.edgeCells = buildPass(kEdgeCellsFragment, "",
                            "#define GRID_COLUMNS " + std::to_string(kGridColumns) + "\n#define GRID_ROWS " +
                                std::to_string(kGridRows) + "\n");
    s.flareVisibility = buildPass(kFlareVisibilityFragment, "uniform sampler2D uSource2;\n");
    std::string fs = std::string(kPackVelocity) + kObjectVelocityFragment;
    s.objectVelocity = link(kObjectVelocityVertex, fs.c_str());
    s.flareProgram = link(kFlareVertex, kFlareFragment);
    glGenSamplers(1, &s.nearest);
    glSamplerParameteri(s.nearest, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(s.nearest, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(s.nearest, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s.nearest, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glUseProgram(s.flareProgram);
    glUniform1i(glGetUniformLocation(s.flareProgram, "uPicture"), 0);
    glUniform1i(glGetUniformLocation(s.flareProgram, "uVisibility"), 1);
    glUseProgram(0);
}

void Renderer::Impl::shutdownPost() {
    if (!post) return;
    PostStack& s = *post;
    for (Pass* p : {&s.ao, &s.aoBlur, &s.dofPrefilter, &s.cameraVelocity, &s.motionBlur, &s.velocityTiles,
                    &s.bloomPrefilter, &s.bloomDown, &s.bloomUp, &s.copy, &s.flareVisibility, &s.edgeRange,
                    &s.edgeCells})
        glDeleteProgram(p->id);
    for (auto& [k, p] : s.uber) glDeleteProgram(p.id);
    for (auto& [k, p] : s.dofGather) glDeleteProgram(p.id);
    for (auto& [k, p] : s.lowRes) glDeleteProgram(p.id);
    glDeleteProgram(s.objectVelocity);
    glDeleteProgram(s.flareProgram);
    for (Surface* f : {&s.scene, &s.ping, &s.pong, &s.aoA, &s.aoB, &s.aoHalf, &s.dofHalf, &s.dofBlur,
                       &s.velocity, &s.tiles, &s.tileNeighbours, &s.edgeRanges, &s.edgeCellFlags})
        freeSurface(*f);
    for (Surface& f : s.bloomChain) freeSurface(f);
    for (auto& [k, f] : s.flares)
        for (Surface& v : f.visibility) freeSurface(v);
    for (auto& [k, h] : s.history) {
        glDeleteBuffers(2, h.buffers);
        if (h.vao) glDeleteVertexArrays(1, &h.vao);
    }
    if (s.msFbo) glDeleteFramebuffers(1, &s.msFbo);
    if (s.msColor) glDeleteRenderbuffers(1, &s.msColor);
    if (s.msDepth) glDeleteRenderbuffers(1, &s.msDepth);
    if (s.lut) glDeleteTextures(1, &s.lut);
    if (s.nearest) glDeleteSamplers(1, &s.nearest);
    delete post;
    post = nullptr;
}

namespace {

void bindTex(int unit, GLuint tex) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, tex);
}

}  // namespace

// A flare the camera sees: enabled, on an active object of a layer it draws, with a picture.
bool Renderer::Impl::seesFlare(const Camera& cam, const LensFlare& f) {
    return f.enabled() && f.flare && (cam.cullingMask & (1u << (f.object().layer & 31)));
}

bool Renderer::Impl::drawPostProcessed(Camera& cam, unsigned destFbo, RenderTarget* rt, Light* sun,
                                       RenderStats& stats) {
    if (!post || !engine) return false;
    if (cam.clearFlags != CameraClearFlags::SolidColor) return false;
    PostProcessing* pp = &postProcessing(*engine);
    const PostProcessingProfile& prof = pp->profile;
    PostStack& s = *post;

    s.visibleFlares.clear();
    if (Scene* scene = engine->scene())
        for (LensFlare* f : scene->findComponents<LensFlare>())
            if (seesFlare(cam, *f)) s.visibleFlares.push_back(f);
    if (!prof.anyEnabled() && s.visibleFlares.empty()) return false;

    const PixelRect vp = cam.pixelRect();
    const int W = cam.pixelWidth(), H = cam.pixelHeight();
    if (vp.width < 8 || vp.height < 8) return false;
    const std::uint64_t frame = static_cast<std::uint64_t>(engine->clock().frameCount);
    const std::uint64_t epoch = pp->historyEpoch();
    // Histories of renderers, cameras and flares not drawn for a while are gone (their objects may
    // be: a new one at the same address must not inherit them), with their GL objects.
    if (frame != s.prunedAt) {
        s.prunedAt = frame;
        for (auto it = s.history.begin(); it != s.history.end();) {
            if (it->second.frame + 2 < frame) {
                glDeleteBuffers(2, it->second.buffers);
                if (it->second.vao) glDeleteVertexArrays(1, &it->second.vao);
                it = s.history.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = s.flares.begin(); it != s.flares.end();) {
            if (it->second.frame + 2 < frame) {
                for (Surface& v : it->second.visibility) freeSurface(v);
                it = s.flares.erase(it);
            } else {
                ++it;
            }
        }
        std::erase_if(s.cameras, [&](const auto& c) { return c.second.frame + 2 < frame; });
    }

    // --- the scene, into the stack's colour and depth ---
    ensure(s.scene, W, H, true);
    const int samples = rt ? rt->msaaSamples() : 1;
    if (samples > 1) {
        if (!s.msFbo || s.msW != W || s.msH != H) {
            if (!s.msFbo) {
                glGenFramebuffers(1, &s.msFbo);
                glGenRenderbuffers(1, &s.msColor);
                glGenRenderbuffers(1, &s.msDepth);
            }
            glBindRenderbuffer(GL_RENDERBUFFER, s.msColor);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, W, H);
            glBindRenderbuffer(GL_RENDERBUFFER, s.msDepth);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, W, H);
            glBindFramebuffer(GL_FRAMEBUFFER, s.msFbo);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.msColor);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.msDepth);
            s.msW = W, s.msH = H;
        }
        drawCamera(cam, s.msFbo, sun, stats);
        if (cam.glow) applyGlow(cam, s.msFbo, sun, stats);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s.msFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.scene.fbo);
        glBlitFramebuffer(0, 0, W, H, 0, 0, W, H, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    } else {
        drawCamera(cam, s.scene.fbo, sun, stats);
        if (cam.glow) applyGlow(cam, s.scene.fbo, sun, stats);
    }

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    const float fw = static_cast<float>(W), fh = static_cast<float>(H);
    const vec4 fullUv{0, 0, 1, 1};
    const vec4 viewUv{vp.x / fw, vp.y / fh, vp.width / fw, vp.height / fh};
    GLuint src = s.scene.color;
    int srcW = W, srcH = H;
    // Passes over the whole image alternate between two surfaces.
    auto nextFull = [&]() -> Surface& {
        Surface& t = (src == s.ping.color) ? s.pong : s.ping;
        ensure(t, W, H, false);
        return t;
    };
    auto run = [&](const Pass& p, const Surface& into, GLuint source, int sw, int sh, const vec4& uv) {
        glBindFramebuffer(GL_FRAMEBUFFER, into.fbo);
        glViewport(0, 0, into.w, into.h);
        glUseProgram(p.id);
        glUniform4fv(p.uvRect, 1, glm::value_ptr(uv));
        glUniform2f(p.texel, 1.0f / sw, 1.0f / sh);
        bindTex(0, source);
        fullscreen();
    };
    const mat4 proj = cam.projectionMatrix(), view = cam.viewMatrix();
    const mat4 viewProjection = proj * view;

    // --- ambient occlusion ---
    if (prof.enabled(Effect::AmbientOcclusion)) {
        const AmbientOcclusionSettings& a = prof.ambientOcclusion;
        // Occlusion and its blur at quarter size, unfiltered (each tap lands on a texel centre).
        ensure(s.aoA, W / 4, H / 4, false, GL_NEAREST);
        ensure(s.aoB, W / 4, H / 4, false, GL_NEAREST);
        glUseProgram(s.ao.id);
        glUniformMatrix4fv(s.ao.u("uProjection"), 1, GL_FALSE, glm::value_ptr(proj));
        mat4 inv = glm::inverse(proj);
        glUniformMatrix4fv(s.ao.u("uInvProjection"), 1, GL_FALSE, glm::value_ptr(inv));
        glUniform1f(s.ao.u("uRadius"), std::max(a.radius, 0.01f));
        glUniform1f(s.ao.u("uIntensity"), std::max(a.intensity, 0.0f));
        const int n = std::clamp(a.sampleCount, 4, 16);
        glUniform1i(s.ao.u("uSamples"), n);
        vec3 kernel[16];
        for (int i = 0; i < 16; ++i) {
            // Points in the hemisphere, denser near the centre.
            float r = std::sqrt((i + 0.5f) / 16.0f), ang = i * 2.39996323f;
            float scale = 0.2f + 0.8f * ((i + 1) / 16.0f) * ((i + 1) / 16.0f);
            vec3 k(std::cos(ang) * r, std::sin(ang) * r, std::sqrt(std::max(0.0f, 1 - r * r)) * 0.9f + 0.1f);
            kernel[i] = glm::normalize(k) * scale;
        }
        glUniform3fv(s.ao.u("uKernel"), 16, glm::value_ptr(kernel[0]));
        bindTex(1, s.scene.depth);
        run(s.ao, s.aoA, src, W, H, fullUv);
        for (int pass = 0; pass < 2; ++pass) {
            glUseProgram(s.aoBlur.id);
            glUniform2f(s.aoBlur.u("uDir"), pass == 0 ? 1.0f : 0.0f, pass == 0 ? 0.0f : 1.0f);
            run(s.aoBlur, pass == 0 ? s.aoB : s.aoA, pass == 0 ? s.aoA.color : s.aoB.color, s.aoA.w, s.aoA.h,
                fullUv);
        }
    }

    // --- depth of field ---
    // With two or more of occlusion, depth of field and bloom on, they are folded into one
    // half-size image (below).
    const bool ao = prof.enabled(Effect::AmbientOcclusion), dof = prof.enabled(Effect::DepthOfField);
    const bool bloom = prof.enabled(Effect::Bloom);
    const bool combine = (ao ? 1 : 0) + (dof ? 1 : 0) + (bloom ? 1 : 0) >= 2;
    float dofRadius = 0.0f;
    if (dof) {
        const DepthOfFieldSettings& d = prof.depthOfField();
        // Thin lens: the blur circle on a 24 mm high sensor, in pixels of the view's height.
        const float sensor = 0.024f;
        const float f =
            d.useCameraFov
                ? 0.5f * sensor / std::tan(glm::radians(std::clamp(cam.fieldOfView, 1.0f, 179.0f)) * 0.5f)
                : std::max(d.focalLength, 1.0f) * 0.001f;
        const float focus = std::max(d.focusDistance, f + 1e-3f);
        const float lens = f * f / (std::max(d.aperture, 0.1f) * (focus - f)) / sensor * vp.height;
        makeTaps(s, d.kernelSize);
        const float maxCoc = vp.height * (d.kernelSize >= 71   ? 0.028f
                                          : d.kernelSize >= 43 ? 0.02f
                                          : d.kernelSize >= 22 ? 0.014f
                                                               : 0.01f);
        // The gather's taps need no filtering (a blur of a blur); unfiltered fetches cost less.
        ensure(s.dofHalf, W / 2, H / 2, false, GL_NEAREST);
        glUseProgram(s.dofPrefilter.id);
        glUniform1f(s.dofPrefilter.u("uNear"), cam.nearClip);
        glUniform1f(s.dofPrefilter.u("uFar"), cam.farClip);
        glUniform1f(s.dofPrefilter.u("uFocus"), focus);
        glUniform1f(s.dofPrefilter.u("uLensCoeff"), lens);
        glUniform1f(s.dofPrefilter.u("uMaxCoc"), maxCoc);
        bindTex(1, s.scene.depth);
        run(s.dofPrefilter, s.dofHalf, src, W, H, fullUv);
        dofRadius = maxCoc * 0.5f;  // pixels of the half resolution
        s.tapOffsets.resize(s.taps.size());
        for (size_t i = 0; i < s.taps.size(); ++i) {
            const vec2 off = s.taps[i] * dofRadius;
            s.tapOffsets[i] = vec3(glm::floor(off + 0.5f), glm::length(off));
        }
        // With occlusion or bloom on, the half-size image that folds them gathers too.
        if (!combine) {
            auto gather = s.dofGather.find(s.tapCount);
            if (gather == s.dofGather.end())
                gather =
                    s.dofGather
                        .emplace(s.tapCount, buildPass(kDofGatherFragment, kDofGather,
                                                       "#define TAPS " + std::to_string(s.tapCount) + "\n"))
                        .first;
            const Pass& g = gather->second;
            ensure(s.dofBlur, W / 2, H / 2, false);
            glUseProgram(g.id);
            glUniform3fv(g.u("uTaps"), s.tapCount, glm::value_ptr(s.tapOffsets[0]));
            glUniform1f(g.u("uMaxRadius"), dofRadius);
            run(g, s.dofBlur, s.dofHalf.color, s.dofHalf.w, s.dofHalf.h, fullUv);
        }
    }

    // --- motion blur ---
    {
        CameraHistory& ch = s.cameras[&cam];
        if (ch.frame != frame) {
            ch.previous = (ch.frame + 1 == frame && ch.epoch == epoch) ? ch.viewProjection : viewProjection;
            ch.viewProjection = viewProjection;
            ch.frame = frame;
            ch.epoch = epoch;
        }
        if (prof.enabled(Effect::MotionBlur)) {
            // What moved since last frame: rigid objects by their transforms, skinned ones by their
            // pose, whose last posed vertices are kept (a copy, made only when the pose changes).
            s.moving.clear();
            for (const DrawItem& it : items) {
                if (!(cam.cullingMask & (1u << (it.layer & 31))) || it.material->transparent) continue;
                History& h = s.history[it.source];
                if (h.frame != frame) {
                    const bool continuous = h.seen && h.frame + 1 == frame && h.epoch == epoch;
                    h.previous = continuous ? h.model : it.model;
                    h.model = it.model;
                    if (it.skinned) {
                        const SkinnedMeshRenderer::Gpu& g = it.skinned->gpu();
                        const GLsizeiptr bytes = static_cast<GLsizeiptr>(g.vertexCount) * 6 * sizeof(float);
                        bool fresh = !continuous;
                        if (!h.buffers[0] || h.vertices != g.vertexCount) {
                            if (!h.buffers[0]) glGenBuffers(2, h.buffers);
                            for (GLuint b : h.buffers) {
                                glBindBuffer(GL_COPY_WRITE_BUFFER, b);
                                glBufferData(GL_COPY_WRITE_BUFFER, bytes, nullptr, GL_DYNAMIC_COPY);
                            }
                            h.vertices = g.vertexCount;
                            fresh = true;
                        }
                        glBindBuffer(GL_COPY_READ_BUFFER, g.skinned);
                        if (fresh) {
                            for (int k = 0; k < 2; ++k) {
                                glBindBuffer(GL_COPY_WRITE_BUFFER, h.buffers[k]);
                                glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, bytes);
                                h.poses[k] = it.pose;
                            }
                        } else if (it.pose != h.poses[1]) {
                            // [1] holds the pose of every frame since it last changed: it becomes
                            // last frame's, and this frame's is copied in.
                            std::swap(h.buffers[0], h.buffers[1]);
                            h.poses[0] = h.poses[1];
                            glBindBuffer(GL_COPY_WRITE_BUFFER, h.buffers[1]);
                            glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, bytes);
                            h.poses[1] = it.pose;
                        } else {
                            h.poses[0] = h.poses[1];  // standing still
                        }
                        glBindBuffer(GL_COPY_READ_BUFFER, 0);
                        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
                    }
                    h.seen = true;
                    h.frame = frame;
                    h.epoch = epoch;
                }
                const bool posed = it.skinned && h.poses[0] != h.poses[1];
                if (posed || h.previous != h.model) s.moving.push_back(&it);
            }
            // Nothing moved, the camera neither: the blur would change nothing.
            if (ch.previous != viewProjection || !s.moving.empty()) {
                ensure(s.velocity, W, H, false, GL_NEAREST);
                glUseProgram(s.cameraVelocity.id);
                mat4 inv = glm::inverse(viewProjection);
                glUniformMatrix4fv(s.cameraVelocity.u("uInvViewProjection"), 1, GL_FALSE,
                                   glm::value_ptr(inv));
                glUniformMatrix4fv(s.cameraVelocity.u("uPrevViewProjection"), 1, GL_FALSE,
                                   glm::value_ptr(ch.previous));
                glUniform2f(s.cameraVelocity.u("uSize"), fw, fh);
                bindTex(1, s.scene.depth);
                run(s.cameraVelocity, s.velocity, src, W, H, fullUv);

                // Objects that moved, over the scene's depth.
                glBindFramebuffer(GL_FRAMEBUFFER, s.velocity.fbo);
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, s.scene.depth, 0);
                glViewport(vp.x, vp.y, vp.width, vp.height);
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(GL_LEQUAL);
                glEnable(GL_CULL_FACE);
                glFrontFace(GL_CW);
                glCullFace(GL_BACK);
                glUseProgram(s.objectVelocity);
                auto u = [&](const char* n) { return glGetUniformLocation(s.objectVelocity, n); };
                glUniformMatrix4fv(u("uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
                glUniformMatrix4fv(u("uPrevViewProjection"), 1, GL_FALSE, glm::value_ptr(ch.previous));
                glUniform2f(u("uSize"), fw, fh);
                const GLint uModel = u("uModel"), uPrev = u("uPrevModel"), uSkinned = u("uSkinned");
                for (const DrawItem* itp : s.moving) {
                    const DrawItem& it = *itp;
                    History& h = s.history[it.source];
                    glUniformMatrix4fv(uModel, 1, GL_FALSE, glm::value_ptr(it.model));
                    glUniformMatrix4fv(uPrev, 1, GL_FALSE, glm::value_ptr(h.previous));
                    if (it.skinned) {
                        const SkinnedMeshRenderer::Gpu& g = it.skinned->gpu();
                        if (!h.vao) glGenVertexArrays(1, &h.vao);
                        glBindVertexArray(h.vao);
                        glBindBuffer(GL_ARRAY_BUFFER, g.skinned);
                        glEnableVertexAttribArray(0);
                        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
                        glBindBuffer(GL_ARRAY_BUFFER, h.buffers[0]);
                        glEnableVertexAttribArray(1);
                        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
                        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, it.mesh->gpu().ibo);
                        glUniform1i(uSkinned, 1);
                    } else {
                        glBindVertexArray(it.vao);
                        glUniform1i(uSkinned, 0);
                    }
                    if (it.material->doubleSided) glDisable(GL_CULL_FACE);
                    glDrawElements(GL_TRIANGLES, it.mesh->gpu().indexCount, GL_UNSIGNED_INT, nullptr);
                    if (it.material->doubleSided) glEnable(GL_CULL_FACE);
                    stats.drawCalls++;
                }
                glBindVertexArray(0);
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                glDisable(GL_DEPTH_TEST);
                glDisable(GL_CULL_FACE);
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);

                // Each tile's longest velocity, then its neighbourhood's.
                ensure(s.tiles, (W + 7) / 8, (H + 7) / 8, false, GL_NEAREST);
                ensure(s.tileNeighbours, s.tiles.w, s.tiles.h, false, GL_NEAREST);
                glUseProgram(s.velocityTiles.id);
                glUniform1i(s.velocityTiles.u("uTile"), 8);
                glUniform1i(s.velocityTiles.u("uNeighbours"), 0);
                bindTex(4, s.velocity.color);
                run(s.velocityTiles, s.tiles, src, W, H, fullUv);
                glUniform1i(s.velocityTiles.u("uTile"), 3);
                glUniform1i(s.velocityTiles.u("uNeighbours"), 1);
                bindTex(4, s.tiles.color);
                glBindFramebuffer(GL_FRAMEBUFFER, s.tileNeighbours.fbo);
                glViewport(0, 0, s.tiles.w, s.tiles.h);
                fullscreen();

                Surface& out = nextFull();
                glUseProgram(s.motionBlur.id);
                glUniform1f(s.motionBlur.u("uScale"),
                            std::clamp(prof.motionBlur.shutterAngle, 0.0f, 360.0f) / 360.0f);
                glUniform1i(s.motionBlur.u("uSamples"), std::clamp(prof.motionBlur.sampleCount, 2, 32));
                glUniform2f(s.motionBlur.u("uSize"), fw, fh);
                bindTex(4, s.velocity.color);
                bindTex(8, s.tileNeighbours.color);
                run(s.motionBlur, out, src, W, H, fullUv);
                bindTex(8, 0);
                src = out.color;
            }
        }
    }

    // --- bloom ---
    GLuint bloomTex = 0;
    int bloomLevels = 0;
    if (bloom) {
        const BloomSettings& b = prof.bloom;
        const int levels = std::clamp(static_cast<int>(std::lround(b.radius)), 1, 7);
        if (static_cast<int>(s.bloomChain.size()) < levels) s.bloomChain.resize(static_cast<size_t>(levels));
        // The chain starts at quarter size: the finest level of a glow is soft anyway, and a level
        // at half size cost as much as the rest of the chain.
        int w = W / 4, h = H / 4;
        int made = 0;
        for (int i = 0; i < levels; ++i, w /= 2, h /= 2) {
            if (w < 2 || h < 2) break;
            ensure(s.bloomChain[static_cast<size_t>(i)], w, h, false);
            ++made;
        }
        glUseProgram(s.bloomPrefilter.id);
        glUniform1f(s.bloomPrefilter.u("uThreshold"), std::max(b.threshold, 0.0f));
        // The knee is a share of the headroom above the threshold (the image ends at 1).
        glUniform1f(s.bloomPrefilter.u("uKnee"), std::max(b.softKnee * (1.0f - b.threshold), 1e-3f));
        run(s.bloomPrefilter, s.bloomChain[0], src, W, H, fullUv);
        for (int i = 1; i < made; ++i) {
            const Surface& from = s.bloomChain[static_cast<size_t>(i - 1)];
            run(s.bloomDown, s.bloomChain[static_cast<size_t>(i)], from.color, from.w, from.h, fullUv);
        }
        // Back up the chain, each level adding the wider blur from below to its own.
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        for (int i = made - 2; i >= 0; --i) {
            const Surface& from = s.bloomChain[static_cast<size_t>(i + 1)];
            run(s.bloomUp, s.bloomChain[static_cast<size_t>(i)], from.color, from.w, from.h, fullUv);
        }
        glDisable(GL_BLEND);
        bloomTex = s.bloomChain[0].color;
        bloomLevels = made;
    }

    // --- the half-size image: occlusion, and with it depth of field and bloom when two are on ---
    // The chain sums its levels: the intensity is shared among them.
    const float perLevel = std::max(prof.bloom.intensity, 0.0f) * 1.5f / std::max(bloomLevels, 1);
    const vec3 bloomTint = prof.bloom.color * perLevel;
    if (ao || combine) {
        const bool gather = combine && dof;
        const unsigned key = (ao ? 1u : 0u) | (gather ? 2u : 0u) | (combine && bloom ? 4u : 0u) |
                             (combine ? 8u : 0u) | (gather ? static_cast<unsigned>(s.tapCount) << 4 : 0u);
        auto low = s.lowRes.find(key);
        if (low == s.lowRes.end()) {
            std::string defines;
            const char* names[] = {"USE_AO", "USE_DOF", "USE_BLOOM", "COMBINE"};
            for (int k = 0; k < 4; ++k)
                if (key & (1u << k)) defines += std::string("#define ") + names[k] + "\n";
            std::string extra = kAoDepth;
            if (gather) {
                defines += "#define TAPS " + std::to_string(s.tapCount) + "\n";
                extra += kDofGather;
            }
            low = s.lowRes.emplace(key, buildPass(kLowResFragment, extra.c_str(), defines)).first;
        }
        const Pass& lp = low->second;
        ensure(s.aoHalf, W / 2, H / 2, false);
        glUseProgram(lp.id);
        glUniformMatrix4fv(lp.u("uInvProjection"), 1, GL_FALSE, glm::value_ptr(glm::inverse(proj)));
        glUniform3fv(lp.u("uAoColor"), 1, glm::value_ptr(prof.ambientOcclusion.color));
        glUniform3fv(lp.u("uBloomTint"), 1, glm::value_ptr(bloomTint));
        bindTex(1, s.scene.depth);
        if (gather) {
            glUniform3fv(lp.u("uTaps"), s.tapCount, glm::value_ptr(s.tapOffsets[0]));
            glUniform1f(lp.u("uMaxRadius"), dofRadius);
        }
        bindTex(3, gather ? s.dofHalf.color : 0);
        bindTex(5, bloomTex);
        run(lp, s.aoHalf, ao ? s.aoA.color : src, ao ? s.aoA.w : W, ao ? s.aoA.h : H, fullUv);
    }

    // --- the last pass into the camera's framebuffer, over its viewport; then flares ---
    const bool grading = prof.enabled(Effect::ColorGrading), vignette = prof.enabled(Effect::Vignette);
    const bool fxaa = prof.enabled(Effect::Antialiasing);
    const bool flares = !s.visibleFlares.empty();
    // A fully round vignette (as authored) needs no power per axis: a variant of its own.
    const bool round = vignette && prof.vignette.roundness >= 1.0f;
    // With antialiasing, the luma range of each 8x8 block tells the cells that may hold an edge.
    if (fxaa) {
        ensure(s.edgeRanges, (W + 7) / 8, (H + 7) / 8, false, GL_NEAREST);
        run(s.edgeRange, s.edgeRanges, src, W, H, fullUv);
        ensure(s.edgeCellFlags, kGridColumns, kGridRows, false, GL_NEAREST);
        glUseProgram(s.edgeCells.id);
        glUniform2f(s.edgeCells.u("uImageTexel"), 1.0f / srcW, 1.0f / srcH);
        glUniform1f(s.edgeCells.u("uEdge"), std::clamp(prof.antialiasing.edgeThreshold, 0.0f, 1.0f));
        glUniform1f(s.edgeCells.u("uEdgeMin"), std::clamp(prof.antialiasing.edgeThresholdMin, 0.0f, 1.0f));
        run(s.edgeCells, s.edgeCellFlags, s.edgeRanges.color, s.edgeRanges.w, s.edgeRanges.h, viewUv);
    }
    auto variantPass = [&](unsigned variant) -> const Pass& {
        auto found = s.uber.find(variant);
        if (found == s.uber.end()) {
            std::string defines;
            const char* names[] = {"USE_FXAA",     "USE_AO",         "USE_DOF",    "USE_BLOOM", "USE_LUT",
                                   "USE_VIGNETTE", "VIGNETTE_ROUND", "USE_LOWRES", "USE_CELLS"};
            for (int k = 0; k < 9; ++k)
                if (variant & (1u << k)) defines += std::string("#define ") + names[k] + "\n";
            defines += "#define GRID_COLUMNS " + std::to_string(kGridColumns) + "\n#define GRID_ROWS " +
                       std::to_string(kGridRows) + "\n";
            found = s.uber.emplace(variant, buildPass(kUberFragment, "", defines, kUberVertex)).first;
        }
        return found->second;
    };
    const unsigned effects = (ao && !combine ? 2u : 0u) | (dof && !combine ? 4u : 0u) |
                             (bloom && !combine ? 8u : 0u) | (grading ? 16u : 0u) | (vignette ? 32u : 0u) |
                             (round ? 64u : 0u) | (combine ? 128u : 0u);
    if (grading && s.lutVersion != prof.colorGradingVersion()) {
        bakeLut(s, prof.colorGrading());
        s.lutVersion = prof.colorGradingVersion();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, destFbo);
    glViewport(vp.x, vp.y, vp.width, vp.height);
    bindTex(0, src);
    bindTex(2, ao || combine ? s.aoHalf.color : 0);
    bindTex(3, dof && !combine ? s.dofBlur.color : 0);
    bindTex(5, bloom && !combine ? bloomTex : 0);
    bindTex(9, fxaa ? s.edgeCellFlags.color : 0);
    bindTex(10, src);
    glBindSampler(10, s.nearest);
    glActiveTexture(GL_TEXTURE6);
    glBindTexture(GL_TEXTURE_3D, grading ? s.lut : 0);
    glBindVertexArray(emptyVao);
    // The cells that may hold an edge antialiased, the others not; without antialiasing, one draw.
    const unsigned draws[2] = {fxaa ? (effects | 1u | 256u) : effects, effects | 256u};
    for (int d = 0; d < (fxaa ? 2 : 1); ++d) {
        const Pass& p = variantPass(draws[d]);
        glUseProgram(p.id);
        glUniform4fv(p.uvRect, 1, glm::value_ptr(viewUv));
        glUniform2f(p.texel, 1.0f / srcW, 1.0f / srcH);
        const AntialiasingSettings& aa = prof.antialiasing;
        glUniform1f(p.u("uSubpix"), std::clamp(aa.subpixelBlending, 0.0f, 1.0f));
        glUniform1f(p.u("uEdge"), std::clamp(aa.edgeThreshold, 0.0f, 1.0f));
        glUniform1f(p.u("uEdgeMin"), std::clamp(aa.edgeThresholdMin, 0.0f, 1.0f));
        glUniform3fv(p.u("uAoColor"), 1, glm::value_ptr(prof.ambientOcclusion.color));
        glUniform3fv(p.u("uBloomTint"), 1, glm::value_ptr(bloomTint));
        glUniform1f(p.u("uLutSize"), static_cast<float>(kLutSize));
        const VignetteSettings& v = prof.vignette;
        glUniform3fv(p.u("uVignetteColor"), 1, glm::value_ptr(v.color));
        glUniform2fv(p.u("uVignetteCenter"), 1, glm::value_ptr(v.center));
        glUniform4f(p.u("uVignette"), std::clamp(v.intensity, 0.0f, 1.0f) * 1.5f,
                    std::clamp(v.smoothness, 0.01f, 1.0f), std::clamp(v.roundness, 0.0f, 1.0f),
                    v.rounded ? vp.width / static_cast<float>(vp.height) : 1.0f);
        ++passCount;
        glDrawArrays(GL_TRIANGLES, 0, 6 * kGridColumns * kGridRows);
    }
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE6);
    glBindTexture(GL_TEXTURE_3D, 0);

    if (flares) drawFlares(cam, destFbo, *pp, frame);

    glBindVertexArray(0);
    glBindSampler(10, 0);
    bindTex(10, 0);
    bindTex(9, 0);
    for (int unit = 6; unit >= 0; --unit) bindTex(unit, 0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    return true;
}

void Renderer::Impl::drawFlares(Camera& cam, unsigned destFbo, const PostProcessing& pp,
                                std::uint64_t frame) {
    PostStack& s = *post;
    const PixelRect vp = cam.pixelRect();
    const mat4 viewProjection = cam.viewProjectionMatrix();
    const float step = std::max(pp.frameDuration(*engine), 0.0f);
    for (LensFlare* f : s.visibleFlares) {
        // One visibility per flare and camera, kept across frames.
        const std::uint64_t key =
            reinterpret_cast<std::uintptr_t>(f) * 31u + reinterpret_cast<std::uintptr_t>(&cam);
        FlareState& st = s.flares[key];
        vec4 clip = viewProjection * vec4(f->transform().position(), 1.0f);
        vec3 ndc = clip.w > 1e-4f ? vec3(clip) / clip.w : vec3(2.0f);
        const bool inView =
            clip.w > 1e-4f && std::abs(ndc.x) <= 1.0f && std::abs(ndc.y) <= 1.0f && ndc.z <= 1.0f;
        // The source's point in the stack's full-size depth texture.
        const float u = (vp.x + (ndc.x * 0.5f + 0.5f) * vp.width) / s.scene.w;
        const float v = (vp.y + (ndc.y * 0.5f + 0.5f) * vp.height) / s.scene.h;
        if (st.frame != frame) {
            for (Surface& vis : st.visibility) {
                if (!vis.fbo) {
                    ensure(vis, 1, 1, false, GL_NEAREST);
                    glBindFramebuffer(GL_FRAMEBUFFER, vis.fbo);
                    glClearColor(0, 0, 0, 1);
                    glClear(GL_COLOR_BUFFER_BIT);
                }
            }
            const int next = 1 - st.current;
            glBindFramebuffer(GL_FRAMEBUFFER, st.visibility[next].fbo);
            glViewport(0, 0, 1, 1);
            glUseProgram(s.flareVisibility.id);
            glUniform4f(s.flareVisibility.uvRect, 0, 0, 1, 1);
            glUniform2f(s.flareVisibility.texel, 1.0f / s.scene.w, 1.0f / s.scene.h);
            glUniform3f(s.flareVisibility.u("uPoint"), u, v, inView ? ndc.z * 0.5f + 0.5f : 2.0f);
            glUniform1f(s.flareVisibility.u("uStep"), std::clamp(step * f->fadeSpeed, 0.0f, 1.0f));
            bindTex(1, s.scene.depth);
            bindTex(7, st.visibility[st.current].color);
            fullscreen();
            st.current = next;
            st.frame = frame;
        }
        std::shared_ptr<Texture> picture = f->flare;
        GLuint tex = picture ? picture->glTexture() : 0;
        if (!tex) continue;
        glBindFramebuffer(GL_FRAMEBUFFER, destFbo);
        glViewport(vp.x, vp.y, vp.width, vp.height);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);  // light adds, alpha kept
        glUseProgram(s.flareProgram);
        auto un = [&](const char* n) { return glGetUniformLocation(s.flareProgram, n); };
        // Off-screen sources still cast their ghosts while fading out; keep the point bounded.
        vec2 src = glm::clamp(vec2(ndc), vec2(-1.5f), vec2(1.5f));
        glUniform2f(un("uSourceNdc"), src.x, src.y);
        glUniform1f(un("uSize"), std::max(f->size, 0.0f) * 2.0f);
        glUniform1f(un("uAspect"), vp.width / static_cast<float>(vp.height));
        glUniform1f(un("uSpacing"), f->ghostSpacing);
        glUniform4fv(un("uColor"), 1,
                     glm::value_ptr(vec4(vec3(f->color) * std::max(f->brightness, 0.0f), 1.0f)));
        bindTex(0, tex);
        bindTex(1, st.visibility[st.current].color);
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 6 * (1 + std::clamp(f->ghostCount, 0, 8)));
        ++passCount;
        glDisable(GL_BLEND);
    }
}

}  // namespace fw
