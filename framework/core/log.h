#pragma once
// The framework's log. Every line goes to one sink (stderr by default); tests and benchmarks
// swap it for a capturing or discarding sink so logging never dominates a measurement.
#include <functional>
#include <string>
#include <string_view>

namespace fw {

enum class LogLevel { Info, Warning, Error };

using LogSink = std::function<void(LogLevel, std::string_view)>;

// Replaces the sink; an empty function discards every line. Returns the previous sink.
LogSink setLogSink(LogSink sink);
// A sink that discards everything (cheap to call: formatting is skipped too).
void discardLog();
bool logEnabled();

void log(LogLevel level, std::string_view message);
inline void logInfo(std::string_view m) {
    log(LogLevel::Info, m);
}
inline void logWarning(std::string_view m) {
    log(LogLevel::Warning, m);
}
inline void logError(std::string_view m) {
    log(LogLevel::Error, m);
}

// printf-style helper; formatting is skipped when the log is discarded.
void logf(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace fw
