/*
 * Builds the panel that shows each animation channel as a horizontal strip and hands its parts to
 * the code that runs it. buildKeyframePanel makes six sub-panels in the same place, with only the
 * first active, and records the widgets in a KeyframePanelUI. placeKeyframePanel and the two
 * wireKeyframePanel overloads work from that record, so building comes first. Within a sub-panel
 * the record's rows, channels, labels and clear buttons run in parallel: index k means the same
 * row in each.
 */
#include "content/scenes/keyframe_panel.h"

#include <algorithm>
#include <memory>
#include <string>

#include "app/animation/animation_controller.h"
#include "app/ui/keyframe_rows.h"
#include "app/ui/ui_handler.h"
#include "content/scenes/editor_layout.h"
#include "framework/gui/factory.h"
#include "framework/render/texture.h"

namespace vantrel::scenes {

using fw::vec2;
using fw::vec3;
using fw::vec4;
namespace gui = fw::gui;

namespace {

constexpr float kHeaderH = 40, kGap = 8, kArrowW = 44, kLabelBoxW = 130;
constexpr float kInnerTop = 52, kInset = 10;     // the delete toggle's strip, the panel's margin
constexpr float kRowLabelW = 150, kClearW = 56;  // the columns left of the strips
// 222 units: the label column, a gap of 6, the Clear button up to 212, and 10 more before the
// strips.
constexpr float kStripLeft = kRowLabelW + kClearW + 16;
constexpr float kRowWidth = 6000;  // ten units per texel
constexpr float kMaxPanelW = 1100, kMaxPanelH = 470;

// Anchors a child to its parent's upper left corner; offsets further down are negative.
const vec2 kTopLeft{0, 1};

// The names given to one sub-panel's objects. Row numbers are appended to `rows`, so the first
// Location strip is keyframeImages_loc_0.
struct SubPanelSpec {
    const char* name;  // the sub-panel's object
    const char* rows;  // the rows' name stem
};
// This order defines the sub-panel index p. rowsOf and both wireKeyframePanel overloads rely on it
// by number, so moving an entry means changing them too.
const SubPanelSpec kSpecs[kStripSubPanels] = {
    {"keyframesPanelLoc", "keyframeImages_loc"},       {"keyframesPanelRot", "keyframeImages_rot"},
    {"keyframesPanelScale", "keyframeImages_scale"},   {"keyframesPanelCam", "keyframeImages_cam"},
    {"keyframesPanelFace_1", "keyframeImages_face_1"}, {"keyframesPanelFace_2", "keyframeImages_face_2"}};

// Location row k shows this channel; the other sub-panels show their channels in order.
constexpr int kLocationRows[kLocChannels] = {7, 5, 6, 1, 2, 0, 8, 9, 3, 4};

// Indexed by channel, not by row: the first row shows channel 7, so "Head" stands at the top
// although it is eighth here.
const char* const kLocNames[] = {"Hips",           "Right Hand",    "Left Hand", "Right Foot",  "Left Foot",
                                 "Right Shoulder", "Left Shoulder", "Head",      "Right Thigh", "Left Thigh"};
// Used for rotation and for scale. Scale reads only the leading entries, so "Hip" has to stay at
// the end.
const char* const kRotNames[] = {"Head", "Right Hand", "Left Hand", "Right Foot", "Left Foot", "Hip"};
const char* const kCamNames[] = {"Location", "Rotation", "Zoom"};
const char* const kFace1Names[] = {"Brow Inner Left",
                                   "Brow Inner Right",
                                   "Brow Outer Left",
                                   "Brow Outer Right",
                                   "Cheek Left",
                                   "Cheek Right",
                                   "Jaw",
                                   "Left Eye",
                                   "Right Eye"};
const char* const kFace2Names[] = {"Lip Lower Left", "Lip Lower Right", "Lip Corner Left", "Lip Corner Right",
                                   "Lip Upper Left", "Lip Upper Right", "Lower Lid Left",  "Lower Lid Right",
                                   "Upper Lid Left", "Upper Lid Right"};

// The rows of a sub-panel: (channel, label) per row.
std::vector<std::pair<int, const char*>> rowsOf(int p) {
    // The channel travels with its label because a row's position does not always tell it. Each
    // name list must have at least as many entries as its loop has channels.
    std::vector<std::pair<int, const char*>> out;
    switch (p) {
        case 0:
            for (int k = 0; k < kLocChannels; ++k)
                out.emplace_back(kLocationRows[k], kLocNames[kLocationRows[k]]);
            break;
        case 1:
            for (int k = 0; k < kRotChannels; ++k) out.emplace_back(k, kRotNames[k]);
            break;
        case 2:
            for (int k = 0; k < kScaleChannels; ++k) out.emplace_back(k, kRotNames[k]);  // the first five
            break;
        case 3:
            for (int k = 0; k < 3; ++k) out.emplace_back(k, kCamNames[k]);
            break;
        case 4:
            for (int k = 0; k < kFace1Channels; ++k) out.emplace_back(k, kFace1Names[k]);
            break;
        default:
            for (int k = 0; k < kFace2Channels; ++k) out.emplace_back(k, kFace2Names[k]);
            break;
    }
    return out;
}

// Ten marks colours, far apart in hue and all fully opaque (a touch takes only opaque texels).
const vec4 kMarkColors[10] = {{0.98f, 0.36f, 0.33f, 1}, {1.00f, 0.65f, 0.15f, 1}, {0.98f, 0.90f, 0.25f, 1},
                              {0.55f, 0.88f, 0.30f, 1}, {0.20f, 0.80f, 0.55f, 1}, {0.25f, 0.85f, 0.95f, 1},
                              {0.35f, 0.55f, 1.00f, 1}, {0.65f, 0.45f, 1.00f, 1}, {0.95f, 0.45f, 0.85f, 1},
                              {1.00f, 1.00f, 1.00f, 1}};

// A row's background: faint, with a brighter tick at every second of the timeline.
std::shared_ptr<fw::Texture2D> rowBackground() {
    auto t = std::make_shared<fw::Texture2D>(600, 1);
    // Each texel is stretched over ten units, and point filtering keeps the ticks sharp instead of
    // smearing them into their neighbours.
    t->filterMode = fw::FilterMode::Point;
    t->wrapMode = fw::WrapMode::Clamp;
    // The tick is the last texel of each group of sixty: 59, 119 and so on up to 599, ten in all.
    for (int x = 0; x < 600; ++x) t->setPixel(x, 0, {1, 1, 1, (x + 1) % 60 == 0 ? 0.35f : 0.07f});
    t->apply();
    return t;
}

}  // namespace

// Positions and sizes given here are provisional where placeKeyframePanel sets them later; the
// inner parts hang on anchors and margins so they can follow the panel. The result holds plain
// pointers to objects created under `root` and must not be used after those are gone.
KeyframePanelUI buildKeyframePanel(fw::Object& root) {
    KeyframePanelUI ui;
    const vec2 at{0, 0};
    // The header above the panel: the arrows and the shown sub-panel's name, each shown and
    // hidden with the panel.
    auto header = [&](fw::Object& o) {
        // Hidden at first by a scale of zero, not by being inactive.
        o.transform().setLocalScale(vec3(0));
        addPanelTransition(o);
        return &o;
    };
    ui.left =
        header(gui::makeButton(root, "keyframePanel_Left", "<", at, {kArrowW, kHeaderH}, kTopLeft).object());
    fw::Text& label = gui::makeText(root, "keyframePanel_Text", "Location", at, {kLabelBoxW, kHeaderH}, 18,
                                    fw::TextAnchor::MiddleCenter, kTopLeft);
    ui.label = header(label.object());
    ui.right =
        header(gui::makeButton(root, "keyframePanel_Right", ">", at, {kArrowW, kHeaderH}, kTopLeft).object());

    fw::Image& panel = gui::makePanel(root, "keyframesPanel", at, {kMaxPanelW, kMaxPanelH}, kTopLeft);
    // With the pivot in the middle, a change of scale grows or shrinks the panel around its
    // centre.
    panel.rectTransform().setPivot({0.5f, 0.5f});
    panel.transform().setLocalScale(vec3(0));
    addPanelTransition(panel.object());
    ui.panel = &panel.object();
    ui.deleteToggle = &gui::makeToggle(panel.object(), "touchDeleteButton", "Delete by touch", {kInset, -8},
                                       {230, 36}, false, kTopLeft);
    ui.deleteToggle->rectTransform().setPivot({0, 1});
    // The position refers to the pivot, so it is given again now that the pivot is the upper left
    // corner.
    ui.deleteToggle->rectTransform().setAnchoredPosition({kInset, -8});

    ui.colors.assign(std::begin(kMarkColors), std::end(kMarkColors));
    // One texture serves the rows of all six sub-panels, so painting into it would change them
    // all.
    auto background = rowBackground();
    for (int p = 0; p < kStripSubPanels; ++p) {
        fw::RectTransform& sub = gui::makeRect(panel.object(), kSpecs[p].name, at, {0, 0});
        sub.stretchToParent();
        sub.setOffsetMin({kInset, kInset});
        // Leaves the top free for the delete toggle, which covers 8 to 44 units below the panel's
        // edge; the sub-panel starts at 52.
        sub.setOffsetMax({-kInset, -kInnerTop});
        ui.subPanels[p] = &sub.object();
        auto rows = rowsOf(p);
        const float n = static_cast<float>(rows.size());

        fw::ScrollRect& scroll = gui::makeScrollView(sub.object(), std::string(kSpecs[p].name) + "_Strips",
                                                     at, {0, 0}, {kRowWidth, 300});
        // Only sideways: the rows divide the content's height among themselves. They share one
        // scroll view, so a given time stays at the same place in all of them.
        scroll.vertical = false;
        scroll.movementType = fw::ScrollMovement::Clamped;
        fw::RectTransform& view = *scroll.object().getComponent<fw::RectTransform>();
        view.stretchToParent();
        // The view starts to the right of the labels and Clear buttons. Those are children of the
        // sub-panel, not of the content, so they stay put while the strips scroll.
        view.setOffsetMin({kStripLeft, 0});
        view.setOffsetMax({0, 0});
        ui.scrolls[p] = &scroll;
        fw::RectTransform& content = *scroll.content;
        content.setPivot({0, 1});

        for (size_t k = 0; k < rows.size(); ++k) {
            const std::string stem = std::string(kSpecs[p].rows) + "_" + std::to_string(k);
            const float fk = static_cast<float>(k);
            // Row k takes the k-th n-th of the content's height, whatever that height is.
            auto band = [&](fw::RectTransform& rt) {
                // Row 0 is at the top: with ten rows it spans heights 0.9 to 1, and row 9 spans 0
                // to 0.1. Both horizontal anchors sit at the centre, so the width comes from the
                // size delta alone, while the -4 there makes the strip four units lower than its
                // band.
                rt.setAnchors({0.5f, 1 - (fk + 1) / n}, {0.5f, 1 - fk / n});
                rt.setPivot({0.5f, 0.5f});
                rt.setSizeDelta({kRowWidth, -4});
                rt.setAnchoredPosition({0, 0});
            };
            fw::RectTransform& bgRect = gui::makeRect(content.object(), stem + "_background", at, {0, 0});
            fw::RawImage& bg = bgRect.object().addComponent<fw::RawImage>();
            bg.texture = background;
            // The background covers the same area as the strip, and it is the strip that gets the
            // Click_Keyframe component, so the background must not take touches.
            bg.raycastTarget = false;
            band(bgRect);
            fw::RectTransform& rowRect = gui::makeRect(content.object(), stem, at, {0, 0});
            fw::RawImage& row = rowRect.object().addComponent<fw::RawImage>();
            band(rowRect);
            ui.rows[p].push_back(&row);
            // Kept beside the row because k is not the channel in the Location sub-panel;
            // wireKeyframePanel later passes this number to the row's click component.
            ui.channels[p].push_back(rows[k].first);

            fw::Text& label = gui::makeText(sub.object(), stem + "_label", rows[k].second, at,
                                            {kRowLabelW, 18}, 14, fw::TextAnchor::MiddleLeft, kTopLeft);
            label.rectTransform().setPivot({0, 0.5f});
            label.rectTransform().setAnchoredPosition({0, -20 - fk * 30});
            label.wrap = false;
            ui.labels[p].push_back(&label);
            fw::Button& clear =
                gui::makeButton(sub.object(), stem + "_clear", "Clear", at, {kClearW, 24}, kTopLeft);
            clear.rectTransform().setPivot({0, 0.5f});
            clear.rectTransform().setAnchoredPosition({kRowLabelW + 6, -15 - fk * 30});
            // The button's caption is looked up by its name; if it is not found, the caption keeps
            // its size.
            if (fw::Transform* t = clear.transform().find("Text"))
                if (auto* text = t->object().getComponent<fw::Text>()) text->fontSize = 13;
            ui.clearButtons[p].push_back(&clear);
        }
        // Leaves Location as the one showing, in step with the "Location" text the header starts
        // with.
        if (p != 0) sub.object().setActive(false);
    }
    return ui;
}

// Fits the header and panel into the given rectangle, with y growing downwards. The width is
// capped and centred, the height is what the header leaves, also capped: for x = 0, w = 1300 and h
// = 600 the panel starts at 100 and measures 1100 by 470.
void placeKeyframePanel(const KeyframePanelUI& ui, float x, float y, float w, float h) {
    const float panelW = std::min(w, kMaxPanelW);
    // An area lower than the header and its gap, 48 units together, gives a height of zero instead
    // of a negative one.
    const float panelH = std::max(0.0f, std::min(h - kHeaderH - kGap, kMaxPanelH));
    const float left = x + (w - panelW) / 2;
    // The header lines up with the panel's left edge: arrow at 0, name at 52, second arrow at 190.
    place(ui.left, left, y, kArrowW, kHeaderH);
    place(ui.label, left + kArrowW + kGap, y, kLabelBoxW, kHeaderH);
    place(ui.right, left + kArrowW + kLabelBoxW + 2 * kGap, y, kArrowW, kHeaderH);
    place(ui.panel, left, y + kHeaderH + kGap, panelW, panelH);
}

// Meant to run once for each built panel, since it adds components to the rows and sub-panels as
// well as copying pointers into the handler.
void wireKeyframePanel(const KeyframePanelUI& ui, fw::Object* animationController, fw::Object* sounds,
                       UIHandler& h) {
    h.keyframesPanel = ui.panel;
    h.keyframePanel_Left = ui.left;
    h.keyframePanel_Right = ui.right;
    h.keyframePanel_Text = ui.label;
    h.touchDeleteButton = ui.deleteToggle;
    h.keyframesPanelLoc = ui.subPanels[0];
    h.keyframesPanelRot = ui.subPanels[1];
    h.keyframesPanelScale = ui.subPanels[2];
    h.keyframesPanelCam = ui.subPanels[3];
    h.keyframesPanelFace_1 = ui.subPanels[4];
    h.keyframesPanelFace_2 = ui.subPanels[5];
    h.keyframeColors = ui.colors;
    // Lists the handler's row vectors in the order of kSpecs, so that index p fills the matching
    // one.
    std::vector<fw::RawImage*>* images[kStripSubPanels] = {
        &h.keyframeImages_loc, &h.keyframeImages_rot,    &h.keyframeImages_scale,
        &h.keyframeImages_cam, &h.keyframeImages_face_1, &h.keyframeImages_face_2};
    for (int p = 0; p < kStripSubPanels; ++p) {
        *images[p] = ui.rows[p];
        if (!ui.subPanels[p]) continue;
        for (size_t k = 0; k < ui.rows[p].size(); ++k) {
            Click_Keyframe& c = ui.rows[p][k]->object().addComponent<Click_Keyframe>();
            // The channel, not the row number: the first Location row passes 7.
            c.number = ui.channels[p][k];
            c.deleteButton = ui.deleteToggle;
            c.animController = animationController;
            c.Sounds = sounds;
            // Every row gets the camera and both face sub-panels, whichever sub-panel it belongs
            // to itself.
            c.keyframePanelCam = ui.subPanels[3];
            c.keyframePanelFace_1 = ui.subPanels[4];
            c.keyframePanelFace_2 = ui.subPanels[5];
            c.setEnabled(false);  // until the delete toggle is switched on
        }
        ChangeRectDimensions& layout = ui.subPanels[p]->addComponent<ChangeRectDimensions>();
        // Here `keyframesPanel` is the sub-panel's own rectangle, not the outer panel that the
        // handler's field of the same name holds.
        layout.keyframesPanel = ui.subPanels[p]->getComponent<fw::RectTransform>();
        layout.keyframesScrollContent = ui.scrolls[p] ? ui.scrolls[p]->content : nullptr;
        // Labels and Clear buttons were set at fixed steps of 30 units, while the strips follow
        // the content's height, so the layout component gets the rectangles of both along with the
        // content.
        for (fw::Text* t : ui.labels[p]) layout.keyframePanelText.push_back(&t->rectTransform());
        for (fw::Button* b : ui.clearButtons[p])
            layout.keyframePanelClearButtons.push_back(&b->rectTransform());
    }
}

// Gives the controller the six sub-panels in the order of kSpecs. Unlike the other overload it
// adds no components, so calling it again just assigns the same pointers.
void wireKeyframePanel(const KeyframePanelUI& ui, AnimationController& a) {
    a.keyframesPanelLoc = ui.subPanels[0];
    a.keyframesPanelRot = ui.subPanels[1];
    a.keyframesPanelScale = ui.subPanels[2];
    a.keyframesPanelCam = ui.subPanels[3];
    a.keyframesPanelFace1 = ui.subPanels[4];
    a.keyframesPanelFace2 = ui.subPanels[5];
}

}  // namespace vantrel::scenes
