/*
 * Turns groove measurements into short text and picks the groove a band follows. bandSwing copies
 * the top loop's groove when its confidence reaches 0.8, and otherwise builds one from the sheet's
 * swing, with a reason that says which it was. Its confidence figures and the decimals in
 * describeGroove both go through formatFixed, so they round alike.
 */
#include "kobu/analysis/GrooveText.h"

#include "kobu/analysis/ApplyGroove.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kobu::groove
{
std::string formatFixed (double value, int digits)
{
    digits = std::clamp (digits, 0, 9);
    std::int64_t power = 1;
    for (int d = 0; d < digits; ++d)
        power *= 10;
    // This has to come before the cast below, since NaN would pass through the clamp and has no
    // integer value.
    if (!std::isfinite (value))
        value = 0.0;
    // Beyond 2^62 the scaled value no longer fits the integer it is rounded to.
    const double largest = 4.6e18 / (double)power;
    const double scaled = std::round (std::clamp (value, -largest, largest) * (double)power);
    const auto q = (std::int64_t)scaled;
    const std::uint64_t magnitude = q < 0 ? (std::uint64_t) (-q) : (std::uint64_t)q;
    // The sign is kept apart because -0.05 has a whole part of 0, which would lose it. A value
    // that rounds to zero gets no minus.
    std::string text = q < 0 ? "-" : "";
    text += std::to_string (magnitude / (std::uint64_t)power);
    if (digits == 0)
        return text;
    auto fraction = std::to_string (magnitude % (std::uint64_t)power);
    text += ".";
    // The remainder drops leading zeros: 12.05 with 2 digits leaves 5, padded to 05. It is below
    // power, so the subtraction cannot wrap.
    text.append ((size_t)digits - fraction.size (), '0');
    return text + fraction;
}

std::string describeGroove (const Groove& groove)
{
    std::string line;
    if (groove.bpm > 0.0)
    {
        const bool whole = groove.bpm == std::floor (groove.bpm);
        line = formatFixed (groove.bpm, whole ? 0 : 1) + " bpm";
    }
    else
        line = "tempo unknown";
    if (!groove.bpmFrom.empty ())
        line += " (" + groove.bpmFrom + ")";
    line += " \xc2\xb7 swing 8ths " + formatFixed (groove.swing8, 0) + " 16ths "
        + formatFixed (groove.swing16, 0);
    line += groove.kick ? " \xc2\xb7 kick" : " \xc2\xb7 no kick";
    line += " \xc2\xb7 " + formatFixed (groove.density, 0) + " hits a bar";
    line += " \xc2\xb7 sure " + formatFixed (groove.confidence, 2);
    return line;
}

BandSwing bandSwing (const std::optional<Groove>& topLoop, const std::string& topLoopName, int32_t sheetSwing)
{
    BandSwing band;
    if (topLoop && topLoop->confidence >= 0.8)
    {
        band.groove = *topLoop;
        band.fromTopLoop = true;
        band.reason = "the top loop (" + topLoopName + ", sure " + formatFixed (topLoop->confidence, 2) + ")";
        return band;
    }
    band.groove = swingGroove (sheetSwing);
    band.reason = "the sheet's swing " + std::to_string (sheetSwing);
    if (topLoop)
        band.reason
            += " (the top loop's groove is not sure enough: " + formatFixed (topLoop->confidence, 2) + ")";
    return band;
}
} // namespace kobu::groove
