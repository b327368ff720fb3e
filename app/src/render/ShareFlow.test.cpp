// The share flow's decisions on a small scene grid: the default target, the
// switch between SONG, ROW and COLUMN, the arrows, the titles, the missing
// sample's sentence and what each outcome of a share makes of the dialog.

#include "render/ShareFlow.h"

#include <gtest/gtest.h>

namespace
{
using kobu::SceneGrid;
using kobu::share::GridFocus;
using kobu::share::TargetIndex;
using kobu::share::What;
using State = kobu::ui::ShareState;

/** Five rows by four columns: row 0 holds cells in columns 1 and 2 and a
    stored launch order, row 1 a cell in column 3, row 2 nothing, row 3 is a
    fill row (its first cell a fill), row 4 a cell in column 0 and is named. */
SceneGrid grid()
{
    SceneGrid g;
    g.rows = { "", "", "", "FILLS", "Chorus" };
    g.cols = { "", "Intro", "", "" };
    g.cells.assign (20, kobu::SceneCell {});
    g.launchOrders.assign (5, {});
    const auto use = [&] (int r, int c, bool fill = false)
    {
        auto& cell = *g.cell (r, c);
        cell.used = true;
        cell.fill = fill;
        cell.running[0] = true;
    };
    use (0, 1), use (0, 2), use (1, 3), use (3, 0, true), use (3, 2), use (4, 0);
    g.launchOrders[0].push_back ({});
    return g;
}

TEST (ShareFlowTest, TheDefaultTargetFollowsWhatWasPressedOrPlaysLast)
{
    const auto g = grid();
    ASSERT_EQ (kobu::share::rowsToShare (g, What::Row), (std::vector<int> { 0, 1, 4 }));
    ASSERT_EQ (kobu::share::rowsToShare (g, What::Column), (std::vector<int> { 0, 1, 2, 3 }))
        << "column 0 through row 4; the fill row does not count";

    struct Case
    {
        const char* what;
        GridFocus focus;
        TargetIndex expected;
    };
    const Case cases[] = {
        { "the pressed row header, a song row", { 0, 2, 1, 1, 1 }, { What::Song, 0 } },
        { "the pressed row header, a plain row", { 4, -1, 0, 0, 1 }, { What::Row, 4 } },
        { "a fill row's header gives way to the column header", { 3, 2, -1, -1, -1 }, { What::Column, 2 } },
        { "the pressed column header", { -1, 3, 0, 0, 1 }, { What::Column, 3 } },
        { "the song row", { -1, -1, 1, 4, 0 }, { What::Row, 1 } },
        { "the playing row when no song plays", { -1, -1, -1, 4, 0 }, { What::Row, 4 } },
        { "an empty song row gives way to the playing row", { -1, -1, 2, 0, 1 }, { What::Song, 0 } },
        { "the first shareable row", { -1, -1, -1, 2, -1 }, { What::Song, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::share::defaultShareTarget (g, c.focus), c.expected) << c.what;

    SceneGrid empty;
    empty.rows = { "", "" };
    empty.cols = { "" };
    empty.cells.assign (2, kobu::SceneCell {});
    empty.launchOrders.assign (2, {});
    EXPECT_EQ (kobu::share::defaultShareTarget (empty, {}), (TargetIndex { What::Song, -1 }));
    EXPECT_EQ (kobu::share::songTitle (empty, -1), "") << "and its title is empty";
}

TEST (ShareFlowTest, SwitchingTakesTheRowOrTheColumnThatMeansTheMost)
{
    const auto g = grid();
    const GridFocus none;
    GridFocus playing;
    playing.playingRow = 1;
    playing.playingColumn = 3;
    GridFocus header = playing;
    header.headerColumn = 2;

    EXPECT_EQ (kobu::share::switchedIndex (g, header, { What::Row, 4 }, What::Column), 2) << "the pressed header";
    EXPECT_EQ (kobu::share::switchedIndex (g, playing, { What::Row, 4 }, What::Column), 3) << "the playing cell";
    EXPECT_EQ (kobu::share::switchedIndex (g, none, { What::Song, 0 }, What::Column), 0) << "the first column";
    EXPECT_EQ (kobu::share::switchedIndex (g, header, { What::Column, 1 }, What::Column), 1) << "kept";
    EXPECT_EQ (kobu::share::switchedIndex (g, playing, { What::Column, 3 }, What::Row), 1) << "the default row";
    EXPECT_EQ (kobu::share::switchedIndex (g, none, { What::Column, 3 }, What::Song), 0);
    EXPECT_EQ (kobu::share::switchedIndex (g, playing, { What::Song, 4 }, What::Row), 4) << "SONG and ROW share a row";

    SceneGrid empty;
    empty.rows = { "" };
    empty.cols = { "" };
    empty.cells.assign (1, kobu::SceneCell {});
    empty.launchOrders.assign (1, {});
    EXPECT_EQ (kobu::share::switchedIndex (empty, none, { What::Song, -1 }, What::Column), -1);
    EXPECT_EQ (kobu::share::switchedIndex (empty, none, { What::Song, -1 }, What::Row), -1);
}

TEST (ShareFlowTest, TheArrowsStopAtTheEndsAndStepOffAGoneTarget)
{
    const std::vector<int> rows { 0, 1, 4 };
    struct Case
    {
        int index, direction, expected;
    };
    const Case cases[] = {
        { 0, -1, 0 }, { 0, 1, 1 }, { 1, 1, 4 }, { 4, 1, 4 }, { 4, -1, 1 },
        { 3, 1, 4 }, { 3, -1, 1 }, // row 3 is no longer shareable: its neighbours
        { -1, 1, 0 }, { -1, -1, -1 }, { 9, -1, 4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::share::steppedIndex (rows, c.index, c.direction), c.expected)
            << c.index << " by " << c.direction;
    EXPECT_EQ (kobu::share::steppedIndex ({}, 2, 1), 2);
}

TEST (ShareFlowTest, TitlesAndTheMissingSample)
{
    const auto g = grid();
    EXPECT_EQ (kobu::share::songTitle (g, 4), "Chorus");
    EXPECT_EQ (kobu::share::songTitle (g, 1), "SONG 2");
    EXPECT_EQ (kobu::share::songTitle (g, 5), "");
    EXPECT_EQ (kobu::share::partTitle (g, 1), "Intro");
    EXPECT_EQ (kobu::share::partTitle (g, 2), "PART 3");
    EXPECT_EQ (kobu::share::partTitle (g, -1), "");
    EXPECT_EQ (kobu::share::partTitle (g, 4), "");
    EXPECT_EQ (kobu::share::rowWhat (g, 0), What::Song);
    EXPECT_EQ (kobu::share::rowWhat (g, 1), What::Row);
    EXPECT_EQ (kobu::share::rowWhat (g, 7), What::Row);

    for (const auto* path : { "/lib/loops/Deep Bass.wav", "C:\\Samples\\Deep Bass.wav", "Deep Bass.wav",
             "/lib\\odd/Deep Bass.wav" })
        EXPECT_EQ (kobu::share::missingSampleText (path),
            "A sample here is missing: Deep Bass.wav. Put it back, or turn its player off in a snap.")
            << path;
}

TEST (ShareFlowTest, EachOutcomeGivesTheDialogItsStateAndSentence)
{
    const juce::String host = "share.example";
    struct Case
    {
        int status;
        bool package;
        State state;
        bool done;
        juce::String message;
        bool kept;
    };
    const Case cases[] = {
        { 0, true, State::done, true, "", false },
        { 1, true, State::idle, false, "", true },
        { 2, false, State::idle, false, "Stopped. Nothing is public.", false },
        { 2, true, State::idle, false, "Stopped. Nothing is public.", true },
        { 3, true, State::unreachable, false,
            "Could not reach share.example, so nothing is public. Check the connection and press SHARE again.", true },
        { 4, true, State::refused, false, "the server's sentence", true },
        { 5, false, State::failed, false, "the server's sentence", false },
        { 6, true, State::unreachable, false,
            "No answer from share.example after publishing, so the song may already be public. Check there before "
            "you share it again.",
            false },
    };
    for (const auto& c : cases)
    {
        const auto o = kobu::share::shareOutcome (c.status, "the server's sentence", c.package, host);
        EXPECT_EQ (o.state, c.state) << c.status;
        EXPECT_EQ (o.done, c.done) << c.status;
        EXPECT_EQ (o.message, c.message) << c.status;
        EXPECT_EQ (o.keepPackage, c.kept) << c.status << (c.package ? " with" : " without") << " a package";
    }
}
} // namespace
