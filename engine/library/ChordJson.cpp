/*
 * Writes one beat's chord as JSON text and reads such text back. In both directions the root
 * decides: without one, the chord fields are neither written nor read, and only the notes and the
 * chord text remain.
 */
#include "kobu/library/ChordJson.h"

#include "MapFields.h"

namespace kobu::harmony
{
std::string chordJson (const SampleMap::Beat& beat)
{
    std::string out;
    if (beat.root < 0)
    {
        out = "{\"chord\":\"N.C.\",\"root\":-1,\"notes\":";
    }
    else
    {
        out = "{\"chord\":" + json::quoted (beat.chord) + ",\"root\":";
        fields::appendInteger (out, beat.root);
        out += ",\"q\":" + json::quoted (beat.quality) + ",\"bass\":";
        fields::appendInteger (out, beat.bass);
        out += ",\"numeral\":" + json::quoted (beat.numeral) + ",\"p\":" + json::numberText (beat.p);
        // Left out when unset, so reading can tell an unset value from 0.
        if (beat.rootP)
            out += ",\"rootP\":" + json::numberText (*beat.rootP);
        out += ",\"notes\":";
    }
    fields::appendInts (out, beat.notes.data(), beat.notes.size());
    out += '}';
    return out;
}

// The chord text is kept as found even without a root; quality, bass, numeral and both
// probabilities then keep the defaults of Beat.
SampleMap::Beat readChord (const json::Value& value)
{
    SampleMap::Beat beat;
    beat.chord = value.member ("chord").stringOr();
    beat.root = fields::pitchClass (value.member ("root"), -1);
    const auto& notes = value.member ("notes").items();
    beat.notes.reserve (notes.size());
    for (const auto& note : notes)
        beat.notes.push_back (fields::midiPitch (note));

    if (beat.root >= 0)
    {
        beat.quality = value.member ("q").stringOr();
        beat.bass = fields::pitchClass (value.member ("bass"), -1);
        beat.numeral = value.member ("numeral").stringOr();
        beat.p = fields::number (value.member ("p"));
        // Tests for the member, not its value: a null "rootP" is set and reads as 0.
        if (value.hasMember ("rootP"))
            beat.rootP = fields::number (value.member ("rootP"));
    }
    return beat;
}

std::string intsJson (const std::vector<std::int32_t>& values)
{
    std::string out;
    fields::appendInts (out, values.data(), values.size());
    return out;
}
} // namespace kobu::harmony
