/*
 * Picks the data directories from environment variables, where a variable set to an empty string
 * counts as unset, and creates the persistent one before returning it.
 */
#include "framework/core/paths.h"

#include <cstdlib>

#include "framework/core/files.h"

namespace fw::paths {

std::string persistentDataPath() {
    std::string dir;
    if (const char* v = std::getenv("VANTREL_DATA_DIR"); v && *v) {
        dir = v;
    } else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        dir = files::join(x, "vantrel");
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        dir = files::join(files::join(h, ".local/share"), "vantrel");
    } else {
        // With no usable variable the path is relative to the working directory.
        dir = "vantrel-data";
    }
    files::makeDirectories(dir);
    return dir;
}

std::string readOnlyDataPath() {
    if (const char* v = std::getenv("VANTREL_READONLY_DIR"); v && *v) return v;
    return VANTREL_READONLY_DATA_DIR;
}

}  // namespace fw::paths
