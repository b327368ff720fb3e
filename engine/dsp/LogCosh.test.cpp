/*
 * Compares the table-based logCosh() and tanhFromTable() with the standard library, and checks
 * that threads racing to make the first call all receive the same tables.
 */
#include "kobu/dsp/LogCosh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
TEST (LogCosh, MatchesTheFunctionOverItsRange)
{
    for (double x = -12.0; x <= 12.0; x += 0.0137)
    {
        const double exact = std::log (std::cosh (x));
        // The tolerance grows with the result, as float rounding does.
        EXPECT_NEAR (kobu::dsp::logCosh ((float) x), exact, 2e-6 + 1e-6 * std::abs (exact)) << x;
    }
    EXPECT_EQ (kobu::dsp::logCosh (9.0f), 9.0f - 0.69314718f);
    EXPECT_EQ (kobu::dsp::logCosh (-20.0f), 20.0f - 0.69314718f);
    EXPECT_EQ (kobu::dsp::logCosh (0.0f), 0.0f);
}

TEST (LogCosh, TanhFromTheSlopeTable)
{
    for (float u : { 0.0f, 0.3f, 1.0f, 2.5f, 8.9f })
    {
        EXPECT_NEAR (kobu::dsp::tanhFromTable (u), std::tanh (u), 2e-5) << u;
        // Truncation takes the nearest lower table point, up to 9/1024 away, hence the much looser
        // bound.
        EXPECT_NEAR (kobu::dsp::tanhFromTable (u, true), std::tanh (u), 1e-2) << u;
    }
    EXPECT_EQ (kobu::dsp::tanhFromTable (50.0f), 1.0f);
}

TEST (LogCosh, TablesAreBuiltOnceForConcurrentFirstCalls)
{
    std::vector<const kobu::dsp::LogCoshTables*> seen (8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &kobu::dsp::logCoshTables(); });
    for (auto& t : threads)
        t.join();
    // Equal addresses mean that one object was shared, not merely equal contents.
    for (auto* p : seen)
        EXPECT_EQ (p, seen[0]);
}
} // namespace
