// The whole way from the start screen to a shared video, in a real window on a virtual screen of
// the window's size, driven by xdotool as a person drives it, from an empty data directory:
// the carousel steps to Pendra and opens the editor on her; the first launch's info panel is
// closed; the body is posed with a globe ring and two controllers on three frames; the face's
// jaw and left eye are keyed; the free-move camera is flown and keyed with camera record; a
// voice take is recorded from SDL's disk microphone, named, laid under the timeline and
// delayed; two effects and a colour look are switched on; the animation is saved; one change is
// undone and redone; a Half video is rendered, named, watched and its path copied through the
// share sheet. Then the character menu leads back to the carousel, Kruvo is chosen, the
// animation is loaded onto him (the dialog warns about the face), a second video is rendered
// and the first deleted.
//
// What a person would check is checked: the files in the data directory (the app's inspect
// command, Python's wave module, ffprobe), the dialogs' texts as the app's log reports them, and
// screenshots of every step, kept under the test's directory for a person to look at. Screen
// points come from the same scenes built headless at the window's size.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/rig/character_variables.h"
#include "app/rig/click_controller.h"
#include "app/ui/ui_handler.h"
#include "e2e/carousel_layout.h"
#include "e2e/editor_layout.h"
#include "e2e/window_app.h"
#include "framework/core/files.h"
#include "framework/media/movie_player.h"
#include "framework/physics/collider.h"
#include "framework/physics/physics.h"
#include "framework/render/mesh_renderer.h"
#include "video_probe.h"

namespace {

namespace fs = std::filesystem;
using vantrel::e2e::pause;
using vantrel::e2e::run;
namespace e2e = vantrel::e2e;

constexpr int kPendra = 2, kKruvo = 1;  // carousel pages

// The dialogs the journey answers, as the app words them.
const std::string kLoadMessage = "All unsaved animation will be lost. Make sure to save your progress.";
const std::string kNote =
    "NOTE: Face animation is not supported when loading to a different character. It only works when "
    "loading to the same character the animation was made with.";
const std::string kUnsavedVideo =
    "There is unsaved animation. It is highly recommended to save your animation before creating a "
    "video. Do you want to save your animation first?";

struct Points {
    e2e::CarouselPoints pendra, kruvo;
    std::map<std::string, fw::vec2> at;
    fw::vec2 ring{0}, ringPull{0};  // where a globe ring is pressed, and the way along it
    fw::Rect view{0, 0, 0, 0};      // the 3D view between the top and bottom bars
    fw::Rect ticks{0, 0, 0, 0};     // the key ticks above the time slider
    std::map<std::string, std::vector<fw::vec2>> dialog;
};

// The axis a ring is drawn around, in world space: its mesh is thinnest along it.
fw::vec3 drawnAxis(fw::Object& ring) {
    fw::Bounds b = ring.getComponent<fw::MeshRenderer>()->mesh->bounds();
    fw::vec3 e = b.extents();
    int thin = e.x < e.y ? (e.x < e.z ? 0 : 2) : (e.y < e.z ? 1 : 2);
    fw::vec3 local(0);
    local[thin] = 1;
    return glm::normalize(ring.transform().rotation() * local);
}

// Enters rotation/scale mode on Pendra's Right Hand as a desktop user does (held with the left
// button, the right one clicked) and finds where the globe's Y ring runs most across the screen
// on its near side, and which way along it.
void measureRing(e2e::HeadlessEditor& editor, fw::vec2 hand, Points& out) {
    fw::Input& in = editor.runner.input();
    const fw::vec2 screen = e2e::toWindow(hand);  // toWindow is its own inverse
    in.injectMouseMove(screen);
    in.injectMouseButton(fw::kLeftButton, true);
    editor.runner.step();
    in.injectMouseButton(fw::kRightButton, true);
    editor.runner.step(2);
    in.injectMouseButton(fw::kRightButton, false);
    editor.runner.step();
    in.injectMouseButton(fw::kLeftButton, false);
    editor.runner.step(30);
    ASSERT_TRUE(editor.built.globe->activeInHierarchy()) << "rotation/scale mode did not start";
    fw::Camera* globeCam = editor.built.globeCam1->getComponent<fw::Camera>();
    auto* physics = editor.runner.engine().service<fw::Physics>();
    ASSERT_NE(physics, nullptr);
    fw::Object& root = *editor.built.globe;
    fw::Object* ring = &root.transform().find(root.name() + "_Y")->object();
    const fw::vec3 axis = drawnAxis(*ring), centre = root.transform().position();
    float best = 0;
    for (fw::Collider* c : ring->getComponents<fw::Collider>()) {
        fw::vec3 at = c->worldShape().center;
        fw::vec2 p(globeCam->worldToScreenPoint(at));
        auto hit = physics->raycast(globeCam->screenPointToRay(p), globeCam->farClip, globeCam->cullingMask);
        if (physics->colliderUnderPointer(p) != c || !hit || hit->collider != c) continue;
        fw::vec3 radial = at - centre;
        radial -= axis * glm::dot(radial, axis);
        fw::vec2 step = fw::vec2(globeCam->worldToScreenPoint(at + glm::cross(axis, radial) * 0.1f)) - p;
        if (glm::length(step) > best) {
            best = glm::length(step);
            out.ring = e2e::toWindow(p);
            out.ringPull = glm::normalize(fw::vec2(step.x, -step.y));
        }
    }
    ASSERT_GT(best, 0) << "no part of the ring can be pressed";
    out.at["OK"] = editor.point(editor.built.ui.okButton->object());
}

Points measure() {
    Points out;
    out.pendra = e2e::carouselPoints(kPendra);
    out.kruvo = e2e::carouselPoints(kKruvo);
    {
        e2e::HeadlessEditor editor("Pendra");
        editor.runner.step(60);  // the orbit camera settles on her
        const vantrel::scenes::EditorScene& built = editor.built;
        // The globe first, while no panel measured open below covers the view.
        const fw::vec2 rightHand = editor.point(*editor.find("Right Hand"));
        measureRing(editor, rightHand, out);
        out.ticks = e2e::windowRect(built.ui.timelineTicks->rectTransform());
        built.ui.recordingsListItems[0]->setActive(true);
        built.ui.micListItems[0]->setActive(true);
        built.ui.animationRows[0]->setActive(true);
        built.ui.videoRows[0]->setActive(true);
        for (const std::vector<std::string>& names :
             {std::vector<std::string>{"InfoClose", "Record", "Left Hand", "Right Hand", "PlusTen", "More"},
              {"Face", "Camera", "FreeToggle", "CameraRecord", "LeftJoystick"},
              {"Microphone", "recordNewBtn", "micListItems_0", "addRecording", "recordingsListItems_0"},
              {"Delay", "adjustAudioDelay_1", "delayFunction", "Effects", "AA", "BLOOM", "CC"},
              {"SaveLoad", "SaveNew", "SaveNameConfirm", "Undo", "Redo", "Menu", "CharacterMenu"},
              {"Video", "CreateVideo", "HalfResolution", "VideoNameConfirm", "MyVideosClose"}})
            out.at.merge(editor.points(names));
        out.at["Animation 1"] = editor.point(*built.ui.animationRows[0]);
        out.at["Video 1"] = editor.point(*built.ui.videoRows[0]);
        out.at["Video 1 Delete"] = editor.point(built.ui.videoRowDeletes[0]->object());
        out.at["Done"] = e2e::toWindow(
            fw::MoviePlayer::of(editor.runner.engine()).layout(e2e::screenSize()).done.center());
        const fw::Rect top = e2e::windowRect(built.ui.menuButton->rectTransform());
        const fw::Rect bottom = e2e::windowRect(built.ui.timeSlider->rectTransform());
        out.view = {0, top.y + top.height + 10, e2e::screenSize().x, bottom.y - top.y - top.height - 60};
    }
    {
        e2e::HeadlessEditor editor("Pendra");
        auto* ui = editor.built.uiHandler->getComponent<vantrel::UIHandler>();
        // As on the first launch: the info panel opens and is closed before anything else, and
        // where the face panel stands follows the panels opened and closed before it.
        ui->infoFunction();
        editor.runner.step(60);
        ui->infoFunction();
        editor.runner.step(60);
        ui->faceFunction();
        editor.runner.step(60);
        out.at.merge(editor.points({"Globe_Rotation_Jaw", "LEyeScrollRect"}));
        // The dialogs' buttons, from their own layout (which needs an engine).
        out.dialog["Unsaved video"] =
            e2e::dialogButtons("Unsaved Animation", kUnsavedVideo, {"Save", "Create Video"});
        out.dialog["Watch & Share"] =
            e2e::dialogButtons("Watch & Share", "You can watch the video or share it!", {"Watch", "Share"});
        out.dialog["Share"] = e2e::dialogButtons(
            "Share", "clip1.mov",
            {"Save a copy to the Videos folder", "Open the containing folder", "Copy the path", "Cancel"});
        out.dialog["Character Menu"] = e2e::dialogButtons("Character Menu", "Are you sure?", {"No", "Yes"});
        out.dialog["Unsaved menu"] = e2e::dialogButtons(
            "Unsaved Animation", "There is unsaved animation. Do you want to save your animation?",
            {"Save", "Don't save"});
        out.dialog["Save or Load"] = e2e::dialogButtons(
            "Save or Load",
            "Save the current animation and overwrite the file 'journey', or load 'journey' to the scene?",
            {"Save", "Load"});
        out.dialog["Load Animation?"] =
            e2e::dialogButtons("Load Animation?", kLoadMessage + "\n\n" + kNote, {"Load", "Cancel"});
        out.dialog["Delete Video?"] = e2e::dialogButtons("Delete Video?", "", {"No", "Yes"});
    }
    return out;
}

// A file the recorder writes before the video is named.
bool recorderFileIn(const fs::path& data) {
    for (auto& e : fs::directory_iterator(data))
        if (e.path().filename().string().rfind("recording_", 0) == 0 && e.path().extension() == ".mp4")
            return true;
    return false;
}

// A Half video of a window this size: H.264 at half its size (even sides), all 601 frames, and
// the voice under it when a take was chosen (none comes with a loaded animation).
void expectVideo(const fs::path& file, int width, int height, bool voice) {
    SCOPED_TRACE(file.filename().string());
    auto video = vantrel::testing::probeStream(file.string(), "v:0");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["width"], std::to_string((width / 2) & ~1));
    EXPECT_EQ(video["height"], std::to_string((height / 2) & ~1));
    EXPECT_EQ(video["nb_read_frames"], "601");
    EXPECT_EQ(vantrel::testing::probeStream(file.string(), "a:0")["codec_name"], voice ? "aac" : "");
}

void journey(int width, int height) {
    ASSERT_TRUE(e2e::canDriveAWindow());
    e2e::windowSize() = {width, height};
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    Points points = measure();
    ASSERT_EQ(points.at.size(), 42u);

    // A screen of the window's own size: the test command's screen is landscape.
    e2e::VirtualScreen screen;
    ASSERT_TRUE(screen.start(width, height)) << "no virtual screen of " << size;

    const fs::path data = e2e::emptyDataDir("journey-" + size);
    const fs::path input = data.string() + "-mic.f32", log = data.string() + ".log";
    const fs::path shots = fs::absolute("e2e_journey_" + size);  // beside the other window tests' shots
    fs::remove_all(shots);
    fs::create_directories(shots);
    e2e::writeDiskMicrophoneInput(input, 14);

    e2e::WindowApp app;
    app.logTo(log);
    app.setEnv("SDL_AUDIODRIVER", "disk");
    app.setEnv("SDL_DISKAUDIOFILEIN", input.string());
    app.setEnv("SDL_DISKAUDIOFILE", "/dev/null");
    // The one option a portrait window needs; the landscape one starts with none.
    std::vector<std::string> args;
    if (width != e2e::kWidth || height != e2e::kHeight) args = {"--size", size};
    ASSERT_TRUE(app.start(data, args)) << "the window did not open";

    const e2e::Mouse mouse(app.origin());
    auto click = [&](const std::string& name, int wait = 600) {
        ASSERT_TRUE(points.at.count(name)) << name;
        mouse.click(points.at[name], wait);
    };
    auto answer = [&](const std::string& dialog, size_t button) {
        ASSERT_LT(button, points.dialog[dialog].size()) << dialog;
        mouse.click(points.dialog[dialog][button]);
    };
    int shotNumber = 0;
    auto shot = [&](const std::string& what) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%02d_", ++shotNumber);
        const std::string file = (shots / (prefix + what + ".png")).string();
        e2e::screenshot(file, 300);
        return file;
    };
    auto prefs = [&] { return fw::files::readAll((data / "preferences.txt").string()).value_or(""); };
    auto logText = [&] { return fw::files::readAll(log.string()).value_or(""); };
    auto logShows = [&](const std::string& text, int seconds = 5) {
        return e2e::waitFor([&] { return logText().find(text) != std::string::npos; }, seconds);
    };
    auto dialogShown = [&](const std::string& title, const std::string& message) {
        std::string line = "dialog: " + title + " | ";
        for (char c : message) line += c == '\n' ? std::string("\\n") : std::string(1, c);
        return logShows(line + " |");
    };

    // The carousel: two pages right to Pendra, and her picture opens the editor.
    // The carousel builds and draws its first frames; its right button's face below the arrow.
    ASSERT_TRUE(e2e::waitForLight(app.origin() + points.pendra.right + fw::vec2(0, 24), 60)) << "no carousel";
    pause(500);
    shot("carousel");
    mouse.click(points.pendra.right, 900);
    mouse.click(points.pendra.right, 2500);  // eased into place
    shot("carousel_pendra");
    mouse.click(points.pendra.opaque, 500);
    // The first launch: the editor opens with its info panel, which is closed.
    ASSERT_TRUE(e2e::waitFor([&] { return prefs().find("firstTime=yes") != std::string::npos; }, 60))
        << "the editor did not open: " << prefs();
    EXPECT_EQ(prefs().find("loadChar"), std::string::npos) << "the editor took the chosen character";
    pause(3000);
    shot("editor_info");
    click("InfoClose", 1200);
    shot("editor");

    // Body, each pose keyed on release ten frames after the last: the Right Hand turned about
    // the globe's Y ring (OK keys it), then the Left Hand moved, then the Right Hand.
    click("Record");
    click("PlusTen");
    {
        const fw::vec2 hand = points.at["Right Hand"];
        run("xdotool mousemove " + mouse.at(hand) + " mousedown 1");
        pause(300);
        run("xdotool click 3");
        pause(300);
        run("xdotool mouseup 1");
        pause(1200);  // the globe and the joysticks come in
    }
    shot("globe");
    mouse.drag(points.ring, points.ringPull * 60.0f);
    shot("globe_turned");
    click("OK", 2000);  // the globe and the joysticks go
    click("PlusTen");
    mouse.drag(points.at["Left Hand"], {50, -40});
    click("PlusTen");
    mouse.drag(points.at["Right Hand"], {-40, -50});
    shot("posed");

    // Face: the jaw turned and the left eye moved.
    click("PlusTen");
    click("More");
    click("Face", 1200);
    mouse.drag(points.at["Globe_Rotation_Jaw"], {0, 40});
    mouse.drag(points.at["LEyeScrollRect"], {25, -20});
    shot("face");
    click("Face", 1200);

    // Camera: free move, camera record on, the left joystick held right, keyed on release.
    click("Camera");
    click("FreeToggle");
    click("Camera", 1200);
    shot("free_move");
    click("CameraRecord");
    click("PlusTen");
    mouse.drag(points.at["LeftJoystick"], {15, 0}, 4);
    shot("flown");

    // Voice: ten seconds from the disk microphone, named "take", laid under the timeline and
    // delayed by half a second.
    click("Microphone");
    click("recordNewBtn");
    click("micListItems_0", 1500);
    shot("recording");
    pause(10000);  // the ten seconds and the naming view coming in
    shot("naming_take");
    e2e::type("take");
    click("addRecording");
    const fs::path take = data / "take.wav";
    ASSERT_TRUE(e2e::waitForFile(take, 10)) << "the take was not saved";
    click("recordingsListItems_0");
    click("Microphone");
    click("Delay");
    for (int i = 0; i < 10; ++i) click("adjustAudioDelay_1", 150);
    shot("delay");
    click("delayFunction");

    // Effects: antialiasing and bloom on, and the first colour look.
    const std::string plain = shot("before_effects");
    click("Effects");
    click("AA");
    click("BLOOM");
    click("CC");
    shot("effects");
    click("Effects", 1200);
    const std::string graded = shot("after_effects");
    EXPECT_GT(e2e::changedPixels(plain, graded, points.view),
              static_cast<int>(points.view.width * points.view.height / 10))
        << "the look changes the 3D view";

    // Save as "journey".
    click("SaveLoad");
    click("SaveNew");
    e2e::type("journey");
    click("SaveNameConfirm");
    const fs::path saved = data / "journey.vtm";
    ASSERT_TRUE(e2e::waitForFile(saved)) << "the animation was not saved";
    shot("saved");
    click("SaveLoad", 1200);  // the panel goes and the controls it locked come back
    const std::string keyed = shot("before_undo");

    // Undo and redo the last change, the camera's key, with the top bar's buttons: its tick
    // over the slider goes and comes back.
    click("Undo", 1000);
    EXPECT_GT(e2e::changedPixels(keyed, shot("undone"), points.ticks), 0) << "the camera's key is undone";
    click("Redo", 1000);
    EXPECT_EQ(e2e::changedPixels(keyed, shot("redone"), points.ticks), 0) << "and redone";

    // A Half video, named clip1, watched and its path copied.
    click("Video");
    click("CreateVideo");
    shot("video_sizes");
    click("HalfResolution", 1000);
    if (dialogShown("Unsaved Animation", kUnsavedVideo)) {
        shot("unsaved_video");
        answer("Unsaved video", 1);
    }
    ASSERT_TRUE(e2e::waitFor([&] { return recorderFileIn(data); }, 600)) << "the rendering did not finish";
    pause(1000);
    shot("naming_video");
    e2e::type("clip1");
    click("VideoNameConfirm");
    ASSERT_TRUE(
        e2e::waitFor([&] { return fs::exists(data / "clip1.mov") && fs::exists(data / "clip1.png"); }, 10));
    shot("my_videos");
    expectVideo(data / "clip1.mov", width, height, true);
    click("Video 1");
    ASSERT_TRUE(dialogShown("Watch & Share", "You can watch the video or share it!"));
    answer("Watch & Share", 0);
    pause(1500);
    shot("watching");
    click("Done", 800);
    click("Video 1");
    answer("Watch & Share", 1);
    shot("share");
    answer("Share", 2);
    EXPECT_TRUE(logShows("share: shared " + (data / "clip1.mov").string())) << logText();
    click("MyVideosClose");

    // Back to the carousel through the character menu, and on to Kruvo.
    click("Menu");
    click("CharacterMenu");
    ASSERT_TRUE(dialogShown("Character Menu", "Are you sure?"));
    answer("Character Menu", 1);
    if (dialogShown("Unsaved Animation", "There is unsaved animation. Do you want to save your animation?"))
        answer("Unsaved menu", 1);
    ASSERT_TRUE(e2e::waitForLight(app.origin() + points.kruvo.right + fw::vec2(0, 24), 60)) << "no carousel";
    pause(1500);  // its first page's song and pictures start
    shot("carousel_again");
    mouse.click(points.kruvo.right, 2500);
    shot("carousel_kruvo");
    mouse.click(points.kruvo.opaque, 500);
    // The second editor says where it keeps its data, as the first did.
    auto editorsOpened = [&] {
        const std::string text = logText();
        int n = 0;
        for (size_t at = 0; (at = text.find("persistent data path:", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    ASSERT_TRUE(e2e::waitFor([&] { return editorsOpened() == 2; }, 60)) << "the editor did not open again";
    EXPECT_EQ(prefs().find("loadChar"), std::string::npos) << "the editor took the chosen character";
    pause(3000);
    shot("kruvo");

    // Load Pendra's animation onto him: the load dialog warns about the face.
    click("More");
    click("SaveLoad");
    click("Animation 1");
    ASSERT_TRUE(dialogShown("Save or Load",
                            "Save the current animation and overwrite the file 'journey', or load 'journey' "
                            "to the scene?"));
    answer("Save or Load", 1);
    ASSERT_TRUE(dialogShown("Load Animation?", kLoadMessage + "\n\n" + kNote)) << logText();
    shot("load_note");
    answer("Load Animation?", 0);
    shot("loaded");
    click("SaveLoad");

    // A second video, then the first deleted.
    click("Video");
    click("CreateVideo");
    click("HalfResolution", 1000);
    ASSERT_TRUE(e2e::waitFor([&] { return recorderFileIn(data); }, 600)) << "the rendering did not finish";
    pause(1000);
    e2e::type("clip2");
    click("VideoNameConfirm");
    ASSERT_TRUE(e2e::waitFor([&] { return fs::exists(data / "clip2.mov"); }, 10));
    shot("two_videos");
    click("Video 1 Delete");
    ASSERT_TRUE(dialogShown("Delete Video?", ""));
    answer("Delete Video?", 1);
    EXPECT_TRUE(e2e::waitFor([&] { return !fs::exists(data / "clip1.mov"); }, 5));
    EXPECT_FALSE(fs::exists(data / "clip1.png"));
    EXPECT_TRUE(fs::exists(data / "clip2.mov"));
    shot("deleted");

    // The files, as a person would read them.
    const std::string summary = e2e::inspect(saved);
    EXPECT_NE(summary.find("\"Name\":\"Pendra\""), std::string::npos) << summary;
    std::map<std::string, int> keys = e2e::keyCounts(summary);
    ASSERT_EQ(keys.size(), 137u) << summary;
    // One more key on each curve posed, the rest pose's one key on every other.
    const char* posed[] = {"curve_2_rot_", "curve_2_scale_", "curve_2_loc_",  "curve_3_loc_",
                           "curve_Jaw_",   "curve_LeftEye_", "curve_cam_loc_"};
    for (const auto& [curve, count] : keys) {
        bool keyed = false;
        for (const char* prefix : posed) keyed = keyed || curve.rfind(prefix, 0) == 0;
        EXPECT_EQ(count, keyed ? 2 : 1) << curve;
    }
    const std::string wave = run("python3 -c \"import wave; w = wave.open('" + take.string() +
                                 "'); print(w.getnchannels(), w.getsampwidth(), w.getframerate(), "
                                 "w.getnframes())\"");
    EXPECT_EQ(wave, "1 2 44100 441000\n");
    expectVideo(data / "clip2.mov", width, height, false);
    fs::remove_all(data);
    fs::remove(input);
    fs::remove(log);
}

}  // namespace

TEST(JourneyWindow, FromTheCarouselToASharedVideoAndOnToAnotherCharacterInLandscape) {
    journey(1280, 720);
}

TEST(JourneyWindow, FromTheCarouselToASharedVideoAndOnToAnotherCharacterInPortrait) {
    journey(720, 1280);
}
