/*
 * Pins the exact texts of the producer kit: the order in which a name falls back from plan to
 * brief to the fixed name, the wording of a pad, and the whole report line. The name cases run
 * through the real KitStore::cleanName, so a change to its rules shows up here too.
 */
#include "strips/ProducerKit.h"

#include <gtest/gtest.h>

using namespace kobu::ui::building;

TEST (ProducerKit, TheKitIsNamedByThePlanElseByTheBriefsFirstWordElseProducerKit)
{
    // The long names show the store's cut at twelve characters: "A VERY LONG " loses its trailing
    // blank as well and ends up with eleven.
    const struct
    {
        const char* planned;
        const char* brief;
        const char* name;
    } cases[] = {
        { "club", "dark house", "CLUB" },
        { "", "lofi beats", "LOFI KIT" },
        { "", "  lofi beats", "LOFI KIT" },    // the brief's blanks ahead of its first word
        { "!!!", "", "PRODUCER KIT" },           // the store keeps nothing of either
        { "", "!!! beats", "PRODUCER KIT" },     // a first word of nothing is no "KIT" alone
        { "", "superlongword beats", "SUPERLONGWOR" },
        { "a very long kit name", "", "A VERY LONG" },
        { "../../x", "", "X" },                  // never a path
        { "..", "lofi", "LOFI KIT" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (producerKitName (c.planned, c.brief), juce::String (c.name)) << c.planned << " / " << c.brief;
}

TEST (ProducerKit, APadIsListedByItsFileNameAndCrateOrAsEmpty)
{
    EXPECT_EQ (kitPadText ("/s/Drums/Kick 01.wav", 5), "Kick 01.wav (1 of 5)");
    EXPECT_EQ (kitPadText ("C:\\Samples\\snare.wav", 1), "snare.wav (1 of 1)");
    EXPECT_EQ (kitPadText ("", 3), "empty");
}

// Slots and pads count from 0 in the code and from 1 in the text, so slot 2 reads "strip 3" and
// pads[3] is listed as 4.
TEST (ProducerKit, TheKitLineNamesTheStripTheKitItsSaveAndEveryPad)
{
    std::array<juce::String, 8> pads;
    pads.fill ("empty");
    pads[0] = "kick.wav (1 of 2)";
    pads[3] = "hat.wav (1 of 1)";
    EXPECT_EQ (producerKitLine (2, "CLUB", " saved to PRODUCER KITS", pads),
               juce::String::fromUTF8 ("kit: strip 3 producer kit \"CLUB\" saved to PRODUCER KITS"
                                       " \xc2\xb7 1 kick.wav (1 of 2) \xc2\xb7 2 empty \xc2\xb7 3 empty"
                                       " \xc2\xb7 4 hat.wav (1 of 1) \xc2\xb7 5 empty \xc2\xb7 6 empty"
                                       " \xc2\xb7 7 empty \xc2\xb7 8 empty"));
}
