#pragma once
// MovieDecoder: decodes a movie file's video into RGBA frames on demand, and its audio track
// into an AudioClip (FFmpeg: libavformat, libavcodec, libswscale, libswresample).
//
// Time is in seconds from the first video frame (a stream's start offset is removed). The
// current frame is the last one whose time is at or before the time asked for; advanceTo()
// decodes forward only, seek() jumps (back or forward) through the nearest earlier key frame.
// Files come from anywhere: open() checks what it gets (a video stream, a decoder, a sane size)
// and fails with an error text; decoding errors end the stream, never crash.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/audio/audio_clip.h"

namespace fw {

class MovieDecoder {
  public:
    static std::unique_ptr<MovieDecoder> open(const std::string& path, std::string* error = nullptr);
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    double duration() const { return duration_; }
    bool hasAudio() const { return audioStream_ >= 0; }

    // Makes the current frame the one showing at `seconds`; false when there is none yet (the
    // first frame is later) or nothing could be decoded.
    bool advanceTo(double seconds);
    bool seek(double seconds);
    // No frame after the current one.
    bool ended() const { return ended_ && !haveNext_; }

    // The current frame: top-down RGBA rows of width() * 4 bytes; empty before the first one.
    const std::vector<std::uint8_t>& rgba();
    double frameTime() const { return frameTime_; }
    // Changes whenever the current frame does (for texture uploads).
    std::uint64_t frameSerial() const { return serial_; }

    // The whole audio track as float samples (at most 2 channels, at most `maxSeconds`); null
    // without an audio track or when it cannot be decoded.
    AudioClipPtr decodeAudio(double maxSeconds = 600.0, std::string* error = nullptr);

  private:
    MovieDecoder() = default;
    bool decodeNext();  // fills next_, false at the end
    double timeOf(std::int64_t pts) const;

    std::string path_;
    struct Ff;
    std::unique_ptr<Ff> ff_;
    int videoStream_ = -1, audioStream_ = -1;
    int width_ = 0, height_ = 0;
    double duration_ = 0.0;
    bool haveCurrent_ = false, haveNext_ = false, ended_ = false, converted_ = false;
    double frameTime_ = 0.0, nextTime_ = 0.0;
    std::uint64_t serial_ = 0;
    std::vector<std::uint8_t> rgba_;
};

}  // namespace fw
