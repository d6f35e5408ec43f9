/*
 * Plays keyframe clips on objects once per frame. A per-engine service hooks the Animate phase and
 * advances its registered players; a player moves its enabled states' clocks, sorts those states
 * by layer, resolves their bindings to targets and writers, and evaluates the curves. Transform
 * values gather in per-object poses that are committed at the end of a pass, while other
 * properties go straight through registered writers. Resolved bindings are cached against the
 * revisions of the clip and the writer registry, so changes to either must bump a revision.
 */
#include "framework/anim/animation.h"

#include <algorithm>
#include <cmath>

#include "framework/scene/engine.h"

namespace fw {

// ---- writer registry ----

void PropertyWriters::add(std::string componentType, std::string property, PropertyWriter writer,
                          PropertyReader reader) {
    // The separator keeps pairs such as "ab" + "c" and "a" + "bc" from sharing a key. Adding an
    // existing pair replaces its entry in place, and map nodes do not move, so Entry pointers held
    // by states stay valid.
    entries_[componentType + '\x1f' + property] = Entry{std::move(writer), std::move(reader)};
    // Makes states resolve again, so a binding skipped for want of a writer picks up one added
    // later.
    ++revision_;
}

const PropertyWriters::Entry* PropertyWriters::find(std::string_view componentType,
                                                    std::string_view property) const {
    std::string key;
    key.reserve(componentType.size() + property.size() + 1);
    key.append(componentType).append(1, '\x1f').append(property);
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

// ---- system ----

namespace {
std::vector<PropertyWriterSet>& standardSets() {
    static std::vector<PropertyWriterSet> sets;  // made on first use: filled by static initializers
    return sets;
}
}  // namespace

bool addStandardPropertyWriters(PropertyWriterSet set) {
    standardSets().push_back(set);
    return true;
}

void registerStandardPropertyWriters(PropertyWriters& writers) {
    for (PropertyWriterSet set : standardSets()) set(writers);
}

AnimationSystem::AnimationSystem(Engine& engine) : engine_(engine) {
    registerStandardPropertyWriters(writers_);
    // The hook captures this, so the destructor has to remove it before the system goes away.
    hook_ = engine_.addHook(Phase::Animate, [this] { advance(engine_.clock().deltaTime); });
}

AnimationSystem::~AnimationSystem() {
    engine_.removeHook(hook_);
    // Players can outlive the system; clearing their pointer keeps their own teardown from calling
    // back into it.
    for (Animation* a : players_) a->system_ = nullptr;
}

void AnimationSystem::advance(float dt) {
    // Copy: writing may create or destroy players (a writer that activates an object).
    std::vector<Animation*> run = players_;
    // The copied pointer is looked up in the live list before it is dereferenced, because an
    // earlier player's writers may have destroyed it. Players added during the pass wait for the
    // next advance.
    for (Animation* a : run)
        if (std::find(players_.begin(), players_.end(), a) != players_.end() && a->isActiveAndEnabled())
            a->advance(dt);
}

void AnimationSystem::add(Animation* a) {
    if (std::find(players_.begin(), players_.end(), a) == players_.end()) players_.push_back(a);
}

void AnimationSystem::remove(Animation* a) {
    std::erase(players_, a);
}

AnimationSystem& animationSystem(Engine& engine) {
    if (auto* s = engine.service<AnimationSystem>()) return *s;
    return engine.provide(std::make_unique<AnimationSystem>(engine));
}

// ---- player ----

namespace {

int transformProperty(std::string_view type, std::string_view prop) {
    if (type != "Transform") return -1;
    static constexpr std::string_view names[] = {
        "localPosition.x", "localPosition.y", "localPosition.z", "localRotation.w", "localRotation.x",
        "localRotation.y", "localRotation.z", "localScale.x",    "localScale.y",    "localScale.z"};
    // The index doubles as the slot in TransformPose::v and the bit in its written mask, so the
    // order of names must match the pose initialiser and the masks in write(): 0-2 position, 3-6
    // rotation, 7-9 scale.
    for (int i = 0; i < 10; ++i)
        if (prop == names[i]) return i;
    return -1;
}

}  // namespace

Animation::~Animation() {
    if (system_) system_->remove(this);
}

void Animation::awake() {
    system_ = &animationSystem(engine());
    system_->add(this);
}

void Animation::onDestroy() {
    if (system_) system_->remove(this);
    // Cleared so that the destructor does not unregister a second time.
    system_ = nullptr;
}

void Animation::addClip(std::shared_ptr<AnimationClip> clip, std::string name) {
    if (!clip) return;
    if (name.empty()) name = clip->name();
    for (auto& s : states_) {
        if (s->name_ == name) {
            // The state object is reset rather than replaced, so pointers handed out by state()
            // stay valid, and the clip keeps its place in the blending order.
            int order = s->order_;
            *s = AnimationState();
            s->name_ = std::move(name);
            s->clip_ = std::move(clip);
            s->order_ = order;
            return;
        }
    }
    auto s = std::make_unique<AnimationState>();
    s->name_ = std::move(name);
    s->clip_ = std::move(clip);
    // Numbers are not reused after removeClip, so a clip added later sorts after the older ones of
    // its layer.
    s->order_ = nextOrder_++;
    states_.push_back(std::move(s));
}

void Animation::removeClip(std::string_view name) {
    std::erase_if(states_, [&](const auto& s) { return s->name_ == name; });
}

AnimationClip* Animation::clip(std::string_view name) const {
    for (const auto& s : states_)
        if (s->name_ == name) return s->clip_.get();
    return nullptr;
}

AnimationState* Animation::state(std::string_view name) {
    for (auto& s : states_)
        if (s->name_ == name) return s.get();
    return nullptr;
}

bool Animation::play(std::string_view name) {
    AnimationState* target = state(name);
    if (!target) return false;
    for (auto& s : states_) {
        // States on other layers keep running, and the target's own time is left alone.
        if (s.get() != target && s->layer == target->layer && s->enabled) {
            s->enabled = false;
            s->time = 0;
        }
    }
    target->enabled = true;
    target->weight = 1.0f;
    return true;
}

void Animation::stop() {
    for (auto& s : states_) {
        s->enabled = false;
        s->time = 0;
    }
}

void Animation::stop(std::string_view name) {
    if (AnimationState* s = state(name)) {
        s->enabled = false;
        s->time = 0;
    }
}

bool Animation::isPlaying() const {
    return std::any_of(states_.begin(), states_.end(), [](const auto& s) { return s->enabled; });
}

bool Animation::isPlaying(std::string_view name) const {
    for (const auto& s : states_)
        if (s->name_ == name) return s->enabled;
    return false;
}

void Animation::resolve(AnimationState& s) {
    const PropertyWriters* writers = system_ ? &system_->writers() : nullptr;
    std::uint64_t wrev = writers ? writers->revision() : 0;
    // A new state holds clip revision 0 while clips start at 1, so its first pass always resolves.
    // The clip check also guards the cached binding pointers, which point into the clip's vector
    // and may dangle once that vector changes.
    if (s.clip_ && s.clipRevision_ == s.clip_->revision() && s.writersRevision_ == wrev) return;
    s.resolved_.clear();
    if (s.clip_) {
        for (const CurveBinding& b : s.clip_->bindings()) {
            Object* target = &object();
            if (!b.path.empty()) {
                Transform* t = transform().find(b.path);
                target = t ? &t->object() : nullptr;
            }
            int tp = transformProperty(b.componentType, b.property);
            const PropertyWriters::Entry* w =
                tp < 0 && writers ? writers->find(b.componentType, b.property) : nullptr;
            // Unresolvable bindings are dropped here, so write() can use target and writer without
            // checking them.
            if (!target || (tp < 0 && !w)) continue;
            s.resolved_.push_back({&b, target, tp, w});
        }
        s.clipRevision_ = s.clip_->revision();
    }
    s.writersRevision_ = wrev;
}

void Animation::write(const std::vector<AnimationState*>& order) {
    // Taken out of the member for the pass, so a writer that samples this player again is safe.
    std::vector<TransformPose> poses = std::move(poses_);
    poses.clear();
    for (AnimationState* s : order) {
        if (s->weight <= 0.0f) continue;
        resolve(*s);
        float w = std::min(s->weight, 1.0f);
        for (const auto& r : s->resolved_) {
            std::optional<float> v = r.binding->curve.evaluate(s->time);
            if (!v) continue;
            if (r.transformProperty >= 0) {
                // Looked up afresh for each binding, since push_back may move the poses.
                TransformPose* p = nullptr;
                for (auto& q : poses)
                    if (q.target == r.target) p = &q;
                if (!p) {
                    Transform& t = r.target->transform();
                    vec3 pos = t.localPosition(), scl = t.localScale();
                    quat rot = t.localRotation();
                    // Seeded with the live transform, so components without a curve keep their
                    // value and partial weights have something to blend from.
                    poses.push_back({r.target,
                                     {pos.x, pos.y, pos.z, rot.w, rot.x, rot.y, rot.z, scl.x, scl.y, scl.z},
                                     0u});
                    p = &poses.back();
                }
                float& slot = p->v[r.transformProperty];
                // Later states blend over the result so far: if layer 0 wrote 10 at full weight, a
                // value of 20 at weight 0.5 on layer 1 gives 10 + (20 - 10) * 0.5 = 15.
                slot = w >= 1.0f ? *v : slot + (*v - slot) * w;
                p->written |= 1u << r.transformProperty;
            } else if (w >= 1.0f || !r.writer->read) {
                r.writer->write(*r.target, *v);
            } else {
                float cur = 0;
                // These writes land at once, so the reader already sees what lower layers wrote in
                // this pass.
                r.writer->write(*r.target, r.writer->read(*r.target, cur) ? cur + (*v - cur) * w : *v);
            }
        }
    }
    for (const TransformPose& p : poses) {
        Transform& t = p.target->transform();
        if (p.written & 0x7u) t.setLocalPosition({p.v[0], p.v[1], p.v[2]});
        // 0x78 covers bits 3 to 6. One animated component is enough to rebuild the rotation, the
        // others coming from the seeded pose.
        if (p.written & 0x78u) {
            quat q(p.v[3], p.v[4], p.v[5], p.v[6]);
            float len2 = glm::dot(q, q);
            // A quaternion of almost no length, or a non-finite one, has no usable direction, so
            // the old rotation stays. Otherwise (2, 0, 0, 0) has len2 4 and is scaled by 0.5 to
            // unit length.
            if (std::isfinite(len2) && len2 > 1e-20f) t.setLocalRotation(q * (1.0f / std::sqrt(len2)));
        }
        if (p.written & 0x380u) t.setLocalScale({p.v[7], p.v[8], p.v[9]});
    }
    poses_ = std::move(poses);
}

void Animation::sample() {
    // Moved out like the poses in write(), so a nested sample() works on its own list; handing it
    // back at the end reuses the allocation.
    std::vector<AnimationState*> order = std::move(order_);
    order.clear();
    for (auto& s : states_)
        if (s->enabled) order.push_back(s.get());
    if (order.size() > 1)
        std::sort(order.begin(), order.end(), [](const AnimationState* a, const AnimationState* b) {
            return a->layer != b->layer ? a->layer < b->layer : a->order_ < b->order_;
        });
    if (!order.empty()) write(order);
    order_ = std::move(order);
}

void Animation::advance(float dt) {
    bool any = false, ended = false;
    for (auto& s : states_) {
        if (!s->enabled) continue;
        any = true;
        s->time += dt * s->speed;
        float end = s->length();
        // Time is clamped before sampling: 0.9 s plus a 0.2 s step in a 1 s clip samples at
        // exactly 1. A clip of length 0 played forwards ends on its first advance.
        if (s->speed >= 0 && s->time >= end) {
            s->time = end;
            s->ending_ = ended = true;
        } else if (s->speed < 0 && s->time <= 0) {
            s->time = 0;
            s->ending_ = ended = true;
        }
    }
    if (!any) return;
    // Must run before the ended states are disabled, as sample() takes enabled states only and
    // would skip their final pose.
    sample();
    if (!ended) return;
    for (auto& s : states_) {
        if (s->ending_) s->enabled = false;  // the end pose stays written
        s->ending_ = false;
    }
}

}  // namespace fw
