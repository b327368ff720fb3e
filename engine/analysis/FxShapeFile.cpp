/*
 * Writes an FxShape as a one-line JSON record, reads it back, and works out where such a sound
 * sits against a seam of a song. Past the size check and the record header the reader is lenient:
 * a member of the wrong type falls back to a default instead of refusing the text. Placement turns
 * seconds into beats through tempo and playback rate, and gives both numbers and an English phrase
 * built from them.
 */
#include "kobu/analysis/FxShapeFile.h"

#include "kobu/NumberConversion.h"
#include "kobu/library/Json.h"

#include <algorithm>
#include <cmath>

namespace kobu::fx
{
namespace
{
constexpr ShapeKind kNamedKinds[]
    = { ShapeKind::Rise, ShapeKind::Fall, ShapeKind::Hit, ShapeKind::Atmosphere };

// A whole number read from a member: rounded when it is a finite number that
// fits in 32 bits, else the fallback.
std::int32_t wholeOr (const json::Value& v, std::int32_t fallback)
{
    if (v.type != json::Value::Type::Number)
        return fallback;
    return toInt32 (v.number).value_or (fallback);
}

const char* seamPhrase (Seam seam) noexcept
{
    // Switching on the number lets a value outside the enum, such as 9, share the last phrase.
    switch (static_cast<std::uint8_t> (seam))
    {
    case 0:
        return "the drop";
    case 1:
        return "the section";
    case 2:
        return "the breakdown";
    default:
        return "the way out of the breakdown";
    }
}
} // namespace

const char* fxShapeName (ShapeKind kind) noexcept
{
    switch (kind)
    {
    case ShapeKind::Rise:
        return "rise";
    case ShapeKind::Fall:
        return "fall";
    case ShapeKind::Hit:
        return "hit";
    case ShapeKind::Atmosphere:
        return "atmosphere";
    default:
        return "unknown";
    }
}

std::string fxShapeJson (const FxShape& s)
{
    json::Writer out;
    out.beginObject().member ("kind").text ("kobu-fxshape").member ("v").whole (s.v);
    out.member ("shape").text (fxShapeName (s.shape)).member ("reversed").flag (s.reversed);
    out.member ("seconds").number (s.seconds).member ("peakSeconds").number (s.peakSeconds);
    out.member ("attackSeconds").number (s.attackSeconds).member ("tailSeconds").number (s.tailSeconds);
    out.member ("tonal").flag (s.tonal).member ("pitchClass").whole (s.pitchClass);
    out.member ("pitchConfidence").number (s.pitchConfidence).member ("confidence").number (s.confidence);
    return out.endObject().take();
}

std::optional<FxShape> parseFxShape (std::string_view text)
{
    if (text.size () > kMaxFxShapeTextBytes)
        return std::nullopt;
    // "v" converts only when finite and inside 32 bits: 1e300 is refused.
    const auto parsed = json::parseRecord (text, "kobu-fxshape", 1);
    if (!parsed)
        return std::nullopt;
    const auto& v = *parsed;

    FxShape s;
    const auto& name = v.member ("shape");
    if (name.type == json::Value::Type::String)
        for (const auto k : kNamedKinds)
            if (name.stringOr() == fxShapeName (k))
            {
                s.shape = k;
                break;
            }
    s.reversed = v.member ("reversed").boolOr (false);
    s.seconds = v.member ("seconds").numberOr (0.0);
    s.peakSeconds = v.member ("peakSeconds").numberOr (0.0);
    s.attackSeconds = v.member ("attackSeconds").numberOr (0.0);
    s.tailSeconds = v.member ("tailSeconds").numberOr (0.0);
    s.tonal = v.member ("tonal").boolOr (false);
    // A number outside the range is pulled to its edge, so 14 becomes 11, while a value that is no
    // number at all becomes -1.
    s.pitchClass = std::clamp (wholeOr (v.member ("pitchClass"), -1), -1, 11);
    s.pitchConfidence = v.member ("pitchConfidence").numberOr (0.0);
    s.confidence = v.member ("confidence").numberOr (0.0);
    s.v = 1;
    return s;
}

double shapeBars (const FxShape& shape, double bpm, double rate)
{
    // The negated comparisons also turn away NaN, which bpm <= 0.0 would let through.
    if (!(bpm > 0.0) || !(rate > 0.0))
        return 0.0;
    // A bar is four beats, hence 4 * 60 = 240: 8 s at 120 BPM and rate 1 is 4 bars.
    return shape.seconds / rate * bpm / 240.0;
}

Placement placementText (
    const FxShape& shape, double bpm, double leadBeats, double sectionBeats, Seam seam, double rate)
{
    Placement p;
    if (!(bpm > 0.0) || !(rate > 0.0))
    {
        p.fits = false;
        p.text = "no tempo";
        return p;
    }
    // Rate 2 at 120 BPM leaves one beat per second of the sound, so 4 s fill 4 beats.
    const double beatsPerSecond = bpm / 60.0 / rate;
    p.lengthBeats = beatsPerSecond * shape.seconds;
    const std::string phrase = seamPhrase (seam);

    if (shape.shape == ShapeKind::Atmosphere)
    {
        // It plays under the section from its first beat and is cut at its end.
        p.lengthBeats = std::min (p.lengthBeats, std::max (0.0, sectionBeats));
        p.text = "an atmosphere under " + phrase + ", from its one";
        return p;
    }
    const std::string name = fxShapeName (shape.shape);
    const double peakBeats = beatsPerSecond * shape.peakSeconds;
    // The product is the peak's time as played, in seconds; under half a millisecond the sound
    // counts as starting at its peak.
    if (peakBeats * 60.0 / bpm < 0.0005)
    {
        p.text = name + " on " + phrase + "'s one";
        return p;
    }
    p.peaks = true;
    // The tolerance lets a peak of exactly the lead fit despite rounding.
    p.fits = peakBeats <= leadBeats + 1e-9;
    p.leadBeats = p.fits ? leadBeats - peakBeats : 0.0;
    // The beats named in the text run from the sound's start to its peak, whereas p.leadBeats is
    // how long to wait before starting it: a 7.5 beat peak in a 16 beat lead waits 8.5.
    p.text = name + (p.fits ? " peaking on " : " too long to peak on ") + phrase
        + "'s one: " + json::numberText (std::round (peakBeats * 1000.0) / 1000.0) + " beats of lead";
    return p;
}
} // namespace kobu::fx
