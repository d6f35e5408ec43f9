/*
 * Generates character geometry on the CPU by appending one shape after another to a single mesh.
 * The shape methods work out a local frame and a formula for the point at a given row and column;
 * grid turns that into vertices, triangles, normals and bone weights, and hand is put together
 * from ellipsoids and limbs. The skin rule sees only a vertex's rest position, so its weights
 * depend on where the point lies, not on which shape it belongs to.
 */
#include "content/characters/mesh_builder.h"

#include <algorithm>
#include <cmath>

namespace vantrel::chars {
namespace {

constexpr float kPi = 3.14159265358979f;

// Expects a unit vector. Y is the helper axis unless the direction lies within about 26 degrees of
// it, where the cross product would shrink toward zero; X takes over there.
vec3 anyPerpendicular(vec3 d) {
    vec3 a = std::abs(d.y) < 0.9f ? vec3(0, 1, 0) : vec3(1, 0, 0);
    return glm::normalize(glm::cross(d, a));
}

float smooth(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

}  // namespace

// Weights for a bone already held add up, so one bone never takes two slots. A negative bone is
// ignored, which lets segmentBlend pass its optional bones without a test. Once eight different
// bones are held, a further one is dropped, whatever its weight.
void InfluenceSet::add(int bone, float weight) {
    if (weight <= 0 || bone < 0) return;
    for (int i = 0; i < n_; ++i)
        if (bones_[i] == bone) {
            weights_[i] += weight;
            return;
        }
    if (n_ < 8) {
        bones_[n_] = bone;
        weights_[n_] = weight;
        ++n_;
    }
}

// Divides by the sum of the kept weights, so they total 1: of 0.5, 0.3, 0.1, 0.06 and 0.04 the
// first four stay, their sum is 0.96, and the first becomes about 0.52. An empty set returns the
// default influence, bone 0 with full weight.
Influence InfluenceSet::finish() const {
    // The strongest four, strongest first.
    std::array<int, 4> order{};
    int k = 0;
    std::array<bool, 8> used{};
    for (; k < 4 && k < n_; ++k) {
        int best = -1;
        for (int i = 0; i < n_; ++i)
            if (!used[i] && (best < 0 || weights_[i] > weights_[best])) best = i;
        used[best] = true;
        order[k] = best;
    }
    Influence out;
    float sum = 0;
    for (int i = 0; i < k; ++i) sum += weights_[order[i]];
    if (sum <= 0) return out;
    for (int i = 0; i < k; ++i) {
        out.bone[i] = static_cast<std::uint16_t>(bones_[order[i]]);
        out.weight[i] = weights_[order[i]] / sum;
    }
    for (int i = k; i < 4; ++i) out.weight[i] = 0;
    return out;
}

// The last column repeats the place of column 0 as separate vertices, so 2 rings by 3 segments
// make 12 vertices. The order of steps matters: triangles add up their raw normals, then seams and
// poles are merged, and only then is everything normalised, because merging needs the unscaled
// sums.
void MeshBuilder::grid(int rings, int segments, const std::function<vec3(int, int)>& point, vec4 color,
                       const SkinRule& skin, bool flip) {
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    const int cols = segments + 1;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= segments; ++j) {
            vec3 p = point(i, j);
            mesh.positions.push_back(p);
            mesh.normals.push_back(vec3(0));
            mesh.colors.push_back(color);
            Influence inf = skin(p);
            mesh.boneIndices.push_back(inf.bone);
            mesh.boneWeights.push_back(inf.weight);
        }
    auto at = [&](int i, int j) { return base + static_cast<std::uint32_t>(i * cols + j); };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            std::uint32_t a = at(i, j), b = at(i, j + 1), c = at(i + 1, j + 1), d = at(i + 1, j);
            std::uint32_t tris[6] = {a, c, b, a, d, c};
            // The order a, b, c faces outward when columns turn from fwd toward right and rows
            // climb along up, as the shapes here do; without flip their faces would point inward.
            if (flip) tris[1] = b, tris[2] = c, tris[4] = c, tris[5] = d;
            for (int t = 0; t < 6; t += 3) {
                vec3 pa = mesh.positions[tris[t]], pb = mesh.positions[tris[t + 1]],
                     pc = mesh.positions[tris[t + 2]];
                // Kept at its raw length, twice the triangle's area, so larger faces weigh more in
                // the vertex normal.
                vec3 n = glm::cross(pb - pa, pc - pa);
                if (glm::dot(n, n) < 1e-20f) continue;  // collapsed at a pole
                for (int k = 0; k < 3; ++k) {
                    mesh.indices.push_back(tris[t + k]);
                    mesh.normals[tris[t + k]] += n;
                }
            }
        }
    // Seams and poles share one normal so the shading has no crease.
    for (int i = 0; i <= rings; ++i) {
        vec3 first = mesh.positions[at(i, 0)];
        bool collapsed = true;
        vec3 sum(0);
        for (int j = 0; j <= segments; ++j) {
            sum += mesh.normals[at(i, j)];
            if (glm::length(mesh.positions[at(i, j)] - first) > 1e-6f) collapsed = false;
        }
        if (collapsed) {
            for (int j = 0; j <= segments; ++j) mesh.normals[at(i, j)] = sum;
        } else {
            vec3 seam = mesh.normals[at(i, 0)] + mesh.normals[at(i, segments)];
            mesh.normals[at(i, 0)] = mesh.normals[at(i, segments)] = seam;
        }
    }
    for (std::uint32_t v = base; v < mesh.positions.size(); ++v) {
        float l = glm::length(mesh.normals[v]);
        // A vertex whose triangles were all skipped has a zero sum, so it gets straight up instead
        // of a division by zero.
        mesh.normals[v] = l > 1e-12f ? mesh.normals[v] / l : vec3(0, 1, 0);
    }
}

// `forward` need only be roughly right, since its part along the axis is removed; if nothing is
// left, an arbitrary perpendicular replaces it. Angle 0 lies on forward and a quarter turn on
// right, so the profile's x acts sideways and its y in depth.
void MeshBuilder::lathe(vec3 bottom, vec3 top, const Profile& profile, vec4 color, const SkinRule& skin,
                        int segments, int rings, vec3 forward) {
    vec3 axis = top - bottom;
    float len = glm::length(axis);
    vec3 up = len > 1e-6f ? axis / len : vec3(0, 1, 0);
    vec3 fwd = forward - up * glm::dot(forward, up);
    fwd = glm::length(fwd) > 1e-4f ? glm::normalize(fwd) : anyPerpendicular(up);
    vec3 right = glm::cross(up, fwd);
    std::vector<vec2> radii(rings + 1);
    for (int i = 0; i <= rings; ++i) radii[i] = profile(float(i) / rings);
    grid(
        rings, segments,
        [&](int i, int j) {
            float th = 2 * kPi * float(j) / segments;
            return bottom + up * (len * float(i) / rings) + right * (radii[i].x * std::sin(th)) +
                   fwd * (radii[i].y * std::cos(th));
        },
        color, skin, true);
}

void MeshBuilder::ellipsoid(vec3 center, vec3 radii, quat rotation, vec4 color, const SkinRule& skin,
                            int segments, int rings) {
    grid(
        rings, segments,
        [&](int i, int j) {
            float phi = kPi * float(i) / rings;  // 0 at the bottom
            float th = 2 * kPi * float(j) / segments;
            vec3 unit(std::sin(phi) * std::sin(th), -std::cos(phi), std::sin(phi) * std::cos(th));
            return center + rotation * (unit * radii);
        },
        color, skin, true);
}

void MeshBuilder::limb(vec3 a, vec3 b, float ra, float rb, vec4 color, const SkinRule& skin, int segments,
                       int rings) {
    // Hemispherical caps of each end's radius around a tapered middle.
    vec3 axis = b - a;
    float len = glm::length(axis);
    vec3 up = len > 1e-6f ? axis / len : vec3(0, 1, 0);
    // With rings 10 each cap gets 3 and total is 16: rows 0 to 3 form the a-cap, 4 to 12 the
    // taper, 13 to 16 the b-cap. A cap's inner row is at a quarter turn, where its radius equals
    // the taper's end radius, so the parts meet without a step.
    int capRings = std::max(2, rings / 3);
    int total = capRings * 2 + rings;
    vec3 fwd = anyPerpendicular(up);
    vec3 right = glm::cross(up, fwd);
    grid(
        total, segments,
        [&](int i, int j) {
            float th = 2 * kPi * float(j) / segments;
            float along, r;
            if (i <= capRings) {
                float phi = 0.5f * kPi * float(i) / capRings;  // 0: tip of the a-cap
                along = -ra * std::cos(phi);
                r = ra * std::sin(phi);
            } else if (i >= capRings + rings) {
                float phi = 0.5f * kPi * float(total - i) / capRings;
                along = len + rb * std::cos(phi);
                r = rb * std::sin(phi);
            } else {
                float t = float(i - capRings) / rings;
                along = len * t;
                r = ra + (rb - ra) * t;
            }
            return a + up * along + right * (r * std::sin(th)) + fwd * (r * std::cos(th));
        },
        color, skin, true);
}

// Row 0 lies wholly on the base centre and row 1 is the rim, so disc and side share the rim's
// normals and the edge is shaded round. The bend grows with t squared along mesh Z, which leaves
// the rim in place and moves the tip by bendTowardZ times the length.
void MeshBuilder::cone(vec3 base, vec3 tip, float radius, vec4 color, const SkinRule& skin, int segments,
                       float bendTowardZ) {
    vec3 axis = tip - base;
    float len = glm::length(axis);
    vec3 up = len > 1e-6f ? axis / len : vec3(0, 1, 0);
    vec3 fwd = anyPerpendicular(up);
    vec3 right = glm::cross(up, fwd);
    const int rings = 8;
    grid(
        rings + 1, segments,
        [&](int i, int j) {
            float th = 2 * kPi * float(j) / segments;
            if (i == 0) return base;  // closes the base
            float t = float(i - 1) / rings;
            float r = radius * (1 - t);
            vec3 bend(0, 0, bendTowardZ * t * t * len);
            return base + up * (len * t) + bend + right * (r * std::sin(th)) + fwd * (r * std::cos(th));
        },
        color, skin, true);
}

void MeshBuilder::torus(vec3 center, vec3 axis, float radius, float tube, vec4 color, const SkinRule& skin,
                        int segments, int sides) {
    vec3 up = glm::normalize(axis);
    vec3 fwd = anyPerpendicular(up);
    vec3 right = glm::cross(up, fwd);
    grid(
        sides, segments,
        [&](int i, int j) {
            float th = 2 * kPi * float(j) / segments;
            float ph = 2 * kPi * float(i) / sides;
            vec3 radial = right * std::sin(th) + fwd * std::cos(th);
            return center + radial * (radius + tube * std::cos(ph)) + up * (tube * std::sin(ph));
        },
        color, skin, true);
}

void MeshBuilder::hand(vec3 wrist, vec3 along, vec3 front, vec3 palmNormal, float size, int fingers,
                       vec4 color, const SkinRule& skin) {
    vec3 d = glm::normalize(along);
    // palmNormal must not run along the arm, because what is left after removing that part is
    // normalised. The sign of f then follows `front`, so the same code serves either hand.
    vec3 n = glm::normalize(palmNormal - d * glm::dot(palmNormal, d));
    vec3 f = glm::normalize(glm::cross(n, d));
    if (glm::dot(f, front) < 0) f = -f;
    // The palm: flat across the palm normal, wide toward the front.
    quat q = glm::quat_cast(glm::mat3(f, d, glm::cross(f, d)));  // x across, y along, z through the palm
    vec3 palm = wrist + d * (size * 0.85f);
    ellipsoid(palm, vec3(size * 0.78f, size * 0.9f, size * 0.42f), q, color, skin, 14, 10);
    // Fingers curl a little toward the palm side, so the hand reads as relaxed.
    if (fingers <= 0) {
        vec3 base = palm + d * (size * 0.55f);
        vec3 tip = base + d * (size * 0.75f) + n * (size * 0.18f);
        limb(base, tip, size * 0.62f, size * 0.5f, color, skin, 14, 6);
    } else {
        const float spread = size * 0.5f;
        for (int i = 0; i < fingers; ++i) {
            float u = fingers == 1 ? 0.0f : float(i) / float(fingers - 1) * 2 - 1;  // back to front
            vec3 base = palm + d * (size * 0.7f) + f * (u * spread);
            // With three fingers u is -1, 0 and 1, and the lengths come to 0.69, 0.95 and 0.85 of
            // size: the middle finger is longest and the front one outreaches the back one.
            float len = size * (0.95f - 0.18f * std::abs(u) + 0.08f * u);
            vec3 mid = base + (d + f * (0.18f * u)) * (len * 0.55f);
            vec3 tip = mid + (d + n * 0.55f) * (len * 0.45f);
            float r = size * 0.26f;
            limb(base, mid, r, r * 0.92f, color, skin, 8, 3);
            limb(mid, tip, r * 0.92f, r * 0.85f, color, skin, 8, 3);
        }
    }
    // The thumb leaves the palm near the wrist and points forward and down the arm.
    vec3 tBase = wrist + d * (size * 0.55f) + f * (size * 0.55f) + n * (size * 0.12f);
    vec3 tMid = tBase + glm::normalize(f * 0.9f + d * 0.6f) * (size * 0.5f);
    vec3 tTip = tMid + glm::normalize(f * 0.3f + d * 0.8f + n * 0.35f) * (size * 0.42f);
    limb(tBase, tMid, size * 0.3f, size * 0.27f, color, skin, 8, 3);
    limb(tMid, tTip, size * 0.27f, size * 0.24f, color, skin, 8, 3);
}

SkinRule rigid(int bone) {
    Influence inf;
    inf.bone[0] = static_cast<std::uint16_t>(bone);
    return [inf](vec3) { return inf; };
}

// A neighbour's share stops at one half, an even split with boneA. With blendStart 0.8 the ramp
// runs from t = 0.8 to 1.1, so boneB has about 0.37 at b itself and 0.5 only past the end.
// blendStart must not be 1, nor blendEnd 0 when boneBefore is used, or smooth divides by zero.
SkinRule segmentBlend(vec3 a, vec3 b, int boneA, int boneB, float blendStart, int boneBefore,
                      float blendEnd) {
    return [=](vec3 p) {
        vec3 ab = b - a;
        // A segment of zero length gives t = 0 here instead of dividing by zero.
        float t = glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-9f);
        InfluenceSet s;
        float toB = boneB >= 0 ? 0.5f * smooth(blendStart, 1.0f + (1.0f - blendStart) * 0.5f, t) : 0.0f;
        float toBefore = boneBefore >= 0 ? 0.5f * (1 - smooth(-blendEnd * 0.5f, blendEnd, t)) : 0.0f;
        s.add(boneA, 1 - toB - toBefore);
        s.add(boneB, toB);
        s.add(boneBefore, toBefore);
        return s.finish();
    };
}

}  // namespace vantrel::chars
