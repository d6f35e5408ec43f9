#pragma once
// Post-processing: one profile shared by the cameras that use it, and lens flares.
//
// The profile holds, per effect, an enable switch and the effect's settings. It lives as long as
// the engine (the app), across scene loads: `postProcessing(engine).profile`. A camera takes part
// when its `postProcessing` flag is set; the renderer then draws it into a target of its own,
// runs the enabled effects and writes the result where the camera draws. With every effect off
// and no lens flare in view the camera draws exactly as without the stack (no extra pass).
//
// Order of the passes: ambient occlusion (quarter resolution with a depth-aware blur, brought to
// half resolution by a depth-aware upsample), depth of field (thin-lens circle of confusion,
// half-resolution gather with near and far fields), motion blur (a velocity buffer from the
// camera's and each object's previous transforms, skinned meshes included), bloom (threshold at
// quarter resolution, downsample/upsample chain), then one last pass of antialiasing (FXAA),
// occlusion, depth of field, bloom, colour grading (a 3D lookup table baked when its settings
// change) and vignette, then lens flares. Cameras stacked on top (depth-only clears) draw
// afterwards, unprocessed.
#include <array>
#include <cstdint>
#include <memory>

#include "framework/core/math.h"
#include "framework/scene/component.h"

namespace fw {

class Engine;
class Texture;

enum class Effect { Antialiasing, AmbientOcclusion, DepthOfField, MotionBlur, Bloom, ColorGrading, Vignette };
inline constexpr int kEffectCount = 7;

struct AntialiasingSettings {
    float subpixelBlending = 0.75f;  // 0 sharp .. 1 soft
    float edgeThreshold = 0.166f;    // relative local contrast needed to treat a pixel as an edge
    float edgeThresholdMin = 0.0833f;
};

struct AmbientOcclusionSettings {
    float intensity = 1.0f;
    float radius = 0.3f;  // world units
    int sampleCount = 8;  // 4..16
    vec3 color{0.0f};
};

enum class DofKernel { Small = 16, Medium = 22, Large = 43, VeryLarge = 71 };

struct DepthOfFieldSettings {
    float focusDistance = 10.0f;  // world units
    float aperture = 5.6f;        // f-number
    float focalLength = 50.0f;    // millimetres, unless the camera's field of view is used
    bool useCameraFov = true;     // focal length from the camera's vertical field of view
    int kernelSize = 22;          // taps of the gather (16, 22, 43 or 71)
    bool operator==(const DepthOfFieldSettings&) const = default;
};

struct MotionBlurSettings {
    float shutterAngle = 270.0f;  // degrees of a frame the shutter is open
    int sampleCount = 10;
};

struct BloomSettings {
    float intensity = 1.0f;
    float threshold = 1.0f;  // luminance (of the 0..1 image) above which a pixel blooms
    float softKnee = 0.5f;
    float radius = 4.0f;  // 1..7: how many halvings the chain goes down
    vec3 color{1.0f};
};

enum class Tonemapper { None, Neutral, Filmic };

// A curve of the colour grading: points (x, y) in 0..1, x rising; fewer than two points is the
// identity. Evaluated piecewise linear between points.
struct GradingCurve {
    static constexpr int kMaxPoints = 8;
    int count = 0;
    std::array<vec2, kMaxPoints> points{};
    float evaluate(float x) const;
    bool operator==(const GradingCurve&) const = default;
};

struct ColorGradingSettings {
    Tonemapper tonemapper = Tonemapper::None;
    // Basic adjustments.
    float postExposure = 0.0f;  // stops
    float temperature = 0.0f;   // -100 (cool) .. 100 (warm)
    float tint = 0.0f;          // -100 (green) .. 100 (magenta)
    float hueShift = 0.0f;      // degrees, -180 .. 180
    float saturation = 1.0f;    // 0 grey .. 2
    float contrast = 1.0f;      // 0 .. 2
    // Channel mixer: output red, green, blue as weights of the input (rows), identity by default.
    vec3 mixerRed{1, 0, 0}, mixerGreen{0, 1, 0}, mixerBlue{0, 0, 1};
    // Colour wheels: lift, gamma, gain (rgb tint, w = overall offset).
    vec4 lift{1, 1, 1, 0}, gamma{1, 1, 1, 0}, gain{1, 1, 1, 0};
    // Curves: master on all channels, then per channel.
    GradingCurve master, red, green, blue;
    bool operator==(const ColorGradingSettings&) const = default;

    // What the grading does to one colour (0..1, after exposure), as the lookup table bakes it.
    // Saturation and the tonal steps come after the channel mixer and wheels, so a saturation of
    // 0 gives equal channels whatever the rest holds.
    vec3 apply(vec3 color) const;
};

struct VignetteSettings {
    vec3 color{0.0f};
    vec2 center{0.5f, 0.5f};
    float intensity = 0.45f;  // 0..1
    float smoothness = 0.2f;  // 0.01..1
    float roundness = 1.0f;   // 0..1
    bool rounded = false;     // a circle whatever the aspect
};

class PostProcessingProfile {
  public:
    bool enabled(Effect e) const { return enabled_[static_cast<int>(e)]; }
    void setEnabled(Effect e, bool on) { enabled_[static_cast<int>(e)] = on; }
    bool anyEnabled() const;

    // Settings as a whole (colour grading and depth of field are read and written this way).
    const ColorGradingSettings& colorGrading() const { return colorGrading_; }
    void setColorGrading(const ColorGradingSettings& s);
    const DepthOfFieldSettings& depthOfField() const { return depthOfField_; }
    void setDepthOfField(const DepthOfFieldSettings& s) { depthOfField_ = s; }
    // Grows whenever the colour grading changes (the renderer rebakes its lookup table).
    std::uint64_t colorGradingVersion() const { return gradingVersion_; }

    AntialiasingSettings antialiasing;
    AmbientOcclusionSettings ambientOcclusion;
    MotionBlurSettings motionBlur;
    BloomSettings bloom;
    VignetteSettings vignette;

  private:
    std::array<bool, kEffectCount> enabled_{};
    ColorGradingSettings colorGrading_;
    DepthOfFieldSettings depthOfField_;
    std::uint64_t gradingVersion_ = 1;
};

// The engine's post-processing state: the shared profile and the clock its effects run on.
class PostProcessing {
  public:
    PostProcessingProfile profile;
    // Above zero: what eases over time (flare fades, the effects controller's focus) takes this
    // as the frame's duration instead of the clock's: 1/60 s while a video records (the effects
    // controller sets it each frame), so a video does not depend on how fast the machine renders.
    // (Motion blur streaks over one frame's displacement and needs no duration.)
    float fixedFrameDuration = 0.0f;
    float frameDuration(const Engine& engine) const;
    // The next frame's motion blur starts from the objects' and cameras' poses of that frame
    // (nothing streaks from a pose before a jump).
    void resetHistory() { ++historyEpoch_; }
    std::uint64_t historyEpoch() const { return historyEpoch_; }

  private:
    std::uint64_t historyEpoch_ = 0;
};

// The engine's post-processing state, made on first use.
PostProcessing& postProcessing(Engine& engine);

// A lens flare at its object's position: drawn over the cameras that post-process while the
// source is in view and not hidden behind anything (depth-tested at the source's screen point on
// the GPU), fading in and out.
class LensFlare : public Component {
  public:
    std::shared_ptr<Texture> flare;  // the picture, centred on the source
    vec4 color{1.0f};
    float brightness = 1.0f;
    float size = 0.35f;      // height of the picture as a fraction of the view's height
    float fadeSpeed = 3.0f;  // visibility per second
    int ghostCount = 3;      // smaller copies mirrored through the view's centre
    float ghostSpacing = 0.55f;
};

}  // namespace fw
