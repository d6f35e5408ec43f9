/*
 * Turns a character's name into a looping mono clip computed by arithmetic alone. introSong finds
 * the name's position, synthesize takes the SongStyle at that position and adds pads, bass, drums
 * and a melody into one Mix, then levels the sum by measuring it with integratedLoudness. The
 * instruments only add to the buffer, so their order matters just where they draw from the shared
 * Rng. Finished clips are remembered through weak pointers behind a mutex, and synthesis runs
 * outside that lock so that prepareIntroSongs can make songs in parallel.
 */
#include "content/scenes/intro_songs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <string>

#include "content/characters/characters.h"
#include "framework/audio/audio_clip.h"

namespace vantrel::scenes {
namespace {

constexpr double kPi = 3.14159265358979323846;

enum class Voice { Pluck, Reed, Bell, Marimba, Flute };

// One row of kStyles. `progression` picks a row of kProgressions and must stay within 0 to 3;
// `seed` decides the melody's rhythm and its choice of chord tones, so a new seed gives a new
// tune.
struct SongStyle {
    int root;  // MIDI note of the key's tonic
    double bpm;
    Voice lead;
    int progression;
    bool minor;
    unsigned seed;
};

// One per character, in carousel order: each its own key, tempo and lead instrument.
constexpr std::array<SongStyle, 15> kStyles{{
    {60, 112, Voice::Pluck, 0, false, 11},    // Tilbo
    {62, 96, Voice::Reed, 1, true, 23},       // Kruvo
    {65, 120, Voice::Bell, 2, false, 37},     // Pendra
    {67, 132, Voice::Marimba, 3, false, 41},  // Fizzet
    {55, 88, Voice::Reed, 0, true, 53},       // Grom
    {64, 104, Voice::Flute, 1, false, 67},    // Wopsa
    {59, 126, Voice::Pluck, 2, true, 71},     // Zindle
    {57, 92, Voice::Marimba, 0, false, 83},   // Blavo
    {63, 116, Voice::Bell, 3, false, 97},     // Trevik
    {58, 100, Voice::Flute, 2, true, 101},    // Sobbly
    {53, 84, Voice::Marimba, 1, false, 113},  // Nurk
    {61, 124, Voice::Reed, 3, false, 127},    // Yasko
    {56, 108, Voice::Pluck, 1, true, 131},    // Ombry
    {66, 98, Voice::Bell, 0, false, 149},     // Dweem
    {54, 118, Voice::Flute, 3, false, 151},   // Rimble
}};

// Chord roots in scale degrees (0-based) for four bars.
constexpr int kProgressions[4][4] = {{0, 4, 5, 3}, {0, 5, 3, 4}, {5, 3, 0, 4}, {0, 3, 4, 3}};
constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

// A sine from a table with linear interpolation: the songs take millions of them.
double fastSin(double x) {
    constexpr int kN = 4096;
    // The first caller fills the table and concurrent callers wait for it, which matters because
    // songs are made on several threads. The extra entry at kN closes the circle, so the last
    // index can still read its right neighbour.
    static const std::vector<double> table = [] {
        std::vector<double> t(kN + 1);
        for (int i = 0; i <= kN; ++i) t[size_t(i)] = std::sin(2 * kPi * i / kN);
        return t;
    }();
    double u = x * (kN / (2 * kPi));
    // Floor rather than truncation, because the Bell's modulated phase can dip below zero. With u
    // = -0.25, f is -1, frac is 0.75 and the mask turns -1 into index 4095; the mask works only
    // while kN is a power of two.
    double f = std::floor(u);
    double frac = u - f;
    long i = long(f) & (kN - 1);
    return table[size_t(i)] + (table[size_t(i) + 1] - table[size_t(i)]) * frac;
}

// exp(-x) for the envelopes, a fast approximation good to a few parts in a thousand.
double fastDecay(double x) {
    if (x > 40) return 0;
    double y = 1.0 + x / 256.0;
    // Eight squarings raise 1 + x/256 to the 256th power, which is close to e^x. At x = 1 the
    // result is 0.3686 against the exact 0.3679. Callers pass x of zero or more.
    y *= y, y *= y, y *= y, y *= y, y *= y, y *= y, y *= y, y *= y;
    return 1.0 / y;
}

// Equal temperament: note 69 is 440 Hz and each twelve notes double the frequency, so 81 is 880
// Hz.
double midiToHz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// A xorshift generator. A state of zero would stay zero for good, so `s` must start nonzero; the
// same start gives the same sequence and so the same song each time.
struct Rng {
    std::uint32_t s;
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Keeps the low 24 bits and divides by 2^24, so the result can be 0 but stays below 1.
    double unit() { return (next() & 0xFFFFFF) / double(0x1000000); }
};

// The buffer all instruments add into. Sums are not clipped here, so they may pass full scale
// until synthesize levels them. The frame count must be above zero because add() takes a remainder
// by it.
class Mix {
  public:
    explicit Mix(int frames) : buf_(size_t(frames), 0.0) {}
    // Adds a sample at frame i, folding what rings past the end onto the start, so the loop
    // is seamless.
    void add(long i, double v) { buf_[size_t(((i % n()) + n()) % n())] += v; }
    long n() const { return long(buf_.size()); }
    std::vector<double>& data() { return buf_; }

  private:
    std::vector<double> buf_;
};

// One note of an instrument, starting at `start` seconds.
void note(Mix& mix, Voice voice, double start, double freq, double seconds, double gain) {
    const double rate = kSongRate;
    // How long a note sounds past its nominal length. The held voices fade quickly once released;
    // the struck ones decay from their attack on and need more room to ring out.
    const double release = voice == Voice::Flute || voice == Voice::Reed ? 0.12 : 0.6;
    long from = long(start * rate);
    long count = long((seconds + release) * rate);
    for (long k = 0; k < count; ++k) {
        double t = k / rate;
        double env;
        double v;
        double w = 2 * kPi * freq * t;
        switch (voice) {
            case Voice::Pluck:
                // The short ramp avoids a click at the onset: 5 ms is about 110 frames. The upper
                // partials have their own faster decays on top of this envelope, so the tone grows
                // duller as it rings.
                env = std::min(1.0, t / 0.005) * fastDecay(t * 5.0);
                v = fastSin(w) + 0.4 * fastSin(2 * w) * fastDecay(t * 8) +
                    0.15 * fastSin(3 * w) * fastDecay(t * 12);
                break;
            case Voice::Reed: {
                double a = std::min(1.0, t / 0.04);
                // The release starts only after `seconds`. At 30 per second it falls to about 0.03
                // within the 0.12 s allowed, and the tail factor below takes the rest to zero.
                double r = t > seconds ? fastDecay((t - seconds) * 30) : 1.0;
                env = a * r * (0.85 + 0.15 * fastDecay(t * 3));
                v = fastSin(w) + 0.33 * fastSin(3 * w) + 0.2 * fastSin(5 * w) + 0.1 * fastSin(7 * w);
                v *= 0.8;
                break;
            }
            case Voice::Bell:
                env = std::min(1.0, t / 0.003) * fastDecay(t * 2.2);
                // Phase modulation at 3.5 times the pitch; the ratio is not whole, so the
                // overtones are inharmonic, like metal. The depth starts at 1.8 and dies away,
                // leaving nearly a plain sine.
                v = fastSin(w + 1.8 * fastDecay(t * 3) * fastSin(3.5 * w));
                break;
            case Voice::Marimba:
                env = std::min(1.0, t / 0.002) * fastDecay(t * 7.0);
                v = fastSin(w) + 0.25 * fastSin(4 * w) * fastDecay(t * 25);
                break;
            case Voice::Flute:
            default: {
                double a = std::min(1.0, t / 0.06);
                double r = t > seconds ? fastDecay((t - seconds) * 25) : 1.0;
                env = a * r;
                double vib = 1.0 + 0.004 * fastSin(2 * kPi * 5.0 * t) * std::min(1.0, t / 0.3);
                v = fastSin(w * vib) + 0.12 * fastSin(2 * w * vib);
                break;
            }
        }
        double tail = std::min(1.0, double(count - k) / (0.01 * rate));  // no click at the cut
        mix.add(from + k, gain * env * tail * v);
    }
}

// Holds a chord whose tones share one slow rise and one release. The tones are summed, not
// averaged, so more of them make it louder. The extra 0.4 s lets a chord fade out under the rise
// of the next.
void pad(Mix& mix, double start, double seconds, const double* freqs, int count, double gain) {
    const double rate = kSongRate;
    long from = long(start * rate);
    long n = long((seconds + 0.4) * rate);
    for (long k = 0; k < n; ++k) {
        double t = k / rate;
        double env = std::min(1.0, t / 0.25) * (t > seconds ? fastDecay((t - seconds) * 8) : 1.0);
        double v = 0;
        for (int j = 0; j < count; ++j) {
            double w = 2 * kPi * freqs[j] * t;
            v += fastSin(w) + 0.2 * fastSin(2 * w + 0.3);  // soft, a little body
        }
        double tail = std::min(1.0, double(n - k) / (0.01 * rate));
        mix.add(from + k, gain * env * tail * v);
    }
}

void kick(Mix& mix, double start, double gain) {
    const double rate = kSongRate;
    long from = long(start * rate);
    double phase = 0;
    for (long k = 0; k < long(0.3 * rate); ++k) {
        double t = k / rate;
        double f = 45 + 90 * fastDecay(t * 30);
        // The phase is accumulated because the pitch drops from 135 Hz towards 45 Hz during the
        // hit; multiplying the current f by t would bend the pitch differently.
        phase += 2 * kPi * f / rate;
        mix.add(from + k, gain * fastDecay(t * 12) * fastSin(phase));
    }
}

// Takes one random number per frame, so each hit is different noise and anything drawn from `rng`
// afterwards depends on how many hits came before.
void shaker(Mix& mix, double start, double gain, Rng& rng) {
    const double rate = kSongRate;
    long from = long(start * rate);
    double prev = 0;
    for (long k = 0; k < long(0.06 * rate); ++k) {
        double t = k / rate;
        double white = rng.unit() * 2 - 1;
        double high = white - prev;  // a first difference: bright, no rumble
        prev = white;
        mix.add(from + k, gain * fastDecay(t * 70) * high);
    }
}

// The song's scale as semitones above the root, over several octaves.
int scaleNote(const SongStyle& s, int degree) {
    const int* scale = s.minor ? kMinor : kMajor;
    // Integer division rounds towards zero, so negative degrees need the shift by 6. Degree -1
    // gives octave -1 and d = 6, the seventh just below the root; degree 9 gives octave 1 and d =
    // 2.
    int octave = degree >= 0 ? degree / 7 : (degree - 6) / 7;
    int d = degree - octave * 7;
    return s.root + 12 * octave + scale[d];
}

// Draws the melody first, then adds the accompaniment bar by bar, the melody, and the levelling.
// The phrase has to be drawn before the shakers use the same generator, or every tune changes.
std::vector<float> synthesize(const SongStyle& s) {
    const double beat = 60.0 / s.bpm;
    const double bar = 4 * beat;
    // Bars are added in fours so the progression always ends whole. At 132 bpm eight bars last
    // 14.5 s and become twelve, 21.8 s; at 84 bpm eight bars already last 22.9 s.
    int bars = 8;
    while (bars * bar < 15.5) bars += 4;
    const int frames = int(std::lround(bars * bar * kSongRate));
    Mix mix(frames);
    Rng rng{s.seed * 2654435761u + 1};

    // A four-bar melody (degrees and rhythm) heard twice per eight bars, the second time with a
    // different ending.
    struct Step {
        double at, len;
        int degree;
    };
    std::vector<Step> phrase;
    for (int b = 0; b < 4; ++b) {
        int chordRoot = kProgressions[s.progression][b];
        double t = 0;
        while (t < 4.0 - 1e-9) {
            // The second draw happens only if the first one fails, so before the cut below 35% of
            // notes last half a beat, 52% one beat and 13% one and a half.
            double len = rng.unit() < 0.35 ? 0.5 : (rng.unit() < 0.8 ? 1.0 : 1.5);
            // Cuts a note at the bar line, so each bar's notes fill exactly four beats: 1.5 drawn
            // at beat 3 becomes 1.
            len = std::min(len, 4.0 - t);
            // Mostly chord tones, sometimes a passing step.
            int pick = int(rng.next() % 5);
            // Steps above the chord root: 0, 2 and 4 are its root, third and fifth, with the third
            // twice as likely, and 1 is the passing step.
            static constexpr int kChordish[5] = {0, 2, 4, 2, 1};
            int degree = chordRoot + kChordish[pick];
            if (b == 3 && t + len >= 4.0 - 1e-9) degree = 4;  // lead back
            phrase.push_back({b * 4.0 + t, len, degree});
            t += len;
        }
    }

    for (int b = 0; b < bars; ++b) {
        const int chordRoot = kProgressions[s.progression][b % 4];
        const double t0 = b * bar;
        double chord[3];
        // Every second scale degree makes a triad. For root 60 in major, chord root 4 gives
        // degrees 4, 6 and 8, notes 67, 71 and 74, which the -12 lowers to 55, 59 and 62.
        for (int j = 0; j < 3; ++j) chord[j] = midiToHz(scaleNote(s, chordRoot + 2 * j) - 12);
        pad(mix, t0, bar * 0.98, chord, 3, 0.05);
        const double bassHz = midiToHz(scaleNote(s, chordRoot) - 24);
        note(mix, Voice::Marimba, t0, bassHz, beat * 1.5, 0.28);
        note(mix, Voice::Marimba, t0 + 2 * beat, bassHz, beat * 1.5, 0.22);
        kick(mix, t0, 0.35);
        kick(mix, t0 + 2 * beat, 0.28);
        for (int e = 0; e < 8; ++e) shaker(mix, t0 + e * beat * 0.5, e % 2 ? 0.03 : 0.05, rng);
    }
    for (int rep = 0; rep * 4 < bars; ++rep) {
        bool last = (rep % 2) == 1;
        for (size_t i = 0; i < phrase.size(); ++i) {
            // A copy, so the changed ending below does not carry over into the next repetition.
            Step st = phrase[i];
            if (last && i + 1 == phrase.size()) st.degree = 0;  // home
            double at = (rep * 4 * 4 + st.at) * beat;
            if (at >= bars * bar) break;
            note(mix, s.lead, at, midiToHz(scaleNote(s, st.degree) + 12), st.len * beat * 0.9, 0.22);
        }
    }

    std::vector<float> out(static_cast<size_t>(frames), 0.0f);
    for (int i = 0; i < frames; ++i) out[size_t(i)] = float(mix.data()[size_t(i)]);
    // Same loudness for every song; a gentle limiter keeps the peaks below full scale.
    for (int pass = 0; pass < 2; ++pass) {
        // The limiter takes away a little loudness, so the second pass measures again and makes up
        // for it.
        double lufs = integratedLoudness(out, kSongRate);
        double gain = std::pow(10.0, (kSongLoudness - lufs) / 20.0);
        for (float& v : out) {
            double x = v * gain;
            // Levels up to 0.8 pass unchanged; above that the curve bends smoothly towards 0.99.
            // An x of 1.0 comes out as about 0.949.
            if (std::abs(x) > 0.8) x = std::copysign(0.8 + 0.19 * std::tanh((std::abs(x) - 0.8) / 0.19), x);
            v = float(x);
        }
    }
    return out;
}

// A biquad, direct form I.
struct Biquad {
    double b0, b1, b2, a1, a2;
    // The last two inputs and outputs. Samples must go through in order, and each signal needs a
    // fresh filter. run() has no a0, so a1 and a2 come in already divided by it.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

}  // namespace

// Filters and squares the samples, averages them over overlapping blocks and gates twice, so quiet
// stretches do not pull the result down. Gives -70 for empty input, a rate of zero or less, input
// shorter than one block, or when no block passes the gate.
double integratedLoudness(const std::vector<float>& samples, int rate) {
    if (samples.empty() || rate <= 0) return -70.0;
    // K-weighting: a high shelf then a high pass, made for any rate from their analogue forms.
    double K = std::tan(kPi * 1681.974450955533 / rate);
    double Vh = std::pow(10.0, 3.999843853973347 / 20.0);
    double Vb = std::pow(Vh, 0.4996667741545416);
    double Q = 0.7071752369554196;
    double a0 = 1.0 + K / Q + K * K;
    Biquad shelf{(Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
                 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0};
    K = std::tan(kPi * 38.13547087602444 / rate);
    Q = 0.5003270373238773;
    a0 = 1.0 + K / Q + K * K;
    Biquad high{1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0};
    std::vector<double> sq(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        double y = high.run(shelf.run(samples[i]));
        sq[i] = y * y;
    }
    // 400 ms blocks every 100 ms, gated at -70 LUFS and then 10 LU below the mean.
    const size_t block = size_t(0.4 * rate), hop = size_t(0.1 * rate);
    std::vector<double> blocks;
    // Running sums turn each block's energy into one subtraction, although neighbouring blocks
    // overlap by three quarters.
    std::vector<double> prefix(sq.size() + 1, 0.0);
    for (size_t i = 0; i < sq.size(); ++i) prefix[i + 1] = prefix[i] + sq[i];
    for (size_t s = 0; s + block <= sq.size(); s += hop)
        blocks.push_back((prefix[s + block] - prefix[s]) / block);
    // The lower bound keeps log10 away from zero: digital silence gives about -200.7, far under
    // the gate.
    auto lufs = [](double z) { return -0.691 + 10.0 * std::log10(std::max(z, 1e-20)); };
    double sum = 0;
    int n = 0;
    for (double z : blocks)
        if (lufs(z) > -70.0) sum += z, ++n;
    if (n == 0) return -70.0;
    // The mean is taken over energies and only then turned into decibels; averaging the decibel
    // values would give another threshold.
    double relative = lufs(sum / n) - 10.0;
    sum = 0;
    n = 0;
    for (double z : blocks)
        if (lufs(z) > -70.0 && lufs(z) > relative) sum += z, ++n;
    return n ? lufs(sum / n) : -70.0;
}

// The index found in kCharacterNames is used directly in kStyles, so both lists must keep the same
// order and kStyles needs an entry for every name.
std::shared_ptr<fw::AudioClip> introSong(std::string_view character) {
    int index = -1;
    for (size_t i = 0; i < chars::kCharacterNames.size(); ++i)
        if (chars::kCharacterNames[i] == character) index = int(i);
    if (index < 0) return nullptr;
    // Shared while anyone plays or carries a song, made again after: fifteen songs held for the
    // whole process are 30 MB, and the editor keeps one.
    static std::mutex mutex;
    static std::map<int, std::weak_ptr<fw::AudioClip>> cache;
    {
        // Held for the lookup only, since holding it during synthesis would make parallel songs
        // wait for each other. Two threads may therefore make the same song; the second check
        // below lets the first stored clip win.
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = cache.find(index); it != cache.end())
            if (auto held = it->second.lock()) return held;
    }
    std::vector<float> samples = synthesize(kStyles[size_t(index)]);
    auto clip = fw::AudioClip::create("Intro " + std::string(character), int(samples.size()), 1, kSongRate);
    clip->setData(samples);
    std::lock_guard<std::mutex> lock(mutex);
    std::weak_ptr<fw::AudioClip>& slot = cache[index];
    if (auto held = slot.lock()) return held;  // another thread made it meanwhile
    slot = clip;
    return clip;
}

std::vector<std::shared_ptr<fw::AudioClip>> prepareIntroSongs() {
    std::vector<std::future<std::shared_ptr<fw::AudioClip>>> jobs;
    for (std::string_view name : chars::kCharacterNames)
        jobs.push_back(std::async(std::launch::async, [name] { return introSong(name); }));
    std::vector<std::shared_ptr<fw::AudioClip>> songs;
    // Collects in the order of the names, whichever job finishes first; get() waits for the job
    // and rethrows an exception it ended with.
    for (auto& j : jobs) songs.push_back(j.get());
    return songs;
}

}  // namespace vantrel::scenes
