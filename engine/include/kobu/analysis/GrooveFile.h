#pragma once

#include "kobu/analysis/Groove.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/** The "kobu-groove" text of a measured groove: one JSON object on one line,
    written by the hear pass into the "hearing" folder and kept by the project
    file as the band's groove. */
namespace kobu::groove
{
/** Longest text parseGroove reads. A written groove is well under 2 KB; the
    cap keeps a hostile file from costing more than a few MB of parse tree. */
inline constexpr std::size_t kMaxGrooveTextBytes = 64 * 1024;

/** The groove as its one-line text: the members "kind", "v", "bpm",
    "bpmConfidence", "bpmFrom", "bars", "seconds", "swing8", "swing16",
    "offset", "accent", "hits", "density", "bandDensity", "kick", "kickShare"
    and "confidence" in that order, no spaces, no line end. Numbers have at
    most six decimals; a number that is not finite is written as null.
    Cannot fail; reentrant. */
std::string grooveJson (const Groove& groove);

/** Reads a text made by grooveJson. Empty when it is not one JSON object of
    kind "kobu-groove" and version 1, when "offset", "accent" or "hits" does
    not hold 16 entries or "bandDensity" 3, or when the text is longer than
    kMaxGrooveTextBytes. A missing member, or one of another type, reads as
    the Groove default (0, "swing8" and "swing16" 50, "bpmFrom" empty, "kick"
    false); "bars" is rounded, "hits" rounded and clamped to 0..65535, and the
    offsets pass through tidyOffsets. Never throws; reentrant. */
std::optional<Groove> parseGroove (std::string_view text);
} // namespace kobu::groove
