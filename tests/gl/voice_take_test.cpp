// A voice take recorded through the microphone panel as a user records it, in the real app
// offscreen, with SDL's disk audio driver as the microphone reading a file of known float
// samples: the saved WAV holds exactly those samples at 16 bits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app_run.h"

namespace {

namespace fs = std::filesystem;
using vantrel::testing::runCommand;

TEST(VoiceTake, RecordedFromTheDiskMicrophoneIsSavedSampleForSample) {
    fs::path dir = fs::temp_directory_path() / ("vantrel-take-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "preferences.txt") << "firstTime=yes\n";

    // Twelve seconds of known samples, more than a take needs: a tone under a swell, with the
    // extremes and a few exact values.
    std::vector<float> in(44100 * 12);
    for (size_t k = 0; k < in.size(); ++k)
        in[k] = 0.7f * std::sin(static_cast<float>(k) * 0.031f) *
                std::fabs(std::sin(static_cast<float>(k) * 4e-5f));
    in[1] = 1.0f;
    in[2] = -1.0f;
    in[3] = 0.25f;
    {
        std::ofstream f(dir / "in.f32", std::ios::binary);
        f.write(reinterpret_cast<const char*>(in.data()),
                static_cast<std::streamsize>(in.size() * sizeof(float)));
    }
    // The disk driver delivers its file as fast as it is read (no delay), so the ten seconds
    // pass within a few frames of the script.
    std::ofstream(dir / "session.txt") << "press More\nwait 20\npress Microphone\nwait 30\n"
                                          "press recordNewBtn\nwait 30\npress micListItems_0\nwait 120\n"
                                          "type take\npress addRecording\nwait 30\nquit\n";
    std::string cmd = "cd '" + dir.string() +
                      "' && env -u DISPLAY SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=0 " +
                      "SDL_DISKAUDIOFILEIN='" + (dir / "in.f32").string() + "' SDL_DISKAUDIOFILE=/dev/null " +
                      "VANTREL_DATA_DIR='" + (dir / "data").string() + "' " + VANTREL_BINARY +
                      " --offscreen --character Tilbo --script session.txt";
    auto run = runCommand(cmd);
    ASSERT_EQ(run.status, 0) << run.output;
    fs::path take = dir / "data" / "take.wav";
    ASSERT_TRUE(fs::exists(take)) << run.output;

    // Python's wave module reads it back: one channel, 44100 Hz, 441000 frames after a 44-byte
    // header, each sample round(x * 32767) of the input, halves away from zero.
    const std::string py =
        "import sys, wave, struct, math\n"
        "w = wave.open(sys.argv[1])\n"
        "n = w.getnframes()\n"
        "assert (w.getnchannels(), w.getsampwidth(), w.getframerate(), n) == (1, 2, 44100, 441000), "
        "w.getparams()\n"
        "assert open(sys.argv[1], 'rb').read(44)[36:40] == b'data'\n"
        "got = struct.unpack('<%dh' % n, w.readframes(n))\n"
        "x = struct.unpack('<%df' % n, open(sys.argv[2], 'rb').read(4 * n))\n"
        "want = [int(math.copysign(math.floor(abs(v) * 32767 + 0.5), v)) for v in x]\n"
        "bad = [k for k in range(n) if got[k] != want[k]]\n"
        "assert not bad, 'first differing samples %s' % bad[:5]\n"
        "print('ok')\n";
    { std::ofstream(dir / "check.py") << py; }
    auto check = runCommand("python3 '" + (dir / "check.py").string() + "' '" + take.string() + "' '" +
                            (dir / "in.f32").string() + "'");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("ok"), std::string::npos) << check.output;
    fs::remove_all(dir);
}

}  // namespace
