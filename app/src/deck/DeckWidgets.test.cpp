// The cue pads, the CUE button, the deck clock and the QUANT chip: the texts
// their owners rely on, what each size draws, and which presses reach the
// callbacks.

#include "deck/DeckWidgets.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using kobu::test::mouseAt;
using kobu::ui::CueButton;
using kobu::ui::CuePad;
using kobu::ui::DeckClock;
using kobu::ui::LaunchChip;
namespace deck = kobu::ui::deck;

const juce::Colour kPlayer (0xff8b7cffu);

// Rebuilds the event from mouseAt with the right button as its only modifier, because a MouseEvent
// cannot be altered once made. The press point and the current point coincide, so it reads as a
// plain click.
juce::MouseEvent rightAt (juce::Component& c, juce::Point<int> p)
{
    const auto e = mouseAt (c, p, p);
    return juce::MouseEvent (e.source, e.position, juce::ModifierKeys::rightButtonModifier, 1.0f, 0.0f, 0.0f,
        0.0f, 0.0f, &c, &c, e.eventTime, e.mouseDownPosition, e.mouseDownTime, 1, false);
}

// Draws straight through paintPad with hovering off, so neither a window nor the real mouse
// affects the result. Give the pad its size first: the image is made as large as the pad.
juce::Image paintedPad (CuePad& pad)
{
    juce::Image image (juce::Image::ARGB, pad.getWidth (), pad.getHeight (), true);
    juce::Graphics g (image);
    pad.paintPad (g, false);
    return image;
}

// Both numbers count from 0 while the pad's texts count from 1: bar 4 reads BAR 5, and sameAs 1
// reads as cue 2. The defaults stand for no repeated material and no loop.
deck::Cue cueAtBar (int bar, int sameAs = -1, double loopBars = 0.0)
{
    deck::Cue c;
    c.bar = bar;
    c.sameAs = sameAs;
    c.loopBars = loopBars;
    return c;
}

using DeckWidgetsTest = kobu::test::UiTest;

// ---- Cue pads ----------------------------------------------------------------

TEST_F (DeckWidgetsTest, APadShowsItsNumberWithinOneToEightAndNamesTheSameMaterial)
{
    CuePad pad (kPlayer);
    pad.setCue (0, cueAtBar (4, 1), 4);
    EXPECT_EQ (pad.number, 1);
    EXPECT_FALSE (pad.divider);
    EXPECT_EQ (pad.getTooltip (), "the same material as cue 2");
    pad.setCue (9, cueAtBar (4), 4);
    EXPECT_EQ (pad.number, 8);
    EXPECT_TRUE (pad.divider);
    EXPECT_EQ (pad.getTooltip (), "");
    // An unset cue names nothing, whatever its record says.
    deck::Cue unset;
    // By the zero-based count this would name cue 1, so the empty tooltip has to come from the cue
    // being unset and not from a missing reference.
    unset.sameAs = 0;
    pad.setCue (3, unset, 0);
    EXPECT_EQ (pad.getTooltip (), "");
}

TEST_F (DeckWidgetsTest, ThePadTextsNameTheBarTheStartAndTheLoop)
{
    CuePad pad (kPlayer);
    pad.setCue (1, cueAtBar (4, -1, 0.5), 0);
    EXPECT_EQ (pad.barText (true), "BAR 5");
    EXPECT_EQ (pad.barText (false), "5");
    EXPECT_EQ (pad.loopText (), "1/2");
    pad.setCue (1, cueAtBar (4, -1, 4.0), 0);
    EXPECT_EQ (pad.loopText (), "4");
    // A cue known by its time alone has no bar to print, so the long form falls back to CUE and
    // the short one to a dash; the start flag overrides that.
    deck::Cue timed;
    timed.seconds = 3.0;
    pad.setCue (1, timed, 0);
    EXPECT_EQ (pad.barText (true), "CUE");
    EXPECT_EQ (pad.barText (false), "-");
    timed.start = true;
    pad.setCue (1, timed, 0);
    EXPECT_EQ (pad.barText (true), "START");
}

TEST_F (DeckWidgetsTest, TheFirstEmptyPadInvitesACueAsFarAsItsWidthAllows)
{
    struct Case
    {
        int w, h;
        const char* text;
    };
    // Large (34 px high): the plus at 28, "SET HERE" where its 60 px fit beyond it and its margin.
    // Small (24 px high): the plus at 23, "SET" only, nothing where its 23 px do not fit.
    for (const auto& c : { Case { 102, 40, "SET HERE" }, Case { 101, 40, "SET" }, Case { 72, 40, "SET" },
             Case { 200, 24, "SET" }, Case { 60, 24, "SET" }, Case { 59, 24, "" }, Case { 39, 40, "" },
             Case { 120, 17, "" } })
    {
        // A fresh pad per row keeps one case from leaking into the next. The widths sit on both
        // sides of each limit: 102 against 101 for the long text on a large pad, 60 against 59 for
        // SET on a small one. The 200 px row shows that height alone rules out the long text.
        CuePad pad (kPlayer);
        pad.setCue (1, {}, 0);
        pad.nextFree = true;
        pad.setSize (c.w, c.h);
        EXPECT_EQ (pad.inviteText (), juce::String (c.text)) << c.w << "x" << c.h;
    }
    CuePad pad (kPlayer);
    pad.setSize (120, 40);
    pad.setCue (1, {}, 0);
    EXPECT_EQ (pad.inviteText (), ""); // not the first free one
}

TEST_F (DeckWidgetsTest, ATinyPadDrawsOnlyItsCentredNumberSquare)
{
    struct Case
    {
        int w, h;
        bool tiny;
    };
    for (const auto& c :
        { Case { 39, 30, true }, Case { 120, 17, true }, Case { 44, 30, false }, Case { 120, 18, false } })
    {
        CuePad pad (kPlayer);
        pad.setCue (1, cueAtBar (12), 4);
        pad.lamp = 1;
        pad.setSize (c.w, c.h);
        const auto image = paintedPad (pad);
        // The expected side is the height less 2, held between 8 and 14: a height of 17 gives 15,
        // cut to 14, and 18 and 30 end there too, so all four cases expect 14.
        const int t = std::min (std::max (c.h - 2, 8), 14);
        // A tiny pad centres the square, at 19 - 7 = 12 across for a width of 39; the other sizes
        // start it at 4.
        const juce::Rectangle<int> square (c.tiny ? c.w / 2 - t / 2 : 4, c.h / 2 - t / 2, t, t);
        int outside = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (!square.contains (x, y)
                    && image.getPixelAt (x, y).getARGB () != theme::surface.getARGB ())
                    ++outside;
        // Checked in both directions: a tiny pad may not change one pixel beyond the square, and a
        // larger one that drew only its number fails as well.
        EXPECT_EQ (outside == 0, c.tiny) << c.w << "x" << c.h;
        EXPECT_EQ (image.getPixelAt (square.getX (), square.getY ()).getARGB (), kPlayer.getARGB ()) << c.w;
    }
}

TEST_F (DeckWidgetsTest, APadPlayingItsSectionIsTintedAndAWaitingOneBlinks)
{
    CuePad pad (kPlayer);
    pad.setSize (110, 40);
    pad.setCue (2, cueAtBar (8), 4);
    pad.lamp = 2;
    // Alpha 0x4c is 76 of 255, about 30 % of the player's colour over the surface. Blending
    // rounds, so the pixel is compared with a tolerance.
    EXPECT_TRUE (kobu::test::nearColour (paintedPad (pad).getPixelAt (100, 2),
        theme::surface.overlaidWith (kPlayer.withAlpha ((juce::uint8)0x4c)), 1));
    pad.lamp = 3;
    pad.blink = true;
    EXPECT_EQ (paintedPad (pad).getPixelAt (60, 0).getARGB (), kPlayer.getARGB ());
    pad.blink = false;
    EXPECT_EQ (paintedPad (pad).getPixelAt (60, 0).getARGB (), theme::surface.getARGB ());
    // The divider of pads 2..8.
    EXPECT_TRUE (kobu::test::nearColour (
        paintedPad (pad).getPixelAt (0, 20), theme::surface.overlaidWith (theme::lineStrong), 2));
}

TEST_F (DeckWidgetsTest, ALeftPressAsksForTheCueAndARightPressForTheMenu)
{
    CuePad pad (kPlayer);
    pad.setSize (80, 30);
    int presses = 0, menus = 0;
    pad.onPress = [&] { ++presses; };
    pad.onMenu = [&] { ++menus; };
    pad.mouseDown (mouseAt (pad, { 10, 10 }, { 10, 10 }));
    pad.mouseDown (rightAt (pad, { 10, 10 }));
    EXPECT_EQ (presses, 1);
    EXPECT_EQ (menus, 1);
}

// ---- CUE ---------------------------------------------------------------------

TEST_F (DeckWidgetsTest, CueIgnoresItsOuterRingAndTheRightButton)
{
    CueButton cue;
    cue.setSize (60, 30);
    // On 60 x 30 the clickable part is 1..58 by 1..28, so the four points on the outer ring miss
    // and the two inner corners hit.
    for (const auto& [x, y, hit] :
        { std::tuple { 0, 10, false }, std::tuple { 59, 10, false }, std::tuple { 10, 0, false },
            std::tuple { 10, 29, false }, std::tuple { 1, 1, true }, std::tuple { 58, 28, true } })
        EXPECT_EQ (cue.hitTest (x, y), hit) << x << "," << y;
    CueButton tiny;
    tiny.setSize (2, 2);
    EXPECT_FALSE (tiny.hitTest (1, 1));

    int presses = 0, releases = 0;
    cue.onPress = [&] { ++presses; };
    cue.onRelease = [&] (juce::Point<int>) { ++releases; };
    // A right press is not remembered as a press, so the release after it stays silent too.
    cue.mouseDown (rightAt (cue, { 10, 10 }));
    cue.mouseUp (rightAt (cue, { 10, 10 }));
    EXPECT_EQ (presses, 0);
    EXPECT_EQ (releases, 0);
    cue.clickable = false;
    cue.mouseDown (mouseAt (cue, { 10, 10 }, { 10, 10 }));
    cue.mouseUp (mouseAt (cue, { 10, 10 }, { 10, 10 }));
    EXPECT_EQ (presses, 0);
    EXPECT_EQ (releases, 0);
}

// The release point climbs through both parents: 30 + 7 + 15 = 52 and 40 + 9 + 20 = 69. The 500,
// 400 of the top component must not be added, since its own coordinates are wanted.
TEST_F (DeckWidgetsTest, CueReleaseReportsThePointInTopLevelCoordinates)
{
    juce::Component top, row;
    CueButton cue;
    top.setBounds (500, 400, 600, 200);
    row.setBounds (30, 40, 400, 60);
    cue.setBounds (7, 9, 60, 30);
    top.addAndMakeVisible (row);
    row.addAndMakeVisible (cue);
    std::vector<juce::Point<int>> points;
    int presses = 0;
    cue.onPress = [&] { ++presses; };
    cue.onRelease = [&] (juce::Point<int> p) { points.push_back (p); };
    cue.mouseDown (mouseAt (cue, { 10, 12 }, { 10, 12 }));
    cue.mouseUp (mouseAt (cue, { 15, 20 }, { 10, 12 }));
    EXPECT_EQ (presses, 1);
    ASSERT_EQ (points.size (), 1u);
    EXPECT_EQ (points[0], juce::Point<int> (30 + 7 + 15, 40 + 9 + 20));
    EXPECT_FALSE (cue.pressed);
    cue.mouseUp (mouseAt (cue, { 15, 20 }, { 10, 12 })); // no press before it
    EXPECT_EQ (points.size (), 1u);
}

TEST_F (DeckWidgetsTest, CueLampsFillOutlineOrLeaveTheButtonDark)
{
    CueButton cue;
    cue.setSize (60, 30);
    const auto pixel = [&] (int lamp, bool blink, int x, int y)
    {
        cue.lamp = lamp;
        cue.blink = blink;
        juce::Image image (juce::Image::ARGB, 60, 30, true);
        juce::Graphics g (image);
        cue.paintButton (g, false);
        return image.getPixelAt (x, y).getARGB ();
    };
    // Pixel 3, 3 lies inside the face and tells a filled lamp; pixel 0, 10 lies on the left edge
    // and tells an outline. Lamp 2 draws that outline in one blink phase only, and lamp 0 leaves
    // the edge transparent.
    EXPECT_EQ (pixel (1, false, 3, 3), theme::amber.getARGB ());
    EXPECT_EQ (pixel (3, false, 3, 3), theme::lift (theme::amber, 0.25f).getARGB ());
    EXPECT_EQ (pixel (2, true, 0, 10), theme::amber.getARGB ());
    EXPECT_EQ (pixel (2, false, 0, 10), 0u);
    EXPECT_EQ (pixel (0, false, 0, 10), 0u);
}

// ---- Deck clock --------------------------------------------------------------

TEST_F (DeckWidgetsTest, TheClockShowsBarAndBeatAndTheTimeLeft)
{
    DeckClock clock;
    const juce::String dash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
    EXPECT_EQ (clock.barText, dash);
    EXPECT_EQ (clock.leftText, dash);

    // Bars and beats count from 1, so position 0 is 1.1. The seconds are rounded up: 187.2 becomes
    // 188, which is 3 x 60 + 8.
    clock.setTimes (0.0, 187.2);
    EXPECT_EQ (clock.barText, "1.1");
    EXPECT_EQ (clock.leftText, juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + "3:08");
    EXPECT_FALSE (clock.warn);
    // 2.75 bars is the third bar with three of its four beats gone, hence 3.4. The warning needs
    // less than 30 s, so 29.9 sets it and exactly 30 clears it.
    clock.setTimes (2.75, 29.9);
    EXPECT_EQ (clock.barText, "3.4");
    EXPECT_TRUE (clock.warn);
    clock.setTimes (2.75, 30.0);
    EXPECT_FALSE (clock.warn);
    // Both values mean none here. The negative time must not count as under 30 s, or a clock
    // showing a dash would warn.
    clock.setTimes (-2.0e8, -1.0);
    EXPECT_EQ (clock.barText, dash);
    EXPECT_EQ (clock.leftText, dash);
    EXPECT_FALSE (clock.warn);

    const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    // Rounding up keeps the last fraction of a second at 0:01 and leaves a whole minute at 1:00.
    // Zero is still a time, so it reads 0:00 and not the dash.
    EXPECT_EQ (DeckClock::timeLeftText (0.2), minus + "0:01");
    EXPECT_EQ (DeckClock::timeLeftText (60.0), minus + "1:00");
    EXPECT_EQ (DeckClock::timeLeftText (0.0), minus + "0:00");

    // Only a change repaints.
    const int before = clock.repaintsAsked ();
    clock.setTimes (-2.0e8, -1.0);
    EXPECT_EQ (clock.repaintsAsked (), before);
}

// ---- QUANT -------------------------------------------------------------------

TEST_F (DeckWidgetsTest, TheChipNamesWhenThingsLandAndListsTheThreeChoices)
{
    LaunchChip chip (kPlayer);
    EXPECT_EQ (chip.getTooltip (), "Cues, loops and jumps land on the next bar - press for the next");
    // No onChange is set in this test although setLaunch reports through it, so an empty callback
    // has to be tolerated: calling an empty std::function throws.
    chip.setLaunch (deck::Now);
    EXPECT_EQ (chip.getTooltip (), "Cues, loops and jumps land at once - press for the next");
    chip.setLaunch (deck::Sixteenth);
    EXPECT_EQ (chip.getTooltip (), "Cues, loops and jumps land on the next 1/16 - press for the next");

    auto menu = chip.buildList ();
    std::vector<juce::String> items;
    std::vector<bool> ticked;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
    {
        items.push_back (it.getItem ().text);
        ticked.push_back (it.getItem ().isTicked);
    }
    EXPECT_EQ (items,
        (std::vector<juce::String> {
            "BAR  -  on the next bar", "1/16  -  on the next sixteenth", "NOW  -  at once" }));
    EXPECT_EQ (ticked, (std::vector<bool> { false, true, false }));
}

TEST_F (DeckWidgetsTest, ReChoosingTheCurrentItemReportsItAgainAndADismissedListNothing)
{
    LaunchChip chip (kPlayer);
    std::vector<deck::Launch> reports;
    chip.onChange = [&] (deck::Launch l) { reports.push_back (l); };
    // Results are one above the launch value: 1 is Bar, which the chip already holds and still
    // reports; 0 means dismissed; 3 is Now. Three calls therefore give two reports.
    chip.listClosed (1);
    chip.listClosed (0);
    chip.listClosed (3);
    EXPECT_EQ (reports, (std::vector<deck::Launch> { deck::Bar, deck::Now }));
    EXPECT_EQ (chip.launch, deck::Now);
}

TEST_F (DeckWidgetsTest, AReleaseInsideStepsTheChipAndOneOutsideDoesNot)
{
    LaunchChip chip (kPlayer);
    chip.setSize (60, 40);
    std::vector<deck::Launch> reports;
    chip.onChange = [&] (deck::Launch l) { reports.push_back (l); };
    chip.mouseDown (mouseAt (chip, { 10, 10 }, { 10, 10 }));
    chip.mouseUp (mouseAt (chip, { 70, 10 }, { 10, 10 }));
    EXPECT_TRUE (reports.empty ());
    for (int i = 0; i < 3; ++i)
    {
        chip.mouseDown (mouseAt (chip, { 10, 10 }, { 10, 10 }));
        chip.mouseUp (mouseAt (chip, { 12, 11 }, { 10, 10 }));
    }
    EXPECT_EQ (reports, (std::vector<deck::Launch> { deck::Sixteenth, deck::Now, deck::Bar }));
    // The lock holds for a click and for a direct step alike, but hitTest does not follow it: an
    // inner pixel still hits.
    chip.clickable = false;
    chip.mouseDown (mouseAt (chip, { 10, 10 }, { 10, 10 }));
    chip.mouseUp (mouseAt (chip, { 10, 10 }, { 10, 10 }));
    chip.step ();
    EXPECT_EQ (reports.size (), 3u);
    EXPECT_TRUE (chip.hitTest (1, 1));
    EXPECT_FALSE (chip.hitTest (0, 5));
}

TEST_F (DeckWidgetsTest, ARightPressOpensTheListOnlyWhileTheChipIsClickable)
{
    juce::Component window;
    window.setBounds (100, 100, 200, 100);
    LaunchChip chip (kPlayer);
    chip.setBounds (10, 10, 60, 40);
    window.addAndMakeVisible (chip);
    window.addToDesktop (0);
    window.setVisible (true);
    // Runs the message loop for 50 ms so that a list about to open gets its chance, then closes
    // whatever is open; dismissAllActiveMenus returns true if there was something to close.
    const auto listOpen = []
    {
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (50);
        return juce::PopupMenu::dismissAllActiveMenus ();
    };
    chip.clickable = false;
    chip.mouseDown (rightAt (chip, { 10, 10 }));
    EXPECT_FALSE (listOpen ());
    chip.clickable = true;
    chip.mouseDown (rightAt (chip, { 10, 10 }));
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return juce::PopupMenu::dismissAllActiveMenus (); }));
    chip.mouseUp (rightAt (chip, { 10, 10 }));
    EXPECT_EQ (chip.launch, deck::Bar); // a right press never steps
    window.removeFromDesktop ();
}

TEST_F (DeckWidgetsTest, TheChipsProgressBarAndIndicatorFollowItsState)
{
    LaunchChip chip (kPlayer);
    // 62 px less the one-pixel ring on both sides leaves 60, so a progress of 0.5 fills 30 px:
    // columns 1 to 30 are tinted and 31 is the first empty one.
    chip.setSize (62, 40);
    const auto paintChip = [&]
    {
        juce::Image image (juce::Image::ARGB, 62, 40, true);
        juce::Graphics g (image);
        chip.paintChip (g, false);
        return image;
    };
    chip.progress = 0.5f;
    auto image = paintChip ();
    const auto tint = kPlayer.withAlpha ((juce::uint8)0x4c);
    EXPECT_TRUE (kobu::test::nearColour (image.getPixelAt (1, 2), tint, 2));
    EXPECT_TRUE (kobu::test::nearColour (image.getPixelAt (30, 2), tint, 2));
    EXPECT_EQ (image.getPixelAt (31, 2).getARGB (), 0u);
    // The BAR indicator lit, the other two dim.
    const int y = 38 - 1; // the inner box's bottom row
    EXPECT_EQ (image.getPixelAt (30 - 10, y).getARGB (), kPlayer.getARGB ());
    // progress stays at 0.5, so the missing bar below comes from clickable alone; the lit
    // indicator remains but changes to the text colour.
    chip.clickable = false;
    image = paintChip ();
    EXPECT_EQ (image.getPixelAt (30 - 10, y).getARGB (), theme::text.getARGB ());
    EXPECT_EQ (image.getPixelAt (5, 2).getARGB (), 0u); // no progress while not clickable
}
} // namespace
