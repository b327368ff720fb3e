/*
 * Decides whether a sample gets a note map and, when it does, builds one from what was heard.
 * pitchVerdict holds the rules; nameVerdict runs them on the tags and name alone, while hearSample
 * listens first and runs them with the ear's finding. sampleIdentity and tagTempo turn a library
 * row into inputs for hearSample, and mapFileText turns its result into the text to write, so a
 * sample without a map still yields a text that gives the reason.
 */
#include "kobu/listening/HearSample.h"

#include "kobu/library/SampleMapFile.h"
#include "kobu/listening/Ear.h"

#include <algorithm>

namespace kobu::harmony
{
namespace
{
bool isPitchedInstrument (std::string_view instrument)
{
    static constexpr std::string_view kPitched[] { "vocals", "leads", "bass", "808", "chords", "keys/piano" };
    return std::find (std::begin (kPitched), std::end (kPitched), instrument) != std::end (kPitched);
}

// Splits on both separators, so "C:\Packs\Bass Loop.wav" gives "Bass Loop.wav" on every platform;
// a path without one is returned whole.
std::string fileNameOf (std::string_view path)
{
    const auto slash = path.find_last_of ("/\\");
    return std::string (slash == std::string_view::npos ? path : path.substr (slash + 1));
}
} // namespace

// The order of the checks picks the text: "fx" is not in the pitched list, so testing it later
// would call it "drums". pitchFound counts only when listened is true.
Verdict pitchVerdict (std::string_view instrument, bool listened, bool pitchFound, bool nameStatesKey)
{
    if (instrument == "fx" || instrument == "ambient")
        return { false, "fx / ambience" };
    if (! instrument.empty() && ! isPitchedInstrument (instrument))
        return { false, "drums" };
    if (instrument.empty() && ! nameStatesKey)
        return { false, "no instrument and no key in the name" };
    if (listened && ! pitchFound)
        return { false, "heard no pitch" };
    if (! instrument.empty())
        return { true, "instrument" };
    return { true, "key in the name" };
}

// With listened false the pitch check cannot fire, so this never answers "heard no pitch".
Verdict nameVerdict (const SampleIdentity& identity)
{
    return pitchVerdict (identity.instrument, false, false, ! readName (identity.path).root.empty());
}

SampleIdentity sampleIdentity (
    const library::SampleTags& row, int64_t size, int64_t mtimeMs, std::string id, std::string made)
{
    SampleIdentity identity;
    identity.id = std::move (id);
    identity.name = fileNameOf (row.path);
    identity.path = row.path;
    if (row.instrument.value)
        identity.instrument = std::string (library::instrumentWord (*row.instrument.value));
    // Kinds other than 0 and 1 leave the text empty, just as a missing tag does.
    if (row.kind.value)
        identity.sampleKind = *row.kind.value == 1 ? "OneShot" : *row.kind.value == 0 ? "Loop" : "";
    identity.size = size;
    identity.mtimeMs = mtimeMs;
    identity.made = std::move (made);
    return identity;
}

TagTempo tagTempo (const library::SampleTags& row)
{
    if (! row.bpm.value)
        return {};
    return { static_cast<double> (*row.bpm.value), library::tagSourceName (row.bpm.source) };
}

SampleHearing hearSample (const SampleData& sample, const SampleIdentity& identity, const TagTempo& tempo,
    NoteModel& noteModel, CrepeModel* crepeModel, const ListenOptions& options, const std::atomic<bool>& stop)
{
    SampleHearing out;
    const auto name = readName (identity.path);
    const bool bass = nameSaysBass (identity.instrument, identity.name);
    const bool chords = identity.instrument == "chords";
    out.listening = listenToSample (sample, noteModel, crepeModel, bass, chords, options, stop);
    if (! out.listening.present)
    {
        out.notHeard = true;
        out.verdict = "not heard";
        return out;
    }

    const EarContext context { static_cast<double> (name.bpm), scaleOfKey (name.root, name.mode), keyFromName (name) };
    const auto ear = earFromListening (out.listening, &sample, context, options);
    // A bass needs only some notes; other samples also need voicing 1 or 2.
    const bool pitchFound = ! ear.notes.empty() && (ear.voicing == 1 || ear.voicing == 2 || bass);
    const auto verdict = pitchVerdict (identity.instrument, true, pitchFound, ! name.root.empty());
    out.tonal = verdict.tonal;
    out.verdict = verdict.text;
    if (out.tonal)
        out.map = buildSampleMap (ear, out.listening.seconds, name, tempo, identity);
    else if (ear.notes.empty())
        out.verdict = "heard no pitch";
    return out;
}

std::string mapFileText (const SampleHearing& heard)
{
    if (heard.notHeard)
        return writeNoMap ("not heard");
    if (heard.map)
        return writeSampleMap (*heard.map);
    return writeNoMap (heard.verdict);
}
} // namespace kobu::harmony
