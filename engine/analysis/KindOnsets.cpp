#include "kobu/analysis/KindOnsets.h"

#include "kobu/SampleData.h"
#include "kobu/analysis/LoopTempo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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

bool evenOnsets (const OnsetEnvelope& env, const std::vector<OnsetPeak>& peaks, double seconds)
{
    if (peaks.size() < 4)
        return false;
    const double span = (peaks.back().frame - peaks.front().frame) * env.hopSeconds;
    if (span < 0.6 * seconds)
        return false;
    Groove g;
    settleLoopTempo (env, seconds, std::nullopt, g);
    return g.bpmFrom == "length";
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
    int count = 0;        ///< attacks after the first
    double lastAfter = 0; ///< seconds from the first to the last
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
    Attacks a;
    for (const auto& p : later)
    {
        if (p.frame - first.front().frame < frames (0.1))
            continue;
        double before = 1e9, after = -1e9;
        for (int j = std::max (0, p.frame - frames (kRiseBefore)); j < p.frame; ++j)
            before = std::min (before, levels[(std::size_t) j]);
        for (int j = p.frame; j < std::min ((int) levels.size(), p.frame + frames (kRiseAfter)); ++j)
            after = std::max (after, levels[(std::size_t) j]);
        if (after - before < kAttackRiseDb)
            continue;
        ++a.count;
        a.lastAfter = (p.frame - first.front().frame) * o.env.hopSeconds;
    }
    return a;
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
    // Hits stand well out of the flux a noisy sustain makes on its own.
    levels.evenOnsets = evenOnsets (onsets.env, pickOnsetPeaks (onsets.env.flux, onsets.env.hopSeconds, 0.25f, 0.05),
                                    levels.seconds);
    const auto attacks = laterAttacks (mono, sampleRate, onsets);
    levels.attacks = attacks.count;
    levels.attackSpan = attacks.lastAfter;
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
} // namespace kobu::groove
