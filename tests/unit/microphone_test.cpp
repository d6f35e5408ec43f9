#include "framework/audio/microphone.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/audio/permission.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace {

float testSignal(std::int64_t i, int) {
    return float(i % 1000) / 1000.0f;
}

fw::Microphone::Options frameClock() {
    fw::Microphone::Options o;
    o.backend = fw::Microphone::Backend::FrameClock;
    o.frameClockDevices = {"Mic A", "Mic B"};
    o.frameClockMaxRates = {48000, 0};
    o.signal = testSignal;
    return o;
}

TEST(Microphone, FrameClockRecordingFillsTheClipAndStops) {
    fw::Engine engine;
    auto& mic = engine.provide(std::make_unique<fw::Microphone>(engine, frameClock()));
    EXPECT_EQ(mic.devices(), (std::vector<std::string>{"Mic A", "Mic B"}));
    EXPECT_EQ(mic.maxFrequency("Mic A"), 48000);
    EXPECT_EQ(mic.maxFrequency("Mic B"), 0);

    auto clip = mic.start("Mic A", false, 1, 6000);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->samples(), 6000);
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->frequency(), 6000);
    EXPECT_TRUE(mic.isRecording("Mic A"));
    EXPECT_FALSE(mic.isRecording("Mic B"));

    for (int i = 0; i < 30; ++i) engine.step(1.0f / 60);
    EXPECT_EQ(mic.position("Mic A"), 3000);
    EXPECT_FLOAT_EQ(clip->sample(2999), testSignal(2999, 0));
    EXPECT_EQ(clip->sample(3000), 0.0f);  // not yet written

    for (int i = 0; i < 30; ++i) engine.step(1.0f / 60);
    EXPECT_FALSE(mic.isRecording("Mic A"));
    EXPECT_EQ(mic.position("Mic A"), 0);
    auto data = clip->data();
    for (int i : {0, 1234, 5999}) EXPECT_FLOAT_EQ(data[i], testSignal(i, 0)) << i;
    for (int i = 0; i < 10; ++i) engine.step(1.0f / 60);
    EXPECT_FLOAT_EQ(clip->sample(5), testSignal(5, 0));  // nothing written after the end
}

// The editor's take: ten seconds at 44100 Hz, stepped at 60 frames per second.
TEST(Microphone, TenSecondTakeEndsOnTheSixHundredthFrame) {
    fw::Engine engine;
    auto& mic = engine.provide(std::make_unique<fw::Microphone>(engine, frameClock()));
    auto clip = mic.start("Mic A", false, 10, 44100);
    ASSERT_NE(clip, nullptr);
    for (int i = 0; i < 599; ++i) engine.step(1.0f / 60);
    EXPECT_TRUE(mic.isRecording("Mic A"));
    EXPECT_EQ(mic.position("Mic A"), 599 * 735);
    engine.step(1.0f / 60);
    EXPECT_FALSE(mic.isRecording("Mic A"));
    EXPECT_FLOAT_EQ(clip->sample(440999), testSignal(440999, 0));
}

TEST(Microphone, LoopingWrapsAndEndStops) {
    fw::Engine engine;
    auto& mic = engine.provide(std::make_unique<fw::Microphone>(engine, frameClock()));
    auto clip = mic.start("", true, 1, 6000);  // "" is the first device
    ASSERT_NE(clip, nullptr);
    for (int i = 0; i < 90; ++i) engine.step(1.0f / 60);
    EXPECT_TRUE(mic.isRecording("Mic A"));
    EXPECT_EQ(mic.position("Mic A"), 3000);
    EXPECT_FLOAT_EQ(clip->sample(0), testSignal(6000, 0));  // second lap
    mic.end("Mic A");
    EXPECT_FALSE(mic.isRecording("Mic A"));
    EXPECT_EQ(mic.position("Mic A"), 0);
}

TEST(Microphone, RefusesBadRequests) {
    fw::Engine engine;
    auto& mic = engine.provide(std::make_unique<fw::Microphone>(engine, frameClock()));
    EXPECT_EQ(mic.start("No Such Mic", false, 1, 8000), nullptr);
    EXPECT_EQ(mic.start("Mic A", false, 0, 8000), nullptr);
    EXPECT_EQ(mic.start("Mic A", false, 10, 0), nullptr);
    EXPECT_EQ(mic.start("Mic A", false, 4000, 44100), nullptr);
    EXPECT_FALSE(mic.isRecording("Mic A"));
}

// Real SDL capture through the disk driver, which reads raw float samples from a file.
TEST(Microphone, SdlDiskDriverRecordsTheFileAndZeroFillsTheRest) {
    auto dir = std::filesystem::temp_directory_path() / ("vantrel_mic_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto input = (dir / "in.raw").string();
    std::vector<float> samples(2500);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = float(int(i % 200) - 100) / 128.0f;
    {
        FILE* f = std::fopen(input.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(samples.data(), sizeof(float), samples.size(), f);
        std::fclose(f);
    }
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);

    fw::EngineOptions options;
    options.mode = fw::RunMode::Offscreen;
    fw::Engine engine(options);
    auto& mic = fw::Microphone::of(engine);
    EXPECT_EQ(mic.backend(), fw::Microphone::Backend::Sdl);
    auto names = mic.devices();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(mic.maxFrequency(names[0]), 0);
    auto clip = mic.start(names[0], false, 1, 8000);
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(mic.waitUntilStopped(names[0], 30.0));
    engine.step(1.0f / 60);
    EXPECT_FALSE(mic.isRecording(names[0]));

    auto data = clip->data();
    ASSERT_EQ(data.size(), 8000u);
    for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_FLOAT_EQ(data[i], samples[i]) << i;
    for (std::size_t i = samples.size(); i < data.size(); ++i) ASSERT_EQ(data[i], 0.0f) << i;

    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILEIN");
    unsetenv("SDL_DISKAUDIODELAY");
    std::filesystem::remove_all(dir);
}

struct Refusing : fw::PermissionService {
    fw::Operation requestMicrophone() override {
        fw::Operation op;
        pending = op;
        return op;
    }
    bool microphoneGranted() const override { return false; }
    fw::Operation pending;
};

struct AsksForMicrophone : fw::Component {
    int answer = -1;
    fw::Routine ask() {
        fw::Operation op = fw::PermissionService::of(engine()).requestMicrophone();
        co_await op;
        answer = fw::PermissionService::of(engine()).microphoneGranted() ? 1 : 0;
    }
    void start() override { startRoutine(ask()); }
};

TEST(Permission, DesktopGrantsAndAReplacementCanRefuse) {
    for (bool refuse : {false, true}) {
        fw::Engine engine;
        Refusing* refusing = nullptr;
        if (refuse) {
            auto p = std::make_unique<Refusing>();
            refusing = p.get();
            engine.provide<fw::PermissionService>(std::move(p));
        }
        AsksForMicrophone* asker = nullptr;
        engine.scenes().registerScene(
            "s", [&](fw::Scene& s) { asker = &s.createObject("mic").addComponent<AsksForMicrophone>(); });
        engine.scenes().load("s");
        engine.step(1.0f / 60);
        if (refuse) {
            EXPECT_EQ(asker->answer, -1);  // still waiting for the user
            refusing->pending.complete(true);
            engine.step(1.0f / 60);
            EXPECT_EQ(asker->answer, 0);
        } else {
            EXPECT_EQ(asker->answer, 1);
        }
    }
}

}  // namespace
