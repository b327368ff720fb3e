// The texts that name input sources, the input choice list, the next free
// EXTRA channel and the strip rows' input badges.

#include "InputChoices.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using kobu::InputSource;

TEST (InputChoices, LabelsNameMonoInputsAndPairs)
{
    EXPECT_EQ (kobu::ui::inputLabel ({ -1, false }), "");
    EXPECT_EQ (kobu::ui::inputLabel ({ 2, false }), "IN 3");
    EXPECT_EQ (kobu::ui::inputLabel ({ 2, true }), "IN 3+4");
    EXPECT_EQ (kobu::ui::notConnected ({ 5, true }), juce::String::fromUTF8 ("IN 6+7 \xc2\xb7 NOT CONNECTED"));
    for (const auto& s : { InputSource { -1, false }, InputSource { 0, true }, InputSource { 7, false } })
    {
        const auto back = InputSource::fromWord (s.word());
        EXPECT_EQ (back.first, s.first);
        EXPECT_EQ (back.stereo, s.first >= 0 && s.stereo);
    }
}

TEST (InputChoices, TheListHasTheMonoInputsThenTheOverlappingPairs)
{
    const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    EXPECT_EQ (kobu::ui::inputChoiceList (4, { "Mic", "Line" }),
        (juce::StringArray { "IN 1" + dot + "Mic", "IN 2" + dot + "Line", "IN 3", "IN 4", "IN 1+2", "IN 2+3", "IN 3+4" }));
    EXPECT_EQ (kobu::ui::inputChoiceList (1, {}), juce::StringArray { "IN 1" }) << "one input, no pair";
    EXPECT_EQ (kobu::ui::inputChoiceList (0, { "Mic" }), juce::StringArray());
    // A name equal to its own label is not repeated; a name of spaces is ignored.
    EXPECT_EQ (kobu::ui::inputChoiceText (1, { "x", "IN 2" }), "IN 2");
    EXPECT_EQ (kobu::ui::inputChoiceText (0, { "   " }), "IN 1");
    // On a four-input device IN 1+2 is item 2 + 4 = 6 of the field (after default and none).
    juce::StringArray field { "default", "none" };
    field.addArray (kobu::ui::inputChoiceList (4, {}));
    EXPECT_EQ (field[6], "IN 1+2");
}

TEST (InputChoices, TheFirstFreeExtraSkipsChannelsInUse)
{
    auto routing = std::make_unique<kobu::InputRouting>();
    EXPECT_EQ (kobu::ui::firstFreeExtra (*routing), 0);
    routing->channels[24].inUse = true;
    routing->channels[25].inUse = true;
    routing->channels[3].inUse = true; // a player's input does not count
    EXPECT_EQ (kobu::ui::firstFreeExtra (*routing), 2);
    for (int c = 24; c < 56; ++c)
        routing->channels[(size_t) c].inUse = true;
    EXPECT_EQ (kobu::ui::firstFreeExtra (*routing), -1);
}

TEST (InputChoices, BadgesNameTheInputAndTheMidiLink)
{
    kobu::InputRouting inputs;
    struct AudioCase
    {
        int strip, source;
        bool inUse;
        const char* badge;
    };
    for (const auto& c : { AudioCase { 0, 0, true, "A1" }, AudioCase { 1, 1, true, "A1+2" }, AudioCase { 2, 4, true, "A3" },
                           AudioCase { 3, 7, true, "A4+5" }, AudioCase { 55, 2, true, "A2" },
                           AudioCase { 4, -1, true, "" }, AudioCase { 5, 2, false, "" } })
    {
        inputs.channels[(size_t) c.strip].source = c.source;
        inputs.channels[(size_t) c.strip].inUse = c.inUse;
        EXPECT_EQ (kobu::ui::audioBadge (inputs, c.strip), juce::String (c.badge)) << c.strip;
    }
    EXPECT_EQ (kobu::ui::audioBadge (inputs, 56), "") << "past the last entry";
    EXPECT_EQ (kobu::ui::audioBadge (inputs, -1), "");

    kobu::MidiRouting midi;
    midi.packed[3] = kobu::MidiRouting::pack (0, 10);
    midi.packed[4] = kobu::MidiRouting::pack (2, 0);
    midi.packed[5] = -1;
    EXPECT_EQ (kobu::ui::midiBadge (midi, 3), "M10");
    EXPECT_EQ (kobu::ui::midiBadge (midi, 4), "M*");
    EXPECT_EQ (kobu::ui::midiBadge (midi, 5), "");
    EXPECT_EQ (kobu::ui::midiBadge (midi, 24), "");
}
} // namespace
