/*
 * Holds audio samples in a buffer sized once at creation, addressed by frame offset and copied in
 * and out sample by sample. Relaxed atomics let threads read and write samples at the same time
 * without a data race, but a reader may see a mix of old and new samples.
 */
#include "framework/audio/audio_clip.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace fw {

AudioClip::AudioClip(std::string name, int frames, int channels, int rate)
    : name_(std::move(name)), frames_(frames), channels_(channels), rate_(rate) {
    std::size_t n = sampleCount();
    data_ = std::make_unique<std::atomic<float>[]>(n);
    for (std::size_t i = 0; i < n; ++i) data_[i].store(0.0f, std::memory_order_relaxed);
}

std::shared_ptr<AudioClip> AudioClip::create(std::string name, int frames, int channels, int rate) {
    if (frames < 0 || channels <= 0 || rate <= 0) return nullptr;
    // The product is formed in 64 bits, so the check itself cannot overflow.
    if (std::int64_t(frames) * channels > std::numeric_limits<std::int32_t>::max()) return nullptr;
    return std::shared_ptr<AudioClip>(new AudioClip(std::move(name), frames, channels, rate));
}

bool AudioClip::getData(std::span<float> out, int offsetFrames) const {
    if (offsetFrames < 0) return false;
    // Offsets count frames: offset 10 in a two-channel clip starts at sample 20.
    std::size_t start = std::size_t(offsetFrames) * std::size_t(channels_);
    std::size_t total = sampleCount();
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::size_t at = start + i;
        // Reading past the end yields silence, not failure.
        out[i] = at < total ? data_[at].load(std::memory_order_relaxed) : 0.0f;
    }
    return true;
}

bool AudioClip::setData(std::span<const float> in, int offsetFrames) {
    if (offsetFrames < 0) return false;
    std::size_t start = std::size_t(offsetFrames) * std::size_t(channels_);
    std::size_t total = sampleCount();
    // Must precede the subtraction below, which would wrap around in unsigned arithmetic. Input
    // beyond the end is dropped and still counts as success.
    if (start >= total) return true;
    std::size_t n = std::min(in.size(), total - start);
    for (std::size_t i = 0; i < n; ++i) data_[start + i].store(in[i], std::memory_order_relaxed);
    return true;
}

std::vector<float> AudioClip::data() const {
    std::vector<float> out(sampleCount());
    getData(out, 0);
    return out;
}

}  // namespace fw
