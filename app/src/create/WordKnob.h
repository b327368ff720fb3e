#pragma once

#include "look/Knob.h"

namespace kobu::ui
{
/** A knob that stands for a word: a macro's label on the macro face, a
    control's name on the synth pages. The word starts as the knob's label;
    owners keep the two equal, and layout reports print the word. Drawing,
    dragging, the double-click reset and the value text are the Knob's.
    Message thread only. */
class WordKnob : public Knob
{
public:
    WordKnob (
        const juce::String& word, float minValue, float maxValue, float defaultValue, juce::Colour colour);
    ~WordKnob () override;

    juce::String word;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WordKnob)
};
} // namespace kobu::ui
