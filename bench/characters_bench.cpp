// Building the editor's fifteen characters headless, and one character's IK per frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "content/characters/characters.h"
#include "framework/core/log.h"
#include "framework/ik/character_ik.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace {

using namespace vantrel::chars;

// Each iteration builds into a new scene, so no characters pile up from one to the next. The
// counter uses its own clock around buildAllCharacters alone, leaving out the scene's construction
// and beginBuild.
void BM_BuildCharacters(benchmark::State& state) {
    fw::discardLog();
    fw::Engine engine;
    double totalMs = 0;
    int n = 0;
    for (auto _ : state) {
        fw::Scene scene(engine, "All");
        scene.beginBuild();
        auto t0 = std::chrono::steady_clock::now();
        BuildOptions o;
        o.active = false;
        auto all = buildAllCharacters(scene, o);
        auto t1 = std::chrono::steady_clock::now();
        // Makes the result count as used, so the optimizer cannot drop work whose output nothing
        // reads.
        benchmark::DoNotOptimize(all.data());
        totalMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        ++n;
        // Finishing and tearing down the scene is kept out of the library's own timing too.
        state.PauseTiming();
        scene.finishBuild();
        scene.destroyAll();
        state.ResumeTiming();
    }
    state.counters["build_characters_ms|ms"] = totalMs / std::max(n, 1);
}
BENCHMARK(BM_BuildCharacters)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IKSolve(benchmark::State& state) {
    fw::discardLog();
    fw::Engine engine;
    CharacterParts parts;
    // The builder fills parts through the reference capture when the scene loads, so parts.ik may
    // be used only after the load below.
    engine.scenes().registerScene("one", [&](fw::Scene& s) { parts = buildCharacter(s, "Tilbo"); });
    engine.scenes().load("one");
    const fw::BipedRig& r = parts.ik->rig;
    // The starting positions are read once and every offset is added to them, so the pose never
    // drifts however many iterations run.
    fw::vec3 hand = r.handController[0]->transform().localPosition();
    fw::vec3 head = r.headController->transform().localPosition();
    int frame = 0;
    double totalUs = 0;
    long count = 0;
    for (auto _ : state) {
        // A moving pose, so every frame solves real work.
        float t = float(frame++ % 240) / 240.0f;
        // At frame 120, t is 0.5 and the hand sits (0.05, 0.1, 0.075) from its start; at frame
        // 240, t returns to 0 and the motion repeats.
        r.handController[0]->transform().setLocalPosition(hand + fw::vec3(0.1f * t, 0.2f * t, 0.15f * t));
        r.headController->transform().setLocalPosition(head + fw::vec3(0.03f * t, -0.02f * t, 0.05f * t));
        auto t0 = std::chrono::steady_clock::now();
        parts.ik->solve();
        auto t1 = std::chrono::steady_clock::now();
        totalUs += std::chrono::duration<double, std::micro>(t1 - t0).count();
        ++count;
    }
    state.counters["ik_solve_us|us"] = totalUs / std::max(count, 1L);
}
BENCHMARK(BM_IKSolve)->Unit(benchmark::kMicrosecond);

}  // namespace
