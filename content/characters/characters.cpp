#include "content/characters/characters.h"

#include <algorithm>
#include <cmath>

#include "app/rig/character_variables.h"
#include "content/characters/styles.h"
#include "framework/anim/animation.h"
#include "framework/ik/character_ik.h"
#include "framework/gui/transition.h"
#include "framework/physics/collider.h"
#include "framework/render/material.h"
#include "framework/render/mesh.h"
#include "framework/render/mesh_renderer.h"

namespace vantrel::chars {
namespace {

constexpr float kPi = 3.14159265358979f;

float smooth(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
float falloff(float d) { return d < 1 ? (1 - d * d) * (1 - d * d) : 0.0f; }
vec4 shade(vec4 c, float k) { return {c.x * k, c.y * k, c.z * k, c.w}; }
vec4 mixc(vec4 a, vec4 b, float t) { return a + (b - a) * t; }

// The head's outline: half-width and half-depth at height t (0 chin, 1 crown) as fractions of the
// head radii.
vec2 headProfile(HeadShape shape, float t) {
    float s = std::sqrt(std::max(0.0f, 1 - (2 * t - 1) * (2 * t - 1)));
    switch (shape) {
        case HeadShape::Round: return {s, s};
        case HeadShape::Egg: return {s * (0.82f + 0.3f * t), s * (0.9f + 0.15f * t)};
        case HeadShape::Pear: return {s * (1.18f - 0.42f * t), s * (1.08f - 0.2f * t)};
        case HeadShape::Wide: {
            float w = std::pow(std::max(0.0f, std::sin(kPi * t)), 0.55f);
            return {w * (1.0f - 0.1f * t), w * 0.95f};
        }
        case HeadShape::Tall: {
            float w = std::pow(std::max(0.0f, std::sin(kPi * t)), 0.45f);
            return {w * (0.9f + 0.1f * t), w};
        }
    }
    return {s, s};
}

// Builds one character: the work is held here so the steps share its measurements.
class Builder {
public:
    Builder(fw::Scene& scene, const Style& style, const BuildOptions& options)
        : scene_(scene), st_(style), opt_(options) {}
    CharacterParts build();

private:
    fw::Object* node(std::string name, fw::Object* parent, vec3 worldPos);
    int bone(fw::Object* o);
    vec3 headSurface(float x, float y) const;  // on the front of the head
    void skeleton();
    void controllers();
    void face();
    void meshes();
    void headFeatures(MeshBuilder& mb);
    Influence faceWeights(vec3 p, int headBone);
    SkinRule lipSkin();
    void rigDescription();
    void bodyColliders();
    void solver();
    fw::Object* controller(std::string name, fw::Object* parent, vec3 worldPos, float radius, vec4 color);
    fw::Object* controllerMesh(fw::Object* controller, const std::string& name, vec3 worldPos, float radius,
                               vec4 color);
    void renderers();

    fw::Scene& scene_;
    const Style& st_;
    BuildOptions opt_;
    CharacterParts parts_;

    // Bones.
    fw::Object *skel_ = nullptr, *pelvis_ = nullptr, *spine_ = nullptr, *chest_ = nullptr, *neck_ = nullptr,
               *head_ = nullptr;
    std::array<fw::Object*, 2> clav_{}, upper_{}, fore_{}, hand_{}, thigh_{}, shin_{}, foot_{};
    // Controllers.
    std::array<fw::Object*, kBodyControllerCount> body_{};
    std::array<fw::Object*, kFace1ControllerCount> face1_{};
    std::array<fw::Object*, kFace2ControllerCount> face2_{};
    std::vector<fw::Object*> meshObjects_;
    std::vector<vec4> controllerColors_;
    SkinRule headSkin_;
    std::vector<fw::Collider*> colliders_;
    std::shared_ptr<fw::Mesh> controllerSphere_;
    fw::Object* nostrils_ = nullptr;

    // Measurements (rest, character space).
    float footY_ = 0, hipY_ = 0, pelvisY_ = 0, neckY_ = 0;
    vec3 headC_{0}, headR_{0};
    float headBottom_ = 0, headTop_ = 0;
    float eyeR_ = 0;
    std::array<vec3, 2> eyeC_{};  // right (+X), left (-X)
    vec3 mouth_{0};
    float mouthW_ = 0;
};

fw::Object* Builder::node(std::string name, fw::Object* parent, vec3 worldPos) {
    fw::Object& o = scene_.createObject(std::move(name), parent);
    // Parents have identity rotation and unit scale at rest, so world offsets are local offsets.
    o.transform().setLocalPosition(parent ? worldPos - parent->transform().position() : worldPos);
    return &o;
}

int Builder::bone(fw::Object* o) {
    auto it = std::find(parts_.skinBones.begin(), parts_.skinBones.end(), o);
    if (it != parts_.skinBones.end()) return int(it - parts_.skinBones.begin());
    parts_.skinBones.push_back(o);
    return int(parts_.skinBones.size()) - 1;
}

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
        shin_[i] = node("shin" + sfx, thigh_[i], {hip.x, hipY_ - s.legLength * 0.5f, 0.025f});
        foot_[i] = node("foot" + sfx, shin_[i], {hip.x, footY_, 0});
    }
}

fw::Object* Builder::controller(std::string name, fw::Object* parent, vec3 worldPos, float radius, vec4 color) {
    fw::Object* c = node(name, parent, worldPos);
    c->addComponent<fw::Animation>();
    // A little larger than the sphere that shows it, so it is easy to grab.
    c->addComponent<fw::SphereCollider>(radius * 1.35f);
    meshObjects_.push_back(controllerMesh(c, name, worldPos, radius, color));
    return c;
}

// A controller's visible part: "<name> Mesh" carries the grab highlight (the first transition
// in the controller's hierarchy) and its child "<name> Sphere" the sphere and the hide/show
// transition (the second), so each can scale without fighting the other.
fw::Object* Builder::controllerMesh(fw::Object* controller, const std::string& name, vec3 worldPos, float radius,
                                    vec4 color) {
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
    sphere->transform().setLocalScale(vec3(radius * 2));
    auto& show = sphere->addComponent<fw::Transition>();
    show.kind = fw::TransitionKind::Scale;
    show.from = vec3(radius * 2);  // shown
    show.to = vec3(0);             // hidden
    show.durationSeconds = 0.2f;
    controllerColors_.push_back(color);
    if (opt_.withMeshes) {
        auto& r = sphere->addComponent<fw::MeshRenderer>(controllerSphere_, fw::Material::unlit(color));
        r.castShadows = false;
        r.receiveShadows = false;
    }
    return m;
}

void Builder::controllers() {
    const float r = 0.035f;
    fw::Object* root = parts_.root;
    auto at = [](fw::Object* o) { return o->transform().position(); };
    const vec4 hips = {1.0f, 0.55f, 0.1f, 1}, hands = {0.15f, 0.8f, 1.0f, 1}, feet = {0.3f, 0.95f, 0.35f, 1},
               shoulders = {1.0f, 0.9f, 0.2f, 1}, headC = {1.0f, 0.3f, 0.75f, 1}, thighs = {0.65f, 0.45f, 1.0f, 1};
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
        vec3 inner = headSurface(e.x - sx * eyeR_ * 0.55f, e.y + eyeR_ * 1.45f);
        vec3 outer = headSurface(e.x + sx * eyeR_ * 0.75f, e.y + eyeR_ * 1.3f);
        face1_[0 + k] = controller(std::string(kFace1ControllerNames[0 + k]), head_, out(inner, 0.02f), fr, brow);
        face1_[2 + k] = controller(std::string(kFace1ControllerNames[2 + k]), head_, out(outer, 0.02f), fr, brow);
        vec3 ch = headSurface(e.x + sx * eyeR_ * 0.35f, e.y - eyeR_ * 1.9f);
        face1_[4 + k] = controller(std::string(kFace1ControllerNames[4 + k]), head_, out(ch, 0.015f), fr, cheek);
    }
    face1_[6] = controller("Jaw", head_, {0, headC_.y - 0.12f * headR_.y, headC_.z - 0.05f * headR_.z}, fr * 1.2f, jaw);
    for (int i = 0; i < 2; ++i) {
        // Eye controller frame: its -X looks forward, so its Y and Z Euler angles aim the eye
        // sideways and up.
        bool left = i == 1;
        std::string base = left ? "LeftEye" : "RightEye";
        fw::Object* socket = node(base + "_Socket", head_, eyeC_[i]);
        socket->transform().setLocalRotation(fw::angleAxis(90, {0, 1, 0}));
        fw::Object* parent = &scene_.createObject(base + "_Parent", socket);
        parent->addComponent<fw::Animation>();
        parent->addComponent<fw::SphereCollider>(eyeR_ * 1.05f);
        fw::Object* ball = &scene_.createObject(base, parent);
        ball->addComponent<fw::Animation>();
        fw::Object* mesh = &scene_.createObject(base + "_Mesh", ball);
        mesh->transform().setLocalEulerAngles({0, 0, -90});
        mesh->transform().setLocalScale(vec3(eyeR_));
        parts_.eyeballs[i] = ball;
        parts_.eyeMeshObjects[i] = mesh;
        face1_[left ? 7 : 8] = parent;
        // The eye controller's visible mesh: a marker in front of the eye.
        meshObjects_.push_back(
            controllerMesh(parent, base + "_Parent", eyeC_[i] + vec3(0, 0, eyeR_ * 1.25f), fr, {0.6f, 1.0f, 0.9f, 1}));
    }
    // Group 2: lips (lower ones ride on the jaw), lids.
    float lipUp = 0.05f * headR_.y, lipDown = 0.055f * headR_.y;
    for (int k = 0; k < 2; ++k) {
        float sx = k == 0 ? -1.0f : 1.0f;  // Left first
        vec3 lower = headSurface(sx * mouthW_ * 0.45f, mouth_.y - lipDown);
        vec3 corner = headSurface(sx * mouthW_ * 1.02f, mouth_.y);
        vec3 upper = headSurface(sx * mouthW_ * 0.45f, mouth_.y + lipUp);
        face2_[0 + k] = controller(std::string(kFace2ControllerNames[0 + k]), face1_[6], out(lower, 0.012f), fr, lip);
        face2_[2 + k] = controller(std::string(kFace2ControllerNames[2 + k]), head_, out(corner, 0.012f), fr, lip);
        face2_[4 + k] = controller(std::string(kFace2ControllerNames[4 + k]), head_, out(upper, 0.012f), fr, lip);
        vec3 e = eyeC_[k == 0 ? 1 : 0];
        face2_[6 + k] = controller(std::string(kFace2ControllerNames[6 + k]), head_,
                                   e + vec3(0, -eyeR_ * 1.0f, eyeR_ * 0.75f), fr, lid);
        face2_[8 + k] = controller(std::string(kFace2ControllerNames[8 + k]), head_,
                                   e + vec3(0, eyeR_ * 1.05f, eyeR_ * 0.75f), fr, lid);
    }
    float noseY = (eyeC_[0].y + mouth_.y) * 0.5f;
    nostrils_ = node("Nostrils", head_, headSurface(0, noseY) + vec3(0, 0, 0.02f));
}


void Builder::meshes() {
    const Style& s = st_;
    MeshBuilder mb;
    const int bPelvis = bone(pelvis_), bSpine = bone(spine_), bChest = bone(chest_), bNeck = bone(neck_),
              bHead = bone(head_);
    auto at = [](fw::Object* o) { return o->transform().position(); };

    // Torso: one lathed shape from the crotch to the neck, sliding from pelvis to chest.
    const float crotch = hipY_ - 0.06f;
    const float torsoTop = neckY_ + 0.02f;
    const float span = torsoTop - crotch;
    const float hipR = std::max(s.hipWidth * 0.5f + s.limb * 1.2f, s.belly * 0.9f);
    const float neckR = headR_.x * 0.3f;
    Profile torso = [=](float t) {
        float rx;
        if (t < 0.18f) rx = hipR * std::sqrt(smooth(0.0f, 0.18f, t) * 0.85f + 0.15f * (t > 0));
        else if (t < 0.45f) rx = hipR + (s.belly - hipR) * smooth(0.18f, 0.45f, t);
        else if (t < 0.78f) rx = s.belly + (s.chest - s.belly) * smooth(0.45f, 0.78f, t);
        else rx = s.chest + (neckR - s.chest) * smooth(0.78f, 1.0f, t);
        if (t <= 0.0f) rx = 0;
        float close = t > 0.97f ? std::sqrt(std::max(0.0f, (1 - t) / 0.03f)) : 1.0f;
        return vec2(rx * close, rx * 0.82f * close);
    };
    auto torsoSkin = [=, this](vec3 p) {
        float t = (p.y - pelvisY_) / s.torsoLength;
        InfluenceSet w;
        float pel = 1 - smooth(0.05f, 0.45f, t), top = smooth(0.45f, 0.85f, t), nk = smooth(0.95f, 1.1f, t);
        w.add(bPelvis, pel);
        w.add(bChest, top * (1 - nk));
        w.add(bNeck, nk);
        w.add(bSpine, std::max(0.0f, 1 - pel - top));
        return w.finish();
    };
    // Shirt over the upper torso, trousers over the lower part: the trousers are a slightly wider
    // copy of the lower half so the colours meet at a waistline.
    mb.lathe({0, crotch, 0}, {0, torsoTop, 0}, torso, s.top, torsoSkin, 28, 22);
    const float waist = 0.42f;
    Profile pants = [=](float t) {
        vec2 r = torso(t * waist);
        return r * 1.035f + vec2(t >= 1 ? 0 : 0.0f);
    };
    mb.lathe({0, crotch - 0.003f, 0}, {0, crotch + span * waist, 0}, pants, s.bottom, torsoSkin, 28, 10);
    // Belt line.
    mb.torus({0, crotch + span * waist, 0}, {0, 1, 0}, torso(waist).x * 1.02f, 0.012f, shade(s.bottom, 0.7f),
             torsoSkin, 28, 6);

    // Neck and head.
    mb.limb(at(neck_), at(head_) + vec3(0, headR_.y * 0.3f, 0), neckR, neckR * 0.95f, s.skin,
            segmentBlend(at(neck_), at(head_), bNeck, bHead, 0.5f), 14, 6);
    headSkin_ = [this, bHead](vec3 p) { return faceWeights(p, bHead); };
    mb.lathe({headC_.x, headBottom_, headC_.z}, {headC_.x, headTop_, headC_.z},
             [this](float t) { return headProfile(st_.headShape, t) * vec2(headR_.x, headR_.z); }, s.skin, headSkin_,
             36, 28);

    // Arms.
    for (int i = 0; i < 2; ++i) {
        const int bClav = bone(clav_[i]), bUp = bone(upper_[i]), bFo = bone(fore_[i]), bHa = bone(hand_[i]);
        vec3 sh = at(upper_[i]), el = at(fore_[i]), wr = at(hand_[i]);
        (void)bClav;
        mb.ellipsoid(sh + vec3(0, -s.limb * 0.3f, 0), vec3(s.limb * 1.3f), fw::identityQuat(), s.top,
                     [=](vec3 p) {
                         InfluenceSet w;
                         float t = glm::dot(p - sh, glm::normalize(el - sh)) / (s.limb * 1.5f);
                         float a = smooth(-0.6f, 0.8f, t);
                         w.add(bUp, a);
                         w.add(bChest, 1 - a);
                         return w.finish();
                     },
                     16, 10);
        mb.limb(sh, el, s.limb * 1.2f, s.limb * 1.05f, s.top, segmentBlend(sh, el, bUp, bFo, 0.7f, bChest, 0.12f));
        mb.limb(el, wr, s.limb * 1.0f, s.limb * 0.85f, s.skin, segmentBlend(el, wr, bFo, bHa, 0.9f, bUp, 0.18f));
        vec3 dir = glm::normalize(wr - el);
        float x = i == 0 ? 1.0f : -1.0f;
        // Palms face the body, thumbs forward; chunky arms end in mittens.
        mb.hand(wr, dir, {0, 0, 1}, {-x, 0, 0}, s.limb * 1.75f + 0.01f, s.limb >= 0.05f ? 0 : 3, s.skin,
                rigid(bHa));
        // Cuff where the sleeve ends.
        mb.torus(el + (wr - el) * 0.02f, el - sh, s.limb * 1.12f, s.limb * 0.25f, shade(s.top, 0.8f),
                 rigid(bFo), 16, 6);
    }

    // Legs and shoes.
    for (int i = 0; i < 2; ++i) {
        const int bTh = bone(thigh_[i]), bSh = bone(shin_[i]), bFt = bone(foot_[i]);
        vec3 hp = at(thigh_[i]), kn = at(shin_[i]), an = at(foot_[i]);
        mb.limb(hp, kn, s.limb * 1.45f, s.limb * 1.2f, s.bottom, segmentBlend(hp, kn, bTh, bSh, 0.72f, bPelvis, 0.12f));
        mb.limb(kn, an, s.limb * 1.15f, s.limb * 0.95f, s.bottom, segmentBlend(kn, an, bSh, bFt, 0.9f, bTh, 0.2f));
        float len = 0.07f + s.limb * 1.6f;
        mb.ellipsoid(an + vec3(0, -0.025f, len * 0.45f), vec3(s.limb * 1.55f + 0.015f, 0.05f, len), fw::identityQuat(),
                     s.shoes, rigid(bFt), 18, 10);
        mb.ellipsoid(an + vec3(0, -0.055f, len * 0.45f), vec3(s.limb * 1.6f + 0.018f, 0.018f, len * 1.02f),
                     fw::identityQuat(), shade(s.shoes, 0.55f), rigid(bFt), 18, 6);
    }

    // Tail.
    const vec3 back{0, pelvisY_ + 0.02f, -hipR * 0.8f};
    switch (s.tail) {
        case Tail::None: break;
        case Tail::Thin: {
            vec3 a = back, b = back + vec3(0.06f, 0.04f, -0.1f), c = b + vec3(0.12f, 0.1f, -0.02f);
            mb.limb(a, b, 0.018f, 0.014f, s.skin, rigid(bPelvis), 10, 4);
            mb.limb(b, c, 0.014f, 0.01f, s.skin, rigid(bPelvis), 10, 4);
            mb.ellipsoid(c, vec3(0.025f), fw::identityQuat(), s.skin, rigid(bPelvis), 10, 6);
            break;
        }
        case Tail::Fluffy:
            mb.ellipsoid(back + vec3(0, 0.04f, -0.06f), vec3(0.085f, 0.085f, 0.075f), fw::identityQuat(),
                         mixc(s.skin, vec4(1), 0.35f), rigid(bPelvis), 14, 10);
            break;
        case Tail::Lizard:
            // Sweeps out to the side so it shows from the front.
            mb.cone(back + vec3(0, 0.0f, 0.02f), back + vec3(-0.3f, -0.16f, -0.22f), s.belly * 0.55f, s.skin,
                    rigid(bPelvis), 18, 0.4f);
            break;
    }

    // Face: brows, cheeks, mouth, lids, then the head's own features.
    const vec4 browColor = s.hair == Hair::None ? shade(s.skin, 0.45f) : shade(s.hairColor, 0.85f);
    for (int k = 0; k < 2; ++k) {
        const int bIn = bone(face1_[k]), bOut = bone(face1_[2 + k]);
        vec3 in = at(face1_[k]) + vec3(0, 0, -0.012f), outp = at(face1_[2 + k]) + vec3(0, 0, -0.012f);
        mb.limb(in, outp, headR_.x * 0.055f, headR_.x * 0.04f, browColor,
                [=](vec3 p) {
                    float t = std::clamp(glm::dot(p - in, outp - in) / glm::dot(outp - in, outp - in), 0.0f, 1.0f);
                    InfluenceSet w;
                    w.add(bIn, 1 - t);
                    w.add(bOut, t);
                    return w.finish();
                },
                10, 6);
        const int bCh = bone(face1_[4 + k]);
        vec3 ch = at(face1_[4 + k]) + vec3(0, 0, -0.014f);
        mb.ellipsoid(ch, vec3(headR_.x * 0.16f, headR_.x * 0.1f, headR_.x * 0.05f), fw::identityQuat(),
                     mixc(s.skin, vec4(1.0f, 0.45f, 0.5f, 1), 0.45f), rigid(bCh), 12, 8);
    }
    const vec4 lipColor = mixc(shade(s.skin, 0.8f), vec4(0.85f, 0.3f, 0.35f, 1), 0.45f);
    // A smile: the mouth's ends curve up and back around the face.
    size_t mouthStart = mb.mesh.positions.size();
    mb.ellipsoid(mouth_, vec3(mouthW_ * 1.1f, headR_.y * 0.07f, headR_.z * 0.05f), fw::identityQuat(), lipColor,
                 lipSkin(), 22, 12);
    mb.ellipsoid(mouth_ + vec3(0, -headR_.y * 0.01f, headR_.z * 0.014f),
                 vec3(mouthW_ * 0.96f, headR_.y * 0.045f, headR_.z * 0.05f), fw::identityQuat(),
                 vec4(0.32f, 0.07f, 0.1f, 1), lipSkin(), 22, 10);
    for (size_t v = mouthStart; v < mb.mesh.positions.size(); ++v) {
        vec3& p = mb.mesh.positions[v];
        float u = (p.x - mouth_.x) / mouthW_;
        p.y += headR_.y * 0.09f * u * u;
        p.z = headSurface(p.x, p.y).z + (p.z - mouth_.z) - 0.006f;
    }
    for (int k = 0; k < 2; ++k) {
        vec3 e = eyeC_[k == 0 ? 1 : 0];
        const int bLow = bone(face2_[6 + k]), bUpL = bone(face2_[8 + k]);
        float R = eyeR_ * 1.1f;
        vec4 lidColor = shade(s.skin, 0.93f);
        mb.lathe(e + vec3(0, eyeR_ * 0.72f, 0), e + vec3(0, R, 0),
                 [R, this](float t) {
                     float y = eyeR_ * 0.72f + (R - eyeR_ * 0.72f) * t;
                     float r = std::sqrt(std::max(0.0f, R * R - y * y));
                     return vec2(r, r);
                 },
                 lidColor, rigid(bUpL), 20, 6);
        mb.lathe(e + vec3(0, -R, 0), e + vec3(0, -eyeR_ * 0.86f, 0),
                 [R, this](float t) {
                     float y = -R + (R - eyeR_ * 0.86f) * t;
                     float r = std::sqrt(std::max(0.0f, R * R - y * y));
                     return vec2(r, r);
                 },
                 lidColor, rigid(bLow), 20, 4);
    }
    headFeatures(mb);

    parts_.bodyMesh = std::make_shared<CpuMesh>(std::move(mb.mesh));

    // Eyes: a white ball with the iris and pupil along -Y of the mesh.
    MeshBuilder eye;
    eye.ellipsoid({0, 0, 0}, vec3(1), fw::identityQuat(), {0.98f, 0.98f, 0.96f, 1}, rigid(0), 20, 14);
    eye.ellipsoid({0, -0.8f, 0}, {0.6f, 0.28f, 0.6f}, fw::identityQuat(), s.iris, rigid(0), 18, 8);
    eye.ellipsoid({0, -0.93f, 0}, {0.32f, 0.12f, 0.32f}, fw::identityQuat(), {0.05f, 0.05f, 0.07f, 1}, rigid(0), 14,
                  6);
    eye.ellipsoid({-0.3f, -0.97f, 0.22f}, vec3(0.12f), fw::identityQuat(), vec4(1), rigid(0), 8, 6);
    parts_.eyeMesh = std::make_shared<CpuMesh>(std::move(eye.mesh));
}

Influence Builder::faceWeights(vec3 p, int bHead) {
    InfluenceSet w;
    float total = 0;
    auto add = [&](fw::Object* o, float x) {
        if (x <= 1e-4f) return;
        w.add(bone(o), x);
        total += x;
    };
    auto at = [](fw::Object* o) { return o->transform().position(); };
    const float rx = headR_.x;
    // The chin and lower face ride on the jaw.
    float jaw = smooth(mouth_.y - 0.01f, mouth_.y - 0.2f * headR_.y, p.y) *
                smooth(headC_.z - 0.35f * headR_.z, headC_.z + 0.3f * headR_.z, p.z);
    add(face1_[6], 0.95f * jaw);
    for (int k = 0; k < 2; ++k) {
        add(face1_[4 + k], 0.6f * falloff(glm::length(p - at(face1_[4 + k])) / (0.32f * rx)));
        add(face1_[k], 0.35f * falloff(glm::length(p - at(face1_[k])) / (0.18f * rx)));
        add(face1_[2 + k], 0.35f * falloff(glm::length(p - at(face1_[2 + k])) / (0.18f * rx)));
        add(face2_[2 + k], 0.5f * falloff(glm::length(p - at(face2_[2 + k])) / (0.15f * rx)));
        add(face2_[4 + k], 0.35f * falloff(glm::length(p - at(face2_[4 + k])) / (0.12f * rx)));
    }
    w.add(bHead, std::max(0.0f, 1 - total));
    return w.finish();
}

SkinRule Builder::lipSkin() {
    // Upper half follows the upper lips, lower half the lower lips, the ends the corners.
    const int upL = bone(face2_[4]), upR = bone(face2_[5]), loL = bone(face2_[0]), loR = bone(face2_[1]),
              coL = bone(face2_[2]), coR = bone(face2_[3]);
    const vec3 m = mouth_;
    const float mw = mouthW_;
    return [=](vec3 p) {
        float sx = std::clamp((p.x - m.x) / (mw * 1.1f), -1.0f, 1.0f);
        float corner = smooth(0.55f, 1.0f, std::abs(sx));
        float right = smooth(-0.3f, 0.3f, sx);  // +X is the character's right
        float up = smooth(-0.35f, 0.35f, (p.y - m.y) / (mw * 0.2f));
        InfluenceSet w;
        float mid = 1 - corner;
        w.add(upR, mid * right * up);
        w.add(upL, mid * (1 - right) * up);
        w.add(loR, mid * right * (1 - up));
        w.add(loL, mid * (1 - right) * (1 - up));
        w.add(sx > 0 ? coR : coL, corner);
        return w.finish();
    };
}

void Builder::headFeatures(MeshBuilder& mb) {
    const Style& s = st_;
    const SkinRule head = rigid(bone(head_));
    const vec3 C = headC_, R = headR_;
    auto side = [&](float y) {  // the head's half-width at height y
        float t = std::clamp((y - headBottom_) / (headTop_ - headBottom_), 0.0f, 1.0f);
        return headProfile(s.headShape, t).x * R.x;
    };
    const float crownY = headTop_;
    const quat none = fw::identityQuat();

    // Nose, between the eyes and the mouth.
    float noseY = nostrils_->transform().position().y;
    vec3 nose = headSurface(0, noseY);
    const vec4 noseColor = mixc(s.skin, vec4(0.95f, 0.45f, 0.4f, 1), 0.18f);
    switch (s.nose) {
        case Nose::Button: mb.ellipsoid(nose, vec3(R.x * 0.16f, R.x * 0.14f, R.x * 0.15f), none, noseColor, head, 14, 10); break;
        case Nose::Bulb: mb.ellipsoid(nose + vec3(0, -0.01f, 0.01f), vec3(R.x * 0.22f, R.x * 0.19f, R.x * 0.2f), none, noseColor, head, 16, 12); break;
        case Nose::Long:
            mb.limb(nose - vec3(0, 0, 0.02f), nose + vec3(0, -0.03f, R.z * 0.55f), R.x * 0.09f, R.x * 0.07f, noseColor, head, 12, 6);
            break;
        case Nose::Pointy: mb.cone(nose - vec3(0, 0, 0.03f), nose + vec3(0, 0.01f, R.z * 0.4f), R.x * 0.12f, noseColor, head, 14); break;
        case Nose::Snout:
            mb.ellipsoid(nose + vec3(0, -0.01f, 0.0f), vec3(R.x * 0.24f, R.x * 0.16f, R.x * 0.16f), none, noseColor, head, 16, 10);
            for (float x : {-1.0f, 1.0f})
                mb.ellipsoid(nose + vec3(x * R.x * 0.08f, -0.01f, R.x * 0.15f), vec3(R.x * 0.04f, R.x * 0.05f, R.x * 0.02f),
                             none, shade(noseColor, 0.4f), head, 8, 6);
            break;
    }

    // Ears.
    for (float x : {-1.0f, 1.0f}) {
        float y = C.y + R.y * 0.05f;
        vec3 base{x * side(y) * 0.96f, y, C.z - R.z * 0.05f};
        vec4 inner = mixc(s.skin, vec4(1.0f, 0.6f, 0.65f, 1), 0.35f);
        switch (s.ears) {
            case Ears::None: break;
            case Ears::Round:
                mb.ellipsoid(base + vec3(x * R.x * 0.08f, R.y * 0.12f, 0), vec3(R.x * 0.1f, R.y * 0.26f, R.z * 0.22f), none, s.skin, head, 14, 10);
                mb.ellipsoid(base + vec3(x * R.x * 0.15f, R.y * 0.12f, R.z * 0.03f), vec3(R.x * 0.04f, R.y * 0.17f, R.z * 0.13f), none, inner, head, 10, 6);
                break;
            case Ears::Pointy:
                mb.cone(base, base + vec3(x * R.x * 0.55f, R.y * 0.45f, -R.z * 0.1f), R.y * 0.2f, s.skin, head, 14);
                break;
            case Ears::Long: {
                vec3 top = base + vec3(x * R.x * 0.05f, 0, 0) + vec3(x * R.x * 0.25f, R.y * 1.9f, -R.z * 0.1f);
                vec3 root{x * R.x * 0.45f, crownY - R.y * 0.25f, C.z - R.z * 0.1f};
                mb.limb(root, top, R.x * 0.16f, R.x * 0.2f, s.skin, head, 14, 8);
                mb.limb(root + vec3(0, R.y * 0.3f, R.x * 0.1f), top + vec3(0, -R.y * 0.1f, R.x * 0.12f), R.x * 0.07f, R.x * 0.1f, inner, head, 10, 6);
                break;
            }
            case Ears::Droopy: {
                vec3 root = base + vec3(0, R.y * 0.35f, 0);
                mb.ellipsoid(root + vec3(x * R.x * 0.2f, -R.y * 0.45f, 0), vec3(R.x * 0.14f, R.y * 0.6f, R.z * 0.3f),
                             fw::angleAxis(x * 18, {0, 0, 1}), shade(s.hairColor, 1.0f), head, 14, 10);
                break;
            }
        }
    }

    // Horns and antennae.
    for (float x : {-1.0f, 1.0f}) {
        vec3 top{x * R.x * 0.45f, crownY - R.y * 0.18f, C.z};
        switch (s.horns) {
            case Horns::None: break;
            case Horns::Nubs: mb.cone(top - vec3(0, 0.02f, 0), top + vec3(x * 0.03f, R.y * 0.35f, 0.01f), R.x * 0.13f, s.accent, head, 14); break;
            case Horns::Curled:
                mb.cone(top - vec3(0, 0.02f, 0), top + vec3(x * R.x * 0.45f, R.y * 0.55f, 0), R.x * 0.14f, s.accent, head, 14, -0.8f);
                break;
            case Horns::Antennae: {
                vec3 tip = top + vec3(x * R.x * 0.35f, R.y * 0.8f, 0.02f);
                mb.limb(top - vec3(0, 0.02f, 0), tip, 0.008f, 0.006f, shade(s.skin, 0.7f), head, 8, 4);
                mb.ellipsoid(tip, vec3(R.x * 0.12f), none, s.accent, head, 12, 8);
                break;
            }
        }
    }

    // Hair.
    const vec4 hc = s.hairColor;
    switch (s.hair) {
        case Hair::None: break;
        case Hair::Tuft:
            for (int i = -1; i <= 1; ++i)
                mb.cone({i * R.x * 0.12f, crownY - R.y * 0.15f, C.z + R.z * 0.1f},
                        {i * R.x * 0.3f, crownY + R.y * 0.3f, C.z + R.z * (0.15f + 0.05f * std::abs(i))}, R.x * 0.16f, hc, head, 12, 0.4f);
            break;
        case Hair::Spiky:
            for (int i = 0; i < 7; ++i) {
                float a = (i - 3) * 0.42f;
                vec3 b{std::sin(a) * R.x * 0.5f, crownY - R.y * 0.2f, C.z - std::cos(a) * R.z * 0.2f};
                mb.cone(b, b + vec3(std::sin(a) * R.x * 0.35f, R.y * 0.5f, -R.z * 0.15f), R.x * 0.17f, hc, head, 10);
            }
            break;
        case Hair::Bob:
            mb.lathe({C.x, C.y - R.y * 0.35f, C.z - R.z * 0.1f}, {C.x, crownY + R.y * 0.08f, C.z - R.z * 0.06f},
                     [&](float t) {
                         float y = C.y - R.y * 0.35f + t * (R.y * 1.43f);
                         float w = side(std::min(y, crownY - 0.01f)) * 1.1f + 0.012f;
                         float close = t > 0.85f ? std::sqrt(std::max(0.0f, (1 - t) / 0.15f)) : 1.0f;
                         return vec2(std::max(w, R.x * 0.5f) * close, R.z * 1.02f * close);
                     },
                     hc, head, 28, 14);
            // Fringe.
            mb.ellipsoid({0, C.y + R.y * 0.62f, C.z + R.z * 0.45f}, vec3(R.x * 0.75f, R.y * 0.22f, R.z * 0.45f), none, hc, head, 20, 10);
            break;
        case Hair::Mohawk:
            for (int i = 0; i < 5; ++i) {
                float z = C.z + R.z * (0.5f - i * 0.3f);
                float y = headC_.y + R.y * (0.85f - std::abs(i - 1.5f) * 0.1f);
                mb.cone({0, y - 0.02f, z}, {0, y + R.y * 0.45f, z - R.z * 0.2f}, R.x * 0.16f, hc, head, 10);
            }
            break;
        case Hair::Bun:
            mb.ellipsoid({0, crownY - R.y * 0.18f, C.z - R.z * 0.1f}, vec3(R.x * 0.98f, R.y * 0.45f, R.z * 0.95f), none, hc, head, 24, 12);
            mb.ellipsoid({0, crownY + R.y * 0.15f, C.z - R.z * 0.35f}, vec3(R.x * 0.38f), none, hc, head, 16, 10);
            break;
        case Hair::Curls:
            for (int i = 0; i < 9; ++i) {
                float a = i * 2.4f;
                float r = 0.25f + 0.5f * (i % 3) / 2.0f;
                vec3 p{std::cos(a) * R.x * r * 0.9f, crownY - R.y * (0.1f + 0.08f * (i % 3)), C.z + std::sin(a) * R.z * r * 0.7f - R.z * 0.1f};
                mb.ellipsoid(p, vec3(R.x * 0.26f), none, shade(hc, 0.9f + 0.05f * (i % 3)), head, 12, 8);
            }
            break;
    }

    // Hats.
    const vec4 ac = s.accent;
    const vec4 hatColor = s.hairColor;
    const float brimY = crownY - R.y * 0.28f;
    const float brimR = side(brimY) * 1.08f + 0.01f;
    switch (s.hat) {
        case Hat::None: break;
        case Hat::Top:
            mb.lathe({0, brimY - 0.01f, C.z}, {0, brimY + 0.012f, C.z}, [&](float t) { return vec2(brimR * 1.45f * (t < 1 && t > 0 ? 1.0f : 0.98f)); }, hatColor, head, 28, 2);
            mb.lathe({0, brimY, C.z}, {0, brimY + R.y * 1.15f, C.z}, [&](float t) { float c = t > 0.96f ? 0 : 1; return vec2(brimR * 0.8f * c * (1 + 0.05f * t)); }, hatColor, head, 28, 8);
            mb.torus({0, brimY + R.y * 0.18f, C.z}, {0, 1, 0}, brimR * 0.81f, R.y * 0.07f, ac, head, 28, 6);
            break;
        case Hat::Beanie:
            mb.lathe({0, brimY - R.y * 0.02f, C.z}, {0, crownY + R.y * 0.22f, C.z}, [&](float t) {
                    float c = std::sqrt(std::max(0.0f, 1 - t * t));
                    return vec2(brimR * c, brimR * 1.02f * c); }, hatColor, head, 28, 10);
            mb.torus({0, brimY, C.z}, {0, 1, 0}, brimR, R.y * 0.08f, ac, head, 28, 8);
            mb.ellipsoid({0, crownY + R.y * 0.3f, C.z}, vec3(R.x * 0.2f), none, ac, head, 12, 8);
            break;
        case Hat::Wizard:
            mb.lathe({0, brimY - 0.012f, C.z}, {0, brimY + 0.008f, C.z}, [&](float) { return vec2(brimR * 1.55f); }, hatColor, head, 28, 2);
            mb.cone({0, brimY, C.z}, {0, brimY + R.y * 2.2f, C.z - R.z * 0.35f}, brimR * 0.95f, hatColor, head, 28, -0.25f);
            mb.torus({0, brimY + 0.015f, C.z}, {0, 1, 0}, brimR * 0.93f, R.y * 0.06f, ac, head, 28, 6);
            mb.ellipsoid({brimR * 0.45f, brimY + R.y * 0.7f, C.z + brimR * 0.7f}, vec3(R.x * 0.08f), none, {1.0f, 0.9f, 0.3f, 1}, head, 8, 6);
            break;
        case Hat::Cap:
            mb.lathe({0, brimY, C.z}, {0, crownY + R.y * 0.1f, C.z}, [&](float t) {
                    float c = std::sqrt(std::max(0.0f, 1 - t * t));
                    return vec2(brimR * c); }, hatColor, head, 28, 10);
            mb.ellipsoid({0, brimY + 0.005f, C.z + brimR * 0.95f}, vec3(brimR * 0.8f, 0.012f, brimR * 0.6f), none, ac, head, 18, 6);
            mb.ellipsoid({0, crownY + R.y * 0.1f, C.z}, vec3(R.x * 0.07f), none, ac, head, 8, 6);
            break;
        case Hat::Crown:
            mb.torus({0, brimY + R.y * 0.08f, C.z}, {0, 1, 0}, brimR * 0.78f, R.y * 0.07f, ac, head, 28, 8);
            for (int i = 0; i < 7; ++i) {
                float a = 2 * kPi * i / 7;
                vec3 b{std::sin(a) * brimR * 0.78f, brimY + R.y * 0.08f, C.z + std::cos(a) * brimR * 0.78f};
                mb.cone(b, b + vec3(0, R.y * 0.42f, 0), R.y * 0.1f, ac, head, 8);
                mb.ellipsoid(b + vec3(0, R.y * 0.46f, 0), vec3(R.y * 0.05f), none, {0.85f, 0.15f, 0.3f, 1}, head, 6, 4);
            }
            break;
    }
}

void Builder::bodyColliders() {
    auto at = [](fw::Object* o) { return o->transform().position(); };
    auto capsule = [&](fw::Object* bone, vec3 a, vec3 b, float radius) {
        fw::Object* o = node(bone->name() + " Collider", bone, (a + b) * 0.5f);
        o->transform().setRotation(fw::fromToRotation({0, 1, 0}, b - a));
        auto& c = o->addComponent<fw::CapsuleCollider>(radius, glm::length(b - a) + 2 * radius);
        colliders_.push_back(&c);
    };
    const Style& s = st_;
    capsule(spine_, {0, hipY_ - 0.03f, 0}, {0, neckY_ - std::max(s.belly, s.chest) * 0.5f, 0}, std::max(s.belly, s.chest));
    {
        fw::Object* o = node("head Collider", head_, headC_);
        colliders_.push_back(&o->addComponent<fw::SphereCollider>(std::max({headR_.x, headR_.y, headR_.z})));
    }
    for (int i = 0; i < 2; ++i) {
        capsule(upper_[i], at(upper_[i]), at(fore_[i]), s.limb * 1.2f);
        capsule(fore_[i], at(fore_[i]), at(hand_[i]) + glm::normalize(at(hand_[i]) - at(fore_[i])) * s.limb * 2.5f,
                s.limb * 1.3f);
        capsule(thigh_[i], at(thigh_[i]), at(shin_[i]), s.limb * 1.45f);
        capsule(shin_[i], at(shin_[i]), at(foot_[i]), s.limb * 1.2f);
    }
    for (fw::Collider* c : colliders_) c->setEnabled(false);
}

void Builder::rigDescription() {
    CharacterVariables& v = *parts_.variables;
    v.CharacterName = std::string(st_.name);
    v.IKControllersBody.assign(body_.begin(), body_.end());
    v.IKControllersFace1.assign(face1_.begin(), face1_.end());
    v.IKControllersFace2.assign(face2_.begin(), face2_.end());
    v.CharacterBones = {pelvis_, hand_[0], hand_[1], foot_[0], foot_[1], spine_, chest_, neck_, head_};
    v.RotationBones = {head_, body_[kRightHand], body_[kLeftHand], body_[kRightFoot], body_[kLeftFoot], pelvis_};
    v.ScaleBones = {neck_, hand_[0], hand_[1], foot_[0], foot_[1]};
    v.NeckBone = neck_;
    v.NostrilsBone = nostrils_;
    v.CharacterColliders = colliders_;
    size_t i = 0;
    v.IKControllerMeshesBody.assign(meshObjects_.begin(), meshObjects_.begin() + kBodyControllerCount);
    i = kBodyControllerCount;
    // Face meshes were made in creation order; put them in index order.
    auto meshOf = [&](fw::Object* c) -> fw::Object* {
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
    ik.captureRest();
}

namespace {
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
    skin.material = fw::Material::toon(vec4(1), 0.006f, 0.25f);
    for (fw::Object* b : parts_.skinBones) skin.bones.push_back(&b->transform());
    skin.bindPoses = parts_.bindPoses;
    auto eyeMesh = toMesh(*parts_.eyeMesh, std::string(st_.name) + " Eye");
    eyeMesh->boneIndices.clear();
    eyeMesh->boneWeights.clear();
    auto eyeMat = fw::Material::toon(vec4(1), 0.0f, 0.0f);
    eyeMat->shadeColor = vec3(0.8f, 0.8f, 0.85f);
    eyeMat->emissive = st_.eyeGlow;
    for (fw::Object* e : parts_.eyeMeshObjects) e->addComponent<fw::MeshRenderer>(eyeMesh, eyeMat);
}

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
        for (fw::Object* o : {clav_[i], upper_[i], fore_[i], hand_[i], thigh_[i], shin_[i], foot_[i]}) bone(o);
    if (opt_.withMeshes) meshes();
    // The animated objects carry players: rotation bones, scale bones (controllers have theirs).
    for (fw::Object* o : {head_, pelvis_, neck_, hand_[0], hand_[1], foot_[0], foot_[1]}) o->addComponent<fw::Animation>();
    bodyColliders();
    rigDescription();
    parts_.ik = &root.addComponent<fw::CharacterIK>();
    solver();
    parts_.controllerMeshObjects = meshObjects_;
    parts_.controllerColors = controllerColors_;
    // Face controllers start hidden (their show transition at its hidden state) and cannot be picked.
    for (int k = kBodyControllerCount; k < int(meshObjects_.size()); ++k) {
        fw::Object* sphere = &meshObjects_[k]->transform().child(0)->object();
        sphere->getComponent<fw::Transition>()->snapTo(true);
        sphere->transform().setLocalScale(vec3(0));
    }
    std::vector<fw::Object*> faceControllers(face1_.begin(), face1_.end());
    faceControllers.insert(faceControllers.end(), face2_.begin(), face2_.end());
    for (fw::Object* c : faceControllers)
        if (auto* col = c->getComponent<fw::SphereCollider>()) col->setEnabled(false);
    // Bind poses: mesh space (the body object's) to each bone's space at rest.
    glm::mat4 bodyToWorld = parts_.body->transform().localToWorldMatrix();
    for (fw::Object* b : parts_.skinBones)
        parts_.bindPoses.push_back(b->transform().worldToLocalMatrix() * bodyToWorld);
    if (opt_.withMeshes) renderers();
    // Built looking along +Z; turned to face -Z, toward a camera that looks along +Z.
    root.transform().setLocalRotation(fw::angleAxis(180, {0, 1, 0}));
    if (!opt_.active) root.setActive(false);
    return parts_;
}

}  // namespace

CharacterParts buildCharacter(fw::Scene& scene, std::string_view name, const BuildOptions& options) {
    const Style* s = findStyle(name);
    if (!s) return {};
    return Builder(scene, *s, options).build();
}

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
        for (int k = 0; k < 4; ++k)
            if (m.boneWeights[v][k] > 0) acc += m.boneWeights[v][k] * (skin[m.boneIndices[v][k]] * p);
        out[v] = vec3(acc);
    }
    return out;
}

std::vector<CharacterParts> buildAllCharacters(fw::Scene& scene, const BuildOptions& options) {
    std::vector<CharacterParts> out;
    for (std::string_view n : kCharacterNames) out.push_back(buildCharacter(scene, n, options));
    return out;
}

}  // namespace vantrel::chars
