// The list of saved animations: one row per "*.vtm" file, up to 20, with its character and time.
#include "app/animation/animation_file.h"
#include "app/ui/ui_handler.h"
#include "framework/core/files.h"
#include "framework/gui/controls.h"
#include "framework/gui/graphic.h"
#include "framework/gui/rect_transform.h"

namespace vantrel {

void UIHandler::createAnimationList() {
    info_animation.clear();
    for (const std::string& name : fw::files::list(persPath, "*.vtm"))
        info_animation.push_back({name, fw::files::join(persPath, name)});
    int n = static_cast<int>(info_animation.size());
    auto setText = [](const std::vector<fw::Text*>& texts, int i, std::string s) {
        if (i < static_cast<int>(texts.size()) && texts[static_cast<size_t>(i)])
            texts[static_cast<size_t>(i)]->text = std::move(s);
    };
    for (int i = 0; i < 20 && i < n; ++i) {
        const FileEntry& e = info_animation[static_cast<size_t>(i)];
        if (i < static_cast<int>(animationListRows.size()) && animationListRows[static_cast<size_t>(i)])
            animationListRows[static_cast<size_t>(i)]->setActive(true);
        setText(animationListText, i, e.name.substr(0, e.name.size() - 4));
        // A file that is not an animation still gets its row, without character and time.
        auto summary = readAnimationSummary(e.path);
        setText(animationListStatsText, i, summary ? "Character: " + summary->name : std::string());
        setText(animationListTimeText, i, summary ? summary->time : std::string());
    }
    if (n > 0 && animationListContent)
        if (auto* rt = animationListContent->getComponent<fw::RectTransform>())
            rt->setSizeDelta(fw::vec2(0, n >= 20 ? 1200.0f : 60.0f * static_cast<float>(n)));
    // A rebuilt list starts scrolled to its first row, as the list of a fresh start does.
    if (animationListContent) {
        if (auto* rt = animationListContent->getComponent<fw::RectTransform>())
            rt->setAnchoredPosition({0, 0});
        if (fw::Transform* view = animationListContent->transform().parent())
            if (auto* scroll = view->object().getComponent<fw::ScrollRect>()) scroll->stopMovement();
    }
}

}  // namespace vantrel
