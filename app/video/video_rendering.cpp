// Video rendering: the resolution panel, the unsaved-work check, the rewarded ad, the set-up of
// the render targets, cameras and recorder, one captured frame per app frame, the finish and the
// recorder's completion.
//
// Rendering is not real time: each app frame moves the timeline on by one frame, so the file
// gets 601 frames stamped 1/60 s apart however long each frame took. The cameras draw into three
// targets in turn. On a software rasterizer, a draw that samples an image drawn in the same
// frame, and a read-back, wait until the rasterizer has finished it; the main thread would then
// take turns with the rasterizer instead of preparing the next frame while the last is drawn.
// So in each step the logo goes over the frame drawn in the step before (from a copy of the logo
// layer, which the UI draws anew every frame), and the frame that got its logo a step before
// that is read back and encoded.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/animation/animation_controller.h"
#include "app/ui/ui_handler.h"
#include "framework/audio/audio_clip.h"
#include "framework/audio/audio_source.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/core/platform.h"
#include "framework/gui/activity_indicator.h"
#include "framework/gui/canvas.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/graphic.h"
#include "framework/gui/rect_transform.h"
#include "framework/media/ad_service.h"
#include "framework/media/mp4_recorder.h"
#include "framework/render/camera.h"
#include "framework/render/material.h"
#include "framework/render/texture.h"
#include "framework/scene/engine.h"

namespace vantrel {
namespace {

constexpr std::int64_t kFrameNs = 16666666;
// The last pose, 600, is drawn in step 600, gets its logo in step 601 and is read back in 603.
constexpr int kFinishFrame = UIHandler::kVideoFrames + 2;
constexpr int kVideoBitRate = 15000000;
constexpr int kKeyFrameInterval = 3;
constexpr const char* kPlacement = "rewardedVideo";

fw::Camera* cameraOf(fw::Object* o) {
    return o ? o->getComponent<fw::Camera>() : nullptr;
}

// The first camera in the hierarchy below `o` (its controller camera).
fw::Object* firstChild(fw::Object* o) {
    return o && o->transform().childCount() > 0 ? &o->transform().child(0)->object() : nullptr;
}

void setTarget(fw::Object* o, std::shared_ptr<fw::RenderTarget> target) {
    if (fw::Camera* c = cameraOf(o)) c->targetTexture = std::move(target);
}

bool isScale(const fw::Object* o, float s) {
    return o && o->transform().localScale() == fw::vec3(s);
}

// "#%": the share as a whole percentage; a share that rounds to nothing shows no digits.
std::string percent(float share) {
    long p = std::lround(static_cast<double>(share) * 100.0);
    return (p == 0 ? std::string() : std::to_string(p)) + "%";
}

void allowAllRotations(fw::Platform& p) {
    p.autorotateToPortrait = p.autorotateToPortraitUpsideDown = true;
    p.autorotateToLandscapeLeft = p.autorotateToLandscapeRight = true;
}

}  // namespace

void UIHandler::installVideo() {
    renderingStep = [this] { renderVideoFrame(); };
    createVideoWithResolution = [this](const std::string& res) {
        playSound(3);
        auto* logo = vantrelImage ? &vantrelImage->rectTransform() : nullptr;
        if (logo) defaultPosition = logo->anchoredPosition();
        const fw::Platform& p = engine().platform();
        const float W = static_cast<float>(p.screenWidth()), H = static_cast<float>(p.screenHeight());
        float f = 0;
        if (res == "Quarter")
            f = 0.25f;
        else if (res == "Half")
            f = 0.5f;
        else if (res == "3/4")
            f = 0.75f;
        else if (res == "Full")
            f = 1.0f;
        if (f > 0) {
            renderWidth = W * f;
            renderHeight = H * f;
            if (logo) {
                logo->transform().setLocalScale({f, f, 1});
                logo->setAnchoredPosition(defaultPosition * f);
            }
        }
        playTransition(resolutionPanel);
        if (blackForRendering) blackForRendering->setActive(true);
        ShowRewardedVideo();
    };
    bindMethod("lateCloseVideo", [this] { lateCloseVideo(); });
    bindMethod("lateOpenVideo", [this] { lateOpenVideo(); });
}

// ---- resolution panel ----

void UIHandler::SaveAsVideoButton() {
    if (info_video.size() >= static_cast<size_t>(kMaxVideos)) {
        popup =
            fw::dialogs().create("Maximum number of videos reached",
                                 "You can create a maximum of 10 videos. Consider saving some to your photo "
                                 "gallery and then try again after you deleted them from 'My Videos'.");
        popup->addButton("Ok", [] {});
        popup->show();
        return;
    }
    // Only from the open video panel to the closed resolution panel; a press while either is
    // moving does nothing.
    if (!isScale(showVideoPanel, 1) || !isScale(resolutionPanel, 0)) return;
    fw::Platform& p = engine().platform();
    using O = fw::ScreenOrientation;
    const O now = p.orientation();
    if (now == O::Portrait || now == O::PortraitUpsideDown || now == O::LandscapeLeft ||
        now == O::LandscapeRight) {
        p.autorotateToPortrait = now == O::Portrait;
        p.autorotateToPortraitUpsideDown = now == O::PortraitUpsideDown;
        p.autorotateToLandscapeLeft = now == O::LandscapeLeft;
        p.autorotateToLandscapeRight = now == O::LandscapeRight;
    }
    playSound(3);
    const int W = p.screenWidth(), H = p.screenHeight();
    auto label = [](fw::Text* t, const char* word, double f, int w, int h) {
        if (!t) return;
        t->text = std::string(word) + " (" + std::to_string(static_cast<int>(w * f)) + "x" +
                  std::to_string(static_cast<int>(h * f)) + ")";
    };
    label(quaterResolutionText, "Quarter", 0.25, W, H);
    label(halfResolutionText, "Half", 0.5, W, H);
    label(threeQuartersResolutionText, "3/4", 0.75, W, H);
    label(fullResolutionText, "Full", 1.0, W, H);
    playTransition(resolutionPanel);
    playTransition(showVideoPanel);
    if (videoButton) videoButton->setInteractable(false);
}

void UIHandler::closeResolutionPanel() {
    if (!isScale(resolutionPanel, 1)) return;
    allowAllRotations(engine().platform());
    playSound(2);
    playTransition(resolutionPanel);
    playTransition(showVideoPanel);
    if (videoButton) videoButton->setInteractable(true);
}

void UIHandler::checkForSaveBeforeVideo(const std::string& res) {
    if (!isScale(resolutionPanel, 1)) return;
    if (savedScene) {
        createVideoWithResolution(res);
        return;
    }
    resChoice = res;
    askforsavevideo = true;
}

// ---- the ad ----

void UIHandler::ShowRewardedVideo() {
    fw::AdService& service = fw::AdService::of(engine());
    if (!service.isSupported() || !service.isReady(kPlacement)) {
        SaveAsVideo();
        return;
    }
    std::weak_ptr<int> alive = videoAlive_;
    service.show(kPlacement, [this, alive](fw::AdResult r) {
        if (!alive.expired()) HandleShowResult(static_cast<int>(r));
    });
}

void UIHandler::HandleShowResult(int result) {
    if (static_cast<fw::AdResult>(result) != fw::AdResult::Skipped) {
        SaveAsVideo();
        return;
    }
    // Back to the resolution panel, as before the choice: the user may try again or back out.
    auto recover = [this] {
        if (blackForRendering) blackForRendering->setActive(false);
        if (vantrelImage) {
            vantrelImage->transform().setLocalScale(fw::vec3(1));
            vantrelImage->rectTransform().setAnchoredPosition(defaultPosition);
        }
        // Mid-way (still closing from the choice) it turns back.
        if (!isScale(resolutionPanel, 1)) playTransition(resolutionPanel);
    };
    popup =
        fw::dialogs().create("Skipped", "Video was skipped. To create video, don't skip the ad. Try again.");
    popup->addButton("Ok", recover);
    popup->setDismissListener(recover);
    popup->show();
}

// ---- set-up ----

void UIHandler::SaveAsVideo() {
    const int w = static_cast<int>(renderWidth), h = static_cast<int>(renderHeight);
    auto* anim = animationController ? animationController->getComponent<AnimationController>() : nullptr;
    if (renderingPanel) renderingPanel->setActive(true);
    if (renderingSlider) renderingSlider->setValueWithoutNotify(0);
    if (renderingProgress) renderingProgress->text = percent(0);

    videoFrameTexture = std::make_shared<fw::RenderTarget>(w, h, 24, 4);
    videoFrameTexture->name = "videoFrameTexture";
    previousVideoFrame = std::make_shared<fw::RenderTarget>(w, h, 24, 4);
    previousVideoFrame->name = "videoFrameTexture";
    readyVideoFrame = std::make_shared<fw::RenderTarget>(w, h, 24, 4);
    readyVideoFrame->name = "videoFrameTexture";
    previousVideoPose = readyVideoPose = 0;
    videoLogo.reset();
    VantrelLogoTexture = std::make_shared<fw::RenderTarget>(w, h, 24, 1);
    VantrelLogoTexture->name = "VantrelLogoTexture";
    VantrelLogoTexture->filterMode = fw::FilterMode::Bilinear;
    if (!renderingVantrelMaterial) renderingVantrelMaterial = std::make_shared<fw::Material>(fw::vec4(1));

    fw::Object *camera = nullptr, *controller = nullptr;
    if (orbitActive()) {
        camera = mainCamera;
        controller = controllerCam_1;
    } else if (freeMoveActive()) {
        if (recordCamButton && recordCamButton->isOn() && recordCam) {
            recordCam->setActive(true);
            if (freeMoveScript) freeMoveScript->setActive(false);
            camera = recordCam;
            controller = firstChild(recordCam);
            // The scene keeps the recording view's cameras switched off until something looks
            // through them.
            for (fw::Object* o : {camera, controller}) {
                if (!o) continue;
                o->setActive(true);
                if (fw::Camera* c = cameraOf(o)) c->setEnabled(true);
            }
        } else {
            camera = freeMoveCam;
            controller = controllerCam_2;
        }
    }
    renderingCamera_ = cameraOf(camera);
    if (camera) {
        setTarget(camera, videoFrameTexture);
        setTarget(controller, VantrelLogoTexture);
        if (renderingCanvas) {
            renderingCanvas->worldCamera = cameraOf(controller);
            renderingCanvas->object().setActive(true);
        }
    }

    renderingAudio.reset();
    // The voice track is the audio source beside the animation controller.
    if (fw::AudioSource* voice =
            animationController ? animationController->getComponent<fw::AudioSource>() : nullptr;
        voice && voice->clip())
        renderingAudio = voice->clip();
    const int rate = renderingAudio ? renderingAudio->frequency() : 0;
    const int channels = renderingAudio ? renderingAudio->channels() : 0;
    std::weak_ptr<int> alive = videoAlive_;
    mediaRecorder = fw::Mp4Recorder::create(
        engine(), w, h, 60, rate, channels,
        [this, alive](const std::string& path, const std::string& error) {
            // The editor may be gone (another screen loaded) by the time the file is complete.
            if (!alive.expired()) OnVideo(path, error);
        },
        kVideoBitRate, kKeyFrameInterval);
    frameForRendering = 0;
    currentTimestamp = 0;
    thumbnailSaved = false;
    lastRendering = {};
    if (!mediaRecorder) {
        fw::logf(fw::LogLevel::Error, "video: no recorder for %dx%d", w, h);
        finishVideo();
        // The recorder has logged why: settings no encoder takes, or a file it cannot create.
        OnVideo("", "the video file could not be started");
        return;
    }
    if (anim) anim->jumpToZero();
    // After the UI has drawn the logo layer for the frame, before the frame is handed over.
    composeHook_ = engine().addHook(
        fw::Phase::Render,
        [this, alive] {
            if (!alive.expired()) composeVideoFrame();
        },
        150);
}

// ---- one frame ----

void UIHandler::composeVideoFrame() {
    if (!mediaRecorder || !VantrelLogoTexture) return;
    // The layer is transparent but for the logo: laying the whole of it over the frame, and
    // emptying all of it again, would cost two full-frame passes for a small corner.
    const fw::PixelRect drawn = VantrelLogoTexture->drawnArea();
    if (drawn.width <= 0 || drawn.height <= 0) return;
    const int w = VantrelLogoTexture->width(), h = VantrelLogoTexture->height();
    // Nothing on the layer moves during a rendering: the UI's first drawing of it serves every
    // frame, and the copy is not drawn into while frames sample it.
    if (!videoLogo) {
        videoLogo = std::make_shared<fw::Texture2D>(w, h);
        videoLogo->filterMode = VantrelLogoTexture->filterMode;
        videoLogo->readPixels(*VantrelLogoTexture, {0, 0, w, h}, 0, 0);
        videoLogo->apply();
    }
    // Over the frame drawn in the step before; there is none yet in the first step.
    if (previousVideoFrame && previousVideoFrame->drawnArea().width > 0) {
        fw::RenderTarget& frame = *previousVideoFrame;
        const bool sameSize = w == frame.width() && h == frame.height();
        const fw::PixelRect whole{0, 0, frame.width(), frame.height()};
        fw::blit(*videoLogo, frame, *renderingVantrelMaterial, sameSize ? drawn : whole);
    }
    // Emptied for the next frame's logo; freeing and making 16 MB anew each frame would only
    // cost page faults.
    VantrelLogoTexture->clear(drawn);
}

bool UIHandler::captureVideoFrame(fw::RenderTarget& target, float pose, std::int64_t stampNs) {
    fw::VideoFrame* image = mediaRecorder->acquireFrame();
    if (!image) return false;  // the recorder failed (its completion reports why)
    const fw::PixelRect whole{0, 0, target.width(), target.height()};
    if (image->width == whole.width && image->height == whole.height && image->stride == whole.width * 4) {
        target.readPixels(whole, image->pixels);
    } else {
        std::vector<std::uint8_t> rgba;
        target.readPixels(whole, rgba);
        const int rows = std::min(image->height, whole.height);
        const size_t bytes = static_cast<size_t>(std::min(image->width, whole.width)) * 4;
        for (int y = 0; y < rows; ++y)
            std::memcpy(image->row(y), &rgba[static_cast<size_t>(y) * whole.width * 4], bytes);
    }
    image->bottomUp = true;
    if (pose > 300 && !thumbnailSaved) saveThumbnail(target);
    if (mediaRecorder->commitFrame(*image, stampNs)) {
        if (lastRendering.frames++ == 0) lastRendering.firstStamp = stampNs;
        lastRendering.lastStamp = stampNs;
    }
    return true;
}

void UIHandler::renderVideoFrame() {
    if (!mediaRecorder) return;
    const int k = frameForRendering;
    if (k == 0) {
        frameForRendering = 1;  // the cameras draw the first pose into the targets this frame
        return;
    }
    if (!videoFrameTexture || !previousVideoFrame || !readyVideoFrame) {
        finishVideo();
        return;
    }
    // Step k: videoFrameTexture holds pose k - 1, maybe still being drawn; previousVideoFrame
    // holds pose k - 2 with its logo; readyVideoFrame holds pose k - 3 with its logo, complete,
    // which is the video's frame k - 2.
    if (k >= 3 &&
        !captureVideoFrame(*readyVideoFrame, readyVideoPose, static_cast<std::int64_t>(k - 2) * kFrameNs)) {
        finishVideo();
        return;
    }
    if (k >= kFinishFrame) {
        finishVideo();
        return;
    }

    auto* anim = animationController ? animationController->getComponent<AnimationController>() : nullptr;
    fw::Slider* slider = anim ? anim->slider : timeSlider;
    const float frame = slider ? slider->value() : static_cast<float>(k);
    // The next pose goes into the target just read; the frame drawn last gets its logo.
    std::shared_ptr<fw::RenderTarget> read = std::move(readyVideoFrame);
    readyVideoFrame = std::move(previousVideoFrame);
    readyVideoPose = previousVideoPose;
    previousVideoFrame = std::move(videoFrameTexture);
    previousVideoPose = frame;
    videoFrameTexture = std::move(read);
    if (renderingCamera_ && renderingCamera_->targetTexture == previousVideoFrame)
        renderingCamera_->targetTexture = videoFrameTexture;
    // Every pose is drawn: the last step before the finish only reads back.
    if (k > kVideoFrames) {
        frameForRendering = k + 1;
        return;
    }

    if (renderingAudio) {
        const int channels = renderingAudio->channels(), rate = renderingAudio->frequency();
        const size_t n = static_cast<size_t>(channels) * static_cast<size_t>(rate * 10 / 600);
        const size_t end = static_cast<size_t>(rate) * static_cast<size_t>(channels) * 10;
        tempSamples.assign(n, 0.0f);
        // A take shorter than ten seconds (put there by hand) ends in silence.
        const size_t first = static_cast<size_t>(k - 1) * n;
        for (size_t m = 0; m < n; ++m) {
            const size_t at = first + m;
            if (at < end && at < audioSamples.size()) tempSamples[m] = audioSamples[at];
        }
    }
    currentTimestamp += kFrameNs;
    frameForRendering = k + 1;
    if (renderingAudio && k + 1 <= 600 && mediaRecorder->commitSamples(tempSamples, currentTimestamp)) {
        ++lastRendering.chunks;
        lastRendering.chunkValues = tempSamples.size();
    }
    if (anim) anim->jumpToKeyframeForRendering(1);
    const float now = slider ? slider->value() : frame;
    if (renderingSlider) renderingSlider->setValue(now);
    if (renderingProgress) renderingProgress->text = percent(now / 600.0f);
    if (renderingProgressed) renderingProgressed(k);
}

// ---- finish and completion ----

void UIHandler::finishVideo() {
    if (composeHook_) engine().removeHook(composeHook_);
    composeHook_ = 0;
    renderingCamera_ = nullptr;
    if (mediaRecorder) mediaRecorder->finish();
    mediaRecorder.reset();
    fw::ActivityIndicator& indicator = fw::activityIndicator();
    indicator.setStyle(fw::ActivityIndicatorStyle::Large);
    indicator.start();
    frameForRendering = 0;
    currentTimestamp = 0;
    thumbnailSaved = false;
    if (orbitActive()) {
        setTarget(mainCamera, nullptr);
        setTarget(controllerCam_1, nullptr);
    } else if (freeMoveActive()) {
        setTarget(freeMoveCam, nullptr);
        setTarget(controllerCam_2, nullptr);
    } else if (recordCam) {
        // The recording camera was used: back to the free-move view.
        recordCam->setActive(false);
        if (freeMoveScript) freeMoveScript->setActive(true);
        setTarget(recordCam, nullptr);
        setTarget(firstChild(recordCam), nullptr);
    }
    if (renderingCanvas) {
        renderingCanvas->object().setActive(false);
        renderingCanvas->worldCamera = nullptr;
    }
    if (blackForRendering) blackForRendering->setActive(false);
    if (renderingPanel) renderingPanel->setActive(false);
    if (videoFrameTexture) videoFrameTexture->release();
    if (VantrelLogoTexture) VantrelLogoTexture->release();
    for (auto* t : {&previousVideoFrame, &readyVideoFrame}) {
        if (*t) (*t)->release();
        t->reset();
    }
    videoFrameTexture.reset();
    VantrelLogoTexture.reset();
    videoLogo.reset();
    if (vantrelImage) {
        vantrelImage->transform().setLocalScale(fw::vec3(1));
        vantrelImage->rectTransform().setAnchoredPosition(defaultPosition);
    }
    allowAllRotations(engine().platform());
}

void UIHandler::OnVideo(const std::string& path, const std::string& error) {
    fw::activityIndicator().stop();
    if (path.empty() || !error.empty()) {
        // Nothing to name: say so and go back to the video panel, as closing My Videos does.
        fw::logf(fw::LogLevel::Error, "video: the recording failed: %s", error.c_str());
        // The temporary thumbnail was taken from this rendering: nothing will name it.
        const std::string thumbnail = fw::files::join(persPath, "thumbnail_temp.png");
        if (!persPath.empty() && fw::files::exists(thumbnail)) fw::files::remove(thumbnail);
        popup = fw::dialogs().create("Video failed", "The video could not be written.");
        popup->addButton("Ok", [] {});
        popup->show();
        if (videoButton) videoButton->setInteractable(true);
        if (isScale(showVideoPanel, 0)) playTransition(showVideoPanel);
        if (videoFinished) videoFinished("", error.empty() ? "no file" : error);
        return;
    }
    videoPath = path;
    videoPathLock = fw::files::FileLock(path);
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (size_t dot = name.find_last_of('.'); dot != std::string::npos) name.erase(dot);
    videoNameOnly = name;
    playSound(1);
    playTransition(videoNamingPanel);
    if (videoName) videoName->activateInputField();
    if (videoFinished) videoFinished(path, "");
}

}  // namespace vantrel
