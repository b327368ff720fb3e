/*
 * Checks the pitch tracker on made signals whose right answer can be worked out by hand: sines,
 * silence, broken samples, a pitch jump and noise. The tests cover the number and timing of
 * frames, the bin a pitch lands in, the limit on movement between frames, the threshold weights,
 * and the results for unusable input and cancelling. Most expectations use a lowest pitch of 27.5
 * Hz, so a bin b stands for 27.5 · 2^(b/60) Hz.
 */
#include "kobu/listening/Pyin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <random>

namespace
{
using namespace kobu::harmony;

constexpr double kPi = 3.14159265358979323846;

// The rate is fixed at the 16000 the tracker assumes. The phase starts at zero in each call.
std::vector<float> sine (double hz, std::size_t count, float gain = 0.5f)
{
    std::vector<float> s (count);
    for (std::size_t i = 0; i < count; ++i)
        s[i] = gain * static_cast<float> (std::sin (2.0 * kPi * hz * static_cast<double> (i) / 16000.0));
    return s;
}

// Turns an output back into its bin: 110 Hz gives 120. It must not be given the 0 of an unvoiced
// frame, whose logarithm is minus infinity.
double binOf (float hz) { return 60.0 * std::log2 (static_cast<double> (hz) / 27.5); }

TEST (Pyin, FrameCountStartsAtTheLargestLagPlusOneFrame)
{
    // τmax = ceil(16000 / 27.5) = 582; one frame needs 582 + 736 samples.
    for (const auto& [count, frames] : std::vector<std::pair<std::size_t, std::size_t>> {
             { 0, 0 }, { 1317, 0 }, { 1318, 1 }, { 1318 + 185, 1 }, { 1318 + 186, 2 }, { 16000, 79 } })
    {
        // A further frame needs a full hop of 186 samples: 185 extra still give one frame, 186
        // give two, and 16000 samples give 14682 / 186 rounded down, plus one, which is 79.
        const auto track = trackPitchPyin (sine (220.0, count), 27.5);
        EXPECT_EQ (track.hz.size(), frames) << count;
        EXPECT_EQ (track.confidence.size(), frames) << count;
        // The hop is 186 / 16000 s and the first frame's centre 368 / 16000 s. Both are expected
        // even for the counts that give no frames.
        EXPECT_DOUBLE_EQ (track.secondsPerFrame, 0.011625);
        EXPECT_DOUBLE_EQ (track.firstFrameSeconds, 0.023);
    }
    // A higher lowest pitch shortens the largest lag: ceil(16000 / 100) = 160.
    EXPECT_EQ (trackPitchPyin (sine (220.0, 895), 100.0).hz.size(), 0u);
    EXPECT_EQ (trackPitchPyin (sine (220.0, 896), 100.0).hz.size(), 1u);
}

TEST (Pyin, SilenceAndDamagedSamplesAreUnvoicedThroughout)
{
    // The damaged signal has no finite sample at all: infinity at each third place and NaN
    // between. It must therefore behave just like silence.
    std::vector<float> silence (16000, 0.0f), damaged (16000, std::nanf (""));
    for (std::size_t i = 0; i < damaged.size(); i += 3)
        damaged[i] = std::numeric_limits<float>::infinity();
    for (const auto* input : { &silence, &damaged })
    {
        const auto track = trackPitchPyin (*input, 27.5);
        ASSERT_EQ (track.hz.size(), 79u);
        for (std::size_t t = 0; t < track.hz.size(); ++t)
        {
            EXPECT_EQ (track.hz[t], 0.0f) << t;
            EXPECT_EQ (track.confidence[t], 0.0f) << t;
        }
    }
}

TEST (Pyin, CleanSineLandsExactlyOnItsBinCentre)
{
    // 110 Hz is two octaves above 27.5 Hz: bin 120, whose centre is exactly 110.
    const auto track = trackPitchPyin (sine (110.0, 16000), 27.5);
    ASSERT_EQ (track.hz.size(), 79u);
    for (std::size_t t = 0; t < track.hz.size(); ++t)
    {
        // Exact equality is possible because the output is the centre of a bin and not the
        // measured frequency.
        EXPECT_EQ (track.hz[t], 110.0f) << t;
        EXPECT_GE (track.confidence[t], 0.99f) << t;
        EXPECT_LE (track.confidence[t], 1.0f) << t;
    }
    // Another pitch, between bin centres, goes to the nearest centre.
    const auto a = trackPitchPyin (sine (441.0, 8000), 27.5);
    for (const float hz : a.hz)
        EXPECT_FLOAT_EQ (hz, static_cast<float> (27.5 * std::pow (2.0, 240.0 / 60.0)))
            << "441 Hz is nearest bin 240";
}

TEST (Pyin, PathMovesAtMostTwentyFiveBinsPerFrame)
{
    // Two octaves up in one sample (bin 120 to bin 240) must be climbed over
    // several frames, voiced or not.
    auto s = sine (110.0, 8000);
    const auto high = sine (440.0, 8000);
    s.insert (s.end(), high.begin(), high.end());
    const auto track = trackPitchPyin (s, 27.5);
    ASSERT_GT (track.hz.size(), 60u);

    bool climbed = false;
    std::size_t lastVoiced = 0;
    bool any = false;
    for (std::size_t t = 0; t < track.hz.size(); ++t)
    {
        if (track.hz[t] == 0.0f)
            continue;
        if (any)
        {
            // Compares neighbouring voiced frames. Unvoiced frames between them may each move the
            // hidden bin too, so the allowance grows by 25 for each frame passed.
            const double move = std::abs (binOf (track.hz[t]) - binOf (track.hz[lastVoiced]));
            EXPECT_LE (move, 25.0 * static_cast<double> (t - lastVoiced) + 1e-9) << t;
            // True for a step that is neither standing still nor the whole 120 bins at once.
            climbed = climbed || (move > 0.5 && move < 119.5);
        }
        any = true;
        lastVoiced = t;
    }
    EXPECT_FLOAT_EQ (track.hz.front(), 110.0f);
    EXPECT_FLOAT_EQ (track.hz.back(), 440.0f);
    // Climbing 120 bins at 25 a frame takes at least five steps, so four frames lie between the
    // two pitches. They show up either as pitches on the way or as unvoiced zeros.
    EXPECT_TRUE (climbed || std::count (track.hz.begin(), track.hz.end(), 0.0f) >= 4)
        << "the jump is followed over intermediate bins or unvoiced frames";
}

TEST (Pyin, ThresholdPriorIsTheBetaDensityWithMeanOneTenth)
{
    const auto& p = pyinThresholdPrior();
    ASSERT_EQ (p.size(), 100u);
    EXPECT_NEAR (std::accumulate (p.begin(), p.end(), 0.0), 1.0, 1e-12);
    double mean = 0.0;
    // Uses the same midpoints (i + 0.5) / 100 at which the prior is evaluated. The density x(1 −
    // x)^17 has mean 2 / 20.
    for (std::size_t i = 0; i < p.size(); ++i)
        mean += p[i] * (static_cast<double> (i) + 0.5) / 100.0;
    EXPECT_NEAR (mean, 0.1, 1e-3);
    // The normalising sum cancels in a ratio, so this checks the shape alone, at the midpoints
    // 0.105 and 0.005.
    EXPECT_NEAR (p[10] / p[0], (0.105 * std::pow (0.895, 17.0)) / (0.005 * std::pow (0.995, 17.0)), 1e-9);
}

TEST (Pyin, LowestPitchThatIsNotAPositiveNumberGivesNoFrames)
{
    for (const double fmin : { 0.0, -27.5, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        const auto track = trackPitchPyin (sine (110.0, 16000), fmin);
        EXPECT_TRUE (track.hz.empty()) << fmin;
        EXPECT_DOUBLE_EQ (track.secondsPerFrame, 0.011625);
    }
    // At or above the highest pitch there are no bins: frames, all unvoiced.
    const auto top = trackPitchPyin (sine (110.0, 4000), 2000.0);
    ASSERT_FALSE (top.hz.empty());
    for (const float hz : top.hz)
        EXPECT_EQ (hz, 0.0f);
}

TEST (Pyin, ACancelSeenGivesTheEmptyTrackAndALoweredOneChangesNothing)
{
    // Ten seconds: long enough that a listener asked to stop must not sit through it.
    const auto tone = sine (220.0, 160000);
    // 160000 samples give 854 frames.
    const auto plain = trackPitchPyin (tone, 27.5);
    ASSERT_GT (plain.hz.size(), 800u);

    std::atomic<bool> cancel { false };
    const auto lowered = trackPitchPyin (tone, 27.5, &cancel);
    // Equal to the last bit, since looking at the flag takes no part in the arithmetic.
    EXPECT_EQ (lowered.hz, plain.hz);
    EXPECT_EQ (lowered.confidence, plain.confidence);

    // Raised before the call, so it is seen ahead of the first frame.
    cancel = true;
    const auto raised = trackPitchPyin (tone, 27.5, &cancel);
    EXPECT_TRUE (raised.hz.empty());
    EXPECT_TRUE (raised.confidence.empty());
    EXPECT_DOUBLE_EQ (raised.secondsPerFrame, plain.secondsPerFrame);
    EXPECT_DOUBLE_EQ (raised.firstFrameSeconds, plain.firstFrameSeconds);
}

TEST (Pyin, RandomNoiseGivesFiniteBoundedValues)
{
    // A fixed seed gives the same engine sequence on each run.
    std::mt19937 rng (105);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> noise (12000);
    for (auto& v : noise)
        v = u (rng);
    const auto track = trackPitchPyin (noise, 27.5);
    ASSERT_FALSE (track.hz.empty());
    for (std::size_t t = 0; t < track.hz.size(); ++t)
    {
        // The upper limit leaves half a hertz above 1760 Hz, six octaves over 27.5. A NaN fails
        // this comparison as well.
        EXPECT_TRUE (track.hz[t] == 0.0f || (track.hz[t] >= 27.5f && track.hz[t] <= 1760.5f)) << track.hz[t];
        EXPECT_GE (track.confidence[t], 0.0f);
        EXPECT_LE (track.confidence[t], 1.0f);
    }
}
} // namespace
