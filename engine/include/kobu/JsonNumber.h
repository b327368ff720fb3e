#pragma once

#include <string>

namespace kobu::json
{
/** A number as JSON text: plain decimal with at most six fraction digits,
    rounded half away from zero, never an exponent and never "-0"; "null" for
    NaN and the infinities. 1/3 gives "0.333333", 1e-7 gives "0". Whole numbers
    of any size keep every digit (a millisecond time writes exactly). */
std::string numberText (double x);
} // namespace kobu::json
