#pragma once
// ShareSheet, desktop form: offers three actions for the added files and reports the outcome.
//
//   fw::ShareSheet sheet(engine);
//   sheet.addFile(videoPath);
//   sheet.setCallback([](const fw::ShareResult& r) { ... });
//   sheet.share();          // shows the menu of actions(): a dialog with one button per
//                           // action and "Cancel", unless the UI set its own presenter
//   ... a button calls choose(action); "Cancel" or dismissing calls cancel()
//
// A ShareSheet is a handle: copies share one sheet, so a menu that outlives the caller's
// variable still reports to the callback.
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
#include <memory>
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
    // Shows the sheet (a handle to it) and later calls choose() or cancel() on it.
    using Presenter = std::function<void(ShareSheet)>;

    explicit ShareSheet(Engine& engine) : ShareSheet(engine, Options{}) {}
    ShareSheet(Engine& engine, Options options);

    void addFile(std::string path) { s_->files.push_back(std::move(path)); }
    const std::vector<std::string>& files() const { return s_->files; }
    void setCallback(Callback cb) { s_->callback = std::move(cb); }
    // Replaces the engine's presenter (the default shows a dialog).
    static void setPresenter(Engine& engine, Presenter presenter);

    // The menu entries, in order, with their labels.
    static const std::vector<std::pair<ShareAction, std::string>>& actions();

    // Presents the sheet. Without files it fails at once.
    void share();
    bool open() const { return s_->open; }
    void choose(ShareAction action);
    void cancel();

    // The Videos folder the copies go to.
    std::string videosDirectory() const;

  private:
    void report(ShareResult r);
    ShareResult saveToVideos();
    ShareResult openFolder();
    ShareResult copyPath();

    struct State {
        Engine* engine;
        Options options;
        std::vector<std::string> files;
        Callback callback;
        bool open = false;
    };
    std::shared_ptr<State> s_;
};

}  // namespace fw
