// Voice takes in the editor scene "All": the microphone panel and its lock sets, recording a take
// from a microphone of known samples, naming and saving it, the recordings list with its
// waveforms, previews, laying a take under the timeline and the audio delay.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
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
#include "framework/gui/rect_transform.h"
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
    // Counts frames, not values: 44100 Hz for 10 seconds is 441000 frames, and with two channels
    // the loop below writes 882000 values. The index passed to `f` counts values, so in a stereo
    // take it runs on across both channels.
    int frames = static_cast<int>(static_cast<float>(rate) * seconds);
    auto clip = AudioClip::create("t", frames, channels, rate);
    for (size_t k = 0; k < clip->sampleCount(); ++k) clip->setSample(k, f(static_cast<int>(k)));
    ASSERT_TRUE(wav::write(path, *clip));
}

// Serves as the sound of written takes and as the microphone's signal, so a saved recording can be
// compared with it sample by sample. It peaks at 0.5 and so stays clear of clipping.
float tone(int k) {
    return 0.5f * std::sin(static_cast<float>(k) * 0.05f);
}

// Permission refused, as a phone whose user said no.
class RefusingPermissions : public PermissionService {
  public:
    // The operation is complete before it is returned, so the refusal is known without waiting for
    // a frame.
    Operation requestMicrophone() override {
        Operation op;
        op.complete(false);
        return op;
    }
    bool microphoneGranted() const override { return false; }
};

// Holds an editor that is not loaded until start() is called, unlike a fixture that loads in its
// constructor. Tests use the gap to write takes, change `devices` or set `beforeLoad`.
struct Voice : ::testing::Test {
    HeadlessRunner runner;
    scenes::EditorScene built;
    std::vector<std::string> devices = {"Built-in Microphone"};
    // Runs inside start() after the microphone is in place and before the scene loads, which is
    // the moment to swap in another service.
    std::function<void(Engine&)> beforeLoad;

    void start() {
        Engine& e = runner.engine();
        e.prefs().setString("loadChar", "Tilbo");
        e.prefs().setString("firstTime", "yes");
        Microphone::Options o;
        // The take advances with the stepped frames and not with real time, so ten seconds pass in
        // about 600 steps and the results repeat exactly.
        o.backend = Microphone::Backend::FrameClock;
        o.frameClockDevices = devices;
        // One entry per device, so it has to follow the size of `devices`. A 0 stands for a device
        // without a rate limit, for which the editor picks 44100 Hz.
        o.frameClockMaxRates.assign(devices.size(), 0);
        // The sample depends on its index alone and the channel is ignored, so the expected value
        // of sample k can be computed without looking at the recording.
        o.signal = [](std::int64_t k, int) { return tone(static_cast<int>(k)); };
        e.provide(std::make_unique<Microphone>(e, o));
        if (beforeLoad) beforeLoad(e);
        // Runs again at each load of "All", so after a reload `built` and the accessors below
        // refer to the new scene.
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
        // The press gets a frame of its own before the release, then the default 30 frames let a
        // panel finish its transition.
        runner.step();
        runner.input().injectMouseButton(kLeftButton, false);
        runner.step(settle);
    }
    void openPanel() {
        // The microphone button has scale 0 until "More" brings it in. Testing for that lets a
        // test call openPanel repeatedly without pressing "More" again.
        if (!built.ui.micButton->transform().localScale().x) press("More");
        press("Microphone");
        ASSERT_EQ(built.ui.micPanel->transform().localScale(), vec3(1));
    }
    UIHandler& ui() { return *built.uiHandler->getComponent<UIHandler>(); }
    Microhphone& mic() { return *built.microphone->getComponent<Microhphone>(); }
    AnimationController& anim() { return *built.animationController->getComponent<AnimationController>(); }
    AudioSource& track() { return *built.animationController->getComponent<AudioSource>(); }
    AudioSource& player() { return *built.micPlayer->getComponent<AudioSource>(); }
    // Exact comparison with the full scale, so a view still in transition does not count as shown.
    bool shown(Object* o) { return o->transform().localScale() == vec3(1); }
    Dialog* dialog() { return dialogs().top(); }
    int rowsShown() {
        int n = 0;
        // activeSelf adds 1 or 0, which makes `n` the number of visible rows.
        for (Object* r : built.ui.recordingsListItems) n += r->activeSelf();
        return n;
    }
    // Opaque pixels per column of a picture.
    static std::vector<int> columnFill(const Texture2D& t) {
        std::vector<int> out(static_cast<size_t>(t.width()));
        // Counts pixels whose alpha is exactly 255; a partly transparent one does not count. A
        // column of 0 therefore has no bar in it.
        for (int x = 0; x < t.width(); ++x)
            for (int y = 0; y < t.height(); ++y) out[static_cast<size_t>(x)] += t.getPixel32(x, y).a == 255;
        return out;
    }
};

// ---- the take under the timeline ----

TEST_F(Voice, TappingARowLaysItsTakeUnderTheTimelineWithItsSamplesAndSliderPicture) {
    // Written in the opposite order to their names, so the listing below shows sorting and not the
    // order of writing. The two also differ in channels and rate, which makes it possible to tell
    // which one is on the track.
    writeTake(path("b.wav"), 44100, 10, tone, 2);
    writeTake(path("a.wav"), 22050, 10, [](int k) { return k % 7 == 0 ? 0.25f : -0.1f; });
    start();
    ASSERT_EQ(ui().info.size(), 2u);
    EXPECT_EQ(ui().info[0].name, "a.wav") << "listed by name";
    EXPECT_EQ(built.ui.recordingsListText[0]->text, "a");
    EXPECT_FALSE(built.ui.sliderWaveFormImage->object().activeSelf()) << "hidden until a take is chosen";
    openPanel();
    // Row 1 is b.wav, the stereo take.
    press("recordingsListItems_1");
    ASSERT_TRUE(track().clip());
    EXPECT_EQ(track().clip()->channels(), 2);
    auto stereo = wav::read(path("b.wav"));
    // Compared with a separate read of the same file, so both channels have to arrive complete and
    // in order.
    EXPECT_EQ(ui().audioSamples, stereo->data()) << "every value, frames x channels";
    EXPECT_EQ(ui().audioSamples.size(), 441000u * 2);
    ASSERT_TRUE(built.ui.sliderWaveFormImage->object().activeSelf());
    // The timeline's ten seconds at 60 frames a second give 600 bars, whatever the rate of the
    // take.
    EXPECT_EQ(ui().waveForm.size(), 600u) << "one bar per frame";
    EXPECT_NE(track().clip(), ui().theClip) << "the track has its own decode";
    press("Microphone");
    // The same call starts and stops the animation, and the take on the track has to follow both
    // times.
    anim().PlayAnim();
    runner.step(5);
    EXPECT_TRUE(track().isPlaying()) << "the take plays with the animation";
    anim().PlayAnim();
    runner.step(30);
    EXPECT_FALSE(track().isPlaying());
    openPanel();

    // A file that no longer decodes: the track, the samples and the picture stay.
    auto picture = built.ui.sliderWaveFormImage->texture;
    std::vector<float> kept = ui().audioSamples;
    // The file is spoilt after the list was built, so the row is still there to be tapped but
    // decoding fails. Row 0 must then leave the stereo take of row 1 in place.
    files::writeAtomic(path("a.wav"), "RIFF garbage");
    press("recordingsListItems_0");
    EXPECT_EQ(track().clip()->channels(), 2);
    EXPECT_EQ(ui().audioSamples, kept);
    EXPECT_EQ(built.ui.sliderWaveFormImage->texture, picture);
}

// ---- recording a take through the panel ----

struct Recording : Voice {
    // Record New, the first device, and the ten seconds of the take.
    void record() {
        press("recordNewBtn");
        ASSERT_TRUE(shown(built.ui.micList)) << "the device list comes in";
        // One step of settling, so that the caller sees the recording while it has just begun.
        press("micListItems_0", 1);
        ASSERT_TRUE(mic().startedMic);
        // A take lasts about 600 frames; 700 leaves some room and still ends a recording that
        // never stops.
        ASSERT_TRUE(runner.stepUntil([&] { return !mic().startedMic; }, 700)) << "ten seconds, then it ends";
        runner.step(30);
    }
    void name(const std::string& text) {
        built.ui.nameInput->setText(text);
        press("addRecording");
    }
};

TEST_F(Recording, ATakeRecordsTenSecondsWithTheTimelineAndIsSavedAsA16BitWav) {
    // This take provides a row to tap and to lock during the recording. Its name sorts after
    // "take", so the new recording comes first in the list at the end.
    writeTake(path("zz.wav"), 8000, 1, tone);
    start();
    openPanel();
    press("recordNewBtn");
    ASSERT_TRUE(shown(built.ui.micList));
    EXPECT_FALSE(shown(built.ui.recordingsView));
    EXPECT_EQ(built.ui.micListText[0]->text, "Built-in Microphone");
    press("micListItems_0", 1);
    ASSERT_TRUE(mic().startedMic);
    EXPECT_EQ(mic().maxFreq, 44100) << "a device that takes any rate records at 44100 Hz";
    EXPECT_FALSE(built.ui.micButton->interactable());
    // One control of each kind stands for its group. Delete button 9 belongs to a row that is not
    // showing, as there is one take, and it must be locked all the same.
    for (Selectable* c :
         std::initializer_list<Selectable*>{built.ui.recordNewBtn, built.ui.closeMicButton,
                                            built.ui.recordingsListPlay[0], built.ui.recordingsListDelete[9]})
        EXPECT_FALSE(c->interactable()) << c->object().name();
    EXPECT_EQ(built.ui.recordNewBtn->object().getComponentInChildren<Text>()->text, "Recording...");
    runner.step(300);
    // The press adds a frame down and a frame up to the 300 already stepped.
    press("recordingsListItems_0", 1);
    EXPECT_FALSE(track().clip()) << "a tap on a row is ignored while recording";
    // The slider follows the write position and the pose and readout follow the slider.
    float frame = built.ui.timeSlider->value();
    // The slider starts at 1 and gains about one per frame, so after roughly 300 frames it stands
    // near 301. The tolerance of 2 takes up the frames of the presses.
    EXPECT_NEAR(frame, 301, 2);
    EXPECT_EQ(built.ui.timeText->text, std::to_string(static_cast<int>(frame)));
    ASSERT_TRUE(runner.stepUntil([&] { return !mic().startedMic; }, 400));
    runner.step(30);
    EXPECT_EQ(built.ui.timeSlider->value(), 1) << "back at the first frame";
    EXPECT_EQ(built.ui.timeText->text, "1") << "and the pose with it";
    EXPECT_TRUE(shown(built.ui.namePanel));
    EXPECT_TRUE(built.ui.nameInput->isFocused());
    EXPECT_TRUE(built.ui.recordNewBtn->interactable());
    EXPECT_EQ(built.ui.recordNewBtn->object().getComponentInChildren<Text>()->text, "Record New");

    // Typed as keyboard text and not set on the field, so it arrives just because the naming view
    // has given the field the focus.
    runner.input().injectText("take");
    runner.step();
    press("addRecording");
    auto bytes = files::readAll(path("take.wav"));
    ASSERT_TRUE(bytes);
    // A 44-byte header and 441000 samples of two bytes come to 882044 bytes; a second channel or
    // another rate would change the size.
    ASSERT_EQ(bytes->size(), 44u + 441000u * 2) << "one channel, ten seconds at 44100 Hz";
    EXPECT_EQ(bytes->substr(0, 4), "RIFF");
    bool same = true;
    // The loop ends at the first wrong sample, so one mistake does not report 441000 failures.
    for (int k = 0; k < 441000 && same; ++k) {
        // Samples are stored low byte first. Going through unsigned char keeps a byte above 127
        // from turning negative before the two are joined.
        auto lo = static_cast<unsigned char>((*bytes)[44 + 2 * k]);
        auto hi = static_cast<unsigned char>((*bytes)[45 + 2 * k]);
        // The cast to 16 bits brings the sign back: the bytes FF FF join to 65535 and become -1.
        int v = static_cast<std::int16_t>(lo | (hi << 8));
        // Full scale is 32767 with rounding to the nearest: tone(1) is about 0.02499, which gives
        // 818.83 and is stored as 819.
        same = v == std::lround(static_cast<double>(tone(k)) * 32767.0);
        EXPECT_TRUE(same) << "sample " << k;
    }
    EXPECT_TRUE(shown(built.ui.recordingsView));
    EXPECT_FALSE(shown(built.ui.namePanel));
    EXPECT_EQ(built.ui.recordingsListText[0]->text, "take");
    EXPECT_TRUE(built.ui.micButton->interactable() && built.ui.closeMicButton->interactable());
    EXPECT_TRUE(built.ui.nameInput->text().empty());
}

TEST_F(Recording, UnusableNamesAreRefusedAndANameInUseAsksBeforeReplacing) {
    writeTake(path("old.wav"), 8000, 1, [](int) { return 0.1f; });
    start();
    openPanel();
    // One take serves all the names below, because a refused name keeps the naming view open with
    // the recording still waiting.
    record();
    struct Case {
        std::string name;
        bool dialog;  // "Enter Name"; else refused without a word
    } cases[] = {{"", true},     {".hidden", true},  {std::string(300, 'a'), true},
                 {"a/b", false}, {"a\\b", false},    {".", false},
                 {"..", false},  {"tab\there", true}};
    // No name in the table may write a file, so old.wav stays the one take in the directory
    // throughout. The 300 letters make a name that is too long.
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.name + "\"");
        name(c.name);
        EXPECT_EQ(files::list(dir(), "*.wav").size(), 1u) << "nothing written";
        EXPECT_TRUE(shown(built.ui.namePanel)) << "the naming view stays";
        if (c.dialog) {
            ASSERT_NE(dialog(), nullptr);
            EXPECT_EQ(dialog()->title(), "Enter Name");
            // The dialog has to go before the next case, or its check for no dialog would find
            // this one.
            dialog()->press("Ok");
            runner.step();
        } else {
            EXPECT_EQ(dialog(), nullptr);
        }
    }
    // The old contents are kept in memory, so that "Cancel" can be shown to have left each byte
    // alone.
    auto oldBytes = files::readAll(path("old.wav"));
    name("old");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->title(), "Recording Already Exists");
    EXPECT_EQ(dialog()->message(), "Do you want to replace the recording?");
    dialog()->press("Cancel");
    runner.step(2);
    EXPECT_EQ(files::readAll(path("old.wav")), oldBytes);
    EXPECT_TRUE(shown(built.ui.namePanel));
    EXPECT_EQ(built.ui.nameInput->text(), "old") << "the text is kept";
    // Pressed without typing anything, since "Cancel" kept the text in the field.
    press("addRecording");
    ASSERT_NE(dialog(), nullptr);
    dialog()->press("Replace");
    runner.step(30);
    // The old file had 44 + 8000 * 2 = 16044 bytes, so the size alone tells the new take from it.
    EXPECT_EQ(files::readAll(path("old.wav"))->size(), 44u + 441000u * 2) << "written over";
    EXPECT_TRUE(shown(built.ui.recordingsView));
    EXPECT_EQ(ui().info.size(), 1u);

    // A write that fails says so and keeps the naming view with its name.
    record();
    // A directory with the take's file name blocks the write. It also counts as a name in use, so
    // the question about replacing comes first and the failure after "Replace".
    std::filesystem::create_directory(path("blocked.wav"));
    name("blocked");
    ASSERT_NE(dialog(), nullptr);
    dialog()->press("Replace");
    runner.step(2);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->title(), "Can't save.");
    EXPECT_TRUE(shown(built.ui.namePanel));
    EXPECT_EQ(built.ui.nameInput->text(), "blocked");
}

TEST_F(Recording, TenTakesRefuseAnEleventhUntilOneIsDeleted) {
    // Names t10 to t20 all have two digits, so sorting by name is also sorting by number and row 3
    // is t13.
    for (int i = 0; i < 11; ++i) writeTake(path("t" + std::to_string(10 + i) + ".wav"), 8000, 1, tone);
    start();
    EXPECT_EQ(rowsShown(), 10) << "only the first ten";
    auto* content = built.ui.recordingsContent->getComponent<RectTransform>();
    // Ten rows of 50 units; the eleventh file adds nothing to the height.
    EXPECT_EQ(content->sizeDelta().y, 500);
    // Removes the file that was not listed. Exactly ten are left, the number at which a new
    // recording is refused.
    files::remove(path("t20.wav"));
    ui().createRecordingList();
    openPanel();
    press("recordNewBtn");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->title(), "Can't record.");
    EXPECT_EQ(dialog()->message(), "Maximum 10 recordings allowed. Delete some and try again.");
    dialog()->press("Ok");
    runner.step(30);
    EXPECT_FALSE(shown(built.ui.micList));

    // "No" keeps the file but resets the row's preview.
    press("recordingsListPlay_3");
    ASSERT_TRUE(built.ui.recordingsStopImage[3]->activeSelf());
    press("recordingsListDelete_3");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->title(), "Delete Recording?");
    EXPECT_EQ(dialog()->buttonLabel(0), "No");
    // The preview ends when the question appears, before any answer, so it is checked while the
    // dialog is still open.
    EXPECT_FALSE(player().isPlaying());
    EXPECT_TRUE(built.ui.recordingsPlayImage[3]->activeSelf());
    EXPECT_FALSE(built.ui.recordingsWaveForm[3]->activeSelf());
    dialog()->press("No");
    runner.step();
    EXPECT_TRUE(files::exists(path("t13.wav")));
    press("recordingsListDelete_3");
    dialog()->press("Yes");
    runner.step(30);
    EXPECT_FALSE(files::exists(path("t13.wav")));
    EXPECT_EQ(rowsShown(), 9);
    // Nine rows of 50 units, and the take after the deleted one has moved up into row 3.
    EXPECT_EQ(content->sizeDelta().y, 450);
    EXPECT_EQ(built.ui.recordingsListText[3]->text, "t14");
    press("recordNewBtn");
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(shown(built.ui.micList)) << "recording works again";
}

TEST_F(Recording, LeavingTheEditorMidTakeEndsTheRecording) {
    start();
    openPanel();
    press("recordNewBtn");
    // 60 frames put the take one second in, far from its end, so nothing but leaving the scene can
    // stop it.
    press("micListItems_0", 60);
    ASSERT_TRUE(Microphone::of(runner.engine()).isRecording("Built-in Microphone"));
    runner.load("All");  // a reset reloads the editor
    runner.step();
    EXPECT_FALSE(Microphone::of(runner.engine()).isRecording("Built-in Microphone"));
    // `built` was filled again by the reload, so this asks the new editor's component, which must
    // start without a recording.
    EXPECT_FALSE(mic().startedMic);
}

TEST_F(Recording, RefusedPermissionShowsItsDialogAndNoDevices) {
    // Set before start(), which calls it just ahead of the load, so the editor never sees a
    // service that would grant the request.
    beforeLoad = [](Engine& e) { e.provide<PermissionService>(std::make_unique<RefusingPermissions>()); };
    start();
    openPanel();
    press("recordNewBtn");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->title(), "Can't access microphone.");
    EXPECT_EQ(dialog()->message(), "You can change this in the settings of your phone.");
    EXPECT_FALSE(shown(built.ui.micList));
    EXPECT_TRUE(shown(built.ui.recordingsView));
}

// Recording already derives from the test class, so just the parameter interface is added to it.
struct DeviceLists : Recording, ::testing::WithParamInterface<int> {};

TEST_P(DeviceLists, ShowTenRowsAtMostAndClosingFromThemBringsTheRecordingsBack) {
    const int count = GetParam();
    // Emptied first, since the fixture begins with one device, and done before start(), which
    // copies the list into the microphone's options.
    devices.clear();
    for (int i = 0; i < count; ++i) devices.push_back("Mic " + std::to_string(i));
    start();
    openPanel();
    press("recordNewBtn");
    ASSERT_TRUE(shown(built.ui.micList));
    int rows = 0;
    for (Object* r : built.ui.micListItems) rows += r->activeSelf();
    EXPECT_EQ(rows, std::min(count, 10));
    // The last visible row holds the last device that fits: "Mic 2" of 3 devices, "Mic 9" of 12.
    EXPECT_EQ(built.ui.micListText[count - 1 < 10 ? count - 1 : 9]->text,
              "Mic " + std::to_string(std::min(count, 10) - 1));
    // Each row is 40 units high: 3 devices make 120, and 12 stop at the 400 of ten rows.
    EXPECT_EQ(built.ui.micListContent->getComponent<RectTransform>()->sizeDelta().y,
              count >= 10 ? 400 : 40 * count);
    // Closed from the device list, the panel opens on the recordings again.
    press("Microphone");
    ASSERT_EQ(built.ui.micPanel->transform().localScale(), vec3(0));
    EXPECT_TRUE(built.ui.micButton->interactable());
    press("Microphone");
    EXPECT_TRUE(shown(built.ui.recordingsView));
    EXPECT_FALSE(shown(built.ui.micList));
}
// One count below the limit of ten rows and one above it.
INSTANTIATE_TEST_SUITE_P(Counts, DeviceLists, ::testing::Values(3, 12));

// ---- previews ----

TEST_F(Voice, PreviewsSwitchRowsStopOnASecondTapAndEndByThemselves) {
    // The lengths differ so that the first preview can run out within the test while the second
    // lasts until it is stopped.
    writeTake(path("a.wav"), 8000, 1, tone);
    writeTake(path("b.wav"), 8000, 10, tone);
    start();
    openPanel();
    // Both icons are checked, because a row showing the two at once, or neither, would be wrong as
    // well.
    auto playing = [&](size_t row) {
        return built.ui.recordingsStopImage[row]->activeSelf() &&
               !built.ui.recordingsPlayImage[row]->activeSelf();
    };
    press("recordingsListPlay_1", 2);
    EXPECT_TRUE(player().isPlaying());
    EXPECT_TRUE(playing(1));
    EXPECT_TRUE(built.ui.recordingsWaveForm[1]->activeSelf());
    press("recordingsListPlay_0", 2);
    EXPECT_TRUE(playing(0));
    EXPECT_FALSE(playing(1)) << "the other row is reset";
    EXPECT_FALSE(built.ui.recordingsWaveForm[1]->activeSelf());
    // 8000 samples are one second at 8000 Hz, so this is a.wav; b.wav would have 80000.
    EXPECT_EQ(player().clip()->samples(), 8000);
    // The one-second take ends by itself: its icon is back at once, its veil stays.
    ASSERT_TRUE(runner.stepUntil([&] { return !player().isPlaying(); }, 120));
    EXPECT_FALSE(playing(0));
    EXPECT_TRUE(built.ui.recordingsWaveForm[0]->activeSelf());
    EXPECT_FALSE(ui().playAudioStarted);
    // Two taps on the same row: the first starts its preview, the second ends it.
    press("recordingsListPlay_1", 2);
    press("recordingsListPlay_1", 2);
    EXPECT_FALSE(player().isPlaying()) << "a second tap stops it";
    EXPECT_FALSE(playing(1));
    // Choosing a take stops a preview and resets every row.
    press("recordingsListPlay_1", 2);
    press("recordingsListItems_0", 2);
    EXPECT_FALSE(player().isPlaying());
    EXPECT_FALSE(playing(1) || built.ui.recordingsWaveForm[1]->activeSelf());
}

TEST_F(Voice, ATakeThatDoesNotDecodeListsWithAnEmptyPictureAndPreviewsNothing) {
    files::writeAtomic(path("broken.wav"), "RIFF....WAVEfmt nonsense");
    // At 8 Hz the ten seconds hold just 80 samples. The file decodes, yet it is too sparse for a
    // waveform and must give an empty picture and not an error.
    writeTake(path("slow.wav"), 8, 10, tone);  // below ten packs a second
    start();
    ASSERT_EQ(rowsShown(), 2);
    for (RawImage* img : {built.ui.waveFormImages[0], built.ui.waveFormImages[1]}) {
        ASSERT_TRUE(img->texture);
        for (int fill : columnFill(*img->texture)) ASSERT_EQ(fill, 0);
    }
    openPanel();
    // One settling frame here and one step below separate the tap from the icon's return, which
    // happens a frame later.
    press("recordingsListPlay_0", 1);
    EXPECT_FALSE(player().isPlaying());
    runner.step();
    EXPECT_TRUE(built.ui.recordingsPlayImage[0]->activeSelf()) << "back to play on the next frame";
}

// ---- the delay ----

TEST_F(Voice, TheDelayStepsByFiveHundredthsBetweenZeroAndFive) {
    start();
    press("More");
    press("Delay");
    ASSERT_TRUE(shown(built.ui.delayPanel));
    EXPECT_FALSE(built.ui.playButton->interactable());
    press("adjustAudioDelay_1");
    EXPECT_FLOAT_EQ(anim().audioDelay, 0.05f);
    EXPECT_EQ(built.ui.audioDelayText->text, "0.05s");
    // Starts at 1 because the press above was the first step; together they make 100 steps of
    // 0.05.
    for (int i = 1; i < 100; ++i) ui().adjustAudioDelay(1);
    // Adding 0.05f a hundred times in floating point ends slightly above 5, and the exact value is
    // expected here. The text, rounded to two places, still reads 5.00s.
    EXPECT_EQ(anim().audioDelay, 5.000001f);
    EXPECT_EQ(built.ui.audioDelayText->text, "5.00s");
    ui().adjustAudioDelay(1);
    EXPECT_EQ(anim().audioDelay, 5.000001f) << "the 101st press does nothing";
    // A hundred steps down do not cancel the rounding of the steps up: a remainder stays above 0
    // but below one step, and it is shown as 0.00s.
    for (int i = 0; i < 100; ++i) ui().adjustAudioDelay(0);
    EXPECT_GT(anim().audioDelay, 0.0f);
    EXPECT_LT(anim().audioDelay, 0.05f);
    EXPECT_EQ(built.ui.audioDelayText->text, "0.00s");
    float low = anim().audioDelay;
    // With less than one step left, a further press must change nothing, or the delay would fall
    // below zero.
    press("adjustAudioDelay_0");
    EXPECT_EQ(anim().audioDelay, low);
    // The argument picks the direction, 1 for up and 0 for down; any other number, such as 7, is
    // ignored.
    ui().adjustAudioDelay(7);
    EXPECT_EQ(anim().audioDelay, low);
    // Closes the panel and gives back the controls that were locked while it was open.
    press("delayFunction");
    EXPECT_EQ(built.ui.delayPanel->transform().localScale(), vec3(0));
    EXPECT_TRUE(built.ui.playButton->interactable());
}

}  // namespace
