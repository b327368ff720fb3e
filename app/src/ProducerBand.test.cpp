#include "ProducerBand.h"

#include <gtest/gtest.h>

using namespace kobu::band;

TEST (ProducerBand, RoleWords)
{
    const struct
    {
        const char* word;
        int role;
    } table[] = {
        { "main-melody", 3 },
        { "Main Melody", 3 },
        { "MELODY", 3 },
        { "percussion", 9 },
        { "perc rhythm", 9 },
        { "second drum loop", 8 },
        { "drum_loop", 8 },
        { "long string", 7 },
        { "Top Loop", 6 },
        { "fx", 10 },
        { "", -1 },
        { " - ", -1 },
        { "guitar", -1 },
    };
    for (const auto& row : table)
    {
        const auto role = roleFromWord (row.word);
        EXPECT_EQ (role ? (int)*role : -1, row.role) << row.word;
    }
    EXPECT_EQ (roleName (3), "MAIN MELODY");
    EXPECT_EQ (roleName (0), "");
    EXPECT_EQ (roleName (11), "");
}

TEST (ProducerBand, TheBriefSaysWholeWordsInOrder)
{
    const struct
    {
        const char* brief;
        const char* words;
        bool says;
    } table[] = {
        { "Drums-only, please", "drums only", true },
        { "only drums", "drum", false },
        { "only drums", "drums only", false },
        { "go on", "on", false },
        { "track 99", "99", false },
        { "just piano and voice", "Piano and Voice!", true },
        { "drums\xe2\x80\x94only", "drums only", true },
        { "drums\xc2\xa0only", "drums only", true },
        { "caf\xc3\xa9 jazz", "caf\xc3\xa9", true },
        { "caf\xc3\xa9s", "caf\xc3\xa9", false },
        { "", "drums", false },
        { "drums", "", false },
    };
    for (const auto& row : table)
        EXPECT_EQ (briefSays (row.brief, row.words), row.says) << row.brief << " / " << row.words;
    EXPECT_EQ (briefKey ("  Drums-ONLY,  please "), "drums only please");
}
