#pragma once
// File services for the app's data directory. Every write goes to a hidden temporary file in
// the same directory and is renamed into place, so a crash or a full disk never leaves a half
// file nor loses the old one. Temporary names start with "." and end with ".tmp", so they never
// match the patterns the app lists ("*.vtm", "*.wav", "*.mov").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw::files {

// Names (not paths) of the regular files in `dir` whose name matches `pattern` ('*' any run,
// '?' one character), sorted by name. Hidden files are never listed. A missing dir lists nothing.
std::vector<std::string> list(const std::string& dir, std::string_view pattern);

bool exists(const std::string& path);
// Renames `from` to `to`, replacing `to`. False (and a log line) on failure.
bool move(const std::string& from, const std::string& to);
// Deletes a file; deleting a missing file is not an error.
bool remove(const std::string& path);
// Creates the directory and its parents when missing.
bool makeDirectories(const std::string& dir);

// Whole-file reads. `maxBytes` bounds what is accepted from untrusted files.
std::optional<std::string> readAll(const std::string& path, std::size_t maxBytes = 256u << 20);
// Reads at most `count` bytes from the start of the file.
std::optional<std::string> readPrefix(const std::string& path, std::size_t count);

// Atomic whole-file write (temp file in the same directory, flushed, then renamed).
// Creates the directory when missing. False (and a log line) when anything fails; the old file
// is then untouched.
bool writeAtomic(const std::string& path, std::string_view data);

// A temporary path beside `path` for writers that produce the file themselves (a library that
// wants a file name); pair with commitTemp or discardTemp.
std::string tempPathFor(const std::string& path);
bool commitTemp(const std::string& tempPath, const std::string& path);
void discardTemp(const std::string& tempPath);

// Removes the temporary files in `dir` whose writer ended before it could commit or discard
// them (killed, crashed, the machine went down): a process that is still running may yet
// finish its file, so its temporary files are kept, this process's own included. Returns how
// many were removed.
int removeStaleTemps(const std::string& dir);

// An advisory lock (shared, whole file) held on a file for as long as the object lives, so that
// another instance of the app working in the same directory can see the file is still in use.
class FileLock {
  public:
    FileLock() = default;
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd_ >= 0; }
    void release();

  private:
    int fd_ = -1;
};

// Whether a FileLock, in this or another process, holds `path`.
bool isLocked(const std::string& path);

// Joins a directory and a file name with one '/'.
std::string join(const std::string& dir, std::string_view name);

// A file name typed by a user is safe to use as one path element: not empty, not "." or "..",
// no '/', '\\' or control characters.
bool isSafeFileName(std::string_view name);

// A name the user typed for a file `name + extension` in `dir` (an animation, a recording, a
// video): safe as above, not starting with "." (hidden files are never listed, so the file
// would be saved and then never shown), and short enough that the temporary file of an atomic
// write beside it still fits the file system's name limit.
bool isUserFileName(const std::string& dir, std::string_view name, std::string_view extension);

// Simple glob match ('*' and '?').
bool matches(std::string_view name, std::string_view pattern);

}  // namespace fw::files
