#pragma once
// Animation players.
//
// An `Animation` component holds clips by name and one state per clip (enabled, weight, time,
// speed, layer). Every frame, in the engine's Animate phase, each active player advances its
// enabled states by the scaled frame time times their speed and writes their bindings to the
// objects. A state that runs past its clip's end stops there and leaves the end pose; a stopped
// player leaves the last written values in place.
//
// Writing: transform properties ("localPosition.x/y/z", "localRotation.w/x/y/z",
// "localScale.x/y/z") are written by the player itself; a rotation is normalised from its four
// components. Any other (component type, property) is written by the writer registered for it
// in the `PropertyWriters` of the engine's `AnimationSystem`. A binding whose object, component
// or writer is missing writes nothing, and so does a curve without keys.
//
// Several enabled states writing one property: they are applied in layer order (then in the
// order the clips were added), each blending the value so far towards its own by its weight.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/anim/clip.h"
#include "framework/scene/component.h"

namespace fw {

class Engine;
class Animation;

// Writes one property of a component on `target`; returns false when `target` has no such
// component (nothing written).
using PropertyWriter = std::function<bool(Object& target, float value)>;
// Reads the current value (used to blend partial weights); optional.
using PropertyReader = std::function<bool(const Object& target, float& value)>;

class PropertyWriters {
  public:
    void add(std::string componentType, std::string property, PropertyWriter writer,
             PropertyReader reader = {});
    struct Entry {
        PropertyWriter write;
        PropertyReader read;
    };
    const Entry* find(std::string_view componentType, std::string_view property) const;
    std::uint64_t revision() const { return revision_; }

  private:
    std::map<std::string, Entry, std::less<>> entries_;  // key: type, US, property
    std::uint64_t revision_ = 1;
};

// The engine service that advances every player in the Animate phase. Made on first use.
class AnimationSystem {
  public:
    explicit AnimationSystem(Engine& engine);
    ~AnimationSystem();
    AnimationSystem(const AnimationSystem&) = delete;
    AnimationSystem& operator=(const AnimationSystem&) = delete;

    PropertyWriters& writers() { return writers_; }
    // Advances and writes every active player by `dt` seconds (the Animate hook calls it with
    // the frame's scaled time).
    void advance(float dt);

  private:
    friend class Animation;
    void add(Animation* a);
    void remove(Animation* a);
    Engine& engine_;
    int hook_ = 0;
    PropertyWriters writers_;
    std::vector<Animation*> players_;
};

// The engine's animation system (created, with the standard writers, when missing).
AnimationSystem& animationSystem(Engine& engine);

// The writers of the framework's own components live with those components, in the modules above
// (render: the camera's, physics: the colliders'). Each module adds its set once, from a static
// initializer of the file that defines the component, so a program that has the component has its
// writers; every new animation system starts with all sets. Returns true, for that initializer.
using PropertyWriterSet = void (*)(PropertyWriters& writers);
bool addStandardPropertyWriters(PropertyWriterSet set);
// Runs every set added; called once by a system when it is made.
void registerStandardPropertyWriters(PropertyWriters& writers);

// Writer and reader of a component's on/off switch: a flag curve is 0 or 1, in between snaps to
// the nearer.
template <class C>
void addEnabledWriter(PropertyWriters& writers, const char* componentType) {
    writers.add(
        componentType, "enabled",
        [](Object& o, float v) {
            auto* c = o.getComponent<C>();
            if (!c) return false;
            bool on = v >= 0.5f;
            if (c->enabled() != on) c->setEnabled(on);
            return true;
        },
        [](const Object& o, float& v) {
            auto* c = o.getComponent<C>();
            if (c) v = c->enabled() ? 1.0f : 0.0f;
            return c != nullptr;
        });
}

class AnimationState {
  public:
    const std::string& name() const { return name_; }
    AnimationClip* clip() const { return clip_.get(); }
    float length() const { return clip_ ? clip_->length() : 0.0f; }

    bool enabled = false;
    float weight = 0.0f;
    float time = 0.0f;  // seconds into the clip
    float speed = 1.0f;
    int layer = 0;

  private:
    friend class Animation;
    std::string name_;
    std::shared_ptr<AnimationClip> clip_;
    int order_ = 0;
    bool ending_ = false;
    // Resolved bindings, refreshed when the clip or the writer registry changes.
    struct Resolved {
        const CurveBinding* binding;
        Object* target;
        int transformProperty;  // -1: not a transform property
        const PropertyWriters::Entry* writer;
    };
    std::vector<Resolved> resolved_;
    std::uint64_t clipRevision_ = 0;
    std::uint64_t writersRevision_ = 0;
};

class Animation : public Component {
  public:
    Animation() = default;
    ~Animation() override;

    // Registers a clip under `name` (the clip's own name when empty); the player shares it with
    // the scene. Adding under a name already used replaces that clip and resets its state.
    void addClip(std::shared_ptr<AnimationClip> clip, std::string name = {});
    void removeClip(std::string_view name);
    int clipCount() const { return static_cast<int>(states_.size()); }
    AnimationClip* clip(std::string_view name) const;
    // The state of the clip of that name; null when there is none.
    AnimationState* state(std::string_view name);
    AnimationState* operator[](std::string_view name) { return state(name); }
    const std::vector<std::unique_ptr<AnimationState>>& states() const { return states_; }

    // Enables the named state (weight 1) from the time it holds, and stops the other states of
    // its layer. False when there is no such clip.
    bool play(std::string_view name);
    // Disables every state and rewinds it; the objects keep the pose last written.
    void stop();
    void stop(std::string_view name);
    bool isPlaying() const;
    bool isPlaying(std::string_view name) const;

    // Writes every enabled state at its current time, now.
    void sample();
    // One frame: advance the enabled states by `dt`, stop those past their end, write.
    void advance(float dt);

    void awake() override;
    void onDestroy() override;

  private:
    friend class AnimationSystem;
    void resolve(AnimationState& s);
    // Values written to one transform during one pass, committed together so a rotation is
    // normalised from all four of its components.
    struct TransformPose {
        Object* target;
        float v[10];
        unsigned written;  // bit per property
    };
    void write(const std::vector<AnimationState*>& states);
    std::vector<std::unique_ptr<AnimationState>> states_;
    std::vector<AnimationState*> order_;
    std::vector<TransformPose> poses_;
    AnimationSystem* system_ = nullptr;
    int nextOrder_ = 0;
};

}  // namespace fw
