/*
 * Finds where rays enter spheres, capsules, boxes and rounded boxes, and measures signed distances
 * from points to the first three. The composite shapes reuse the simple tests, passing the nearest
 * hit so far as the new maximum distance. Ray directions and rotations must have unit length: the
 * quadratics leave out the direction's squared length, and a conjugate serves as the inverse
 * rotation. An origin inside a shape gives no hit, and `hit` is written only when one is found.
 */
#include "framework/physics/geometry.h"

#include <cmath>
#include <limits>

namespace fw::geom {
namespace {

constexpr float kParallel = 1e-12f;

// Any unit vector perpendicular to `v` (v unit length or zero).
vec3 perpendicular(vec3 v) {
    // Changing the helper axis when v lies close to x keeps the cross product well away from zero.
    vec3 other = std::abs(v.x) < 0.9f ? kRight : kUp;
    vec3 p = glm::cross(v, other);
    float len = glm::length(p);
    return len > 0 ? p / len : kUp;
}

vec3 closestOnSegment(vec3 p, vec3 a, vec3 b) {
    vec3 ab = b - a;
    float len2 = glm::dot(ab, ab);
    // A segment of no length would divide zero by zero; returning `a` makes such a capsule behave
    // as a sphere.
    if (len2 <= 0) return a;
    float s = glm::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
    return a + ab * s;
}

}  // namespace

bool raySphere(vec3 origin, vec3 dir, vec3 center, float radius, float maxDistance, SurfaceHit& hit) {
    vec3 oc = origin - center;
    float c = glm::dot(oc, oc) - radius * radius;
    if (c <= 0) return false;  // starts inside or on the surface
    float b = glm::dot(oc, dir);
    if (b >= 0) return false;  // outside and heading away
    // With a unit direction the quadratic is t² + 2bt + c. A centre 5 ahead with radius 1 gives b
    // = -5, c = 24 and disc = 1, so the ray enters at 5 - 1 = 4.
    float disc = b * b - c;
    if (disc < 0) return false;
    float t = -b - std::sqrt(disc);
    // The root is positive here except for rounding.
    if (t < 0) t = 0;
    if (t > maxDistance) return false;
    hit.distance = t;
    vec3 n = origin + dir * t - center;
    float len = glm::length(n);
    hit.normal = len > 0 ? n / len : -dir;
    return true;
}

bool rayCapsule(vec3 origin, vec3 dir, vec3 a, vec3 b, float radius, float maxDistance, SurfaceHit& hit) {
    vec3 toOrigin = origin - closestOnSegment(origin, a, b);
    // Tested against the whole capsule: an origin in the cylinder part but outside both end
    // spheres would otherwise report a hit on a sphere surface buried in the capsule.
    if (glm::dot(toOrigin, toOrigin) <= radius * radius) return false;

    // The capsule is its side cylinder and the two end spheres; the first entry into the union
    // is the nearest of their entries (a flat cylinder end lies inside an end sphere).
    bool found = false;
    float best = maxDistance;
    SurfaceHit h;
    if (raySphere(origin, dir, a, radius, best, h)) {
        hit = h;
        best = h.distance;
        found = true;
    }
    if (raySphere(origin, dir, b, radius, best, h)) {
        hit = h;
        best = h.distance;
        found = true;
    }
    vec3 ba = b - a;
    float baba = glm::dot(ba, ba);
    // Equal end points leave only the spheres, which are already tested.
    if (baba > 0) {
        vec3 oa = origin - a;
        float bard = glm::dot(ba, dir);
        float baoa = glm::dot(ba, oa);
        float qa = baba - bard * bard;  // |ba|^2 |dir x ba|^2 / |ba|^2, zero when parallel
        // Relative to baba, so the limit applies to the squared sine of the angle, whatever the
        // capsule's length.
        if (qa > kParallel * baba) {
            // All coefficients are multiplied by |ba|², which avoids dividing by it, and qb is
            // half the linear term, so the discriminant needs no factor 4.
            float qb = baba * glm::dot(oa, dir) - baoa * bard;
            float qc = baba * glm::dot(oa, oa) - baoa * baoa - radius * radius * baba;
            float disc = qb * qb - qa * qc;
            if (disc >= 0) {
                float t = (-qb - std::sqrt(disc)) / qa;
                float y = baoa + t * bard;  // position along the axis, times |ba|
                // Only entries between the two end planes count; beyond them the surface belongs
                // to the end spheres.
                if (t >= 0 && t <= best && y >= 0 && y <= baba) {
                    vec3 p = origin + dir * t;
                    vec3 n = p - (a + ba * (y / baba));
                    float len = glm::length(n);
                    hit.distance = t;
                    hit.normal = len > 0 ? n / len : -dir;
                    found = true;
                }
            }
        }
    }
    return found;
}

bool rayBox(vec3 origin, vec3 dir, vec3 center, quat rotation, vec3 half, float maxDistance,
            SurfaceHit& hit) {
    quat inv = glm::conjugate(rotation);
    vec3 o = inv * (origin - center);
    vec3 d = inv * dir;
    float tNear = -std::numeric_limits<float>::infinity();
    float tFar = std::numeric_limits<float>::infinity();
    int axis = -1;
    float sign = 0;
    bool inside = true;
    // Each axis bounds a slab, and the ray is in the box where all three intervals overlap: from
    // the latest entry to the earliest exit.
    for (int i = 0; i < 3; ++i) {
        if (std::abs(o[i]) >= half[i]) inside = false;
        if (std::abs(d[i]) < kParallel) {
            // A ray parallel to the slab misses if it runs outside; otherwise this axis sets no
            // limit, and the division by nearly zero is avoided.
            if (std::abs(o[i]) > half[i]) return false;
            continue;
        }
        // With half 1, origin -3 and direction 1 the ray enters at 2 and leaves at 4. From 3 with
        // direction -1 the values come out as 4 and 2, so they are swapped and the normal points
        // to +.
        float t1 = (-half[i] - o[i]) / d[i];
        float t2 = (half[i] - o[i]) / d[i];
        float enterSign = -1;  // entering through the -half face
        if (t1 > t2) {
            std::swap(t1, t2);
            enterSign = 1;
        }
        // Strictly greater, so a ray meeting an edge takes the normal of the lower axis.
        if (t1 > tNear) {
            tNear = t1;
            axis = i;
            sign = enterSign;
        }
        tFar = std::min(tFar, t2);
        if (tNear > tFar) return false;
    }
    // The axis stays -1 when no component of the direction was large enough to use.
    if (inside || axis < 0) return false;
    if (tNear < 0) {
        // Behind the origin, or the origin lies on the surface: no entry ahead.
        return false;
    }
    if (tNear > maxDistance || tFar < 0) return false;
    vec3 n(0);
    n[axis] = sign;
    hit.distance = tNear;
    hit.normal = rotation * n;
    return true;
}

bool rayRoundedBox(vec3 origin, vec3 dir, vec3 center, quat rotation, vec3 half, float radius,
                   float maxDistance, SurfaceHit& hit) {
    if (radius <= 0) return rayBox(origin, dir, center, rotation, half, maxDistance, hit);
    vec3 outward;
    // Must precede the pieces: an origin inside one of them could still enter another, a surface
    // buried in the shape.
    if (signedDistanceBox(origin, center, rotation, half, outward) <= radius) return false;
    SurfaceHit h;
    // A cheap rejection by the enclosing box; its hit is discarded because its corners stick out
    // past the rounded ones.
    if (!rayBox(origin, dir, center, rotation, half + vec3(radius), maxDistance, h)) return false;

    // The grown box is the union of the box stretched along each axis and a capsule on each edge.
    bool found = false;
    float best = maxDistance;
    for (int i = 0; i < 3; ++i) {
        vec3 stretched = half;
        stretched[i] += radius;
        if (rayBox(origin, dir, center, rotation, stretched, best, h)) {
            hit = h;
            best = h.distance;
            found = true;
        }
    }
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3, k = (i + 2) % 3;
        // The two bits of s choose the signs on the other two axes, giving four edges per axis and
        // twelve in all: s = 2 is the edge at -half[j], +half[k].
        for (int s = 0; s < 4; ++s) {
            vec3 a(0), b(0);
            a[i] = -half[i];
            b[i] = half[i];
            a[j] = b[j] = (s & 1) ? half[j] : -half[j];
            a[k] = b[k] = (s & 2) ? half[k] : -half[k];
            if (rayCapsule(origin, dir, center + rotation * a, center + rotation * b, radius, best, h)) {
                hit = h;
                best = h.distance;
                found = true;
            }
        }
    }
    return found;
}

float signedDistanceSphere(vec3 p, vec3 center, float radius, vec3& outward) {
    vec3 v = p - center;
    float len = glm::length(v);
    outward = len > 0 ? v / len : kUp;
    return len - radius;
}

float signedDistanceCapsule(vec3 p, vec3 a, vec3 b, float radius, vec3& outward) {
    vec3 v = p - closestOnSegment(p, a, b);
    float len = glm::length(v);
    if (len > 0) {
        outward = v / len;
    } else {
        vec3 ab = b - a;
        float abLen = glm::length(ab);
        // On the segment itself the nearest surface lies sideways, so any perpendicular serves.
        outward = abLen > 0 ? perpendicular(ab / abLen) : kUp;
    }
    return len - radius;
}

float signedDistanceBox(vec3 p, vec3 center, quat rotation, vec3 half, vec3& outward) {
    vec3 l = glm::conjugate(rotation) * (p - center);
    // Each component is the distance past the faces of that axis, negative between them. For half
    // 1 and the local point (4, 5, 0) the outside part is (3, 4, 0), so the distance is 5 and the
    // direction (0.6, 0.8, 0).
    vec3 q = glm::abs(l) - half;
    vec3 outside = glm::max(q, vec3(0));
    float outsideLen = glm::length(outside);
    vec3 n(0);
    if (outsideLen > 0) {
        for (int i = 0; i < 3; ++i) n[i] = l[i] < 0 ? -outside[i] : outside[i];
        n /= outsideLen;
        outward = rotation * n;
        return outsideLen;
    }
    // Inside: out through the nearest face.
    int axis = 0;
    // All components are zero or negative here, and the largest belongs to the nearest face: for
    // half 1, a point at x = 0.9 on the axis gives -0.1.
    for (int i = 1; i < 3; ++i)
        if (q[i] > q[axis]) axis = i;
    n[axis] = l[axis] < 0 ? -1.0f : 1.0f;
    outward = rotation * n;
    return q[axis];
}

}  // namespace fw::geom
