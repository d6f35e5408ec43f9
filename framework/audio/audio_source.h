#pragma once
// AudioSource: a component that plays one clip through the output mixer.
//
// Timing model (the same with a sound card, SDL's dummy/disk drivers, or no device at all):
//   - The source's playback position is main-thread state that advances with the engine's
//     frame clock: at the start of every frame (BeginFrame) a playing source moves on by that
//     frame's unscaled duration. So time() after play() and N steps of dt is N*dt (clamped to
//     the clip), in every run mode, and tests are deterministic.
//   - When the position reaches the clip's end the source stops in that same BeginFrame:
//     isPlaying() is false in the update() of the frame whose clock passed the end (looping
//     sources wrap instead). time() is then 0.
//   - The audible output is rendered on SDL's audio thread by the mixer, which plays each
//     started voice continuously from the position it was started or moved to (play(),
//     setTime()), resampled to the device rate. The real-time loop keeps the frame clock on
//     wall time, so the two agree to within a frame; the mixer never reads main-thread state.
//
// play() starts from time() (0 unless setTime moved it). play() on a playing source restarts it
// from 0, unless setTime() was called since the last frame or play (so "setTime(t); play()"
// always starts at t). setTime() at or past the end stops the source. stop() rewinds to 0. Disabling or
// destroying the component stops it. playOneShot() layers an extra voice (UI sounds play over
// each other); one-shots do not change time() or isPlaying().
#include <cstdint>

#include "framework/audio/audio_clip.h"
#include "framework/scene/component.h"

namespace fw {

class AudioMixer;

class AudioSource : public Component {
  public:
    AudioSource() = default;
    ~AudioSource() override;

    // The clip; changing it stops the source.
    const AudioClipPtr& clip() const { return clip_; }
    void setClip(AudioClipPtr clip);

    // 0..1, applied to the playing voice at once.
    float volume() const { return volume_; }
    void setVolume(float v);

    bool loop = false;
    bool playOnAwake = false;

    void play();
    void stop();
    void playOneShot(const AudioClipPtr& clip, float volumeScale = 1.0f);
    bool isPlaying() const { return playing_; }

    // Playback position in seconds / in sample frames of the clip.
    float time() const;
    void setTime(float seconds);
    int timeSamples() const { return int(position_); }
    void setTimeSamples(int frames);

    void onEnable() override;
    void onDisable() override;

  private:
    friend class AudioMixer;
    AudioMixer& mixer();
    // Called by the mixer at the start of every frame while playing.
    void advance(double seconds);
    void startVoice();

    AudioClipPtr clip_;
    float volume_ = 1.0f;
    bool playing_ = false;
    double position_ = 0.0;    // sample frames into the clip
    bool timePlaced_ = false;  // setTime since the last play or frame
    std::uint64_t voice_ = 0;
    AudioMixer* mixer_ = nullptr;
};

}  // namespace fw
