#include "common/InstrumentNames.h"

#include "look/Glyphs.h"

#include <gtest/gtest.h>

using kobu::ui::utf8;

TEST (InstrumentLabel, NamesWordsAndSuffixes)
{
    EXPECT_EQ (kobu::ui::instrumentLabel (0, {}), "Kick");
    EXPECT_EQ (kobu::ui::instrumentLabel (8, {}), "Top-loops");
    EXPECT_EQ (kobu::ui::instrumentLabel (12, {}), utf8 ("Keys/piano \xe2\x80\x93 mono"));
    EXPECT_EQ (kobu::ui::instrumentLabel (13, "organo"), utf8 ("Organo \xe2\x80\x93 poly"));
    EXPECT_EQ (kobu::ui::instrumentLabel (10, "rumbler"), "Rumbler");
    EXPECT_EQ (kobu::ui::instrumentLabel (-1, "x"), "");
    EXPECT_EQ (kobu::ui::instrumentLabel (18, {}), "");
}
