#include "strips/SongRows.h"

#include "kobu/PlayerState.h"

#include <gtest/gtest.h>

using namespace kobu::ui::building;

namespace
{
kobu::library::SongSection section (const char* name, int bars, std::initializer_list<int> plays)
{
    kobu::library::SongSection s;
    s.name = name;
    s.bars = bars;
    for (const int slot : plays)
        s.plays[(size_t) slot] = true;
    return s;
}

/** Verse (4 bars, strips 1 and 2), chorus (8 bars, strips 1 to 3) and a
    bridge the order never plays; verse, chorus, verse, chorus. */
kobu::library::SongSheet verseChorus()
{
    kobu::library::SongSheet song;
    song.sections = { section ("verse", 4, { 0, 1 }), section ("chorus", 8, { 0, 1, 2 }), section ("bridge", 2, { 0 }) };
    song.sections[0].type = 3;
    song.sections[1].type = 4;
    song.anchor = 1;
    song.order = { 0, 1, 0, 1 };
    return song;
}

std::vector<kobu::Note> notes (int n, double step = 0.5)
{
    std::vector<kobu::Note> out;
    for (int i = 0; i < n; ++i)
        out.push_back ({ i * step, 0.25, 36 + i, 0.8f });
    return out;
}
} // namespace

TEST (SongRowName, IsTheBriefCutAtAWordWithinTwentyTwoCharacters)
{
    const struct
    {
        const char* brief;
        const char* name;
    } cases[] = {
        { "warm lo-fi hip-hop with dusty drums and soft keys", "warm lo-fi hip-hop" },
        { "exactly twenty-two ch.", "exactly twenty-two ch." },
        { "a bcdefghijklmnopqrstuvwxyza", "a bcdefghijklmnopqrstu" }, // "a b" and 25 letters
        { "   dark disco   ", "dark disco" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (songRowName (c.brief), juce::String (c.name)) << c.brief;
    EXPECT_EQ (juce::String ("exactly twenty-two ch.").length(), 22);
    EXPECT_EQ (songRowName ("a bcdefghijklmnopqrstuvwxyza").length(), 22);
}

TEST (SongRowFor, TakesTheFirstRowInNoUseElseAddsOne)
{
    kobu::SceneGrid grid;
    grid.cell (0, 3)->used = true;
    grid.rows[1] = "MY SONG";
    grid.launchOrders[2] = { { 0, 4 } };
    EXPECT_EQ (songRowFor (grid), 3);
    EXPECT_EQ (grid.rows.size(), 5u);

    grid.rows[3] = "TAKEN";
    grid.cell (4, 0)->used = true;
    EXPECT_EQ (songRowFor (grid), 5) << "every row is in use: one more";
    EXPECT_EQ (grid.rows.size(), 6u);
    EXPECT_EQ (grid.launchOrders.size(), 6u);
}

TEST (LaySongRow, OneCellPerSectionInPlayOrderAndTheVisitsAsTheLaunchOrder)
{
    kobu::SceneGrid grid;
    while (grid.cols.size() > 1)
        grid.deleteColumn (0);
    const auto song = verseChorus();
    const auto columns = laySongRow (grid, 2, song, "warm lo-fi hip-hop");
    EXPECT_EQ (columns, (std::vector<int32_t> { 0, 1, -1 })) << "the bridge is never played";
    EXPECT_EQ (grid.cols.size(), 2u) << "a column was added for the chorus";
    EXPECT_EQ (grid.rows[2], "warm lo-fi hip-hop");
    EXPECT_EQ (grid.cell (2, 0)->name, "VERSE");
    EXPECT_EQ (grid.cell (2, 1)->name, "CHORUS");
    EXPECT_FALSE (grid.cell (2, 0)->used) << "filled when the song is arranged";
    EXPECT_EQ (grid.cell (2, 0)->session.bpm, kobu::SessionData {}.bpm);

    const kobu::LaunchOrder expected { { 0, 4, 3, 0 }, { 1, 8, 4, 0 }, { 0, 4, 3, 1 }, { 1, 8, 4, 1 } };
    EXPECT_EQ (grid.launchOrders[2], expected);
    EXPECT_EQ (songRowLine (grid, 2, song, columns),
               juce::String::fromUTF8 ("song: row 3 \"warm lo-fi hip-hop\" \xc2\xb7 cells: VERSE CHORUS \xc2\xb7 plan "
                                       "0:4:3 1:8:4 0:4:3:1 1:8:4:1"));
}

TEST (InsertRowAfter, MovesTheKeptRowsAndTransitionCellsAtOrBelowTheNewRow)
{
    kobu::SceneGrid grid;
    grid.rows[2] = "TRANSITIONS";
    int song = 1, below = 2, above = 0, none = -1;
    std::vector<kobu::ui::BuildState::Song::TransitionCell> cells { { 2, 0, 0 }, { 2, 3, 1 }, { 0, 1, 2 } };
    EXPECT_EQ (insertRowAfter (grid, song, { &song, &below, &above, &none }, cells), 2);
    EXPECT_EQ (grid.rows.size(), 6u);
    EXPECT_EQ (grid.rows[3], "TRANSITIONS");
    EXPECT_EQ (std::vector<int> ({ song, below, above, none }), std::vector<int> ({ 1, 3, 0, -1 }));
    EXPECT_EQ (cells[0].row, 3);
    EXPECT_EQ (cells[1].row, 3);
    EXPECT_EQ (cells[1].col, 3);
    EXPECT_EQ (cells[2].row, 0);
}

namespace
{
/** An anchor of eight players on bank B (players 8..15): player 8 a LOOP
    with a two-bar loop, the others one-shots; 8, 9 and 10 played at the capture. */
struct ArrangeFixture
{
    ArrangeFixture()
    {
        anchor.players.resize (24);
        for (int p = 8; p < 16; ++p)
        {
            anchor.players[(size_t) p].mode = p == 8 ? kobu::ModeLoop : kobu::ModeOneShot;
            anchor.players[(size_t) p].notes = notes (1);
            anchor.players[(size_t) p].loopLengthBarsX100 = 200;
            anchor.players[(size_t) p].seqLengthBarsX100 = 200;
        }
        in.anchor = &anchor;
        in.bank = 8;
        in.playing[8] = in.playing[9] = in.playing[10] = true;
        in.playing[20] = true; // another bank's strip
        in.sectionBars = 4;
        in.hasSound.fill (true);
        in.plays = { true, true, false, true, true, false, false, false };
        in.parts = &parts;
        in.variants = &variants;
        in.groove = [] (std::vector<kobu::Note> n) {
            for (auto& note : n)
                note.start += 0.01;
            return n;
        };
        in.grooveLocked = true;
        in.writtenOver.spans.resize (2);
        old.name = "CHORUS";
        old.number = 7;
    }
    kobu::SessionData anchor;
    SectionArrangement parts {}, variants {};
    SectionCellInput in;
    kobu::SceneCell old;
};
} // namespace

TEST (ArrangedCell, TheSectionsPartsOverTheAnchorsSnapshot)
{
    ArrangeFixture f;
    f.parts[0] = { { notes (3), 6.0, {}, true, true }, true };
    f.parts[1] = { { notes (2), 16.0, {}, true, false }, true };
    f.parts[2] = { { notes (2), 16.0, {}, true, false }, false }; // not set: the anchor's part stays
    f.in.hasSound[4] = false;
    const auto cell = arrangedCell (f.old, f.in);

    EXPECT_TRUE (cell.used);
    EXPECT_EQ (cell.name, "CHORUS");
    EXPECT_EQ (cell.number, 7);
    EXPECT_FALSE (cell.fill);
    EXPECT_TRUE (cell.partPlays (0 + 20)) << "another bank plays as it did at the capture";
    EXPECT_FALSE (cell.partPlays (21));
    EXPECT_TRUE (cell.running[21]) << "the whole moment: what did not play stays silent";
    const bool plays[8] = { true, true, false, true, false, false, false, false };
    for (int m = 0; m < 8; ++m)
        EXPECT_EQ (cell.partPlays (8 + m), plays[m]) << "slot " << m << ": played by the section and with a sound";

    const auto& loop = cell.session.players[8];
    EXPECT_EQ (loop.notes.size(), 3u);
    EXPECT_DOUBLE_EQ (loop.notes[1].start, 0.51) << "on the band groove";
    EXPECT_TRUE (loop.grooveLocked);
    EXPECT_TRUE (loop.strum);
    EXPECT_EQ (loop.writtenOver.spans.size(), 2u);
    EXPECT_EQ (loop.seqLengthBarsX100, 200) << "six beats: two bars";
    EXPECT_EQ (loop.loopLengthBarsX100, 200) << "a LOOP keeps its loop length";
    EXPECT_EQ (cell.session.players[9].seqLengthBarsX100, 400);
    EXPECT_EQ (cell.session.players[9].loopLengthBarsX100, 400);
    EXPECT_EQ (cell.session.players[10].notes.size(), 1u) << "no part set: the anchor's";

    f.in.isAnchor = true;
    const auto anchorCell = arrangedCell (f.old, f.in);
    EXPECT_EQ (anchorCell.session.players[8].notes.size(), 1u) << "the anchor's own cell keeps the captured parts";
}

TEST (ArrangedCell, AnFxStripPlaysItsPlacementsForTheSectionAndVariantsGoToTheSecondLane)
{
    ArrangeFixture f;
    f.in.fx[5] = true;
    f.in.fxNotes[5] = { { 13.0, 0.25, 0, 0.9f }, { 15.5, 2.0, 0, 0.9f } };
    f.parts[5] = { { notes (4), 16.0, {}, true, false }, true };
    f.variants[1] = { { notes (5), 16.0, {}, true, false }, true };
    f.variants[5] = { { notes (5), 16.0, {}, true, false }, true };
    const auto cell = arrangedCell (f.old, f.in);

    EXPECT_TRUE (cell.partPlays (13)) << "an FX strip plays though the section does not name it";
    const auto& fx = cell.session.players[13];
    ASSERT_EQ (fx.notes.size(), 2u);
    EXPECT_DOUBLE_EQ (fx.notes[0].start, 13.0) << "exactly its placements, not grooved";
    EXPECT_FALSE (fx.grooveLocked);
    EXPECT_TRUE (fx.roles.notes.empty());
    EXPECT_EQ (fx.seqLengthBarsX100, 400) << "as long as the section";
    EXPECT_TRUE (cell.variant[13].empty()) << "an FX strip has no variant";
    EXPECT_EQ (cell.variant[9].size(), 5u);
    EXPECT_DOUBLE_EQ (cell.variant[9][0].start, 0.01);

    f.in.hasSound[5] = false;
    EXPECT_FALSE (arrangedCell (f.old, f.in).partPlays (13)) << "an empty FX strip plays nothing";
}

// A variant lands in the cell with its own length and strum, and a repeat
// visit plays it so: the part as long as the variant, strummed as written.
TEST (ArrangedCell, AVariantKeepsItsLengthAndStrumAndARevisitPlaysThem)
{
    ArrangeFixture f;
    f.parts[1] = { { notes (3), 16.0, {}, true, false }, true };     // the section's part: four bars
    f.variants[1] = { { notes (5), 8.0, {}, true, true }, true };  // two bars, strummed
    f.variants[3] = { { notes (2), 0.0, {}, true, false }, true }; // no length of its own
    const auto cell = arrangedCell (f.old, f.in);
    ASSERT_EQ (cell.session.players[9].seqLengthBarsX100, 400);
    EXPECT_EQ (cell.variantBeats[9], 8.0);
    EXPECT_TRUE (cell.variantStrum[9]);
    EXPECT_EQ (cell.variantBeats[11], 0.0);
    EXPECT_FALSE (cell.variantStrum[11]);

    const auto visit = revisitCell (cell);
    const auto& strip = visit.session.players[9];
    EXPECT_EQ (strip.notes.size(), 5u);
    EXPECT_TRUE (strip.strum);
    EXPECT_EQ (strip.seqLengthBarsX100, 200) << "the variant's two bars, not the section part's four";
    EXPECT_EQ (strip.loopLengthBarsX100, 200);
    const auto& own = visit.session.players[11];
    EXPECT_EQ (own.notes.size(), 2u);
    EXPECT_FALSE (own.strum);
    EXPECT_EQ (own.seqLengthBarsX100, cell.session.players[11].seqLengthBarsX100) << "its part length stays";
    EXPECT_EQ (visit.session.players[10].notes.size(), cell.session.players[10].notes.size()) << "no variant: the cell's part";
}

TEST (FillCell, OneBarOfTheStripsWithFillNotes)
{
    kobu::SessionData anchor;
    anchor.players.resize (24);
    anchor.players[0].mode = kobu::ModeLoop;
    anchor.players[0].loopLengthBarsX100 = 400;
    anchor.players[3].notes = notes (4);
    FillCellInput in;
    in.anchor = &anchor;
    in.hasSound.fill (true);
    in.hasSound[2] = false;
    in.fx[3] = true;
    in.groove = [] (std::vector<kobu::Note> n) {
        for (auto& note : n)
            note.start += 0.01;
        return n;
    };
    kobu::library::Fill fill;
    fill.name = "ROLL";
    fill.notes[0] = notes (6, 1.5); // spans more than a bar
    fill.notes[2] = notes (2);     // an empty strip
    std::array<kobu::harmony::DegreePart, 8> roles {};
    roles[0].lengthBeats = 4.0;
    roles[0].notes.resize (1);

    int count = 5;
    const auto cell = fillCell (fill, &roles, in, count);
    EXPECT_EQ (count, 13) << "it grows by the notes the cell took";
    EXPECT_TRUE (cell.used && cell.fill);
    EXPECT_EQ (cell.name, "ROLL");
    const bool plays[8] = { true, false, false, true, false, false, false, false };
    for (int m = 0; m < 8; ++m)
        EXPECT_EQ (cell.partPlays (m), plays[m]) << "slot " << m;
    const auto& drums = cell.session.players[0];
    EXPECT_EQ (drums.seqLengthBarsX100, 100);
    EXPECT_EQ (drums.loopLengthBarsX100, 100) << "one bar whatever the notes span, a LOOP too";
    EXPECT_DOUBLE_EQ (drums.notes[0].start, 0.01) << "the part on the band groove";
    EXPECT_DOUBLE_EQ (cell.fills[0][0].start, 0.0) << "the lane as written";
    EXPECT_EQ (drums.roles.notes.size(), 1u);
    EXPECT_EQ (cell.fillParts[0].notes.size(), 1u);
    EXPECT_TRUE (cell.session.players[3].notes.empty()) << "an FX strip without fill notes plays an empty part";

    EXPECT_EQ (fillsLineHead (4, 3, false), juce::String::fromUTF8 ("fills: row 5 \xc2\xb7 3 from the genre sheet:"));
    EXPECT_EQ (cellLineEntry ("ROLL", 6), " ROLL(6)");
}
