/*
 * Checks cleanStoredName with a table of worked cases and with random text, then checks that
 * isStoreName accepts just such cleaned names. The property behind all three is that cleaning a
 * stored name again changes nothing.
 */
#include "kobu/StoredName.h"

#include "kobu/KitText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
TEST (StoredName, NamesAreCleanedOneWay)
{
    // In "Lead / Pad 1" the slash is dropped with a blank on either side, and the two blanks still
    // give one: "LEAD PAD 1". Tabs and line breaks are dropped without leaving a blank, so the
    // words around them join.
    const struct
    {
        const char* given;
        int maxLength;
        const char* stored;
    } cases[] {
        { "my  kit", 12, "MY KIT" },
        { "Bass (dark)!", 12, "BASS DARK" },
        { "  lead", 12, "LEAD" },
        { "ABCDEFGHIJK LMN", 12, "ABCDEFGHIJK" },
        { "\xc3\xa9#x", 12, "#X" },
        { "abcdefghijklmnopqrstuvwxyzABCD", 24, "ABCDEFGHIJKLMNOPQRSTUVWX" },
        { "Lead / Pad 1", 24, "LEAD PAD 1" },
        { "a&b-c_d #9", 12, "A&B-C_D #9" },
        { "  my  kick!!  2 ", 12, "MY KICK 2" },
        { "ab-c_d#e&f", 12, "AB-C_D#E&F" },
        { "!?", 12, "" },
        { "ABCDEFGHIJK LM", 12, "ABCDEFGHIJK" },
        { "../../etc/passwd", 24, "ETCPASSWD" },
        { "tab\there\nline", 24, "TABHERELINE" },
        { "???", 24, "" },
        { "", 12, "" },
        { "x", 0, "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (kobu::cleanStoredName (c.given, c.maxLength), c.stored) << c.given;
        EXPECT_EQ (kobu::cleanStoredName (c.stored, c.maxLength), c.stored) << "a stored name stays as it is";
    }
}

// Random bytes, multi-byte UTF-8 and runs of blanks: whatever comes in, what
// is stored is a short upper-case name with single inner blanks.
TEST (StoredName, RandomTextAlwaysGivesAStableStoredName)
{
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng (20261227);
    // Includes a cut-off UTF-8 sequence and a byte that UTF-8 never uses. The zero byte needs the
    // counted constructor, as a plain literal would end before it.
    const std::string pieces[] = { " ", "  ", "a", "Z", "7", "#", "&", "-", "_", ".", "/", "\\", "\t", "\n",
        "\xc3\xa9", "\xe2\x80\x94", "\xf0\x9f\x8e\xb9", "\xe2\x96", "\xff", std::string (1, '\0') };
    const auto isKept = [] (char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '&' || c == '-' || c == '_';
    };
    for (int round = 0; round < 4000; ++round)
    {
        std::string text;
        const int parts = (int) (rng() % 40);
        for (int i = 0; i < parts; ++i)
        {
            // About a third of the parts are single random bytes; the rest come from the list,
            // which makes blanks and kept characters frequent enough to meet.
            if (rng() % 3 == 0)
                text += (char) (rng() % 256);
            else
                text += pieces[rng() % std::size (pieces)];
        }
        for (int maxLength : { 12, 24 })
        {
            const auto stored = kobu::cleanStoredName (text, maxLength);
            SCOPED_TRACE (::testing::PrintToString (text));
            EXPECT_LE ((int) stored.size(), maxLength);
            EXPECT_EQ (kobu::cleanStoredName (stored, maxLength), stored) << "cleaning twice changes nothing";
            if (stored.empty())
                continue;
            EXPECT_NE (stored.front(), ' ');
            EXPECT_NE (stored.back(), ' ');
            for (size_t i = 0; i < stored.size(); ++i)
            {
                const char c = stored[i];
                if (c == ' ')
                    EXPECT_TRUE (isKept (stored[i - 1]) && isKept (stored[i + 1])) << "one blank between kept characters";
                else
                    EXPECT_TRUE (isKept (c)) << (int) (unsigned char) c;
            }
        }
    }
}

// The limit is 12 characters: "ABCDEFGHIJKL" just fits and "THIRTEENCHARS" has 13. The other bad
// names are empty, or have lower case, a double or leading blank, or a character that cleaning
// would drop.
TEST (StoredName, AKitStoreNameIsOneInItsStoredForm)
{
    for (const char* good : { "BOOM808", "NEON KIT", "A&B", "ABCDEFGHIJKL" })
        EXPECT_TRUE (kobu::kitfile::isStoreName (good)) << good;
    for (const char* bad :
        { "", "neon kit", "NEON  KIT", " NEON", "../../etc", "THIRTEENCHARS", "kit\n", "K!" })
        EXPECT_FALSE (kobu::kitfile::isStoreName (bad)) << bad;
}
} // namespace
