/*
 * Checks the WAV writer and reader at byte level. Small helpers assemble headers and samples by
 * hand, so files are compared with, or decoded from, bytes that do not depend on the writer. Valid
 * input must give the expected samples, damaged input a null clip and an error message, and a
 * final test sends a clip through a file and back.
 */
#include "framework/media/wav.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/files.h"

namespace {

namespace fs = std::filesystem;

// Appends the low `bytes` bytes of `v`, least significant first, as WAV requires: 22050 is 0x5622,
// so four bytes come out as 22 56 00 00. `bytes` must not exceed 4, as a shift by 32 or more is
// undefined.
void put(std::string& b, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(char((v >> (8 * i)) & 0xFF));
}

// A WAV file built by hand: `format` 1 = PCM, 3 = float; `data` the raw sample bytes.
std::string wavBytes(int format, int channels, int rate, int bits, const std::string& data,
                     std::uint32_t declaredDataSize = 0xFFFFFFF0u) {
    // The default argument is a marker meaning "use the real size"; any other value goes into the
    // header as given, which lets a test declare more data than it supplies.
    std::uint32_t dataSize = declaredDataSize == 0xFFFFFFF0u ? std::uint32_t(data.size()) : declaredDataSize;
    std::string b = "RIFF";
    // The RIFF size leaves out its own 8 bytes, so the 44-byte header counts as 36. It follows the
    // real data even when the data chunk's declared size is false.
    put(b, 36 + std::uint32_t(data.size()), 4);
    b += "WAVEfmt ";
    put(b, 16, 4);
    put(b, format, 2);
    put(b, channels, 2);
    put(b, rate, 4);
    // Bytes per second, then bytes per frame: 44100 Hz, 2 channels and 16 bits give 176400 and 4.
    put(b, rate * channels * bits / 8, 4);
    put(b, channels * bits / 8, 2);
    put(b, bits, 2);
    b += "data";
    put(b, dataSize, 4);
    return b + data;
}

// Values are raw bit patterns, not amplitudes; only their low `bytes` bytes are stored.
std::string samples(std::initializer_list<std::uint32_t> values, int bytes) {
    std::string s;
    for (auto v : values) put(s, v, bytes);
    return s;
}

// Clears the path but does not create it, so `write` has to make the directories it needs.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("vantrel_wav_" + std::to_string(getpid()));
    TempDir() { fs::remove_all(path); }
    ~TempDir() { fs::remove_all(path); }
};

TEST(Wav, WritesTheCanonical16BitForm) {
    auto clip = fw::AudioClip::create("take", 4, 2, 22050);
    // Four frames of two interleaved channels. 0.5 scales to 16383.5 and rounds to 16384, while
    // 2.0 is clamped to 32767.
    const float in[] = {0.0f, 1.0f, -1.0f, 0.5f, 2.0f, NAN, -0.5f, 0.25f};
    clip->setData(in);
    TempDir tmp;
    std::string path = (tmp.path / "new" / "dir" / "take.wav").string();
    ASSERT_TRUE(fw::wav::write(path, *clip));

    auto bytes = fw::files::readAll(path);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 44u + 16u);
    std::string expect = "RIFF";
    put(expect, 36 + 16, 4);
    expect += "WAVEfmt ";
    put(expect, 16, 4);
    put(expect, 1, 2);
    put(expect, 2, 2);
    put(expect, 22050, 4);
    put(expect, 22050 * 4, 4);
    put(expect, 4, 2);
    put(expect, 16, 2);
    expect += "data";
    put(expect, 16, 4);
    // x 32767, nearest (halves away from zero), clamped; NaN is silence.
    for (int v : {0, 32767, -32767, 16384, 32767, 0, -16384, 8192})
        put(expect, std::uint16_t(std::int16_t(v)), 2);
    EXPECT_EQ(*bytes, expect);
    // Nothing but the file itself is left in the directory.
    int entries = 0;
    for (auto& e : fs::directory_iterator(tmp.path / "new" / "dir")) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
}

TEST(Wav, ReadsEveryPcmWidthAndFloat) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<float> expect;
    };
    // Integer samples are divided by half their range: 0xE00000 in 24 bits is -0x200000, over
    // 0x800000 gives -0.25. 8-bit samples are unsigned around 128, so 0xC0 gives (192 - 128) / 128
    // = 0.5. The float case stores IEEE bit patterns.
    const Case cases[] = {
        {"u8", wavBytes(1, 1, 8000, 8, samples({0x80, 0xC0, 0x00}, 1)), {0.0f, 0.5f, -1.0f}},
        {"s16 stereo", wavBytes(1, 2, 44100, 16, samples({0x4000, 0xC000}, 2)), {0.5f, -0.5f}},
        {"s24", wavBytes(1, 1, 48000, 24, samples({0x400000, 0xE00000}, 3)), {0.5f, -0.25f}},
        {"s32", wavBytes(1, 1, 48000, 32, samples({0x40000000u, 0x80000000u}, 4)), {0.5f, -1.0f}},
        {"f32", wavBytes(3, 1, 16000, 32, samples({0x3E800000u, 0xBF000000u}, 4)), {0.25f, -0.5f}},
    };
    for (const Case& c : cases) {
        std::string error;
        auto clip = fw::wav::decode(c.file, "x", &error);
        ASSERT_NE(clip, nullptr) << c.what << ": " << error;
        EXPECT_EQ(clip->sampleCount(), c.expect.size()) << c.what;
        auto data = clip->data();
        // Bounded by both sizes, so a clip that comes out short is reported by the check above and
        // not read past its end.
        for (std::size_t i = 0; i < c.expect.size() && i < data.size(); ++i)
            EXPECT_NEAR(data[i], c.expect[i], 1e-6f) << c.what << " sample " << i;
    }
}

TEST(Wav, RejectsCorruptAndTruncatedFiles) {
    // 52 bytes: the 44-byte header and four 16-bit samples. The channel count sits at offset 22,
    // the rate at 24 and the fmt chunk's size at 16.
    std::string good = wavBytes(1, 1, 8000, 16, samples({1, 2, 3, 4}, 2));
    std::string badChannels = good;
    badChannels[22] = 0;
    std::string badRate = good;
    badRate[24] = badRate[25] = badRate[26] = badRate[27] = 0;
    std::string hugeFmt = good;
    // The low size byte goes from 16 to 240, so the chunk starting at offset 20 would end at 260
    // in a 52-byte file.
    hugeFmt[16] = char(0xF0);  // fmt chunk runs past the end
    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        {"empty", ""},
        {"riff only", "RIFF"},
        {"not wave", "RIFF\x10\0\0\0AVI LIST\0\0\0\0"},
        {"cut in the header", good.substr(0, 30)},
        {"no data chunk", good.substr(0, 36)},
        {"data cut short", good.substr(0, good.size() - 3)},
        {"declared size past the end", wavBytes(1, 1, 8000, 16, samples({1, 2}, 2), 4000)},
        {"zero channels", badChannels},
        {"zero rate", badRate},
        {"fmt past the end", hugeFmt},
        {"ulaw", wavBytes(7, 1, 8000, 8, samples({1, 2, 3}, 1))},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a message from an earlier case cannot satisfy the
        // check.
        std::string error;
        EXPECT_EQ(fw::wav::decode(c.file, "x", &error), nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    std::string error;
    EXPECT_EQ(fw::wav::read("/nonexistent/dir/x.wav", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(Wav, RoundTripThroughTheFile) {
    auto clip = fw::AudioClip::create("r", 441, 1, 44100);
    std::vector<float> s(441);
    for (int i = 0; i < 441; ++i) s[i] = std::sin(float(i) * 0.1f) * 0.9f;
    clip->setData(s);
    TempDir tmp;
    std::string path = (tmp.path / "r.wav").string();
    ASSERT_TRUE(fw::wav::write(path, *clip));
    auto back = fw::wav::read(path);
    ASSERT_NE(back, nullptr);
    // The written form has no field for the clip's name, so it comes from the file name without
    // its extension.
    EXPECT_EQ(back->name(), "r");
    EXPECT_EQ(back->samples(), 441);
    EXPECT_EQ(back->frequency(), 44100);
    // Writing scales by 32767 and reading divides by 32768, which adds up to 0.9 of a step at this
    // amplitude to the half step of rounding; two steps cover both.
    for (int i = 0; i < 441; ++i) EXPECT_NEAR(back->sample(i), s[i], 2.0f / 32767) << i;
}

}  // namespace
