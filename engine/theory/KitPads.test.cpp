/*
 * Checks the pad table, the lane word lookup, the file name cut and the fill words. The table test
 * pins the pad order that padIndexForLane's fixed answers rely on.
 */
#include "kobu/harmony/KitPads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace kobu::library;

TEST (KitPads, TableInPadOrder)
{
    const std::vector<std::string> lanes = { "kick", "snare", "clap", "chat", "ohat", "perc", "tom", "crash" };
    const std::vector<int> instruments = { 0, 2, 3, 5, 5, 4, 1, 7 };
    const std::vector<int> notes = { 36, 38, 39, 42, 46, 75, 45, 49 };
    // The three lists run parallel, one entry per pad.
    for (size_t i = 0; i < kKitPads.size(); ++i)
    {
        EXPECT_EQ (kKitPads[i].lane, lanes[i]);
        EXPECT_EQ (kKitPads[i].instrument, instruments[i]);
        EXPECT_EQ (kKitPads[i].gmNote, notes[i]);
        // Each lane word must lead back to its own row.
        EXPECT_EQ (padIndexForLane (lanes[i]), (int) i);
    }
    EXPECT_STREQ (kKitPads[3].name, "closed hat");
    EXPECT_STREQ (kKitPads[7].name, "cymbal");
}

TEST (KitPads, LaneWords)
{
    // Spaces, tabs and carriage returns inside a word are dropped, so the broken-up snare still
    // gives 1; a newline, a plural or a trailing digit gives -1.
    const std::vector<std::pair<const char*, int>> cases = {
        { "Kick", 0 },   { " o hat ", 4 }, { "C\tHAT", 3 },  { "rim", 1 },     { "HTOM", 6 },  { "Ride", 7 },
        { "CRASH", 7 },  { "s n\ra re", 1 }, { "hihat", -1 }, { "hat", -1 },   { "oh", -1 },   { "closed hat", -1 },
        { "", -1 },      { "cymbal", -1 },  { "claps", -1 }, { "kick\n", -1 }, { "kicks", -1 }, { "tom1", -1 },
    };
    for (const auto& [lane, pad] : cases)
        EXPECT_EQ (padIndexForLane (lane), pad) << "'" << lane << "'";
}

TEST (KitPads, FileNamePart)
{
    EXPECT_EQ (fileNamePart ("Drums/Hats/hat_01.wav"), "hat_01.wav");
    EXPECT_EQ (fileNamePart ("C:\\Samples\\Kick.wav"), "Kick.wav");
    // The last separator of either kind decides.
    EXPECT_EQ (fileNamePart ("a\\b/c.wav"), "c.wav");
    EXPECT_EQ (fileNamePart ("kick.wav"), "kick.wav");
    EXPECT_EQ (fileNamePart (""), "");
    EXPECT_EQ (fileNamePart ("folder/"), "");
}

TEST (KitPads, FillWords)
{
    for (const char* w : { "fill", "fills", "roll", "rolls", "riser", "risers" })
        EXPECT_TRUE (isFillWord (w)) << w;
    // isFillWord compares whole lower-case words, so Fill fails here, while wordsSayFill lowers
    // FILL first and finds it.
    for (const char* w : { "Fill", "filler", "", "rise", "drumroll" })
        EXPECT_FALSE (isFillWord (w)) << w;
    EXPECT_TRUE (wordsSayFill ({ "dark", "FILL" }));
    EXPECT_TRUE (wordsSayFill ({ "Risers" }));
    EXPECT_FALSE (wordsSayFill ({ "dark", "punchy" }));
    EXPECT_FALSE (wordsSayFill ({}));
}
} // namespace
