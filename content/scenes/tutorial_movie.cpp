// The tutorial movie: the real editor, driven step by step through the same input a user gives
// it, each rendered frame read back, the pointer drawn on it and handed to the recorder.
#include "content/scenes/tutorial_movie.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "content/scenes/editor_scene.h"
#include "framework/gui/factory.h"
#include "framework/gui/gui.h"
#include "framework/media/mp4_recorder.h"
#include "framework/render/camera.h"
#include "framework/render/renderer.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace vantrel::scenes {
namespace {

using fw::vec2;
using fw::vec4;

constexpr const char* kSceneName = "Tutorial";
constexpr const char* kCharacter = "Tilbo";

// Plays the movie's steps: every frame it runs is rendered, read back and recorded.
class Director {
  public:
    Director(fw::Engine& engine, fw::Mp4Recorder& recorder, fw::Text& caption)
        : engine_(engine), recorder_(recorder), caption_(caption) {
        pointer_ = {engine.platform().screenWidth() * 0.5f, engine.platform().screenHeight() * 0.4f};
    }

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    void say(const std::string& text) { caption_.text = text; }

    void wait(int frames) {
        for (int i = 0; i < frames && !failed(); ++i) frame();
    }

    // Glides the pointer to `to` over `frames` frames (held or not, as it is).
    void moveTo(vec2 to, int frames) {
        vec2 from = pointer_;
        for (int i = 1; i <= frames && !failed(); ++i) {
            float t = float(i) / float(frames);
            t = t * t * (3 - 2 * t);
            pointer_ = from + (to - from) * t;
            engine_.input().injectMouseMove(pointer_);
            frame();
        }
    }

    void down() {
        engine_.input().injectMouseMove(pointer_);
        engine_.input().injectMouseButton(fw::kLeftButton, true);
        down_ = true;
        frame();
    }
    void up() {
        engine_.input().injectMouseButton(fw::kLeftButton, false);
        down_ = false;
        frame();
    }
    void click() {
        down();
        wait(2);
        up();
    }

    // Where a UI control is on screen (a fraction across its rectangle), or a scene object as
    // the main camera sees it.
    vec2 at(const char* name, vec2 fraction = vec2(0.5f)) {
        fw::Object* o = engine_.scene() ? engine_.scene()->find(name) : nullptr;
        if (!o) {
            fail(std::string("no object ") + name);
            return pointer_;
        }
        if (auto* rect = o->getComponent<fw::RectTransform>()) return at(*rect, fraction);
        fw::Camera* cam = fw::Camera::main();
        if (!cam) {
            fail("no main camera");
            return pointer_;
        }
        fw::vec3 p = cam->worldToScreenPoint(o->transform().position());
        return {p.x, p.y};
    }

    vec2 at(const fw::RectTransform& rect, vec2 fraction = vec2(0.5f)) {
        fw::gui::system().layoutAll();
        return fw::gui::screenPointOf(rect, fraction);
    }

  private:
    void fail(std::string what) {
        if (error_.empty()) error_ = std::move(what);
    }

    void frame() {
        engine_.step(1.0f / kTutorialFrameRate);
        fw::Renderer* r = fw::renderer(engine_);
        int w = 0, h = 0;
        if (!r || !r->readScreenPixels(rgba_, w, h)) return fail("no graphics device");
        fw::VideoFrame* f = recorder_.acquireFrame();
        if (!f || f->width != w || f->height != h) return fail("the recorder stopped: " + recorder_.error());
        for (int y = 0; y < h; ++y) std::memcpy(f->row(y), rgba_.data() + size_t(y) * w * 4, size_t(w) * 4);
        f->bottomUp = true;
        drawPointer(*f);
        std::int64_t stamp = std::int64_t(frames_) * 1000000000 / kTutorialFrameRate;
        if (!recorder_.commitFrame(*f, stamp))
            return fail("the recorder refused a frame: " + recorder_.error());
        ++frames_;
    }

    // A round pointer with a dark rim; filled in the accent colour while pressed. Rows are
    // bottom-up, as the screen's y.
    void drawPointer(fw::VideoFrame& f) const {
        const float radius = down_ ? 10.0f : 12.0f, rim = 2.5f;
        const vec4 fill = down_ ? vec4(1.0f, 0.55f, 0.15f, 0.95f) : vec4(1, 1, 1, 0.9f);
        int x0 = int(pointer_.x - radius - 2), x1 = int(pointer_.x + radius + 2);
        int y0 = int(pointer_.y - radius - 2), y1 = int(pointer_.y + radius + 2);
        for (int y = std::max(0, y0); y <= std::min(f.height - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(f.width - 1, x1); ++x) {
                float d = std::hypot(x + 0.5f - pointer_.x, y + 0.5f - pointer_.y);
                float cover = std::clamp(radius + 0.5f - d, 0.0f, 1.0f);
                if (cover <= 0) continue;
                vec4 c = d > radius - rim ? vec4(0.1f, 0.1f, 0.12f, 0.9f) : fill;
                float a = c.w * cover;
                std::uint8_t* p = f.row(y) + x * 4;
                for (int k = 0; k < 3; ++k) p[k] = std::uint8_t(p[k] * (1 - a) + c[k] * 255 * a + 0.5f);
            }
    }

    fw::Engine& engine_;
    fw::Mp4Recorder& recorder_;
    fw::Text& caption_;
    std::vector<std::uint8_t> rgba_;
    vec2 pointer_{0};
    bool down_ = false;
    int frames_ = 0;
    std::string error_;
};

// The caption sits in the top bar between the title and the More button.
fw::Text& addCaption(EditorUI& ui) {
    fw::Image& box =
        fw::gui::makePanel(ui.canvas->object(), "TutorialCaption", {40, -8}, {380, 44}, {0.5f, 1});
    box.rectTransform().setPivot({0.5f, 1});
    box.raycastTarget = false;
    fw::Text& text = fw::gui::makeText(box.object(), "Text", "", {0, 0}, {0, 0}, 20);
    text.rectTransform().stretchToParent();
    text.raycastTarget = false;
    return text;
}

// The steps: record on, a raised hand keyed at the start, a later frame, a second pose keyed
// there, back to the start and play.
void direct(Director& d, EditorUI& ui) {
    auto sliderAt = [&](int frame) { return d.at("TimeSlider", {(frame - 1) / 599.0f, 0.5f}); };
    d.say("Pose, key and play a character");
    d.wait(24);

    d.say("1. Switch Rec on");
    d.moveTo(d.at("Record"), 18);
    d.click();
    d.wait(10);

    d.say("2. Drag a hand: the pose is keyed");
    d.moveTo(d.at("Left Hand"), 18);
    d.down();
    d.moveTo(d.at("Left Hand") + vec2(40, 110), 24);
    d.up();
    d.wait(12);

    d.say("3. Move along the timeline");
    d.moveTo(d.at(*ui.timeSlider->handleRect), 16);
    d.down();
    d.moveTo(sliderAt(150), 22);
    d.up();
    d.wait(6);

    d.say("4. Pose again: a second key");
    d.moveTo(d.at("Left Hand"), 16);
    d.down();
    d.moveTo(d.at("Left Hand") + vec2(-70, -40), 22);
    d.up();
    d.moveTo(d.at("Right Hand"), 14);
    d.down();
    d.moveTo(d.at("Right Hand") + vec2(-40, 100), 22);
    d.up();
    d.wait(10);

    d.say("5. Back to the start, then Play");
    d.moveTo(d.at(*ui.timeSlider->handleRect), 14);
    d.down();
    d.moveTo(sliderAt(1) - vec2(30, 0), 18);
    d.up();
    d.moveTo(d.at("Play"), 14);
    d.click();
    d.wait(64);
}

}  // namespace

bool renderTutorial(fw::Engine& engine, const std::string& path, std::string* error) {
    auto failWith = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    fw::Renderer* r = fw::renderer(engine);
    if (!r || !r->hasDevice()) return failWith("no graphics device");

    engine.prefs().setString("loadChar", kCharacter);
    engine.prefs().setString("firstTime", "yes");  // no info panel over the editor
    EditorScene built;
    engine.scenes().registerScene(kSceneName, [&](fw::Scene& s) { built = buildEditorScene(s); });
    if (!engine.scenes().load(kSceneName) || !built.ui.canvas) return failWith("the editor was not built");
    engine.step(1.0f / kTutorialFrameRate);  // the editor's first frame: one character, its channels
    fw::Text& caption = addCaption(built.ui);

    fw::Mp4Recorder::Settings s;
    s.width = engine.platform().screenWidth();
    s.height = engine.platform().screenHeight();
    s.frameRate = kTutorialFrameRate;
    s.videoBitRate = 1500000;
    s.keyFrameInterval = 1;  // the player's seek bar lands on a key frame every second
    s.path = path;
    s.preset = "medium";
    std::string finished, failure;
    bool done = false;
    auto recorder = fw::Mp4Recorder::create(engine, s, [&](const std::string& p, const std::string& e) {
        finished = p;
        failure = e;
        done = true;
    });
    if (!recorder)
        return failWith("the recorder takes no " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                        " video");
    Director director(engine, *recorder, caption);
    // The movie is made of the screen's frames: a dragged hand must not be recorded coarse.
    r->setReducedViewAllowed(false);
    direct(director, built.ui);
    r->setReducedViewAllowed(true);
    if (director.failed()) return failWith(director.error());
    recorder->finish();
    recorder.reset();
    if (!fw::Mp4Recorder::waitForAll(engine, 120)) return failWith("the recorder did not finish");
    engine.step(1.0f / kTutorialFrameRate);  // its completion runs at the end of a frame
    if (!done) return failWith("the recorder did not report");
    if (!failure.empty() || finished.empty()) return failWith("the movie was not written: " + failure);
    return true;
}

}  // namespace vantrel::scenes
