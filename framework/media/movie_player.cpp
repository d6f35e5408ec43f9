/*
 * Shows one movie at a time over the whole window, driven by three engine hooks. beginFrame()
 * moves time_ on and makes the decoder follow, pointerEvents() turns keys and presses into pause,
 * seek and close, and draw() uploads the current frame when its serial has changed and paints it
 * with the controls. Picture and sound both take their position from time_, so a jump or a resume
 * starts the voice again from there. A movie counts as showing while decoder_ exists; finish()
 * takes it down and then reports.
 */
#include "framework/media/movie_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/audio/audio_mixer.h"
#include "framework/core/log.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/gui.h"
#include "framework/render/batch2d.h"
#include "framework/render/font.h"
#include "framework/render/texture.h"
#include "framework/scene/engine.h"

namespace fw {

namespace {

// Seconds are cut, not rounded, and minutes are not split into hours: 75.9 gives 1:15 and 3725
// gives 62:05. Negative times show as 0:00.
std::string clockText(double seconds) {
    int s = int(std::max(0.0, seconds));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
    return buf;
}

}  // namespace

MoviePlayer::MoviePlayer(Engine& engine) : engine_(engine) {
    beginHook_ = engine.addHook(
        Phase::BeginFrame, [this] { beginFrame(); }, 55);
    pointerHook_ = engine.addHook(
        Phase::PointerEvents, [this] { pointerEvents(); }, -150);
    renderHook_ = engine.addHook(
        Phase::Render, [this] { draw(); }, 130);
    // While a movie shows, it is modal: the editor under it hears no presses.
    modalSource_ = gui::system().addModalSource([this] { return isShowing() || swallowPress_; });
}

MoviePlayer::~MoviePlayer() {
    // The GUI and the mixer are looked up again as services: either may be gone by now, and mixer_
    // is used only if the engine still has that same mixer.
    if (auto* g = engine_.service<GuiSystem>()) g->removeModalSource(modalSource_);
    engine_.removeHook(beginHook_);
    engine_.removeHook(pointerHook_);
    engine_.removeHook(renderHook_);
    if (mixer_ && engine_.service<AudioMixer>() == mixer_) mixer_->stopVoice(voice_);
    releaseTexture();
}

MoviePlayer& MoviePlayer::of(Engine& engine) {
    if (auto* p = engine.service<MoviePlayer>()) return *p;
    return engine.provide(std::make_unique<MoviePlayer>(engine));
}

double MoviePlayer::duration() const {
    return decoder_ ? decoder_->duration() : 0.0;
}

bool MoviePlayer::play(const std::string& path, vec4 background, MovieControls controls, Completion done) {
    if (decoder_) finish("");
    std::string error;
    // Opened into a local, so the player does not count as showing until the file is known to
    // open.
    auto decoder = MovieDecoder::open(path, &error);
    if (!decoder) {
        logf(LogLevel::Warning, "movie: %s: %s", path.c_str(), error.c_str());
        auto d = dialogs().create("Cannot play the video", error);
        d->addButton("Ok", [] {});
        d->show();
        if (done) done(error);
        return false;
    }
    decoder_ = std::move(decoder);
    done_ = std::move(done);
    background_ = background;
    controls_ = controls;
    time_ = 0.0;
    paused_ = false;
    scrubbing_ = false;
    sound_.reset();
    if (decoder_->hasAudio()) {
        std::string why;
        sound_ = decoder_->decodeAudio(600.0, &why);
        if (!sound_) logf(LogLevel::Warning, "movie: %s: no sound (%s)", path.c_str(), why.c_str());
    }
    decoder_->advanceTo(0.0);
    mixer_ = &AudioMixer::of(engine_);
    startSound();
    return true;
}

// Starts the sound anew at time_, and does nothing more than stop it while paused or scrubbing, so
// callers need not check those states. The start is a sample position: 2.5 s at 48000 Hz is sample
// 120000. Past the end of the clip voice_ stays 0.
void MoviePlayer::startSound() {
    stopSound();
    if (!sound_ || !mixer_ || paused_ || scrubbing_) return;
    double frame = time_ * sound_->frequency();
    if (frame < sound_->samples()) voice_ = mixer_->startVoice(sound_, frame, 1.0f, false);
}

void MoviePlayer::stopSound() {
    if (mixer_ && voice_) mixer_->stopVoice(voice_);
    voice_ = 0;
}

void MoviePlayer::setPaused(bool paused) {
    if (!decoder_ || paused == paused_) return;
    paused_ = paused;
    if (paused_)
        stopSound();
    else
        startSound();
}

void MoviePlayer::seek(double seconds) {
    if (!decoder_) return;
    double d = duration();
    time_ = std::clamp(seconds, 0.0, d > 0 ? d : seconds);
    decoder_->seek(time_);
    startSound();
}

void MoviePlayer::close() {
    if (decoder_) finish("");
}

// Takes the movie down before telling the caller. The completion is moved out and done_ cleared
// first, so a completion that calls play() finds the player closed, and the completion it passes
// in is not overwritten afterwards.
void MoviePlayer::finish(const std::string& error) {
    stopSound();
    decoder_.reset();
    sound_.reset();
    scrubbing_ = false;
    releaseTexture();
    Completion done = std::move(done_);
    done_ = {};
    if (done) done(error);
}

void MoviePlayer::releaseTexture() {
    texture_.reset();
    // Each decoder counts its serials from 0 again; an old number kept here could make a frame of
    // the next movie look as if it were uploaded already.
    uploadedSerial_ = 0;
}

void MoviePlayer::beginFrame() {
    if (!decoder_) return;
    if (!paused_ && !scrubbing_) time_ += engine_.clock().unscaledDeltaTime;
    double d = duration();
    // With a known duration the clock decides. Otherwise the movie ends when the decoder has no
    // further frame and time_ is more than 0.1 s past the last one.
    bool atEnd = d > 0 ? time_ >= d : (decoder_->ended() && time_ > decoder_->frameTime() + 0.1);
    // Dragging to the far right must not close the movie during the drag; it closes in the first
    // frame after the release. A pause does not hold it back.
    if (atEnd && !scrubbing_) {
        finish("");
        return;
    }
    decoder_->advanceTo(time_);
}

// The smaller ratio makes the whole movie fit, centred: 1440x1080 on a 1920x1080 screen keeps its
// size, with 240 px free on each side. The controls scale with the bar, which is 8% of the height
// held between 44 and 96 px: at 1080 it is 86.4 px, s is about 1.54 and the button 60.5 px.
// Without a movie the shape is 16:9.
MoviePlayer::Layout MoviePlayer::layout(vec2 screen) const {
    Layout L;
    float w = decoder_ ? float(decoder_->width()) : 16.0f, h = decoder_ ? float(decoder_->height()) : 9.0f;
    float fit = std::min(screen.x / w, screen.y / h);
    L.video = {(screen.x - w * fit) * 0.5f, (screen.y - h * fit) * 0.5f, w * fit, h * fit};
    float barH = std::clamp(screen.y * 0.08f, 44.0f, 96.0f);
    float s = barH / 56.0f, pad = 12.0f * s;
    L.bar = {0, 0, screen.x, barH};
    float button = barH * 0.7f;
    L.playPause = {pad, (barH - button) * 0.5f, button, button};
    float timeWidth = 120.0f * s;
    float trackX = L.playPause.x + button + pad * 1.5f;
    // The track gets what the button, the clock column and the paddings leave, but at least 1 px,
    // because scrubTo() divides by this width.
    L.seekTrack = {trackX, barH * 0.5f - 3.0f * s, std::max(1.0f, screen.x - trackX - timeWidth - pad),
                   6.0f * s};
    L.done = {pad, screen.y - pad - 40.0f * s, 96.0f * s, 40.0f * s};
    return L;
}

void MoviePlayer::pointerEvents() {
    Input& in = engine_.input();
    // The press that closed the movie belongs to the movie up to its release (the frame that
    // releases it included): the control under the Done button must not get it as a click.
    if (swallowPress_) {
        if (swallowEnds_) {
            swallowPress_ = swallowEnds_ = false;
        } else {
            const bool pressed = in.touchMode()
                                     ? in.touchCount() > 0 && in.touch(0).phase != TouchPhase::Ended &&
                                           in.touch(0).phase != TouchPhase::Canceled
                                     : in.mouseButton(kLeftButton) && !in.mouseButtonUp(kLeftButton);
            if (!pressed) swallowEnds_ = true;
        }
    }
    if (!decoder_) return;
    if (in.keyDown(Key::Escape)) {
        finish("");
        return;
    }
    if (controls_ != MovieControls::Full) return;
    if (in.keyDown(Key::Space)) setPaused(!paused_);

    bool down = false, held = false, up = false;
    vec2 pos(0);
    if (in.touchMode()) {
        if (in.touchCount() > 0) {
            const Touch& t = in.touch(0);
            pos = t.position;
            down = t.phase == TouchPhase::Began;
            up = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
            held = !down && !up;
        }
    } else {
        pos = in.mousePosition();
        down = in.mouseButtonDown(kLeftButton);
        held = in.mouseButton(kLeftButton);
        up = in.mouseButtonUp(kLeftButton);
    }
    vec2 screen(engine_.platform().screenWidth(), engine_.platform().screenHeight());
    Layout L = layout(screen);
    // The track is thin, so the full height of the bar takes the press, plus 8 px at either end;
    // scrubTo() clamps those margins to the start or the end.
    Rect seekHit = {L.seekTrack.x - 8, L.bar.y, L.seekTrack.width + 16, L.bar.height};
    auto scrubTo = [&] {
        double f = std::clamp((pos.x - L.seekTrack.x) / L.seekTrack.width, 0.0f, 1.0f);
        double t = f * duration();
        // A pointer held still asks for the same time in every frame; this keeps it from seeking
        // the decoder each time.
        if (std::abs(t - time_) > 1e-3) seek(t);
    };
    if (down) {
        if (L.done.contains(pos)) {
            // Set before finish() empties decoder_, so the modal source stays true without a gap,
            // also for code that the completion runs.
            swallowPress_ = true;
            finish("");
            return;
        }
        if (L.playPause.contains(pos))
            setPaused(!paused_);
        else if (seekHit.contains(pos)) {
            // Must be set before scrubTo(): seek() calls startSound(), which keeps silent during
            // the drag because of this flag.
            scrubbing_ = true;
            stopSound();
            scrubTo();
        }
    } else if (held && scrubbing_) {
        scrubTo();
    }
    if (up && scrubbing_) {
        scrubbing_ = false;
        startSound();
    }
}

void MoviePlayer::draw() {
    if (!decoder_ || engine_.mode() == RunMode::Headless) return;
    engine_.requestRedraw();  // a movie on screen changes all the time: the next frame is drawn too
    Batch2D* b = gui::system().batch();
    if (!b) return;
    const int w = decoder_->width(), h = decoder_->height();
    if (decoder_->frameSerial() != uploadedSerial_) {
        const auto& pixels = decoder_->rgba();
        if (!pixels.empty()) {
            if (!texture_ || texture_->width() != w || texture_->height() != h) {
                texture_ = std::make_unique<Texture2D>(w, h, TextureFormat::RGBA8);
                texture_->filterMode = FilterMode::Bilinear;
            }
            // Decoded rows run top-down, texture rows bottom-up.
            auto& dst = texture_->data();
            const std::size_t row = std::size_t(w) * 4;
            // Texture row 0 takes the last decoded row: with h = 1080, y = 0 reads row 1079 and y
            // = 1079 reads row 0.
            for (int y = 0; y < h; ++y)
                std::copy_n(pixels.data() + std::size_t(h - 1 - y) * row, row,
                            dst.data() + std::size_t(y) * row);
            texture_->apply();
            uploadedSerial_ = decoder_->frameSerial();
        }
    }

    vec2 screen(engine_.platform().screenWidth(), engine_.platform().screenHeight());
    Layout L = layout(screen);
    b->begin(screen);
    b->rect(vec2(0), screen, background_);
    if (unsigned gl = texture_ ? texture_->glTexture() : 0) {
        const Rect& v = L.video;
        vec3 corners[4] = {{v.x, v.y, 0},
                           {v.x, v.y + v.height, 0},
                           {v.x + v.width, v.y + v.height, 0},
                           {v.x + v.width, v.y, 0}};
        b->quad(corners, vec4(1), gl);
    }
    if (controls_ == MovieControls::Full) {
        const vec4 white(1), dim(1, 1, 1, 0.35f);
        b->rect(L.bar.min(), L.bar.size(), vec4(0, 0, 0, 0.55f));
        const Rect& p = L.playPause;
        if (paused_) {
            // A play triangle from thin slices, widest in the middle.
            const int slices = 16;
            for (int i = 0; i < slices; ++i) {
                float y = p.y + p.height * float(i) / slices;
                // mid rises from 0.0625 in the first slice to 0.9375 in the two middle ones and
                // falls again, so on a 60 px button the slices are 2.6 to 39.4 px long. The extra
                // half pixel of height makes neighbours overlap.
                float mid = 1.0f - std::abs((float(i) + 0.5f) / slices * 2.0f - 1.0f);
                b->rect(vec2(p.x + p.width * 0.2f, y), vec2(p.width * 0.7f * mid, p.height / slices + 0.5f),
                        white);
            }
        } else {
            b->rect(vec2(p.x + p.width * 0.2f, p.y + p.height * 0.1f), vec2(p.width * 0.2f, p.height * 0.8f),
                    white);
            b->rect(vec2(p.x + p.width * 0.6f, p.y + p.height * 0.1f), vec2(p.width * 0.2f, p.height * 0.8f),
                    white);
        }
        const Rect& t = L.seekTrack;
        float f = duration() > 0 ? float(std::clamp(time_ / duration(), 0.0, 1.0)) : 0.0f;
        b->rect(t.min(), t.size(), dim, t.height * 0.5f);
        b->rect(t.min(), vec2(t.width * f, t.height), white, t.height * 0.5f);
        float knob = t.height * 3.0f;
        b->rect(vec2(t.x + t.width * f - knob * 0.5f, t.y + t.height * 0.5f - knob * 0.5f), vec2(knob), white,
                knob * 0.5f);
        const Rect& d = L.done;
        b->rect(d.min(), d.size(), vec4(0, 0, 0, 0.55f), d.height * 0.25f);
        if (Font* font = gui::system().font(true)) {
            float px = d.height * 0.45f;
            std::string label = "Done";
            b->text(*font, label,
                    vec2(d.x + (d.width - font->measure(label, px)) * 0.5f, d.y + d.height * 0.33f), px,
                    white);
            std::string clock = clockText(time_) + " / " + clockText(duration());
            float tpx = L.bar.height * 0.3f;
            // playPause.x equals the padding, so the clock begins exactly where layout() reserved
            // its column.
            b->text(*font, clock, vec2(t.x + t.width + L.playPause.x, L.bar.height * 0.5f - tpx * 0.35f), tpx,
                    white);
        }
    }
    b->end();
}

}  // namespace fw
