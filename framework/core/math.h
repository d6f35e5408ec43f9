#pragma once
// Math conventions of the whole project: left-handed space, +X right, +Y up, +Z forward.
// Rotations are unit quaternions; Euler angles are degrees applied about Z, then X, then Y.
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace fw {

using vec2 = glm::vec2;
using vec3 = glm::vec3;
using vec4 = glm::vec4;
using quat = glm::quat;  // glm::quat(w, x, y, z)
using mat4 = glm::mat4;

inline constexpr vec3 kRight{1, 0, 0};
inline constexpr vec3 kUp{0, 1, 0};
inline constexpr vec3 kForward{0, 0, 1};

struct Ray {
    vec3 origin{0};
    vec3 direction{0, 0, 1};  // unit length
    vec3 at(float distance) const { return origin + direction * distance; }
};

inline quat identityQuat() {
    return quat(1, 0, 0, 0);
}

// Rotation from Euler angles in degrees: about Z first, then X, then Y.
quat eulerToQuat(vec3 degrees);
// Euler angles in degrees (each in [0, 360)) of a rotation, inverse of eulerToQuat.
vec3 quatToEuler(quat q);
// Rotation whose forward (+Z) is `forward` and whose up is as close to `up` as possible.
// A zero forward gives the identity.
quat lookRotation(vec3 forward, vec3 up = kUp);
// Rotation by `degrees` about `axis` (the axis need not be unit length).
quat angleAxis(float degrees, vec3 axis);
// Rotation that turns direction `from` onto direction `to`.
quat fromToRotation(vec3 from, vec3 to);
// Angle in degrees between two rotations.
float angleBetween(quat a, quat b);

// Height of a perspective view `distance` in front of the camera, for a vertical field of view
// in degrees.
inline float frustumHeightAt(float fovDegrees, float distance) {
    return 2.0f * distance * std::tan(glm::radians(fovDegrees) * 0.5f);
}

}  // namespace fw
