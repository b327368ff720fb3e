#include "kobu/analysis/KindOnsets.h"

#include "kobu/SampleData.h"
#include "kobu/analysis/LoopTempo.h"
#include "kobu/analysis/TrackFeatures.h"
#include "kobu/listening/Fft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>

namespace kobu::groove
{
namespace
{
// A later onset counts as a new attack when its flux reaches this share of
// the first one's and the level of 20 ms climbs this far within 30 ms over
// its lowest of the 100 ms before: a cymbal's shimmer, a held note's vibrato
// or wobble and a chord's beating flicker in the spectrum without the level
// jumping.
constexpr float kComparableFlux = 0.3f;
constexpr double kAttackRiseDb = 10.0, kRiseBefore = 0.1, kRiseAfter = 0.03, kLevelWindow = 0.02;
// An attack and a change of harmony this close together are one event.
constexpr double kSameEvent = 0.15;

struct Onsets
{
    OnsetEnvelope env;
    std::size_t lead = 0; ///< frames of silence put before the sound
};

// The onset envelope of the sound with a frame of silence before it, so an
// attack on the very first sample keeps its full strength, and without the
// frames whose window reaches past the end, where the cut itself sounds like
// an onset.
Onsets onsetsOf (const std::vector<float>& mono, double rate, const std::atomic<bool>* cancel)
{
    const OnsetSettings settings;
    std::vector<float> padded ((std::size_t) settings.frameSize, 0.0f);
    padded.insert (padded.end(), mono.begin(), mono.end());
    Onsets o { onsetEnvelope (padded, rate, settings, cancel), (std::size_t) (settings.frameSize / settings.hop) };
    const auto lastWhole = (padded.size() - (std::size_t) settings.frameSize / 2) / (std::size_t) settings.hop;
    for (std::size_t k = lastWhole; k < o.env.flux.size(); ++k)
        o.env.flux[k] = 0.0f;
    return o;
}

// The whole-bar tempo the envelope's periodicity settles on; 0 for none.
double wholeBarTempo (const OnsetEnvelope& env, double seconds)
{
    Groove g;
    settleLoopTempo (env, seconds, std::nullopt, g);
    return g.bpmFrom == "length" ? g.bpm : 0.0;
}

bool evenOnsets (const OnsetEnvelope& env, const std::vector<OnsetPeak>& peaks, double seconds, double tempo)
{
    if (peaks.size() < 4)
        return false;
    const double span = (peaks.back().frame - peaks.front().frame) * env.hopSeconds;
    return span >= 0.6 * seconds && tempo > 0.0;
}

// The level in dB of kLevelWindow of sound from each frame's centre on.
std::vector<double> frameLevels (const std::vector<float>& mono, double rate, const Onsets& o)
{
    std::vector<double> sums (mono.size() + 1, 0.0);
    for (std::size_t i = 0; i < mono.size(); ++i)
        sums[i + 1] = sums[i] + (std::isfinite (mono[i]) ? (double) mono[i] * mono[i] : 0.0);
    const auto window = std::max<std::size_t> (1, (std::size_t) (kLevelWindow * rate));
    const auto hop = (std::size_t) std::llround (o.env.hopSeconds * rate);
    std::vector<double> levels (o.env.flux.size(), -200.0);
    for (std::size_t k = o.lead; k < levels.size(); ++k)
    {
        const auto from = std::min (mono.size(), (k - o.lead) * hop), to = std::min (mono.size(), from + window);
        if (to > from)
            levels[k] = 10.0 * std::log10 ((sums[to] - sums[from]) / (double) (to - from) + 1e-20);
    }
    return levels;
}

struct Attacks
{
    double first = 0.0;         ///< seconds from the start to the first onset
    std::vector<double> later;  ///< seconds from the start of each later attack
};

// The attacks after the first onset: later onsets of comparable flux at which
// the level jumps.
Attacks laterAttacks (const std::vector<float>& mono, double rate, const Onsets& o)
{
    const auto& flux = o.env.flux;
    const auto first = pickOnsetPeaks (flux, o.env.hopSeconds, 0.25f, 0.05);
    const float largest = flux.empty() ? 0.0f : *std::max_element (flux.begin(), flux.end());
    if (first.empty() || ! (largest > 0.0f))
        return {};
    const float attack = first.front().strength * largest;
    const auto later = pickOnsetPeaks (flux, o.env.hopSeconds, kComparableFlux * attack / largest, 0.05);
    const auto levels = frameLevels (mono, rate, o);
    const auto frames = [&] (double s) { return (int) std::llround (s / o.env.hopSeconds); };
    const auto seconds = [&] (int frame) { return std::max (0.0, (double) (frame - (int) o.lead) * o.env.hopSeconds); };
    Attacks a;
    a.first = seconds (first.front().frame);
    for (const auto& p : later)
    {
        if (p.frame - first.front().frame < frames (0.1))
            continue;
        double before = 1e9, after = -1e9;
        for (int j = std::max (0, p.frame - frames (kRiseBefore)); j < p.frame; ++j)
            before = std::min (before, levels[(std::size_t) j]);
        for (int j = p.frame; j < std::min ((int) levels.size(), p.frame + frames (kRiseAfter)); ++j)
            after = std::max (after, levels[(std::size_t) j]);
        if (after - before >= kAttackRiseDb)
            a.later.push_back (seconds (p.frame));
    }
    return a;
}

// ---- changes of harmony -------------------------------------------------------
// A chord that rings into the next one never makes the level jump: what
// changes is the set of pitch classes sounding. Over chroma frames of 93 ms
// overlapping by half, pitch classes start where their compressed levels rise
// together; the stretch after each start (half a second at least) holds the
// set of strongest pitch classes of its later half, once the chord before has
// died down, and where that set differs from the stretch before's the
// harmony changed. A glide moves every pitch class by a semitone at a time
// and changes nothing.
constexpr double kChromaSeconds = 0.093; ///< a chroma frame: 4096 samples at 44.1 kHz, the nearest power of two elsewhere

// The chroma frame's length in samples at `rate`; frames overlap by half.
std::size_t chromaSize (double rate)
{
    const double exponent = std::round (std::log2 (std::max (1.0, kChromaSeconds * rate)));
    return std::size_t (1) << (std::size_t) std::clamp (exponent, 8.0, 15.0);
}
constexpr double kHeld = 0.5;           ///< seconds a harmony sounds before the next, at least
constexpr double kLevelFloor = 0.05;    ///< a pitch class's level is compressed over this share of the loudest
constexpr double kRise = 1.0;           ///< summed rise of the compressed levels where pitch classes start
constexpr double kOnsetsApart = 0.3;    ///< seconds between two starts of pitch classes, at least
constexpr double kQuietFrame = 1e-3;    ///< a frame's energy under this share of the loudest is silence
constexpr double kSetShare = 0.5;       ///< a pitch class in the set holds this share of the strongest
constexpr double kSpacingSlack = 0.15;  ///< a gap within this many units of a whole number of units
constexpr double kLateChange = 0.25;    ///< a change heard this many units late or early, at most (a chord swelling in)
constexpr double kNovelty = 0.1;        ///< chroma before and after a change differ by this (1 - cosine), at least
constexpr double kSteadySide = 0.9;     ///< the two halves of a held side sound this alike (cosine), at least

using Chroma = std::array<double, 12>;

// The chroma of each frame; all zero for a frame that is silence.
std::vector<Chroma> chromaFrames (const std::vector<float>& mono, double rate, const std::atomic<bool>* cancel)
{
    std::vector<Chroma> out;
    const auto size = chromaSize (rate), hop = size / 2;
    if (mono.size() < size)
        return out;
    std::vector<float> window (size), re (size), im (size);
    for (std::size_t i = 0; i < size; ++i)
        window[i] = (float) (0.5 - 0.5 * std::cos (2.0 * 3.14159265358979323846 * (double) i / (double) size));
    std::vector<int> pitchClass (size / 2 + 1, -1);
    for (std::size_t k = 1; k < pitchClass.size(); ++k)
        pitchClass[k] = chromaPitchClass ((double) k * rate / (double) size);

    std::vector<double> energy;
    for (std::size_t from = 0; from + size <= mono.size(); from += hop)
    {
        if (cancel != nullptr && cancel->load())
            return {};
        for (std::size_t i = 0; i < size; ++i)
        {
            const float v = mono[from + i];
            re[i] = std::isfinite (v) ? v * window[i] : 0.0f;
            im[i] = 0.0f;
        }
        fftInPlace (re, im);
        Chroma c {};
        double e = 0.0;
        for (std::size_t k = 1; k < pitchClass.size(); ++k)
            if (pitchClass[k] >= 0)
            {
                const double power = (double) re[k] * re[k] + (double) im[k] * im[k];
                c[(std::size_t) pitchClass[k]] += std::sqrt (power);
                e += power;
            }
        out.push_back (c);
        energy.push_back (e);
    }
    const double loudest = *std::max_element (energy.begin(), energy.end());
    for (std::size_t j = 0; j < out.size(); ++j)
        if (! (energy[j] > kQuietFrame * loudest))
            out[j] = {};
    return out;
}

// The pitch classes holding at least kSetShare of the strongest, as bits; 0 for silence.
unsigned strongestSet (const Chroma& c)
{
    const double top = *std::max_element (c.begin(), c.end());
    unsigned set = 0;
    for (std::size_t p = 0; p < 12; ++p)
        if (top > 0.0 && c[p] >= kSetShare * top)
            set |= 1u << p;
    return set;
}

// Whether `to` is `from` with every pitch class moved one semitone the same way.
bool semitoneShift (unsigned from, unsigned to)
{
    const auto rotate = [] (unsigned set, int by)
    {
        unsigned out = 0;
        for (int p = 0; p < 12; ++p)
            if ((set >> p) & 1u)
                out |= 1u << ((p + by + 12) % 12);
        return out;
    };
    return rotate (from, 1) == to || rotate (from, -1) == to;
}

// The middle gap between the events when every gap is close to a whole
// number of it (a progression's changes keep to its harmonic rhythm), else 0.
double steadySpacing (const std::vector<double>& times)
{
    const double unit = middleGap (times);
    if (! (unit > 0.0))
        return 0.0;
    for (std::size_t i = 1; i < times.size(); ++i)
    {
        const double units = (times[i] - times[i - 1]) / unit, whole = std::round (units);
        if (whole < 1.0 || std::abs (units - whole) > kSpacingSlack)
            return 0.0;
    }
    return unit;
}

// A loop wraps from its last chord to its first. Where they differ its end
// is a change too, and `changes` between `from` and `loopEnd` part it into
// one chord more than there are changes, each as long; where they are the
// same chord the loop was cut inside it (on a pickup), and the changes part
// it into as many chords as there are changes, the first of them from the
// cut on. Where every change lies on that grid (within kSpacingSlack of a
// chord), all heard alike a little late or early (or, cut inside a chord,
// anywhere into the first), that length is the spacing, else 0. A loop of
// two chords has one as a loop of four does.
double wrappedSpacing (const std::vector<double>& changes, double from, double loopEnd, bool endIsChange)
{
    const auto chords = changes.size() + (endIsChange ? 1u : 0u);
    if (changes.empty() || chords < 2 || ! (loopEnd > from))
        return 0.0;
    const double unit = (loopEnd - from) / (double) chords;
    const double first = endIsChange ? 1.0 : 0.0;
    const auto off = [&] (std::size_t i) { return changes[i] - from - ((double) i + first) * unit; };
    double shift = 0.0;
    for (std::size_t i = 0; i < changes.size(); ++i)
        shift += off (i);
    shift /= (double) changes.size();
    const bool onTheCut = endIsChange ? std::abs (shift) <= kLateChange * unit
                                      : shift > 0.0 && shift < unit;
    if (! onTheCut)
        return 0.0;
    for (std::size_t i = 0; i < changes.size(); ++i)
        if (std::abs (off (i) - shift) > kSpacingSlack * unit)
            return 0.0;
    return unit;
}

struct Changes
{
    std::vector<double> times; ///< seconds from the start
    double spacing = 0.0;      ///< the middle gap between them
    double from = 0.0;         ///< where they are counted from: the first onset, or the sound's start before it
};

// The changes of harmony between stretches that begin at `starts` (the first
// at frame 0), at a steady spacing counted from `from` seconds; none
// otherwise. `at` gives the seconds of a start's frame.
Changes changesBetween (const std::vector<Chroma>& frames, std::vector<std::size_t> starts, double from,
                        const std::function<double (std::size_t)>& at, double loopEnd)
{
    starts.push_back (frames.size());
    // What each stretch between two starts holds once the one before has
    // died down: the strongest set of its later half.
    std::vector<unsigned> sets;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i)
    {
        Chroma sum {};
        for (std::size_t j = (starts[i] + starts[i + 1]) / 2; j < starts[i + 1]; ++j)
            for (std::size_t p = 0; p < 12; ++p)
                sum[p] += frames[j][p];
        sets.push_back (strongestSet (sum));
    }
    std::vector<double> times { from };
    for (std::size_t i = 1; i < sets.size(); ++i)
        if (sets[i] != 0 && sets[i - 1] != 0 && sets[i] != sets[i - 1] && ! semitoneShift (sets[i - 1], sets[i]))
            times.push_back (at (starts[i]));
    double spacing = steadySpacing (times);
    // A loop cut to start on a pickup (the last beat of its last chord) has
    // its first change before a whole spacing: three changes or more keep to
    // their spacing among themselves.
    const std::vector<double> changes (times.begin() + 1, times.end());
    if (! (spacing > 0.0) && changes.size() >= 3)
    {
        const double unit = steadySpacing (changes);
        if (unit > 0.0 && changes.front() - from < unit)
            spacing = unit;
    }
    if (! (spacing > 0.0) && loopEnd > 0.0 && sets.size() >= 2 && sets.front() != 0 && sets.back() != 0)
    {
        const bool endIsChange = sets.back() != sets.front() && ! semitoneShift (sets.back(), sets.front());
        spacing = wrappedSpacing (changes, times.front(), loopEnd, endIsChange);
    }
    if (! (spacing > 0.0))
        return {};
    return { changes, spacing, times.front() };
}

// The cosine of the angle between two chroma vectors; 0 when either is silent.
double chromaCosine (const Chroma& a, const Chroma& b)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t p = 0; p < 12; ++p)
    {
        ab += a[p] * b[p];
        aa += a[p] * a[p];
        bb += b[p] * b[p];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

// Where the notes sounding change with no pitch class rising quickly: the
// frames where the chroma of `held` frames before differs most from that of
// `held` frames after (both sounding), by kNovelty at least, each `held`
// frames after the start before; frame 0 first.
std::vector<std::size_t> noveltyStarts (const std::vector<Chroma>& frames, std::size_t held)
{
    const auto sum = [&frames] (std::size_t from, std::size_t count)
    {
        Chroma c {};
        for (std::size_t k = from; k < from + count; ++k)
            for (std::size_t p = 0; p < 12; ++p)
                c[p] += frames[k][p];
        return c;
    };
    // A side is held when its two halves sound alike: a glide is never held.
    const auto steady = [&] (std::size_t from) { return chromaCosine (sum (from, held / 2), sum (from + held - held / 2, held / 2)) >= kSteadySide; };
    std::vector<double> novelty (frames.size(), 0.0);
    for (std::size_t j = held; j + held <= frames.size(); ++j)
    {
        const double cosine = chromaCosine (sum (j - held, held), sum (j, held));
        if (cosine > 0.0 && steady (j - held) && steady (j))
            novelty[j] = 1.0 - cosine;
    }
    std::vector<std::size_t> starts { 0 };
    for (std::size_t j = held; j < frames.size(); ++j)
    {
        if (! (novelty[j] >= kNovelty))
            continue;
        bool largest = true;
        for (std::size_t k = j - std::min (j, held / 2); k < std::min (frames.size(), j + held / 2 + 1) && largest; ++k)
            largest = novelty[k] < novelty[j] || (novelty[k] == novelty[j] && k >= j);
        if (largest && j - starts.back() >= held)
            starts.push_back (j);
    }
    return starts;
}

// The changes of harmony when they come at a steady spacing counted from the
// first onset (with `loopEnd` above 0, the loop's end as the change back to
// its first chord may make it steady); none otherwise.
Changes harmonyChanges (const std::vector<float>& mono, double rate, double firstOnset,
                        const std::atomic<bool>* cancel, double loopEnd = 0.0)
{
    const auto frames = chromaFrames (mono, rate, cancel);
    const auto size = chromaSize (rate);
    const double hop = (double) (size / 2) / rate;
    const auto held = (std::size_t) std::max (2.0, std::round (kHeld / hop));
    if (frames.size() < 2 * held)
        return {};

    // Where pitch classes start to sound: the rise of each one's compressed
    // level over two frames, summed, at its peaks.
    double top = 0.0;
    for (const auto& c : frames)
        top = std::max (top, *std::max_element (c.begin(), c.end()));
    if (! (top > 0.0))
        return {};
    std::vector<Chroma> level (frames.size());
    for (std::size_t j = 0; j < frames.size(); ++j)
        for (std::size_t p = 0; p < 12; ++p)
            level[j][p] = std::log1p (frames[j][p] / (kLevelFloor * top));
    std::vector<double> rise (frames.size(), 0.0);
    for (std::size_t j = 2; j < frames.size(); ++j)
        for (std::size_t p = 0; p < 12; ++p)
            rise[j] += std::max (0.0, level[j][p] - level[j - 2][p]);
    const auto apart = (std::size_t) std::max (1.0, std::round (kOnsetsApart / hop));
    std::vector<std::size_t> starts { 0 };
    for (std::size_t j = 2; j < frames.size(); ++j)
    {
        if (! (rise[j] >= kRise))
            continue;
        bool largest = true;
        for (std::size_t k = j > apart ? j - apart : 0; k < std::min (frames.size(), j + apart + 1) && largest; ++k)
            largest = rise[k] < rise[j] || (rise[k] == rise[j] && k >= j);
        if (largest && j - starts.back() >= held)
            starts.push_back (j);
    }
    // Counted from where the sound starts, should its first onset peak come later.
    std::size_t sounding = 0;
    while (sounding < frames.size() && ! (*std::max_element (frames[sounding].begin(), frames[sounding].end()) > 0.0))
        ++sounding;
    const double from = std::min (firstOnset, std::max (0.0, (double) sounding * hop));
    // The frame's change lies about a frame before its centre: the rise is over two.
    const auto at = [&] (std::size_t frame) { return (double) frame * hop + 0.5 * (double) size / rate - hop; };
    auto changes = changesBetween (frames, starts, from, at, loopEnd);
    // A pad swelling into its next chord raises no pitch class quickly: there
    // the change of the notes sounding, held on either side, marks it.
    if (changes.times.empty())
        changes = changesBetween (frames, noveltyStarts (frames, held), from,
                                  [&] (std::size_t frame) { return ((double) frame + 0.5) * hop; }, loopEnd);
    return changes;
}
} // namespace

library::Levels measureKindLevels (const std::vector<float>& mono, double sampleRate, const std::atomic<bool>* cancel)
{
    auto levels = library::measureLevels (mono.data(), mono.size(), sampleRate);
    if (! (levels.seconds >= 1.0 && levels.seconds <= kKindOnsetSeconds) || ! (levels.peak >= 1e-4f))
        return levels;
    const auto onsets = onsetsOf (mono, sampleRate, cancel);
    if (onsets.env.flux.empty() || ! (onsets.env.hopSeconds > 0.0) || (cancel != nullptr && cancel->load()))
        return levels;
    const auto plain = levels;
    // Hits stand well out of the flux a noisy sustain makes on its own.
    const auto peaks = pickOnsetPeaks (onsets.env.flux, onsets.env.hopSeconds, 0.25f, 0.05);
    const double tempo = peaks.size() >= 2 ? wholeBarTempo (onsets.env, levels.seconds) : 0.0;
    levels.evenOnsets = evenOnsets (onsets.env, peaks, levels.seconds, tempo);
    levels.onGrid = peaksOnGrid (peaks, onsets.env.hopSeconds, tempo);
    const auto attacks = laterAttacks (mono, sampleRate, onsets);
    // A change of harmony is an event as an attack is; one that falls on an
    // attack is the same event.
    auto events = attacks.later;
    auto firstOnset = attacks.first;
    const auto changes = harmonyChanges (mono, sampleRate, firstOnset, cancel);
    levels.harmonySpacing = changes.spacing;
    if (! changes.times.empty())
        firstOnset = changes.from;
    for (const double change : changes.times)
    {
        ++levels.harmonyChanges;
        if (std::none_of (attacks.later.begin(), attacks.later.end(),
                          [change] (double a) { return std::abs (a - change) <= kSameEvent; }))
            events.push_back (change);
    }
    if (cancel != nullptr && cancel->load())
        return plain;
    levels.attacks = (int) events.size();
    for (const double e : events)
        levels.attackSpan = std::max (levels.attackSpan, e - firstOnset);
    levels.onsetsMeasured = true;
    return levels;
}

library::Levels measureKindLevels (const SampleData& sample, const std::atomic<bool>* cancel)
{
    std::vector<float> mono (sample.left.size());
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = i < sample.right.size() ? 0.5f * (sample.left[i] + sample.right[i]) : sample.left[i];
    return measureKindLevels (mono, (double) sample.sampleRate, cancel);
}

LoopHarmony loopHarmony (const std::vector<float>& mono, double sampleRate, const std::atomic<bool>* cancel)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || ! ((double) mono.size() / sampleRate >= 1.0))
        return {};
    const double seconds = (double) mono.size() / sampleRate;
    const auto onsets = onsetsOf (mono, sampleRate, cancel);
    if (onsets.env.flux.empty() || ! (onsets.env.hopSeconds > 0.0) || (cancel != nullptr && cancel->load()))
        return {};
    const auto attacks = laterAttacks (mono, sampleRate, onsets);
    const auto changes = harmonyChanges (mono, sampleRate, attacks.first, cancel, seconds);
    if (changes.times.empty() || (cancel != nullptr && cancel->load()))
        return {};
    // Held: every attack after the first is one of the changes.
    const bool held = std::all_of (attacks.later.begin(), attacks.later.end(), [&] (double a)
    {
        return std::any_of (changes.times.begin(), changes.times.end(),
                            [a] (double change) { return std::abs (a - change) <= kSameEvent; });
    });
    return { changes.spacing, held };
}
} // namespace kobu::groove
