/*
 * Builds the start scene as one tree of UI objects and wires the finished parts into the
 * CharacterScrollMenu that runs them. Songs and pictures are prepared first on worker threads; the
 * main loop then makes one page per character, and the buttons, info panel and sounds follow. The
 * page index ties everything together: character names, families, deactivation lists and the
 * menu's image, guy and text lists must all keep the same order. Button listeners hold a reference
 * to the menu, so it has to live as long as the buttons.
 */
#include "content/scenes/choose_character_scene.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <string>
#include <thread>

#include "app/menu/character_scroll_menu.h"
#include "content/characters/characters.h"
#include "content/scenes/character_pictures.h"
#include "content/scenes/intro_songs.h"
#include "content/scenes/sounds.h"
#include "framework/anim/animation.h"
#include "framework/audio/audio_clip.h"
#include "framework/audio/audio_source.h"
#include "framework/gui/factory.h"
#include "framework/render/texture.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace vantrel::scenes {

using fw::vec2;
using fw::vec3;
using fw::vec4;

namespace {

const vec4 kBackdrop{0.09f, 0.1f, 0.13f, 1};
constexpr float kFadeSeconds = 0.8f;

// A picture's clip: it fades in, zooms slowly (in for even pictures, out for odd ones) and
// fades out again, all within one slide-show step.
std::shared_ptr<fw::AnimationClip> slideClip(const std::string& name, int index) {
    // The four alpha keys stay in time order only while a slide-show step lasts longer than two
    // fades, 1.6 seconds.
    auto clip = std::make_shared<fw::AnimationClip>(name);
    const float end = kSlideShowSeconds;
    fw::AnimationCurve alpha({{0, 0}, {kFadeSeconds, 1}, {end - kFadeSeconds, 1}, {end, 0}});
    clip->setCurve("", "Image", "color.a", alpha);
    float a = index % 2 == 0 ? 1.0f : 1.1f, b = index % 2 == 0 ? 1.1f : 1.0f;
    // Both keys get the slope of the straight line between them, so the zoom neither eases in nor
    // out. An even picture grows from 1.0 to 1.1 with slope 0.1 / end; an odd one shrinks with
    // -0.1 / end.
    float slope = (b - a) / end;  // a steady zoom
    fw::AnimationCurve zoom({{0, a, slope, slope}, {end, b, slope, slope}});
    clip->setCurve("", "Transform", "localScale.x", zoom);
    clip->setCurve("", "Transform", "localScale.y", zoom);
    return clip;
}

// "Character chosen": a rising arpeggio, brighter than the page tick.
std::shared_ptr<fw::AudioClip> chosenSound() {
    const int rate = 44100;
    const float notes[3] = {659.25f, 830.61f, 987.77f};
    // 0.6 seconds at 44100 Hz is 26460 mono samples, zeroed because the notes are added on top of
    // each other.
    std::vector<float> s(size_t(rate * 0.6f), 0.0f);
    for (int k = 0; k < 3; ++k) {
        // Notes start 70 ms apart, near samples 0, 3087 and 6174, and each rings on to the end of
        // the buffer.
        int start = int(k * 0.07f * rate);
        for (int i = 0; start + i < int(s.size()); ++i) {
            float t = float(i) / rate;
            // A 4 ms linear rise avoids a click at the note's start, then the decay takes over:
            // about half the level is left after 0.1 seconds.
            float env = std::min(1.0f, t / 0.004f) * std::exp(-t * 7.0f);
            // The notes overlap, hence the sum. Three notes at 0.22 can reach 0.66 at most, so the
            // mix stays below full scale without clamping.
            s[size_t(start + i)] += 0.22f * env * std::sin(6.2831853f * notes[k] * t);
        }
    }
    auto clip = fw::AudioClip::create("ui_chosen", int(s.size()), 1, rate);
    clip->setData(s);
    return clip;
}

fw::Object& buildCarouselSounds(fw::Scene& scene) {
    fw::Object& sounds = scene.createObject("Sounds");
    // By index: 0 page change, 1 unused, 2 character chosen, 3 info opens, 4 info closes.
    std::shared_ptr<fw::AudioClip> clips[kUISoundCount] = {makeUISound(0), makeUISound(3), chosenSound(),
                                                           makeUISound(1), makeUISound(2)};
    // One source per clip, added in array order, so a sound's index is also its place among the
    // object's audio sources. Reordering the array changes which sound an index means.
    for (auto& c : clips) {
        fw::AudioSource& src = sounds.addComponent<fw::AudioSource>();
        src.setClip(c);
        src.setVolume(0.6f);
    }
    return sounds;
}

void buildInfoPanel(fw::Object& canvas, CharacterScrollMenu& menu) {
    fw::Image& panel = fw::gui::makePanel(canvas, "infoPanel", vec2(0), vec2(560, 340));
    fw::Object& p = panel.object();
    fw::gui::makeText(p, "Title", "Vantrel", vec2(0, 128), vec2(500, 44), 30);
    fw::gui::makeText(p, "HowTo",
                      "Swipe or use the arrows to meet the characters.\n"
                      "Tap a character to animate it: pose body and face,\n"
                      "set keyframes, record your voice and make a video.",
                      vec2(0, 20), vec2(520, 150), 17);
    fw::gui::makeText(p, "Version", std::string("Version ") + kAppVersion, vec2(0, -90), vec2(500, 30), 15);
    fw::Button& close = fw::gui::makeButton(p, "CloseInfo", "OK", vec2(0, -134), vec2(140, 44));
    // OK calls the same openInfo as the info button, so opening and closing both go through that
    // one method.
    close.onClick.addListener([&menu] { menu.openInfo(); });
    auto& t = p.addComponent<fw::Transition>();
    t.kind = fw::TransitionKind::Scale;
    t.from = vec3(0);
    t.to = vec3(1);
    t.durationSeconds = 0.25f;
    // This easing runs a little past full size before settling, which gives the panel a small
    // bounce.
    t.easing = fw::Easing::EaseOutBack;
    // The starting scale equals the transition's `from`, so the first opening grows from nothing
    // without a jump.
    p.transform().setLocalScale(vec3(0));  // closed
    menu.infoPanel = &p;
}

// Songs and pictures of all fifteen are made (or loaded) on a few threads at once; the songs
// returned stay shared while held, so the pages below take them as they are. Each thread keeps
// the memory its largest song needed, so one thread per character peaked 200 MB higher.
std::vector<std::shared_ptr<fw::AudioClip>> prepareAssets() {
    const size_t count = chars::kCharacterNames.size();
    // Sized before the threads start: each worker writes only the slots it claimed, and the vector
    // never reallocates under them.
    std::vector<std::shared_ptr<fw::AudioClip>> songs(count);
    std::atomic<size_t> next{0};
    auto work = [&] {
        // fetch_add hands each index to exactly one thread, so no character is prepared twice
        // here; a thread stops once its index reaches count.
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            std::string_view name = chars::kCharacterNames[i];
            // The result is dropped on purpose: the call fills the process-wide cache that the
            // page loop reads later.
            characterPictures(name);
            songs[i] = introSong(name);
        }
    };
    // hardware_concurrency may return 0 when it is unknown, which becomes 1 thread; a machine with
    // 16 becomes 4.
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::vector<std::future<void>> jobs;
    for (size_t t = 0; t < threads; ++t) jobs.push_back(std::async(std::launch::async, work));
    // Waits for every worker before the songs are returned, and rethrows an exception that one of
    // them threw.
    for (auto& j : jobs) j.get();
    return songs;
}

}  // namespace

ChooseCharacterScene buildChooseCharacterScene(fw::Scene& scene) {
    ChooseCharacterScene built;
    const fw::Platform& platform = scene.engine().platform();
    const float W = float(platform.screenWidth()), H = float(platform.screenHeight());
    const int count = kCarouselPageCount;
    // Never read below, but it must stay: holding the clips until this function returns lets
    // introSong in the page loop hand back the same ones instead of making them again.
    const std::vector<std::shared_ptr<fw::AudioClip>> songs = prepareAssets();

    fw::Canvas& canvas = fw::gui::makeCanvas(scene, "Canvas");
    fw::Object& root = canvas.object();
    fw::RectTransform& proxy = fw::gui::makeRect(root, "ProxyCanvas", vec2(0), vec2(0));
    proxy.stretchToParent();
    fw::RectTransform& parent = fw::gui::makeRect(root, "CarouselParent", vec2(0), vec2(W, H));

    fw::Image& view = fw::gui::makeImage(parent.object(), "Carousel", vec2(0), vec2(0), kBackdrop);
    view.rectTransform().stretchToParent();
    fw::Object& carousel = view.object();
    carousel.addComponent<fw::RectMask>();
    fw::RectTransform& content = fw::gui::makeRect(carousel, "Content", vec2(0), vec2(W * count, 0), vec2(0));
    // Pinned to the left edge and stretched over the full height, so a height of 0 in the size
    // means the parent's own height. With the pivot on the left, position 0 shows page 0. Fifteen
    // pages in a 1280 wide window make the content 19200 wide.
    content.setAnchors(vec2(0, 0), vec2(0, 1));
    content.setPivot(vec2(0, 0.5f));
    content.setSizeDelta(vec2(W * count, 0));
    content.setAnchoredPosition(vec2(0));
    auto& scroll = carousel.addComponent<fw::ScrollRect>();
    scroll.content = &content;
    scroll.horizontal = true;
    scroll.vertical = false;
    scroll.inertia = false;  // the carousel's own easing snaps the pages
    scroll.movementType = fw::ScrollMovement::Elastic;
    scroll.elasticity = 0.1f;

    auto& menu = carousel.addComponent<CharacterScrollMenu>();
    auto& watch = carousel.addComponent<ChangeRectDimensionsCharMenu>();
    watch.scrollMenu = &carousel;
    menu.content = &content.object();
    menu.proxyCanvas = &proxy.object();
    built.carousel = &carousel;
    built.menu = &menu;

    using M = CharacterScrollMenu;
    // Maps a page index to the menu's numbered list for that page, so the loop can fill separate
    // members. Entry i must belong to character i.
    static std::vector<fw::Image*> M::*const kDeactivate[kCarouselPageCount] = {
        &M::shitToDeactive_1,  &M::shitToDeactive_2,  &M::shitToDeactive_3,  &M::shitToDeactive_4,
        &M::shitToDeactive_5,  &M::shitToDeactive_6,  &M::shitToDeactive_7,  &M::shitToDeactive_8,
        &M::shitToDeactive_9,  &M::shitToDeactive_10, &M::shitToDeactive_11, &M::shitToDeactive_12,
        &M::shitToDeactive_13, &M::shitToDeactive_14, &M::shitToDeactive_15};

    for (int i = 0; i < count; ++i) {
        const std::string name(chars::kCharacterNames[size_t(i)]);
        const bool on = i < 2;  // pages 0 and 1 start on, the rest off
        fw::RectTransform& page = fw::gui::makeRect(content.object(), name, vec2(0), vec2(0));
        // Each page takes an equal share of the content by anchors, not pixels, so it follows the
        // content's width. Of 15 pages, page 3 spans 0.2 to about 0.267.
        page.setAnchors(vec2(float(i) / count, 0), vec2(float(i + 1) / count, 1));
        page.setPivot(vec2(0.5f));
        page.setSizeDelta(vec2(0));
        page.setAnchoredPosition(vec2(0));
        page.object().addComponent<fw::RectMask>();  // a picture wider than the page stays on it
        built.pages.push_back(&page.object());

        CharacterPictures pictures = characterPictures(name);
        // Holds member pointers to this page's picture and clip lists in the menu.
        const auto& family = M::families()[size_t(i)];
        for (int k = 0; k < kSlideCount; ++k) {
            const std::string picName = name + "_slide_" + std::to_string(k);
            // Starts with alpha 0, so a picture stays invisible until its clip fades it in.
            fw::Image& pic = fw::gui::makeImage(page.object(), picName, vec2(0), vec2(0), vec4(1, 1, 1, 0));
            pic.setTexture(pictures.slides[size_t(k)]);
            fw::RectTransform& rt = pic.rectTransform();
            rt.setAnchors(vec2(0.5f, 0), vec2(0.5f, 1));
            rt.setPivot(vec2(0.5f));
            // The height comes from the anchors; the width is worked out from the window height at
            // build time to keep the picture's aspect. At a height of 720 it is about 1281, and
            // the page's mask cuts whatever a narrower page cannot hold.
            rt.setSizeDelta(vec2(float(kSlideWidth) * H / float(kSlideHeight), 0));
            rt.setAnchoredPosition(vec2(0));
            // The Animation component and the menu's clip list share this one clip object.
            auto clip = slideClip(picName, k);
            pic.object().addComponent<fw::Animation>().addClip(clip);
            (menu.*family.pics).push_back(&pic.object());
            (menu.*family.clips).push_back(clip);
            (menu.*kDeactivate[i]).push_back(&pic);
            pic.object().setActive(on);
        }

        fw::Image& guy = fw::gui::makeImage(page.object(), kCharacterImagePrefix + name, vec2(0), vec2(0));
        guy.setTexture(pictures.portrait);
        guy.preserveAspect = true;
        fw::RectTransform& grt = guy.rectTransform();
        // The middle 76 percent of the page's width; preserveAspect then keeps the figure
        // undistorted inside it.
        grt.setAnchors(vec2(0.12f, 0), vec2(0.88f, 1));
        grt.setPivot(vec2(0.5f));
        grt.setSizeDelta(vec2(0));
        grt.setAnchoredPosition(vec2(0));
        auto& song = guy.object().addComponent<fw::AudioSource>();
        song.setClip(introSong(name));
        song.loop = true;
        // Page 1 also starts active, so without this condition two songs would start together.
        song.playOnAwake = i == 0;  // page 0's song plays from the start
        menu.images.push_back(&guy);
        menu.guys.push_back(&guy.object());
        guy.object().setActive(on);

        fw::Text& label = fw::gui::makeText(page.object(), "Name_" + name, name, vec2(0), vec2(0), 54);
        label.bold = true;
        label.color = vec4(0.13f, 0.12f, 0.2f, 1);  // dark on the light skies of the pictures
        fw::RectTransform& lrt = label.rectTransform();
        // The name gets the top 30 percent of the page, and zero offsets make it fill that band
        // exactly.
        lrt.setAnchors(vec2(0, 0.7f), vec2(1, 1));
        lrt.setPivot(vec2(0.5f));
        lrt.setOffsetMin(vec2(0));
        lrt.setOffsetMax(vec2(0));
        menu.texts.push_back(&label);
        menu.textToDeactivate.push_back(&label);
        label.object().setActive(on);
    }

    fw::Button& left = fw::gui::makeButton(root, "LeftButton", "<", vec2(48, 0), vec2(72, 72), vec2(0, 0.5f));
    fw::Button& right =
        fw::gui::makeButton(root, "RightButton", ">", vec2(-48, 0), vec2(72, 72), vec2(1, 0.5f));
    for (fw::Button* b : {&left, &right}) {
        // With a centred pivot the position means the button's middle, so the positions are set
        // after it. At 48 from the edge, a 72 wide button leaves a 12 pixel margin.
        b->rectTransform().setPivot(vec2(0.5f));
        b->object().getComponentInChildren<fw::Text>()->fontSize = 36;
    }
    left.rectTransform().setAnchoredPosition(vec2(48, 0));
    right.rectTransform().setAnchoredPosition(vec2(-48, 0));
    left.onClick.addListener([&menu] { menu.Left(); });
    right.onClick.addListener([&menu] { menu.Right(); });
    left.setInteractable(false);  // the first page has nothing to its left
    menu.LeftButton = &left;
    menu.RightButton = &right;

    fw::Button& info = fw::gui::makeButton(root, "InfoButton", "i", vec2(-40, -40), vec2(52, 52), vec2(1, 1));
    info.rectTransform().setPivot(vec2(0.5f));
    // Measured to the button's centre: 40 less half of 52 leaves 14 pixels to the top and right
    // edges.
    info.rectTransform().setAnchoredPosition(vec2(-40, -40));
    info.onClick.addListener([&menu] { menu.openInfo(); });
    buildInfoPanel(root, menu);

    menu.sound = &buildCarouselSounds(scene);
    return built;
}

// Only stores the builder under the scene's name; nothing is built until that callback runs. The
// returned struct is dropped, since its pointers own nothing.
void registerChooseCharacterScene(fw::Engine& engine) {
    engine.scenes().registerScene(kChooseCharacterSceneName,
                                  [](fw::Scene& scene) { buildChooseCharacterScene(scene); });
}

}  // namespace vantrel::scenes
