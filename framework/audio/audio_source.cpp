/*
 * Keeps a source's position on the main thread and mirrors it to the mixer as voices. Playing or
 * seeking queues a stop for the old voice and a start for a new one; advance() then moves the
 * position each frame without asking the audio side. A voice id of 0 means that no voice is tied
 * to the source.
 */
#include "framework/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "framework/audio/audio_mixer.h"
#include "framework/scene/engine.h"

namespace fw {

AudioSource::~AudioSource() {
    if (mixer_) {
        mixer_->stopVoice(voice_);
        mixer_->removePlaying(this);
    }
}

AudioMixer& AudioSource::mixer() {
    if (!mixer_) mixer_ = &AudioMixer::of(engine());
    return *mixer_;
}

void AudioSource::setClip(AudioClipPtr clip) {
    if (clip == clip_) return;
    // The position counts frames of the old clip, so it is reset before the swap.
    stop();
    clip_ = std::move(clip);
}

void AudioSource::setVolume(float v) {
    // NaN would pass through clamp unchanged, so non-finite values become 0.
    v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    if (v == volume_) return;
    volume_ = v;
    if (playing_) mixer().setVoiceVolume(voice_, v);
}

void AudioSource::startVoice() {
    AudioMixer& m = mixer();
    // Commands run in order, so the old voice ends before the new one starts.
    m.stopVoice(voice_);
    voice_ = m.startVoice(clip_, position_, volume_, loop);
    m.addPlaying(this);
}

void AudioSource::play() {
    if (!clip_ || clip_->samples() == 0) return;
    // A replay restarts, unless the caller has just placed the position.
    if (playing_ && !timePlaced_) position_ = 0.0;
    if (position_ >= clip_->samples()) position_ = 0.0;
    timePlaced_ = false;
    playing_ = true;
    startVoice();
}

void AudioSource::stop() {
    // A source that never played skips this, so stopping it does not create a mixer.
    if (playing_ || voice_ != 0) {
        AudioMixer& m = mixer();
        m.stopVoice(voice_);
        m.removePlaying(this);
    }
    voice_ = 0;
    playing_ = false;
    position_ = 0.0;
    timePlaced_ = false;
}

void AudioSource::playOneShot(const AudioClipPtr& clip, float volumeScale) {
    if (!clip || clip->samples() == 0) return;
    float v = std::isfinite(volumeScale) ? std::clamp(volumeScale, 0.0f, 1.0f) : 0.0f;
    // The id is dropped: later stop() and setVolume() calls do not reach this voice.
    mixer().startVoice(clip, 0.0, v * volume_, false);
}

float AudioSource::time() const {
    if (!clip_) return 0.0f;
    return float(position_ / clip_->frequency());
}

void AudioSource::setTime(float seconds) {
    if (!clip_) return;
    if (!std::isfinite(seconds) || seconds < 0.0f) seconds = 0.0f;
    // The cap is applied as a double, before the conversion to int could overflow.
    setTimeSamples(int(std::min<double>(double(seconds) * clip_->frequency(), 2147483647.0)));
}

void AudioSource::setTimeSamples(int frames) {
    if (!clip_) return;
    frames = std::max(frames, 0);
    if (frames >= clip_->samples()) {
        stop();
        return;
    }
    position_ = frames;
    timePlaced_ = true;
    // A new voice rather than a move: the old one may already have ended on the audio side.
    if (playing_) startVoice();
}

void AudioSource::advance(double seconds) {
    if (!playing_ || !clip_) return;
    position_ += seconds * clip_->frequency();
    timePlaced_ = false;
    double length = clip_->samples();
    if (position_ < length) return;
    if (loop && length > 0) {
        // Keeps the overshoot: 1010 in a 1000-frame clip becomes 10.
        position_ = std::fmod(position_, length);
        return;
    }
    // The audio side ends the voice by itself; stopping it here could cut its last samples.
    playing_ = false;
    position_ = 0.0;
    // Forgetting the id keeps a later stop() from cutting the voice's tail.
    voice_ = 0;
    mixer().removePlaying(this);
}

void AudioSource::onEnable() {
    if (playOnAwake) play();
}

void AudioSource::onDisable() {
    stop();
}

}  // namespace fw
