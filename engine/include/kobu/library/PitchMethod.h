#pragma once

#include "kobu/harmony/SampleMap.h"

#include <string_view>

namespace kobu::harmony
{
/** "none", "bp", "crepe" or "pyin27"; any value outside the four is "none". */
std::string_view pitchMethodName (PitchMethod method);

/** The method a name stands for: exactly "bp", "crepe" or "pyin27"; any other
    text (other letter case included) gives None. */
PitchMethod pitchMethodFromName (std::string_view name);
} // namespace kobu::harmony
