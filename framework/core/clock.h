#pragma once
// The frame clock. `time` and `deltaTime` are scaled by `timeScale`; timed invocations and
// step routines run on the scaled clock. The unscaled values keep counting while scaled time is 0.
namespace fw {

struct Clock {
    float time = 0.0f;           // scaled seconds since the engine started
    float deltaTime = 0.0f;      // scaled duration of the current frame
    float unscaledTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float timeScale = 1.0f;
    int frameCount = 0;          // frames begun so far; the first frame is frame 1
};

}  // namespace fw
