/*
 * Resolves one requested move as a short series of sphere casts, each starting where the last one
 * stopped and following what is left of the displacement. The position is worked out in a local
 * variable and written to the transform once, at the end, so the casts of one move do not see it
 * half done.
 */
#include "framework/physics/kinematic_body.h"

#include <cmath>

#include "framework/core/log.h"
#include "framework/scene/engine.h"

namespace fw {
namespace {
constexpr float kSkin = 1e-3f;   // gap kept to a surface, so the next move does not start inside
constexpr int kMaxContacts = 4;  // slides per move
}  // namespace

void KinematicBody::moveTo(vec3 target) {
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) {
        logWarning("KinematicBody.moveTo: target is not a finite position");
        return;
    }
    Transform& t = transform();
    if (!isActiveAndEnabled()) {
        t.setPosition(target);
        return;
    }
    Physics& physics = installPhysics(engine());
    vec3 pos = t.position();
    vec3 remaining = target - pos;
    vec3 firstNormal(0);
    for (int contact = 0; contact < kMaxContacts; ++contact) {
        float len = glm::length(remaining);
        if (len < 1e-6f) break;
        vec3 dir = remaining / len;
        auto hit = physics.sphereCast(Ray{pos, dir}, radius, len + kSkin, collisionMask, &object());
        if (!hit) {
            pos += remaining;
            break;
        }
        // A hit at 0.5 on a step of length 2 travels 0.499 and leaves 1.501 to slide. The lower
        // clamp keeps a hit nearer than the skin from pushing the body backwards.
        float travel = glm::clamp(hit->distance - kSkin, 0.0f, len);
        pos += dir * travel;
        remaining = dir * (len - travel);
        vec3 n = hit->normal;
        remaining -= n * glm::dot(remaining, n);
        if (contact == 0) {
            firstNormal = n;
        } else if (glm::dot(remaining, firstNormal) < 0) {
            // Sliding off one surface into the other: follow the crease between them.
            vec3 crease = glm::cross(firstNormal, n);
            float cl = glm::length(crease);
            // Projects the rest onto the unit crease. Nearly parallel normals give no usable
            // crease, so the move ends there.
            remaining = cl > 1e-6f ? crease / cl * glm::dot(remaining, crease / cl) : vec3(0);
        }
    }
    t.setPosition(pos);
}

}  // namespace fw
