// Rig description hand-over, the editor's character choice, and name re-binding.
#include "app/rig/character_variables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "framework/core/log.h"
#include "framework/gui/dialogs.h"
#include "framework/physics/collider.h"
#include "framework/render/camera.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace {

using namespace vantrel;

// Consumers of the hand-over as the editor's components join it.
struct Consumer : fw::Component, RigConsumer {};
// Keeps the last transform it was given, so a test can compare it with the hips controller.
struct Follower : fw::Component, RigTargetFollower {
    fw::Transform* target = nullptr;
    void setTarget(fw::Transform* t) override { target = t; }
};
// The editor shell runs the choice in its creation step.
struct Selector : fw::Component {
    // The scene builder assigns this after adding the component, so awake must come later than
    // that: calling an empty std::function throws.
    std::function<void()> run;
    void awake() override { run(); }
};

// Plain pointers into the loaded scene, owned by it. They are good only until the next load, which
// fills the struct afresh.
struct Editor {
    fw::Object* ui = nullptr;
    fw::Object* orbitParent = nullptr;
    fw::Object* globe = nullptr;
    std::vector<fw::Object*> characters;
    std::vector<fw::Object*> cameras;
};

// Copies the interface, orbit and globe pointers out of the editor struct, so those three objects
// must exist before the first character is made.
fw::Object& makeCharacter(fw::Scene& s, const std::string& name, const Editor& ed) {
    fw::Object& c = s.createObject(name);
    auto& v = c.addComponent<CharacterVariables>();
    v.CharacterName = name;
    // Pushed in the order of the name table, so an index such as kHips finds the controller of
    // that name.
    for (int i = 0; i < kBodyControllerCount; ++i)
        v.IKControllersBody.push_back(&s.createObject(std::string(kBodyControllerNames[i]), &c));
    auto& e = c.addComponent<EnableCharacter>();
    e.ControllerUI = ed.ui;
    e.CamOrbitParent = ed.orbitParent;
    e.GlobeRotationJawZ = ed.globe;
    // Left inactive, so that a later setActive(true) is a real change of state; that change is
    // what stores the name and hands over the rig.
    c.setActive(false);
    return c;
}

// Gives each test its own engine and preferences file. A test usually sets the stored name, calls
// load(), and then reads what the choice left behind in ed and result.
class RigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fw::discardLog();
        // The process id keeps test processes running side by side from sharing one preferences
        // file.
        prefsPath =
            (std::filesystem::temp_directory_path() / ("vantrel_rig_prefs_" + std::to_string(::getpid())))
                .string();
        // A file left by an earlier process with the same id would otherwise bring in a stored
        // name the test did not set.
        std::filesystem::remove(prefsPath);
        fw::EngineOptions o;
        o.preferencesPath = prefsPath;
        engine = std::make_unique<fw::Engine>(o);
    }
    void TearDown() override {
        // The engine goes first, so whatever it still does with the preferences file is over
        // before the file is removed.
        engine.reset();
        std::filesystem::remove(prefsPath);
        fw::setLogSink(nullptr);
    }
    // Builds an editor with three characters; `select` runs the choice in the creation step.
    void load(bool select = true) {
        // The flag is captured by value because the builder is stored and runs outside this
        // statement. Tests that loop call load() again, which registers the same scene name anew.
        engine->scenes().registerScene("All", [this, select](fw::Scene& s) {
            // Drops the pointers of the previous scene; without this a second load would append to
            // the lists and leave six characters, three of them stale.
            ed = {};
            ed.ui = &s.createObject("UI");
            ed.ui->addComponent<Consumer>();
            ed.orbitParent = &s.createObject("Orbit");
            ed.orbitParent->addComponent<Follower>();
            ed.globe = &s.createObject("Globe_Rotation_Jaw_Z");
            ed.globe->addComponent<Consumer>();
            for (const char* n : {"Tilbo", "Grom", "Rimble"})
                ed.characters.push_back(&makeCharacter(s, n, ed));
            for (const char* n : {"CamFree", "CamOrbit", "CamRecord"}) {
                ed.cameras.push_back(&s.createObject(n));
                ed.cameras.back()->addComponent<fw::Camera>();
            }
            // Made last, when the character and camera lists are complete. The lambda reads them
            // through this when it runs, not when it is assigned.
            if (select)
                s.createObject("Selector").addComponent<Selector>().run = [this] {
                    result = selectCharacterOnEntry(engine->prefs(), ed.characters, ed.cameras);
                };
        });
        engine->scenes().load("All");
    }
    // Null until a character has been activated, since nothing else hands the interface object a
    // rig.
    CharacterVariables* given() const { return ed.ui->getComponent<Consumer>()->variables; }
    // Lists root objects that carry a rig description, active or not, which leaves out the
    // interface, the cameras and the other helpers.
    std::vector<std::string> remaining() const {
        std::vector<std::string> out;
        for (fw::Object* r : engine->scene()->roots())
            if (r->getComponent<CharacterVariables>()) out.push_back(r->name());
        return out;
    }

    std::string prefsPath;
    std::unique_ptr<fw::Engine> engine;
    Editor ed;
    CharacterSelection result;
};

TEST_F(RigTest, KeepsTheStoredCharacterAndHandsItsRigToEveryConsumer) {
    struct Case {
        const char* stored;
        const char* kept;
        bool glow;
        bool fellBack;
    };
    // Grom is the case with glow on and Rimble the one with it off. A name that matches nobody
    // falls back to the first in the list, Tilbo, and reports it.
    for (Case c : {Case{"Grom", "Grom", true, false}, Case{"Rimble", "Rimble", false, false},
                   Case{"Nobody", "Tilbo", false, true}}) {
        SCOPED_TRACE(c.stored);
        // Stored before load(), because the choice reads it while the scene is being created.
        engine->prefs().setString(kLoadCharKey, c.stored);
        load();
        engine->step(1.0f / 60);
        EXPECT_EQ(remaining(), std::vector<std::string>{c.kept});
        ASSERT_NE(result.character, nullptr);
        EXPECT_EQ(result.character->name(), c.kept);
        EXPECT_TRUE(result.character->activeSelf());
        EXPECT_EQ(result.glow, c.glow);
        for (fw::Object* cam : ed.cameras)
            EXPECT_EQ(cam->getComponent<fw::Camera>()->glow, c.glow) << cam->name();
        // Falling back to another character is reported through the result alone, with no dialog.
        EXPECT_EQ(fw::dialogs().count(), 0);
        EXPECT_EQ(result.fellBack, c.fellBack);
        // Activating a character writes its name under this key, yet after the choice the key must
        // be gone, so a stored name serves for one entry.
        EXPECT_FALSE(engine->prefs().hasKey(kLoadCharKey));

        auto* v = result.character->getComponent<CharacterVariables>();
        EXPECT_EQ(given(), v);
        EXPECT_EQ(ed.globe->getComponent<Consumer>()->variables, v);
        // The orbit follows the hips controller of the kept character, not its root.
        EXPECT_EQ(ed.orbitParent->getComponent<Follower>()->target,
                  &v->IKControllersBody[kHips]->transform());
    }
}

TEST_F(RigTest, NoStoredNameKeepsEveryCharacterAsItIs) {
    // The null entry stands for a missing key, the other is stored as it is; both have to end in
    // the same way.
    for (const char* stored : std::initializer_list<const char*>{"", nullptr}) {
        if (stored)
            engine->prefs().setString(kLoadCharKey, stored);
        else
            engine->prefs().deleteKey(kLoadCharKey);
        load();
        engine->step(1.0f / 60);
        EXPECT_TRUE(result.noStoredName);
        ASSERT_NE(fw::dialogs().top(), nullptr);
        EXPECT_EQ(fw::dialogs().top()->title(), "Error loading character");
        EXPECT_EQ(fw::dialogs().top()->message(), "Reinstalling the app might solve the problem.");
        ASSERT_EQ(fw::dialogs().top()->buttonCount(), 1);
        EXPECT_EQ(fw::dialogs().top()->buttonLabel(0), "Ok");
        // Pressing the button also closes the dialog, so the second round starts with none open.
        EXPECT_TRUE(fw::dialogs().pressTop("Ok"));
        EXPECT_EQ(fw::dialogs().count(), 0);
        EXPECT_EQ(result.character, nullptr);
        // Nothing is removed and nothing is activated, which is why no rig reaches the interface
        // either.
        EXPECT_EQ(remaining().size(), 3u);
        for (fw::Object* c : ed.characters) EXPECT_FALSE(c->activeSelf());
        EXPECT_EQ(given(), nullptr);
        engine->step(1.0f / 60);  // the editor keeps running without a character
    }
}

TEST_F(RigTest, ActivationStoresTheNameAndDeactivationChangesNothing) {
    // No selector here, so the test itself makes the one activation it looks at.
    load(false);
    ed.characters[2]->setActive(true);
    EXPECT_EQ(engine->prefs().getString(kLoadCharKey), "Rimble");
    EXPECT_EQ(given(), ed.characters[2]->getComponent<CharacterVariables>());
    ed.characters[2]->setActive(false);
    // The hand-over is not taken back: consumers keep the last rig they were given.
    EXPECT_EQ(given(), ed.characters[2]->getComponent<CharacterVariables>());
}

TEST_F(RigTest, SwapVariablesRepointsReferencesToSameNamedObjectsOfItsOwnHierarchy) {
    load(false);
    fw::Scene& s = *engine->scene();
    fw::Object& other = *ed.characters[0];
    fw::Object& mine = *ed.characters[1];
    auto& v = *mine.getComponent<CharacterVariables>();
    // Point everything at the other character, as a copied rig description would.
    v.IKControllersBody = other.getComponent<CharacterVariables>()->IKControllersBody;
    // Shares its name with an object in the own hierarchy and so must be swapped, while the next
    // one has no counterpart there.
    fw::Object& foreignNeck = s.createObject("neck", &other);
    fw::Object& foreignOnly = s.createObject("only elsewhere", &other);
    auto& foreignCollider = s.createObject("body", &other).addComponent<fw::SphereCollider>();
    v.NeckBone = &foreignNeck;
    v.CharacterBones = {&foreignOnly, nullptr};
    v.CharacterColliders = {&foreignCollider};

    fw::Object& spine = s.createObject("spine", &mine);
    fw::Object& firstNeck = s.createObject("neck", &spine);
    fw::Object& lastNeck = s.createObject("neck", &mine);  // later in pre-order: wins
    fw::Object& body = s.createObject("body", &spine);
    auto& myCollider = body.addComponent<fw::SphereCollider>();
    // Added once the foreign references and the own hierarchy are both in place and the character
    // is still inactive, so the swap has all it needs whenever it runs.
    mine.addComponent<SwapVariables>();
    (void)firstNeck;

    mine.setActive(true);
    engine->step(1.0f / 60);

    for (int i = 0; i < kBodyControllerCount; ++i) {
        // Both characters have controllers with the same names, so the parent is what tells the
        // own one from the foreign one.
        EXPECT_EQ(v.IKControllersBody[i]->transform().parent(), &mine.transform()) << i;
        EXPECT_EQ(v.IKControllersBody[i]->name(), kBodyControllerNames[i]);
    }
    EXPECT_EQ(v.NeckBone, &lastNeck);
    EXPECT_EQ(v.CharacterBones[0], &foreignOnly);  // no such name here: kept
    EXPECT_EQ(v.CharacterBones[1], nullptr);       // empty entries stay empty
    ASSERT_EQ(v.CharacterColliders.size(), 1u);
    EXPECT_EQ(v.CharacterColliders[0], &myCollider);  // the collider, not its object
}

}  // namespace
