#pragma once

#include "kobu/harmony/ChordTrack.h"

#include <juce_core/juce_core.h>

namespace kobu::projectfile
{
/** The project file's form of a chord track: {"beats", "key": {"tonic",
    "minor", "confidence", "source"}, "spans": [{"start", "beats", "root",
    "q", "bass"} …]}. */
juce::var writeChordTrack (const harmony::ChordTrack& track);

/** Reads what writeChordTrack wrote, from a file anyone may have edited:
    beats limited to 0..4096, a tonic, root or bass outside 0..11 read as
    none, "minor" true unless a boolean says otherwise, confidence limited to
    0..1 and source to 0..3, a quality not in the table read as empty, at
    most kMaxChordSpans spans. Missing or mistyped members take their
    defaults; nothing fails. */
harmony::ChordTrack readChordTrack (const juce::var& json);

/** One span of readChordTrack: start 0..4096 (0 when missing), beats
    0..4096 (4 when missing), root and bass 0..11 or -1, "q" a table quality
    or empty. */
harmony::ChordSpan readChordSpan (const juce::var& json);

inline constexpr int kMaxChordSpans = 4096;
} // namespace kobu::projectfile
