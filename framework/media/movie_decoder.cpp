/*
 * Decodes a video file frame by frame with FFmpeg and can read its sound track in one go. open()
 * leaves the first frame waiting in `next`; advanceTo() moves waiting frames into `current` as
 * their time comes, and rgba() converts the current one only when asked. decodeNext() is the one
 * place that feeds the video decoder, and seek() resets it and starts that cycle again.
 * decodeAudio() opens the file a second time and shares only the path and stream number with the
 * rest.
 */
#include "framework/media/movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/core/log.h"
#include "framework/media/ffmpeg_log.h"

namespace fw {

// Owns the FFmpeg objects. The free calls accept null, so open() can return at any step and what
// was made so far is released.
struct MovieDecoder::Ff {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* current = nullptr;
    AVFrame* next = nullptr;
    AVPacket* packet = nullptr;
    // The converter stores whole vectors at a time and may run past the end of a row whose
    // width is not a multiple of them: it writes here, rows padded and one spare row after.
    std::vector<std::uint8_t> converted;
    // The stream's first timestamp, taken off so that movie time starts at 0.
    std::int64_t startPts = 0;
    bool flushed = false;  // the decoder was sent the end of stream

    ~Ff() {
        av_frame_free(&current);
        av_frame_free(&next);
        av_packet_free(&packet);
        sws_freeContext(sws);
        avcodec_free_context(&video);
        avformat_close_input(&format);
    }
};

namespace {

std::string avError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

void setError(std::string* out, const std::string& text) {
    if (out) *out = text;
}

}  // namespace

MovieDecoder::~MovieDecoder() = default;

std::unique_ptr<MovieDecoder> MovieDecoder::open(const std::string& path, std::string* error) {
    std::unique_ptr<MovieDecoder> d(new MovieDecoder());
    d->path_ = path;
    d->ff_ = std::make_unique<Ff>();
    Ff& f = *d->ff_;
    media::routeFfmpegLog();
    int err = avformat_open_input(&f.format, path.c_str(), nullptr, nullptr);
    if (err < 0) {
        setError(error, "cannot open the video: " + avError(err));
        return nullptr;
    }
    err = avformat_find_stream_info(f.format, nullptr);
    if (err < 0) {
        setError(error, "not a playable video: " + avError(err));
        return nullptr;
    }
    const AVCodec* codec = nullptr;
    d->videoStream_ = av_find_best_stream(f.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (d->videoStream_ < 0 || !codec) {
        setError(error, "the file has no playable video stream");
        return nullptr;
    }
    d->audioStream_ = av_find_best_stream(f.format, AVMEDIA_TYPE_AUDIO, -1, d->videoStream_, nullptr, 0);
    if (d->audioStream_ < 0) d->audioStream_ = -1;
    AVStream* vs = f.format->streams[d->videoStream_];
    f.video = avcodec_alloc_context3(codec);
    if (!f.video || avcodec_parameters_to_context(f.video, vs->codecpar) < 0) {
        setError(error, "cannot set up the video decoder");
        return nullptr;
    }
    f.video->thread_count = 0;
    err = avcodec_open2(f.video, codec, nullptr);
    if (err < 0) {
        setError(error, "cannot open the video decoder: " + avError(err));
        return nullptr;
    }
    d->width_ = f.video->width;
    d->height_ = f.video->height;
    if (d->width_ < 1 || d->height_ < 1 || d->width_ > 8192 || d->height_ > 8192) {
        setError(error, "unsupported video size");
        return nullptr;
    }
    f.startPts = vs->start_time != AV_NOPTS_VALUE ? vs->start_time : 0;
    // A stream's duration counts ticks of its time base, the container's counts AV_TIME_BASE
    // units; 0 or less is taken as unknown.
    if (vs->duration != AV_NOPTS_VALUE && vs->duration > 0)
        d->duration_ = double(vs->duration) * av_q2d(vs->time_base);
    else if (f.format->duration != AV_NOPTS_VALUE && f.format->duration > 0)
        d->duration_ = double(f.format->duration) / AV_TIME_BASE;
    f.current = av_frame_alloc();
    f.next = av_frame_alloc();
    f.packet = av_packet_alloc();
    if (!f.current || !f.next || !f.packet) {
        setError(error, "out of memory");
        return nullptr;
    }
    // A file whose first frame cannot be decoded is not playable.
    if (!d->decodeNext()) {
        setError(error, "the video stream holds no decodable frame");
        return nullptr;
    }
    // No frame is current yet: rgba() is empty until advanceTo() reaches the waiting frame.
    return d;
}

// Example: start 1000, pts 1500 and a time base of 1/1000 give 0.5 seconds.
double MovieDecoder::timeOf(std::int64_t pts) const {
    AVStream* vs = ff_->format->streams[videoStream_];
    return double(pts - ff_->startPts) * av_q2d(vs->time_base);
}

// Asks the decoder for a frame first and feeds it a packet only when it wants more, since one
// packet need not give one frame. Overwrites `next`, so its frame must have been taken or given up
// before.
bool MovieDecoder::decodeNext() {
    Ff& f = *ff_;
    haveNext_ = false;
    while (true) {
        int err = avcodec_receive_frame(f.video, f.next);
        if (err == 0) {
            std::int64_t pts = f.next->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) pts = f.next->pts;
            // A frame without a timestamp gets the time of the current one, so it is due at once.
            nextTime_ = pts == AV_NOPTS_VALUE ? (haveCurrent_ ? frameTime_ : 0.0) : timeOf(pts);
            haveNext_ = true;
            return true;
        }
        if (err == AVERROR_EOF || (err < 0 && err != AVERROR(EAGAIN))) {
            ended_ = true;
            return false;
        }
        // Nothing is left to feed the decoder, so going on would loop for ever.
        if (f.flushed) {
            ended_ = true;
            return false;
        }
        err = av_read_frame(f.format, f.packet);
        if (err < 0) {
            // Any read failure counts as the end of the file; the frames still inside the decoder
            // come out through the loop.
            avcodec_send_packet(f.video, nullptr);  // drain what the decoder holds
            f.flushed = true;
            continue;
        }
        if (f.packet->stream_index == videoStream_) {
            int sent = avcodec_send_packet(f.video, f.packet);
            if (sent < 0 && sent != AVERROR(EAGAIN))
                logf(LogLevel::Warning, "movie: bad packet in %s", path_.c_str());
        }
        av_packet_unref(f.packet);
    }
}

// Steps over frames that are already past: from the start, with frames at 0, 0.04, 0.08 and 0.12,
// a call for 0.1 ends on 0.08, and serial_ goes up by one, not three. Also true when nothing moved
// but a frame is current.
bool MovieDecoder::advanceTo(double seconds) {
    Ff& f = *ff_;
    bool moved = false;
    // The small margin lets a frame due exactly now pass despite rounding.
    while (haveNext_ && nextTime_ <= seconds + 1e-6) {
        std::swap(f.current, f.next);
        av_frame_unref(f.next);
        frameTime_ = nextTime_;
        haveCurrent_ = true;
        moved = true;
        decodeNext();
    }
    if (moved) {
        converted_ = false;
        ++serial_;
    }
    return haveCurrent_;
}

// Jumps to a key frame at or before the target, as decoding has to start from one, then decodes
// forward to the frame due. False when no frame can be decoded or the first one found is later
// than the target; that one then stays waiting.
bool MovieDecoder::seek(double seconds) {
    Ff& f = *ff_;
    seconds = std::max(0.0, seconds);
    AVStream* vs = f.format->streams[videoStream_];
    std::int64_t ts = f.startPts + std::int64_t(std::floor(seconds / av_q2d(vs->time_base)));
    if (av_seek_frame(f.format, videoStream_, ts, AVSEEK_FLAG_BACKWARD) < 0) {
        // Some files cannot seek: start over from the beginning instead.
        if (av_seek_frame(f.format, videoStream_, f.startPts, AVSEEK_FLAG_BACKWARD) < 0) return false;
    }
    // Drops frames from the old position and makes a drained decoder take packets again.
    avcodec_flush_buffers(f.video);
    f.flushed = false;
    ended_ = false;
    haveCurrent_ = false;
    haveNext_ = false;
    av_frame_unref(f.current);
    av_frame_unref(f.next);
    if (!decodeNext()) return false;
    return advanceTo(seconds);
}

// Converts at most once per frame shown. With no current frame, as after a failed seek, it returns
// the last picture made.
const std::vector<std::uint8_t>& MovieDecoder::rgba() {
    Ff& f = *ff_;
    if (!haveCurrent_ || converted_) return rgba_;
    AVFrame* fr = f.current;
    // Rebuilt only when a frame's size or format changes; the output keeps the size found in
    // open(), so callers see one size throughout.
    f.sws = sws_getCachedContext(f.sws, fr->width, fr->height, AVPixelFormat(fr->format), width_, height_,
                                 AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // Rounded up to 64 bytes plus 64 spare: width 100 gives a row of 400 and a padded one of 448 +
    // 64 = 512.
    const std::size_t row = std::size_t(width_) * 4, padded = (row + 63) / 64 * 64 + 64;
    rgba_.resize(row * std::size_t(height_));
    if (f.sws) {
        f.converted.resize(padded * std::size_t(height_ + 1));
        std::uint8_t* dst[1] = {f.converted.data()};
        int stride[1] = {static_cast<int>(padded)};
        sws_scale(f.sws, fr->data, fr->linesize, 0, fr->height, dst, stride);
        for (int y = 0; y < height_; ++y)
            std::copy_n(f.converted.data() + padded * std::size_t(y), row,
                        rgba_.data() + row * std::size_t(y));
    }
    converted_ = true;
    return rgba_;
}

AudioClipPtr MovieDecoder::decodeAudio(double maxSeconds, std::string* error) {
    if (audioStream_ < 0) {
        setError(error, "no audio track");
        return nullptr;
    }
    // A separate reader, so the video position is not disturbed.
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path_.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        setError(error, "cannot open the audio track");
        return nullptr;
    }
    AVStream* as = format->streams[audioStream_];
    const AVCodec* codec = avcodec_find_decoder(as->codecpar->codec_id);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<float> samples;
    int rate = 0, channels = 0;
    std::string why;
    if (!ctx || avcodec_parameters_to_context(ctx, as->codecpar) < 0 ||
        avcodec_open2(ctx, codec, nullptr) < 0) {
        why = "no decoder for the audio track";
    } else {
        rate = ctx->sample_rate;
        channels = std::clamp(ctx->ch_layout.nb_channels, 1, 2);
        AVChannelLayout out;
        av_channel_layout_default(&out, channels);
        if (rate < 1 || rate > 384000 ||
            swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, rate, &ctx->ch_layout, ctx->sample_fmt, rate,
                                0, nullptr) < 0 ||
            swr_init(swr) < 0) {
            why = "unsupported audio format";
        }
        av_channel_layout_uninit(&out);
    }
    // Counted in floats over all channels: 10 seconds at 48000 Hz stereo is 960000. After a
    // failure it is 0 and rate is not used.
    const std::size_t limit = why.empty() ? std::size_t(maxSeconds * rate) * std::size_t(channels) : 0;
    bool draining = false;
    while (why.empty() && samples.size() < limit) {
        int err = avcodec_receive_frame(ctx, frame);
        if (err == 0) {
            std::size_t at = samples.size();
            // An upper bound per channel; the buffer grows to it and is cut back to what was
            // written.
            int outCount = swr_get_out_samples(swr, frame->nb_samples);
            samples.resize(at + std::size_t(std::max(outCount, 0)) * std::size_t(channels));
            std::uint8_t* dst[1] = {reinterpret_cast<std::uint8_t*>(samples.data() + at)};
            int got = swr_convert(swr, dst, outCount, const_cast<const std::uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
            samples.resize(at + std::size_t(std::max(got, 0)) * std::size_t(channels));
            av_frame_unref(frame);
            continue;
        }
        // When draining, no more input can come, so any answer other than a frame ends the loop.
        if (err == AVERROR_EOF || draining) break;
        if (err != AVERROR(EAGAIN)) break;
        if (av_read_frame(format, packet) < 0) {
            avcodec_send_packet(ctx, nullptr);
            draining = true;
            continue;
        }
        if (packet->stream_index == audioStream_) avcodec_send_packet(ctx, packet);
        av_packet_unref(packet);
    }
    // Success and failure both pass here, so each object is released once; those never made are
    // null.
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    if (!why.empty()) {
        setError(error, why);
        return nullptr;
    }
    // The last frame may overshoot the limit; the cut also keeps whole sample groups, one value
    // per channel.
    samples.resize(std::min(samples.size(), limit) / std::size_t(channels) * std::size_t(channels));
    auto clip = AudioClip::create("movie audio", int(samples.size() / std::size_t(channels)), channels, rate);
    if (!clip) {
        setError(error, "audio track too long");
        return nullptr;
    }
    clip->setData(samples);
    return clip;
}

}  // namespace fw
