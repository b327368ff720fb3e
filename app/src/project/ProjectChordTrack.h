#pragma once

#include "common/AiJson.h"
#include "kobu/harmony/ChordTrack.h"

#include <juce_core/juce_core.h>

namespace kobu::projectfile
{
/** The project file's form of a chord track: {"beats", "key": {"tonic",
    "minor", "confidence", "source"}, "spans": [span …]}, all three keys
    always written; the second form gives the value. */
void writeChordTrack (ai::JsonSink& out, const harmony::ChordTrack& track);
juce::var writeChordTrack (const harmony::ChordTrack& track);

/** Reads what writeChordTrack wrote, from a file anyone may have edited:
    beats limited to 0..4096; the key only when "key" is an object (else
    tonic -1, minor, confidence 0, source 0), its tonic outside 0..11 read as
    none, "minor" true unless it reads as false, confidence limited to 0..1
    and source to 0..3; every "spans" element that is an object read as a
    span, others skipped, at most kMaxChordSpans. A value that is not an
    object reads as the empty track. Nothing fails. */
harmony::ChordTrack readChordTrack (const juce::var& json);

/** One span: {"start", "beats", "root", "q"} and "bass" only when it is a
    pitch class; the second form gives the value. */
void writeChordSpan (ai::JsonSink& out, const harmony::ChordSpan& span);
juce::var writeChordSpan (const harmony::ChordSpan& span);

/** One span of readChordTrack: start 0..4096 (0 when missing), beats
    0..4096 (4 when missing), root and bass 0..11 or -1, "q" a table quality
    or empty. */
harmony::ChordSpan readChordSpan (const juce::var& json);

inline constexpr int kMaxChordSpans = 4096;
} // namespace kobu::projectfile
