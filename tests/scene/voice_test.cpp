// Voice takes in the editor scene "All": the microphone panel and its lock sets, recording a take
// from a microphone of known samples, naming and saving it, the recordings list with its
// waveforms, previews, laying a take under the timeline and the audio delay.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "app/animation/animation_controller.h"
#include "app/audio/microhphone.h"
#include "app/audio/waveform.h"
#include "app/cameras/orbit_follow_cam.h"
#include "app/ui/ui_handler.h"
#include "content/scenes/editor_scene.h"
#include "framework/audio/audio_source.h"
#include "framework/audio/microphone.h"
#include "framework/audio/permission.h"
#include "framework/core/files.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/graphic.h"
#include "framework/media/wav.h"
#include "framework/render/texture.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"
#include "scene/screen_point.h"

using namespace fw;
using namespace vantrel;

namespace {

// A take of `seconds` at `rate` whose sample k is f(k).
void writeTake(const std::string& path, int rate, float seconds, const std::function<float(int)>& f,
               int channels = 1) {
    int frames = static_cast<int>(static_cast<float>(rate) * seconds);
    auto clip = AudioClip::create("t", frames, channels, rate);
    for (size_t k = 0; k < clip->sampleCount(); ++k) clip->setSample(k, f(static_cast<int>(k)));
    ASSERT_TRUE(wav::write(path, *clip));
}

float tone(int k) {
    return 0.5f * std::sin(static_cast<float>(k) * 0.05f);
}

// Permission refused, as a phone whose user said no.
class RefusingPermissions : public PermissionService {
  public:
    Operation requestMicrophone() override {
        Operation op;
        op.complete(false);
        return op;
    }
    bool microphoneGranted() const override { return false; }
};

struct Voice : ::testing::Test {
    HeadlessRunner runner;
    scenes::EditorScene built;
    std::vector<std::string> devices = {"Built-in Microphone"};
    std::function<void(Engine&)> beforeLoad;

    void start() {
        Engine& e = runner.engine();
        e.prefs().setString("loadChar", "Tilbo");
        e.prefs().setString("firstTime", "yes");
        Microphone::Options o;
        o.backend = Microphone::Backend::FrameClock;
        o.frameClockDevices = devices;
        o.frameClockMaxRates.assign(devices.size(), 0);
        o.signal = [](std::int64_t k, int) { return tone(static_cast<int>(k)); };
        e.provide(std::make_unique<Microphone>(e, o));
        if (beforeLoad) beforeLoad(e);
        runner.registerScene("All", [this](Scene& s) { built = scenes::buildEditorScene(s); });
        runner.load("All");
        runner.step();
    }
    std::string dir() const { return runner.dataDir(); }
    std::string path(const std::string& name) const { return files::join(dir(), name); }
    void press(const std::string& name, int settle = 30) {
        vec2 p = vantrel::testing::screenPointOf(*runner.scene(), name.c_str());
        runner.input().injectMouseMove(p);
        runner.input().injectMouseButton(kLeftButton, true);
        runner.step();
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step(settle);
    }
    void openPanel() {
        press("More");
        press("Microphone");
        ASSERT_EQ(built.ui.micPanel->transform().localScale(), vec3(1));
    }
    UIHandler& ui() { return *built.uiHandler->getComponent<UIHandler>(); }
    Microhphone& mic() { return *built.microphone->getComponent<Microhphone>(); }
    AnimationController& anim() { return *built.animationController->getComponent<AnimationController>(); }
    AudioSource& track() { return *built.animationController->getComponent<AudioSource>(); }
    AudioSource& player() { return *built.micPlayer->getComponent<AudioSource>(); }
    bool shown(Object* o) { return o->transform().localScale() == vec3(1); }
    Dialog* dialog() { return dialogs().top(); }
    int rowsShown() {
        int n = 0;
        for (Object* r : built.ui.recordingsListItems) n += r->activeSelf();
        return n;
    }
    // Opaque pixels per column of a picture.
    static std::vector<int> columnFill(const Texture2D& t) {
        std::vector<int> out(static_cast<size_t>(t.width()));
        for (int x = 0; x < t.width(); ++x)
            for (int y = 0; y < t.height(); ++y) out[static_cast<size_t>(x)] += t.getPixel32(x, y).a == 255;
        return out;
    }
};

// ---- the take under the timeline ----

TEST_F(Voice, TappingARowLaysItsTakeUnderTheTimelineWithItsSamplesAndSliderPicture) {
    writeTake(path("b.wav"), 44100, 10, tone, 2);
    writeTake(path("a.wav"), 22050, 10, [](int k) { return k % 7 == 0 ? 0.25f : -0.1f; });
    start();
    ASSERT_EQ(ui().info.size(), 2u);
    EXPECT_EQ(ui().info[0].name, "a.wav") << "listed by name";
    EXPECT_EQ(built.ui.recordingsListText[0]->text, "a");
    EXPECT_FALSE(built.ui.sliderWaveFormImage->object().activeSelf()) << "hidden until a take is chosen";
    openPanel();
    press("recordingsListItems_1");
    ASSERT_TRUE(track().clip());
    EXPECT_EQ(track().clip()->channels(), 2);
    auto stereo = wav::read(path("b.wav"));
    EXPECT_EQ(ui().audioSamples, stereo->data()) << "every value, frames x channels";
    EXPECT_EQ(ui().audioSamples.size(), 441000u * 2);
    ASSERT_TRUE(built.ui.sliderWaveFormImage->object().activeSelf());
    EXPECT_EQ(ui().waveForm.size(), 600u) << "one bar per frame";
    EXPECT_NE(track().clip(), ui().theClip) << "the track has its own decode";

    // A file that no longer decodes: the track, the samples and the picture stay.
    auto picture = built.ui.sliderWaveFormImage->texture;
    std::vector<float> kept = ui().audioSamples;
    files::writeAtomic(path("a.wav"), "RIFF garbage");
    press("recordingsListItems_0");
    EXPECT_EQ(track().clip()->channels(), 2);
    EXPECT_EQ(ui().audioSamples, kept);
    EXPECT_EQ(built.ui.sliderWaveFormImage->texture, picture);
}

}  // namespace
