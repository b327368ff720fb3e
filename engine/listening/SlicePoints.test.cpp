/*
 * Checks slice point selection in its three modes, and the insertion of single cuts, against
 * points worked out by hand. Most tests go through computeSlicePoints with a silent sample; a few
 * call the grid or transient function directly to reach input that the dispatcher would have
 * corrected. Onset maps are built by hand or by manyOnsets, with no audio analysis involved. A
 * last test throws random maps, cuts and regions at every mode and checks only what must hold for
 * all of them: limit, order and region.
 */
#include "kobu/listening/SlicePoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace
{
using kobu::computeSlicePoints;
using kobu::insertSlicePoint;
using kobu::library::OnsetMap;

// All zeros will do: grid mode reads only the frame count and rate, the other modes nothing from
// the sample.
kobu::SampleData silentSample (std::size_t frames, float rate = 48000.0f)
{
    return kobu::SampleData ("s", "/s.wav", std::vector<float> (frames), std::vector<float> (frames), rate);
}

// Onsets at every 1000th frame of 100,000, strengths falling 1, 0.99, ...
OnsetMap manyOnsets (int count)
{
    OnsetMap map;
    map.frames = 100000;
    for (int i = 0; i < count; ++i)
    {
        // 100 onsets run from 0.005 to 0.995 of the length, the last with strength 0.505.
        map.positions.push_back (500 + 1000 * i);
        map.strengths.push_back (1.0f - 0.005f * static_cast<float> (i));
    }
    return map;
}

TEST (SlicePoints, BeatGridAtTheTempo)
{
    // 48 kHz at 120 BPM: a bar is 96000 frames; grid 8 is a quarter bar.
    const auto sample = silentSample (96000);
    const std::vector<float> none;
    // Points fall every 24000 frames; a fifth at 96000 would lie past the stop at 95999.
    EXPECT_EQ (computeSlicePoints (kobu::sliceByBeat, sample, 120.0, 8, 0.0f, none, 0.0f, 1.0f, nullptr),
        (std::vector<float> { 0.0f, 0.25f, 0.5f, 0.75f }));
    // The last slice must start more than a frame before the region end.
    EXPECT_EQ (computeSlicePoints (kobu::sliceByBeat, sample, 120.0, 8, 0.0f, none, 0.25f, 0.75f, nullptr),
        (std::vector<float> { 0.25f, 0.5f }));
    // The region is clamped into the sample.
    EXPECT_EQ (computeSlicePoints (kobu::sliceByBeat, sample, 120.0, 16, 0.0f, none, -3.0f, 7.0f, nullptr),
        (std::vector<float> { 0.0f, 0.5f }));
    // The end is raised to the start, which puts the stop one frame before the first point.
    EXPECT_TRUE (
        computeSlicePoints (kobu::sliceByBeat, sample, 120.0, 8, 0.0f, none, 0.6f, 0.4f, nullptr).empty())
        << "a region that ends before its start";
}

TEST (SlicePoints, BeatGridFloorsTempoAndGrid)
{
    const auto sample = silentSample (48000 * 120);
    const std::vector<float> none;
    auto beat = [&] (double bpm, int grid)
    { return computeSlicePoints (kobu::sliceByBeat, sample, bpm, grid, 0.0f, none, 0.0f, 1.0f, nullptr); };
    // At the 20 BPM floor a bar is 576000 frames, so the two minutes hold 10 slices; an unfloored
    // 10 BPM would give 5.
    EXPECT_EQ (beat (10.0, 32), beat (20.0, 32));
    EXPECT_EQ (beat (std::nan (""), 32), beat (20.0, 32));
    EXPECT_EQ (beat (120.0, 0), beat (120.0, 1));
    EXPECT_EQ (beat (120.0, -5), beat (120.0, 1));
    // A 32nd at 120 BPM is 3000 frames: 1920 would fit, 100 are kept.
    EXPECT_EQ (beat (120.0, 1).size(), 100u);
    EXPECT_EQ (beat (300.0, 1).size(), 100u);

    // Called directly, because computeSlicePoints raises tempo and grid and would never pass on a
    // zero for either.
    EXPECT_TRUE (kobu::gridSlicePoints (silentSample (0), 120.0, 1.0, 0.0f, 1.0f).empty());
    EXPECT_TRUE (kobu::gridSlicePoints (sample, 0.0, 1.0, 0.0f, 1.0f).empty());
    EXPECT_TRUE (kobu::gridSlicePoints (sample, 120.0, 0.0, 0.0f, 1.0f).empty());
    EXPECT_TRUE (kobu::gridSlicePoints (silentSample (1000, 0.0f), 120.0, 1.0, 0.0f, 1.0f).empty())
        << "no rate: a step below one frame";
    EXPECT_TRUE (kobu::gridSlicePoints (sample, 120.0, 1.0, std::nanf (""), 1.0f).empty());
}

TEST (SlicePoints, TransientsSpreadTheStrongestOverTheRegion)
{
    const auto sample = silentSample (100000);
    const std::vector<float> none;
    const auto map = manyOnsets (100);
    auto trns = [&] (float density, float start = 0.0f, float end = 1.0f) {
        return computeSlicePoints (
            kobu::sliceByTransients, sample, 120.0, 8, density, none, start, end, &map);
    };
    EXPECT_EQ (trns (0.0f), std::vector<float> { 0.005f }) << "the strongest onset only";
    EXPECT_EQ (trns (-1.0f), trns (0.0f));
    EXPECT_EQ (trns (std::nanf ("")), trns (0.0f));
    // 0.5 × 99 is 49.5, rounded to 50, plus the one slice that is always asked for.
    EXPECT_EQ (trns (0.5f).size(), 51u);
    // As many slices as onsets: all are taken, and sorting puts them back in time order.
    const auto all = trns (1.0f);
    EXPECT_EQ (all.size(), 100u);
    EXPECT_TRUE (std::is_sorted (all.begin(), all.end()));
    EXPECT_EQ (trns (7.0f), all);
    // Only onsets inside [start, end): the strongest there comes first.
    EXPECT_EQ (trns (0.0f, 0.5f, 0.9f), std::vector<float> { 0.505f });
    // The last onset sits at 0.995, before this region starts.
    EXPECT_TRUE (trns (1.0f, 0.999f, 1.0f).empty());
    EXPECT_TRUE (
        computeSlicePoints (kobu::sliceByTransients, sample, 120.0, 8, 1.0f, none, 0.0f, 1.0f, nullptr)
            .empty());
}

TEST (SlicePoints, TransientChoiceWeighsDistanceAgainstStrength)
{
    OnsetMap map;
    map.frames = 1000;
    map.positions = { 100, 120, 800 };
    map.strengths = { 1.0f, 0.9f, 0.5f };
    // After 0.1: 0.12 scores sqrt(0.02) × 0.9 = 0.127, 0.8 scores sqrt(0.7) × 0.5 = 0.418.
    EXPECT_EQ (kobu::transientSlicePoints (map, 2, 0.0f, 1.0f), (std::vector<float> { 0.1f, 0.8f }));
    // Picked in the order 0.1, 0.8, 0.12, but returned ascending.
    EXPECT_EQ (kobu::transientSlicePoints (map, 3, 0.0f, 1.0f), (std::vector<float> { 0.1f, 0.12f, 0.8f }));
    // Equal strengths: the earliest wins.
    map.strengths = { 0.5f, 0.5f, 0.5f };
    EXPECT_EQ (kobu::transientSlicePoints (map, 1, 0.0f, 1.0f), std::vector<float> { 0.1f });
    // Only a direct call can ask for zero; density 0 still asks for one slice.
    EXPECT_TRUE (kobu::transientSlicePoints (map, 0, 0.0f, 1.0f).empty());
    // Positions are divided by frames, so zero has to be refused first.
    map.frames = 0;
    EXPECT_TRUE (kobu::transientSlicePoints (map, 3, 0.0f, 1.0f).empty());
}

TEST (SlicePoints, ManualKeepsCutsInsideTheRegion)
{
    const auto sample = silentSample (1000);
    const std::vector<float> cuts { 0.1f, 0.25f, 0.5f, 0.75f, 0.9f };
    EXPECT_EQ (computeSlicePoints (kobu::sliceManual, sample, 120.0, 8, 0.0f, cuts, 0.25f, 0.75f, nullptr),
        (std::vector<float> { 0.25f, 0.5f }))
        << "the start is kept and the end dropped";
    // Manual mode keeps the first 100 cuts in the region and drops the rest, without weighing or
    // spreading them.
    std::vector<float> many;
    for (int i = 0; i < 150; ++i)
        many.push_back (static_cast<float> (i) / 150.0f);
    const auto first
        = computeSlicePoints (kobu::sliceManual, sample, 120.0, 8, 0.0f, many, 0.0f, 1.0f, nullptr);
    EXPECT_EQ (first, std::vector<float> (many.begin(), many.begin() + 100));
    for (const int other : { -1, 3, 99 })
        EXPECT_TRUE (computeSlicePoints (other, sample, 120.0, 8, 0.0f, cuts, 0.0f, 1.0f, nullptr).empty())
            << other;
}

TEST (SlicePoints, InsertingKeepsTheGapAndTheLimit)
{
    // Quarters are exact in float, so a gap of exactly 0.25 can be tested without a tolerance.
    std::vector<float> cuts { 0.5f };
    EXPECT_EQ (insertSlicePoint (cuts, 0.25f, 0.25f), 0) << "exactly the gap below a neighbour";
    EXPECT_EQ (insertSlicePoint (cuts, 0.75f, 0.25f), 2) << "exactly the gap above a neighbour";
    EXPECT_EQ (insertSlicePoint (cuts, 0.8f, 0.25f), -1);
    EXPECT_EQ (insertSlicePoint (cuts, 0.45f, 0.25f), -1);
    EXPECT_EQ (insertSlicePoint (cuts, std::nanf (""), 0.0f), -1);
    EXPECT_EQ (cuts, (std::vector<float> { 0.25f, 0.5f, 0.75f }));
    // 7 and -7 are clamped to 1 and 0 before the gap is checked, so they land at the two ends of
    // the list.
    EXPECT_EQ (insertSlicePoint (cuts, 7.0f, 0.1f), 3);
    EXPECT_EQ (insertSlicePoint (cuts, -7.0f, 0.1f), 0);
    EXPECT_EQ (cuts, (std::vector<float> { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f }));

    std::vector<float> full;
    // Each cut lands 0.005 above the last, so its index equals the count so far.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (insertSlicePoint (full, static_cast<float> (i) / 200.0f, 0.0001f), i);
    // 0.9 is far from the last cut at 0.495, so only the limit can refuse it.
    EXPECT_EQ (insertSlicePoint (full, 0.9f, 0.0001f), -1) << "the 101st cut";
    EXPECT_EQ (full.size(), 100u);
}

TEST (SlicePoints, RandomMapsAndRegionsGiveSortedPointsInsideTheRegion)
{
    std::mt19937 rng (110);
    // Both ranges overshoot 0 to 1, so the clamps are reached on either side.
    std::uniform_real_distribution<float> fraction (-0.5f, 1.5f), density (-0.2f, 1.2f);
    std::uniform_int_distribution<int> count (0, 400), position (-1000, 200000), mode (-1, 3);
    const auto sample = silentSample (100000);
    for (int round = 0; round < 300; ++round)
    {
        OnsetMap map;
        map.frames = position (rng);
        const int n = count (rng);
        for (int i = 0; i < n; ++i)
            map.positions.push_back (position (rng));
        std::sort (map.positions.begin(), map.positions.end());
        for (int i = 0; i < n - round % 3; ++i) // sometimes fewer strengths than positions
            map.strengths.push_back (std::abs (fraction (rng)));
        std::vector<float> cuts;
        for (int i = 0; i < count (rng); ++i)
            insertSlicePoint (cuts, fraction (rng), 0.001f);
        ASSERT_LE (cuts.size(), 100u);
        ASSERT_TRUE (std::is_sorted (cuts.begin(), cuts.end()));

        // Drawn independently, so many regions run backwards and must give no points.
        const float start = fraction (rng), end = fraction (rng);
        const int m = mode (rng);
        const auto points
            = computeSlicePoints (m, sample, 30.0 + round, round % 40, density (rng), cuts, start, end, &map);
        ASSERT_LE (points.size(), 100u);
        ASSERT_TRUE (std::is_sorted (points.begin(), points.end())) << m;
        for (const float p : points)
        {
            ASSERT_TRUE (std::isfinite (p));
            // Manual mode compares with the region as given, while the other modes clamp it first,
            // so each is held to its own bounds.
            if (m == kobu::sliceManual)
                ASSERT_TRUE (start <= p && p < end);
            else
                ASSERT_TRUE (p >= std::clamp (start, 0.0f, 1.0f) && p < std::clamp (end, 0.0f, 1.0f)) << m;
        }
    }
}
} // namespace
