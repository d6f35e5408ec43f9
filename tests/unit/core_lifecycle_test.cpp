// Component lifecycle order, activation, deferred destroy, calls by name and routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/log.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

using namespace fw;

namespace {

// Runs small scenes through HeadlessRunner and checks the order and the frame in which things
// happen. Recorder appends each lifecycle call to this shared list, while Timed and Stepper note
// the frame number at which a delayed call or a routine step ran. The cases register a scene
// builder, load it, step frames and compare the records with exact lists. The list is global, so
// Fixture empties it before each test, and cases empty it again between phases to see only new
// calls.
std::vector<std::string> gEvents;

struct Recorder : Component {
    std::string id;
    explicit Recorder(std::string i) : id(std::move(i)) {}
    void awake() override { gEvents.push_back(id + ".awake"); }
    void onEnable() override { gEvents.push_back(id + ".enable"); }
    void start() override { gEvents.push_back(id + ".start"); }
    void update() override { gEvents.push_back(id + ".update"); }
    void onDisable() override { gEvents.push_back(id + ".disable"); }
    void onDestroy() override { gEvents.push_back(id + ".destroy"); }
};

struct Timed : Component {
    std::vector<std::pair<std::string, int>> calls;
    // The names are bound in the constructor, so a test can schedule them by string as soon as
    // addComponent returns.
    Timed() {
        bindMethod("hideTime", [this] { calls.push_back({"hideTime", engine().clock().frameCount}); });
        bindMethod("tick", [this] { calls.push_back({"tick", engine().clock().frameCount}); });
        // Cancels the repeating call from inside another scheduled call, so the schedule changes
        // while it is being worked through.
        bindMethod("cancelTick", [this] { cancelInvoke("tick"); });
    }
};

struct Stepper : Component {
    std::vector<int> frames;
    Operation op;
    // Notes the frame before the first wait and after each of the three waits, so a full run
    // leaves four entries and the length of the list tells where the routine is held.
    Routine run() {
        frames.push_back(engine().clock().frameCount);
        co_await nextFrame();
        frames.push_back(engine().clock().frameCount);
        co_await waitSeconds(0.1f);
        frames.push_back(engine().clock().frameCount);
        // The operation is a member so that the test can complete it from outside.
        co_await op;
        frames.push_back(engine().clock().frameCount);
    }
};

struct Fixture : ::testing::Test {
    HeadlessRunner runner;
    void SetUp() override { gEvents.clear(); }
    // Goes through all objects because the scene's own find skips inactive ones. Returns null when
    // no name matches.
    Object* findAny(const std::string& name) {
        for (Object* o : runner.scene()->allObjects())
            if (o->name() == name) return o;
        return nullptr;
    }
};

using Events = std::vector<std::string>;

}  // namespace

TEST_F(Fixture, LoadingRunsEveryCreationStepBeforeAnyFirstFrame) {
    runner.registerScene("S", [](Scene& s) {
        Object& a = s.createObject("A");
        a.addComponent<Recorder>("a1");
        a.addComponent<Recorder>("a2");
        Object& hidden = s.createObject("Hidden");
        hidden.addComponent<Recorder>("h");
        // Switched off while the scene is still being built, so its recorder gets neither awake
        // nor enable on load.
        hidden.setActive(false);
        s.createObject("B").addComponent<Recorder>("b");
    });
    runner.load("S");
    // Awake and enable run as a pair for each component, not as two passes over the scene.
    EXPECT_EQ(gEvents, (Events{"a1.awake", "a1.enable", "a2.awake", "a2.enable", "b.awake", "b.enable"}));
    gEvents.clear();
    runner.step();
    // Start does run as a pass of its own: every start comes before the first update.
    EXPECT_EQ(gEvents, (Events{"a1.start", "a2.start", "b.start", "a1.update", "a2.update", "b.update"}));

    // Activating runs the creation and enable steps at once; start waits for the next frame.
    gEvents.clear();
    Object* hidden = findAny("Hidden");
    ASSERT_NE(hidden, nullptr);
    hidden->setActive(true);
    EXPECT_EQ(gEvents, (Events{"h.awake", "h.enable"}));
    gEvents.clear();
    hidden->setActive(false);
    EXPECT_EQ(gEvents, (Events{"h.disable"}));
    gEvents.clear();
    runner.step();
    // The hidden object was on and off again between two frames, so its start has not run either.
    EXPECT_EQ(gEvents, (Events{"a1.update", "a2.update", "b.update"})) << "inactive objects run nothing";
}

TEST_F(Fixture, DestroyIsDeferredToTheEndOfTheFrame) {
    Object* victim = nullptr;
    runner.registerScene("S", [&](Scene& s) {
        victim = &s.createObject("Victim");
        victim->addComponent<Recorder>("v");
        s.createObject("Child", victim).addComponent<Recorder>("c");
    });
    runner.load("S");
    runner.step();
    gEvents.clear();
    Timed& t = victim->addComponent<Timed>();
    t.invoke("hideTime", 0.5f);
    // Only the lookup changes at once. The hooks wait, and the victim and its child still get
    // their update in the coming frame.
    runner.scene()->destroy(*victim);
    EXPECT_EQ(runner.scene()->find("Victim"), nullptr);
    EXPECT_TRUE(gEvents.empty());
    runner.step();
    // Children go first; the pending invocation of the destroyed component is dropped.
    EXPECT_EQ(gEvents, (Events{"v.update", "c.update", "c.disable", "c.destroy", "v.disable", "v.destroy"}));
    // The call was due in 0.5 s, about 30 frames away, so an empty scheduler after one step means
    // it was dropped, not run.
    EXPECT_EQ(runner.engine().scheduler().pendingCount(), 0u);
}

TEST_F(Fixture, InvocationsRunOnTheScaledClock) {
    Timed* t = nullptr;
    runner.registerScene("S", [&](Scene& s) { t = &s.createObject("T").addComponent<Timed>(); });
    runner.load("S");
    // Clock time after frame n is n/60 s. Due times below avoid float ties.
    t->invoke("hideTime", 0.045f);              // frame 3 (0.05 s)
    // Due at 0.005, 0.055 and 0.105 s. Frame 3 is at 0.05 s, too early for the second tick, so it
    // runs in frame 4 (0.067 s); the third would fall in frame 7 (0.117 s).
    t->invokeRepeating("tick", 0.005f, 0.05f);  // frames 1, 4, 7, ...
    t->invoke("cancelTick", 0.085f);            // frame 6 stops the ticks
    // Twelve frames go past frames 7 and 10, where ticks would show up if the cancel had failed.
    runner.step(12);
    using Calls = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(t->calls, (Calls{{"tick", 1}, {"hideTime", 3}, {"tick", 4}}));

    // Time scale 0 freezes invocations.
    runner.engine().clock().timeScale = 0.0f;
    // The clock stands at 12/60 = 0.2 s, so this is due at 0.21 s. Five frozen frames do not get
    // there; one frame at normal scale reaches 0.217 s.
    t->invoke("hideTime", 0.01f);
    runner.step(5);
    EXPECT_EQ(t->calls.size(), 3u);
    runner.engine().clock().timeScale = 1.0f;
    runner.step(1);
    EXPECT_EQ(t->calls.size(), 4u);

    // Unknown names are a log line, not a crash.
    std::vector<std::string> lines;
    auto old = setLogSink([&](LogLevel, std::string_view m) { lines.emplace_back(m); });
    t->invoke("noSuchMethod", 0.0f);
    runner.step();
    t->object().sendMessage("alsoMissing");
    // The sink writes to a local vector by reference, so the old one must be back before the test
    // returns.
    setLogSink(old);
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(Fixture, RoutinesWaitFramesSecondsAndOperations) {
    Stepper* s = nullptr;
    runner.registerScene("S", [&](Scene& sc) { s = &sc.createObject("R").addComponent<Stepper>(); });
    runner.load("S");
    runner.step();  // frame 1
    s->startRoutine(s->run());
    EXPECT_EQ(s->frames, std::vector<int>{1}) << "a routine runs at once up to its first wait";
    runner.step();  // frame 2: after one frame
    EXPECT_EQ(s->frames, (std::vector<int>{1, 2}));
    runner.step(5);  // frames 3-7: 0.1 s after 2/60 s is reached at frame 8
    EXPECT_EQ(s->frames.size(), 2u);
    runner.step(1);
    EXPECT_EQ(s->frames, (std::vector<int>{1, 2, 8}));
    runner.step(3);
    EXPECT_EQ(s->frames.size(), 3u);
    // The last entry is 12, not 11: completing the operation only makes the routine ready, and it
    // goes on within the next step.
    s->op.complete();
    runner.step();
    EXPECT_EQ(s->frames, (std::vector<int>{1, 2, 8, 12}));
}

TEST_F(Fixture, DeactivationStopsRoutinesAndUnloadDropsEverything) {
    Stepper* s = nullptr;
    runner.registerScene("S", [&](Scene& sc) {
        s = &sc.createObject("R").addComponent<Stepper>();
        sc.createObject("T").addComponent<Timed>();
    });
    runner.registerScene("Other", [](Scene& sc) { sc.createObject("Nothing"); });
    runner.load("S");
    runner.step();
    s->startRoutine(s->run());
    s->object().setActive(false);
    runner.step(20);
    // Without the stop, the routine would have added an entry after a single frame.
    EXPECT_EQ(s->frames.size(), 1u);
    s->object().setActive(true);

    s->startRoutine(s->run());
    runner.scene()->find("T")->getComponent<Timed>()->invoke("hideTime", 1.0f);
    // The new routine and the delayed call. The routine stopped earlier is not counted, so
    // reactivating the object did not bring it back.
    EXPECT_EQ(runner.engine().scheduler().pendingCount(), 2u);
    runner.load("Other");
    EXPECT_EQ(runner.engine().scheduler().pendingCount(), 0u);
    EXPECT_EQ(runner.scene()->name(), "Other");
    EXPECT_NE(runner.scene()->find("Nothing"), nullptr);
    // 100 frames are about 1.67 s, past the 1 s due time of hideTime. A call that outlived its
    // scene would run here.
    runner.step(100);
}

TEST_F(Fixture, BackgroundLoadBecomesCurrentOnALaterFrame) {
    runner.registerScene("A", [](Scene& s) { s.createObject("InA"); });
    runner.registerScene("B", [](Scene& s) { s.createObject("InB").addComponent<Recorder>("b"); });
    runner.load("A");
    ASSERT_TRUE(runner.engine().scenes().loadInBackground("B"));
    EXPECT_NE(runner.scene()->find("InA"), nullptr) << "the old scene stays until a frame ends";
    runner.engine().scenes().waitForBackgroundLoad();
    // A finished load alone does not switch scenes; the switch happens in the step below.
    EXPECT_EQ(runner.scene()->name(), "A");
    runner.step();
    ASSERT_EQ(runner.scene()->name(), "B");
    EXPECT_NE(runner.scene()->find("InB"), nullptr);
    EXPECT_EQ(runner.scene()->find("InA"), nullptr);
    EXPECT_FALSE(runner.load("NoSuchScene"));
}
