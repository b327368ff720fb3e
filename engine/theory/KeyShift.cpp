/*
 * Moves one key onto another by way of their relative minors, at most 5 semitones down or 6 up; C
 * major to A minor gives 0.
 */
#include "kobu/harmony/KeyShift.h"

namespace kobu::harmony
{
namespace
{
int32_t relativeMinor (int32_t tonic, bool minor) noexcept
{
    const int32_t t = ((tonic % 12) + 12) % 12;
    return minor ? t : (t + 9) % 12;
}
} // namespace

int32_t keyShift (int32_t tonicA, bool minorA, int32_t tonicB, bool minorB) noexcept
{
    const int32_t d = ((relativeMinor (tonicB, minorB) - relativeMinor (tonicA, minorA)) % 12 + 12) % 12;
    return d >= 7 ? d - 12 : d;
}
} // namespace kobu::harmony
