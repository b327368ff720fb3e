#include "kobu/dsp/Biquad.h"

#include <algorithm>
#include <cmath>

namespace kobu::dsp
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

BiquadCoefs normalise (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return { (float) (b0 / a0), (float) (b1 / a0), (float) (b2 / a0), (float) (a1 / a0), (float) (a2 / a0) };
}

double omega (float hz, float sampleRate) noexcept
{
    const double f = std::clamp ((double) hz, 10.0, 0.49 * (double) sampleRate);
    return 2.0 * kPi * f / (double) sampleRate;
}
} // namespace

BiquadCoefs peakingBiquad (float centreHz, float q, float gainDb, float sampleRate) noexcept
{
    if (gainDb == 0.0f || ! (sampleRate > 0.0f))
        return kIdentityBiquad;
    const double A = std::pow (10.0, (double) gainDb / 40.0);
    const double w0 = omega (centreHz, sampleRate);
    const double alpha = std::sin (w0) / (2.0 * std::max (1e-6, (double) q));
    const double c = std::cos (w0);
    return normalise (1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
}

namespace
{
BiquadCoefs shelf (bool high, float cornerHz, float gainDb, float sampleRate) noexcept
{
    if (gainDb == 0.0f || ! (sampleRate > 0.0f))
        return kIdentityBiquad;
    const double A = std::pow (10.0, (double) gainDb / 40.0);
    const double w0 = omega (cornerHz, sampleRate);
    const double c = std::cos (w0);
    const double alpha = std::sin (w0) / 2.0 * std::sqrt (2.0); // shelf slope 1
    const double s = 2.0 * std::sqrt (A) * alpha;
    if (! high)
        return normalise (A * ((A + 1) - (A - 1) * c + s), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - s),
                          (A + 1) + (A - 1) * c + s, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - s);
    return normalise (A * ((A + 1) + (A - 1) * c + s), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - s),
                      (A + 1) - (A - 1) * c + s, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - s);
}
} // namespace

BiquadCoefs lowShelfBiquad (float cornerHz, float gainDb, float sampleRate) noexcept
{
    return shelf (false, cornerHz, gainDb, sampleRate);
}

BiquadCoefs highShelfBiquad (float cornerHz, float gainDb, float sampleRate) noexcept
{
    return shelf (true, cornerHz, gainDb, sampleRate);
}
} // namespace kobu::dsp
