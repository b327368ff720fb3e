#include "kobu/library/KeyRelations.h"

#include <gtest/gtest.h>

TEST (PitchClass, ReadsNoteNames)
{
    struct Case
    {
        const char* name;
        int pc;
    };
    const Case cases[] = {
        { "C", 0 },
        { "c", 0 },
        { "C#", 1 },
        { "Bb", 10 },
        { "Cb", 11 },
        { "b", 11 },
        { "e", 4 },
        { "E#", 5 },
        { "B#", 0 },
        { "A", 9 },
        { "G", 7 },
        { "C#m7", 1 },
        { "H", -1 },
        { "", -1 },
        { "Cm", -1 },
        { "C minor", -1 },
        { "CB", -1 },
        { "#", -1 },
        { "1", -1 },
        { "h#", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::library::parsePitchClass (c.name), c.pc) << c.name;
}
