/*
 * Edits and evaluates keyframe curves. The editing methods keep key times finite and strictly
 * increasing; evaluate() relies on this for its binary search and for dividing by the time between
 * neighbours, and smoothTangents() for its slopes.
 */
#include "framework/anim/curve.h"

#include <algorithm>
#include <cmath>

namespace fw {

namespace {
bool earlier(const Keyframe& k, float t) {
    return k.time < t;
}
}  // namespace

int AnimationCurve::addKey(const Keyframe& key) {
    if (!std::isfinite(key.time)) return -1;
    // Finds the first key not earlier than the new one, so only that key can share its time. With
    // keys at 0, 1 and 2, a key at 1.5 goes in at index 2.
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key.time, earlier);
    if (it != keys_.end() && it->time == key.time) return -1;
    it = keys_.insert(it, key);
    return static_cast<int>(it - keys_.begin());
}

bool AnimationCurve::removeKey(int index) {
    if (index < 0 || index >= length()) return false;
    keys_.erase(keys_.begin() + index);
    return true;
}

bool AnimationCurve::spliceKeys(int first, int count, const std::vector<Keyframe>& keys) {
    // Comparing count with length() - first avoids the overflow that first + count could hit.
    if (first < 0 || count < 0 || first > length() || count > length() - first) return false;
    const Keyframe* before = first > 0 ? &keys_[static_cast<size_t>(first - 1)] : nullptr;
    const Keyframe* after = first + count < length() ? &keys_[static_cast<size_t>(first + count)] : nullptr;
    // Everything is checked before the first change, so a refusal leaves the curve as it was. With
    // no key before the range, any finite time may come first.
    float last = before ? before->time : -INFINITY;
    for (const Keyframe& k : keys) {
        if (!std::isfinite(k.time) || !(k.time > last)) return false;
        last = k.time;
    }
    if (after && !(after->time > last)) return false;
    auto at = keys_.begin() + first;
    // Overlapping keys are overwritten, then the difference is inserted or erased: replacing 3
    // keys by 1 overwrites one and erases two.
    const size_t common = std::min(static_cast<size_t>(count), keys.size());
    std::copy(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(common), at);
    at += static_cast<std::ptrdiff_t>(common);
    if (keys.size() > common)
        keys_.insert(at, keys.begin() + static_cast<std::ptrdiff_t>(common), keys.end());
    else
        keys_.erase(at, at + static_cast<std::ptrdiff_t>(static_cast<size_t>(count) - common));
    return true;
}

void AnimationCurve::setKeys(std::vector<Keyframe> keys) {
    // Has to come before the sort, since a NaN time would break the ordering that sorting
    // requires.
    std::erase_if(keys, [](const Keyframe& k) { return !std::isfinite(k.time); });
    // Stability decides which duplicate survives: unique keeps the first of equal times, which is
    // then the first one given.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const Keyframe& a, const Keyframe& b) { return a.time == b.time; }),
               keys.end());
    keys_ = std::move(keys);
}

int AnimationCurve::moveKey(int index, const Keyframe& key) {
    if (index < 0 || index >= length() || !std::isfinite(key.time)) return -1;
    // Equal times are refused too, so a key can move only strictly between its neighbours.
    if (index > 0 && keys_[index - 1].time >= key.time) return -1;
    if (index + 1 < length() && keys_[index + 1].time <= key.time) return -1;
    keys_[index] = key;
    return index;
}

std::optional<float> AnimationCurve::evaluate(float t) const {
    if (keys_.empty()) return std::nullopt;
    if (!(t > keys_.front().time)) return keys_.front().value;  // NaN holds the start too
    if (t >= keys_.back().time) return keys_.back().value;
    // First key later than t; t lies in (k0.time, k1.time].
    auto it = std::upper_bound(keys_.begin(), keys_.end(), t,
                               [](float v, const Keyframe& k) { return v < k.time; });
    // The two end checks above ensure the search finds neither the first key nor the end, so both
    // neighbours exist.
    const Keyframe& k1 = *it;
    const Keyframe& k0 = *(it - 1);
    float dt = k1.time - k0.time;
    float s = (t - k0.time) / dt;
    float s2 = s * s, s3 = s2 * s;
    // h00 = 1 - h01, so a segment between equal values with flat tangents is exactly constant.
    float h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2;
    float h11 = s3 - s2;
    // Tangents are per second, so dt scales them to the segment. With flat keys (0, 0) and (2,
    // 10), t = 0.5 gives s = 0.25, h01 = 0.15625 and a value of 1.5625.
    return k0.value + h01 * (k1.value - k0.value) + h10 * dt * k0.outTangent + h11 * dt * k1.inTangent;
}

void AnimationCurve::smoothTangents(int index, float weight) {
    if (index < 0 || index >= length()) return;
    Keyframe& k = keys_[index];
    bool hasLeft = index > 0, hasRight = index + 1 < length();
    float left = 0, right = 0;
    if (hasLeft) left = (k.value - keys_[index - 1].value) / (k.time - keys_[index - 1].time);
    if (hasRight) right = (keys_[index + 1].value - k.value) / (keys_[index + 1].time - k.time);
    float slope = 0;
    if (hasLeft && hasRight) {
        float w = std::clamp(weight, -1.0f, 1.0f);
        // With slopes 2 on the left and 4 on the right, weight 0.5 gives 0.25 * 2 + 0.75 * 4 =
        // 3.5.
        slope = 0.5f * (1 - w) * left + 0.5f * (1 + w) * right;
    } else if (hasLeft) {
        slope = left;
    } else if (hasRight) {
        slope = right;
    }
    // Infinite key values, or a quotient that overflows, would otherwise spread into the
    // neighbouring segments.
    if (!std::isfinite(slope)) slope = 0;
    k.inTangent = k.outTangent = slope;
}

}  // namespace fw
