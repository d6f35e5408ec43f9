#pragma once
// Microphone: records an input device into a mono AudioClip.
//
//   auto& mic = fw::Microphone::of(engine);
//   auto names = mic.devices();
//   int rate = mic.maxFrequency(names[0]);             // 0: any rate will do
//   fw::AudioClipPtr clip = mic.start(names[0], false, 10, rate ? rate : 44100);
//   ... each frame: mic.position(names[0]) sample frames written so far
//   mic.isRecording(names[0])                          // false once a non-looping clip is full
//
// The clip has lengthSeconds * frequency frames, all 0 until written; it is safe to read on
// the main thread while capture writes it (see audio_clip.h). A non-looping recording stops by
// itself when the clip is full; a looping one wraps to the start and position() wraps with it.
// Starting a device that is recording ends the old recording first. An empty device name means
// the first device.
//
// Backends:
//   Sdl        SDL2 capture devices (any driver: a real sound card, or "disk", which reads
//              SDL_DISKAUDIOFILEIN). SDL converts the device's format and rate to the one
//              asked for, so maxFrequency() is 0 (any rate) for these devices.
//   FrameClock for headless runs: the devices named in the options, whose samples come from
//              `signal` (silence by default) and whose write position advances with the
//              engine's frame clock (unscaled), so headless tests are deterministic.
// The default is Sdl, except FrameClock when the engine runs headless. A test that wants other
// devices or a known signal provides its own before first use:
//   engine.provide(std::make_unique<fw::Microphone>(engine, options));
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/audio/audio_clip.h"

namespace fw {

class Engine;

class Microphone {
  public:
    enum class Backend { Default, Sdl, FrameClock };
    struct Options {
        Backend backend = Backend::Default;
        // FrameClock: device names and their maximum rates (0: any rate).
        std::vector<std::string> frameClockDevices = {"Built-in Microphone"};
        std::vector<int> frameClockMaxRates = {0};
        // FrameClock: the sample for frame `index` of the recording at `rate`.
        std::function<float(std::int64_t index, int rate)> signal;
    };

    Microphone(Engine& engine, Options options);
    ~Microphone();
    Microphone(const Microphone&) = delete;
    Microphone& operator=(const Microphone&) = delete;

    // The engine's microphone; provided with default options on first use.
    static Microphone& of(Engine& engine);

    Backend backend() const { return backend_; }
    std::vector<std::string> devices() const;
    // The device's maximum sample rate, 0 when any rate will do (and for unknown devices).
    int maxFrequency(const std::string& device) const;

    // Null (and a log line) for an unknown device, a length outside 1..3600 s, a rate outside
    // 1..384000 Hz, or a device that cannot be opened.
    AudioClipPtr start(const std::string& device, bool loop, int lengthSeconds, int frequency);
    bool isRecording(const std::string& device) const;
    // Sample frames written into the clip so far (for looping recordings, the next frame to
    // be written); 0 for a device that is not recording.
    int position(const std::string& device) const;
    void end(const std::string& device);

    // Blocks until the device has stopped recording by itself or `timeoutSeconds` passed; true
    // when it stopped. For consumers that wait for a take without a frame loop.
    bool waitUntilStopped(const std::string& device, double timeoutSeconds);

  private:
    struct Recording;
    std::string resolve(const std::string& device) const;
    Recording* find(const std::string& device) const;
    void beginFrame();
    void close(Recording& r);

    Engine& engine_;
    Backend backend_;
    Options options_;
    bool sdlReady_ = false;
    int hookId_ = 0;
    std::vector<std::unique_ptr<Recording>> recordings_;
};

}  // namespace fw
