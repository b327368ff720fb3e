/*
 * Checks that toInt32 rounds to the nearest integer, halves away from zero, and gives no value
 * when the rounded result does not fit or the input is not finite.
 */
#include "kobu/NumberConversion.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
TEST (ToInt32, ConvertsOnlyFiniteValuesThatFit)
{
    // A double holds both limits exactly. The maximum plus 0.4 rounds back to it, but plus 0.5
    // rounds to 2147483648, one too many.
    constexpr double maxInt = std::numeric_limits<int32_t>::max();
    constexpr double minInt = std::numeric_limits<int32_t>::min();
    struct Case
    {
        double in;
        std::optional<int32_t> out;
    };
    const Case cases[] = {
        { 0.0, 0 },
        { 2.5, 3 },
        { -2.5, -3 },
        { 3.6, 4 },
        { -0.4, 0 },
        { maxInt + 0.4, std::numeric_limits<int32_t>::max() },
        { maxInt + 0.5, std::nullopt },
        { minInt - 0.4, std::numeric_limits<int32_t>::min() },
        { minInt - 0.5, std::nullopt },
        { 1.0e300, std::nullopt },
        { -1.0e300, std::nullopt },
        { std::numeric_limits<double>::infinity(), std::nullopt },
        { -std::numeric_limits<double>::infinity(), std::nullopt },
        { std::numeric_limits<double>::quiet_NaN(), std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::toInt32 (c.in), c.out) << c.in;
}
} // namespace
