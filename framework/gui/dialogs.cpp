/*
 * Runs a stack of modal alerts, from creation to the callbacks they trigger. A dialog joins the
 * shared stack when shown; input is tested against the top one using the same computed layout that
 * drawing uses, so what is seen and what is pressed agree. Choosing a button or dismissing takes
 * the dialog off the stack first, then hands its callback to a queue that an end-of-frame hook
 * drains. Rectangles start at their bottom left, with y growing upward.
 */
#include "framework/gui/dialogs.h"

#include <algorithm>
#include <cmath>

#include "framework/core/log.h"
#include "framework/gui/gui.h"
#include "framework/render/batch2d.h"
#include "framework/render/font.h"
#include "framework/scene/engine.h"

namespace fw {

namespace {
// Sizes of the alert at scale 1, in pixels.
constexpr float kWidth = 270, kPad = 16, kTitlePx = 17, kMessagePx = 13, kButtonH = 44, kButtonPx = 17,
                kRadius = 14, kGap = 4;

// Without a font the width is estimated at 0.55 of the pixel size per byte: "Cancel" at 17 px
// counts as 6 * 17 * 0.55 = 56.1 px.
float measure(Font* f, std::string_view s, float px) {
    return f ? f->measure(s, px) : static_cast<float>(s.size()) * px * 0.55f;
}
float lineHeight(Font* f, float px) {
    return f ? f->lineHeight(px) : px * 1.2f;
}
std::vector<std::string> wrap(Font* f, std::string_view s, float px, float w) {
    if (f) return f->wrap(s, px, w);
    return {std::string(s)};
}
}  // namespace

// --- Dialog ---

void Dialog::addButton(std::string label, std::function<void()> action) {
    buttons_.push_back({std::move(label), std::move(action)});
}

// Showing twice is a no-op, which keeps a dialog in the stack at most once; remove() relies on
// that, as it erases a single entry.
void Dialog::show() {
    if (showing_) return;
    owner_->push(shared_from_this());
}

bool Dialog::press(const std::string& label) {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i].label == label) return pressIndex(static_cast<int>(i));
    return false;
}

bool Dialog::pressIndex(int index) {
    if (!showing_ || index < 0 || index >= buttonCount()) return false;
    // A copy, not a move out of buttons_, so the dialog keeps its action and works when shown
    // again.
    auto action = buttons_[static_cast<size_t>(index)].action;
    // The stack may hold the last reference; without this one, remove() could destroy the dialog
    // before owner_ is read again below.
    auto keep = shared_from_this();
    owner_->remove(this);
    // By now the dialog is off the stack, so the action may show this same dialog again.
    if (action) owner_->queue(std::move(action));
    return true;
}

bool Dialog::dismiss() {
    if (!showing_) return false;
    auto keep = shared_from_this();
    owner_->remove(this);
    if (dismiss_) owner_->queue(dismiss_);
    return true;
}

void Dialog::close() {
    // Here remove() may destroy the dialog, so nothing after it may touch a member.
    if (showing_) owner_->remove(this);
}

Dialog::Layout Dialog::layout(vec2 screen) const {
    Layout L;
    // The shorter side sets the scale, held between 1 and 3: 1080 x 1920 gives 1080 / 540 = 2, and
    // 540 or less stays at 1.
    float s = std::clamp(std::min(screen.x, screen.y) / 540.0f, 1.0f, 3.0f);
    L.scale = s;
    Font* regular = gui::system().font(false);
    Font* bold = gui::system().font(true);
    // A narrow screen keeps 32 px free in total beside the panel. At scale 2 and 1080 px wide, the
    // panel is 540 and text wraps at 540 - 64 = 476.
    float w = std::min(kWidth * s, screen.x - 32);
    float inner = w - 2 * kPad * s;
    L.titleLines = title_.empty() ? std::vector<std::string>{} : wrap(bold, title_, kTitlePx * s, inner);
    L.messageLines =
        message_.empty() ? std::vector<std::string>{} : wrap(regular, message_, kMessagePx * s, inner);
    // Padding, title lines, a gap and message lines if there are any, padding. With no fonts at
    // scale 1, one line each gives 16 + 20.4 + 4 + 15.6 + 16 = 72, and a button row makes it 116.
    float textH = kPad * s + static_cast<float>(L.titleLines.size()) * lineHeight(bold, kTitlePx * s);
    if (!L.messageLines.empty())
        textH += kGap * s + static_cast<float>(L.messageLines.size()) * lineHeight(regular, kMessagePx * s);
    textH += kPad * s;

    // Two short labels sit side by side; more, or longer ones, stack.
    size_t n = buttons_.size();
    // Each of two labels must fit half the panel less 8 px a side, scaled: 135 - 16 = 119 px at
    // scale 1 and full width. One wider label stacks both; a lone button skips the test.
    bool row = n <= 2;
    if (n == 2)
        for (const auto& b : buttons_)
            if (measure(regular, b.label, kButtonPx * s) > w / 2 - 2 * 8 * s) row = false;
    L.stacked = !row;
    float bh = kButtonH * s;
    float buttonsH = n == 0 ? 0 : row ? bh : bh * static_cast<float>(n);
    float h = textH + buttonsH;
    L.panel = Rect{std::round((screen.x - w) / 2), std::round((screen.y - h) / 2), w, h};
    // Title and message positions are the top edges of their first lines, not baselines; draw()
    // steps down from them.
    L.titleY = L.panel.y + h - kPad * s;
    L.messageTop =
        L.titleY - static_cast<float>(L.titleLines.size()) * lineHeight(bold, kTitlePx * s) - kGap * s;
    for (size_t i = 0; i < n; ++i) {
        if (row) {
            float bw = w / static_cast<float>(n);
            L.buttons.push_back(Rect{L.panel.x + bw * static_cast<float>(i), L.panel.y, bw, bh});
        } else {
            // The first button goes on top: three at scale 1 have their bottoms 88, 44 and 0 px
            // above the panel's bottom edge.
            L.buttons.push_back(
                Rect{L.panel.x, L.panel.y + buttonsH - bh * static_cast<float>(i + 1), w, bh});
        }
    }
    return L;
}

// --- Dialogs ---

Dialogs& dialogs() {
    Engine& e = engine();
    gui::system();
    if (auto* d = e.service<Dialogs>()) return *d;
    return e.provide(std::make_unique<Dialogs>(e));
}

Dialogs::Dialogs(Engine& engine) : engine_(engine) {
    endFrameHook_ = engine.addHook(
        Phase::EndFrame, [this] { runQueued(); }, 1000);
    renderHook_ = engine.addHook(
        Phase::Render, [this] { draw(); }, 110);
    // Dialogs belong to the screen that showed them: a scene change closes them, and their
    // pending actions never reach the objects of the scene that went.
    unloadListener_ = engine.scenes().onUnload([this] {
        closeAll();
        queued_.clear();
    });
}

Dialogs::~Dialogs() {
    engine_.scenes().removeUnloadListener(unloadListener_);
    engine_.removeHook(endFrameHook_);
    engine_.removeHook(renderHook_);
    // Callers may still hold dialogs, which keep a plain pointer to this object. With showing_
    // cleared, press(), dismiss() and close() return before following it.
    for (auto& d : stack_) d->showing_ = false;
}

std::shared_ptr<Dialog> Dialogs::create(std::string title, std::string message) {
    return std::shared_ptr<Dialog>(new Dialog(*this, std::move(title), std::move(message)));
}

void Dialogs::push(std::shared_ptr<Dialog> d) {
    // What the user is asked goes to the log too, on one line, for support and for the tests
    // that watch a real window.
    std::string line = "dialog: " + d->title_ + " | ";
    for (char c : d->message_) line += c == '\n' ? std::string("\\n") : std::string(1, c);
    line += " |";
    for (const auto& b : d->buttons_) line += " [" + b.label + "]";
    logInfo(line);
    d->showing_ = true;
    stack_.push_back(std::move(d));
    // A press begun on the previous top dialog must not be completed by a release on the new one,
    // where the same index is another button.
    pressedButton_ = -1;
    pressOutside_ = false;
}

void Dialogs::remove(const Dialog* d) {
    for (auto it = stack_.begin(); it != stack_.end(); ++it)
        if (it->get() == d) {
            (*it)->showing_ = false;
            stack_.erase(it);
            break;
        }
    pressedButton_ = -1;
    pressOutside_ = false;
}

void Dialogs::queue(std::function<void()> fn) {
    // Inside a frame the callback waits for runQueued(), so it can't change the stack in the
    // middle of input handling; outside one it runs before this returns.
    if (engine_.inFrame())
        queued_.push_back(std::move(fn));
    else
        fn();
}

void Dialogs::runQueued() {
    // Actions may show dialogs and press buttons again; what they queue runs in this same pass.
    for (int guard = 0; !queued_.empty() && guard < 64; ++guard) {
        // The batch is taken out first because a callback that queues another would grow the
        // vector being iterated. After 64 rounds the rest waits for the next call, so callbacks
        // that keep queueing can't hang the frame.
        auto batch = std::move(queued_);
        queued_.clear();
        for (auto& fn : batch) fn();
    }
}

bool Dialogs::pressTop(const std::string& label) {
    Dialog* d = top();
    return d && d->press(label);
}

void Dialogs::closeAll() {
    for (auto& d : stack_) d->showing_ = false;
    stack_.clear();
}

bool Dialogs::handleInput() {
    Dialog* d = top();
    if (!d) return false;
    Input& in = engine_.input();
    // The dialog may be gone once dismiss() returns, so the pointer part below must not run.
    if (in.keyDown(Key::Escape)) {
        d->dismiss();
        return true;
    }
    bool down, up;
    vec2 pos;
    if (in.touchMode()) {
        if (in.touchCount() == 0) return true;
        const Touch& t = in.touch(0);
        pos = t.position;
        down = t.phase == TouchPhase::Began;
        up = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    } else {
        pos = in.mousePosition();
        down = in.mouseButtonDown(kLeftButton);
        up = in.mouseButtonUp(kLeftButton);
    }
    vec2 screen(engine_.platform().screenWidth(), engine_.platform().screenHeight());
    Dialog::Layout L = d->layout(screen);
    auto buttonAt = [&](vec2 p) {
        for (size_t i = 0; i < L.buttons.size(); ++i)
            if (L.buttons[i].contains(p)) return static_cast<int>(i);
        return -1;
    };
    // Press and release are tested in turn, so both may fall in one frame. A press on the panel
    // but on no button leaves -1 and false, and its release does nothing.
    if (down) {
        pressedButton_ = buttonAt(pos);
        pressOutside_ = !L.panel.contains(pos);
    }
    if (up) {
        int b = pressedButton_;
        bool outside = pressOutside_;
        pressedButton_ = -1;
        pressOutside_ = false;
        // Sliding off a button before release cancels it, and dismissal needs both ends outside
        // the panel, so a drag that starts inside can't close the dialog.
        if (b >= 0 && buttonAt(pos) == b)
            d->pressIndex(b);
        else if (outside && !L.panel.contains(pos))
            d->dismiss();
    }
    return true;
}

void Dialogs::draw() {
    if (stack_.empty()) return;
    Batch2D* b = gui::system().batch();
    if (!b) return;
    Font* regular = gui::system().font(false);
    Font* bold = gui::system().font(true);
    vec2 screen(engine_.platform().screenWidth(), engine_.platform().screenHeight());
    b->begin(screen);
    for (size_t k = 0; k < stack_.size(); ++k) {
        const Dialog& d = *stack_[k];
        bool isTop = k + 1 == stack_.size();
        // Drawn just before the top panel, the shade also darkens the dialogs beneath, and is laid
        // once however deep the stack.
        if (isTop) b->rect(vec2(0), screen, vec4(0, 0, 0, 0.4f));
        Dialog::Layout L = d.layout(screen);
        float s = L.scale;
        const Rect& p = L.panel;
        b->rect(p.min(), p.size(), vec4(0.97f, 0.97f, 0.97f, 1), kRadius * s);
        if (bold && regular) {
            float y = L.titleY;
            for (const auto& line : L.titleLines) {
                float px = kTitlePx * s;
                // Down by the ascent to the baseline, then by the rest after drawing: each line
                // moves y by one full line height, as layout() counted.
                y -= bold->ascent(px);
                b->text(*bold, line,
                        vec2(std::round(p.x + (p.width - bold->measure(line, px)) / 2), std::round(y)), px,
                        vec4(0, 0, 0, 1));
                y -= bold->lineHeight(px) - bold->ascent(px);
            }
            y = L.messageTop;
            for (const auto& line : L.messageLines) {
                float px = kMessagePx * s;
                y -= regular->ascent(px);
                b->text(*regular, line,
                        vec2(std::round(p.x + (p.width - regular->measure(line, px)) / 2), std::round(y)), px,
                        vec4(0.1f, 0.1f, 0.1f, 1));
                y -= regular->lineHeight(px) - regular->ascent(px);
            }
        }
        vec4 sep(0.75f, 0.75f, 0.78f, 1);
        for (size_t i = 0; i < L.buttons.size(); ++i) {
            const Rect& r = L.buttons[i];
            if (isTop && static_cast<int>(i) == pressedButton_) {
                // Keep the panel's rounded bottom corners: the last row's highlight is inset.
                b->rect(r.min() + vec2(0, 1), r.size() - vec2(0, 1), vec4(0.85f, 0.85f, 0.87f, 1),
                        r.y <= p.y + 0.5f ? kRadius * s : 0.0f);
            }
            if (i == 0 || L.stacked) b->rect(vec2(p.x, r.y + r.height - 1), vec2(p.width, 1), sep);
            if (i > 0 && !L.stacked) b->rect(vec2(r.x, r.y), vec2(1, r.height), sep);
            if (regular) {
                float px = kButtonPx * s;
                const std::string& label = d.buttonLabel(static_cast<int>(i));
                float w = regular->measure(label, px);
                float base = r.y + (r.height - (regular->ascent(px) + regular->descent(px))) / 2;
                b->text(*regular, label, vec2(std::round(r.x + (r.width - w) / 2), std::round(base)), px,
                        vec4(0.0f, 0.48f, 1.0f, 1));
            }
        }
    }
    b->end();
}

}  // namespace fw
