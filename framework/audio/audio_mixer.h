#pragma once
// AudioMixer: the output mixer service. It advances every playing AudioSource with the frame
// clock (see audio_source.h for the timing model) and renders the started voices into SDL2's
// output device on SDL's audio thread.
//
// Threads: the main thread sends commands (start, stop, move, volume) into a small queue; the
// audio callback picks them up with a try-lock, so it never waits on the main thread, mixes
// the voices it owns, and hands finished voices back for the main thread to release (no clip
// is freed on the audio thread). Clip samples are atomics (audio_clip.h): no lock for reading.
//
// Device: opened when the engine does not run headless and SDL can open one (any driver,
// including "dummy" and "disk"); without a device everything but the audible output works the
// same, the mix taken and dropped at the frame clock's pace. Output is 32-bit float stereo at
// the device's preferred rate; clips of any rate are resampled by linear interpolation; mono
// clips go to both channels.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/audio/audio_clip.h"

namespace fw {

class AudioSource;
class Engine;

class AudioMixer {
  public:
    struct Options {
        bool openDevice = true;  // ignored (false) when the engine runs headless
        int rate = 48000;        // the rate wanted; the device may choose another
        int channels = 2;
    };

    AudioMixer(Engine& engine, Options options);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // The engine's mixer; provided with default options on first use.
    static AudioMixer& of(Engine& engine);

    bool hasDevice() const { return device_ != 0; }
    int outputRate() const { return rate_; }
    int outputChannels() const { return channels_; }
    // Voices the audio side holds (started and not yet finished and handed back).
    int activeVoices() const;

    // Renders `frames` frames of interleaved output into `out`; the device callback runs this.
    // Without a device, tests call it to hear what the device would play.
    void render(float* out, int frames);

    // --- used by AudioSource ---
    std::uint64_t startVoice(const AudioClipPtr& clip, double startFrame, float volume, bool loop);
    void stopVoice(std::uint64_t id);
    void moveVoice(std::uint64_t id, double frame);
    void setVoiceVolume(std::uint64_t id, float volume);
    void addPlaying(AudioSource* source);
    void removePlaying(AudioSource* source);

  private:
    struct Voice {
        std::uint64_t id = 0;
        AudioClipPtr clip;
        double position = 0.0;  // in clip frames
        float volume = 1.0f;
        bool loop = false;
    };
    struct Command {
        enum Kind { Start, Stop, Move, Volume } kind;
        Voice voice;  // Start carries the whole voice, the others only the id and one value
    };
    void push(Command c);
    void beginFrame();
    void mixVoice(Voice& v, float* out, int frames);

    Engine& engine_;
    int hookId_ = 0;
    std::uint32_t device_ = 0;
    int rate_ = 48000;
    int channels_ = 2;
    std::uint64_t nextVoice_ = 1;
    std::vector<AudioSource*> playing_;  // main thread only

    // Shared between the main thread and the audio callback under `queueMutex_`.
    mutable std::mutex queueMutex_;
    std::vector<Command> commands_;
    std::vector<AudioClipPtr> retired_;  // clips of finished voices, released on the main thread
    int voiceCount_ = 0;

    // Audio thread only (or the caller of render() without a device).
    std::vector<Voice> voices_;
    std::vector<Command> pendingCommands_;
    std::vector<AudioClipPtr> pendingRetired_;

    // Without a device: the output beginFrame() takes in place of one, and the part of a frame
    // not yet taken.
    static constexpr int kIdleBlock = 1024;
    std::vector<float> idleOut_;
    double idleFrames_ = 0.0;
};

}  // namespace fw
