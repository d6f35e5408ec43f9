/*
 * Makes the touch help picture, three phones in a row that each show one gesture, with iPhone or
 * Android trim. At run time helpPicture loads a ready-made PNG and, failing that, paints a simple
 * version. renderHelpPictures makes those PNGs: it drives a real editor through the three gestures
 * with injected touches, captures each view, and writes one file per phone style. Both paths
 * describe their gestures as three Shots and meet in compose, which draws them on a Canvas.
 * Gesture positions are in phone screen pixels, top-down and at half the size of the rendered
 * view.
 */
#include "content/scenes/help_pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <span>
#include <vector>

#include "content/scenes/editor_scene.h"
#include "framework/core/files.h"
#include "framework/core/paths.h"
#include "framework/image/image.h"
#include "framework/input/input.h"
#include "framework/render/camera.h"
#include "framework/render/renderer.h"
#include "framework/render/texture.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace vantrel::scenes {
namespace {

using fw::vec2;
using fw::vec3;

constexpr const char* kSceneName = "Help Pictures";
constexpr const char* kCharacter = "Tilbo";

// Each phone's screen, in picture pixels (the rendered view is shrunk to it).
constexpr int kScreenW = kHelpViewWidth / 2, kScreenH = kHelpViewHeight / 2;
// The margins total 16 across and 44 down; compose relies on this when it puts the screen at (8,
// 22), half of each, inside the body.
constexpr int kPhoneW = kScreenW + 16, kPhoneH = kScreenH + 44;
// Four equal gaps: one before each phone and one after the last. The division rounds down, so
// leftover pixels end up at the right edge.
constexpr int kPhoneGap = (kHelpPictureWidth - 3 * kPhoneW) / 4;
constexpr int kPhoneTop = (kHelpPictureHeight - kPhoneH) / 2;

// One phone: the view on its screen (empty: painted) and the gesture over it, in screen pixels
// from the screen's top-left corner.
struct Shot {
    // Top-down RGB of kScreenW by kScreenH. compose copies it without scaling, so another size
    // would not fit the phone's screen.
    fw::Bitmap view;
    // Order matters when secondFingerTaps is set, because only the last entry gets the tap ring.
    std::vector<vec2> fingers;
    std::vector<std::pair<vec2, vec2>> arrows;  // from, to
    bool secondFingerTaps = false;              // the last finger is a tap beside the held one
};

// A top-down RGB picture painted with soft-edged shapes.
struct Canvas {
    // Pixels are stored row by row from the top, so (x, y) is at y * w + x. Channels run from 0 to
    // 1.
    int w, h;
    std::vector<vec3> px;
    Canvas(int width, int height, vec3 fill) : w(width), h(height), px(size_t(width) * height, fill) {}

    // Ignores points outside the canvas, so shapes and images may hang over its edge. Alpha above
    // 1 counts as 1.
    void blend(int x, int y, vec3 c, float a) {
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
        vec3& p = px[size_t(y) * w + x];
        p = p + (c - p) * std::min(a, 1.0f);
    }
    // Paints where `dist` (pixels, negative inside) says, over the box around it.
    template <class F>
    void shape(float x0, float y0, float x1, float y1, vec3 c, float alpha, F dist) {
        // Coverage comes from the distance at the pixel's centre: -0.5 or less paints fully, 0
        // paints half, 0.5 or more paints nothing, which gives an edge one pixel soft. The box
        // grows by 2 pixels so that this edge is not cut off.
        for (int y = std::max(0, int(y0) - 2); y <= std::min(h - 1, int(y1) + 2); ++y)
            for (int x = std::max(0, int(x0) - 2); x <= std::min(w - 1, int(x1) + 2); ++x)
                blend(x, y, c, alpha * std::clamp(0.5f - dist(vec2(x + 0.5f, y + 0.5f)), 0.0f, 1.0f));
    }
    // Measures the distance to a rectangle shrunk by r, then takes r off again to round the
    // corners. For a 20 by 10 box with r = 2, the centre gives q = (-8, -3) and a distance of -3 -
    // 2 = -5, five pixels inside. Keep r within half the shorter side; the notch and home bar use
    // exactly half for round ends.
    void roundRect(vec2 lo, vec2 hi, float r, vec3 c, float alpha = 1) {
        shape(lo.x, lo.y, hi.x, hi.y, c, alpha, [&](vec2 p) {
            vec2 q = glm::abs(p - (lo + hi) * 0.5f) - ((hi - lo) * 0.5f - vec2(r));
            return glm::length(glm::max(q, vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
        });
    }
    void disc(vec2 c, float r, vec3 col, float alpha = 1) {
        shape(c.x - r, c.y - r, c.x + r, c.y + r, col, alpha, [&](vec2 p) { return glm::length(p - c) - r; });
    }
    // The band is centred on r: radius 10 and width 2 cover 9 to 11.
    void ring(vec2 c, float r, float width, vec3 col, float alpha = 1) {
        shape(c.x - r - width, c.y - r - width, c.x + r + width, c.y + r + width, col, alpha,
              [&](vec2 p) { return std::abs(glm::length(p - c) - r) - width * 0.5f; });
    }
    void segment(vec2 a, vec2 b, float width, vec3 col, float alpha = 1) {
        shape(std::min(a.x, b.x) - width, std::min(a.y, b.y) - width, std::max(a.x, b.x) + width,
              std::max(a.y, b.y) + width, col, alpha, [&](vec2 p) {
                  vec2 ab = b - a;
                  // t is the nearest point along the line, held to 0..1 so that the ends come out
                  // round. The tiny minimum avoids dividing by zero when both ends coincide, which
                  // then paints a dot.
                  float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.0f, 1.0f);
                  return glm::length(p - (a + ab * t)) - width * 0.5f;
              });
    }
    void arrow(vec2 from, vec2 to, vec3 col) {
        vec2 d = to - from;
        float len = glm::length(d);
        // Too short to have a direction; the division below needs a length above zero.
        if (len < 1) return;
        d /= len;
        vec2 n(-d.y, d.x);
        // The shaft stops 3 pixels short because its round end reaches 2 pixels further, and would
        // otherwise blunt the tip where the two head strokes meet.
        segment(from, to - d * 3.0f, 4, col);
        segment(to, to - d * 10.0f + n * 7.0f, 4, col);
        segment(to, to - d * 10.0f - n * 7.0f, 4, col);
    }
    void image(const fw::Bitmap& b, int x0, int y0) {
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) {
                // Reads three bytes per pixel and steps by b.channels, so a fourth channel is
                // skipped, but a bitmap with fewer than three would not work.
                const std::uint8_t* s = &b.pixels[(size_t(y) * b.width + x) * b.channels];
                blend(x0 + x, y0 + y, vec3(s[0], s[1], s[2]) / 255.0f, 1);
            }
    }
    fw::Bitmap bitmap() const {
        fw::Bitmap out;
        out.width = w;
        out.height = h;
        out.channels = 3;
        out.pixels.resize(px.size() * 3);
        // Adding 0.5 before the cast rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128.
        for (size_t i = 0; i < px.size(); ++i)
            for (int k = 0; k < 3; ++k)
                out.pixels[i * 3 + k] = std::uint8_t(std::clamp(px[i][k], 0.0f, 1.0f) * 255 + 0.5f);
        return out;
    }
};

const vec3 kBackground{0.2f, 0.21f, 0.25f}, kBody{0.09f, 0.09f, 0.11f}, kPaintedSky{0.55f, 0.74f, 0.93f},
    kPaintedGround{0.7f, 0.9f, 0.6f}, kFinger{1.0f, 0.8f, 0.66f}, kInk{0.12f, 0.1f, 0.12f},
    kArrow{0.93f, 0.27f, 0.27f}, kWhite{1, 1, 1};

// Paints back to front: body, view, phone trim, arrows, fingers. Later shapes cover earlier ones,
// so the notch or camera hole cuts into the view and a finger hides the tail of an arrow that
// starts under it.
fw::Bitmap compose(const std::array<Shot, 3>& shots, bool iphone) {
    Canvas c(kHelpPictureWidth, kHelpPictureHeight, kBackground);
    for (int k = 0; k < 3; ++k) {
        const Shot& s = shots[size_t(k)];
        const vec2 phone(float(kPhoneGap + k * (kPhoneW + kPhoneGap)), float(kPhoneTop));
        c.roundRect(phone, phone + vec2(kPhoneW, kPhoneH), 16, kBody);
        const vec2 screen = phone + vec2(8, 22);
        if (!s.view.pixels.empty()) {
            c.image(s.view, int(screen.x), int(screen.y));
        } else {
            // Without a view, the upper 60 percent is sky and the rest ground, with square
            // corners.
            c.roundRect(screen, screen + vec2(kScreenW, kScreenH * 0.6f), 0, kPaintedSky);
            c.roundRect(screen + vec2(0, kScreenH * 0.6f), screen + vec2(kScreenW, kScreenH), 0,
                        kPaintedGround);
        }
        const float mid = screen.x + kScreenW * 0.5f;
        if (iphone) {
            c.roundRect({mid - 22, screen.y - 1}, {mid + 22, screen.y + 9}, 5, kBody);  // the notch
            c.roundRect({mid - 20, screen.y + kScreenH - 7}, {mid + 20, screen.y + kScreenH - 4}, 1.5f,
                        kWhite,
                        0.8f);  // the home bar
        } else {
            c.disc({mid, screen.y + 7}, 3.5f, kBody);  // the camera hole
            // The bezel under the screen is 22 pixels high, so 11 puts the keys in its middle.
            const float keysY = screen.y + kScreenH + 11;
            c.segment({mid - 34, keysY - 5}, {mid - 34, keysY + 5}, 2, kWhite, 0.7f);  // back
            c.segment({mid - 34, keysY - 5}, {mid - 42, keysY}, 2, kWhite, 0.7f);
            c.segment({mid - 34, keysY + 5}, {mid - 42, keysY}, 2, kWhite, 0.7f);
            c.ring({mid, keysY}, 5, 2, kWhite, 0.7f);                                    // home
            c.roundRect({mid + 30, keysY - 5}, {mid + 40, keysY + 5}, 1, kWhite, 0.7f);  // recent
            // Filling the inner 6 by 6 with the body colour leaves a 2 pixel frame of the 10 by 10
            // square.
            c.roundRect({mid + 32, keysY - 3}, {mid + 38, keysY + 3}, 0, kBody);
        }
        for (const auto& [from, to] : s.arrows) c.arrow(screen + from, screen + to, kArrow);
        for (size_t f = 0; f < s.fingers.size(); ++f) {
            vec2 p = screen + s.fingers[f];
            if (s.secondFingerTaps && f + 1 == s.fingers.size()) c.ring(p, 15, 2, kWhite, 0.9f);
            c.disc(p, 10, kFinger, 0.85f);
            c.ring(p, 10, 2, kInk, 0.9f);
        }
    }
    return c.bitmap();
}

// The painted stand-in's gestures, where a rendered view would have them.
std::array<Shot, 3> paintedShots() {
    // Keeps the same order as shoot: drag, hold and tap, spread.
    std::array<Shot, 3> s;
    const vec2 hand(kScreenW * 0.7f, kScreenH * 0.5f);
    s[0].fingers = {hand};
    s[0].arrows = {{hand, hand + vec2(26, -34)}};
    s[1].fingers = {hand, vec2(kScreenW * 0.25f, kScreenH * 0.75f)};
    s[1].secondFingerTaps = true;
    // y runs down, so d points up and to the right. The fingers sit at mid - d and mid + d, and
    // the arrows carry each to twice that distance from mid.
    const vec2 mid(kScreenW * 0.5f, kScreenH * 0.3f), d(22, -22);
    s[2].fingers = {mid - d, mid + d};
    s[2].arrows = {{mid - d, mid - d * 2.0f}, {mid + d, mid + d * 2.0f}};
    return s;
}

// Expects three tightly packed channels, as Canvas::bitmap returns. Rows are flipped: with four
// rows, texture row 0 takes bitmap row 3.
std::shared_ptr<fw::Texture2D> toTexture(const fw::Bitmap& b) {
    auto tex = std::make_shared<fw::Texture2D>(b.width, b.height, fw::TextureFormat::RGB8);
    auto& px = tex->data();
    for (int y = 0; y < b.height; ++y)  // texture rows run bottom to top
        std::copy_n(&b.pixels[size_t(b.height - 1 - y) * b.width * 3], size_t(b.width) * 3,
                    &px[size_t(y) * b.width * 3]);
    tex->apply();
    return tex;
}

// Returns null when the file is missing, does not decode or has the wrong size, and helpPicture
// then paints the picture instead.
std::shared_ptr<fw::Texture2D> loadRendered(bool iphone) {
    auto bytes = fw::files::readAll(
        fw::files::join(fw::paths::readOnlyDataPath(), helpPictureFileName(iphone)), 16u << 20);
    if (!bytes) return nullptr;
    // The 1 by 1 size is only a start; the check after loadImage looks at the size of the decoded
    // picture.
    auto tex = std::make_shared<fw::Texture2D>(1, 1);
    std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    if (!tex->loadImage(data) || tex->width() != kHelpPictureWidth || tex->height() != kHelpPictureHeight)
        return nullptr;
    tex->apply();
    return tex;
}

// ---- rendering from the editor ----

class Studio {
  public:
    explicit Studio(fw::Engine& engine) : engine_(engine) {
        // The builder stores the new scene's references in built_, which is how the other methods
        // reach its canvases.
        engine.scenes().registerScene(kSceneName, [this](fw::Scene& s) { built_ = buildEditorScene(s); });
    }

    // A fresh editor on the character, with its screen UI hidden: only the 3D view.
    bool open() {
        // Both preferences are set before the load so that they are in place when the editor is
        // built.
        engine_.prefs().setString("loadChar", kCharacter);
        engine_.prefs().setString("firstTime", "yes");
        // Cleared first, so that a load that builds nothing cannot pass the canvas check with
        // references from the previous scene.
        built_ = {};
        if (!engine_.scenes().load(kSceneName) || !built_.ui.canvas) return false;
        step(2);
        built_.ui.canvas->object().setActive(false);
        // Runs a frame after hiding the canvas, so that the screen a capture reads no longer shows
        // it.
        step(1);
        return true;
    }

    void hideModeControls() {
        if (built_.ui.canvasRotationScaling) built_.ui.canvasRotationScaling->object().setActive(false);
    }

    void step(int frames) {
        // The fixed time step makes gestures independent of the machine's speed: 30 frames are
        // half a second of engine time.
        for (int i = 0; i < frames; ++i) engine_.step(1.0f / 60);
    }

    // A named object on screen, in the phone's screen pixels (from its top-left corner).
    bool where(const char* name, vec2& out) {
        fw::Object* o = engine_.scene() ? engine_.scene()->find(name) : nullptr;
        fw::Camera* cam = fw::Camera::main();
        if (!o || !cam) return false;
        fw::vec3 p = cam->worldToScreenPoint(o->transform().position());
        out = toPhone({p.x, p.y});
        // A point behind the camera also projects to some position, so only a positive depth
        // counts. `out` is written even then; use it only when this returns true.
        return p.z > 0;
    }
    // Phone pixels (top-down, half size) to the engine's screen (bottom-up, full size) and back.
    static vec2 toScreen(vec2 phone) { return {phone.x * 2, kHelpViewHeight - phone.y * 2}; }
    // Undoes toScreen: phone (10, 20) goes to (20, kHelpViewHeight - 40) and returns as (10, 20).
    static vec2 toPhone(vec2 screen) { return {screen.x / 2, (kHelpViewHeight - screen.y) / 2}; }

    void touch(int id, fw::TouchPhase phase, vec2 phone) {
        engine_.input().injectTouch(id, phase, toScreen(phone));
    }

    // Needs the engine's screen to be kHelpViewWidth by kHelpViewHeight. The resize would accept
    // another size, but toPhone would then place the fingers beside what they touch.
    bool capture(fw::Bitmap& out) {
        fw::Renderer* r = fw::renderer(engine_);
        std::vector<std::uint8_t> rgba;
        int w = 0, h = 0;
        if (!r || !r->readScreenPixels(rgba, w, h)) return false;
        fw::Bitmap full;
        full.width = w;
        full.height = h;
        full.channels = 3;
        full.pixels.resize(size_t(w) * h * 3);
        // Turns bottom-up RGBA into top-down RGB, dropping alpha.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k)
                    full.pixels[(size_t(y) * w + x) * 3 + k] = rgba[(size_t(h - 1 - y) * w + x) * 4 + k];
        out = fw::image::resizeBilinear(full, kScreenW, kScreenH);
        return true;
    }

  private:
    fw::Engine& engine_;
    EditorScene built_;
};

// Opens a fresh editor for each shot, so that no pose or camera change carries over. Stops at the
// first failure with `error` set, leaving the later shots empty.
bool shoot(fw::Engine& engine, std::array<Shot, 3>& shots, std::string& error) {
    Studio studio(engine);
    auto fail = [&](const char* what) {
        error = what;
        return false;
    };
    // One finger drags the hand.
    vec2 hand;
    if (!studio.open() || !studio.where("Left Hand", hand))
        return fail("the editor did not show its character");
    if (!studio.capture(shots[0].view)) return fail("no graphics device");
    shots[0].fingers = {hand};
    // The arrow starts about 11 pixels from the finger's centre, just at the rim of its disc.
    shots[0].arrows = {{hand + vec2(6, -9), hand + vec2(20, -34)}};

    // Holding the hand, a second finger beside it: the globe comes out around the hand.
    if (!studio.open() || !studio.where("Left Hand", hand))
        return fail("the editor did not show its character");
    const vec2 second(kScreenW * 0.78f, kScreenH * 0.86f);
    // Finger 0 stays down until after the capture; only finger 1 is lifted, which makes it a tap
    // beside a hold.
    studio.touch(0, fw::TouchPhase::Began, hand);
    studio.step(3);
    studio.touch(1, fw::TouchPhase::Began, second);
    studio.step(2);
    studio.touch(1, fw::TouchPhase::Ended, second);
    studio.step(30);
    studio.hideModeControls();  // the globe is what the picture is about
    studio.step(1);
    if (!studio.capture(shots[1].view)) return fail("no graphics device");
    studio.touch(0, fw::TouchPhase::Ended, hand);
    shots[1].fingers = {hand, second};
    shots[1].secondFingerTaps = true;

    // Two fingers move apart below the character: the view zooms in.
    if (!studio.open()) return fail("the editor did not show its character");
    // Half the offset between the fingers, before and after: their distance grows from about 29 to
    // 40 pixels.
    const vec2 mid(kScreenW * 0.5f, kScreenH * 0.86f), start(12, -8), end(17, -11);
    studio.touch(0, fw::TouchPhase::Began, mid - start);
    studio.touch(1, fw::TouchPhase::Began, mid + start);
    studio.step(1);
    // Moves in twelve small steps with a frame after each, so the editor sees a continuous spread;
    // at i = 6 the offset is (14.5, -9.5).
    for (int i = 1; i <= 12; ++i) {
        vec2 d = start + (end - start) * (float(i) / 12);
        studio.touch(0, fw::TouchPhase::Moved, mid - d);
        studio.touch(1, fw::TouchPhase::Moved, mid + d);
        studio.step(1);
    }
    studio.step(4);
    if (!studio.capture(shots[2].view)) return fail("no graphics device");
    studio.touch(0, fw::TouchPhase::Ended, mid - end);
    studio.touch(1, fw::TouchPhase::Ended, mid + end);
    studio.step(1);
    // Fingers are drawn where the spread ended, matching the captured view, and the arrows
    // continue outward from there for 26 pixels.
    shots[2].fingers = {mid - end, mid + end};
    const vec2 out = glm::normalize(end) * 26.0f;
    shots[2].arrows = {{mid - end, mid - end - out}, {mid + end, mid + end + out}};
    return true;
}

}  // namespace

// Used for both writing and loading, so the two cannot disagree about the names.
std::string helpPictureFileName(bool iphone) {
    return iphone ? "help_touch_iphone.png" : "help_touch_android.png";
}

std::shared_ptr<fw::Texture2D> helpPicture(bool iphone) {
    static std::mutex mutex;
    static std::shared_ptr<fw::Texture2D> cache[2];
    // Held while loading or painting too, so that simultaneous first calls make each picture once.
    // Callers share the cached texture, and changing it would change it for all of them.
    std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<fw::Texture2D>& pic = cache[iphone ? 0 : 1];
    if (!pic) pic = loadRendered(iphone);
    if (!pic) pic = toTexture(compose(paintedShots(), iphone));
    return pic;
}

bool renderHelpPictures(fw::Engine& engine, const std::string& dir, std::string* error) {
    std::string why;
    std::array<Shot, 3> shots;
    fw::Renderer* r = fw::renderer(engine);
    if (!r || !r->hasDevice()) why = "no graphics device";
    // `why` doubles as the status: empty means no failure so far. shoot fills it when it fails, so
    // its return value is not needed here.
    if (why.empty()) shoot(engine, shots, why);
    // Both styles use the same three shots, so only the phone trim differs. If the second file
    // fails, the first stays written although the result is false.
    for (bool iphone : {true, false}) {
        if (!why.empty()) break;
        std::vector<std::uint8_t> png;
        if (!fw::image::encodePng(compose(shots, iphone), png, &why)) break;
        const std::string path = fw::files::join(dir, helpPictureFileName(iphone));
        if (!fw::files::writeAtomic(path,
                                    std::string_view(reinterpret_cast<const char*>(png.data()), png.size())))
            why = "cannot write " + path;
    }
    if (!why.empty() && error) *error = why;
    return why.empty();
}

}  // namespace vantrel::scenes
