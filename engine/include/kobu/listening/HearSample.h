#pragma once

// One step of the hear pass for one library sample: read its name, listen to
// it, decide whether it is tonal and why (the verdict) and, for a tonal
// sample, build its harmony map. Beside it the small operations the pass
// prepares a step with: the sample's identity for the map, the tag row's
// tempo and the verdict of the name alone.
//
//     const auto heard = kobu::harmony::hearSample (*sample, identity, tagTempo (row), *noteModel,
//         crepe.get(), options, cancel);
//     writeFile (sampleMapFile (key), kobu::harmony::mapFileText (heard));

#include "kobu/SampleData.h"
#include "kobu/library/SampleTags.h"
#include "kobu/listening/HarmonyMap.h"
#include "kobu/listening/Listening.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kobu::harmony
{
/** Whether a sample carries pitch worth a map, and why. */
struct Verdict
{
    bool tonal = false;
    std::string text;
};

/** What one step found. */
struct SampleHearing
{
    bool tonal = false;
    std::string verdict;
    /** Present exactly when tonal. */
    std::optional<SampleMap> map;
    /** As listenToSample gave it; empty when nothing was heard. */
    Listening listening;
    /** Listening gave no result. */
    bool notHeard = false;
};

/** The first that holds: "fx / ambience" for the fx and ambient instruments,
    "drums" for any other unpitched instrument, "no instrument and no key in
    the name", "heard no pitch" (only when listened), else tonal by its
    "instrument" or its "key in the name". */
Verdict pitchVerdict (std::string_view instrument, bool listened, bool pitchFound, bool nameStatesKey);

/** The verdict before listening: from the instrument and whether the name
    states a key. */
Verdict nameVerdict (const SampleIdentity& identity);

/** The identity of a tag row's sample: its name, path, instrument word and
    kind word ("OneShot", "Loop"), with the caller's size, time, key and made
    text. */
SampleIdentity sampleIdentity (
    const library::SampleTags& row, int64_t size, int64_t mtimeMs, std::string id, std::string made);

/** The row's bpm and its source's name; empty without a bpm. */
TagTempo tagTempo (const library::SampleTags& row);

/** Hears one sample on the caller's thread (which owns both models; the
    pitch model may be null) and gives its verdict and, when tonal, its map.
    A failed or cancelled listening is "not heard" with no map. */
SampleHearing hearSample (const SampleData& sample, const SampleIdentity& identity, const TagTempo& tempo,
    NoteModel& noteModel, CrepeModel* crepeModel, const ListenOptions& options, const std::atomic<bool>& stop);

/** The sample map file's text for a step: the map's "kobu-meta" text, else
    the "kobu-meta-none" text with "not heard" or the verdict as its reason. */
std::string mapFileText (const SampleHearing& heard);
} // namespace kobu::harmony
