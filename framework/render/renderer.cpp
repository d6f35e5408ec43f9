#include "framework/render/renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <unordered_map>

#include "framework/core/log.h"
#include "framework/render/camera.h"
#include "framework/render/gl_program.h"
#include "framework/render/gpu.h"
#include "framework/render/light.h"
#include "framework/render/material.h"
#include "framework/render/mesh_renderer.h"
#include "framework/render/shaders.h"
#include "framework/render/texture.h"
#include "framework/render/window.h"
#include "framework/scene/scene.h"

namespace fw {

namespace {

Renderer* gRenderer = nullptr;  // the renderer whose device is current (for texture copies)

struct Vertex {
    float position[3];
    float normal[3];
    std::uint8_t color[4];
    float uv[2];
    std::uint16_t bones[4];
    float weights[4];
};

GLuint link(const char* vs, const char* fs, const std::string& defines = {},
            const std::vector<const char*>& feedback = {}) {
    return gl::buildProgram(vs, fs, defines, feedback, "renderer shader");
}

// Uniform locations of a mesh program (missing ones are -1 and ignored by GL).
struct MeshProgram {
    GLuint id = 0;
    int stamp = -1;  // the camera pass whose frame uniforms it holds
    GLint model, normalMatrix, viewProjection, shadowViewProjection, outline;
    GLint color, texture, shadeColor, shadeThreshold, shadeSoftness, rimColor, rimStrength, rimPower, emissive,
        transparent, lightDirection, lightColor, ambient, cameraPosition, shadowMap, shadowSoftUv,
        shadowBias, shadowSlopeBias, shadowNormalOffset, shadowStrength, outlineColor, shadowTaps;

    void build(const char* fragment, const std::string& defines) {
        id = link(shaders::kMeshVertex, fragment, defines);
        auto u = [this](const char* n) { return glGetUniformLocation(id, n); };
        model = u("uModel");
        normalMatrix = u("uNormalMatrix");
        viewProjection = u("uViewProjection");
        shadowViewProjection = u("uShadowViewProjection");
        outline = u("uOutline");
        color = u("uColor");
        texture = u("uTexture");
        shadeColor = u("uShadeColor");
        shadeThreshold = u("uShadeThreshold");
        shadeSoftness = u("uShadeSoftness");
        rimColor = u("uRimColor");
        rimStrength = u("uRimStrength");
        rimPower = u("uRimPower");
        emissive = u("uEmissive");
        transparent = u("uTransparent");
        lightDirection = u("uLightDirection");
        lightColor = u("uLightColor");
        ambient = u("uAmbient");
        cameraPosition = u("uCameraPosition");
        shadowMap = u("uShadowMap");
        shadowSoftUv = u("uShadowSoftUv");
        shadowBias = u("uShadowBias");
        shadowSlopeBias = u("uShadowSlopeBias");
        shadowNormalOffset = u("uShadowNormalOffset");
        shadowStrength = u("uShadowStrength");
        outlineColor = u("uOutlineColor");
        shadowTaps = u("uShadowTaps");
        glUseProgram(id);
        if (texture >= 0) glUniform1i(texture, 0);
        if (shadowMap >= 0) glUniform1i(shadowMap, 1);
        glUniform1f(outline, 0.0f);
    }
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
    std::uint64_t pose = 0;  // skinned: hash of this frame's bone matrices
    const void* source = nullptr;  // the renderer component
    PixelRect shadowTexels{};      // casters: the shadow-map texels it may cover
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
void hashBytes(std::uint64_t& h, const void* data, size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

bool isEmpty(const PixelRect& r) { return r.width <= 0 || r.height <= 0; }

PixelRect unite(const PixelRect& a, const PixelRect& b) {
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

bool sameRect(const PixelRect& a, const PixelRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The pixels of the viewport that points may cover, from their clip-space positions; the whole
// viewport when one lies behind the camera.
PixelRect screenRect(const mat4& viewProjection, const PixelRect& vp, const vec3* points, int count) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int i = 0; i < count; ++i) {
        vec4 c = viewProjection * vec4(points[i], 1.0f);
        if (c.w <= 1e-4f) return vp;
        float x = vp.x + (c.x / c.w * 0.5f + 0.5f) * vp.width, y = vp.y + (c.y / c.w * 0.5f + 0.5f) * vp.height;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    // A pixel of slack for rasterization rules.
    PixelRect r{static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1, 0, 0};
    r.width = static_cast<int>(std::ceil(x1)) + 1 - r.x;
    r.height = static_cast<int>(std::ceil(y1)) + 1 - r.y;
    return intersect(r, vp);
}

// The twelve edges of a box, as indices of corners().
constexpr std::pair<int, int> kBoxEdges[12] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                               {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// The part of segment a-b inside a box (slab clipping); false when none of it is.
bool clipSegment(vec3 a, vec3 b, const Bounds& box, vec3& out0, vec3& out1) {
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

void corners(const Bounds& b, vec3 out[8]) {
    for (int i = 0; i < 8; ++i)
        out[i] = vec3((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z);
}

}  // namespace

struct Renderer::Impl {
    // Shading programs by variant: [unlit][textured][rim][shadow mode].
    MeshProgram shading[2][2][2][3];
    MeshProgram outline, depth;
    GLuint skinProgram = 0;
    int stamp = 0;
    GLuint copyProgram = 0, glowProgram = 0;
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
    std::vector<vec4> shadowRects;  // casters' footprints in map coordinates (min xy, max xy)
    // Receivers with more indices are drawn whole with shadows rather than redrawn per band.
    static constexpr int kMaxSplitIndices = 6000;
    std::unique_ptr<RenderTarget> glowA, glowB, glowC;
    std::unique_ptr<Texture2D> white;
    std::vector<DrawItem> items;

    MeshProgram& shadingProgram(const Material& m, int shadowMode) {
        int unlit = m.shading == ShadingModel::Unlit ? 1 : 0;
        int textured = m.mainTexture ? 1 : 0;
        int rim = !unlit && m.rimStrength > 0 ? 1 : 0;
        if (unlit) shadowMode = 0;
        MeshProgram& p = shading[unlit][textured][rim][shadowMode];
        if (!p.id) {
            std::string defines = "#define SHADOWS " + std::to_string(shadowMode) + "\n";
            if (unlit) defines += "#define UNLIT 1\n";
            if (textured) defines += "#define TEXTURED 1\n";
            if (rim) defines += "#define RIM 1\n";
            p.build(shaders::kToonFragment, defines);
        }
        return p;
    }

    void init() {
        outline.build(shaders::kOutlineFragment, "#define SHADOWS 0\n#define DEPTH_ONLY 1\n");
        depth.build(shaders::kDepthFragment, "#define SHADOWS 0\n#define DEPTH_ONLY 1\n");
        skinProgram = link(shaders::kSkinVertex, shaders::kDepthFragment, "#define SHADOWS 0\n", {"tfPosition", "tfNormal"});
        GLuint block = glGetUniformBlockIndex(skinProgram, "Bones");
        if (block != GL_INVALID_INDEX) glUniformBlockBinding(skinProgram, block, 0);
        copyProgram = link(shaders::kFullscreenVertex, shaders::kCopyFragment);
        copyTint = glGetUniformLocation(copyProgram, "uTint");
        glUseProgram(copyProgram);
        glUniform1i(glGetUniformLocation(copyProgram, "uTexture"), 0);
        glowProgram = link(shaders::kFullscreenVertex, shaders::kGlowBlurFragment);
        glowStep = glGetUniformLocation(glowProgram, "uStep");
        glowThreshold = glGetUniformLocation(glowProgram, "uThreshold");
        glUseProgram(glowProgram);
        glUniform1i(glGetUniformLocation(glowProgram, "uTexture"), 0);
        glUseProgram(0);
        glGenVertexArrays(1, &emptyVao);
        glGenBuffers(1, &bonesUbo);
        glBindBuffer(GL_UNIFORM_BUFFER, bonesUbo);
        glBufferData(GL_UNIFORM_BUFFER, sizeof(mat4) * SkinnedMeshRenderer::kMaxBones, nullptr, GL_DYNAMIC_DRAW);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, bonesUbo);

        glGenTextures(1, &shadowTex);
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, kShadowMapSize, kShadowMapSize, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_SHORT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenFramebuffers(1, &shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            logError("shadow map framebuffer is incomplete");
        glBindFramebuffer(GL_FRAMEBUFFER, 0);

        white = std::make_unique<Texture2D>(1, 1);
        white->fill(vec4(1.0f));
    }

    void shutdown() {
        for (auto& a : shading)
            for (auto& b : a)
                for (auto& c : b)
                    for (MeshProgram& p : c)
                        if (p.id) glDeleteProgram(p.id);
        glDeleteProgram(outline.id);
        glDeleteProgram(depth.id);
        glDeleteProgram(skinProgram);
        glDeleteProgram(copyProgram);
        glDeleteProgram(glowProgram);
        glDeleteVertexArrays(1, &emptyVao);
        glDeleteBuffers(1, &bonesUbo);
        glDeleteTextures(1, &shadowTex);
        glDeleteFramebuffers(1, &shadowFbo);
        glowA.reset();
        glowB.reset();
        glowC.reset();
        white.reset();
    }

    // Uploads a mesh when it is new or changed since the last upload.
    static bool upload(const Mesh& mesh) {
        Mesh::Gpu& g = mesh.gpu();
        if (g.vao && g.generation == gpu::generation() && g.version == mesh.version()) return g.indexCount > 0;
        if (g.generation != gpu::generation()) g = Mesh::Gpu{};
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
            g.generation = gpu::generation();
        }
        size_t n = mesh.positions.size();
        std::vector<vec3> computedNormals;
        const std::vector<vec3>* normals = &mesh.normals;
        if (mesh.normals.size() != n) {
            // Normals are derived from the triangles when the mesh has none.
            Mesh tmp;
            tmp.positions = mesh.positions;
            tmp.indices = mesh.indices;
            tmp.recalculateNormals();
            computedNormals = std::move(tmp.normals);
            normals = &computedNormals;
        }
        std::vector<Vertex> verts(n);
        bool skinned = mesh.skinned();
        for (size_t i = 0; i < n; ++i) {
            Vertex& v = verts[i];
            std::memcpy(v.position, &mesh.positions[i], sizeof v.position);
            std::memcpy(v.normal, &(*normals)[i], sizeof v.normal);
            Color32 c = i < mesh.colors.size() ? toColor32(mesh.colors[i]) : Color32{255, 255, 255, 255};
            v.color[0] = c.r, v.color[1] = c.g, v.color[2] = c.b, v.color[3] = c.a;
            vec2 uv = i < mesh.uvs.size() ? mesh.uvs[i] : vec2(0);
            v.uv[0] = uv.x, v.uv[1] = uv.y;
            glm::u16vec4 b = skinned ? mesh.boneIndices[i] : glm::u16vec4(0);
            vec4 w = skinned && i < mesh.boneWeights.size() ? mesh.boneWeights[i] : vec4(1, 0, 0, 0);
            for (int k = 0; k < 4; ++k) {
                v.bones[k] = std::min<std::uint16_t>(b[k], SkinnedMeshRenderer::kMaxBones - 1);
                v.weights[k] = w[k];
            }
        }
        // Indices that point past the vertices would read outside the buffer: drop those triangles.
        std::vector<std::uint32_t> idx;
        idx.reserve(mesh.indices.size());
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            if (mesh.indices[i] >= n || mesh.indices[i + 1] >= n || mesh.indices[i + 2] >= n) continue;
            idx.insert(idx.end(), {mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]});
        }
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(Vertex)), verts.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)), idx.data(),
                     GL_STATIC_DRAW);
        auto attr = [](GLuint loc, GLint count, GLenum type, GLboolean norm, size_t offset) {
            glEnableVertexAttribArray(loc);
            glVertexAttribPointer(loc, count, type, norm, sizeof(Vertex), reinterpret_cast<const void*>(offset));
        };
        attr(0, 3, GL_FLOAT, GL_FALSE, offsetof(Vertex, position));
        attr(1, 3, GL_FLOAT, GL_FALSE, offsetof(Vertex, normal));
        attr(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, color));
        attr(3, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, uv));
        attr(4, 4, GL_UNSIGNED_SHORT, GL_FALSE, offsetof(Vertex, bones));
        attr(5, 4, GL_FLOAT, GL_FALSE, offsetof(Vertex, weights));
        glBindVertexArray(0);
        g.indexCount = static_cast<int>(idx.size());
        g.version = mesh.version();
        return g.indexCount > 0;
    }

    // Poses a skinned renderer's vertices into its own buffer, once for all of the frame's passes.
    unsigned skin(const SkinnedMeshRenderer& r, std::uint64_t& pose) {
        const Mesh& mesh = *r.mesh;
        if (!upload(mesh)) return 0;
        SkinnedMeshRenderer::Gpu& g = r.gpu();
        if (g.generation != gpu::generation()) g = SkinnedMeshRenderer::Gpu{};
        int n = mesh.vertexCount();
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.skinned);
            g.generation = gpu::generation();
        }
        if (g.mesh != &mesh || g.meshVersion != mesh.version() || g.vertexCount != n) {
            glBindBuffer(GL_ARRAY_BUFFER, g.skinned);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n) * 6 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
            glBindVertexArray(g.vao);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
            glBindBuffer(GL_ARRAY_BUFFER, mesh.gpu().vbo);
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, color)));
            glEnableVertexAttribArray(3);
            glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, uv)));
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.gpu().ibo);
            glBindVertexArray(0);
            g.mesh = &mesh;
            g.meshVersion = mesh.version();
            g.vertexCount = n;
            g.pose = 0;
        }
        std::vector<mat4> m = r.skinMatrices();
        if (m.empty()) m.push_back(mat4(1.0f));
        pose = 14695981039346656037ull;
        hashBytes(pose, m.data(), m.size() * sizeof(mat4));
        if (pose == g.pose) return g.vao;  // the skeleton stands still: last frame's vertices hold
        g.pose = pose;
        glBindBuffer(GL_UNIFORM_BUFFER, bonesUbo);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(m.size() * sizeof(mat4)), m.data());
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
        glUseProgram(skinProgram);
        glBindVertexArray(mesh.gpu().vao);
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, g.skinned);
        glEnable(GL_RASTERIZER_DISCARD);
        glBeginTransformFeedback(GL_POINTS);
        glDrawArrays(GL_POINTS, 0, n);
        glEndTransformFeedback();
        glDisable(GL_RASTERIZER_DISCARD);
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
        glBindVertexArray(0);
        return g.vao;
    }

    void collect(Scene& scene) {
        items.clear();
        for (MeshRenderer* r : scene.findComponents<MeshRenderer>()) {
            if (!r->visible || !r->mesh || !r->material || !upload(*r->mesh)) continue;
            items.push_back({r->mesh.get(), r->mesh->gpu().vao, r->material.get(), r->transform().localToWorldMatrix(),
                             nullptr, r->castShadows && r->material->castShadows,
                             r->receiveShadows && r->material->receiveShadows, r->object().layer, r->worldBounds(), 0, r});
        }
        for (SkinnedMeshRenderer* r : scene.findComponents<SkinnedMeshRenderer>()) {
            if (!r->visible || !r->mesh || !r->material) continue;
            std::uint64_t pose = 0;
            unsigned vao = r->mesh->skinned() ? skin(*r, pose) : (upload(*r->mesh) ? r->mesh->gpu().vao : 0);
            if (!vao) continue;
            items.push_back({r->mesh.get(), vao, r->material.get(), r->transform().localToWorldMatrix(), r,
                             r->castShadows && r->material->castShadows,
                             r->receiveShadows && r->material->receiveShadows, r->object().layer, r->worldBounds(),
                             pose, r});
        }
    }

    void setModel(const MeshProgram& p, const DrawItem& it) {
        glUniformMatrix4fv(p.model, 1, GL_FALSE, glm::value_ptr(it.model));
        glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(it.model)));
        glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, glm::value_ptr(nm));
    }

    void drawMesh(const DrawItem& it, RenderStats& stats) {
        const Mesh::Gpu& g = it.mesh->gpu();
        glBindVertexArray(it.vao);
        glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
        stats.drawCalls++;
        stats.triangles += g.indexCount / 3;
    }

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

    // The world size of a screen pixel at the casters, for the camera that sees them finest; 0
    // when no camera sees them.
    static float finestPixel(const Bounds& casters, std::uint32_t layers) {
        float best = 0.0f;
        float reach = glm::length(casters.extents());
        for (Camera* c : Camera::allEnabled()) {
            PixelRect vp = c->pixelRect();
            if (!(c->cullingMask & layers) || vp.height <= 0) continue;
            float size = 2.0f * c->orthographicSize / vp.height;
            if (!c->orthographic) {
                float d = glm::dot(casters.center() - c->transform().position(), c->transform().forward()) - reach;
                d = std::max(d, c->nearClip);
                size = 2.0f * d * std::tan(glm::radians(c->fieldOfView) * 0.5f) / vp.height;
            }
            if (size > 0.0f && (best == 0.0f || size < best)) best = size;
        }
        return best;
    }

    // Whether a fit still holds every caster across the light and every receiver along it, and
    // is not much larger than wanted.
    bool fitHolds(const ShadowFit& f, vec3 dir, float radius) const {
        if (!f.valid || glm::dot(f.dir, dir) < 0.99999f || f.radius > radius * 1.5f || f.radius < radius)
            return false;
        bool ok = true;
        forCorners(f.view, true, [&](vec3 p) {
            ok = ok && std::abs(p.x) <= f.radius && std::abs(p.y) <= f.radius && p.z >= f.nearZ;
        });
        forCorners(f.view, false, [&](vec3 p) { ok = ok && p.z <= f.farZ; });
        return ok;
    }

    // The sun's shadow map, fitted around every shadow caster. The fit is kept while the casters
    // stay inside it, so a character that moves redraws only its own part of the map (and its
    // shadow's edges do not crawl from frame to frame).
    void renderShadows(Light* sun, RenderStats& stats) {
        shadowActive = false;
        Bounds box;
        bool any = false;
        for (const DrawItem& it : items) {
            if (!it.castShadows) continue;
            if (!any)
                box = it.bounds;
            else {
                box.encapsulate(it.bounds.min);
                box.encapsulate(it.bounds.max);
            }
            any = true;
        }
        if (!sun || sun->shadows == ShadowType::None || !any) {
            fit.valid = false;
            casters.clear();
            return;
        }
        vec3 dir = glm::normalize(sun->direction());
        // The map spans the casters, but its texels need not be much finer than half a screen
        // pixel: a far or small character then fills less of it, and redrawing it costs less.
        std::uint32_t layers = 0;
        for (const DrawItem& it : items)
            if (it.castShadows) layers |= 1u << (it.layer & 31);
        float r = std::max({glm::length(box.extents()), 0.25f * kShadowMapSize * finestPixel(box, layers), 1e-3f});
        bool refit = !fitHolds(fit, dir, r);
        if (refit) {
            // A little room, so small moves keep the fit.
            fit.radius = r * 1.15f;
            fit.dir = dir;
            vec3 c = box.center();
            vec3 up = std::abs(dir.y) > 0.99f ? vec3(0, 0, 1) : vec3(0, 1, 0);
            fit.view = glm::lookAtLH(c - dir * (2.0f * fit.radius), c, up);
            // Along the light the map reaches every receiver, however far behind the casters.
            float nearZ = fit.radius, farZ = 3.0f * fit.radius;
            forCorners(fit.view, true, [&](vec3 p) { nearZ = std::min(nearZ, p.z); });
            forCorners(fit.view, false, [&](vec3 p) { farZ = std::max(farZ, p.z); });
            fit.nearZ = std::max(nearZ - 0.1f * fit.radius, 1e-3f);
            fit.farZ = farZ + 0.1f * fit.radius;
            fit.valid = true;
        }
        shadowViewProjection =
            glm::orthoLH_NO(-fit.radius, fit.radius, -fit.radius, fit.radius, fit.nearZ, fit.farZ) * fit.view;
        shadowToWorld = glm::inverse(shadowViewProjection);
        shadowExtent = 2.0f * fit.radius;
        shadowActive = true;

        // Each caster's footprint in the map (receivers outside all of them are drawn without
        // the map), and the texels to redraw: where casters that changed were and are now.
        shadowRects.clear();
        for (auto& [source, state] : casters) state.seen = false;
        PixelRect dirty{0, 0, 0, 0};
        auto addDirty = [&](const PixelRect& t) {
            if (isEmpty(t)) return;
            dirty = isEmpty(dirty) ? t : unite(dirty, t);
        };
        const PixelRect whole{0, 0, kShadowMapSize, kShadowMapSize};
        for (DrawItem& it : items) {
            if (!it.castShadows) continue;
            vec3 c[8];
            corners(it.bounds, c);
            vec4 rect(1e9f, 1e9f, -1e9f, -1e9f);
            for (const vec3& p : c) {
                vec4 q = shadowViewProjection * vec4(p, 1.0f);
                vec2 uv = vec2(q.x, q.y) / q.w * 0.5f + 0.5f;
                rect = vec4(glm::min(vec2(rect.x, rect.y), uv), glm::max(vec2(rect.z, rect.w), uv));
            }
            shadowRects.push_back(rect);
            int x0 = static_cast<int>(std::floor(rect.x * kShadowMapSize)) - 2;
            int y0 = static_cast<int>(std::floor(rect.y * kShadowMapSize)) - 2;
            int x1 = static_cast<int>(std::ceil(rect.z * kShadowMapSize)) + 2;
            int y1 = static_cast<int>(std::ceil(rect.w * kShadowMapSize)) + 2;
            it.shadowTexels = intersect({x0, y0, x1 - x0, y1 - y0}, whole);

            std::uint64_t fp = 14695981039346656037ull;
            std::uint64_t version = it.mesh->version();
            bool twoSided = it.material->doubleSided;
            hashBytes(fp, &it.mesh, sizeof it.mesh);
            hashBytes(fp, &version, sizeof version);
            hashBytes(fp, &it.model, sizeof it.model);
            hashBytes(fp, &it.pose, sizeof it.pose);
            hashBytes(fp, &twoSided, sizeof twoSided);
            CasterState& state = casters[it.source];
            if (state.fingerprint != fp || !sameRect(state.texels, it.shadowTexels)) {
                addDirty(state.texels);
                addDirty(it.shadowTexels);
            }
            state = {fp, it.shadowTexels, true};
        }
        for (auto i = casters.begin(); i != casters.end();) {
            if (i->second.seen) {
                ++i;
                continue;
            }
            addDirty(i->second.texels);
            i = casters.erase(i);
        }
        if (refit) dirty = whole;
        if (isEmpty(dirty)) return;  // nothing that casts moved: the map holds

        // Only the dirty texels are cleared and drawn into: the map is large, and filling it is
        // much of a frame on a software rasterizer.
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glViewport(0, 0, kShadowMapSize, kShadowMapSize);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        bool partial = !sameRect(dirty, whole);
        if (partial) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(dirty.x, dirty.y, dirty.width, dirty.height);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 3.0f);
        glUseProgram(depth.id);
        glUniformMatrix4fv(depth.viewProjection, 1, GL_FALSE, glm::value_ptr(shadowViewProjection));
        for (const DrawItem& it : items) {
            if (!it.castShadows || isEmpty(intersect(it.shadowTexels, dirty))) continue;
            if (it.material->doubleSided) glDisable(GL_CULL_FACE);
            setModel(depth, it);
            drawMesh(it, stats);
            stats.shadowCasters++;
            if (it.material->doubleSided) glEnable(GL_CULL_FACE);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_SCISSOR_TEST);
    }

    // Half the soft penumbra in map coordinates: at least a texel and a half, so soft shadows are
    // never harder than hard ones.
    float softUv(Light* sun) const {
        return sun ? std::max(sun->shadowSoftness * 0.5f / shadowExtent, 1.5f / kShadowMapSize) : 0.0f;
    }

    // Footprint i grown by the widest tap and a texel either side: where its shadow can fall.
    vec4 shadowReach(size_t i, Light* sun) const {
        float m = softUv(sun) + 2.0f / kShadowMapSize;
        return shadowRects[i] + vec4(-m, -m, m, m);
    }

    // Where the camera can see a shadow on a receiver: for each footprint, the part of the
    // receiver's box inside the footprint's column along the light, on screen.
    PixelRect shadowScreenRect(const Camera& cam, Light* sun, const Bounds& receiver) const {
        PixelRect vp = cam.pixelRect();
        const mat4& toWorld = shadowToWorld;
        vec3 box[8];
        corners(receiver, box);
        std::vector<vec3> points;
        for (size_t i = 0; i < shadowRects.size(); ++i) {
            vec4 r = shadowReach(i, sun) * 2.0f - 1.0f;
            // The column is a box in the map's clip space, the receiver's box in the world: the
            // corners of their intersection lie where an edge of one passes through the other.
            Bounds column;
            column.min = vec3(r.x, r.y, -1.0f);
            column.max = vec3(r.z, r.w, 1.0f);
            vec3 col[8], inMap[8], colWorld[8];
            corners(column, col);
            for (int k = 0; k < 8; ++k) {
                vec4 q = shadowViewProjection * vec4(box[k], 1.0f);
                inMap[k] = vec3(q) / q.w;
                vec4 w = toWorld * vec4(col[k], 1.0f);
                colWorld[k] = vec3(w) / w.w;
            }
            for (const auto& [a, b] : kBoxEdges) {
                vec3 p0, p1;
                if (clipSegment(inMap[a], inMap[b], column, p0, p1)) {
                    vec4 w0 = toWorld * vec4(p0, 1.0f), w1 = toWorld * vec4(p1, 1.0f);
                    points.push_back(vec3(w0) / w0.w);
                    points.push_back(vec3(w1) / w1.w);
                }
                if (clipSegment(colWorld[a], colWorld[b], receiver, p0, p1)) {
                    points.push_back(p0);
                    points.push_back(p1);
                }
            }
        }
        if (points.empty()) return {vp.x, vp.y, 0, 0};
        return screenRect(cam.viewProjectionMatrix(), vp, points.data(), static_cast<int>(points.size()));
    }

    void setFrameUniforms(const MeshProgram& p, const Camera& cam, Light* sun) {
        mat4 vp = cam.viewProjectionMatrix();
        glUniformMatrix4fv(p.viewProjection, 1, GL_FALSE, glm::value_ptr(vp));
        glUniformMatrix4fv(p.shadowViewProjection, 1, GL_FALSE, glm::value_ptr(shadowViewProjection));
        vec3 dir = sun ? glm::normalize(sun->direction()) : vec3(0, -1, 0);
        vec3 lc = sun ? vec3(sun->color) * sun->intensity : vec3(0);
        vec3 amb = sun ? sun->ambientColor : vec3(0.5f);
        glUniform3fv(p.lightDirection, 1, glm::value_ptr(dir));
        glUniform3fv(p.lightColor, 1, glm::value_ptr(lc));
        glUniform3fv(p.ambient, 1, glm::value_ptr(amb));
        vec3 eye = cam.transform().position();
        glUniform3fv(p.cameraPosition, 1, glm::value_ptr(eye));
        glUniform1f(p.shadowSoftUv, softUv(sun));
        // Biases in the map's depth units: its depth runs linearly from fit.nearZ to fit.farZ.
        float texel = shadowExtent / kShadowMapSize;
        float perWorld = 1.0f / std::max(fit.farZ - fit.nearZ, 1e-3f);
        float tapReach = 0.8f * softUv(sun) * shadowExtent;  // the farthest soft tap, world units
        glUniform1f(p.shadowBias, sun ? (std::max(sun->shadowBias, 0.0f) + texel) * perWorld : 0.0f);
        glUniform1f(p.shadowSlopeBias, sun ? (tapReach + 1.5f * texel) * perWorld : 0.0f);
        glUniform1f(p.shadowNormalOffset, 1.5f * texel);
        glUniform1f(p.shadowStrength, sun ? std::clamp(sun->shadowStrength, 0.0f, 1.0f) : 0.0f);
        glUniform1i(p.shadowTaps, sun && sun->shadows == ShadowType::Soft ? 4 : 1);
    }

    void setMaterial(const MeshProgram& p, const Material& m) {
        glUniform4fv(p.color, 1, glm::value_ptr(m.color));
        if (m.mainTexture) {
            GLuint tex = m.mainTexture->glTexture();
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, tex ? tex : white->glTexture());
        }
        glUniform3fv(p.shadeColor, 1, glm::value_ptr(m.shadeColor));
        glUniform1f(p.shadeThreshold, m.shadeThreshold);
        glUniform1f(p.shadeSoftness, std::max(m.shadeSoftness, 1e-4f));
        glUniform4fv(p.rimColor, 1, glm::value_ptr(m.rimColor));
        glUniform1f(p.rimStrength, m.rimStrength);
        glUniform1f(p.rimPower, std::max(m.rimPower, 0.01f));
        glUniform3fv(p.emissive, 1, glm::value_ptr(m.emissive));
        glUniform1i(p.transparent, m.transparent ? 1 : 0);
    }

    int shadowModeFor(const Light* sun) const {
        return shadowActive ? (sun->shadows == ShadowType::Soft ? 2 : 1) : 0;
    }

    // One item with its shading program, whose frame uniforms are set once per camera pass.
    void drawShadedItem(const DrawItem& it, int mode, const Camera& cam, Light* sun, GLuint& current,
                        RenderStats& stats) {
        MeshProgram& p = shadingProgram(*it.material, mode);
        if (p.id != current) {
            glUseProgram(p.id);
            current = p.id;
        }
        if (p.stamp != stamp) {
            setFrameUniforms(p, cam, sun);
            p.stamp = stamp;
        }
        setMaterial(p, *it.material);
        if (it.material->doubleSided) glDisable(GL_CULL_FACE);
        setModel(p, it);
        drawMesh(it, stats);
        if (it.material->doubleSided) glEnable(GL_CULL_FACE);
    }

    void drawCamera(Camera& cam, unsigned fbo, int targetW, int targetH, Light* sun, RenderStats& stats) {
        PixelRect vp = cam.pixelRect();
        if (vp.width <= 0 || vp.height <= 0) return;
        (void)targetW;
        (void)targetH;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(vp.x, vp.y, vp.width, vp.height);
        glEnable(GL_SCISSOR_TEST);
        glScissor(vp.x, vp.y, vp.width, vp.height);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        if (cam.clearFlags == CameraClearFlags::SolidColor) {
            vec4 bg = cam.backgroundColor;
            glClearColor(bg.x, bg.y, bg.z, bg.w);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else if (cam.clearFlags == CameraClearFlags::DepthOnly) {
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        stats.cameras++;

        // This camera's items: layer check, then opaque near to far, transparent far to near.
        std::vector<std::pair<float, const DrawItem*>> opaque, transparent;
        vec3 eye = cam.transform().position();
        vec3 fwd = cam.transform().forward();
        for (const DrawItem& it : items) {
            if (!(cam.cullingMask & (1u << (it.layer & 31)))) continue;
            float d = glm::dot(it.bounds.center() - eye, fwd);
            (it.material->transparent ? transparent : opaque).push_back({d, &it});
        }
        std::stable_sort(opaque.begin(), opaque.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::stable_sort(transparent.begin(), transparent.end(), [](auto& a, auto& b) { return a.first > b.first; });

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);  // left-handed space: outward faces wind clockwise on screen
        glCullFace(GL_BACK);
        glDisable(GL_BLEND);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        glActiveTexture(GL_TEXTURE0);

        ++stamp;
        int shadowMode = shadowModeFor(sun);
        mat4 viewProjection = cam.viewProjectionMatrix();
        GLuint current = 0;
        auto draw = [&](const DrawItem& it, int mode) { drawShadedItem(it, mode, cam, sun, current, stats); };
        // Looking the shadow map up is most of a shaded pixel's cost on a software rasterizer, and
        // it cannot skip the lookups per pixel. So a receiver reaching past the shadowed area is
        // drawn in parts: that area with shadows, the bands around it without.
        auto drawShaded = [&](const DrawItem& it) {
            if (!shadowMode || !it.receiveShadows) return draw(it, 0);
            vec3 c[8];
            corners(it.bounds, c);
            PixelRect all = screenRect(viewProjection, vp, c, 8);
            PixelRect in = intersect(all, shadowScreenRect(cam, sun, it.bounds));
            if (isEmpty(in)) return draw(it, 0);
            if (sameRect(in, all) || it.mesh->gpu().indexCount > kMaxSplitIndices) return draw(it, shadowMode);
            glScissor(in.x, in.y, in.width, in.height);
            draw(it, shadowMode);
            const PixelRect bands[4] = {
                {all.x, all.y, all.width, in.y - all.y},
                {all.x, in.y + in.height, all.width, all.y + all.height - in.y - in.height},
                {all.x, in.y, in.x - all.x, in.height},
                {in.x + in.width, in.y, all.x + all.width - in.x - in.width, in.height}};
            for (const PixelRect& b : bands) {
                if (isEmpty(b)) continue;
                glScissor(b.x, b.y, b.width, b.height);
                draw(it, 0);
            }
            glScissor(vp.x, vp.y, vp.width, vp.height);
        };
        for (auto& [d, it] : opaque) drawShaded(*it);

        // Outlines: the back faces of the pushed-out shell, behind the object's own surface.
        bool anyOutline = false;
        for (auto& [d, it] : opaque) anyOutline |= it->material->outlineWidth > 0;
        if (anyOutline) {
            // Hand the shaded pass to the rasterizer first: a software rasterizer starts on queued
            // draws only at a flush, and the shells are as many triangles again to set up.
            glFlush();
            glUseProgram(outline.id);
            mat4 vpm = cam.viewProjectionMatrix();
            glUniformMatrix4fv(outline.viewProjection, 1, GL_FALSE, glm::value_ptr(vpm));
            glCullFace(GL_FRONT);
            for (auto& [d, it] : opaque) {
                if (it->material->outlineWidth <= 0 || it->mesh->gpu().indexCount == 0) continue;
                glUniform1f(outline.outline, it->material->outlineWidth);
                glUniform4fv(outline.outlineColor, 1, glm::value_ptr(it->material->outlineColor));
                setModel(outline, *it);
                drawMesh(*it, stats);
            }
            glCullFace(GL_BACK);
        }

        if (!transparent.empty()) {
            current = 0;
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            for (auto& [d, it] : transparent) drawShaded(*it);
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
        }
        glBindVertexArray(0);
        glDisable(GL_SCISSOR_TEST);
    }

    void drawCameraWithEffects(Camera& cam, GraphicsDevice& device, Light* sun, RenderStats& stats) {
        RenderTarget* rt = cam.targetTexture.get();
        unsigned fbo = rt ? rt->glFramebuffer() : device.screenFramebuffer();
        int w = rt ? rt->width() : device.screenWidth();
        int h = rt ? rt->height() : device.screenHeight();
        drawCamera(cam, fbo, w, h, sun, stats);
        if (cam.glow) applyGlow(cam, fbo, sun, stats);
        if (rt) rt->markDrawn();
    }

    void fullscreen() {
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
    }

    static bool emits(const Material& m) { return m.emissive.x > 0 || m.emissive.y > 0 || m.emissive.z > 0; }

    // What glows: the camera's view of emissive surfaces at quarter size, as lit as on screen;
    // every other surface only hides what lies behind it. A bright lit ground must not glow.
    // False when no emissive surface is in view.
    bool drawGlowSource(Camera& cam, Light* sun, int w, int h, RenderStats& stats) {
        PixelRect vp = cam.pixelRect();
        mat4 viewProjection = cam.viewProjectionMatrix();
        auto seen = [&](const DrawItem& it) { return (cam.cullingMask & (1u << (it.layer & 31))) != 0; };
        auto onScreen = [&](const DrawItem& it) {
            vec3 c[8];
            corners(it.bounds, c);
            return screenRect(viewProjection, vp, c, 8);
        };
        PixelRect glowing{0, 0, 0, 0};
        for (const DrawItem& it : items) {
            if (!seen(it) || !emits(*it.material)) continue;
            PixelRect r = onScreen(it);
            if (!isEmpty(r)) glowing = isEmpty(glowing) ? r : unite(glowing, r);
        }
        if (isEmpty(glowing)) return false;

        glBindFramebuffer(GL_FRAMEBUFFER, glowA->glFramebuffer());
        glViewport(0, 0, w, h);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Only the glowing surfaces' part of the view is drawn.
        float sx = static_cast<float>(w) / vp.width, sy = static_cast<float>(h) / vp.height;
        int x0 = static_cast<int>(std::floor((glowing.x - vp.x) * sx)) - 1;
        int y0 = static_cast<int>(std::floor((glowing.y - vp.y) * sy)) - 1;
        int x1 = static_cast<int>(std::ceil((glowing.x + glowing.width - vp.x) * sx)) + 1;
        int y1 = static_cast<int>(std::ceil((glowing.y + glowing.height - vp.y) * sy)) + 1;
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, y0, x1 - x0, y1 - y0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        glDisable(GL_BLEND);

        // Depth of the opaque surfaces that may hide a glowing one.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glUseProgram(depth.id);
        glUniformMatrix4fv(depth.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
        for (const DrawItem& it : items) {
            if (!seen(it) || it.material->transparent || emits(*it.material)) continue;
            if (isEmpty(intersect(onScreen(it), glowing))) continue;
            if (it.material->doubleSided) glDisable(GL_CULL_FACE);
            setModel(depth, it);
            drawMesh(it, stats);
            if (it.material->doubleSided) glEnable(GL_CULL_FACE);
        }
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        int mode = shadowModeFor(sun);
        GLuint current = 0;
        for (const DrawItem& it : items)
            if (seen(it) && !it.material->transparent && emits(*it.material))
                drawShadedItem(it, mode, cam, sun, current, stats);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        for (const DrawItem& it : items)
            if (seen(it) && it.material->transparent && emits(*it.material))
                drawShadedItem(it, mode, cam, sun, current, stats);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(0);
        return true;
    }

    // Glow: the glowing surfaces at quarter size, their bright parts blurred and added on top. A
    // narrow and a wide blur are added together, so that small parts such as eyes keep a halo
    // that shows, while a large glowing area looks as with the wide one alone.
    void applyGlow(Camera& cam, unsigned drawFbo, Light* sun, RenderStats& stats) {
        PixelRect vp = cam.pixelRect();
        if (vp.width < 4 || vp.height < 4) return;
        int w = std::max(1, vp.width / 4), h = std::max(1, vp.height / 4);
        if (!glowA || glowA->width() != w || glowA->height() != h) {
            glowA = std::make_unique<RenderTarget>(w, h, 24, 1);
            glowB = std::make_unique<RenderTarget>(w, h, 0, 1);
            glowC = std::make_unique<RenderTarget>(w, h, 0, 1);
        }
        if (!drawGlowSource(cam, sun, w, h, stats)) return;
        unsigned fboA = glowA->glFramebuffer(), fboB = glowB->glFramebuffer(), fboC = glowC->glFramebuffer();
        GLuint texA = glowA->glTexture(), texB = glowB->glTexture(), texC = glowC->glTexture();
        glUseProgram(glowProgram);
        glViewport(0, 0, w, h);
        glActiveTexture(GL_TEXTURE0);
        float spread = std::max(cam.glowRadius, 0.05f) * 1.5f;
        // Bright pass + horizontal, then vertical (narrow, into A); then a round twice as wide
        // (into C).
        for (int round = 0; round < 2; ++round) {
            glBindFramebuffer(GL_FRAMEBUFFER, fboB);
            glBindTexture(GL_TEXTURE_2D, texA);
            glUniform2f(glowStep, spread * (round + 1) / w, 0.0f);
            glUniform1f(glowThreshold, round == 0 ? std::clamp(cam.glowThreshold, 0.0f, 0.999f) : -1.0f);
            fullscreen();
            glBindFramebuffer(GL_FRAMEBUFFER, round == 0 ? fboA : fboC);
            glBindTexture(GL_TEXTURE_2D, texB);
            glUniform2f(glowStep, 0.0f, spread * (round + 1) / h);
            glUniform1f(glowThreshold, -1.0f);
            fullscreen();
        }
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);  // add light, keep alpha
        glUseProgram(copyProgram);
        glBindFramebuffer(GL_FRAMEBUFFER, fboC);
        glUniform4f(copyTint, 1.0f, 1.0f, 1.0f, 1.0f);
        glBindTexture(GL_TEXTURE_2D, texA);
        fullscreen();
        glBindFramebuffer(GL_FRAMEBUFFER, drawFbo);
        glViewport(vp.x, vp.y, vp.width, vp.height);
        float k = std::max(cam.glowIntensity, 0.0f) * 0.5f;
        glUniform4f(copyTint, k, k, k, 1.0f);
        glBindTexture(GL_TEXTURE_2D, texC);
        fullscreen();
        glDisable(GL_BLEND);
    }
};

Renderer::Renderer(Engine& engine, std::unique_ptr<GraphicsDevice> device)
    : engine_(engine), device_(std::move(device)), impl_(std::make_unique<Impl>()) {
    if (device_) {
        device_->makeCurrent();
        gpu::deviceStarted();
        impl_->init();
        gRenderer = this;
        logf(LogLevel::Info, "renderer: %s (%s)", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
             reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    }
    renderHook_ = engine_.addHook(Phase::Render, [this] { renderFrame(); }, 0);
    presentHook_ = engine_.addHook(Phase::Present, [this] {
        if (device_) device_->present();
    }, 100);
}

Renderer::~Renderer() {
    engine_.removeHook(renderHook_);
    engine_.removeHook(presentHook_);
    if (device_) {
        device_->makeCurrent();
        impl_->shutdown();
        gpu::deviceStopped();
        if (gRenderer == this) gRenderer = nullptr;
    }
    impl_.reset();
    device_.reset();
}

void Renderer::bindScreen() {
    if (!device_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, device_->screenFramebuffer());
    glViewport(0, 0, device_->screenWidth(), device_->screenHeight());
    glDisable(GL_SCISSOR_TEST);
}

void Renderer::renderCamera(Camera& camera) {
    if (!device_) return;
    Scene* scene = engine_.scene();
    if (!scene) return;
    device_->makeCurrent();
    bindScreen();
    impl_->collect(*scene);
    Light* sun = Light::sun();
    impl_->renderShadows(sun, stats_);
    impl_->drawCameraWithEffects(camera, *device_, sun, stats_);
    glUseProgram(0);
    bindScreen();
}

void Renderer::renderFrame() {
    stats_ = {};
    if (!device_) return;
    device_->makeCurrent();
    gpu::drainReleases();
    device_->syncSize(engine_);
    Scene* scene = engine_.scene();
    std::vector<Camera*> cams = Camera::allEnabled();
    // Any draw, even the skinning pass that rasterizes nothing, needs a complete framebuffer;
    // a surfaceless context has none until one is bound.
    bindScreen();
    // Keep the screen defined when no camera clears all of it.
    bool covered = false;
    for (Camera* c : cams)
        if (!c->targetTexture && c->clearFlags == CameraClearFlags::SolidColor && c->rect.x <= 0 && c->rect.y <= 0 &&
            c->rect.x + c->rect.width >= 1 && c->rect.y + c->rect.height >= 1)
            covered = true;
    if (!covered) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (scene && !cams.empty()) {
        impl_->collect(*scene);
            Light* sun = Light::sun();
        impl_->renderShadows(sun, stats_);
        for (Camera* cam : cams) impl_->drawCameraWithEffects(*cam, *device_, sun, stats_);
    }
    glUseProgram(0);
    bindScreen();
}

bool Renderer::readScreenPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) {
    if (!device_) return false;
    width = device_->screenWidth();
    height = device_->screenHeight();
    rgba.resize(static_cast<size_t>(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, device_->screenFramebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    bindScreen();
    return true;
}

Renderer& installRenderer(Engine& engine, std::unique_ptr<GraphicsDevice> device) {
    if (Renderer* r = engine.service<Renderer>()) return *r;
    return engine.provide(std::make_unique<Renderer>(engine, std::move(device)));
}

Renderer& installRenderer(Engine& engine, const std::string& title) {
    if (Renderer* r = engine.service<Renderer>()) return *r;
    return installRenderer(engine, GraphicsDevice::create(engine, engine.mode(), title));
}

Renderer* renderer(Engine& engine) { return engine.service<Renderer>(); }

bool graphicsAvailable() { return gpu::available(); }

void Renderer::drawTexture(Texture& source, RenderTarget& dest, const Material* material) {
    if (!device_) return;
    Impl& im = *impl_;
    // Storage first: making it may bind framebuffers.
    GLuint tex = source.glTexture();
    unsigned fbo = dest.glFramebuffer();
    if (!tex || !fbo) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, dest.width(), dest.height());
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (material) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    glUseProgram(im.copyProgram);
    vec4 tint = material ? material->color : vec4(1.0f);
    glUniform4fv(im.copyTint, 1, glm::value_ptr(tint));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    im.fullscreen();
    glDisable(GL_BLEND);
    glUseProgram(0);
    dest.markDrawn();
    bindScreen();
}

// Texture copies on the GPU (texture.cpp calls this when a device is current).
void gpu::drawTextureInto(Texture& source, RenderTarget& dest, const Material* material) {
    if (gRenderer) gRenderer->drawTexture(source, dest, material);
}

}  // namespace fw
