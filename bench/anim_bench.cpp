// The animation model at its largest: every one of the 137 curves holding 600 keys (one per
// frame). Posing all channels, a live keyframe write during playback, saving, loading, and the
// library's reading of "Name" and "Time" from 20 such files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "app/animation/animation_file.h"
#include "bench/full_rig.h"
#include "framework/core/log.h"

namespace {

using namespace vantrel;
using Clock = std::chrono::steady_clock;

double micros(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

// One rig for every benchmark: 600 keys in every curve, bound into the clips.
testing::AnimRig& fullRig() {
    // Built on the first call and then shared, so each benchmark starts from whatever state the
    // one before it left in the rig.
    static std::unique_ptr<testing::AnimRig> rig = bench::fullAnimationRig("vantrel_anim_bench");
    // The scratch files go with the process.
    static struct Cleanup {
        // Holds its own copy of the path. Being constructed after the rig, this object is
        // destroyed before it, so the folder goes while the rig still exists.
        std::string dir;
        ~Cleanup() { std::filesystem::remove_all(dir); }
    } cleanup{rig->dir};
    return *rig;
}

// Times changeAnimationTime alone: setting the frame and switching allowChangeTime happen outside
// the two clock readings.
void BM_PoseAll(benchmark::State& state) {
    auto& rig = fullRig();
    double total = 0;
    long n = 0;
    int frame = 1;
    for (auto _ : state) {
        rig.setFrame(static_cast<float>(frame));
        // Strides through the clip instead of posing neighbouring frames: 1, 8, 15 and so on up to
        // 603, which wraps to 603 % 600 + 7 = 10, so the next pass lands on different frames.
        frame = frame % 600 + 7;
        rig.anim->allowChangeTime = true;
        auto t0 = Clock::now();
        rig.anim->changeAnimationTime();
        total += micros(t0, Clock::now());
        rig.anim->allowChangeTime = false;
        ++n;
    }
    // Mean microseconds per call; the max keeps the divisor at one or more.
    state.counters["pose_all_us|us"] = total / static_cast<double>(std::max(n, 1L));
}
BENCHMARK(BM_PoseAll)->Iterations(2000);

void BM_LiveWrite(benchmark::State& state) {
    auto& rig = fullRig();
    fw::discardLog();
    rig.anim->PlayAnim();
    rig.step(2);  // the clips are playing
    double total = 0;
    long n = 0;
    int frame = 1;
    for (auto _ : state) {
        rig.setFrame(static_cast<float>(frame));
        // The same stride with a step of 13: 1, 14, 27 up to 612, then 612 % 600 + 13 = 25.
        frame = frame % 600 + 13;
        auto t0 = Clock::now();
        rig.anim->writeKeyframeLoc(2);
        total += micros(t0, Clock::now());
        ++n;
    }
    // PlayAnim is a toggle here, so this second call pairs with the one before the loop and leaves
    // the shared rig stopped.
    rig.anim->PlayAnim();  // stop
    state.counters["live_write_us|us"] = total / static_cast<double>(std::max(n, 1L));
}
BENCHMARK(BM_LiveWrite)->Iterations(3000);

void BM_SaveFull(benchmark::State& state) {
    auto& rig = fullRig();
    // Every iteration writes this same path, and BM_LoadFull reads the file afterwards.
    std::string path = fw::files::join(rig.dir, "full.vtm");
    double total = 0;
    long n = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bool ok = rig.anim->saveActualAnim(path);
        total += micros(t0, Clock::now());
        if (!ok) state.SkipWithError("save failed");
        ++n;
    }
    // Microseconds to milliseconds, then the mean: 30 saves taking 60000 us in total give 60000 /
    // 1000 / 30 = 2 ms.
    state.counters["save_full_ms|ms"] = total / 1000.0 / static_cast<double>(std::max(n, 1L));
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_SaveFull)->Iterations(30);

void BM_LoadFull(benchmark::State& state) {
    auto& rig = fullRig();
    std::string path = fw::files::join(rig.dir, "full.vtm");
    // A filter can run this benchmark without BM_SaveFull, so the file is written here, untimed,
    // when it is not there yet.
    if (!fw::files::exists(path)) rig.anim->saveActualAnim(path);
    double total = 0;
    long n = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bool ok = rig.anim->loadAnimation(path);
        total += micros(t0, Clock::now());
        if (!ok) state.SkipWithError("load failed");
        ++n;
    }
    state.counters["load_full_ms|ms"] = total / 1000.0 / static_cast<double>(std::max(n, 1L));
}
BENCHMARK(BM_LoadFull)->Iterations(30);

void BM_List20(benchmark::State& state) {
    auto& rig = fullRig();
    // A folder of its own keeps full.vtm out of the listing, which has to come to exactly 20
    // files.
    std::string dir = fw::files::join(rig.dir, "library");
    fw::files::makeDirectories(dir);
    for (int i = 0; i < 20; ++i)
        rig.anim->saveActualAnim(fw::files::join(dir, "anim" + std::to_string(i) + ".vtm"));
    auto files = fw::files::list(dir, "*.vtm");
    for (const auto& f : files)
        benchmark::DoNotOptimize(readAnimationSummary(fw::files::join(dir, f)));  // warm
    double total = 0;
    long n = 0;
    for (auto _ : state) {
        // The time covers listing the folder as well as reading the summaries, since the listing
        // is repeated inside the loop.
        auto t0 = Clock::now();
        int found = 0;
        for (const auto& f : fw::files::list(dir, "*.vtm"))
            if (auto s = readAnimationSummary(fw::files::join(dir, f)); s && !s->time.empty()) ++found;
        total += micros(t0, Clock::now());
        // A file counts only if its summary was read and its time is not empty, so an unreadable
        // file shows up as an error and not as a faster figure.
        if (found != 20) state.SkipWithError("not every file listed");
        ++n;
    }
    state.counters["list20_ms|ms"] = total / 1000.0 / static_cast<double>(std::max(n, 1L));
}
BENCHMARK(BM_List20)->Iterations(200);

}  // namespace
