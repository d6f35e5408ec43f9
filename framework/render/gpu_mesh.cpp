// Meshes on the GPU: upload, skinning once a frame into a posed copy, and the frame's draw list.
#include <cstddef>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>

#include "framework/render/gpu.h"
#include "framework/render/material.h"
#include "framework/render/mesh_renderer.h"
#include "framework/render/renderer_impl.h"
#include "framework/render/texture.h"
#include "framework/scene/scene.h"

namespace fw {

// Links the program that skin() runs and makes the uniform buffer it fills. The order of the two
// captured outputs, position then normal, fixes the six-float layout that skin() describes to its
// vertex array.
void Renderer::Impl::initSkinning() {
    skinProgram = link(shaders::kSkinVertex, shaders::kDepthFragment, "#define SHADOWS 0\n",
                       {"tfPosition", "tfNormal"});
    GLuint block = glGetUniformBlockIndex(skinProgram, "Bones");
    if (block != GL_INVALID_INDEX) glUniformBlockBinding(skinProgram, block, 0);
    glGenBuffers(1, &bonesUbo);
    glBindBuffer(GL_UNIFORM_BUFFER, bonesUbo);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(mat4) * SkinnedMeshRenderer::kMaxBones, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // skin() refills this buffer without binding it to slot 0 again, so it relies on the slot
    // still pointing here.
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, bonesUbo);
}

// Uploads a mesh when it is new or changed since the last upload.
bool Renderer::Impl::upload(const Mesh& mesh) {
    Mesh::Gpu& g = mesh.gpu();
    // Covers empty meshes too: one with no usable triangle is marked as uploaded and answers false
    // here without more work.
    if (g.vao && g.generation == gpu::generation() && g.version == mesh.version()) return g.indexCount > 0;
    // Names from an earlier context are forgotten, not deleted: in the new context the same
    // numbers may belong to other objects.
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
    // A count that differs from the positions is treated as no normals at all. The work is done on
    // a copy, so the caller's mesh stays as it is.
    if (mesh.normals.size() != n) {
        // Normals are derived from the triangles when the mesh has none.
        Mesh tmp;
        tmp.positions = mesh.positions;
        tmp.indices = mesh.indices;
        tmp.recalculateNormals();
        computedNormals = std::move(tmp.normals);
        normals = &computedNormals;
    }
    std::vector<MeshVertex> verts(n);
    bool skinned = mesh.skinned();
    for (size_t i = 0; i < n; ++i) {
        MeshVertex& v = verts[i];
        std::memcpy(v.position, &mesh.positions[i], sizeof v.position);
        std::memcpy(v.normal, &(*normals)[i], sizeof v.normal);
        // Missing data gets neutral values: white here, (0, 0) for the texture coordinates, and
        // the full weight on bone 0 below.
        Color32 c = i < mesh.colors.size() ? toColor32(mesh.colors[i]) : Color32{255, 255, 255, 255};
        v.color[0] = c.r, v.color[1] = c.g, v.color[2] = c.b, v.color[3] = c.a;
        vec2 uv = i < mesh.uvs.size() ? mesh.uvs[i] : vec2(0);
        v.uv[0] = uv.x, v.uv[1] = uv.y;
        glm::u16vec4 b = skinned ? mesh.boneIndices[i] : glm::u16vec4(0);
        vec4 w = skinned && i < mesh.boneWeights.size() ? mesh.boneWeights[i] : vec4(1, 0, 0, 0);
        for (int k = 0; k < 4; ++k) {
            // An index past the last slot is pulled back to kMaxBones - 1, which keeps the
            // shader's lookup inside the bones buffer.
            v.bones[k] = std::min<std::uint16_t>(b[k], SkinnedMeshRenderer::kMaxBones - 1);
            v.weights[k] = w[k];
        }
    }
    // Indices that point past the vertices would read outside the buffer: drop those triangles.
    std::vector<std::uint32_t> idx;
    idx.reserve(mesh.indices.size());
    // Writing i + 2 < size skips an incomplete last triangle and cannot underflow on an empty
    // list: with 7 indices, i takes 0 and 3, and the seventh is ignored. With 4 vertices, a
    // triangle 0, 2, 4 is dropped.
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        if (mesh.indices[i] >= n || mesh.indices[i + 1] >= n || mesh.indices[i + 2] >= n) continue;
        idx.insert(idx.end(), {mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]});
    }
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(MeshVertex)), verts.data(),
                 GL_STATIC_DRAW);
    // The vertex array records this binding, so it has to be bound already; drawMesh later relies
    // on it to find the indices.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)),
                 idx.data(), GL_STATIC_DRAW);
    auto attr = [](GLuint loc, GLint count, GLenum type, GLboolean norm, size_t offset) {
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, count, type, norm, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(offset));
    };
    attr(0, 3, GL_FLOAT, GL_FALSE, offsetof(MeshVertex, position));
    attr(1, 3, GL_FLOAT, GL_FALSE, offsetof(MeshVertex, normal));
    // Normalized, so a byte of 255 arrives as 1.0. The bone indices below are not: index 3 arrives
    // in the shader as 3.0.
    attr(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(MeshVertex, color));
    attr(3, 2, GL_FLOAT, GL_FALSE, offsetof(MeshVertex, uv));
    attr(4, 4, GL_UNSIGNED_SHORT, GL_FALSE, offsetof(MeshVertex, bones));
    attr(5, 4, GL_FLOAT, GL_FALSE, offsetof(MeshVertex, weights));
    glBindVertexArray(0);
    // Counts the indices kept, not those in the mesh, so draws stay within the buffer.
    g.indexCount = static_cast<int>(idx.size());
    g.version = mesh.version();
    return g.indexCount > 0;
}

// Poses a skinned renderer's vertices into its own buffer, once for all of the frame's passes.
unsigned Renderer::Impl::skin(const SkinnedMeshRenderer& r, std::uint64_t& pose) {
    const Mesh& mesh = *r.mesh;
    if (!upload(mesh)) return 0;
    // These buffers belong to the renderer, not the mesh, so renderers sharing a mesh can hold
    // different poses.
    SkinnedMeshRenderer::Gpu& g = r.gpu();
    if (g.generation != gpu::generation()) g = SkinnedMeshRenderer::Gpu{};
    int n = mesh.vertexCount();
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.skinned);
        g.generation = gpu::generation();
    }
    // Storage and attribute layout depend on the mesh, its version and its vertex count, so they
    // are set up again only when one of these changes.
    if (g.mesh != &mesh || g.meshVersion != mesh.version() || g.vertexCount != n) {
        glBindBuffer(GL_ARRAY_BUFFER, g.skinned);
        // Six floats per vertex make a 24-byte stride, with the normal 12 bytes in; 1000 vertices
        // take 24000 bytes.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n) * 6 * sizeof(float), nullptr,
                     GL_DYNAMIC_DRAW);
        glBindVertexArray(g.vao);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              reinterpret_cast<const void*>(3 * sizeof(float)));
        // Skinning does not change colors and texture coordinates, so they are read straight from
        // the mesh's own buffer, as are the indices below.
        glBindBuffer(GL_ARRAY_BUFFER, mesh.gpu().vbo);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(offsetof(MeshVertex, color)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(offsetof(MeshVertex, uv)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.gpu().ibo);
        glBindVertexArray(0);
        g.mesh = &mesh;
        g.meshVersion = mesh.version();
        g.vertexCount = n;
        // The new storage is still empty. Clearing the pose keeps the comparison below from
        // skipping the pass that fills it.
        g.pose = 0;
    }
    std::vector<mat4> m = r.skinMatrices();
    if (m.empty()) m.push_back(mat4(1.0f));
    // Starting from the same seed each time gives equal matrices an equal hash. The caller gets it
    // too, and collect() stores it in the draw item.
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
    // Only the captured vertices are wanted, so nothing is rasterized. Drawn as points, each
    // vertex is written exactly once and in its original order, which is why the mesh's indices
    // still fit the posed copy.
    glEnable(GL_RASTERIZER_DISCARD);
    glBeginTransformFeedback(GL_POINTS);
    glDrawArrays(GL_POINTS, 0, n);
    glEndTransformFeedback();
    glDisable(GL_RASTERIZER_DISCARD);
    // The buffer is about to be read as vertex input and must not stay bound for capture
    // meanwhile.
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glBindVertexArray(0);
    return g.vao;
}

// Rebuilds the draw list from the scene and uploads or poses what it needs on the way. The items
// hold plain pointers to meshes, materials and renderers, so the list is valid only while those
// live.
void Renderer::Impl::collect(Scene& scene) {
    items.clear();
    for (MeshRenderer* r : scene.findComponents<MeshRenderer>()) {
        if (!r->visible || !r->mesh || !r->material) continue;
        const mat4 model = r->transform().localToWorldMatrix();
        // Scaled to nothing (a hidden handle): no pixel to draw, and no normals to shade it with.
        if (glm::mat3(model) == glm::mat3(0.0f) || !upload(*r->mesh)) continue;
        // Shadows need the consent of both renderer and material. A rigid item has no skinned
        // renderer and a pose of 0.
        items.push_back({r->mesh.get(), r->mesh->gpu().vao, r->material.get(), model, nullptr,
                         r->castShadows && r->material->castShadows,
                         r->receiveShadows && r->material->receiveShadows, r->object().layer,
                         r->worldBounds(), 0, r});
    }
    for (SkinnedMeshRenderer* r : scene.findComponents<SkinnedMeshRenderer>()) {
        if (!r->visible || !r->mesh || !r->material) continue;
        std::uint64_t pose = 0;
        // A mesh without bone data is drawn from its own vertex array like a rigid one, and pose
        // stays 0. A vertex array of 0 means there is nothing to draw.
        unsigned vao = r->mesh->skinned() ? skin(*r, pose) : (upload(*r->mesh) ? r->mesh->gpu().vao : 0);
        if (!vao) continue;
        items.push_back({r->mesh.get(), vao, r->material.get(), r->transform().localToWorldMatrix(), r,
                         r->castShadows && r->material->castShadows,
                         r->receiveShadows && r->material->receiveShadows, r->object().layer,
                         r->worldBounds(), pose, r});
    }
}

void Renderer::Impl::setModel(const MeshProgram& p, const DrawItem& it) {
    glUniformMatrix4fv(p.model, 1, GL_FALSE, glm::value_ptr(it.model));
    // The inverse transpose keeps normals perpendicular under uneven scaling: a scale of (2, 1, 1)
    // multiplies them by (0.5, 1, 1). Their length can change.
    glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(it.model)));
    glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, glm::value_ptr(nm));
}

// The caller must have the program in use and the model set. The count comes from the mesh even
// for a posed item, because its vertex array shares the mesh's index buffer.
void Renderer::Impl::drawMesh(const DrawItem& it, RenderStats& stats) {
    const Mesh::Gpu& g = it.mesh->gpu();
    glBindVertexArray(it.vao);
    glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
    stats.drawCalls++;
    stats.triangles += g.indexCount / 3;
}

}  // namespace fw
