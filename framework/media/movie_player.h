#pragma once
// MoviePlayer: plays a movie file full screen inside the app window, with its sound.
//
//   fw::MoviePlayer::of(engine).play(path, background, fw::MovieControls::Full,
//                                    [](const std::string& error) { ... });
//
// The movie is drawn over everything (Render phase, after the UI, dialogs and indicator),
// fitted to the screen on the background colour. With Full controls there is a bottom bar with
// play/pause, a seek bar (press or drag on it) and the playing time, and a "Done" button at the
// top; Space pauses and Escape closes too. With None the movie plays to its end (Escape still
// closes it on desktops).
//
// Timing follows the engine's frame clock (unscaled), like AudioSource: each frame the position
// moves on by the frame's duration unless paused, and the frame shown is the one at that
// position, so headless tests step through a movie deterministically. The sound track is
// decoded into a clip and played through the output mixer from the same position.
//
// The completion runs once per play(): with "" when the movie ended or was closed, with the
// error text when the file cannot be played; then a dialog tells the user, and the player does
// not open. Without a graphics device nothing is drawn; the rest works the same.
#include <functional>
#include <memory>
#include <string>

#include "framework/core/math.h"
#include "framework/gui/rect_transform.h"
#include "framework/media/movie_decoder.h"

namespace fw {

class Engine;
class AudioMixer;
class Texture2D;

enum class MovieControls { Full, None };

class MoviePlayer {
  public:
    using Completion = std::function<void(const std::string& error)>;

    explicit MoviePlayer(Engine& engine);
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    static MoviePlayer& of(Engine& engine);

    // Opens and starts the movie; false (after the completion and the error dialog) when the
    // file cannot be played. A movie already showing is closed first.
    bool play(const std::string& path, vec4 background, MovieControls controls, Completion done = {});
    bool isShowing() const { return decoder_ != nullptr; }
    bool paused() const { return paused_; }
    void setPaused(bool paused);
    void seek(double seconds);
    void close();

    double time() const { return time_; }
    double duration() const;
    vec4 background() const { return background_; }
    MovieControls controls() const { return controls_; }
    MovieDecoder* decoder() { return decoder_.get(); }

    // Where things are on a screen of this size, in pixels (origin bottom left).
    struct Layout {
        Rect video;
        Rect bar, playPause, seekTrack, done;
    };
    Layout layout(vec2 screen) const;

  private:
    void beginFrame();
    void pointerEvents();
    void draw();
    void finish(const std::string& error);
    void startSound();
    void stopSound();
    void releaseTexture();

    Engine& engine_;
    int modalSource_ = 0;
    int beginHook_ = 0, pointerHook_ = 0, renderHook_ = 0;
    std::unique_ptr<MovieDecoder> decoder_;
    AudioClipPtr sound_;
    std::uint64_t voice_ = 0;
    AudioMixer* mixer_ = nullptr;
    Completion done_;
    vec4 background_{0, 0, 0, 1};
    MovieControls controls_ = MovieControls::Full;
    double time_ = 0.0;
    bool paused_ = false;
    bool scrubbing_ = false;
    bool endedAfterSeek_ = false;
    bool swallowPress_ = false;  // the press on Done is held until it is released
    bool swallowEnds_ = false;   // ... and let go in the next frame
    std::unique_ptr<Texture2D> texture_;
    std::uint64_t uploadedSerial_ = 0;
};

}  // namespace fw
