#pragma once
// Audio clips: a fixed-length block of interleaved float samples with a channel count and a
// sample rate. Clips are shared (std::shared_ptr): sources, the mixer and the microphone hold
// the same clip; it lives as long as anyone uses it.
//
// Thread safety: the length, channel count and rate never change after creation. Samples may
// be written by one thread (the microphone's capture thread, or the main thread) while others
// read them (the main thread, the output mixer); every sample is an atomic float accessed with
// relaxed ordering, so concurrent reads see each sample either before or after a write, never
// torn, and no lock is taken on the audio threads.
#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace fw {

class AudioClip {
  public:
    // A silent clip of `frames` sample frames. Null for a non-positive channel count or rate, a
    // negative length, or more than 2^31 samples in all.
    static std::shared_ptr<AudioClip> create(std::string name, int frames, int channels, int rate);

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    int channels() const { return channels_; }
    int frequency() const { return rate_; }
    // Length in sample frames (one frame holds one sample per channel).
    int samples() const { return frames_; }
    // Length in seconds.
    float length() const { return rate_ > 0 ? float(double(frames_) / rate_) : 0.0f; }
    std::size_t sampleCount() const { return std::size_t(frames_) * std::size_t(channels_); }

    // Copies interleaved samples starting at sample frame `offsetFrames` into `out`; what lies
    // past the end of the clip is written as 0. False for a negative offset.
    bool getData(std::span<float> out, int offsetFrames = 0) const;
    // Writes interleaved samples starting at `offsetFrames`; samples past the end are dropped.
    bool setData(std::span<const float> in, int offsetFrames = 0);
    // Every sample, interleaved.
    std::vector<float> data() const;

    // One sample (no bounds check beyond debug builds): `index` counts interleaved samples.
    float sample(std::size_t index) const { return data_[index].load(std::memory_order_relaxed); }
    void setSample(std::size_t index, float v) { data_[index].store(v, std::memory_order_relaxed); }

  private:
    AudioClip(std::string name, int frames, int channels, int rate);
    std::string name_;
    int frames_ = 0;
    int channels_ = 0;
    int rate_ = 0;
    std::unique_ptr<std::atomic<float>[]> data_;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

}  // namespace fw
