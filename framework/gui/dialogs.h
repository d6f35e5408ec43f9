#pragma once
// Confirmation dialogs: in-app modals in the style of a phone's alert (rounded white panel, bold
// title, message, a row of buttons, or a stack when they do not fit side by side).
//
//   auto d = fw::dialogs().create("Delete Animation?", "");
//   d->addButton("No", [] {});
//   d->addButton("Yes", [=] { remove(name); });
//   d->setDismissListener([] { fw::logInfo("dismiss listener"); });
//   d->show();
//
// Dialogs shown in one frame stack, the last shown on top; only the top one takes input, and
// while any is shown the UI and the 3D view under it get no pointer input (pointerOverUI() is
// true everywhere). A button closes its dialog at once and runs its action between frames (at
// the end of the frame, or at once when pressed between frames). Escape or a press outside the
// panel dismisses the top dialog and runs its dismiss listener the same way.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/math.h"
#include "framework/gui/rect_transform.h"

namespace fw {

class Engine;
class Dialogs;

class Dialog : public std::enable_shared_from_this<Dialog> {
  public:
    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    void setMessage(std::string m) { message_ = std::move(m); }

    void addButton(std::string label, std::function<void()> action);
    void setDismissListener(std::function<void()> listener) { dismiss_ = std::move(listener); }
    int buttonCount() const { return static_cast<int>(buttons_.size()); }
    const std::string& buttonLabel(int index) const { return buttons_.at(static_cast<size_t>(index)).label; }

    void show();
    bool isShowing() const { return showing_; }
    // As if the user pressed the button with this label: closes the dialog and queues the
    // action. False (nothing happens) when the dialog is not showing or has no such button.
    bool press(const std::string& label);
    bool pressIndex(int index);
    // As if the user pressed Escape / outside the panel.
    bool dismiss();
    // Closes without running anything.
    void close();

    // Layout on a screen of this size (pixels): the panel and each button's rectangle.
    struct Layout {
        Rect panel;
        std::vector<Rect> buttons;
        float titleY = 0, messageTop = 0;
        std::vector<std::string> titleLines, messageLines;
        bool stacked = false;
        float scale = 1;
    };
    Layout layout(vec2 screen) const;

  private:
    friend class Dialogs;
    explicit Dialog(Dialogs& owner, std::string title, std::string message)
        : owner_(&owner), title_(std::move(title)), message_(std::move(message)) {}
    struct Button {
        std::string label;
        std::function<void()> action;
    };
    Dialogs* owner_;
    std::string title_, message_;
    std::vector<Button> buttons_;
    std::function<void()> dismiss_;
    bool showing_ = false;
};

class Dialogs {
  public:
    explicit Dialogs(Engine& engine);
    ~Dialogs();
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;

    std::shared_ptr<Dialog> create(std::string title, std::string message);
    // Shown dialogs, bottom first.
    const std::vector<std::shared_ptr<Dialog>>& shown() const { return stack_; }
    int count() const { return static_cast<int>(stack_.size()); }
    bool anyShown() const { return !stack_.empty(); }
    // The top dialog, or null.
    Dialog* top() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    // Presses a button of the top dialog by label; false when there is none.
    bool pressTop(const std::string& label);
    // Closes every dialog without running anything (scene change).
    void closeAll();

    // --- used by the UI system ---
    // Routes this frame's pointer and keys to the top dialog; returns whether dialogs took input.
    bool handleInput();
    void draw();
    // Runs the queued button actions and dismiss listeners.
    void runQueued();

  private:
    friend class Dialog;
    void push(std::shared_ptr<Dialog> d);
    void remove(const Dialog* d);
    void queue(std::function<void()> fn);
    Engine& engine_;
    std::vector<std::shared_ptr<Dialog>> stack_;
    std::vector<std::function<void()>> queued_;
    int pressedButton_ = -1;
    bool pressOutside_ = false;
    int endFrameHook_ = 0, renderHook_ = 0, unloadListener_ = 0;
};

// The dialog service of the current engine (created on first use).
Dialogs& dialogs();

}  // namespace fw
