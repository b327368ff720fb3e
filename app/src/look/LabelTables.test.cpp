#include "LabelTables.h"

#include "kobu/harmony/ChordHelpers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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
    EXPECT_EQ (kobu::ui::unknownPlaceholder.length(), 12);
    EXPECT_EQ (kobu::ui::shareSeparator, juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")));
    EXPECT_EQ (kobu::ui::taggerSeparator, kobu::ui::shareSeparator);
    EXPECT_EQ (kobu::ui::estimatePrefix, juce::String (juce::CharPointer_UTF8 ("\xe2\x89\x88 ")));
}

// The degree numerals read the same tables the panels do.
TEST (LabelTables, DegreeNumeralsReadTheQualityTables)
{
    using namespace kobu::harmony;
    EXPECT_EQ (romanNumeral (9, "m7", 0, 0), "vi7");
    EXPECT_EQ (romanNumeral (5, "M7", 0, 0), "IVmaj7");
    for (const auto q : minorQualities)
        EXPECT_TRUE (std::islower ((unsigned char) romanNumeral (2, q, 0, 0)[0])) << q;
}

TEST (PadLabels, FromTheFileNameWithoutPackPrefixAndPadWords)
{
    struct Case
    {
        int lane;
        const char* path;
        const char* label;
    };
    const Case cases[] = {
        { 0, "C:\\Kits\\BVKER_Kick_Punchy_01.wav", "punchy 01" },
        { 0, "/home/me/Kits/BVKER_Kick_Punchy_01.wav", "punchy 01" },
        { 0, "KICK_01.wav", "kick 01" },
        { 0, "C:/Kits/KICK_01.wav", "kick 01" },
        { 0, "Kick 01.wav", "kick 01" },
        { 1, "Snare Hit.wav", "snare hit" },
        { 4, "OH_Dusty.wav", "dusty" },
        { 0, "808.wav", "808" },
        { 0, "kicker.wav", "kicker" },
        { 0, "Kick_Soft.wav", "soft" },
        { 0, "kickPunchy.wav", "punchy" },
        { 0, "KICKPunchy.wav", "kickpunchy" },
        { 3, "Closed_HiHat_Tight.wav", "tight" },
        { 4, "Closed_HiHat_Tight.wav", "closed tight" },
        { 2, "Clap One Shot.wav", "clap one shot" },
        { 0, "Loop.wav.bak", "loop wav" },
        { 0, ".kick", "kick" },
        { 5, ".kick", "kick" },
        { 0, "Kick.", "kick" },
        { 0, "", "" },
        { 0, "C:\\Kits\\", "" },
        { 0, "___.wav", "" },
        { 0, "ABC_DEF.wav", "abc def" },
        { 0, "XX_YY_Kick.wav", "xx yy" },
        { 0, "XX_01_Kick.wav", "xx 01" },
        { 9, "Kick_Hit.wav", "kick" },
        { -1, "Snare.wav", "snare" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::ui::padLabel (c.path, c.lane), c.label) << c.lane << " " << c.path;

    // An all-caps prefix goes on every lane.
    for (int lane = 0; lane < 8; ++lane)
        EXPECT_EQ (kobu::ui::padLabel ("OH_Dusty.wav", lane), "dusty") << lane;
}

TEST (PadLabels, WordsCapitalsAndClassWords)
{
    struct Split
    {
        const char* name;
        std::vector<std::string> words;
    };
    const Split splits[] = {
        { "kickPunchy", { "kick", "Punchy" } },
        { "KICKPunchy", { "KICKPunchy" } },
        { "808Kick", { "808Kick" } },
        { "a-b.c_d e", { "a", "b", "c", "d", "e" } },
        { "--Big  Room__", { "Big", "Room" } },
        { "(Hard)#2", { "(Hard)#2" } },
        { "", {} },
    };
    for (const auto& s : splits)
        EXPECT_EQ (kobu::splitNameWords (s.name), s.words) << s.name;

    EXPECT_TRUE (kobu::isAllCaps ("BVKER"));
    EXPECT_TRUE (kobu::isAllCaps ("TR808"));
    EXPECT_FALSE (kobu::isAllCaps ("01"));
    EXPECT_FALSE (kobu::isAllCaps ("Kick"));
    EXPECT_FALSE (kobu::isAllCaps (""));

    EXPECT_TRUE (kobu::isDrumClassWord ("kick", 0));
    EXPECT_FALSE (kobu::isDrumClassWord ("kick", 1));
    EXPECT_TRUE (kobu::isDrumClassWord ("hh", 3));
    EXPECT_TRUE (kobu::isDrumClassWord ("hh", 4));
    EXPECT_FALSE (kobu::isDrumClassWord ("hh", 5));
    EXPECT_TRUE (kobu::isDrumClassWord ("ohat", 4));
    EXPECT_FALSE (kobu::isDrumClassWord ("ohat", 3));
    EXPECT_TRUE (kobu::isDrumClassWord ("oneshots", 7));
    EXPECT_TRUE (kobu::isDrumClassWord ("samples", -1));
    EXPECT_FALSE (kobu::isDrumClassWord ("cym", 8));
    EXPECT_FALSE (kobu::isDrumClassWord ("Kick", 0)) << "the word comes lower-cased";
}

TEST (PadLabels, RandomBytesNeverBreakTheLabel)
{
    std::mt19937 rng (11129);
    const std::string alphabet = std::string ("aZ09 _-./\\KICKkickOHhat", 23) + std::string ("\0\x80\xff\xc3\xa9", 5);
    for (int round = 0; round < 3000; ++round)
    {
        std::string path;
        const size_t length = rng() % 60;
        for (size_t i = 0; i < length; ++i)
            path += alphabet[rng() % alphabet.size()];
        const int lane = (int) (rng() % 12) - 2;
        const auto label = kobu::ui::padLabel (path, lane);
        ASSERT_LE (label.size(), 2 * path.size()) << path;
        ASSERT_EQ (label.find ('/'), std::string::npos);
    }
}
} // namespace
