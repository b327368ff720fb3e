// The song a plan carries, laid on the scene grid: its row and launch order,
// the anchor captured from the strips, the arrangers' sections, and the
// FILLS and TRANSITIONS rows laid under it. Headless, the scenes panel off
// screen.

#include "producer/TrackBuildTesting.h"
#include "shell/MainComponentTesting.h"

#include "kobu/LaunchOrderText.h"

using kobu::test::LogMark;
using kobu::ui::AiProducer;

namespace
{
// The expected log lines hold bytes above 127 (the middle dot and the dash), which juce::String's
// plain char constructor does not take as UTF-8, so they go through fromUTF8.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Note i starts at beat 0.5 * i and lasts a quarter beat: 3 hits start at 0, 0.5 and 1.0 and end
// at 1.25. The tests use a different n for each source, so the size of a cell's part tells whose
// notes landed there.
std::vector<kobu::Note> hits (int n, int pitch = 0)
{
    std::vector<kobu::Note> notes;
    for (int i = 0; i < n; ++i)
        notes.push_back ({ 0.5 * i, 0.25, pitch, 0.8f });
    return notes;
}

// start counts beats from the start of the section, not of the song; section is the index in the
// plan, 0 for VERSE and 1 for CHORUS.
kobu::fx::SeamPlacement placed (int section, double start, double length)
{
    kobu::fx::SeamPlacement p;
    p.cell = section;
    p.startBeat = start;
    p.lengthBeats = length;
    return p;
}

// Each test drives the builder in the order of a build: landPlan picks the row, the strips get
// their sound, the last applySection captures the anchor, and only then come the answers of
// applySong, applyFills and applyTransitions. Rows, columns, slots and sections are counted from 0
// here, while the log counts rows from 1, so index 2 reads "row 3".
class SongRowsTest : public kobu::test::MainComponentFixture
{
protected:
    void SetUp() override
    {
        // main and asks come from the base fixture, so its SetUp runs before they are touched.
        MainComponentFixture::SetUp();
        asks.alert = [] (const juce::String&, const juce::String&) {};
        main->builder().buildState().brief = "warm lo-fi hip-hop with dusty drums and soft keys";
    }

    /** Strips 1, 2 and 4 hold samples and play; strip 3 has none. */
    void soundOnTheStrips()
    {
        for (const int slot : { 0, 1, 3 })
        {
            main->players().loadStrip (slot, wav ("strip " + juce::String (slot + 1) + ".wav").getFullPathName(), false);
            // Two notes on each strip mark the anchor's part: a cell that still shows 2 notes has
            // kept what was captured.
            main->players().setPlayerNotes (slot, hits (2, 40 + slot));
            rig.engine.strip (slot).clipState = 2;
        }
    }

    /** Every writer of the plan answers with nothing for its strips: the
        last one captures the anchor. */
    void everyWriterLands()
    {
        // The capture happens inside the last of these calls and takes what the strips hold then,
        // so samples, notes and clip states must be set before this helper runs.
        for (const int writer : { 0, 1, 2, 4 })
        {
            AiProducer::SectionResult section;
            section.writer = writer;
            main->builder().applySection (section);
        }
    }

    /** The plan landed on row 2 (row 1 holds a cell), the strips sounding,
        the anchor captured. */
    void songLanded()
    {
        // With row 0 in use the song lands on row 1, so a test that mixes up the song's row with
        // the grid's first row fails.
        main->getSceneGrid().cell (0, 0)->used = true;
        main->builder().landPlan (kobu::test::songPlan());
        soundOnTheStrips();
        everyWriterLands();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE (main->builder().buildState().song.captured);
    }

    // The pointer is dereferenced unchecked, so the row and column must exist. What comes back is
    // the grid's own cell, not a copy.
    const kobu::SceneCell& cell (int row, int col) { return *main->getSceneGrid().cell (row, col); }
    juce::String note() { return main->getMasterBar().noteText(); }
    const kobu::ui::BuildState::Song& song() { return main->builder().buildState().song; }

    // sections may differ from the plan's count on purpose. A test fills a part by setting
    // written[strip] along with the notes in parts[strip], under the index of the section.
    static AiProducer::SongResult arranger (int writer, size_t sections)
    {
        AiProducer::SongResult result;
        result.writer = writer;
        result.parts.resize (sections);
        result.variants.resize (sections);
        return result;
    }

    static AiProducer::FillsResult threeFills()
    {
        AiProducer::FillsResult fills;
        for (const char* name : { "ROLL", "STAB", "DROP" })
        {
            kobu::library::Fill fill;
            fill.name = name;
            // The size is read before push_back, so the three fills get 1, 2 and 3 hits on strip
            // 1.
            fill.notes[0] = hits ((int) fills.fills.size() + 1, 38);
            fills.fills.push_back (fill);
        }
        fills.fills[2].notes[1] = hits (2, 45); // the bass joins the last one
        return fills;
    }

    // section is the one the transition leaves, and its column is where the cell goes: a
    // transition out of section 0 lands in column 0.
    static kobu::library::Transition transitionOutOf (int section, const char* name)
    {
        kobu::library::Transition t;
        t.section = section;
        t.name = name;
        t.notes[0] = hits (4, 38);
        return t;
    }
};
} // namespace

// ---- the song row ------------------------------------------------------------------------

TEST_F (SongRowsTest, ThePlanLaysOneCellPerSectionAndTheSongsLaunchOrder)
{
    main->getSceneGrid().cell (0, 0)->used = true;
    LogMark mark;
    main->builder().landPlan (kobu::test::songPlan());
    const auto& grid = main->getSceneGrid();
    EXPECT_EQ (song().row, 1) << "the first row in no use";
    EXPECT_EQ (grid.rows[1], "warm lo-fi hip-hop");
    EXPECT_EQ (song().columns, (std::vector<int32_t> { 0, 1 }));
    EXPECT_EQ (cell (1, 0).name, "VERSE");
    EXPECT_EQ (cell (1, 1).name, "CHORUS");
    // Each entry starts with the column; its second number matches the section's length in bars, 4
    // for the verse and 8 for the chorus. A closing ":1" marks a repeat visit, which is where an
    // arranger's variant has its place.
    EXPECT_EQ (kobu::launchOrderToText (grid.launchOrders[1]), "0:4:3 1:8:4 0:4:3:1 1:8:4:1")
        << "four visits, the repeats marked";
    EXPECT_TRUE (mark.has (utf8 ("song: row 2 \"warm lo-fi hip-hop\" \xc2\xb7 cells: VERSE CHORUS \xc2\xb7 plan "
                                 "0:4:3 1:8:4 0:4:3:1 1:8:4:1")))
        << mark.lines().joinIntoString ("\n");
    EXPECT_TRUE (main->getScenesPanel()->isVisible()) << "the panel opens on the song";

    // A plan without a song lays nothing.
    auto plain = kobu::test::songPlan();
    plain.song = {};
    main->builder().landPlan (plain);
    EXPECT_EQ (song().row, -1);
    // grid is a reference, so this reads the row count after the second landing.
    EXPECT_EQ (grid.rows.size(), 5u);
}

TEST_F (SongRowsTest, TheLastWriterCapturesTheAnchorFromTheStrips)
{
    // No cell is in use here, so the song takes row 0 and the anchor is cell (0, 1), unlike the
    // tests that start from songLanded.
    main->builder().landPlan (kobu::test::songPlan());
    soundOnTheStrips();
    LogMark mark;
    everyWriterLands();
    EXPECT_TRUE (song().captured);
    EXPECT_TRUE (mark.has (utf8 ("song: the anchor is on the strips \xe2\x80\x94 cell CHORUS captured")))
        << mark.lines().joinIntoString ("\n");
    for (const int slot : { 0, 1, 3 })
    {
        const auto path = main->players().pathOf (slot).toStdString();
        ASSERT_EQ (main->sceneSamples().decoded().count (path), 1u) << "the grid's cache holds strip " << slot + 1;
        EXPECT_EQ (main->sceneSamples().decoded()[path], main->players().sampleOf (slot)) << "the strip's own sample, not a copy";
    }
    const auto& anchor = cell (0, 1);
    EXPECT_TRUE (anchor.used);
    EXPECT_EQ (anchor.session.players[0].notes.size(), 2u) << "the captured part";
    EXPECT_TRUE (anchor.partPlays (0));
    EXPECT_FALSE (anchor.partPlays (2)) << "the chorus plays strip 3, but it has no sound";
    EXPECT_FALSE (cell (0, 0).used) << "the verse waits for its arranger";
}

// ---- the arrangers --------------------------------------------------------------------------

TEST_F (SongRowsTest, AnArrangersPartsRebuildTheOtherSectionsAndNeverTheAnchor)
{
    songLanded();
    // Copied, not referenced, so the check after applySong compares with the part as it was
    // captured.
    const auto anchorBefore = cell (1, 1).session.players[1].notes;
    auto bass = arranger (1, 3); // one section more than the plan
    bass.parts[0].written[1] = true;
    bass.parts[0].parts[1].notes = hits (5, 33);
    // 8 beats are 2 bars of 4, which the cell stores in hundredths: 200.
    bass.parts[0].parts[1].lengthBeats = 8.0;
    bass.parts[1].written[1] = true;
    // The chorus is the anchor, so these 7 notes show up in the log but must not replace the 2
    // captured ones.
    bass.parts[1].parts[1].notes = hits (7, 33);
    // Section 2 has no column in a plan of two sections; its 9 notes must reach neither the grid
    // nor the log line.
    bass.parts[2].written[1] = true;
    bass.parts[2].parts[1].notes = hits (9, 33);
    bass.variants[0].written[1] = true;
    bass.variants[0].parts[1].notes = hits (3, 35);
    LogMark mark;
    main->builder().applySong (bass);

    const auto& verse = cell (1, 0);
    ASSERT_TRUE (verse.used);
    EXPECT_EQ (verse.session.players[1].notes.size(), 5u);
    EXPECT_EQ (verse.session.players[1].seqLengthBarsX100, 200);
    EXPECT_EQ (verse.variant[1].size(), 3u) << "the repeat visit's variant";
    EXPECT_EQ (verse.session.players[0].notes.size(), 2u) << "another writer's strip keeps the anchor's part";
    EXPECT_TRUE (verse.partPlays (3)) << "an FX strip plays in every section (here with no placement)";
    EXPECT_EQ (cell (1, 1).session.players[1].notes.size(), anchorBefore.size()) << "the anchor is the captured strips";
    EXPECT_EQ (song().arranged, 1);
    EXPECT_TRUE (mark.has (utf8 ("song: bass arranged \xc2\xb7 VERSE 5 notes \xc2\xb7 CHORUS 7 notes")))
        << mark.lines().joinIntoString ("\n");

    // Fewer sections than the plan: only those.
    auto drums = arranger (0, 1);
    drums.parts[0].written[0] = true;
    drums.parts[0].parts[0].notes = hits (6, 36);
    main->builder().applySong (drums);
    EXPECT_EQ (cell (1, 0).session.players[0].notes.size(), 6u);
    EXPECT_EQ (cell (1, 0).session.players[1].notes.size(), 5u) << "the bass arranger's part stays";
}

TEST_F (SongRowsTest, AnFxStripPlaysItsPlacementsInEachSectionForTheSectionsLength)
{
    main->getSceneGrid().cell (0, 0)->used = true;
    main->builder().landPlan (kobu::test::songPlan());
    soundOnTheStrips();
    auto& fx = main->builder().buildState().fx[3];
    // The verse is 16 beats long and the chorus 32, so the first and last placements end exactly
    // with their sections. The one of 0.1 beats is there for the shortest note length.
    fx.placements = { placed (0, 12.0, 4.0), placed (1, 28.0, 0.1), placed (1, 30.0, 2.0) };
    everyWriterLands();
    // No part is written in this answer, yet it makes the verse's cell; until an arranger answers
    // without an error, that cell stays unused.
    main->builder().applySong (arranger (1, 2)); // the bass plays in both: both are arranged

    ASSERT_TRUE (cell (1, 0).used);
    const auto& verse = cell (1, 0).session.players[3];
    ASSERT_EQ (verse.notes.size(), 1u);
    EXPECT_DOUBLE_EQ (verse.notes[0].start, 12.0);
    EXPECT_EQ (verse.seqLengthBarsX100, 400);
    EXPECT_TRUE (cell (1, 0).partPlays (3)) << "the FX strip plays though the verse does not name it";
    const auto& chorus = cell (1, 1).session.players[3];
    ASSERT_EQ (chorus.notes.size(), 2u);
    EXPECT_DOUBLE_EQ (chorus.notes[0].length, 0.25) << "at least a quarter beat";
    EXPECT_EQ (chorus.seqLengthBarsX100, 800);
}

TEST_F (SongRowsTest, AFailedArrangerLeavesItsStripsOnTheAnchorAndSaysSoOnTheStatusLine)
{
    songLanded();
    auto chords = arranger (2, 2);
    chords.error = "the reply was cut";
    main->builder().applySong (chords);
    EXPECT_TRUE (note().endsWith ("chords arranger failed; its strips play the anchor's parts")) << note();
    // A failed answer counts as an answer too, though it builds no cell.
    EXPECT_EQ (song().arranged, 1);
    EXPECT_FALSE (cell (1, 0).used) << "no part came for the verse";

    // Without a song row an answer only refreshes the status line.
    main->builder().landPlan ([] {
        auto plan = kobu::test::songPlan();
        plan.song = {};
        return plan;
    }());
    // A copy this time, so the cell count from before the call is kept for the comparison.
    const auto grid = main->getSceneGrid();
    main->builder().applySong (arranger (1, 2));
    EXPECT_EQ (main->getSceneGrid().cells.size(), grid.cells.size());
    // Landing a plan starts the count again, and an answer without a song row does not raise it.
    EXPECT_EQ (song().arranged, 0);
}

// ---- fills and transitions -------------------------------------------------------------------

TEST_F (SongRowsTest, ThreeFillsFromTheGenreSheetFillARowUnderTheSong)
{
    songLanded();
    LogMark mark;
    main->builder().applyFills (threeFills());
    EXPECT_EQ (song().fillsRow, 2);
    EXPECT_EQ (main->getSceneGrid().rows[2], "FILLS");
    // The number after each name adds up the notes of all its strips: DROP has 3 on strip 1 and 2
    // on strip 2, so 5.
    EXPECT_TRUE (mark.has (utf8 ("fills: row 3 \xc2\xb7 3 from the genre sheet: ROLL(1) STAB(2) DROP(5)")))
        << mark.lines().joinIntoString ("\n");
    const auto& drop = cell (2, 2);
    EXPECT_TRUE (drop.fill);
    EXPECT_EQ (drop.session.players[0].seqLengthBarsX100, 100);
    EXPECT_EQ (drop.session.players[0].loopLengthBarsX100, 100) << "one bar whatever the notes span";
    EXPECT_TRUE (drop.partPlays (0));
    EXPECT_TRUE (drop.partPlays (1));
    EXPECT_FALSE (cell (2, 0).partPlays (1)) << "a strip without fill notes sits the fill out";
    EXPECT_TRUE (cell (2, 0).partPlays (3)) << "the FX strip plays in every fill";
    EXPECT_NE (drop.number, 0);
    EXPECT_EQ (song().selectedFill, 0) << "the first fill is chosen";

    // Fired, its lanes are the strips' fills.
    main->scenes().fireFill (2, 2, kobu::ScopePlayersOnly);
    // Row 2, column 2 is DROP, so strip 1 should get 3 notes and strip 2 should get 2.
    EXPECT_EQ (main->scenes().firedFills(), 1);
    ASSERT_EQ (main->players().fillOf (0).size(), 3u);
    EXPECT_DOUBLE_EQ (main->players().fillOf (0)[2].start, drop.fills[0][2].start);
    EXPECT_EQ (main->players().fillOf (1).size(), 2u);
    // The FX strip plays in the fill, but no placements were set in this test, so its lane has no
    // notes.
    EXPECT_TRUE (main->players().fillOf (3).empty());

    // No fills: the reason is logged and nothing is laid.
    AiProducer::FillsResult none;
    none.error = "the writer gave none";
    const auto rows = main->getSceneGrid().rows.size();
    main->builder().applyFills (none);
    EXPECT_TRUE (mark.has (utf8 ("fills: none \xe2\x80\x94 the writer gave none")));
    EXPECT_EQ (main->getSceneGrid().rows.size(), rows);
}

TEST_F (SongRowsTest, TheFillsRowPushesTheRowsBelowDown)
{
    songLanded();
    auto& s = main->scenes().launchState();
    // Index 2 is exactly where the FILLS row goes in, so the launch state and the panel must both
    // move on to 3, or they would point at the fills.
    s.songRow = 2; // a song of the musician's own plays on row 3
    main->builder().applyFills (threeFills());
    EXPECT_EQ (s.songRow, 3);
    EXPECT_EQ (main->getScenesPanel()->songRow(), 3);
    EXPECT_EQ (song().row, 1) << "the row above stays";
}

TEST_F (SongRowsTest, TransitionsBeforeFillsEndUnderTheFillsAndTheirCellsFollow)
{
    songLanded();
    // The verse's last bar starts at beat 12, so a placement at 14.5 becomes a note at 2.5 in the
    // one-bar transition.
    main->builder().buildState().fx[3].placements = { placed (0, 14.5, 1.0) };
    AiProducer::TransResult transitions;
    transitions.transitions = { transitionOutOf (0, "INTO CHORUS"), transitionOutOf (5, "NOWHERE") };
    LogMark mark;
    main->builder().applyTransitions (transitions);
    EXPECT_EQ (song().transitionsRow, 2) << "right under the song";
    // The 4 in brackets counts the transition's own hits; the FX note that also lies in the cell
    // is not in it.
    EXPECT_TRUE (mark.has (utf8 ("transitions: row 3 \xc2\xb7 2: INTO CHORUS(4)"))) << mark.lines().joinIntoString ("\n");
    ASSERT_EQ (song().transitionCells.size(), 1u) << "a transition for a section without a column is left out";
    EXPECT_TRUE (main->scenes().isTransitionCell (0));
    const auto& fxPart = cell (2, 0).session.players[3].notes;
    ASSERT_EQ (fxPart.size(), 1u) << "the FX notes of the verse's last bar";
    EXPECT_DOUBLE_EQ (fxPart[0].start, 2.5);

    // The fills go in at row 2, where the transitions are, and push them to row 3. The stored
    // transition cells must move along, since they say where later FX notes are written.
    main->builder().applyFills (threeFills());
    const auto& grid = main->getSceneGrid();
    EXPECT_EQ (grid.rows[2], "FILLS");
    EXPECT_EQ (grid.rows[3], "TRANSITIONS");
    EXPECT_EQ (song().transitionsRow, 3);
    ASSERT_EQ (song().transitionCells.size(), 1u);
    EXPECT_EQ (song().transitionCells[0].row, 3) << "still in the TRANSITIONS row";
    EXPECT_EQ (cell (3, 0).name, "INTO CHORUS");

    // The FX strip's notes are written where the transition is.
    main->builder().buildState().fx[3].placements = { placed (0, 15.0, 1.0) };
    // Beat 15 less the 12 beats before the last bar gives 3.0. Had the stored cell stayed on row
    // 2, this refresh would write into the first fill instead.
    main->players().refreshFxCells();
    ASSERT_EQ (cell (3, 0).session.players[3].notes.size(), 1u);
    EXPECT_DOUBLE_EQ (cell (3, 0).session.players[3].notes[0].start, 3.0);
    EXPECT_TRUE (cell (2, 0).session.players[3].notes.empty()) << "the FILLS row is not written";

    // A row added above the song keeps them pointing into the TRANSITIONS row.
    main->getSceneGrid().insertRow (0);
    // The row goes into the grid directly, so the panel is told of the change before the song's
    // rows are read again; each moves down by one and the column stays.
    main->getScenesPanel()->onGridChanged();
    EXPECT_EQ (song().transitionsRow, 4);
    ASSERT_EQ (song().transitionCells.size(), 1u);
    EXPECT_EQ (song().transitionCells[0].row, 4);
    EXPECT_EQ (song().transitionCells[0].col, 0);
}
