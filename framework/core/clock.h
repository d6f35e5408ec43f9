#pragma once
// The frame clock. `time` and `deltaTime` are scaled by `timeScale`; timed invocations and
// step routines run on the scaled clock. The unscaled values keep counting while scaled time is 0.
//
// The running times are doubles: they grow by a frame's duration every frame, and a float
// would lose that step after some hours of uptime (at 2^15 s a 1/60 s step already rounds to
// 1/64 s, and past 2^19 s it rounds to nothing). Frame durations stay floats.
namespace fw {

struct Clock {
    double time = 0.0;       // scaled seconds since the engine started
    float deltaTime = 0.0f;  // scaled duration of the current frame
    double unscaledTime = 0.0;
    float unscaledDeltaTime = 0.0f;
    float timeScale = 1.0f;
    int frameCount = 0;  // frames begun so far; the first frame is frame 1
};

}  // namespace fw
