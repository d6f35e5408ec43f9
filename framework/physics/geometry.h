#pragma once
// Exact ray and swept-sphere tests against the collider shapes, in world space.
//
// Inputs: a ray origin and a unit direction, a shape, the longest distance to look.
// Output: the distance to the first surface the ray enters and the outward surface normal there.
// Contract: a ray that starts inside (or on) a shape does not hit it, so a camera inside a large
// collider still picks what is in front of it. A sphere swept along a ray is a ray against the
// shape grown by the sphere's radius (roundedBox is a box grown that way).
#include "framework/core/math.h"

namespace fw::geom {

struct SurfaceHit {
    float distance = 0;
    vec3 normal{0};
};

bool raySphere(vec3 origin, vec3 dir, vec3 center, float radius, float maxDistance, SurfaceHit& hit);
// Capsule: every point within `radius` of the segment a-b.
bool rayCapsule(vec3 origin, vec3 dir, vec3 a, vec3 b, float radius, float maxDistance, SurfaceHit& hit);
// Oriented box: `rotation` turns the box's local axes into world axes; `half` is half its size.
bool rayBox(vec3 origin, vec3 dir, vec3 center, quat rotation, vec3 half, float maxDistance, SurfaceHit& hit);
// The box grown by `radius` in every direction (rounded edges and corners).
bool rayRoundedBox(vec3 origin, vec3 dir, vec3 center, quat rotation, vec3 half, float radius,
                   float maxDistance, SurfaceHit& hit);

// Closest point on the shape's surface or inside it; `outward` is the unit direction that leads
// out of the shape from `p` (for a point inside: toward the nearest face).
// Returns the signed distance: positive outside, negative inside.
float signedDistanceSphere(vec3 p, vec3 center, float radius, vec3& outward);
float signedDistanceCapsule(vec3 p, vec3 a, vec3 b, float radius, vec3& outward);
float signedDistanceBox(vec3 p, vec3 center, quat rotation, vec3 half, vec3& outward);

}  // namespace fw::geom
