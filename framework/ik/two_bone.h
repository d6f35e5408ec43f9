#pragma once
// Two-bone limb IK with a pole (arms: shoulder-elbow-wrist, legs: hip-knee-ankle).
//
// Inputs: the root joint, the two bone lengths, a target for the end joint and a pole point
// that the middle joint bends toward; a fallback bend direction for when the pole lies on the
// line from the root to the target.
// Output: new world positions of the middle and end joints. The chain keeps its lengths; a
// target beyond reach gives a straight limb pointing at it, a target closer than the chain can
// fold gives the tightest fold, and a target at the root keeps the last reach direction given
// by `fallbackDirection`. No input makes the result NaN or flip across the pole plane.
#include "framework/core/math.h"

namespace fw::ik {

struct TwoBoneInput {
    vec3 root{0};
    float upperLength = 1;
    float lowerLength = 1;
    vec3 target{0};
    vec3 pole{0};                      // a point the middle joint bends toward
    vec3 fallbackBend{0, 0, -1};       // bend direction when the pole gives none
    vec3 fallbackDirection{0, -1, 0};  // reach direction when the target is at the root
};

struct TwoBoneOutput {
    vec3 mid{0};
    vec3 end{0};
    bool reached = false;  // the end joint is at the target
};

TwoBoneOutput solveTwoBone(const TwoBoneInput& in);

// The world rotation that turns `currentRotation` so that its bone, now pointing along
// `currentDirection`, points along `desiredDirection` (smallest turn).
quat aimRotation(quat currentRotation, vec3 currentDirection, vec3 desiredDirection);

}  // namespace fw::ik
