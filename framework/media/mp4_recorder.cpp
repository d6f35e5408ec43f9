/*
 * Records images and sound into an MP4 file through two background threads. The main thread fills
 * an image from a fixed pool and queues it, the converter thread turns it into a YUV picture, and
 * the worker thread encodes, writes a temporary file and moves it to its final name; audio and the
 * end mark travel through the same two queues, so order is kept. The threads share a Job, whose
 * queues, free lists and failure state are guarded by one mutex and one condition variable.
 * Callers repeat acquireFrame() and commitFrame(), then call finish(); the completion arrives
 * later, from the EndFrame hook on the main thread.
 */
#include "framework/media/mp4_recorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/core/paths.h"
#include "framework/media/ffmpeg_log.h"
#include "framework/media/yuv420.h"
#include "framework/scene/engine.h"

namespace fw {

namespace {

std::string avError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Builds a name from the local time down to the millisecond, in the app's persistent data folder.
// If that name is taken, _1, _2 and so on is added until a free one is found.
std::string newRecordingPath() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    int ms = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d_%02d_%02d_%02d_%02d_%02d_%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
    std::string dir = paths::persistentDataPath();
    std::string base = std::string("recording_") + stamp;
    std::string path = files::join(dir, base + ".mp4");
    // Two recordings in one millisecond must not replace each other.
    for (int n = 1; files::exists(path); ++n)
        path = files::join(dir, base + "_" + std::to_string(n) + ".mp4");
    return path;
}

// The data reaches the disk before the rename makes the file visible.
void syncFile(const std::string& path) {
    // A read-only descriptor is enough, since fsync works on the file and not on what this
    // descriptor wrote. A file that cannot be opened is left unsynced without an error.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Picks the encoder rate: the same rate if it is listed, else the nearest higher one, which loses
// no sound content, else the highest there is. With 48000, 44100 and 32000 on offer, 40000 becomes
// 44100 and 96000 becomes 48000. The list ends with 0; no list at all is taken as no limit.
int aacRate(const AVCodec* codec, int rate) {
    const int* list = codec->supported_samplerates;
    if (!list) return rate;
    int best = 0, highest = 0;
    for (const int* r = list; *r; ++r) {
        if (*r == rate) return rate;
        highest = std::max(highest, *r);
        if (*r > rate && (best == 0 || *r < best)) best = *r;
    }
    return best ? best : highest;
}

int conversionThreads() {
    unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency() may return 0 when the count is unknown, which the clamp turns into
    // one thread. 6 cores give 3 threads, 16 give 4.
    return int(std::clamp(cores / 2, 1u, 4u));
}

}  // namespace

// All the state of one recording. The Mp4Recorder and the RecorderJobs share ownership, so the
// file can still be completed after the recorder object is gone. The two threads hold only a raw
// pointer, so both must be joined before the last owner lets go.
struct Mp4Recorder::Job {
    Settings settings;
    Completion completion;
    std::string path, tempPath;
    int encWidth = 0, encHeight = 0;

    // FFmpeg state, used by the worker once it runs; the converter fills the pictures.
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    std::unique_ptr<media::Yuv420Converter> converter;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    // Converted pictures: the converter fills one while the worker sends the other.
    static constexpr int kPictures = 2;
    AVFrame* pictures[kPictures] = {};
    AVFrame* audioFrame = nullptr;
    AVPacket* packet = nullptr;
    bool headerWritten = false;
    std::int64_t audioInputFrames = 0;  // input-rate frames laid so far
    std::int64_t audioPts = 0;          // encoder-rate samples sent

    // One record type for all three kinds lets a single queue keep frames, sound and the end mark
    // in the order they were committed.
    struct Item {
        enum Kind { Frame, Audio, End } kind;
        int buffer = -1;           // Frame: the image, then the converted picture (-1: none)
        std::int64_t pts = 0;      // Frame: stream position
        std::int64_t stampNs = 0;  // Audio: relative to the first stamp
        std::vector<float> samples;
    };

    std::mutex mutex;
    // Serves every wait on this job: new items, free images, free pictures, room for audio and the
    // end. Waiters for different things share it, hence notify_all(); notify_one() could wake the
    // wrong one.
    std::condition_variable changed;
    std::deque<Item> queue;      // main thread -> converter
    std::deque<Item> converted;  // converter -> worker, in the same order
    std::vector<int> freePictures;
    // Sized once in open() and never again, so the pointers that acquireFrame() hands out stay
    // valid.
    std::vector<VideoFrame> frames;
    std::vector<int> freeFrames;
    int queuedAudio = 0;  // input frames waiting
    bool failed = false;
    std::string error;
    bool workerDone = false;

    // Main thread only.
    int acquired = -1;
    bool finished = false;   // finish() called
    bool abandoned = false;  // destroyed without finish()
    bool haveOrigin = false;
    std::int64_t origin = 0;
    // Starts below 0 so that the first frame, at position 0, passes the check for rising
    // positions.
    std::int64_t lastPts = -1;
    std::thread worker;
    std::thread conversion;

    ~Job() { release(); }

    // Frees whatever exists and leaves the pointers null, so it works on a half-opened job and may
    // run twice: the worker calls it at the end and the destructor again. The file is closed
    // first, because avformat_free_context() does not do that.
    void release() {
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        converter.reset();
        swr_free(&swr);
        if (fifo) av_audio_fifo_free(fifo);
        fifo = nullptr;
        for (AVFrame*& f : pictures) av_frame_free(&f);
        av_frame_free(&audioFrame);
        av_packet_free(&packet);
    }

    // Keeps the first error, as later ones are often only its consequences. It takes the mutex, so
    // it must not be called with the mutex held.
    void fail(const std::string& why) {
        std::lock_guard lock(mutex);
        if (!failed) {
            failed = true;
            error = why;
        }
    }
    bool hasFailed() {
        std::lock_guard lock(mutex);
        return failed;
    }

    std::string open();
    void run();
    void convertLoop();
    bool convertFrame(int buffer, int picture);
    bool send(AVCodecContext* ctx, AVStream* stream, AVFrame* frame);
    void encodeVideo(int picture, std::int64_t pts);
    void encodeAudio(const float* samples, int frameCount);
    bool drainFifo(bool all);
    void finalize();
};

// Sets up everything before the threads exist, so it needs no lock. Returns an empty string on
// success, else the error text; what was made up to then stays in the job for release(). The order
// matters: an encoder is opened before its stream copies its parameters, and both streams exist
// before the header is written.
std::string Mp4Recorder::Job::open() {
    const Settings& s = settings;
    if (s.width < 2 || s.height < 2 || s.width > 16384 || s.height > 16384) return "bad video size";
    if (s.frameRate < 1 || s.frameRate > 1000) return "bad frame rate";
    if (s.videoBitRate <= 0) return "bad video bit rate";
    if (s.keyFrameInterval < 0) return "bad key-frame interval";
    // One nonzero value already asks for sound, and then both must be valid: 48000 Hz with 0
    // channels is an error, not a silent movie.
    bool withAudio = s.audioRate != 0 || s.audioChannels != 0;
    if (withAudio && (s.audioRate < 1 || s.audioRate > 384000 || s.audioChannels < 1 || s.audioChannels > 8))
        return "bad audio rate or channel count";
    // 4:2:0 video stores colour at half size both ways, so the encoded size must be even: 1281x721
    // becomes 1280x720. The images handed to callers keep the full size.
    encWidth = s.width & ~1;
    encHeight = s.height & ~1;

    media::routeFfmpegLog();
    int err = avformat_alloc_output_context2(&format, nullptr, "mp4", tempPath.c_str());
    if (err < 0 || !format) return "cannot create the MP4 container: " + avError(err);

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) return "no H.264 encoder";
    video = avcodec_alloc_context3(h264);
    video->width = encWidth;
    video->height = encHeight;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, the unit in which commitFrame() counts positions.
    video->time_base = {1, s.frameRate};
    video->framerate = {s.frameRate, 1};
    video->bit_rate = s.videoBitRate;
    // The interval is in seconds and the encoder wants frames: 2 s at 30 frames per second is 60.
    // An interval of 0 makes every frame a key frame.
    video->gop_size = s.keyFrameInterval > 0 ? s.keyFrameInterval * s.frameRate : 1;
    video->thread_count = s.threads;
    // These tags tell players how to turn the picture back into RGB: limited range with BT.601
    // coefficients. They have to agree with what the converter produces, or colours shift on
    // playback.
    video->color_range = AVCOL_RANGE_MPEG;
    video->colorspace = AVCOL_SPC_SMPTE170M;
    // MP4 keeps the codec's headers once in the container. The flag has to be set before
    // avcodec_open2(), which creates them.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "preset", s.preset.c_str(), 0);
    err = avcodec_open2(video, h264, &opts);
    av_dict_free(&opts);
    if (err < 0) return "cannot open the H.264 encoder: " + avError(err);
    videoStream = avformat_new_stream(format, nullptr);
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;
    avcodec_parameters_from_context(videoStream->codecpar, video);

    if (withAudio) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac) return "no AAC encoder";
        audio = avcodec_alloc_context3(aac);
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->sample_rate = aacRate(aac, s.audioRate);
        av_channel_layout_default(&audio->ch_layout, s.audioChannels);
        // 64 kbit/s per channel up to 320 kbit/s: stereo gets 128000, six channels are held at
        // 320000.
        audio->bit_rate = std::min(64000 * s.audioChannels, 320000);
        audio->time_base = {1, audio->sample_rate};
        if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        err = avcodec_open2(audio, aac, nullptr);
        if (err < 0) return "cannot open the AAC encoder: " + avError(err);
        audioStream = avformat_new_stream(format, nullptr);
        audioStream->time_base = audio->time_base;
        avcodec_parameters_from_context(audioStream->codecpar, audio);

        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, s.audioChannels);
        // Turns interleaved floats at the caller's rate into planar floats at the encoder's rate;
        // the channels stay the same.
        err = swr_alloc_set_opts2(&swr, &audio->ch_layout, AV_SAMPLE_FMT_FLTP, audio->sample_rate, &inLayout,
                                  AV_SAMPLE_FMT_FLT, s.audioRate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        if (err < 0 || swr_init(swr) < 0) return "cannot set up audio conversion";
        fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, s.audioChannels, 4096);
        audioFrame = av_frame_alloc();
        if (!fifo || !audioFrame) return "out of memory";
    }

    // The colour conversion is split into slices on a few threads: on one thread it takes as
    // long as the encoder's share of a frame and would hold the encoder back.
    converter = std::make_unique<media::Yuv420Converter>(conversionThreads());
    packet = av_packet_alloc();
    if (!packet) return "out of memory";
    for (int i = 0; i < kPictures; ++i) {
        // Stored in the array before the check, so release() frees it whichever of the next steps
        // fails.
        AVFrame* f = pictures[i] = av_frame_alloc();
        if (!f) return "out of memory";
        f->format = AV_PIX_FMT_YUV420P;
        f->width = encWidth;
        f->height = encHeight;
        if (av_frame_get_buffer(f, 0) < 0) return "out of memory";
        freePictures.push_back(i);
    }

    // A bare file name lives in the working directory; taken whole, it became a folder that the
    // finished file could not be moved onto.
    if (const auto slash = path.find_last_of('/');
        slash != std::string::npos && slash > 0 && !files::makeDirectories(path.substr(0, slash)))
        return "cannot create the folder of " + path;
    err = avio_open(&format->pb, tempPath.c_str(), AVIO_FLAG_WRITE);
    if (err < 0) return "cannot create " + tempPath + ": " + avError(err);
    opts = nullptr;
    // Moves the index to the front of the file when the trailer is written, so playback can begin
    // before the whole file has been read.
    av_dict_set(&opts, "movflags", "+faststart", 0);
    err = avformat_write_header(format, &opts);
    av_dict_free(&opts);
    if (err < 0) return "cannot write the MP4 header: " + avError(err);
    headerWritten = true;

    // The pool limits how many images can wait, and so the memory: at 1920x1080 each takes about
    // 8.3 MB. When all are in use, acquireFrame() blocks.
    frames.resize(std::size_t(std::clamp(s.queueFrames, 1, 16)));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        VideoFrame& f = frames[i];
        f.width = s.width;
        f.height = s.height;
        f.stride = s.width * 4;
        f.pixels.assign(std::size_t(f.stride) * std::size_t(s.height), 0);
        freeFrames.push_back(int(i));
    }
    return {};
}

// Gives the encoder one frame, or null to flush it, then writes out every packet that is ready.
// EAGAIN means it wants more input and EOF that it is flushed; both are normal ends of the loop.
// Because the output is always emptied here, the encoder has room for the next frame.
bool Mp4Recorder::Job::send(AVCodecContext* ctx, AVStream* stream, AVFrame* frame) {
    int err = avcodec_send_frame(ctx, frame);
    if (err < 0 && !(frame == nullptr && err == AVERROR_EOF)) {
        fail("encoder error: " + avError(err));
        return false;
    }
    while (true) {
        err = avcodec_receive_packet(ctx, packet);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
        if (err < 0) {
            fail("encoder error: " + avError(err));
            return false;
        }
        // The muxer may have replaced the stream's time base when the header was written. With
        // 1/30 in the encoder and 1/15360 in the stream, position 45 becomes 23040, both 1.5 s.
        av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
        packet->stream_index = stream->index;
        err = av_interleaved_write_frame(format, packet);  // takes the packet's data
        if (err < 0) {
            fail("cannot write the video file: " + avError(err));
            return false;
        }
    }
}

bool Mp4Recorder::Job::convertFrame(int buffer, int picture) {
    VideoFrame& f = frames[std::size_t(buffer)];
    AVFrame* out = pictures[picture];
    // The encoder may still hold a reference to this picture's buffer from an earlier send; in
    // that case the frame gets a buffer of its own instead of changing the one in use.
    if (av_frame_make_writable(out) < 0) {
        fail("out of memory");
        return false;
    }
    // Converted straight into the encoder's frame, which it copies from when the frame is sent.
    const std::ptrdiff_t stride = f.stride;
    media::RgbaImage src{f.pixels.data(), stride, encWidth, encHeight};
    // Bottom-up images are read from the last row with a negative stride. With height 721 and 720
    // encoded, rows 720 down to 1 are used; row 0, the bottom line, falls away, just as the last
    // row does for top-down images.
    if (f.bottomUp)
        src = {f.pixels.data() + std::ptrdiff_t(f.height - 1) * stride, -stride, encWidth, encHeight};
    converter->convert(src, {{out->data[0], out->data[1], out->data[2]},
                             {out->linesize[0], out->linesize[1], out->linesize[2]}});
    return true;
}

void Mp4Recorder::Job::encodeVideo(int picture, std::int64_t pts) {
    pictures[picture]->pts = pts;
    send(video, videoStream, pictures[picture]);
}

// The encoder takes blocks of a fixed size, while the resampler delivers any number of samples, so
// the fifo evens this out. With 2500 samples waiting and blocks of 1024, two blocks go out and 452
// samples stay. Only with `all`, at the end, is the short remainder sent.
bool Mp4Recorder::Job::drainFifo(bool all) {
    const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
    while (av_audio_fifo_size(fifo) >= frameSize || (all && av_audio_fifo_size(fifo) > 0)) {
        int n = std::min(frameSize, av_audio_fifo_size(fifo));
        // A fresh buffer for each block, as the encoder may keep a reference to the one before.
        av_frame_unref(audioFrame);
        audioFrame->nb_samples = n;
        audioFrame->format = AV_SAMPLE_FMT_FLTP;
        audioFrame->sample_rate = audio->sample_rate;
        av_channel_layout_copy(&audioFrame->ch_layout, &audio->ch_layout);
        if (av_frame_get_buffer(audioFrame, 0) < 0) {
            fail("out of memory");
            return false;
        }
        av_audio_fifo_read(fifo, reinterpret_cast<void**>(audioFrame->data), n);
        // Positions count samples, as the encoder's time base is one over the sample rate; at
        // 48000 Hz the second block of 1024 starts at 1024, about 21.3 ms.
        audioFrame->pts = audioPts;
        audioPts += n;
        if (!send(audio, audioStream, audioFrame)) return false;
    }
    return true;
}

// Resamples one batch into the fifo and sends the full blocks. Null samples with a count of 0 draw
// out what the resampler still holds.
void Mp4Recorder::Job::encodeAudio(const float* samples, int frameCount) {
    // An upper limit that includes samples held back from earlier calls; the real number is what
    // swr_convert() returns.
    int outCap = swr_get_out_samples(swr, frameCount);
    if (outCap < 0) return;
    uint8_t** out = nullptr;
    if (av_samples_alloc_array_and_samples(&out, nullptr, settings.audioChannels, std::max(outCap, 1),
                                           AV_SAMPLE_FMT_FLTP, 0) < 0) {
        fail("out of memory");
        return;
    }
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    int got = swr_convert(swr, out, outCap, samples ? in : nullptr, frameCount);
    if (got > 0) av_audio_fifo_write(fifo, reinterpret_cast<void**>(out), got);
    // The planes share one block that begins at out[0], so it is freed before the pointer array
    // that leads to it.
    av_freep(&out[0]);
    av_freep(&out);
    if (got < 0)
        fail("audio conversion error");
    else
        drainFifo(false);
}

// Completes the file on the worker thread: the rest of the sound, then the encoders' delayed
// packets, then the trailer. The trailer must come last, as it holds the index of all that was
// written. After a failure the remaining steps are skipped, but the file is still closed.
void Mp4Recorder::Job::finalize() {
    if (audio && !hasFailed()) {
        encodeAudio(nullptr, 0);  // what the resampler still holds
        if (!hasFailed() && drainFifo(true)) send(audio, audioStream, nullptr);
    }
    if (!hasFailed()) send(video, videoStream, nullptr);
    if (!hasFailed()) {
        int err = av_write_trailer(format);
        if (err < 0) fail("cannot complete the video file: " + avError(err));
    }
    if (format && format->pb) {
        // Buffered writes can fail late, for example on a full disk. Flushing and then reading the
        // error catches this before the file is taken as complete.
        avio_flush(format->pb);
        if (format->pb->error < 0) fail("cannot write the video file: " + avError(format->pb->error));
        avio_closep(&format->pb);
    }
}

// Converts each frame as it comes, while the worker still sends the one before to the encoder;
// everything else passes on in order.
void Mp4Recorder::Job::convertLoop() {
    while (true) {
        Item item;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !queue.empty(); });
            item = std::move(queue.front());
            queue.pop_front();
        }
        if (item.kind == Item::Frame) {
            int picture = -1;
            {
                std::unique_lock lock(mutex);
                // Failure also ends the wait. The frame then travels on with picture -1, so its
                // image is still returned to the pool and the queue order holds.
                changed.wait(lock, [&] { return !freePictures.empty() || failed; });
                if (!failed) {
                    picture = freePictures.back();
                    freePictures.pop_back();
                }
            }
            if (picture >= 0 && !convertFrame(item.buffer, picture)) {
                std::lock_guard lock(mutex);
                freePictures.push_back(picture);
                picture = -1;
            }
            std::lock_guard lock(mutex);
            freeFrames.push_back(item.buffer);  // the image may be filled again at once
            item.buffer = picture;
        }
        const bool end = item.kind == Item::End;
        {
            std::lock_guard lock(mutex);
            converted.push_back(std::move(item));
        }
        changed.notify_all();
        // The End was passed on first, so the worker can receive it and join this thread.
        if (end) return;
    }
}

// The worker's loop. After a failure it goes on taking items without encoding them, so pictures
// and audio room are still given back and no thread waits forever, until the End comes.
void Mp4Recorder::Job::run() {
    while (true) {
        Item item;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !converted.empty(); });
            item = std::move(converted.front());
            converted.pop_front();
        }
        bool skip = hasFailed();
        if (item.kind == Item::Frame) {
            if (item.buffer < 0) continue;  // failed before it was converted
            if (!skip) encodeVideo(item.buffer, item.pts);
            std::lock_guard lock(mutex);
            freePictures.push_back(item.buffer);
        } else if (item.kind == Item::Audio) {
            if (!skip) {
                const int ch = settings.audioChannels;
                int count = int(item.samples.size()) / ch;
                // Converts the stamp to a position in input frames: 1.5 s at 48000 Hz is 72000.
                std::int64_t at =
                    av_rescale_rnd(item.stampNs, settings.audioRate, 1000000000, AV_ROUND_NEAR_INF);
                std::int64_t gap = at - audioInputFrames;
                // A hole of more than a twentieth of a second, 2400 frames at 48000 Hz, is filled
                // with silence so later sound stays in step with the picture. Smaller differences
                // are ignored, as timestamps jitter. Sound that begins 0.5 s after the first video
                // frame gets 24000 silent frames in front.
                if (gap > settings.audioRate / 20) {
                    // The limit bounds the memory of one fill. What remains of a longer hole still
                    // counts in the gap of the next batch.
                    std::vector<float> silence(std::size_t(std::min<std::int64_t>(gap, 1 << 24)) * ch, 0.0f);
                    encodeAudio(silence.data(), int(silence.size() / ch));
                    audioInputFrames += std::int64_t(silence.size() / ch);
                }
                if (count > 0) encodeAudio(item.samples.data(), count);
                audioInputFrames += count;
            }
            std::lock_guard lock(mutex);
            // Given back even when the batch was skipped, otherwise commitSamples() could wait for
            // room that never comes.
            queuedAudio -= int(item.samples.size()) / std::max(1, settings.audioChannels);
        } else {
            bool abandonedNow = item.pts != 0;  // End carries 1 when the recording is abandoned
            conversion.join();                  // it ended after passing the End on
            if (!abandonedNow) finalize();
            // Closes the file if that has not happened yet, so it is synced, renamed or removed
            // only when closed.
            release();
            if (!abandonedNow && !hasFailed()) syncFile(tempPath);
            // The final name appears only for a complete recording; in all other cases the
            // temporary file is removed.
            bool ok = !abandonedNow && !hasFailed() && files::commitTemp(tempPath, path);
            if (!ok) {
                files::discardTemp(tempPath);
                if (!abandonedNow && !hasFailed()) fail("cannot move the finished video into place");
            }
            std::lock_guard lock(mutex);
            // Set once the file is in place or removed, for abandoned recordings too. From here on
            // the main thread may join this thread and drop the job.
            workerDone = true;
            changed.notify_all();
            return;
        }
        changed.notify_all();
    }
}

// The engine-side owner of recordings: keeps each worker until it is done, then delivers the
// completion on the main thread.
class RecorderJobs {
  public:
    explicit RecorderJobs(Engine& engine) : engine_(engine) {
        hook_ = engine.addHook(
            Phase::EndFrame, [this] { deliver(); }, 100);
    }
    // Ends recordings that are still open as abandoned and waits for each worker, since the
    // threads use the jobs that are destroyed next. No completions run from here.
    ~RecorderJobs() {
        engine_.removeHook(hook_);
        for (auto& job : jobs_) {
            if (!job->finished && !job->abandoned) abandon(*job);
            if (job->worker.joinable()) job->worker.join();
        }
    }
    static RecorderJobs& of(Engine& engine) {
        if (auto* j = engine.service<RecorderJobs>()) return *j;
        return engine.provide(std::make_unique<RecorderJobs>(engine));
    }
    void add(std::shared_ptr<Mp4Recorder::Job> job) { jobs_.push_back(std::move(job)); }
    // Queues an End marked with pts 1, because the worker must not read `abandoned`, which belongs
    // to the main thread. Items queued earlier are still processed, then the temporary file is
    // thrown away.
    static void abandon(Mp4Recorder::Job& job) {
        job.abandoned = true;
        std::lock_guard lock(job.mutex);
        job.queue.push_back({Mp4Recorder::Job::Item::End, -1, 1, 0, {}});
        job.changed.notify_all();
    }
    // All jobs share one deadline, so the whole wait is bounded by the timeout. Recordings still
    // open are skipped, as their workers would not end. Completions are not run here; deliver()
    // does that later.
    bool waitAll(double timeoutSeconds) {
        auto until = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(timeoutSeconds));
        for (auto& job : jobs_) {
            if (!job->finished && !job->abandoned) continue;
            std::unique_lock lock(job->mutex);
            if (!job->changed.wait_until(lock, until, [&] { return job->workerDone; })) return false;
        }
        return true;
    }

  private:
    void deliver() {
        // A recording takes every frame: none may be left undrawn while one is open.
        for (auto& job : jobs_)
            if (!job->finished && !job->abandoned) engine_.requestRedraw();
        std::vector<std::shared_ptr<Mp4Recorder::Job>> done;
        // Finished jobs are moved to a separate list before any completion runs, because a
        // completion may start a new recording, which adds to jobs_.
        std::erase_if(jobs_, [&](std::shared_ptr<Mp4Recorder::Job>& job) {
            std::lock_guard lock(job->mutex);
            if (!job->workerDone) return false;
            done.push_back(job);
            return true;
        });
        for (auto& job : done) {
            job->worker.join();
            if (job->abandoned || !job->completion) continue;
            std::string error, path;
            {
                // The lock ends before the completion is called, so the completion may ask the
                // recorder for failed() or error(), which take the same mutex. It gets either a
                // path and no error, or an error and no path.
                std::lock_guard lock(job->mutex);
                if (job->failed)
                    error = job->error;
                else
                    path = job->path;
            }
            if (!error.empty()) logf(LogLevel::Error, "video recording failed: %s", error.c_str());
            job->completion(path, error);
        }
    }
    Engine& engine_;
    int hook_ = 0;
    std::vector<std::shared_ptr<Mp4Recorder::Job>> jobs_;
};

Mp4Recorder::Mp4Recorder(std::shared_ptr<Job> job) : job_(std::move(job)) {}

// Destroying the recorder without finish() discards the recording, and its completion is not
// called.
Mp4Recorder::~Mp4Recorder() {
    if (!job_->finished && !job_->abandoned) RecorderJobs::abandon(*job_);
}

std::unique_ptr<Mp4Recorder> Mp4Recorder::create(Engine& engine, int width, int height, int frameRate,
                                                 int audioRate, int audioChannels, Completion completion,
                                                 int videoBitRate, int keyFrameInterval) {
    Settings s;
    s.width = width;
    s.height = height;
    s.frameRate = frameRate;
    s.audioRate = audioRate;
    s.audioChannels = audioChannels;
    s.videoBitRate = videoBitRate;
    s.keyFrameInterval = keyFrameInterval;
    return create(engine, s, std::move(completion));
}

// Returns null if the setup fails; the reason goes to the log, the temporary file is removed and
// the completion is not called. The threads start only after open() has succeeded.
std::unique_ptr<Mp4Recorder> Mp4Recorder::create(Engine& engine, const Settings& settings,
                                                 Completion completion) {
    auto job = std::make_shared<Job>();
    job->settings = settings;
    job->completion = std::move(completion);
    job->path = settings.path.empty() ? newRecordingPath() : settings.path;
    job->tempPath = files::tempPathFor(job->path);
    std::string error = job->open();
    if (!error.empty()) {
        logf(LogLevel::Error, "video recorder: %s", error.c_str());
        job->release();
        files::discardTemp(job->tempPath);
        return nullptr;
    }
    Job* raw = job.get();
    // Started before the worker, which joins `conversion` and so must find it assigned.
    job->conversion = std::thread([raw] { raw->convertLoop(); });
    job->worker = std::thread([raw] { raw->run(); });
    engine.requestRedraw();
    RecorderJobs::of(engine).add(job);
    return std::unique_ptr<Mp4Recorder>(new Mp4Recorder(std::move(job)));
}

const std::string& Mp4Recorder::path() const {
    return job_->path;
}
// The size asked for, which the images have; the encoded video may be one pixel smaller.
int Mp4Recorder::width() const {
    return job_->settings.width;
}
int Mp4Recorder::height() const {
    return job_->settings.height;
}

bool Mp4Recorder::failed() const {
    std::lock_guard lock(job_->mutex);
    return job_->failed;
}

std::string Mp4Recorder::error() const {
    std::lock_guard lock(job_->mutex);
    return job_->error;
}

// Returns an image to fill, waiting while all are in use, or null after finish() or a failure.
// Until it is committed, further calls return the same image.
VideoFrame* Mp4Recorder::acquireFrame() {
    Job& j = *job_;
    if (j.finished) return nullptr;
    if (j.acquired >= 0) return &j.frames[std::size_t(j.acquired)];
    std::unique_lock lock(j.mutex);
    j.changed.wait(lock, [&] { return !j.freeFrames.empty() || j.workerDone; });
    if (j.failed || j.freeFrames.empty()) return nullptr;
    j.acquired = j.freeFrames.back();
    j.freeFrames.pop_back();
    VideoFrame& f = j.frames[std::size_t(j.acquired)];
    // Images are reused, so a flag from the last use must not carry over; callers set it each
    // time. The old pixels are still there.
    f.bottomUp = false;
    return &f;
}

bool Mp4Recorder::commitFrame(VideoFrame& frame, std::int64_t timestampNs) {
    Job& j = *job_;
    if (j.finished || j.acquired < 0 || &frame != &j.frames[std::size_t(j.acquired)]) return false;
    // The first stamp of either kind, image or sound, becomes time 0 for both, which keeps them in
    // step.
    if (!j.haveOrigin) {
        j.haveOrigin = true;
        j.origin = timestampNs;
    }
    std::int64_t rel = std::max<std::int64_t>(0, timestampNs - j.origin);
    // Rounds to the nearest frame position. At 30 frames per second, 40 ms is 1.2 and becomes 1;
    // an image at 45 ms, 1.35, would also be 1 and is dropped. Stamps 100 ms apart give 0, 3, 6.
    std::int64_t pts = av_rescale_rnd(rel, j.settings.frameRate, 1000000000, AV_ROUND_NEAR_INF);
    if (pts <= j.lastPts) {
        logf(LogLevel::Warning, "video recorder: frame at %lld ns does not follow the previous one; dropped",
             static_cast<long long>(timestampNs));
        return false;  // the image stays acquired for the next commit
    }
    j.lastPts = pts;
    int buffer = j.acquired;
    j.acquired = -1;
    std::lock_guard lock(j.mutex);
    j.queue.push_back({Job::Item::Frame, buffer, pts, 0, {}});
    j.changed.notify_all();
    return !j.failed;
}

bool Mp4Recorder::commitSamples(std::span<const float> interleaved, std::int64_t timestampNs) {
    Job& j = *job_;
    const int ch = j.settings.audioChannels;
    if (j.finished || ch == 0 || interleaved.empty()) return false;
    if (!j.haveOrigin) {
        j.haveOrigin = true;
        j.origin = timestampNs;
    }
    int frames = int(interleaved.size() / std::size_t(ch));
    // Copied, so the caller's buffer is needed only during the call. An incomplete last frame is
    // cut: 7 floats in stereo are 3 frames.
    std::vector<float> samples(interleaved.begin(), interleaved.begin() + std::ptrdiff_t(frames) * ch);
    std::unique_lock lock(j.mutex);
    // A second of queued audio is plenty; wait for the worker beyond that.
    j.changed.wait(
        lock, [&] { return j.queuedAudio < j.settings.audioRate || j.queuedAudio == 0 || j.workerDone; });
    if (j.failed) return false;
    // A single batch may go past the one-second mark; only the next call waits.
    j.queuedAudio += frames;
    j.queue.push_back(
        {Job::Item::Audio, -1, 0, std::max<std::int64_t>(0, timestampNs - j.origin), std::move(samples)});
    j.changed.notify_all();
    return true;
}

// Returns at once; encoding goes on in the background. The End goes behind all committed items, so
// they are still encoded, while an image acquired but not committed is left out. Further calls do
// nothing.
void Mp4Recorder::finish() {
    Job& j = *job_;
    if (j.finished || j.abandoned) return;
    j.finished = true;
    if (j.acquired >= 0) {
        std::lock_guard lock(j.mutex);
        j.freeFrames.push_back(j.acquired);
        j.acquired = -1;
    }
    std::lock_guard lock(j.mutex);
    j.queue.push_back({Job::Item::End, -1, 0, 0, {}});
    j.changed.notify_all();
}

bool Mp4Recorder::waitForAll(Engine& engine, double timeoutSeconds) {
    auto* jobs = engine.service<RecorderJobs>();
    // Without the service no recording was ever started on this engine, so there is nothing to
    // wait for.
    return jobs ? jobs->waitAll(timeoutSeconds) : true;
}

}  // namespace fw
