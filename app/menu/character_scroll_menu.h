#pragma once
// The start screen's carousel: one full-screen page per character.
//
// CharacterScrollMenu          sits on the carousel's scroll area and takes its pointer events.
//                              Pages snap (halves to even) and ease into place; the left and
//                              right buttons step a page and lock at the ends; the pages next to
//                              the current one are switched on, those two away off; the current
//                              page's intro song plays while the others fade out within a second;
//                              every character's slide show advances every 8 s. A click on an
//                              opaque pixel of a character's picture stores the page's name under
//                              "loadChar" and loads the editor in the background, once.
// ChangeRectDimensionsCharMenu re-runs the carousel's layout when the screen size changes.
//
// Every field is wired by the scene builder. The layout (`positioningThings`) sizes everything
// from the screen height in pixels.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/math.h"
#include "framework/gui/pointer.h"
#include "framework/gui/rect_transform.h"
#include "framework/scene/component.h"

namespace fw {
class AnimationClip;
class AudioClip;
class Button;
class Image;
class Object;
class Text;
}  // namespace fw

namespace vantrel {

inline constexpr int kCarouselPageCount = 15;
inline constexpr const char* kCharacterImagePrefix = "Image_Char_";
inline constexpr float kSlideShowSeconds = 8.0f;

class CharacterScrollMenu : public fw::Component,
                            public fw::PointerDownHandler,
                            public fw::PointerUpHandler,
                            public fw::PointerClickHandler,
                            public fw::DragHandler,
                            public fw::RectSizeListener {
  public:
    using Pictures = std::vector<fw::Object*>;
    using PictureClips = std::vector<std::shared_ptr<fw::AnimationClip>>;

    // Slide shows, in carousel order: pictures (each an Image with an Animation), the clip of
    // each picture, and the picture shown next.
    Pictures tilbo_pics, kruvo_pics, pendra_pics, fizzet_pics, grom_pics, wopsa_pics, zindle_pics, blavo_pics,
        trevik_pics, sobbly_pics, nurk_pics, yasko_pics, ombry_pics, dweem_pics, rimble_pics;
    PictureClips clipsTilbo, clipsKruvo, clipsPendra, clipsFizzet, clipsGrom, clipsWopsa, clipsZindle,
        clipsBlavo, clipsTrevik, clipsSobbly, clipsNurk, clipsYasko, clipsOmbry, clipsDweem, clipsRimble;
    int currentSlide_tilbo = 0, currentSlide_kruvo = 0, currentSlide_pendra = 0, currentSlide_fizzet = 0,
        currentSlide_grom = 0, currentSlide_wopsa = 0, currentSlide_zindle = 0, currentSlide_blavo = 0,
        currentSlide_trevik = 0, currentSlide_sobbly = 0, currentSlide_nurk = 0, currentSlide_yasko = 0,
        currentSlide_ombry = 0, currentSlide_dweem = 0, currentSlide_rimble = 0;

    fw::Object* content = nullptr;   // one child per page
    fw::Object* scroll_1 = nullptr;  // not used
    // UI sounds: 0 page change, 2 character chosen, 3 info opens, 4 info closes.
    fw::Object* sound = nullptr;
    fw::Object* proxyCanvas = nullptr;  // the carousel's parent copies its size and scale
    float snapPosition = 0.0f;
    bool allow = false;  // easing toward snapPosition
    float snapNumber = 0.0f;
    float oldSnapNumber = 0.0f;
    bool fadeAllow = false;
    int BGPicsSizeFactor = 1000;
    fw::Button* LeftButton = nullptr;
    fw::Button* RightButton = nullptr;
    // Per page, the images switched on near the current page and off further away; filled at
    // the first frame from shitToDeactive_1 ... shitToDeactive_15.
    std::vector<std::vector<fw::Image*>> shitToDeactivate;
    std::vector<fw::Image*> shitToDeactive_1, shitToDeactive_2, shitToDeactive_3, shitToDeactive_4,
        shitToDeactive_5, shitToDeactive_6, shitToDeactive_7, shitToDeactive_8, shitToDeactive_9,
        shitToDeactive_10, shitToDeactive_11, shitToDeactive_12, shitToDeactive_13, shitToDeactive_14,
        shitToDeactive_15;
    std::vector<fw::Text*> textToDeactivate;
    std::vector<fw::Text*> texts;
    std::vector<fw::Image*> images;  // its length is the page count
    std::vector<fw::Object*> guys;   // per page: the character picture, with its intro song's source
    std::vector<std::shared_ptr<fw::AudioClip>> clips;  // not used
    fw::Object* infoPanel = nullptr;
    bool allowClick = false;

    // --- bound to the scene's buttons ---
    void Right();
    void Left();
    void openInfo();
    // Stops every intro song and plays the current page's.
    void playSong();

    void positioningThings();
    // Slide show step of one page (the startSlideShow... methods).
    void slideShowStep(int page);

    // A character was chosen (the editor is loading); nothing else is taken from then on.
    bool chosen() const { return chosen_; }
    // The page whose neighbours were last switched (the current one, or the nearest while moving).
    int shownPage() const { return shownPage_; }

    // The slide-show members of each page, in carousel order.
    struct Family {
        Pictures CharacterScrollMenu::*pics;
        PictureClips CharacterScrollMenu::*clips;
        int CharacterScrollMenu::*current;
        const char* step;
    };
    static const std::array<Family, kCarouselPageCount>& families();

    void awake() override;
    void start() override;
    void update() override;
    void onPointerDown(const fw::PointerEvent& e) override;
    void onPointerUp(const fw::PointerEvent& e) override;
    void onPointerClick(const fw::PointerEvent& e) override;
    void onDrag(const fw::PointerEvent& e) override;
    void onRectTransformDimensionsChange() override;

  private:
    int pageCount() const { return static_cast<int>(images.size()); }
    void updateNeighbours(int n);
    void setPageShown(int page, bool on);
    void setPageText(int page, bool on);
    void playSound(int index);
    void playPageSong(int page);
    bool opaqueUnder(fw::Image& image, const fw::PointerEvent& e) const;
    void choose(const std::string& name);

    bool chosen_ = false;
    bool laying_ = false;
    bool started_ = false;
    int shownPage_ = 0;
};

class ChangeRectDimensionsCharMenu : public fw::Component {
  public:
    fw::Object* scrollMenu = nullptr;  // carries the CharacterScrollMenu
    int width = 0, height = 0;         // the last seen screen size

    void awake() override;
    void update() override;
};

// The pixel of a texture drawn letterboxed (aspect kept, centred) in a rectangle of `rectSize`,
// under `local` (rectangle space, origin at the lower-left corner). False outside the drawn area.
bool pixelUnderPoint(fw::vec2 local, fw::vec2 rectSize, int texWidth, int texHeight, int& px, int& py);

}  // namespace vantrel
