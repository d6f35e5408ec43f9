#pragma once
// Builders for common UI pieces, so scene code reads like a layout:
//
//   Canvas& ui = gui::makeCanvas(scene, "Canvas");
//   Image& panel = gui::makePanel(ui.object(), "Menu", {0, 0}, {400, 300});
//   Button& ok = gui::makeButton(panel.object(), "OK", "OK", {0, -100}, {160, 44});
//
// Every element is anchored at a point of its parent (`anchor`, default the centre) with its
// pivot there too; `pos` is the anchored position and `size` the size. Change anchors and pivot
// on the returned component's RectTransform for stretching layouts.
#include <string>

#include "framework/gui/gui.h"

namespace fw {
class Scene;
namespace gui {

struct Style {
    vec4 panel{0.16f, 0.17f, 0.20f, 0.92f};
    vec4 button{0.95f, 0.95f, 0.97f, 1};
    vec4 buttonText{0.1f, 0.1f, 0.12f, 1};
    vec4 text{1, 1, 1, 1};
    vec4 accent{0.0f, 0.48f, 1.0f, 1};
    vec4 track{0.45f, 0.46f, 0.50f, 1};
    vec4 field{1, 1, 1, 1};
    vec4 placeholder{0.55f, 0.55f, 0.58f, 1};
    float radius = 8;
    int fontSize = 18;
};
// The style the builders use (changeable).
Style& style();

Canvas& makeCanvas(Scene& scene, const std::string& name,
                   CanvasRenderMode mode = CanvasRenderMode::ScreenOverlay);
// A bare rectangle (an empty container).
RectTransform& makeRect(Object& parent, const std::string& name, vec2 pos, vec2 size,
                        vec2 anchor = vec2(0.5f));
Image& makeImage(Object& parent, const std::string& name, vec2 pos, vec2 size, vec4 color = vec4(1),
                 vec2 anchor = vec2(0.5f));
// A rounded panel in the panel colour.
Image& makePanel(Object& parent, const std::string& name, vec2 pos, vec2 size, vec2 anchor = vec2(0.5f));
Text& makeText(Object& parent, const std::string& name, const std::string& text, vec2 pos, vec2 size,
               int fontSize = 0, TextAnchor align = TextAnchor::MiddleCenter, vec2 anchor = vec2(0.5f));
// A button with a rounded background Image (its target graphic) and a child Text "Text".
Button& makeButton(Object& parent, const std::string& name, const std::string& label, vec2 pos, vec2 size,
                   vec2 anchor = vec2(0.5f));
// A check box ("Background" with a "Checkmark" inside) and a label to its right.
Toggle& makeToggle(Object& parent, const std::string& name, const std::string& label, vec2 pos, vec2 size,
                   bool isOn = false, vec2 anchor = vec2(0.5f));
// A horizontal slider: "Background" track, "Fill Area/Fill", "Handle Slide Area/Handle".
Slider& makeSlider(Object& parent, const std::string& name, vec2 pos, vec2 size, float min = 0, float max = 1,
                   bool wholeNumbers = false, vec2 anchor = vec2(0.5f));
// A text field with a "Placeholder" and a "Text" child.
InputField& makeInputField(Object& parent, const std::string& name, const std::string& placeholder, vec2 pos,
                           vec2 size, vec2 anchor = vec2(0.5f));
// A scroll area: this object is the viewport (masked); its child "Content" is the content, of
// `contentSize`, with its top-left corner at the viewport's top-left.
ScrollRect& makeScrollView(Object& parent, const std::string& name, vec2 pos, vec2 size, vec2 contentSize,
                           vec2 anchor = vec2(0.5f));

}  // namespace gui
}  // namespace fw
