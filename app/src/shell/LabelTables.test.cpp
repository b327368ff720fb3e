/*
 * Pins the shared label texts character by character, and checks that the degree numerals agree
 * with the chord-quality tables.
 */
#include "LabelTables.h"

#include "kobu/harmony/ChordHelpers.h"

#include <gtest/gtest.h>

namespace
{
TEST (LabelTables, TextsStandAsTheProgramShowsThem)
{
    EXPECT_EQ (kobu::ui::modeLabel[kobu::ModeLoop], "LOOP");
    EXPECT_EQ (kobu::ui::modeLabel[kobu::ModeOneShot], "1-SHOT");
    EXPECT_EQ (kobu::ui::modeLabel[kobu::ModeSlice], "SLICE");
    EXPECT_EQ (kobu::ui::modeLabel[kobu::ModeSynth], "SYNTH");
    EXPECT_EQ (kobu::ui::modeLabel[kobu::ModeKit], "KIT");

    EXPECT_EQ (
        kobu::ui::unknownPlaceholder, juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94  (unknown)")));
    // Counts characters, not bytes: the dash is one although it takes three bytes, then two blanks
    // and nine for "(unknown)".
    EXPECT_EQ (kobu::ui::unknownPlaceholder.length(), 12);
    EXPECT_EQ (kobu::ui::shareSeparator, juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")));
    EXPECT_EQ (kobu::ui::taggerSeparator, kobu::ui::shareSeparator);
    EXPECT_EQ (kobu::ui::estimatePrefix, juce::String (juce::CharPointer_UTF8 ("\xe2\x89\x88 ")));
}

// The degree numerals read the same tables the panels do.
TEST (LabelTables, DegreeNumeralsReadTheQualityTables)
{
    using namespace kobu::harmony;
    // Nine semitones above the key note is the sixth degree and five the fourth; lower case marks
    // the minor chord.
    EXPECT_EQ (romanNumeral (9, "m7", 0, 0), "vi7");
    EXPECT_EQ (romanNumeral (5, "M7", 0, 0), "IVmaj7");
    for (const auto q : minorQualities)
        EXPECT_TRUE (std::islower ((unsigned char) romanNumeral (2, q, 0, 0)[0])) << q;
}
} // namespace
