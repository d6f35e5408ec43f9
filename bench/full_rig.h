#pragma once
// The animation model at its largest, shared by the benchmarks that measure it: the rig with
// every curve holding 600 keys (one per frame), bound into the clips. Its scratch directory is
// the caller's to remove (rig->dir). And the text of such an animation as a saved file.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/animation/animation_file.h"
#include "framework/anim/curve.h"
#include "framework/core/log.h"
#include "tests/unit/anim_rig_fixture.h"

namespace vantrel::bench {

// `name` tells this benchmark's scratch directory from another's.
inline std::unique_ptr<testing::AnimRig> fullAnimationRig(const std::string& name) {
    fw::discardLog();
    std::string dir =
        (std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(dir);
    auto r = std::make_unique<testing::AnimRig>(dir);
    r->step();
    AnimationController* a = r->anim;
    for (int i = 0; i < kComponentArrayCount; ++i) {
        for (fw::AnimationCurve* c : a->componentArray(i)) {
            if (!c) continue;
            std::vector<fw::Keyframe> keys;
            keys.reserve(600);
            for (int f = 1; f <= 600; ++f)
                keys.emplace_back(AnimationController::roundTime(static_cast<float>(f) / 60.0f),
                                  std::sin(0.01f * static_cast<float>(f * (i + 3))) * 0.731f);
            c->setKeys(std::move(keys));
        }
    }
    a->setCurve();
    return r;
}

// The text of a saved animation on Tilbo with every curve keyed on every `frameStep`-th frame of
// the ten seconds, each curve a sine of its own rate: `amplitude * sin(rate * frame * (i + c + 3))`.
inline std::string fullAnimationText(int frameStep, float amplitude, float rate) {
    std::vector<std::unique_ptr<fw::AnimationCurve>> curves;
    CurveTable table;
    for (int i = 0; i < kComponentArrayCount; ++i) {
        const ComponentArray& a = kComponentArrays[static_cast<size_t>(i)];
        table[static_cast<size_t>(i)].assign(static_cast<size_t>(a.length), nullptr);
        for (int c = a.firstCurve; c < a.length; ++c) {
            std::vector<fw::Keyframe> keys;
            for (int f = frameStep; f <= 600; f += frameStep)
                keys.emplace_back(std::round(static_cast<float>(f) / 60.0f * 1000.0f) / 1000.0f,
                                  amplitude * std::sin(rate * static_cast<float>(f * (i + c + 3))));
            curves.push_back(std::make_unique<fw::AnimationCurve>());
            curves.back()->setKeys(std::move(keys));
            table[static_cast<size_t>(i)][static_cast<size_t>(c)] = curves.back().get();
        }
    }
    return writeAnimationText("Tilbo", "Thursday, 24 December 2026 12:00", table).value_or("");
}

}  // namespace vantrel::bench
