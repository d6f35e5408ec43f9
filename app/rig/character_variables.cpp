/*
 * Narrows the scene's characters down to one and wires that character's rig description into the
 * editor. selectCharacterOnEntry finds the stored name, destroys the other characters and
 * activates the kept one, whose EnableCharacter stores the name again and passes the description
 * to the consumers. SwapVariables re-points the description's references by object name, in place,
 * so consumers that already hold the pointer see the new entries. The key is deleted only after
 * activation has run, because activation writes it.
 */
#include "app/rig/character_variables.h"

#include <functional>

#include "framework/core/log.h"
#include "framework/core/prefs.h"
#include "framework/gui/dialogs.h"
#include "framework/physics/collider.h"
#include "framework/render/camera.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace vantrel {

int handOverVariables(fw::Object* consumer, CharacterVariables* variables) {
    if (!consumer || consumer->destroyed()) return 0;
    int n = 0;
    for (const auto& c : consumer->components()) {
        // Consumers are found by the mixin they derive from, so one object can carry several and n
        // counts each. The pointer is stored without ownership and stays tied to the character's
        // component.
        if (auto* r = dynamic_cast<RigConsumer*>(c.get())) {
            r->variables = variables;
            ++n;
        }
    }
    return n;
}

void EnableCharacter::onEnable() {
    activate();
}

void EnableCharacter::onDisable() {
    fw::logf(fw::LogLevel::Info, "character %s deactivated", object().name().c_str());
}

void EnableCharacter::activate() {
    // The name is stored before the rig description is looked up, so a character without one still
    // leaves its name under the key.
    engine().prefs().setString(kLoadCharKey, object().name());
    CharacterVariables* v = object().getComponent<CharacterVariables>();
    if (!v) {
        fw::logf(fw::LogLevel::Warning, "character %s has no rig description", object().name().c_str());
        return;
    }
    for (fw::Object* o : {CamFree, CamOrbit, ControllerUI, ControllerEffects, ControllerAnimation,
                          GlobeRotation, GlobeRotationX, GlobeRotationY, GlobeRotationZ, GlobeRotationJaw,
                          GlobeRotationJawX, GlobeRotationJawY, GlobeRotationJawZ})
        handOverVariables(o, v);
    if (CamOrbitParent && !CamOrbitParent->destroyed()) {
        // An empty controller list must not be indexed; the followers are then sent a null target
        // instead.
        fw::Object* hips = v->IKControllersBody.empty() ? nullptr : v->IKControllersBody[kHips];
        for (const auto& c : CamOrbitParent->components())
            if (auto* f = dynamic_cast<RigTargetFollower*>(c.get()))
                f->setTarget(hips ? &hips->transform() : nullptr);
    }
}

// Re-binding runs when the character becomes active, while objects that the selection is
// destroying still exist, so reading an entry's name is always safe; the first frame only
// repeats it if activation did not get to it.
void SwapVariables::awake() {
    rebind();
    done_ = true;
}

void SwapVariables::start() {
    if (!done_) rebind();
}

namespace {

// Lists a parent before its children. An inactive or destroyed child is left out with everything
// below it, while the starting transform is added untested.
void collectPreOrder(fw::Transform& t, std::vector<fw::Transform*>& out) {
    out.push_back(&t);
    for (fw::Transform* c : t.children())
        if (c->object().activeSelf() && !c->object().destroyed()) collectPreOrder(*c, out);
}

void rebindArray(std::vector<fw::Object*>& entries, fw::Object& candidate) {
    // The entry has the same name after re-pointing, so a later candidate of that name replaces it
    // again: with two objects called "Jaw", the second in the list stays. Null entries stay null.
    for (fw::Object*& e : entries)
        if (e && e->name() == candidate.name()) e = &candidate;
}

}  // namespace

void SwapVariables::rebind() {
    CharacterVariables* v = object().getComponent<CharacterVariables>();
    if (!v) return;
    std::vector<fw::Transform*> order;
    collectPreOrder(transform(), order);
    for (fw::Transform* t : order) {
        fw::Object& o = t->object();
        for (auto* arr : {&v->IKControllersBody, &v->IKControllersFace1, &v->IKControllersFace2,
                          &v->CharacterBones, &v->RotationBones, &v->ScaleBones})
            rebindArray(*arr, o);
        if (v->NeckBone && v->NeckBone->name() == o.name()) v->NeckBone = &o;
        if (v->NostrilsBone && v->NostrilsBone->name() == o.name()) v->NostrilsBone = &o;
        for (auto* arr :
             {&v->IKControllerMeshesBody, &v->IKControllerMeshesFace1, &v->IKControllerMeshesFace2})
            rebindArray(*arr, o);
        for (fw::Collider*& c : v->CharacterColliders) {
            if (!c || c->object().name() != o.name()) continue;
            // An object of that name without a collider keeps the old entry.
            if (fw::Collider* mine = o.getComponent<fw::Collider>()) c = mine;
        }
    }
}

void setCameraGlow(fw::Object* camera, bool on) {
    if (!camera || camera->destroyed()) return;
    fw::Camera* cam = camera->getComponent<fw::Camera>();
    if (!cam) cam = camera->getComponentInChildren<fw::Camera>(true);
    if (cam)
        cam->glow = on;
    else
        fw::logf(fw::LogLevel::Warning, "%s has no camera for the glow", camera->name().c_str());
}

void showCharacterLoadError() {
    auto d = fw::dialogs().create(kLoadErrorTitle, kLoadErrorMessage);
    d->addButton("Ok", [] {});
    d->setDismissListener([] { fw::logInfo("dismiss listener"); });
    d->show();
}

CharacterSelection selectCharacterOnEntry(fw::Preferences& prefs, const std::vector<fw::Object*>& characters,
                                          const std::vector<fw::Object*>& glowCameras) {
    CharacterSelection result;
    std::string stored = prefs.getString(kLoadCharKey);
    if (stored.empty()) {
        fw::logError(std::string(kLoadErrorTitle) + ". " + kLoadErrorMessage);
        result.noStoredName = true;
        showCharacterLoadError();
        return result;
    }

    fw::Object* keep = nullptr;
    // The first match is kept. A second character of the same name is destroyed below, since that
    // loop compares pointers and not names.
    for (fw::Object* c : characters)
        if (c && !c->destroyed() && c->name() == stored) {
            keep = c;
            break;
        }
    if (!keep) {
        // An unknown name (a renamed character, an edited preference file): open with the first
        // character rather than an empty editor.
        for (fw::Object* c : characters)
            if (c && !c->destroyed()) {
                keep = c;
                break;
            }
        // keep is still null here when every entry is null or destroyed; no fallback is then
        // reported and the result carries a null character.
        if (keep) {
            result.fellBack = true;
            fw::logf(fw::LogLevel::Warning, "no character named \"%s\"; opening %s", stored.c_str(),
                     keep->name().c_str());
        }
    }

    for (fw::Object* c : characters) {
        if (!c || c->destroyed()) continue;
        if (c == keep) {
            if (c->activeSelf()) {
                // Already active: its activation step ran before the selection; run it again
                // so the hand-over reaches this editor's consumers.
                if (auto* e = c->getComponent<EnableCharacter>()) e->activate();
            } else {
                c->setActive(true);
            }
            // The kept character's own name is tested, not the stored one, so falling back to
            // "Grom" switches the glow on too.
            if (c->name() == "Grom") {
                result.glow = true;
                for (fw::Object* cam : glowCameras) setCameraGlow(cam, true);
            }
        } else {
            c->scene().destroy(*c);
        }
    }
    result.character = keep;
    // This has to follow the loop: activate() writes the key again while the kept character is
    // switched on, and an earlier delete would leave the name stored.
    prefs.deleteKey(kLoadCharKey);
    return result;
}

}  // namespace vantrel
