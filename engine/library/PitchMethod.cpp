/*
 * Converts a pitch method to its name and back through one table indexed by the enum's integer
 * value; unknown values and unknown names both fall back to none.
 */
#include "kobu/library/PitchMethod.h"

namespace kobu::harmony
{
namespace
{
constexpr std::string_view kNames[] = { "none", "bp", "crepe", "pyin27" };
}

std::string_view pitchMethodName (PitchMethod method)
{
    const auto index = static_cast<int> (method);
    return index >= 0 && index < 4 ? kNames[index] : kNames[0];
}

PitchMethod pitchMethodFromName (std::string_view name)
{
    for (int i = 1; i < 4; ++i)
        if (name == kNames[i])
            return static_cast<PitchMethod> (i);
    return PitchMethod::None;
}
} // namespace kobu::harmony
