#include "content/scenes/effects_content.h"

#include <cmath>

#include "app/effects/effects_controller.h"
#include "app/ui/ui_handler.h"
#include "content/scenes/editor_scene.h"
#include "framework/gui/controls.h"
#include "framework/gui/graphic.h"
#include "framework/render/camera.h"
#include "framework/render/texture.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace vantrel::scenes {

using fw::vec2;
using fw::vec3;
using fw::vec4;

fw::ColorGradingSettings authoredColorGrading() {
    fw::ColorGradingSettings g;
    // The neutral shoulder: the looks' exposure and contrast roll off under white instead of
    // clipping the toon colours flat.
    g.tonemapper = fw::Tonemapper::Neutral;
    // A soft S on the master curve (equal for all channels), pivoting on the middle; the mixer,
    // wheels and channel curves stay neutral.
    g.master.count = 4;
    g.master.points = {vec2(0, 0), vec2(0.25f, 0.235f), vec2(0.75f, 0.765f), vec2(1, 1)};
    return g;
}

void authorProfile(fw::PostProcessingProfile& p) {
    for (int e = 0; e < fw::kEffectCount; ++e) p.setEnabled(static_cast<fw::Effect>(e), false);
    p.antialiasing = {0.75f, 0.125f, 0.0625f};
    p.ambientOcclusion.intensity = 1.1f;
    p.ambientOcclusion.radius = 0.25f;
    // Few samples: the toon shading is flat, so the blurred occlusion of six reads the same as more.
    p.ambientOcclusion.sampleCount = 6;
    fw::DepthOfFieldSettings dof;
    dof.focusDistance = 3.0f;
    dof.aperture = 0.8f;  // wide open: the background softens behind a character in focus
    dof.useCameraFov = true;
    dof.kernelSize = 16;  // the small kernel: toon surfaces have little detail to smear
    p.setDepthOfField(dof);
    p.motionBlur.shutterAngle = 270.0f;
    p.motionBlur.sampleCount = 10;
    // Toon colours are bright but flat: only the brightest parts (white highlights, eye glints,
    // lit faces) bloom, not the sky or the lawn.
    p.bloom.threshold = 0.9f;
    p.bloom.softKnee = 0.3f;
    p.bloom.intensity = 0.9f;
    p.bloom.radius = 4.0f;
    p.setColorGrading(authoredColorGrading());
    p.vignette.intensity = 0.4f;
    p.vignette.smoothness = 0.3f;
    p.vignette.roundness = 1.0f;
    p.vignette.rounded = false;
}

fw::PostProcessing& effectsState(fw::Engine& engine) {
    if (fw::PostProcessing* p = engine.service<fw::PostProcessing>()) return *p;
    fw::PostProcessing& p = fw::postProcessing(engine);
    authorProfile(p.profile);
    return p;
}

namespace {

constexpr int kFlareSize = 128;
constexpr float kPi = 3.14159265f;

// A picture from a function of the offset from the centre (-1..1) to a colour; light adds, so
// black is nothing.
template <class F>
std::shared_ptr<fw::Texture> picture(const char* name, F&& f) {
    auto t = std::make_shared<fw::Texture2D>(kFlareSize, kFlareSize);
    t->name = name;
    for (int y = 0; y < kFlareSize; ++y)
        for (int x = 0; x < kFlareSize; ++x) {
            vec2 p = (vec2(x, y) + 0.5f) / float(kFlareSize) * 2.0f - 1.0f;
            vec3 c = glm::clamp(f(p, glm::length(p), std::atan2(p.y, p.x)), 0.0f, 1.0f);
            t->setPixel(x, y, vec4(c, 1));
        }
    t->apply();
    return t;
}

float glow(float r, float width) {
    return std::exp(-r * r / (width * width));
}
float ring(float r, float at, float width) {
    float d = (r - at) / width;
    return std::exp(-d * d);
}
float edgeFade(float r) {
    return glm::clamp((1.0f - r) * 4.0f, 0.0f, 1.0f);
}
vec3 rainbow(float t) {
    return glm::clamp(vec3(std::abs(t * 6 - 3) - 1, 2 - std::abs(t * 6 - 2), 2 - std::abs(t * 6 - 4)), 0.0f,
                      1.0f);
}
float rays(float a, int n, float sharp) {
    return std::pow(std::abs(std::cos(a * n * 0.5f)), sharp);
}
// Distance to a regular polygon's edge, relative (1 on the edge).
float polygon(vec2 p, int sides) {
    float a = std::atan2(p.y, p.x), seg = 2 * kPi / sides;
    float local = std::fmod(a + kPi + seg * 0.5f, seg) - seg * 0.5f;
    return glm::length(p) * std::cos(local) / std::cos(seg * 0.5f);
}

}  // namespace

std::vector<std::shared_ptr<fw::Texture>> makeFlarePictures() {
    const vec3 warm{1.0f, 0.85f, 0.6f}, cool{0.6f, 0.8f, 1.0f};
    return {
        picture("flare_glow", [&](vec2, float r, float) { return warm * glow(r, 0.45f) * edgeFade(r); }),
        picture("flare_glow_ring",
                [&](vec2, float r, float) {
                    return (warm * glow(r, 0.3f) + vec3(0.5f, 0.7f, 1.0f) * ring(r, 0.7f, 0.05f) * 0.7f) *
                           edgeFade(r);
                }),
        picture("flare_rainbow_ring",
                [&](vec2, float r, float) {
                    return rainbow(glm::clamp((r - 0.55f) / 0.3f, 0.0f, 1.0f)) * ring(r, 0.7f, 0.12f) *
                           edgeFade(r);
                }),
        picture("flare_rings",
                [&](vec2, float r, float) {
                    return cool *
                           (ring(r, 0.3f, 0.03f) + ring(r, 0.55f, 0.03f) * 0.7f +
                            ring(r, 0.8f, 0.03f) * 0.5f) *
                           edgeFade(r);
                }),
        picture("flare_star4",
                [&](vec2, float r, float a) {
                    return vec3(1) * (glow(r, 0.15f) + rays(a, 4, 60.0f) * glow(r, 0.7f) * 0.9f) *
                           edgeFade(r);
                }),
        picture("flare_star6",
                [&](vec2, float r, float a) {
                    return warm * (glow(r, 0.2f) + rays(a, 6, 40.0f) * glow(r, 0.6f)) * edgeFade(r);
                }),
        picture("flare_streak",
                [&](vec2 p, float r, float) {
                    return vec3(0.45f, 0.65f, 1.0f) *
                           (1.6f * glow(std::abs(p.y), 0.07f) * glow(std::abs(p.x), 0.8f) + glow(r, 0.12f)) *
                           edgeFade(std::abs(p.x));
                }),
        picture("flare_hexagon",
                [&](vec2 p, float, float) {
                    float d = polygon(p, 6);
                    return vec3(0.7f, 1.0f, 0.75f) *
                           (d < 0.75f ? 0.35f + 0.4f * ring(d, 0.72f, 0.04f) : 0.0f);
                }),
        picture("flare_ghost",
                [&](vec2, float r, float) {
                    return vec3(0.55f, 1.0f, 0.6f) * (glow(r, 0.5f) * 0.5f) * (1.0f - glow(r, 0.25f) * 0.6f) *
                           edgeFade(r);
                }),
        picture("flare_cross",
                [&](vec2 p, float r, float) {
                    float cross = glow(std::abs(p.x), 0.03f) + glow(std::abs(p.y), 0.03f);
                    return vec3(1.0f, 0.95f, 0.85f) * (glow(r, 0.25f) + cross * glow(r, 0.75f)) * edgeFade(r);
                }),
        picture("flare_iris",
                [&](vec2 p, float, float) {
                    float d = polygon(p, 5);
                    return vec3(0.8f, 0.55f, 1.0f) * (ring(d, 0.6f, 0.06f) + (d < 0.6f ? 0.15f : 0.0f));
                }),
        picture("flare_sunburst",
                [&](vec2, float r, float a) {
                    return vec3(1.0f, 0.75f, 0.4f) *
                           (glow(r, 0.2f) + rays(a, 16, 8.0f) * glow(r, 0.55f) * 0.7f) * edgeFade(r);
                }),
    };
}

void wireEffects(EditorScene& s, UIHandler& h) {
    fw::Scene& scene = s.uiHandler->scene();
    fw::Engine& engine = scene.engine();
    fw::PostProcessing& state = effectsState(engine);

    // The user cameras post-process; their controller and globe cameras draw on top, plain.
    for (fw::Object* cam : {s.orbitCamera, s.freeMoveCamera, s.recordCamera})
        if (auto* c = cam ? cam->getComponent<fw::Camera>() : nullptr) c->postProcessing = true;

    fw::Object& fxObject = scene.createObject("EffectsController");
    EffectsController& fx = fxObject.addComponent<EffectsController>();
    fx.profile = &state.profile;
    fx.authoredGrading = std::make_shared<const fw::ColorGradingSettings>(authoredColorGrading());
    fx.flares = makeFlarePictures();
    fx.Sounds = s.sounds;
    fx.uiHandler = s.uiHandler;
    fx.rig_1 = s.cameraRig;
    fx.camera_1 = s.orbitCamera;
    fx.rig_2 = s.freeMoveRig;
    fx.camera_2 = s.freeMoveCamera;
    fx.rig_3 = s.recordCamera;
    fx.camera_3 = s.recordCamera;

    // Two flares on a line toward the light's side of the sky in front of the start view, the
    // nearer one brighter; both hidden until the flare button picks a picture.
    const vec3 along = glm::normalize(vec3(0.45f, 0.13f, 1.0f));
    const vec3 from{0, 1.2f, 0};
    int i = 0;
    for (fw::Object** slot : {&fx.flare_1, &fx.flare_2}) {
        fw::Object& f = scene.createObject(i == 0 ? "flare_1" : "flare_2");
        f.transform().setLocalPosition(from + along * (i == 0 ? 14.0f : 22.0f));
        fw::LensFlare& lens = f.addComponent<fw::LensFlare>();
        lens.brightness = i == 0 ? 1.0f : 0.6f;
        lens.size = i == 0 ? 0.35f : 0.22f;
        f.setActive(false);
        *slot = &f;
        ++i;
    }

    const EditorUI& ui = s.ui;
    fw::Text** labels[] = {&fx.aa_text,    &fx.ambient_text,  &fx.dof_text, &fx.mb_text,
                           &fx.bloom_text, &fx.vignette_text, &fx.cc_text,  &fx.flare_text};
    void (EffectsController::*handlers[])() = {&EffectsController::AA,    &EffectsController::AO,
                                               &EffectsController::DOF,   &EffectsController::BLUR,
                                               &EffectsController::BLOOM, &EffectsController::VIGNETTE,
                                               &EffectsController::CC,    &EffectsController::switchFlares};
    for (size_t k = 0; k < ui.effectsButtons.size() && k < 8; ++k) {
        *labels[k] = ui.effectsLabels[k];
        auto handler = handlers[k];
        ui.effectsButtons[k]->onClick.addListener([&fx, handler] { (fx.*handler)(); });
    }

    h.effectsPanel = ui.effectsPanel;
    h.effectsController = &fxObject;
    ui.effectsButton->onClick.addListener([&h] { h.effectsFunction(); });
    for (fw::Object* c : s.characters)
        if (auto* e = c->getComponent<EnableCharacter>()) e->ControllerEffects = &fxObject;
}

}  // namespace vantrel::scenes
