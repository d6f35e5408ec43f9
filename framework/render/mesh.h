#pragma once
// Meshes: triangle lists with per-vertex position, normal, colour, uv and up to four bone
// influences. The CPU arrays are the mesh; the GPU copy is made on the main thread when it is
// first drawn, and again after markModified(). Shapes are built centred on the origin.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/math.h"

namespace fw {

struct Bounds {
    vec3 min{0}, max{0};
    vec3 center() const { return (min + max) * 0.5f; }
    vec3 extents() const { return (max - min) * 0.5f; }
    void encapsulate(vec3 p) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
};

class Mesh {
  public:
    std::string name;
    std::vector<vec3> positions;
    std::vector<vec3> normals;              // empty: computed at upload
    std::vector<vec4> colors;               // empty: white
    std::vector<vec2> uvs;                  // empty: zero
    std::vector<std::uint32_t> indices;     // triangles, counter-clockwise seen from outside
    std::vector<glm::u16vec4> boneIndices;  // empty: not skinned
    std::vector<vec4> boneWeights;          // sum to 1 per vertex

    int vertexCount() const { return static_cast<int>(positions.size()); }
    int triangleCount() const { return static_cast<int>(indices.size() / 3); }
    bool skinned() const { return !boneIndices.empty() && boneIndices.size() == positions.size(); }
    Bounds bounds() const;
    // Per bone index: the box of the vertices that bone moves (weight above zero), in mesh
    // space; a bone that moves none has an empty box (min above max). Both are cached until the
    // next markModified().
    const std::vector<Bounds>& boneBounds() const;

    // Smooth normals from the triangles.
    void recalculateNormals();
    // Sets every vertex colour.
    void setColor(vec4 color);
    // Appends another mesh's vertices transformed by `m`, coloured `color` where it has none.
    void append(const Mesh& other, const mat4& m = mat4(1.0f), vec4 color = vec4(1.0f));
    // Call after changing the arrays of a mesh that has been drawn.
    void markModified() { ++version_; }
    std::uint64_t version() const { return version_; }

    // --- shapes ---
    static std::shared_ptr<Mesh> sphere(float radius = 0.5f, int segments = 24, int rings = 16);
    // Along Y; `height` is the full height including both caps.
    static std::shared_ptr<Mesh> capsule(float radius = 0.5f, float height = 2.0f, int segments = 24,
                                         int rings = 8);
    static std::shared_ptr<Mesh> box(vec3 size = vec3(1.0f));
    static std::shared_ptr<Mesh> cylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
    // In the XZ plane, around Y.
    static std::shared_ptr<Mesh> torus(float radius = 1.0f, float tube = 0.25f, int segments = 32,
                                       int sides = 12);
    // Flat ring in the XZ plane facing +Y (both faces).
    static std::shared_ptr<Mesh> ring(float innerRadius, float outerRadius, int segments = 48);
    // In the XZ plane facing +Y.
    static std::shared_ptr<Mesh> plane(float width = 10.0f, float depth = 10.0f, int subdivisions = 1);
    // In the XY plane facing -Z (toward a default camera), for sprites and full-screen quads.
    static std::shared_ptr<Mesh> quad(float width = 1.0f, float height = 1.0f);

    // --- GPU copy (renderer, main thread) ---
    struct Gpu {
        unsigned vao = 0, vbo = 0, ibo = 0;
        unsigned generation = 0;
        std::uint64_t version = 0;
        int indexCount = 0;
    };
    Gpu& gpu() const { return gpu_; }
    Mesh() = default;
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

  private:
    void refreshBounds() const;
    std::uint64_t version_ = 1;
    mutable Gpu gpu_;
    mutable std::uint64_t boundsVersion_ = 0;
    mutable Bounds bounds_;
    mutable std::vector<Bounds> boneBounds_;
};

}  // namespace fw
