#include "content/scenes/editor_scene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "app/cameras/fov.h"
#include "app/cameras/orbit_follow_cam.h"
#include "app/cameras/pinch_zoom.h"
#include "app/cameras/player_movers.h"
#include "app/cameras/touch_joystick.h"
#include "app/rig/character_variables.h"
#include "content/characters/characters.h"
#include "content/scenes/choose_character_scene.h"
#include "content/scenes/editor_wiring.h"
#include "content/scenes/intro_songs.h"
#include "content/scenes/sounds.h"
#include "framework/audio/audio_source.h"
#include "framework/gui/transition.h"
#include "framework/physics/collider.h"
#include "framework/physics/kinematic_body.h"
#include "framework/render/camera.h"
#include "framework/render/light.h"
#include "framework/render/material.h"
#include "framework/render/mesh.h"
#include "framework/render/mesh_renderer.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace vantrel::scenes {

using fw::vec3;
using fw::vec4;

namespace {

const vec4 kSky{0.55f, 0.74f, 0.93f, 1};

// Keeps a globe floating in front of whichever user camera is the main one, so the globe
// cameras (children of the user cameras) always see it. Only the position is kept: the
// rotation belongs to the user.
class GlobeAnchor : public fw::Component {
  public:
    fw::vec3 offset{0.0f, 0.0f, kGlobeDistance};  // in the camera's axes
    // In a portrait window: where the globe goes instead (when set). There the globe is also
    // shrunk by the window's aspect, so it takes the share of the width that it takes of the
    // height in landscape and fits the narrow view.
    std::optional<fw::vec3> portraitOffset;
    void lateUpdate() override {
        fw::Camera* cam = fw::Camera::main();
        if (!cam) return;
        fw::Transform& c = cam->transform();
        // The globe camera frames at distance 1 what the user camera frames there, so keep the
        // offset in units of that framing: x in screen widths, y in screen heights.
        float halfH = 0.5f * fw::frustumHeightAt(cam->fieldOfView, kGlobeDistance);
        float halfW = halfH * cam->aspect();
        const bool portrait = cam->aspect() < 1.0f;
        const vec3 o = portrait && portraitOffset ? *portraitOffset : offset;
        transform().setLocalScale(vec3(portrait ? cam->aspect() : 1.0f));
        vec3 local{o.x * halfW, o.y * halfH, o.z};
        transform().setPosition(c.position() + c.right() * local.x + c.up() * local.y +
                                c.forward() * local.z);
    }
};

// Calls `f` with every vertex of the meshes drawn below `root`, in world space and as posed now.
template <class F>
void forEachDrawnVertex(fw::Object& root, F&& f) {
    for (fw::MeshRenderer* r : root.getComponentsInChildren<fw::MeshRenderer>()) {
        if (!r->isActiveAndEnabled() || !r->visible || !r->mesh) continue;
        const fw::mat4 m = r->transform().localToWorldMatrix();
        for (vec3 p : r->mesh->positions) f(vec3(m * vec4(p, 1)));
    }
    for (fw::SkinnedMeshRenderer* r : root.getComponentsInChildren<fw::SkinnedMeshRenderer>()) {
        if (!r->isActiveAndEnabled() || !r->visible || !r->mesh) continue;
        const fw::Mesh& mesh = *r->mesh;
        const fw::mat4 toWorld = r->transform().localToWorldMatrix();
        const std::vector<fw::mat4> skin = r->skinMatrices();
        for (int v = 0; v < mesh.vertexCount(); ++v) {
            const vec4 p(mesh.positions[v], 1);
            vec4 posed = p;
            if (mesh.skinned() && !skin.empty()) {
                posed = vec4(0);
                for (int k = 0; k < 4; ++k) {
                    const std::size_t bone = mesh.boneIndices[v][k];
                    const float w = mesh.boneWeights[v][k];
                    if (w > 0) posed += w * (bone < skin.size() ? skin[bone] * p : p);
                }
            }
            f(vec3(toWorld * posed));
        }
    }
}

// Puts the orbit rig on its target when the editor opens, so the view starts framed on the
// chosen character instead of gliding there from the scene's default spot; and, where the
// character would not fit the view from the scene's camera spot (a tall one, a hat, a narrow
// portrait screen), moves the camera back and up just enough to show all of it clear of the
// bars along the top and bottom of the screen.
class StartOnTarget : public fw::Component {
  public:
    fw::Camera* camera = nullptr;  // the orbit camera
    // Shares of the view height kept clear above and below the figure, and of its width at
    // each side.
    float clearTop = 0.1f, clearBottom = 0.14f, clearSide = 0.05f;

    void start() override {
        auto* orbit = object().getComponent<OrbitFollowCam>();
        if (!orbit || !orbit->target) return;
        transform().setPosition(orbit->target->position());
        if (!camera) return;
        frame(orbit->target->root()->object());
        // The face close-up comes back to where the framing put the camera.
        for (fw::Transition* t : camera->object().getComponents<fw::Transition>())
            if (t->kind == fw::TransitionKind::Move && t->atA())
                t->from = camera->transform().localPosition();
    }

  private:
    void frame(fw::Object& character) {
        fw::Transform& cam = camera->transform();
        const vec3 eye = cam.position(), right = cam.right(), up = cam.up(), forward = cam.forward();
        const float tanY = 0.5f * fw::frustumHeightAt(camera->fieldOfView, 1.0f);
        const float hi = tanY * (1 - 2 * clearTop), lo = -tanY * (1 - 2 * clearBottom);
        const float side = tanY * camera->aspect() * (1 - 2 * clearSide);
        if (!(hi > lo) || !(side > 0)) return;
        // Moving the camera by b along its up and d back along its view, a point at (x, y, z) in
        // camera space shows at (x, y - b) / (z + d): each point bounds d from below, and b
        // between a floor and a ceiling that fall as d grows.
        constexpr float kInf = std::numeric_limits<float>::infinity();
        float top = -kInf, bottom = kInf, back = 0;
        bool any = false;
        forEachDrawnVertex(character, [&](vec3 p) {
            const vec3 d = p - eye;
            const float x = glm::dot(d, right), y = glm::dot(d, up), z = glm::dot(d, forward);
            top = std::max(top, y - hi * z);
            bottom = std::min(bottom, y - lo * z);
            back = std::max(back, std::abs(x) / side - z);
            any = true;
        });
        if (!any) return;
        back = std::max(back, (top - bottom) / (hi - lo));
        // The smallest lift that keeps the figure between the bars.
        const float lift = std::min(std::max(0.0f, top - hi * back), bottom - lo * back);
        cam.setPosition(eye + up * lift - forward * back);
    }
};

// Where face mode's close-up puts the orbit pivot (under the rig, which follows the nostrils)
// and the orbit camera (under the pivot; its 4 degree tilt then looks at the pivot).
constexpr vec3 kCloseUpPivot{0, -0.13f, 0};
constexpr float kCloseUpDistance = 1.45f;
const vec3 kCloseUpCamera{0, kCloseUpDistance * 0.0699f, -kCloseUpDistance};

void closeUp(fw::Object& o, vec3 from, vec3 to) {
    fw::Transition& t = o.addComponent<fw::Transition>();
    t.kind = fw::TransitionKind::Move;
    t.from = from;
    t.to = to;
    t.durationSeconds = 0.6f;
    t.easing = fw::Easing::EaseInOut;
}

fw::Camera& addCamera(fw::Object& o, float depth, std::uint32_t mask, fw::CameraClearFlags clear) {
    fw::Camera& cam = o.addComponent<fw::Camera>();
    cam.depth = depth;
    cam.cullingMask = mask;
    cam.clearFlags = clear;
    cam.backgroundColor = kSky;
    cam.nearClip = 0.05f;
    cam.farClip = 200.0f;
    cam.fieldOfView = 40.0f;
    return cam;
}

// A user camera with its controller camera (first child) and globe camera (its first child).
struct CameraStack {
    fw::Object* camera;
    fw::Object* controllerCam;
    fw::Object* globeCam;
};

CameraStack cameraStack(fw::Scene& scene, fw::Object& parent, const char* name, const char* controllerName,
                        const char* globeName, float depth) {
    const std::uint32_t world =
        ~(fw::layerBit(kControllerLayer) | fw::layerBit(kGlobeLayer) | fw::layerBit(5));
    fw::Object& camObj = scene.createObject(name, &parent);
    addCamera(camObj, depth, world, fw::CameraClearFlags::SolidColor);
    fw::Object& ctrl = scene.createObject(controllerName, &camObj);
    addCamera(ctrl, depth + 1, fw::layerBit(kControllerLayer), fw::CameraClearFlags::DepthOnly);
    fw::Object& globe = scene.createObject(globeName, &ctrl);
    fw::Camera& g = addCamera(globe, depth + 2, fw::layerBit(kGlobeLayer), fw::CameraClearFlags::DepthOnly);
    g.orthographic = true;
    g.orthographicSize = 0.5f * fw::frustumHeightAt(40.0f, 1.0f);
    g.nearClip = 0.05f;
    g.farClip = 10.0f;
    return {&camObj, &ctrl, &globe};
}

// A rotation globe: a sphere and three rings, each a pickable part with its own collider.
fw::Object& globe(fw::Scene& scene, const char* name, vec3 screenOffset, float radius) {
    fw::Object& root = scene.createObject(name);
    root.layer = kGlobeLayer;
    root.addComponent<GlobeAnchor>().offset = screenOffset;
    auto& sphere = root.addComponent<fw::MeshRenderer>();
    sphere.mesh = fw::Mesh::sphere(radius * 0.82f, 32, 20);
    sphere.material = fw::Material::toon({0.92f, 0.92f, 0.95f, 0.55f}, 0.0f, 0.3f);
    sphere.material->transparent = true;
    sphere.castShadows = false;
    root.addComponent<fw::SphereCollider>(radius * 0.82f);
    // Each ring is drawn around the axis that its rotationGlobe captures at a press: X around
    // the ring object's right, Y around its up, Z around its forward. The ring objects keep the
    // globe's axes and the torus (built around its own up) is turned in the mesh instead, so
    // the axis a press captures is the axis the user sees the ring drawn around.
    struct Ring {
        const char* suffix;
        vec3 axis;
        vec4 color;
    } rings[] = {{"_X", fw::kRight, {0.93f, 0.27f, 0.27f, 1}},
                 {"_Y", fw::kUp, {0.35f, 0.82f, 0.36f, 1}},
                 {"_Z", fw::kForward, {0.25f, 0.52f, 0.95f, 1}}};
    for (const Ring& r : rings) {
        fw::Object& ring = scene.createObject(std::string(name) + r.suffix, &root);
        ring.layer = kGlobeLayer;
        const fw::quat turn = fw::fromToRotation(fw::kUp, r.axis);
        auto& mr = ring.addComponent<fw::MeshRenderer>();
        auto mesh = std::make_shared<fw::Mesh>();
        mesh->name = "Globe Ring";
        mesh->append(*fw::Mesh::torus(radius, radius * 0.07f, 48, 10), glm::mat4_cast(turn));
        mr.mesh = mesh;
        mr.material = fw::Material::toon(r.color, 0.0f, 0.2f);
        mr.castShadows = false;
        // The ring's pickable band: small spheres along it, all on the ring object, so the
        // ring's own component gets the pointer events and turns the globe about its centre.
        for (int i = 0; i < 16; ++i) {
            float a = static_cast<float>(i) * 3.14159265f / 8.0f;
            ring.addComponent<fw::SphereCollider>(radius * 0.13f,
                                                  turn * vec3(std::cos(a) * radius, 0, std::sin(a) * radius));
        }
    }
    root.setActive(false);
    return root;
}

template <class T>
SimpleTouchController& addJoystick(fw::Object& area, const EditorScene& s) {
    SimpleTouchController& j = area.addComponent<T>();
    j.cameraRig = s.cameraRig;
    j.recordCamToggle = s.ui.recordCamButton;
    j.animationController = s.animationController;
    return j;
}

// The orbit rig, the joysticks and their movers, zoom and the field-of-view mirror.
void wireCameras(EditorScene& s) {
    EditorUI& ui = s.ui;
    OrbitFollowCam& orbit = s.cameraRig->addComponent<OrbitFollowCam>();
    s.cameraRig->addComponent<StartOnTarget>().camera = s.orbitCamera->getComponent<fw::Camera>();
    orbit.pivot = &s.orbitPivot->transform();
    orbit.recordCamToggle = ui.recordCamButton;

    SimpleTouchController& left = addJoystick<SimpleTouchController_Left>(*ui.leftJoystick, s);
    SimpleTouchController& right = addJoystick<SimpleTouchController_Right>(*ui.rightJoystick, s);
    SimpleTouchController& upDown = addJoystick<SimpleTouchController_UpDown>(*ui.upDownJoystick, s);
    addJoystick<SimpleTouchController_RotScale>(*ui.scaleJoystickArea, s);

    auto& moveLeft = s.freeMoveRig->addComponent<PlayerMoveController_Left>();
    moveLeft.leftController = &left;
    auto& moveUpDown = s.freeMoveRig->addComponent<PlayerMoveController_UpDown>();
    moveUpDown.upDownController = &upDown;
    auto& turn = s.freeMoveRig->addComponent<PlayerMoveController_Right>();
    turn.rightController = &right;
    turn.lookat = s.lookAt;

    for (fw::Object* cam : {s.orbitCamera, s.freeMoveCamera}) {
        PInchZoom& zoom = cam->addComponent<PInchZoom>();
        zoom.cameraRig = s.cameraRig;
        zoom.recordCamToggle = ui.recordCamButton;
        zoom.animationController = s.animationController;
        zoom.globeCam_1 = s.globeCam1;
        zoom.globeCam_2 = s.globeCam2;
        zoom.leftJoystick = ui.leftJoystick;
        zoom.rightJoystick = ui.rightJoystick;
        zoom.upDownJoystick = ui.upDownJoystick;
        zoom.globe = s.globe;
    }

    // The recording view's controller camera frames what the recording camera frames.
    FOV& mirror = s.controllerCamRecord->addComponent<FOV>();
    mirror.recordCam = s.recordCamera->getComponent<fw::Camera>();
}

}  // namespace

EditorScene buildEditorScene(fw::Scene& scene) {
    EditorScene s;

    // --- light, ground ---
    fw::Object& light = scene.createObject("Directional Light");
    light.transform().setLocalEulerAngles({50, -30, 0});
    fw::Light& sun = light.addComponent<fw::Light>();
    // Hard shadows, as the shadows switch's first label ("Shadows: ON") says, so that its first
    // press turns them off.
    sun.shadows = fw::ShadowType::Hard;
    sun.intensity = 1.05f;
    s.light = &light;

    fw::Object& ground = scene.createObject("Ground");
    auto& gr = ground.addComponent<fw::MeshRenderer>();
    gr.mesh = fw::Mesh::plane(40, 40, 1);
    gr.material = fw::Material::toon({0.62f, 0.80f, 0.52f, 1}, 0.0f, 0.0f);
    gr.castShadows = false;
    s.ground = &ground;

    // --- the fifteen characters, inactive: the editor's start-up keeps and activates one ---
    chars::BuildOptions options;
    options.active = false;
    // The carousel's song rides on the rig. Only the character the start-up keeps gets it (the
    // one stored under "loadChar", the first for an unknown name, all of them when no name is
    // stored and nothing is destroyed): fourteen songs made only to be dropped with their
    // characters would cost a second of synthesis and 28 MB at the peak.
    const std::string stored = scene.engine().prefs().getString(kLoadCharKey);
    const bool known = std::find(chars::kCharacterNames.begin(), chars::kCharacterNames.end(), stored) !=
                       chars::kCharacterNames.end();
    std::vector<std::shared_ptr<fw::AudioClip>> songs;
    if (stored.empty()) songs = prepareIntroSongs();
    for (chars::CharacterParts& p : chars::buildAllCharacters(scene, options)) {
        for (fw::Object* o : p.controllerMeshObjects) o->layer = kControllerLayer;
        const bool kept = stored.empty() || p.root->name() == stored || (!known && s.characters.empty());
        if (kept) p.variables->CharacterIntroAudioClip = introSong(p.root->name());
        s.characters.push_back(p.root);
    }

    // --- orbit rig: root (follows the target) > pivot (tilt) > orbit camera > controller > globe ---
    fw::Object& rig = scene.createObject("CameraRig");
    rig.transform().setLocalPosition({0, 1.0f, 0});
    fw::Object& pivot = scene.createObject("Pivot", &rig);
    CameraStack orbit = cameraStack(scene, pivot, "OrbitCamera", "controllerCam_1", "globeCam_1", 0);
    orbit.camera->transform().setLocalPosition({0, 0.25f, -3.1f});
    orbit.camera->transform().setLocalEulerAngles({4, 0, 0});
    orbit.camera->getComponent<fw::Camera>()->isMain = true;
    // The face close-up (face mode plays both): the pivot drops below the nostrils the rig then
    // follows, and the camera comes in to a metre, looking at the pivot, so the face sits in the
    // upper part of the view, above the face panel's eye joysticks.
    closeUp(pivot, vec3(0), kCloseUpPivot);
    closeUp(*orbit.camera, orbit.camera->transform().localPosition(), kCloseUpCamera);
    s.cameraRig = &rig;
    s.orbitPivot = &pivot;
    s.orbitCamera = orbit.camera;
    s.controllerCam1 = orbit.controllerCam;
    s.globeCam1 = orbit.globeCam;

    // --- free-move rig: root (a kinematic body) > free-move camera > controller > globe; look-at ---
    fw::Object& freeRig = scene.createObject("FreeMoveRig");
    freeRig.addComponent<fw::KinematicBody>();
    CameraStack freeStack = cameraStack(scene, freeRig, "FreeMoveCamera", "controllerCam_2", "globeCam_2", 0);
    freeStack.camera->getComponent<fw::Camera>()->isMain = true;
    fw::Object& lookAt = scene.createObject("LookAt", &freeRig);
    lookAt.transform().setLocalPosition({0, 0, 2});
    freeRig.setActive(false);
    s.freeMoveRig = &freeRig;
    s.freeMoveCamera = freeStack.camera;
    s.controllerCam2 = freeStack.controllerCam;
    s.globeCam2 = freeStack.globeCam;
    s.lookAt = &lookAt;

    // --- recording camera (replays the camera channels) with its controller camera ---
    fw::Object& rec = scene.createObject("RecordCamera");
    fw::Camera& recCam = addCamera(rec, -10, ~(fw::layerBit(kControllerLayer) | fw::layerBit(kGlobeLayer)),
                                   fw::CameraClearFlags::SolidColor);
    recCam.setEnabled(false);
    fw::Object& recCtrl = scene.createObject("controllerCamRecord", &rec);
    addCamera(recCtrl, -9, fw::layerBit(kControllerLayer), fw::CameraClearFlags::DepthOnly).setEnabled(false);
    s.recordCamera = &rec;
    s.controllerCamRecord = &recCtrl;

    // --- the two rotation globes (shown in rotation/scale mode and in face mode) ---
    s.globe = &globe(scene, "Globe_Rotation", {0.6f, -0.1f, kGlobeDistance}, 0.1f);
    // Upper right, clear of the More row and, in windows 1000 wide and more, of the info panel that
    // may open over face mode.
    s.jawGlobe = &globe(scene, "Globe_Rotation_Jaw", {0.78f, 0.4f, kGlobeDistance}, 0.08f);
    // The jaw takes the jaw globe's local rotation. The globe sits in a frame turned like the
    // characters (half a turn, facing the camera), so at rest it is seen as the jaw is and a
    // ring turns the jaw about the axis it is drawn around.
    fw::Object& jawFrame = scene.createObject("JawGlobeFrame");
    jawFrame.transform().setLocalRotation(fw::angleAxis(180, fw::kUp));
    s.jawGlobe->transform().setParent(&jawFrame.transform(), false);
    // Clear of the held controller, the More row and the mode's joysticks: upper right in
    // landscape, bottom centre between the joysticks in portrait.
    if (auto* anchor = s.jawGlobe->getComponent<GlobeAnchor>())
        anchor->portraitOffset = vec3{0.6f, 0.55f, kGlobeDistance};
    if (auto* anchor = s.globe->getComponent<GlobeAnchor>()) {
        anchor->offset = {0.55f, 0.25f, kGlobeDistance};
        anchor->portraitOffset = vec3{0.0f, -0.64f, kGlobeDistance};
    }

    // --- animation controller (with the voice track source) and the UI sounds ---
    fw::Object& anim = scene.createObject("AnimationController");
    anim.addComponent<fw::AudioSource>();
    s.animationController = &anim;
    s.sounds = &buildSounds(scene);

    // --- the screen UI ---
    s.ui = buildEditorUI(scene);
    fw::Object& handler = scene.createObject("UIHandler");
    s.uiHandler = &handler;
    fw::Object& microphone = scene.createObject("Microhphone");
    microphone.addComponent<fw::AudioSource>();
    s.microphone = &microphone;
    fw::Object& micPlayer = scene.createObject("micPlayer");
    micPlayer.addComponent<fw::AudioSource>();
    s.micPlayer = &micPlayer;

    wireCameras(s);
    wireEditor(s);
    return s;
}

void registerScenes(fw::Engine& engine) {
    engine.scenes().registerScene(kEditorSceneName, [](fw::Scene& scene) { buildEditorScene(scene); });
    registerChooseCharacterScene(engine);
}

}  // namespace vantrel::scenes
