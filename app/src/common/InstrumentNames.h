#pragma once

// The names of the instruments and shelves every view shows a strip by.

#include <juce_core/juce_core.h>

#include <string>

namespace kobu::ui
{
/** The label of an instrument: the own word, or the instrument's name when the
    word is empty, first character upper-cased, then " – mono" for keys/piano
    (12) and " – poly" for chords (13). Empty outside 0..17. */
juce::String instrumentLabel (int instrument, const std::string& word);

/** The name of shelf 0..7 ("Drums-Bass" …); empty outside. */
juce::String shelfName (int shelf);

/** A strip's name, the same in every view (its row, the mixer): the label
    of its instrument (the own word with it when set), or the name of its
    shelf 0..7 without one, upper-cased ("KICK", "KEYS/PIANO – MONO",
    "DRUMS-OTHERS"). */
juce::String stripLabel (int shelf, int instrument, const std::string& word);
} // namespace kobu::ui
