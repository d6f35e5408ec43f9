#pragma once
// The animation model at its largest, shared by the benchmarks that measure it: the rig with
// every curve holding 600 keys (one per frame), bound into the clips. Its scratch directory is
// the caller's to remove (rig->dir).
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

}  // namespace vantrel::bench
