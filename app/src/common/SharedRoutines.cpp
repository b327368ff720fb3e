#include "SharedRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kobu::ui
{
float faderDb (float position) noexcept
{
    // NaN counts as the bottom of the fader, like any position below it.
    const float p = std::isnan (position) ? 0.0f : std::clamp (position, 0.0f, 1.0f);
    if (p == 0.5f)
        return 0.0f;
    if (p < 0.5f)
        return (1.0f - 2.0f * p) * -40.0f;
    return (2.0f * p - 1.0f) * 6.0f;
}

StripFilter knobFilter (float knob, float resonance) noexcept
{
    StripFilter f;
    // A value that is no number leaves the filter open and still.
    const float k = std::isnan (knob) ? 0.0f : std::clamp (knob, -1.0f, 1.0f);
    const float r = std::isnan (resonance) ? 0.0f : std::clamp (resonance, 0.0f, 1.0f);
    if (k < 0.0f)
    {
        f.lpFreq = 20000.0f * std::pow (0.004f, -k);
        f.lpRes = r;
    }
    else if (k > 0.0f)
    {
        f.hpFreq = 20.0f * std::pow (400.0f, k);
        f.hpRes = r;
    }
    return f;
}
} // namespace kobu::ui

namespace kobu
{
float foldShift (float pitch, int shift, int base) noexcept
{
    if (! std::isfinite (pitch))
        return pitch;
    const double rel = (double) pitch - base;
    // Semitones beyond what a 32-bit note can hold are held at its limit.
    const double rounded = std::clamp (std::round (rel), -1.0e9, 1.0e9);
    const long long n = (long long) rounded;
    const double fraction = rel - rounded;
    const long long octave = 12 * ((std::llabs (n) + 5) / 12) * (n < 0 ? -1 : 1);
    long long d = (n + shift - octave) % 12;
    if (d > 6)
        d -= 12;
    else if (d < -6)
        d += 12;
    return (float) ((double) base + (double) octave + (double) d + fraction);
}

std::string toForwardSlashes (const juce::String& path)
{
#if JUCE_WINDOWS
    return path.replaceCharacter ('\\', '/').toStdString();
#else
    return path.toStdString();
#endif
}
} // namespace kobu
