/*
 * Checks keyShift on chosen pairs, then its range over every pair of the 24 major and minor keys.
 */
#include "kobu/harmony/KeyShift.h"

#include <gtest/gtest.h>

namespace
{
using kobu::harmony::keyShift;

TEST (KeyShift, MovesByTheNearestWayBetweenRelativeMinors)
{
    struct Case
    {
        int tonicA;
        bool minorA;
        int tonicB;
        bool minorB;
        int shift;
    };
    // C to F# goes up 6, not down; tonics 14 and -10 both wrap to 2, so they give 0.
    for (const auto& c : { Case { 0, false, 2, false, 2 }, Case { 0, false, 6, false, 6 },
                           Case { 0, false, 7, false, -5 }, Case { 0, false, 9, true, 0 },
                           Case { 9, true, 0, true, 3 }, Case { 0, false, 0, false, 0 },
                           Case { 14, false, -10, false, 0 }, Case { 5, true, 11, true, 6 } })
        EXPECT_EQ (keyShift (c.tonicA, c.minorA, c.tonicB, c.minorB), c.shift)
            << c.tonicA << c.minorA << " to " << c.tonicB << c.minorB;
    // Values of 12 and above stand for the minor keys.
    for (int a = 0; a < 24; ++a)
        for (int b = 0; b < 24; ++b)
        {
            const int s = keyShift (a % 12, a >= 12, b % 12, b >= 12);
            EXPECT_GE (s, -5);
            EXPECT_LE (s, 6);
        }
}
} // namespace
