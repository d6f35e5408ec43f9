// The library of saved animations: one row per "*.vtm" file, up to 20, with its character and
// time; tapping a row offers to overwrite or load that file, a row's delete button removes it,
// and the naming view of a new file can be left without saving.
//
// The files come from outside the app as much as from it (copied in, left half-written by
// another program, named by hand), so a row is built from a bounded start of its file only and
// never trusts it: a start that is not a JSON object whose "Name" and "Time" are strings gives
// the row "Character: unknown" and "Unreadable file", and every text a row shows is cleaned
// and cut to a length a row can hold.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/animation/animation_controller.h"
#include "app/ui/click_animation.h"
#include "app/ui/library_head.h"
#include "app/ui/ui_handler.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/graphic.h"
#include "framework/gui/gui.h"
#include "framework/gui/rect_transform.h"
#include "framework/input/input.h"
#include "framework/scene/engine.h"

namespace vantrel {
namespace {

constexpr int kListRows = 20;
constexpr float kRowPitch = 60;
constexpr const char* kUnknownCharacter = "Character: unknown";
constexpr const char* kUnreadable = "Unreadable file";

// ---- listing ----

// The names of the regular files in `dir` that end in ".vtm", in byte order. Names starting
// with "." are listed too (older versions let such names be typed); the writers' temporary
// files end in ".tmp" and never match.
std::vector<std::string> listAnimationFiles(const std::string& dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc)) continue;
        std::string name = it->path().filename().string();
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".vtm") == 0) out.push_back(std::move(name));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// At most kListingHeadBytes from the start of a regular file; nothing for anything else. Opening does
// not wait (a pipe put there since the listing would block a plain open).
std::optional<std::string> readHead(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string data(kListingHeadBytes, '\0');
    std::size_t got = 0;
    while (got < data.size()) {
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    data.resize(got);
    return data;
}

// The file name without its extension (the name the user typed).
std::string stemOf(const std::string& fileName) {
    return fileName.size() >= 4 ? fileName.substr(0, fileName.size() - 4) : fileName;
}

void setText(const std::vector<fw::Text*>& texts, int i, std::string s) {
    if (i >= 0 && i < static_cast<int>(texts.size()) && texts[static_cast<size_t>(i)])
        texts[static_cast<size_t>(i)]->text = std::move(s);
}

bool fullyOpen(const fw::Object* panel) {
    return panel && panel->transform().localScale() == fw::vec3(1);
}
bool fullyClosed(const fw::Object* panel) {
    return panel && panel->transform().localScale() == fw::vec3(0);
}

}  // namespace

void UIHandler::createAnimationList() {
    info_animation.clear();
    for (std::string& name : listAnimationFiles(persPath)) {
        std::string path = fw::files::join(persPath, name);
        info_animation.push_back({std::move(name), std::move(path)});
    }
    const int n = static_cast<int>(info_animation.size());
    for (int i = 0; i < static_cast<int>(animationListRows.size()); ++i)
        if (fw::Object* row = animationListRows[static_cast<size_t>(i)])
            row->setActive(i < n && i < kListRows);
    for (int i = 0; i < kListRows && i < n; ++i) {
        const FileEntry& e = info_animation[static_cast<size_t>(i)];
        setText(animationListText, i, shownInRow(stemOf(e.name)));
        std::string character, time;
        auto head = readHead(e.path);
        if (head && readListingHead(*head, character, time)) {
            setText(animationListStatsText, i, "Character: " + shownInRow(character));
            setText(animationListTimeText, i, shownInRow(time));
        } else {
            setText(animationListStatsText, i, kUnknownCharacter);
            setText(animationListTimeText, i, kUnreadable);
        }
    }
    if (n > 0 && animationListContent)
        if (auto* rt = animationListContent->getComponent<fw::RectTransform>())
            rt->setSizeDelta(
                fw::vec2(0, n >= kListRows ? kRowPitch * kListRows : kRowPitch * static_cast<float>(n)));
    // A rebuilt list starts scrolled to its first row, as the list of a fresh start does.
    if (animationListContent) {
        if (auto* rt = animationListContent->getComponent<fw::RectTransform>())
            rt->setAnchoredPosition({0, 0});
        if (fw::Transform* view = animationListContent->transform().parent())
            if (auto* scroll = view->object().getComponent<fw::ScrollRect>()) scroll->stopMovement();
    }
}

void UIHandler::animationClicked(int index) {
    if (index < 0 || index >= static_cast<int>(info_animation.size())) {
        fw::logf(fw::LogLevel::Warning, "Clicked on row %d, which lists no animation", index);
        return;
    }
    std::string name = info_animation[static_cast<size_t>(index)].name;
    for (std::size_t at; (at = name.find(".vtm")) != std::string::npos;) name.erase(at, 4);
    saveAnimToIndex = index;
    fw::logInfo("Clicked on " + name);
    popup = fw::dialogs().create("Save or Load", "Save the current animation and overwrite the file '" +
                                                     name + "', or load '" + name + "' to the scene?");
    popup->addButton("Save", [this] { saveandoverwrite = true; });
    popup->addButton("Load", [this] { suretoload = true; });
    popup->setDismissListener([] { fw::logInfo("dismiss listener"); });
    popup->show();
}

void UIHandler::deleteAnimation(int listItem) {
    if (listItem < 0 || listItem >= static_cast<int>(info_animation.size())) {
        fw::logf(fw::LogLevel::Warning, "delete: row %d lists no animation", listItem);
        return;
    }
    playSound(3);
    // The dialog is modal: the listing cannot change before its answer.
    const FileEntry entry = info_animation[static_cast<size_t>(listItem)];
    popup = fw::dialogs().create("Delete Animation?", "");
    popup->addButton("No", [] { fw::logInfo("Canceled"); });
    popup->addButton("Yes", [this, entry] {
        fw::logInfo("Deleted!");
        // A file gone since the listing is not an error: the list is rebuilt either way.
        fw::files::remove(entry.path);
        auto* anim = animationController ? animationController->getComponent<AnimationController>() : nullptr;
        if (fw::Text* title = anim ? anim->sceneText : nullptr;
            title && title->text.find(stemOf(entry.name)) != std::string::npos) {
            title->text = "Current: Untitled*";
            title->color = fw::vec4(255.0f / 255, 235.0f / 255, 4.0f / 255, 1.0f);
            savedScene = false;
        }
        malloc_trim(0);
        for (fw::Object* row : animationListRows)
            if (row) row->setActive(false);
        createAnimationList();
        playTransition(animationSavedFail);
        playFade(animationSavedFail);
    });
    popup->setDismissListener([] { fw::logInfo("dismiss listener"); });
    popup->show();
}

void UIHandler::cancelNaming() {
    // Only from the naming view at rest: mid-transition the two panels would swap directions.
    if (!fullyOpen(saveLoadNamePanel) || !fullyClosed(saveLoadPanel)) return;
    if (fw::gui::system().modalShown()) return;
    fw::gui::system().setFocus(nullptr);
    TransitionBegin({saveLoadNamePanel, saveLoadPanel});
    playSound(2);
    showShit({saveLoadButton}, {}, {});
    animationNameEntered = false;
}

void UIHandler::lateUpdate() {
    // Escape leaves the naming view, unless it closed a dialog or the movie in this frame.
    if (engine().input().keyDown(fw::Key::Escape) && !modalSeen_) cancelNaming();
    modalSeen_ = fw::gui::system().modalShown();
}

void Click_Animation::onPointerClick(const fw::PointerEvent&) {
    int index = object().transform().siblingIndex();
    fw::logInfo("Selected animation from list: " + std::to_string(index));
    if (auto* h = UIHandler ? UIHandler->getComponent<::vantrel::UIHandler>() : nullptr)
        h->animationClicked(index);
}

}  // namespace vantrel
