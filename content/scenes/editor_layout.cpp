#include "content/scenes/editor_layout.h"

#include "framework/scene/engine.h"
#include "framework/gui/factory.h"
#include "framework/scene/scene.h"

namespace vantrel::scenes {

using fw::vec2;
using fw::vec3;
using fw::vec4;
namespace gui = fw::gui;

namespace {

const vec2 kTopLeft{0, 1}, kTopRight{1, 1}, kBottomLeft{0, 0}, kBottomRight{1, 0}, kCentre{0.5f, 0.5f},
    kBottom{0.5f, 0}, kLeft{0, 0.5f}, kRight{1, 0.5f};

constexpr float kButtonH = 44;
const vec4 kRecordRed{0.93f, 0.23f, 0.23f, 1};

fw::Button& button(fw::Object& parent, const char* name, const char* label, vec2 pos, vec2 size, vec2 anchor,
                   EditorUI& ui) {
    fw::Button& b = gui::makeButton(parent, name, label, pos, size, anchor);
    ui.lockable.push_back(&b);
    return b;
}

// A closed panel with its scale transition, holding a title.
fw::Object& panel(fw::Object& parent, const char* name, const char* title, vec2 pos, vec2 size, vec2 anchor) {
    fw::Image& p = gui::makePanel(parent, name, pos, size, anchor);
    p.transform().setLocalScale(vec3(0));
    addPanelTransition(p.object());
    gui::makeText(p.object(), "Title", title, {0, -8}, {size.x - 20, 36}, 22, fw::TextAnchor::MiddleCenter,
                  {0.5f, 1});
    return p.object();
}

// A record toggle: a round background and an inner "on" image that shows while it is on.
fw::Toggle& recordToggle(fw::Object& parent, const char* name, const char* label, vec2 pos, vec2 anchor,
                         fw::Object*& innerOn, EditorUI& ui) {
    fw::Toggle& t = gui::makeToggle(parent, name, label, pos, {150, kButtonH}, false, anchor);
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
fw::Object& joystick(fw::Object& parent, const char* name, vec2 pos, vec2 anchor, bool horizontal, bool vertical,
                     fw::Object*& image, bool showHide = false) {
    constexpr float kArea = 150, kKnob = 64;
    fw::ScrollRect& s = gui::makeScrollView(parent, name, pos, {kArea, kArea}, {kKnob, kKnob}, anchor);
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
    fw::Image& icon = gui::makeImage(parent, std::string(name) + "Image", pos, {kArea, kArea}, {1, 1, 1, 0.08f},
                                     anchor);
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

// Lays the bottom bar out for the window's shape: in landscape one row with the slider between
// the frame-step buttons; in portrait (too narrow for that) the record toggles and the slider
// each get a row above the buttons.
class BottomBarLayout : public fw::Component {
public:
    fw::RectTransform *slider = nullptr, *plusOne = nullptr, *plusTen = nullptr, *record = nullptr,
                      *recordCam = nullptr, *timePanel = nullptr;
    void update() override {
        bool narrow = engine().platform().screenWidth() < 1000;
        if (narrow == narrow_ && applied_) return;
        applied_ = true;
        narrow_ = narrow;
        if (narrow) {
            plusOne->setAnchoredPosition({-154, 12});
            plusTen->setAnchoredPosition({-96, 12});
            record->setAnchoredPosition({-170, 64});
            recordCam->setAnchoredPosition({-12, 64});
            slider->setOffsetMin({12, 116});
            slider->setOffsetMax({-12, 116 + kButtonH});
            timePanel->setAnchoredPosition({0, 172});
        } else {
            plusOne->setAnchoredPosition({-480, 12});
            plusTen->setAnchoredPosition({-416, 12});
            record->setAnchoredPosition({-258, 12});
            recordCam->setAnchoredPosition({-100, 12});
            slider->setOffsetMin({218, 12});
            slider->setOffsetMax({-538, 12 + kButtonH});
            timePanel->setAnchoredPosition({0, 68});
        }
    }

private:
    bool narrow_ = false, applied_ = false;
};

}  // namespace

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

EditorUI buildEditorUI(fw::Scene& scene) {
    EditorUI ui;
    ui.canvas = &gui::makeCanvas(scene, "Canvas");
    fw::Object& root = ui.canvas->object();

    // --- top bar ---
    ui.menuButton = &button(root, "Menu", "Menu", {12, -12}, {90, kButtonH}, kTopLeft, ui);
    ui.sceneText = &gui::makeText(root, "SceneTitle", "Current: Untitled", {114, -12}, {420, kButtonH}, 20,
                                  fw::TextAnchor::MiddleLeft, kTopLeft);
    ui.resetButton = &button(root, "Reset", "Reset", {-12, -12}, {90, kButtonH}, kTopRight, ui);
    ui.keyframesButton = &button(root, "Keyframes", "Keys", {-112, -12}, {90, kButtonH}, kTopRight, ui);
    ui.moreButton = &button(root, "More", "More", {-212, -12}, {90, kButtonH}, kTopRight, ui);

    // The More row: a column under the More button, hidden (scale zero, faded out) at start.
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
    float y = -64;
    for (RowEntry& e : row) {
        fw::Button& b = button(root, e.name, e.label, {-212, y}, {90, 40}, kTopRight, ui);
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
        y -= 46;
    }

    // --- bottom bar: play, frame steps, the time slider, record toggles, video ---
    ui.playButton = &button(root, "Play", "Play", {12, 12}, {80, kButtonH}, kBottomLeft, ui);
    ui.playPauseImage = &gui::makeImage(ui.playButton->object(), "PlayPauseImage", {-8, 0}, {10, 10},
                                        {0.2f, 0.75f, 0.3f, 1}, kRight);
    ui.playPauseImage->raycastTarget = false;
    ui.minusTen = &button(root, "MinusTen", "-10", {100, 12}, {56, kButtonH}, kBottomLeft, ui);
    ui.minusOne = &button(root, "MinusOne", "-1", {162, 12}, {48, kButtonH}, kBottomLeft, ui);
    ui.plusOne = &button(root, "PlusOne", "+1", {-480, 12}, {48, kButtonH}, kBottomRight, ui);
    ui.plusTen = &button(root, "PlusTen", "+10", {-416, 12}, {56, kButtonH}, kBottomRight, ui);
    ui.recordButton =
        &recordToggle(root, "Record", "Rec", {-258, 12}, kBottomRight, ui.imageRecordInnerOn, ui);
    ui.recordCamButton =
        &recordToggle(root, "CameraRecord", "Cam Rec", {-100, 12}, kBottomRight, ui.imageRecordCamInnerOn, ui);
    ui.videoButton = &button(root, "Video", "Video", {-12, 12}, {80, kButtonH}, kBottomRight, ui);

    // The slider stretches between the frame-step buttons.
    fw::Slider& slider = gui::makeSlider(root, "TimeSlider", {0, 12}, {100, kButtonH}, 1, 600, true, kBottomLeft);
    fw::RectTransform& srt = *slider.object().getComponent<fw::RectTransform>();
    srt.setAnchors({0, 0}, {1, 0});
    srt.setPivot({0.5f, 0});
    srt.setOffsetMin({218, 12});
    srt.setOffsetMax({-538, 12 + kButtonH});
    slider.setValueWithoutNotify(1);
    ui.timeSlider = &slider;
    ui.lockable.push_back(&slider);

    // The time panel above the slider: frame number and seconds; hidden until the time changes.
    fw::Image& timePanel = gui::makePanel(root, "TimeInfoPanel", {0, 68}, {220, 40}, kBottom);
    ui.timeInfoPanel = &timePanel.object();
    ui.timeText = &gui::makeText(timePanel.object(), "TimeText", "1", {-50, 0}, {100, 36}, 20);
    ui.timeText2 = &gui::makeText(timePanel.object(), "TimeText_2", "0.02s", {50, 0}, {100, 36}, 20);
    addPanelTransition(timePanel.object(), 0.15f);
    timePanel.transform().setLocalScale(vec3(0));

    BottomBarLayout& bar = root.addComponent<BottomBarLayout>();
    auto rectOf = [](fw::Component* c) { return c->object().getComponent<fw::RectTransform>(); };
    bar.slider = rectOf(ui.timeSlider);
    bar.plusOne = rectOf(ui.plusOne);
    bar.plusTen = rectOf(ui.plusTen);
    bar.record = rectOf(ui.recordButton);
    bar.recordCam = rectOf(ui.recordCamButton);
    bar.timePanel = timePanel.object().getComponent<fw::RectTransform>();

    // --- panels ---
    ui.menuPanel = &panel(root, "MenuPanel", "Menu", {12, -64}, {260, 200}, kTopLeft);
    ui.shadowsButton = &gui::makeButton(*ui.menuPanel, "Shadows", "Shadows: ON", {0, -60}, {220, kButtonH},
                                        {0.5f, 1});
    ui.shadowsLabel = ui.shadowsButton->object().transform().find("Text")->object().getComponent<fw::Text>();
    ui.infoPanel = &panel(root, "InfoPanel", "How it works", {0, 0}, {560, 360}, kCentre);
    gui::makeText(*ui.infoPanel, "InfoText",
                  "Drag a controller to pose. Switch Rec on to key poses at the slider's frame.\n"
                  "Right-drag to turn the camera, scroll to zoom. Play to watch.",
                  {0, 0}, {520, 200}, 18);
    ui.infoClose = &gui::makeButton(*ui.infoPanel, "InfoClose", "Got it", {0, 16}, {160, kButtonH}, {0.5f, 0});

    ui.cameraPanel = &panel(root, "CameraPanel", "Camera", {-212, -64}, {300, 170}, kTopRight);
    fw::ToggleGroup& group = ui.cameraPanel->addComponent<fw::ToggleGroup>();
    ui.orbitToggle = &gui::makeToggle(*ui.cameraPanel, "OrbitToggle", "Orbit & Follow", {20, -60}, {250, 40},
                                      true, kTopLeft);
    ui.freeToggle = &gui::makeToggle(*ui.cameraPanel, "FreeToggle", "Free Move", {20, -110}, {250, 40}, false,
                                     kTopLeft);
    ui.orbitToggle->setGroup(&group);
    ui.freeToggle->setGroup(&group);

    ui.panelSceneName = &gui::makePanel(root, "PanelSceneName", {0, -12}, {300, 40}, {0.5f, 1}).object();
    gui::makeText(*ui.panelSceneName, "Label", "Animations", {0, 0}, {280, 36}, 20);
    ui.panelSceneName->transform().setLocalScale(vec3(0));
    addPanelTransition(*ui.panelSceneName);

    ui.saveLoadPanel = &panel(root, "SaveLoadPanel", "Save / Load", {0, 0}, {520, 420}, kCentre);
    ui.saveNewButton = &gui::makeButton(*ui.saveLoadPanel, "SaveNew", "Save New", {0, 16}, {200, kButtonH},
                                        {0.5f, 0});
    constexpr float kRowH = 60;
    fw::ScrollRect& list = gui::makeScrollView(*ui.saveLoadPanel, "AnimationList", {0, -6}, {480, 300},
                                               {480, 0}, kCentre);
    list.horizontal = false;
    fw::Object& content = list.transform().find("Content")->object();
    // The content spans the list's width; the editor sets its height from the row count.
    auto* crt = content.getComponent<fw::RectTransform>();
    crt->setAnchors({0, 1}, {1, 1});
    crt->setPivot({0.5f, 1});
    crt->setSizeDelta({0, 0});
    crt->setAnchoredPosition({0, 0});
    ui.animationListContent = &content;
    for (int i = 0; i < 20; ++i) {
        fw::Image& row = gui::makeImage(content, "AnimationRow_" + std::to_string(i + 1),
                                        {0, -kRowH * static_cast<float>(i)}, {480, kRowH - 4}, {1, 1, 1, 0.1f},
                                        {0.5f, 1});
        ui.animationRowNames.push_back(&gui::makeText(row.object(), "Name", "", {12, 0}, {200, 28}, 20,
                                                      fw::TextAnchor::MiddleLeft, {0, 0.5f}));
        ui.animationRowStats.push_back(&gui::makeText(row.object(), "Character", "", {-12, 10}, {240, 24}, 15,
                                                      fw::TextAnchor::MiddleRight, {1, 0.5f}));
        ui.animationRowTimes.push_back(&gui::makeText(row.object(), "Time", "", {-12, -12}, {240, 24}, 15,
                                                      fw::TextAnchor::MiddleRight, {1, 0.5f}));
        row.object().setActive(false);
        ui.animationRows.push_back(&row.object());
    }

    ui.saveLoadNamePanel = &panel(root, "SaveLoadNamePanel", "Name your animation", {0, 60}, {460, 200}, kCentre);
    ui.animationNameInput = &gui::makeInputField(*ui.saveLoadNamePanel, "AnimationNameInput", "Name", {0, 10},
                                                 {380, kButtonH});
    ui.saveNameConfirm = &gui::makeButton(*ui.saveLoadNamePanel, "SaveNameConfirm", "Save", {0, 16},
                                          {160, kButtonH}, {0.5f, 0});

    // Banners after a save or a load.
    auto banner = [&](const char* name, const char* text) {
        fw::Image& b = gui::makePanel(root, name, {0, 80}, {320, 48}, kBottom);
        gui::makeText(b.object(), "Text", text, {0, 0}, {300, 40}, 20);
        b.transform().setLocalScale(vec3(0));
        addPanelTransition(b.object(), 0.2f);
        return &b.object();
    };
    ui.savedAnimationSuccess = banner("SavedAnimationSuccess", "Animation saved");
    ui.loadAnimationSuccess = banner("LoadAnimationSuccess", "Animation loaded");

    // --- free-move joysticks (hidden until free-move mode) ---
    ui.leftJoystick =
        &joystick(root, "LeftJoystick", {24, 80}, kBottomLeft, true, true, ui.leftJoystickImage, true);
    ui.upDownJoystick =
        &joystick(root, "UpDownJoystick", {190, 80}, kBottomLeft, false, true, ui.upDownJoystickImage, true);
    ui.rightJoystick =
        &joystick(root, "RightJoystick", {-24, 80}, kBottomRight, true, true, ui.rightJoystickImage, true);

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
    ui.okButton = &gui::makeButton(rotSide, "OK", "OK", {0, -12}, {120, kButtonH}, {0.5f, 1});
    fw::Object* rotImage = nullptr;
    fw::Object* scaleImage = nullptr;
    joystick(rotSide, "RotationJoystick", {24, 160}, kBottomLeft, true, true, rotImage);
    fw::Object& scaleStick = joystick(scaleSide, "ScaleJoystick", {-24, 160}, kBottomRight, false, true, scaleImage);
    gui::makeText(scaleSide, "ScaleLabel", "Scale", {-24, 316}, {150, 30}, 18, fw::TextAnchor::MiddleCenter,
                  kBottomRight);
    ui.rotationJoystick = &rotSide;
    ui.scaleJoystick = &scaleSide;
    ui.scaleJoystickArea = &scaleStick;

    return ui;
}

}  // namespace vantrel::scenes
