// WAV decoding of arbitrary bytes: must return a clip or an error, never crash or read out of
// bounds. A decoded clip must be self-consistent and written back without trouble.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/media/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto clip = fw::wav::decode(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", &error);
    if (!clip) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (clip->channels() < 1 || clip->frequency() < 1) __builtin_trap();
    for (std::size_t i = 0; i < clip->sampleCount(); ++i) {
        float s = clip->sample(i);
        if (!(s >= -1.0f && s <= 1.0f)) __builtin_trap();
    }
    if (clip->sampleCount() < 4096 && fw::wav::encode(*clip).size() != 44 + 2 * clip->sampleCount())
        __builtin_trap();
    return 0;
}
