#include "kobu/SincKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace
{
TEST (SincTable, StartsAtOneAndEndsAtZero)
{
    const auto& t = kobu::sincTable();
    EXPECT_EQ (t[0], 1.0f);
    EXPECT_LT (std::fabs (t[4096]), 1e-6f);
    for (size_t i = 1; i < t.size(); ++i)
        ASSERT_LE (std::fabs (t[i]), 1.0f) << i;
}

TEST (SincTable, BesselSeriesMatchesKnownValues)
{
    EXPECT_DOUBLE_EQ (kobu::besselI0 (0.0), 1.0);
    EXPECT_NEAR (kobu::besselI0 (1.0), 1.2660658777520082, 1e-12);
    EXPECT_NEAR (kobu::besselI0 (5.0), 27.239871823604442, 1e-9);
    EXPECT_NEAR (kobu::besselI0 (-2.0), 2.2795853023360673, 1e-12);
}

TEST (SincWeight, InterpolatesAtRatioOneAndWidensAboveIt)
{
    // At ratio 1 the kernel is the interpolating sinc: 1 at the frame itself,
    // zero at every other whole frame, nothing from 11 frames outwards.
    EXPECT_FLOAT_EQ (kobu::sincWeight (0.0, 1.0), 1.0f);
    for (int k = 1; k <= 11; ++k)
    {
        EXPECT_LT (std::fabs (kobu::sincWeight (k, 1.0)), 1e-3f) << k;
        EXPECT_FLOAT_EQ (kobu::sincWeight (k, 1.0), kobu::sincWeight (-k, 1.0));
    }
    EXPECT_EQ (kobu::sincWeight (11.5, 1.0), kobu::sincWeight (40.0, 1.0));

    // Widened by the ratio up to 4, then held.
    for (double d : { 0.3, 1.7, 5.2 })
    {
        EXPECT_NEAR (kobu::sincWeight (2.0 * d, 2.0), kobu::sincWeight (d, 1.0), 1e-6);
        EXPECT_EQ (kobu::sincWeight (d, 10.0), kobu::sincWeight (d, 4.0));
    }
    EXPECT_DOUBLE_EQ (kobu::sincHalfWidth (64.0), 44.0);
}

class SincRead : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> u (-1.0f, 1.0f);
        for (int i = 0; i < kFrames; ++i)
        {
            left[(size_t) i] = u (rng);
            right[(size_t) i] = u (rng);
        }
    }
    static constexpr int kFrames = 256;
    std::vector<float> left = std::vector<float> (kFrames), right = std::vector<float> (kFrames);
};

TEST_F (SincRead, ConstantReadsBackUnchangedAtEveryFractionAndRatio)
{
    const std::vector<float> c (kFrames, 0.5f);
    for (double ratio : { 1.0, 1.19, 1.5, 3.0, 4.0, 10.0 })
        for (double p = 100.0; p < 101.0; p += 0.0625)
        {
            const auto s = kobu::sincReadStereo (c.data(), c.data(), 0, p, ratio);
            ASSERT_NEAR (s.left, 0.5f, 1e-6f) << "ratio " << ratio << " at " << p;
            ASSERT_NEAR (s.right, 0.5f, 1e-6f);
        }
}

TEST_F (SincRead, WholeFramesAtRatioOneComeBackAsThemselves)
{
    for (int k = 60; k < 70; ++k)
    {
        const auto s = kobu::sincReadStereo (left.data(), right.data(), 0, k, 1.0);
        EXPECT_NEAR (s.left, left[(size_t) k], 2e-3f);
        EXPECT_NEAR (s.right, right[(size_t) k], 2e-3f);
    }
}

TEST_F (SincRead, OffsetAndRingReadsAgreeWithTheStraightRead)
{
    // The same frames seen through an offset, and through a 256-frame ring
    // whose window wraps round its end. Every window lies inside the buffers:
    // two reads past the end would agree on whatever bytes lie there.
    const auto inside = [] (double p, double ratio, int from)
    {
        const double w = kobu::sincHalfWidth (ratio);
        return std::ceil (p - w) >= from && std::floor (p + w) < kFrames;
    };
    for (double p : { 80.25, 130.5, 220.75 })
    {
        ASSERT_TRUE (inside (p, 2.5, 50)) << p;
        const auto straight = kobu::sincReadStereo (left.data(), right.data(), 0, p, 2.5);
        const auto shifted = kobu::sincReadStereo (left.data() + 50, right.data() + 50, 50, p, 2.5);
        EXPECT_EQ (straight.left, shifted.left);
        EXPECT_EQ (straight.right, shifted.right);
    }
    std::vector<float> ringL (kFrames), ringR (kFrames);
    const int64_t base = 1000; // frame k in slot k mod 256
    for (int64_t k = base; k < base + kFrames; ++k)
    {
        ringL[(size_t) (k % kFrames)] = left[(size_t) (k - base)];
        ringR[(size_t) (k % kFrames)] = right[(size_t) (k - base)];
    }
    for (double q : { 60.5, 100.25, 190.0 })
    {
        ASSERT_TRUE (inside (q, 1.7, 0)) << q;
        const auto straight = kobu::sincReadStereo (left.data(), right.data(), 0, q, 1.7);
        const auto ring = kobu::sincReadRing (ringL.data(), ringR.data(), kFrames, q + base, 1.7);
        EXPECT_EQ (straight.left, ring.left) << q;
        EXPECT_EQ (straight.right, ring.right) << q;
    }
}

TEST_F (SincRead, FramesBeforeTheFirstReadAsTheFirst)
{
    std::vector<float> ringL (kFrames, 0.0f), ringR (kFrames, 0.0f);
    ringL[0] = 0.25f;
    ringR[0] = -0.75f;
    ringL[kFrames - 1] = 9.0f; // would be frame -1 if the ring wrapped backwards
    const auto s = kobu::sincReadRing (ringL.data(), ringR.data(), kFrames, 0.0, 1.5);
    std::vector<float> heldL (80, 0.0f), heldR (80, 0.0f);
    for (int i = 0; i <= 40; ++i)
    {
        heldL[(size_t) i] = 0.25f;
        heldR[(size_t) i] = -0.75f;
    }
    const auto expected = kobu::sincReadStereo (heldL.data(), heldR.data(), -40, 0.0, 1.5);
    EXPECT_FLOAT_EQ (s.left, expected.left);
    EXPECT_FLOAT_EQ (s.right, expected.right);
}

// The reads against the same weights summed in double: what differs is the
// float rounding of the sums, never a tap, a weight or a lane.
TEST_F (SincRead, StraightAndRingReadsMatchTheirWeightsSummedInDouble)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> ratios (1.0, 9.0);
    std::uniform_real_distribution<double> fraction (0.0, 1.0);
    std::vector<float> ringL (kFrames), ringR (kFrames);
    const int64_t base = 700; // frame k in slot k mod 256
    for (int64_t k = base; k < base + kFrames; ++k)
    {
        ringL[(size_t) (k % kFrames)] = left[(size_t) (k - base)];
        ringR[(size_t) (k % kFrames)] = right[(size_t) (k - base)];
    }
    for (int n = 0; n < 2000; ++n)
    {
        // Whole ratios and positions too: the window's ends fall on frames.
        const double ratio = n % 7 == 0 ? (double) (1 + n % 5) : ratios (rng);
        const double w = kobu::sincHalfWidth (ratio);
        const double p = std::ceil (w) + (n % 11 == 0 ? (double) (n % 13) : fraction (rng) * 60.0);
        ASSERT_LT (std::floor (p + w), kFrames);
        // Frame k of the straight read is frame k + base of the ring.
        const auto summed = [&] (double at, int64_t shift)
        {
            double l = 0.0, r = 0.0, weights = 0.0;
            for (auto k = (int64_t) std::ceil (at - w); k <= (int64_t) std::floor (at + w); ++k)
            {
                const double weight = kobu::sincWeight ((double) k - at, ratio);
                l += weight * left[(size_t) (k - shift)];
                r += weight * right[(size_t) (k - shift)];
                weights += weight;
            }
            return std::pair<double, double> { l / weights, r / weights };
        };
        const auto straight = kobu::sincReadStereo (left.data(), right.data(), 0, p, ratio);
        const auto [l, r] = summed (p, 0);
        ASSERT_NEAR (straight.left, l, 2e-5) << "ratio " << ratio << " at " << p;
        ASSERT_NEAR (straight.right, r, 2e-5) << "ratio " << ratio << " at " << p;
        const auto ring = kobu::sincReadRing (ringL.data(), ringR.data(), kFrames, p + base, ratio);
        const auto [rl, rr] = summed (p + base, base);
        ASSERT_NEAR (ring.left, rl, 2e-5) << "ratio " << ratio << " at " << p;
        ASSERT_NEAR (ring.right, rr, 2e-5) << "ratio " << ratio << " at " << p;
    }
}
} // namespace
