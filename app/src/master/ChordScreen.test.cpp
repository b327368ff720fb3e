// Chord screen: the chord texts, folding a cycle into spans and pages, the
// cell widths, the arrows' steps and the tooltips.

#include "ChordScreen.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include "kobu/harmony/ChordTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using kobu::test::mouseAt;
using kobu::ui::ChordScreen;
using Entry = kobu::ui::ChordEntry;

// Gives every chord the same length; tests that need uneven ones change the entries afterwards.
std::vector<Entry> chordsOf (std::initializer_list<const char*> names, double beats = 4.0)
{
    std::vector<Entry> out;
    for (const auto* n : names)
        out.push_back ({ n, beats, false });
    return out;
}

// Measures with the bold font at height 11 that spanMinWidth uses and rounds up to whole pixels,
// so expected widths follow the font instead of being written as numbers.
int boldWidth (const juce::String& s)
{
    return (int) std::ceil (theme::textWidth (theme::font (11.0f, juce::Font::bold), s));
}

// The pointers lead into screen.cells and dangle once the rows are laid out again, so fetch them
// anew after setChords, a resize or a page turn.
std::vector<const ChordScreen::Cell*> cellsOf (const ChordScreen& screen, ChordScreen::CellKind kind)
{
    std::vector<const ChordScreen::Cell*> out;
    for (const auto& c : screen.cells)
        if (c.kind == kind)
            out.push_back (&c);
    return out;
}

class ChordScreenTest : public kobu::test::UiTest
{
protected:
    ChordScreen screen;
    std::vector<int> progressionSteps, optionSteps;

    void SetUp() override
    {
        UiTest::SetUp();
        // At a height of 40 the chord cells start at 13 without the option row and at 19 with it;
        // several expected bounds below rest on these numbers.
        screen.setSize (306, 40);
        // The callbacks only record the steps. The screen's own index stays put, so successive
        // releases in a test all start from the same position.
        screen.onStepProgression = [this] (int d) { progressionSteps.push_back (d); };
        screen.onStepOption = [this] (int d) { optionSteps.push_back (d); };
    }

    // Calls mouseUp directly, so neither visibility nor hitTest plays a part; what remains is the
    // bounds check and isStepEnabled.
    void release (ChordScreen::Hit& hit)
    {
        const auto centre = hit.getLocalBounds().getCentre();
        hit.mouseUp (mouseAt (hit, centre, centre));
    }
};

TEST (ChordTexts, TriadAndBassTextsAsATable)
{
    struct Case
    {
        const char* name;
        const char* triad;
        const char* bass;
    };
    // The rows cover each branch of the quality tests and their order: "Cm7b5" must not stop at
    // "m", nor "Dbmaj7". "Csu" falls just short of "sus" and gives the bare root, and "C/" keeps
    // its slash with no bass behind it.
    const Case cases[] = {
        { "Cm7b5", "Cdim", "Cdim" },
        { "Dbmaj7", "Db", "Db" },
        { "F#m/E", "F#m", "F#m/E" },
        { "Gsus4", "Gsus4", "Gsus4" },
        { "N.C.", "N", "N" },
        { "Bbdim7", "Bbdim", "Bbdim" },
        { "EM7/G#", "E", "E/G#" },
        { "Am7", "Am", "Am" },
        { "Csus2/D", "Csus2", "Csus2/D" },
        { "Faug", "Faug", "Faug" },
        { "G+", "Gaug", "Gaug" },
        { "D5", "D5", "D5" },
        { "A7", "A", "A" },
        { "C", "C", "C" },
        { "b", "b", "b" }, // a one-letter name is its own root
        { "", "", "" },
        { "C/", "C", "C/" },
        { "Bbm7", "Bbm", "Bbm" },
        { "B", "B", "B" },
        { "Ebmaj7/G", "Eb", "Eb/G" },
        { "C+", "Caug", "Caug" },
        { "Csus4add9", "Csus4", "Csus4" },
        { "C5", "C5", "C5" },
        { "Cadd9", "C", "C" },
        { "Abm7b5/C", "Abdim", "Abdim/C" },
        { "#", "#", "#" },
        { "Csu", "C", "C" },
    };
    for (const auto& c : cases)
    {
        const Entry e { c.name, 4.0, false };
        EXPECT_EQ (kobu::ui::chordTriadText (e), c.triad) << c.name;
        EXPECT_EQ (kobu::ui::chordBassText (e), c.bass) << c.name;
    }
}

TEST_F (ChordScreenTest, AnEqualRepeatKeepsOneCycle)
{
    // Chords 0 and 2 match, as do 1 and 3, in name and length, so two of the four are kept while
    // chordCount still says 4.
    screen.setChords (chordsOf ({ "C", "Am", "C", "Am" }));
    EXPECT_EQ (screen.chordCount, 4);
    EXPECT_EQ (screen.cycleLength, 2);
    ASSERT_EQ (screen.chords.size(), 2u);
    // Index 3 counts in the uncut list; 3 % 2 = 1 finds the "Am" in the cycle.
    screen.setCurrentChord (3);
    EXPECT_EQ (screen.currentChord, 1);
    EXPECT_EQ (screen.chords[(size_t) screen.currentChord].name, "Am");

    // Different lengths break the cycle.
    auto uneven = chordsOf ({ "C", "Am", "C", "Am" });
    // The names still repeat, but the second "Am" now lasts 2 beats against 4, so all four chords
    // are needed.
    uneven[3].beats = 2.0;
    screen.setChords (uneven);
    EXPECT_EQ (screen.cycleLength, 4);
    // A cycle must divide the list.
    screen.setChords (chordsOf ({ "C", "Am", "C" }));
    EXPECT_EQ (screen.cycleLength, 3);
}

// The screen folds the chords it is given by the rule the track itself
// repeats by: lengths 1e-6 apart are two lengths for both.
TEST_F (ChordScreenTest, TheCycleIsTheTracksOwnPeriod)
{
    struct Case
    {
        const char* what;
        std::vector<double> beats; // C, Am, C, Am
    };
    // The close lengths are compared with 0.0 because the difference is then exactly the number
    // written; adding 1e-6 to 4.0 would round it and blur which side of the limit it falls on.
    const Case cases[] = {
        { "equal lengths repeat", { 4.0, 2.0, 4.0, 2.0 } },
        { "lengths just inside the tolerance repeat", { 0.0, 2.0, 9e-7, 2.0 } },
        { "lengths 1e-6 apart do not", { 0.0, 2.0, 1e-6, 2.0 } },
    };
    for (const auto& c : cases)
    {
        kobu::harmony::ChordTrack track;
        auto chords = chordsOf ({ "C", "Am", "C", "Am" });
        double at = 0.0;
        for (size_t i = 0; i < chords.size(); ++i)
        {
            chords[i].beats = c.beats[i];
            // Builds the same C, Am pattern as a track, each span starting where the one before it
            // ended.
            track.spans.push_back ({ at, c.beats[i], i % 2 == 0 ? 0 : 9, i % 2 == 0 ? "M" : "m", -1 });
            at += c.beats[i];
        }
        track.beats = at;
        screen.setChords (chords);
        // The expected value is the track's own answer, not a fixed number, so the test checks
        // that the two agree.
        EXPECT_EQ (screen.cycleLength, track.period()) << c.what;
    }
}

TEST_F (ChordScreenTest, EqualNeighboursShareASpanWeighingTheirSum)
{
    // No shorter cycle exists here, so all four chords stay and the two "C" fold into one span of
    // 4 + 4 = 8 beats.
    screen.setChords (chordsOf ({ "C", "C", "Am", "F" }));
    EXPECT_EQ (screen.cycleLength, 4);
    ASSERT_EQ (screen.spans.size(), 3u);
    EXPECT_EQ (screen.spans[0].first, 0);
    EXPECT_EQ (screen.spans[0].count, 2);
    EXPECT_DOUBLE_EQ (screen.spans[0].beats, 8.0);
    const auto chordCells = cellsOf (screen, ChordScreen::chord);
    ASSERT_EQ (chordCells.size(), 3u);
    EXPECT_EQ (chordCells[0]->count, 2);
    // Weights 8, 4, 4: the first cell gets half the free width.
    const int aw = 306, free = (aw - 1) - (screen.spanMinWidth (0) + 1) - (screen.spanMinWidth (1) + 1)
                              - (screen.spanMinWidth (2) + 1);
    // The weights add up to 16, so the first share is free * 8 / 16 rounded down, the same as the
    // integer free / 2. The last + 2 is the two border pixels in a cell's bounds.
    EXPECT_EQ (chordCells[0]->bounds.getWidth(), screen.spanMinWidth (0) + free / 2 + 2);
    // The last cell absorbs what rounding left over, so it must reach the right edge exactly.
    EXPECT_EQ (chordCells[2]->bounds.getRight(), 306);
    // Neighbouring cells share one border column, hence the - 1.
    EXPECT_EQ (chordCells[1]->bounds.getX(), chordCells[0]->bounds.getRight() - 1);

    // A run holding a chord of no length weighs 1.
    auto zero = chordsOf ({ "C", "C", "Am" });
    // One chord without a length makes the whole run's sum 0 although the other lasts 4 beats.
    zero[1].beats = 0.0;
    screen.setChords (zero);
    EXPECT_DOUBLE_EQ (screen.spans[0].beats, 0.0);
    // Two spans remain and the area's budget is again 306 - 1. The weights are 1 and 4, so the
    // first cell gets a fifth of the free width.
    const int freeZero = 305 - (screen.spanMinWidth (0) + 1) - (screen.spanMinWidth (1) + 1);
    EXPECT_EQ (cellsOf (screen, ChordScreen::chord)[0]->bounds.getWidth(),
        screen.spanMinWidth (0) + (int) std::floor (freeZero * 1.0 / 5.0) + 2);
}

TEST_F (ChordScreenTest, TenSpansPageInFivesAndTheSoundingChordTurnsThePage)
{
    screen.setSize (600, 40);
    screen.setChords (chordsOf ({ "C", "Dm", "Em", "F", "G", "Am", "Bdim", "C7", "D7", "E7" }));
    // Whether 5, 6, 7 or 8 spans fit, ten spans need two pages, and evening them out gives 5 each.
    // The result therefore does not hang on exact font widths.
    EXPECT_EQ (screen.perPage, 5);
    EXPECT_EQ (screen.page, 0);
    auto chordCells = cellsOf (screen, ChordScreen::chord);
    ASSERT_EQ (chordCells.size(), 5u);
    EXPECT_EQ (chordCells[0]->first, 0);
    // Span 7 at 5 per page lies on page 7 / 5 = 1, whose first cell holds chord 5.
    screen.setCurrentChord (7);
    EXPECT_EQ (screen.page, 1);
    chordCells = cellsOf (screen, ChordScreen::chord);
    ASSERT_EQ (chordCells.size(), 5u);
    EXPECT_EQ (chordCells[0]->first, 5);
    EXPECT_EQ (chordCells.back()->bounds.getRight(), 600);

    // A narrow screen shrinks the page but keeps one span on it.
    screen.setSize (40, 40);
    // Too narrow for two spans side by side, so the search goes down to its floor of 1.
    EXPECT_EQ (screen.perPage, 1);
    EXPECT_EQ (cellsOf (screen, ChordScreen::chord).size(), 1u);
    // Chord 7 is still the sounding one, and with one span per page its page number equals its
    // span number.
    EXPECT_EQ (screen.page, 7);
    screen.setSize (120, 40);
    // How many spans fit in 120 pixels depends on the font, so the test asks for limits: more than
    // one, fewer than eight, and a count that fitsPerPage accepts.
    EXPECT_GT (screen.perPage, 1);
    EXPECT_FALSE (screen.fitsPerPage (8, 120));
    EXPECT_TRUE (screen.fitsPerPage (screen.perPage, 120));
    EXPECT_EQ (cellsOf (screen, ChordScreen::chord).back()->bounds.getRight(), 120);
}

TEST_F (ChordScreenTest, ChordsReadingAlikeAreSizedByTheirBassTextOrName)
{
    struct Case
    {
        std::vector<const char*> names;
        std::vector<juce::String> measured;
    };
    // In the first case both chords have the triad text "C" and no bass, so each is measured by
    // its full name. In the third, "C/E" is set apart by its bass text, while "F" has no neighbour
    // reading the same and keeps its triad text.
    const Case cases[] = {
        { { "C", "Cmaj7" }, { "C", "Cmaj7" } },
        { { "C7", "Am" }, { "C", "Am" } },     // alone: the triad text
        { { "C", "C/E", "F" }, { "C", "C/E", "F" } },
        { { "Am7", "Am", "C" }, { "Am7", "Am", "C" } },
    };
    for (const auto& c : cases)
    {
        std::vector<Entry> list;
        for (const auto* n : c.names)
            list.push_back ({ n, 4.0, false });
        screen.setChords (list);
        // An assertion that ends the test here, because the loop below indexes the spans by
        // position.
        ASSERT_EQ (screen.spans.size(), c.measured.size());
        for (size_t i = 0; i < c.measured.size(); ++i)
            EXPECT_EQ (screen.spanMinWidth (i), boldWidth (c.measured[i]) + 6) << c.names[i];
    }
}

TEST_F (ChordScreenTest, NoChordsGiveOneEmptyCellWithoutArrowsOrCounter)
{
    // These fields are set directly, which lays nothing out; the setChords call after them does.
    screen.progressionCount = 3;
    screen.optionCount = 2;
    screen.fromLoop = true;
    screen.setChords ({});
    ASSERT_EQ (screen.cells.size(), 3u); // the option row's two arrows and the empty cell
    EXPECT_EQ (cellsOf (screen, ChordScreen::empty).size(), 1u);
    EXPECT_TRUE (cellsOf (screen, ChordScreen::counter).empty());
    EXPECT_TRUE (cellsOf (screen, ChordScreen::prevProgression).empty());
    // Three progression choices are not enough to show the arrows when there are no chords, while
    // the option arrows do not depend on chords.
    EXPECT_FALSE (screen.hits[0].isVisible());
    EXPECT_TRUE (screen.hits[2].isVisible());

    // Hiding the option row through the plain field needs an explicit layout.
    screen.optionCount = 0;
    screen.layoutRows();
    ASSERT_EQ (screen.cells.size(), 1u);
    EXPECT_EQ (screen.cells[0].kind, ChordScreen::empty);
    // The cell takes the full width because no arrow columns are cut off, and starts under the
    // 13-pixel strip, leaving 40 - 13 = 27. There is no lock cell either, although fromLoop is
    // set.
    EXPECT_EQ (screen.cells[0].bounds, juce::Rectangle<int> (0, 13, 306, 27));
}

TEST_F (ChordScreenTest, ArrowsStepOnlyWhereTheyCanAndTheirBorderPassesToTheScreen)
{
    screen.progressionCount = 3;
    screen.optionCount = 3;
    screen.optionIndex = 1;
    // The middle option is current, so both directions exist by index and readiness alone decides
    // between them.
    screen.optionReady = { true, true, false };
    screen.setChords (chordsOf ({ "C", "Am" }));
    ASSERT_TRUE (screen.hits[1].isVisible());
    screen.setVisible (true); // so that it finds the component under a point
    release (screen.hits[0]); // at the first choice
    release (screen.hits[1]);
    // Only the second release counted: the index is 0, so there is nothing before it.
    EXPECT_EQ (progressionSteps, std::vector<int> { 1 });
    release (screen.hits[3]); // option 3 is still being built
    release (screen.hits[2]);
    // Option 1 is ready, so stepping back works; the release on the next arrow left no entry.
    EXPECT_EQ (optionSteps, std::vector<int> { -1 });

    // A release outside the hit does nothing.
    screen.hits[1].mouseUp (mouseAt (screen.hits[1], { -5, 5 }, { 5, 5 }));
    EXPECT_EQ (progressionSteps.size(), 1u);

    const auto& next = screen.hits[1];
    EXPECT_EQ (screen.getComponentAt (next.getBounds().getCentre()), &next);
    // The next arrow's bounds are 282, 19, 24 x 21. Its corner at (282, 19) also lies on the last
    // pixel row of the option arrow above, so both borders must let the point through.
    EXPECT_EQ (screen.getComponentAt (next.getPosition()), &screen);
    // getBottomRight lies just outside the bounds, so one pixel is taken off to reach the last one
    // inside, (305, 39).
    EXPECT_EQ (screen.getComponentAt (next.getBounds().getBottomRight() - juce::Point<int> (1, 1)), &screen);

    // The counter cell stands at the row's right end with the option row.
    const auto counters = cellsOf (screen, ChordScreen::counter);
    ASSERT_EQ (counters.size(), 1u);
    // The arrow column is 24 wide and shares one pixel with the counter cell, which leaves 23.
    EXPECT_EQ (counters[0]->bounds.getRight(), 306 - 23);
}

TEST_F (ChordScreenTest, TooltipsSayWhatEachArrowDoes)
{
    screen.progressionCount = 3;
    screen.setChords (chordsOf ({ "C", "Am" }));
    // setChords does not touch the tooltips, so fields set by hand need this call before the texts
    // are compared.
    screen.updateCaption();
    EXPECT_EQ (screen.hits[1].getTooltip(), "Next chord progression (1 of 3). The band follows from the next bar.");
    EXPECT_EQ (screen.hits[0].getTooltip(), "Previous chord progression (1 of 3). The band follows from the next bar.");
    // The screen itself has a tooltip only while its chords come from a loop.
    EXPECT_EQ (screen.getTooltip(), "");

    screen.optionCount = 2;
    screen.optionIndex = 0;
    // The current option is the first and the second is not ready, so the next arrow's target is
    // the one being built.
    screen.optionReady = { true, false };
    screen.updateCaption();
    EXPECT_EQ (screen.hits[3].getTooltip(), "Option 2 is still being built. It opens when it is ready.");
    // There is no option before the first, so the target is out of range and the arrow gets the
    // general text with the current position.
    EXPECT_EQ (screen.hits[2].getTooltip(),
        "Previous option (1 of 2). The drums stay; the music around them changes.");
    // A name adds the "Now" sentence, and with the second option ready the next arrow changes to
    // the general text.
    screen.optionName = "Option B";
    screen.optionReady = { true, true };
    screen.updateCaption();
    EXPECT_EQ (screen.hits[3].getTooltip(),
        "Next option (1 of 2). The drums stay; the music around them changes. Now: Option B leads.");

    // The flag swaps "progression" for "loop" in the arrows' tooltips and gives the screen its
    // own; the name appears in both.
    screen.fromLoop = true;
    screen.loopName = "Keys 01";
    screen.updateCaption();
    EXPECT_EQ (screen.getTooltip(), "Chords from the loop that leads: Keys 01. The band follows them.");
    EXPECT_EQ (screen.hits[1].getTooltip(),
        "Next chord loop (1 of 3). The band follows from the next bar. Now: Keys 01.");
    // Without a name the colon and the name drop out together, leaving a complete sentence.
    screen.loopName = {};
    screen.updateCaption();
    EXPECT_EQ (screen.getTooltip(), "Chords from the loop that leads. The band follows them.");
}

TEST_F (ChordScreenTest, FitLabelFallsBackToTheTriadWithAnEllipsis)
{
    screen.setChords (chordsOf ({ "F#m7b5/C" }));
    // Made by hand so that its width can be chosen freely; fitLabel takes only first and the width
    // from it.
    ChordScreen::Cell cell { ChordScreen::chord, 0, 1, { 0, 0, 400, 30 } };
    auto label = screen.fitLabel (cell);
    EXPECT_EQ (label.text, "F#m7b5/C");
    EXPECT_EQ (label.height, 13.0f);
    // Adding the 8 pixels that fitLabel takes off leaves exactly the room the bass text needs at
    // height 11. The full name is too wide, and so is the bass text at 13.
    cell.bounds.setWidth (boldWidth ("F#dim/C") + 8);
    label = screen.fitLabel (cell);
    EXPECT_EQ (label.text, "F#dim/C");
    EXPECT_FALSE (label.ellipsis);
    // The room is 6 - 8 = -2, so no text fits and the fallback must appear.
    cell.bounds.setWidth (6);
    label = screen.fitLabel (cell);
    EXPECT_EQ (label.text, "F#dim");
    EXPECT_EQ (label.height, 11.0f);
    EXPECT_TRUE (label.ellipsis);
}

TEST_F (ChordScreenTest, CellsAreNamedByWhatTheyDo)
{
    using C = ChordScreen::Cell;
    struct Case
    {
        C cell;
        const char* name;
    };
    // The ranges end on the last chord, not one past it: 3 with count 4 ends at 6, 0 with count 2
    // at 1. The values 8 and -1 lie outside the enumerators and must give an empty name; the
    // enum's fixed int32_t type can hold them.
    const Case cases[] = {
        { { ChordScreen::prevProgression, -1, 1, {} }, "prev" },
        { { ChordScreen::nextProgression, -1, 1, {} }, "next" },
        { { ChordScreen::prevOption, -1, 1, {} }, "opt.prev" },
        { { ChordScreen::nextOption, -1, 1, {} }, "opt.next" },
        { { ChordScreen::lock, -1, 1, {} }, "lock" },
        { { ChordScreen::chord, 3, 4, {} }, "chord3-6" },
        { { ChordScreen::chord, 3, 1, {} }, "chord3" },
        { { ChordScreen::chord, 0, 2, {} }, "chord0-1" },
        { { ChordScreen::counter, -1, 1, {} }, "count" },
        { { ChordScreen::empty, -1, 1, {} }, "none" },
        { { (ChordScreen::CellKind) 8, -1, 1, {} }, "" },
        { { (ChordScreen::CellKind) -1, -1, 1, {} }, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ChordScreen::areaName (c.cell), c.name) << (int) c.cell.kind;
}

TEST_F (ChordScreenTest, TheStateLineSaysWhatTheScreenShows)
{
    screen.setBounds (10, 4, 306, 40);
    screen.progressionCount = 3;
    // The index counts from 0 and the line from 1, so this appears as "choice 2/3".
    screen.progressionIndex = 1;
    // Eight chords repeat after four, which the line reports as "cycle 4 of 8".
    screen.setChords (chordsOf ({ "Am", "F", "C", "G", "Am", "F", "C", "G" }));
    screen.setCurrentChord (2);
    auto line = screen.describe();
    EXPECT_TRUE (line.startsWith ("chords 10,4 306x40 rows 1 walk choice 2/3 cycle 4 of 8 sounding 2 page 0 |")) << line;
    EXPECT_FALSE (line.contains (" option "));
    juce::String cells;
    // Chord widths depend on the font, so the expected tail is put together from the cells by the
    // same rule: x, then the width without its two border pixels.
    for (const auto& cell : screen.cells)
    {
        cells << " " << ChordScreen::areaName (cell);
        if (cell.kind == ChordScreen::chord)
            cells << "'" << screen.fitLabel (cell).text << "'";
        cells << " " << cell.bounds.getX() << "+" << cell.bounds.getWidth() - 2;
    }
    EXPECT_TRUE (line.endsWith ("|" + cells)) << line;
    // The arrows have fixed widths and can be written out: 24 - 2 = 22, with the right one at 306
    // - 24 = 282.
    EXPECT_TRUE (line.contains (" prev 0+22 next 282+22")) << line;
    EXPECT_TRUE (line.contains (" chord0'Am' ")) << line;

    // describe reads the flags at the moment of the call, so no new layout is needed for these
    // words to change.
    screen.fromLoop = true;
    screen.pending = true;
    // Three choices are still set, but locked goes before walk.
    EXPECT_TRUE (screen.describe().contains (" locked choice 2/3")) << screen.describe();
    EXPECT_TRUE (screen.describe().contains (" sounding 2 queued page 0 |"));

    screen.progressionCount = 1;
    screen.progressionIndex = 0;
    screen.fromLoop = false;
    EXPECT_TRUE (screen.describe().contains (" rows 1 one choice 1/1"));
}

TEST_F (ChordScreenTest, TheStateLineOfAnEmptyScreenAndOfTheOptionRow)
{
    screen.fromLoop = true;
    screen.setChords ({});
    // Empty goes before locked. The choice reads "1/0" because the index is always shown plus one,
    // even with a count of 0.
    EXPECT_TRUE (screen.describe().contains (" rows 1 empty choice 1/0 cycle 0 of 0 sounding -1 page 0 | none "))
        << screen.describe();

    screen.optionCount = 3;
    screen.optionIndex = 0;
    screen.optionName = "WARM";
    // One flag per option, in order, gives "+.."; the option row also raises the row count to 2.
    screen.optionReady = { true, false, false };
    screen.setChords (chordsOf ({ "C" }));
    auto line = screen.describe();
    EXPECT_TRUE (line.contains (" rows 2 locked")) << line;
    EXPECT_TRUE (line.contains (" option 1/3 'WARM' ready +.. sounding -1")) << line;
    // With no flags at all every option lies beyond the list and counts as ready.
    screen.optionReady.clear();
    EXPECT_TRUE (screen.describe().contains ("ready +++ ")) << screen.describe();
    // The single flag covers the first option; the other two lie beyond the list and show "+".
    screen.optionReady = { false };
    EXPECT_TRUE (screen.describe().contains ("ready .++ "));
}

TEST_F (ChordScreenTest, RandomLabelsAlwaysGiveAShortLabel)
{
    // The fixed seed makes every run produce the same texts, so a failure can be repeated.
    std::mt19937 rng (17121);
    // The pieces mix roots, accidentals, qualities and slashes in any order, with one character
    // that takes two bytes in UTF-8, a space and an empty piece.
    const char* pieces[] = { "C", "D", "b", "#", "m", "M", "maj", "7", "5", "sus", "4", "dim", "aug", "+", "/", "E",
                             "N.C.", "\xc3\xa9", " ", "" };
    for (int round = 0; round < 500; ++round)
    {
        std::string text;
        // Takes 0 to 7 pieces, so an empty name can occur too.
        for (int i = (int) (rng() % 8); i > 0; --i)
            text += pieces[rng() % std::size (pieces)];
        const Entry e { juce::String::fromUTF8 (text.c_str()), 4.0, false };
        const auto triad = kobu::ui::chordTriadText (e);
        // The triad text can be longer than the name, as "C+" becomes "Caug", but only by a few
        // characters.
        ASSERT_LE (triad.length(), e.name.length() + 3) << text;
        // Holds with or without a bass, since the bass text is the triad text with something
        // appended or nothing.
        ASSERT_TRUE (kobu::ui::chordBassText (e).startsWith (triad)) << text;
        screen.setChords ({ e });
        for (const auto& cell : screen.cells)
            if (cell.kind == ChordScreen::chord)
            {
                // The root keeps at least the first character, so only an empty name may give an
                // empty label.
                ASSERT_TRUE (screen.fitLabel (cell).text.isNotEmpty() || e.name.isEmpty()) << text;
            }
        ASSERT_TRUE (screen.describe().startsWith ("chords "));
    }
}
} // namespace
