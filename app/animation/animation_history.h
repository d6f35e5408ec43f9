#pragma once
// The undo history of the animation's curves.
//
// A step is what one user action changed: a key written on release, by OK or by a camera
// release, a removal, a confirmed clear, or everything one live-recording drag wrote from press
// to release. It keeps, per touched channel and per curve, only the run of keys that differs
// (the common keys before and after it are left out), so a step costs what it changed, not the
// size of the animation.
//
// Protocol: the controller calls touch() before it changes a channel; the first touch of a
// channel in the open step remembers its keys. commit() closes the step by comparing those keys
// with the channel's keys now. A held step (hold()) stays open across frames until release().
//
// Bounds: at most kMaxSteps steps and kMaxBytes of stored keys; the oldest go first (the newest
// is always kept).
#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

#include "app/animation/track_layout.h"
#include "framework/anim/curve.h"

namespace vantrel {

struct ChannelId {
    ChannelGroup group;
    int channel;
    bool operator==(const ChannelId&) const = default;
};

class AnimationHistory {
  public:
    using Curves = std::vector<fw::AnimationCurve*>;
    using CurvesOf = std::function<Curves(ChannelId)>;

    static constexpr size_t kMaxSteps = 256;
    static constexpr size_t kMaxBytes = size_t{24} << 20;

    explicit AnimationHistory(size_t maxSteps = kMaxSteps, size_t maxBytes = kMaxBytes)
        : maxSteps_(maxSteps), maxBytes_(maxBytes) {}

    // Before `id` changes: remembers its keys, once per open step.
    void touch(ChannelId id, const Curves& curves);
    // Keeps the open step open (a drag in progress) until release().
    void hold() { held_ = true; }
    void release() { held_ = false; }
    bool held() const { return held_; }
    // Closes the open step; a step that changed nothing is dropped, a new one drops the redo
    // steps. False when nothing was added.
    bool commit(const CurvesOf& curvesOf);
    // Undo and redo move one step and return the channels they changed (empty: nothing to do).
    // An open step is committed first. A step whose keys no longer match is dropped unapplied.
    std::vector<ChannelId> undo(const CurvesOf& curvesOf);
    std::vector<ChannelId> redo(const CurvesOf& curvesOf);
    // Forgets every step, the open one too.
    void clear();

    bool canUndo() const { return !undo_.empty() || !open_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    size_t undoSteps() const { return undo_.size(); }
    size_t redoSteps() const { return redo_.size(); }
    // Heap bytes held by the stored steps (the open step's snapshots not counted).
    size_t bytes() const { return bytes_; }

  private:
    struct CurveDiff {
        int component = 0;
        int first = 0;  // index of the first key that differs
        std::vector<fw::Keyframe> before, after;
    };
    struct ChannelDiff {
        ChannelId id;
        std::vector<CurveDiff> curves;
    };
    struct Step {
        std::vector<ChannelDiff> channels;
        size_t bytes = 0;
    };
    struct Snapshot {
        ChannelId id;
        std::vector<std::vector<fw::Keyframe>> keys;  // per component; empty for a missing curve
    };

    static bool apply(const Step& step, bool forward, const CurvesOf& curvesOf);
    static std::vector<ChannelId> channelsOf(const Step& step);
    void trim();

    size_t maxSteps_, maxBytes_;
    std::vector<Snapshot> open_;
    bool held_ = false;
    std::deque<Step> undo_, redo_;
    size_t bytes_ = 0;
};

}  // namespace vantrel
