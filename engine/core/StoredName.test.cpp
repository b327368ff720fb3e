#include "kobu/StoredName.h"

#include "kobu/KitText.h"

#include <gtest/gtest.h>

namespace
{
TEST (StoredName, NamesAreCleanedOneWay)
{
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

TEST (StoredName, AKitStoreNameIsOneInItsStoredForm)
{
    for (const char* good : { "BOOM808", "NEON KIT", "A&B", "ABCDEFGHIJKL" })
        EXPECT_TRUE (kobu::kitfile::isStoreName (good)) << good;
    for (const char* bad :
        { "", "neon kit", "NEON  KIT", " NEON", "../../etc", "THIRTEENCHARS", "kit\n", "K!" })
        EXPECT_FALSE (kobu::kitfile::isStoreName (bad)) << bad;
}
} // namespace
