// The shared post-processing profile, the colour grading as the lookup table bakes it, and lens
// flares' bookkeeping. The GL passes are in post_stack.cpp.
#include "framework/render/post_processing.h"

#include <algorithm>
#include <cmath>

#include "framework/scene/engine.h"

namespace fw {

float GradingCurve::evaluate(float x) const {
    if (count < 2) return x;
    const int n = std::min(count, kMaxPoints);
    if (x <= points[0].x) return points[0].y;
    for (int i = 1; i < n; ++i) {
        if (x <= points[i].x) {
            const vec2 a = points[i - 1], b = points[i];
            const float span = b.x - a.x;
            return span > 1e-6f ? a.y + (b.y - a.y) * (x - a.x) / span : b.y;
        }
    }
    return points[n - 1].y;
}

namespace {

constexpr vec3 kLuma{0.2126f, 0.7152f, 0.0722f};

vec3 rgbToHsv(vec3 c) {
    float mx = std::max({c.x, c.y, c.z}), mn = std::min({c.x, c.y, c.z});
    float d = mx - mn, h = 0.0f;
    if (d > 1e-6f) {
        if (mx == c.x)
            h = std::fmod((c.y - c.z) / d + 6.0f, 6.0f);
        else if (mx == c.y)
            h = (c.z - c.x) / d + 2.0f;
        else
            h = (c.x - c.y) / d + 4.0f;
        h /= 6.0f;
    }
    return {h, mx > 1e-6f ? d / mx : 0.0f, mx};
}

vec3 hsvToRgb(vec3 c) {
    float h = c.x * 6.0f, s = c.y, v = c.z;
    int i = static_cast<int>(std::floor(h));
    float f = h - static_cast<float>(i);
    float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (((i % 6) + 6) % 6) {
        case 0:
            return {v, t, p};
        case 1:
            return {q, v, p};
        case 2:
            return {p, v, t};
        case 3:
            return {p, q, v};
        case 4:
            return {t, p, v};
        default:
            return {v, p, q};
    }
}

// A filmic curve that keeps black at black and maps 1 to about 0.8 of white.
float filmic(float x) {
    const float a = 2.51f, b = 0.03f, c = 2.43f, d = 0.59f, e = 0.14f;
    return std::clamp((x * (a * x + b)) / (x * (c * x + d) + e), 0.0f, 1.0f);
}

// The neutral curve: the identity up to 0.75, then a shoulder that rolls what exposure and
// contrast push past white back under it instead of clipping.
float neutral(float x) {
    return x <= 0.75f ? x : 0.75f + 0.25f * (1.0f - std::exp(-(x - 0.75f) / 0.25f));
}

}  // namespace

vec3 ColorGradingSettings::apply(vec3 c) const {
    c *= std::exp2(postExposure);
    // White balance: temperature moves red against blue, tint green against magenta.
    const float warm = std::clamp(temperature, -100.0f, 100.0f) / 100.0f;
    const float magenta = std::clamp(tint, -100.0f, 100.0f) / 100.0f;
    c *= vec3(1.0f + 0.25f * warm + 0.1f * magenta, 1.0f - 0.2f * magenta,
              1.0f - 0.25f * warm + 0.1f * magenta);
    c = vec3(glm::dot(mixerRed, c), glm::dot(mixerGreen, c), glm::dot(mixerBlue, c));
    // Wheels: lift raises the shadows, gain scales, gamma bends the mid tones.
    const vec3 liftBy = (vec3(lift) - 1.0f) * 0.2f + lift.w;
    const vec3 gainBy = vec3(gain) * (1.0f + gain.w);
    const vec3 gammaBy = glm::max(vec3(gamma) * (1.0f + gamma.w), vec3(0.01f));
    c = c * gainBy + liftBy * (1.0f - glm::clamp(c, 0.0f, 1.0f));
    c = glm::pow(glm::max(c, vec3(0.0f)), 1.0f / gammaBy);
    if (hueShift != 0.0f) {
        vec3 hsv = rgbToHsv(glm::max(c, vec3(0.0f)));
        hsv.x = std::fmod(hsv.x + hueShift / 360.0f + 1.0f, 1.0f);
        c = hsvToRgb(hsv);
    }
    c = (c - 0.5f) * contrast + 0.5f;
    c = glm::max(c, vec3(0.0f));
    c = vec3(red.evaluate(c.x), green.evaluate(c.y), blue.evaluate(c.z));
    // Saturation after everything that treats the channels apart: at 0 the channels are equal.
    const float luma = glm::dot(c, kLuma);
    c = vec3(luma) + (c - luma) * saturation;
    c = glm::max(c, vec3(0.0f));
    for (int k = 0; k < 3; ++k) {
        float v = master.evaluate(c[k]);
        if (tonemapper == Tonemapper::Filmic) v = filmic(v);
        if (tonemapper == Tonemapper::Neutral) v = neutral(v);
        c[k] = std::clamp(v, 0.0f, 1.0f);
    }
    return c;
}

bool PostProcessingProfile::anyEnabled() const {
    return std::any_of(enabled_.begin(), enabled_.end(), [](bool b) { return b; });
}

void PostProcessingProfile::setColorGrading(const ColorGradingSettings& s) {
    if (s == colorGrading_) return;
    colorGrading_ = s;
    ++gradingVersion_;
}

float PostProcessing::frameDuration(const Engine& engine) const {
    return fixedFrameDuration > 0.0f ? fixedFrameDuration : engine.clock().deltaTime;
}

PostProcessing& postProcessing(Engine& engine) {
    if (PostProcessing* p = engine.service<PostProcessing>()) return *p;
    return engine.provide(std::make_unique<PostProcessing>());
}

}  // namespace fw
