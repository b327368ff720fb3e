/*
 * Turns a TrackAnalysis into one JSON record and reads such a record back. The header fields are
 * written by name, while bars, parts and cues become arrays of bare values told apart only by
 * position, so the writer and the parser must keep the same order and row widths. The parser first
 * checks the shape of all three lists and refuses the whole record if one is malformed. After that
 * a single bad value no longer refuses anything and just takes its default. The key is settled
 * last, because it may have to be worked out from the bars.
 */
#include "kobu/analysis/TrackAnalysis.h"

#include "kobu/NumberConversion.h"
#include "kobu/library/Json.h"

namespace kobu
{
namespace
{
using json::Value;

/** A member's number rounded into 32 bits, or `fallback` when it is missing,
    not a number, not finite or outside the range. */
int32_t intOf (const Value& v, int32_t fallback) noexcept
{
    // A string, null or missing member stops here, so only real numbers reach the conversion.
    if (v.type != Value::Type::Number)
        return fallback;
    // 2.5 gives 3 and -2.5 gives -3, while 4e9 does not fit in 32 bits and gives the fallback.
    return toInt32 (v.number).value_or (fallback);
}

// Anything but a number reads as 0, and a number too large for a float is held at the largest one:
// 1e300 does not become infinity.
float floatOf (const Value& v) noexcept { return narrowToFloat (v.numberOr (0.0)); }

/** How one of the three lists reads: its elements, none (a missing list or one
    given as a string, number, boolean or null), or a refusal (an object). */
enum class ListShape
{
    items,
    none,
    refused
};

ListShape shapeOf (const Value& v) noexcept
{
    if (v.type == Value::Type::Array)
        return ListShape::items;
    return v.type == Value::Type::Object ? ListShape::refused : ListShape::none;
}

/** Every element an array of exactly `width` entries. */
bool rowsOfWidth (const Value& list, std::size_t width) noexcept
{
    // An empty list passes, as there is no row to fail it.
    for (const auto& row : list.items())
        if (row.type != Value::Type::Array || row.items().size () != width)
            return false;
    return true;
}
} // namespace

std::string trackAnalysisJson (const TrackAnalysis& a)
{
    json::Writer out;
    // The version comes from the record itself, but the parser asks for 2, so a record holding
    // another `v` does not read back.
    out.beginObject().member ("kind").text ("kobu-track").member ("v").whole (a.v);
    out.member ("seconds").number (a.seconds).member ("sampleRate").number (a.sampleRate);
    out.member ("bpm").number (a.bpm).member ("bpmFitted").number (a.bpmFitted);
    out.member ("bpmSnapped").flag (a.bpmSnapped);
    out.member ("firstDownbeatSec").number (a.firstDownbeatSec).member ("musicStartSec").number (a.musicStartSec);
    out.member ("firstBar").whole (a.firstBar).member ("phraseBar").whole (a.phraseBar);
    out.member ("tempoConfidence").number (a.tempoConfidence).member ("octaveMargin").number (a.octaveMargin);
    out.member ("downbeatConfidence").number (a.downbeatConfidence);
    // A key outside 0 to 11 is left out altogether, and its absence is what makes the parser
    // derive one from the bars.
    if (a.key.tonic >= 0 && a.key.tonic <= 11)
    {
        out.member ("key").beginArray().whole (a.key.tonic).whole (a.key.minor ? 1 : 0);
        out.number (a.key.confidence).endArray();
    }

    out.member ("bars").beginArray();
    for (const auto& b : a.bars)
    {
        // A row is the start, seven levels and counts, then twelve chroma values: 1 + 7 + 12 = 20,
        // the width the parser insists on.
        out.beginArray().number (b.startSec);
        for (const float x : { b.lowDb, b.midDb, b.highDb, b.loudness, b.onsets, b.lowOnsets, b.highOnsets })
            out.number (x);
        for (const float x : b.chroma)
            out.number (x);
        out.endArray();
    }
    out.endArray().member ("parts").beginArray();
    for (const auto& p : a.parts)
    {
        out.beginArray().whole (p.startBar).whole (p.bars).whole (p.label);
        out.number (p.strength).whole (p.isShort ? 1 : 0).endArray();
    }
    out.endArray().member ("cues").beginArray();
    for (const auto& c : a.cues)
    {
        // Six entries in the order the parser indexes them; a new one needs the width check there
        // changed too.
        out.beginArray().whole (c.bar).number (c.timeSec).whole (c.bars).whole (c.label).whole (c.repeatOf);
        out.number (c.strength).endArray();
    }
    return out.endArray().endObject().take();
}

std::optional<TrackAnalysis> parseTrackAnalysis (std::string_view text)
{
    const auto parsed = json::parseRecord (text, "kobu-track", 2);
    if (!parsed)
        return std::nullopt;
    const Value& v = *parsed;

    // These are references into `parsed`, which has to stay alive until the last list and the key
    // are read.
    const Value& barList = v.member ("bars");
    const Value& partList = v.member ("parts");
    const Value& cueList = v.member ("cues");
    const auto barShape = shapeOf (barList), partShape = shapeOf (partList), cueShape = shapeOf (cueList);
    if (barShape == ListShape::refused || partShape == ListShape::refused || cueShape == ListShape::refused)
        return std::nullopt;
    // The loops below index rows without checking, so this test is what keeps every `items()[n]`
    // in range.
    if ((barShape == ListShape::items && !rowsOfWidth (barList, 20))
        || (partShape == ListShape::items && !rowsOfWidth (partList, 5))
        || (cueShape == ListShape::items && !rowsOfWidth (cueList, 6)))
        return std::nullopt;

    // `v` is not assigned: it keeps the default of the type, and the version was already checked
    // above.
    TrackAnalysis a;
    a.seconds = v.member ("seconds").numberOr (0.0);
    a.sampleRate = v.member ("sampleRate").numberOr (0.0);
    a.bpm = v.member ("bpm").numberOr (0.0);
    a.bpmFitted = v.member ("bpmFitted").numberOr (0.0);
    a.bpmSnapped = v.member ("bpmSnapped").boolOr (false);
    a.firstDownbeatSec = v.member ("firstDownbeatSec").numberOr (0.0);
    a.musicStartSec = v.member ("musicStartSec").numberOr (0.0);
    a.firstBar = intOf (v.member ("firstBar"), 0);
    a.phraseBar = intOf (v.member ("phraseBar"), 0);
    a.tempoConfidence = v.member ("tempoConfidence").numberOr (0.0);
    a.octaveMargin = v.member ("octaveMargin").numberOr (0.0);
    a.downbeatConfidence = v.member ("downbeatConfidence").numberOr (0.0);

    // When the shape is `none` the vector simply stays empty.
    if (barShape == ListShape::items)
    {
        a.bars.resize (barList.items().size ());
        for (std::size_t i = 0; i < a.bars.size (); ++i)
        {
            const Value& row = barList.items()[i];
            auto& b = a.bars[i];
            b.startSec = row.items()[0].numberOr (0.0);
            b.lowDb = floatOf (row.items()[1]);
            b.midDb = floatOf (row.items()[2]);
            b.highDb = floatOf (row.items()[3]);
            b.loudness = floatOf (row.items()[4]);
            b.onsets = floatOf (row.items()[5]);
            b.lowOnsets = floatOf (row.items()[6]);
            b.highOnsets = floatOf (row.items()[7]);
            // Chroma fills entries 8 to 19, right after the eight scalars.
            for (std::size_t p = 0; p < 12; ++p)
                b.chroma[p] = floatOf (row.items()[8 + p]);
        }
    }
    if (partShape == ListShape::items)
    {
        a.parts.resize (partList.items().size ());
        for (std::size_t i = 0; i < a.parts.size (); ++i)
        {
            const Value& row = partList.items()[i];
            auto& p = a.parts[i];
            p.startBar = intOf (row.items()[0], 0);
            p.bars = intOf (row.items()[1], 0);
            p.label = intOf (row.items()[2], 0);
            p.strength = floatOf (row.items()[3]);
            // Any number that rounds to something other than 0 counts as true; one that does not
            // fit reads as 0 and so as false.
            p.isShort = intOf (row.items()[4], 0) != 0;
        }
    }
    if (cueShape == ListShape::items)
    {
        a.cues.resize (cueList.items().size ());
        for (std::size_t i = 0; i < a.cues.size (); ++i)
        {
            const Value& row = cueList.items()[i];
            auto& c = a.cues[i];
            c.bar = intOf (row.items()[0], 0);
            c.timeSec = row.items()[1].numberOr (0.0);
            c.bars = intOf (row.items()[2], 0);
            c.label = intOf (row.items()[3], 0);
            // The fallback is -1 here and not 0, so an unreadable value stays distinct from a
            // written 0.
            c.repeatOf = intOf (row.items()[4], -1);
            c.strength = floatOf (row.items()[5]);
        }
    }

    // This must follow the bars loop, since the fallback below reads `a.bars`.
    const Value& key = v.member ("key");
    // A missing key, a non-array or a wrong length such as [3,1] all end up as -1. A tonic of 12
    // gets through here and fails the range test below.
    const int32_t tonic
        = key.type == Value::Type::Array && key.items().size () == 3 ? intOf (key.items()[0], -1) : -1;
    // The tonic alone decides whether the written key is used; a bad mode or confidence reads as 0
    // and the key is still kept.
    if (tonic >= 0 && tonic <= 11)
    {
        a.key.tonic = tonic;
        a.key.minor = intOf (key.items()[1], 0) != 0;
        a.key.confidence = floatOf (key.items()[2]);
    }
    else
        a.key = keyFromBars (a.bars);
    return a;
}
} // namespace kobu
