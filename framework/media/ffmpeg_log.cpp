/*
 * Installs, once per process, an FFmpeg log callback that passes messages on as warnings.
 */
#include "framework/media/ffmpeg_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstring>
#include <mutex>

#include "framework/core/log.h"

namespace fw::media {

namespace {
void forward(void* avcl, int level, const char* format, va_list args) {
    // FFmpeg hands a custom callback messages of every level, so the threshold set below must be
    // applied here.
    if (level > av_log_get_level() || !logEnabled()) return;
    char line[1024];
    int prefix = 1;
    va_list copy;
    va_copy(copy, args);
    av_log_format_line2(avcl, level, format, copy, line, sizeof line, &prefix);
    va_end(copy);
    std::size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    // A message of nothing but line breaks is dropped.
    if (n > 0) logf(LogLevel::Warning, "ffmpeg: %s", line);
}
}  // namespace

void routeFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(forward);
    });
}

}  // namespace fw::media
