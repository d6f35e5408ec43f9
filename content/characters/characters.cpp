/*
 * Builds a character in a scene: skeleton, controllers, face rig, colliders, skinned mesh and IK
 * solver. buildCharacter looks up the style and hands it to a short-lived Builder, whose build()
 * runs the steps in a fixed order; each step places objects in world space and leaves measurements
 * and pointers in members that later steps read. The figure is built looking along +Z under an
 * unturned root, which is turned round near the end. Skin bones are known by their index in
 * skinBones, which the mesh weights, bind poses and renderer share. posedBodyPositions applies the
 * same skinning on the CPU.
 */
#include "content/characters/characters.h"

#include <algorithm>
#include <cmath>

#include "app/rig/character_variables.h"
#include "content/characters/character_builder.h"
#include "content/characters/styles.h"
#include "framework/anim/animation.h"
#include "framework/gui/transition.h"
#include "framework/ik/character_ik.h"
#include "framework/physics/collider.h"
#include "framework/render/material.h"
#include "framework/render/mesh.h"
#include "framework/render/mesh_renderer.h"

namespace vantrel::chars {
namespace detail {

fw::Object* Builder::node(std::string name, fw::Object* parent, vec3 worldPos) {
    fw::Object& o = scene_.createObject(std::move(name), parent);
    // Placed in world space: most parents have identity rotation at rest, but an eye socket is
    // turned, and what hangs below it (its controller's handle) must still sit where asked.
    o.transform().setPosition(worldPos);
    return &o;
}

// Gives the object's index in skinBones, appending it on the first call. Later calls return the
// same index, which lets build() fix the order by registering the main bones before any mesh asks
// for one. Entries must not be moved or removed afterwards, because vertex weights refer to them
// by index.
int Builder::bone(fw::Object* o) {
    auto it = std::find(parts_.skinBones.begin(), parts_.skinBones.end(), o);
    if (it != parts_.skinBones.end()) return int(it - parts_.skinBones.begin());
    parts_.skinBones.push_back(o);
    return int(parts_.skinBones.size()) - 1;
}

// Finds z by treating the head's cross-section at height y as an ellipse. On a Round head at mid
// height, x = 0.6 of the half-width gives z = centre + 0.8 of the half-depth. Heights beyond chin
// or crown are clamped for the outline only, and an x past the side gets the centre's z; the
// returned x and y are unchanged. The 1e-4 floor avoids dividing by zero where the outline closes
// to a point.
vec3 Builder::headSurface(float x, float y) const {
    float t = std::clamp((y - headBottom_) / (headTop_ - headBottom_), 0.0f, 1.0f);
    vec2 p = headProfile(st_.headShape, t);
    float rx = std::max(p.x * headR_.x, 1e-4f), rz = p.y * headR_.z;
    float u = std::min(std::abs(x) / rx, 1.0f);
    return {x, y, headC_.z + rz * std::sqrt(std::max(0.0f, 1 - u * u))};
}

void Builder::skeleton() {
    const Style& s = st_;
    footY_ = 0.07f;
    hipY_ = footY_ + s.legLength;
    pelvisY_ = hipY_ + 0.05f;
    neckY_ = pelvisY_ + s.torsoLength;
    float neckLen = 0.04f + 0.05f * s.head.y;
    headR_ = s.head;
    // The head joint sits inside the head, 0.18 of its half-height above the chin. With head.y =
    // 0.2 the neck is 0.05 long and the chin ends 0.05 - 0.036 = 0.014 above the neck joint.
    headC_ = {0, neckY_ + neckLen + headR_.y * 0.82f, 0.01f};
    headBottom_ = headC_.y - headR_.y;
    headTop_ = headC_.y + headR_.y;
    parts_.height = headTop_;
    parts_.headCenter = headC_;

    fw::Object* root = parts_.root;
    skel_ = node("Skeleton", root, {0, 0, 0});
    pelvis_ = node("pelvis", skel_, {0, pelvisY_, 0});
    spine_ = node("spine", pelvis_, {0, pelvisY_ + s.torsoLength * 0.3f, -0.01f});
    chest_ = node("chest", spine_, {0, pelvisY_ + s.torsoLength * 0.62f, -0.01f});
    neck_ = node("neck", chest_, {0, neckY_, 0});
    head_ = node("head", neck_, {0, neckY_ + neckLen, 0});
    const char* side[2] = {"R", "L"};
    // Index 0 is the right side (+X) and 1 the left in the limb and eye arrays. The face
    // controller lists run left first, so face() has to swap the two.
    for (int i = 0; i < 2; ++i) {
        float x = i == 0 ? 1.0f : -1.0f;
        std::string sfx = std::string(".") + side[i];
        vec3 shoulder{x * s.shoulderWidth * 0.5f, neckY_ - 0.05f - s.limb * 0.5f, -0.01f};
        // Arms hang in a relaxed A-pose, elbows slightly back so they know which way to bend.
        vec3 down = glm::normalize(vec3(x * 0.42f, -1.0f, 0));
        vec3 elbow = shoulder + down * (s.armLength * 0.5f) + vec3(0, 0, -0.03f);
        vec3 wrist = elbow + down * (s.armLength * 0.5f) + vec3(0, 0, 0.04f);
        clav_[i] = node("clavicle" + sfx, chest_, {x * 0.04f, shoulder.y + 0.01f, -0.01f});
        upper_[i] = node("upperarm" + sfx, clav_[i], shoulder);
        fore_[i] = node("forearm" + sfx, upper_[i], elbow);
        hand_[i] = node("hand" + sfx, fore_[i], wrist);
        vec3 hip{x * s.hipWidth * 0.5f, hipY_, 0};
        thigh_[i] = node("thigh" + sfx, pelvis_, hip);
        // The knee lies 0.025 in front of the line from hip to ankle, so the leg has a slight
        // forward bend at rest, the opposite of the elbow's.
        shin_[i] = node("shin" + sfx, thigh_[i], {hip.x, hipY_ - s.legLength * 0.5f, 0.025f});
        foot_[i] = node("foot" + sfx, shin_[i], {hip.x, footY_, 0});
    }
}

fw::Object* Builder::controller(std::string name, fw::Object* parent, vec3 worldPos, float radius, vec4 color,
                                bool pickable) {
    fw::Object* c = node(name, parent, worldPos);
    c->addComponent<fw::Animation>();
    // A little larger than the sphere that shows it, so it is easy to grab.
    if (pickable) c->addComponent<fw::SphereCollider>(radius * 1.35f);
    // The order of this list matters: controllers() must run before face(), so that the first
    // kBodyControllerCount entries are the body's. rigDescription() and the hiding loop in build()
    // split the list at that count.
    meshObjects_.push_back(controllerMesh(c, name, worldPos, radius, color));
    return c;
}

// A controller's visible part: "<name> Mesh" carries the grab highlight (the first transition
// in the controller's hierarchy) and its child "<name> Sphere" the sphere and the hide/show
// transition (the second), so each can scale without fighting the other.
fw::Object* Builder::controllerMesh(fw::Object* controller, const std::string& name, vec3 worldPos,
                                    float radius, vec4 color) {
    fw::Object* m = node(name + " Mesh", controller, worldPos);
    m->layer = kControllerLayer;
    auto& highlight = m->addComponent<fw::Transition>();
    highlight.kind = fw::TransitionKind::Scale;
    highlight.from = vec3(1);
    highlight.to = vec3(1.45f);
    // Both take the same time: the editor waits one highlight's duration for a hide to finish.
    highlight.durationSeconds = 0.2f;
    highlight.easing = fw::Easing::EaseOut;
    fw::Object* sphere = node(name + " Sphere", m, worldPos);
    sphere->layer = kControllerLayer;
    // The shared sphere mesh has radius 0.5, so its scale is the wanted diameter: radius 0.035
    // gives 0.07. The show transition's `from` must be this same value, or showing the controller
    // would change its size.
    sphere->transform().setLocalScale(vec3(radius * 2));
    auto& show = sphere->addComponent<fw::Transition>();
    show.kind = fw::TransitionKind::Scale;
    show.from = vec3(radius * 2);  // shown
    show.to = vec3(0);             // hidden
    show.durationSeconds = 0.2f;
    // Added once per call, with or without meshes, while the caller appends the returned object to
    // meshObjects_; the two lists therefore match index by index.
    controllerColors_.push_back(color);
    if (opt_.withMeshes) {
        auto& r = sphere->addComponent<fw::MeshRenderer>(controllerSphere_, fw::Material::unlit(color));
        r.castShadows = false;
        r.receiveShadows = false;
    }
    return m;
}

// Puts each body controller exactly on its joint, so skeleton() must have run. They hang from the
// root and not from the bones, so a bone that the solver moves does not carry its own target
// along.
void Builder::controllers() {
    const float r = 0.035f;
    fw::Object* root = parts_.root;
    auto at = [](fw::Object* o) { return o->transform().position(); };
    const vec4 hips = {1.0f, 0.55f, 0.1f, 1}, hands = {0.15f, 0.8f, 1.0f, 1}, feet = {0.3f, 0.95f, 0.35f, 1},
               shoulders = {1.0f, 0.9f, 0.2f, 1}, headC = {1.0f, 0.3f, 0.75f, 1},
               thighs = {0.65f, 0.45f, 1.0f, 1};
    body_[kHips] = controller("Hips", root, at(pelvis_), r * 1.3f, hips);
    body_[kRightHand] = controller("Right Hand", root, at(hand_[0]), r, hands);
    body_[kLeftHand] = controller("Left Hand", root, at(hand_[1]), r, hands);
    body_[kRightFoot] = controller("Right Foot", root, at(foot_[0]), r, feet);
    body_[kLeftFoot] = controller("Left Foot", root, at(foot_[1]), r, feet);
    body_[kRightShoulder] = controller("Right Shoulder", root, at(upper_[0]), r * 0.85f, shoulders);
    body_[kLeftShoulder] = controller("Left Shoulder", root, at(upper_[1]), r * 0.85f, shoulders);
    body_[kHead] = controller("Head", root, at(head_), r * 1.2f, headC);
    body_[kRightThigh] = controller("Right Thigh", root, at(thigh_[0]), r * 0.85f, thighs);
    body_[kLeftThigh] = controller("Left Thigh", root, at(thigh_[1]), r * 0.85f, thighs);
}

void Builder::face() {
    const Style& s = st_;
    eyeR_ = s.eyeSize * headR_.x;
    float eyeY = headC_.y + 0.1f * headR_.y;
    for (int i = 0; i < 2; ++i) {
        float x = (i == 0 ? 1.0f : -1.0f) * s.eyeSpread * headR_.x;
        vec3 surf = headSurface(x, eyeY);
        // The centre lies 0.3 of the eye's radius behind the skin, so the ball bulges out by the
        // other 0.7: a radius of 0.05 stands 0.035 proud.
        eyeC_[i] = {x, eyeY, surf.z - eyeR_ * 0.3f};
    }
    float mouthY = headC_.y - 0.5f * headR_.y;
    if (s.headShape == HeadShape::Pear) mouthY = headC_.y - 0.42f * headR_.y;
    mouthW_ = 0.42f * headR_.x;
    mouth_ = headSurface(0, mouthY) + vec3(0, 0, -0.006f);

    const float fr = 0.014f;
    const vec4 brow = {1.0f, 0.85f, 0.3f, 1}, cheek = {1.0f, 0.5f, 0.6f, 1}, lip = {1.0f, 0.35f, 0.35f, 1},
               lid = {0.5f, 0.8f, 1.0f, 1}, jaw = {0.9f, 0.6f, 1.0f, 1};
    auto out = [&](vec3 p, float d) { return p + vec3(0, 0, d); };
    // Group 1: brows, cheeks, jaw, eyes. Index 0/2 are Left (-X), 1/3 Right (+X).
    for (int k = 0; k < 2; ++k) {
        int sideIdx = k == 0 ? 1 : 0;  // Left uses eye 1 (-X)
        float sx = k == 0 ? -1.0f : 1.0f;
        vec3 e = eyeC_[sideIdx];
        // Subtracting sx moves toward the nose, adding it moves toward the temple. For a left eye
        // at x = -0.05 with radius 0.04, the inner brow lands at -0.028 and the outer one at
        // -0.08.
        vec3 inner = headSurface(e.x - sx * eyeR_ * 0.55f, e.y + eyeR_ * 1.45f);
        vec3 outer = headSurface(e.x + sx * eyeR_ * 0.75f, e.y + eyeR_ * 1.3f);
        face1_[0 + k] =
            controller(std::string(kFace1ControllerNames[0 + k]), head_, out(inner, 0.02f), fr, brow);
        face1_[2 + k] =
            controller(std::string(kFace1ControllerNames[2 + k]), head_, out(outer, 0.02f), fr, brow);
        vec3 ch = headSurface(e.x + sx * eyeR_ * 0.35f, e.y - eyeR_ * 1.9f);
        face1_[4 + k] =
            controller(std::string(kFace1ControllerNames[4 + k]), head_, out(ch, 0.015f), fr, cheek);
    }
    // The pivot is inside the head, a little below and behind its centre, so turning the jaw
    // swings the lower lip controllers, its children, along an arc.
    face1_[6] = controller("Jaw", head_, {0, headC_.y - 0.12f * headR_.y, headC_.z - 0.05f * headR_.z},
                           fr * 1.2f, jaw, false);
    for (int i = 0; i < 2; ++i) {
        // Eye controller frame: its -X looks forward, so its Y and Z Euler angles aim the eye
        // sideways and up.
        bool left = i == 1;
        std::string base = left ? "LeftEye" : "RightEye";
        fw::Object* socket = node(base + "_Socket", head_, eyeC_[i]);
        socket->transform().setLocalRotation(fw::angleAxis(90, {0, 1, 0}));
        // Created without a placement, so it sits at the socket with zero local angles; the socket
        // holds the 90 degree turn, and rotation keys on the parent or the ball start from zero.
        fw::Object* parent = &scene_.createObject(base + "_Parent", socket);
        parent->addComponent<fw::Animation>();
        fw::Object* ball = &scene_.createObject(base, parent);
        ball->addComponent<fw::Animation>();
        fw::Object* mesh = &scene_.createObject(base + "_Mesh", ball);
        // Turns the mesh's own -Y onto the ball's -X, the direction that looks forward.
        mesh->transform().setLocalEulerAngles({0, 0, -90});
        mesh->transform().setLocalScale(vec3(eyeR_));
        parts_.eyeballs[i] = ball;
        parts_.eyeMeshObjects[i] = mesh;
        // The parent is the controller, left in slot 7 and right in slot 8, while the ball below
        // it has its own Animation, so their rotations add up. As it is not made by controller(),
        // it has no pick collider.
        face1_[left ? 7 : 8] = parent;
        // The eye controller's visible mesh: a marker in front of the eye.
        meshObjects_.push_back(controllerMesh(parent, base + "_Parent", eyeC_[i] + vec3(0, 0, eyeR_ * 1.25f),
                                              fr, {0.6f, 1.0f, 0.9f, 1}));
    }
    // Group 2: lips (lower ones ride on the jaw), lids.
    float lipUp = 0.05f * headR_.y, lipDown = 0.055f * headR_.y;
    for (int k = 0; k < 2; ++k) {
        float sx = k == 0 ? -1.0f : 1.0f;  // Left first
        vec3 lower = headSurface(sx * mouthW_ * 0.45f, mouth_.y - lipDown);
        vec3 corner = headSurface(sx * mouthW_ * 1.02f, mouth_.y);
        vec3 upper = headSurface(sx * mouthW_ * 0.45f, mouth_.y + lipUp);
        // Hung from the jaw in slot 6, so group 1 has to be built before group 2.
        face2_[0 + k] =
            controller(std::string(kFace2ControllerNames[0 + k]), face1_[6], out(lower, 0.012f), fr, lip);
        face2_[2 + k] =
            controller(std::string(kFace2ControllerNames[2 + k]), head_, out(corner, 0.012f), fr, lip);
        face2_[4 + k] =
            controller(std::string(kFace2ControllerNames[4 + k]), head_, out(upper, 0.012f), fr, lip);
        vec3 e = eyeC_[k == 0 ? 1 : 0];
        face2_[6 + k] = controller(std::string(kFace2ControllerNames[6 + k]), head_,
                                   e + vec3(0, -eyeR_ * 1.0f, eyeR_ * 0.75f), fr, lid);
        face2_[8 + k] = controller(std::string(kFace2ControllerNames[8 + k]), head_,
                                   e + vec3(0, eyeR_ * 1.05f, eyeR_ * 0.75f), fr, lid);
    }
    float noseY = (eyeC_[0].y + mouth_.y) * 0.5f;
    nostrils_ = node("Nostrils", head_, headSurface(0, noseY) + vec3(0, 0, 0.02f));
}

void Builder::bodyColliders() {
    auto at = [](fw::Object* o) { return o->transform().position(); };
    auto capsule = [&](fw::Object* bone, vec3 a, vec3 b, float radius) {
        fw::Object* o = node(bone->name() + " Collider", bone, (a + b) * 0.5f);
        // The capsule's long axis is its local Y, turned here to run from a to b; the two points
        // must differ. The height includes both round ends, which centres them on a and b: points
        // 0.3 apart with radius 0.05 need a height of 0.4.
        o->transform().setRotation(fw::fromToRotation({0, 1, 0}, b - a));
        auto& c = o->addComponent<fw::CapsuleCollider>(radius, glm::length(b - a) + 2 * radius);
        colliders_.push_back(&c);
    };
    const Style& s = st_;
    // The upper end is centred half a radius below the neck joint, so the round cap rises half a
    // radius above it.
    capsule(spine_, {0, hipY_ - 0.03f, 0}, {0, neckY_ - std::max(s.belly, s.chest) * 0.5f, 0},
            std::max(s.belly, s.chest));
    {
        fw::Object* o = node("head Collider", head_, headC_);
        colliders_.push_back(&o->addComponent<fw::SphereCollider>(std::max({headR_.x, headR_.y, headR_.z})));
    }
    for (int i = 0; i < 2; ++i) {
        capsule(upper_[i], at(upper_[i]), at(fore_[i]), s.limb * 1.2f);
        // Runs past the wrist by 2.5 limb radii to cover the hand, which has no collider of its
        // own.
        capsule(fore_[i], at(fore_[i]),
                at(hand_[i]) + glm::normalize(at(hand_[i]) - at(fore_[i])) * s.limb * 2.5f, s.limb * 1.3f);
        capsule(thigh_[i], at(thigh_[i]), at(shin_[i]), s.limb * 1.45f);
        capsule(shin_[i], at(shin_[i]), at(foot_[i]), s.limb * 1.2f);
    }
    // The colliders start switched off; rigDescription() passes the list on in CharacterColliders,
    // so it must run after this step.
    for (fw::Collider* c : colliders_) c->setEnabled(false);
}

// Copies the pointers gathered so far into CharacterVariables. It has to follow controllers(),
// face() and bodyColliders(), because anything added to the members later would not reach the
// copies.
void Builder::rigDescription() {
    CharacterVariables& v = *parts_.variables;
    v.CharacterName = std::string(st_.name);
    v.IKControllersBody.assign(body_.begin(), body_.end());
    v.IKControllersFace1.assign(face1_.begin(), face1_.end());
    v.IKControllersFace2.assign(face2_.begin(), face2_.end());
    v.CharacterBones = {pelvis_, hand_[0], hand_[1], foot_[0], foot_[1], spine_, chest_, neck_, head_};
    // A mixed list: the head and pelvis are bones, the hands and feet are their controllers.
    // Controllers already have an Animation from controller(); the bones get theirs in build().
    v.RotationBones = {head_,  body_[kRightHand], body_[kLeftHand], body_[kRightFoot], body_[kLeftFoot],
                       pelvis_};
    v.ScaleBones = {neck_, hand_[0], hand_[1], foot_[0], foot_[1]};
    v.NeckBone = neck_;
    v.NostrilsBone = nostrils_;
    v.CharacterColliders = colliders_;
    size_t i = 0;
    v.IKControllerMeshesBody.assign(meshObjects_.begin(), meshObjects_.begin() + kBodyControllerCount);
    i = kBodyControllerCount;
    // Face meshes were made in creation order; put them in index order.
    auto meshOf = [&](fw::Object* c) -> fw::Object* {
        // Matched by parent, since each visible mesh hangs directly below its controller. Creation
        // order differs from index order: the brow in slot 1 is the fourth face mesh made, and the
        // right eye (slot 8) comes before the left (slot 7). Null means that no mesh was found.
        for (size_t k = i; k < meshObjects_.size(); ++k)
            if (meshObjects_[k]->transform().parent() == &c->transform()) return meshObjects_[k];
        return nullptr;
    };
    v.IKControllerMeshesFace1.clear();
    for (fw::Object* c : face1_) v.IKControllerMeshesFace1.push_back(meshOf(c));
    v.IKControllerMeshesFace2.clear();
    for (fw::Object* c : face2_) v.IKControllerMeshesFace2.push_back(meshOf(c));
}

void Builder::solver() {
    fw::CharacterIK& ik = *parts_.ik;
    fw::BipedRig& r = ik.rig;
    r.pelvis = pelvis_;
    r.spine = spine_;
    r.chest = chest_;
    r.neck = neck_;
    r.head = head_;
    for (int i = 0; i < 2; ++i) {
        r.clavicle[i] = clav_[i];
        r.upperArm[i] = upper_[i];
        r.forearm[i] = fore_[i];
        r.hand[i] = hand_[i];
        r.thigh[i] = thigh_[i];
        r.shin[i] = shin_[i];
        r.foot[i] = foot_[i];
    }
    r.hipsController = body_[kHips];
    r.headController = body_[kHead];
    r.handController = {body_[kRightHand], body_[kLeftHand]};
    r.footController = {body_[kRightFoot], body_[kLeftFoot]};
    r.shoulderController = {body_[kRightShoulder], body_[kLeftShoulder]};
    r.thighController = {body_[kRightThigh], body_[kLeftThigh]};
    // Comes last, when the rig's bones and controllers are assigned and still stand in the rest
    // pose.
    ik.captureRest();
}

namespace {
// Copies the data instead of moving it, because the CPU mesh stays in CharacterParts, where
// posedBodyPositions and the stage's framing read it.
std::shared_ptr<fw::Mesh> toMesh(const CpuMesh& m, std::string name) {
    auto out = std::make_shared<fw::Mesh>();
    out->name = std::move(name);
    out->positions = m.positions;
    out->normals = m.normals;
    out->colors = m.colors;
    out->indices = m.indices;
    out->boneIndices.reserve(m.boneIndices.size());
    for (const auto& b : m.boneIndices) out->boneIndices.emplace_back(b[0], b[1], b[2], b[3]);
    out->boneWeights = m.boneWeights;
    return out;
}
}  // namespace

void Builder::renderers() {
    // Vertex colours carry the palette; the material adds the cartoon shading and outline.
    auto& skin = parts_.body->addComponent<fw::SkinnedMeshRenderer>();
    skin.mesh = toMesh(*parts_.bodyMesh, std::string(st_.name) + " Body");
    // An ink line of the same width on screen near and far, two shade bands and a soft rim of
    // sky light on the edges.
    skin.material = fw::Material::toon(vec4(1), 2.5f, 0.3f);
    skin.material->deepShadeThreshold = -0.45f;
    skin.material->rimColor = {0.85f, 0.92f, 1.0f, 1};
    skin.material->rimPower = 2.5f;
    skin.material->rimSoftness = 0.6f;
    // Same order as skinBones, and so as bindPoses and the bone indices in the mesh; changing one
    // without the others would tie vertices to the wrong bones.
    for (fw::Object* b : parts_.skinBones) skin.bones.push_back(&b->transform());
    skin.bindPoses = parts_.bindPoses;
    auto eyeMesh = toMesh(*parts_.eyeMesh, std::string(st_.name) + " Eye");
    // The eyes are drawn by plain mesh renderers that follow their own objects, so the skinning
    // data is dropped. Both eyes share this mesh and material.
    eyeMesh->boneIndices.clear();
    eyeMesh->boneWeights.clear();
    auto eyeMat = fw::Material::toon(vec4(1), 0.0f, 0.0f);
    eyeMat->shadeColor = vec3(0.8f, 0.8f, 0.85f);
    eyeMat->emissive = st_.eyeGlow;
    for (fw::Object* e : parts_.eyeMeshObjects) e->addComponent<fw::MeshRenderer>(eyeMesh, eyeMat);
}

// Runs the steps in order of dependence. The measurements from skeleton() come first, then the
// controllers and face that use them; bones are registered before meshes() weights vertices to
// them, and renderers() waits for the bind poses. With withMeshes off, the objects, colliders and
// solver are still made, but nothing is drawn.
CharacterParts Builder::build() {
    fw::Object& root = scene_.createObject(std::string(st_.name));
    parts_.root = &root;
    if (opt_.withMeshes) controllerSphere_ = fw::Mesh::sphere(0.5f, 16, 12);
    parts_.variables = &root.addComponent<CharacterVariables>();
    root.addComponent<EnableCharacter>();
    root.addComponent<SwapVariables>();
    skeleton();
    controllers();
    face();
    parts_.body = node("Body", &root, {0, 0, 0});
    // Bones first in a fixed order, so every character's skin has the same skeleton indices.
    for (fw::Object* o : {pelvis_, spine_, chest_, neck_, head_}) bone(o);
    for (int i = 0; i < 2; ++i)
        for (fw::Object* o : {clav_[i], upper_[i], fore_[i], hand_[i], thigh_[i], shin_[i], foot_[i]})
            bone(o);
    if (opt_.withMeshes) meshes();
    // The animated objects carry players: rotation bones, scale bones (controllers have theirs).
    for (fw::Object* o : {head_, pelvis_, neck_, hand_[0], hand_[1], foot_[0], foot_[1]})
        o->addComponent<fw::Animation>();
    bodyColliders();
    rigDescription();
    parts_.ik = &root.addComponent<fw::CharacterIK>();
    solver();
    // Both lists keep creation order, unlike the face lists in CharacterVariables, which follow
    // the controller index.
    parts_.controllerMeshObjects = meshObjects_;
    parts_.controllerColors = controllerColors_;
    // Face controllers start hidden (their show transition at its hidden state) and cannot be picked.
    for (int k = kBodyControllerCount; k < int(meshObjects_.size()); ++k) {
        // The sphere is the only child that controllerMesh() gives the mesh object; a child added
        // before it would be hidden in its place.
        fw::Object* sphere = &meshObjects_[k]->transform().child(0)->object();
        sphere->getComponent<fw::Transition>()->snapTo(true);
        sphere->transform().setLocalScale(vec3(0));
    }
    std::vector<fw::Object*> faceControllers(face1_.begin(), face1_.end());
    faceControllers.insert(faceControllers.end(), face2_.begin(), face2_.end());
    // The jaw and the two eye controllers have no collider, hence the null check.
    for (fw::Object* c : faceControllers)
        if (auto* col = c->getComponent<fw::SphereCollider>()) col->setEnabled(false);
    // Bind poses: mesh space (the body object's) to each bone's space at rest.
    glm::mat4 bodyToWorld = parts_.body->transform().localToWorldMatrix();
    // One matrix per bone, in skinBones order, taken while the skeleton is at rest. For an
    // unturned bone at y = 1.0, a mesh point at y = 1.2 becomes 0.2 in the bone's space.
    for (fw::Object* b : parts_.skinBones)
        parts_.bindPoses.push_back(b->transform().worldToLocalMatrix() * bodyToWorld);
    if (opt_.withMeshes) renderers();
    // Built looking along +Z; turned to face -Z, toward a camera that looks along +Z.
    root.transform().setLocalRotation(fw::angleAxis(180, {0, 1, 0}));
    if (!opt_.active) root.setActive(false);
    return parts_;
}

}  // namespace detail

using detail::Builder;

// An unknown name returns empty parts with a null root before anything is added to the scene;
// stageCharacter tests for that null.
CharacterParts buildCharacter(fw::Scene& scene, std::string_view name, const BuildOptions& options) {
    const Style* s = findStyle(name);
    if (!s) return {};
    return Builder(scene, *s, options).build();
}

// Skins the body mesh with the bones' current transforms. Each matrix takes a point from mesh
// space to the bone's rest space, out to the world by the bone's present pose, and back into the
// body's space, so moving or turning the whole character does not change the result. In the rest
// pose the product is the identity and the mesh's own positions come back. Without a mesh the list
// is empty.
std::vector<vec3> posedBodyPositions(const CharacterParts& parts) {
    std::vector<vec3> out;
    if (!parts.bodyMesh) return out;
    glm::mat4 worldToBody = parts.body->transform().worldToLocalMatrix();
    std::vector<glm::mat4> skin(parts.skinBones.size());
    for (size_t i = 0; i < skin.size(); ++i)
        skin[i] = worldToBody * parts.skinBones[i]->transform().localToWorldMatrix() * parts.bindPoses[i];
    const CpuMesh& m = *parts.bodyMesh;
    out.resize(m.positions.size());
    for (size_t v = 0; v < m.positions.size(); ++v) {
        glm::vec4 p(m.positions[v], 1), acc(0);
        // Slots with zero weight are skipped, so their bone index is not read. The sum is not
        // divided by the total, so the weights must add up to 1: weights 0.75 and 0.25 on bones
        // that raise the point by 0 and 0.04 raise it by 0.01.
        for (int k = 0; k < 4; ++k)
            if (m.boneWeights[v][k] > 0) acc += m.boneWeights[v][k] * (skin[m.boneIndices[v][k]] * p);
        out[v] = vec3(acc);
    }
    return out;
}

// The result follows the order of kCharacterNames. The figures all stand at the origin, so their
// places overlap unless the caller moves them or shows one at a time.
std::vector<CharacterParts> buildAllCharacters(fw::Scene& scene, const BuildOptions& options) {
    std::vector<CharacterParts> out;
    for (std::string_view n : kCharacterNames) out.push_back(buildCharacter(scene, n, options));
    return out;
}

}  // namespace vantrel::chars
