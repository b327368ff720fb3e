#include "StripComponent.h"

#include "shell/Theme.h"
#include "shell/UiState.h"
#include "shell/UiTestKit.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::StripComponent;

class StripRowTest : public kobu::test::UiTest
{
protected:
    void writeUiState (const char* text)
    {
        folder.createDirectory ();
        ASSERT_TRUE (folder.getChildFile ("general.json").replaceWithText (text));
        reloadUiState ();
    }
};

TEST_F (StripRowTest, AFreshRowTakesItsSlotsColourShelfAndInstrument)
{
    struct Case
    {
        int slot;
        juce::uint32 dark, light;
        int instrument;
    };
    const std::vector<Case> cases {
        { 0, 0xff8b7cff, 0xff6251e3, 0 },
        { 1, 0xffa97bff, 0xff7c46e1, 2 },
        { 2, 0xffc07af2, 0xff9632de, 5 },
        { 3, 0xffd579dc, 0xffab2fb4, 8 },
        { 4, 0xffe878c2, 0xffbf2189, 11 },
        { 5, 0xfff478a4, 0xffc7205c, 12 },
        { 6, 0xffff8a8f, 0xffcb2128, 14 },
        { 7, 0xffff9e7a, 0xffb3461d, 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slot);
        StripComponent row (c.slot);
        EXPECT_EQ (row.row (), c.slot);
        EXPECT_EQ (row.familyIndex (), c.slot);
        EXPECT_EQ (row.instrumentIndex (), c.instrument);
        useMode (0);
        EXPECT_EQ (row.stripColour ().getARGB (), c.dark);
        useMode (1);
        EXPECT_EQ (row.stripColour ().getARGB (), c.light);
        useMode (0);
        EXPECT_DOUBLE_EQ (row.masterTempo (), 124.0);
        EXPECT_DOUBLE_EQ (row.splitShare (), -1.0);
        EXPECT_FALSE (row.isSelected ());
    }
}

TEST_F (StripRowTest, TheSavedInterfaceStateSeedsEachNewRowsViewFlags)
{
    {
        StripComponent row (2);
        EXPECT_FALSE (row.isEditRowOpen ());
        EXPECT_FALSE (row.isTopRowClosed ());
        EXPECT_FALSE (row.isRollBeside ());
    }
    writeUiState (R"({"editRowOpen":true,"topRowClosed":true,"rollBeside":true})");
    StripComponent row (2);
    EXPECT_TRUE (row.isEditRowOpen ());
    EXPECT_TRUE (row.isTopRowClosed ());
    EXPECT_TRUE (row.isRollBeside ());
    writeUiState (R"({"editRowOpen":"yes","topRowClosed":1,"rollBeside":true})");
    StripComponent typed (2);
    EXPECT_FALSE (typed.isEditRowOpen ()) << "wrongly typed keys keep their defaults";
    EXPECT_FALSE (typed.isTopRowClosed ());
    EXPECT_TRUE (typed.isRollBeside ());
}

TEST_F (StripRowTest, TheGridIndexIsClampedToItsSixSteps)
{
    const std::vector<std::pair<const char*, int>> cases { { R"({"gridIndex":9})", 5 },
        { R"({"gridIndex":-3})", 0 }, { R"({"gridIndex":4})", 4 }, { R"({"gridIndex":"4"})", 2 },
        { R"([{"gridIndex":4}])", 2 }, { R"({"gridIndex":1e30})", 0 } };
    for (const auto& [text, index] : cases)
    {
        writeUiState (text);
        const auto state = kobu::ui::UiState::read ();
        EXPECT_EQ (state.gridIndex, index) << text;
        EXPECT_FALSE (state.editRowOpen) << text;
        EXPECT_TRUE (state.hearNotesOnGrid) << text;
    }
}

TEST_F (StripRowTest, SelectingARowFillsItsNumberBadge)
{
    StripComponent row (4);
    row.setSize (600, 120);
    row.setPlayer (nullptr, 4);
    const auto before = kobu::test::snapshot (row);
    row.setSelected (true);
    EXPECT_TRUE (row.isSelected ());
    const auto after = kobu::test::snapshot (row);
    EXPECT_GT (kobu::test::differingPixels (before, after, 6), 20);
    row.setSelected (false);
    EXPECT_EQ (kobu::test::differingPixels (before, kobu::test::snapshot (row), 6), 0);
}
} // namespace
