/*
 * Converts between WAV bytes and AudioClip objects through libsndfile, which works purely in
 * memory here: a set of callbacks presents a byte buffer as a seekable file. Reading passes the
 * bytes through a check of the RIFF chunks, then the library's header parse, then limits on format
 * and size, and only then decodes and cleans the samples. Writing builds the whole encoded file in
 * a string before anything goes to disk. Failure shows as null, false or an empty string.
 */
#include "framework/media/wav.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/core/files.h"
#include "framework/core/log.h"

namespace fw::wav {

namespace {

// A libsndfile virtual file over a byte buffer, for reading (`in`) or writing (`out`).
struct MemoryFile {
    // Not owned: the viewed bytes must outlive the libsndfile handle that reads them.
    std::string_view in;
    // Non-null selects writing: size() then measures this string and vRead delivers nothing.
    std::string* out = nullptr;
    sf_count_t pos = 0;

    sf_count_t size() const { return out ? sf_count_t(out->size()) : sf_count_t(in.size()); }
};

sf_count_t vLength(void* user) {
    return static_cast<MemoryFile*>(user)->size();
}

// A target past the end is accepted; reads there return 0 and a write grows the buffer. A negative
// target leaves the position as it was.
sf_count_t vSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->size();
    sf_count_t to = base + offset;
    if (to < 0) return -1;
    f->pos = to;
    return to;
}

sf_count_t vRead(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    if (count <= 0 || f->pos >= f->size() || f->out) return 0;
    // A read near the end is cut short: with 100 bytes, position 90 and count 16 it returns 10.
    sf_count_t n = std::min(count, f->size() - f->pos);
    std::memcpy(ptr, f->in.data() + f->pos, std::size_t(n));
    f->pos += n;
    return n;
}

sf_count_t vWrite(const void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    if (!f->out || count <= 0) return 0;
    std::size_t end = std::size_t(f->pos + count);
    // Grows but never shrinks, because libsndfile seeks back to fill in header sizes and that must
    // not cut off the samples already written.
    if (end > f->out->size()) f->out->resize(end);
    std::memcpy(f->out->data() + f->pos, ptr, std::size_t(count));
    f->pos += count;
    return count;
}

sf_count_t vTell(void* user) {
    return static_cast<MemoryFile*>(user)->pos;
}

// The order is fixed by the library's struct: length, seek, read, write, tell.
SF_VIRTUAL_IO virtualIo() {
    return {vLength, vSeek, vRead, vWrite, vTell};
}

// The caller guarantees four bytes from `at`. Going through unsigned char stops a byte such as
// 0x80 from being sign-extended over the higher ones. Bytes 24 08 00 00 (hex) give 0x824, which is
// 2084.
std::uint32_t le32(std::string_view b, std::size_t at) {
    auto u = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(b[at + i])); };
    return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

// The RIFF layout, checked before the decoder sees the file: a data chunk that claims more
// bytes than the file holds is a truncated file (the decoder would quietly shorten it).
bool checkRiff(std::string_view b, std::string& error) {
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") {
        error = "not a RIFF/WAVE file";
        return false;
    }
    std::size_t at = 12;
    // Fewer than 8 bytes left cannot hold a chunk header, so the walk ends there. The same test
    // keeps the subtraction for `available` from wrapping.
    while (at + 8 <= b.size()) {
        std::string_view id = b.substr(at, 4);
        std::uint64_t size = le32(b, at + 4);
        std::uint64_t available = b.size() - (at + 8);
        if (id == "data") {
            // 0 and 0xFFFFFFFF are what streaming writers leave when they never learn the size.
            if (size != 0 && size != 0xFFFFFFFFu && size > available) {
                error = "truncated file: the data chunk declares " + std::to_string(size) + " bytes, " +
                        std::to_string(available) + " are present";
                return false;
            }
            return true;
        }
        if (size > available) {
            error = "truncated file: chunk \"" + std::string(id) + "\" runs past the end";
            return false;
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte: a 5-byte chunk
        // at 12 puts the next one at 12 + 8 + 5 + 1 = 26.
        at += 8 + std::size_t(size) + std::size_t(size & 1);
    }
    error = "no data chunk";
    return false;
}

void setError(std::string* out, const std::string& text) {
    if (out) *out = text;
}

}  // namespace

AudioClipPtr decode(std::string_view bytes, std::string name, std::string* error) {
    std::string why;
    if (!checkRiff(bytes, why)) {
        setError(error, why);
        return nullptr;
    }
    MemoryFile file{bytes, nullptr, 0};
    SF_VIRTUAL_IO io = virtualIo();
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sf) {
        // A failed open leaves no handle, so its error is fetched with a null one.
        setError(error, std::string("cannot decode: ") + sf_strerror(nullptr));
        return nullptr;
    }
    // Closes the handle on every return below. Declared after `file`, it is destroyed first, so
    // the callbacks never see a dead MemoryFile.
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{sf};

    int major = info.format & SF_FORMAT_TYPEMASK;
    int sub = info.format & SF_FORMAT_SUBMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) {
        setError(error, "not a WAV file");
        return nullptr;
    }
    switch (sub) {
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
            break;
        // Compressed encodings stop here. The sample bound further down relies on this, since
        // ADPCM packs more than one sample into a byte.
        default:
            setError(error, "unsupported sample encoding (only PCM and float)");
            return nullptr;
    }
    if (info.channels < 1 || info.channels > 32 || info.samplerate < 1 || info.samplerate > 768000) {
        setError(error, "unsupported channel count or sample rate");
        return nullptr;
    }
    // Never more samples than the bytes can hold (at least one byte per sample).
    if (info.frames < 0 || std::uint64_t(info.frames) * std::uint64_t(info.channels) > bytes.size()) {
        // A 1000-byte stereo file may claim at most 500 frames; a larger count is refused before
        // it can size an allocation.
        setError(error, "bad sample count");
        return nullptr;
    }
    auto clip = AudioClip::create(std::move(name), int(info.frames), info.channels, info.samplerate);
    if (!clip) {
        setError(error, "file too large");
        return nullptr;
    }
    std::vector<float> samples(clip->sampleCount());
    // Integer samples are then scaled by their full range: a 16-bit 16384 reads as 0.5.
    sf_command(sf, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    // This call counts frames and fills frames times channels floats. With no samples it is
    // skipped, and 0 frames then match the expected 0.
    sf_count_t got = samples.empty() ? 0 : sf_readf_float(sf, samples.data(), info.frames);
    if (got != info.frames) {
        setError(error, "truncated or corrupt sample data");
        return nullptr;
    }
    // Float files can hold NaN, infinities or values beyond 1. The finite test comes first because
    // clamp would let NaN through.
    for (float& s : samples) s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    clip->setData(samples);
    return clip;
}

AudioClipPtr read(const std::string& path, std::string* error) {
    auto bytes = files::readAll(path, kMaxFileBytes);
    if (!bytes) {
        setError(error, "cannot read " + path);
        return nullptr;
    }
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // path.
    std::string name = path.substr(path.find_last_of('/') + 1);
    // The suffix match is case-sensitive, and a file named just ".wav" keeps its name.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0) name.resize(name.size() - 4);
    std::string why;
    // A local text, so the log has the reason even when the caller passed no error pointer.
    auto clip = decode(*bytes, name, &why);
    if (!clip) {
        logf(LogLevel::Warning, "wav: %s: %s", path.c_str(), why.c_str());
        setError(error, why);
    }
    return clip;
}

std::string encode(const AudioClip& clip) {
    std::string out;
    MemoryFile file{{}, &out, 0};
    SF_VIRTUAL_IO io = virtualIo();
    SF_INFO info{};
    info.channels = clip.channels();
    info.samplerate = clip.frequency();
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!sf) return {};
    std::vector<short> pcm(clip.sampleCount());
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        float s = clip.sample(i);
        // lround has no defined result for NaN or infinity, so both become 0. For 0.5 the product
        // 16383.5 rounds to 16384.
        long v = std::isfinite(s) ? std::lround(double(s) * 32767.0) : 0;
        pcm[i] = short(std::clamp(v, -32767L, 32767L));
    }
    bool ok = sf_write_short(sf, pcm.data(), sf_count_t(pcm.size())) == sf_count_t(pcm.size());
    // The close stands first in the expression so that it runs even after a failed write. It also
    // completes the header, so `out` is not a finished file before it.
    ok = sf_close(sf) == 0 && ok;
    if (!ok) return {};
    return out;
}

bool write(const std::string& path, const AudioClip& clip, std::string* error) {
    std::string bytes = encode(clip);
    // Empty can only mean failure, as a clip without samples still encodes to a header.
    if (bytes.empty()) {
        setError(error, "cannot encode the clip");
        return false;
    }
    if (!files::writeAtomic(path, bytes)) {
        setError(error, "cannot write " + path);
        return false;
    }
    return true;
}

}  // namespace fw::wav
