/*
 * Turns filter settings in Hz, dB and Q into five biquad coefficients, and evaluates the gain of
 * such a set. The public functions share helpers that limit the frequency, compute in double and
 * divide by a0 before narrowing to float. No state is kept between calls.
 */
#include "kobu/dsp/Biquad.h"

#include <algorithm>
#include <cmath>

namespace kobu::dsp
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// The result order is b0, b1, b2, a1, a2 with a0 scaled to 1; squaredMagnitude relies on both.
BiquadCoefs normalise (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return { (float) (b0 / a0), (float) (b1 / a0), (float) (b2 / a0), (float) (a1 / a0), (float) (a2 / a0) };
}

double omega (float hz, float sampleRate) noexcept
{
    // Keeps the angle above zero and below Nyquist: at 48 kHz, 30000 Hz becomes 23520. Callers
    // rule out a non-positive rate first.
    const double f = std::clamp ((double) hz, 10.0, 0.49 * (double) sampleRate);
    return 2.0 * kPi * f / (double) sampleRate;
}
} // namespace

BiquadCoefs peakingBiquad (float centreHz, float q, float gainDb, float sampleRate) noexcept
{
    // The negated comparison also catches a NaN rate.
    if (gainDb == 0.0f || ! (sampleRate > 0.0f))
        return kIdentityBiquad;
    // Dividing by 40 makes A the square root of the linear gain, since the gain at the centre is A
    // squared: 6 dB gives A of about 1.41 and a gain of about 2.
    const double A = std::pow (10.0, (double) gainDb / 40.0);
    const double w0 = omega (centreHz, sampleRate);
    // The floor keeps a zero or negative q from dividing by zero or flipping alpha's sign.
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
    // The low shelf reaches A squared at DC and 1 at Nyquist; the high shelf mirrors it by
    // flipping the sign of c and of the middle terms.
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

namespace
{
BiquadCoefs pass (bool high, float cornerHz, float q, float sampleRate) noexcept
{
    if (! (sampleRate > 0.0f))
        return kIdentityBiquad;
    const double w0 = omega (cornerHz, sampleRate);
    const double c = std::cos (w0);
    const double alpha = std::sin (w0) / (2.0 * std::max (1e-6, (double) q));
    const double b0 = high ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
    const double b1 = high ? -(1.0 + c) : 1.0 - c;
    // b2 equals b0 in both shapes. At DC the low-pass sums give a gain of 1 and the high-pass
    // numerator sums to 0.
    return normalise (b0, b1, b0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}
} // namespace

BiquadCoefs highPassBiquad (float cornerHz, float q, float sampleRate) noexcept
{
    return pass (true, cornerHz, q, sampleRate);
}

BiquadCoefs lowPassBiquad (float cornerHz, float q, float sampleRate) noexcept
{
    return pass (false, cornerHz, q, sampleRate);
}

// Here s is the squared sine of half the angular frequency, so 0 is DC and 1 is Nyquist. The
// result is a power ratio, so decibels are 10 times its log10.
double squaredMagnitude (const BiquadCoefs& c, double s) noexcept
{
    const double b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
    const double num = (b0 + b1 + b2) * (b0 + b1 + b2) - 4.0 * (b0 * b1 + 4.0 * b0 * b2 + b1 * b2) * s
                     + 16.0 * b0 * b2 * s * s;
    const double den = (1.0 + a1 + a2) * (1.0 + a1 + a2) - 4.0 * (a1 + 4.0 * a2 + a1 * a2) * s + 16.0 * a2 * s * s;
    // Rounding can push the numerator slightly below zero near a null, and the floor below avoids
    // dividing by zero.
    return std::max (num, 0.0) / std::max (den, 1e-300);
}
} // namespace kobu::dsp
