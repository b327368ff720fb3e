#pragma once

// The small vocabularies a producer's plan is written in: what leads the
// track (the anchor), the writer of each instrument, and the pitch role of a
// library shelf. The plan stores codes; these turn words into codes and
// codes back into words.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kobu::library
{
/** What leads the track; stored as its number. */
enum class Anchor : int32_t
{
    Auto = 0,             ///< "AUTO": not decided
    PolyLoop = 1,         ///< "POLY LOOP": a recording that plays chords
    MonoLoop = 2,         ///< "MONO LOOP": a recording of one line at a time
    BassMelody = 3,       ///< "BASS MELODY": a bass line the bass writer writes
    MainMelody = 4,       ///< "MAIN MELODY": a lead line the melody writer writes
    ChordProgression = 5, ///< "CHORD PROGRESSION": a chord part the chords writer writes
};

/** The anchor a reply or setting names: only ASCII letters and digits count,
    upper-cased ("poly-loop", "Poly Loop", "POLY_LOOP" are POLY LOOP; "bass",
    "bassline" BASS MELODY; "melody" MAIN MELODY; "chords" CHORD PROGRESSION);
    nothing for any other word. */
std::optional<Anchor> anchorFromWord (std::string_view word);

/** The label of an anchor 1..5; "AUTO" for any other value. */
std::string_view anchorName (int anchor) noexcept;
inline std::string_view anchorName (Anchor anchor) noexcept { return anchorName ((int) anchor); }

/** 0 for the "Bass" shelf, 1 for "Harmony", 2 for every other shelf and for
    an index outside 0..7. */
int shelfPitchRole (int shelf) noexcept;

/** The writer of an instrument: 0 drums (0..9), 1 bass (10..11), 2 chords
    (12..13), 3 melody (14..15), 4 other (16..17); -1 outside 0..17. */
int writerOfInstrument (int instrument) noexcept;
} // namespace kobu::library
