#include "framework/render/renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "framework/core/log.h"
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
        transparent, lightDirection, lightColor, ambient, cameraPosition, receiveShadows, shadowMap, shadowSoftUv,
        shadowBias, shadowStrength, outlineColor;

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
        receiveShadows = u("uReceiveShadows");
        shadowMap = u("uShadowMap");
        shadowSoftUv = u("uShadowSoftUv");
        shadowBias = u("uShadowBias");
        shadowStrength = u("uShadowStrength");
        outlineColor = u("uOutlineColor");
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
};

// FNV-1a over raw bytes: a cheap fingerprint of what went into the shadow map.
void hashBytes(std::uint64_t& h, const void* data, size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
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
    FilterMode shadowFilter = FilterMode::Point;
    bool shadowActive = false;
    mat4 shadowViewProjection{1.0f};
    // What the map holds: a fingerprint of its casters, and the texels they may have written.
    std::uint64_t shadowFingerprint = 0;
    PixelRect shadowWritten{0, 0, kShadowMapSize, kShadowMapSize};
    float shadowExtent = 1.0f;  // world width of the shadow map
    std::unique_ptr<RenderTarget> glowA, glowB;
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
                             r->receiveShadows && r->material->receiveShadows, r->object().layer, r->worldBounds()});
        }
        for (SkinnedMeshRenderer* r : scene.findComponents<SkinnedMeshRenderer>()) {
            if (!r->visible || !r->mesh || !r->material) continue;
            std::uint64_t pose = 0;
            unsigned vao = r->mesh->skinned() ? skin(*r, pose) : (upload(*r->mesh) ? r->mesh->gpu().vao : 0);
            if (!vao) continue;
            items.push_back({r->mesh.get(), vao, r->material.get(), r->transform().localToWorldMatrix(), r,
                             r->castShadows && r->material->castShadows,
                             r->receiveShadows && r->material->receiveShadows, r->object().layer, r->worldBounds(),
                             pose});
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

    // The sun's shadow map, fitted around every shadow caster.
    void renderShadows(Light* sun, RenderStats& stats) {
        shadowActive = false;
        if (!sun || sun->shadows == ShadowType::None) return;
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
        if (!any) return;
        vec3 dir = glm::normalize(sun->direction());
        vec3 c = box.center();
        float r = std::max(glm::length(box.extents()), 1e-3f);
        vec3 up = std::abs(dir.y) > 0.99f ? vec3(0, 0, 1) : vec3(0, 1, 0);
        vec3 eye = c - dir * (2.0f * r);
        mat4 view = glm::lookAtLH(eye, c, up);
        // Across the light the map fits the casters; along it, it reaches every receiver, however
        // far behind the casters it lies.
        float nearZ = r, farZ = 3.0f * r;
        for (const DrawItem& it : items) {
            if (!it.receiveShadows && !it.castShadows) continue;
            for (int i = 0; i < 8; ++i) {
                vec3 p((i & 1) ? it.bounds.max.x : it.bounds.min.x, (i & 2) ? it.bounds.max.y : it.bounds.min.y,
                       (i & 4) ? it.bounds.max.z : it.bounds.min.z);
                float d = glm::dot(p - eye, dir);
                if (it.castShadows) nearZ = std::min(nearZ, d);
                farZ = std::max(farZ, d);
            }
        }
        nearZ = std::max(nearZ - 0.01f * r, 1e-3f);
        farZ += 0.01f * r;
        mat4 proj = glm::orthoLH_NO(-r, r, -r, r, nearZ, farZ);
        shadowExtent = 2.0f * r;
        shadowViewProjection = proj * view;
        FilterMode want = sun->shadows == ShadowType::Soft ? FilterMode::Bilinear : FilterMode::Point;
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        if (want != shadowFilter) {
            GLint f = want == FilterMode::Bilinear ? GL_LINEAR : GL_NEAREST;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
            shadowFilter = want;
        }
        shadowActive = true;

        // Nothing that casts moved: the map from the last frame still holds.
        std::uint64_t fp = 14695981039346656037ull;
        hashBytes(fp, &shadowViewProjection, sizeof shadowViewProjection);
        for (const DrawItem& it : items) {
            if (!it.castShadows) continue;
            std::uint64_t version = it.mesh->version();
            bool twoSided = it.material->doubleSided;
            hashBytes(fp, &it.mesh, sizeof it.mesh);
            hashBytes(fp, &version, sizeof version);
            hashBytes(fp, &it.model, sizeof it.model);
            hashBytes(fp, &it.pose, sizeof it.pose);
            hashBytes(fp, &twoSided, sizeof twoSided);
        }
        if (fp == shadowFingerprint) return;
        shadowFingerprint = fp;

        // Clear only texels the casters wrote last frame or may write now: the map is large and
        // its clear is most of the pass on a software rasterizer.
        int x0 = kShadowMapSize, y0 = kShadowMapSize, x1 = 0, y1 = 0;
        for (const DrawItem& it : items) {
            if (!it.castShadows) continue;
            for (int i = 0; i < 8; ++i) {
                vec3 p((i & 1) ? it.bounds.max.x : it.bounds.min.x, (i & 2) ? it.bounds.max.y : it.bounds.min.y,
                       (i & 4) ? it.bounds.max.z : it.bounds.min.z);
                vec4 q = shadowViewProjection * vec4(p, 1.0f);
                float u = (q.x / q.w * 0.5f + 0.5f) * kShadowMapSize, v = (q.y / q.w * 0.5f + 0.5f) * kShadowMapSize;
                x0 = std::min(x0, static_cast<int>(std::floor(u)) - 2);
                y0 = std::min(y0, static_cast<int>(std::floor(v)) - 2);
                x1 = std::max(x1, static_cast<int>(std::ceil(u)) + 2);
                y1 = std::max(y1, static_cast<int>(std::ceil(v)) + 2);
            }
        }
        x0 = std::clamp(x0, 0, kShadowMapSize);
        y0 = std::clamp(y0, 0, kShadowMapSize);
        x1 = std::clamp(x1, 0, kShadowMapSize);
        y1 = std::clamp(y1, 0, kShadowMapSize);
        PixelRect now{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
        PixelRect clear = now;
        if (shadowWritten.width > 0 && shadowWritten.height > 0) {
            int cx0 = std::min(now.x, shadowWritten.x), cy0 = std::min(now.y, shadowWritten.y);
            int cx1 = std::max(now.x + now.width, shadowWritten.x + shadowWritten.width);
            int cy1 = std::max(now.y + now.height, shadowWritten.y + shadowWritten.height);
            clear = {cx0, cy0, cx1 - cx0, cy1 - cy0};
        }
        shadowWritten = now;

        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glViewport(0, 0, kShadowMapSize, kShadowMapSize);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glEnable(GL_SCISSOR_TEST);
        glScissor(clear.x, clear.y, clear.width, clear.height);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 3.0f);
        glUseProgram(depth.id);
        glUniformMatrix4fv(depth.viewProjection, 1, GL_FALSE, glm::value_ptr(shadowViewProjection));
        for (const DrawItem& it : items) {
            if (!it.castShadows) continue;
            if (it.material->doubleSided) glDisable(GL_CULL_FACE);
            setModel(depth, it);
            drawMesh(it, stats);
            stats.shadowCasters++;
            if (it.material->doubleSided) glEnable(GL_CULL_FACE);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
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
        // At least a texel and a half, so soft shadows are never harder than hard ones.
        float soft = sun ? std::max(sun->shadowSoftness * 0.5f / shadowExtent, 1.5f / kShadowMapSize) : 0.0f;
        glUniform1f(p.shadowSoftUv, soft);
        glUniform1f(p.shadowBias, sun ? sun->shadowBias : 0.0f);
        glUniform1f(p.shadowStrength, sun ? std::clamp(sun->shadowStrength, 0.0f, 1.0f) : 0.0f);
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
        int shadowMode = shadowActive ? (sun->shadows == ShadowType::Soft ? 2 : 1) : 0;
        GLuint current = 0;
        auto drawShaded = [&](const DrawItem& it) {
            MeshProgram& p = shadingProgram(*it.material, shadowMode);
            if (p.id != current) {
                glUseProgram(p.id);
                current = p.id;
            }
            if (p.stamp != stamp) {
                setFrameUniforms(p, cam, sun);
                p.stamp = stamp;
            }
            setMaterial(p, *it.material);
            glUniform1i(p.receiveShadows, it.receiveShadows ? 1 : 0);
            if (it.material->doubleSided) glDisable(GL_CULL_FACE);
            setModel(p, it);
            drawMesh(it, stats);
            if (it.material->doubleSided) glEnable(GL_CULL_FACE);
        };
        for (auto& [d, it] : opaque) drawShaded(*it);

        // Outlines: the back faces of the pushed-out shell, behind the object's own surface.
        bool anyOutline = false;
        for (auto& [d, it] : opaque) anyOutline |= it->material->outlineWidth > 0;
        if (anyOutline) {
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
        if (rt) rt->markDrawn();
        if (!cam.glow) return;
        unsigned read = rt ? rt->glResolveFramebuffer() : fbo;
        applyGlow(cam, read, read);
        // With MSAA the glow went into the resolved copy; later draws go to the multisampled
        // one, so fold the result back there.
        if (rt && rt->msaaSamples() > 1) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, rt->glFramebuffer());
            glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
    }

    void fullscreen() {
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
    }

    // Glow: the camera's image at quarter size, bright parts blurred, added back on top.
    void applyGlow(Camera& cam, unsigned readFbo, unsigned drawFbo) {
        PixelRect vp = cam.pixelRect();
        if (vp.width < 4 || vp.height < 4) return;
        int w = std::max(1, vp.width / 4), h = std::max(1, vp.height / 4);
        if (!glowA || glowA->width() != w || glowA->height() != h) {
            glowA = std::make_unique<RenderTarget>(w, h, 0, 1);
            glowB = std::make_unique<RenderTarget>(w, h, 0, 1);
        }
        unsigned fboA = glowA->glFramebuffer(), fboB = glowB->glFramebuffer();
        GLuint texA = glowA->glTexture(), texB = glowB->glTexture();
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fboA);
        glBlitFramebuffer(vp.x, vp.y, vp.x + vp.width, vp.y + vp.height, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
        glUseProgram(glowProgram);
        glViewport(0, 0, w, h);
        float spread = std::max(cam.glowRadius, 0.05f) * 1.5f;
        // Bright pass + horizontal, then vertical, then a second wider round.
        for (int round = 0; round < 2; ++round) {
            glBindFramebuffer(GL_FRAMEBUFFER, fboB);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, texA);
            glUniform2f(glowStep, spread * (round + 1) / w, 0.0f);
            glUniform1f(glowThreshold, round == 0 ? std::clamp(cam.glowThreshold, 0.0f, 0.999f) : -1.0f);
            fullscreen();
            glBindFramebuffer(GL_FRAMEBUFFER, fboA);
            glBindTexture(GL_TEXTURE_2D, texB);
            glUniform2f(glowStep, 0.0f, spread * (round + 1) / h);
            glUniform1f(glowThreshold, -1.0f);
            fullscreen();
        }
        glBindFramebuffer(GL_FRAMEBUFFER, drawFbo);
        glViewport(vp.x, vp.y, vp.width, vp.height);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);  // add light, keep alpha
        glUseProgram(copyProgram);
        float k = std::max(cam.glowIntensity, 0.0f);
        glUniform4f(copyTint, k, k, k, 1.0f);
        glBindTexture(GL_TEXTURE_2D, texA);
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
