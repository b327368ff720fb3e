#pragma once

// The words the synth pages and the mixer write for synth parameters: the
// word lists of the choice parameters, the value texts with their units, the
// short word of a parameter id and the combined oscillator word (the shape
// and its wavetable bank as one list of ten).

#include <juce_core/juce_core.h>

namespace kobu::synth
{
class Patch;

/** The words of a parameter's choices: the named lists (shapes, banks, LFO
    shapes and divisions, filter type and slope, sub octave and shape), else
    the whole numbers lo..hi of its range, a "+" before those above 0 when lo
    is below 0 ("-3" … "+3"). Empty for an id outside 0..77. */
juce::StringArray choiceWords (int id);

/** The text of value v of parameter id as the synth pages write it: a
    choice's word (the bare index when it has none), the cutoff in Hz or kHz
    ("440", "2.5k"), times ("0.3ms", "300ms", "1.25s"), rates ("4.00Hz"),
    cents ("+12ct"), semitones ("+12.0st"), else a percentage ("35%", with a
    "+" above 0 for signed ranges). */
juce::String valueText (int id, float v);

/** A time in milliseconds: "1.25s" from a second up, "0.3ms" below 10 ms,
    else whole milliseconds ("300ms"). */
juce::String timeText (float ms);

/** The part of the parameter's id after its first ".", upper-cased
    ("o1.shape" gives "SHAPE"); an id without "." upper-cased whole. Empty for
    an id outside 0..77. */
juce::String paramWord (int id);

/** The ten combined oscillator words: SAW, SQR, TRI, SINE, then the six
    wavetable banks (each plays shape WT with that bank). */
juce::StringArray shapeWords ();

/** The combined word index 0..9 of oscillator 1 (shapeParam 0) or 2 (12),
    read from the playing values of its shape and bank; 0 for any other
    parameter. */
int shapeWordIndex (const Patch& patch, int shapeParam);

/** Stores a combined word: index 4 and up sets the bank (10 and up the last)
    and shape WT; below 4 the shape only (0 for a negative index), the bank
    kept. Nothing for any parameter but 0 and 12. Message thread. */
void setShapeWord (Patch& patch, int shapeParam, int index);
} // namespace kobu::synth
