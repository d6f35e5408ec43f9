/*
 * Drives the shared post-processing profile from button presses and, once per frame, keeps the
 * depth-of-field focus on the subject. The button methods write straight to the profile and then
 * to their label; the two cycles also keep a counter that says which step comes next. start()
 * copies the profile's depth of field and builds the ten looks, so it must run before CC() or
 * update() use them. update() then changes only the focus distance in that copy and writes the
 * whole copy back.
 */
#include "app/effects/effects_controller.h"

#include <algorithm>
#include <string>

#include "app/cameras/orbit_follow_cam.h"
#include "app/ui/ui_handler.h"
#include "framework/core/log.h"
#include "framework/gui/graphic.h"
#include "framework/media/mp4_recorder.h"
#include "framework/render/camera.h"
#include "framework/render/texture.h"
#include "framework/scene/engine.h"
#include "framework/scene/object.h"

namespace vantrel {
namespace {

// The looks' basic adjustments; NaN leaves the authored value.
constexpr float kKeep = __builtin_nanf("");
// The columns follow the order in which look() applies them; row n - 1 of the table holds look n.
struct LookRow {
    float postExposure, temperature, tint, hueShift, saturation, contrast;
};
constexpr LookRow kLookTable[EffectsController::kLooks] = {
    {0.2f, kKeep, kKeep, kKeep, 1.057f, 1.185f},    {0.2f, kKeep, kKeep, kKeep, 1.124f, 1.509f},
    {kKeep, kKeep, 16.7f, kKeep, 0.713f, 1.229f},   {kKeep, 5.3f, -22.5f, 12.9f, 0.718f, 1.171f},
    {kKeep, -27.3f, 1.9f, -3.7f, 0.668f, 1.323f},   {kKeep, kKeep, kKeep, kKeep, 0.388f, 1.243f},
    {kKeep, -100.0f, kKeep, -8.6f, 1.071f, 1.365f}, {kKeep, -5.2f, 91.0f, -5.2f, 1.081f, 1.28f},
    {kKeep, kKeep, kKeep, kKeep, 0.0f, kKeep},      {kKeep, kKeep, kKeep, kKeep, 0.0f, 2.0f},
};

void setIf(float& field, float value) {
    // NaN is unequal to itself, so a kKeep entry fails this test and the field stays as it was:
    // look 9 changes saturation alone, to 0.
    if (value == value) field = value;
}

bool activeObject(const fw::Object* o) {
    return o && !o->destroyed() && o->activeInHierarchy();
}

// A rig is in use when it is active and its camera, if it has one on the rig itself, draws (the
// recording camera's object stays active while its camera is off).
bool rigInUse(const fw::Object* rig) {
    if (!activeObject(rig)) return false;
    const fw::Camera* cam = rig->getComponent<fw::Camera>();
    return !cam || cam->enabled();
}

}  // namespace

fw::ColorGradingSettings EffectsController::look(const fw::ColorGradingSettings& base, int n) {
    fw::ColorGradingSettings s = base;
    if (n < 1 || n > kLooks) return s;
    const LookRow& r = kLookTable[n - 1];
    setIf(s.postExposure, r.postExposure);
    setIf(s.temperature, r.temperature);
    setIf(s.tint, r.tint);
    setIf(s.hueShift, r.hueShift);
    setIf(s.saturation, r.saturation);
    setIf(s.contrast, r.contrast);
    return s;
}

void EffectsController::awake() {
    if (!profile) profile = &fw::postProcessing(engine()).profile;
}

void EffectsController::start() {
    dofSettings = profile->depthOfField();
    const fw::ColorGradingSettings base = authoredGrading ? *authoredGrading : profile->colorGrading();
    for (int n = 1; n <= kLooks; ++n) ccSettings[static_cast<size_t>(n - 1)] = look(base, n);
    yo = 0;
    yo_2 = 0;
}

void EffectsController::toggle(fw::Effect e, fw::Text* label) {
    playUISound(Sounds, 3);
    // The new state comes from the profile, not the label, so after turnOffAll() the next press
    // switches the effect on even if its label still reads ON.
    const bool on = !profile->enabled(e);
    profile->setEnabled(e, on);
    if (label) label->setText(on ? "ON" : "OFF");
}

void EffectsController::AA() {
    toggle(fw::Effect::Antialiasing, aa_text);
}
void EffectsController::AO() {
    toggle(fw::Effect::AmbientOcclusion, ambient_text);
}
void EffectsController::DOF() {
    toggle(fw::Effect::DepthOfField, dof_text);
}
void EffectsController::BLUR() {
    toggle(fw::Effect::MotionBlur, mb_text);
}
void EffectsController::BLOOM() {
    toggle(fw::Effect::Bloom, bloom_text);
}
void EffectsController::VIGNETTE() {
    toggle(fw::Effect::Vignette, vignette_text);
}

void EffectsController::CC() {
    playUISound(Sounds, 3);
    // The counter is the index of the look to show and, once raised, the number on the label: at 3
    // a press applies ccSettings[3] and shows 4/10. At 10 the next press switches grading off and
    // starts the cycle over.
    if (yo_2 >= 0 && yo_2 <= kLooks - 1) {
        profile->setEnabled(fw::Effect::ColorGrading, true);
        profile->setColorGrading(ccSettings[static_cast<size_t>(yo_2)]);
        ++yo_2;
        if (cc_text) cc_text->setText(std::to_string(yo_2) + "/10");
    } else {
        profile->setEnabled(fw::Effect::ColorGrading, false);
        yo_2 = 0;
        if (cc_text) cc_text->setText("OFF");
    }
}

void EffectsController::switchFlares() {
    playUISound(Sounds, 3);
    const int count = static_cast<int>(flares.size());
    // Here the counter is raised first, so the picture index is yo - 1: the first press shows
    // flares[0] and 1/12, and the press after 12/12 switches the flares off. A picture that is
    // null or beyond the list is logged, and the counter still moves on.
    if (yo >= 0 && yo <= 11) {
        ++yo;
        for (fw::Object* f : {flare_1, flare_2})
            if (f) f->setActive(false);
        std::shared_ptr<fw::Texture> picture = yo <= count ? flares[static_cast<size_t>(yo - 1)] : nullptr;
        if (!picture) fw::logf(fw::LogLevel::Warning, "flare picture %d is missing", yo);
        for (fw::Object* f : {flare_1, flare_2}) {
            if (!f) continue;
            if (auto* lens = f->getComponent<fw::LensFlare>()) lens->flare = picture;
            f->setActive(true);
        }
        if (flare_text) flare_text->setText(std::to_string(yo) + "/12");
    } else {
        yo = 0;
        for (fw::Object* f : {flare_1, flare_2})
            if (f) f->setActive(false);
        if (flare_text) flare_text->setText("OFF");
    }
}

void EffectsController::turnOffAll() {
    for (fw::Effect e :
         {fw::Effect::Antialiasing, fw::Effect::AmbientOcclusion, fw::Effect::DepthOfField,
          fw::Effect::MotionBlur, fw::Effect::Bloom, fw::Effect::ColorGrading, fw::Effect::Vignette})
        profile->setEnabled(e, false);
    for (fw::Object* f : {flare_1, flare_2})
        if (f && !f->destroyed()) f->setActive(false);
}

float EffectsController::frameDuration() const {
    return fw::postProcessing(engine()).frameDuration(engine());
}

float EffectsController::focusRayDistance(fw::Object* camera) {
    fw::Physics* physics = engine().service<fw::Physics>();
    // Without a camera or physics the focus goes to the far end of the ray, the same answer as for
    // a ray that hits nothing.
    if (!camera || !physics) return kFocusRayLength;
    const fw::Camera* cam = camera->getComponent<fw::Camera>();
    ray.origin = camera->transform().position();
    ray.direction = camera->transform().forward();
    const std::uint32_t mask = cam ? cam->cullingMask : fw::kDefaultRaycastLayers;
    const int hits = physics->raycastAll(ray, results, kFocusRayLength, mask);
    return hits > 0 ? results[0].distance : kFocusRayLength;
}

void EffectsController::easeFocusToward(float distance) {
    // A frame of 1/60 s closes 1/15 of the gap, so a focus at 20 heading for 5 moves to 19. The
    // clamp makes a frame longer than a quarter second land on the target instead of passing it.
    const float t = std::clamp(frameDuration() * 4.0f, 0.0f, 1.0f);
    dofSettings.focusDistance += (distance - dofSettings.focusDistance) * t;
    profile->setDepthOfField(dofSettings);
}

void EffectsController::update() {
    // Before the focus and the frame's drawing: flare fades read it too.
    auto* shell = uiHandler ? uiHandler->getComponent<UIHandler>() : nullptr;
    // Written each frame, ahead of the depth-of-field check, so it goes back to 0 once the
    // recorder is gone and is kept up to date even while that effect is off.
    fw::postProcessing(engine()).fixedFrameDuration = shell && shell->mediaRecorder ? 1.0f / 60.0f : 0.0f;
    if (!profile->enabled(fw::Effect::DepthOfField)) return;
    if (rigInUse(rig_1) && camera_1 && variables) {
        OrbitFollowCam* orbit = orbitOf(rig_1);
        const fw::Transform* target = orbit ? orbit->getTarget() : nullptr;
        fw::Object* hips = variables->IKControllersBody.empty() ? nullptr : variables->IKControllersBody[0];
        const fw::vec3 eye = camera_1->transform().position();
        // The orbit camera's focus is set at once, without easing, and only when its target is the
        // very transform of the hips or the nostrils bone; with another target this block leaves
        // the distance as it was.
        if (target && hips && target == &hips->transform()) {
            dofSettings.focusDistance = glm::distance(eye, hips->transform().position());
            profile->setDepthOfField(dofSettings);
        }
        fw::Object* nostrils = variables->NostrilsBone;
        if (target && nostrils && target == &nostrils->transform()) {
            dofSettings.focusDistance = glm::distance(eye, nostrils->transform().position());
            profile->setDepthOfField(dofSettings);
        }
    }
    if (rigInUse(rig_2)) easeFocusToward(focusRayDistance(camera_2));
    if (rigInUse(rig_3)) easeFocusToward(focusRayDistance(camera_3));
}

}  // namespace vantrel
