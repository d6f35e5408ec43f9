#pragma once
// WAV files.
//
// Reading (libsndfile) accepts RIFF/WAVE (and WAVE_FORMAT_EXTENSIBLE) files with integer PCM of
// any width (8, 16, 24, 32 bits) or 32/64-bit float samples, 1..32 channels, and turns them into
// an AudioClip of floats in [-1, 1]. Files come from anywhere: the whole file is read with a
// size bound and checked before decoding; a corrupt, truncated or unsupported file yields null
// and an error text, never a crash and never a partial clip.
//
// Writing produces the canonical 44-byte-header form: PCM format 1, 16 bits per sample, the
// clip's channel count and rate; each sample is multiplied by 32767, rounded to the nearest
// integer (halves away from zero) and clamped to [-32767, 32767] (NaN is written as 0). The
// file is written atomically (temporary file, then rename) and the directory is created when
// missing.
#include <string>
#include <string_view>

#include "framework/audio/audio_clip.h"

namespace fw::wav {

// Largest file read() accepts.
inline constexpr std::size_t kMaxFileBytes = 512u << 20;

AudioClipPtr read(const std::string& path, std::string* error = nullptr);
// The same from bytes in memory; `name` becomes the clip's name.
AudioClipPtr decode(std::string_view bytes, std::string name = "", std::string* error = nullptr);

// The complete file contents read() would accept back.
std::string encode(const AudioClip& clip);
bool write(const std::string& path, const AudioClip& clip, std::string* error = nullptr);

}  // namespace fw::wav
