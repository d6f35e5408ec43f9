// Ray casts against a character-sized set of colliders, as picking and focusing cast every frame.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/core/log.h"
#include "framework/physics/physics.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

using namespace fw;

namespace {

// 60 colliders two levels below a character root: 40 spheres, 10 capsules, 10 boxes on a grid.
void buildCharacter(Scene& scene) {
    Object& root = scene.createObject("Character");
    root.transform().setPosition({0, 0, 5});
    root.transform().setLocalEulerAngles({0, 20, 0});
    Object* groups[4];
    for (int g = 0; g < 4; ++g) {
        groups[g] = &scene.createObject("Group" + std::to_string(g), &root);
        groups[g]->transform().setLocalPosition({0, 0.5f * float(g), 0});
    }
    for (int i = 0; i < 60; ++i) {
        Object& o = scene.createObject("C" + std::to_string(i), groups[i % 4]);
        o.transform().setLocalPosition(
            {-1.0f + 0.25f * float(i % 9), 0.1f * float(i / 9), 0.05f * float(i % 3)});
        if (i < 40)
            o.addComponent<SphereCollider>(0.08f);
        else if (i < 50)
            o.addComponent<CapsuleCollider>(0.06f, 0.3f, CapsuleCollider::Y);
        else
            o.addComponent<BoxCollider>(vec3(0.15f));
    }
}

// `moving`: the character moves before every cast, so each cast first reads all 60 poses again
// (the first cast of a frame in an animated scene); otherwise the world is already up to date.
void raycasts(benchmark::State& state, bool moving, const char* figure) {
    discardLog();
    HeadlessRunner runner;
    runner.registerScene("bench", buildCharacter);
    runner.load("bench");
    runner.step();
    Physics& physics = installPhysics(runner.engine());
    // Rays from a camera in front of the character, fanned across it: some hit, some miss.
    const vec3 eye{0, 0.8f, -3};
    Ray rays[16];
    for (int i = 0; i < 16; ++i) {
        vec3 target{-1.2f + 0.16f * float(i), 0.2f + 0.1f * float(i % 8), 5};
        rays[i] = Ray{eye, glm::normalize(target - eye)};
    }
    Transform& root = runner.scene()->find("Character")->transform();
    const vec3 home = root.position();
    int hits = 0;
    size_t n = 0;
    for (auto _ : state) {
        if (moving) root.setPosition(home + vec3(0, (n & 1) ? 1e-3f : 0.0f, 0));
        auto hit = physics.raycast(rays[n++ & 15]);
        hits += hit ? 1 : 0;
        benchmark::DoNotOptimize(hit);
    }
    state.counters[figure] = benchmark::Counter(double(state.iterations()) * 1e-6,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["hit_fraction"] = double(hits) / double(state.iterations());
}
void BM_Raycast(benchmark::State& state) {
    raycasts(state, false, "raycast_us|us");
}
void BM_RaycastAfterMove(benchmark::State& state) {
    raycasts(state, true, "raycast_after_move_us|us");
}
BENCHMARK(BM_Raycast);
BENCHMARK(BM_RaycastAfterMove);

}  // namespace
