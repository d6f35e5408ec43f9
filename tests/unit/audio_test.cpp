#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "framework/audio/audio_clip.h"
#include "framework/audio/audio_mixer.h"
#include "framework/audio/audio_source.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace {

fw::AudioClipPtr ramp(int frames, int channels, int rate) {
    auto clip = fw::AudioClip::create("ramp", frames, channels, rate);
    std::vector<float> s(clip->sampleCount());
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = float(i % 100) / 100.0f;
    clip->setData(s);
    return clip;
}

struct AudioScene {
    fw::Engine engine;
    fw::AudioMixer& mixer;
    fw::Object* object = nullptr;

    explicit AudioScene(fw::AudioMixer::Options options = {false, 48000, 2})
        : engine(fw::EngineOptions{}),
          mixer(engine.provide(std::make_unique<fw::AudioMixer>(engine, options))) {
        engine.scenes().registerScene("audio", [this](fw::Scene& s) { object = &s.createObject("Speaker"); });
        engine.scenes().load("audio");
    }
    fw::AudioSource& source(fw::AudioClipPtr clip) {
        auto& src = object->addComponent<fw::AudioSource>();
        src.setClip(std::move(clip));
        return src;
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) engine.step(1.0f / 60);
    }
};

TEST(AudioClip, CreateRejectsBadShapesAndReadsZeroPastTheEnd) {
    EXPECT_EQ(fw::AudioClip::create("a", 10, 0, 44100), nullptr);
    EXPECT_EQ(fw::AudioClip::create("a", 10, 1, 0), nullptr);
    EXPECT_EQ(fw::AudioClip::create("a", -1, 1, 44100), nullptr);
    EXPECT_EQ(fw::AudioClip::create("a", 1 << 30, 4, 44100), nullptr);

    auto clip = fw::AudioClip::create("a", 4, 2, 8000);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->samples(), 4);
    EXPECT_FLOAT_EQ(clip->length(), 4.0f / 8000);
    const float in[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // two samples more than fit
    clip->setData(in, 0);
    std::vector<float> out(6, -1.0f);
    clip->getData(out, 2);
    EXPECT_EQ(out, (std::vector<float>{5, 6, 7, 8, 0, 0}));
    EXPECT_FALSE(clip->getData(out, -1));
}

TEST(AudioSource, TimeFollowsTheFrameClockAndStopsAtTheEnd) {
    AudioScene a;
    auto& src = a.source(ramp(44100, 1, 44100));  // one second
    src.play();
    EXPECT_TRUE(src.isPlaying());
    a.steps(30);
    EXPECT_NEAR(src.time(), 0.5f, 1e-4f);
    a.steps(29);
    EXPECT_TRUE(src.isPlaying());
    a.steps(1);  // the clock reaches 1 s in this frame's BeginFrame
    EXPECT_FALSE(src.isPlaying());
    EXPECT_EQ(src.time(), 0.0f);
}

TEST(AudioSource, SetTimePlayStopAndLoop) {
    AudioScene a;
    auto& src = a.source(ramp(44100, 1, 44100));
    struct Case {
        float set;
        bool playingAfter;
        float timeAfter;
    };
    for (Case c : {Case{0.25f, true, 0.25f}, Case{-3.0f, true, 0.0f}, Case{1.0f, false, 0.0f},
                   Case{7.0f, false, 0.0f}}) {
        src.play();
        src.setTime(c.set);
        EXPECT_EQ(src.isPlaying(), c.playingAfter) << c.set;
        EXPECT_NEAR(src.time(), c.timeAfter, 1e-4f) << c.set;
        src.stop();
    }

    // Set before play: starts there. Play while playing: restarts from 0.
    src.setTime(0.5f);
    src.play();
    a.steps(6);
    EXPECT_NEAR(src.time(), 0.6f, 1e-4f);
    src.play();
    EXPECT_EQ(src.time(), 0.0f);
    a.steps(6);
    src.setTime(0.3f);  // placed, then played while playing: starts there
    src.play();
    EXPECT_NEAR(src.time(), 0.3f, 1e-4f);
    src.stop();
    EXPECT_FALSE(src.isPlaying());
    EXPECT_EQ(src.time(), 0.0f);

    src.loop = true;
    src.play();
    a.steps(90);
    EXPECT_TRUE(src.isPlaying());
    EXPECT_NEAR(src.time(), 0.5f, 1e-3f);

    // Disabling stops; a clip change stops.
    src.setEnabled(false);
    EXPECT_FALSE(src.isPlaying());
    src.setEnabled(true);
    src.play();
    src.setClip(ramp(100, 1, 8000));
    EXPECT_FALSE(src.isPlaying());
}

TEST(AudioMixer, ResamplesMapsMonoToStereoAndLayersVoices) {
    AudioScene a({false, 48000, 2});
    // 24 kHz mono clip rendered at 48 kHz: every other output frame is an interpolated midpoint.
    auto clip = fw::AudioClip::create("c", 4, 1, 24000);
    const float s[] = {0.0f, 0.4f, 0.8f, 0.4f};
    clip->setData(s);
    auto& src = a.source(clip);
    src.setVolume(0.5f);
    src.play();
    std::vector<float> out(2 * 10);
    a.mixer.render(out.data(), 10);
    const float expect[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f, 0.0f};
    for (int f = 0; f < 10; ++f) {
        EXPECT_NEAR(out[2 * f], expect[f] * 0.5f, 1e-6f) << f;
        EXPECT_FLOAT_EQ(out[2 * f], out[2 * f + 1]) << f;
    }
    EXPECT_EQ(a.mixer.activeVoices(), 0);  // it ended inside the block and was handed back

    // Two one-shots and a stereo source at once: the output is their sum (clamped to [-1, 1]).
    auto stereo = fw::AudioClip::create("st", 8, 2, 48000);
    std::vector<float> lr(16);
    for (int f = 0; f < 8; ++f) lr[2 * f] = 0.1f, lr[2 * f + 1] = -0.1f;
    stereo->setData(lr);
    auto loud = fw::AudioClip::create("loud", 8, 1, 48000);
    std::vector<float> ones(8, 0.6f);
    loud->setData(ones);
    src.setVolume(1.0f);
    src.setClip(stereo);
    src.play();
    src.playOneShot(loud);
    src.playOneShot(loud);
    std::vector<float> mix(2 * 8);
    a.mixer.render(mix.data(), 8);
    EXPECT_FLOAT_EQ(mix[0], 1.0f);     // 0.1 + 0.6 + 0.6 clamped
    EXPECT_NEAR(mix[1], 1.0f, 1e-6f);  // -0.1 + 1.2 clamped
    a.steps(1);                        // 1/60 s is far past an 8-frame clip
    EXPECT_FALSE(src.isPlaying());
}

TEST(AudioMixer, StopAndSeekReachTheAudioSide) {
    AudioScene a({false, 8000, 1});
    auto clip = fw::AudioClip::create("c", 8000, 1, 8000);
    std::vector<float> s(8000);
    for (int i = 0; i < 8000; ++i) s[i] = float(i) / 8000.0f;
    clip->setData(s);
    auto& src = a.source(clip);
    src.play();
    src.setTime(0.5f);
    float out[4];
    a.mixer.render(out, 4);
    EXPECT_NEAR(out[0], 0.5f, 1e-6f);
    EXPECT_NEAR(out[3], 4003.0f / 8000, 1e-6f);
    EXPECT_EQ(a.mixer.activeVoices(), 1);
    src.stop();
    a.mixer.render(out, 4);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(a.mixer.activeVoices(), 0);
}

// Nothing takes the mix without a device, yet an app without sound output runs for hours: what
// it starts must end and be let go as with a device, not queue up with its clips for good.
TEST(AudioMixer, WithoutADeviceFinishedVoicesAndTheirClipsAreLetGo) {
    AudioScene a({false, 48000, 2});
    auto& src = a.source(ramp(4800, 1, 48000));  // 0.1 s
    std::weak_ptr<fw::AudioClip> shot, second;
    for (int i = 0; i < 100; ++i) {
        auto clip = ramp(480, 2, 24000);  // a fresh clip every time, as a preview decodes one
        if (i == 0) shot = clip;
        src.playOneShot(clip);
        src.play();
        a.steps(1);
        src.stop();
    }
    second = src.clip();
    a.steps(10);
    EXPECT_TRUE(shot.expired()) << "a finished one-shot's clip is released";
    EXPECT_EQ(a.mixer.activeVoices(), 0);
    EXPECT_FALSE(second.expired()) << "the source's own clip stays";
}

TEST(AudioMixer, OpensSdlDummyDeviceAndKeepsFrameClockTiming) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fw::EngineOptions options;
    options.mode = fw::RunMode::Offscreen;
    fw::Engine engine(options);
    auto& mixer = engine.provide(std::make_unique<fw::AudioMixer>(engine, fw::AudioMixer::Options{}));
    EXPECT_TRUE(mixer.hasDevice());
    EXPECT_GT(mixer.outputRate(), 0);
    fw::Object* obj = nullptr;
    engine.scenes().registerScene("s", [&](fw::Scene& s) { obj = &s.createObject("o"); });
    engine.scenes().load("s");
    auto& src = obj->addComponent<fw::AudioSource>();
    src.setClip(ramp(22050, 2, 22050));
    src.play();
    for (int i = 0; i < 45; ++i) engine.step(1.0f / 60);
    EXPECT_NEAR(src.time(), 0.75f, 1e-4f);
    for (int i = 0; i < 15; ++i) engine.step(1.0f / 60);
    EXPECT_FALSE(src.isPlaying());

    // Commands racing the device's callback thread: nothing is lost or torn (run under TSan too).
    auto& other = obj->addComponent<fw::AudioSource>();
    other.setClip(ramp(4410, 1, 44100));
    for (int i = 0; i < 300; ++i) {
        src.play();
        src.setTime(float(i % 7) * 0.05f);
        src.setVolume(float(i % 10) / 10.0f);
        other.playOneShot(other.clip());
        if (i % 3 == 0) src.stop();
        engine.step(1.0f / 60);
    }
    src.stop();
    EXPECT_FALSE(src.isPlaying());
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
