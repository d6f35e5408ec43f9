#pragma once
// Components that put meshes into the scene. A renderer is drawn by every camera whose culling
// mask holds its object's layer (Object::layer), while it is enabled, its object is active and
// `visible` is set.
#include <memory>
#include <vector>

#include "framework/render/material.h"
#include "framework/render/mesh.h"
#include "framework/scene/component.h"

namespace fw {

class MeshRenderer : public Component {
  public:
    MeshRenderer() = default;
    MeshRenderer(std::shared_ptr<Mesh> m, std::shared_ptr<Material> mat)
        : mesh(std::move(m)), material(std::move(mat)) {}
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
    bool visible = true;
    bool castShadows = true;
    bool receiveShadows = true;

    // World-space box of the mesh (approximate: the transformed local box).
    Bounds worldBounds() const;
};

// A mesh deformed by a skeleton on the GPU. Vertex v moves with bones[boneIndices[v][k]] by
// weight boneWeights[v][k]; bindPoses[i] maps the mesh's space (the renderer object's space) to
// bone i's space at the bind pose, so a skeleton at rest leaves the mesh as it is.
class SkinnedMeshRenderer : public Component {
  public:
    static constexpr int kMaxBones = 128;

    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
    std::vector<Transform*> bones;  // non-owning; a missing bone counts as its bind pose
    std::vector<mat4> bindPoses;
    bool visible = true;
    bool castShadows = true;
    bool receiveShadows = true;

    // Takes the bones' current world poses as the bind pose.
    void captureBindPoses();
    // Per bone: renderer-object space at bind pose -> renderer-object space now.
    std::vector<mat4> skinMatrices() const;
    // World-space box of the posed mesh (approximate: follows the bones).
    Bounds worldBounds() const;

    // --- GPU copy of the posed vertices (renderer, main thread) ---
    struct Gpu {
        unsigned skinned = 0;  // buffer of skinned positions and normals
        unsigned vao = 0;      // draws the skinned buffer with the mesh's colours, uvs, indices
        unsigned generation = 0;
        const Mesh* mesh = nullptr;
        std::uint64_t meshVersion = 0;
        int vertexCount = 0;
        std::uint64_t pose = 0;  // bone matrices the buffer was skinned with
    };
    Gpu& gpu() const { return gpu_; }
    ~SkinnedMeshRenderer() override;

  private:
    mutable Gpu gpu_;
};

}  // namespace fw
