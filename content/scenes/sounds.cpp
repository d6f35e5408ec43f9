/*
 * Synthesizes the UI sounds in memory, so no audio assets are loaded here. buildSounds makes one
 * source per index and gives it the clip from makeUISound, which mixes its notes into a float
 * buffer through addNote. The order in which the sources are added is what ties an index to its
 * sound.
 */
#include "content/scenes/sounds.h"

#include <cmath>
#include <vector>

#include "framework/audio/audio_clip.h"
#include "framework/audio/audio_source.h"
#include "framework/scene/scene.h"

namespace vantrel::scenes {
namespace {

constexpr int kRate = 44100;
constexpr float kTwoPi = 6.28318530718f;

// One note: a sine with a little second harmonic, a quick attack and an exponential decay.
void addNote(std::vector<float>& out, float startSeconds, float freq, float seconds, float gain,
             float decay) {
    int start = static_cast<int>(startSeconds * kRate);
    int n = static_cast<int>(seconds * kRate);
    // Only ever grows, filling with silence, so a later note can overlap an earlier one: in case 1
    // the second starts near sample 3087 while the first runs to about 5292.
    if (static_cast<int>(out.size()) < start + n) out.resize(static_cast<size_t>(start + n), 0.0f);
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / kRate;
        // Ramps up from zero over 4 ms, about 176 samples, because an abrupt start would click.
        float attack = std::min(1.0f, t / 0.004f);
        float env = attack * std::exp(-t * decay);
        float v = std::sin(kTwoPi * freq * t) + 0.25f * std::sin(kTwoPi * 2.0f * freq * t);
        // Adds without clamping, so gains must leave headroom: two overlapping notes at 0.3 stay
        // within 2 * 0.3 * 1.25 = 0.75.
        out[static_cast<size_t>(start + i)] += gain * env * v;
    }
}

}  // namespace

std::shared_ptr<fw::AudioClip> makeUISound(int index) {
    std::vector<float> s;
    switch (index) {
        case 0:
            addNote(s, 0, 880, 0.08f, 0.25f, 45);
            break;  // page change: a tick
        case 1:
            addNote(s, 0, 523.25f, 0.12f, 0.3f, 20);  // panel opens: up
            addNote(s, 0.07f, 783.99f, 0.16f, 0.3f, 18);
            break;
        case 2:
            addNote(s, 0, 783.99f, 0.12f, 0.3f, 20);  // panel closes: down
            addNote(s, 0.07f, 523.25f, 0.16f, 0.3f, 18);
            break;
        case 3:
            addNote(s, 0, 660, 0.06f, 0.28f, 60);
            break;  // a press: a click
        // Also catches any index outside 0 to 3.
        default:
            addNote(s, 0, 1046.5f, 0.25f, 0.28f, 14);  // a key: a bright pluck
            addNote(s, 0, 1567.98f, 0.2f, 0.12f, 18);
            break;
    }
    auto clip =
        fw::AudioClip::create("ui_sound_" + std::to_string(index), static_cast<int>(s.size()), 1, kRate);
    clip->setData(s);
    return clip;
}

fw::Object& buildSounds(fw::Scene& scene) {
    fw::Object& sounds = scene.createObject("Sounds");
    for (int i = 0; i < kUISoundCount; ++i) {
        fw::AudioSource& src = sounds.addComponent<fw::AudioSource>();
        src.setClip(makeUISound(i));
        src.setVolume(0.6f);
    }
    return sounds;
}

}  // namespace vantrel::scenes
