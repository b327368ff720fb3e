#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace kobu::ui
{
/** The scales of the master bar's SCALE field, 0..4. */
inline constexpr int kScaleCount = 5;
/** The long name of scale 0..4 (clamped into that range): "minor", "major",
    "dorian", "phrygian" or "mixolydian". */
juce::String scaleNameOf (int scale);
/** The scale a long name (spaces and case aside) names, or -1 for none of the five. */
int scaleIndexOf (const juce::String& name);
/** A shift in octaves or semitones as the bar's OCT cell and the key lines
    write it: "0", "+1", "−2". */
juce::String octaveText (int o);

/** The master bar's KEY, SCALE and AUTO as the controllers read and set
    them; the window fills it from the bar. */
struct BarKey
{
    /** The tonic pitch class 0..11 and the scale 0..4. */
    std::function<int()> key;
    std::function<int()> scale;
    /** The automatic-key lamp is lit. */
    std::function<bool()> autoOn;
    /** Puts a key into the bar from elsewhere: no callback, AUTO untouched.
        The pitch class is taken mod 12; a scale name that is not one of the
        five keeps the scale. */
    std::function<void (int pitchClass, const juce::String& scale)> show;
    std::function<void (bool on)> setAuto;
    /** The track AUTO follows, and its colour. */
    std::function<void (int track, juce::Colour colour)> setAutoTrack;

    /** The long name of the bar's scale. */
    juce::String scaleName() const { return scaleNameOf (scale()); }
};
} // namespace kobu::ui
