#include "app/ui/tooltips.h"

#include <algorithm>

#include "framework/gui/gui.h"
#include "framework/scene/engine.h"

namespace vantrel {

namespace {

constexpr float kPadding = 10, kHeight = 30, kOffset = 22;

// The Tooltip of the control a graphic belongs to: on the graphic's object or an ancestor (a
// button's text, a slider's handle, a joystick's knob).
const Tooltip* tooltipOf(fw::Graphic* g) {
    for (fw::Transform* t = g ? &g->transform() : nullptr; t; t = t->parent())
        if (auto* tip = t->object().getComponent<Tooltip>(); tip && tip->isActiveAndEnabled()) return tip;
    return nullptr;
}

}  // namespace

void Tooltips::update() {
    if (!label || !text) return;
    fw::GuiSystem::Hover h = fw::gui::system().hover();
    const Tooltip* tip = h.restSeconds >= kRestSeconds ? tooltipOf(h.graphic) : nullptr;
    if (!tip) {
        hide();
        return;
    }
    if (tip != shown_) show(*tip);
}

void Tooltips::show(const Tooltip& tip) {
    shown_ = &tip;
    text->text = tip.text;
    auto* panel = label->getComponent<fw::RectTransform>();
    auto* parent = panel && label->transform().parent()
                       ? label->transform().parent()->object().getComponent<fw::RectTransform>()
                       : nullptr;
    if (!panel || !parent) return;
    const float width =
        std::max(text->preferredSize().x, 8.0f * static_cast<float>(tip.text.size())) + 2 * kPadding;
    panel->setSizeDelta({width, kHeight});
    // Below and right of the pointer, kept on the canvas (above the pointer near the bottom edge,
    // where the timeline sits).
    fw::vec2 local;
    fw::gui::screenPointToLocalPointInRectangle(*parent, engine().input().mousePosition(), nullptr, local);
    const fw::Rect area = parent->rect();
    const fw::vec2 at = local - fw::vec2(area.x, area.y);  // from the canvas's bottom left
    float x = std::clamp(at.x + kOffset * 0.5f, 0.0f, std::max(0.0f, area.width - width));
    float y = at.y - kOffset - kHeight;
    if (y < 0) y = at.y + kOffset;
    y = std::clamp(y, 0.0f, std::max(0.0f, area.height - kHeight));
    panel->setAnchoredPosition({x, y});
    label->setActive(true);
}

void Tooltips::hide() {
    if (!shown_ && !label->activeSelf()) return;
    shown_ = nullptr;
    label->setActive(false);
}

}  // namespace vantrel
