#pragma once

// How the library relates keys: note names to pitch classes, the key a row
// is in and how far it moves into the project's key, the key a sample is in
// after a pitch shift, and how well a row's notes fit the strips that already
// play (FIT) or a chord progression. Pure functions; any thread.

#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/Key.h"
#include "kobu/harmony/SampleMap.h"
#include "kobu/library/SampleRequest.h"
#include "kobu/library/SampleTags.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::harmony
{
/** The key a library row is in. */
struct SampleKey
{
    int32_t tonic = 0;       ///< pitch class 0..11
    int32_t mode = 0;        ///< index into the mode table
    double certainty = 0.0;  ///< 0 when the key comes from the tags alone
    std::string name;        ///< root and mode word ("A minor")
};
} // namespace kobu::harmony

namespace kobu::library
{
using MapPtr = std::shared_ptr<const harmony::SampleMap>;

/** The key a sample is in after a pitch shift. */
struct ShiftedKey
{
    int32_t tonic = 0;
    std::string mode;
    bool changed = false;  ///< false when the result is the project key itself
};

/** What the strips that stay already play. */
struct FitContext
{
    struct Strip
    {
        MapPtr map;
        double weight = 1.0;
        std::string label;  ///< shown in texts
    };

    /** A row's sample map; null when the row has none. */
    std::function<MapPtr (const SampleTags&)> mapOf;
    harmony::Scale scale;
    std::vector<Strip> strips;
    /** How much FIT counts in a ranking against the words. */
    double fitWeight = 0.0;
};

/** The FIT and MOVE of one row against the strips. */
struct RowFit
{
    bool mapped = false;        ///< the row has a usable map
    std::optional<double> fit;  ///< percent 0..100
    int32_t move = 0;           ///< semitones
    std::string text;           ///< "82 vs lead_a.wav · 64 vs bass_b.wav (x2)"
};

/** The pitch class 0..11 of a note name: a letter A..G in either case,
    optionally followed by '#' or 'b' as the second byte; what follows the
    second byte is not looked at. -1 for the empty text, any other first byte
    or any other second byte ("Cm" is no note name). */
int parsePitchClass (std::string_view name) noexcept;

/** The mode word a Scale is made with: the text lowered (A..Z), "harmonic
    minor" read as "harmonic", kept when the mode table knows it; else
    "major" for "major" and "mixolydian" and "minor" for anything else. */
std::string modeWord (std::string_view text);

/** The scale of a tonic 0..11 in the mode the text names (empty: minor);
    nothing for a tonic outside 0..11. */
std::optional<harmony::Scale> scaleOf (int32_t tonic, std::string_view mode);

/** The scale of the request's root and scale word (no word: minor); nothing
    without a root that is a note name. */
std::optional<harmony::Scale> requestScale (const SampleRequest& request);

/** The key of a pitched row (bass, harmony, melody or other shelf) from its
    tagged root (not one the audio measured) and scale's family; the map's
    heard key instead when it has the same tonic. Nothing for other rows. */
std::optional<harmony::SampleKey> rowScale (const SampleTags& row, const harmony::SampleMap* map);

/** The semitones the row moves by into the scale; 0 when it has no key. */
int32_t rowKeyMove (const SampleTags& row, const harmony::SampleMap* map, const harmony::Scale& scale);

/** The key move of a pitched row with a root into the key of the tonic and
    mode word, less the offset; 0 for any other row or a key that is no
    scale. */
int32_t pitchedRowMove (const SampleTags& row, int32_t tonic, std::string_view mode, int32_t offset);

/** The key of a sample shifted by the (rounded) semitones: the project key
    itself (changed false) when it lands on the project's tonic in its family
    of mode, or when the sample has no tonic; else the shifted tonic, minor or
    major as the sample is. */
ShiftedKey keyAfterShift (int32_t projectTonic, std::string_view projectMode, const harmony::Key& sample, float shift);

/** The row's move into the context's scale and, for a loop with a usable map,
    its weighted FIT against every other strip's map with the text of the
    single fits. One-shots only move. */
RowFit rowFit (const SampleTags& row, const FitContext& context);

/** The FIT of two maps in the scale as a percentage of its parts' most
    points; nothing when FIT is refused. */
std::optional<double> fitBetween (const harmony::SampleMap& a, const harmony::SampleMap& b, const harmony::Scale& scale);

/** How well a loop, moved into the scale, fits a chord progression, 0..100:
    its notes on chord or scale tones, its held notes free of semitone rubs,
    few colour notes. Nothing for a loop without notes or a track without
    chords. */
std::optional<double> fitToProgression (
    const harmony::SampleMap& map, const harmony::ChordTrack& track, const harmony::Scale& scale);
} // namespace kobu::library
