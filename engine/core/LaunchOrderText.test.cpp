/*
 * Checks the launch order text in both directions with tables of cases, then with round trips, an
 * oversized input and random text. The tables pin exact results for limits, defaults and malformed
 * tokens, while the fuzz test checks only that each step read back is within range.
 */
#include "kobu/LaunchOrderText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
using kobu::LaunchOrder;
using kobu::LaunchStep;
} // namespace

TEST (LaunchOrderText, Writes)
{
    struct Case
    {
        LaunchOrder order;
        const char* text;
    };
    // Bars are limited on the way out: 300 is written as 128 and 0 as 1. Type 0 is a real type and
    // is written, unlike -1.
    const Case cases[] = {
        { {}, "" },
        { { { 2, 8, -1, 0 }, { 0, 300, -1, 0 }, { 2, 4, 3, 1 } }, "2:8 0:128 2:4:3:1" },
        { { { 3, 8, -1, 0 } }, "3:8" },
        { { { 3, 8, 2, 0 } }, "3:8:2" },
        { { { 3, 8, 2, 1 } }, "3:8:2:1" },
        { { { 1, 8, -1, 1 } }, "1:8::1" },
        { { { 1, 0, 0, 0 } }, "1:1:0" },
        { { { -4, 8, -7, 5 } }, "-4:8::1" }, // any other negative type is written as none; any variant as 1
        { { { 12, 16, -1, 0 }, { 10, 1, -1, 0 } }, "12:16 10:1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::launchOrderToText (c.order), c.text);
}

TEST (LaunchOrderText, Reads)
{
    struct Case
    {
        std::string text;
        LaunchOrder order;
    };
    // A token needs a readable column and bar count to survive. So :8 and 4: vanish, while 4:8:
    // stays because only its type is empty. A variant counts only when its field is exactly 1,
    // which makes 01 and 1x read as 0.
    const Case cases[] = {
        { "", {} },
        { " \t\r\n ", {} },
        { "  4:16\t5:0\r\n6:999 ", { { 4, 16, -1, 0 }, { 5, 1, -1, 0 }, { 6, 128, -1, 0 } } },
        { "7 x:4 3:x 2:4:abc 9:2:1:yes 1:2:3:1:9", { { 2, 4, -1, 0 }, { 9, 2, 1, 0 }, { 1, 2, 3, 1 } } },
        { "1:8::1", { { 1, 8, -1, 1 } } },
        { "3:8:2:01", { { 3, 8, 2, 0 } } },
        { "1234567890:4 2:4", { { 2, 4, -1, 0 } } },
        { "4:1234567890 2:4", { { 2, 4, -1, 0 } } },
        { "4:8:1234567890", { { 4, 8, -1, 0 } } },
        { "123456789:123456789", { { 123456789, 128, -1, 0 } } },
        { "-4:8 +4:8 4:-8 4:+8 :8 4: 4:8:", { { 4, 8, -1, 0 } } },
        { "1:2\v3:4 5:6\f", {} }, // vertical tab and form feed belong to a token
        { "1:2:3:1:", { { 1, 2, 3, 1 } } },
        { "1:2:3:1x", { { 1, 2, 3, 0 } } },
        { "01:08", { { 1, 8, -1, 0 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::launchOrderFromText (c.text), c.order) << '"' << c.text << '"';
}

TEST (LaunchOrderText, ReadingThenWritingRoundTrips)
{
    for (const std::string text : { "2:8 0:128 2:4:3:1", "1:8::1", "3:8:2", "0:1 0:1 5:64:11" })
        EXPECT_EQ (kobu::launchOrderToText (kobu::launchOrderFromText (text)), text);

    // Bars lie within 1 to 128 and variants are 0 or 1 here, since a value changed by the writer
    // would not compare equal afterwards.
    const LaunchOrder order { { 0, 8, -1, 0 }, { 4, 2, 0, 1 }, { 4, 128, 9, 0 }, { 1, 1, -1, 1 } };
    EXPECT_EQ (kobu::launchOrderFromText (kobu::launchOrderToText (order)), order);
}

TEST (LaunchOrderText, StepCountIsCapped)
{
    std::string text;
    for (size_t i = 0; i < kobu::kMaxLaunchSteps * 3; ++i)
        text += "1:1 ";
    EXPECT_EQ (kobu::launchOrderFromText (text).size (), kobu::kMaxLaunchSteps);
}

// The text comes from project files: random and truncated text must neither
// crash nor hang, and every step read back must be one the grid can hold.
TEST (LaunchOrderText, FuzzedTextGivesOnlySaneSteps)
{
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937 rng (1234);
    const std::string alphabet = "0123456789::: \t\r\n\v-+x1";
    // A failed ASSERT leaves only this lambda, so the loops below go on to their next text.
    auto check = [] (const std::string& text)
    {
        const auto order = kobu::launchOrderFromText (text);
        ASSERT_LE (order.size (), kobu::kMaxLaunchSteps);
        for (const auto& s : order)
        {
            ASSERT_GE (s.col, 0);
            ASSERT_GE (s.bars, 1);
            ASSERT_LE (s.bars, 128);
            ASSERT_GE (s.type, -1);
            ASSERT_TRUE (s.variant == 0 || s.variant == 1);
        }
    };

    for (int round = 0; round < 2000; ++round)
    {
        std::string text ((size_t)(rng () % 200), ' ');
        // Even rounds draw from the whole byte range. Odd rounds use the parser's own characters,
        // with extra colons, so that more tokens get past the first checks.
        const bool anyByte = round % 2 == 0;
        for (auto& ch : text)
            ch = anyByte ? (char)(rng () % 256) : alphabet[rng () % alphabet.size ()];
        check (text);
    }

    const std::string good = "2:8 0:128 2:4:3:1 1:8::1 7:16:4";
    // The bound is inclusive, so the cuts run from the empty text to the whole one.
    for (size_t n = 0; n <= good.size (); ++n)
        check (good.substr (0, n));
}
