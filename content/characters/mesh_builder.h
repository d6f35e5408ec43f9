#pragma once
// CPU mesh generation for the characters: lathed and ellipsoid shapes, tapered limbs, cones and
// rings, each vertex bound to up to four bones by a skinning rule. Positions are in the
// character's rest space (the space of the object that draws the mesh).
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "framework/core/math.h"

namespace vantrel::chars {

using fw::quat;
using fw::vec2;
using fw::vec3;
using fw::vec4;

struct Influence {
    std::array<std::uint16_t, 4> bone{0, 0, 0, 0};
    fw::vec4 weight{1, 0, 0, 0};
};

// Up to four (bone, weight) pairs; the strongest four are kept and normalised.
class InfluenceSet {
  public:
    void add(int bone, float weight);
    Influence finish() const;

  private:
    std::array<int, 8> bones_{};
    std::array<float, 8> weights_{};
    int n_ = 0;
};

using SkinRule = std::function<Influence(vec3 restPosition)>;

struct CpuMesh {
    std::vector<vec3> positions;
    std::vector<vec3> normals;
    std::vector<vec4> colors;
    std::vector<std::uint32_t> indices;  // counter-clockwise seen from outside
    std::vector<std::array<std::uint16_t, 4>> boneIndices;
    std::vector<vec4> boneWeights;
    int vertexCount() const { return static_cast<int>(positions.size()); }
};

// Radii of a lathed section at parameter t in [0, 1] (bottom to top): half-width (x) and
// half-depth (z); a zero radius closes the shape at that end.
using Profile = std::function<vec2(float t)>;

class MeshBuilder {
  public:
    CpuMesh mesh;

    // A solid of revolution (elliptic sections) from `bottom` up to `top` (in a frame whose up is
    // bottom->top and whose forward is `forward`).
    void lathe(vec3 bottom, vec3 top, const Profile& profile, vec4 color, const SkinRule& skin,
               int segments = 24, int rings = 16, vec3 forward = {0, 0, 1});
    void ellipsoid(vec3 center, vec3 radii, quat rotation, vec4 color, const SkinRule& skin,
                   int segments = 20, int rings = 12);
    // A capsule-like limb from a to b with end radii ra and rb.
    void limb(vec3 a, vec3 b, float ra, float rb, vec4 color, const SkinRule& skin, int segments = 14,
              int rings = 10);
    void cone(vec3 base, vec3 tip, float radius, vec4 color, const SkinRule& skin, int segments = 16,
              float bendTowardZ = 0);
    // A ring (torus) around `axis`.
    void torus(vec3 center, vec3 axis, float radius, float tube, vec4 color, const SkinRule& skin,
               int segments = 28, int sides = 10);

    // A hand from the wrist: a palm, a thumb toward `front` and either three fingers or, with
    // `fingers` 0, one mitten. `along` points from the wrist to the fingertips, `palmNormal` out of
    // the palm; `size` is about the palm's half-length.
    void hand(vec3 wrist, vec3 along, vec3 front, vec3 palmNormal, float size, int fingers, vec4 color,
              const SkinRule& skin);

  private:
    // Adds a (rings+1) x (segments+1) grid of vertices produced by `point`, with triangles and
    // smooth normals over this shape only.
    void grid(int rings, int segments, const std::function<vec3(int ring, int seg)>& point, vec4 color,
              const SkinRule& skin, bool flip = false);
};

// Skinning rules.
SkinRule rigid(int bone);
// Along the segment a->b: bone `boneA`, blending into `boneB` past `blendStart` of the way, and
// into `boneBefore` (if >= 0) before `blendEnd` of the way.
SkinRule segmentBlend(vec3 a, vec3 b, int boneA, int boneB, float blendStart, int boneBefore = -1,
                      float blendEnd = 0);

}  // namespace vantrel::chars
