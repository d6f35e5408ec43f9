/*
 * Drives a running engine from a text script: it injects mouse, touch and keyboard input, answers
 * dialogs and saves screenshots or dumps. parseScript splits each line into words and checks them
 * against the verbs table, so a mistyped command is refused before anything runs. runScript hands
 * the accepted commands to a Runner, which carries them out in order and steps the engine so that
 * injected input is processed. Runner reads arguments by index without counting them, so commands
 * must have passed parseScript first. Script positions count y down from the top, engine positions
 * up from the bottom.
 */
#include "apps/vantrel/script.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>

#include "apps/vantrel/args.h"
#include "apps/vantrel/dump.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/gui.h"
#include "framework/image/image.h"
#include "framework/render/camera.h"
#include "framework/render/renderer.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace vantrel {
namespace {

// The engine is told this much time passed per step, whatever the real clock says, so a script's
// timing is counted in frames: `wait 30` advances it by 30 / 60 = 0.5 seconds.
constexpr float kFrame = 1.0f / 60.0f;

// What each argument must be; a script is checked whole against this before it runs.
enum class Arg {
    Word,     // any word (an object name, a file)
    Coord,    // a pixel coordinate or offset
    Frames,   // a frame count
    Finger,   // a touch id
    Pointer,  // left, right or touch
    Press,    // left or touch
    Button,   // left or right
    KeyName,  // see keyByName
    Steps,    // scroll wheel steps
    Event,    // low-memory or quit
};

// Arguments are matched by position, the optional ones after the required ones. `drag` has five
// required and one optional, so it takes five or six words.
struct Verb {
    std::vector<Arg> required;
    std::vector<Arg> optional;
    bool anyWords = false;  // takes any number of words instead (type)
};

// Coordinates and offsets beyond this are mistakes, not positions on any screen.
constexpr float kMaxCoord = 1e6f;
constexpr float kMaxScrollSteps = 1000.0f;
// Also bounds Runner's table of touch positions, which is keyed by touch id: at most 100 entries,
// 0 to 99.
constexpr int kMaxFinger = 99;

// verb -> arguments. Coordinates are window pixels from the top-left corner, as in a
// screenshot; offsets are pixels right and down.
const std::map<std::string, Verb>& verbs() {
    using A = Arg;
    // Built on the first call and shared afterwards. A verb added here also needs a branch in
    // Runner::execute, or its lines pass parseScript and then fail as unknown when run. The
    // required counts matter too: execute reads those arguments without checking that they exist.
    static const std::map<std::string, Verb> v = {
        {"press", {{A::Word}, {}}},                                                     // press NAME
        {"drag", {{A::Coord, A::Coord, A::Coord, A::Coord, A::Frames}, {A::Pointer}}},  // X Y DX DY FRAMES
        {"drag-object", {{A::Word, A::Coord, A::Coord, A::Frames}, {A::Pointer}}},      // NAME DX DY FRAMES
        {"press-at", {{A::Word, A::Coord}, {}}},                                        // NAME X
        {"drag-at", {{A::Word, A::Coord, A::Coord, A::Frames}, {A::Press}}},            // NAME X1 X2 FRAMES
        {"mouse-down", {{A::Coord, A::Coord}, {A::Button}}},                            // X Y [left|right]
        {"mouse-move", {{A::Coord, A::Coord}, {}}},                                     // X Y
        {"mouse-up", {{}, {A::Button}}},                                                // [left|right]
        {"touch-down", {{A::Finger, A::Coord, A::Coord}, {}}},                          // ID X Y
        {"touch-move", {{A::Finger, A::Coord, A::Coord}, {}}},                          // ID X Y
        {"touch-up", {{A::Finger}, {}}},                                                // ID
        {"scroll", {{A::Steps}, {}}},                                                   // STEPS (+: forward)
        {"type", {{}, {}, true}},                                                       // TEXT...
        {"key", {{A::KeyName}, {}}},                                                    // NAME
        {"wait", {{A::Frames}, {}}},                                                    // FRAMES
        {"screenshot", {{A::Word}, {}}},                                                // FILE.png
        {"dump", {{A::Word}, {}}},                                                      // FILE.json
        {"answer", {{A::Word}, {}}},                                                    // LABEL
        {"dismiss", {{}, {}}},
        {"event", {{A::Event}, {}}},  // low-memory|quit
        {"quit", {{}, {}}},
    };
    return v;
}

// Used both by checkArg and by Runner::execute, so a coordinate accepted when the script is
// checked is accepted again, with the same limit, when it runs.
bool parseNumber(const std::string& s, float& out) {
    return parseFiniteNumber(s, kMaxCoord, out);
}

// Zero is allowed: `wait 0` steps no frame, and a drag over 0 frames is treated as one over 1.
bool parseCount(const std::string& s, int& out) {
    return parseWholeNumber(s, 0, kMaxFrames, out);
}

// Letters in either case, digits, and the named keys.
fw::Key keyByName(const std::string& n) {
    // These names are case-sensitive, unlike single letters: `Left` is found, while `left` is not
    // and, being longer than one character, ends up as Unknown.
    static const std::map<std::string, fw::Key> keys = {
        {"Left", fw::Key::LeftArrow}, {"Right", fw::Key::RightArrow},    {"Up", fw::Key::UpArrow},
        {"Down", fw::Key::DownArrow}, {"Escape", fw::Key::Escape},       {"Return", fw::Key::Return},
        {"Enter", fw::Key::Return},   {"Backspace", fw::Key::Backspace}, {"Delete", fw::Key::Delete},
        {"Tab", fw::Key::Tab},        {"Space", fw::Key::Space},         {"Home", fw::Key::Home},
        {"End", fw::Key::End}};
    auto it = keys.find(n);
    if (it != keys.end()) return it->second;
    // Counts on fw::Key having its letters in a row from A, as the digits below must be from Num0:
    // `c` and `C` both give A + 2, and `7` gives Num0 + 7. The unsigned char cast is needed
    // because isalpha and tolower are undefined for negative values.
    if (n.size() == 1 && std::isalpha(static_cast<unsigned char>(n[0]))) {
        int letter = std::tolower(static_cast<unsigned char>(n[0])) - 'a';
        return static_cast<fw::Key>(static_cast<int>(fw::Key::A) + letter);
    }
    if (n.size() == 1 && n[0] >= '0' && n[0] <= '9')
        return static_cast<fw::Key>(static_cast<int>(fw::Key::Num0) + (n[0] - '0'));
    return fw::Key::Unknown;
}

// Empty when `word` is a valid argument of that kind, else what is wrong with it.
std::string checkArg(Arg kind, const std::string& word) {
    // Scratch for the parsers. Only whether the word parses matters here; the value is dropped,
    // and execute parses the word again when the command runs.
    float f;
    int i;
    std::string quoted = "\"" + word + "\"";
    switch (kind) {
        case Arg::Word:
            // Whether an object, button or file of this name can be used depends on the state when
            // the command runs, so that is left to execute.
            return {};
        case Arg::Coord:
            if (parseNumber(word, f)) return {};
            return quoted + " is not a number (pixels, at most 1000000 either way)";
        case Arg::Frames:
            if (parseCount(word, i)) return {};
            return quoted + " is not a frame count (a whole number from 0 to " + std::to_string(kMaxFrames) +
                   ")";
        case Arg::Finger:
            if (parseWholeNumber(word, 0, kMaxFinger, i)) return {};
            return quoted + " is not a touch id (a whole number from 0 to " + std::to_string(kMaxFinger) +
                   ")";
        case Arg::Pointer:
            if (word == "left" || word == "right" || word == "touch") return {};
            return "unknown pointer " + quoted + " (left, right or touch)";
        case Arg::Press:
            if (word == "left" || word == "touch") return {};
            return "unknown pointer " + quoted + " (left or touch)";
        case Arg::Button:
            if (word == "left" || word == "right") return {};
            return "unknown button " + quoted + " (left or right)";
        case Arg::KeyName:
            if (keyByName(word) != fw::Key::Unknown) return {};
            return "unknown key " + quoted;
        case Arg::Steps:
            if (parseFiniteNumber(word, kMaxScrollSteps, f)) return {};
            return quoted + " is not a number of scroll steps (at most 1000 either way)";
        case Arg::Event:
            if (word == "low-memory" || word == "quit") return {};
            return "unknown event " + quoted + " (low-memory or quit)";
    }
    return {};
}

// Carries out one script. It borrows the engine, which must outlive it, and keeps between commands
// only what later ones may need, such as where each finger was last put.
class Runner {
  public:
    explicit Runner(fw::Engine& e) : engine_(e) {}

    // Stops at the first command that fails and names its script line. A quit, whether asked for
    // by the command or raised in the engine while it stepped, also ends the run, but as a
    // success, and the remaining commands are skipped.
    ScriptResult run(const std::vector<ScriptCommand>& commands) {
        for (const ScriptCommand& c : commands) {
            line_ = c.line;
            error_.clear();
            bool quit = false;
            if (!execute(c, quit))
                return {false, false, "script line " + std::to_string(c.line) + ": " + error_};
            if (quit || engine_.quitRequested()) return {true, true, {}};
        }
        return {};
    }

  private:
    // Flips y and leaves x alone. The extra 1 makes the first and last pixel rows swap exactly: in
    // a window 720 high, script y 0 becomes 719 and 719 becomes 0.
    fw::vec2 toScreen(float x, float y) const {
        return {x, static_cast<float>(engine_.platform().screenHeight()) - 1.0f - y};
    }

    // Checks for a quit before each frame, so it may run fewer frames than asked, and none at all
    // once a quit is pending. run notices the quit after the command returns.
    void step(int frames = 1) {
        for (int i = 0; i < frames && !engine_.quitRequested(); ++i) engine_.step(kFrame);
    }

    // Returns false so that a caller can record the message and leave in one statement. run prints
    // error_ when execute returns false, so each failing path has to pass through here.
    bool fail(std::string m) {
        error_ = std::move(m);
        return false;
    }

    // The screen point of a named object: its rectangle's centre for UI, else its position as
    // the main camera sees it.
    bool objectPoint(const std::string& name, fw::vec2& out) {
        fw::Scene* scene = engine_.scene();
        fw::Object* o = scene ? scene->find(name) : nullptr;
        if (!o) return fail("no active object named \"" + name + "\"");
        if (auto* rect = o->getComponent<fw::RectTransform>()) {
            // Earlier commands may have changed the UI, so layout is brought up to date before the
            // rectangle's position is read.
            fw::gui::system().layoutAll();
            out = fw::gui::screenPointOf(*rect);
            return true;
        }
        fw::Camera* cam = fw::Camera::main();
        if (!cam) return fail("no main camera to find \"" + name + "\" on screen");
        fw::vec3 p = cam->worldToScreenPoint(o->transform().position());
        if (p.z <= 0) return fail("\"" + name + "\" is behind the camera");
        out = {p.x, p.y};
        return true;
    }

    // The screen point `x` units from the left edge of a named UI rectangle, in its own units, at
    // its vertical centre. It must be where the rectangle can be seen: inside the window and
    // inside every scroll area's mask above it.
    bool rectPoint(const std::string& name, float x, fw::vec2& out) {
        fw::Scene* scene = engine_.scene();
        fw::Object* o = scene ? scene->find(name) : nullptr;
        if (!o) return fail("no active object named \"" + name + "\"");
        auto* rect = o->getComponent<fw::RectTransform>();
        if (!rect) return fail("\"" + name + "\" is not a UI rectangle");
        fw::gui::system().layoutAll();
        const float width = rect->rect().width;
        // Also protects the division by `width` further down.
        if (width <= 0) return fail("\"" + name + "\" has no width");
        auto view = fw::gui::cameraOf(*rect);
        // `cam` points into `view`, so `view` has to stay alive as long as `cam` is used. It is
        // null when the rectangle has no camera view.
        const fw::CanvasView* cam = view ? &*view : nullptr;
        fw::vec3 c[4];  // lower-left, upper-left, upper-right, lower-right
        rect->worldCorners(c);
        // Walks from the lower-left corner along the bottom edge by x / width, then half way up
        // the left edge. With a width of 200, x = 50 goes a quarter of the way across. Working
        // from the world corners keeps the point right when the rectangle is scaled or rotated,
        // since x is in the rectangle's own units and not in pixels.
        const fw::vec3 world = c[0] + (c[3] - c[0]) * (x / width) + (c[1] - c[0]) * 0.5f;
        out = fw::gui::worldToScreenPoint(cam, world);
        const float w = static_cast<float>(engine_.platform().screenWidth());
        const float h = static_cast<float>(engine_.platform().screenHeight());
        // %g keeps the number as short as a script would write it: 50 and not 50.000000. The
        // result is fail's false, so callers return it directly.
        auto hidden = [&] {
            char where[64];
            std::snprintf(where, sizeof where, "%g", static_cast<double>(x));
            return fail(std::string("x ") + where + " of \"" + name + "\" is not in sight");
        };
        if (out.x < 0 || out.y < 0 || out.x > w || out.y > h) return hidden();
        // Starts at the parent, so a mask on the object itself is not tested, and climbs to the
        // root because scroll areas can be nested and each one may cut the point off.
        for (fw::Transform* t = o->transform().parent(); t; t = t->parent()) {
            if (!t->object().getComponent<fw::RectMask>()) continue;
            auto* mask = t->object().getComponent<fw::RectTransform>();
            fw::vec3 m[4];
            mask->worldCorners(m);
            // Two opposite corners, lower-left and upper-right, are enough for the bounds. min and
            // max below make the test independent of which one ends up further left or lower on
            // screen. A point exactly on the mask's edge counts as visible.
            fw::vec2 a = fw::gui::worldToScreenPoint(cam, m[0]), b = fw::gui::worldToScreenPoint(cam, m[2]);
            if (out.x < std::min(a.x, b.x) || out.x > std::max(a.x, b.x) || out.y < std::min(a.y, b.y) ||
                out.y > std::max(a.y, b.y))
                return hidden();
        }
        return true;
    }

    // For `touch` only the flag is set and `button` is left as it was, so callers must look at
    // `touch` before they read `button`.
    bool buttonOf(const std::string& s, int& button, bool& touch) {
        touch = false;
        if (s.empty() || s == "left")
            button = fw::kLeftButton;
        else if (s == "right")
            button = fw::kRightButton;
        else if (s == "touch")
            touch = true;
        else
            return fail("unknown pointer \"" + s + "\" (left, right or touch)");
        return true;
    }

    // A click (or a tap, in touch mode) at a screen point: down in one frame, up in the next.
    void press(fw::vec2 p) {
        fw::Input& in = engine_.input();
        // Read once, so that the press and the release go through the same device even if the mode
        // changes during the frame between them.
        bool touch = in.touchMode();
        if (touch)
            in.injectTouch(kScriptFinger, fw::TouchPhase::Began, p);
        else {
            // The pointer is moved first, so the button goes down at `p` and not where the last
            // command left the mouse.
            in.injectMouseMove(p);
            in.injectMouseButton(fw::kLeftButton, true);
        }
        step();
        if (touch)
            in.injectTouch(kScriptFinger, fw::TouchPhase::Ended, p);
        else
            in.injectMouseButton(fw::kLeftButton, false);
        step();
    }

    // Press at `from`, move by `delta` over `frames` frames, release.
    void drag(fw::vec2 from, fw::vec2 delta, int frames, int button, bool touch) {
        fw::Input& in = engine_.input();
        // At least one frame, because the loop divides by `frames` and must produce a move to the
        // end point.
        frames = std::max(frames, 1);
        if (touch)
            in.injectTouch(kScriptFinger, fw::TouchPhase::Began, from);
        else {
            in.injectMouseMove(from);
            in.injectMouseButton(button, true);
        }
        // The press gets a frame of its own before any movement. With the release's frame at the
        // end, a drag over N frames steps N + 2.
        step();
        for (int i = 1; i <= frames; ++i) {
            // Positions are computed from the start each time, so rounding does not build up. A
            // delta of 100 over 4 frames gives 25, 50, 75 and 100; the last fraction is exactly 1,
            // so the release below happens where the last move ended.
            fw::vec2 p = from + delta * (static_cast<float>(i) / static_cast<float>(frames));
            if (touch)
                in.injectTouch(kScriptFinger, fw::TouchPhase::Moved, p);
            else
                in.injectMouseMove(p);
            step();
        }
        if (touch)
            in.injectTouch(kScriptFinger, fw::TouchPhase::Ended, from + delta);
        else
            in.injectMouseButton(button, false);
        step();
    }

    // Runs one command and returns false with error_ set if it cannot. Required arguments are
    // indexed without a check and optional ones only after a look at a.size(), which relies on
    // parseScript having counted them.
    bool execute(const ScriptCommand& c, bool& quit) {
        fw::Input& in = engine_.input();
        const auto& a = c.args;
        auto num = [&](size_t i, float& v) {
            if (!parseNumber(a[i], v)) return fail("\"" + a[i] + "\" is not a number");
            return true;
        };
        auto count = [&](size_t i, int& v) {
            if (!parseCount(a[i], v)) return fail("\"" + a[i] + "\" is not a frame count");
            return true;
        };
        if (c.verb == "press") {
            fw::vec2 p;
            if (!objectPoint(a[0], p)) return false;
            press(p);
            return true;
        }
        if (c.verb == "press-at") {
            float x;
            fw::vec2 p;
            if (!num(1, x) || !rectPoint(a[0], x, p)) return false;
            press(p);
            return true;
        }
        if (c.verb == "drag-at") {
            float x1, x2;
            int frames, button;
            bool touch;
            fw::vec2 from, to;
            if (!num(1, x1) || !num(2, x2) || !count(3, frames)) return false;
            // Both ends are located before any input is sent, so if either is out of sight the
            // command fails without leaving a button or finger down.
            if (!rectPoint(a[0], x1, from) || !rectPoint(a[0], x2, to)) return false;
            // Without an explicit pointer the drag follows the engine's current mode, as press
            // does.
            std::string pointer = a.size() > 4 ? a[4] : (in.touchMode() ? "touch" : "left");
            if (!buttonOf(pointer, button, touch)) return false;
            drag(from, to - from, frames, button, touch);
            return true;
        }
        if (c.verb == "drag" || c.verb == "drag-object") {
            bool object = c.verb == "drag-object";
            // Index of DX, which differs because a name takes one word and a position two. DY,
            // FRAMES and the optional pointer follow it, so the pointer is word 4 for drag-object
            // and word 5 for drag.
            size_t base = object ? 1 : 2;
            fw::vec2 from;
            float x = 0, y = 0, dx, dy;
            int frames, button;
            bool touch;
            if (object) {
                if (!objectPoint(a[0], from)) return false;
            } else {
                if (!num(0, x) || !num(1, y)) return false;
                from = toScreen(x, y);
            }
            if (!num(base, dx) || !num(base + 1, dy) || !count(base + 2, frames)) return false;
            std::string pointer = a.size() > base + 3 ? a[base + 3] : (in.touchMode() ? "touch" : "left");
            if (!buttonOf(pointer, button, touch)) return false;
            // An offset needs only its sign flipped, not the window height that toScreen uses: DY
            // 30, meaning down in the script, becomes -30.
            drag(from, {dx, -dy}, frames, button, touch);
            return true;
        }
        if (c.verb == "mouse-down" || c.verb == "mouse-move") {
            float x, y;
            if (!num(0, x) || !num(1, y)) return false;
            in.injectMouseMove(toScreen(x, y));
            if (c.verb == "mouse-down") {
                int button;
                bool touch;
                if (!buttonOf(a.size() > 2 ? a[2] : "left", button, touch)) return false;
                if (touch) return fail("mouse-down takes left or right");
                in.injectMouseButton(button, true);
            }
            step();
            return true;
        }
        // Takes no position: the button is released wherever the pointer was last moved, so a drag
        // by hand is mouse-down, some mouse-move lines, then mouse-up.
        if (c.verb == "mouse-up") {
            int button;
            bool touch;
            if (!buttonOf(a.empty() ? "left" : a[0], button, touch)) return false;
            if (touch) return fail("mouse-up takes left or right");
            in.injectMouseButton(button, false);
            step();
            return true;
        }
        if (c.verb == "touch-down" || c.verb == "touch-move" || c.verb == "touch-up") {
            int id;
            if (!parseWholeNumber(a[0], 0, kMaxFinger, id)) return fail("\"" + a[0] + "\" is not a touch id");
            // touch-up has no coordinates, so the finger is lifted where the last touch command
            // for this id put it. The other two verbs replace this value below.
            fw::vec2 p = last_[id];
            if (c.verb != "touch-up") {
                float x, y;
                if (!num(1, x) || !num(2, y)) return false;
                p = toScreen(x, y);
            }
            fw::TouchPhase phase = c.verb == "touch-down"   ? fw::TouchPhase::Began
                                   : c.verb == "touch-move" ? fw::TouchPhase::Moved
                                                            : fw::TouchPhase::Ended;
            in.injectTouch(id, phase, p);
            last_[id] = p;
            step();
            return true;
        }
        if (c.verb == "scroll") {
            float steps;
            if (!parseFiniteNumber(a[0], kMaxScrollSteps, steps))
                return fail("\"" + a[0] + "\" is not a number");
            in.injectScroll({0, steps});
            step();
            return true;
        }
        if (c.verb == "type") {
            std::string text;
            // Words are joined by one space, so `type a   b` enters "a b". Quotes keep longer runs
            // of blanks, since parseScript then delivers them inside one word.
            for (size_t i = 0; i < a.size(); ++i) text += (i ? " " : "") + a[i];
            in.injectText(text);
            step();
            return true;
        }
        if (c.verb == "key") {
            fw::Key k = keyByName(a[0]);
            if (k == fw::Key::Unknown) return fail("unknown key \"" + a[0] + "\"");
            in.injectKeyPress(k);
            step(2);
            return true;
        }
        if (c.verb == "wait") {
            int frames;
            if (!count(0, frames)) return false;
            step(frames);
            return true;
        }
        if (c.verb == "screenshot") {
            // Like dump below, this steps no frame, so adding one to a script does not shift the
            // timing of the commands after it.
            fw::Renderer* r = fw::renderer(engine_);
            std::vector<std::uint8_t> rgba;
            int w = 0, h = 0;
            if (!r || !r->readScreenPixels(rgba, w, h))
                return fail("no graphics device to take a screenshot");
            std::string error;
            if (!saveScreenshot(a[0], rgba, w, h, &error)) return fail("cannot write " + a[0] + ": " + error);
            return true;
        }
        if (c.verb == "dump") {
            if (!fw::files::writeAtomic(a[0], dumpUI(engine_))) return fail("cannot write " + a[0]);
            return true;
        }
        if (c.verb == "quit") {
            // Only the flag is set. run turns it into a result that reports the quit, and the
            // engine itself is not told to stop here.
            quit = true;
            return true;
        }
        if (c.verb == "answer") {
            // Only the topmost dialog can be answered. With several open, a script has to deal
            // with them from the top down.
            fw::Dialog* top = fw::dialogs().top();
            if (!top) return fail("no dialog is shown to answer \"" + a[0] + "\"");
            if (!top->press(a[0])) {
                std::string labels;
                // The separator is chosen while `labels` is still unchanged, so the first label
                // gets none: buttons Yes and No are listed as "Yes", "No".
                for (int i = 0; i < top->buttonCount(); ++i)
                    (labels += labels.empty() ? "" : ", ") += "\"" + top->buttonLabel(i) + "\"";
                return fail("the dialog \"" + top->title() + "\" has no button \"" + a[0] + "\" (it has " +
                            labels + ")");
            }
            step();  // the answer's follow-up dialog, if any, opens in this frame
            return true;
        }
        if (c.verb == "dismiss") {
            fw::Dialog* top = fw::dialogs().top();
            if (!top || !top->dismiss()) return fail("no dialog is shown to dismiss");
            step();
            return true;
        }
        if (c.verb == "event") {
            fw::Platform& platform = engine_.platform();
            if (a[0] == "low-memory") {
                // Low memory, like a quit request that is turned down, falls through to the step
                // below, so the app gets a frame to react and the script can go on, for example
                // with `answer`. An accepted quit returns without a frame, and run ends the
                // script.
                platform.raiseLowMemory();
            } else if (platform.requestQuit()) {
                // As closing the window: the app quits unless it asks first.
                engine_.quit();
                return true;
            }
            step();
            return true;
        }
        return fail("unknown command \"" + c.verb + "\"");
    }

    // press and drag use this touch id, which a script may also give to touch-down. To hold a
    // finger down during them, a script needs a different id.
    static constexpr int kScriptFinger = 0;
    fw::Engine& engine_;
    int line_ = 0;
    std::string error_;
    // Last position per touch id, in engine screen coordinates, so after toScreen.
    std::map<int, fw::vec2> last_;
};

}  // namespace

// `bottomUpRgba` must hold width * height * 4 bytes, lowest row first. `error` may be null when
// the caller does not need the reason.
bool saveScreenshot(const std::string& path, const std::vector<std::uint8_t>& bottomUpRgba, int width,
                    int height, std::string* error) {
    fw::Bitmap img;
    img.width = width;
    img.height = height;
    img.channels = 4;
    img.pixels.resize(bottomUpRgba.size());
    size_t row = static_cast<size_t>(width) * 4;
    // A PNG starts with its top row, so the rows are copied in reverse: with a height of 3, output
    // rows 0, 1 and 2 come from source rows 2, 1 and 0.
    for (int y = 0; y < height; ++y)
        std::copy_n(bottomUpRgba.data() + static_cast<size_t>(height - 1 - y) * row, row,
                    img.pixels.data() + static_cast<size_t>(y) * row);
    std::vector<std::uint8_t> png;
    if (!fw::image::encodePng(img, png, error)) return false;
    if (!fw::files::writeAtomic(path,
                                std::string_view(reinterpret_cast<const char*>(png.data()), png.size()))) {
        if (error) *error = "the file cannot be written";
        return false;
    }
    return true;
}

// Commands are appended to `out`, which is not cleared first, and reading stops at the first bad
// line. After a failure `out` still holds the commands before that line, so use it only when the
// result is a success.
ScriptResult parseScript(const std::string& text, std::vector<ScriptCommand>& out) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline removes only the line feed. A file with Windows line ends would otherwise keep a
        // carriage return in the last word of each line, and checks such as the one for a frame
        // count would fail.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ScriptCommand c;
        c.line = number;
        // Words are separated by blanks; "double quotes" keep blanks inside one word.
        std::vector<std::string> words;
        // `inWord` is separate from `word` being empty so that "" counts as a word of its own.
        // `quoted` starts afresh on each line, so a quoted word cannot run on to the next one.
        bool quoted = false, inWord = false;
        std::string word;
        for (char ch : line) {
            if (ch == '"') {
                // A quote only switches the mode and is never stored, so `press "Save As"` gives
                // the two words press and Save As. There is no escape for a literal quote.
                quoted = !quoted;
                inWord = true;
            } else if ((ch == ' ' || ch == '\t') && !quoted) {
                if (inWord) words.push_back(word);
                word.clear();
                inWord = false;
            } else {
                word += ch;
                inWord = true;
            }
        }
        if (inWord) words.push_back(word);
        if (quoted) return {false, false, "script line " + std::to_string(number) + ": unclosed quote"};
        // Skipped lines were still counted, so reported numbers match the file. Only a # at the
        // start of the first word makes a comment; later in a line it is ordinary text. An empty
        // first word reads as a null character here and is then refused as an unknown command.
        if (words.empty() || words[0][0] == '#') continue;
        c.verb = words[0];
        c.args.assign(words.begin() + 1, words.end());
        auto it = verbs().find(c.verb);
        if (it == verbs().end())
            return {false, false,
                    "script line " + std::to_string(number) + ": unknown command \"" + c.verb + "\""};
        const Verb& verb = it->second;
        size_t n = c.args.size();
        if (!verb.anyWords && (n < verb.required.size() || n > verb.required.size() + verb.optional.size()))
            return {false, false,
                    "script line " + std::to_string(number) + ": wrong number of arguments for \"" + c.verb +
                        "\""};
        for (size_t i = 0; i < n && !verb.anyWords; ++i) {
            // Past the required kinds, the index continues in the optional ones: the sixth word of
            // `drag` has i = 5, which gives optional[5 - 5], the pointer.
            Arg kind = i < verb.required.size() ? verb.required[i] : verb.optional[i - verb.required.size()];
            std::string wrong = checkArg(kind, c.args[i]);
            if (!wrong.empty()) return {false, false, "script line " + std::to_string(number) + ": " + wrong};
        }
        out.push_back(std::move(c));
    }
    return {};
}

// A fresh Runner each time, so finger positions from one run are not known to the next.
ScriptResult runScript(fw::Engine& engine, const std::vector<ScriptCommand>& commands) {
    return Runner(engine).run(commands);
}

}  // namespace vantrel
