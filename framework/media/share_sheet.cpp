/*
 * Takes the added files through one of three actions (copying them, opening their folder, putting
 * a path on the clipboard) and hands a single ShareResult to the callback. Copies of a ShareSheet
 * point at one State, which holds the files, the options, the callback and the open flag. share()
 * opens the sheet and passes a copy to the engine's presenter or to the built-in dialog, and
 * control comes back through choose() or cancel(). Both end in report(), which closes the sheet
 * before calling out. Files must be added before share(), and the work runs on the thread that
 * calls choose().
 */
#include "framework/media/share_sheet.h"

#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/gui/dialogs.h"
#include "framework/scene/engine.h"

// POSIX leaves this declaration to the program. It is passed to posix_spawnp so the opener
// inherits our environment.
extern char** environ;

namespace fw {

namespace fs = std::filesystem;

namespace {

// Stored as an engine service, so the presenter belongs to one engine rather than to a sheet.
struct SharePresenterService {
    ShareSheet::Presenter present;
};

// An unset and an empty HOME both give "", which callers treat as having no home directory.
std::string home() {
    const char* h = std::getenv("HOME");
    return h && *h ? h : "";
}

// XDG_VIDEOS_DIR="$HOME/Videos" from user-dirs.dirs; only absolute or $HOME-relative values.
std::string xdgVideosDir() {
    std::string config;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        config = x;
    else if (!home().empty())
        config = home() + "/.config";
    if (!config.empty()) {
        std::ifstream in(config + "/user-dirs.dirs");
        for (std::string line; std::getline(in, line);) {
            const std::string key = "XDG_VIDEOS_DIR=\"";
            // rfind with position 0 tests only the start of the line, so a commented-out entry
            // does not match.
            if (line.rfind(key, 0) != 0) continue;
            auto end = line.rfind('"');
            // The key ends in the opening quote, at index 15 of 16 characters. If that is the last
            // quote found, the value is unterminated and the line is skipped.
            if (end == std::string::npos || end < key.size()) continue;
            std::string v = line.substr(key.size(), end - key.size());
            // Dropping the 5 characters of "$HOME" keeps the slash: "$HOME/Clips" with home
            // "/home/u" gives "/home/u/Clips".
            if (v.rfind("$HOME/", 0) == 0 && !home().empty()) return home() + v.substr(5);
            if (!v.empty() && v[0] == '/') return v;
        }
    }
    return home().empty() ? std::string() : home() + "/Videos";
}

// Writes to a temporary file and renames it to the target at the end, so a reader never sees a
// half-written copy under the final name. On failure, error holds the text and the result is
// false.
bool copyFile(const std::string& from, const std::string& to, std::string& error) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = "cannot read " + from + ": " + std::strerror(errno);
        return false;
    }
    std::string temp = files::tempPathFor(to);
    int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        error = "cannot write in " + fs::path(to).parent_path().string() + ": " + std::strerror(errno);
        ::close(in);
        return false;
    }
    std::vector<char> buf(1 << 20);
    bool ok = true;
    while (ok) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false, error = std::string("read error: ") + std::strerror(errno);
        if (n <= 0) break;
        // write() may take fewer bytes than asked. If 600 of 1000 are accepted, the next pass
        // sends the remaining 400 from offset 600.
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = ::write(out, buf.data() + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0)
                ok = false, error = std::string("write error: ") + std::strerror(errno);
            else
                done += w;
        }
    }
    ::close(in);
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (ok && ::fsync(out) != 0) ok = false, error = std::string("write error: ") + std::strerror(errno);
    // Some file systems report a delayed write error only at close. The descriptor is closed even
    // after a failure, and the first error text is kept.
    if (::close(out) != 0 && ok) ok = false, error = std::string("write error: ") + std::strerror(errno);
    if (!ok) {
        files::discardTemp(temp);
        return false;
    }
    if (!files::commitTemp(temp, to)) {
        error = "cannot move the copy into place";
        return false;
    }
    return true;
}

// "clip.mp4", then "clip (1).mp4", "clip (2).mp4"... whichever does not exist yet.
std::string freeName(const fs::path& dir, const fs::path& name) {
    fs::path candidate = dir / name;
    std::string stem = name.stem().string(), ext = name.extension().string();
    // With "clip.mp4" and "clip (1).mp4" present, the loop stops at n = 3 with "clip (2).mp4" as
    // the candidate.
    for (int n = 1; fs::exists(candidate); ++n)
        candidate = dir / (stem + " (" + std::to_string(n) + ")" + ext);
    return candidate.string();
}

}  // namespace

ShareSheet::ShareSheet(Engine& engine, Options options)
    : s_(std::make_shared<State>(State{&engine, std::move(options), {}, {}, false})) {}

// The service is created on the first call and reused later. Setting an empty function brings the
// built-in dialog back, because share() tests present before using it.
void ShareSheet::setPresenter(Engine& engine, Presenter presenter) {
    auto* s = engine.service<SharePresenterService>();
    if (!s) s = &engine.provide(std::make_unique<SharePresenterService>());
    s->present = std::move(presenter);
}

const std::vector<std::pair<ShareAction, std::string>>& ShareSheet::actions() {
    static const std::vector<std::pair<ShareAction, std::string>> list = {
        {ShareAction::SaveToVideos, "Save a copy to the Videos folder"},
        {ShareAction::OpenFolder, "Open the containing folder"},
        {ShareAction::CopyPath, "Copy the path"},
    };
    return list;
}

std::string ShareSheet::videosDirectory() const {
    return s_->options.videosDir.empty() ? xdgVideosDir() : s_->options.videosDir;
}

void ShareSheet::report(ShareResult r) {
    // Cleared before the callback runs, so the callback sees a closed sheet and may call share()
    // again.
    s_->open = false;
    if (r.outcome == ShareOutcome::Failed) logf(LogLevel::Warning, "share: %s", r.detail.c_str());
    if (s_->callback) s_->callback(r);
}

void ShareSheet::share() {
    if (s_->files.empty()) return report({ShareOutcome::Failed, ShareAction::None, "nothing to share"});
    s_->open = true;
    if (auto* s = s_->engine->service<SharePresenterService>(); s && s->present) {
        s->present(*this);
        return;
    }
    std::string name = fs::path(s_->files.front()).filename().string();
    auto d =
        dialogs().create("Share", s_->files.size() == 1 ? name : std::to_string(s_->files.size()) + " files");
    // The button handlers hold this copy, which keeps the State alive after the caller's sheet is
    // gone.
    ShareSheet self = *this;
    for (const auto& [action, label] : actions()) {
        ShareAction a = action;
        d->addButton(label, [self, a]() mutable { self.choose(a); });
    }
    d->addButton("Cancel", [self]() mutable { self.cancel(); });
    // Once a button has reported, open is false and cancel() does nothing, so a dismissal after a
    // choice gives no second result.
    d->setDismissListener([self]() mutable { self.cancel(); });
    d->show();
}

void ShareSheet::cancel() {
    if (s_->open) report({ShareOutcome::Cancelled, ShareAction::None, ""});
}

void ShareSheet::choose(ShareAction action) {
    // openFolder() and copyPath() read files.front(), which needs a non-empty list.
    if (s_->files.empty()) return report({ShareOutcome::Failed, action, "nothing to share"});
    switch (action) {
        case ShareAction::SaveToVideos:
            return report(saveToVideos());
        case ShareAction::OpenFolder:
            return report(openFolder());
        case ShareAction::CopyPath:
            return report(copyPath());
        case ShareAction::None:
            return report({ShareOutcome::Cancelled, action, ""});
    }
}

ShareResult ShareSheet::saveToVideos() {
    std::string dir = videosDirectory();
    if (dir.empty()) return {ShareOutcome::Failed, ShareAction::SaveToVideos, "no Videos folder"};
    if (!files::makeDirectories(dir))
        return {ShareOutcome::Failed, ShareAction::SaveToVideos, "cannot create " + dir};
    std::string copies;
    for (const std::string& f : s_->files) {
        // The name is picked after the previous copy is in place, so two added files both called
        // "a.mp4" become "a.mp4" and "a (1).mp4".
        std::string to = freeName(dir, fs::path(f).filename());
        std::string error;
        // The first failure ends the action; copies already made stay in the folder.
        if (!copyFile(f, to, error)) return {ShareOutcome::Failed, ShareAction::SaveToVideos, error};
        copies += (copies.empty() ? "" : "\n") + to;
    }
    return {ShareOutcome::Shared, ShareAction::SaveToVideos, copies};
}

ShareResult ShareSheet::openFolder() {
    std::error_code ec;
    // Absolute, so the argument can never be read as an option of the opener.
    std::string folder = fs::absolute(fs::path(s_->files.front()), ec).parent_path().string();
    if (ec || folder.empty() || !fs::is_directory(folder))
        return {ShareOutcome::Failed, ShareAction::OpenFolder, "no folder for " + s_->files.front()};
    std::vector<char*> argv = {const_cast<char*>(s_->options.opener.c_str()),
                               const_cast<char*>(folder.c_str()), nullptr};
    pid_t pid = 0;
    int err = posix_spawnp(&pid, s_->options.opener.c_str(), nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns the error number instead of setting errno.
    if (err != 0)
        return {ShareOutcome::Failed, ShareAction::OpenFolder,
                "cannot start " + s_->options.opener + ": " + std::strerror(err)};
    if (s_->options.waitForOpener) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // An opener killed by a signal counts as failed too.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return {ShareOutcome::Failed, ShareAction::OpenFolder, s_->options.opener + " failed"};
    } else {
        // The opener may keep running (it can start a file manager); reap it whenever it ends.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    return {ShareOutcome::Shared, ShareAction::OpenFolder, folder};
}

ShareResult ShareSheet::copyPath() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return {ShareOutcome::Failed, ShareAction::CopyPath, "no clipboard (no window system)"};
    std::error_code ec;
    std::string path = fs::absolute(fs::path(s_->files.front()), ec).string();
    // If the absolute path cannot be formed, the path is copied as it was added.
    if (ec) path = s_->files.front();
    if (SDL_SetClipboardText(path.c_str()) != 0)
        return {ShareOutcome::Failed, ShareAction::CopyPath, std::string("clipboard: ") + SDL_GetError()};
    return {ShareOutcome::Shared, ShareAction::CopyPath, path};
}

}  // namespace fw
