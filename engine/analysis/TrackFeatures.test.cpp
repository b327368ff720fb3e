/*
 * Checks the feature series on synthetic signals whose results can be worked out by hand: sines,
 * noise, clicks and very short inputs. The small helpers are tested on their own with exact
 * values, and measureTrackFeatures is tested for series lengths, loudness, channel handling,
 * cancelling and onset positions. Expected lengths are written with the literal hops 128, 2048 and
 * 512, so a changed hop in the code shows up here.
 */
#include "kobu/analysis/TrackFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
using namespace kobu;

constexpr double kPi = 3.14159265358979323846;

std::vector<float> sine (double hz, double rate, std::size_t n, double amplitude)
{
    std::vector<float> s (n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<float> (amplitude * std::sin (2.0 * kPi * hz * static_cast<double> (i) / rate));
    return s;
}

// Samples the scalars and one or more series from every stage, so a record abandoned halfway would
// not pass. An empty signal is not empty in this sense: it still has its first frames.
bool isEmpty (const TrackFeatures& f)
{
    return f.onsetHopSec == 0.0 && f.sampleRate == 0.0 && f.lowFlux.empty() && f.onsetFrames.empty()
           && f.lowPower.empty() && f.chroma.empty() && f.kPower.empty();
}

// Pins one coefficient of each section at 48 kHz, then requires another rate to give different
// ones, which fixed coefficients would fail. The state must start at rest.
TEST (KWeighting, DesignFollowsTheRate)
{
    const auto k48 = kWeighting (48000.0);
    EXPECT_NEAR (k48.shelf.b0, 1.53512486, 1e-8);
    EXPECT_NEAR (k48.highPass.a1, -1.99004745, 1e-8);
    EXPECT_EQ (k48.highPass.b0, 1.0);
    EXPECT_EQ (k48.highPass.b1, -2.0);
    EXPECT_EQ (k48.shelf.z1, 0.0);
    const auto k44 = kWeighting (44100.0);
    EXPECT_NE (k44.shelf.b0, k48.shelf.b0);
    EXPECT_NE (k44.highPass.a1, k48.highPass.a1);
}

// Amplitude 0.1 has mean square 0.005 per channel, 0.01 over both, which is -20 dB. The filters'
// gain near 1 kHz is about 0.691 dB, which the offset takes off again.
TEST (KWeighting, ASineAtMinusTwentyReadsMinusTwentyLoudness)
{
    // 997 Hz at -20 dBFS in both channels: -0.691 + 10 log10 (mean of kPower) is -20.
    const auto tone = sine (997.0, 48000.0, 48000 * 5, 0.1);
    const auto f = measureTrackFeatures (tone, tone, 48000.0, nullptr);
    ASSERT_FALSE (f.kPower.empty());
    double sum = 0.0;
    for (std::size_t b = 10; b < f.kPower.size(); ++b) // the filter settles first
        sum += f.kPower[b];
    const double loudness = -0.691 + 10.0 * std::log10 (sum / static_cast<double> (f.kPower.size() - 10));
    EXPECT_NEAR (loudness, -20.0, 0.1);
}

TEST (TrackFeatures, SeriesLengthsFollowTheFrameCount)
{
    std::mt19937 rng (114);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    // The sizes sit on both sides of a block edge: 511 and 512 samples both make one block, but 4
    // and 5 onset frames. 44177 leaves a remainder on all three grids, giving 346, 22 and 87
    // entries.
    for (const std::size_t n : { std::size_t (1), std::size_t (511), std::size_t (512), std::size_t (44100 + 77) })
    {
        std::vector<float> l (n), r (n);
        for (std::size_t i = 0; i < n; ++i)
            l[i] = u (rng), r[i] = u (rng);
        const auto f = measureTrackFeatures (l, r, 44100.0, nullptr);
        EXPECT_EQ (f.lowFlux.size(), n / 128 + 1) << n;
        EXPECT_EQ (f.onsetStrength.size(), n / 128 + 1) << n;
        EXPECT_EQ (f.lowHitStrength.size(), n / 128 + 1) << n;
        EXPECT_EQ (f.lowPower.size(), n / 2048 + 1) << n;
        EXPECT_EQ (f.chroma.size(), n / 2048 + 1) << n;
        EXPECT_EQ (f.kPower.size(), (n + 511) / 512) << n;
        EXPECT_EQ (f.monoPower.size(), (n + 511) / 512) << n;
        EXPECT_DOUBLE_EQ (f.onsetHopSec, 128.0 / 44100.0);
        EXPECT_DOUBLE_EQ (f.spectrumHopSec, 2048.0 / 44100.0);
        EXPECT_DOUBLE_EQ (f.blockSec, 512.0 / 44100.0);
        EXPECT_DOUBLE_EQ (f.seconds, static_cast<double> (n) / 44100.0);
    }
    // One frame: one spectral frame, one block whose divisor is 1.
    const auto one = measureTrackFeatures ({ 0.5f }, { 0.5f }, 48000.0, nullptr);
    ASSERT_EQ (one.monoPower.size(), 1u);
    // Dividing by the full block length instead of the single sample would give about 0.0005.
    EXPECT_FLOAT_EQ (one.monoPower[0], 0.25f);
    EXPECT_EQ (one.lowPower.size(), 1u);

    // The two framed grids keep their frame centred on sample 0, while the blocks, which only
    // cover real samples, vanish.
    const auto empty = measureTrackFeatures ({}, {}, 48000.0, nullptr);
    EXPECT_EQ (empty.lowFlux.size(), 1u);
    EXPECT_EQ (empty.lowPower.size(), 1u);
    EXPECT_TRUE (empty.kPower.empty());
}

// The expected powers are built again from the left channel alone, doubled after weighting. The
// 0.9 in the second right channel is loud enough that any use of it would show.
TEST (TrackFeatures, ARightChannelOfAnotherLengthLeavesTheLeftAlone)
{
    const auto left = sine (440.0, 48000.0, 5000, 0.3);
    for (const auto& right : { std::vector<float> {}, std::vector<float> (4999, 0.9f) })
    {
        const auto f = measureTrackFeatures (left, right, 48000.0, nullptr);
        auto filter = kWeighting (48000.0);
        for (std::size_t b = 0; b < f.kPower.size(); ++b)
        {
            double sum = 0.0, plain = 0.0;
            // 5000 samples end in a tenth block of 392, so the short divisor is checked as well.
            const std::size_t to = std::min (left.size(), 512 * b + 512);
            for (std::size_t i = 512 * b; i < to; ++i)
            {
                const double y = filter.process (left[i]);
                sum += 2.0 * y * y;
                plain += static_cast<double> (left[i]) * left[i];
            }
            EXPECT_FLOAT_EQ (f.kPower[b], static_cast<float> (sum / static_cast<double> (to - 512 * b))) << b;
            EXPECT_FLOAT_EQ (f.monoPower[b], static_cast<float> (plain / static_cast<double> (to - 512 * b))) << b;
        }
    }
}

TEST (TrackFeatures, BandsAndPitchClassesOfBins)
{
    EXPECT_EQ (spectrumBand (249.99), 0);
    EXPECT_EQ (spectrumBand (250.0), 1);
    EXPECT_EQ (spectrumBand (3999.9), 1);
    EXPECT_EQ (spectrumBand (4000.0), 2);
    EXPECT_EQ (chromaPitchClass (55.0), 9);
    EXPECT_EQ (chromaPitchClass (5000.0), 3) << "5000 Hz is nearest D#8";
    // Rounding alone would still give class 9 here, so -1 comes from the range limit.
    EXPECT_EQ (chromaPitchClass (54.99), -1);
    EXPECT_EQ (chromaPitchClass (5000.01), -1);
    EXPECT_EQ (chromaPitchClass (261.63), 0);

    // An A4 tone lands in the mid band and in pitch class 9.
    const auto a = sine (440.0, 44100.0, 44100, 0.5);
    const auto f = measureTrackFeatures (a, a, 44100.0, nullptr);
    // Frame 10 is centred on sample 20480 and spans 18432 to 22528, well inside the tone, so its
    // edges do not smear the spectrum.
    const auto& middle = f.chroma[10];
    EXPECT_EQ (std::max_element (middle.begin(), middle.end()) - middle.begin(), 9);
    EXPECT_GT (f.midPower[10], 100.0f * (f.lowPower[10] + f.highPower[10]));
}

TEST (TrackFeatures, MeansAndLocalMeans)
{
    EXPECT_EQ (divideByMean ({ 3.0f, 3.0f, 3.0f }), (std::vector<float> { 1.0f, 1.0f, 1.0f }));
    EXPECT_EQ (divideByMean ({ 0.0f, 0.0f }), (std::vector<float> { 0.0f, 0.0f }));
    // The mean is 5e-14, under the limit of 1e-12, so the values are treated as silence.
    EXPECT_EQ (divideByMean ({ 1e-13f, 0.0f }), (std::vector<float> { 0.0f, 0.0f }));
    EXPECT_TRUE (divideByMean ({}).empty());

    EXPECT_EQ (localMeanRadius (128.0 / 44100.0, 0.1), 34);
    // A radius of 0.1 frames is raised to 1; the zero hop below takes the infinite ratio to the
    // cap.
    EXPECT_EQ (localMeanRadius (1.0, 0.1), 1);
    EXPECT_EQ (localMeanRadius (0.0, 0.1), 1000000000);
    // r = 1: windows of three (two at the ends).
    EXPECT_EQ (subtractLocalMean ({ 0.0f, 3.0f, 0.0f, 0.0f }, 1.0, 1.0), (std::vector<float> { 0.0f, 2.0f, 0.0f, 0.0f }));
    // Both windows hold both values, so the mean is 2 each time: 4 leaves 2, and 0 is clipped from
    // -2.
    EXPECT_EQ (subtractLocalMean ({ 4.0f, 0.0f }, 1.0, 1.0), (std::vector<float> { 2.0f, 0.0f }));
}

TEST (TrackFeatures, CancelOrABadRateGivesTheEmptyRecord)
{
    const auto a = sine (440.0, 44100.0, 44100, 0.5);
    // Set before the call, so the cancelled run must give up at its first checks. The uncancelled
    // call at the end shows that isEmpty can fail on the same tone.
    std::atomic<bool> cancel { true };
    EXPECT_TRUE (isEmpty (measureTrackFeatures (a, a, 44100.0, &cancel)));
    EXPECT_TRUE (isEmpty (measureTrackFeatures (a, a, 0.0, nullptr)));
    EXPECT_TRUE (isEmpty (measureTrackFeatures (a, a, std::nan (""), nullptr)));
    EXPECT_FALSE (isEmpty (measureTrackFeatures (a, a, 44100.0, nullptr)));
}

// Clicks start at 4410 and repeat every 11025 samples, so eight fit into two seconds, the last at
// 81585. The alternating sign gives sharp bursts that decay by a factor e in 40 samples.
TEST (TrackFeatures, ClicksGiveOnsets)
{
    std::vector<float> clicks (44100 * 2, 0.0f);
    for (std::size_t p = 4410; p < clicks.size(); p += 11025)
        for (std::size_t i = 0; i < 200; ++i)
            clicks[p + i] = 0.8f * std::exp (-static_cast<float> (i) / 40.0f) * (i % 2 == 0 ? 1.0f : -1.0f);
    const auto f = measureTrackFeatures (clicks, clicks, 44100.0, nullptr);
    // The count is asserted first, as the loop pairs onset k with click k. Each may lie 1024
    // samples off, one analysis frame or eight hops.
    ASSERT_EQ (f.onsetFrames.size(), 8u);
    for (std::size_t k = 0; k < f.onsetFrames.size(); ++k)
        EXPECT_NEAR (f.onsetFrames[k] * 128.0, 4410.0 + 11025.0 * k, 1024.0) << k;
}
} // namespace
