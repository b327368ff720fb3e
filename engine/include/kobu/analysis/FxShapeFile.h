#pragma once

#include "kobu/analysis/FxShape.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/** The "kobu-fxshape" text of a measured FX shape (one JSON object on one
    line, written by the hear pass beside the sample's other hearing files)
    and the placement of an FX sample on a seam of a song. */
namespace kobu::fx
{
/** Longest text parseFxShape reads; a written shape is under 300 bytes. */
inline constexpr std::size_t kMaxFxShapeTextBytes = 64 * 1024;

/** "rise", "fall", "hit", "atmosphere"; "unknown" for Unknown and any other value. */
const char* fxShapeName (ShapeKind kind) noexcept;

/** The members "kind", "v", "shape", "reversed", "seconds", "peakSeconds",
    "attackSeconds", "tailSeconds", "tonal", "pitchClass", "pitchConfidence"
    and "confidence" in that order, no spaces, no line end. Never fails. */
std::string fxShapeJson (const FxShape& shape);

/** Reads a text made by fxShapeJson. Empty unless it is one JSON object of
    kind "kobu-fxshape" whose "v" rounds to 1, or when it is longer than
    kMaxFxShapeTextBytes. Missing or mistyped members read as the defaults; a
    "shape" naming no kind reads as Unknown; "pitchClass" is rounded and
    clamped to -1..11, and a number outside the 32-bit range reads as -1. */
std::optional<FxShape> parseFxShape (std::string_view text);

/** The kind of seam a sample is placed on. */
enum class Seam : std::uint8_t
{
    Drop = 0,
    Section = 1,
    IntoBreakdown = 2,
    OutOfBreakdown = 3, ///< and every value above
};

/** Where a sample goes on a seam. */
struct Placement
{
    double leadBeats = 0.0; ///< start, in beats from the start of the lead, so the peak lands on the seam
    double lengthBeats
        = 0.0; ///< length at the song's tempo and the playback rate (an atmosphere's cut to its section)
    bool peaks = false; ///< a peak after the start must land on the seam
    bool fits = true; ///< the peak is reached within the lead
    std::string text; ///< the one-line placement for the prompt and the plan
};

/** The sample's length in 4/4 bars at that tempo and playback rate; 0 when
    either is not above 0. */
double shapeBars (const FxShape& shape, double bpm, double rate);

/** Places the sample so its peak lands on the first beat after the seam:
    bpm the song's tempo, leadBeats the beats offered before the seam,
    sectionBeats those of the section after it, rate the playback rate (2 plays
    twice as fast). Never fails. */
Placement placementText (
    const FxShape& shape, double bpm, double leadBeats, double sectionBeats, Seam seam, double rate);
} // namespace kobu::fx
