#pragma once

// The words the synth pages and the mixer write for synth parameter values.

#include <juce_core/juce_core.h>

namespace kobu::synth
{
/** The text of value v of parameter id as the synth pages write it. The
    filter cutoff reads "2.5k" from 1000 Hz up and as a whole number below
    ("440"); the other parameters read as a rounded percentage of the value
    ("35%") until their own words are in place. */
juce::String valueText (int id, float v);
} // namespace kobu::synth
