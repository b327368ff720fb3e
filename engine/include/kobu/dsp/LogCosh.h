#pragma once

#include <array>
#include <cmath>

namespace kobu::dsp
{
/** The constant tables behind logCosh: s(u) = ln(1 + e^(-2u)) and its slope
    s'(u) = tanh(u) - 1, 1026 values each at steps of 9/1024 over 0..9 (plus
    one guard value). Built once, on first use, thread-safely. */
struct LogCoshTables
{
    static constexpr int kSize = 1026;
    static constexpr float kStep = 9.0f / 1024.0f;
    std::array<float, kSize> s {};
    std::array<float, kSize> slope {};
};

const LogCoshTables& logCoshTables() noexcept;

/** ln(cosh |x|): |x| - ln 2 from 9 on; below, |x| - ln 2 + s(|x|) by cubic
    Hermite interpolation of the tables. The integral of tanh, used by the
    anti-aliased drives. Any thread; no allocation after the first call. */
float logCosh (float x) noexcept;

/** tanh(u) for u >= 0 read from the slope table: linear interpolation at
    index u x 1024/9, or, with `truncate`, the value at the truncated index.
    Beyond the table it is 1. */
float tanhFromTable (float u, bool truncate = false) noexcept;

/** tanh (x) of either sign from the slope table (within 1e-5 of the exact
    value); +-1 from |x| >= 9 on, 0 for NaN. Any thread. */
inline float fastTanh (float x) noexcept { return std::copysign (tanhFromTable (std::abs (x)), x); }
} // namespace kobu::dsp
