/*
 * Checks the onset envelope and the peak picker on signals whose answer can be worked out by hand:
 * tones, silence, decays, rendered hits and single spikes. The envelope tests use the default
 * settings, a 1024-sample window and a hop of 128, and several of their frame numbers are derived
 * from these, so a change of defaults means working them out again. The picker is mostly fed plain
 * vectors with 10 ms frames, and the last test joins both stages and compares the peaks with the
 * times of the hits.
 */
#include "kobu/analysis/OnsetEnvelope.h"

#include "AllocationCounter.h"
#include "SyntheticLoops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace
{
using kobu::onsetEnvelope;
using kobu::OnsetSettings;
using kobu::pickOnsetPeaks;

// The curves share one frame index, so they must have equal lengths. A count of 0 stands for a
// refused or cancelled call, which differs from empty audio with its single frame.
void expectFrames (const kobu::OnsetEnvelope& env, std::size_t frames)
{
    EXPECT_EQ (env.flux.size(), frames);
    EXPECT_EQ (env.lowFlux.size(), frames);
    EXPECT_EQ (env.midFlux.size(), frames);
    EXPECT_EQ (env.highFlux.size(), frames);
    EXPECT_EQ (env.lowShare.size(), frames);
}

float sum (const std::vector<float>& v) { return std::accumulate (v.begin(), v.end(), 0.0f); }

// Frames whose window lies wholly inside the signal: near the end the window
// runs past the last sample and hears the cut as a broadband rise.
std::vector<float> inside (std::vector<float> v, std::size_t samples)
{
    // Frame k reads up to sample k * 128 + 512, so the last one inside is (samples - 512) / 128.
    // For 35968 samples that is frame 277, which leaves 278 frames. The subtraction is unsigned,
    // so samples must be at least 512.
    v.resize ((samples - 512) / 128 + 1);
    return v;
}

TEST (OnsetEnvelope, HasOneFramePerHopPlusOne)
{
    struct Case
    {
        std::size_t samples, frames;
    };
    // Only whole hops add a frame: 127 samples give 0 + 1 and 48000 give 375 + 1.
    for (const auto c : { Case { 128, 2 }, Case { 127, 1 }, Case { 0, 1 }, Case { 48000, 376 } })
    {
        SCOPED_TRACE (c.samples);
        const auto env = onsetEnvelope (std::vector<float> (c.samples, 0.25f), 48000.0, {});
        expectFrames (env, c.frames);
        EXPECT_DOUBLE_EQ (env.hopSeconds, 128.0 / 48000.0);
    }

    const auto empty = onsetEnvelope ({}, 44100.0, {});
    for (const auto* v : { &empty.flux, &empty.lowFlux, &empty.midFlux, &empty.highFlux, &empty.lowShare })
        EXPECT_EQ (*v, std::vector<float> { 0.0f });
}

TEST (OnsetEnvelope, BandEdgesFollowTheRate)
{
    struct Case
    {
        double rate;
        int32_t low, high;
    };
    // A bin is rate / 1024 wide, so a higher rate moves the same edge to a lower bin. At 8000 Hz
    // the spectrum ends at 4000 Hz, below the high edge, which stops at bin 512. At the tiny rate
    // both edges run off the end: the low one is held at 513, the high one at 512.
    for (const auto c : { Case { 48000.0, 3, 107 }, Case { 44100.0, 3, 116 }, Case { 96000.0, 1, 53 },
                          Case { 8000.0, 15, 512 }, Case { 1.0e-9, 513, 512 } })
    {
        const auto bands = kobu::onsetBandEdges ({}, c.rate);
        EXPECT_EQ (bands.lowBin, c.low) << c.rate;
        EXPECT_EQ (bands.highBin, c.high) << c.rate;
    }
}

TEST (OnsetEnvelope, EachBandHearsItsOwnPartOfTheSpectrum)
{
    const double rate = 48000.0;
    const auto tone = [rate] (double hz)
    {
        // Faded in over 100 ms: a hard switch-on would be heard in every band.
        std::vector<float> x (36000, 0.0f);
        // The tone starts after 0.25 s of silence, so the clamp on the first frames has nothing to
        // change.
        for (std::size_t i = 12000; i < x.size(); ++i)
        {
            const double t = static_cast<double> (i - 12000) / rate;
            const double fade = t < 0.1 ? 0.5 - 0.5 * std::cos (3.14159265358979323846 * t / 0.1) : 1.0;
            const double phase = 2.0 * 3.14159265358979323846 * hz * static_cast<double> (i) / rate;
            x[i] = static_cast<float> (0.5 * fade * std::sin (phase));
        }
        return x;
    };

    const auto bandSums = [] (const kobu::OnsetEnvelope& e)
    {
        // This gets the sample count back from the frame count, rounded down to whole hops: 282
        // frames give 35968 of the 36000 samples.
        const auto n = e.flux.size() * 128 - 128;
        return std::array<float, 3> { sum (inside (e.lowFlux, n)), sum (inside (e.midFlux, n)),
                                      sum (inside (e.highFlux, n)) };
    };
    // Bins are 46.875 Hz wide here and the bands split at bins 3 and 107. The three tones lie near
    // bins 1, 21 and 256, well away from both edges.
    const auto low = onsetEnvelope (tone (47.0), rate, {});
    const auto [lowLow, lowMid, lowHigh] = bandSums (low);
    EXPECT_GT (lowLow, 5.0f * (lowMid + lowHigh));
    // Frame 200 is centred on sample 25600, long after the fade ends at 16800, so it measures the
    // steady tone.
    EXPECT_GT (low.lowShare[200], 0.9f);

    const auto mid = onsetEnvelope (tone (1000.0), rate, {});
    const auto [midLow, midMid, midHigh] = bandSums (mid);
    EXPECT_GT (midMid, 5.0f * (midLow + midHigh));
    EXPECT_LT (mid.lowShare[200], 0.01f);

    const auto high = onsetEnvelope (tone (12000.0), rate, {});
    const auto [highLow, highMid, highHigh] = bandSums (high);
    EXPECT_GT (highHigh, 5.0f * (highLow + highMid));

    for (std::size_t k = 0; k < mid.flux.size(); ++k)
        ASSERT_FLOAT_EQ (mid.flux[k], mid.lowFlux[k] + mid.midFlux[k] + mid.highFlux[k]) << k;
}

TEST (OnsetEnvelope, OnlyRisesCount)
{
    // Silence has no energy to divide by, and its low share must come out as 0 and not NaN.
    const auto silence = onsetEnvelope (std::vector<float> (20000, 0.0f), 48000.0, {});
    for (const auto* v : { &silence.flux, &silence.lowShare })
        EXPECT_EQ (*v, std::vector<float> (silence.flux.size(), 0.0f));

    // A decaying tone that is already sounding everywhere in the window only
    // ever gets quieter: past the first frames no bin rises.
    std::vector<float> decay (48000);
    // 750 Hz is exactly bin 16 and repeats every 64 samples, so each hop covers two whole periods.
    // The windows then see the same phase, and only the level changes, by a factor of about 0.994
    // per hop.
    for (std::size_t i = 0; i < decay.size(); ++i)
        decay[i] = static_cast<float> (std::exp (-static_cast<double> (i) / 20000.0)
                                       * std::sin (2.0 * 3.14159265358979323846 * 750.0 * static_cast<double> (i) / 48000.0));
    const auto env = onsetEnvelope (decay, 48000.0, {});
    // Eight frames are left out at each end: the first ones hear the tone begin and the last ones
    // hear it cut off.
    for (std::size_t k = 8; k + 8 < env.flux.size(); ++k)
        ASSERT_LT (env.flux[k], 1e-3f) << k;
}

TEST (OnsetEnvelope, StartUpIsClampedToWhatTheRestReaches)
{
    auto x = kobu::test::renderHits (kobu::test::sixteenths (120.0, 2.0), 48000.0, 2.0);
    // The added sine sounds from the first sample, so the start-up rise is large enough for the
    // clamp to matter.
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] += 0.3f * static_cast<float> (std::sin (0.05 * static_cast<double> (i)));
    const auto env = onsetEnvelope (x, 48000.0, {});
    // This repeats the sum in onsetEnvelope for the default settings and gives 4.
    constexpr std::size_t j = 1024 / (2 * 128);
    for (const auto* v : { &env.flux, &env.lowFlux, &env.midFlux, &env.highFlux })
    {
        const float rest = *std::max_element (v->begin() + j + 1, v->end());
        for (std::size_t i = 0; i <= j; ++i)
            EXPECT_LE ((*v)[i], rest) << i;
    }
    // Ten frames are too few for the clamp: there frame 0 still carries the
    // whole compressed spectrum of the loud first frame.
    const auto shortEnv = onsetEnvelope (std::vector<float> (x.begin(), x.begin() + 1200), 48000.0, {});
    // 1200 / 128 + 1 is 10, exactly 2 * (j + 1), the longest curve the clamp leaves alone.
    ASSERT_EQ (shortEnv.flux.size(), 10u);
    EXPECT_GT (shortEnv.flux[0], *std::max_element (shortEnv.flux.begin() + j + 1, shortEnv.flux.end()));
}

TEST (OnsetEnvelope, CancelAndUnusableInputGiveNothing)
{
    const std::vector<float> x (4000, 0.1f);
    std::atomic<bool> cancel { true };
    const auto cancelled = onsetEnvelope (x, 48000.0, {}, &cancel);
    expectFrames (cancelled, 0);
    // A cancelled call leaves the hop time at 0 as well, which pickOnsetPeaks refuses.
    EXPECT_EQ (cancelled.hopSeconds, 0.0);

    OnsetSettings notPowerOfTwo;
    notPowerOfTwo.frameSize = 1000;
    OnsetSettings noHop;
    noHop.hop = 0;
    OnsetSettings nanEdge;
    nanEdge.lowEdgeHz = std::numeric_limits<double>::quiet_NaN();
    // Each of these settings breaks one condition and leaves the others at their defaults.
    for (const auto& s : { notPowerOfTwo, noHop, nanEdge })
        expectFrames (onsetEnvelope (x, 48000.0, s), 0);
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (const double rate : { 0.0, -44100.0, inf, std::numeric_limits<double>::quiet_NaN() })
        expectFrames (onsetEnvelope (x, rate, {}), 0);
}

TEST (OnsetEnvelope, AllocatesPerCallNotPerFrame)
{
    const auto allocationsFor = [] (double seconds)
    {
        // The input is built before the counter starts, so only the call's own buffers are
        // counted. Their sizes grow with the audio but their number must not: 376 frames and 3751
        // frames cost the same count.
        const std::vector<float> x (static_cast<std::size_t> (seconds * 48000.0), 0.1f);
        kobu::test::ScopedAllocationCounter allocations;
        const auto env = onsetEnvelope (x, 48000.0, {});
        return allocations.count();
    };
    const auto oneSecond = allocationsFor (1.0);
    EXPECT_GT (oneSecond, 0u) << "the counter must see the buffers of the call";
    EXPECT_EQ (oneSecond, allocationsFor (10.0));
}

TEST (OnsetEnvelope, DamagedSamplesCountAsSilence)
{
    auto x = kobu::test::renderHits (kobu::test::sixteenths (120.0, 1.0), 44100.0, 1.0);
    x[100] = std::numeric_limits<float>::quiet_NaN();
    x[5000] = std::numeric_limits<float>::infinity();
    // The largest float is finite, so it is limited to the sample ceiling and not zeroed.
    // Unlimited, its square in the magnitude would overflow to infinity.
    x[9000] = std::numeric_limits<float>::max();
    const auto env = onsetEnvelope (x, 44100.0, {});
    for (const auto* v : { &env.flux, &env.lowFlux, &env.midFlux, &env.highFlux, &env.lowShare })
        for (const float f : *v)
            ASSERT_TRUE (std::isfinite (f));
}

// ---- peak picking -----------------------------------------------------------

// 10 ms frames: the median window is +-5 frames; a 50 ms gap is 5 frames.
constexpr double kHop = 0.01;

std::vector<float> spikes (std::initializer_list<std::pair<int, float>> at, std::size_t n = 60)
{
    std::vector<float> v (n, 0.0f);
    for (const auto& [i, value] : at)
        v[static_cast<std::size_t> (i)] = value;
    return v;
}

TEST (PickOnsetPeaks, KeepsTheFirstOfEqualPeaksAndTheStrongerOfUnequalOnes)
{
    struct Case
    {
        const char* what;
        std::vector<float> values;
        std::vector<int32_t> frames;
    };
    // The gap of 5 frames is inclusive: frames 10 and 14 compete, 10 and 15 both stay.
    const Case cases[] = {
        { "equal peaks inside the gap keep the first", spikes ({ { 10, 1.0f }, { 14, 1.0f } }), { 10 } },
        { "a stronger later peak replaces", spikes ({ { 10, 1.0f }, { 14, 1.5f } }), { 14 } },
        { "a weaker later peak is dropped", spikes ({ { 10, 1.5f }, { 14, 1.0f } }), { 10 } },
        { "peaks a gap apart both stay", spikes ({ { 10, 1.0f }, { 15, 1.0f } }), { 10, 15 } },
        { "a plateau gives its first frame", spikes ({ { 20, 1.0f }, { 21, 1.0f }, { 22, 1.0f } }), { 20 } },
        { "a larger neighbour within three frames hides a frame",
          spikes ({ { 30, 0.5f }, { 33, 1.0f }, { 45, 0.7f } }), { 33, 45 } },
        { "under the threshold", spikes ({ { 10, 1.0f }, { 30, 0.05f } }), { 10 } },
    };
    for (const auto& c : cases)
    {
        std::vector<int32_t> got;
        for (const auto& p : pickOnsetPeaks (c.values, kHop, 0.06f, 0.05))
            got.push_back (p.frame);
        EXPECT_EQ (got, c.frames) << c.what;
    }
}

TEST (PickOnsetPeaks, StrengthIsHeightOverTheLocalMedianAgainstTheLargest)
{
    // Both spikes stand on a local median of 0.2 and are divided by the largest value, 1.2, which
    // gives about 0.83 and 0.42. The flat frames between them also pass the neighbour test, but
    // their strength is 0 and the threshold drops them.
    auto v = std::vector<float> (40, 0.2f);
    v[10] = 1.2f;
    v[30] = 0.7f;
    const auto peaks = pickOnsetPeaks (v, kHop, 0.06f, 0.05);
    ASSERT_EQ (peaks.size(), 2u);
    EXPECT_FLOAT_EQ (peaks[0].strength, (1.2f - 0.2f) / 1.2f);
    EXPECT_FLOAT_EQ (peaks[1].strength, (0.7f - 0.2f) / 1.2f);
}

TEST (PickOnsetPeaks, GivesNothingWithoutSomethingToPick)
{
    EXPECT_TRUE (pickOnsetPeaks ({}, kHop, 0.06f, 0.05).empty());
    // Two values are too few however high the second is. Three are enough.
    EXPECT_TRUE (pickOnsetPeaks ({ 0.0f, 5.0f }, kHop, 0.06f, 0.05).empty());
    EXPECT_EQ (pickOnsetPeaks ({ 0.0f, 5.0f, 0.0f }, kHop, 0.06f, 0.05).size(), 1u);
    // A threshold of 0 takes away the filter that normally drops flat frames. In the vector of -1
    // the strength would be 0 and would pass, so it is the check for a largest value above 0 that
    // keeps the result empty.
    EXPECT_TRUE (pickOnsetPeaks (std::vector<float> (30, 0.0f), kHop, 0.0f, 0.05).empty());
    EXPECT_TRUE (pickOnsetPeaks (std::vector<float> (30, -1.0f), kHop, 0.0f, 0.05).empty());
    const auto v = spikes ({ { 10, 1.0f } });
    for (const double hop : { 0.0, -0.01, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_TRUE (pickOnsetPeaks (v, hop, 0.06f, 0.05).empty()) << hop;

    auto damaged = spikes ({ { 10, 1.0f }, { 40, 1.0f } });
    // Damaged values are read as 0. If the infinity counted as the largest value, the strength of
    // both real spikes would shrink to 0.
    damaged[25] = std::numeric_limits<float>::quiet_NaN();
    damaged[26] = std::numeric_limits<float>::infinity();
    std::vector<int32_t> got;
    // A gap that is NaN falls back to one frame, and the spikes 30 frames apart both stay.
    for (const auto& p : pickOnsetPeaks (damaged, kHop, 0.06f, std::numeric_limits<double>::quiet_NaN()))
        got.push_back (p.frame);
    EXPECT_EQ (got, (std::vector<int32_t> { 10, 40 }));
}

TEST (PickOnsetPeaks, FindsEveryHitOfAClickTrack)
{
    const double rate = 48000.0;
    const auto hits = kobu::test::sixteenths (120.0, 4.0);
    const auto env = onsetEnvelope (kobu::test::renderHits (hits, rate, 4.0), rate, {});
    // Sixteenths at 120 BPM are 0.125 s apart, about 47 frames, so a gap of 0.03 s, 11 frames,
    // cannot merge two hits.
    const auto peaks = pickOnsetPeaks (env.flux, env.hopSeconds, 0.06f, 0.03);
    ASSERT_EQ (peaks.size(), hits.size());
    // The window reaches 512 samples, about 10.7 ms, ahead of its centre, so a frame can hear a
    // hit before its time. The tolerance of 12 ms allows for that.
    for (std::size_t i = 0; i < peaks.size(); ++i)
        EXPECT_NEAR (peaks[i].frame * env.hopSeconds, hits[i].seconds, 0.012) << i;
}
} // namespace
