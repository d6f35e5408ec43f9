#include "framework/ik/two_bone.h"

#include <algorithm>
#include <cmath>

namespace fw::ik {
namespace {

constexpr float kTiny = 1e-6f;

vec3 safeNormalize(vec3 v, vec3 fallback) {
    float len = glm::length(v);
    return len > kTiny ? v / len : fallback;
}

// Any unit vector perpendicular to `d`.
vec3 anyPerpendicular(vec3 d) {
    vec3 a = std::abs(d.y) < 0.9f ? vec3(0, 1, 0) : vec3(1, 0, 0);
    return glm::normalize(glm::cross(d, a));
}

}  // namespace

TwoBoneOutput solveTwoBone(const TwoBoneInput& in) {
    TwoBoneOutput out;
    float a = std::max(in.upperLength, kTiny);
    float b = std::max(in.lowerLength, kTiny);
    vec3 toTarget = in.target - in.root;
    float dist = glm::length(toTarget);
    vec3 dir = safeNormalize(toTarget, safeNormalize(in.fallbackDirection, vec3(0, -1, 0)));

    // Clamp the reach to what the chain can do; a small margin keeps the fold angle away from
    // the singular fully-straight and fully-folded cases.
    float maxReach = a + b;
    float minReach = std::abs(a - b);
    float reach = std::clamp(dist, minReach + 1e-5f * maxReach, maxReach * (1.0f - 1e-6f));
    out.reached = dist <= maxReach * (1.0f + 1e-4f) && dist >= minReach * (1.0f - 1e-4f);

    // Bend direction: the pole's offset from the reach line, else the fallback's, else any.
    auto perpendicularPart = [&](vec3 v) { return v - dir * glm::dot(v, dir); };
    vec3 bend = perpendicularPart(in.pole - in.root);
    if (glm::length(bend) < kTiny * maxReach) bend = perpendicularPart(in.fallbackBend);
    bend = safeNormalize(bend, anyPerpendicular(dir));

    float cosA = std::clamp((a * a + reach * reach - b * b) / (2 * a * reach), -1.0f, 1.0f);
    float sinA = std::sqrt(std::max(0.0f, 1 - cosA * cosA));
    out.mid = in.root + dir * (a * cosA) + bend * (a * sinA);
    out.end = in.root + dir * reach;
    return out;
}

quat aimRotation(quat currentRotation, vec3 currentDirection, vec3 desiredDirection) {
    float lc = glm::length(currentDirection), ld = glm::length(desiredDirection);
    if (lc < kTiny || ld < kTiny) return currentRotation;
    vec3 c = currentDirection / lc, d = desiredDirection / ld;
    float cosT = glm::dot(c, d);
    vec3 cross = glm::cross(c, d);
    float sinT = glm::length(cross);
    quat turn;
    if (sinT < 1e-7f && cosT > 0) return currentRotation;
    if (sinT < 1e-6f && cosT < 0) {
        turn = glm::angleAxis(glm::pi<float>(), anyPerpendicular(c));
    } else {
        // atan2 keeps small turns exact where acos of a dot near 1 would not.
        turn = glm::angleAxis(std::atan2(sinT, cosT), cross / sinT);
    }
    return glm::normalize(turn * currentRotation);
}

}  // namespace fw::ik
