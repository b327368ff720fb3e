#include "WordKnob.h"

namespace kobu::ui
{
WordKnob::WordKnob (const juce::String& w, float lo, float hi, float def, juce::Colour c)
    : Knob (w, lo, hi, def, c)
    , word (w)
{
}

WordKnob::~WordKnob () = default;
} // namespace kobu::ui
