#pragma once
// ShareSheet, desktop form: offers three actions for the added files and reports the outcome.
//
//   fw::ShareSheet sheet(engine);
//   sheet.addFile(videoPath);
//   sheet.setCallback([](const fw::ShareResult& r) { ... });
//   sheet.share();          // hands the sheet to the presenter (an in-app menu of actions())
//   ... the presenter calls sheet.choose(action) or sheet.cancel()
//
// Actions:
//   SaveToVideos  copies each file into the Videos folder (XDG_VIDEOS_DIR from user-dirs.dirs,
//                 else ~/Videos; created if missing). The copy is atomic; an existing file of
//                 that name is never replaced: the copy becomes "name (1).mp4", "name (2).mp4"...
//   OpenFolder    starts the opener ("xdg-open") on the first file's folder with posix_spawn and
//                 an argument vector: no shell ever sees the path.
//   CopyPath      puts the first file's path on the SDL clipboard (needs SDL's video subsystem).
// The callback runs once per share(), on the main thread, with the outcome and the action.
#include <functional>
#include <string>
#include <vector>

namespace fw {

class Engine;

enum class ShareAction { None, SaveToVideos, OpenFolder, CopyPath };
enum class ShareOutcome { Shared, Cancelled, Failed };

struct ShareResult {
    ShareOutcome outcome = ShareOutcome::Cancelled;
    ShareAction action = ShareAction::None;
    std::string detail;  // Shared: where it went (the copies, the folder, the path); Failed: why
};

class ShareSheet {
public:
    struct Options {
        std::string opener = "xdg-open";  // looked up on PATH
        bool waitForOpener = false;       // wait for it and fail on a non-zero exit status
        std::string videosDir;            // empty: from the user's XDG settings
    };
    using Callback = std::function<void(const ShareResult&)>;
    // Shows the sheet; the desktop UI sets one that opens its action menu.
    using Presenter = std::function<void(ShareSheet&)>;

    explicit ShareSheet(Engine& engine) : ShareSheet(engine, Options{}) {}
    ShareSheet(Engine& engine, Options options);

    void addFile(std::string path) { files_.push_back(std::move(path)); }
    const std::vector<std::string>& files() const { return files_; }
    void setCallback(Callback cb) { callback_ = std::move(cb); }
    // The engine's presenter (one per engine).
    static void setPresenter(Engine& engine, Presenter presenter);

    // The menu entries, in order, with their labels.
    static const std::vector<std::pair<ShareAction, std::string>>& actions();

    // Presents the sheet. Without a presenter or files it fails at once.
    void share();
    bool open() const { return open_; }
    void choose(ShareAction action);
    void cancel();

    // The Videos folder the copies go to.
    std::string videosDirectory() const;

private:
    void report(ShareResult r);
    ShareResult saveToVideos();
    ShareResult openFolder();
    ShareResult copyPath();

    Engine& engine_;
    Options options_;
    std::vector<std::string> files_;
    Callback callback_;
    bool open_ = false;
};

}  // namespace fw
