/*
 * Mixes started voices into one float output and keeps playing sources in step with the frame
 * clock. Main-thread calls become queued commands; render() takes them as a batch, sums the
 * voices, clamps the result and passes the clips of finished voices back for beginFrame() to
 * release. The two sides meet at the queue, the returned clips and the voice count, all under one
 * mutex that render() merely tries to take. With a device open, render() runs on the audio thread;
 * without one, beginFrame() calls it.
 */
#include "framework/audio/audio_mixer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/audio/audio_source.h"
#include "framework/core/log.h"
#include "framework/scene/engine.h"

namespace fw {

namespace {
void audioCallback(void* user, Uint8* stream, int len) {
    auto* mixer = static_cast<AudioMixer*>(user);
    // SDL gives the length in bytes: 8192 bytes of stereo floats are 8192 / (4 * 2) = 1024 frames.
    mixer->render(reinterpret_cast<float*>(stream), len / int(sizeof(float) * mixer->outputChannels()));
}
}  // namespace

AudioMixer::AudioMixer(Engine& engine, Options options) : engine_(engine) {
    rate_ = std::max(1, options.rate);
    channels_ = std::clamp(options.channels, 1, 8);
    // Up to 64 voices fit without this vector growing on the audio thread.
    voices_.reserve(64);
    pendingCommands_.reserve(64);
    pendingRetired_.reserve(64);
    if (options.openDevice && engine.mode() != RunMode::Headless) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            logf(LogLevel::Warning, "audio: no output (%s)", SDL_GetError());
        } else {
            SDL_AudioSpec want{}, have{};
            want.freq = rate_;
            want.format = AUDIO_F32SYS;
            want.channels = Uint8(channels_);
            want.samples = 1024;
            want.callback = audioCallback;
            want.userdata = this;
            // Only the rate may differ: voices are resampled to it here.
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
            if (device_ == 0) {
                logf(LogLevel::Warning, "audio: cannot open the output device (%s)", SDL_GetError());
                // The destructor quits the subsystem only when a device is open, so a failed open
                // has to balance the init here.
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            } else {
                // The device opens paused, so the final rate is in place before the first callback
                // reads it.
                rate_ = have.freq;
                SDL_PauseAudioDevice(device_, 0);
            }
        }
    }
    hookId_ = engine.addHook(
        Phase::BeginFrame, [this] { beginFrame(); }, 50);
}

AudioMixer::~AudioMixer() {
    // The hook goes first so that no later frame calls into a mixer being torn down.
    engine_.removeHook(hookId_);
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for the callback to return
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        device_ = 0;
    }
    for (AudioSource* s : playing_) {
        s->playing_ = false;
        s->mixer_ = nullptr;
    }
}

AudioMixer& AudioMixer::of(Engine& engine) {
    if (auto* m = engine.service<AudioMixer>()) return *m;
    return engine.provide(std::make_unique<AudioMixer>(engine, Options{}));
}

int AudioMixer::activeVoices() const {
    std::lock_guard lock(queueMutex_);
    return voiceCount_;
}

void AudioMixer::push(Command c) {
    std::lock_guard lock(queueMutex_);
    commands_.push_back(std::move(c));
}

std::uint64_t AudioMixer::startVoice(const AudioClipPtr& clip, double startFrame, float volume, bool loop) {
    // Ids count up from 1, which leaves 0 to mean "no voice" in the calls below. The caller gets
    // the id at once, before the audio side has seen the command.
    std::uint64_t id = nextVoice_++;
    Command c{Command::Start, {}};
    c.voice = {id, clip, startFrame, volume, loop};
    push(std::move(c));
    return id;
}

// An id whose voice has already ended matches nothing in render(), so a late stop has no effect.
void AudioMixer::stopVoice(std::uint64_t id) {
    if (id == 0) return;
    Command c{Command::Stop, {}};
    c.voice.id = id;
    push(std::move(c));
}

void AudioMixer::moveVoice(std::uint64_t id, double frame) {
    if (id == 0) return;
    Command c{Command::Move, {}};
    c.voice.id = id;
    c.voice.position = frame;
    push(std::move(c));
}

void AudioMixer::setVoiceVolume(std::uint64_t id, float volume) {
    if (id == 0) return;
    Command c{Command::Volume, {}};
    c.voice.id = id;
    c.voice.volume = volume;
    push(std::move(c));
}

void AudioMixer::addPlaying(AudioSource* source) {
    // A restarted source is added again while still listed; a second entry would advance it twice
    // per frame.
    if (std::find(playing_.begin(), playing_.end(), source) == playing_.end()) playing_.push_back(source);
}

void AudioMixer::removePlaying(AudioSource* source) {
    std::erase(playing_, source);
}

void AudioMixer::beginFrame() {
    double dt = engine_.clock().unscaledDeltaTime;
    // advance() may stop a source, which removes it from the list: iterate over a copy.
    std::vector<AudioSource*> now = playing_;
    for (AudioSource* s : now)
        if (std::find(playing_.begin(), playing_.end(), s) != playing_.end()) s->advance(dt);

    // Without a device nothing takes the mix, so the commands and the clips of started voices
    // would pile up for good: the mix is taken here at the frame clock's pace, as a device would.
    if (device_ == 0) {
        // The fraction is carried over: 551.25 frames due gives 551 now and leaves 0.25 for the
        // next frame. The whole frames are rendered in blocks, so 2400 become 1024, 1024 and 352.
        idleFrames_ += dt * rate_;
        int frames = int(idleFrames_);
        idleFrames_ -= frames;
        idleOut_.resize(std::size_t(kIdleBlock) * channels_);
        for (; frames > 0; frames -= kIdleBlock) render(idleOut_.data(), std::min(frames, kIdleBlock));
    }

    std::vector<AudioClipPtr> release;
    {
        std::lock_guard lock(queueMutex_);
        // Only the swap happens under the lock; clips are freed after it is released, so a long
        // free cannot make render() miss its try-lock.
        release.swap(retired_);
    }
    // `release` goes out of scope here, on the main thread.
}

void AudioMixer::mixVoice(Voice& v, float* out, int frames) {
    const AudioClip& clip = *v.clip;
    const int cc = clip.channels();
    const int length = clip.samples();
    // Clip frames per output frame: a 24000 Hz clip on a 48000 Hz output steps by 0.5, so position
    // 10.5 yields the mean of frames 10 and 11.
    const double step = double(clip.frequency()) / rate_;
    for (int f = 0; f < frames; ++f) {
        if (v.position >= length) {
            // The zero-length test also keeps fmod from dividing by zero. Wrapping by fmod keeps
            // the overshoot: 100.5 in a 100-frame clip becomes 0.5.
            if (!v.loop || length == 0) return;
            v.position = std::fmod(v.position, double(length));
        }
        int i = int(v.position);
        float t = float(v.position - i);
        int j = i + 1;
        // After the last frame a looping voice blends into frame 0, while any other voice blends
        // towards silence.
        bool haveNext = j < length || v.loop;
        if (j >= length) j = 0;
        float* o = out + std::size_t(f) * channels_;
        for (int c = 0; c < channels_; ++c) {
            int src = cc == 1 ? 0 : c;
            // Output channels that a multi-channel clip lacks get nothing from it.
            if (src >= cc) continue;
            float a = clip.sample(std::size_t(i) * cc + src);
            float b = haveNext ? clip.sample(std::size_t(j) * cc + src) : 0.0f;
            o[c] += (a + (b - a) * t) * v.volume;
        }
        v.position += step;
    }
}

void AudioMixer::render(float* out, int frames) {
    {
        std::unique_lock lock(queueMutex_, std::try_to_lock);
        if (lock.owns_lock()) {
            // The pending list was emptied by the previous call, so the swap hands the main thread
            // an empty queue. If the lock is busy, the commands wait for the next block.
            pendingCommands_.swap(commands_);
            for (auto& clip : pendingRetired_) retired_.push_back(std::move(clip));
            pendingRetired_.clear();
        }
    }
    for (Command& c : pendingCommands_) {
        if (c.kind == Command::Start) {
            // Voices without a clip or with an empty one are refused here, so mixVoice() can use
            // the clip unchecked.
            if (c.voice.clip && c.voice.clip->samples() > 0) voices_.push_back(std::move(c.voice));
            continue;
        }
        for (Voice& v : voices_) {
            if (v.id != c.voice.id) continue;
            // An infinite position without looping makes mixVoice() add nothing and the sweep
            // below remove the voice in this same call.
            if (c.kind == Command::Stop)
                v.position = INFINITY, v.loop = false;
            else if (c.kind == Command::Move)
                v.position = std::max(0.0, c.voice.position);
            else
                v.volume = c.voice.volume;
        }
    }
    pendingCommands_.clear();

    std::fill(out, out + std::size_t(frames) * channels_, 0.0f);
    for (Voice& v : voices_) mixVoice(v, out, frames);
    // Voices add up without scaling, so 0.8 + 0.7 is cut to 1.0.
    for (std::size_t k = 0; k < std::size_t(frames) * channels_; ++k)
        out[k] = std::clamp(out[k], -1.0f, 1.0f);

    // Finished voices leave; their clips go back to the main thread for release.
    for (auto it = voices_.begin(); it != voices_.end();) {
        if (it->position >= it->clip->samples() && !it->loop) {
            pendingRetired_.push_back(std::move(it->clip));
            it = voices_.erase(it);
        } else {
            ++it;
        }
    }
    // If this try fails, the clips stay in the pending list for the next call and the voice count
    // keeps its older value.
    std::unique_lock lock(queueMutex_, std::try_to_lock);
    if (lock.owns_lock()) {
        for (auto& clip : pendingRetired_) retired_.push_back(std::move(clip));
        pendingRetired_.clear();
        voiceCount_ = int(voices_.size());
    }
}

}  // namespace fw
