// The animation library's rows from arbitrary file starts: the head reader either refuses a
// start or gives the first "Name" and "Time", which no later bytes change, and every text a row
// shows of them is valid UTF-8 without control characters and at most a row's length. The
// summary reader takes the same bytes as a whole file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/animation/animation_file.h"
#include "app/ui/library_head.h"
#include "framework/core/files.h"

using namespace vantrel;

namespace {

// The code points of valid UTF-8, or -1 for anything else.
long countShown(std::string_view s) {
    long n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80             ? 1
                          : (c & 0xE0) == 0xC0 ? 2
                          : (c & 0xF0) == 0xE0 ? 3
                          : (c & 0xF8) == 0xF0 ? 4
                                               : 0;
        if (len == 0 || i + len > s.size()) return -1;
        unsigned cp = len == 1 ? c : c & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return -1;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr unsigned kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) return -1;
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return -1;
        i += len;
    }
    return n;
}

void checkShown(std::string_view raw) {
    const std::string row = shownInRow(raw);
    const long n = countShown(row);
    if (n < 0) std::abort();
    const bool cut = row.size() >= 3 && row.compare(row.size() - 3, 3, "...") == 0 && n == kMaxShownChars + 3;
    if (n > static_cast<long>(kMaxShownChars) && !cut) std::abort();
}

// The file the summary reader opens, in memory when /dev/shm is there (a disk shared with
// builds slows every run down), removed at exit.
struct ScratchFile {
    std::string dir, path;
    ScratchFile() {
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::string templ = std::string(base) + "/vantrel_head_fuzz_XXXXXX";
            if (::mkdtemp(templ.data())) {
                dir = templ;
                path = fw::files::join(dir, "a.vtm");
                return;
            }
        }
        std::abort();
    }
    ~ScratchFile() {
        ::unlink(path.c_str());
        ::rmdir(dir.c_str());
    }
};

const std::string& scratchFile() {
    static const ScratchFile file;
    return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkShown(text);

    std::string name, time;
    if (readListingHead(text, name, time)) {
        checkShown(name);
        checkShown(time);
        // The reader stops at the members it wants: what follows them cannot change the row.
        const std::string longer = std::string(text) + "\"\\u{[";
        std::string name2, time2;
        if (!readListingHead(longer, name2, time2) || name2 != name || time2 != time) std::abort();
    }

    std::FILE* f = std::fopen(scratchFile().c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) std::abort();
    if (auto summary = readAnimationSummary(scratchFile())) {
        checkShown(summary->name);
        checkShown(summary->time);
    }
    return 0;
}
