/*
 * Pins the order of the grid labels and shows that each call builds its own list, by editing one
 * copy and asking for a fresh one.
 */
#include "GridChoices.h"

#include <gtest/gtest.h>

namespace
{
TEST (GridChoices, SixLabelsInGridIndexOrderAndEachCallANewList)
{
    auto names = kobu::ui::gridChoiceNames();
    EXPECT_EQ (names, juce::StringArray ({ "1/4", "1/8", "1/16", "1/3", "1/6", "1 bar" }));
    EXPECT_EQ (names.indexOf ("1/16"), 2);
    EXPECT_EQ (names.indexOf ("1 bar"), 5);
    names.set (0, "changed");
    names.add ("extra");
    EXPECT_EQ (kobu::ui::gridChoiceNames().size(), 6) << "a caller's edit never reaches the next caller";
    EXPECT_EQ (kobu::ui::gridChoiceNames()[0], "1/4");
}
} // namespace
