// Videos on the editor scene "All", driven by presses at the controls' centres: the size labels
// and the rotation lock of the resolution panel, the unsaved-work prompt's two answers, each ad
// result, rendering with and without a voice take (what is committed, what ffprobe reads back,
// the logo's scale during and after, the cameras routed in the three camera modes), the
// completion's failure and a completion after the editor is gone, naming with its refusals and
// a name in use, the list with thumbnails, ten videos at most, deleting, and the start-up clean-up.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/animation/animation_controller.h"
#include "app/ui/ui_handler.h"
#include "content/scenes/editor_scene.h"
#include "framework/audio/audio_clip.h"
#include "framework/core/files.h"
#include "framework/core/platform.h"
#include "framework/gui/canvas.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/graphic.h"
#include "framework/gui/gui.h"
#include "framework/input/input.h"
#include "framework/media/ad_service.h"
#include "framework/media/mp4_recorder.h"
#include "framework/media/wav.h"
#include "framework/render/camera.h"
#include "framework/render/texture.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"
#include "tests/video_probe.h"

using namespace fw;
using namespace vantrel;

namespace {

using vantrel::testing::probeStream;

// An ad service that answers every show with one result.
class FixedAds : public AdService {
  public:
    // With `ready` false the service answers isReady with false for each placement, so a caller
    // that asks first never reaches show and `result_` goes unused.
    explicit FixedAds(AdResult r, bool ready = true) : result_(r), ready_(ready) {}
    void initialize(const std::string&) override {}
    bool isSupported() const override { return true; }
    // The name has to match exactly: an editor asking for a different placement would see no ad
    // ready, and `shown` would stay 0.
    bool isReady(const std::string& placement) const override {
        return ready_ && placement == "rewardedVideo";
    }
    // The callback runs before show returns, so whatever the ad's result sets off has begun within
    // the same frame as the press. The counter goes up first, so it is already right inside the
    // callback.
    void show(const std::string&, Callback cb) override {
        ++shown;
        cb(result_);
    }
    int shown = 0;

  private:
    AdResult result_;
    bool ready_;
};

// Runs the scene "All" without a window and drives it like a user. The scene builder fills `built`
// with pointers into the loaded scene, and the helpers reach the components through them. The
// registered builder captures `this`, so an Editor must stay where it was constructed.
class Editor {
  public:
    // Passing `dataDir` lets a test put files in place before the scene is built, which the tests
    // of the start-up listing and clean-up depend on.
    explicit Editor(int w = 1080, int h = 1920, std::string dataDir = {})
        : runner_(options(w, h), std::move(dataDir)) {
        // Both preferences are written before load, so they are already there when the editor
        // scene is built.
        runner_.engine().prefs().setString("loadChar", "Tilbo");
        runner_.engine().prefs().setString("firstTime", "yes");
        // Runs at each load of "All" and refreshes `built`. The other scene does not touch it, so
        // after a switch to "Choose Character" the pointers still name objects of the editor that
        // was left.
        runner_.registerScene("All", [this](Scene& s) { built = scenes::buildEditorScene(s); });
        runner_.registerScene("Choose Character", [](Scene& s) { s.createObject("Carousel"); });
        runner_.load("All");
        runner_.step(3);
    }
    // The body runs before any member is destroyed, so a recorder still writing its file gets its
    // wait while the engine exists.
    ~Editor() { Mp4Recorder::waitForAll(runner_.engine(), 60); }

    HeadlessRunner& runner() { return runner_; }
    UIHandler& ui() { return *built.uiHandler->getComponent<UIHandler>(); }
    AnimationController& anim() { return *built.animationController->getComponent<AnimationController>(); }
    std::string data(const std::string& name) const { return files::join(runner_.dataDir(), name); }
    // The comparison is exact, so a panel in the middle of its transition is neither open nor
    // closed. Step enough frames before asking.
    bool open(const Object* o) const { return o->transform().localScale() == vec3(1); }
    bool closed(const Object* o) const { return o->transform().localScale() == vec3(0); }
    Dialog* dialog() { return dialogs().top(); }

    // Finds the object by name and clicks its centre with the mouse, so a control that is covered
    // or locked does not react, as for a user. The default of 30 settling frames lets panel
    // transitions end; tests that look at a rendering just begun pass 1. A failed ASSERT in here
    // leaves this helper but not the calling test.
    void press(const char* name, int settle = 30) {
        Object* o = runner_.scene()->find(name);
        ASSERT_NE(o, nullptr) << name;
        // The centre is computed from the rectangle, so the layout has to be current before
        // screenPointOf reads it.
        gui::system().layoutAll();
        vec2 p = gui::screenPointOf(*o->getComponent<RectTransform>());
        runner_.input().injectMouseMove(p);
        runner_.input().injectMouseButton(kLeftButton, true);
        runner_.step();
        // The button goes up one frame after it went down, so press and release are seen in
        // separate frames.
        runner_.input().injectMouseButton(kLeftButton, false);
        runner_.step(settle);
    }
    // Presses the top dialog's button by its label instead of by a point on the screen, so the
    // text must match the button's.
    void answer(const std::string& label, int settle = 2) {
        ASSERT_NE(dialog(), nullptr) << "no dialog for " << label;
        ASSERT_TRUE(dialogs().pressTop(label)) << label;
        runner_.step(settle);
    }
    // Video panel open, resolution panel open.
    void openResolutions() {
        press("Video");
        press("CreateVideo");
        ASSERT_TRUE(open(built.ui.resolutionPanel));
    }
    // Steps until the recorder's completion has run (the naming panel or a failure).
    void renderToEnd() {
        // A rendering commits 601 frames, so 700 steps leave some room while still ending a
        // rendering that hangs. An empty `mediaRecorder` means the UI has let go of the recorder,
        // not that the file is complete.
        ASSERT_TRUE(runner_.stepUntil([&] { return !ui().mediaRecorder; }, 700))
            << "the rendering never ends";
        // The file is finished after the last frame has been handed over, so this wait comes
        // second. The 30 steps after it give the panel opened by the completion time to reach its
        // full scale.
        ASSERT_TRUE(Mp4Recorder::waitForAll(runner_.engine(), 60));
        runner_.step(30);
    }
    // A ten-second take of `rate` Hz under the timeline, as choosing it in the recordings list does.
    void layTake(int rate = 44100, float seconds = 10.0f) {
        // 44100 Hz for 10 seconds gives 441000 frames; with the single channel used here that is
        // also the number of samples.
        const int frames = static_cast<int>(static_cast<float>(rate) * seconds);
        auto clip = AudioClip::create("take", frames, 1, rate);
        for (int k = 0; k < frames; ++k) clip->setSample(k, 0.4f * std::sin(static_cast<float>(k) * 0.03f));
        // The file must be on disk before createRecordingList reads the directory, and the list
        // must be built before addToTimeline can take an entry from it. Entry 0 is this take as
        // long as no other recording is listed ahead of it.
        ASSERT_TRUE(wav::write(data("take.wav"), *clip));
        ui().createRecordingList();
        ui().addToTimeline(0);
        // Shows that the take was decoded; otherwise a later rendering would have no sound for a
        // reason far from here.
        ASSERT_FALSE(ui().audioSamples.empty());
    }

    scenes::EditorScene built;

  private:
    // Static because it is called from the constructor's initialiser list, before the members
    // exist.
    static EngineOptions options(int w, int h) {
        EngineOptions o;
        o.width = w;
        o.height = h;
        return o;
    }
    // Declared after `built`, so it is destroyed first, and the scene goes away while the struct
    // its builder writes to still exists.
    HeadlessRunner runner_;
};

// ---- the resolution panel ----

TEST(VideoPanel, LabelsComeFromTheScreenAndTheRotationStaysWhileTheChoiceIsOpen) {
    // Sizes are whole pixels with the fraction dropped: 1081 / 4 = 270.25 is shown as 270, while
    // the full size keeps its 1081.
    struct Case {
        int w, h;
        const char* quarter;
        const char* full;
    } cases[] = {{1080, 1920, "Quarter (270x480)", "Full (1080x1920)"},
                 {1081, 1920, "Quarter (270x480)", "Full (1081x1920)"},
                 {1280, 720, "Quarter (320x180)", "Full (1280x720)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Each case needs an editor of its own, since the screen size is fixed when the runner is
        // constructed.
        Editor e(c.w, c.h);
        e.openResolutions();
        EXPECT_EQ(e.built.ui.quarterText->text, c.quarter);
        EXPECT_EQ(e.built.ui.fullText->text, c.full);
        // The table holds just the quarter and full labels, so the two sizes between them are
        // checked for this one screen: 1080 / 2 = 540 and 1080 * 3 / 4 = 810.
        if (c.w == 1080) {
            EXPECT_EQ(e.built.ui.halfText->text, "Half (540x960)");
            EXPECT_EQ(e.built.ui.threeQuartersText->text, "3/4 (810x1440)");
        }
        Platform& p = e.runner().engine().platform();
        const bool portrait = c.h > c.w;
        EXPECT_EQ(p.autorotateToPortrait, portrait);
        // For a portrait screen both landscape flags must be off; for a landscape screen one of
        // the two being on is enough.
        EXPECT_EQ(p.autorotateToLandscapeLeft || p.autorotateToLandscapeRight, !portrait);
        EXPECT_FALSE(p.autorotateToPortraitUpsideDown);
        EXPECT_FALSE(e.built.ui.videoButton->interactable());
        e.press("ResolutionClose");
        EXPECT_TRUE(e.open(e.built.ui.videoPanel));
        EXPECT_TRUE(e.closed(e.built.ui.resolutionPanel));
        // Closing the choice must free all four directions, including upside down, which was off
        // in both orientations while the panel was open.
        EXPECT_TRUE(p.autorotateToPortrait && p.autorotateToPortraitUpsideDown &&
                    p.autorotateToLandscapeLeft && p.autorotateToLandscapeRight);
        EXPECT_TRUE(e.built.ui.videoButton->interactable());
    }
}

TEST(VideoPanel, LocksByCameraModeAndGivesBackWhatItTook) {
    Editor e(1280, 720);
    e.press("Video");
    EXPECT_TRUE(e.ui().videoPanelOpened);
    // The casts give the list one element type, since the controls are of different classes that
    // share Selectable as a base.
    for (Selectable* s :
         {static_cast<Selectable*>(e.built.ui.playButton), static_cast<Selectable*>(e.built.ui.plusOne),
          static_cast<Selectable*>(e.built.ui.timeSlider), static_cast<Selectable*>(e.built.ui.recordButton)})
        EXPECT_FALSE(s->interactable());
    EXPECT_TRUE(e.built.ui.videoButton->interactable()) << "it closes the panel";
    // The same control closes the panel again, and the locks taken at opening are given back with
    // it.
    e.press("Video");
    EXPECT_FALSE(e.ui().videoPanelOpened);
    EXPECT_TRUE(e.built.ui.playButton->interactable());
    EXPECT_TRUE(e.built.ui.cameraButton->interactable());
    EXPECT_FALSE(e.built.ui.recordCamButton->interactable()) << "orbit mode records no camera";
}

// ---- prompt B ----

TEST(VideoPrompt, SaveGoesToTheSavePanelWithoutRenderingAndCreateRendersTheChosenSize) {
    // `savedScene` is left unset here, which is what brings up the prompt when a size is chosen.
    // Half of 720x1280 is 360x640, the texture size expected further down.
    Editor e(720, 1280);
    e.openResolutions();
    e.press("QuarterResolution", 2);
    ASSERT_NE(e.dialog(), nullptr);
    EXPECT_EQ(e.dialog()->title(), "Unsaved Animation");
    // Several panels close and open one after another from this answer, so it gets 90 frames
    // instead of the usual 30.
    e.answer("Save", 90);
    EXPECT_FALSE(e.ui().mediaRecorder);
    EXPECT_TRUE(e.open(e.built.ui.saveLoadPanel)) << "the chain ends in the save/load panel";
    EXPECT_TRUE(e.closed(e.built.ui.resolutionPanel));
    EXPECT_TRUE(e.closed(e.built.ui.videoPanel));
    Platform& p = e.runner().engine().platform();
    EXPECT_TRUE(p.autorotateToLandscapeLeft && p.autorotateToPortraitUpsideDown) << "rotation is free again";
    // Closes the save/load panel again, so that the second half starts from the plain editor.
    e.press("SaveLoad");

    e.openResolutions();
    e.press("HalfResolution", 2);
    // One frame is enough for the recorder to exist and keeps the check well before the end of the
    // rendering.
    e.answer("Create Video", 1);
    ASSERT_TRUE(e.ui().mediaRecorder);
    EXPECT_EQ(e.ui().videoFrameTexture->width(), 360);
    EXPECT_EQ(e.ui().videoFrameTexture->height(), 640);
    // The remembered choice is used up once the rendering starts, so it cannot carry over into a
    // later prompt.
    EXPECT_EQ(e.ui().resChoice, "");
    e.renderToEnd();
}

// ---- ads ----

TEST(VideoAds, OnlyASkippedAdStopsTheRenderingAndTheEditorStaysUsable) {
    struct Case {
        AdResult result;
        bool ready;
        bool renders;
    } cases[] = {{AdResult::Finished, true, true},
                 {AdResult::Failed, true, true},
                 {AdResult::Skipped, false, true},  // not ready: no ad at all
                 {AdResult::Skipped, true, false}};
    for (const Case& c : cases) {
        // Packs the case into one number for the failure message: the last digit is `ready`, the
        // digits before it the result's enum value.
        SCOPED_TRACE(static_cast<int>(c.result) * 10 + c.ready);
        Editor e(640, 480);
        // The engine takes ownership and hands back a reference to the base type, which is why
        // `shown` is read through a cast below. The replacement comes before the press that asks
        // for an ad.
        auto& ads = e.runner().engine().provide<AdService>(std::make_unique<FixedAds>(c.result, c.ready));
        // Marks the animation as saved, so choosing a size goes straight to the ad without the
        // unsaved-work prompt in between.
        e.ui().savedScene = true;
        e.openResolutions();
        e.press("QuarterResolution", 1);
        // In the case that is not ready nothing is shown and the callback never runs, so its
        // Skipped result has no effect and the video is still rendered.
        EXPECT_EQ(static_cast<FixedAds&>(ads).shown, c.ready ? 1 : 0);
        EXPECT_EQ(e.ui().mediaRecorder != nullptr, c.renders);
        if (c.renders) {
            e.renderToEnd();
            // The checks below describe the way back after a skipped ad, so the rendering cases
            // end here.
            continue;
        }
        ASSERT_NE(e.dialog(), nullptr);
        EXPECT_EQ(e.dialog()->title(), "Skipped");
        e.answer("Ok", 30);
        EXPECT_FALSE(e.built.ui.blackForRendering->activeSelf());
        EXPECT_TRUE(e.open(e.built.ui.resolutionPanel)) << "back to the choice";
        EXPECT_EQ(e.built.ui.vantrelImage->transform().localScale(), vec3(1));
        // Closes the two panels in the reverse order of their opening; the locks of both must be
        // gone afterwards.
        e.press("ResolutionClose");
        e.press("Video");
        EXPECT_TRUE(e.built.ui.playButton->interactable());
        EXPECT_TRUE(e.built.ui.videoButton->interactable());
    }
}

// ---- rendering ----

TEST(VideoRendering, AQuarterVideoWithATakeHoldsEveryFrameAndChunkAndIsNamedIntoTheLibrary) {
    Editor e(1080, 1920);
    e.layTake();
    e.ui().savedScene = true;
    // Taken before the rendering shrinks and moves the logo. It serves both for the scaled
    // position during the rendering and for the restored one after it.
    const vec2 logoAt = e.built.ui.vantrelImage->rectTransform().anchoredPosition();
    e.openResolutions();
    e.press("QuarterResolution", 1);
    ASSERT_TRUE(e.ui().mediaRecorder);
    // The quarter video is 270x480 on a 1080x1920 screen, so the logo's size and its offset shrink
    // by the same 0.25 and it keeps its relative place. The z scale stays 1.
    EXPECT_EQ(e.built.ui.vantrelImage->transform().localScale(), vec3(0.25f, 0.25f, 1));
    EXPECT_EQ(e.built.ui.vantrelImage->rectTransform().anchoredPosition(), logoAt * 0.25f);
    EXPECT_TRUE(e.built.ui.blackForRendering->activeSelf());
    EXPECT_EQ(e.built.orbitCamera->getComponent<Camera>()->targetTexture, e.ui().videoFrameTexture);
    EXPECT_EQ(e.ui().renderingCanvas->worldCamera, e.built.controllerCam1->getComponent<Camera>());
    // The arrow keys leave the timeline to the renderer.
    e.runner().step(100);
    // Read just before the key goes down. One step of the renderer moves the slider by exactly 1,
    // so an arrow key that also acted on the timeline would show up as a different value.
    const float at = e.anim().slider->value();
    e.runner().input().injectKey(Key::RightArrow, true);
    e.runner().step();
    e.runner().input().injectKey(Key::RightArrow, false);
    EXPECT_EQ(e.anim().slider->value(), at + 1);
    // 100 + 1 + 199 makes 300 steps since the rendering began, about half of its 601 frames, hence
    // the 50%.
    e.runner().step(199);
    EXPECT_EQ(e.built.ui.renderingProgress->text, "50%");
    e.renderToEnd();

    const UIHandler::RenderingCounts& n = e.ui().lastRendering;
    EXPECT_EQ(n.frames, 601);
    // Stamps are multiples of 16666666 nanoseconds, a sixtieth of a second rounded down, and the
    // first frame already carries one whole step.
    EXPECT_EQ(n.firstStamp, 16666666);
    // The product is 10016666266, more than a 32-bit int can hold, so the LL suffix is needed.
    EXPECT_EQ(n.lastStamp, 601LL * 16666666);
    // One video frame's worth of sound is 44100 / 60 = 735 samples. 599 such chunks are 440265
    // samples, or 9.983 seconds, which is the audio duration expected from the probe below.
    EXPECT_EQ(n.chunks, 599);
    EXPECT_EQ(n.chunkValues, 735u);
    // What the rendering changed has to be put back: the logo, the camera's target and the black
    // cover.
    EXPECT_EQ(e.built.ui.vantrelImage->transform().localScale(), vec3(1));
    EXPECT_EQ(e.built.ui.vantrelImage->rectTransform().anchoredPosition(), logoAt);
    EXPECT_FALSE(e.built.orbitCamera->getComponent<Camera>()->targetTexture);
    EXPECT_FALSE(e.built.ui.blackForRendering->activeSelf());
    EXPECT_TRUE(e.open(e.built.ui.videoNamingPanel));
    EXPECT_TRUE(e.built.ui.videoNameInput->isFocused());

    // The file is read back by an outside probe, so these checks cover what was really written and
    // not the recorder's own counts. A field that is not reported compares as an empty string and
    // fails.
    auto v = probeStream(e.ui().videoPath, "v:0");
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["width"], "270");
    EXPECT_EQ(v["height"], "480");
    EXPECT_EQ(v["r_frame_rate"], "60/1");
    EXPECT_EQ(v["nb_read_frames"], "601");
    auto a = probeStream(e.ui().videoPath, "a:0");
    EXPECT_EQ(a["codec_name"], "aac");
    EXPECT_EQ(a["sample_rate"], "44100");
    EXPECT_EQ(a["channels"], "1");
    // std::stod throws on an empty string; the "0" turns a missing duration into an ordinary
    // failed comparison.
    EXPECT_NEAR(std::stod(a["duration"].empty() ? "0" : a["duration"]), 9.983, 0.03);

    e.built.ui.videoNameInput->setText("clip1");
    e.press("VideoNameConfirm");
    EXPECT_TRUE(files::exists(e.data("clip1.mov")));
    EXPECT_TRUE(files::exists(e.data("clip1.png")));
    EXPECT_FALSE(files::exists(e.data("thumbnail_temp.png")));
    EXPECT_TRUE(e.open(e.built.ui.panelMyVideos));
    EXPECT_TRUE(e.built.ui.videoRows[0]->activeSelf());
    EXPECT_EQ(e.built.ui.videoRowNames[0]->text, "clip1");
    // An ASSERT, because the next two lines go through the texture pointer.
    ASSERT_TRUE(e.built.ui.videoThumbnails[0]->texture);
    EXPECT_EQ(e.built.ui.videoThumbnails[0]->texture->width(), 100);
    EXPECT_EQ(e.built.ui.videoThumbnails[0]->texture->format(), TextureFormat::RGB8);
    // Compared against 0 and not 1, so the check also holds while the message is still changing
    // its size.
    EXPECT_NE(e.built.ui.videoSavedSuccess->transform().localScale(), vec3(0));
    e.press("MyVideosClose");
    EXPECT_TRUE(e.open(e.built.ui.videoPanel));
    EXPECT_TRUE(e.built.ui.videoButton->interactable());
}

TEST(VideoRendering, CamerasAreRoutedByModeAndGivenBackWithoutATakeThereIsNoSound) {
    enum Mode { Orbit, Free, FreeRecording };
    for (Mode mode : {Orbit, Free, FreeRecording}) {
        SCOPED_TRACE(mode);
        Editor e(640, 480);
        // Both free modes start from the same toggle; recording a camera is a further switch on
        // top of free movement, so the order matters.
        if (mode != Orbit) {
            e.built.ui.freeToggle->setIsOn(true);
            e.runner().step(30);
            ASSERT_TRUE(e.built.freeMoveRig->activeSelf());
        }
        if (mode == FreeRecording) e.built.ui.recordCamButton->setIsOn(true);
        e.ui().savedScene = true;
        e.openResolutions();
        e.press("QuarterResolution", 1);
        ASSERT_TRUE(e.ui().mediaRecorder);
        Object* used = mode == Orbit  ? e.built.orbitCamera
                       : mode == Free ? e.built.freeMoveCamera
                                      : e.built.recordCamera;
        // The camera for the controls is the first child of the camera in use. A camera without a
        // child gives null here, and the ASSERT below catches it before it is used.
        Object* controller = used->transform().child(0) ? &used->transform().child(0)->object() : nullptr;
        EXPECT_EQ(used->getComponent<Camera>()->targetTexture, e.ui().videoFrameTexture);
        ASSERT_NE(controller, nullptr);
        // Two cameras draw during a rendering, each into a texture of its own: the scene into the
        // video frame, the child camera into the logo texture.
        EXPECT_EQ(controller->getComponent<Camera>()->targetTexture, e.ui().VantrelLogoTexture);
        // In this mode the record camera stands in for the free-moving rig: one is switched on and
        // the other off for the rendering, and the two swap back at its end.
        if (mode == FreeRecording) {
            EXPECT_TRUE(e.built.recordCamera->activeSelf());
            EXPECT_FALSE(e.built.freeMoveRig->activeSelf());
        }
        e.renderToEnd();
        EXPECT_FALSE(used->getComponent<Camera>()->targetTexture);
        EXPECT_FALSE(controller->getComponent<Camera>()->targetTexture);
        if (mode == FreeRecording) {
            EXPECT_FALSE(e.built.recordCamera->activeSelf());
            EXPECT_TRUE(e.built.freeMoveRig->activeSelf());
        }
        // The frame count comes from the timeline, so it is the same with and without a take;
        // without one no sound chunk is handed over.
        EXPECT_EQ(e.ui().lastRendering.frames, 601);
        EXPECT_EQ(e.ui().lastRendering.chunks, 0);
        // The file is probed for one mode, as the camera choice does not affect its streams. A
        // quarter of 640 is 160.
        if (mode == Orbit) {
            EXPECT_TRUE(probeStream(e.ui().videoPath, "a:0").empty()) << "no take, no audio stream";
            EXPECT_EQ(probeStream(e.ui().videoPath, "v:0")["width"], "160");
        }
    }
}

// ---- completion ----

TEST(VideoCompletion, AFailureSaysSoAndGoesBackToTheVideoPanel) {
    Editor e(640, 480);
    e.ui().savedScene = true;
    e.openResolutions();
    e.press("QuarterResolution", 1);
    ASSERT_TRUE(e.ui().mediaRecorder);
    e.ui().mediaRecorder.reset();  // abandoned: this recording never completes
    // The completion is played by hand: finishVideo ends the rendering state first, then OnVideo
    // brings an empty path and an error text, in the order a real rendering has them.
    e.ui().finishVideo();
    e.ui().OnVideo("", "No space left on device");
    e.runner().step(30);
    ASSERT_NE(e.dialog(), nullptr);
    EXPECT_EQ(e.dialog()->title(), "Video failed");
    // The user gets a fixed sentence; the system's own error text passed above does not appear in
    // it.
    EXPECT_EQ(e.dialog()->message(), "The video could not be written.");
    EXPECT_TRUE(e.closed(e.built.ui.videoNamingPanel));
    EXPECT_TRUE(e.open(e.built.ui.videoPanel));
    EXPECT_TRUE(e.built.ui.videoButton->interactable());
}

TEST(VideoCompletion, AFileCompletedAfterTheEditorIsGoneChangesNothing) {
    Editor e(640, 480);
    e.ui().savedScene = true;
    e.openResolutions();
    e.press("QuarterResolution", 1);
    // Stops as soon as the UI has let go of the recorder, without waiting for the file, so that
    // the completion can still be outstanding when the scene changes.
    ASSERT_TRUE(e.runner().stepUntil([&] { return !e.ui().mediaRecorder; }, 700));
    // From here on `ui()` and `built` must not be used, as they refer to the editor just left. The
    // remaining checks go through the runner and the dialogs.
    e.runner().load("Choose Character");
    e.runner().step();
    ASSERT_TRUE(Mp4Recorder::waitForAll(e.runner().engine(), 60));
    e.runner().step(5);
    EXPECT_EQ(e.dialog(), nullptr);
}

// ---- the library ----

// A data directory with a rendered file waiting to be named and its temporary thumbnail.
struct Named : ::testing::Test {
    Editor e{1280, 720};
    // The contents are plain text and not a real video or picture. That is enough for naming,
    // which moves the files, and it also gives the listing a thumbnail that cannot be decoded.
    void pending() {
        files::writeAtomic(e.data("recording_2026_12_24_10_00_00_000.mp4"), "video");
        files::writeAtomic(e.data("thumbnail_temp.png"), "png");
        e.ui().videoPath = e.data("recording_2026_12_24_10_00_00_000.mp4");
    }
    // Calls addVideo directly instead of pressing the confirm button, so the naming panel does not
    // have to be open.
    void name(const std::string& typed) {
        e.built.ui.videoNameInput->setText(typed);
        e.ui().addVideo();
        e.runner().step(2);
    }
};

TEST_F(Named, RefusedNamesMoveNothingAndANameInUseSaysSo) {
    pending();
    // Separators would lead out of the data directory, and "thumbnail_temp" would put its picture
    // at thumbnail_temp.png, the very path of the temporary one. Each refusal clears the field and
    // leaves the rendered file waiting, so the next name can be tried at once.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "thumbnail_temp", ".hidden"}) {
        SCOPED_TRACE(bad);
        name(bad);
        EXPECT_EQ(e.built.ui.videoNameInput->text(), "");
        EXPECT_TRUE(files::exists(e.ui().videoPath));
        EXPECT_EQ(e.dialog(), nullptr);
    }
    // The older file has contents of its own, so the check below can tell that it was not written
    // over.
    files::writeAtomic(e.data("clip1.mov"), "older");
    name("clip1");
    ASSERT_NE(e.dialog(), nullptr);
    EXPECT_EQ(e.dialog()->title(), "A video with this name already exists");
    EXPECT_EQ(*files::readAll(e.data("clip1.mov")), "older");
    EXPECT_TRUE(files::exists(e.ui().videoPath));
    EXPECT_EQ(e.built.ui.videoNameInput->text(), "");
}

TEST_F(Named, AFailedMoveKeepsTheRenderedFileAndAMissingThumbnailKeepsTheVideo) {
    pending();
    const std::string rendered = e.ui().videoPath;
    // Nothing was ever written at this path, so the move has no source and fails.
    e.ui().videoPath = e.data("recording_2026_12_24_11_00_00_000.mp4");  // gone meanwhile
    playTransition(e.ui().videoNamingPanel);                             // opened as the completion opens it
    e.runner().step(30);
    name("clip1");
    ASSERT_NE(e.dialog(), nullptr);
    EXPECT_EQ(e.dialog()->title(), "Video not saved");
    e.runner().step(30);
    EXPECT_TRUE(e.closed(e.built.ui.videoNamingPanel)) << "no name can store a file that is gone";
    EXPECT_TRUE(e.open(e.built.ui.videoPanel));
    EXPECT_FALSE(files::exists(e.data("clip1.mov")));
    e.answer("Ok");
    // Points back at the file that does exist. The second attempt under the same name shows that
    // the failed one left nothing behind that would count as a name in use.
    e.ui().videoPath = rendered;
    files::remove(e.data("thumbnail_temp.png"));
    name("clip1");
    EXPECT_EQ(e.dialog(), nullptr);
    EXPECT_TRUE(files::exists(e.data("clip1.mov")));
    EXPECT_FALSE(files::exists(e.data("clip1.png")));
    EXPECT_EQ(e.ui().info_video.size(), 1u);
}

TEST_F(Named, AMovInsideANameKeepsItsThumbnailBesideItForListingAndDeletion) {
    pending();
    name("my.mov clip");
    EXPECT_TRUE(files::exists(e.data("my.mov clip.mov")));
    // The thumbnail's path comes from the video's by replacing ".mov" throughout the file name, so
    // "my.mov clip.mov" becomes "my.png clip.png". Listing and deletion have to derive it the same
    // way to find it.
    EXPECT_TRUE(files::exists(e.data("my.png clip.png")));
    // Directories keep their names: the ".mov" in "/home/a.mov" stays, and just the file name
    // changes.
    EXPECT_EQ(UIHandler::thumbnailPathFor("/home/a.mov/x.mov"), "/home/a.mov/x.png");
    ASSERT_EQ(e.ui().info_video.size(), 1u);
    EXPECT_EQ(e.built.ui.videoRowNames[0]->text, "my.mov clip");
    EXPECT_FALSE(e.built.ui.videoThumbnails[0]->object().activeSelf()) << "a thumbnail that does not decode";
    // Asks first; the files go when "Yes" is pressed, and the video takes its thumbnail with it.
    e.ui().deleteVideo(0);
    e.answer("Yes");
    EXPECT_FALSE(files::exists(e.data("my.mov clip.mov")));
    EXPECT_FALSE(files::exists(e.data("my.png clip.png")));
    EXPECT_TRUE(e.ui().info_video.empty());
    EXPECT_FALSE(e.built.ui.videoRows[0]->activeSelf());
}

TEST(VideoLibrary, TenVideosFillTheListAndAnEleventhIsRefused) {
    std::string dir = files::join(::testing::TempDir(), "vantrel-ten-videos");
    files::makeDirectories(dir);
    // Written before the editor exists, because the list is filled while the scene starts.
    for (int i = 0; i < 10; ++i) files::writeAtomic(files::join(dir, "v" + std::to_string(i) + ".mov"), "x");
    {
        // The editor lives in a block of its own, so it is gone before the files under it are
        // removed.
        Editor e(1280, 720, dir);
        EXPECT_EQ(e.ui().info_video.size(), 10u);
        // Ten rows of 70 units each.
        EXPECT_EQ(e.built.ui.videoContent->getComponent<RectTransform>()->sizeDelta().y, 700);
        e.press("Video");
        e.press("CreateVideo", 2);
        ASSERT_NE(e.dialog(), nullptr);
        EXPECT_EQ(e.dialog()->title(), "Maximum number of videos reached");
        e.answer("Ok", 30);
        EXPECT_TRUE(e.closed(e.built.ui.resolutionPanel));
        // Index 9 is the last row; answering "No" must leave all ten files listed.
        e.ui().deleteVideo(9);
        e.answer("No");
        EXPECT_EQ(e.ui().info_video.size(), 10u);
    }
    for (int i = 0; i < 10; ++i) files::remove(files::join(dir, "v" + std::to_string(i) + ".mov"));
}

TEST(VideoLibrary, StartUpRemovesOnlyTheRecorderFilesAndTheStaleThumbnail) {
    std::string dir = files::join(::testing::TempDir(), "vantrel-stale-videos");
    files::makeDirectories(dir);
    // The flag says whether the file survives the start. Recorder names are a run of number
    // groups, with a further number allowed after an underscore. A word in their place, or a
    // trailing underscore with no number, marks a file as someone else's, and it stays.
    const std::vector<std::pair<std::string, bool>> kept = {
        {"recording_2026_12_24_10_00_00_000.mp4", false},
        {"recording_2026_12_24_10_00_00_000_2.mp4", false},
        {"thumbnail_temp.png", false},
        {"recording_holiday.mp4", true},
        {"recording_2026_12_24_10_00_00_000_.mp4", true},
        {"clip.mov", true}};
    for (auto& [name, stays] : kept) files::writeAtomic(files::join(dir, name), "x");
    {
        Editor e(1280, 720, dir);
        for (auto& [name, stays] : kept) EXPECT_EQ(files::exists(files::join(dir, name)), stays) << name;
    }
    // Also run for the names the editor has already removed, so the directory is left empty
    // whatever the checks found.
    for (auto& [name, stays] : kept) files::remove(files::join(dir, name));
}

}  // namespace
