#pragma once
// Where the app keeps its files.
#include <string>

namespace fw::paths {

// The persistent data directory: $VANTREL_DATA_DIR if set, else $XDG_DATA_HOME/vantrel, else
// ~/.local/share/vantrel. Created on first use.
std::string persistentDataPath();
// The read-only data directory (installed data files): $VANTREL_READONLY_DIR if set, else the
// build tree's data folder, which the build fills.
std::string readOnlyDataPath();

}  // namespace fw::paths
