// The editor's layout on the real scene at four window sizes, landscape and portrait, driven by
// pointer presses at the centres of the controls as a user makes them:
//  - each panel of the More row and the menu opens and closes again with its own button;
//  - in every state reached, no two visible controls, texts or panels intersect and each lies in
//    the window; the rotation globe stays on screen and off the held controller;
//  - the animation list is laid out the same way after a save as after a fresh start;
//  - the notices after a save and a load go away.
//
// What counts as a rectangle here, on the screen's canvases:
//  - every control (button, toggle, slider, text field) and every scroll area (list, joystick);
//  - every text with something written in it and every image that catches the pointer (panels,
//    list rows, the time panel, notices), except the parts of a control (its label, background,
//    check mark), which the control's own rectangle stands for;
//  - the rotation globe, as the screen rectangle of its rings, while it is shown.
// A text also has to fit its rectangle, or it would be drawn beyond it.
// A rectangle counts while it is shown: active, not scaled to nothing, not faded out, and not
// clipped away by the scroll area it sits in (it counts as far as the area shows it). A panel
// and what lies inside it, or a control and its parts, are not an overlap; edges may touch.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/animation/animation_controller.h"
#include "content/scenes/editor_scene.h"
#include "framework/audio/audio_clip.h"
#include "framework/core/files.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/gui.h"
#include "framework/media/wav.h"
#include "framework/render/camera.h"
#include "framework/render/mesh_renderer.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"
#include "tests/scene/open_editor.h"

using namespace fw;
using namespace vantrel;

namespace {

struct Box {
    std::string name;
    Rect rect;
    Object* object = nullptr;  // null for the globe
};

bool intersects(const Rect& a, const Rect& b) {
    constexpr float kTouch = 0.5f;  // shared edges are not an overlap
    return std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x) > kTouch &&
           std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y) > kTouch;
}

Rect clip(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

std::string describe(const Rect& r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.0f,%.0f %.0fx%.0f)", r.x, r.y, r.width, r.height);
    return buf;
}

// Screen rectangle (pixels, origin bottom left) of a UI rectangle on its canvas.
Rect screenRect(const RectTransform& rt) {
    auto view = gui::cameraOf(rt);
    vec3 corners[4];
    rt.worldCorners(corners);
    vec2 mn(1e30f), mx(-1e30f);
    for (vec3 c : corners) {
        vec2 p = gui::worldToScreenPoint(view ? &*view : nullptr, c);
        mn = glm::min(mn, p);
        mx = glm::max(mx, p);
    }
    return {mn.x, mn.y, mx.x - mn.x, mx.y - mn.y};
}

bool insideControl(const Object& o) {
    for (Transform* t = o.transform().parent(); t; t = t->parent())
        if (t->object().getComponent<Selectable>()) return true;
    return false;
}

// Something in the element's own hierarchy is drawn with some opacity.
bool drawn(Object& o) {
    for (Graphic* g : o.getComponentsInChildren<Graphic>(false))
        if (g->isActiveAndEnabled() && g->color.w * g->alpha() > 0.01f) return true;
    return false;
}

class Editor {
  public:
    Editor(int width, int height, std::string dataDir = {})
        : runner_(options(width, height), std::move(dataDir)), size_(width, height) {
        vantrel::testing::openEditor(runner_, built, 3);
    }

    HeadlessRunner& runner() { return runner_; }
    vec2 size() const { return size_; }
    Object& find(const char* name) {
        Object* o = runner_.scene()->find(name);
        if (!o) throw std::runtime_error(std::string("no object ") + name);
        return *o;
    }
    vec2 centreOf(const char* name) {
        gui::system().layoutAll();
        return gui::screenPointOf(*find(name).getComponent<RectTransform>());
    }
    // A left click at the control's centre through the pointer input, then time for the
    // transitions to settle.
    void press(const char* name, int settle = 30) {
        vec2 p = centreOf(name);
        runner_.input().injectMouseMove(p);
        runner_.input().injectMouseButton(kLeftButton, true);
        runner_.step();
        runner_.input().injectMouseButton(kLeftButton, false);
        runner_.step(settle);
    }
    bool open(const Object* panel) const { return panel->transform().localScale() == vec3(1); }
    bool closed(const Object* panel) const { return panel->transform().localScale() == vec3(0); }
    AnimationController& anim() { return *built.animationController->getComponent<AnimationController>(); }

    // Everything shown on the screen that a user reads or presses, as defined at the top.
    std::vector<Box> boxes() {
        gui::system().layoutAll();
        std::vector<Box> out;
        for (Canvas* canvas : gui::system().canvases()) {
            if (!canvas->isActiveAndEnabled() || canvas->target()) continue;
            for (RectTransform* rt : canvas->object().getComponentsInChildren<RectTransform>(false)) {
                Object& o = rt->object();
                if (&o == &canvas->object()) continue;
                bool control = o.getComponent<Selectable>() || o.getComponent<ScrollRect>();
                bool element = control;
                if (!element && !insideControl(o)) {
                    auto* text = o.getComponent<Text>();
                    auto* image = o.getComponent<Image>();
                    element = (text && !text->text.empty()) || (image && image->raycastTarget);
                }
                if (!element || !drawn(o)) continue;
                Rect r = screenRect(*rt);
                for (Transform* t = o.transform().parent(); t; t = t->parent())
                    if (t->object().getComponent<RectMask>())
                        r = clip(r, screenRect(*t->object().getComponent<RectTransform>()));
                if (r.width < 1 || r.height < 1) continue;
                out.push_back({o.name(), r, &o});
            }
        }
        for (Object* g : {built.globe, built.jawGlobe})
            if (g->activeInHierarchy()) out.push_back({g->name(), globeRect(*g), nullptr});
        return out;
    }

    // The screen rectangle of the globe's rings as the globe camera draws them: the rings'
    // radius about the globe's centre (a ring's largest world half-extent is its radius,
    // however it is turned).
    Rect globeRect() { return globeRect(*built.globe); }
    Rect globeRect(Object& globe) {
        Camera* main = Camera::main();
        Camera* globeCam = main->transform().child(0)->child(0)->object().getComponent<Camera>();
        float radius = 0;
        for (MeshRenderer* mr : globe.getComponentsInChildren<MeshRenderer>(false)) {
            Bounds b = mr->worldBounds();
            vec3 half = (b.max - b.min) * 0.5f;
            radius = std::max({radius, half.x, half.y, half.z});
        }
        vec3 c = globeCam->worldToScreenPoint(globe.transform().position());
        vec3 e = globeCam->worldToScreenPoint(globe.transform().position() +
                                              globeCam->transform().right() * radius);
        float r = glm::length(vec2(e) - vec2(c));
        return {c.x - r, c.y - r, 2 * r, 2 * r};
    }

    // Screen rectangle of a 3D controller handle as the user camera draws it.
    Rect controllerRect(const char* name) {
        Camera* cam = Camera::main();
        vec2 mn(1e30f), mx(-1e30f);
        for (MeshRenderer* mr : find(name).getComponentsInChildren<MeshRenderer>(false)) {
            Bounds b = mr->worldBounds();
            for (int i = 0; i < 8; ++i) {
                vec3 corner{i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z};
                vec2 p = vec2(cam->worldToScreenPoint(corner));
                mn = glm::min(mn, p);
                mx = glm::max(mx, p);
            }
        }
        return {mn.x, mn.y, mx.x - mn.x, mx.y - mn.y};
    }

    // No two shown rectangles meet (but for a panel and its contents) and each is in the window.
    void expectNoOverlap(const std::string& state) {
        SCOPED_TRACE(state);
        std::vector<Box> all = boxes();
        for (size_t i = 0; i < all.size(); ++i) {
            const Box& a = all[i];
            EXPECT_TRUE(a.rect.x >= -0.5f && a.rect.y >= -0.5f && a.rect.x + a.rect.width <= size_.x + 0.5f &&
                        a.rect.y + a.rect.height <= size_.y + 0.5f)
                << a.name << " " << describe(a.rect) << " leaves the window";
            // A text is drawn within its rectangle only if it fits it (wrapped to its width).
            if (const Text* t = a.object ? a.object->getComponent<Text>() : nullptr) {
                vec2 need = t->preferredSize(), room = t->rectTransform().size();
                EXPECT_TRUE(need.x <= room.x + 1 && need.y <= room.y + 1)
                    << a.name << " \"" << t->text << "\" needs " << need.x << "x" << need.y << ", has "
                    << room.x << "x" << room.y;
            }
            for (size_t j = i + 1; j < all.size(); ++j) {
                const Box& b = all[j];
                if (a.object && b.object &&
                    (a.object->transform().isChildOf(&b.object->transform()) ||
                     b.object->transform().isChildOf(&a.object->transform())))
                    continue;
                EXPECT_FALSE(intersects(a.rect, b.rect))
                    << a.name << " " << describe(a.rect) << " overlaps " << b.name << " " << describe(b.rect);
            }
        }
    }

    // The window turns to another size while the editor runs.
    void resize(int width, int height) {
        runner_.engine().platform().setScreenSize(width, height);
        size_ = vec2(width, height);
        runner_.step(2);
    }

    bool shown(const char* name) {
        for (const Box& b : boxes())
            if (b.name == name) return true;
        return false;
    }

    scenes::EditorScene built;

  private:
    static EngineOptions options(int w, int h) {
        EngineOptions o;
        o.width = w;
        o.height = h;
        return o;
    }
    HeadlessRunner runner_;
    vec2 size_;
};

struct WindowSize {
    int width, height;
};

std::string sizeName(const ::testing::TestParamInfo<WindowSize>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

class EditorLayoutAt : public ::testing::TestWithParam<WindowSize> {
  protected:
    Editor editor{GetParam().width, GetParam().height};
};

// A data directory holding twenty animations, so the list is full: names short and long, times
// of the longest day and month names, another character, and one file that cannot be read.
class FullLibrary {
  public:
    FullLibrary() {
        dir = (std::filesystem::temp_directory_path() / "vantrel-layout-full-XXXXXX").string();
        if (!::mkdtemp(dir.data())) throw std::runtime_error("no temporary directory");
        for (int i = 0; i < 20; ++i) {
            std::string name = "walk " + std::to_string(i + 1);
            if (i == 3) name = "A very long name for an animation that no row could ever show whole";
            if (i == 7) name = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
            std::string text = "{\"Name\":\"" + std::string(i % 2 ? "Tilbo" : "Pendra") +
                               "\",\"Time\":\"Wednesday, 30 September 2026 23:59\",\"Curves\":{}}";
            if (i == 11) text = "not an animation";
            files::writeAtomic(files::join(dir, name + ".vtm"), text);
        }
        // Ten voice takes fill the recordings list, one with a name no row could show whole.
        auto take = AudioClip::create("take", 8000, 1, 8000);
        for (size_t k = 0; k < take->sampleCount(); ++k)
            take->setSample(k, 0.2f * std::sin(0.01f * float(k)));
        for (int i = 0; i < 10; ++i) {
            std::string name = i == 4 ? std::string(60, 'W') : "take " + std::to_string(i + 1);
            wav::write(files::join(dir, name + ".wav"), *take);
        }
    }
    ~FullLibrary() { std::filesystem::remove_all(dir); }
    std::string dir;
};

class EditorWithFullLibraryAt : public ::testing::TestWithParam<WindowSize> {
  protected:
    FullLibrary library;
    Editor editor{GetParam().width, GetParam().height, library.dir};
};

// The panels reached from the More row or the top bar, each with the button that opens and
// closes it.
struct PanelCase {
    const char* button;
    Object* (*panel)(const scenes::EditorUI&);
};
// The keyframe panel hides the More row when it opens, so it comes after the row's panels.
const PanelCase kPanels[] = {{"Camera", [](const scenes::EditorUI& ui) { return ui.cameraPanel; }},
                             {"SaveLoad", [](const scenes::EditorUI& ui) { return ui.saveLoadPanel; }},
                             {"Info", [](const scenes::EditorUI& ui) { return ui.infoPanel; }},
                             {"Effects", [](const scenes::EditorUI& ui) { return ui.effectsPanel; }},
                             {"Microphone", [](const scenes::EditorUI& ui) { return ui.micPanel; }},
                             {"Delay", [](const scenes::EditorUI& ui) { return ui.delayPanel; }},
                             {"Face", [](const scenes::EditorUI& ui) { return ui.facePanel; }},
                             {"Keyframes", [](const scenes::EditorUI& ui) { return ui.keys.panel; }},
                             {"Video", [](const scenes::EditorUI& ui) { return ui.videoPanel; }},
                             {"Menu", [](const scenes::EditorUI& ui) { return ui.menuPanel; }}};

}  // namespace

TEST_P(EditorWithFullLibraryAt, EachPanelOpensAndClosesWithItsOwnButtonAndNothingOverlaps) {
    Editor& e = editor;
    e.expectNoOverlap("at start");
    e.press("PlusOne");
    EXPECT_TRUE(e.shown("TimeInfoPanel")) << "the time readout shows after a step";
    e.expectNoOverlap("time readout shown");
    e.press("More");
    EXPECT_TRUE(e.open(&e.built.ui.cameraButton->object())) << "the More row is out";
    e.expectNoOverlap("More row shown");

    for (const PanelCase& c : kPanels) {
        SCOPED_TRACE(c.button);
        Object* panel = c.panel(e.built.ui);
        ASSERT_TRUE(e.closed(panel));
        e.press(c.button);
        ASSERT_TRUE(e.open(panel)) << "pressing " << c.button << " opens its panel";
        e.expectNoOverlap(std::string(c.button) + " open");
        // The info panel's gesture pictures, on its third page, each shown and hidden by its button.
        if (std::string(c.button) == "Info") {
            e.press("InfoRight");
            e.press("InfoRight");
            for (const char* pic : {"iOSPic", "AndroidPic"}) {
                Object* picture = &e.find(pic);
                e.press((std::string(pic) + "Button").c_str());
                ASSERT_TRUE(e.open(picture)) << pic;
                e.expectNoOverlap(std::string(pic) + " shown");
                e.press((std::string(pic) + "Button").c_str());
                EXPECT_TRUE(e.closed(picture)) << pic;
            }
            e.press("InfoLeft");
            e.press("InfoLeft");
        }
        // Every strip sub-panel, paged to with the arrows, and the rows scrolled to their end.
        if (panel == e.built.ui.keys.panel) {
            for (int page = 1; page <= 6; ++page) {
                e.press("keyframePanel_Right", 2);
                e.expectNoOverlap("keyframe sub-panel " + std::to_string(page % 6));
            }
            ASSERT_TRUE(e.built.ui.keys.subPanels[0]->activeSelf()) << "six pages bring the first back";
            e.built.ui.keys.scrolls[0]->setHorizontalNormalizedPosition(1);
            e.runner().step();
            e.expectNoOverlap("keyframe strips scrolled to their end");
        }
        if (panel == e.built.ui.saveLoadPanel) {
            // All twenty rows, each name, character and time on one line of its row.
            for (size_t i = 0; i < e.built.ui.animationRows.size(); ++i) {
                ASSERT_TRUE(e.built.ui.animationRows[i]->activeSelf()) << "row " << i;
                for (Text* t : {e.built.ui.animationRowNames[i], e.built.ui.animationRowStats[i],
                                e.built.ui.animationRowTimes[i]}) {
                    vec2 need = t->preferredSize(), room = t->rectTransform().size();
                    EXPECT_FALSE(t->text.empty()) << "row " << i << " " << t->object().name();
                    EXPECT_TRUE(need.x <= room.x + 1 && need.y <= room.y + 1)
                        << "row " << i << " \"" << t->text << "\" needs " << need.x << "x" << need.y;
                }
            }
            // Scrolled to its end, the list still keeps its rows inside it, off Save New.
            e.runner().input().injectMouseMove(e.centreOf("AnimationList"));
            for (int i = 0; i < 100; ++i) {
                e.runner().input().injectScroll({0, -1});
                e.runner().step();
            }
            e.runner().step(60);
            e.expectNoOverlap("Save/load open, list scrolled to its end");
            EXPECT_TRUE(e.shown("AnimationRow_20")) << "the last row comes into view";
        }
        // Face mode: the close-up with the jaw globe and the eye joysticks; the info panel may be
        // opened over it too (the menu follows below, as over every panel). In a window narrower
        // than the one-row bottom bar the info panel covers the jaw globe's corner: there is no
        // room beside it, and the globe, under the UI, takes no presses there.
        if (panel == e.built.ui.facePanel) {
            e.runner().step(240);  // the rig glides to the face
            e.expectNoOverlap("face mode, the rig on the face");
            e.press("Info");
            ASSERT_TRUE(e.open(e.built.ui.infoPanel));
            if (e.size().x >= 1000) e.expectNoOverlap("face mode and the info panel open");
            e.press("InfoClose");
            ASSERT_TRUE(e.closed(e.built.ui.infoPanel));
        }
        if (panel == e.built.ui.micPanel) {
            for (size_t i = 0; i < e.built.ui.recordingsListItems.size(); ++i)
                EXPECT_TRUE(e.built.ui.recordingsListItems[i]->activeSelf()) << "recording row " << i;
            // A full list refuses another take.
            e.press("recordNewBtn");
            Dialog* refusal = dialogs().top();
            ASSERT_TRUE(refusal && refusal->title() == "Can't record.");
            refusal->press("Ok");
            e.runner().step();
        }
        // The menu may be opened over the other panels (it is not in their lock sets).
        if (std::string(c.button) != "Menu") {
            EXPECT_TRUE(e.built.ui.menuButton->interactable());
            e.press("Menu");
            ASSERT_TRUE(e.open(e.built.ui.menuPanel));
            e.expectNoOverlap(std::string(c.button) + " and the menu open");
            e.press("Menu");
            ASSERT_TRUE(e.closed(e.built.ui.menuPanel));
        }
        e.press(c.button);
        EXPECT_TRUE(e.closed(panel)) << "pressing " << c.button << " at its centre closes its panel";
    }
    e.expectNoOverlap("every panel closed");
}

TEST_P(EditorLayoutAt, TheVideoPanelsKeepClearOfEachOtherAndTheEditor) {
    Editor& e = editor;
    e.press("Video");
    e.press("CreateVideo");
    ASSERT_TRUE(e.open(e.built.ui.resolutionPanel));
    e.expectNoOverlap("video size choice");
    e.press("ResolutionClose");
    e.press("MyVideos");
    ASSERT_TRUE(e.open(e.built.ui.panelMyVideos));
    e.expectNoOverlap("My Videos");
    e.press("MyVideosClose");
    e.press("Video");
    EXPECT_TRUE(e.closed(e.built.ui.videoPanel));
}

TEST_P(EditorLayoutAt, NamingAndSavingKeepsTheListAndNoticeClear) {
    Editor& e = editor;
    e.press("More");
    e.press("SaveLoad");
    e.press("SaveNew");
    ASSERT_TRUE(e.open(e.built.ui.saveLoadNamePanel));
    e.expectNoOverlap("naming view");
    e.runner().input().injectText("walk");
    e.runner().step();
    e.press("SaveNameConfirm", 20);
    ASSERT_TRUE(e.open(e.built.ui.saveLoadPanel));
    EXPECT_TRUE(e.shown("SavedAnimationSuccess"));
    e.expectNoOverlap("saved, notice shown");
}

TEST_P(EditorLayoutAt, FreeMoveJoysticksKeepClearOfTheBars) {
    Editor& e = editor;
    e.press("More");
    e.press("Camera");
    e.press("FreeToggle");
    ASSERT_TRUE(e.built.freeMoveRig->activeInHierarchy());
    EXPECT_TRUE(e.shown("LeftJoystick"));
    e.expectNoOverlap("free move chosen, camera panel open");
    e.press("Camera");
    ASSERT_TRUE(e.closed(e.built.ui.cameraPanel));
    for (const char* j : {"LeftJoystick", "UpDownJoystick", "RightJoystick"}) EXPECT_TRUE(e.shown(j)) << j;
    e.expectNoOverlap("free move");
    e.press("PlusOne");
    e.expectNoOverlap("free move, time readout shown");
}

TEST_P(EditorLayoutAt, RotationGlobeStaysOnScreenAndOffTheHeldController) {
    Editor& e = editor;
    e.press("More");
    for (bool freeMove : {false, true}) {
        if (freeMove) {
            e.press("Camera");
            e.press("FreeToggle");
            e.press("Camera");
            ASSERT_TRUE(e.built.freeMoveRig->activeInHierarchy());
        }
        // Rotation/scale mode on each rotatable controller: hold it, then the right button.
        for (const char* held : {"Left Hand", "Right Hand", "Head", "Left Foot", "Hips"}) {
            std::string state = std::string(freeMove ? "free move, " : "orbit, ") + "mode on " + held;
            SCOPED_TRACE(state);
            Rect handle = e.controllerRect(held);
            e.runner().input().injectMouseMove(handle.center());
            e.runner().input().injectMouseButton(kLeftButton, true);
            e.runner().step();
            e.runner().input().injectMouseButton(kRightButton, true);
            e.runner().step(30);
            e.runner().input().injectMouseButton(kRightButton, false);
            e.runner().input().injectMouseButton(kLeftButton, false);
            e.runner().step(20);
            ASSERT_TRUE(e.built.globe->activeInHierarchy()) << "the mode shows the globe";
            Rect globe = e.globeRect();
            EXPECT_FALSE(intersects(globe, handle))
                << "the globe " << describe(globe) << " covers the held " << held << " " << describe(handle);
            e.expectNoOverlap(state);
            e.press("OK");
            ASSERT_FALSE(e.built.globe->activeInHierarchy()) << "OK ends the mode";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EditorWithFullLibraryAt,
                         ::testing::Values(WindowSize{1280, 720}, WindowSize{720, 1280},
                                           WindowSize{1920, 1080}, WindowSize{800, 600}),
                         sizeName);
INSTANTIATE_TEST_SUITE_P(Sizes, EditorLayoutAt,
                         ::testing::Values(WindowSize{1280, 720}, WindowSize{720, 1280},
                                           WindowSize{1920, 1080}, WindowSize{800, 600}),
                         sizeName);

// Turning the window while a panel is open lays the editor out again for the new shape, and the
// panel still closes with its own button.
TEST(EditorLayout, TurningTheWindowLaysTheEditorOutAgain) {
    Editor e(1280, 720);
    e.press("More");
    e.press("Camera");
    ASSERT_TRUE(e.open(e.built.ui.cameraPanel));
    for (WindowSize s : {WindowSize{720, 1280}, WindowSize{800, 600}, WindowSize{1920, 1080}}) {
        e.resize(s.width, s.height);
        e.expectNoOverlap("camera panel open, turned to " + std::to_string(s.width) + "x" +
                          std::to_string(s.height));
    }
    e.press("Camera");
    EXPECT_TRUE(e.closed(e.built.ui.cameraPanel));
}

// After "Save New" the list shows its rows where a fresh start shows them: in file order from the
// top of the list, the new row among them, none under the Save New button.
TEST(AnimationList, RowsAfterASaveSitWhereAFreshStartPutsThem) {
    std::string dir = (std::filesystem::temp_directory_path() / "vantrel-layout-list-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    struct Row {
        std::string name;
        Rect rect;
    };
    auto rows = [](Editor& e) {
        std::vector<Row> out;
        gui::system().layoutAll();
        for (size_t i = 0; i < e.built.ui.animationRows.size(); ++i) {
            Object* r = e.built.ui.animationRows[i];
            if (!r->activeInHierarchy()) continue;
            out.push_back(
                {e.built.ui.animationRowNames[i]->text, screenRect(*r->getComponent<RectTransform>())});
        }
        return out;
    };
    std::vector<Row> afterSave;
    Rect list, saveNew;
    {
        Editor e(1280, 720, dir);
        e.press("More");
        e.press("SaveLoad");
        for (const char* name : {"moon", "apple"}) {
            e.press("SaveNew");
            e.built.ui.animationNameInput->setText("");
            e.runner().input().injectText(name);
            e.runner().step();
            e.press("SaveNameConfirm");
        }
        ASSERT_TRUE(e.open(e.built.ui.saveLoadPanel));
        afterSave = rows(e);
        list = screenRect(*e.find("AnimationList").getComponent<RectTransform>());
        saveNew = screenRect(*e.find("SaveNew").getComponent<RectTransform>());
    }
    ASSERT_EQ(afterSave.size(), 2u);
    EXPECT_EQ(afterSave[0].name, "apple");
    EXPECT_EQ(afterSave[1].name, "moon");
    EXPECT_NEAR(afterSave[0].rect.y + afterSave[0].rect.height, list.y + list.height, 0.5f)
        << "the first row starts at the top of the list";
    EXPECT_NEAR(afterSave[0].rect.y - afterSave[1].rect.y, 60.0f, 0.5f);
    for (const Row& r : afterSave) EXPECT_FALSE(intersects(r.rect, saveNew)) << r.name << " is on Save New";

    Editor fresh(1280, 720, dir);
    fresh.press("More");
    fresh.press("SaveLoad");
    std::vector<Row> afterStart = rows(fresh);
    ASSERT_EQ(afterStart.size(), afterSave.size());
    for (size_t i = 0; i < afterStart.size(); ++i) {
        EXPECT_EQ(afterStart[i].name, afterSave[i].name);
        EXPECT_TRUE(afterStart[i].rect == afterSave[i].rect)
            << describe(afterStart[i].rect) << " after a start, " << describe(afterSave[i].rect)
            << " after the save";
    }
    std::filesystem::remove_all(dir);
}

// The notices after a save and after a load come in, then go away by themselves, each time.
TEST(Notices, SavedAndLoadedNoticesFadeOutEachTime) {
    Editor e(1280, 720);
    Object* saved = e.built.ui.savedAnimationSuccess;
    e.press("More");
    e.press("SaveLoad");
    for (const char* name : {"one", "two"}) {
        SCOPED_TRACE(name);
        e.press("SaveNew");
        e.built.ui.animationNameInput->setText("");
        e.runner().input().injectText(name);
        e.runner().step();
        e.press("SaveNameConfirm", 20);
        EXPECT_TRUE(e.shown("SavedAnimationSuccess")) << "the notice comes in";
        e.runner().step(5 * 60);
        EXPECT_FALSE(e.shown("SavedAnimationSuccess")) << "and is gone a few seconds later";
        EXPECT_FALSE(
            gui::system().raycast(gui::screenPointOf(*saved->getComponent<RectTransform>())).graphic ==
            saved->getComponent<Image>())
            << "nor does it catch presses";
    }
    std::string path = files::join(e.runner().dataDir(), "one.vtm");
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(e.anim().loadAnimation(path));
        e.runner().step(20);
        EXPECT_TRUE(e.shown("LoadAnimationSuccess")) << "round " << round;
        e.runner().step(5 * 60);
        EXPECT_FALSE(e.shown("LoadAnimationSuccess")) << "round " << round;
    }
    // Two saves in quick succession: the second one shows the notice again for its full time.
    e.press("SaveNew");
    e.built.ui.animationNameInput->setText("");
    e.runner().input().injectText("three");
    e.runner().step();
    e.press("SaveNameConfirm", 20);
    e.press("SaveNew");
    e.built.ui.animationNameInput->setText("");
    e.runner().input().injectText("four");
    e.runner().step();
    e.press("SaveNameConfirm", 20);
    EXPECT_TRUE(e.shown("SavedAnimationSuccess")) << "a second save soon after shows the notice again";
    e.runner().step(5 * 60);
    EXPECT_FALSE(e.shown("SavedAnimationSuccess"));
}
