// The deck view: its time mapping as free functions, the zoom steps and their
// chips, the loop label, the gestures (synthetic mouse events, a fake
// millisecond counter, the pinch called directly) and pixel probes of the
// waveform in the DARK theme.

#include "deck/DeckView.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
using kobu::SampleData;
using kobu::test::mouseAt;
using kobu::ui::DeckView;
namespace deck = kobu::ui::deck;

// At 8000 frames a second, 20 s is exactly 160000 frames, and the times the tests use fall on
// whole frames.
constexpr double kRate = 8000.0;

/** A track at 8 kHz: `level` everywhere, or `quietLevel` from `quietFrom` s on. */
std::shared_ptr<const SampleData> trackOf (
    double seconds, float level, double quietFrom = 1.0e9, float quietLevel = 0.0f)
{
    // The cast truncates, so a length that is not a whole number of frames loses its last
    // fraction.
    const auto frames = (size_t)(seconds * kRate);
    std::vector<float> samples (frames, level);
    // The minimum keeps the first index inside the vector. With the default quietFrom of 1.0e9 s
    // the start equals the frame count, so the loop never runs and the track stays at one level.
    for (size_t i = (size_t)std::min (quietFrom * kRate, (double)frames); i < frames; ++i)
        samples[i] = quietLevel;
    return std::make_shared<const SampleData> ("t", "/t.wav", samples, samples, (float)kRate);
}

// Rebuilds the event with other buttons, because a MouseEvent's modifiers are const. Positions,
// times, components and the dragged flag are carried over; the click count is fixed at 1.
juce::MouseEvent withButtons (const juce::MouseEvent& e, juce::ModifierKeys mods)
{
    return juce::MouseEvent (e.source, e.position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, e.eventComponent,
        e.originalComponent, e.eventTime, e.mouseDownPosition, e.mouseDownTime, 1,
        e.mouseWasDraggedSinceMouseDown ());
}

// Value-initialises the struct, so isReversed, isSmooth and isInertial are false unless a test
// sets them afterwards.
juce::MouseWheelDetails wheel (float dx, float dy)
{
    juce::MouseWheelDetails w {};
    w.deltaX = dx;
    w.deltaY = dy;
    return w;
}

// Each test starts from one view of 300 by 60 with a stopped playhead at 10 s, no grid and zoom
// index 4. That shows 8 bars of 2 s, which is 16 s over 300 pixels or 0.0533 s a pixel, with 10 s
// at x 100. Most pixel and time values in the tests below follow from these numbers.
class DeckViewTest : public kobu::test::UiTest
{
protected:
    void SetUp () override
    {
        UiTest::SetUp ();
        view = std::make_unique<DeckView> (juce::Colour (0xff8b7cffu));
        // The fake counter is set before the first setPlayhead, so no playhead position is ever
        // timed by the real one.
        view->clock = [this] { return millis; };
        view->setSize (300, 60);
        track = trackOf (20.0, 0.5f);
        view->setTrack (track, deck::peaksFor (track));
        view->setPlayhead ((int)(10.0 * kRate), 0.0);
    }
    void TearDown () override
    {
        // The view goes first, while what the base class set up is still there. Its clock also
        // captures this fixture.
        view.reset ();
        UiTest::TearDown ();
    }

    juce::Image picture () { return kobu::test::snapshot (*view); }

    /** What a bar of the player's colour at this alpha looks like on the background. */
    static juce::Colour barAt (juce::uint8 alpha, juce::Colour colour = juce::Colour (0xff8b7cffu))
    {
        // Gives the colour to expect where one translucent bar lies straight on the well. At alpha
        // 230 about a tenth of the well shows through. Where a bar covers a ghost, the test has to
        // blend over the ghost's colour instead.
        return theme::well.overlaidWith (colour.withAlpha (alpha));
    }

    void press (juce::Point<int> p) { view->mouseDown (mouseAt (*view, p, p)); }
    // The event helper takes the current position first and the press position second, hence the
    // swap. In a gesture of several drags, `from` stays the point of the press and does not become
    // the end of the previous drag.
    void drag (juce::Point<int> from, juce::Point<int> to) { view->mouseDrag (mouseAt (*view, to, from)); }
    void release (juce::Point<int> from, juce::Point<int> to) { view->mouseUp (mouseAt (*view, to, from)); }

    // Time stands still unless a test adds to this, which makes extrapolated positions and wheel
    // pauses exact.
    double millis = 1000.0;
    std::unique_ptr<DeckView> view;
    std::shared_ptr<const SampleData> track;
};

// ---- Geometry ----------------------------------------------------------------

TEST (DeckViewGeometry, ThePlayheadStandsAtAThirdAndTheMappingRoundTrips)
{
    // The playhead's column is 99 although its time maps to x 100.0: one is a pixel index, the
    // other a coordinate. Probes for the playhead line therefore use 99. Widths 3, 1 and 0 must
    // give 0, never a negative column.
    EXPECT_EQ (deck::playheadColumn (300), 99);
    EXPECT_EQ (deck::playheadColumn (3), 0);
    EXPECT_EQ (deck::playheadColumn (1), 0);
    EXPECT_EQ (deck::playheadColumn (0), 0);

    const deck::DeckSpan span { 300, 12.5, deck::DeckSpan::secondsPerPixelOf (2.0, 8.0, 300) };
    for (const double t : { 0.0, 3.25, 12.5, 40.0 })
        EXPECT_NEAR (span.xToTime (span.timeToX (t)), t, 1e-9) << t;
    EXPECT_NEAR (span.timeToX (12.5), 100.0, 1e-9);
    // Without a known grid a zoom bar is 2 s: 8 bars over 300 pixels.
    EXPECT_NEAR (span.secondsPerPixel, 16.0 / 300.0, 1e-12);
    // A view of one pixel counts as one pixel wide.
    EXPECT_NEAR (deck::DeckSpan::secondsPerPixelOf (2.0, 1.0, 1), 2.0, 1e-12);
}

TEST (DeckViewGeometry, TheRulerBandIs16PixelsFrom40PixelsOfHeight)
{
    // 40 is the lowest height with a ruler and 39 the highest without. The band does not grow with
    // the view.
    EXPECT_EQ (deck::rulerHeight (40), 16);
    EXPECT_EQ (deck::rulerHeight (160), 16);
    EXPECT_EQ (deck::rulerHeight (39), 0);
    EXPECT_EQ (deck::rulerHeight (0), 0);
}

TEST (DeckViewGeometry, TheLoopLabelNamesTheLengthOrThatItIsArmed)
{
    struct Case
    {
        double bars;
        bool armed;
        const char* text;
    };
    // The armed case has a length of 4 bars as well, which shows that arming wins over the length.
    for (const auto& c :
        { Case { 0.5, false, "1/2 BAR" }, Case { 0.25, false, "1/4 BAR" }, Case { 1.0, false, "1 BAR" },
            Case { 4.0, false, "4 BARS" }, Case { 32.0, false, "32 BARS" }, Case { 4.0, true, "ON" } })
        EXPECT_EQ (deck::loopLabelText (c.bars, c.armed), juce::String (c.text)) << c.bars;
    // The armed label leaves room for its triangle; both in the floor's type.
    EXPECT_EQ (deck::loopLabelNeed ("ON", true), 15 + 11);
    EXPECT_EQ (deck::loopLabelNeed ("4 BARS", false), 45 + 2);
}

TEST_F (DeckViewTest, TheViewMapsTimeAroundThePlayheadAndSpans2SecondsAZoomBarWithoutAGrid)
{
    EXPECT_NEAR (view->playheadSeconds (), 10.0, 1e-9);
    EXPECT_NEAR (view->timeToX (10.0), 100.0, 1e-9);
    EXPECT_NEAR (view->xToTime (view->timeToX (7.3)), 7.3, 1e-9);
    // x 400 lies outside the view, but the mapping is linear and not clamped. 300 pixels are one
    // full width: 8 bars of 2 s, or 16 s.
    EXPECT_NEAR (view->xToTime (400.0) - view->xToTime (100.0), 16.0, 1e-9);
    // A known grid makes a zoom bar one bar of the track: 120 BPM, 2 s.
    view->setGrid (60.0, 0.0, true);
    // At 60 BPM a bar lasts 60 / 60 * 4 = 4 s, so the same 8 bars now span 32 s.
    EXPECT_NEAR (view->xToTime (400.0) - view->xToTime (100.0), 32.0, 1e-9);
}

TEST_F (DeckViewTest, AMovingPlayheadIsExtrapolatedFromTheCounter)
{
    // The speed is in frames per second, so kRate means normal speed: 500 ms on the counter add
    // 0.5 s to the 4 s set here.
    view->setPlayhead ((int)(4.0 * kRate), kRate);
    millis += 500.0;
    EXPECT_NEAR (view->playheadSeconds (), 4.5, 1e-9);
    millis += 1.0e6; // beyond the end: held at the track's length
    EXPECT_NEAR (view->playheadSeconds (), 20.0, 1e-9);
}

// ---- Zoom --------------------------------------------------------------------

TEST_F (DeckViewTest, ZoomClampsAndTheChipsFollowItsEnds)
{
    EXPECT_EQ (view->zoomIndex (), 4);
    // Setting the index that is already current must not cost a repaint, so the count is compared
    // around the call.
    const int before = view->repaintsAsked ();
    view->setZoom (4);
    EXPECT_EQ (view->repaintsAsked (), before);

    // Out-of-range indices are clamped, not refused: -3 becomes 0 and 99 becomes 6. At each end
    // just the chip that could go no further is disabled.
    view->setZoom (-3);
    EXPECT_EQ (view->zoomIndex (), 0);
    EXPECT_FALSE (view->zoomInChip ().isEnabled ());
    EXPECT_TRUE (view->zoomOutChip ().isEnabled ());
    view->setZoom (99);
    EXPECT_EQ (view->zoomIndex (), 6);
    EXPECT_TRUE (view->zoomInChip ().isEnabled ());
    EXPECT_FALSE (view->zoomOutChip ().isEnabled ());

    // "+" zooms in (fewer bars), "−" out.
    view->zoomInChip ().onClick ();
    EXPECT_EQ (view->zoomIndex (), 5);
    view->zoomOutChip ().onClick ();
    EXPECT_EQ (view->zoomIndex (), 6);
    // Text beyond ASCII has to go through CharPointer_UTF8, since juce::String reads a plain char
    // literal as ASCII. The "32 BARS" literal needs no such care.
    EXPECT_EQ (DeckView::zoomLabel (0), juce::String (juce::CharPointer_UTF8 ("\xc2\xbd BAR")));
    EXPECT_EQ (DeckView::zoomLabel (6), "32 BARS");
}

TEST_F (DeckViewTest, TheChipsAndTheZoomLabelHideInNarrowAndLowCompactViews)
{
    struct Case
    {
        int w, h;
        bool compact, shown;
    };
    // The cases sit on both sides of each limit: width 119 against 120, and height 70 against 71
    // when compact. The last case shows that the height limit does not hold for the normal layout,
    // where 30 pixels are enough.
    for (const auto& c : { Case { 120, 60, false, true }, Case { 119, 60, false, false },
             Case { 300, 70, true, false }, Case { 300, 71, true, true }, Case { 300, 30, false, true } })
    {
        view->setCompact (c.compact);
        view->setSize (c.w, c.h);
        EXPECT_EQ (view->zoomInChip ().isVisible (), c.shown) << c.w << "x" << c.h;
        EXPECT_EQ (view->zoomOutChip ().isVisible (), c.shown) << c.w << "x" << c.h;
    }
    view->setCompact (false);
    view->setSize (300, 60);
    // In the normal layout the chips stand side by side: "−" ends at 297, 3 pixels from the right
    // edge, and "+" ends at 273, 2 pixels before it.
    EXPECT_EQ (view->zoomOutChip ().getBounds (), juce::Rectangle<int> (275, 2, 22, 16));
    EXPECT_EQ (view->zoomInChip ().getBounds (), juce::Rectangle<int> (251, 2, 22, 16));
    view->setCompact (true);
    view->setSize (300, 80);
    // In the compact layout they are stacked in the same column with "+" on top: it covers y 15 to
    // 31, and "−" starts 2 pixels lower at 33.
    EXPECT_EQ (view->zoomInChip ().getBounds (), juce::Rectangle<int> (275, 15, 22, 16));
    EXPECT_EQ (view->zoomOutChip ().getBounds (), juce::Rectangle<int> (275, 33, 22, 16));

    // The label is drawn left of "+" only while "+" shows and the view is not compact.
    view->setCompact (false);
    view->setSize (300, 60);
    // Without a grid nothing else is drawn in the ruler band left of the chips.
    const auto labelBox = juce::Rectangle<int> (209, 0, 40, 13);
    // Counts every pixel that differs from the bare well. The box ends at row 13, above the
    // waveform that starts under the 16-pixel ruler, and lies right of the playhead, so neither
    // adds to the count.
    const auto inLabel = [&]
    {
        return kobu::test::countPixels (
            picture (), labelBox, [] (juce::Colour p) { return p.getARGB () != theme::well.getARGB (); });
    };
    EXPECT_GT (inLabel (), 0);
    view->setCompact (true);
    view->setSize (300, 80);
    EXPECT_EQ (inLabel (), 0);
}

TEST_F (DeckViewTest, WheelTicksAddUpToAStepOnlyWithin300Milliseconds)
{
    const juce::MouseEvent e = mouseAt (*view, { 50, 30 });
    // Five ticks of 0.1 would add up to 0.5, well past a step. With 301 ms between them each
    // starts a new sum, and 0.1 alone is too little.
    for (int i = 0; i < 5; ++i)
    {
        view->mouseWheelMove (e, wheel (0.0f, 0.1f));
        millis += 301.0;
    }
    EXPECT_EQ (view->zoomIndex (), 4);

    // 0.06 is too little by itself; the second tick comes 200 ms later, brings the sum to 0.12 and
    // makes one step.
    view->mouseWheelMove (e, wheel (0.0f, 0.06f));
    millis += 200.0;
    view->mouseWheelMove (e, wheel (0.0f, 0.06f));
    EXPECT_EQ (view->zoomIndex (), 3); // up zooms in
    millis += 10.0;
    // A single opposite tick of 0.12 makes a full step back, so the sum that caused the last step
    // must not linger: left at 0.12, it would cancel this tick to 0.
    view->mouseWheelMove (e, wheel (0.0f, -0.12f));
    EXPECT_EQ (view->zoomIndex (), 4);
    // A reversed wheel turns the other way.
    auto reversed = wheel (0.0f, 0.12f);
    // With isReversed set, a positive delta counts as negative, so this zooms out from 4 to 5.
    reversed.isReversed = true;
    millis += 10.0;
    view->mouseWheelMove (e, reversed);
    EXPECT_EQ (view->zoomIndex (), 5);
}

TEST_F (DeckViewTest, APinchZoomsOnceItsLogSumReaches018AlsoWhileReading)
{
    const juce::MouseEvent e = mouseAt (*view, { 50, 30 });
    // Pinch scales multiply, so their logarithms add up: 0.1 stays below 0.18, and 0.1 + 0.09 =
    // 0.19 passes it and zooms in one step.
    view->mouseMagnify (e, std::exp (0.1f));
    EXPECT_EQ (view->zoomIndex (), 4);
    view->mouseMagnify (e, std::exp (0.09f));
    EXPECT_EQ (view->zoomIndex (), 3);
    // A scale of zero or less has no logarithm. It must be dropped before the sum, or the sum
    // would turn infinite or NaN and spoil later pinches.
    view->mouseMagnify (e, 0.0f); // not a scale
    view->mouseMagnify (e, -2.0f);
    EXPECT_EQ (view->zoomIndex (), 3);

    view->setReading (true);
    view->mouseMagnify (e, std::exp (-0.2f));
    EXPECT_EQ (view->zoomIndex (), 4);
    // A delta of 1.0 is far beyond one step, so an unchanged index shows that the wheel is ignored
    // and not merely short of a step.
    view->mouseWheelMove (e, wheel (0.0f, 1.0f));
    EXPECT_EQ (view->zoomIndex (), 4);
}

// ---- Gestures ----------------------------------------------------------------

TEST_F (DeckViewTest, APressJumpsByTimeWithoutAGridAndByBarWithOne)
{
    std::vector<double> seeks;
    std::vector<int> bars;
    view->onSeek = [&] (double t) { seeks.push_back (t); };
    view->onBar = [&] (int b) { bars.push_back (b); };
    // y 40 is below the ruler, where no cue tag can catch the press. x 160 is 60 pixels right of
    // the playhead: 10 + 60 * 0.0533 = 13.2 s.
    press ({ 160, 40 });
    ASSERT_EQ (seeks.size (), 1u);
    EXPECT_NEAR (seeks[0], view->xToTime (160.0), 1e-9);

    view->setGrid (120.0, 0.5, true); // 2 s bars from 0.5 s
    press ({ 160, 40 });
    ASSERT_EQ (bars.size (), 1u);
    // The bar is the one that contains the time, so it is floored, not rounded: (13.2 - 0.5) / 2 =
    // 6.35 gives bar 6.
    EXPECT_EQ (bars[0], (int)std::floor ((view->xToTime (160.0) - 0.5) / 2.0));
    // With a grid only onBar is called; the count still holds the seek from before.
    EXPECT_EQ (seeks.size (), 1u);
}

TEST_F (DeckViewTest, WhileReadingTheWheelAndEveryPressAndDragAreIgnored)
{
    int calls = 0;
    view->onSeek = [&] (double) { ++calls; };
    view->onScrub = [&] (double) { ++calls; };
    view->onSetOne = [&] (int) { ++calls; };
    // The gestures are tried in three states: as a plain deck, as a scrubbable one and in grid
    // edit. Each state takes another path through the mouse handlers, and all of them have to stop
    // while reading.
    view->setReading (true);
    press ({ 160, 40 });
    view->setCanScrub (true);
    press ({ 160, 40 });
    drag ({ 160, 40 }, { 100, 40 });
    release ({ 160, 40 }, { 160, 40 });
    view->setGridEdit (true);
    press ({ 160, 40 });
    release ({ 160, 40 }, { 160, 40 });
    // The sideways delta is the one that could scrub, the vertical one could zoom.
    view->mouseWheelMove (mouseAt (*view, { 50, 30 }), wheel (1.0f, 0.0f));
    view->mouseWheelMove (mouseAt (*view, { 50, 30 }), wheel (0.0f, 1.0f));
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (view->zoomIndex (), 4);
}

TEST_F (DeckViewTest, AGridEditClickThatDidNotMovePlacesTheOneAndSmallMovesDoNothing)
{
    std::vector<int> ones;
    std::vector<double> nudges;
    view->onSetOne = [&] (int f) { ones.push_back (f); };
    view->onNudgeGrid = [&] (double d) { nudges.push_back (d); };
    view->setGrid (120.0, 0.5, true);
    view->setGridEdit (true);

    press ({ 130, 40 });
    release ({ 130, 40 }, { 130, 40 });
    ASSERT_EQ (ones.size (), 1u);
    // x 130 is 11.6 s, which is frame 92800. The callback gets a frame rounded to the nearest, not
    // a time.
    EXPECT_EQ (ones[0], (int)std::lround (kRate * view->xToTime (130.0)));

    // 2 pixels: neither a nudge nor a click.
    press ({ 130, 40 });
    // Both moves are measured from the press at 130, one to each side, so the dead zone holds in
    // either direction. They leave no trace in the first nudge below, which still counts from 130.
    drag ({ 130, 40 }, { 132, 40 });
    drag ({ 130, 40 }, { 128, 40 });
    EXPECT_TRUE (nudges.empty ());
    // Past the dead zone every step is a nudge of its own length.
    drag ({ 130, 40 }, { 134, 40 });
    // The first nudge covers the 4 pixels from 130 to 134, dead zone included; the second only the
    // 2 pixels since then. Added up, the nudges equal the whole drag of 6 pixels, so the grid
    // keeps pace with the pointer.
    drag ({ 130, 40 }, { 136, 40 });
    release ({ 130, 40 }, { 136, 40 });
    const double s = view->xToTime (1.0) - view->xToTime (0.0);
    ASSERT_EQ (nudges.size (), 2u);
    EXPECT_NEAR (nudges[0], 4.0 * s, 1e-12);
    EXPECT_NEAR (nudges[1], 2.0 * s, 1e-12);
    // The release after a drag is not taken for a click, so the one placed earlier remains the
    // only one.
    EXPECT_EQ (ones.size (), 1u);
    // The right button never places it.
    press ({ 130, 40 });
    view->mouseUp (
        withButtons (mouseAt (*view, { 130, 40 }, { 130, 40 }), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (ones.size (), 1u);
}

TEST_F (DeckViewTest, DraggingAStoppedDeckLeftMovesItLaterAndAStillClickSeeks)
{
    std::vector<double> scrubs, seeks;
    view->onScrub = [&] (double t) { scrubs.push_back (t); };
    view->onSeek = [&] (double t) { seeks.push_back (t); };
    // Being scrubbable changes when a press acts: it may turn into a drag, so the seek waits for
    // the release.
    view->setCanScrub (true);
    press ({ 150, 40 });
    EXPECT_TRUE (seeks.empty ()); // a scrubbable deck acts on release
    drag ({ 150, 40 }, { 148, 40 });
    EXPECT_TRUE (scrubs.empty ());
    drag ({ 150, 40 }, { 140, 40 });
    release ({ 150, 40 }, { 140, 40 });
    ASSERT_EQ (scrubs.size (), 1u);
    const double s = view->xToTime (1.0) - view->xToTime (0.0);
    // The time is absolute: the playhead's 10 s plus all 10 pixels since the press, about 10.53 s.
    // The 2 pixels of the dead zone are not taken off. Nothing here calls setPlayhead with the
    // result, so the view itself stays at 10 s.
    EXPECT_NEAR (scrubs[0], 10.0 + 10.0 * s, 1e-9);
    EXPECT_TRUE (seeks.empty ());

    press ({ 150, 40 });
    release ({ 150, 40 }, { 150, 40 });
    ASSERT_EQ (seeks.size (), 1u);
    EXPECT_NEAR (seeks[0], view->xToTime (150.0), 1e-9);
}

TEST_F (DeckViewTest, ACueTagDraggedLeftOfBarZeroReportsBarZeroOnce)
{
    view->setGrid (120.0, 0.0, true); // 2 s bars; the view shows 8 bars
    deck::Cues cues {};
    // Bar 5 starts at 5 * 2 = 10 s, which puts the left edge of the 14-pixel tag at x 100.
    cues[2].bar = 5; // 10 s: at the playhead, x 100
    view->setCues (cues);
    std::vector<std::pair<int, int>> moved;
    view->onCueMoved = [&] (int cue, int bar) { moved.emplace_back (cue, bar); };
    int seeks = 0;
    view->onBar = [&] (int) { ++seeks; };

    // Pressing a tag picks it up, and the press must not jump to the bar as well.
    press ({ 104, 5 }); // on the tag, in the ruler
    EXPECT_EQ (seeks, 0);
    // x 106 is 10.32 s or 5.16 bars, which rounds back to 5. An unchanged bar is not reported.
    drag ({ 104, 5 }, { 106, 5 }); // still bar 5
    EXPECT_TRUE (moved.empty ());
    // x 0 is 4.67 s or 2.33 bars, so the cue goes to bar 2.
    drag ({ 104, 5 }, { 0, 5 });
    // x -200 is -6 s, or bar -3, and is held at 0. The next drag, to -400, is held at 0 too, so it
    // adds no third report.
    drag ({ 104, 5 }, { -200, 5 });
    drag ({ 104, 5 }, { -400, 5 });
    release ({ 104, 5 }, { -400, 5 });
    ASSERT_EQ (moved.size (), 2u);
    EXPECT_EQ (moved[0], std::make_pair (2, (int)std::lround (view->xToTime (0.0) / 2.0)));
    EXPECT_EQ (moved[1], std::make_pair (2, 0));
    // The view moves the tag in its own copy of the cues during the drag, without waiting for a
    // new setCues.
    EXPECT_EQ (view->shownCues ()[2].bar, 0);
}

TEST_F (DeckViewTest, TheVBlankAttachmentLivesOnlyWhileThePlayheadMoves)
{
    EXPECT_FALSE (view->hasVBlank ());
    view->setPlayhead (100, 0.0);
    EXPECT_FALSE (view->hasVBlank ());
    view->setPlayhead (100, kRate);
    EXPECT_TRUE (view->hasVBlank ());
    view->setPlayhead (200, kRate);
    EXPECT_TRUE (view->hasVBlank ());
    view->setPlayhead (200, 0.0);
    EXPECT_FALSE (view->hasVBlank ());
    view->setPlayhead (300, kRate);
    EXPECT_TRUE (view->hasVBlank ());
    // A speed alone is not enough: frame -1 means there is no playhead, so the attachment has to
    // go.
    view->setPlayhead (-1, kRate);
    EXPECT_FALSE (view->hasVBlank ());
}

// ---- Picture -----------------------------------------------------------------

TEST_F (DeckViewTest, TheWaveformIsBrightAheadOfThePlayheadAndDimBehindIt)
{
    // This is row 36, close enough to the waveform's middle to lie inside the bars of a track at
    // level 0.5.
    const int mid = 13 + 47 / 2;
    auto image = picture ();
    EXPECT_TRUE (kobu::test::nearColour (image.getPixelAt (200, mid), barAt (230), 1));
    EXPECT_TRUE (kobu::test::nearColour (image.getPixelAt (50, mid), barAt (140), 1));
    // The playhead over the full height, at a third of the width.
    EXPECT_EQ (image.getPixelAt (99, 58).getARGB (), theme::textBright.getARGB ());

    // Grid edit draws both sides at the same alpha, 102, so the difference at the playhead is
    // gone.
    view->setGridEdit (true);
    image = picture ();
    EXPECT_TRUE (kobu::test::nearColour (image.getPixelAt (200, mid), barAt (102), 1));
    EXPECT_TRUE (kobu::test::nearColour (image.getPixelAt (50, mid), barAt (102), 1));
}

TEST_F (DeckViewTest, ColumnsNotYetSeparatedFallBackToTheOverviewWithoutAGhost)
{
    // Loud for 9 s, then a quarter as loud: the overview's quiet bars are low.
    track = trackOf (20.0, 1.0f, 9.0, 0.25f);
    view->setTrack (track, deck::peaksFor (track));
    // Columns before 12 s are separated (audible at half, the muted stems full).
    const auto source = [] (float level, double readyUntil)
    {
        return
            [level, readyUntil] (int start, int end, int columns, float* lo, float* hi, unsigned char* ready)
        {
            int n = 0;
            for (int k = 0; k < columns; ++k)
            {
                // The frame in the middle of column k. A column is ready when its middle lies
                // before readyUntil; the return value is the number of ready columns.
                const double frame = start + (k + 0.5) * (end - start) / (double)columns;
                lo[k] = -level;
                hi[k] = level;
                ready[k] = frame < readyUntil * kRate ? 1 : 0;
                n += ready[k];
            }
            return n;
        };
    };
    view->setStemPeaks (source (0.125f, 12.0), 7, source (1.0f, 1.0e9));
    const auto image = picture ();
    const int R = deck::kRulerHeight;
    // With a height of 60 this is row 19 and the middle row 38. A quarter-high bar reaches about 5
    // pixels from the middle, so colour in row 19 can come only from something near full height.
    const int top = R + 3; // above every quarter-high bar, inside the ghost's full height
    const int mid = R + (view->getHeight () - R) / 2;
    // 11 s falls in column 118 and 15 s in column 193, on either side of the 12 s limit at about x
    // 137. Both are ahead of the playhead, which the two assertions secure, because the alphas
    // behind it differ.
    const int separated = (int)std::floor (view->timeToX (11.0));
    const int waiting = (int)std::floor (view->timeToX (15.0));
    ASSERT_GT (separated, 100);
    ASSERT_LT (waiting, 300);
    // The audible bar lies over its ghost.
    EXPECT_TRUE (kobu::test::nearColour (image.getPixelAt (separated, mid),
        theme::deckGrey.overlaidWith (juce::Colour (0xff8b7cffu).withAlpha ((juce::uint8)230)), 1));
    EXPECT_TRUE (kobu::test::nearColour (image.getPixelAt (separated, top), barAt (255, theme::deckGrey), 1));
    // A waiting column shows the overview at alpha 76, not 230. It gets no ghost, although the
    // ghost source calls all its columns ready.
    EXPECT_TRUE (kobu::test::nearColour (image.getPixelAt (waiting, mid), barAt (76), 1));
    EXPECT_EQ (image.getPixelAt (waiting, top).getARGB (), theme::well.getARGB ());
    // Behind the playhead the same holds at the dimmer alphas; the ghost there at 153.
    const int behindSeparated = 50;
    EXPECT_TRUE (
        kobu::test::nearColour (image.getPixelAt (behindSeparated, top), barAt (153, theme::deckGrey), 1));
    // Now no audible column is ready, so x 50 also falls back to the overview: 46 behind the
    // playhead where it is 76 ahead.
    view->setStemPeaks (source (0.125f, 0.0), 8, source (1.0f, 1.0e9));
    EXPECT_TRUE (kobu::test::nearColour (picture ().getPixelAt (behindSeparated, mid), barAt (46), 1));
}

TEST_F (DeckViewTest, CloserThanTheOverviewTheViewReadsTheSamplesThemselves)
{
    // Silence with one loud sample at 10.05 s; zoom ½ bar: 26.7 frames a column.
    std::vector<float> samples ((size_t)(20.0 * kRate), 0.0f);
    // Frame 80400, 0.05 s after the playhead.
    const int spike = (int)(10.05 * kRate);
    samples[(size_t)spike] = 1.0f;
    track = std::make_shared<const SampleData> ("t", "/t.wav", samples, samples, (float)kRate);
    view->setTrack (track, deck::peaksFor (track));
    view->setZoom (0);
    const auto image = picture ();
    std::vector<int> tall;
    for (int x = 0; x < 300; ++x)
        if (kobu::test::nearColour (image.getPixelAt (x, 13 + 5), barAt (230), 1))
            tall.push_back (x);
    ASSERT_EQ (tall.size (), 1u);
    // At this zoom 1 s fills 300 pixels, so 0.05 s is 15 pixels and the spike lies in column 115.
    // One lit column shows that it was read at the samples' own resolution; a 64-frame overview
    // bucket would spread over more than two.
    EXPECT_EQ (tall[0], (int)std::floor (view->timeToX (spike / kRate)));

    // At 8 bars the same spike comes from the 64-frame overview: wider than one column.
    view->setZoom (2);
    const auto wide = picture ();
    int lit = 0;
    for (int x = 0; x < 300; ++x)
        lit += kobu::test::nearColour (wide.getPixelAt (x, 13 + 5), barAt (230), 1) ? 1 : 0;
    EXPECT_GE (lit, 1);
}

TEST_F (DeckViewTest, WithoutAGridNoMarksAreDrawnButTheCuePointAndPlayheadRemain)
{
    deck::Cues cues {};
    cues[0].seconds = 12.0;
    view->setCues (cues);
    view->setLoop (0.0, 4.0);
    view->setCuePoint (11.0);
    // Counts pixels in the top 13 rows in the two colours that loop and cue marks use there. The
    // amber cue point and the bright playhead do not match, so they may stay visible.
    const auto markColumns = [&] (const juce::Image& image)
    {
        return kobu::test::countPixels (image, { 0, 0, 300, 13 },
            [] (juce::Colour p)
            { return p.getARGB () == theme::mint.getARGB () || p.getARGB () == theme::onAccent.getARGB (); });
    };
    auto image = picture ();
    EXPECT_EQ (markColumns (image), 0);
    const int cueX = (int)std::floor (view->timeToX (11.0));
    EXPECT_EQ (image.getPixelAt (cueX, 20).getARGB (), theme::amber.getARGB ());
    EXPECT_EQ (image.getPixelAt (99, 20).getARGB (), theme::textBright.getARGB ());

    view->setGrid (120.0, 6.0, true); // the loop: bars 0..4 from 6 s = 6..14 s
    image = picture ();
    EXPECT_GT (markColumns (image), 0);
    // 6 s is 4 s before the playhead, 75 pixels, so the loop's left edge is at x 25. Row 30 is
    // below the ruler, which shows that the edge runs down into the waveform.
    const int loopLeft = (int)std::floor (view->timeToX (6.0));
    EXPECT_EQ (image.getPixelAt (loopLeft, 30).getARGB (), theme::mint.getARGB ());

    // The grid is still known here; reading alone hides the marks.
    view->setReading (true);
    EXPECT_EQ (markColumns (picture ()), 0);
}

TEST_F (DeckViewTest, TheLoopLabelIsDroppedWhenTheBandIsTooNarrow)
{
    view->setGrid (120.0, 0.0, true);
    view->setLoop (5.0, 4.0); // 10..18 s, 150 pixels
    const auto labelInk = [&]
    {
        const auto image = picture ();
        // The probe always covers the place of the 4-bar band, 3 pixels in from its ends. For a
        // shorter loop it therefore also catches a label that spills out past its band.
        const int x0 = (int)std::floor (view->timeToX (10.0)) + 3;
        const int x1 = std::min (300, (int)std::floor (view->timeToX (18.0))) - 3;
        return kobu::test::countColour (image, { x0, 0, x1 - x0, 12 }, theme::onAccent);
    };
    EXPECT_GT (labelInk (), 0);
    view->setLoop (5.0, 0.25); // about 9 pixels: "1/4 BAR" needs 31
    EXPECT_EQ (labelInk (), 0);
    // One bar is 2 s, 37.5 pixels, enough for the 26 that the armed label needs.
    view->setLoop (5.0, 1.0);
    view->setLoopArmed (true);
    EXPECT_GT (labelInk (), 0);
}
} // namespace
