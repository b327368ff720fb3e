#include "kobu/analysis/KindOnsets.h"

#include "kobu/analysis/LoopTempo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kobu::groove
{
namespace
{
double rmsOf (const std::vector<float>& x, std::size_t from, std::size_t to) noexcept
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        if (std::isfinite (x[i]))
            sum += (double) x[i] * x[i];
    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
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

// The level in 20 ms windows: at its loudest near the start, never climbing back
// (no window 6 dB over the quietest one before it, unless both are 40 dB
// under the loudest) and ending its last quarter 8 dB under its first.
bool oneDecayingOnset (const std::vector<float>& mono, double rate, double seconds)
{
    const auto window = std::max<std::size_t> (1, (std::size_t) (0.02 * rate));
    std::vector<double> levels;
    for (std::size_t at = 0; at + window <= mono.size(); at += window)
        levels.push_back (rmsOf (mono, at, at + window));
    if (levels.size() < 8)
        return false;
    // Where the sound first comes within 1 dB of its loudest: a sustain
    // that wavers (a cymbal's noise) may peak anywhere later.
    const double top = *std::max_element (levels.begin(), levels.end());
    if (! (top > 0.0))
        return false;
    const auto loudest = (std::size_t) (std::find_if (levels.begin(), levels.end(), [top] (double l) { return l >= 0.891 * top; })
                                        - levels.begin());
    if ((double) loudest * 0.02 > std::min (0.1 * seconds, 0.2))
        return false;
    const double floor = top * 0.01;
    double quietest = levels[loudest];
    for (std::size_t i = loudest + 1; i < levels.size(); ++i)
    {
        if (levels[i] > floor && levels[i] > 2.0 * std::max (quietest, floor))
            return false;
        quietest = std::min (quietest, levels[i]);
    }
    const std::size_t quarter = (levels.size() - loudest) / 4;
    if (quarter == 0)
        return false;
    double first = 0.0, last = 0.0;
    for (std::size_t i = 0; i < quarter; ++i)
    {
        first += levels[loudest + i] * levels[loudest + i];
        last += levels[levels.size() - 1 - i] * levels[levels.size() - 1 - i];
    }
    return last <= first * 0.1585; // 8 dB under, in power
}
} // namespace

library::Levels measureKindLevels (const std::vector<float>& mono, double sampleRate, const std::atomic<bool>* cancel)
{
    auto levels = library::measureLevels (mono.data(), mono.size(), sampleRate);
    if (! (levels.seconds >= 1.0 && levels.seconds <= kKindOnsetSeconds) || ! (levels.peak >= 1e-4f))
        return levels;
    const auto env = onsetEnvelope (mono, sampleRate, OnsetSettings {}, cancel);
    if (env.flux.empty() || ! (env.hopSeconds > 0.0) || (cancel != nullptr && cancel->load()))
        return levels;
    // Hits stand well out of the flux a noisy sustain makes on its own.
    levels.evenOnsets = evenOnsets (env, pickOnsetPeaks (env.flux, env.hopSeconds, 0.25f, 0.05), levels.seconds);
    levels.oneDecayingOnset = ! levels.evenOnsets && oneDecayingOnset (mono, sampleRate, levels.seconds);
    return levels;
}
} // namespace kobu::groove
