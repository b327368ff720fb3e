/*
 * Chooses where a sample is cut into slices, each point a fraction of its length.
 * computeSlicePoints picks the method by mode and bounds tempo, grid and density before passing
 * them on: manual cuts are filtered by the region, the beat grid steps evenly through it, and
 * transients are picked from an onset map by strength and spacing. Every result holds at most
 * kMaxSlices points, and unusable input gives an empty one. insertSlicePoint adds single cuts to a
 * sorted list under the same limit.
 */
#include "kobu/listening/SlicePoints.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kobu
{
namespace
{
/** The region as clamped fractions: s in 0..1, e in s..1. */
struct Region
{
    float s = 0.0f, e = 0.0f;
};

// The end is held at or above s, so a reversed region collapses to an empty one: 0.6 to 0.4 gives
// 0.6 to 0.6. NaN would pass through clamp, hence the finite check in the callers.
Region clampedRegion (float start, float end) noexcept
{
    const float s = std::clamp (start, 0.0f, 1.0f);
    return { s, std::clamp (end, s, 1.0f) };
}

bool bothFinite (float start, float end) noexcept { return std::isfinite (start) && std::isfinite (end); }
} // namespace

std::vector<float> gridSlicePoints (const SampleData& sample, double bpm, double bars, float start, float end)
{
    std::vector<float> points;
    if (sample.frames <= 0 || !(bpm > 0.0) || !(bars > 0.0) || !bothFinite (start, end))
        return points;
    const auto [s, e] = clampedRegion (start, end);
    // A bar is four beats: at 48000 Hz and 120 BPM that is 96000 frames, so 0.25 bars step 24000.
    const double step = bars * (static_cast<double> (sample.sampleRate) * 4.0 * 60.0 / bpm);
    if (!(step >= 1.0))
        return points;
    const auto frames = static_cast<double> (sample.frames);
    const double stop = static_cast<double> (e) * frames - 1.0;
    for (int i = 0; i < kMaxSlices; ++i)
    {
        // Multiplying by i instead of adding step repeatedly keeps rounding errors from piling up.
        const double p = static_cast<double> (s) * frames + i * step;
        if (p >= stop)
            break;
        points.push_back (static_cast<float> (p / frames));
    }
    return points;
}

std::vector<float> transientSlicePoints (const library::OnsetMap& onsets, int n, float start, float end)
{
    std::vector<float> chosen;
    if (onsets.frames < 1 || n < 1 || !bothFinite (start, end))
        return chosen;
    const auto [s, e] = clampedRegion (start, end);

    std::vector<float> where, strength;
    const std::size_t count = std::min (onsets.positions.size(), onsets.strengths.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        const float v = static_cast<float> (onsets.positions[i]) / static_cast<float> (onsets.frames);
        if (s <= v && v < e)
        {
            where.push_back (v);
            strength.push_back (onsets.strengths[i]);
        }
    }
    if (where.empty())
        return chosen;

    const std::size_t wanted
        = std::min ({ static_cast<std::size_t> (n), where.size(), std::size_t (kMaxSlices) });
    const float range = std::max (e - s, 0.000001f);
    // Each candidate's distance to its nearest chosen slice, capped at the
    // range: lowered as slices are chosen, so a round costs one pass.
    std::vector<float> nearest (where.size(), range);
    std::vector<char> taken (where.size(), 0);

    auto choose = [&] (std::size_t c)
    {
        taken[c] = 1;
        chosen.push_back (where[c]);
        for (std::size_t j = 0; j < where.size(); ++j)
            nearest[j] = std::min (nearest[j], std::abs (where[j] - where[c]));
    };

    choose (
        static_cast<std::size_t> (std::max_element (strength.begin(), strength.end()) - strength.begin()));
    while (chosen.size() < wanted)
    {
        // where.size() marks no pick yet, so the first free candidate is accepted even at score 0,
        // which a duplicate of a chosen position has.
        std::size_t best = where.size();
        float bestScore = 0.0f;
        for (std::size_t j = 0; j < where.size(); ++j)
        {
            if (taken[j])
                continue;
            // The square root softens distance: a quarter of the range away still counts half the
            // strength.
            const float score = std::sqrt (nearest[j] / range) * strength[j];
            if (best == where.size() || score > bestScore)
            {
                best = j;
                bestScore = score;
            }
        }
        if (best == where.size())
            break;
        choose (best);
    }
    std::sort (chosen.begin(), chosen.end());
    return chosen;
}

std::vector<float> computeSlicePoints (int mode, const SampleData& sample, double bpm, int grid,
    float density, const std::vector<float>& cuts, float start, float end, const library::OnsetMap* onsets)
{
    switch (mode)
    {
    case sliceManual:
    {
        std::vector<float> points;
        for (const float c : cuts)
            if (start <= c && c < end && points.size() < std::size_t (kMaxSlices))
                points.push_back (c);
        return points;
    }
    case sliceByBeat:
        // With 20.0 first, std::max returns it for a NaN tempo as well. The grid counts 32nds of a
        // bar.
        return gridSlicePoints (sample, std::max (20.0, bpm), std::max (1, grid) / 32.0, start, end);
    case sliceByTransients:
    {
        if (onsets == nullptr)
            return {};
        // NaN fails the comparison and becomes 0, so it never reaches lround.
        const float d = density >= 0.0f ? std::min (density, 1.0f) : 0.0f;
        // 0 asks for 1 slice, 0.5 for 51 (49.5 rounds up) and 1 for 100.
        return transientSlicePoints (*onsets, static_cast<int> (std::lround (d * 99.0f)) + 1, start, end);
    }
    default:
        return {};
    }
}

// Expects cuts in ascending order; only the two neighbours of x then need checking. Returns the
// new index, or -1 with the list unchanged.
int insertSlicePoint (std::vector<float>& cuts, float x, float minGap)
{
    if (cuts.size() >= std::size_t (kMaxSlices) || std::isnan (x))
        return -1;
    x = std::clamp (x, 0.0f, 1.0f);
    const auto at = std::lower_bound (cuts.begin(), cuts.end(), x);
    if (at != cuts.end() && *at - x < minGap)
        return -1;
    if (at != cuts.begin() && x - *(at - 1) < minGap)
        return -1;
    // Taken before the insertion, which may reallocate and invalidate both iterators.
    const auto index = at - cuts.begin();
    cuts.insert (at, x);
    return static_cast<int> (index);
}
} // namespace kobu
