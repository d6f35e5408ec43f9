// The start scene "Choose Character", built headless and driven by injected mouse input: its
// wiring, paging and snapping, the button locks, the songs, the layout, and choosing a character,
// which loads the editor on it.
#include <gtest/gtest.h>

#include <cmath>

#include "app/menu/character_scroll_menu.h"
#include "app/rig/character_variables.h"
#include "content/characters/characters.h"
#include "content/scenes/choose_character_scene.h"
#include "content/scenes/editor_scene.h"
#include "content/scenes/intro_songs.h"
#include "framework/anim/animation.h"
#include "framework/audio/audio_source.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/gui.h"
#include "framework/render/texture.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

using namespace fw;
using namespace vantrel;
using ivec2 = glm::ivec2;

namespace {

// Only the size differs from the defaults. Page width, font sizes and picture fit all follow from
// it, so tests choose landscape or portrait here.
EngineOptions sized(int w, int h) {
    EngineOptions o;
    o.width = w;
    o.height = h;
    return o;
}

// The engine is created by open() and not in SetUp, so that each test can pick its screen size;
// the accessors may be used only after that call. The handles in built are replaced every time the
// carousel scene is built, while building the editor leaves them alone. Once the editor has
// replaced the carousel, menu() and scroll() must not be used until a carousel has been loaded
// again.
struct Carousel : ::testing::Test {
    std::unique_ptr<HeadlessRunner> runnerPtr;
    scenes::ChooseCharacterScene built;
    int editorBuilds = 0;

    HeadlessRunner& runner() { return *runnerPtr; }
    CharacterScrollMenu& menu() { return *built.menu; }
    ScrollRect& scroll() { return *built.carousel->getComponent<ScrollRect>(); }

    void open(int w = 1280, int h = 720) {
        runnerPtr = std::make_unique<HeadlessRunner>(sized(w, h));
        // Stored before the load, so that a test can tell the carousel deleting the entry from the
        // entry never having been there.
        runner().engine().prefs().setString("loadChar", "Grom");  // left over from an editor
        runner().registerScene(scenes::kChooseCharacterSceneName,
                               [this](Scene& s) { built = scenes::buildChooseCharacterScene(s); });
        // The real editor, counted: exactly one load may start.
        runner().registerScene(scenes::kEditorSceneName, [this](Scene& s) {
            // Counts builds and not requests, so a second load started by a stray click shows up
            // as a 2.
            ++editorBuilds;
            scenes::buildEditorScene(s);
        });
        runner().load(scenes::kChooseCharacterSceneName);
        runner().step();
    }
    // Read from the platform on each call, so points derived from it stay right after a change of
    // screen size.
    vec2 screen() const {
        return {float(runnerPtr->engine().platform().screenWidth()),
                float(runnerPtr->engine().platform().screenHeight())};
    }
    // Only one frame follows the release, so a test can look at the state right after a click,
    // before easing or fading has got far. Tests that need the end state call settle().
    void click(vec2 p) {
        runner().input().injectMouseMove(p);
        runner().input().injectMouseButton(kLeftButton, true);
        runner().step();
        runner().input().injectMouseButton(kLeftButton, false);
        runner().step();
    }
    void press(const char* name) {
        // The button is found by its object name and pressed through the pointer, not by calling
        // its handler. A locked button therefore gets the same press as any other and has to
        // ignore it itself.
        Object* o = runner().scene()->find(name);
        ASSERT_NE(o, nullptr) << name;
        gui::system().layoutAll();
        click(gui::screenPointOf(*o->getComponent<RectTransform>()));
    }
    void drag(vec2 from, vec2 by, int frames = 10) {
        runner().input().injectMouseMove(from);
        runner().input().injectMouseButton(kLeftButton, true);
        runner().step();
        // The way is split evenly over the frames, so fewer frames make a faster swipe over the
        // same distance.
        for (int i = 1; i <= frames; ++i) {
            runner().input().injectMouseMove(from + by * (float(i) / float(frames)));
            runner().step();
        }
        runner().input().injectMouseButton(kLeftButton, false);
        runner().step();
    }
    // A point over the page's slide show only (top middle, above the picture and the name).
    vec2 blankPoint() const { return {screen().x * 0.5f, screen().y * 0.95f}; }

    // Screen point of texture pixel (px, py) of a page's character picture, as it is drawn.
    vec2 pictureScreenPoint(int page, int px, int py) {
        // The rectangle and its matrix are read below, so the layout has to be current first.
        gui::system().layoutAll();
        Image& img = *menu().images[size_t(page)];
        const RectTransform& rt = img.rectTransform();
        const Rect& r = rt.rect();
        float tw = float(img.texture->width()), th = float(img.texture->height());
        // The picture keeps its proportions, so the smaller ratio decides its scale and the spare
        // room is split evenly on both sides. A 100 x 100 texture in a 300 x 100 rectangle gets k
        // = min(3, 1) = 1 and starts 100 units from the left edge.
        float k = std::min(r.width / tw, r.height / th);
        vec2 lo = r.min() + (r.size() - vec2(tw, th) * k) * 0.5f;
        // The half steps aim at the middle of the texel, so rounding cannot land the click on its
        // neighbour.
        vec2 local = lo + vec2(px + 0.5f, py + 0.5f) * k;
        return vec2(rt.transform().localToWorldMatrix() * vec4(local, 0, 1));
    }
    // A fully opaque and a fully transparent pixel of the page's picture.
    void opaqueAndClear(int page, ivec2& opaque, ivec2& clear) {
        Texture2D& t = *menu().images[size_t(page)]->texture;
        // The search starts in the middle of the picture and climbs row by row until a texel is
        // fully opaque, stopping at the last row.
        opaque = {t.width() / 2, t.height() / 2};
        while (t.getPixel32(opaque.x, opaque.y).a < 255 && opaque.y < t.height() - 1) ++opaque.y;
        // A texel close to the top left corner, since rows count upwards here. Both picks depend
        // on the artwork, so the assertions below confirm them before a test clicks there.
        clear = {2, t.height() - 3};
        ASSERT_EQ(t.getPixel32(opaque.x, opaque.y).a, 255);
        ASSERT_EQ(t.getPixel32(clear.x, clear.y).a, 0);
    }
    // 150 frames are 2.5 seconds at 60 a second, long enough for the easing to bring a page to
    // rest.
    void settle() { runner().step(150); }
    // Asks for the state in the hierarchy, so a page switched off through one of its parents
    // counts as off too.
    bool pageOn(int page) { return menu().guys[size_t(page)]->activeInHierarchy(); }
    AudioSource& song(int page) { return *menu().guys[size_t(page)]->getComponent<AudioSource>(); }
};

TEST_F(Carousel, SceneIsWiredAndStartsOnTheFirstPage) {
    open();
    EXPECT_FALSE(runner().engine().prefs().hasKey("loadChar")) << "the carousel deletes loadChar";
    ASSERT_EQ(built.pages.size(), 15u);
    ASSERT_EQ(menu().images.size(), 15u);
    ASSERT_EQ(menu().guys.size(), 15u);
    ASSERT_EQ(menu().texts.size(), 15u);
    ASSERT_EQ(menu().textToDeactivate.size(), 15u);
    ASSERT_EQ(menu().shitToDeactivate.size(), 15u);
    // The children of the content object are the pages themselves, so their order decides which
    // page a swipe reaches. Each list in the menu is indexed by the same page number, and the loop
    // checks that they agree.
    Transform& content = menu().content->transform();
    ASSERT_EQ(content.childCount(), 15);
    for (int i = 0; i < 15; ++i) {
        const std::string name(chars::kCharacterNames[size_t(i)]);
        SCOPED_TRACE(name);
        EXPECT_EQ(content.child(i)->object().name(), name)
            << "pages in carousel order, named like the character";
        Object* guy = menu().guys[size_t(i)];
        EXPECT_EQ(guy->name(), "Image_Char_" + name);
        EXPECT_EQ(guy->transform().parent(), content.child(i));
        EXPECT_EQ(guy->getComponent<Image>(), menu().images[size_t(i)]);
        ASSERT_NE(guy->getComponent<AudioSource>(), nullptr);
        ASSERT_NE(guy->getComponent<AudioSource>()->clip(), nullptr);
        float len = guy->getComponent<AudioSource>()->clip()->length();
        EXPECT_GE(len, 15.0f);
        EXPECT_LE(len, 30.0f);
        EXPECT_EQ(menu().texts[size_t(i)]->text, name);
        // Each family entry holds pointers to members, which select the picture and clip lists of
        // one character in the menu. Going through the table checks all fifteen pairs of fields
        // without naming them.
        const auto& family = CharacterScrollMenu::families()[size_t(i)];
        EXPECT_EQ((menu().*family.pics).size(), 3u);
        EXPECT_EQ((menu().*family.clips).size(), 3u);
        EXPECT_EQ(menu().shitToDeactivate[size_t(i)].size(), 3u);
        for (size_t k = 0; k < (menu().*family.pics).size(); ++k) {
            Object* pic = (menu().*family.pics)[k];
            EXPECT_EQ((menu().*family.clips)[k]->name(), pic->name()) << "a picture's clip is named after it";
            ASSERT_NE(pic->getComponent<Animation>(), nullptr);
            EXPECT_EQ(pic->getComponent<Image>()->texture->width(), 1000);
            // Checked only for the two pages that are on at the start. The expected height is that
            // of the default 720 px screen.
            if (i < 2) EXPECT_FLOAT_EQ(pic->getComponent<RectTransform>()->rect().height, 720.0f);
        }
        // Pages 0 and 1 are on, the rest off.
        EXPECT_EQ(pageOn(i), i < 2);
        EXPECT_EQ(menu().texts[size_t(i)]->object().activeInHierarchy(), i < 2);
        EXPECT_EQ(menu().shitToDeactivate[size_t(i)][0]->object().activeInHierarchy(), i < 2);
    }
    // There is nothing to the left of page 0, so only the right button is open.
    EXPECT_FALSE(menu().LeftButton->interactable());
    EXPECT_TRUE(menu().RightButton->interactable());
    EXPECT_TRUE(song(0).isPlaying());
    EXPECT_EQ(menu().sound->getComponents<AudioSource>().size(), 5u);
    EXPECT_EQ(menu().infoPanel->name(), "infoPanel");
    EXPECT_EQ(menu().LeftButton->object().name(), "LeftButton");
    EXPECT_EQ(menu().RightButton->object().name(), "RightButton");
    EXPECT_FALSE(scroll().inertia);
    EXPECT_EQ(runner().engine().platform().targetFrameRate, 60);
}

// Fifteen pages have fourteen gaps, so page p lies at p / 14 of the scroll range. A position
// halfway between two pages goes to the even one: 2.5 gives 2 and 12.5 gives 12, but 3.5 gives 4
// and 13.5 gives 14.
TEST_F(Carousel, ReleaseSnapsToTheNearestPageHalvesToEven) {
    open();
    struct Case {
        float p;
        int page;
    } cases[] = {{2.5f, 2}, {3.5f, 4}, {0.4f, 0}, {6.6f, 7}, {13.5f, 14}, {12.5f, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        scroll().setHorizontalNormalizedPosition(c.p / 14.0f);
        // The position was set from code, and releasing the pointer is what makes the menu choose
        // a page, so a click that does not move is enough. It falls beside the picture in order
        // not to choose the character.
        click(blankPoint());
        EXPECT_EQ(menu().snapNumber, float(c.page));
        EXPECT_FLOAT_EQ(menu().snapPosition, float(c.page) / 14.0f);
        EXPECT_EQ(menu().LeftButton->interactable(), c.page != 0);
        EXPECT_EQ(menu().RightButton->interactable(), c.page != 14);
        // The target is fixed on release, but the scroll position only eases towards it, so it is
        // compared after a wait and with a tolerance.
        settle();
        EXPECT_NEAR(scroll().horizontalNormalizedPosition(), float(c.page) / 14.0f, 1e-3f)
            << "eased into place";
        EXPECT_TRUE(pageOn(c.page));
        EXPECT_TRUE(song(c.page).isPlaying() || c.page == 0);
    }
    EXPECT_TRUE(runner().engine().prefs().getString("loadChar").empty())
        << "a tap on the slides chooses nothing";
}

TEST_F(Carousel, ButtonsStepPagesAndLockAtBothEnds) {
    open();
    press("LeftButton");  // locked: nothing happens
    EXPECT_EQ(menu().snapNumber, 0.0f);
    EXPECT_FALSE(menu().allow);

    press("RightButton");
    EXPECT_EQ(menu().snapNumber, 1.0f);
    // The page just left is remembered alongside the new one.
    EXPECT_EQ(menu().oldSnapNumber, 0.0f);
    EXPECT_TRUE(menu().LeftButton->interactable());
    settle();
    EXPECT_NEAR(scroll().horizontalNormalizedPosition(), 1.0f / 14.0f, 1e-3f);
    // The current page and its direct neighbours are on, so a swipe either way finds its page
    // already there. At page 1 these are 0, 1 and 2.
    EXPECT_TRUE(pageOn(0) && pageOn(1) && pageOn(2));
    EXPECT_FALSE(pageOn(3));

    press("LeftButton");
    EXPECT_EQ(menu().snapNumber, 0.0f);
    EXPECT_FALSE(menu().LeftButton->interactable());

    // Fourteen presses lead from page 0 to page 14, and the frames between them let each step get
    // under way before the next.
    for (int i = 0; i < 14; ++i) {
        press("RightButton");
        runner().step(20);
    }
    EXPECT_EQ(menu().snapNumber, 14.0f);
    EXPECT_FALSE(menu().RightButton->interactable());
    press("RightButton");
    EXPECT_EQ(menu().snapNumber, 14.0f) << "locked at the last page";
    // This goes past the button and its lock, so it shows that the menu keeps the limit itself.
    menu().Right();  // even called directly it stays
    EXPECT_EQ(menu().snapNumber, 14.0f);
    settle();
    EXPECT_NEAR(scroll().horizontalNormalizedPosition(), 1.0f, 1e-3f);
    // At the end there is no right neighbour, so only two pages are on.
    EXPECT_TRUE(pageOn(14) && pageOn(13));
    EXPECT_FALSE(pageOn(12));
    EXPECT_FALSE(pageOn(0));
}

TEST_F(Carousel, PreviousSongFadesToSilenceWithinASecond) {
    open();
    ASSERT_TRUE(song(0).isPlaying());
    press("RightButton");
    EXPECT_TRUE(song(1).isPlaying());
    EXPECT_FLOAT_EQ(song(1).volume(), 1.0f);
    // The press took 2 frames, so this makes 30 in all, half of a one-second fade. The volume
    // should be near 0.5, and the window from 0.3 to 0.7 leaves room for a few frames of
    // difference.
    runner().step(28);  // half a second after the press, counting the press's frames
    EXPECT_GT(song(0).volume(), 0.3f);
    EXPECT_LT(song(0).volume(), 0.7f);
    EXPECT_TRUE(song(0).isPlaying());
    // Now 2 + 28 + 31 = 61 frames have passed since the press, just over a second. The song has to
    // be stopped by then as well as silent.
    runner().step(31);
    EXPECT_EQ(song(0).volume(), 0.0f);
    EXPECT_FALSE(song(0).isPlaying()) << "silent and stopped within a second";
    EXPECT_FLOAT_EQ(song(1).volume(), 1.0f) << "the current page's song keeps playing";
    EXPECT_TRUE(song(1).isPlaying());
}

TEST_F(Carousel, AStepChoosesOnlyOnAnOpaquePixelAndLoadsTheEditorOnce) {
    open();
    // Two steps to the right lead to page 2, whose character is the one expected in the preference
    // further down.
    press("RightButton");
    press("RightButton");
    settle();
    ASSERT_EQ(menu().snapNumber, 2.0f);
    ivec2 opaque, clear;
    opaqueAndClear(2, opaque, clear);

    // A drag that starts on the picture never chooses.
    drag(pictureScreenPoint(2, opaque.x, opaque.y), {60, 0});
    EXPECT_FALSE(menu().chosen());
    // The drag moved by 60 of 1280 px, about 0.05 of a page, so the nearest page is still page 2
    // and the view eases back to it.
    settle();
    EXPECT_EQ(menu().snapNumber, 2.0f) << "a short drag springs back";

    click(pictureScreenPoint(2, clear.x, clear.y));
    EXPECT_FALSE(menu().chosen()) << "a transparent pixel chooses nothing";
    EXPECT_FALSE(runner().engine().prefs().hasKey("loadChar"));

    // The choice takes effect with the release: the name is stored and the load begins within the
    // same click, before any further frame.
    click(pictureScreenPoint(2, opaque.x, opaque.y));
    EXPECT_TRUE(menu().chosen());
    EXPECT_EQ(runner().engine().prefs().getString("loadChar"), "Pendra");
    EXPECT_TRUE(runner().engine().scenes().loading());
    // Later input is ignored: one choice, one load.
    click(pictureScreenPoint(2, opaque.x, opaque.y));
    // A choice in progress also stops paging, so the page number stays at 2.
    press("RightButton");
    EXPECT_EQ(menu().snapNumber, 2.0f);
    runner().step();
    EXPECT_TRUE(activityIndicator().isAnimating());
    EXPECT_EQ(activityIndicator().style(), ActivityIndicatorStyle::Large);

    // Waits for the load running in the background; the steps after it let the new scene take
    // over. From here on the carousel is gone, so the checks look objects up by name in the
    // current scene.
    runner().engine().scenes().waitForBackgroundLoad();
    runner().step(2);
    ASSERT_NE(runner().scene()->find("Pendra"), nullptr);
    EXPECT_EQ(runner().scene()->find("Carousel"), nullptr);
    // The picture was clicked twice while opaque, yet the editor was built once.
    EXPECT_EQ(editorBuilds, 1);
    EXPECT_EQ(runner().scene()->find("Tilbo"), nullptr) << "the editor keeps the chosen character only";
    auto* rig = runner().scene()->find("Pendra")->getComponent<CharacterVariables>();
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->CharacterIntroAudioClip, scenes::introSong("Pendra")) << "her rig carries her intro song";
    EXPECT_FALSE(activityIndicator().isAnimating());
}

TEST_F(Carousel, TheEditorsCharacterMenuComesBackToAFreshCarousel) {
    open();
    // Has to be stored before the editor is built, because the panel would otherwise cover the
    // buttons pressed below.
    runner().engine().prefs().setString("firstTime", "yes");  // no info panel in the editor
    ivec2 opaque, clear;
    opaqueAndClear(0, opaque, clear);
    click(pictureScreenPoint(0, opaque.x, opaque.y));
    runner().engine().scenes().waitForBackgroundLoad();
    runner().step(3);
    ASSERT_NE(runner().scene()->find("Tilbo"), nullptr);
    ASSERT_EQ(runner().scene()->name(), "All");

    press("Menu");
    // The menu needs some frames to open before the button inside it can be pressed at its final
    // place.
    runner().step(30);
    press("CharacterMenu");
    // Leaving the editor may bring up questions one after the other. Each round answers the dialog
    // that is on top and does nothing if there is none, so the test does not depend on both being
    // asked.
    for (const char* answer : {"Yes", "Don't save"}) {
        runner().step(2);
        if (dialogs().top()) dialogs().pressTop(answer);
    }
    // The way back is a load as well, so frames are run until the scene's name changes. By then
    // the builder has refilled built, and menu() means the new carousel.
    ASSERT_TRUE(
        runner().stepUntil([&] { return runner().scene()->name() == scenes::kChooseCharacterSceneName; }));
    runner().step(2);
    // A new carousel, as at the start, and choosing works again.
    EXPECT_EQ(menu().snapNumber, 0.0f);
    EXPECT_FALSE(menu().chosen());
    EXPECT_FALSE(menu().LeftButton->interactable());
    EXPECT_TRUE(song(0).isPlaying());
    EXPECT_FALSE(runner().engine().prefs().hasKey("loadChar"));
    press("RightButton");
    settle();
    // The texels found earlier belong to page 0, so page 1 needs its own search.
    opaqueAndClear(1, opaque, clear);
    click(pictureScreenPoint(1, opaque.x, opaque.y));
    EXPECT_EQ(runner().engine().prefs().getString("loadChar"), "Kruvo");
    runner().engine().scenes().waitForBackgroundLoad();
    runner().step(2);
    EXPECT_NE(runner().scene()->find("Kruvo"), nullptr);
    // One build for each choice: the first character's and this one's.
    EXPECT_EQ(editorBuilds, 2);
}

// Tests the mapping alone, without opening a scene. The arguments are a point within the
// rectangle, the rectangle's size, the texture's size and the resulting texel.
TEST_F(Carousel, PixelMappingFollowsTheDrawnPicture) {
    // Letterboxed in a wide rectangle: the picture is drawn in the middle third.
    int px = -1, py = -1;
    EXPECT_FALSE(pixelUnderPoint({10, 50}, {300, 100}, 100, 100, px, py)) << "left of the drawn area";
    ASSERT_TRUE(pixelUnderPoint({100, 0}, {300, 100}, 100, 100, px, py));
    EXPECT_EQ(px, 0);
    EXPECT_EQ(py, 0);
    // The square is drawn from x = 100 to 200, so x = 200 would give texel 100, one past the last.
    // It is clamped to 99 and does not count as a miss.
    ASSERT_TRUE(pixelUnderPoint({200, 100}, {300, 100}, 100, 100, px, py));
    EXPECT_EQ(px, 99) << "the far edge clamps into the texture";
    EXPECT_EQ(py, 99);
    // A larger texture in the same rectangle is drawn at a scale of 0.1, so x gives (150 - 100) /
    // 0.1 = 500 and y gives 50 / 0.1 = 500.
    ASSERT_TRUE(pixelUnderPoint({150, 50}, {300, 100}, 1000, 1000, px, py));
    EXPECT_EQ(px, 500);
    EXPECT_EQ(py, 500);
}

// In a tall screen the picture is fitted differently, so the same texels lie at other screen
// points. The transparent one is tried first, because a successful choice would end the test's use
// of the menu.
TEST_F(Carousel, ChoosingWorksInPortraitToo) {
    open(720, 1280);
    ivec2 opaque, clear;
    opaqueAndClear(0, opaque, clear);
    click(pictureScreenPoint(0, clear.x, clear.y));
    EXPECT_FALSE(menu().chosen());
    click(pictureScreenPoint(0, opaque.x, opaque.y));
    EXPECT_EQ(runner().engine().prefs().getString("loadChar"), "Tilbo");
}

TEST_F(Carousel, ALongSwipeLandsOnAVisiblePage) {
    open();
    // Five pages to the left in one quick swipe.
    drag(blankPoint(), {-5.0f * screen().x, 0}, 6);
    // Five screen widths are 6400 px, and a page is one screen wide, so the swipe ends exactly
    // five pages on. The pointer leaves the screen on the way, and the drag has to keep following
    // it.
    EXPECT_EQ(menu().snapNumber, 5.0f);
    settle();
    EXPECT_TRUE(pageOn(5));
    EXPECT_TRUE(menu().texts[5]->object().activeInHierarchy());
    EXPECT_TRUE(menu().shitToDeactivate[5][0]->object().activeInHierarchy());
    EXPECT_TRUE(pageOn(4) && pageOn(6));
    // Pages passed on the way must not stay on; only the landing page and its two neighbours do.
    EXPECT_FALSE(pageOn(3) || pageOn(7));
    EXPECT_TRUE(song(5).isPlaying());
    EXPECT_FALSE(menu().chosen());
}

TEST_F(Carousel, LayoutFollowsTheScreenHeight) {
    open(1080, 1920);
    Text& t = *menu().texts[0];
    // Sizes and offsets are fractions of the screen height. At 1920 the font is 0.075 * 1920 =
    // 144, the depth of the text 0.15 * 1920 = 288 and its top offset 0.1 * 1920 = 192.
    EXPECT_EQ(t.fontSize, 144);
    EXPECT_NEAR(t.rectTransform().anchoredPosition3D().z, -288.0f, 1e-3f);
    EXPECT_NEAR(t.rectTransform().offsetMax().y, -192.0f, 1e-3f);
    RectTransform& img = menu().images[0]->rectTransform();
    EXPECT_NEAR(img.anchoredPosition3D().z, -480.0f, 1e-3f);
    EXPECT_NEAR(img.offsetMax().y, -518.4f, 1e-3f);
    EXPECT_NEAR(img.offsetMin().y, 307.2f, 1e-3f);
    RectTransform& pic = *menu().tilbo_pics[0]->getComponent<RectTransform>();
    // The width follows from the texture's proportions at full screen height. The division is
    // between whole numbers, so the fraction is cut off: a height of 1700 would give 1129 and not
    // 1129.4.
    EXPECT_EQ(pic.sizeDelta().x,
              float(1000 * 1920 / menu().tilbo_pics[0]->getComponent<Image>()->texture->height()));
    EXPECT_EQ(menu().content->getComponent<RectTransform>()->sizeDelta().x, 1080.0f * 15);

    // A new screen size runs the layout again.
    runner().engine().platform().setScreenSize(1920, 1080);
    // The change is noticed during a frame, so one step is needed before the new values can be
    // read. The font then becomes 0.075 * 1080 = 81.
    runner().step();
    EXPECT_EQ(t.fontSize, 81);
    EXPECT_EQ(menu().content->getComponent<RectTransform>()->sizeDelta().x, 1920.0f * 15);
    // Rectangles are computed by the layout pass, unlike the sizes set directly above, so the pass
    // has to run before rect() is compared.
    gui::system().layoutAll();
    EXPECT_FLOAT_EQ(built.carousel->getComponent<RectTransform>()->rect().width, 1920.0f);
    ChangeRectDimensionsCharMenu& watch = *built.carousel->getComponent<ChangeRectDimensionsCharMenu>();
    EXPECT_EQ(watch.width, 1920);
    EXPECT_EQ(watch.height, 1080);
}

TEST_F(Carousel, SlideShowsAdvanceEveryEightSeconds) {
    open();
    auto playing = [&] {
        // Stays at -1 when no picture is playing, which can never match an expected slide.
        int found = -1;
        for (size_t k = 0; k < menu().tilbo_pics.size(); ++k)
            if (menu().tilbo_pics[k]->getComponent<Animation>()->isPlaying()) found = int(k);
        return found;
    };
    // The first step ran at once (frame 1); each later one 8 s on.
    EXPECT_EQ(playing(), 0);
    EXPECT_GT(menu().tilbo_pics[0]->getComponent<Image>()->color.w, 0.0f);
    // Three pictures, so after the last one the show starts over with the first.
    int expected[] = {1, 2, 0};
    for (int shown : expected) {
        // 8 seconds at 60 frames each.
        runner().step(480);
        EXPECT_EQ(playing(), shown);
    }
    // The counter names the slide that comes next: picture 0 is showing again, so it stands at 1.
    EXPECT_EQ(menu().currentSlide_tilbo, 1);
    // Every page's show runs, seen or not.
    EXPECT_EQ(menu().currentSlide_rimble, 1);
}

TEST_F(Carousel, InfoPanelOpensAndCloses) {
    open();
    // The panel is hidden by its scale and not switched off, so 0 means closed and 1 fully open.
    // The waits of 30 frames let it finish growing or shrinking.
    Object& panel = *menu().infoPanel;
    EXPECT_EQ(panel.transform().localScale(), vec3(0));
    press("InfoButton");
    runner().step(30);
    EXPECT_EQ(panel.transform().localScale(), vec3(1));
    press("CloseInfo");
    runner().step(30);
    EXPECT_EQ(panel.transform().localScale(), vec3(0));
}

TEST_F(Carousel, RClearsThePreferenceStore) {
    open();
    // The carousel has already deleted loadChar by itself, so another entry is needed to show what
    // the key does.
    runner().engine().prefs().setString("firstTime", "yes");
    runner().input().injectKeyPress(Key::R);
    runner().step(2);
    EXPECT_FALSE(runner().engine().prefs().hasKey("firstTime"));
}

}  // namespace
