#include "content/scenes/editor_layout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/record_hint.h"
#include "app/ui/tooltips.h"
#include "content/scenes/help_pictures.h"
#include "framework/gui/factory.h"
#include "framework/render/texture.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace vantrel::scenes {

using fw::vec2;
using fw::vec3;
using fw::vec4;
namespace gui = fw::gui;

namespace {

const vec2 kTopLeft{0, 1}, kTopRight{1, 1}, kBottomLeft{0, 0}, kBottomRight{1, 0}, kCentre{0.5f, 0.5f},
    kLeft{0, 0.5f}, kRight{1, 0.5f};

constexpr float kButtonH = 44;
constexpr float kMargin = 12, kGap = 8;
constexpr float kHistoryButtonW = 70;
constexpr float kHintW = 340;
const vec4 kRecordRed{0.93f, 0.23f, 0.23f, 1};

// Sizes the layout works with (UI units, which are pixels on the editor's canvases).
constexpr float kRowButtonW = 90, kRowButtonH = 40, kRowPitch = 96;  // the More row
constexpr int kRowButtons = 7;
constexpr float kMenuPanelW = 260, kMenuPanelH = 220;
constexpr float kCameraPanelW = 300, kCameraPanelH = 170;
constexpr float kEffectsPanelW = 400, kEffectsPanelH = 268;
constexpr float kInfoPanelW = 560, kInfoPanelH = 360;
constexpr float kSaveLoadW = 520, kSaveLoadH = 420, kHeaderH = 40, kNoticeW = 240;
constexpr float kNamePanelW = 460, kNamePanelH = 200;
constexpr float kVideoPanelW = 300, kVideoPanelH = 170;
constexpr float kResolutionW = 320, kResolutionH = 330;
constexpr float kMyVideosW = 520, kMyVideosH = 420;
constexpr float kVideoRowH = 70, kThumbnail = 60;  // the editor sizes the list from the row pitch
constexpr float kRenderingW = 420, kRenderingH = 120;
constexpr float kTimePanelW = 220, kTimePanelH = 40;
constexpr float kJoystick = 150;
constexpr float kTickH = 10;  // the key ticks above the time slider
// The face panel: a follow toggle over each eye joystick, as tall as the joystick band together.
constexpr float kFollowH = 36;
constexpr float kEyeStick = kJoystick - kFollowH - kGap;
constexpr float kRowH = 60;  // list row pitch; the editor sizes the list content from it
// Inside a row: the margins, the delete button and the three lines of text.
constexpr float kRowInset = 10, kDeleteW = 76, kDeleteH = 36;
constexpr float kRowTextTop = 3, kRowNameH = 20, kRowLineH = 16;
constexpr float kMicPanelW = 520, kMicPanelH = 420;
constexpr float kRecRowH = 50, kDeviceRowH = 40;  // the editor sizes the lists' contents from them
constexpr float kDelayPanelW = 300, kDelayPanelH = 170;
// Below this width the bottom bar takes two rows (the slider gets its own).
constexpr float kOneRowBarWidth = 1000;

fw::Button& button(fw::Object& parent, const char* name, const char* label, vec2 pos, vec2 size, vec2 anchor,
                   EditorUI& ui) {
    fw::Button& b = gui::makeButton(parent, name, label, pos, size, anchor);
    ui.lockable.push_back(&b);
    return b;
}

// A closed panel with its scale transition, holding a title along its top edge.
fw::Object& panel(fw::Object& parent, const char* name, const char* title, vec2 size, vec2 pivot = kCentre) {
    fw::Image& p = gui::makePanel(parent, name, {0, 0}, size, kTopLeft);
    p.rectTransform().setPivot(pivot);
    p.transform().setLocalScale(vec3(0));
    addPanelTransition(p.object());
    fw::Text& t = gui::makeText(p.object(), "Title", title, {0, -8}, {0, 36}, 22,
                                fw::TextAnchor::MiddleCenter, {0.5f, 1});
    t.rectTransform().setAnchors({0, 1}, {1, 1});
    t.rectTransform().setSizeDelta({-20, 36});
    return p.object();
}

// Keeps a child the width of its parent minus margins, at a fixed height from the top or bottom.
void spanWidth(fw::RectTransform& rt, float inset) {
    vec2 a = rt.anchorMin();
    rt.setAnchors({0, a.y}, {1, a.y});
    rt.setSizeDelta({-2 * inset, rt.sizeDelta().y});
}

// A record toggle: a round background and an inner "on" image that shows while it is on.
fw::Toggle& recordToggle(fw::Object& parent, const char* name, const char* label, float width,
                         fw::Object*& innerOn, EditorUI& ui) {
    fw::Toggle& t = gui::makeToggle(parent, name, label, {0, 0}, {width, kButtonH}, false, kTopLeft);
    // The toggle's own check mark stays clear; the red "on" dot is switched by the editor each
    // time the toggle changes.
    if (fw::Transform* check = t.transform().find("Background/Checkmark"))
        if (auto* img = check->object().getComponent<fw::Image>()) img->setColor({1, 1, 1, 0});
    if (fw::Transform* bg = t.transform().find("Background")) {
        fw::Image& dot = gui::makeImage(bg->object(), "InnerOn", {0, 0}, {22, 22}, kRecordRed);
        dot.raycastTarget = false;
        dot.object().setActive(false);
        innerOn = &dot.object();
    }
    ui.lockable.push_back(&t);
    return t;
}

// A joystick: a round scroll view whose content is the knob; the knob is dragged inside it.
// With `showHide` the joystick and its image also get a scale transition (first), starting hidden.
fw::Object& joystick(fw::Object& parent, const char* name, bool horizontal, bool vertical, fw::Object*& image,
                     bool showHide = false) {
    constexpr float kKnob = 64;
    fw::ScrollRect& s =
        gui::makeScrollView(parent, name, {0, 0}, {kJoystick, kJoystick}, {kKnob, kKnob}, kTopLeft);
    s.horizontal = horizontal;
    s.vertical = vertical;
    s.movementType = fw::ScrollMovement::Elastic;
    s.inertia = false;
    if (auto* bg = s.object().getComponent<fw::Image>()) bg->setColor({1, 1, 1, 0.18f});
    // The knob sits in the middle; the scroll area's normalized position is 0.5 there.
    if (fw::Transform* content = s.transform().find("Content")) {
        auto* rt = content->object().getComponent<fw::RectTransform>();
        rt->setAnchors(kCentre, kCentre);
        rt->setPivot(kCentre);
        rt->setAnchoredPosition({0, 0});
        gui::makeImage(content->object(), "Knob", {0, 0}, {kKnob, kKnob}, {1, 1, 1, 0.85f});
    }
    fw::Image& icon = gui::makeImage(parent, std::string(name) + "Image", {0, 0}, {kJoystick, kJoystick},
                                     {1, 1, 1, 0.08f}, kTopLeft);
    icon.raycastTarget = false;
    image = &icon.object();
    if (showHide) {
        for (fw::Object* o : {&s.object(), image}) {
            addPanelTransition(*o, 0.2f);
            o->transform().setLocalScale(vec3(0));
        }
    }
    addFadeTransition(s.object(), true);
    addFadeTransition(*image, true);
    return s.object();
}

// An eye joystick: a round area whose knob stays where it is let go (clamped inside, no
// spring back), so the knob shows where the eye looks. The knob carries the eye's letter.
fw::ScrollRect& eyeJoystick(fw::Object& parent, const char* name, const char* letter, fw::Image*& knob) {
    constexpr float kKnob = 44;
    fw::ScrollRect& s =
        gui::makeScrollView(parent, name, {0, 0}, {kEyeStick, kEyeStick}, {kKnob, kKnob}, {0, 1});
    s.movementType = fw::ScrollMovement::Clamped;
    s.inertia = false;
    // Frozen until face mode has opened.
    s.horizontal = false;
    s.vertical = false;
    if (auto* bg = s.object().getComponent<fw::Image>()) {
        bg->setColor({1, 1, 1, 0.22f});
        bg->cornerRadius = kEyeStick / 2;
    }
    if (fw::Transform* content = s.transform().find("Content")) {
        auto* rt = content->object().getComponent<fw::RectTransform>();
        rt->setAnchors(kCentre, kCentre);
        rt->setPivot(kCentre);
        rt->setAnchoredPosition({0, 0});
        knob = &gui::makeImage(content->object(), "Knob", {0, 0}, {kKnob, kKnob}, {1, 1, 1, 1});
        knob->cornerRadius = kKnob / 2;
        fw::Text& t = gui::makeText(knob->object(), "Letter", letter, {0, 0}, {kKnob, kKnob}, 20);
        t.color = {0.2f, 0.2f, 0.25f, 1};
        t.raycastTarget = false;
    }
    return s;
}

template <class C>
fw::Object* objectOf(C* c) {
    return c ? &c->object() : nullptr;
}

// A notice shows, stays a moment and fades out each time the editor plays its two transitions
// (the scale brings it in, the fade waits and takes it out). Once faded, both go back to their
// first state so the next play shows it again; played again while still showing, it starts over.
class NoticeRearm : public fw::Component {
  public:
    fw::Transition* show = nullptr;
    fw::Transition* fade = nullptr;
    void lateUpdate() override {
        if (!show || !fade) return;
        if (show->isPlaying() && !show->headingToB()) {
            show->snapTo(true);
            fade->snapTo(false);
            fade->play();
        } else if (fade->atB() && show->atB()) {
            show->snapTo(false);
            fade->snapTo(false);
        }
    }
};

// The info panel's pages: what a new user needs, one topic a page.
struct InfoPageText {
    const char* heading;
    const char* body;
};
const InfoPageText kInfoPages[] = {
    {"Welcome",
     "Pose a cartoon character, key the poses on a ten-second timeline, play them back and save them. "
     "The arrows below turn the pages."},
    {"Posing", "Drag a coloured controller to move the hips, a hand, a foot or the head. The body follows."},
    {"Turning and scaling",
     "Hold a controller and press the right button (or touch with a second finger). "
     "The globe turns it, the joysticks turn and scale it. OK ends it."},
    {"Keyframes",
     "Switch Rec on, put the slider on a frame and pose: each release keys that frame. "
     "Undo and Redo in the top bar (Ctrl+Z, Ctrl+Shift+Z or Ctrl+Y) take a change back and bring it again."},
    {"The timeline",
     "600 frames, ten seconds. -10, -1, +1 and +10 jump between keys; so do the arrow keys, ten frames with "
     "Shift. Home and End go to the first and the last frame."},
    {"Playback",
     "Play runs the animation from the slider; press it again to stop. Editing waits meanwhile. "
     "Space plays and stops, F1 opens this panel, Escape closes the panel on top, Ctrl+S saves."},
    {"Keys", "Keys shows each channel as a strip with a mark at every key, and removes keys."},
    {"The camera", "Right-drag turns the view, the wheel zooms. Cam in the More row: orbit or free move."},
    {"Free move", "The joysticks fly the camera. Cam Rec keys its moves for the video."},
    {"The face", "Face shows the eyes, brows and mouth controls, and the jaw globe."},
    {"Your voice", "Mic records up to ten seconds of voice. Delay moves it against the animation."},
    {"Saving", "Save lists your animations. Save New names one; tap a row to overwrite or load it."},
    {"Videos and looks", "Video makes an MP4 with your voice. FX switches the looks and effects."},
    {"Starting over", "Menu: Reset starts a fresh animation, Character Menu picks another character."},
};
static_assert(std::size(kInfoPages) == 14);

// Keeps a text on one line in its rectangle: a text too wide for it is shown cut, ending in
// "...". Whoever writes the text writes it whole; the cut follows the next time the text or
// the rectangle's width changes.
class OneLine : public fw::Component {
  public:
    void lateUpdate() override {
        auto* t = object().getComponent<fw::Text>();
        if (!t) return;
        float width = t->rectTransform().size().x;
        if (t->text == shown_ && width == width_) return;
        if (t->text != shown_) whole_ = t->text;
        width_ = width;
        t->text = whole_;
        if (t->preferredSize().x > width) {
            // The longest start (whole characters) that fits together with the dots.
            std::vector<size_t> starts;  // where each character begins
            for (size_t i = 0; i < whole_.size(); ++i)
                if ((static_cast<unsigned char>(whole_[i]) & 0xC0) != 0x80) starts.push_back(i);
            auto cut = [&](size_t chars) {
                return whole_.substr(0, chars < starts.size() ? starts[chars] : whole_.size()) + "...";
            };
            size_t lo = 0, hi = starts.empty() ? 0 : starts.size() - 1;
            while (lo < hi) {
                size_t mid = (lo + hi + 1) / 2;
                t->text = cut(mid);
                if (t->preferredSize().x <= width)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            t->text = cut(lo);
        }
        shown_ = t->text;
    }

  private:
    std::string whole_, shown_;
    float width_ = -1;
};

// Small dark-on-clear pictures for the preview buttons.
std::shared_ptr<fw::Texture2D> previewIcon(bool stop) {
    constexpr int n = 24;
    auto t = std::make_shared<fw::Texture2D>(n, n);
    t->fill({1, 1, 1, 0});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            bool on;
            if (stop) {
                on = x >= 6 && x < 18 && y >= 6 && y < 18;
            } else {
                float fx = static_cast<float>(x) - 7, fy = static_cast<float>(y) - 11.5f;
                on = fx >= 0 && fx <= 12 && std::abs(fy) <= 7.5f * (1.0f - fx / 12.0f);
            }
            if (on) t->setPixel(x, y, {0.15f, 0.15f, 0.18f, 1});
        }
    t->apply();
    return t;
}

// A view filling its panel, with a title and a scale transition; shown or hidden at start.
fw::Object& panelView(fw::Object& parent, const char* name, const char* title, bool shown) {
    fw::RectTransform& v = gui::makeRect(parent, name, {0, 0}, {0, 0}, kCentre);
    v.stretchToParent();
    fw::Transition& t = addPanelTransition(v.object());
    t.snapTo(shown);
    v.transform().setLocalScale(vec3(shown ? 1.0f : 0.0f));
    fw::Text& label = gui::makeText(v.object(), "Title", title, {0, -8}, {0, 36}, 22,
                                    fw::TextAnchor::MiddleCenter, {0.5f, 1});
    label.rectTransform().setAnchors({0, 1}, {1, 1});
    label.rectTransform().setSizeDelta({-20, 36});
    return v.object();
}

// A vertical list filling a view between its title and `bottom` units from its bottom edge; its
// content spans the list's width from the top, its height set by the editor from the rows.
fw::Object& listIn(fw::Object& view, const char* name, float bottom) {
    fw::ScrollRect& list = gui::makeScrollView(view, name, {0, 0}, {0, 0}, {0, 0}, kCentre);
    list.horizontal = false;
    fw::RectTransform& lrt = *list.object().getComponent<fw::RectTransform>();
    lrt.stretchToParent();
    lrt.setOffsetMin({20, bottom});
    lrt.setOffsetMax({-20, -52});
    fw::Object& content = list.transform().find("Content")->object();
    auto* crt = content.getComponent<fw::RectTransform>();
    crt->setAnchors({0, 1}, {1, 1});
    crt->setPivot({0.5f, 1});
    crt->setSizeDelta({0, 0});
    crt->setAnchoredPosition({0, 0});
    return content;
}

// The microphone and delay panels and the slider's waveform picture. Objects are named after
// the fields that hold them (rows as field_i), so scripts reach them by those names.
void buildVoicePanels(fw::Object& root, EditorUI& ui) {
    fw::Image& mic = gui::makePanel(root, "micPanel", {0, 0}, {kMicPanelW, kMicPanelH}, kTopLeft);
    mic.rectTransform().setPivot(kCentre);
    mic.transform().setLocalScale(vec3(0));
    addPanelTransition(mic.object());
    ui.micPanel = &mic.object();

    // Recordings: the list, "Record New" with its record dot, and Close.
    fw::Object& rec = panelView(*ui.micPanel, "recordingsView", "Recordings", true);
    ui.recordingsView = &rec;
    ui.recordNewBtn =
        &gui::makeButton(rec, "recordNewBtn", "Record New", {20, 16}, {200, kButtonH}, kBottomLeft);
    fw::Image& dot =
        gui::makeImage(ui.recordNewBtn->object(), "RecordDot", {16, 0}, {14, 14}, {1, 0, 0, 1}, kLeft);
    dot.raycastTarget = false;
    fw::Transition& blink = addFadeTransition(dot.object(), true, 0.4f);
    blink.to = vec3(0.15f);
    ui.closeMicButton =
        &gui::makeButton(rec, "CloseMicButton", "Close", {-20, 16}, {140, kButtonH}, kBottomRight);
    fw::Object& content = listIn(rec, "RecordingsList", 16 + kButtonH + kGap);
    content.setName("recordingsContent");
    ui.recordingsContent = &content;
    auto playPicture = previewIcon(false), stopPicture = previewIcon(true);
    constexpr float kPlayW = 40, kNameX = 58, kNameW = 110, kWaveX = kNameX + kNameW + kGap;
    for (int i = 0; i < 10; ++i) {
        const std::string n = "_" + std::to_string(i);
        fw::Image& row =
            gui::makeImage(content, "recordingsListItems" + n, {0, -kRecRowH * static_cast<float>(i)},
                           {0, kRecRowH - 4}, {1, 1, 1, 0.1f}, {0.5f, 1});
        spanWidth(row.rectTransform(), 0);
        fw::Button& play = gui::makeButton(row.object(), "recordingsListPlay" + n, "", {kRowInset, 0},
                                           {kPlayW, kPlayW}, kLeft);
        for (bool stop : {false, true}) {
            fw::Image& icon =
                gui::makeImage(play.object(), (stop ? "recordingsStopImage" : "recordingsPlayImage") + n,
                               {0, 0}, {24, 24}, {1, 1, 1, 1}, kCentre);
            icon.setTexture(stop ? stopPicture : playPicture);
            icon.raycastTarget = false;
            icon.object().setActive(!stop);
            (stop ? ui.recordingsStopImage : ui.recordingsPlayImage).push_back(&icon.object());
        }
        fw::Text& name = gui::makeText(row.object(), "recordingsListText" + n, "", {kNameX, 0}, {kNameW, 24},
                                       16, fw::TextAnchor::MiddleLeft, kLeft);
        name.wrap = false;
        name.object().addComponent<OneLine>();
        fw::Button& del = gui::makeButton(row.object(), "recordingsListDelete" + n, "Delete", {-kRowInset, 0},
                                          {kDeleteW, kDeleteH}, kRight);
        // The waveform between the name and the delete button, the row's height.
        fw::RectTransform& wave = gui::makeRect(row.object(), "waveFormImages" + n, {0, 0}, {0, 0}, kCentre);
        wave.setAnchors({0, 0}, {1, 1});
        wave.setOffsetMin({kWaveX, 2});
        wave.setOffsetMax({-(kRowInset + kDeleteW + kGap), -2});
        fw::RawImage& picture = wave.object().addComponent<fw::RawImage>();
        picture.raycastTarget = false;
        // While the row plays, a veil sweeps over its waveform for the take's ten seconds.
        fw::Image& veil = gui::makeImage(wave.object(), "recordingsWaveForm" + n, {0, 0}, {0, 0},
                                         {0.35f, 0.75f, 1.0f, 0.35f}, kLeft);
        veil.raycastTarget = false;
        veil.rectTransform().stretchToParent();
        veil.rectTransform().setPivot({0, 0.5f});
        fw::Transition& sweep = veil.object().addComponent<fw::Transition>();
        sweep.kind = fw::TransitionKind::Scale;
        sweep.from = vec3(0, 1, 1);
        sweep.to = vec3(1);
        sweep.durationSeconds = 10.0f;
        sweep.easing = fw::Easing::Linear;
        sweep.snapTo(false);
        veil.object().setActive(false);
        row.object().setActive(false);
        ui.recordingsListItems.push_back(&row.object());
        ui.recordingsListText.push_back(&name);
        ui.waveFormImages.push_back(&picture);
        ui.recordingsListPlay.push_back(&play);
        ui.recordingsListDelete.push_back(&del);
        ui.recordingsWaveForm.push_back(&veil.object());
    }

    // The device list: a row per microphone.
    fw::Object& devices = panelView(*ui.micPanel, "micList", "Choose a microphone", false);
    ui.micList = &devices;
    fw::Object& dcontent = listIn(devices, "MicDeviceList", 16);
    dcontent.setName("micListContent");
    ui.micListContent = &dcontent;
    for (int i = 0; i < 10; ++i) {
        const std::string n = "_" + std::to_string(i);
        fw::Image& row =
            gui::makeImage(dcontent, "micListItems" + n, {0, -kDeviceRowH * static_cast<float>(i)},
                           {0, kDeviceRowH - 4}, {1, 1, 1, 0.1f}, {0.5f, 1});
        spanWidth(row.rectTransform(), 0);
        fw::Text& label = gui::makeText(row.object(), "micListText" + n, "", {0, 0}, {0, 0}, 16,
                                        fw::TextAnchor::MiddleLeft);
        label.rectTransform().stretchToParent();
        label.rectTransform().setOffsetMin({kRowInset, 0});
        label.rectTransform().setOffsetMax({-kRowInset, 0});
        label.wrap = false;
        label.object().addComponent<OneLine>();
        row.object().setActive(false);
        ui.micListItems.push_back(&row.object());
        ui.micListText.push_back(&label);
    }

    // Naming the take.
    fw::Object& naming = panelView(*ui.micPanel, "namePanel", "Name your recording", false);
    ui.namePanel = &naming;
    ui.nameInput = &gui::makeInputField(naming, "nameInput", "Name", {0, 10}, {300, kButtonH});
    ui.addRecordingButton =
        &gui::makeButton(naming, "addRecording", "Save", {0, 16}, {160, kButtonH}, {0.5f, 0});

    // The delay panel: earlier, the delay, later; Done closes it.
    fw::Object& delay = panel(root, "delayPanel", "Audio delay", {kDelayPanelW, kDelayPanelH}, kTopRight);
    ui.delayPanel = &delay;
    ui.delayEarlier =
        &gui::makeButton(delay, "adjustAudioDelay_0", "-0.05s", {20, -56}, {80, kButtonH}, kTopLeft);
    ui.audioDelayText = &gui::makeText(delay, "audioDelayText", "0.00s", {0, -56}, {90, kButtonH}, 20,
                                       fw::TextAnchor::MiddleCenter, {0.5f, 1});
    ui.delayLater =
        &gui::makeButton(delay, "adjustAudioDelay_1", "+0.05s", {-20, -56}, {80, kButtonH}, kTopRight);
    ui.delayClose = &gui::makeButton(delay, "delayFunction", "Done", {0, 14}, {120, kButtonH}, {0.5f, 0});
}

}  // namespace

// Places every control and panel of the editor for the window's size, again whenever it changes.
// The rules that keep them apart at any size or orientation:
//  - the top bar (menu, scene title, More, Keys) and under it, on the right, the More row;
//  - the bottom bar: one row in wide windows (the slider between the frame steps and the record
//    toggles, the time panel over the slider), two rows in narrow ones (the slider on its own row
//    with the time panel at its end);
//  - above the bottom bar the joystick band: the free-move joysticks, and in rotation/scale mode
//    its joysticks and OK (the two sets are never shown together);
//  - panels open between the More row and the bottom bar. The menu panel sits at the top left
//    and may be open together with any other panel, so the others keep out of its corner:
//    beside it when the window is wide enough, else below it. No panel reaches the row of
//    buttons that opens and closes it.
class EditorLayout : public fw::Component {
  public:
    EditorUI ui;
    fw::Object* rotationStick = nullptr;
    fw::Object* rotationStickImage = nullptr;
    fw::Object* scaleStickImage = nullptr;
    fw::Object* scaleLabel = nullptr;
    fw::Object* listView = nullptr;

    void update() override { apply(); }

    void apply() {
        fw::Platform& p = engine().platform();
        vec2 size(static_cast<float>(p.screenWidth()), static_cast<float>(p.screenHeight()));
        if (applied_ && size == size_) return;
        applied_ = true;
        size_ = size;
        layout(size.x, size.y);
    }

  private:
    void layout(float W, float H) {
        const float m = kMargin, g = kGap;

        // --- top bar ---
        place(objectOf(ui.menuButton), m, m, 90, kButtonH);
        place(objectOf(ui.keyframesButton), W - m - 90, m, 90, kButtonH);
        place(objectOf(ui.moreButton), W - m - 190, m, 90, kButtonH);
        // Undo and Redo left of More; the title takes what is left between them and the menu.
        const float redoX = W - m - 190 - g - kHistoryButtonW, undoX = redoX - g - kHistoryButtonW;
        place(objectOf(ui.redoButton), redoX, m, kHistoryButtonW, kButtonH);
        place(objectOf(ui.undoButton), undoX, m, kHistoryButtonW, kButtonH);
        const float titleX = m + 90 + g;
        place(objectOf(ui.sceneText), titleX, m, std::max(0.0f, undoX - g - titleX), kButtonH);

        // --- the More row, right-aligned under the top bar ---
        fw::Button* row[kRowButtons] = {ui.micButton,  ui.saveLoadButton, ui.effectsButton, ui.cameraButton,
                                        ui.faceButton, ui.infoButton,     ui.delayButton};
        const float rowWidth = kRowPitch * (kRowButtons - 1) + kRowButtonW;
        const float rowX = W - m - rowWidth, rowY = m + kButtonH + g;
        for (int i = 0; i < kRowButtons; ++i)
            place(objectOf(row[i]), rowX + kRowPitch * static_cast<float>(i), rowY, kRowButtonW, kRowButtonH);
        const float belowRow = rowY + kRowButtonH + g;
        // The record hint, centred under the More row, where no panel is open while a
        // controller can be dragged.
        place(ui.recordHint, (W - kHintW) / 2, belowRow, kHintW, kHeaderH);

        // --- bottom bar ---
        const bool oneRow = W >= kOneRowBarWidth;
        const float barY = H - m - kButtonH;
        place(objectOf(ui.playButton), m, barY, 80, kButtonH);
        place(objectOf(ui.minusTen), m + 86, barY, 56, kButtonH);
        place(objectOf(ui.minusOne), m + 148, barY, 48, kButtonH);
        place(objectOf(ui.videoButton), W - m - 80, barY, 80, kButtonH);
        place(objectOf(ui.recordCamButton), W - m - 226, barY, 140, kButtonH);
        place(objectOf(ui.recordButton), W - m - 332, barY, 100, kButtonH);
        float bandBottom;  // top of the bottom bar and of everything it shows
        if (oneRow) {
            place(objectOf(ui.plusTen), W - m - 394, barY, 56, kButtonH);
            place(objectOf(ui.plusOne), W - m - 448, barY, 48, kButtonH);
            const float sx = m + 196 + g, ex = W - m - 448 - g;
            place(objectOf(ui.timeSlider), sx, barY, ex - sx, kButtonH);
            const float timeY = barY - g - kTimePanelH;
            place(ui.timeInfoPanel, (sx + ex - kTimePanelW) / 2, timeY, kTimePanelW, kTimePanelH);
            bandBottom = timeY - g;
        } else {
            place(objectOf(ui.plusOne), m + 202, barY, 48, kButtonH);
            place(objectOf(ui.plusTen), m + 256, barY, 56, kButtonH);
            const float sliderY = barY - g - kButtonH;
            const float timeX = W - m - kTimePanelW;
            place(objectOf(ui.timeSlider), m, sliderY, timeX - g - m, kButtonH);
            place(ui.timeInfoPanel, timeX, sliderY + (kButtonH - kTimePanelH) / 2, kTimePanelW, kTimePanelH);
            bandBottom = sliderY - g;
        }

        // --- joystick band ---
        const float stickY = bandBottom - kJoystick;
        for (auto [stick, image, x] :
             {std::tuple{ui.leftJoystick, ui.leftJoystickImage, m},
              std::tuple{ui.upDownJoystick, ui.upDownJoystickImage, m + kJoystick + g},
              std::tuple{ui.rightJoystick, ui.rightJoystickImage, W - m - kJoystick},
              std::tuple{rotationStick, rotationStickImage, m},
              std::tuple{ui.scaleJoystickArea, scaleStickImage, W - m - kJoystick}}) {
            place(stick, x, stickY, kJoystick, kJoystick);
            place(image, x, stickY, kJoystick, kJoystick);
        }
        place(objectOf(ui.okButton), m, stickY - g - kButtonH, 120, kButtonH);
        place(scaleLabel, W - m - kJoystick - g - 70, stickY + (kJoystick - 30) / 2, 70, 30);
        placeFacePanel(W, bandBottom);

        // --- panels ---
        const float top = belowRow, bottom = bandBottom - g;
        const bool rowClearsMenu = rowX >= m + kMenuPanelW + g;
        const float menuY = rowClearsMenu ? rowY : top;
        place(ui.menuPanel, m, menuY, kMenuPanelW, kMenuPanelH);
        // The area a panel may use next to the open menu: its right side, or below it.
        struct Area {
            float x, y, w, h;
        };
        auto areaFor = [&](float minWidth) {
            const float besideX = m + kMenuPanelW + g;
            if (W - m - besideX >= minWidth) return Area{besideX, top, W - m - besideX, bottom - top};
            const float belowY = menuY + kMenuPanelH + g;
            return Area{m, belowY, W - 2 * m, bottom - belowY};
        };
        auto centreIn = [&](fw::Object* o, const Area& a, float w, float h) {
            w = std::min(w, a.w);
            h = std::min(h, a.h);
            place(o, a.x + (a.w - w) / 2, a.y + (a.h - h) / 2, w, h);
        };

        Area cam = areaFor(kCameraPanelW);
        place(ui.cameraPanel, W - m - kCameraPanelW, cam.y, kCameraPanelW, kCameraPanelH);

        centreIn(ui.infoPanel, areaFor(kInfoPanelW * 0.85f), kInfoPanelW, kInfoPanelH);
        centreIn(ui.effectsPanel, areaFor(kEffectsPanelW), kEffectsPanelW, kEffectsPanelH);

        Area keys = areaFor(kKeyframePanelMinW);
        placeKeyframePanel(ui.keys, keys.x, keys.y, keys.w, keys.h);

        // The save/load stack: a header row (the list title, and the notices after a save or a
        // load beside it) over the panel; the naming view takes the panel's place.
        Area sl = areaFor(kSaveLoadW * 0.9f);
        const float w = std::min(kSaveLoadW, sl.w);
        const float h = std::min(kSaveLoadH, sl.h - kHeaderH - g);
        const float x = sl.x + (sl.w - w) / 2, y = sl.y + (sl.h - (kHeaderH + g + h)) / 2;
        place(ui.panelSceneName, x, y, w - kNoticeW - g, kHeaderH);
        place(ui.savedAnimationSuccess, x + w - kNoticeW, y, kNoticeW, kHeaderH);
        place(ui.loadAnimationSuccess, x + w - kNoticeW, y, kNoticeW, kHeaderH);
        place(ui.animationDeletedNotice, x + w - kNoticeW, y, kNoticeW, kHeaderH);
        place(ui.saveLoadPanel, x, y + kHeaderH + g, w, h);
        const float nw = std::min(kNamePanelW, w);
        place(ui.saveLoadNamePanel, x + (w - nw) / 2, y + kHeaderH + g, nw, std::min(kNamePanelH, h));

        // The microphone panel the same way: its notices in a header row over it.
        {
            const float mw = std::min(kMicPanelW, sl.w);
            const float mh = std::min(kMicPanelH, sl.h - kHeaderH - g);
            const float mx = sl.x + (sl.w - mw) / 2, my = sl.y + (sl.h - (kHeaderH + g + mh)) / 2;
            place(ui.recordingSavedSuccess, mx + mw - kNoticeW, my, kNoticeW, kHeaderH);
            place(ui.recordingSavedFail, mx + mw - kNoticeW, my, kNoticeW, kHeaderH);
            place(ui.micPanel, mx, my + kHeaderH + g, mw, mh);
        }
        place(ui.delayPanel, W - m - kDelayPanelW, cam.y, kDelayPanelW, kDelayPanelH);
        // The chosen take's waveform lies over the time slider's track.
        if (ui.timeSlider && ui.sliderWaveFormImage) {
            auto* srt = ui.timeSlider->object().getComponent<fw::RectTransform>();
            auto* wrt = ui.sliderWaveFormImage->object().getComponent<fw::RectTransform>();
            wrt->setAnchors(srt->anchorMin(), srt->anchorMax());
            wrt->setPivot(srt->pivot());
            wrt->setSizeDelta(srt->sizeDelta());
            wrt->setAnchoredPosition(srt->anchoredPosition());
            // The key ticks sit just above the slider, clear of the waveform, over the handle's
            // travel so that a tick is where the handle stands at its frame.
            if (ui.timelineTicks) {
                const vec2 size = srt->sizeDelta(), pivot = srt->pivot(), at = srt->anchoredPosition();
                const float left = at.x - pivot.x * size.x, top = -at.y - (1 - pivot.y) * size.y;
                place(&ui.timelineTicks->object(), left + kButtonH / 2, top - kTickH, size.x - kButtonH,
                      kTickH);
            }
        }
        // Video: its panel sits at the lower right, above the video button; the resolution
        // choice, the naming view and My Videos (with its notices above it) take its place.
        Area va = areaFor(kVideoPanelW);
        place(ui.videoPanel, W - m - kVideoPanelW, va.y + va.h - kVideoPanelH, kVideoPanelW, kVideoPanelH);
        centreIn(ui.resolutionPanel, areaFor(kResolutionW), kResolutionW, kResolutionH);
        Area mv = areaFor(kMyVideosW * 0.9f);
        const float mw = std::min(kMyVideosW, mv.w);
        const float mh = std::min(kMyVideosH, mv.h - kHeaderH - g);
        const float mx = mv.x + (mv.w - mw) / 2, my = mv.y + (mv.h - (kHeaderH + g + mh)) / 2;
        place(ui.videoSavedSuccess, mx + mw - kNoticeW, my, kNoticeW, kHeaderH);
        place(ui.videoSavedFail, mx + mw - kNoticeW, my, kNoticeW, kHeaderH);
        place(ui.panelMyVideos, mx, my + kHeaderH + g, mw, mh);
        centreIn(ui.videoNamingPanel, areaFor(kNamePanelW * 0.8f), kNamePanelW, kNamePanelH);
        place(ui.renderingPanel, (W - std::min(kRenderingW, W - 2 * m)) / 2, (H - kRenderingH) / 2,
              std::min(kRenderingW, W - 2 * m), kRenderingH);
    }

    // The face panel sits in the joystick band (face mode opens only with the orbit camera, so
    // the free-move joysticks are hidden then, and the rotation/scale mode takes no face
    // controller): at its right end, raised by a gap, or, once its second transition has played
    // (the shell plays it when the menu or info panel opens, once), at its left end. That end is
    // clear of both panels, which open over face mode: below the menu, beside the info panel.
    void placeFacePanel(float W, float bandBottom) {
        fw::Object* p = ui.facePanel;
        auto* rt = p ? p->getComponent<fw::RectTransform>() : nullptr;
        auto moves = p ? p->getComponents<fw::Transition>() : std::vector<fw::Transition*>{};
        if (!rt || moves.size() < 2) return;
        const float w = 2 * kEyeStick + kGap, h = kJoystick;
        place(p, W - kMargin - w, bandBottom - h - kGap, w, h);
        const vec2 start = rt->anchoredPosition();
        place(p, kMargin, bandBottom - h, w, h);
        const vec2 end = rt->anchoredPosition();
        fw::Transition* move = moves[1];
        move->from = vec3(start, 0);
        move->to = vec3(end, 0);
        move->snapTo(move->headingToB());
    }

    bool applied_ = false;
    vec2 size_{0};
};

void place(fw::Object* o, float x, float y, float w, float h) {
    if (!o) return;
    auto* rt = o->getComponent<fw::RectTransform>();
    if (!rt) return;
    vec2 pivot = rt->pivot();
    rt->setAnchors(kTopLeft, kTopLeft);
    rt->setSizeDelta({w, h});
    rt->setAnchoredPosition({x + pivot.x * w, -(y + (1 - pivot.y) * h)});
}

fw::Transition& addPanelTransition(fw::Object& object, float seconds) {
    fw::Transition& t = object.addComponent<fw::Transition>();
    t.kind = fw::TransitionKind::Scale;
    t.from = vec3(0);
    t.to = vec3(1);
    t.durationSeconds = seconds;
    t.easing = fw::Easing::EaseOut;
    return t;
}

fw::Transition& addFadeTransition(fw::Object& object, bool startVisible, float seconds) {
    fw::Transition& t = object.addComponent<fw::Transition>();
    t.kind = fw::TransitionKind::Fade;
    t.from = vec3(startVisible ? 1.0f : 0.0f);
    t.to = vec3(startVisible ? 0.0f : 1.0f);
    t.durationSeconds = seconds;
    t.snapTo(false);
    return t;
}

namespace {

// The video panels. `notice` makes a notice like the library's.
void buildVideoUI(fw::Scene& scene, fw::Object& root, EditorUI& ui,
                  const std::function<fw::Object*(const char*, const char*, vec4)>& notice) {
    ui.videoPanel = &panel(root, "VideoPanel", "Video", {kVideoPanelW, kVideoPanelH}, kBottomRight);
    ui.createVideoButton =
        &gui::makeButton(*ui.videoPanel, "CreateVideo", "Create Video", {0, -56}, {240, kButtonH}, {0.5f, 1});
    ui.myVideosButton =
        &gui::makeButton(*ui.videoPanel, "MyVideos", "My Videos", {0, -108}, {240, kButtonH}, {0.5f, 1});

    ui.resolutionPanel = &panel(root, "ResolutionPanel", "Video size", {kResolutionW, kResolutionH});
    struct Choice {
        const char* name;
        fw::Button** button;
        fw::Text** text;
    } choices[] = {{"QuarterResolution", &ui.quarterButton, &ui.quarterText},
                   {"HalfResolution", &ui.halfButton, &ui.halfText},
                   {"ThreeQuartersResolution", &ui.threeQuartersButton, &ui.threeQuartersText},
                   {"FullResolution", &ui.fullButton, &ui.fullText}};
    float y = -52;
    for (Choice& c : choices) {
        *c.button = &gui::makeButton(*ui.resolutionPanel, c.name, "", {0, y}, {260, kButtonH}, {0.5f, 1});
        *c.text = (*c.button)->transform().find("Text")->object().getComponent<fw::Text>();
        y -= kButtonH + kGap;
    }
    ui.resolutionClose =
        &gui::makeButton(*ui.resolutionPanel, "ResolutionClose", "Back", {0, 16}, {160, kButtonH}, {0.5f, 0});

    ui.videoNamingPanel = &panel(root, "VideoNamingPanel", "Name your video", {kNamePanelW, kNamePanelH});
    ui.videoNameInput =
        &gui::makeInputField(*ui.videoNamingPanel, "VideoNameInput", "Name", {0, 10}, {380, kButtonH});
    ui.videoNameConfirm = &gui::makeButton(*ui.videoNamingPanel, "VideoNameConfirm", "Save", {0, 16},
                                           {160, kButtonH}, {0.5f, 0});

    ui.panelMyVideos = &panel(root, "PanelMyVideos", "My Videos", {kMyVideosW, kMyVideosH});
    ui.myVideosClose =
        &gui::makeButton(*ui.panelMyVideos, "MyVideosClose", "Close", {0, 16}, {160, kButtonH}, {0.5f, 0});
    fw::Object& content = listIn(*ui.panelMyVideos, "VideoList", 16 + kButtonH + kGap);
    ui.videoContent = &content;
    for (int i = 0; i < 10; ++i) {
        fw::Image& row = gui::makeImage(content, "VideoRow_" + std::to_string(i + 1),
                                        {0, -kVideoRowH * static_cast<float>(i)}, {0, kVideoRowH - 4},
                                        {1, 1, 1, 0.1f}, {0.5f, 1});
        spanWidth(row.rectTransform(), 0);
        fw::RectTransform& pic =
            gui::makeRect(row.object(), "Thumbnail", {kRowInset, 0}, {kThumbnail, kThumbnail}, kLeft);
        pic.setPivot({0, 0.5f});
        fw::RawImage& thumb = pic.object().addComponent<fw::RawImage>();
        thumb.raycastTarget = false;
        pic.object().setActive(false);
        ui.videoThumbnails.push_back(&thumb);
        fw::Button& del =
            gui::makeButton(row.object(), "Delete", "Delete", {-kRowInset, 0}, {kDeleteW, kDeleteH}, kRight);
        ui.videoRowDeletes.push_back(&del);
        fw::Text& name =
            gui::makeText(row.object(), "Name", "", {0, 0}, {0, 0}, 16, fw::TextAnchor::MiddleLeft, kLeft);
        fw::RectTransform& nrt = name.rectTransform();
        nrt.setAnchors({0, 0.5f}, {1, 0.5f});
        nrt.setPivot({0, 0.5f});
        const float textX = kRowInset + kThumbnail + kGap;
        nrt.setSizeDelta({-(textX + kRowInset + kGap + kDeleteW), kRowNameH});
        nrt.setAnchoredPosition({textX, 0});
        name.wrap = false;
        name.object().addComponent<OneLine>();
        ui.videoRowNames.push_back(&name);
        row.object().setActive(false);
        ui.videoRows.push_back(&row.object());
    }
    ui.videoSavedSuccess = notice("VideoSavedSuccess", "Video saved", vec4{0.18f, 0.55f, 0.28f, 0.95f});
    ui.videoSavedFail = notice("VideoDeleted", "Video deleted", vec4{0.62f, 0.3f, 0.2f, 0.95f});

    // While rendering: black over the editor, the progress on top of it.
    fw::Image& black = gui::makeImage(root, "BlackForRendering", {0, 0}, {0, 0}, {0, 0, 0, 1});
    black.rectTransform().stretchToParent();
    black.object().setActive(false);
    ui.blackForRendering = &black.object();
    fw::Image& rendering =
        gui::makePanel(root, "RenderingPanel", {0, 0}, {kRenderingW, kRenderingH}, kTopLeft);
    gui::makeText(rendering.object(), "Title", "Creating video...", {0, -10}, {300, 30}, 20,
                  fw::TextAnchor::MiddleCenter, {0.5f, 1});
    ui.renderingSlider = &gui::makeSlider(rendering.object(), "RenderingSlider", {-30, 24}, {300, 30}, 0, 600,
                                          true, {0.5f, 0});
    ui.renderingSlider->setInteractable(false);
    ui.renderingProgress = &gui::makeText(rendering.object(), "RenderingProgress", "", {150, 24}, {70, 30},
                                          20, fw::TextAnchor::MiddleRight, {0.5f, 0});
    rendering.object().setActive(false);
    ui.renderingPanel = &rendering.object();

    // The logo layer: a camera canvas that the chosen controller camera draws into the logo
    // target; off the screen otherwise.
    ui.renderingCanvas = &gui::makeCanvas(scene, "RenderingCanvas", fw::CanvasRenderMode::Camera);
    ui.renderingCanvas->planeDistance = 1.0f;
    fw::Image& logo =
        gui::makePanel(ui.renderingCanvas->object(), "VantrelLogo", {-32, 32}, {300, 84}, kBottomRight);
    logo.rectTransform().setPivot({1, 0});
    logo.color = {1, 1, 1, 0.8f};
    fw::Text& word = gui::makeText(logo.object(), "Word", "Vantrel", {0, 0}, {0, 0}, 48);
    word.rectTransform().stretchToParent();
    word.color = {0.93f, 0.27f, 0.27f, 1};
    word.bold = true;
    ui.vantrelImage = &logo;
    ui.renderingCanvas->object().setActive(false);
}

// The labels the mouse shows after resting on a control: for the controls with no text of their
// own (the joysticks), with a shortened one, or whose text says too little to a new user.
void buildTooltips(fw::Scene& scene, EditorUI& ui, fw::Object& rotationStick) {
    const std::pair<fw::Object*, const char*> labels[] = {
        {ui.leftJoystick, "Move camera"},
        {ui.rightJoystick, "Turn camera"},
        {ui.upDownJoystick, "Up and down"},
        {ui.scaleJoystickArea, "Scale bone"},
        {&rotationStick, "Turn bone"},
        {ui.rEyeScrollRect, "Right eye"},
        {ui.lEyeScrollRect, "Left eye"},
        {&ui.recordButton->object(), "Record keys"},
        {&ui.recordCamButton->object(), "Record camera keys"},
        {&ui.playButton->object(), "Play and stop"},
        {&ui.minusTen->object(), "Back 10 frames"},
        {&ui.minusOne->object(), "Back 1 frame"},
        {&ui.plusOne->object(), "On 1 frame"},
        {&ui.plusTen->object(), "On 10 frames"},
        {&ui.timeSlider->object(), "Frame"},
        {&ui.videoButton->object(), "Make a video"},
        {&ui.menuButton->object(), "Menu"},
        {&ui.keyframesButton->object(), "Keyframes"},
        {&ui.moreButton->object(), "More tools"},
        {&ui.undoButton->object(), "Undo"},
        {&ui.redoButton->object(), "Redo"},
        {&ui.micButton->object(), "Voice recordings"},
        {&ui.saveLoadButton->object(), "Save and load"},
        {&ui.effectsButton->object(), "Effects"},
        {&ui.cameraButton->object(), "Camera mode"},
        {&ui.faceButton->object(), "Face and eyes"},
        {&ui.infoButton->object(), "How it works"},
        {&ui.delayButton->object(), "Voice delay"},
        {&ui.okButton->object(), "Done turning and scaling"},
        {&ui.rEyeToggle->object(), "Right eye follows the camera"},
        {&ui.lEyeToggle->object(), "Left eye follows the camera"},
    };
    for (const auto& [control, text] : labels) control->addComponent<Tooltip>().text = text;

    // Its own canvas over every other, so a label is never hidden under a panel or the
    // rotation/scale canvas; nothing on it catches the pointer.
    fw::Canvas& canvas = gui::makeCanvas(scene, "CanvasTooltips");
    canvas.sortingOrder = 10;
    fw::Image& panel = gui::makePanel(canvas.object(), "Tooltip", {0, 0}, {120, 30}, kBottomLeft);
    panel.rectTransform().setPivot(kBottomLeft);
    panel.color = {0.1f, 0.1f, 0.12f, 0.92f};
    panel.raycastTarget = false;
    fw::Text& text = gui::makeText(panel.object(), "Text", "", {0, 0}, {0, 0}, 16);
    text.rectTransform().stretchToParent();
    text.raycastTarget = false;
    text.wrap = false;
    panel.object().setActive(false);
    Tooltips& tips = canvas.object().addComponent<Tooltips>();
    tips.label = &panel.object();
    tips.text = &text;
    ui.tooltips = &tips;
}

}  // namespace

EditorUI buildEditorUI(fw::Scene& scene) {
    EditorUI ui;
    ui.canvas = &gui::makeCanvas(scene, "Canvas");
    fw::Object& root = ui.canvas->object();
    // Every position below is set by the layout; the builders only make the parts.
    const vec2 at{0, 0};

    // --- top bar ---
    ui.menuButton = &button(root, "Menu", "Menu", at, {90, kButtonH}, kTopLeft, ui);
    ui.sceneText = &gui::makeText(root, "SceneTitle", "Current: Untitled", at, {420, kButtonH}, 20,
                                  fw::TextAnchor::MiddleLeft, kTopLeft);
    ui.keyframesButton = &button(root, "Keyframes", "Keys", at, {90, kButtonH}, kTopRight, ui);
    ui.moreButton = &button(root, "More", "More", at, {90, kButtonH}, kTopRight, ui);
    // Undo and Redo are not in the lock sets: they follow the frame-step buttons' lock.
    ui.undoButton = &gui::makeButton(root, "Undo", "Undo", at, {kHistoryButtonW, kButtonH}, kTopRight);
    ui.redoButton = &gui::makeButton(root, "Redo", "Redo", at, {kHistoryButtonW, kButtonH}, kTopRight);
    // Nothing to undo in a new editor.
    ui.undoButton->setInteractable(false);
    ui.redoButton->setInteractable(false);

    // The More row, hidden (scale zero, faded out) at start.
    struct RowEntry {
        const char* name;
        const char* label;
        fw::Button** field;
        fw::Object** image;
    };
    RowEntry row[] = {{"Microphone", "Mic", &ui.micButton, &ui.micImage},
                      {"SaveLoad", "Save", &ui.saveLoadButton, nullptr},
                      {"Effects", "FX", &ui.effectsButton, nullptr},
                      {"Camera", "Cam", &ui.cameraButton, &ui.cameraImage},
                      {"Face", "Face", &ui.faceButton, &ui.faceImage},
                      {"Info", "Info", &ui.infoButton, &ui.infoImage},
                      {"Delay", "Delay", &ui.delayButton, &ui.delayImage}};
    for (RowEntry& e : row) {
        fw::Button& b = button(root, e.name, e.label, at, {kRowButtonW, kRowButtonH}, kTopRight, ui);
        b.transform().setLocalScale(vec3(0));
        addPanelTransition(b.object(), 0.2f);
        addFadeTransition(b.object(), false);
        if (e.image) {
            fw::Image& icon = gui::makeImage(b.object(), std::string(e.name) + "Icon", {6, 0}, {6, 24},
                                             gui::style().accent, kLeft);
            icon.raycastTarget = false;
            addFadeTransition(icon.object(), false);
            *e.image = &icon.object();
        }
        *e.field = &b;
    }

    // --- bottom bar: play, frame steps, the time slider, record toggles, video ---
    ui.playButton = &button(root, "Play", "Play", at, {80, kButtonH}, kBottomLeft, ui);
    ui.playPauseImage = &gui::makeImage(ui.playButton->object(), "PlayPauseImage", {-8, 0}, {10, 10},
                                        {0.2f, 0.75f, 0.3f, 1}, kRight);
    ui.playPauseImage->raycastTarget = false;
    ui.minusTen = &button(root, "MinusTen", "-10", at, {56, kButtonH}, kBottomLeft, ui);
    ui.minusOne = &button(root, "MinusOne", "-1", at, {48, kButtonH}, kBottomLeft, ui);
    ui.plusOne = &button(root, "PlusOne", "+1", at, {48, kButtonH}, kBottomRight, ui);
    ui.plusTen = &button(root, "PlusTen", "+10", at, {56, kButtonH}, kBottomRight, ui);
    ui.recordButton = &recordToggle(root, "Record", "Rec", 100, ui.imageRecordInnerOn, ui);
    ui.recordCamButton = &recordToggle(root, "CameraRecord", "Cam Rec", 140, ui.imageRecordCamInnerOn, ui);
    ui.videoButton = &button(root, "Video", "Video", at, {80, kButtonH}, kBottomRight, ui);

    fw::Slider& slider = gui::makeSlider(root, "TimeSlider", at, {400, kButtonH}, 1, 600, true, kTopLeft);
    slider.setValueWithoutNotify(1);
    ui.timeSlider = &slider;
    ui.lockable.push_back(&slider);
    // The chosen take's waveform, over the slider's track; the handle stays pressable through it.
    fw::RectTransform& sliderWave = gui::makeRect(root, "sliderWaveFormImage", at, {400, kButtonH}, kTopLeft);
    ui.sliderWaveFormImage = &sliderWave.object().addComponent<fw::RawImage>();
    ui.sliderWaveFormImage->raycastTarget = false;
    ui.sliderWaveFormImage->setColor({1, 1, 1, 0.55f});
    sliderWave.object().setActive(false);
    fw::RectTransform& ticks = gui::makeRect(root, "TimelineTicks", at, {400, kTickH}, kTopLeft);
    ui.timelineTicks = &ticks.object().addComponent<fw::RawImage>();
    ui.timelineTicks->setColor({1, 1, 1, 0});
    ui.timelineTicks->raycastTarget = false;

    // The time panel: frame number and seconds; hidden until the time changes.
    fw::Image& timePanel = gui::makePanel(root, "TimeInfoPanel", at, {kTimePanelW, kTimePanelH}, kTopLeft);
    timePanel.rectTransform().setPivot(kCentre);
    ui.timeInfoPanel = &timePanel.object();
    ui.timeText = &gui::makeText(timePanel.object(), "TimeText", "1", {-55, 0}, {100, 36}, 20);
    ui.timeText2 = &gui::makeText(timePanel.object(), "TimeText_2", "0.02s", {55, 0}, {100, 36}, 20);
    addPanelTransition(timePanel.object(), 0.15f);
    timePanel.transform().setLocalScale(vec3(0));

    // --- panels ---
    ui.menuPanel = &panel(root, "MenuPanel", "Menu", {kMenuPanelW, kMenuPanelH}, kTopLeft);
    ui.shadowsButton =
        &gui::makeButton(*ui.menuPanel, "Shadows", "Shadows: ON", {0, -60}, {220, kButtonH}, {0.5f, 1});
    ui.shadowsLabel = ui.shadowsButton->object().transform().find("Text")->object().getComponent<fw::Text>();
    // The two ways out of the animation on screen sit in the menu, under the shadows switch.
    ui.resetButton = &button(*ui.menuPanel, "Reset", "Reset", {0, -112}, {220, kButtonH}, {0.5f, 1}, ui);
    {
        // Reset squeezes while it is held: leaving the animation is felt before it is asked.
        fw::Transition& press = ui.resetButton->object().addComponent<fw::Transition>();
        press.kind = fw::TransitionKind::Scale;
        press.from = vec3(1);
        press.to = vec3(0.9f);
        press.durationSeconds = 0.08f;
        press.easing = fw::Easing::EaseOut;
    }
    ui.characterMenuButton = &gui::makeButton(*ui.menuPanel, "CharacterMenu", "Character Menu", {0, -164},
                                              {220, kButtonH}, {0.5f, 1});

    ui.infoPanel = &panel(root, "InfoPanel", "How it works", {kInfoPanelW, kInfoPanelH});
    // The pages fill the panel between its title and the row of page buttons. Each has two
    // horizontal squeezes: the first brings it in (and takes it back out on "Left"), the second
    // takes it out (and back in). Page 1 starts in.
    for (int i = 0; i < static_cast<int>(std::size(kInfoPages)); ++i) {
        fw::RectTransform& page =
            gui::makeRect(*ui.infoPanel, "InfoPage_" + std::to_string(i + 1), {0, 0}, {0, 0}, kCentre);
        page.stretchToParent();
        page.setOffsetMin({20, 16 + kButtonH + kGap});
        page.setOffsetMax({-20, -52});
        fw::Text& heading = gui::makeText(page.object(), "Heading", kInfoPages[i].heading, {0, 0}, {0, 30},
                                          20, fw::TextAnchor::MiddleLeft, {0.5f, 1});
        heading.bold = true;
        spanWidth(heading.rectTransform(), 0);
        fw::Text& body = gui::makeText(page.object(), "Body", kInfoPages[i].body, {0, 0}, {0, 0}, 16,
                                       fw::TextAnchor::UpperLeft);
        body.rectTransform().stretchToParent();
        body.rectTransform().setOffsetMax({0, -36});
        if (i == 0) {
            // The tutorial movie, played over the whole window.
            body.rectTransform().setOffsetMin({0, kButtonH + kGap});
            ui.tutorialButton = &gui::makeButton(page.object(), "TutorialButton", "Watch the tutorial",
                                                 {0, 0}, {220, kButtonH}, kBottomLeft);
        }
        if (i == 2) {
            // The touch gestures as pictures, for each kind of phone; each button shows and hides
            // its picture over the page's text.
            body.rectTransform().setOffsetMin({0, kButtonH + kGap});
            const char* names[2] = {"iOSPic", "AndroidPic"};
            const char* labels[2] = {"iPhone touches", "Android touches"};
            fw::Button** buttons[2] = {&ui.iOSPicButton, &ui.AndroidPicButton};
            fw::Object** pictures[2] = {&ui.iOSPic, &ui.AndroidPic};
            for (int k = 0; k < 2; ++k) {
                *buttons[k] = &gui::makeButton(page.object(), std::string(names[k]) + "Button", labels[k],
                                               {k * 180.0f, 0}, {170, kButtonH}, kBottomLeft);
                fw::RectTransform& area = gui::makeRect(body.object(), names[k], {0, 0}, {240, 150}, kCentre);
                fw::RawImage& pic = area.object().addComponent<fw::RawImage>();
                pic.texture = helpPicture(k == 0);
                pic.transform().setLocalScale(vec3(0));
                addPanelTransition(pic.object(), 0.2f);
                *pictures[k] = &pic.object();
            }
        }
        fw::Transition& in = addPanelTransition(page.object());
        in.from = vec3(0, 1, 1);
        in.to = vec3(1);
        fw::Transition& out = addPanelTransition(page.object());
        out.from = vec3(1);
        out.to = vec3(0, 1, 1);
        in.snapTo(i == 0);
        ui.infoPages.push_back(&page.object());
    }
    ui.infoLeft = &gui::makeButton(*ui.infoPanel, "InfoLeft", "<", {20, 16}, {56, kButtonH}, kBottomLeft);
    ui.infoPageText = &gui::makeText(*ui.infoPanel, "InfoPageText", "1/14", {84, 16}, {72, kButtonH}, 18,
                                     fw::TextAnchor::MiddleCenter, kBottomLeft);
    ui.infoRight = &gui::makeButton(*ui.infoPanel, "InfoRight", ">", {164, 16}, {56, kButtonH}, kBottomLeft);
    ui.infoLeft->setInteractable(false);
    ui.infoClose =
        &gui::makeButton(*ui.infoPanel, "InfoClose", "Got it", {-20, 16}, {140, kButtonH}, kBottomRight);

    ui.cameraPanel = &panel(root, "CameraPanel", "Camera", {kCameraPanelW, kCameraPanelH}, kTopRight);
    fw::ToggleGroup& group = ui.cameraPanel->addComponent<fw::ToggleGroup>();
    ui.orbitToggle = &gui::makeToggle(*ui.cameraPanel, "OrbitToggle", "Orbit & Follow", {20, -60}, {250, 40},
                                      true, kTopLeft);
    ui.freeToggle =
        &gui::makeToggle(*ui.cameraPanel, "FreeToggle", "Free Move", {20, -110}, {250, 40}, false, kTopLeft);
    ui.orbitToggle->setGroup(&group);
    ui.freeToggle->setGroup(&group);

    ui.keys = buildKeyframePanel(root);

    // Two columns of four: a button and its label ("OFF" at start).
    ui.effectsPanel = &panel(root, "EffectsPanel", "Effects", {kEffectsPanelW, kEffectsPanelH});
    struct EffectEntry {
        const char *name, *label, *text;
    };
    const EffectEntry effects[] = {
        {"AA", "Anti-alias", "aa_text"},   {"AO", "Occlusion", "ambient_text"},
        {"DOF", "Focus blur", "dof_text"}, {"BLUR", "Motion blur", "mb_text"},
        {"BLOOM", "Bloom", "bloom_text"},  {"VIGNETTE", "Vignette", "vignette_text"},
        {"CC", "Colour look", "cc_text"},  {"switchFlares", "Lens flare", "flare_text"}};
    for (int i = 0; i < 8; ++i) {
        const float x = 14 + (i % 2) * 193.0f, y = -56 - (i / 2) * 52.0f;
        ui.effectsButtons.push_back(&gui::makeButton(*ui.effectsPanel, effects[i].name, effects[i].label,
                                                     {x, y}, {128, kButtonH}, kTopLeft));
        ui.effectsLabels.push_back(&gui::makeText(*ui.effectsPanel, effects[i].text, "OFF", {x + 132, y},
                                                  {54, kButtonH}, 18, fw::TextAnchor::MiddleCenter,
                                                  kTopLeft));
    }

    ui.panelSceneName = &gui::makePanel(root, "PanelSceneName", at, {270, kHeaderH}, kTopLeft).object();
    gui::makeText(*ui.panelSceneName, "Label", "Animations", {0, 0}, {0, 0}, 20)
        .rectTransform()
        .stretchToParent();
    ui.panelSceneName->transform().setLocalScale(vec3(0));
    addPanelTransition(*ui.panelSceneName);

    ui.saveLoadPanel = &panel(root, "SaveLoadPanel", "Save / Load", {kSaveLoadW, kSaveLoadH});
    ui.saveNewButton =
        &gui::makeButton(*ui.saveLoadPanel, "SaveNew", "Save New", {0, 16}, {200, kButtonH}, {0.5f, 0});
    // The list fills the panel between its title and the Save New button.
    fw::Object& content = listIn(*ui.saveLoadPanel, "AnimationList", 16 + kButtonH + kGap);
    ui.animationListContent = &content;
    for (int i = 0; i < 20; ++i) {
        // Row i sits i rows below the content's top, the width of the list: the name, the
        // character and the time each on a line of its own, the delete button at the right end.
        fw::Image& row =
            gui::makeImage(content, "AnimationRow_" + std::to_string(i + 1),
                           {0, -kRowH * static_cast<float>(i)}, {0, kRowH - 4}, {1, 1, 1, 0.1f}, {0.5f, 1});
        spanWidth(row.rectTransform(), 0);
        fw::Button& del =
            gui::makeButton(row.object(), "Delete", "Delete", {-kRowInset, 0}, {kDeleteW, kDeleteH}, kRight);
        ui.animationRowDeletes.push_back(&del);
        float lineTop = kRowTextTop;
        auto line = [&](const char* name, int fontSize, float height) {
            fw::Text& t = gui::makeText(row.object(), name, "", {0, 0}, {0, 0}, fontSize,
                                        fw::TextAnchor::MiddleLeft, kTopLeft);
            fw::RectTransform& rt = t.rectTransform();
            rt.setAnchors({0, 1}, {1, 1});
            rt.setPivot({0, 1});
            rt.setSizeDelta({-(2 * kRowInset + kGap + kDeleteW), height});
            rt.setAnchoredPosition({kRowInset, -lineTop});
            lineTop += height;
            t.wrap = false;
            t.object().addComponent<OneLine>();
            return &t;
        };
        ui.animationRowNames.push_back(line("Name", 16, kRowNameH));
        ui.animationRowStats.push_back(line("Character", 13, kRowLineH));
        ui.animationRowTimes.push_back(line("Time", 13, kRowLineH));
        row.object().setActive(false);
        ui.animationRows.push_back(&row.object());
    }

    ui.saveLoadNamePanel =
        &panel(root, "SaveLoadNamePanel", "Name your animation", {kNamePanelW, kNamePanelH});
    ui.animationNameInput =
        &gui::makeInputField(*ui.saveLoadNamePanel, "AnimationNameInput", "Name", {0, 10}, {380, kButtonH});
    ui.saveNameConfirm = &gui::makeButton(*ui.saveLoadNamePanel, "SaveNameConfirm", "Save", {90, 16},
                                          {160, kButtonH}, {0.5f, 0});
    ui.saveNameCancel = &gui::makeButton(*ui.saveLoadNamePanel, "SaveNameCancel", "Cancel", {-90, 16},
                                         {160, kButtonH}, {0.5f, 0});

    // Notices after a save or a load: they come in, stay about two seconds and fade out.
    auto notice = [&](const char* name, const char* text, vec4 colour = {0.18f, 0.55f, 0.28f, 0.95f}) {
        fw::Image& b = gui::makePanel(root, name, at, {kNoticeW, kHeaderH}, kTopLeft);
        b.rectTransform().setPivot(kCentre);
        b.color = colour;
        gui::makeText(b.object(), "Text", text, {0, 0}, {0, 0}, 18).rectTransform().stretchToParent();
        b.transform().setLocalScale(vec3(0));
        NoticeRearm& rearm = b.object().addComponent<NoticeRearm>();
        rearm.show = &addPanelTransition(b.object(), 0.2f);
        rearm.fade = &addFadeTransition(b.object(), true, 0.5f);
        rearm.fade->delaySeconds = 2.0f;
        return &b.object();
    };
    ui.savedAnimationSuccess = notice("SavedAnimationSuccess", "Animation saved");
    ui.recordHint = notice("RecordHint", RecordHint::kText, {0.72f, 0.52f, 0.12f, 0.95f});
    ui.loadAnimationSuccess = notice("LoadAnimationSuccess", "Animation loaded");
    ui.animationDeletedNotice = notice("AnimationDeleted", "Animation deleted", {0.62f, 0.3f, 0.2f, 0.95f});
    ui.recordingSavedSuccess = notice("recordingSavedSuccess", "Recording saved");
    ui.recordingSavedFail = notice("recordingSavedFail", "Recording deleted", {0.62f, 0.3f, 0.2f, 0.95f});
    buildVoicePanels(root, ui);

    buildVideoUI(scene, root, ui, notice);

    // --- free-move joysticks (hidden until free-move mode) ---
    ui.leftJoystick = &joystick(root, "LeftJoystick", true, true, ui.leftJoystickImage, true);
    ui.upDownJoystick = &joystick(root, "UpDownJoystick", false, true, ui.upDownJoystickImage, true);
    ui.rightJoystick = &joystick(root, "RightJoystick", true, true, ui.rightJoystickImage, true);

    // --- face mode: the face panel with the eye joysticks and their follow toggles ---
    {
        fw::RectTransform& face = gui::makeRect(root, "facePanel", at, {0, 0}, kTopLeft);
        face.setPivot(kCentre);
        face.transform().setLocalScale(vec3(0));
        addPanelTransition(face.object());
        fw::Transition& move = face.object().addComponent<fw::Transition>();
        move.kind = fw::TransitionKind::Move;
        move.durationSeconds = 0.25f;
        move.easing = fw::Easing::EaseOut;
        ui.facePanel = &face.object();
        struct Eye {
            const char* stick;
            const char* toggle;
            const char* letter;
            float x;
            fw::Object** area;
            fw::Image** knob;
            fw::Toggle** follow;
        } eyes[] = {
            {"REyeScrollRect", "rEyeToggle", "R", 0, &ui.rEyeScrollRect, &ui.rEyeImage, &ui.rEyeToggle},
            {"LEyeScrollRect", "lEyeToggle", "L", kEyeStick + kGap, &ui.lEyeScrollRect, &ui.lEyeImage,
             &ui.lEyeToggle}};
        for (Eye& e : eyes) {
            fw::Toggle& t = gui::makeToggle(face.object(), e.toggle, "Follow", {e.x, 0},
                                            {kEyeStick, kFollowH}, false, {0, 1});
            t.rectTransform().setPivot({0, 1});
            *e.follow = &t;
            fw::ScrollRect& stick = eyeJoystick(face.object(), e.stick, e.letter, *e.knob);
            auto* srt = stick.object().getComponent<fw::RectTransform>();
            srt->setPivot({0, 1});
            srt->setAnchoredPosition({e.x, -(kFollowH + kGap)});
            *e.area = &stick.object();
        }
    }

    // --- rotation/scale mode: its own canvas over the 3D view ---
    ui.canvasRotationScaling = &gui::makeCanvas(scene, "CanvasRotationScaling");
    ui.canvasRotationScaling->sortingOrder = 1;
    fw::Object& rs = ui.canvasRotationScaling->object();
    // Each of the mode's joysticks sits in a container that its scale transition shows and
    // hides; the OK button travels with the rotation side.
    auto modeSide = [&](const char* name, vec2 anchor) -> fw::Object& {
        fw::RectTransform& side = gui::makeRect(rs, name, {0, 0}, {0, 0}, anchor);
        side.stretchToParent();
        side.transform().setLocalScale(vec3(0));
        addPanelTransition(side.object(), 0.2f);
        return side.object();
    };
    fw::Object& rotSide = modeSide("RotationControls", kCentre);
    fw::Object& scaleSide = modeSide("ScaleControls", kCentre);
    ui.okButton = &gui::makeButton(rotSide, "OK", "OK", at, {120, kButtonH}, kTopLeft);
    fw::Object* rotImage = nullptr;
    fw::Object* scaleImage = nullptr;
    fw::Object& rotStick = joystick(rotSide, "RotationJoystick", true, true, rotImage);
    fw::Object& scaleStick = joystick(scaleSide, "ScaleJoystick", false, true, scaleImage);
    fw::Text& scaleLabel = gui::makeText(scaleSide, "ScaleLabel", "Scale", at, {70, 30}, 18,
                                         fw::TextAnchor::MiddleRight, kTopLeft);
    ui.rotationJoystick = &rotSide;
    ui.scaleJoystick = &scaleSide;
    ui.scaleJoystickArea = &scaleStick;

    EditorLayout& layout = root.addComponent<EditorLayout>();
    layout.ui = ui;
    layout.rotationStick = &rotStick;
    layout.rotationStickImage = rotImage;
    layout.scaleStickImage = scaleImage;
    layout.scaleLabel = &scaleLabel.object();
    layout.listView = &ui.saveLoadPanel->transform().find("AnimationList")->object();
    layout.apply();
    buildTooltips(scene, ui, rotStick);

    return ui;
}

}  // namespace vantrel::scenes
