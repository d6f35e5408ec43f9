/*
 * Records edits to the animation curves as reversible steps and plays them back in either
 * direction. touch() copies a channel's keys before they change, commit() compares those copies
 * with the live curves and stores only the runs that differ, and undo() and redo() splice the runs
 * back in. A step moves between the two stacks as it is applied, while bytes_ keeps one total for
 * both. Curves are fetched anew through the callback for each commit and apply, so no curve
 * pointer is stored between calls.
 */
#include "app/animation/animation_history.h"

#include <algorithm>

#include "framework/core/log.h"

namespace vantrel {

namespace {

// Capacity rather than size is what the vector occupies, so the byte limit is held against
// allocated memory.
size_t heapBytes(const std::vector<fw::Keyframe>& v) {
    return v.capacity() * sizeof(fw::Keyframe);
}

}  // namespace

void AnimationHistory::touch(ChannelId id, const Curves& curves) {
    for (const Snapshot& s : open_)
        if (s.id == id) return;
    Snapshot s{id, {}};
    s.keys.reserve(curves.size());
    // A missing curve gets an empty list so that the index stays the component number, by which
    // commit() pairs snapshot and live curve.
    for (const fw::AnimationCurve* c : curves) s.keys.push_back(c ? c->keys() : std::vector<fw::Keyframe>{});
    open_.push_back(std::move(s));
}

bool AnimationHistory::commit(const CurvesOf& curvesOf) {
    if (open_.empty()) return false;
    Step step;
    for (Snapshot& s : open_) {
        Curves now = curvesOf(s.id);
        ChannelDiff diff{s.id, {}};
        for (size_t c = 0; c < now.size() && c < s.keys.size(); ++c) {
            if (!now[c]) continue;
            const std::vector<fw::Keyframe>& a = s.keys[c];
            const std::vector<fw::Keyframe>& b = now[c]->keys();
            // The differing run: trim the common keys at both ends.
            size_t head = 0;
            while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
            if (head == a.size() && head == b.size()) continue;
            // The tail must not reach into the head, hence the subtractions. With keys k1 k2 k4
            // before and k1 k2 k3 k4 after, head is 2 and tail is 1, so first is 2, before is
            // empty and after holds k3.
            size_t tail = 0;
            while (tail < a.size() - head && tail < b.size() - head &&
                   a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
                ++tail;
            CurveDiff d;
            d.component = static_cast<int>(c);
            d.first = static_cast<int>(head);
            d.before.assign(a.begin() + static_cast<std::ptrdiff_t>(head),
                            a.end() - static_cast<std::ptrdiff_t>(tail));
            d.after.assign(b.begin() + static_cast<std::ptrdiff_t>(head),
                           b.end() - static_cast<std::ptrdiff_t>(tail));
            step.bytes += heapBytes(d.before) + heapBytes(d.after) + sizeof(CurveDiff);
            diff.curves.push_back(std::move(d));
        }
        if (!diff.curves.empty()) {
            diff.curves.shrink_to_fit();
            step.bytes += diff.curves.capacity() * sizeof(CurveDiff) + sizeof(ChannelDiff);
            step.channels.push_back(std::move(diff));
        }
    }
    open_.clear();
    // Returning here, ahead of the redo cleanup, lets a touch that changed nothing keep the redo
    // steps.
    if (step.channels.empty()) return false;
    step.channels.shrink_to_fit();
    step.bytes += sizeof(Step);
    for (const Step& r : redo_) bytes_ -= r.bytes;
    redo_.clear();
    bytes_ += step.bytes;
    undo_.push_back(std::move(step));
    trim();
    return true;
}

// The limits count both stacks, but only the oldest undo steps give way. The size test keeps the
// newest step even when it alone exceeds maxBytes_.
void AnimationHistory::trim() {
    while (undo_.size() > 1 && (undo_.size() + redo_.size() > maxSteps_ || bytes_ > maxBytes_)) {
        bytes_ -= undo_.front().bytes;
        undo_.pop_front();
    }
}

// Going forward, the curve must hold the before run and receives the after run; going back, the
// two swap roles.
bool AnimationHistory::apply(const Step& step, bool forward, const CurvesOf& curvesOf) {
    // Checked first, so a step that no longer fits the curves changes none of them.
    std::vector<Curves> curves;
    curves.reserve(step.channels.size());
    for (const ChannelDiff& ch : step.channels) {
        curves.push_back(curvesOf(ch.id));
        for (const CurveDiff& d : ch.curves) {
            const Curves& cs = curves.back();
            const fw::AnimationCurve* c =
                d.component < static_cast<int>(cs.size()) ? cs[static_cast<size_t>(d.component)] : nullptr;
            const std::vector<fw::Keyframe>& from = forward ? d.before : d.after;
            // The length test has to come first, because std::equal reads from.size() keys
            // starting at d.first and would run past the end of a shorter curve.
            if (!c || d.first + static_cast<int>(from.size()) > c->length() ||
                !std::equal(from.begin(), from.end(), c->keys().begin() + d.first))
                return false;
        }
    }
    // Undo walks the channels backwards, as they were changed in order.
    for (size_t i = 0; i < step.channels.size(); ++i) {
        size_t k = forward ? i : step.channels.size() - 1 - i;
        for (const CurveDiff& d : step.channels[k].curves) {
            fw::AnimationCurve* c = curves[k][static_cast<size_t>(d.component)];
            const std::vector<fw::Keyframe>& from = forward ? d.before : d.after;
            const std::vector<fw::Keyframe>& to = forward ? d.after : d.before;
            c->spliceKeys(d.first, static_cast<int>(from.size()), to);
        }
    }
    return true;
}

std::vector<ChannelId> AnimationHistory::channelsOf(const Step& step) {
    std::vector<ChannelId> out;
    out.reserve(step.channels.size());
    for (const ChannelDiff& ch : step.channels) out.push_back(ch.id);
    return out;
}

std::vector<ChannelId> AnimationHistory::undo(const CurvesOf& curvesOf) {
    held_ = false;
    // Edits still open become the newest step, so they are what this call takes back.
    commit(curvesOf);
    while (!undo_.empty()) {
        Step step = std::move(undo_.back());
        undo_.pop_back();
        if (apply(step, false, curvesOf)) {
            // The channel list is taken before the step is moved away, since the move leaves its
            // vectors empty.
            std::vector<ChannelId> out = channelsOf(step);
            redo_.push_back(std::move(step));
            return out;
        }
        // The curves changed behind the history's back; what is left of it no longer applies.
        fw::logWarning("undo: the curves no longer match the history; it is cleared");
        clear();
    }
    return {};
}

std::vector<ChannelId> AnimationHistory::redo(const CurvesOf& curvesOf) {
    held_ = false;
    // If open edits did change something, this commit empties the redo stack and the call returns
    // nothing to redo.
    commit(curvesOf);
    if (redo_.empty()) return {};
    Step step = std::move(redo_.back());
    redo_.pop_back();
    if (!apply(step, true, curvesOf)) {
        fw::logWarning("redo: the curves no longer match the history; it is cleared");
        clear();
        return {};
    }
    std::vector<ChannelId> out = channelsOf(step);
    undo_.push_back(std::move(step));
    return out;
}

void AnimationHistory::clear() {
    open_.clear();
    held_ = false;
    undo_.clear();
    redo_.clear();
    bytes_ = 0;
}

}  // namespace vantrel
