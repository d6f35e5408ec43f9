#pragma once
// What ffprobe reads in one stream of a video file ("v:0", "a:0"): codec, size, frame rate and
// the frames counted by decoding, sample rate, channels and duration, as key=value. Empty when
// the file has no such stream.
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace vantrel::testing {

inline std::map<std::string, std::string> probeStream(const std::string& file, const char* stream) {
    std::string out;
    const std::string command = std::string("ffprobe -v error -count_frames -select_streams ") + stream +
                                " -show_entries stream=codec_name,width,height,r_frame_rate,nb_read_frames,"
                                "sample_rate,channels,duration -of default=nw=1 '" +
                                file + "'";
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
    }
    std::map<std::string, std::string> kv;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (auto eq = line.find('='); eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    return kv;
}

}  // namespace vantrel::testing
