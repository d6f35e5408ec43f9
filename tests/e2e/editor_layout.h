#pragma once
// Where things are in the app's window, measured on the same scenes built headless at the
// window's size, so the window tests follow the layout wherever it moves. Points and rectangles
// are window pixels with the origin at the top left, as the pointer takes them.
#include <map>
#include <string>
#include <vector>

#include "content/scenes/editor_scene.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/gui.h"
#include "framework/render/camera.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

namespace vantrel::e2e {

constexpr int kWidth = 1280, kHeight = 720;

// The size of the window being driven and measured: 1280x720 unless a test sets another
// (portrait) before it measures.
struct WindowSize {
    int width = kWidth, height = kHeight;
};
inline WindowSize& windowSize() {
    static WindowSize size;
    return size;
}
inline fw::vec2 screenSize() {
    return {static_cast<float>(windowSize().width), static_cast<float>(windowSize().height)};
}

inline fw::EngineOptions windowSized() {
    fw::EngineOptions o;
    o.width = windowSize().width;
    o.height = windowSize().height;
    return o;
}

// From the GUI's bottom-left screen origin to the window's top-left one.
inline fw::vec2 toWindow(fw::vec2 screen) {
    return {screen.x, static_cast<float>(windowSize().height) - 1.0f - screen.y};
}

// The rectangle of a control as it is laid out now.
inline fw::Rect windowRect(const fw::RectTransform& rt) {
    fw::vec3 c[4];
    rt.worldCorners(c);
    fw::vec2 a = toWindow(fw::gui::worldToScreenPoint(nullptr, c[1]));
    fw::vec2 b = toWindow(fw::gui::worldToScreenPoint(nullptr, c[3]));
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

// The centres of the buttons of a dialog with this title, message and buttons, in order.
inline std::vector<fw::vec2> dialogButtons(const std::string& title, const std::string& message,
                                           const std::vector<std::string>& buttons) {
    auto dialog = fw::dialogs().create(title, message);
    for (const std::string& b : buttons) dialog->addButton(b, [] {});
    std::vector<fw::vec2> out;
    for (const fw::Rect& r : dialog->layout(screenSize()).buttons) out.push_back(toWindow(r.center()));
    return out;
}

// The editor ("All") with `character` loaded and past its first frames, not the first launch.
class HeadlessEditor {
  public:
    explicit HeadlessEditor(const std::string& character = "Tilbo") : runner(windowSized()) {
        runner.engine().prefs().setString("loadChar", character);
        runner.engine().prefs().setString("firstTime", "yes");
        runner.registerScene("All", [this](fw::Scene& s) { built = vantrel::scenes::buildEditorScene(s); });
        runner.load("All");
        runner.step(3);
    }
    HeadlessEditor(const HeadlessEditor&) = delete;
    HeadlessEditor& operator=(const HeadlessEditor&) = delete;

    fw::Object* find(const std::string& name) { return runner.scene()->find(name); }

    // A control as it stands when the user reaches it, its closed panels and rows opened; a
    // 3D object where the main camera shows it.
    fw::vec2 point(fw::Object& obj) {
        if (auto* rt = obj.getComponent<fw::RectTransform>()) {
            for (fw::Transform* t = &obj.transform(); t; t = t->parent())
                if (t->localScale() == fw::vec3(0)) t->setLocalScale(fw::vec3(1));
            fw::gui::system().layoutAll();
            return toWindow(fw::gui::screenPointOf(*rt));
        }
        fw::vec3 s = fw::Camera::main()->worldToScreenPoint(obj.transform().position());
        return toWindow({s.x, s.y});
    }

    // The points of those of the named objects the scene has.
    std::map<std::string, fw::vec2> points(const std::vector<std::string>& names) {
        std::map<std::string, fw::vec2> out;
        for (const std::string& n : names)
            if (fw::Object* obj = find(n)) out[n] = point(*obj);
        return out;
    }

    fw::HeadlessRunner runner;
    vantrel::scenes::EditorScene built;
};

}  // namespace vantrel::e2e
