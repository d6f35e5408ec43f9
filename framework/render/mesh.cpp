/*
 * Builds basic shapes as triangle meshes, edits mesh arrays and derives bounding boxes from them.
 * Shape builders fill a fresh mesh with vertices, then join them into front-facing triangles,
 * leaving colours and bone data empty. Round shapes repeat their first column of vertices at the
 * end, so u reaches 1 at the seam instead of running back to 0. Edits raise the version through
 * markModified(); the box queries compare it with the version they last measured, so an array
 * changed without that call can leave old boxes in use.
 */
#include "framework/render/mesh.h"

#include <cmath>

#include "framework/render/gpu.h"

namespace fw {

namespace {
constexpr float kPi = 3.14159265358979f;

void addQuad(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    // Front faces: cross(b - a, c - a) points outward (on a left-handed screen that is clockwise).
    m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
}
}  // namespace

// Copying is deleted, so these names have one owner and are handed back once.
Mesh::~Mesh() {
    gpu::release(gpu::Kind::VertexArray, gpu_.vao, gpu_.generation);
    gpu::release(gpu::Kind::Buffer, gpu_.vbo, gpu_.generation);
    gpu::release(gpu::Kind::Buffer, gpu_.ibo, gpu_.generation);
}

// The first query measures, because boundsVersion_ starts at 0 and version_ at 1. An empty mesh
// ends with a zero box at the origin and no bone boxes.
void Mesh::refreshBounds() const {
    if (boundsVersion_ == version_) return;
    boundsVersion_ = version_;
    bounds_ = Bounds{};
    boneBounds_.clear();
    if (positions.empty()) return;
    // Seeds the box with a real vertex: growing the default zero box would pull in the origin, so
    // a mesh spanning x 5 to 6 would report 0 to 6.
    bounds_.min = bounds_.max = positions[0];
    for (const vec3& p : positions) bounds_.encapsulate(p);
    if (!skinned()) return;
    for (size_t v = 0; v < positions.size(); ++v) {
        // A vertex without weights follows its first bone fully, the same default append() pads
        // with.
        vec4 w = v < boneWeights.size() ? boneWeights[v] : vec4(1, 0, 0, 0);
        for (int k = 0; k < 4; ++k) {
            if (w[k] <= 0.0f) continue;
            size_t bone = boneIndices[v][k];
            // The list grows only to the highest bone that moves a vertex. With bones 0 and 3 in
            // use it holds four boxes, and 1 and 2 stay inverted (min above max), which marks them
            // empty. An inverted box also takes the first point it is given as both corners.
            if (bone >= boneBounds_.size()) boneBounds_.resize(bone + 1, Bounds{vec3(1e30f), vec3(-1e30f)});
            boneBounds_[bone].encapsulate(positions[v]);
        }
    }
}

Bounds Mesh::bounds() const {
    refreshBounds();
    return bounds_;
}

// Returns the cache itself, so a reference kept past markModified() sees its contents replaced at
// the next box query.
const std::vector<Bounds>& Mesh::boneBounds() const {
    refreshBounds();
    return boneBounds_;
}

// Sums the face normals at each vertex index, then normalizes. Only triangles sharing an index are
// smoothed together; vertices repeated at a seam or hard edge keep separate normals.
void Mesh::recalculateNormals() {
    normals.assign(positions.size(), vec3(0));
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // A triangle with an index out of range is left out, as are one or two leftover indices at
        // the end of the list.
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
        // Area-weighted face normal, outward for front faces.
        vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (vec3& n : normals) {
        float l = glm::length(n);
        // Vertices used by no triangle, or whose face normals cancel out, point up rather than
        // dividing by zero.
        n = l > 1e-12f ? n / l : vec3(0, 1, 0);
    }
    markModified();
}

void Mesh::setColor(vec4 color) {
    colors.assign(positions.size(), color);
    markModified();
}

// Optional arrays are padded as needed to stay parallel to positions. Bone indices are copied
// unchanged, so both meshes must number their bones alike.
void Mesh::append(const Mesh& o, const mat4& m, vec4 color) {
    auto base = static_cast<std::uint32_t>(positions.size());
    bool hadColors = !colors.empty() || positions.empty();
    // Existing vertices become explicitly white, otherwise the first appended colour would land on
    // vertex 0.
    if (!hadColors) colors.assign(positions.size(), vec4(1));
    // An empty target counts as having normals (0 equals 0), so the first mesh appended keeps its
    // own.
    bool hadNormals = normals.size() == positions.size();
    // The inverse transpose keeps normals perpendicular under uneven scale: stretching x by 2
    // turns the direction (1, 1, 0) into (0.5, 1, 0) before normalizing. It needs an invertible m.
    glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
    for (int i = 0; i < o.vertexCount(); ++i) {
        positions.push_back(vec3(m * vec4(o.positions[i], 1)));
        if (hadNormals)
            normals.push_back(i < static_cast<int>(o.normals.size()) ? glm::normalize(nm * o.normals[i])
                                                                     : vec3(0, 1, 0));
        // Colours the other mesh already has are multiplied by `color`, not replaced.
        colors.push_back(i < static_cast<int>(o.colors.size()) ? o.colors[i] * color : color);
        // Fills any gap left by earlier vertices without uvs, so the push lands at the new
        // vertex's own index.
        uvs.resize(positions.size() - 1);
        uvs.push_back(i < static_cast<int>(o.uvs.size()) ? o.uvs[i] : vec2(0));
        // Once either mesh has bone data, every vertex needs an entry; those without one follow
        // bone 0 at full weight.
        if (skinned() || !boneIndices.empty() || !o.boneIndices.empty()) {
            boneIndices.resize(positions.size() - 1, glm::u16vec4(0));
            boneWeights.resize(positions.size() - 1, vec4(1, 0, 0, 0));
            boneIndices.push_back(i < static_cast<int>(o.boneIndices.size()) ? o.boneIndices[i]
                                                                             : glm::u16vec4(0));
            boneWeights.push_back(i < static_cast<int>(o.boneWeights.size()) ? o.boneWeights[i]
                                                                             : vec4(1, 0, 0, 0));
        }
    }
    // Indices shift past the old vertices: with 10 already there, index 2 becomes 12.
    for (std::uint32_t idx : o.indices) indices.push_back(base + idx);
    // The target's normals did not cover its vertices, so none are kept and upload computes them
    // for the whole mesh.
    if (!hadNormals) normals.clear();
    markModified();
}

std::shared_ptr<Mesh> Mesh::sphere(float radius, int segments, int rings) {
    auto m = std::make_shared<Mesh>();
    m->name = "Sphere";
    segments = std::max(3, segments);
    rings = std::max(2, rings);
    for (int r = 0; r <= rings; ++r) {
        float v = static_cast<float>(r) / rings;
        float phi = v * kPi;  // from the bottom pole up
        for (int s = 0; s <= segments; ++s) {
            float u = static_cast<float>(s) / segments;
            float th = u * 2 * kPi;
            vec3 n(-std::sin(phi) * std::cos(th), -std::cos(phi), -std::sin(phi) * std::sin(th));
            m->positions.push_back(n * radius);
            m->normals.push_back(n);
            m->uvs.push_back({u, v});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            auto a = static_cast<std::uint32_t>(r * (segments + 1) + s);
            auto b = a + 1, c = a + segments + 2, d = a + segments + 1;
            // d and c lie one row above a and b. At the poles a whole row shares one point, so one
            // triangle of each quad collapses there.
            addQuad(*m, a, d, c, b);
        }
    return m;
}

std::shared_ptr<Mesh> Mesh::capsule(float radius, float height, int segments, int rings) {
    auto m = std::make_shared<Mesh>();
    m->name = "Capsule";
    segments = std::max(3, segments);
    rings = std::max(1, rings);
    // Half the straight body's length: radius 0.5 and height 2 give 0.5, putting the poles at y -1
    // and 1. A height below twice the radius gives a sphere.
    float half = std::max(0.0f, height * 0.5f - radius);
    // Rows from the bottom pole to the top pole; the two hemispheres are split by the body.
    int rows = 2 * rings + 1;
    for (int r = 0; r <= rows; ++r) {
        float phi;
        float offset;
        // Rows `rings` and `rings + 1` both sit at the equator angle, one shifted down and one up;
        // the quads between them are the body.
        if (r <= rings) {
            phi = static_cast<float>(r) / rings * (kPi / 2);
            offset = -half;
        } else {
            phi = kPi / 2 + static_cast<float>(r - rings - 1) / rings * (kPi / 2);
            offset = half;
        }
        for (int s = 0; s <= segments; ++s) {
            float u = static_cast<float>(s) / segments;
            float th = u * 2 * kPi;
            vec3 n(-std::sin(phi) * std::cos(th), -std::cos(phi), -std::sin(phi) * std::sin(th));
            m->positions.push_back(n * radius + vec3(0, offset, 0));
            m->normals.push_back(n);
            m->uvs.push_back({u, static_cast<float>(r) / rows});
        }
    }
    for (int r = 0; r < rows; ++r)
        for (int s = 0; s < segments; ++s) {
            auto a = static_cast<std::uint32_t>(r * (segments + 1) + s);
            addQuad(*m, a, a + segments + 1, a + segments + 2, a + 1);
        }
    return m;
}

std::shared_ptr<Mesh> Mesh::box(vec3 size) {
    auto m = std::make_shared<Mesh>();
    m->name = "Box";
    vec3 h = size * 0.5f;
    const vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const vec3& n : normals) {
        // Two axes spanning the face, ordered so the winding matches the other shapes.
        vec3 a = std::abs(n.y) > 0.5f ? vec3(1, 0, 0) : vec3(0, 1, 0);
        // With b = cross(n, a), cross(a, b) gives n again, so the corner order below faces outward
        // on all six sides. Each face has its own four vertices to keep its normal flat.
        vec3 b = glm::cross(n, a);
        auto base = static_cast<std::uint32_t>(m->positions.size());
        const vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const vec2& c : corners) {
            m->positions.push_back((n + a * c.x + b * c.y) * h);
            m->normals.push_back(n);
            m->uvs.push_back(c * 0.5f + 0.5f);
        }
        addQuad(*m, base, base + 1, base + 2, base + 3);
    }
    return m;
}

std::shared_ptr<Mesh> Mesh::cylinder(float radius, float height, int segments) {
    auto m = std::make_shared<Mesh>();
    m->name = "Cylinder";
    segments = std::max(3, segments);
    float h = height * 0.5f;
    for (int i = 0; i <= 1; ++i) {
        for (int s = 0; s <= segments; ++s) {
            float u = static_cast<float>(s) / segments, th = u * 2 * kPi;
            vec3 n(-std::cos(th), 0, -std::sin(th));
            m->positions.push_back(n * radius + vec3(0, i ? h : -h, 0));
            m->normals.push_back(n);
            m->uvs.push_back({u, static_cast<float>(i)});
        }
    }
    for (int s = 0; s < segments; ++s) {
        auto a = static_cast<std::uint32_t>(s);
        addQuad(*m, a, a + segments + 1, a + segments + 2, a + 1);
    }
    // Caps: a centre and a rim each, flat normals.
    for (int i = 0; i <= 1; ++i) {
        float y = i ? h : -h;
        vec3 n(0, i ? 1.0f : -1.0f, 0);
        // The centre is vertex c and the rim starts at c + 1. The side's vertices cannot be
        // reused, as their normals point sideways.
        auto c = static_cast<std::uint32_t>(m->positions.size());
        m->positions.push_back({0, y, 0});
        m->normals.push_back(n);
        m->uvs.push_back({0.5f, 0.5f});
        for (int s = 0; s <= segments; ++s) {
            float th = static_cast<float>(s) / segments * 2 * kPi;
            m->positions.push_back({-std::cos(th) * radius, y, -std::sin(th) * radius});
            m->normals.push_back(n);
            m->uvs.push_back({0.5f - std::cos(th) * 0.5f, 0.5f - std::sin(th) * 0.5f});
        }
        for (int s = 0; s < segments; ++s) {
            std::uint32_t p = c + 1 + s, q = c + 2 + s;
            // The caps face opposite ways, so the same rim order must be wound in reverse for the
            // top.
            if (i)
                m->indices.insert(m->indices.end(), {c, q, p});
            else
                m->indices.insert(m->indices.end(), {c, p, q});
        }
    }
    return m;
}

std::shared_ptr<Mesh> Mesh::torus(float radius, float tube, int segments, int sides) {
    auto m = std::make_shared<Mesh>();
    m->name = "Torus";
    segments = std::max(3, segments);
    sides = std::max(3, sides);
    for (int s = 0; s <= segments; ++s) {
        float u = static_cast<float>(s) / segments, th = u * 2 * kPi;
        vec3 dir(std::cos(th), 0, std::sin(th));
        for (int k = 0; k <= sides; ++k) {
            float v = static_cast<float>(k) / sides, ph = v * 2 * kPi;
            // The normal turns from the outward direction towards +Y around the tube's centre
            // line; the torus therefore reaches from radius - tube to radius + tube.
            vec3 n = dir * std::cos(ph) + vec3(0, std::sin(ph), 0);
            m->positions.push_back(dir * radius + n * tube);
            m->normals.push_back(n);
            m->uvs.push_back({u, v});
        }
    }
    for (int s = 0; s < segments; ++s)
        for (int k = 0; k < sides; ++k) {
            auto a = static_cast<std::uint32_t>(s * (sides + 1) + k);
            // Here neighbouring indices run around the tube and a step of sides + 1 runs along the
            // ring, hence a different corner order from the sphere's.
            addQuad(*m, a, a + 1, a + sides + 2, a + sides + 1);
        }
    return m;
}

std::shared_ptr<Mesh> Mesh::ring(float innerRadius, float outerRadius, int segments) {
    auto m = std::make_shared<Mesh>();
    m->name = "Ring";
    segments = std::max(3, segments);
    for (int side = 0; side < 2; ++side) {
        vec3 n(0, side ? -1.0f : 1.0f, 0);
        auto base = static_cast<std::uint32_t>(m->positions.size());
        for (int s = 0; s <= segments; ++s) {
            float u = static_cast<float>(s) / segments, th = u * 2 * kPi;
            vec3 d(std::cos(th), 0, std::sin(th));
            m->positions.push_back(d * innerRadius);
            m->positions.push_back(d * outerRadius);
            m->normals.push_back(n);
            m->normals.push_back(n);
            m->uvs.push_back({u, 0});
            m->uvs.push_back({u, 1});
        }
        for (int s = 0; s < segments; ++s) {
            // Vertices come in inner, outer pairs: a and d are inner, b and c outer. The underside
            // reverses the order to face down.
            std::uint32_t a = base + 2 * s, b = a + 1, c = a + 3, d = a + 2;
            if (side)
                addQuad(*m, a, b, c, d);
            else
                addQuad(*m, a, d, c, b);
        }
    }
    return m;
}

std::shared_ptr<Mesh> Mesh::plane(float width, float depth, int subdivisions) {
    auto m = std::make_shared<Mesh>();
    m->name = "Plane";
    int n = std::max(1, subdivisions);
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            float u = static_cast<float>(x) / n, v = static_cast<float>(z) / n;
            m->positions.push_back({(u - 0.5f) * width, 0, (v - 0.5f) * depth});
            m->normals.push_back({0, 1, 0});
            m->uvs.push_back({u, v});
        }
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // Each row holds n + 1 vertices, so two subdivisions make 9 vertices and 4 squares.
            auto a = static_cast<std::uint32_t>(z * (n + 1) + x);
            addQuad(*m, a, a + n + 1, a + n + 2, a + 1);
        }
    return m;
}

std::shared_ptr<Mesh> Mesh::quad(float width, float height) {
    auto m = std::make_shared<Mesh>();
    m->name = "Quad";
    float w = width * 0.5f, h = height * 0.5f;
    m->positions = {{-w, -h, 0}, {w, -h, 0}, {w, h, 0}, {-w, h, 0}};
    m->normals.assign(4, vec3(0, 0, -1));
    m->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Going up before going right makes the front face -Z, matching the normals.
    addQuad(*m, 0, 3, 2, 1);
    return m;
}

}  // namespace fw
