/*
 * Checks ResampleStretcher against a slow reference that works out every read from the formula on
 * the complete input. Noise, constants, ramps and a sine pass through at ratios on both sides of
 * the switch from cubic to sinc. Each signal is picked for the fault it exposes: a constant shows
 * gain errors, a ramp shows overwritten frames, and a sine shows a jump when the positions are
 * rebased.
 */
#include "kobu/ResampleStretcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
kobu::StretchSettings pitchRequest (double pitchFactor, double timeRatio = 1.0)
{
    kobu::StretchSettings s;
    s.engine = kobu::EnginePitch;
    s.pitchFactor = pitchFactor;
    s.timeRatio = timeRatio;
    return s;
}

// The obviously correct read, in double precision: the windowed sinc computed
// from its formula (no table), or the Catmull-Rom cubic, over the whole input
// held at its first frame to the left.
double referenceRead (const std::vector<float>& x, double p, double ratio)
{
    // Only the left edge is held; the caller has to make sure x reaches far enough to the right of
    // p.
    const auto at = [&x] (int64_t k) { return (double) x[(size_t) std::max<int64_t> (k, 0)]; };
    if (ratio <= 1.189207115002721)
    {
        const auto g = (int64_t) std::floor (p);
        const double f = p - (double) g;
        const double a = at (g - 1), b = at (g), c = at (g + 1), d = at (g + 2);
        // Catmull-Rom in Horner form: f = 0 gives b, and f = 1 gives c.
        return (((-0.5 * a + 1.5 * b - 1.5 * c + 0.5 * d) * f + (a - 2.5 * b + 2 * c - 0.5 * d)) * f
                + 0.5 * (c - a))
                   * f
               + b;
    }
    // The window widens with the ratio up to 4 and then stays at 44 frames to each side.
    const double w = std::min (ratio, 4.0) * 11.0;
    // Power series of the modified Bessel function of order zero, from which the Kaiser window
    // below is built.
    const auto i0 = [] (double v)
    {
        double sum = 1, term = 1;
        for (int k = 1; k < 60; ++k)
        {
            term *= (v / (2 * k)) * (v / (2 * k));
            sum += term;
        }
        return sum;
    };
    double sum = 0, weights = 0;
    for (auto k = (int64_t) std::ceil (p - w); k <= (int64_t) std::floor (p + w); ++k)
    {
        // Limited to 1 so that rounding at the window's edge cannot push the square root below
        // zero.
        const double u = std::min (std::fabs ((double) k - p) / w, 1.0);
        const double xs = 11.0 * u;
        const double sinc = xs == 0 ? 1.0 : std::sin (M_PI * xs) / (M_PI * xs);
        const double kw = sinc * i0 (5.65326 * std::sqrt (std::max (1 - u * u, 0.0))) / i0 (5.65326);
        sum += kw * at (k);
        weights += kw;
    }
    // Dividing by the sum of the weights gives a constant input a gain of exactly 1 at every
    // fraction.
    return weights > 0 ? sum / weights : 0.0;
}

TEST (ResampleStretcher, ReadChoiceAndRatioLimits)
{
    struct Case
    {
        double pitch, time, ratio;
        int64_t margin;
    };
    // The next double above the limit. The limit itself still reads with the cubic and a margin of
    // 3, while this value is the first to use the sinc, with ceil(13.08) + 1 = 15.
    const double justAbove = std::nextafter (1.189207115002721, 2.0);
    // 2.0 / 0.01 would be 200 and is held at 64, and 0.01 is raised to 1/64. A time ratio of 0
    // counts as 1, which leaves 1.5. From ratio 4 upwards the margin stays at 44 + 1.
    for (const auto& c :
         { Case { 1.189207115002721, 1.0, 1.189207115002721, 3 }, Case { justAbove, 1.0, justAbove, 15 },
           Case { 4.0, 1.0, 4.0, 45 }, Case { 10.0, 1.0, 10.0, 45 }, Case { 2.0, 0.01, 64.0, 45 },
           Case { 0.01, 1.0, 1.0 / 64.0, 3 }, Case { 1.5, 0.0, 1.5, 18 } })
    {
        kobu::ResampleStretcher s (48000, pitchRequest (c.pitch, c.time));
        EXPECT_DOUBLE_EQ (s.inputPerOutput(), c.ratio) << c.pitch << " / " << c.time;
        EXPECT_EQ (s.readMargin(), c.margin) << c.pitch << " / " << c.time;
        EXPECT_EQ (s.latency(), 0);
    }
}

TEST (ResampleStretcher, FirstOutputsOfAFreshStretcher)
{
    kobu::ResampleStretcher s (48000, pitchRequest (1.0));
    std::vector<float> in (10);
    for (int i = 0; i < 10; ++i)
        in[(size_t) i] = 0.1f * (float) (i + 1);
    ASSERT_EQ (s.pushInput (in.data(), in.data(), 10), 10);
    // 10 frames less the cubic's margin of 3.
    EXPECT_EQ (s.outputAvailable(), 7);

    float l[16] = {}, r[16] = {};
    EXPECT_EQ (s.pullOutput (l, r, 16), 7) << "never more than available";
    EXPECT_FLOAT_EQ (l[0], in[0]) << "the first output is frame 0 itself";
    EXPECT_FLOAT_EQ (l[3], in[3]);

    // Half speed: the read at 0.5 takes frame -1 as frame 0.
    kobu::ResampleStretcher half (48000, pitchRequest (0.5));
    half.pushInput (in.data(), in.data(), 10);
    // Outputs lie at 0 and 0.5. The second one reads frames -1 to 2, so it depends on how the left
    // edge is held.
    half.pullOutput (l, r, 2);
    EXPECT_NEAR (l[1], referenceRead (in, 0.5, 0.5), 1e-6);
}

TEST (ResampleStretcher, ConstantReadsBackAtEveryFractionAndRatio)
{
    for (double ratio : { 0.3, 1.0, 1.189207115002721, 1.5, 3.7, 4.0, 10.0 })
    {
        kobu::ResampleStretcher s (48000, pitchRequest (ratio));
        std::vector<float> c (4096, 0.5f), l (4096), r (4096);
        int checked = 0;
        for (int round = 0; round < 8; ++round)
        {
            // Pushes at least one frame even when none is wanted, so the ring also gets input
            // beyond its target.
            s.pushInput (c.data(), c.data(), std::max (s.inputWanted(), 1));
            const int got = s.pullOutput (l.data(), r.data(), 4096);
            for (int i = 0; i < got; ++i, ++checked)
            {
                ASSERT_NEAR (l[(size_t) i], 0.5f, 1e-6f) << "ratio " << ratio;
                ASSERT_NEAR (r[(size_t) i], 0.5f, 1e-6f) << "ratio " << ratio;
            }
        }
        EXPECT_GT (checked, 100) << ratio;
    }
}

// Noise through the stretcher against the reference, fed in three ways.
TEST (ResampleStretcher, MatchesTheReferenceFedWholeFrameByFrameAndInUnevenChunks)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> x (40000), y (40000);
    for (size_t i = 0; i < x.size(); ++i)
    {
        x[i] = u (rng);
        // With the right channel as the exact negative of the left, one reference serves both, and
        // mixed-up channels fail at once.
        y[i] = -x[i];
    }

    enum Feed
    {
        Whole,
        FrameByFrame,
        Uneven
    };
    for (double ratio : { 0.75, 1.0, 1.25, 2.5, 6.0 })
        for (Feed feed : { Whole, FrameByFrame, Uneven })
        {
            kobu::ResampleStretcher s (48000, pitchRequest (ratio));
            std::mt19937 sizes (17);
            std::vector<float> l (4096), r (4096);
            size_t pushed = 0;
            int produced = 0;
            // The expected read position, advanced on its own and never taken from the stretcher.
            double p = 0.0;
            double worst = 0.0;
            // Stops while 4096 frames are left, the most that one push takes, so no push reads
            // past the end of x.
            while (pushed + 4096 < x.size() && produced < 3000)
            {
                int push = s.inputWanted();
                int pull = 4096;
                // Ignores inputWanted and moves one frame each way, which makes the stretcher
                // start and stop at every possible fill level.
                if (feed == FrameByFrame)
                    push = pull = 1;
                else if (feed == Uneven)
                {
                    // The sizes come from a fixed seed, so a failure repeats with the same chunks.
                    push = std::min (push, 1 + (int) (sizes() % 700));
                    pull = 1 + (int) (sizes() % 300);
                }
                if (push > 0)
                    pushed += (size_t) s.pushInput (x.data() + pushed, y.data() + pushed, push);
                const int got = s.pullOutput (l.data(), r.data(), pull);
                for (int i = 0; i < got; ++i, ++produced)
                {
                    const double expected = referenceRead (x, p, ratio);
                    worst = std::max (worst, std::fabs (l[(size_t) i] - expected));
                    // Exact equality holds because negating all inputs negates each product and
                    // sum without changing its rounding.
                    ASSERT_EQ (r[(size_t) i], -l[(size_t) i]);
                    p += ratio;
                }
            }
            EXPECT_GE (produced, 3000) << ratio;
            EXPECT_LT (worst, 2e-5) << "ratio " << ratio << " feed " << feed;
        }
}

TEST (ResampleStretcher, HighRatiosNeverAskForMoreThanTheRingHolds)
{
    // A slow ramp: any frame overwritten before it was read shows as a jump.
    kobu::ResampleStretcher s (48000, pitchRequest (64.0));
    std::vector<float> in (4096), l (4096), r (4096);
    int64_t written = 0, produced = 0;
    for (int round = 0; round < 20; ++round)
    {
        // Tops up until nothing more is wanted, so the ring is as full as the stretcher allows
        // before the pull.
        for (int i = 0; i < 40; ++i)
        {
            const int wanted = s.inputWanted();
            if (wanted == 0)
                break;
            // The value encodes the absolute frame number, so a frame replaced too early reads as
            // one a whole ring later.
            for (int k = 0; k < wanted; ++k)
                in[(size_t) k] = 1e-5f * (float) (written + k);
            written += s.pushInput (in.data(), in.data(), wanted);
        }
        const int got = s.pullOutput (l.data(), r.data(), 4096);
        ASSERT_GT (got, 0);
        for (int i = 0; i < got; ++i, ++produced)
        {
            if (produced == 0)
                continue; // the first read holds frame 0 to its left
            // A symmetric window returns a ramp unchanged, so output n is worth frame 64 * n. The
            // second read, at 64, covers frames 20 to 108 and no longer touches the left edge.
            ASSERT_NEAR (l[(size_t) i], 1e-5 * 64.0 * (double) produced, 1e-5) << produced;
        }
    }
}

TEST (ResampleStretcher, RunsThroughTheRebaseWithoutAJump)
{
    constexpr double kStep = 0.05; // neighbouring outputs differ by less than 0.05 x ratio
    constexpr int64_t kRebase = kobu::ResampleStretcher::kRebase;
    for (double ratio : { 1.0, 0.75, 1.5 })
    {
        kobu::ResampleStretcher s (48000, pitchRequest (ratio));
        std::vector<float> x, l (8), r (8);
        x.reserve ((size_t) kRebase + 30000);
        int64_t produced = 0;
        float previous = 0.0f, worstStep = 0.0f;
        double worstError = 0.0;
        // Runs 20000 frames past the rebase point, so the reads after it are covered too.
        while ((double) produced * ratio < (double) (kRebase + 20000))
        {
            // Small steps, so the rebase comes right after the read crosses 2^20.
            const int n = std::min (s.inputWanted(), 8);
            const size_t at = x.size();
            // The phase comes from the index in x, which keeps counting through the rebase, so
            // input and reference know nothing of it.
            for (int i = 0; i < n; ++i)
                x.push_back ((float) std::sin (kStep * (double) (at + (size_t) i)));
            s.pushInput (x.data() + at, x.data() + at, n);
            const int got = s.pullOutput (l.data(), r.data(), 8);
            for (int i = 0; i < got; ++i, ++produced)
            {
                const float v = l[(size_t) i];
                const double p = (double) produced * ratio;
                if (produced > 0)
                    worstStep = std::max (worstStep, std::fabs (v - previous));
                // The reference is slow, so it is compared only near the crossing; the step check
                // covers the whole run.
                if (p > (double) kRebase - 200 && p < (double) kRebase + 2000)
                    worstError = std::max (worstError, std::fabs (v - referenceRead (x, p, ratio)));
                previous = v;
            }
        }
        // The stretcher's own count is smaller than the frames pushed only if it was lowered on
        // the way. Without this check the test could pass without a rebase.
        EXPECT_LT (s.framesWritten(), (int64_t) x.size()) << "a rebase took place";
        // The sine rises by at most 0.05 per frame, so at ratio 1.5 neighbouring outputs differ by
        // up to 0.075 and the limit is 0.0765.
        EXPECT_LT (worstStep, 0.051f * (float) std::max (ratio, 1.0)) << ratio;
        EXPECT_LT (worstError, 2e-5) << "ratio " << ratio;
    }
}

TEST (ResampleStretcher, RefusesNullBuffersAndPrimesToNothing)
{
    kobu::ResampleStretcher s (48000, pitchRequest (1.0));
    float buf[8] = {};
    EXPECT_EQ (s.pushInput (nullptr, buf, 8), 0);
    EXPECT_EQ (s.pushInput (buf, buf, 0), 0);
    EXPECT_EQ (s.pullOutput (buf, nullptr, 8), 0);

    std::vector<float> scratchL (4096, 1.0f), scratchR (4096, 1.0f);
    // This stretcher reports a latency of 0, so priming has no silence to run in and leaves both
    // positions at 0.
    kobu::primeStretcher (s, scratchL.data(), scratchR.data(), 4096);
    EXPECT_EQ (s.framesWritten(), 0);
    EXPECT_EQ (s.bufferedInput(), 0);
    EXPECT_EQ (s.readPosition(), 0.0);
}
} // namespace
