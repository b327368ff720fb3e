#pragma once

// The words drawn on a channel's controls and the mapping of a player's
// filter and EQ to and from fader positions. The mixer strip, the mixer
// panel and the strip rows all use them, so a channel reads the same
// wherever it shows. Positions are 0..1 (0.5 the centre of a centred
// fader). Message thread: they keep no state and never fail.

#include <juce_core/juce_core.h>

namespace kobu
{
struct PlayerState;
}

namespace kobu::ui
{
/** "C", "L 100", "R 20": (pos - 0.5) x 200, rounded. */
juce::String panText (float pos);

/** Semitones with two decimals and a sign: "+0.00st", "-12.35st". */
juce::String pitchText (float semitones);

/** The input gain fader, -24..+24 dB: "0.0dB", "+6.0dB", "-24.0dB". */
juce::String inputGainText (float pos);

/** An EQ band fader through the fader law: "KILL" at -40 dB, else one
    decimal with "+" above 0 and no unit. */
juce::String eqGainText (float pos);

/** Band 0 HIGH, 1 MID, 2 LOW: the fader position of the player's gain, the
    inverse of the fader law. */
float eqPosition (const PlayerState& player, int band);

/** The FILTER knob: "OFF" near the centre, else "LP 80" .. "HP 8.0k" through
    the one-knob filter law; a SYNTH player's knob reads its synth cutoff. */
juce::String filterText (float pos, bool synth);

/** Moves the player's filter to a knob position: a SYNTH player's synth
    cutoff, otherwise the two cutoffs of the one-knob filter law. The
    resonances stay as they are. */
void setFilterFromPosition (PlayerState& player, float pos);

/** The knob position of the player's filter, the inverse of
    setFilterFromPosition. */
float filterPosition (const PlayerState& player);

/** "35%". */
juce::String percentText (float pos);

/** A linear level in decibels: "-inf", "-6.0dB", "0.0dB", "+1.5dB". */
juce::String levelText (float linear);
} // namespace kobu::ui
