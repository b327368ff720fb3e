#include "kobu/analysis/GrooveFile.h"

#include "kobu/NumberConversion.h"
#include "kobu/library/Json.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kobu::groove
{
namespace
{
uint16_t hitCount (const json::Value& value) noexcept
{
    // Clamped before rounding, so a count beyond the 32-bit range still reads
    // as the largest count rather than as nothing.
    const double n = std::clamp (value.numberOr (0.0), 0.0, 65535.0);
    return static_cast<uint16_t> (std::round (n));
}
} // namespace

std::string grooveJson (const Groove& g)
{
    json::Writer out;
    out.beginObject().member ("kind").text ("kobu-groove").member ("v").whole (g.v);
    out.member ("bpm").number (g.bpm).member ("bpmConfidence").number (g.bpmConfidence);
    out.member ("bpmFrom").text (g.bpmFrom).member ("bars").whole (g.bars);
    out.member ("seconds").number (g.seconds);
    out.member ("swing8").number (g.swing8).member ("swing16").number (g.swing16);
    out.member ("offset").numbers (g.offset).member ("accent").numbers (g.accent);
    out.member ("hits").numbers (g.hits);
    out.member ("density").number (g.density).member ("bandDensity").numbers (g.bandDensity);
    out.member ("kick").flag (g.kick).member ("kickShare").number (g.kickShare);
    out.member ("confidence").number (g.confidence);
    return out.endObject().take();
}

std::optional<Groove> parseGroove (std::string_view text)
{
    if (text.size () > kMaxGrooveTextBytes)
        return std::nullopt;
    const auto parsed = json::parseRecord (text, "kobu-groove", 1);
    if (!parsed)
        return std::nullopt;
    const auto& v = *parsed;

    const auto& offset = v.member ("offset");
    const auto& accent = v.member ("accent");
    const auto& hits = v.member ("hits");
    const auto& bands = v.member ("bandDensity");
    if (offset.size () != 16 || accent.size () != 16 || hits.size () != 16 || bands.size () != 3)
        return std::nullopt;

    Groove g;
    g.bpm = v.member ("bpm").numberOr (0.0);
    g.bpmConfidence = v.member ("bpmConfidence").numberOr (0.0);
    g.bpmFrom = v.member ("bpmFrom").stringOr ();
    g.bars = v.member ("bars").intOr (0);
    g.seconds = v.member ("seconds").numberOr (0.0);
    g.swing8 = v.member ("swing8").numberOr (50.0);
    g.swing16 = v.member ("swing16").numberOr (50.0);
    for (std::size_t i = 0; i < 16; ++i)
    {
        g.offset[i] = narrowToFloat (offset.item (i).numberOr (0.0));
        g.accent[i] = narrowToFloat (accent.item (i).numberOr (0.0));
        g.hits[i] = hitCount (hits.item (i));
    }
    g.density = v.member ("density").numberOr (0.0);
    for (std::size_t i = 0; i < 3; ++i)
        g.bandDensity[i] = bands.item (i).numberOr (0.0);
    g.kick = v.member ("kick").boolOr (false);
    g.kickShare = v.member ("kickShare").numberOr (0.0);
    g.confidence = v.member ("confidence").numberOr (0.0);
    g.v = 1;
    tidyOffsets (g.offset);
    return g;
}
} // namespace kobu::groove
