#pragma once

#include <string>

namespace kobu::json
{
/** A number as JSON text: plain decimal with at most six fraction digits,
    rounded half away from zero, never an exponent and never "-0"; "null" for
    NaN and the infinities. 1/3 gives "0.333333", 1e-7 gives "0". Whole numbers
    of any size keep every digit (a millisecond time writes exactly). */
std::string numberText (double x);

/** A number as JSON text that reads back as the same double: the fewest
    plain decimal digits that do, never an exponent and never "-0"; "null"
    for NaN and the infinities. 182.123456789 stays "182.123456789", 0.1
    gives "0.1". For values that must survive a write and a read unchanged. */
std::string exactNumberText (double x);
} // namespace kobu::json
