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
template <typename T, std::size_t N> void appendNumbers (std::string& out, const std::array<T, N>& values)
{
    out += '[';
    for (std::size_t i = 0; i < N; ++i)
    {
        if (i > 0)
            out += ',';
        out += json::numberText (static_cast<double> (values[i]));
    }
    out += ']';
}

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
    std::string out;
    out.reserve (640);
    out += "{\"kind\":\"kobu-groove\",\"v\":";
    out += std::to_string (g.v);
    out += ",\"bpm\":" + json::numberText (g.bpm);
    out += ",\"bpmConfidence\":" + json::numberText (g.bpmConfidence);
    out += ",\"bpmFrom\":" + json::quoted (g.bpmFrom);
    out += ",\"bars\":" + std::to_string (g.bars);
    out += ",\"seconds\":" + json::numberText (g.seconds);
    out += ",\"swing8\":" + json::numberText (g.swing8);
    out += ",\"swing16\":" + json::numberText (g.swing16);
    out += ",\"offset\":";
    appendNumbers (out, g.offset);
    out += ",\"accent\":";
    appendNumbers (out, g.accent);
    out += ",\"hits\":";
    appendNumbers (out, g.hits);
    out += ",\"density\":" + json::numberText (g.density);
    out += ",\"bandDensity\":";
    appendNumbers (out, g.bandDensity);
    out += ",\"kick\":";
    out += g.kick ? "true" : "false";
    out += ",\"kickShare\":" + json::numberText (g.kickShare);
    out += ",\"confidence\":" + json::numberText (g.confidence);
    out += '}';
    return out;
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
