/*
 * Poses a biped skeleton from its controllers, working on a flat array of bone copies and writing
 * the changed local values back at the end. captureRest() has to succeed first: it builds that
 * array and measures the bone-to-controller offsets that each solve reapplies. A solve loads the
 * bones, places the pelvis, bends the spine toward the head controller, then turns the clavicles
 * and finally the limbs. The order matters because each stage reads world poses moved by the
 * stages before it. IKSystem keeps raw pointers to the enabled solvers and runs them from a
 * Pose-phase hook.
 */
#include "framework/ik/character_ik.h"

#include <algorithm>
#include <cmath>

#include "framework/ik/two_bone.h"
#include "framework/scene/engine.h"

namespace fw {
namespace {

// Removes the component of `v` along `axis`; `axis` must be unit length for the result to be
// perpendicular.
vec3 perpendicularPart(vec3 v, vec3 axis) {
    return v - axis * glm::dot(v, axis);
}

// Keeps a local rotation within `maxDegrees` of its rest rotation.
quat limitTurn(quat rest, quat q, float maxDegrees) {
    float angle = angleBetween(rest, q);
    // The tiny-angle test also keeps the division below away from zero when `maxDegrees` is 0 or
    // less.
    if (angle <= maxDegrees || angle < 1e-4f) return q;
    return glm::normalize(glm::slerp(rest, q, maxDegrees / angle));
}

}  // namespace

// The solver dereferences rig pointers without further checks, so one null entry has to disqualify
// the whole rig.
bool BipedRig::complete() const {
    for (Object* o : {pelvis, spine, chest, neck, head, hipsController, headController})
        if (!o) return false;
    for (int s = 0; s < 2; ++s)
        for (Object* o : {clavicle[s], upperArm[s], forearm[s], hand[s], thigh[s], shin[s], foot[s],
                          handController[s], footController[s], shoulderController[s], thighController[s]})
            if (!o) return false;
    return true;
}

// The order is shared with rest_.limbs: indices 0 and 1 are arms, 2 and 3 legs. captureRest()
// relies on it when it picks elbowBend for i < 2.
std::array<CharacterIK::Limb, 4> CharacterIK::limbs() const {
    std::array<Limb, 4> out{};
    for (int s = 0; s < 2; ++s) {
        out[s] = {rig.upperArm[s],           rig.forearm[s], rig.hand[s], rig.handController[s],
                  rig.shoulderController[s], rig.chest};
        out[2 + s] = {rig.thigh[s],           rig.shin[s], rig.foot[s], rig.footController[s],
                      rig.thighController[s], rig.pelvis};
    }
    return out;
}

// Linear search by pointer. Callers index nodes_ with the result directly, so they must pass only
// bones captured from the rig.
int CharacterIK::node(const Object* o) const {
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].object == o) return int(i);
    return -1;
}

void CharacterIK::captureRest() {
    rest_ = {};
    nodes_.clear();
    resetNodes_.clear();
    // An incomplete rig leaves rest_.valid false and nodes_ empty, which makes solve() return at
    // once.
    if (!rig.complete()) return;
    // Parents before children.
    std::vector<Object*> order{rig.pelvis, rig.spine, rig.chest, rig.neck, rig.head};
    for (int s = 0; s < 2; ++s)
        for (Object* o : {rig.clavicle[s], rig.upperArm[s], rig.forearm[s], rig.hand[s]}) order.push_back(o);
    for (int s = 0; s < 2; ++s)
        for (Object* o : {rig.thigh[s], rig.shin[s], rig.foot[s]}) order.push_back(o);
    for (Object* o : order) {
        Node n;
        n.object = o;
        Transform* p = o->transform().parent();
        // Only nodes already stored are searched, so a parent's index is always lower than its
        // child's. forward() depends on this to finish in one ascending pass.
        for (size_t i = 0; i < nodes_.size(); ++i)
            if (p && &nodes_[i].object->transform() == p) n.parent = int(i);
        nodes_.push_back(n);
    }
    // Each node's descendants follow it in `order`, so a subtree is an index range.
    for (size_t i = 0; i < nodes_.size(); ++i) {
        size_t end = i;
        for (size_t j = i + 1; j < nodes_.size(); ++j) {
            int a = nodes_[j].parent;
            while (a >= 0 && a != int(i)) a = nodes_[a].parent;
            if (a != int(i)) break;
            end = j;
        }
        nodes_[i].subtreeEnd = int(end);
    }
    // Pelvis, head, hands and feet are left out: the first two keep their keyed rotations, and the
    // others are set from their controllers. Spine, chest and neck must stay entries 0 to 2,
    // because solveSpine() indexes them that way.
    for (Object* o : {rig.spine, rig.chest, rig.neck}) resetNodes_.push_back(node(o));
    for (int s = 0; s < 2; ++s)
        for (Object* o : {rig.clavicle[s], rig.upperArm[s], rig.forearm[s], rig.thigh[s], rig.shin[s]})
            resetNodes_.push_back(node(o));
    for (int i : resetNodes_)
        rest_.localRotations.push_back({nodes_[i].object, nodes_[i].object->transform().localRotation()});

    Transform& hips = rig.hipsController->transform();
    // Kept in world axes, unlike the rotation offsets, so turning the hips controller doesn't
    // swing the pelvis around it.
    rest_.pelvisOffset = rig.pelvis->transform().position() - hips.position();
    rest_.hipsOffset = glm::inverse(hips.rotation()) * rig.pelvis->transform().rotation();
    rest_.headOffset =
        glm::inverse(rig.headController->transform().rotation()) * rig.head->transform().rotation();
    quat chestInv = glm::inverse(rig.chest->transform().rotation());
    for (int s = 0; s < 2; ++s)
        rest_.clavicleAim[s] = chestInv * (rig.upperArm[s]->transform().position() -
                                           rig.shoulderController[s]->transform().position());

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
        // A nearly straight limb has no usable bend plane of its own, so the character's natural
        // bend direction replaces it.
        if (glm::length(bend) < 1e-4f * reach)
            bend = perpendicularPart(character * (i < 2 ? elbowBend : kneeBend), dir);
        bend = glm::length(bend) > 1e-6f ? glm::normalize(bend) : vec3(0, 0, 1);
        quat frameInv = glm::inverse(l.frame->transform().rotation());
        // The pole sits a full limb length out from the middle joint, along the bend direction.
        vec3 pole = mid + bend * reach;
        rest_.limbs[i].poleOffset = frameInv * (pole - l.poleController->transform().position());
        rest_.limbs[i].bendLocal = frameInv * bend;
        rest_.limbs[i].endOffset =
            glm::inverse(l.target->transform().rotation()) * l.end->transform().rotation();
    }
    rest_.valid = true;
    // Forgets the remembered handle rotations, so the next solve aligns the controllers to the
    // bones instead of reading the difference as a user's turn.
    hipsKnown_ = headKnown_ = false;
}

void CharacterIK::awake() {
    if (!rest_.valid) captureRest();
}

void CharacterIK::onEnable() {
    IKSystem::of(engine()).add(this);
}

void CharacterIK::onDisable() {
    // Looks the service up rather than calling of(), which would create a system just to remove
    // something from it.
    if (auto* sys = engine().service<IKSystem>()) sys->remove(this);
}

void CharacterIK::load() {
    for (Node& n : nodes_) {
        const Transform& t = n.object->transform();
        // The parent outside the rig can move between frames, so its world pose is read again on
        // each solve.
        if (n.parent < 0) {
            const Transform* p = t.parent();
            n.outerPos = p ? p->position() : vec3(0);
            n.outerRot = p ? p->rotation() : quat(1, 0, 0, 0);
            n.outerScale = p ? p->lossyScale() : vec3(1);
        }
        n.localPos = t.localPosition();
        n.localRot = t.localRotation();
        n.localScale = t.localScale();
    }
    // Overwrites what the previous solve wrote to these bones, so that result never feeds into
    // this one.
    for (size_t i = 0; i < rest_.localRotations.size(); ++i)
        nodes_[resetNodes_[i]].localRot = rest_.localRotations[i].second;
    forward(0);
}

// Recomputes world poses from local ones for `from` and its descendants; index 0 covers the whole
// array. The parent of `from` must already be up to date.
void CharacterIK::forward(int from) {
    const int last = from == 0 ? int(nodes_.size()) - 1 : nodes_[from].subtreeEnd;
    for (int i = from; i <= last; ++i) {
        Node& n = nodes_[i];
        vec3 pp, ps;
        quat pr;
        if (n.parent >= 0) {
            const Node& p = nodes_[n.parent];
            pp = p.pos, pr = p.rot, ps = p.scale;
        } else {
            pp = n.outerPos, pr = n.outerRot, ps = n.outerScale;
        }
        // For example, a parent at (0, 1, 0) with scale 2 and no rotation puts a child with local
        // position (0, 0.5, 0) at (0, 2, 0).
        n.pos = pp + pr * (ps * n.localPos);
        n.rot = pr * n.localRot;
        n.scale = ps * n.localScale;
    }
}

void CharacterIK::setWorldRotation(int i, quat q) {
    Node& n = nodes_[i];
    quat parentRot = n.parent >= 0 ? nodes_[n.parent].rot : n.outerRot;
    n.localRot = glm::normalize(glm::inverse(parentRot) * q);
    forward(i);
}

// The comparison uses the controller's local rotation, so movement of its parent doesn't count as
// a turn. On the first call `known` is false and the controller is only aligned.
void CharacterIK::syncHandle(Object* controller, Object* bone, quat offset, quat& last, bool& known) {
    Transform& c = controller->transform();
    int b = node(bone);
    // A controller turned since the last solve carries its turn to the bone.
    if (known && angleBetween(c.localRotation(), last) > 1e-3f)
        setWorldRotation(b, glm::normalize(c.rotation() * offset));
    // The offset was captured as inverse(controller) * bone, so bone * inverse(offset) gives the
    // controller's rotation back.
    c.setRotation(glm::normalize(nodes_[b].rot * glm::inverse(offset)));
    last = c.localRotation();
    known = true;
}

void CharacterIK::solveSpine() {
    // FABRIK on the joint positions from the spine joint to the head, then each bone is aimed at
    // its solved child joint; starting from rest each frame keeps the curve's shape.
    const int chain[] = {node(rig.spine), node(rig.chest), node(rig.neck), node(rig.head)};
    vec3 p[4];
    float len[3];
    float total = 0;
    for (int i = 0; i < 4; ++i) p[i] = nodes_[chain[i]].pos;
    for (int i = 0; i < 3; ++i) total += len[i] = glm::length(p[i + 1] - p[i]);
    const vec3 base = p[0];
    vec3 target = rig.headController->transform().position();
    // Out of reach, the chain is laid out straight toward the target and no iteration is needed.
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
            // The base is pinned again and the lengths restored outward, so any remaining error
            // ends up at the head, not at the spine joint.
            p[0] = base;
            for (int i = 0; i < 3; ++i) {
                vec3 d = p[i + 1] - p[i];
                float l = glm::length(d);
                p[i + 1] = p[i] + (l > 1e-7f ? d / l : vec3(0, 1, 0)) * len[i];
            }
        }
    }
    // Works from the spine up, because turning one bone moves the joints above it; the next aim
    // reads those refreshed positions.
    for (int i = 0; i < 3; ++i) {
        Node& n = nodes_[chain[i]];
        setWorldRotation(chain[i],
                         ik::aimRotation(n.rot, nodes_[chain[i + 1]].pos - n.pos, p[i + 1] - n.pos));
        n.localRot = limitTurn(rest_.localRotations[i].second, n.localRot,
                               spineMaxDegrees);  // spine, chest, neck first
        // The limit changed localRot directly, so the world poses from here up are stale until
        // this runs.
        forward(chain[i]);
    }
}

void CharacterIK::solveLimb(const Limb& l, const LimbRest& r) {
    const int u = node(l.upper), m = node(l.lower), e = node(l.end);
    quat frame = nodes_[node(l.frame)].rot;
    ik::TwoBoneInput in;
    in.root = nodes_[u].pos;
    // Lengths come from the current world positions, so bone scale is included.
    in.upperLength = glm::length(nodes_[m].pos - in.root);
    in.lowerLength = glm::length(nodes_[e].pos - nodes_[m].pos);
    in.target = l.target->transform().position();
    in.pole = l.poleController->transform().position() + frame * r.poleOffset;
    in.fallbackBend = frame * r.bendLocal;
    in.fallbackDirection = nodes_[e].pos - in.root;
    ik::TwoBoneOutput out = ik::solveTwoBone(in);

    setWorldRotation(u, ik::aimRotation(nodes_[u].rot, nodes_[m].pos - in.root, out.mid - in.root));
    // Turning the upper bone has already moved the lower and end joints, so their directions are
    // read afresh here.
    setWorldRotation(m, ik::aimRotation(nodes_[m].rot, nodes_[e].pos - nodes_[m].pos, out.end - out.mid));
    setWorldRotation(e, glm::normalize(l.target->transform().rotation() * r.endOffset));
}

void CharacterIK::solve() {
    if (!rest_.valid || !rig.complete()) return;
    load();
    const int pelvis = node(rig.pelvis);

    syncHandle(rig.hipsController, rig.pelvis, rest_.hipsOffset, lastHips_, hipsKnown_);
    {
        Node& n = nodes_[pelvis];
        vec3 want = rig.hipsController->transform().position() + rest_.pelvisOffset;
        vec3 ps = n.parent >= 0 ? nodes_[n.parent].scale : n.outerScale;
        vec3 pp = n.parent >= 0 ? nodes_[n.parent].pos : n.outerPos;
        quat pr = n.parent >= 0 ? nodes_[n.parent].rot : n.outerRot;
        // Inverts the position formula in forward(): with the parent at (0, 1, 0), scale 2 and no
        // rotation, a wanted (0, 2, 0) gives local (0, 0.5, 0).
        n.localPos = (glm::inverse(pr) * (want - pp)) / ps;
        forward(pelvis);
    }

    solveSpine();
    // Has to follow solveSpine(), which changes the head's world rotation through its parents.
    syncHandle(rig.headController, rig.head, rest_.headOffset, lastHead_, headKnown_);

    // Clavicles turn so that the upper-arm joints come toward the shoulder controllers.
    quat chest = nodes_[node(rig.chest)].rot;
    for (int s = 0; s < 2; ++s) {
        int c = node(rig.clavicle[s]);
        // load() has just reset the clavicles, so this is the rest rotation that the limit is
        // measured from.
        quat restLocal = nodes_[c].localRot;
        vec3 p = nodes_[c].pos;
        vec3 want = rig.shoulderController[s]->transform().position() + chest * rest_.clavicleAim[s];
        setWorldRotation(c, ik::aimRotation(nodes_[c].rot, at(rig.upperArm[s]) - p, want - p));
        // A 50 degree turn is cut to 35 by slerping 35 / 50 = 0.7 of the way from rest.
        nodes_[c].localRot = limitTurn(restLocal, nodes_[c].localRot, 35);
        forward(c);
    }

    auto ls = limbs();
    for (int i = 0; i < 4; ++i) solveLimb(ls[i], rest_.limbs[i]);

    // One write per bone: the keyed local values come back unchanged unless a handle turned them.
    for (Node& n : nodes_) {
        Transform& t = n.object->transform();
        if (t.localRotation() != n.localRot) t.setLocalRotation(n.localRot);
    }
    // The pelvis is the only bone whose local position the solve changes, so no other position is
    // written.
    if (rig.pelvis->transform().localPosition() != nodes_[pelvis].localPos)
        rig.pelvis->transform().setLocalPosition(nodes_[pelvis].localPos);
}

IKSystem::IKSystem(Engine& engine) : engine_(engine) {
    // The hook captures `this`, so the destructor has to remove it before the object goes away.
    hook_ = engine_.addHook(Phase::Pose, [this] { solveAll(); });
}

IKSystem::~IKSystem() {
    engine_.removeHook(hook_);
}

IKSystem& IKSystem::of(Engine& engine) {
    if (auto* s = engine.service<IKSystem>()) return *s;
    return engine.provide(std::make_unique<IKSystem>(engine));
}

void IKSystem::add(CharacterIK* solver) {
    // Adding a solver twice has no effect, so it runs once per pass.
    if (std::find(solvers_.begin(), solvers_.end(), solver) == solvers_.end()) solvers_.push_back(solver);
}

void IKSystem::remove(CharacterIK* solver) {
    std::erase(solvers_, solver);
}

void IKSystem::solveAll() {
    auto run = solvers_;  // a solve never adds or removes solvers, but stay safe
    for (CharacterIK* s : run)
        if (s->isActiveAndEnabled()) s->solve();
}

}  // namespace fw
