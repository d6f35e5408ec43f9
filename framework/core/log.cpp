/*
 * Passes each line to a single replaceable sink guarded by one mutex. The mutex stays locked while
 * the sink runs, so lines from several threads do not mix, and a sink must not log or swap the
 * sink itself, as the mutex is not recursive.
 */
#include "framework/core/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace fw {
namespace {

void stderrSink(LogLevel level, std::string_view message) {
    const char* tag = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
    std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(message.size()), message.data());
}

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
LogSink& currentSink() {
    static LogSink sink = stderrSink;
    return sink;
}

}  // namespace

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    LogSink old = std::move(currentSink());
    currentSink() = std::move(sink);
    return old;
}

void discardLog() {
    setLogSink({});
}

bool logEnabled() {
    std::lock_guard lock(sinkMutex());
    return static_cast<bool>(currentSink());
}

void log(LogLevel level, std::string_view message) {
    std::lock_guard lock(sinkMutex());
    if (currentSink()) currentSink()(level, message);
}

void logf(LogLevel level, const char* format, ...) {
    // logEnabled has released the mutex before log takes it again.
    if (!logEnabled()) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // Output is cut to 1023 characters plus the terminator.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    log(level, buffer);
}

}  // namespace fw
