// Bar-length and division labels: the short and long length texts, the
// division texts and the fixed choice lists.

#include "BarLabels.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
struct Case
{
    int value;
    const char* text;
};

TEST (BarLabels, ShortLengthTexts)
{
    const Case cases[] = { { 0, "FREE" }, { -1, "ALL" }, { -50, "ALL" }, { INT_MIN, "ALL" }, { 100, "1" },
        { 400, "4" }, { 25, "1/4" }, { 50, "1/2" }, { 75, "3/4" }, { 150, "1.5" }, { 10, "0.1" },
        { 250, "2.5" }, { 33, "0.3" } };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::ui::barsLabel (c.value), c.text) << c.value;
}

TEST (BarLabels, LongLengthTexts)
{
    const Case cases[] = { { 0, "Free" }, { -1, "All" }, { -400, "All" }, { 25, "0.25 bar" },
        { 50, "0.50 bar" }, { 1, "0.01 bar" }, { 150, "1.50 bar" }, { 100, "1 bar" }, { 200, "2 bars" },
        { 800, "8 bars" } };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::ui::barLengthText (c.value), c.text) << c.value;

    EXPECT_EQ (kobu::ui::barLengthChoices(),
        juce::StringArray ({ "0.25 bar", "0.50 bar", "1 bar", "2 bars", "4 bars", "8 bars", "All", "Free" }));
}

TEST (BarLabels, DivisionTexts)
{
    const Case cases[] = { { 0, "1/32" }, { 1, "1/32" }, { -8, "1/32" }, { 2, "1/16" }, { 4, "1/8" },
        { 8, "1/4" }, { 16, "1/2" }, { 12, "1/2" }, { 32, "1 bar" }, { 64, "2 bars" }, { 512, "16 bars" },
        { 1024, "32 bars" }, { INT_MAX / 32 * 32, "67108863 bars" } };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::ui::divisionLabel (c.value), c.text) << c.value;

    const int table[] = { 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1 };
    const auto choices = kobu::ui::divisionChoices();
    ASSERT_EQ (choices.size(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (choices[i], kobu::ui::divisionLabel (table[i])) << i;
    EXPECT_EQ (choices[0], "32 bars");
    EXPECT_EQ (choices[10], "1/32");
}
} // namespace
