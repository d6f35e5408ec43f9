#include "framework/core/math.h"

#include <cmath>

namespace fw {

quat angleAxis(float degrees, vec3 axis) {
    float len = glm::length(axis);
    if (len < 1e-12f) return identityQuat();
    return glm::angleAxis(glm::radians(degrees), axis / len);
}

quat eulerToQuat(vec3 d) {
    // Applied about Z, then X, then Y: q = qY * qX * qZ.
    return angleAxis(d.y, kUp) * angleAxis(d.x, kRight) * angleAxis(d.z, kForward);
}

static float wrap360(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    if (a >= 360.0f) a -= 360.0f;
    return a;
}

vec3 quatToEuler(quat q) {
    q = glm::normalize(q);
    // Rotation matrix of q = Ry * Rx * Rz; read the angles back from its elements.
    glm::mat3 m = glm::mat3_cast(q);
    // m[col][row]; element (row 1, col 2) = -sin(x)
    float sx = -m[2][1];
    sx = glm::clamp(sx, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: put all of the remaining turn into y.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    return {wrap360(glm::degrees(x)), wrap360(glm::degrees(y)), wrap360(glm::degrees(z))};
}

quat lookRotation(vec3 forward, vec3 up) {
    float len = glm::length(forward);
    if (len < 1e-9f) return identityQuat();
    vec3 f = forward / len;
    vec3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) {
        // Up parallel to forward: pick any perpendicular right.
        r = glm::cross(std::abs(f.y) < 0.99f ? kUp : kForward, f);
    }
    r = glm::normalize(r);
    vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}

quat fromToRotation(vec3 from, vec3 to) {
    float lf = glm::length(from), lt = glm::length(to);
    if (lf < 1e-9f || lt < 1e-9f) return identityQuat();
    return glm::rotation(from / lf, to / lt);
}

float angleBetween(quat a, quat b) {
    // atan2 of the relative rotation keeps precision for small angles, where acos does not.
    quat r = glm::inverse(glm::normalize(a)) * glm::normalize(b);
    float v = glm::length(vec3(r.x, r.y, r.z));
    return glm::degrees(2.0f * std::atan2(v, std::abs(r.w)));
}

}  // namespace fw
