/*
 * Holds the table of chord qualities and converts chords to and from text tokens of the form
 * root:quality/bass. Lookups go through findQuality, so an unknown name is treated alike by the
 * interval functions and the parser. The parser is lenient about quality and bass but insists on a
 * root. The writer leaves out the beats, which the caller must supply again when reading.
 */
#include "kobu/harmony/Chord.h"

#include "kobu/harmony/PitchClass.h"

#include "SmallInteger.h"
#include "TextTrim.h"

#include <algorithm>
#include <charconv>

namespace kobu::harmony
{
// Intervals are semitones above the root, with ninths stored as 14 rather than 2. findQuality
// hands out pointers into this table, so it must stay unchanged once built.
const std::vector<ChordQuality>& chordQualities()
{
    // A function-local static: its one-time construction is thread-safe.
    static const std::vector<ChordQuality> table = {
        { "M", { 0, 4, 7 } },        { "m", { 0, 3, 7 } },          { "5", { 0, 7 } },
        { "7", { 0, 4, 7, 10 } },    { "M7", { 0, 4, 7, 11 } },     { "m7", { 0, 3, 7, 10 } },
        { "m9", { 0, 3, 7, 10, 14 } }, { "9", { 0, 4, 7, 10, 14 } }, { "M9", { 0, 4, 7, 11, 14 } },
        { "add9", { 0, 4, 7, 14 } }, { "madd9", { 0, 3, 7, 14 } },  { "sus2", { 0, 2, 7 } },
        { "sus4", { 0, 5, 7 } },     { "dim", { 0, 3, 6 } },        { "m6", { 0, 3, 7, 9 } },
        { "6", { 0, 4, 7, 9 } },     { "m7b5", { 0, 3, 6, 10 } },   { "1", { 0 } },
    };
    return table;
}

namespace
{
const ChordQuality* findQuality (std::string_view name)
{
    for (const auto& q : chordQualities())
        if (q.name == name)
            return &q;
    return nullptr;
}

void appendInteger (std::string& out, int32_t value)
{
    char buffer[16];
    // The longest int32_t, -2147483648, takes 11 characters, so 16 are enough and ec needs no
    // check. to_chars writes no terminator, hence the append up to end.
    const auto [end, ec] = std::to_chars (buffer, buffer + sizeof buffer, value);
    out.append (buffer, end);
}
} // namespace

std::vector<int32_t> qualityIntervals (std::string_view quality)
{
    const auto* q = findQuality (quality);
    return q != nullptr ? q->intervals : std::vector<int32_t> {};
}

bool isChordQuality (std::string_view quality) { return findQuality (quality) != nullptr; }

// Wraps into one octave and keeps first appearances in table order: m9 gives 0, 3, 7, 10, 2. An
// unknown quality yields the root alone, so the result is never empty.
std::vector<int32_t> chordToneIntervals (std::string_view quality)
{
    std::vector<int32_t> tones;
    for (const int32_t i : qualityIntervals (quality))
    {
        const int32_t pc = wrapPitchClass (i);
        if (std::find (tones.begin(), tones.end(), pc) == tones.end())
            tones.push_back (pc);
    }
    if (tones.empty())
        tones.push_back (0);
    return tones;
}

// These lists are separate from the table: a quality added there weighs 0 until it is named here
// too.
int qualityWeight (std::string_view quality)
{
    for (const std::string_view q : { "7", "M7", "m7", "6", "m6", "m7b5" })
        if (q == quality)
            return 1;
    for (const std::string_view q : { "9", "M9", "m9", "add9", "madd9" })
        if (q == quality)
            return 2;
    return 0;
}

std::optional<Chord> parseChordToken (std::string_view token, int32_t beats)
{
    std::string_view text = theory::trimWhiteSpace (token);
    if (text.empty())
        return std::nullopt;

    Chord chord;
    chord.beats = beats;
    // The bass must come off before the colon is looked for; otherwise 7:M7/11 would yield the
    // quality "M7/11", which the table does not hold. An unreadable bass becomes -1, meaning none.
    if (const auto slash = text.find ('/'); slash != std::string_view::npos)
    {
        chord.bass = theory::readSmallInteger (text.substr (slash + 1)).value_or (-1);
        text = text.substr (0, slash);
    }
    if (text.empty())
        return std::nullopt;

    std::string_view rootText = text;
    if (const auto colon = text.find (':'); colon != std::string_view::npos)
    {
        rootText = text.substr (0, colon);
        const std::string_view quality = text.substr (colon + 1);
        if (isChordQuality (quality))
            chord.quality = std::string (quality);
    }
    const auto root = theory::readSmallInteger (rootText);
    if (! root)
        return std::nullopt;
    chord.root = *root;
    return chord;
}

std::string chordToken (const Chord& chord)
{
    std::string out;
    appendInteger (out, chord.root);
    if (! chord.quality.empty())
        out += ":" + chord.quality;
    // Any negative bass is dropped, so -4 reads back as -1.
    if (chord.bass >= 0)
    {
        out += "/";
        appendInteger (out, chord.bass);
    }
    return out;
}

std::string chordName (const Chord& chord, int32_t tonic)
{
    if (tonic < 0 || tonic > 11)
        return chordToken (chord);
    // Widening to 64 bits keeps the sum from overflowing when the root is near the int32_t limit.
    return std::string (pitchClassName ((int64_t) tonic + chord.root)) + chord.quality;
}
} // namespace kobu::harmony
