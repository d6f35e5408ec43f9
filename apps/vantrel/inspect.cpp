// `vantrel inspect FILE.vtm`: prints the file's character, save time and the key count of every
// curve as one line of JSON, read with the editor's own reader. A file the editor would refuse
// gets the editor's message on standard error and exit status 1; a missing one is named missing.
#include "apps/vantrel/inspect.h"

#include <cstdio>
#include <string>

#include "app/animation/animation_file.h"
#include "app/animation/track_layout.h"
#include "framework/core/files.h"

namespace vantrel {

int runInspect(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: vantrel inspect FILE.vtm\n", stderr);
        return 2;
    }
    // A missing file is a mistyped name, not a damaged file: say only that.
    if (!fw::files::exists(argv[2])) {
        std::fprintf(stderr, "vantrel: %s: there is no such file\n", argv[2]);
        return 1;
    }
    std::string error;
    auto data = readAnimationFile(argv[2], &error);
    if (!data) {
        std::fprintf(stderr, "%s\n%s: %s\n", kLoadFailedMessage, argv[2], error.c_str());
        return 1;
    }
    std::string out = "{\"Name\":";
    appendJsonString(out, data->name);
    out += ",\"Time\":";
    appendJsonString(out, data->time);
    out += ",\"Keys\":{";
    bool first = true;
    for (int i = 0; i < kComponentArrayCount; ++i) {
        const ComponentArray& a = kComponentArrays[i];
        for (int j = a.firstCurve; j < a.length; ++j) {
            if (!first) out += ',';
            first = false;
            out += '"';
            out += curveName(i, j);
            out += "\":";
            out += std::to_string(data->keys[i][static_cast<size_t>(j - a.firstCurve)].size());
        }
    }
    out += "}}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace vantrel
