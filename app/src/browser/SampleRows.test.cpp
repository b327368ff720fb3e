/*
 * Sends made-up mouse events to the browser's rows and cards, counts the callbacks they raise, and
 * checks painted colours by counting pixels in snapshots. The fixture's wire methods route a
 * component's callbacks into one shared counter struct, and pressAndDrag plays a press plus one
 * move without a release. Table-driven tests build a new component per case and clear the counters
 * first, while the longer sequences let the counts add up and so depend on the order of their
 * steps.
 */
#include "browser/SampleRows.h"

#include "browser/FolderRow.h"
#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

using kobu::test::mouseAt;
using kobu::ui::FavoriteRow;
using kobu::ui::FolderRow;
using kobu::ui::MatchCard;
using kobu::ui::SampleRow;

namespace
{
/** Counts what a component reported through its callbacks. */
struct Presses
{
    int play = 0, click = 0, heart = 0, drag = 0, step = 0, pick = 0, remove = 0, toggle = 0;
};

class SampleRowsTest : public kobu::test::UiTest
{
protected:
    // The lambdas hold the fixture, so a wired component must not outlive it. The components here
    // are locals of a test body and go first.
    void wire (SampleRow& r)
    {
        r.onPlay = [this] { ++got.play; };
        r.onClick = [this] { ++got.click; };
        r.onHeart = [this] { ++got.heart; };
        r.onDrag = [this] (const juce::MouseEvent&) { ++got.drag; };
    }

    void wire (MatchCard& c)
    {
        c.onStep = [this] (int) { ++got.step; };
        c.onPlay = [this] { ++got.play; };
        c.onHeart = [this] { ++got.heart; };
        // Lock and heart presses share one counter, so the empty card's sum of counts covers the
        // lock as well although it names no lock.
        c.onLock = [this] { ++got.heart; };
        c.onPick = [this] { ++got.pick; };
        c.onDrag = [this] (const juce::MouseEvent&) { ++got.drag; };
    }

    /** A press at `from` followed by a drag to `to`. */
    template <typename C> void pressAndDrag (C& c, juce::Point<int> from, juce::Point<int> to)
    {
        // No mouseUp follows, so a test may send more mouseDrag events that still belong to this
        // press. The last argument of mouseAt is where the press began, which stays at from while
        // the pointer moves.
        c.mouseDown (mouseAt (c, from, from));
        c.mouseDrag (mouseAt (c, to, from));
    }

    Presses got;
};

SampleRow::Data sampleData (bool showHeart)
{
    SampleRow::Data d;
    d.name = "deep bass";
    d.bpmText = "120";
    d.keyText = "Am";
    d.shelf = 2;
    d.showScore = true;
    d.score = 72;
    d.showHeart = showHeart;
    return d;
}
} // namespace

TEST_F (SampleRowsTest, ARowPressFindsPlayHeartOrClick)
{
    // With a width of 300 the heart zone runs from x 270 to 287 and the grip starts at 288. The
    // zones on the right are counted from the right edge, those on the left from 0.
    constexpr int w = 300;
    struct Case
    {
        int x;
        bool showHeart;
        int play, heart, click;
    } cases[] = {
        { 3, true, 1, 0, 0 },      // first pixel of the play zone
        { 22, true, 1, 0, 0 },     // last pixel of the play zone
        { 23, true, 0, 0, 1 },     // just past it
        { 2, true, 0, 0, 1 },      // the shelf strip
        { w - 30, true, 0, 1, 0 }, // first pixel of the heart zone
        { w - 13, true, 0, 1, 0 }, // last pixel of the heart zone
        { w - 12, true, 0, 0, 1 }, // the grip
        { w - 31, true, 0, 0, 1 }, // the key column
        { w - 20, false, 0, 0, 1 }, // no heart zone on a row without a sample
    };
    for (const auto& c : cases)
    {
        SampleRow row;
        row.setSize (w, 21);
        row.setData (sampleData (c.showHeart));
        // Cleared per case because got belongs to the fixture; without it the second play case
        // would read 2.
        got = {};
        wire (row);
        row.mouseDown (mouseAt (row, { c.x, 10 }, { c.x, 10 }));
        EXPECT_EQ (got.play, c.play) << "x " << c.x;
        EXPECT_EQ (got.heart, c.heart) << "x " << c.x;
        EXPECT_EQ (got.click, c.click) << "x " << c.x;
    }
}

TEST_F (SampleRowsTest, ARowStartsOneDragPastFourPixelsAndNoneFromItsControls)
{
    struct Case
    {
        const char* what;
        juce::Point<int> from, to;
        int drags;
    } cases[] = {
        { "distance 4", { 100, 10 }, { 104, 10 }, 0 },
        { "distance 5", { 100, 10 }, { 105, 10 }, 1 },
        { "distance 4.4 rounds to 4", { 100, 10 }, { 104, 12 }, 0 },
        { "a press on the play control that moves inside it", { 5, 10 }, { 20, 4 }, 0 },
        { "a pointer back over the play zone", { 60, 10 }, { 10, 10 }, 0 },
        { "a press on the heart", { 280, 10 }, { 200, 10 }, 0 },
    };
    for (const auto& c : cases)
    {
        SampleRow row;
        row.setSize (300, 21);
        row.setData (sampleData (true));
        got = {};
        wire (row);
        pressAndDrag (row, c.from, c.to);
        EXPECT_EQ (got.drag, c.drags) << c.what;
    }

    SampleRow row;
    row.setSize (300, 21);
    wire (row);
    // This row was never given data and must still drag. The counter still holds 0 from the last
    // table case, whose expected count is 0.
    pressAndDrag (row, { 100, 10 }, { 110, 10 });
    row.mouseDrag (mouseAt (row, { 150, 10 }, { 100, 10 }));
    EXPECT_EQ (got.drag, 1) << "one drag per press";
    pressAndDrag (row, { 100, 10 }, { 110, 10 });
    EXPECT_EQ (got.drag, 2) << "the next press may drag again";
}

TEST_F (SampleRowsTest, AnEmptyCardIgnoresEveryPressAndAOneSuggestionCardHasNoSteps)
{
    MatchCard card;
    card.setSize (400, 52);
    card.texts[0] = "FX";
    wire (card);
    // Steps of 7 and 5 sample the whole 400 x 52 face, so no button may answer while the card has
    // no suggestions, even with a text set.
    for (int x = 0; x < 400; x += 7)
        for (int y = 0; y < 52; y += 5)
        {
            ASSERT_EQ (card.partAt ({ x, y }), MatchCard::outside) << x << "," << y;
            card.mouseDown (mouseAt (card, { x, y }, { x, y }));
        }
    EXPECT_EQ (got.step + got.play + got.heart + got.pick + got.drag, 0);

    card.count = 1;
    card.position = 1;
    for (int part : { (int)MatchCard::previous, (int)MatchCard::next })
    {
        const auto p = card.buttonArea (part).getCentre ();
        // The arrows are still found by the hit test on a 1/1 card; it is the press that must do
        // nothing. The assertion proves the press really lands on the arrow.
        ASSERT_EQ (card.partAt (p), part);
        card.mouseDown (mouseAt (card, p, p));
    }
    EXPECT_EQ (got.step, 0) << "1/1 has nowhere to step";

    // Both arrows are drawn disabled on 1/1; on 1/2 the next arrow is live.
    const auto liveArrow = [&card]
    {
        // A new snapshot is taken per call and the card is held by reference, so the second call
        // sees the count changed from 1 to 2.
        const auto shot = kobu::test::snapshot (card);
        return kobu::test::countPixels (shot, card.buttonArea (MatchCard::next),
            [] (juce::Colour p) { return kobu::test::nearColour (p, theme::textDim, 6); });
    };
    EXPECT_EQ (liveArrow (), 0);
    card.count = 2;
    EXPECT_GT (liveArrow (), 0);
    const auto next = card.buttonArea (MatchCard::next).getCentre ();
    card.mouseDown (mouseAt (card, next, next));
    EXPECT_EQ (got.step, 1);
}

TEST_F (SampleRowsTest, ACardsTextAreaAndItsBodyDrag)
{
    // The text area is the width less 155 and never below 0: 150 would give -5 and reads 0, 156
    // gives 1, 400 gives 245.
    for (const auto& [width, text] : { std::pair { 150, 0 }, { 155, 0 }, { 156, 1 }, { 400, 245 } })
    {
        MatchCard card;
        card.setSize (width, 52);
        EXPECT_EQ (card.textAreaWidth (), text) << width;
    }

    MatchCard card;
    card.setSize (400, 52);
    card.count = 3;
    card.position = 2;
    wire (card);
    pressAndDrag (card, { 50, 20 }, { 54, 20 });
    EXPECT_EQ (got.drag, 0) << "distance 4";
    // Continues the press at x 50 that has moved 4 so far. At 55 the distance is 5 and the drag
    // starts; the move to 90 must not start a second one, and the single press picks the card
    // once.
    card.mouseDrag (mouseAt (card, { 55, 20 }, { 50, 20 }));
    card.mouseDrag (mouseAt (card, { 90, 20 }, { 50, 20 }));
    EXPECT_EQ (got.drag, 1) << "one drag per press";
    EXPECT_EQ (got.pick, 1);

    const auto play = card.buttonArea (MatchCard::play).getCentre ();
    pressAndDrag (card, play, play - juce::Point<int> (100, 0));
    EXPECT_EQ (got.drag, 1) << "a press on a button drags nothing";
    EXPECT_EQ (got.play, 1);
}

TEST_F (SampleRowsTest, SavedPlayerCrossAndFolderRowToggle)
{
    FavoriteRow fav;
    fav.setSize (300, 34);
    fav.onRemove = [this] { ++got.remove; };
    fav.onDrag = [this] (const juce::MouseEvent&) { ++got.drag; };
    const juce::Point<int> cross (292, 17);
    fav.mouseDown (mouseAt (fav, cross, cross));
    fav.mouseUp (mouseAt (fav, cross, cross));
    EXPECT_EQ (got.remove, 1) << "a still release on the cross";
    fav.mouseDown (mouseAt (fav, cross, cross));
    // The release is 2 below the press, which is enough for the cross to ignore it. Removal
    // therefore needs both a press and a release that stay put.
    fav.mouseUp (mouseAt (fav, cross + juce::Point<int> (0, 2), cross));
    EXPECT_EQ (got.remove, 1) << "a moved release keeps the player";
    fav.mouseDown (mouseAt (fav, { 200, 17 }, { 200, 17 }));
    fav.mouseUp (mouseAt (fav, { 200, 17 }, { 200, 17 }));
    EXPECT_EQ (got.remove, 1) << "a release left of the cross";
    pressAndDrag (fav, cross, cross + juce::Point<int> (0, 10));
    EXPECT_EQ (got.drag, 0) << "no drag from the cross";

    struct Case
    {
        // At depth 1 the edge is 12 + 20 = 32, so x 31 toggles and x 32 clicks. At depth 2 it is
        // 44, yet x 30 clicks there because that row has no children.
        bool hasChildren;
        int depth, x;
        bool moved;
        int toggles, clicks;
    } cases[] = {
        { false, 0, 2, false, 0, 1 }, // no children: the chevron's place just chooses
        { false, 2, 30, false, 0, 1 },
        { true, 1, 31, false, 1, 0 }, // 12 x depth + 20 is the chevron's edge
        { true, 1, 32, false, 0, 1 },
        { true, 0, 5, true, 0, 0 }, // a press that became a drag
    };
    for (const auto& c : cases)
    {
        FolderRow row;
        row.setSize (200, 18);
        row.setRow ("Drums", 4, c.depth, c.hasChildren, false);
        got = {};
        row.onToggle = [this] { ++got.toggle; };
        row.onClick = [this] { ++got.click; };
        const juce::Point<int> at (c.x, 9);
        // Just the release is sent: the row judges from that event alone, comparing its position
        // with where the press began. The moved case ends 6 lower and must neither toggle nor
        // click.
        row.mouseUp (mouseAt (row, at, c.moved ? at + juce::Point<int> (0, 6) : at));
        EXPECT_EQ (got.toggle, c.toggles) << "x " << c.x;
        EXPECT_EQ (got.click, c.clicks) << "x " << c.x;
    }
}

TEST_F (SampleRowsTest, ScoreColoursAndTheMissingScore)
{
    for (int mode : { 0, 1 })
    {
        // Set before the table below is built, so the expected colours are read under the mode
        // being tested.
        useMode (mode);
        struct Case
        {
            int score;
            juce::Colour colour;
        } cases[] = { { -1, theme::textDim }, { 0, theme::red }, { 49, theme::red }, { 50, theme::amber },
            { 79, theme::amber }, { 80, theme::mint }, { 100, theme::mint } };
        for (const auto& c : cases)
            EXPECT_EQ (kobu::ui::scoreColour (c.score), c.colour) << "score " << c.score << " mode " << mode;

        // A row without a score shows a dim tick and dash and none of the score colours.
        SampleRow row;
        row.setSize (300, 24);
        auto d = sampleData (true);
        d.score = -1;
        row.setData (d);
        const auto shot = kobu::test::snapshot (row);
        // Counts in from the right edge: 12 for the grip, 18 for the heart, then two columns of 30
        // and the 34 of the score itself, which puts the column at x 176 to 209.
        const juce::Rectangle<int> column (300 - 12 - 18 - 30 - 30 - 34, 0, 34, 24);
        const auto count = [&] (juce::Colour c)
        {
            return kobu::test::countPixels (
                shot, column, [c] (juce::Colour p) { return kobu::test::nearColour (p, c, 10); });
        };
        EXPECT_EQ (count (theme::red) + count (theme::amber) + count (theme::mint), 0);
        EXPECT_GE (count (theme::textDim), 20) << "the dim tick, 2 x 10";
        // Leaving out the left 6 pixels skips the tick, so what still differs from the surface
        // colour must be the dash.
        const auto dash = column.withTrimmedLeft (6);
        EXPECT_GT (kobu::test::countPixels (shot, dash,
                       [] (juce::Colour p) { return !kobu::test::nearColour (p, theme::surface, 10); }),
            4)
            << "the dash right of the tick";
    }
}
