/*
 * Lists, reads, locks and replaces files, passing an error_code to the filesystem calls so that
 * failures come back as return values. Writing is a chain: writeAtomic makes the parent directory,
 * takes a name from tempPathFor, fills and flushes that file, then hands it to commitTemp, which
 * renames it over the target or discards it. The temporary name carries the writer's process id,
 * which removeStaleTemps parses back, so tempPathFor, tempOwner and kTempNameExtra must change
 * together. FileLock and isLocked stand apart from this and rest on flock.
 */
#include "framework/core/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "framework/core/log.h"

namespace fs = std::filesystem;

namespace fw::files {

bool matches(std::string_view name, std::string_view pattern) {
    // Iterative glob with backtracking on the last '*'.
    size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // Remembers the star and first lets it match nothing; mark is where the text after the
            // star is currently tried.
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            // Mismatch after a star: the star takes one more character and the rest is retried.
            // For "a.b.wav" against "*.wav", the '.' at index 1 matches but 'b' is not 'w', so the
            // search resumes at index 2 and succeeds from index 3.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<std::string> list(const std::string& dir, std::string_view pattern) {
    std::vector<std::string> out;
    std::error_code ec;
    // increment(ec) is used because the plain ++ throws; an error ends the loop and the names
    // found so far are returned.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc)) continue;
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        if (matches(name, pattern)) out.push_back(std::move(name));
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool move(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) {
        logf(LogLevel::Warning, "cannot move %s to %s: %s", from.c_str(), to.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

bool remove(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    // Tests ec and not the result of fs::remove, which is also false when the file was simply
    // missing.
    if (ec) {
        logf(LogLevel::Warning, "cannot delete %s: %s", path.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

bool makeDirectories(const std::string& dir) {
    if (dir.empty()) return true;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        logf(LogLevel::Warning, "cannot create %s: %s", dir.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

std::optional<std::string> readPrefix(const std::string& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data(count, '\0');
    in.read(data.data(), static_cast<std::streamsize>(count));
    // A file shorter than count sets eof and fail, which is normal here; only bad means a real
    // read error. The resize then cuts the buffer to the bytes that arrived.
    if (in.bad()) return std::nullopt;
    data.resize(static_cast<size_t>(in.gcount()));
    return data;
}

std::optional<std::string> readAll(const std::string& path, std::size_t maxBytes) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    auto size = fs::file_size(path, ec);
    if (ec || size > maxBytes) return std::nullopt;
    // Asks for one byte more than the reported size, so a file at the limit that grew since
    // file_size shows up as larger than maxBytes and is refused.
    auto data = readPrefix(path, static_cast<size_t>(size) + 1);
    if (!data || data->size() > maxBytes) return std::nullopt;
    return data;
}

std::string join(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    std::string out = dir;
    if (out.back() != '/') out += '/';
    out += name;
    return out;
}

namespace {
// The temporary name is "." + file name + "." + pid + "-" + counter + ".tmp"; pid and counter
// take at most ten digits each.
constexpr std::size_t kTempNameExtra = 1 + 1 + 10 + 1 + 10 + 4;
}  // namespace

// For "d/a.wav", process 42 and counter 0 this gives "d/.a.wav.42-0.tmp". Staying in the target's
// directory keeps the later rename within one directory, and the atomic counter gives threads of
// this process different names.
std::string tempPathFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    fs::path p(path);
    std::string name = "." + p.filename().string() + "." + std::to_string(static_cast<unsigned>(::getpid())) +
                       "-" + std::to_string(counter++) + ".tmp";
    return (p.parent_path() / name).string();
}

bool commitTemp(const std::string& tempPath, const std::string& path) {
    if (!move(tempPath, path)) {
        discardTemp(tempPath);
        return false;
    }
    return true;
}

void discardTemp(const std::string& tempPath) {
    std::error_code ec;
    fs::remove(tempPath, ec);
}

namespace {
// The process id inside a temporary name ".<file>.<pid>-<counter>.tmp"; 0 when the name is not
// one of ours.
pid_t tempOwner(const std::string& name) {
    const std::string ext = ".tmp";
    if (name.size() < 1 + ext.size() || name[0] != '.' ||
        name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return 0;
    const std::string stem = name.substr(0, name.size() - ext.size());
    const size_t dot = stem.find_last_of('.');
    const size_t dash = stem.find_last_of('-');
    // The last dot must come before the last dash with at least one digit between them, and
    // something must follow the dash. ".a.wav.42-0.tmp" passes and yields 42.
    if (dot == std::string::npos || dot == 0 || dash == std::string::npos || dash < dot + 2 ||
        dash + 1 == stem.size())
        return 0;
    long pid = 0;
    for (size_t i = dot + 1; i < stem.size(); ++i) {
        if (i == dash) continue;
        if (stem[i] < '0' || stem[i] > '9') return 0;
        // Checking the bound after each digit keeps the sum from overflowing and the result within
        // a positive 32-bit id.
        if (i < dash && (pid = pid * 10 + (stem[i] - '0')) > 0x7fffffffL) return 0;
    }
    return static_cast<pid_t>(pid);
}

bool processRuns(pid_t pid) {
    // Signal 0 delivers nothing and only checks that the process exists; EPERM means it exists but
    // belongs to another user.
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM;
}
}  // namespace

int removeStaleTemps(const std::string& dir) {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc)) continue;
        const std::string name = it->path().filename().string();
        const pid_t owner = tempOwner(name);
        // An owner of 0 must not reach kill, where it would mean the caller's own process group
        // and so look alive.
        if (owner <= 0 || processRuns(owner)) continue;
        std::error_code rmEc;
        if (fs::remove(it->path(), rmEc)) {
            ++removed;
            logf(LogLevel::Info, "removed %s, left by a writer that ended", name.c_str());
        }
    }
    return removed;
}

FileLock::FileLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Shared, so several instances can hold the same file at once, and non-blocking, so a conflict
    // fails instead of waiting. On failure the descriptor is closed, which keeps held() true only
    // while the lock is really there.
    if (fd_ >= 0 && ::flock(fd_, LOCK_SH | LOCK_NB) != 0) {
        logf(LogLevel::Warning, "cannot lock %s: %s", path.c_str(), std::strerror(errno));
        release();
    }
}

FileLock::~FileLock() {
    release();
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) {
    // Ownership of the descriptor moves; otherwise the destructor of the source would close it and
    // drop the lock.
    other.fd_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void FileLock::release() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor drops the lock
    fd_ = -1;
}

// Probes by trying to take an exclusive lock, which any shared holder blocks; closing the
// descriptor gives up a lock the probe obtained. A file that cannot be opened counts as not
// locked, and the answer holds only for the moment of the call.
bool isLocked(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Locks belong to open files, so even this process's own FileLock keeps this one out.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

bool writeAtomic(const std::string& path, std::string_view data) {
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty() && !makeDirectories(parent.string())) return false;
    std::string temp = tempPathFor(path);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        logf(LogLevel::Warning, "cannot write %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    const char* p = data.data();
    size_t left = data.size();
    bool ok = true;
    while (left > 0) {
        // write may accept only part of the data, so the loop advances by what was taken; a call
        // interrupted by a signal is repeated.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // pointing at incomplete contents.
    if (ok && ::fsync(fd) != 0) ok = false;
    int err = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        logf(LogLevel::Warning, "cannot write %s: %s", path.c_str(), std::strerror(err));
        discardTemp(temp);
        return false;
    }
    return commitTemp(temp, path);
}

bool isSafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

bool isUserFileName(const std::string& dir, std::string_view name, std::string_view extension) {
    // The order matters: isSafeFileName rejects an empty name, on which front() would be
    // undefined.
    if (!isSafeFileName(name) || name.front() == '.') return false;
    // The limit of the directory's file system (bytes); a directory not made yet: the usual 255.
    long limit = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = 255;
    // The temporary name adds 27 bytes, so with a limit of 255 and a four-byte extension the name
    // may have up to 224 bytes.
    return name.size() + extension.size() + kTempNameExtra <= static_cast<std::size_t>(limit);
}

}  // namespace fw::files
