/*
 * Computes log(cosh(x)) and tanh from one pair of tables, built on first use and shared by all
 * callers. The tables hold only the small remainder to a straight line and its slope, which
 * logCosh() interpolates and tanhFromTable() reads as tanh - 1.
 */
#include "kobu/dsp/LogCosh.h"

#include <cmath>

namespace kobu::dsp
{
const LogCoshTables& logCoshTables() noexcept
{
    static const LogCoshTables tables = [] {
        LogCoshTables t;
        for (int i = 0; i < LogCoshTables::kSize; ++i)
        {
            const double u = i * (9.0 / 1024.0);
            // log(cosh(u)) = u - ln 2 + log1p(exp(-2u)); this last term fades to almost nothing by
            // u = 9.
            t.s[(size_t) i] = (float) std::log1p (std::exp (-2.0 * u));
            t.slope[(size_t) i] = (float) (std::tanh (u) - 1.0);
        }
        return t;
    }();
    return tables;
}

float logCosh (float x) noexcept
{
    constexpr float ln2 = 0.69314718f;
    const float u = std::abs (x);
    // NaN fails the comparison too and must leave here, before the cast to an index.
    if (! (u < 9.0f))
        return std::isnan (u) ? u : u - ln2;
    const auto& t = logCoshTables();
    const float position = u * (1024.0f / 9.0f);
    const int i = (int) position;
    const float f = position - (float) i;
    // Cubic Hermite between table points i and i + 1, with the slopes
    // scaled from per-unit to per-step.
    const float y0 = t.s[(size_t) i], y1 = t.s[(size_t) i + 1];
    const float m0 = t.slope[(size_t) i] * LogCoshTables::kStep;
    const float m1 = t.slope[(size_t) i + 1] * LogCoshTables::kStep;
    const float f2 = f * f, f3 = f2 * f;
    const float s = (2 * f3 - 3 * f2 + 1) * y0 + (f3 - 2 * f2 + f) * m0 + (-2 * f3 + 3 * f2) * y1 + (f3 - f2) * m1;
    return u - ln2 + s;
}

float tanhFromTable (float u, bool truncate) noexcept
{
    // Negative input and NaN both give 0, so the index below cannot be negative.
    if (! (u >= 0.0f))
        return 0.0f;
    const float position = u * (1024.0f / 9.0f);
    if (position >= (float) (LogCoshTables::kSize - 1))
        return 1.0f;
    const auto& t = logCoshTables();
    const int i = (int) position;
    if (truncate)
        return 1.0f + t.slope[(size_t) i];
    const float f = position - (float) i;
    return 1.0f + t.slope[(size_t) i] + (t.slope[(size_t) i + 1] - t.slope[(size_t) i]) * f;
}
} // namespace kobu::dsp
