/*
 * Fills a scene with a small animated test subject: a sun, a ground plane, a skinned figure, and
 * optionally props and a second camera stacked over the main one. The figure's mesh is assembled
 * from primitives, each bound to one bone by index, so the mesh builder, the skeleton table and
 * the motion component must agree on the bone order. Bones are created and their bind poses
 * captured at rest, and from then on the motion component turns some of them on each update. The
 * returned struct points at components that live in the scene.
 */
#include "framework/render/sample_scene.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "framework/render/camera.h"
#include "framework/render/material.h"
#include "framework/render/mesh.h"
#include "framework/render/mesh_renderer.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace fw {
namespace {

// Swings the figure's arms and turns its head with the frame clock, so every frame poses the
// skeleton anew.
class SampleMotion : public Component {
  public:
    // Bones to turn, filled in after the component is added; one left null is skipped.
    Transform* armL = nullptr;
    Transform* armR = nullptr;
    Transform* head = nullptr;
    Transform* spine = nullptr;
    void update() override {
        // Angles come from absolute clock time rather than accumulated steps, so the same time
        // gives the same pose at any frame rate.
        float t = static_cast<float>(engine().clock().time);
        // Swings between -65 and -5 degrees; the right arm mirrors that range, but its extra phase
        // of 1 radian keeps the two out of step.
        if (armL) armL->setLocalRotation(angleAxis(-35.0f + 30.0f * std::sin(t * 2.0f), kForward));
        if (armR) armR->setLocalRotation(angleAxis(35.0f - 30.0f * std::sin(t * 2.0f + 1.0f), kForward));
        if (head) head->setLocalRotation(angleAxis(20.0f * std::sin(t * 1.3f), kUp));
        if (spine) spine->setLocalRotation(angleAxis(6.0f * std::sin(t * 1.7f), kRight));
    }
};

// One primitive, its placement in figure space, and the index of the single bone it follows.
struct Part {
    std::shared_ptr<Mesh> mesh;
    mat4 place;
    vec4 color;
    int bone;
};

// Builds the figure's parts at detail d (triangles grow with d squared).
std::shared_ptr<Mesh> figureMesh(int d) {
    const vec4 skin(1.0f, 0.8f, 0.65f, 1), shirt(0.25f, 0.55f, 0.95f, 1), pants(0.3f, 0.3f, 0.4f, 1),
        shoe(0.5f, 0.25f, 0.15f, 1), eye(0.08f, 0.08f, 0.1f, 1);
    // The minimums keep low detail from collapsing the shapes: d = 3 gives 6 segments, 3 rings and
    // 2 cap rings.
    int seg = std::max(6, 2 * d), rings = std::max(3, d);
    int capRings = std::max(2, d / 2);
    auto T = [](vec3 p) { return glm::translate(mat4(1), p); };
    // The figure faces -z. The eye centres lie 0.21 from the head's centre, just inside its 0.22
    // radius, so the eyes bulge out of the surface.
    std::vector<Part> parts = {
        {Mesh::capsule(0.2f, 0.62f, seg, capRings), T({0, 1.3f, 0}), shirt, 1},
        {Mesh::sphere(0.19f, seg, rings), T({0, 1.02f, 0}), pants, 0},
        {Mesh::sphere(0.22f, seg, rings), T({0, 1.82f, 0}), skin, 2},
        {Mesh::sphere(0.035f, seg / 2, rings / 2), T({-0.08f, 1.86f, -0.19f}), eye, 2},
        {Mesh::sphere(0.035f, seg / 2, rings / 2), T({0.08f, 1.86f, -0.19f}), eye, 2},
        {Mesh::sphere(0.04f, seg / 2, rings / 2), T({0, 1.8f, -0.22f}), skin, 2},
    };
    for (int side = -1; side <= 1; side += 2) {
        float s = static_cast<float>(side);
        // Left limbs start at bones 3 and 7, right ones at 5 and 9; adding 1 gives the forearm or
        // shin.
        int arm = side < 0 ? 3 : 5, thigh = side < 0 ? 7 : 9;
        parts.push_back({Mesh::capsule(0.065f, 0.36f, seg, capRings), T({s * 0.28f, 1.38f, 0}), shirt, arm});
        parts.push_back(
            {Mesh::capsule(0.055f, 0.34f, seg, capRings), T({s * 0.28f, 1.08f, 0}), skin, arm + 1});
        parts.push_back({Mesh::sphere(0.07f, seg, rings), T({s * 0.28f, 0.88f, 0}), skin, arm + 1});
        parts.push_back({Mesh::capsule(0.09f, 0.48f, seg, capRings), T({s * 0.1f, 0.75f, 0}), pants, thigh});
        parts.push_back(
            {Mesh::capsule(0.075f, 0.46f, seg, capRings), T({s * 0.1f, 0.3f, 0}), pants, thigh + 1});
        // The rotation applies before the translation, laying the capsule along z as a foot.
        parts.push_back({Mesh::capsule(0.07f, 0.26f, seg, capRings),
                         T({s * 0.1f, 0.06f, -0.05f}) * glm::mat4_cast(angleAxis(90, kRight)), shoe,
                         thigh + 1});
    }
    auto m = std::make_shared<Mesh>();
    m->name = "Figure";
    for (const Part& p : parts) {
        // Full weight on one bone makes each part move rigidly. This is set before the append,
        // while the part's vertices are still separate from the others.
        p.mesh->boneIndices.assign(p.mesh->positions.size(), glm::u16vec4(p.bone, 0, 0, 0));
        p.mesh->boneWeights.assign(p.mesh->positions.size(), vec4(1, 0, 0, 0));
        m->append(*p.mesh, p.place, p.color);
    }
    return m;
}

}  // namespace

SampleScene buildSampleScene(Scene& scene, const SampleSceneOptions& o) {
    SampleScene out;

    Object& sunObj = scene.createObject("Sun");
    sunObj.transform().setEulerAngles({50, -30, 0});
    out.sun = &sunObj.addComponent<Light>();
    out.sun->shadows = o.shadows;
    out.sun->intensity = 1.0f;

    Object& ground = scene.createObject("Ground");
    auto& g =
        ground.addComponent<MeshRenderer>(Mesh::plane(20, 20), Material::toon(vec4(0.55f, 0.8f, 0.45f, 1)));
    // Keeps the plane out of the casters whose corners the renderer walks for its shadow map.
    g.castShadows = false;

    // Skeleton: 0 hips, 1 spine, 2 head, 3/4 left arm/forearm, 5/6 right, 7/8 left thigh/shin, 9/10 right.
    Object& rig = scene.createObject("Figure");
    struct BoneDef {
        const char* name;
        int parent;
        vec3 world;
    };
    // Positions are in world space. A parent must come before its children, because the loop below
    // looks it up among the bones already made.
    const BoneDef defs[] = {{"Hips", -1, {0, 1.0f, 0}},           {"Spine", 0, {0, 1.1f, 0}},
                            {"Head", 1, {0, 1.62f, 0}},           {"UpperArm.L", 1, {-0.28f, 1.55f, 0}},
                            {"Forearm.L", 3, {-0.28f, 1.22f, 0}}, {"UpperArm.R", 1, {0.28f, 1.55f, 0}},
                            {"Forearm.R", 5, {0.28f, 1.22f, 0}},  {"Thigh.L", 0, {-0.1f, 0.98f, 0}},
                            {"Shin.L", 7, {-0.1f, 0.52f, 0}},     {"Thigh.R", 0, {0.1f, 0.98f, 0}},
                            {"Shin.R", 9, {0.1f, 0.52f, 0}}};
    std::vector<Transform*> bones;
    for (const BoneDef& b : defs) {
        Object& bo = scene.createObject(b.name, b.parent < 0 ? &rig : &bones[b.parent]->object());
        bo.transform().setPosition(b.world);
        bones.push_back(&bo.transform());
    }
    // Detail rises until the mesh has at least the requested triangles, or d reaches 200, so the
    // count may overshoot, or fall short at the cap.
    int d = 3;
    std::shared_ptr<Mesh> mesh = figureMesh(d);
    while (mesh->triangleCount() < o.figureTriangles && d < 200) mesh = figureMesh(++d);
    auto& skin = rig.addComponent<SkinnedMeshRenderer>();
    skin.mesh = mesh;
    skin.material = Material::toon(vec4(1), o.outline ? 3.0f : 0.0f, 0.35f);
    skin.material->rimColor = vec4(1, 0.95f, 0.85f, 1);
    skin.bones = bones;
    // Must follow the bone assignment and precede any motion, since the mesh was modelled around
    // these rest positions.
    skin.captureBindPoses();
    out.figure = &skin;
    auto& motion = rig.addComponent<SampleMotion>();
    motion.spine = bones[1];
    motion.head = bones[2];
    motion.armL = bones[3];
    motion.armR = bones[5];

    if (o.props) {
        Object& box = scene.createObject("Crate");
        box.transform().setPosition({1.3f, 0.3f, 0.6f});
        box.transform().setEulerAngles({0, 25, 0});
        box.addComponent<MeshRenderer>(Mesh::box(vec3(0.6f)),
                                       Material::toon(vec4(0.9f, 0.6f, 0.3f, 1), 2.5f));
        Object& ring = scene.createObject("Ring");
        ring.transform().setPosition({-1.3f, 0.9f, 0.8f});
        ring.transform().setEulerAngles({70, 20, 0});
        auto glowMat = Material::toon(vec4(1.0f, 0.85f, 0.3f, 1));
        // A non-zero emissive makes the ring count as a glow source for the renderer.
        glowMat->emissive = vec3(0.6f, 0.45f, 0.1f);
        ring.addComponent<MeshRenderer>(Mesh::torus(0.35f, 0.07f, 40, 12), glowMat);
    }

    Object& camObj = scene.createObject("Main Camera");
    camObj.transform().setPosition({0, 1.25f, -o.cameraDistance});
    // The position must already be set, as the view direction is computed from it.
    camObj.transform().setRotation(lookRotation(vec3(0, 1.0f, 0) - camObj.transform().position()));
    out.camera = &camObj.addComponent<Camera>();
    out.camera->isMain = true;
    out.camera->fieldOfView = o.fieldOfView;
    out.camera->backgroundColor = vec4(0.62f, 0.78f, 0.95f, 1);
    // Clears the marker layer's bit, so this camera leaves the markers to the overlay.
    out.camera->cullingMask = ~(1u << o.markerLayer);
    out.camera->glow = o.glow;

    if (o.stackedCamera) {
        // As a child of the main camera with no offset of its own, it follows that view; the equal
        // field of view keeps markers aligned with the figure.
        Object& over = scene.createObject("Overlay Camera", &camObj);
        out.overlay = &over.addComponent<Camera>();
        out.overlay->fieldOfView = o.fieldOfView;
        out.overlay->depth = 1;
        // Keeps the colours already drawn but drops their depth, so the figure cannot hide the
        // markers.
        out.overlay->clearFlags = CameraClearFlags::DepthOnly;
        out.overlay->cullingMask = 1u << o.markerLayer;
        // Markers at the hands and the hips, seen through the figure.
        auto markerMat = Material::unlit(vec4(1.0f, 0.35f, 0.3f, 1));
        for (int b : {0, 4, 6}) {
            Object& m = scene.createObject("Marker", &bones[b]->object());
            m.layer = o.markerLayer;
            // On a forearm the joint is at height 1.22, so the offset of -0.34 puts the marker at
            // 0.88, the centre of the hand sphere.
            m.transform().setLocalPosition(b == 0 ? vec3(0) : vec3(0, -0.34f, 0));
            m.addComponent<MeshRenderer>(Mesh::sphere(0.05f, 12, 8), markerMat);
        }
    }
    return out;
}

}  // namespace fw
