/*
 * Assembles ready-made UI elements as small trees of scene objects. Below the canvas, each element
 * starts in makeRect, which creates the child object and places it; images and texts add a
 * component to it, and the controls combine those pieces and keep pointers to them. Colours, radii
 * and the default font size are read from one shared style while building, so changing it affects
 * only what is built later.
 */
#include "framework/gui/factory.h"

#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace fw::gui {

Style& style() {
    static Style s;
    return s;
}

Canvas& makeCanvas(Scene& scene, const std::string& name, CanvasRenderMode mode) {
    Object& o = scene.createObject(name);
    o.addComponent<RectTransform>();
    Canvas& c = o.addComponent<Canvas>();
    c.renderMode = mode;
    // Screen-sized from the start, so children built under it get their final sizes at once.
    c.fit(vec2(scene.engine().platform().screenWidth(), scene.engine().platform().screenHeight()));
    return c;
}

RectTransform& makeRect(Object& parent, const std::string& name, vec2 pos, vec2 size, vec2 anchor) {
    Object& o = parent.scene().createObject(name, &parent);
    RectTransform& rt = o.addComponent<RectTransform>();
    // Both anchors and the pivot share one point, so the size delta is the size itself and pos is
    // the offset from that point: anchor (0, 1) with pos (0, 0) puts the top-left corner on the
    // parent's.
    rt.setAnchors(anchor, anchor);
    rt.setPivot(anchor);
    rt.setSizeDelta(size);
    rt.setAnchoredPosition(pos);
    return rt;
}

Image& makeImage(Object& parent, const std::string& name, vec2 pos, vec2 size, vec4 color, vec2 anchor) {
    RectTransform& rt = makeRect(parent, name, pos, size, anchor);
    Image& img = rt.object().addComponent<Image>();
    img.color = color;
    return img;
}

Image& makePanel(Object& parent, const std::string& name, vec2 pos, vec2 size, vec2 anchor) {
    Image& img = makeImage(parent, name, pos, size, style().panel, anchor);
    img.cornerRadius = style().radius * 2;
    return img;
}

Text& makeText(Object& parent, const std::string& name, const std::string& text, vec2 pos, vec2 size,
               int fontSize, TextAnchor align, vec2 anchor) {
    RectTransform& rt = makeRect(parent, name, pos, size, anchor);
    Text& t = rt.object().addComponent<Text>();
    t.text = text;
    t.fontSize = fontSize > 0 ? fontSize : style().fontSize;
    t.alignment = align;
    t.color = style().text;
    return t;
}

namespace {
Text& fillText(Object& parent, const std::string& name, const std::string& text, TextAnchor align) {
    // The zero position and size are only a start; stretchToParent() then ties the text to its
    // parent's rectangle.
    Text& t = makeText(parent, name, text, vec2(0), vec2(0), 0, align);
    t.rectTransform().stretchToParent();
    return t;
}
}  // namespace

Button& makeButton(Object& parent, const std::string& name, const std::string& label, vec2 pos, vec2 size,
                   vec2 anchor) {
    Image& bg = makeImage(parent, name, pos, size, style().button, anchor);
    bg.cornerRadius = style().radius;
    Button& b = bg.object().addComponent<Button>();
    b.targetGraphic = &bg;
    Text& t = fillText(bg.object(), "Text", label, TextAnchor::MiddleCenter);
    // makeText() gave it the general text colour, white by default, which would vanish on the
    // near-white button.
    t.color = style().buttonText;
    return b;
}

Toggle& makeToggle(Object& parent, const std::string& name, const std::string& label, vec2 pos, vec2 size,
                   bool isOn, vec2 anchor) {
    RectTransform& rt = makeRect(parent, name, pos, size, anchor);
    Object& o = rt.object();
    // The whole row, label included, takes the press.
    o.addComponent<Image>().color = vec4(0);
    // The box is a square as tall as the row. For 200 x 30 the box takes 30, the checkmark is 18,
    // and the label starts at 40 with 160 left.
    float box = size.y;
    Image& bg = makeImage(o, "Background", vec2(0), vec2(box), style().field, vec2(0, 0.5f));
    bg.cornerRadius = style().radius * 0.75f;
    Image& check = makeImage(bg.object(), "Checkmark", vec2(0), vec2(box * 0.6f), style().accent);
    check.cornerRadius = style().radius * 0.5f;
    check.raycastTarget = false;
    Text& t = makeText(o, "Label", label, vec2(box + 10, 0), vec2(size.x - box - 10, size.y), 0,
                       TextAnchor::MiddleLeft, vec2(0, 0.5f));
    t.raycastTarget = false;
    Toggle& toggle = o.addComponent<Toggle>();
    toggle.targetGraphic = &bg;
    toggle.graphic = &check;
    check.setEnabled(false);
    toggle.setIsOnWithoutNotify(isOn);
    return toggle;
}

Slider& makeSlider(Object& parent, const std::string& name, vec2 pos, vec2 size, float min, float max,
                   bool wholeNumbers, vec2 anchor) {
    RectTransform& rt = makeRect(parent, name, pos, size, anchor);
    Object& o = rt.object();
    // A quarter of the height, at least 4: 20 gives 5, 12 gives 4 rather than 3. Half of it as
    // corner radius makes the ends round.
    float trackH = std::max(4.0f, size.y * 0.25f);
    // The slider's own rectangle catches presses anywhere along it.
    Image& hit = o.addComponent<Image>();
    hit.color = vec4(0);
    Image& bg = makeImage(o, "Background", vec2(0), vec2(0, trackH), style().track);
    // Anchored to both side edges, so the width of 0 given above means no difference from the
    // slider's width rather than an empty track.
    bg.rectTransform().setAnchors(vec2(0, 0.5f), vec2(1, 0.5f));
    bg.cornerRadius = trackH / 2;
    bg.raycastTarget = false;
    RectTransform& fillArea = makeRect(o, "Fill Area", vec2(0), vec2(0, trackH));
    fillArea.setAnchors(vec2(0, 0.5f), vec2(1, 0.5f));
    Image& fill = makeImage(fillArea.object(), "Fill", vec2(0), vec2(0), style().accent);
    // With its pivot on the left edge the fill widens to the right.
    fill.rectTransform().setPivot(vec2(0, 0.5f));
    fill.cornerRadius = trackH / 2;
    fill.raycastTarget = false;
    // The knob's centre travels between the track's ends.
    RectTransform& slide = makeRect(o, "Handle Slide Area", vec2(0), vec2(-size.y, 0));
    // Narrower than the slider by one knob: at 200 x 20 the area runs from 10 to 190, so a 20 px
    // knob centred on either end just reaches the slider's edge.
    slide.setAnchors(vec2(0), vec2(1));
    Image& handle = makeImage(slide.object(), "Handle", vec2(0), vec2(size.y, 0), style().button);
    handle.cornerRadius = size.y / 2;
    handle.raycastTarget = false;
    Slider& s = o.addComponent<Slider>();
    s.targetGraphic = &handle;
    s.fillRect = &fill.rectTransform();
    s.handleRect = &handle.rectTransform();
    s.setRange(min, max, wholeNumbers);
    s.setValueWithoutNotify(min);
    return s;
}

InputField& makeInputField(Object& parent, const std::string& name, const std::string& placeholder, vec2 pos,
                           vec2 size, vec2 anchor) {
    Image& bg = makeImage(parent, name, pos, size, style().field, anchor);
    bg.cornerRadius = style().radius * 0.75f;
    Text& ph = fillText(bg.object(), "Placeholder", placeholder, TextAnchor::MiddleLeft);
    // Placeholder and text get the same 10 px inset at the sides, so they line up: in a field 200
    // wide each has 180.
    ph.rectTransform().setOffsetMin(vec2(10, 0));
    ph.rectTransform().setOffsetMax(vec2(-10, 0));
    ph.color = style().placeholder;
    Text& t = fillText(bg.object(), "Text", "", TextAnchor::MiddleLeft);
    t.rectTransform().setOffsetMin(vec2(10, 0));
    t.rectTransform().setOffsetMax(vec2(-10, 0));
    // The general text colour is white by default, as is the field, so the dark button text colour
    // is used.
    t.color = style().buttonText;
    t.wrap = false;
    InputField& f = bg.object().addComponent<InputField>();
    f.targetGraphic = &bg;
    f.textComponent = &t;
    f.placeholder = &ph;
    return f;
}

ScrollRect& makeScrollView(Object& parent, const std::string& name, vec2 pos, vec2 size, vec2 contentSize,
                           vec2 anchor) {
    Image& view = makeImage(parent, name, pos, size, vec4(0, 0, 0, 0.2f), anchor);
    view.object().addComponent<RectMask>();
    // Anchored and pivoted at the top left, so taller content overflows downward: 600 in a 200
    // high view leaves 400 below the lower edge.
    RectTransform& content = makeRect(view.object(), "Content", vec2(0), contentSize, vec2(0, 1));
    ScrollRect& sr = view.object().addComponent<ScrollRect>();
    sr.content = &content;
    return sr;
}

}  // namespace fw::gui
