#include "framework/ik/character_ik.h"

#include <algorithm>
#include <cmath>

#include "framework/core/engine.h"
#include "framework/ik/two_bone.h"

namespace fw {
namespace {

vec3 perpendicularPart(vec3 v, vec3 axis) { return v - axis * glm::dot(v, axis); }

// Keeps a local rotation within `maxDegrees` of its rest rotation.
quat limitTurn(quat rest, quat q, float maxDegrees) {
    float angle = angleBetween(rest, q);
    if (angle <= maxDegrees || angle < 1e-4f) return q;
    return glm::normalize(glm::slerp(rest, q, maxDegrees / angle));
}

}  // namespace

bool BipedRig::complete() const {
    for (Object* o : {pelvis, spine, chest, neck, head, hipsController, headController})
        if (!o) return false;
    for (int s = 0; s < 2; ++s)
        for (Object* o : {clavicle[s], upperArm[s], forearm[s], hand[s], thigh[s], shin[s], foot[s], handController[s],
                          footController[s], shoulderController[s], thighController[s]})
            if (!o) return false;
    return true;
}

std::array<CharacterIK::Limb, 4> CharacterIK::limbs() const {
    std::array<Limb, 4> out{};
    for (int s = 0; s < 2; ++s) {
        out[s] = {rig.upperArm[s], rig.forearm[s], rig.hand[s], rig.handController[s], rig.shoulderController[s],
                  rig.chest};
        out[2 + s] = {rig.thigh[s], rig.shin[s], rig.foot[s], rig.footController[s], rig.thighController[s],
                      rig.pelvis};
    }
    return out;
}

void CharacterIK::captureRest() {
    rest_ = {};
    if (!rig.complete()) return;
    for (Object* o : {rig.spine, rig.chest, rig.neck}) rest_.localRotations.push_back({o, o->transform().localRotation()});
    for (int s = 0; s < 2; ++s)
        for (Object* o : {rig.clavicle[s], rig.upperArm[s], rig.forearm[s], rig.thigh[s], rig.shin[s]})
            rest_.localRotations.push_back({o, o->transform().localRotation()});

    Transform& hips = rig.hipsController->transform();
    rest_.pelvisOffset = rig.pelvis->transform().position() - hips.position();
    rest_.hipsOffset = glm::inverse(hips.rotation()) * rig.pelvis->transform().rotation();
    rest_.headOffset = glm::inverse(rig.headController->transform().rotation()) * rig.head->transform().rotation();
    quat chestInv = glm::inverse(rig.chest->transform().rotation());
    for (int s = 0; s < 2; ++s)
        rest_.clavicleAim[s] =
            chestInv * (rig.upperArm[s]->transform().position() - rig.shoulderController[s]->transform().position());

    quat character = transform().rotation();
    auto ls = limbs();
    for (int i = 0; i < 4; ++i) {
        const Limb& l = ls[i];
        vec3 root = l.upper->transform().position();
        vec3 mid = l.lower->transform().position();
        vec3 end = l.end->transform().position();
        float reach = glm::length(mid - root) + glm::length(end - mid);
        vec3 dir = glm::length(end - root) > 1e-6f ? glm::normalize(end - root) : vec3(0, -1, 0);
        vec3 bend = perpendicularPart(mid - root, dir);
        if (glm::length(bend) < 1e-4f * reach) bend = perpendicularPart(character * (i < 2 ? elbowBend : kneeBend), dir);
        bend = glm::length(bend) > 1e-6f ? glm::normalize(bend) : vec3(0, 0, 1);
        quat frameInv = glm::inverse(l.frame->transform().rotation());
        vec3 pole = mid + bend * reach;
        rest_.limbs[i].poleOffset = frameInv * (pole - l.poleController->transform().position());
        rest_.limbs[i].bendLocal = frameInv * bend;
        rest_.limbs[i].endOffset = glm::inverse(l.target->transform().rotation()) * l.end->transform().rotation();
    }
    rest_.valid = true;
    hipsKnown_ = headKnown_ = false;
}

void CharacterIK::awake() {
    if (!rest_.valid) captureRest();
}

void CharacterIK::onEnable() { IKSystem::of(engine()).add(this); }

void CharacterIK::onDisable() {
    if (auto* sys = engine().service<IKSystem>()) sys->remove(this);
}

void CharacterIK::syncHandle(Object* controller, Object* bone, quat offset, quat& last, bool& known) {
    Transform& c = controller->transform();
    Transform& b = bone->transform();
    // A controller turned since the last solve carries its turn to the bone.
    if (known && angleBetween(c.localRotation(), last) > 1e-3f) b.setRotation(glm::normalize(c.rotation() * offset));
    c.setRotation(glm::normalize(b.rotation() * glm::inverse(offset)));
    last = c.localRotation();
    known = true;
}

void CharacterIK::solveSpine() {
    // FABRIK on the joint positions from the spine joint to the head, then each bone is aimed at
    // its solved child joint; starting from rest each frame keeps the curve's shape.
    Object* chain[] = {rig.spine, rig.chest, rig.neck, rig.head};
    vec3 p[4];
    float len[3];
    float total = 0;
    for (int i = 0; i < 4; ++i) p[i] = chain[i]->transform().position();
    for (int i = 0; i < 3; ++i) total += len[i] = glm::length(p[i + 1] - p[i]);
    const vec3 base = p[0];
    vec3 target = rig.headController->transform().position();
    if (glm::length(target - base) >= total) {
        vec3 d = glm::normalize(target - base);
        for (int i = 0; i < 3; ++i) p[i + 1] = p[i] + d * len[i];
    } else {
        for (int it = 0; it < spineIterations && glm::length(p[3] - target) > 1e-5f; ++it) {
            p[3] = target;
            for (int i = 2; i >= 0; --i) {
                vec3 d = p[i] - p[i + 1];
                float l = glm::length(d);
                p[i] = p[i + 1] + (l > 1e-7f ? d / l : vec3(0, -1, 0)) * len[i];
            }
            p[0] = base;
            for (int i = 0; i < 3; ++i) {
                vec3 d = p[i + 1] - p[i];
                float l = glm::length(d);
                p[i + 1] = p[i] + (l > 1e-7f ? d / l : vec3(0, 1, 0)) * len[i];
            }
        }
    }
    for (int i = 0; i < 3; ++i) {
        Transform& t = chain[i]->transform();
        vec3 at = t.position();
        t.setRotation(ik::aimRotation(t.rotation(), chain[i + 1]->transform().position() - at, p[i + 1] - at));
        quat restLocal = rest_.localRotations[i].second;  // spine, chest, neck come first
        t.setLocalRotation(limitTurn(restLocal, t.localRotation(), spineMaxDegrees));
    }
}

void CharacterIK::solveLimb(const Limb& l, const LimbRest& r, vec3 fallbackReach) {
    Transform& upper = l.upper->transform();
    Transform& lower = l.lower->transform();
    Transform& end = l.end->transform();
    quat frame = l.frame->transform().rotation();

    ik::TwoBoneInput in;
    in.root = upper.position();
    in.upperLength = glm::length(lower.position() - in.root);
    in.lowerLength = glm::length(end.position() - lower.position());
    in.target = l.target->transform().position();
    in.pole = l.poleController->transform().position() + frame * r.poleOffset;
    in.fallbackBend = frame * r.bendLocal;
    in.fallbackDirection = fallbackReach;
    ik::TwoBoneOutput out = ik::solveTwoBone(in);

    upper.setRotation(ik::aimRotation(upper.rotation(), lower.position() - in.root, out.mid - in.root));
    lower.setRotation(ik::aimRotation(lower.rotation(), end.position() - lower.position(), out.end - out.mid));
    end.setRotation(glm::normalize(l.target->transform().rotation() * r.endOffset));
}

void CharacterIK::solve() {
    if (!rest_.valid || !rig.complete()) return;
    for (auto& [o, q] : rest_.localRotations) o->transform().setLocalRotation(q);

    syncHandle(rig.hipsController, rig.pelvis, rest_.hipsOffset, lastHips_, hipsKnown_);
    rig.pelvis->transform().setPosition(rig.hipsController->transform().position() + rest_.pelvisOffset);

    solveSpine();
    syncHandle(rig.headController, rig.head, rest_.headOffset, lastHead_, headKnown_);

    // Clavicles turn so that the upper-arm joints come toward the shoulder controllers.
    quat chest = rig.chest->transform().rotation();
    for (int s = 0; s < 2; ++s) {
        Transform& c = rig.clavicle[s]->transform();
        quat restLocal = c.localRotation();
        vec3 p = c.position();
        vec3 want = rig.shoulderController[s]->transform().position() + chest * rest_.clavicleAim[s];
        c.setRotation(ik::aimRotation(c.rotation(), rig.upperArm[s]->transform().position() - p, want - p));
        c.setLocalRotation(limitTurn(restLocal, c.localRotation(), 35));
    }

    auto ls = limbs();
    for (int i = 0; i < 4; ++i) {
        const Limb& l = ls[i];
        vec3 reach = l.end->transform().position() - l.upper->transform().position();
        solveLimb(l, rest_.limbs[i], reach);
    }
}

IKSystem::IKSystem(Engine& engine) : engine_(engine) {
    hook_ = engine_.addHook(Phase::Pose, [this] { solveAll(); });
}

IKSystem::~IKSystem() { engine_.removeHook(hook_); }

IKSystem& IKSystem::of(Engine& engine) {
    if (auto* s = engine.service<IKSystem>()) return *s;
    return engine.provide(std::make_unique<IKSystem>(engine));
}

void IKSystem::add(CharacterIK* solver) {
    if (std::find(solvers_.begin(), solvers_.end(), solver) == solvers_.end()) solvers_.push_back(solver);
}

void IKSystem::remove(CharacterIK* solver) { std::erase(solvers_, solver); }

void IKSystem::solveAll() {
    auto run = solvers_;  // a solve never adds or removes solvers, but stay safe
    for (CharacterIK* s : run)
        if (s->isActiveAndEnabled()) s->solve();
}

}  // namespace fw
