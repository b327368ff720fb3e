/*
 * Checks measureTrackBars on synthetic tracks whose expected rows can be worked out by hand, and
 * the lookup of a bar by its number. The tests start from silentTrack and fill in just the
 * features they examine, with bars of 2 s wherever rows are expected. They cover the numbering of
 * the first bar, the rejected bar lengths, onsets on bar lines and in partial bars, and levels,
 * loudness and chroma.
 */
#include "kobu/analysis/TrackBars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace kobu;

/** Features of `seconds` of silence with 10 ms spectral frames and blocks and 1 ms onset frames. */
TrackFeatures silentTrack (double seconds)
{
    TrackFeatures f;
    f.seconds = seconds;
    f.onsetHopSec = 0.001;
    f.spectrumHopSec = 0.01;
    f.blockSec = 0.01;
    // One entry more than the whole periods, so there is also a frame at or near the very end.
    const auto frames = static_cast<std::size_t> (seconds / 0.01) + 1;
    f.lowPower.assign (frames, 0.0f);
    f.midPower.assign (frames, 0.0f);
    f.highPower.assign (frames, 0.0f);
    f.chroma.assign (frames, {});
    f.kPower.assign (static_cast<std::size_t> (std::ceil (seconds / 0.01)), 0.0f);
    return f;
}

TEST (TrackBars, TheFirstBarHoldsTimeZero)
{
    // A downbeat of 0.7 s lies inside the track, so bar -1 from -1.3 s is needed to cover time 0.
    // At 2.0 + 1e-10 the first bar starts a hair after 0, and no further bar is added in front of
    // it.
    const struct
    {
        double downbeat;
        int32_t first;
        double firstStart;
    } cases[] = {
        { 1.5, -1, -0.5 },
        { 2.0, -1, 0.0 },
        { 0.0, 0, 0.0 },
        { 2.0 + 1e-10, -1, 1e-10 },
        { 0.7, -1, -1.3 },
    };
    for (const auto& c : cases)
    {
        // A value no case expects, so a call that left it alone would fail.
        int32_t first = 99;
        const auto rows = measureTrackBars (silentTrack (9.0), c.downbeat, 2.0, first);
        EXPECT_EQ (first, c.first) << c.downbeat;
        ASSERT_FALSE (rows.empty ());
        EXPECT_NEAR (rows.front ().startSec, c.firstStart, 1e-12) << c.downbeat;
        // Together these two say that the last bar starts inside the track and reaches its end.
        EXPECT_LT (rows.back ().startSec, 9.0);
        EXPECT_GE (rows.back ().startSec + 2.0, 9.0);
    }
    // The rejected lengths are zero, NaN, and 1e-6 s, which would need nine million bars for 9 s.
    int32_t first = 5;
    EXPECT_TRUE (measureTrackBars (silentTrack (9.0), 0.0, 0.0, first).empty ());
    EXPECT_TRUE (measureTrackBars (silentTrack (9.0), 0.0, std::nan (""), first).empty ());
    EXPECT_TRUE (measureTrackBars (silentTrack (9.0), 0.0, 1e-6, first).empty ())
        << "more than a million bars";
}

TEST (TrackBars, OnsetsAreCountedOnTheBarAndScaledToAWholeBar)
{
    auto f = silentTrack (9.0);
    // Frames at 1 ms: 0 s, 1.0 s, 2.0 s (a bar start), 3.999 s, 4.0 s (the next bar's start), 8.5 s.
    f.onsetFrames = { 0, 1000, 2000, 3999, 4000, 8500 };
    // Each of these lists has one onset in a different bar, so mixing up the lists would show in
    // the counts.
    f.lowOnsetFrames = { 8500 };
    f.highOnsetFrames = { 2000 };
    int32_t first = 0;
    const auto rows = measureTrackBars (f, 0.0, 2.0, first);
    ASSERT_EQ (rows.size (), 5u) << "bars 0..4 of a 9 s track";
    EXPECT_EQ (first, 0);
    EXPECT_EQ (rows[0].onsets, 2.0f);
    EXPECT_EQ (rows[1].onsets, 2.0f) << "the start counts in the bar, the end in the next";
    EXPECT_EQ (rows[1].highOnsets, 1.0f);
    EXPECT_EQ (rows[2].onsets, 1.0f);
    EXPECT_EQ (rows[4].onsets, 2.0f) << "8..9 s is half a bar: its one onset counts twice";
    EXPECT_EQ (rows[4].lowOnsets, 2.0f);

    // First downbeat 1.5 s: bar -1 covers 0..1.5 s, three quarters of a bar.
    const auto early = measureTrackBars (f, 1.5, 2.0, first);
    EXPECT_EQ (first, -1);
    // The onsets at 0 and 1.0 s fall in this bar, and 2 / 0.75 is about 2.667.
    EXPECT_NEAR (early[0].onsets, 2.0 / 0.75, 1e-5);

    // A last bar of 5 % or less keeps onset values 0.
    auto shortEnd = silentTrack (8.1);
    // The onset at 8.05 s is inside the last bar, so its 0 comes from the limit on short bars and
    // not from a missing onset.
    shortEnd.onsetFrames = { 8050 };
    const auto rows2 = measureTrackBars (shortEnd, 0.0, 2.0, first);
    ASSERT_EQ (rows2.size (), 5u);
    EXPECT_EQ (rows2[4].onsets, 0.0f);
}

TEST (TrackBars, LevelsLoudnessAndChroma)
{
    int32_t firstSilent = 0;
    const auto silence = measureTrackBars (silentTrack (9.0), 0.0, 2.0, firstSilent);
    for (const auto& r : silence)
    {
        EXPECT_EQ (r.lowDb, -120.0f);
        EXPECT_EQ (r.midDb, -120.0f);
        EXPECT_EQ (r.highDb, -120.0f);
        EXPECT_EQ (r.loudness, -120.0f);
        for (const float c : r.chroma)
            EXPECT_EQ (c, 0.0f);
    }

    auto f = silentTrack (4.0);
    for (std::size_t k = 0; k < f.lowPower.size (); ++k)
    {
        // The small margin puts the frame at 2.0 s in the second bar whatever the rounding of k ×
        // 0.01.
        const bool firstBar = static_cast<double> (k) * 0.01 < 2.0 - 1e-9;
        f.lowPower[k] = firstBar ? 0.01f : 0.001f;
        f.midPower[k] = 1e-4f;
        // Class 9 holds 3 of every 4 units and the other class 1, hence the shares 0.75 and 0.25.
        f.chroma[k][9] = 3.0f;
        f.chroma[k][firstBar ? 0 : 4] = 1.0f;
    }
    for (std::size_t k = 0; k < f.kPower.size (); ++k)
        f.kPower[k] = 0.1f;
    int32_t first = 0;
    const auto rows = measureTrackBars (f, 0.0, 2.0, first);
    ASSERT_EQ (rows.size (), 2u);
    // Powers of 0.01, 0.001 and 1e-4 are -20, -30 and -40 dB; a mean of 0.1 gives a loudness of
    // -10 - 0.691.
    EXPECT_NEAR (rows[0].lowDb, -20.0, 1e-4);
    EXPECT_NEAR (rows[1].lowDb, -30.0, 1e-4);
    EXPECT_NEAR (rows[0].midDb, -40.0, 1e-4);
    EXPECT_EQ (rows[0].highDb, -120.0f);
    EXPECT_NEAR (rows[0].loudness, -10.691, 1e-4);
    EXPECT_NEAR (rows[0].chroma[9], 0.75, 1e-6);
    EXPECT_NEAR (rows[0].chroma[0], 0.25, 1e-6);
    EXPECT_NEAR (rows[1].chroma[4], 0.25, 1e-6);
}

TEST (TrackBars, BarsAreLookedUpByTheirNumber)
{
    // Numbers -1 to 1 map to rows 0 to 2, and a number on either side gives null, as does any
    // lookup tried on an analysis without bars.
    TrackAnalysis a;
    a.firstBar = -1;
    a.bars.resize (3);
    a.bars[0].startSec = -0.5;
    EXPECT_EQ (a.bar (-1), &a.bars[0]);
    EXPECT_EQ (a.bar (1), &a.bars[2]);
    EXPECT_EQ (a.bar (-2), nullptr);
    EXPECT_EQ (a.bar (2), nullptr);
    EXPECT_EQ (a.bar (std::numeric_limits<int32_t>::min ()), nullptr);
    EXPECT_EQ (TrackAnalysis {}.bar (0), nullptr);
}
} // namespace
