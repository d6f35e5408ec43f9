#pragma once
// The per-character IK solver: makes a biped skeleton follow its controllers every frame, after
// the animation players have written their objects (engine Pose phase).
//
// Inputs (read, never written): the controllers' positions, the hand and foot controllers'
// rotations, the pelvis's and head's local rotations, every bone's local scale.
// Outputs (written): the positions and rotations of the bones in between: pelvis position,
// spine, chest, neck, clavicles, upper and lower limbs, hand and foot rotations.
//
// The Hips controller places the pelvis; the Head controller leads spine, chest and neck so that
// the head reaches it; hand and foot controllers are two-bone targets whose elbows and knees bend
// toward poles that follow the shoulder and thigh controllers (and the clavicles turn toward the
// shoulder controllers); hand and foot controllers' rotations turn the hands and feet.
//
// The Hips and Head controllers also act as turning handles for the pelvis and head: when
// someone turns such a controller, the solver carries the turn into the bone's local rotation
// (the keyed value); otherwise the bone leads and the controller is aligned to it.
//
// Every frame starts from the rest pose captured by captureRest(), so nothing accumulates.
#include <array>
#include <vector>

#include "framework/core/math.h"
#include "framework/scene/component.h"

namespace fw {

class Engine;

struct BipedRig {
    // Bones. Index 0 of the side arrays is the right side, 1 the left.
    Object* pelvis = nullptr;
    Object* spine = nullptr;
    Object* chest = nullptr;
    Object* neck = nullptr;
    Object* head = nullptr;
    std::array<Object*, 2> clavicle{};
    std::array<Object*, 2> upperArm{};
    std::array<Object*, 2> forearm{};
    std::array<Object*, 2> hand{};
    std::array<Object*, 2> thigh{};
    std::array<Object*, 2> shin{};
    std::array<Object*, 2> foot{};
    // Controllers.
    Object* hipsController = nullptr;
    Object* headController = nullptr;
    std::array<Object*, 2> handController{};
    std::array<Object*, 2> footController{};
    std::array<Object*, 2> shoulderController{};
    std::array<Object*, 2> thighController{};

    bool complete() const;
};

class CharacterIK : public Component {
  public:
    BipedRig rig;
    // Natural bend directions in the character's frame, used when a rest limb is straight.
    vec3 elbowBend{0, 0, -1};
    vec3 kneeBend{0, 0, 1};
    int spineIterations = 10;
    float spineMaxDegrees = 170;  // largest turn of spine, chest and neck away from rest (no flips)

    // Records the current pose as the rest pose (every bone's local rotation, the limb bend
    // planes and the controllers' offsets). Called by the builder; awake() calls it if not yet.
    void captureRest();
    bool hasRest() const { return rest_.valid; }
    // One solve (the Pose phase calls it for every enabled solver).
    void solve();

    void awake() override;
    void onEnable() override;
    void onDisable() override;

  private:
    struct Limb {
        Object* upper;
        Object* lower;
        Object* end;
        Object* target;
        Object* poleController;
        Object* frame;  // bone whose turn carries the bend plane (chest for arms, pelvis for legs)
    };
    struct LimbRest {
        vec3 poleOffset{0};          // pole point minus pole controller, in the frame bone's axes
        vec3 bendLocal{0};           // bend direction in the frame bone's axes
        quat endOffset{1, 0, 0, 0};  // target's world rotation to the end bone's
    };
    struct Rest {
        bool valid = false;
        std::vector<std::pair<Object*, quat>> localRotations;  // the bones reset each frame
        vec3 pelvisOffset{0};
        quat hipsOffset{1, 0, 0, 0};
        quat headOffset{1, 0, 0, 0};
        std::array<vec3, 2> clavicleAim{};  // upper-arm joint minus shoulder controller, frame axes
        std::array<LimbRest, 4> limbs{};
    };
    // The solver works on a copy of the bones' poses (parents before children) and writes the
    // local results back once, so a solve costs a few dozen quaternion products.
    struct Node {
        Object* object = nullptr;
        int parent = -1;     // index into nodes_, or -1: the object's own parent is outside the rig
        int subtreeEnd = 0;  // last index of this node's descendants
        vec3 localPos{0};
        quat localRot{1, 0, 0, 0};
        vec3 localScale{1};
        vec3 pos{0};
        quat rot{1, 0, 0, 0};
        vec3 scale{1};
        vec3 outerPos{0};  // world pose of the parent outside the rig (parent -1)
        quat outerRot{1, 0, 0, 0};
        vec3 outerScale{1};
    };
    std::array<Limb, 4> limbs() const;  // right arm, left arm, right leg, left leg
    int node(const Object* o) const;
    void load();
    void forward(int from);
    void setWorldRotation(int n, quat q);
    vec3 at(const Object* o) const { return nodes_[node(o)].pos; }
    void solveLimb(const Limb& l, const LimbRest& r);
    void solveSpine();
    void syncHandle(Object* controller, Object* bone, quat offset, quat& last, bool& known);

    std::vector<Node> nodes_;
    std::vector<int> resetNodes_;  // nodes whose rotation starts from rest each solve
    Rest rest_;
    quat lastHips_{1, 0, 0, 0};
    quat lastHead_{1, 0, 0, 0};
    bool hipsKnown_ = false;
    bool headKnown_ = false;
};

// Runs every enabled CharacterIK once per frame in the Pose phase. Created on first use.
class IKSystem {
  public:
    explicit IKSystem(Engine& engine);
    ~IKSystem();
    static IKSystem& of(Engine& engine);
    void add(CharacterIK* solver);
    void remove(CharacterIK* solver);
    void solveAll();

  private:
    Engine& engine_;
    int hook_ = 0;
    std::vector<CharacterIK*> solvers_;
};

}  // namespace fw
