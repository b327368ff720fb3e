/*
 * Tests the key estimate step by step, from bin ranges and single peaks through decimation and
 * chroma matching to a synthesised chord. Where a value depends on the profile tables, the
 * expectation is computed from those tables, so retuning them does not break such a test by
 * itself. A tonic of -1 stands for no key throughout.
 */
#include "kobu/analysis/TrackKey.h"

#include "kobu/analysis/TrackAnalysis.h"

#include "kobu/harmony/HeardChords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace kobu;

constexpr double kPi = 3.14159265358979323846;

// Each tone has amplitude 0.2, so the four-note chord used below stays within 0.8.
std::vector<float> tones (std::initializer_list<double> hz, double rate, double seconds)
{
    std::vector<float> s (static_cast<std::size_t> (rate * seconds), 0.0f);
    for (std::size_t i = 0; i < s.size(); ++i)
        for (const double f : hz)
            s[i] += 0.2f * static_cast<float> (std::sin (2.0 * kPi * f * static_cast<double> (i) / rate));
    return s;
}

TEST (TrackKey, BinsAtTheUsualRates)
{
    const auto b48 = chromaBins (48000.0, {});
    EXPECT_EQ (b48.factor, 4);
    // 48000 / 4 / 4096 = 2.9297 Hz per bin.
    EXPECT_NEAR (b48.binWidth, 2.9297, 1e-4);
    EXPECT_EQ (b48.lo, 17);
    EXPECT_EQ (b48.hi, 1024);
    EXPECT_EQ (chromaBins (44100.0, {}).factor, 4);
    EXPECT_EQ (chromaBins (22050.0, {}).factor, 2);
    EXPECT_EQ (chromaBins (16000.0, {}).factor, 1);
    // Infinity passes the test for a positive rate and is stopped by the upper limit; NaN fails
    // the first comparison.
    for (const double bad : { 0.0, -1.0, std::nan (""), std::numeric_limits<double>::infinity() })
        EXPECT_EQ (chromaBins (bad, {}).factor, 0) << bad;
    ChromaParams odd;
    odd.fftSize = 1000;
    EXPECT_EQ (chromaBins (48000.0, odd).factor, 0) << "not a power of two";
}

TEST (TrackKey, PeaksGoToTheirPitchClassAndProfile)
{
    const auto a2 = classifyPeak (110.0, 250.0);
    EXPECT_EQ (a2.pitchClass, 9);
    EXPECT_TRUE (a2.bass);
    EXPECT_NEAR (a2.weight, 1.0, 1e-12);
    const auto a4 = classifyPeak (440.0, 250.0);
    EXPECT_EQ (a4.pitchClass, 9);
    EXPECT_FALSE (a4.bass);
    EXPECT_FALSE (classifyPeak (250.0, 250.0).bass) << "exactly the split goes to the treble";
    // Half a semitone up lies between two notes. The weight is 0 there, so it does not matter
    // which of them rounding picks.
    EXPECT_NEAR (classifyPeak (440.0 * std::pow (2.0, 0.5 / 12.0), 250.0).weight, 0.0, 1e-12) << "midway";
    EXPECT_EQ (classifyPeak (261.6255653, 250.0).pitchClass, 0);
}

TEST (TrackKey, SilenceAndNothingGiveNoKey)
{
    const std::vector<float> silence (48000 * 3, 0.0f);
    // Silence passes the input checks but each of its frames falls under the energy limit, so the
    // count stays 0.
    EXPECT_EQ (measureChroma (silence, silence, 48000.0, {}, nullptr).frames, 0);
    EXPECT_EQ (estimateTrackKey (silence, silence, 48000.0, nullptr).tonic, -1);
    EXPECT_EQ (estimateTrackKey ({}, {}, 48000.0, nullptr).tonic, -1);
    const auto a = tones ({ 220.0 }, 48000.0, 2.0);
    EXPECT_EQ (estimateTrackKey (a, a, 0.0, nullptr).tonic, -1);
}

TEST (TrackKey, ChromaOfTheMajorProfileIsCMajorLeadingByItsMargin)
{
    const auto key = keyFromChroma (kTrackKeyProfiles[0]);
    EXPECT_EQ (key.tonic, 0);
    EXPECT_FALSE (key.minor);
    // Its lead over the best other candidate of the 24.
    double runnerUp = -2.0;
    // Repeats the search without the winner. A profile correlates with itself at 1, so the
    // confidence must be 1 minus this runner-up, with the same bonus for minor.
    for (int mode = 0; mode < 2; ++mode)
        for (int t = 0; t < 12; ++t)
            if (mode != 0 || t != 0)
                runnerUp = std::max (runnerUp, harmony::keyCorrelation (kTrackKeyProfiles[0], kTrackKeyProfiles[mode], t)
                                                   + (mode == 1 ? 0.1 : 0.0));
    EXPECT_FLOAT_EQ (key.confidence, static_cast<float> (1.0 - runnerUp));

    const auto minor = keyFromChroma (kTrackKeyProfiles[1]);
    EXPECT_EQ (minor.tonic, 0);
    EXPECT_TRUE (minor.minor);
    EXPECT_EQ (keyFromChroma ({}).tonic, -1) << "a flat chroma: the best is the minor bonus alone";
}

TEST (TrackKey, TheBarsChromaSummedDecidesAsTheChromaDoes)
{
    EXPECT_EQ (keyFromBars ({}).tonic, -1) << "no bars";
    EXPECT_EQ (keyFromBars (std::vector<TrackAnalysis::Bar> (8)).tonic, -1) << "bars without chroma";

    // Two bars that lean on G major's notes in different amounts: the sum, not
    // either bar alone or their normalised mean, is what is matched.
    std::vector<TrackAnalysis::Bar> bars (2);
    std::array<double, 12> sum {};
    for (std::size_t p = 0; p < 12; ++p)
    {
        // Index 0 of the profile lands on p = 7, since (7 + 5) % 12 = 0, which moves the major
        // profile from C to G.
        bars[0].chroma[p] = static_cast<float> (kTrackKeyProfiles[0][(p + 5) % 12]);
        // The second bar holds only the class of G, so its weight in the sum depends on the bars
        // being added without scaling.
        bars[1].chroma[p] = p == 7 ? 2.0f : 0.0f;
        sum[p] = static_cast<double> (bars[0].chroma[p]) + static_cast<double> (bars[1].chroma[p]);
    }
    const auto key = keyFromBars (bars);
    const auto expected = keyFromChroma (sum);
    EXPECT_GE (key.tonic, 0);
    EXPECT_EQ (key.tonic, expected.tonic);
    EXPECT_EQ (key.minor, expected.minor);
    EXPECT_FLOAT_EQ (key.confidence, expected.confidence);

    // Three copies of a bar only scale the sum, which leaves the match at G major.
    const auto g = keyFromBars ({ bars[0], bars[0], bars[0] });
    EXPECT_EQ (g.tonic, 7);
    EXPECT_FALSE (g.minor);
}

TEST (TrackKey, AnAMinorTriadOverItsRootIsAMinor)
{
    // A2 in the bass, A3 C4 E4 above: at 44.1 kHz, stereo.
    const auto left = tones ({ 110.0, 220.0, 261.6255653, 329.6275569 }, 44100.0, 6.0);
    const auto key = estimateTrackKey (left, left, 44100.0, nullptr);
    EXPECT_EQ (key.tonic, 9);
    EXPECT_TRUE (key.minor);
    EXPECT_GT (key.confidence, 0.0f);

    std::atomic<bool> cancel { true };
    // The flag is read at frame 0, before any frame is summed. The key estimate then takes the
    // same way out as for silence.
    EXPECT_EQ (measureChroma (left, left, 44100.0, {}, &cancel).frames, 0);
    EXPECT_EQ (estimateTrackKey (left, left, 44100.0, &cancel).tonic, -1) << "cancelled in the frames";
}

TEST (TrackKey, DecimationKeepsTheLengthAndTheLowTones)
{
    const auto tone = tones ({ 100.0 }, 44100.0, 1.0);
    EXPECT_EQ (monoDecimated (tone, tone, 1), tone);
    // Factor 0 is treated like 1: the mix is returned without filtering or division.
    EXPECT_EQ (monoDecimated (tone, tone, 0), tone);
    const std::vector<float> other (10, 1.0f);
    EXPECT_EQ (monoDecimated (tone, other, 1), tone) << "channels of another length: the left one";
    const auto quarter = monoDecimated (tone, tone, 4);
    ASSERT_EQ (quarter.size(), tone.size() / 4);
    // 1003 / 4 is cut to 250, so the last three input samples get no output of their own.
    const auto shorter = monoDecimated (std::vector<float> (1003, 0.5f), std::vector<float> (1003, 0.5f), 4);
    EXPECT_EQ (shorter.size(), 250u);
    EXPECT_NEAR (shorter[100], 0.5f, 1e-5) << "unity gain inside";
    // The 100 Hz tone passes: compare with the tone at the reduced rate, away from the ends.
    double err = 0.0;
    // Skipping 100 outputs clears 400 input samples, more than the 64 the filter reaches to each
    // side, so the fading ends stay out of the comparison.
    for (std::size_t k = 100; k + 100 < quarter.size(); ++k)
        err = std::max (err, std::abs (quarter[k] - 0.2 * std::sin (2.0 * kPi * 100.0 * (4.0 * k) / 44100.0)));
    EXPECT_LT (err, 1e-3);
    // A tone above the new Nyquist is stopped.
    const auto high = tones ({ 8000.0 }, 44100.0, 1.0);
    const auto gone = monoDecimated (high, high, 4);
    double peak = 0.0;
    for (std::size_t k = 100; k + 100 < gone.size(); ++k)
        peak = std::max (peak, static_cast<double> (std::abs (gone[k])));
    EXPECT_LT (peak, 2e-3);
}
} // namespace
