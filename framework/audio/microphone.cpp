/*
 * Records mono samples into a clip, fed either by SDL's capture callback or by beginFrame() at the
 * frame clock's pace. Both routes end in Recording::write(), which stores the samples, publishes
 * the position and marks a full non-looping take as finished. The main thread owns the list of
 * recordings and is the one that closes devices: beginFrame() sweeps out finished takes, while
 * end() and the destructor close running ones. The clip is shared with the caller and outlives its
 * recording.
 */
#include "framework/audio/microphone.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "framework/core/log.h"
#include "framework/scene/engine.h"

namespace fw {

// State of one take. The capture thread and the main thread share the position, the active flag
// and the clip's samples through atomics; the mutex serves only waiting for the end.
struct Microphone::Recording {
    std::string device;
    AudioClipPtr clip;
    bool loop = false;
    std::atomic<int> position{0};
    std::atomic<bool> active{true};
    SDL_AudioDeviceID sdlDevice = 0;
    double clockFrames = 0.0;  // FrameClock: frames due so far (fractional)
    std::int64_t written = 0;  // FrameClock: frames produced, the signal's index
    std::function<float(std::int64_t, int)> signal;
    std::mutex mutex;
    std::condition_variable stopped;

    void finish() {
        {
            // The flag changes under the mutex so that a waiter cannot test it, miss the
            // notification and then sleep on.
            std::lock_guard lock(mutex);
            active.store(false, std::memory_order_release);
        }
        stopped.notify_all();
    }

    // Appends samples at the write position; runs on the capture thread for SDL devices.
    void write(const float* samples, int count) {
        // The callback can still fire between the end of a take and the closing of its device;
        // those samples are dropped.
        if (!active.load(std::memory_order_acquire)) return;
        const int frames = clip->samples();
        int pos = position.load(std::memory_order_relaxed);
        for (int i = 0; i < count; ++i) {
            // With a 100-frame clip at position 90, 20 samples fill 90 to 99. A looping take then
            // writes 0 to 9 and ends at position 10; any other drops the last ten and stops at
            // 100.
            if (pos >= frames) {
                if (!loop) break;
                pos = 0;
            }
            clip->setSample(std::size_t(pos), samples[i]);
            ++pos;
        }
        if (loop && pos >= frames) pos = 0;
        // Stored after the samples with release order, so a reader that acquires this position
        // also sees the samples before it.
        position.store(pos, std::memory_order_release);
        if (!loop && pos >= frames) finish();
    }
};

Microphone::Microphone(Engine& engine, Options options) : engine_(engine), options_(std::move(options)) {
    backend_ = options_.backend;
    if (backend_ == Backend::Default)
        backend_ = engine.mode() == RunMode::Headless ? Backend::FrameClock : Backend::Sdl;
    if (backend_ == Backend::Sdl) {
        // The result is kept so that the destructor quits the subsystem only if this init
        // succeeded.
        sdlReady_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!sdlReady_) logf(LogLevel::Warning, "microphone: no audio capture (%s)", SDL_GetError());
    }
    hookId_ = engine.addHook(
        Phase::BeginFrame, [this] { beginFrame(); }, 60);
}

Microphone::~Microphone() {
    engine_.removeHook(hookId_);
    // Devices are closed before their recordings are destroyed, since each callback holds a raw
    // pointer to its recording, and before the audio subsystem quits.
    for (auto& r : recordings_) close(*r);
    recordings_.clear();
    if (sdlReady_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Microphone& Microphone::of(Engine& engine) {
    if (auto* m = engine.service<Microphone>()) return *m;
    return engine.provide(std::make_unique<Microphone>(engine, Options{}));
}

std::vector<std::string> Microphone::devices() const {
    if (backend_ == Backend::FrameClock) return options_.frameClockDevices;
    std::vector<std::string> names;
    if (!sdlReady_) return names;
    int n = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < n; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        // A string cannot be built from a null pointer, so a device without a name is listed as an
        // empty one.
        names.emplace_back(name ? name : "");
    }
    return names;
}

int Microphone::maxFrequency(const std::string& device) const {
    if (backend_ != Backend::FrameClock) return 0;
    const auto& names = options_.frameClockDevices;
    std::string name = resolve(device);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return i < options_.frameClockMaxRates.size() ? options_.frameClockMaxRates[i] : 0;
    return 0;
}

std::string Microphone::resolve(const std::string& device) const {
    if (!device.empty()) return device;
    auto names = devices();
    return names.empty() ? std::string() : names.front();
}

// The pointer is good only until the recording is erased, which end(), start() and beginFrame()
// can do.
Microphone::Recording* Microphone::find(const std::string& device) const {
    std::string name = resolve(device);
    for (const auto& r : recordings_)
        if (r->device == name) return r.get();
    return nullptr;
}

void Microphone::close(Recording& r) {
    if (r.sdlDevice != 0) {
        // Closing comes first, so no callback is running when finish() wakes the waiters of a take
        // that was still active.
        SDL_CloseAudioDevice(r.sdlDevice);  // returns after the callback has finished
        r.sdlDevice = 0;
    }
    if (r.active.load()) r.finish();
}

AudioClipPtr Microphone::start(const std::string& device, bool loop, int lengthSeconds, int frequency) {
    std::string name = resolve(device);
    auto names = devices();
    if (name.empty() || std::find(names.begin(), names.end(), name) == names.end()) {
        logf(LogLevel::Error, "microphone: no device named \"%s\"", device.c_str());
        return nullptr;
    }
    // These limits also keep the frame count within an int: 3600 * 384000 is 1382400000.
    if (lengthSeconds < 1 || lengthSeconds > 3600 || frequency < 1 || frequency > 384000) {
        logf(LogLevel::Error, "microphone: cannot record %d s at %d Hz", lengthSeconds, frequency);
        return nullptr;
    }
    // Ending the old take frees the device for reopening and keeps one recording per name, which
    // find() relies on. It comes after the checks, so a refused request leaves a running take
    // alone.
    end(name);

    auto r = std::make_unique<Recording>();
    r->device = name;
    r->loop = loop;
    r->clip = AudioClip::create("Microphone", lengthSeconds * frequency, 1, frequency);
    if (!r->clip) return nullptr;
    r->signal = options_.signal;

    if (backend_ == Backend::Sdl) {
        SDL_AudioSpec want{}, have{};
        want.freq = frequency;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = 512;
        want.callback = [](void* user, Uint8* stream, int len) {
            static_cast<Recording*>(user)->write(reinterpret_cast<const float*>(stream),
                                                 len / int(sizeof(float)));
        };
        // The recording lives on the heap, so this address stays good when the owning pointer
        // moves into the list.
        want.userdata = r.get();
        // No allowed changes: SDL converts whatever the device delivers to this format.
        r->sdlDevice = SDL_OpenAudioDevice(name.c_str(), 1, &want, &have, 0);
        if (r->sdlDevice == 0) {
            logf(LogLevel::Error, "microphone: cannot open \"%s\" (%s)", name.c_str(), SDL_GetError());
            return nullptr;
        }
        SDL_PauseAudioDevice(r->sdlDevice, 0);
    }
    // Copied out before the move below empties `r`.
    AudioClipPtr clip = r->clip;
    recordings_.push_back(std::move(r));
    return clip;
}

bool Microphone::isRecording(const std::string& device) const {
    Recording* r = find(device);
    return r && r->active.load(std::memory_order_acquire);
}

int Microphone::position(const std::string& device) const {
    Recording* r = find(device);
    return r && r->active.load(std::memory_order_acquire) ? r->position.load(std::memory_order_acquire) : 0;
}

void Microphone::end(const std::string& device) {
    std::string name = resolve(device);
    for (auto it = recordings_.begin(); it != recordings_.end(); ++it) {
        if ((*it)->device != name) continue;
        close(**it);
        recordings_.erase(it);
        return;
    }
}

bool Microphone::waitUntilStopped(const std::string& device, double timeoutSeconds) {
    Recording* r = find(device);
    // No recording counts as stopped, because beginFrame() removes finished ones.
    if (!r) return true;
    std::unique_lock lock(r->mutex);
    // On a timeout this returns the state of the flag at that moment, so a take that ends just
    // then still counts as stopped.
    return r->stopped.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                               [r] { return !r->active.load(std::memory_order_acquire); });
}

void Microphone::beginFrame() {
    if (backend_ == Backend::FrameClock) {
        double dt = engine_.clock().unscaledDeltaTime;
        std::vector<float> block;
        for (auto& r : recordings_) {
            if (!r->active.load()) continue;
            const int rate = r->clip->frequency();
            r->clockFrames += dt * rate;
            // A hair of slack so float frame times that sum to a whole second fill the clip on time.
            auto due = std::int64_t(std::floor(r->clockFrames + 1e-4)) - r->written;
            if (due <= 0) continue;
            // A take that does not loop asks the signal only for what still fits in the clip.
            if (!r->loop) due = std::min<std::int64_t>(due, r->clip->samples() - r->position.load());
            block.assign(std::size_t(std::max<std::int64_t>(due, 0)), 0.0f);
            if (r->signal)
                for (std::size_t i = 0; i < block.size(); ++i)
                    block[i] = r->signal(r->written + std::int64_t(i), rate);
            r->written += std::int64_t(block.size());
            r->write(block.data(), int(block.size()));
            if (!r->loop && r->position.load() >= r->clip->samples() && r->active.load()) r->finish();
        }
    }
    // Recordings that filled their clip release their device here, on the main thread.
    std::erase_if(recordings_, [this](std::unique_ptr<Recording>& r) {
        // Closing waits for the callback to return, so the callback cannot close its own device;
        // write() only clears the flag, and this sweep does the rest.
        if (r->active.load(std::memory_order_acquire)) return false;
        close(*r);
        return true;
    });
}

}  // namespace fw
