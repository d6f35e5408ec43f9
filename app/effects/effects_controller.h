#pragma once
// EffectsController: the effects panel's buttons over the shared post-processing profile.
//
// Six on/off effects (antialiasing, ambient occlusion, depth of field, motion blur, bloom,
// vignette), colour grading as a cycle through ten looks and lens flares as a cycle through the
// flare pictures, each button with its label; turnOffAll switches the profile back to all off.
// While depth of field is on, its focus follows the character (orbit camera) or what the free-move
// or recording camera looks at (a ray cast into a fixed buffer, no allocation per frame).
//
// The looks are built at the first frame from the authored colour grading (`authoredGrading`,
// set by the scene; the profile's current grading when the scene sets none), so a look number
// always looks the same whatever an earlier editor left in the profile.
#include <array>
#include <memory>
#include <vector>

#include "app/rig/character_variables.h"
#include "framework/physics/physics.h"
#include "framework/render/post_processing.h"
#include "framework/scene/component.h"

namespace fw {
class Text;
class Texture;
}  // namespace fw

namespace vantrel {

class EffectsController : public fw::Component, public RigConsumer {
  public:
    static constexpr int kLooks = 10;
    static constexpr float kFocusRayLength = 20.0f;

    // The shared profile (the engine's, when the scene sets none).
    fw::PostProcessingProfile* profile = nullptr;
    // The colour grading the looks start from, as authored (kept apart from the profile).
    std::shared_ptr<const fw::ColorGradingSettings> authoredGrading;
    std::array<fw::ColorGradingSettings, kLooks> ccSettings{};
    int yo_2 = 0;  // colour-grading cycle, 0 = off
    int yo = 0;    // flare cycle, 0 = off
    fw::DepthOfFieldSettings dofSettings;

    fw::Object* flare_1 = nullptr;
    fw::Object* flare_2 = nullptr;
    std::vector<std::shared_ptr<fw::Texture>> flares;

    fw::Text* aa_text = nullptr;
    fw::Text* ambient_text = nullptr;
    fw::Text* dof_text = nullptr;
    fw::Text* mb_text = nullptr;
    fw::Text* bloom_text = nullptr;
    fw::Text* vignette_text = nullptr;
    fw::Text* cc_text = nullptr;
    fw::Text* flare_text = nullptr;

    // rig_1/camera_1: the orbit rig and camera; rig_2/camera_2 the free-move ones; rig_3/camera_3
    // the recording camera.
    fw::Object* rig_1 = nullptr;
    fw::Object* camera_1 = nullptr;
    fw::Object* rig_2 = nullptr;
    fw::Object* camera_2 = nullptr;
    fw::Object* rig_3 = nullptr;
    fw::Object* camera_3 = nullptr;

    // The object with the editor shell: while its video recorder exists, whatever eases over time
    // takes 1/60 s as the frame's duration (a video's frames are a sixtieth apart however long
    // the machine takes to render each).
    fw::Object* uiHandler = nullptr;

    fw::Ray ray;
    std::array<fw::RaycastHit, 3> results{};
    fw::Object* Sounds = nullptr;

    // The panel's buttons.
    void AA();
    void AO();
    void DOF();
    void BLUR();
    void BLOOM();
    void VIGNETTE();
    void CC();
    void switchFlares();
    // Every effect off in the profile and both flares hidden; labels and counters stay.
    void turnOffAll();

    // The look for cycle position n (1..10), from the authored grading.
    static fw::ColorGradingSettings look(const fw::ColorGradingSettings& base, int n);
    // The focus ray's distance for a camera: the nearest hit within 20 units, else 20.
    float focusRayDistance(fw::Object* camera);

    void awake() override;
    void start() override;
    void update() override;

  private:
    void toggle(fw::Effect e, fw::Text* label);
    void easeFocusToward(float distance);
    float frameDuration() const;
};

}  // namespace vantrel
