#pragma once

#include "kobu/analysis/FxShape.h"
#include "kobu/analysis/FxShapeFile.h"
#include "kobu/harmony/SongSheet.h"

#include <optional>
#include <string>
#include <vector>

/** FX samples on the seams of a song, where one section hands over to the
    next: a measured shape described in one line, placed on every seam of the
    kinds it serves (a rise before the drop, a section or the way out of the
    breakdown; a hit or a fall on the drop; an atmosphere under the breakdown),
    with the reason for every seam where it cannot go, and the best FX of a
    crate for a song. Pure functions; reentrant. */
namespace kobu::fx
{
/** One line for the prompts: the kind word (" (reversed)" after it), " · "
    the seconds with one decimal " s", at a tempo above 0 " (" the length in
    bars with one decimal " bars at " the tempo ")", " · peak at " the peak
    with one decimal " s", " · tonal" or " · not tonal", " · sure " the
    confidence with two decimals: "rise · 7.5 s (3.8 bars at 120) · peak at
    7.3 s · not tonal · sure 0.80". */
std::string describeShape (const FxShape& shape, double bpm);

/** The kind of the seam from a section of one type into one of the other:
    into a chorus the drop, else into a bridge into the breakdown, else out of
    a bridge out of the breakdown, else a section in. */
Seam seamKind (library::SectionType from, library::SectionType to) noexcept;

/** "the drop", "a section in", "into the breakdown", "out of the breakdown";
    "a seam" for any other value. */
const char* seamWord (Seam seam) noexcept;

/** The order in which pickForSong prefers kinds on this song: 0 a rise when
    the song has a drop, a section in or a way out of the breakdown, 1 a hit
    and 2 a fall when it has a drop, 3 an atmosphere when it goes into the
    breakdown; -1 otherwise. Every neighbouring pair of valid sections in the
    order counts, a section followed by itself too. */
int placementClass (ShapeKind kind, const library::SongSheet& song);

/** One placement of an FX sample. */
struct SeamPlacement
{
    /** The section whose scene cell holds the sample: the one before the
        seam for a sample that leads into it, the one after otherwise. */
    int cell = -1;
    double startBeat = 0.0; ///< from the cell section's first beat
    double lengthBeats = 0.0;
    Seam seam = Seam::Section;
    /** "verse -> chorus (the drop): rise peaking on the drop's one: 4 beats of lead" */
    std::string text;
};

/** Sections whose scene cell holds more bars than this would play a part twice. */
inline constexpr int kMaxCellBars = 64;

/** Places the shape on every seam of the song's order between two different
    sections that its kind serves, at the tempo and playback rate (2 plays
    twice as fast); nothing for an unknown kind or a tempo of 0 or less. A
    seam where it cannot go adds its reason to `reasons` (may be null), each
    text once: the sample does not fit, its cell would also serve a seam of a
    kind it does not serve, or its cell is longer than kMaxCellBars. Two
    placements in one cell at the same start are one. */
std::vector<SeamPlacement> placeOnSeams (const FxShape& shape, const library::SongSheet& song, double bpm,
    double rate, std::vector<std::string>* reasons);

/** One FX sample a crate offers for a song. */
struct FxCandidate
{
    std::string path;
    std::optional<FxShape> shape; ///< empty when not measured
};

/** The candidate to play: among the measured shapes of the most wanted
    placement class, the first whose every placement fits, else the shortest
    of that class (the earlier on equal length); the first candidate when no
    measured shape is wanted; -1 with no candidates. `reason` (may be null)
    says which rule chose, and is left alone with no candidates. */
int pickForSong (const std::vector<FxCandidate>& candidates, const library::SongSheet& song, double bpm,
    std::string* reason);
} // namespace kobu::fx
