#pragma once
// Mp4Recorder: writes an H.264 + AAC MP4 file from frames and float audio chunks.
//
//   auto rec = fw::Mp4Recorder::create(engine, 1080, 1920, 60, 44100, 1, onDone, 15000000, 3);
//   fw::VideoFrame* f = rec->acquireFrame();    // CPU RGBA image of the video size
//   ... fill f->pixels (set f->bottomUp for GL read-back order) ...
//   rec->commitSamples(chunk, stampNs);          // interleaved floats, optional
//   rec->commitFrame(*f, stampNs);
//   rec->finish();                               // the file completes in the background
//   rec.reset();                                 // allowed at once after finish()
//   ... onDone(path, "") runs on the main thread in a later frame's EndFrame
//
// Contract:
//   - Output: the persistent data directory, "recording_yyyy_MM_dd_HH_mm_ss_fff.mp4" in local
//     time at creation (a suffix "_1", "_2"... if that name exists), unless Settings::path is
//     given. The file is written under a temporary name and renamed into place when complete,
//     so a failed or abandoned recording never leaves a partial file.
//   - Time stamps are nanoseconds. The first committed stamp (frame or chunk) is time 0 of the
//     file. A frame goes to stream position round((stamp - first) * frameRate / 1e9) in a time
//     base of 1/frameRate: frames stamped 16666666 ns apart from 16666666 ns on are frames 0, 1,
//     2... of a 60 fps video. A frame that does not move past the previous one is dropped (false).
//   - Audio chunks are laid end to end at the input rate, so the audio holds exactly the
//     samples given; a chunk stamped more than 50 ms past the end of the audio so far starts at
//     its stamp, with silence in between. Rates the AAC encoder does not take (anything but
//     7350..96000 in its list) are resampled to the nearest supported rate above (or 96000).
//     audioRate = audioChannels = 0 makes a file without an audio stream.
//   - keyFrameInterval counts seconds (a key frame every keyFrameInterval * frameRate frames;
//     0 makes every frame a key frame).
//   - H.264 4:2:0 needs even sizes: an odd width or height drops the last column or row.
//   - Frames are RGBA, 8 bits per channel, rows top-down unless VideoFrame::bottomUp is set
//     (OpenGL read-back order; acquireFrame() resets it). Images are recycled: an acquired
//     image holds whatever an earlier frame left, so fill all of it. Conversion to YUV and
//     encoding run on two threads of their own: a frame is converted while the one before is
//     encoded, and its image is free again once it is converted.
//   - Memory is bounded: there are Settings::queueFrames frame images and two converted
//     pictures; acquireFrame() waits for an image to be free, and commitSamples() waits when a
//     second of audio is queued.
//   - Failures (bad settings, encoder errors, a full disk) are reported: create() returns null
//     for settings no encoder takes; later errors make further commits return false and the
//     completion callback is called with an empty path and the error text. It is always called
//     exactly once after finish(), never hangs. Destroying a recorder without finish() abandons
//     the file (no callback).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace fw {

class Engine;

// An RGBA8 image that the recorder owns and lends out.
struct VideoFrame {
    int width = 0;
    int height = 0;
    int stride = 0;         // bytes per row
    bool bottomUp = false;  // row 0 is the bottom row (OpenGL read-back)
    std::vector<std::uint8_t> pixels;
    std::uint8_t* row(int y) { return pixels.data() + std::size_t(y) * std::size_t(stride); }
};

class Mp4Recorder {
  public:
    // path is empty on failure; error is empty on success.
    using Completion = std::function<void(const std::string& path, const std::string& error)>;

    struct Settings {
        int width = 0;
        int height = 0;
        int frameRate = 60;
        int audioRate = 0;
        int audioChannels = 0;
        int videoBitRate = 15000000;
        int keyFrameInterval = 3;  // seconds
        std::string path;          // empty: a new name in the persistent data directory
        int queueFrames = 3;
        std::string preset = "veryfast";  // x264 speed preset
        int threads = 0;                  // encoder threads, 0 = automatic
    };

    static std::unique_ptr<Mp4Recorder> create(Engine& engine, int width, int height, int frameRate,
                                               int audioRate, int audioChannels, Completion completion,
                                               int videoBitRate, int keyFrameInterval);
    static std::unique_ptr<Mp4Recorder> create(Engine& engine, const Settings& settings,
                                               Completion completion);
    ~Mp4Recorder();
    Mp4Recorder(const Mp4Recorder&) = delete;
    Mp4Recorder& operator=(const Mp4Recorder&) = delete;

    // The file the recording becomes (it exists once the completion reports success).
    const std::string& path() const;
    int width() const;
    int height() const;

    // A free frame image of the video size (the same one until it is committed); null after
    // finish() or a failure.
    VideoFrame* acquireFrame();
    bool commitFrame(VideoFrame& frame, std::int64_t timestampNs);
    bool commitSamples(std::span<const float> interleaved, std::int64_t timestampNs);
    // Ends the recording; the file is completed in the background. Further calls do nothing.
    void finish();

    bool failed() const;
    std::string error() const;

    // Blocks until every recording of this engine that was finished or abandoned has completed
    // its file; their callbacks then run in the next frame's EndFrame. False on timeout.
    static bool waitForAll(Engine& engine, double timeoutSeconds);

    struct Job;

  private:
    explicit Mp4Recorder(std::shared_ptr<Job> job);
    std::shared_ptr<Job> job_;
};

}  // namespace fw
