#pragma once
// The renderer's inside, shared by its files and included by nothing else:
//   renderer.cpp           programs, the frame's camera loop and each camera's shaded pass
//   gpu_mesh.cpp           mesh upload, skinning, the frame's draw list
//   shadow_map.cpp         the sun's shadow map: fit, caster state, drawing, soft taps, reach
//   fullscreen_passes.cpp  passes over a whole view (the glow) and texture copies
//   post_stack.cpp         the post-processing stack and lens flares
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/render/camera.h"
#include "framework/render/gl_program.h"
#include "framework/render/material.h"
#include "framework/render/mesh.h"
#include "framework/render/renderer.h"
#include "framework/render/shaders.h"

namespace fw {

class Engine;
class Light;
class LensFlare;
class PostProcessing;
class RenderTarget;
class Scene;
class SkinnedMeshRenderer;
class Texture2D;

// One vertex of an uploaded mesh (skinned meshes draw position and normal from their posed copy).
struct MeshVertex {
    float position[3];
    float normal[3];
    std::uint8_t color[4];
    float uv[2];
    std::uint16_t bones[4];
    float weights[4];
};

inline GLuint link(const char* vs, const char* fs, const std::string& defines = {},
                   const std::vector<const char*>& feedback = {}) {
    return gl::buildProgram(vs, fs, defines, feedback, "renderer shader");
}

// Uniform locations of a mesh program (missing ones are -1 and ignored by GL).
struct MeshProgram {
    GLuint id = 0;
    int stamp = -1;  // the camera pass whose frame uniforms it holds
    GLint model, normalMatrix, viewProjection, shadowViewProjection, outline;
    GLint color, texture, shadeColor, shadeThreshold, shadeSoftness, deepShadeColor, deepShadeThreshold,
        rimColor, rimStrength, rimPower, rimSoftness, emissive, transparent, lightDirection, lightColor,
        ambient, cameraPosition, shadowMap, shadowSoftUv, shadowBias, shadowSlopeBias, shadowNormalOffset,
        shadowStrength, outlineColor, shadowTaps;

    void build(const char* fragment, const std::string& defines);
};

// What a camera draws: one entry per renderer that passed the layer and visibility checks.
struct DrawItem {
    const Mesh* mesh;
    unsigned vao;  // the mesh's, or the skinned renderer's posed copy
    const Material* material;
    mat4 model;
    const SkinnedMeshRenderer* skinned;  // null for rigid meshes
    bool castShadows;
    bool receiveShadows;
    int layer;
    Bounds bounds;
    std::uint64_t pose = 0;        // skinned: hash of this frame's bone matrices
    const void* source = nullptr;  // the renderer component
    PixelRect shadowTexels{};      // casters: the shadow-map texels it may cover
    PixelRect viewRect{};          // a reduced view redrawn in part: the pixels it may cover there
};

// Where the shadow map looks from and what it spans, in the light's view.
struct ShadowFit {
    bool valid = false;
    vec3 dir{0, -1, 0};
    float radius = 1.0f, nearZ = 0.1f, farZ = 1.0f;
    mat4 view{1.0f};
};

struct CasterState {
    std::uint64_t fingerprint = 0;
    PixelRect texels{0, 0, 0, 0};
    bool seen = false;
};

// FNV-1a over raw bytes: a cheap fingerprint of what went into the shadow map.
inline void hashBytes(std::uint64_t& h, const void* data, size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
}

inline PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

inline bool isEmpty(const PixelRect& r) {
    return r.width <= 0 || r.height <= 0;
}

inline PixelRect unite(const PixelRect& a, const PixelRect& b) {
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

inline bool sameRect(const PixelRect& a, const PixelRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The pixels of the viewport that points may cover, from their clip-space positions; the whole
// viewport when one lies behind the camera.
inline PixelRect screenRect(const mat4& viewProjection, const PixelRect& vp, const vec3* points, int count) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int i = 0; i < count; ++i) {
        vec4 c = viewProjection * vec4(points[i], 1.0f);
        if (c.w <= 1e-4f) return vp;
        float x = vp.x + (c.x / c.w * 0.5f + 0.5f) * vp.width,
              y = vp.y + (c.y / c.w * 0.5f + 0.5f) * vp.height;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    // A pixel of slack for rasterization rules.
    PixelRect r{static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1, 0, 0};
    r.width = static_cast<int>(std::ceil(x1)) + 1 - r.x;
    r.height = static_cast<int>(std::ceil(y1)) + 1 - r.y;
    return intersect(r, vp);
}

// The twelve edges of a box, as indices of corners().
inline constexpr std::pair<int, int> kBoxEdges[12] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                                      {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// The part of segment a-b inside a box (slab clipping); false when none of it is.
inline bool clipSegment(vec3 a, vec3 b, const Bounds& box, vec3& out0, vec3& out1) {
    float t0 = 0.0f, t1 = 1.0f;
    vec3 d = b - a;
    for (int k = 0; k < 3; ++k) {
        if (std::abs(d[k]) < 1e-9f) {
            if (a[k] < box.min[k] || a[k] > box.max[k]) return false;
            continue;
        }
        float u = (box.min[k] - a[k]) / d[k], v = (box.max[k] - a[k]) / d[k];
        if (u > v) std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
        if (t0 > t1) return false;
    }
    out0 = a + d * t0;
    out1 = a + d * t1;
    return true;
}

inline void corners(const Bounds& b, vec3 out[8]) {
    for (int i = 0; i < 8; ++i)
        out[i] = vec3((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z);
}

struct PostStack;

struct Renderer::Impl {
    // Shading programs by variant: [unlit][textured][rim][shadow mode].
    MeshProgram shading[2][2][2][3];
    MeshProgram outline, depth;
    GLuint skinProgram = 0;
    int stamp = 0;
    GLuint copyProgram = 0, glowProgram = 0, stretchProgram = 0;
    GLint copyTint = -1, glowStep = -1, glowThreshold = -1;
    GLuint emptyVao = 0;
    GLuint bonesUbo = 0;
    GLuint shadowTex = 0, shadowFbo = 0;
    bool shadowActive = false;
    mat4 shadowViewProjection{1.0f}, shadowToWorld{1.0f};
    ShadowFit fit;
    // What the map holds of each caster (by its renderer): a fingerprint and the texels it may
    // have written.
    std::unordered_map<const void*, CasterState> casters;
    float shadowExtent = 1.0f;  // world width of the shadow map
    // The map's texels in use: its lower-left square of this side. A quarter of the side while
    // the view is drawn reduced.
    int mapSize = kShadowMapSize;
    mat4 shadowLookup{1.0f};        // world to the map's clip space as the shaders read it
    std::vector<vec4> shadowRects;  // casters' footprints in map coordinates (min xy, max xy)
    // Receivers with more indices are drawn whole with shadows rather than redrawn per band.
    static constexpr int kMaxSplitIndices = 6000;
    std::unique_ptr<RenderTarget> glowA, glowB, glowC;
    std::unique_ptr<Texture2D> white;
    std::vector<DrawItem> items;

    // --- renderer.cpp: programs, the camera loop and the shaded pass ---
    MeshProgram& shadingProgram(const Material& m, int shadowMode);
    void init();
    void shutdown();
    void setFrameUniforms(const MeshProgram& p, const Camera& cam, Light* sun);
    void setMaterial(const MeshProgram& p, const Material& m);
    int shadowModeFor(const Light* sun) const;
    void drawShadedItem(const DrawItem& it, int mode, const Camera& cam, Light* sun, GLuint& current,
                        RenderStats& stats);
    // With `limit`, only those pixels of the view are cleared and drawn, by the items whose
    // viewRect meets them (the rest of the view keeps what it holds).
    void drawCamera(Camera& cam, unsigned fbo, Light* sun, RenderStats& stats,
                    const PixelRect* limit = nullptr);
    void drawCameraWithEffects(Camera& cam, GraphicsDevice& device, Light* sun, RenderStats& stats,
                               const PixelRect* limit = nullptr);

    // --- gpu_mesh.cpp: meshes on the GPU, skinning, what a frame draws ---
    void initSkinning();
    static bool upload(const Mesh& mesh);
    unsigned skin(const SkinnedMeshRenderer& r, std::uint64_t& pose);
    void collect(Scene& scene);
    void setModel(const MeshProgram& p, const DrawItem& it);
    void drawMesh(const DrawItem& it, RenderStats& stats);

    // --- shadow_map.cpp: the sun's shadow map ---
    void initShadowMap();
    static float finestPixel(const Bounds& casters, std::uint32_t layers);
    bool fitHolds(const ShadowFit& f, vec3 dir, float radius) const;
    void renderShadows(Light* sun, RenderStats& stats, bool coarse = false);
    float softUv(Light* sun) const;
    vec4 shadowReach(size_t i, Light* sun) const;
    PixelRect shadowScreenRect(const Camera& cam, Light* sun, const Bounds& receiver) const;
    void columnPoints(vec4 reach, const Bounds& receiver, const vec3 box[8], std::vector<vec3>& points) const;
    // The map's texels drawn since the reduced view last took them (mapChangedWhole: all).
    PixelRect mapChanged{0, 0, 0, 0};
    bool mapChangedWhole = true;
    // Corners of every caster (or every receiver) in a light view.
    template <class F>
    void forCorners(const mat4& view, bool casters, F&& f) const {
        for (const DrawItem& it : items) {
            if (casters ? !it.castShadows : !(it.castShadows || it.receiveShadows)) continue;
            vec3 c[8];
            corners(it.bounds, c);
            for (const vec3& p : c) f(vec3(view * vec4(p, 1.0f)));
        }
    }

    // --- fullscreen_passes.cpp: passes over a whole view (the glow) and texture copies ---
    void initPasses();
    void fullscreen();
    bool drawGlowSource(Camera& cam, Light* sun, int w, int h, RenderStats& stats);
    void applyGlow(Camera& cam, unsigned drawFbo, Light* sun, RenderStats& stats,
                   const PixelRect* limit = nullptr);
    // How far from a glowing pixel its glow reaches, in pixels of the camera's view.
    static int glowReach(const Camera& cam);
    static bool emits(const Material& m) { return m.emissive.x > 0 || m.emissive.y > 0 || m.emissive.z > 0; }
    int passCount = 0;  // full-screen passes this frame
    // A screen camera drawn at `scale` into its own target, then stretched over its viewport.
    std::shared_ptr<RenderTarget> reducedView;
    // screenKept: nothing was drawn on the screen before it this frame.
    void drawReduced(Camera& cam, GraphicsDevice& device, Light* sun, float scale, RenderStats& stats,
                     bool screenKept);
    // What the reduced view holds, so that a frame after a reduced one redraws only the pixels
    // where something changed: what drew it, and each item drawn by its renderer.
    struct ViewItemState {
        std::uint64_t fingerprint = 0;
        PixelRect rect{0, 0, 0, 0};
        bool seen = false;
    };
    struct ReducedViewState {
        const Camera* camera = nullptr;
        std::uint64_t frame = 0;  // the frame it was drawn in (0: holds nothing)
        std::uint64_t fingerprint = 0;
        std::unordered_map<const void*, ViewItemState> items;
    } reducedState;
    std::uint64_t frameNumber = 0;
    bool partialRedraw = true;
    // The pixels of the reduced view to redraw this frame: empty when nothing changed, the
    // whole view when it holds nothing to keep. Sets the items' viewRect.
    PixelRect reducedViewChanges(Camera& cam, Light* sun);
    // The screen's tiles that anything drew into after a reduced view's stretch this frame (the
    // cameras over it, the UI): the next frame's stretch covers them again, with the part of the
    // view that changed, and leaves every other tile as it is.
    static constexpr int kOverlayTile = 64;
    std::vector<std::uint8_t> overlay;
    int overlayColumns = 0, overlayRows = 0;
    glm::ivec2 overlayScreen{0, 0};  // the screen's size then: a new size is a new, cleared screen
    bool overlayAll = true;          // anything drawn where it cannot be told
    std::uint64_t overlayFrame = 0;  // the frame whose drawing over the stretch it holds
    bool overlayTracking = false;    // from the stretch to the end of the frame
    unsigned screenFbo = 0;
    void markOverlay(const PixelRect& r);
    void markCameraOverlay(Camera& cam);
    void stretchTiles(const std::vector<std::uint8_t>& tiles, int sw, int sh);
    bool postProcesses(const Camera& cam) const;
    static bool seesFlare(const Camera& cam, const LensFlare& flare);

    // --- post_stack.cpp: the post-processing stack and lens flares ---
    Engine* engine = nullptr;
    PostStack* post = nullptr;
    void initPost();
    void shutdownPost();
    // Draws a camera that post-processes through the stack into `destFbo`; false (nothing drawn)
    // when the camera does not take part or nothing is enabled and no flare is in the scene.
    bool drawPostProcessed(Camera& cam, unsigned destFbo, RenderTarget* rt, Light* sun, RenderStats& stats);
    void drawFlares(Camera& cam, unsigned destFbo, const PostProcessing& pp, std::uint64_t frame);
};

}  // namespace fw
