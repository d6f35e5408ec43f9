// The undo history at the animation model's largest: every curve holding 600 keys. Undo and
// redo of a step that touched all 43 channels, and the history's size after 200 live-recording
// drags of 60 frames each.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "app/animation/animation_history.h"
#include "bench/full_rig.h"

namespace {

using namespace vantrel;
using Clock = std::chrono::steady_clock;

double millis(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

std::unique_ptr<testing::AnimRig> fullRig() {
    return bench::fullAnimationRig("vantrel_history_bench");
}

struct RigDir {
    std::string dir;
    ~RigDir() { std::filesystem::remove_all(dir); }
};

// One step writing a key in every channel (the camera's re-smoothing changes its every key),
// then undone and redone: each restores the curves, re-binds all 43 channels, poses the scene
// and redraws the strips.
void BM_UndoRedoFull(benchmark::State& state) {
    auto rig = fullRig();
    RigDir cleanup{rig->dir};
    AnimationController& a = *rig->anim;
    rig->setFrame(300);
    for (int i = 0; i < kLocChannels; ++i) a.writeKeyframeLoc(i);
    for (int i = 0; i < kRotChannels; ++i) a.writeKeyframeRot(i);
    for (int i = 0; i < kScaleChannels; ++i) a.writeKeyframeScale(i);
    for (int i = 0; i < kFace1Channels; ++i) a.writeKeyframeFace1(i);
    for (int i = 0; i < kFace2Channels; ++i) a.writeKeyframeFace2(i);
    a.writeKeyframeCamLoc();
    a.writeKeyframeCamRot();
    a.writeKeyframeCamFocal();
    a.commitStep();
    if (a.history().undoSteps() != 1) state.SkipWithError("the writes were not one step");
    double undoMs = 0, redoMs = 0;
    long n = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        a.undo();
        auto t1 = Clock::now();
        a.redo();
        auto t2 = Clock::now();
        undoMs += millis(t0, t1);
        redoMs += millis(t1, t2);
        ++n;
    }
    if (a.history().undoSteps() != 1 || a.canRedo()) state.SkipWithError("undo and redo lost the step");
    state.counters["undo_full_ms|ms"] = undoMs / static_cast<double>(std::max(n, 1L));
    state.counters["redo_full_ms|ms"] = redoMs / static_cast<double>(std::max(n, 1L));
}
BENCHMARK(BM_UndoRedoFull)->Iterations(200);

// 200 drags during playback, each writing the Left Hand's key on 60 frames: the bytes the
// history keeps for them, and that it keeps all 200.
void BM_History200Drags(benchmark::State& state) {
    auto rig = fullRig();
    RigDir cleanup{rig->dir};
    AnimationController& a = *rig->anim;
    a.PlayAnim();
    rig->step(2);
    for (auto _ : state) {
        for (int d = 0; d < 200; ++d) {
            a.holdStep();
            const int start = 1 + (d * 37) % 540;
            for (int f = 0; f < 60; ++f) {
                rig->setFrame(static_cast<float>(start + f));
                a.variables->IKControllersBody[2]->transform().setLocalPosition(
                    fw::vec3(0.01f * static_cast<float>(d), 0.3f + 0.001f * static_cast<float>(f), 0.1f));
                a.writeKeyframeLoc(2);
            }
            a.releaseStep();
            a.commitStep();
        }
    }
    if (a.history().undoSteps() != 200) state.SkipWithError("the history did not keep every drag");
    state.counters["history_200_mb|MB"] = static_cast<double>(a.history().bytes()) / (1024.0 * 1024.0);
    a.PlayAnim();
}
BENCHMARK(BM_History200Drags)->Iterations(1);

}  // namespace
