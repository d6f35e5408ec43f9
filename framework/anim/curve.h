#pragma once
// Keyframes and keyframe curves.
//
// A curve keeps its keys sorted by time with at most one key per time. Between two neighbouring
// keys it is a cubic Hermite segment using the left key's out-tangent and the right key's
// in-tangent (tangents are slopes: value per second). Before the first key and after the last it
// holds the end value. A curve without keys yields nothing, so whoever plays it writes nothing.
#include <optional>
#include <vector>

namespace fw {

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;

    Keyframe() = default;
    Keyframe(float t, float v, float in = 0.0f, float out = 0.0f)
        : time(t), value(v), inTangent(in), outTangent(out) {}
    bool operator==(const Keyframe&) const = default;
};

class AnimationCurve {
  public:
    AnimationCurve() = default;
    // Keys in any order; a key at a time already taken is dropped (the first one stays).
    explicit AnimationCurve(std::vector<Keyframe> keys) { setKeys(std::move(keys)); }

    // Inserts the key in time order and returns its index; a key at a time the curve already
    // holds (or a non-finite time) is refused with -1.
    int addKey(const Keyframe& key);
    int addKey(float time, float value) { return addKey(Keyframe(time, value)); }
    // False when the index is out of range.
    bool removeKey(int index);
    // Replaces every key (sorted, one per time as above).
    void setKeys(std::vector<Keyframe> keys);
    void clear() { keys_.clear(); }
    // Replaces the `count` keys from `first` by `keys`, in place. Refused (false, nothing changed)
    // when the range is outside the curve or the result would not be strictly in time order.
    bool spliceKeys(int first, int count, const std::vector<Keyframe>& keys);

    const std::vector<Keyframe>& keys() const { return keys_; }
    int length() const { return static_cast<int>(keys_.size()); }
    bool empty() const { return keys_.empty(); }
    const Keyframe& operator[](int index) const { return keys_[static_cast<size_t>(index)]; }
    // Replaces the key at `index` if its time keeps the order; returns the key's index or -1.
    int moveKey(int index, const Keyframe& key);

    std::optional<float> evaluate(float time) const;
    // Time of the last key (0 without keys).
    float endTime() const { return keys_.empty() ? 0.0f : keys_.back().time; }

    // Gives key `index` equal in- and out-tangents so the curve passes through it without
    // stopping: the blend of the slopes towards its neighbours, (1 - weight) / 2 of the left one
    // and (1 + weight) / 2 of the right one (weight 0: their average). An end key takes the slope
    // towards its one neighbour; a lone key is flat.
    void smoothTangents(int index, float weight);

  private:
    std::vector<Keyframe> keys_;
};

}  // namespace fw
