// The video library: the video panel and its lock set, the My Videos list with thumbnails,
// naming a freshly rendered video, watching, sharing and deleting, the save-first chain of the
// unsaved-work prompt, the thumbnail taken during a rendering, and the start-up clean-up of
// recorder files nothing can name any more.
#include <cctype>
#include <string>

#include "app/cameras/orbit_follow_cam.h"
#include "app/ui/ui_handler.h"
#include "app/video/click_video.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/core/platform.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/graphic.h"
#include "framework/gui/gui.h"
#include "framework/gui/rect_transform.h"
#include "framework/media/movie_player.h"
#include "framework/media/share_sheet.h"
#include "framework/render/texture.h"
#include "framework/scene/engine.h"

namespace vantrel {
namespace {

// The name links several steps: saveThumbnail writes this file, addVideo moves it to the named
// video's thumbnail, and removeUnnamedVideos deletes a leftover. OnVideo spells the same name out
// as a literal, so the two must change together.
constexpr const char* kTempThumbnail = "thumbnail_temp.png";
constexpr float kVideoRowPitch = 70;  // the list rows' pitch in the scene
constexpr int kThumbnailSize = 100;
constexpr std::size_t kMaxThumbnailBytes = 4u << 20;

// Panels carry their state in their scale: 0 is closed, 1 is open. The comparison is exact, so a
// panel in mid-transition is neither, and handlers guarded by this ignore a press then. A null
// object gives false for both.
bool isScale(const fw::Object* o, float s) {
    return o && o->transform().localScale() == fw::vec3(s);
}

void showNotice(fw::Object* notice) {
    playTransition(notice);
    playFade(notice);
}

// The recorder's own names: "recording_yyyy_MM_dd_HH_mm_ss_fff.mp4", or with "_<n>" before
// ".mp4" when that name was taken.
bool isRecorderFile(const std::string& name) {
    const std::string prefix = "recording_", ext = ".mp4";
    // The length is tested first so that prefix and extension cannot overlap and the substr below
    // cannot underflow. "recording_.mp4" gets past here with an empty stamp and fails at the first
    // digit.
    if (name.size() < prefix.size() + ext.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return false;
    const std::string stamp = name.substr(prefix.size(), name.size() - prefix.size() - ext.size());
    const char* shape = "dddd_dd_dd_dd_dd_dd_ddd";
    size_t i = 0;
    for (; shape[i]; ++i) {
        if (i >= stamp.size()) return false;
        // Only the shape is checked, not the date: a month of 99 passes. Each 'd' needs a digit,
        // and the other positions need an underscore.
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(stamp[i])) : stamp[i] != '_')
            return false;
    }
    if (i == stamp.size()) return true;
    // The shape is 23 characters long, so in "2024_01_02_03_04_05_678_2" stamp[23] is the
    // underscore and "2" the counter. An underscore with nothing after it is refused.
    if (stamp[i] != '_' || i + 1 == stamp.size()) return false;
    for (++i; i < stamp.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(stamp[i]))) return false;
    return true;
}

}  // namespace

// Adding, listing and deleting a video all derive the thumbnail's path here, so they agree on it.
// Only the file name is changed, never a folder containing ".mov". Every occurrence in the name is
// replaced: "/data/a.mov.mov" becomes "/data/a.png.png".
std::string UIHandler::thumbnailPathFor(const std::string& videoPath) {
    const size_t slash = videoPath.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string name = videoPath.substr(start);
    for (size_t at = 0; (at = name.find(".mov", at)) != std::string::npos; at += 4)
        name.replace(at, 4, ".png");
    return videoPath.substr(0, start) + name;
}

void UIHandler::removeUnnamedVideos() {
    if (persPath.empty()) return;
    fw::files::removeStaleTemps(persPath);
    bool namingElsewhere = false;
    for (const std::string& name : fw::files::list(persPath, "recording_*.mp4")) {
        if (!isRecorderFile(name)) continue;
        const std::string path = fw::files::join(persPath, name);
        // OnVideo locks a finished recording until addVideo has dealt with it. A locked file is
        // therefore still waiting for its name and must stay, and so must the temporary thumbnail,
        // which may belong to it.
        if (fw::files::isLocked(path)) {
            namingElsewhere = true;
            continue;
        }
        if (fw::files::remove(path)) fw::logInfo("removed the unnamed video " + name);
    }
    const std::string temp = fw::files::join(persPath, kTempThumbnail);
    if (!namingElsewhere && fw::files::exists(temp)) fw::files::remove(temp);
}

// ---- the video panel ----

void UIHandler::openVideoPanel() {
    if (!showVideoPanel) return;
    // One method both opens and closes, chosen by the current scale. The opening branch takes the
    // video locks and the closing branch gives them back; while the panel is moving neither runs,
    // so a quick second press cannot upset the locks.
    if (isScale(showVideoPanel, 0)) {
        playSound(1);
        hideBodyHandles();
        playTransition(showVideoPanel);
        if (OrbitFollowCam* o = orbitOf(cameraRig)) o->setAllowed(false, false);
        joystickLock();
        lockFor(Locker::Video);
        videoLocksHeld = true;
        videoPanelOpened = true;
        return;
    }
    if (isScale(showVideoPanel, 1)) {
        playSound(2);
        showBodyHandles(Locker::Video);
        playTransition(showVideoPanel);
        restoreInput(Locker::Video);
        unlockFor(Locker::Video);
        videoLocksHeld = false;
        videoPanelOpened = false;
    }
}

void UIHandler::buttonMyVideos() {
    if (!isScale(showVideoPanel, 1) || !isScale(panelMyVideos, 0)) return;
    playSound(1);
    // The panel is closed directly, not through openVideoPanel, so the video locks stay held while
    // the list is showing. closeMyVideos brings the panel back the same way.
    playTransition(showVideoPanel);
    if (videoButton) videoButton->setInteractable(false);
    playTransition(panelMyVideos);
}

void UIHandler::closeMyVideos() {
    if (!isScale(panelMyVideos, 1)) return;
    playSound(2);
    if (videoButton) videoButton->setInteractable(true);
    playTransition(panelMyVideos);
    // playTransition takes a panel to its other state, so it is played only if the panel is fully
    // closed; otherwise it could send an opening panel back.
    if (isScale(showVideoPanel, 0)) playTransition(showVideoPanel);
}

// ---- the save-first chain ----

void UIHandler::lateCloseVideo() {
    // The resolution panel restricted the rotation; nothing renders now.
    fw::Platform& p = engine().platform();
    p.autorotateToPortrait = p.autorotateToPortraitUpsideDown = true;
    p.autorotateToLandscapeLeft = p.autorotateToLandscapeRight = true;
    playTransition(resolutionPanel);
    // SaveAsVideoButton closed this panel. It is opened again so that openVideoPanel, called half
    // a second later by lateOpenVideo, finds it at scale 1 and takes its closing branch, which
    // releases the input and the video locks. If it were still moving by then, that call would do
    // nothing.
    playTransition(showVideoPanel);
    invoke("lateOpenVideo", 0.5f);
}

void UIHandler::lateOpenVideo() {
    openVideoPanel();
    invoke("lateMore", 0.2f);
}

// ---- thumbnail ----

void UIHandler::saveThumbnail(fw::RenderTarget& frame) {
    // Set before any work, so a rendering makes one attempt even if the write fails;
    // captureVideoFrame tests it for every pose past 300.
    thumbnailSaved = true;
    const std::string temp = fw::files::join(persPath, kTempThumbnail);
    // The old picture goes first: if the write below fails, addVideo then finds no thumbnail
    // instead of one from an earlier rendering.
    if (fw::files::exists(temp)) fw::files::remove(temp);
    const int w = frame.width(), h = frame.height();
    fw::Texture2D picture(w, h, fw::TextureFormat::RGB8);
    picture.readPixels(frame, {0, 0, w, h}, 0, 0);
    picture.apply();
    // The whole frame is squeezed into a square without cropping, so a 1920x1080 frame loses its
    // proportions.
    picture.resizeBilinear(kThumbnailSize, kThumbnailSize);
    const std::vector<std::uint8_t> png = picture.encodeToPNG();
    if (!fw::files::writeAtomic(temp,
                                std::string_view(reinterpret_cast<const char*>(png.data()), png.size())))
        fw::logWarning("video: the thumbnail could not be written");
}

// ---- naming ----

void UIHandler::addVideo() {
    const std::string name = videoName ? videoName->text() : std::string();
    auto done = [this] {
        if (videoName) videoName->clear();
    };
    // Only a plain file name in the data directory; "thumbnail_temp" would share its thumbnail
    // with the next rendering's temporary one.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name == "thumbnail_temp" ||
        !fw::files::isUserFileName(persPath, name, ".mov")) {
        // A refused name only empties the field. The naming panel stays open and videoPath is
        // kept, so another name can be tried.
        done();
        return;
    }
    const std::string destination = persPath + "/" + name + ".mov";
    if (fw::files::exists(destination)) {
        popup = fw::dialogs().create("A video with this name already exists",
                                     "Please choose another name, or delete the other video first.");
        popup->addButton("Ok", [] {});
        popup->show();
        done();
        return;
    }
    if (videoPath.empty() || !fw::files::exists(videoPath)) {
        // The rendered file is gone (the data folder was emptied or removed meanwhile): no name
        // can store it, so back to the video panel, as after a failed rendering.
        popup = fw::dialogs().create("Video not saved",
                                     "The rendered video is no longer in the data folder. Please create it "
                                     "again.");
        popup->addButton("Ok", [] {});
        popup->show();
        videoPath.clear();
        videoPathLock.release();
        if (isScale(videoNamingPanel, 1)) playTransition(videoNamingPanel);
        if (videoButton) videoButton->setInteractable(true);
        if (isScale(showVideoPanel, 0)) playTransition(showVideoPanel);
        done();
        return;
    }
    // videoPath and its lock are given up only after the move has succeeded. Clearing them earlier
    // would leave a retry with no source, and removeUnnamedVideos could delete the unlocked file.
    if (!fw::files::move(videoPath, destination)) {
        // The rendered file stays where it was; the user may try again.
        popup = fw::dialogs().create("Video not saved", "The video could not be stored under this name.");
        popup->addButton("Ok", [] {});
        popup->show();
        done();
        return;
    }
    videoPath.clear();
    videoPathLock.release();
    const std::string temp = fw::files::join(persPath, kTempThumbnail);
    if (!fw::files::move(temp, thumbnailPathFor(destination)))
        fw::logWarning("video: no thumbnail for " + name + " (the video is kept)");
    playSound(3);
    playTransition(videoNamingPanel);
    // The list is rebuilt before its panel opens, so the new video is already in its row. It also
    // refreshes info_video, whose size SaveAsVideoButton checks against the maximum.
    createVideoList();
    playSound(1);
    playTransition(panelMyVideos);
    showNotice(videoSavedSuccess);
    done();
}

// ---- the list ----

void UIHandler::createVideoList() {
    info_video.clear();
    for (std::string& name : fw::files::list(persPath, "*.mov")) {
        // The path must be built before the next line moves the name away.
        std::string path = fw::files::join(persPath, name);
        info_video.push_back({std::move(name), std::move(path)});
    }
    const int n = static_cast<int>(info_video.size());
    // Row i shows info_video[i]. Rows without an entry are switched off, and entries past
    // kMaxVideos stay in info_video but get no row.
    for (int i = 0; i < static_cast<int>(videoListItems.size()); ++i)
        if (fw::Object* row = videoListItems[static_cast<size_t>(i)]) row->setActive(i < n && i < kMaxVideos);
    for (int i = 0; i < kMaxVideos && i < n; ++i) {
        const FileEntry& e = info_video[static_cast<size_t>(i)];
        const size_t row = static_cast<size_t>(i);
        // The "*.mov" pattern ensures at least four characters to cut: "walk.mov" is shown as
        // "walk".
        if (row < videoListText.size() && videoListText[row])
            videoListText[row]->text = e.name.substr(0, e.name.size() - 4);
        if (row >= videoThumbnails.size() || !videoThumbnails[row]) continue;
        fw::RawImage* picture = videoThumbnails[row];
        // A missing or broken thumbnail shows nothing rather than another video's picture.
        std::shared_ptr<fw::Texture2D> texture;
        if (auto bytes = fw::files::readAll(thumbnailPathFor(e.path), kMaxThumbnailBytes)) {
            auto decoded = std::make_shared<fw::Texture2D>(2, 2);
            std::string error;
            if (decoded->loadImage({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()},
                                   &error))
                texture = decoded;
            else
                fw::logWarning("video: the thumbnail of " + e.name + " cannot be read: " + error);
        }
        picture->texture = texture;
        picture->object().setActive(texture != nullptr);
    }
    // The content is made as tall as the rows in use, so three videos give 3 * 70 = 210, and the
    // height stops growing at kMaxVideos rows.
    if (videoContent)
        if (auto* rt = videoContent->getComponent<fw::RectTransform>())
            rt->setSizeDelta(
                fw::vec2(0, kVideoRowPitch * static_cast<float>(n >= kMaxVideos ? kMaxVideos : n)));
}

void UIHandler::videoClicked(int index) {
    playSound(3);
    popup = fw::dialogs().create("Watch & Share", "You can watch the video or share it!");
    // The buttons keep the index, not the entry. openVideo and shareVideo check it against the
    // list as it is when the button is pressed.
    popup->addButton("Watch", [this, index] { openVideo(index); });
    popup->addButton("Share", [this, index] { shareVideo(index); });
    popup->setDismissListener([] {});
    popup->show();
}

void UIHandler::openVideo(int index) {
    if (index < 0 || index >= static_cast<int>(info_video.size())) return;
    std::string path = info_video[static_cast<size_t>(index)].path;
    if (engine().platform().kind() == fw::PlatformKind::IOS) path = "file://" + path;
    fw::MoviePlayer::of(engine()).play(path, {0, 0, 0, 1}, fw::MovieControls::Full);
}

void UIHandler::shareVideo(int index) {
    if (index < 0 || index >= static_cast<int>(info_video.size())) return;
    fw::ShareSheet sheet(engine());
    sheet.addFile(info_video[static_cast<size_t>(index)].path);
    // The callback captures nothing, so it does not depend on this handler still existing when the
    // result arrives.
    sheet.setCallback([](const fw::ShareResult& r) {
        const char* outcome = r.outcome == fw::ShareOutcome::Shared      ? "shared"
                              : r.outcome == fw::ShareOutcome::Cancelled ? "cancelled"
                                                                         : "failed";
        fw::logInfo(std::string("share: ") + outcome + " " + r.detail);
    });
    sheet.share();
}

void UIHandler::deleteVideo(int listItem) {
    playSound(3);
    if (listItem < 0 || listItem >= static_cast<int>(info_video.size())) return;
    // The path is copied now and captured by "Yes", so the file deleted is the one chosen even if
    // info_video is rebuilt while the dialog is open.
    const std::string path = info_video[static_cast<size_t>(listItem)].path;
    popup = fw::dialogs().create("Delete Video?", "");
    popup->addButton("No", [] {});
    popup->addButton("Yes", [this, path] {
        fw::files::remove(path);
        const std::string thumbnail = thumbnailPathFor(path);
        if (fw::files::exists(thumbnail)) fw::files::remove(thumbnail);
        // All rows go off first; createVideoList then switches on those that still have a video,
        // and later entries move up a row.
        for (fw::Object* row : videoListItems)
            if (row) row->setActive(false);
        createVideoList();
        showNotice(videoSavedFail);
    });
    popup->setDismissListener([] {});
    popup->show();
}

void Click_Video::onPointerClick(const fw::PointerEvent&) {
    // This matches info_video only while the rows are their parent's sole children and stand in
    // the same order as videoListItems.
    const int index = object().transform().siblingIndex();
    fw::logInfo("Selected video from list: " + std::to_string(index));
    // The member UIHandler hides the class of the same name here, hence the fully qualified type.
    // With no object or no such component, the tap is only logged.
    if (auto* h = UIHandler ? UIHandler->getComponent<::vantrel::UIHandler>() : nullptr)
        h->videoClicked(index);
}

}  // namespace vantrel
