/*
 * Computes the world boxes of plain and skinned renderers, and the matrices that pose a skeleton.
 * captureBindPoses() must run, or bindPoses be filled, before bones have an effect; skinMatrices()
 * combines those poses with the bones' current transforms, and the skinned box is built from its
 * result.
 */
#include "framework/render/mesh_renderer.h"

#include <algorithm>

#include "framework/render/gpu.h"

namespace fw {

namespace {
// Boxes all eight transformed corners, the bits of i choosing min or max per axis. `first` makes
// the first corner replace the starting box, which would otherwise add the origin.
Bounds transformBounds(const Bounds& b, const mat4& m, Bounds* into, bool first) {
    Bounds out = into ? *into : Bounds{};
    for (int i = 0; i < 8; ++i) {
        vec3 c((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z);
        vec3 w = vec3(m * vec4(c, 1));
        if (first && i == 0)
            out.min = out.max = w;
        else
            out.encapsulate(w);
    }
    return out;
}
}  // namespace

Bounds MeshRenderer::worldBounds() const {
    if (!mesh) return Bounds{transform().position(), transform().position()};
    return transformBounds(mesh->bounds(), transform().localToWorldMatrix(), nullptr, true);
}

SkinnedMeshRenderer::~SkinnedMeshRenderer() {
    gpu::release(gpu::Kind::VertexArray, gpu_.vao, gpu_.generation);
    gpu::release(gpu::Kind::Buffer, gpu_.skinned, gpu_.generation);
}

// Read right to left: renderer space to world, then world to bone. In an unchanged pose
// skinMatrices() undoes both steps and yields the identity.
void SkinnedMeshRenderer::captureBindPoses() {
    mat4 rendererToWorld = transform().localToWorldMatrix();
    bindPoses.assign(bones.size(), mat4(1.0f));
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i]) bindPoses[i] = bones[i]->worldToLocalMatrix() * rendererToWorld;
}

std::vector<mat4> SkinnedMeshRenderer::skinMatrices() const {
    size_t n = std::min<size_t>(bones.size(), kMaxBones);
    std::vector<mat4> out(n, mat4(1.0f));
    mat4 worldToRenderer = transform().worldToLocalMatrix();
    for (size_t i = 0; i < n; ++i) {
        // A missing bone, or one without a bind pose, keeps the identity.
        if (!bones[i] || i >= bindPoses.size()) continue;
        out[i] = worldToRenderer * bones[i]->localToWorldMatrix() * bindPoses[i];
    }
    return out;
}

Bounds SkinnedMeshRenderer::worldBounds() const {
    mat4 toWorld = transform().localToWorldMatrix();
    if (!mesh) return Bounds{transform().position(), transform().position()};
    std::vector<mat4> skin = skinMatrices();
    const std::vector<Bounds>& boxes = mesh->boneBounds();
    if (skin.empty() || boxes.empty()) return transformBounds(mesh->bounds(), toWorld, nullptr, true);
    // A skinned vertex is a weighted mean of where its bones would each put it, so it lies in
    // the hull of the bones' own vertex boxes, each moved by its bone.
    Bounds out;
    bool first = true;
    for (size_t i = 0; i < boxes.size(); ++i) {
        // Skips the inverted boxes of bones that move no vertex; their huge corners would swamp
        // the result.
        if (boxes[i].min.x > boxes[i].max.x) continue;
        // Bones past the skeleton count at rest.
        const mat4& m = i < skin.size() ? skin[i] : mat4(1.0f);
        out = transformBounds(boxes[i], toWorld * m, &out, first);
        first = false;
    }
    return out;
}

}  // namespace fw
