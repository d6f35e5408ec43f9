/*
 * Wraps one Engine for tests. The constructor settles the data directory and publishes it in the
 * environment before it creates the engine, and the destructor undoes this in the opposite order.
 */
#include "framework/scene/headless.h"

#include <cstdlib>
#include <filesystem>

#include "framework/core/files.h"

namespace fw {

HeadlessRunner::HeadlessRunner(EngineOptions options, std::string dataDir) : dataDir_(std::move(dataDir)) {
    if (dataDir_.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vantrel-test-XXXXXX").string();
        // mkdtemp writes the final name into the buffer it is given, so the template must be a
        // modifiable string.
        if (char* d = ::mkdtemp(tmpl.data())) dataDir_ = d;
        ownsDataDir_ = true;
    }
    files::makeDirectories(dataDir_);
    // The data directory is process-wide (the app asks for it by path).
    if (const char* prev = std::getenv("VANTREL_DATA_DIR")) {
        // Kept apart from the value, so that a variable set to an empty string is not mistaken for
        // an unset one.
        hadDataDirEnv_ = true;
        previousDataDirEnv_ = prev;
    }
    ::setenv("VANTREL_DATA_DIR", dataDir_.c_str(), 1);
    if (options.preferencesPath.empty()) options.preferencesPath = files::join(dataDir_, "preferences.txt");
    engine_ = std::make_unique<Engine>(options);
}

HeadlessRunner::~HeadlessRunner() {
    // The engine goes first, while its directory and the variable are still in place.
    engine_.reset();
    if (hadDataDirEnv_)
        ::setenv("VANTREL_DATA_DIR", previousDataDirEnv_.c_str(), 1);
    else
        ::unsetenv("VANTREL_DATA_DIR");
    if (ownsDataDir_) {
        // With an error code a failed removal does not throw, which in a destructor would end the
        // process.
        std::error_code ec;
        std::filesystem::remove_all(dataDir_, ec);
    }
}

void HeadlessRunner::step(int frames, float dt) {
    for (int i = 0; i < frames; ++i) engine_->step(dt);
}

bool HeadlessRunner::stepUntil(const std::function<bool()>& done, int maxFrames, float dt) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        engine_->step(dt);
    }
    // The last step may have met the condition, so it is asked once more; with maxFrames 0 this is
    // the only check.
    return done();
}

}  // namespace fw
