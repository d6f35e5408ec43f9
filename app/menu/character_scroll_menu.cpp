/*
 * Runs a paged character carousel: pages have slide shows and songs, and a click on a picture
 * stores its page's name and loads the editor scene. Pointer releases and the arrow methods set
 * snapNumber, the target page, and snapPosition, its scroll position; update() eases the scroll
 * there and fades out the other pages' songs. updateNeighbours() switches pages on around the
 * current one and off two steps away, and relies on snapNumber to spare the target page. Once
 * choose() has set chosen_, further presses, clicks and arrow calls are ignored. The small
 * component at the end repeats the layout when the screen size changes.
 */
#include "app/menu/character_scroll_menu.h"

#include <algorithm>
#include <cmath>

#include "framework/anim/animation.h"
#include "framework/audio/audio_source.h"
#include "framework/core/log.h"
#include "framework/gui/gui.h"
#include "framework/render/texture.h"
#include "framework/scene/engine.h"
#include "framework/scene/object.h"

namespace vantrel {
namespace {

constexpr const char* kLoadChar = "loadChar";
constexpr const char* kEditorScene = "All";

fw::Routine startIndicatorNextFrame() {
    co_await fw::nextFrame();
    fw::activityIndicator().setStyle(fw::ActivityIndicatorStyle::Large);
    fw::activityIndicator().start();
}

fw::AudioSource* songOf(fw::Object* guy) {
    return guy ? guy->getComponent<fw::AudioSource>() : nullptr;
}

// A position along the pages to the page index: halves go to the even page. The position is
// first put on a 1/1024 grid, so that float noise from the scroll area's pixel arithmetic
// cannot tip an exact half (p = 2.5 must give 2, 3.5 must give 4).
int nearestPage(float p, int count) {
    // Worked through: 3.4999 times 1024 is 3583.9, which rounds to 3584 and gives 3.5, so the page
    // is 4; without the grid it would be 3.
    double q = std::round(double(p) * 1024.0) / 1024.0;
    int n = static_cast<int>(std::nearbyint(q));  // the default rounding mode: halves to even
    return std::clamp(n, 0, std::max(0, count - 1));
}

}  // namespace

// Each row ties one page to its pictures, clips and slide counter through member pointers, so one
// slideShowStep() serves them all. The row's place is the page number, and its last string is the
// name under which awake() binds the step and start() repeats it, so both must read it from the
// same row.
const std::array<CharacterScrollMenu::Family, kCarouselPageCount>& CharacterScrollMenu::families() {
    using M = CharacterScrollMenu;
    static const std::array<Family, kCarouselPageCount> table{{
        {&M::tilbo_pics, &M::clipsTilbo, &M::currentSlide_tilbo, "startSlideShowTilbo"},
        {&M::kruvo_pics, &M::clipsKruvo, &M::currentSlide_kruvo, "startSlideShowKruvo"},
        {&M::pendra_pics, &M::clipsPendra, &M::currentSlide_pendra, "startSlideShowPendra"},
        {&M::fizzet_pics, &M::clipsFizzet, &M::currentSlide_fizzet, "startSlideShowFizzet"},
        {&M::grom_pics, &M::clipsGrom, &M::currentSlide_grom, "startSlideShowGrom"},
        {&M::wopsa_pics, &M::clipsWopsa, &M::currentSlide_wopsa, "startSlideShowWopsa"},
        {&M::zindle_pics, &M::clipsZindle, &M::currentSlide_zindle, "startSlideShowZindle"},
        {&M::blavo_pics, &M::clipsBlavo, &M::currentSlide_blavo, "startSlideShowBlavo"},
        {&M::trevik_pics, &M::clipsTrevik, &M::currentSlide_trevik, "startSlideShowTrevik"},
        {&M::sobbly_pics, &M::clipsSobbly, &M::currentSlide_sobbly, "startSlideShowSobbly"},
        {&M::nurk_pics, &M::clipsNurk, &M::currentSlide_nurk, "startSlideShowNurk"},
        {&M::yasko_pics, &M::clipsYasko, &M::currentSlide_yasko, "startSlideShowYasko"},
        {&M::ombry_pics, &M::clipsOmbry, &M::currentSlide_ombry, "startSlideShowOmbry"},
        {&M::dweem_pics, &M::clipsDweem, &M::currentSlide_dweem, "startSlideShowDweem"},
        {&M::rimble_pics, &M::clipsRimble, &M::currentSlide_rimble, "startSlideShowRimble"},
    }};
    return table;
}

void CharacterScrollMenu::awake() {
    engine().prefs().deleteKey(kLoadChar);
    fw::activityIndicator().stop();
    // The names must be bound before start() schedules them; each handler keeps its own copy of
    // the page number.
    for (int c = 0; c < kCarouselPageCount; ++c)
        bindMethod(families()[static_cast<size_t>(c)].step, [this, c] { slideShowStep(c); });
}

void CharacterScrollMenu::start() {
    shitToDeactivate = {shitToDeactive_1,  shitToDeactive_2,  shitToDeactive_3,  shitToDeactive_4,
                        shitToDeactive_5,  shitToDeactive_6,  shitToDeactive_7,  shitToDeactive_8,
                        shitToDeactive_9,  shitToDeactive_10, shitToDeactive_11, shitToDeactive_12,
                        shitToDeactive_13, shitToDeactive_14, shitToDeactive_15};
    engine().platform().targetFrameRate = 60;
    started_ = true;
    positioningThings();
    for (const Family& f : families()) invokeRepeating(f.step, 0.0f, kSlideShowSeconds);
}

// Plays the current picture's clip and moves the counter on, wrapping at the end: with three
// pictures it goes 0, 1, 2, 0. A picture without a clip or player still takes its turn, and a page
// with no pictures is left alone.
void CharacterScrollMenu::slideShowStep(int page) {
    const Family& f = families()[static_cast<size_t>(page)];
    Pictures& pics = this->*f.pics;
    PictureClips& clipList = this->*f.clips;
    int& current = this->*f.current;
    if (pics.empty()) return;
    if (current < 0 || current >= static_cast<int>(pics.size())) current = 0;
    fw::Object* pic = pics[static_cast<size_t>(current)];
    if (pic && current < static_cast<int>(clipList.size()) && clipList[static_cast<size_t>(current)]) {
        if (auto* player = pic->getComponent<fw::Animation>()) {
            const std::string& name = clipList[static_cast<size_t>(current)]->name();
            player->stop(name);  // a clip that ran to its end starts over
            player->play(name);
        }
    }
    current = (current + 1) % static_cast<int>(pics.size());
}

void CharacterScrollMenu::positioningThings() {
    // The sizes set below may raise another dimensions change, which calls back into this method;
    // the flag stops that from recursing.
    if (laying_) return;
    laying_ = true;
    const int H = engine().platform().screenHeight();
    const int W = engine().platform().screenWidth();
    const float h = static_cast<float>(H);

    for (const Family& f : families()) {
        for (fw::Object* pic : this->*f.pics) {
            auto* image = pic ? pic->getComponent<fw::Image>() : nullptr;
            auto* rt = pic ? pic->getComponent<fw::RectTransform>() : nullptr;
            if (!image || !rt || !image->texture || image->texture->height() <= 0) continue;
            // The fraction is dropped: a factor of 1000, a screen 1080 high and a texture 1024
            // high give 1054, from 1054.69.
            int width = BGPicsSizeFactor * H / image->texture->height();  // integer division
            rt->setSizeDelta({static_cast<float>(width), 0.0f});
        }
    }
    for (fw::Text* t : texts) {
        if (!t) continue;
        // These values are shares of the screen height, so the text keeps its proportions: at 1080
        // the font size is 81, the anchored y is -162 and the top offset is -108.
        t->fontSize = static_cast<int>(h * 0.075f);
        fw::RectTransform& rt = t->rectTransform();
        fw::vec3 p = rt.anchoredPosition3D();
        rt.setAnchoredPosition3D({p.x, p.y, -0.15f * h});
        rt.setOffsetMax({rt.offsetMax().x, -0.1f * h});
    }
    for (fw::Image* img : images) {
        if (!img) continue;
        fw::RectTransform& rt = img->rectTransform();
        fw::vec3 p = rt.anchoredPosition3D();
        rt.setAnchoredPosition3D({p.x, p.y, -0.25f * h});
        rt.setOffsetMax({rt.offsetMax().x, -0.27f * h});
        rt.setOffsetMin({rt.offsetMin().x, 0.16f * h});
    }
    fw::Transform* parent = transform().parent();
    auto* parentRect = parent ? parent->object().getComponent<fw::RectTransform>() : nullptr;
    auto* proxy = proxyCanvas ? proxyCanvas->getComponent<fw::RectTransform>() : nullptr;
    if (parentRect && proxy) {
        // The proxy's rectangle is read right after this, so its layout has to be brought up to
        // date first. The parent then takes over the proxy's size and scale.
        proxy->layout();
        parentRect->setSizeWithCurrentAnchors(0, proxy->rect().width);
        parentRect->setSizeWithCurrentAnchors(1, proxy->rect().height);
        parent->setLocalScale(proxyCanvas->transform().localScale());
    }
    // One screen width per page, so 15 pages on a screen 1920 wide make the content 28800 wide.
    if (auto* c = content ? content->getComponent<fw::RectTransform>() : nullptr)
        c->setSizeDelta({static_cast<float>(W * pageCount()), 0.0f});
    laying_ = false;
}

void CharacterScrollMenu::onRectTransformDimensionsChange() {
    if (started_) positioningThings();
}

void CharacterScrollMenu::update() {
    fw::Engine& e = engine();
    if (e.input().keyDown(fw::Key::R)) e.prefs().deleteAll();  // development key

    const float dt = e.clock().deltaTime;
    auto* scroll = object().getComponent<fw::ScrollRect>();
    const int count = pageCount();
    if (scroll && allow) {
        // At 60 frames a second each frame covers 1/12 of the way left; from 0.2 s per frame on,
        // the clamp lands on the target rather than beyond it.
        float t = std::clamp(5.0f * dt, 0.0f, 1.0f);
        float x = scroll->horizontalNormalizedPosition();
        scroll->setHorizontalNormalizedPosition(x + (snapPosition - x) * t);
    }
    // While the pages move, keep the one nearest the scroll position (and its neighbours) on,
    // so a long swipe never slides a switched-off page into view.
    if (scroll && count > 1 && (allow || scroll->isDragging())) {
        int nearest = nearestPage(scroll->horizontalNormalizedPosition() * float(count - 1), count);
        if (nearest != shownPage_) updateNeighbours(nearest);
    }
    // Songs of the pages other than the current one lose volume at 1 per second, so a full one
    // falls silent in about a second and is then stopped.
    if (fadeAllow) {
        const int current = static_cast<int>(snapNumber);
        for (int i = 0; i < static_cast<int>(guys.size()); ++i) {
            if (i == current) continue;
            fw::AudioSource* song = songOf(guys[static_cast<size_t>(i)]);
            if (!song || song->volume() <= 0.0f) continue;
            float v = song->volume() - dt;
            if (v < 1e-4f) v = 0.0f;  // what float steps of dt leave over is silence
            song->setVolume(v);
            if (v <= 0.0f) song->stop();
        }
    }
}

void CharacterScrollMenu::onPointerDown(const fw::PointerEvent&) {
    if (chosen_) return;
    // Snapping stops while the pointer is down, and the press counts as a click until onDrag()
    // says otherwise.
    allow = false;
    allowClick = true;
}

void CharacterScrollMenu::onDrag(const fw::PointerEvent&) {
    allowClick = false;
}

void CharacterScrollMenu::onPointerUp(const fw::PointerEvent&) {
    if (chosen_) return;
    auto* scroll = object().getComponent<fw::ScrollRect>();
    const int count = pageCount();
    // With fewer than two pages there is nowhere to snap to, and the division by count - 1 below
    // would have no valid divisor.
    if (!scroll || count < 2) return;
    allow = true;
    oldSnapNumber = snapNumber;
    // The new page number has to stand before the song and neighbour calls below: setPageShown()
    // goes by it to decide which page must not be switched off.
    snapNumber =
        static_cast<float>(nearestPage(scroll->horizontalNormalizedPosition() * float(count - 1), count));
    snapPosition = snapNumber / float(count - 1);
    // A release that snaps back to the same page leaves its song as it is instead of starting it
    // again.
    if (snapNumber != oldSnapNumber) {
        if (LeftButton) LeftButton->setInteractable(true);
        if (RightButton) RightButton->setInteractable(true);
        playPageSong(static_cast<int>(snapNumber));
        playSound(0);
        updateNeighbours(static_cast<int>(snapNumber));
    }
    if (static_cast<int>(snapNumber) == count - 1 && RightButton) RightButton->setInteractable(false);
    if (snapNumber == 0.0f && LeftButton) LeftButton->setInteractable(false);
    fadeAllow = true;
}

void CharacterScrollMenu::Right() {
    if (chosen_) return;
    const int count = pageCount();
    if (static_cast<int>(snapNumber) < count - 1) {
        if (LeftButton) LeftButton->setInteractable(true);
        if (RightButton) RightButton->setInteractable(true);
        oldSnapNumber = snapNumber;
        snapNumber += 1.0f;
        snapPosition = snapNumber / float(count - 1);
        playPageSong(static_cast<int>(snapNumber));
        playSound(0);
        allow = true;
        fadeAllow = true;
    }
    if (static_cast<int>(snapNumber) == count - 1 && RightButton) RightButton->setInteractable(false);
    updateNeighbours(static_cast<int>(snapNumber));
}

void CharacterScrollMenu::Left() {
    if (chosen_) return;
    const int count = pageCount();
    // The count test guards the division by count - 1, and the first page stays put as the last
    // one does in Right().
    if (snapNumber > 0.0f && count > 1) {
        if (LeftButton) LeftButton->setInteractable(true);
        if (RightButton) RightButton->setInteractable(true);
        oldSnapNumber = snapNumber;
        snapNumber -= 1.0f;
        snapPosition = snapNumber / float(count - 1);
        playPageSong(static_cast<int>(snapNumber));
        playSound(0);
        allow = true;
        fadeAllow = true;
    }
    if (snapNumber == 0.0f && LeftButton) LeftButton->setInteractable(false);
    updateNeighbours(static_cast<int>(snapNumber));
}

void CharacterScrollMenu::setPageShown(int page, bool on) {
    // updateNeighbours() can pass numbers such as -2 or one past the end, and this check drops
    // them.
    if (page < 0 || page >= static_cast<int>(shitToDeactivate.size())) return;
    // The page being moved to stays on, so its song, already started, keeps playing.
    if (!on && page == static_cast<int>(snapNumber)) return;
    const auto& list = shitToDeactivate[static_cast<size_t>(page)];
    for (fw::Image* img : list)
        if (img) img->object().setActive(on);
    if (!list.empty() && page < static_cast<int>(guys.size()) && guys[static_cast<size_t>(page)])
        guys[static_cast<size_t>(page)]->setActive(on);
}

void CharacterScrollMenu::setPageText(int page, bool on) {
    if (page < 0 || page >= static_cast<int>(textToDeactivate.size())) return;
    if (!on && page == static_cast<int>(snapNumber)) return;
    if (fw::Text* t = textToDeactivate[static_cast<size_t>(page)]) t->object().setActive(on);
}

void CharacterScrollMenu::updateNeighbours(int n) {
    // For page 5 this leaves 4, 5 and 6 on and turns 3 and 7 off. Pages further away are not
    // touched, so update() calls it again whenever the nearest page changes during a swipe.
    // Remembering n lets update() skip the frames in which that page is still the same.
    shownPage_ = n;
    setPageShown(n + 1, true);
    setPageShown(n - 1, true);
    setPageShown(n + 2, false);
    setPageShown(n - 2, false);
    setPageText(n + 2, false);
    setPageText(n - 2, false);
    setPageText(n + 1, true);
    setPageText(n - 1, true);
    // The page itself too: after a long swipe an earlier move may have switched it off.
    setPageShown(n, true);
    setPageText(n, true);
}

void CharacterScrollMenu::playSound(int index) {
    if (!sound) return;
    auto sources = sound->getComponents<fw::AudioSource>();
    if (index >= 0 && index < static_cast<int>(sources.size())) sources[static_cast<size_t>(index)]->play();
}

void CharacterScrollMenu::playPageSong(int page) {
    if (page < 0 || page >= static_cast<int>(guys.size())) return;
    setPageShown(page, true);  // a switched-off picture's source could not play
    if (fw::AudioSource* song = songOf(guys[static_cast<size_t>(page)])) {
        // update() may have faded this song to 0 after its page was left, so the volume is put
        // back before playing.
        song->setVolume(1.0f);
        song->play();
    }
}

void CharacterScrollMenu::playSong() {
    for (fw::Object* g : guys)
        if (fw::AudioSource* s = songOf(g)) s->stop();
    const int current = static_cast<int>(snapNumber);
    if (current >= 0 && current < static_cast<int>(guys.size()))
        if (fw::AudioSource* s = songOf(guys[static_cast<size_t>(current)]); s && s->clip()) s->play();
}

void CharacterScrollMenu::openInfo() {
    if (chosen_ || !infoPanel) return;
    // A scale of exactly zero means closed. It is read before the transition starts, since it
    // picks between the opening and the closing sound.
    bool closed = infoPanel->transform().localScale() == fw::vec3(0.0f);
    playSound(closed ? 3 : 4);
    if (auto* t = infoPanel->getComponent<fw::Transition>()) t->play();
}

// Maps a point measured from the rectangle's minimum corner to a texture pixel; px and py are
// written only when it returns true.
bool pixelUnderPoint(fw::vec2 local, fw::vec2 rectSize, int texWidth, int texHeight, int& px, int& py) {
    if (texWidth <= 0 || texHeight <= 0 || rectSize.x <= 0 || rectSize.y <= 0) return false;
    // The drawn area: the texture scaled to fit, centred (as the UI draws a picture that keeps
    // its aspect).
    float k = std::min(rectSize.x / float(texWidth), rectSize.y / float(texHeight));
    // A 100 by 100 texture in a 200 by 100 rectangle has k = 1 and starts at x = 50: point (75,
    // 25) gives pixel (25, 25), while (20, 50) lies in the empty margin and returns false.
    fw::vec2 drawn(float(texWidth) * k, float(texHeight) * k);
    fw::vec2 lo = (rectSize - drawn) * 0.5f;
    fw::vec2 d = local - lo;
    if (!(d.x >= 0 && d.y >= 0 && d.x <= drawn.x && d.y <= drawn.y)) return false;
    // On the far edge the share is 1 and the index would equal the width, so it is held at the
    // last pixel.
    px = std::clamp(static_cast<int>(d.x / drawn.x * float(texWidth)), 0, texWidth - 1);
    py = std::clamp(static_cast<int>(d.y / drawn.y * float(texHeight)), 0, texHeight - 1);
    return true;
}

bool CharacterScrollMenu::opaqueUnder(fw::Image& image, const fw::PointerEvent& e) const {
    if (!image.texture) return false;
    const fw::RectTransform& rt = image.rectTransform();
    fw::vec2 local;
    if (!fw::gui::screenPointToLocalPointInRectangle(rt, e.position, e.camera(), local)) return false;
    const fw::Rect& r = rt.rect();
    if (!r.contains(local)) return false;
    fw::vec2 fromCorner = local - r.min();
    int tw = image.texture->width(), th = image.texture->height();
    int px = 0, py = 0;
    if (image.preserveAspect) {
        if (!pixelUnderPoint(fromCorner, r.size(), tw, th, px, py)) return false;
    } else {
        if (r.width <= 0 || r.height <= 0) return false;
        px = std::clamp(static_cast<int>(fromCorner.x / r.width * float(tw)), 0, tw - 1);
        py = std::clamp(static_cast<int>(fromCorner.y / r.height * float(th)), 0, th - 1);
    }
    // An alpha above 0 is enough for a hit, so faint edges can be clicked and fully clear areas
    // cannot.
    return image.texture->getPixel32(px, py).a > 0;
}

void CharacterScrollMenu::onPointerClick(const fw::PointerEvent& e) {
    // A drag has cleared allowClick, so letting go after a swipe chooses nothing.
    if (chosen_ || !allowClick || !e.pressObject) return;
    fw::Object& pressed = *e.pressObject;
    if (pressed.name().find(kCharacterImagePrefix) == std::string::npos) return;
    auto* image = pressed.getComponent<fw::Image>();
    if (!image || !opaqueUnder(*image, e)) return;
    fw::Transform* page = pressed.transform().parent();
    if (!page) return;
    choose(page->object().name());
}

void CharacterScrollMenu::choose(const std::string& name) {
    playSound(2);
    // One choice, one load: from here on the carousel takes no more input.
    chosen_ = true;
    allow = false;
    if (LeftButton) LeftButton->setInteractable(false);
    if (RightButton) RightButton->setInteractable(false);
    if (auto* scroll = object().getComponent<fw::ScrollRect>()) scroll->setInteractable(false);
    startRoutine(startIndicatorNextFrame());
    // Stored before the load is asked for, so the name is in place when the next scene starts.
    engine().prefs().setString(kLoadChar, name);
    if (!engine().scenes().loadInBackground(kEditorScene)) fw::logWarning("cannot load the editor scene");
}

void ChangeRectDimensionsCharMenu::awake() {
    width = engine().platform().screenWidth();
    height = engine().platform().screenHeight();
}

void ChangeRectDimensionsCharMenu::update() {
    const fw::Platform& p = engine().platform();
    if (p.screenWidth() == width && p.screenHeight() == height) return;
    if (auto* menu = scrollMenu ? scrollMenu->getComponent<CharacterScrollMenu>() : nullptr)
        menu->positioningThings();
    // The new size is remembered so that later frames return early until it changes again.
    width = p.screenWidth();
    height = p.screenHeight();
}

}  // namespace vantrel
