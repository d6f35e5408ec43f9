#pragma once
// The UI sounds, synthesized: short, distinct and soft. The "Sounds" object holds one audio
// source per sound, in index order: 0 page change, 1 panel opens, 2 panel closes, 3 a press,
// 4 a keyframe written or removed.
#include <memory>

namespace fw {
class AudioClip;
class Object;
class Scene;
}  // namespace fw

namespace vantrel::scenes {

inline constexpr int kUISoundCount = 5;

// The clip of UI sound `index` (0 to 4), 44100 Hz mono.
std::shared_ptr<fw::AudioClip> makeUISound(int index);

// The "Sounds" object with its five sources.
fw::Object& buildSounds(fw::Scene& scene);

}  // namespace vantrel::scenes
