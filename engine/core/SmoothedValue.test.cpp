/*
 * Drives a smoothed parameter as an audio loop would: a target is written to value, retarget is
 * called with the block length, then next gives one value per frame. The ramp takes 256 samples in
 * the short blocks used here and the whole block at 1024 frames, while follower moves once per
 * retarget.
 */
#include "kobu/SmoothedValue.h"

#include <gtest/gtest.h>

namespace
{
// Runs one block of n frames and returns the last sample's value.
float runBlock (kobu::SmoothedValue& v, int n, int* reachedAt = nullptr, int offset = 0)
{
    v.retarget (n);
    float last = v.current;
    for (int i = 0; i < n; ++i)
    {
        last = v.next();
        // Counts from 1 across blocks: the last frame of the fourth block of 64 gives 192 + 63 + 1
        // = 256. Only the first hit is kept.
        if (reachedAt != nullptr && *reachedAt < 0 && last == v.value.load())
            *reachedAt = offset + i + 1;
    }
    return last;
}

TEST (SmoothedValue, RampsOver256SamplesInSmallBlocks)
{
    kobu::SmoothedValue v (0.0f);
    v.value = 1.0f;
    int reached = -1;
    for (int b = 0; b < 4; ++b)
        runBlock (v, 64, &reached, b * 64);
    EXPECT_EQ (reached, 256);
    EXPECT_EQ (v.current, 1.0f) << "exactly the target, not a float sum";
    EXPECT_EQ (v.remaining, 0);
}

TEST (SmoothedValue, RewritesDuringARamp)
{
    kobu::SmoothedValue v (0.0f);
    v.value = 1.0f;
    runBlock (v, 64);
    const float step = v.step;

    v.value = 1.0f; // same target: the ramp goes on unchanged
    runBlock (v, 64);
    EXPECT_EQ (v.step, step);
    EXPECT_EQ (v.remaining, 128);

    v.value = 0.25f; // new target: a fresh 256-sample ramp from where it is
    const float from = v.current;
    // 128 of 256 steps from 0 towards 1 have run, so the new ramp starts at 0.5 and its step is
    // negative.
    ASSERT_FLOAT_EQ (from, 0.5f);
    v.retarget (64);
    EXPECT_EQ (v.remaining, 256);
    EXPECT_FLOAT_EQ (v.step, (0.25f - from) / 256.0f);
}

TEST (SmoothedValue, LargeBlocksRampOverTheBlockAndTheFollowerJumps)
{
    kobu::SmoothedValue v (0.0f);
    v.value = 2.0f;
    v.retarget (1024);
    EXPECT_EQ (v.remaining, 1024);
    EXPECT_EQ (v.follower, 2.0f) << "coefficient min(1024 / 512, 1) = 1";

    kobu::SmoothedValue w (0.0f);
    w.value = 1.0f;
    w.retarget (256);
    EXPECT_FLOAT_EQ (w.follower, 0.5f);
}

TEST (SmoothedValue, SnapAndNoBlock)
{
    kobu::SmoothedValue v (3.0f);
    v.value = 7.0f;
    v.retarget (0);
    EXPECT_EQ (v.current, 3.0f);
    EXPECT_EQ (v.follower, 3.0f);
    v.retarget (64);
    v.snap();
    EXPECT_EQ (v.current, 7.0f);
    EXPECT_EQ (v.follower, 7.0f);
    EXPECT_EQ (v.rampTarget, 7.0f);
    EXPECT_EQ (v.remaining, 0);
    EXPECT_EQ (v.next(), 7.0f);
}
} // namespace
