#pragma once

#include "kobu/InputRouting.h"
#include "kobu/PlayerState.h"
#include "kobu/SessionData.h"

#include <juce_core/juce_core.h>

namespace kobu::ui
{
/** "IN 3" for a mono source, "IN 3+4" for a pair; empty for none. */
juce::String inputLabel (InputSource source);

/** The mono label of device input i, with " · " and its device name when
    the name says more than the label. */
juce::String inputChoiceText (int input, const juce::StringArray& names);

/** A saved source the device does not have: its label, " · NOT CONNECTED". */
juce::String notConnected (InputSource source);

/** The n mono inputs, then the n − 1 overlapping stereo pairs. */
juce::StringArray inputChoiceList (int count, const juce::StringArray& names);

/** The first EXTRA channel (0..31) whose input is not in use; −1 when all
    32 are. */
int firstFreeExtra (const InputRouting& routing);

/** The strip rows' input badges for the audio input and MIDI link that
    play strip s (0..55; MIDI only up to 23): "A1", "A1+2"; "M3", "M*" for
    every channel; empty for none. */
juce::String audioBadge (const InputRouting& routing, int s);
juce::String midiBadge (const MidiRouting& routing, int s);
} // namespace kobu::ui
