/*
 * Checks that the cubic interpolator follows a quadratic between its two middle points and meets
 * those points at both ends.
 */
#include "kobu/dsp/CubicInterpolate.h"

#include <gtest/gtest.h>

namespace
{
TEST (CubicInterpolate, PassesThroughTheMiddlePointsAndFollowsACubic)
{
    // Catmull-Rom reproduces any quadratic exactly: sample y = x^2 - 3x + 1.
    const auto y = [] (float x) { return x * x - 3.0f * x + 1.0f; };
    for (float t : { 0.0f, 0.125f, 0.5f, 0.9f, 1.0f })
        EXPECT_NEAR (kobu::cubicInterpolate (y (-1), y (0), y (1), y (2), t), y (t), 1e-5f) << t;

    // At t = 0 the match is exact; at t = 1 rounding is allowed for.
    EXPECT_EQ (kobu::cubicInterpolate (9.0f, 2.0f, -4.0f, 7.0f, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ (kobu::cubicInterpolate (9.0f, 2.0f, -4.0f, 7.0f, 1.0f), -4.0f);
}
} // namespace
