// The waveform view's rules as functions (coordinates, zones, snapping,
// clamps), then the view built and driven with synthetic mouse events, its
// peak layers read back, its repaints caught through its hook, and the cut
// grip's hit test and drag.

#include "edit/WaveformView.h"

#include "common/UiTestKit.h"
#include "look/TextInkTesting.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using kobu::PlayerState;
using kobu::SampleData;
using kobu::ui::CutGrip;
using kobu::ui::WaveformView;

/** A sample at 48 kHz whose left channel swings between +level and -level/2. */
std::shared_ptr<const SampleData> sampleOf (int frames, float level = 0.8f)
{
    // The signal swings further up than down, so the peak columns are lopsided about the centre,
    // and both extremes occur within two frames. Passing a level of 0.8 gives 0.8 and -0.4 by
    // turns; the right channel stays silent.
    std::vector<float> left ((size_t)frames), right ((size_t)frames, 0.0f);
    for (int i = 0; i < frames; ++i)
        left[(size_t)i] = (i % 2 == 0) ? level : -level * 0.5f;
    return std::make_shared<const SampleData> ("s", "/s.wav", std::move (left), std::move (right), 48000.0f);
}

// The fixture fixes a scale the tests below count on: 480 px show 480000 frames, so at zoom 1 a
// fraction times 480 is its pixel (0.25 is x 120). Events go straight to the view's mouse methods,
// and no window is needed.
class WaveformTest : public kobu::test::UiTest
{
protected:
    void SetUp () override
    {
        UiTest::SetUp ();
        player.mode.store (kobu::ModeOneShot); // measured at the project's tempo
        // With the starts unlinked, writing the one-shot start leaves the loop mode's start alone,
        // so a test that sets one marker doesn't shift the other.
        player.linkSL.store (false);
        view = kobu::ui::makeWaveformView (&player, theme::stripHues[2]);
        view->setSize (480, 80);
        // Repaint requests are recorded instead of reaching the component, which lets a test
        // compare the exact rectangles asked for.
        view->repaintHook = [this] (juce::Rectangle<int> r) { repaints.push_back (r); };
        // At 120 BPM a bar of four beats lasts 2 s, which is 96000 frames or 96 px; the default
        // quarter-bar grid step is then 24 px.
        view->setMasterBpm (120.0);
        view->setSample (sampleOf (480000)); // 10 s: 1000 frames a pixel
    }
    void TearDown () override
    {
        // The view is destroyed before the base class tears down, the reverse of the order in
        // SetUp, and while the player it points to still exists.
        view.reset ();
        UiTest::TearDown ();
    }

    void press (int x, int y = 40) { view->mouseDown (kobu::test::mouseAt (*view, { x, y })); }
    void drag (int x, int fromX, int y = 40)
    {
        // A drag event carries the point of the press besides the current one, so fromX should
        // match the x of the earlier press.
        view->mouseDrag (kobu::test::mouseAt (*view, { x, y }, { fromX, y }));
    }
    void release (int x, int y = 40) { view->mouseUp (kobu::test::mouseAt (*view, { x, y })); }
    float start () const { return player.markerS.value.load (); }
    float end () const { return player.markerE.value.load (); }

    juce::Image picture ()
    {
        // The image starts out cleared and the component is painted into it at once, so a picture
        // shows the player's state at the moment of the call.
        juce::Image image (juce::Image::ARGB, view->getWidth (), view->getHeight (), true);
        juce::Graphics g (image);
        view->paintEntireComponent (g, false);
        return image;
    }

    // Declared ahead of the view because the view keeps a pointer to it: members are destroyed in
    // reverse order, so the player outlives the view.
    PlayerState player;
    std::unique_ptr<WaveformView> view;
    std::vector<juce::Rectangle<int>> repaints;
};

TEST_F (WaveformTest, TheStartNeverPassesTheEndNorTheEndTheStart)
{
    player.markerE.value.store (0.5f);
    view->setStart (0.9f);
    // The start stops 0.001 short of the end: 0.5 - 0.001. The end keeps the same gap from the
    // start below, 0.3 + 0.001, so a region is never empty or inverted.
    EXPECT_FLOAT_EQ (start (), 0.499f);
    view->setStart (-1.0f);
    EXPECT_FLOAT_EQ (start (), 0.0f);
    view->setStart (0.3f);
    view->setEnd (0.1f);
    EXPECT_FLOAT_EQ (end (), 0.301f);
    view->setEnd (7.0f);
    EXPECT_FLOAT_EQ (end (), 1.0f);

    // Linked starts: both fractions take a written start.
    player.linkSL.store (true);
    view->setStart (0.2f);
    EXPECT_FLOAT_EQ (player.markerS.value.load (), 0.2f);
    EXPECT_FLOAT_EQ (player.markerL.value.load (), 0.2f);
    player.linkSL.store (false);
    view->setStart (0.25f);
    // The mode is still one-shot, so the 0.25 went to markerS alone and markerL keeps the 0.2 from
    // the linked write.
    EXPECT_FLOAT_EQ (player.markerL.value.load (), 0.2f) << "unlinked: only this mode's start";
}

// A loop with a length in bars has no end of its own: its end is start plus length. Moving the
// region can keep that, but dragging an edge can't, so the press first writes the current end into
// markerE and sets the length to 0.
TEST_F (WaveformTest, ALoopFollowingItsLengthFixesItsEndOnAnEdgePressAndFollowsOnAMove)
{
    player.mode.store (kobu::ModeLoop);
    player.sampleBpm.value.store (120.0f);
    // The field holds hundredths of a bar; 0 means the end fraction counts instead, and -1 in the
    // cases further down makes the loop run to the end of the sample.
    player.loopLengthBarsX100.store (100); // one bar: 2 s, 96 px
    player.markerL.value.store (0.1f); // x 48 .. 144
    view->setGrid (false, 0.25f);

    // Middle zone: the start moves and the end keeps following the length.
    press (96);
    // The region spans x 48 to 144, so its middle third is 80 to 112 and x 96 falls inside it. The
    // drag is relative: 48 px is 0.1, taking the start from 0.1 to 0.2.
    drag (144, 96);
    EXPECT_NEAR (player.markerL.value.load (), 0.2f, 1e-4f);
    EXPECT_EQ (player.loopLengthBarsX100.load (), 100);
    release (144);

    // Right zone: the end is fixed where it was, then only that edge moves.
    press (235); // the region is now x 96 .. 192... pressed right of its last third
    EXPECT_EQ (player.loopLengthBarsX100.load (), 0);
    // An edge drag is absolute: the end jumps to the pointer at 300/480 = 0.625. Adding the 65 px
    // of travel to the old edge at x 192 would give only 257/480.
    drag (300, 235);
    EXPECT_NEAR (player.markerL.value.load (), 0.2f, 1e-4f);
    EXPECT_NEAR (end (), 300.0f / 480.0f, 1e-4f);
    release (300);

    // Left zone on a following loop: fixed first too.
    player.loopLengthBarsX100.store (100);
    // The region again runs from x 96 to 192 because the length rules once more, whatever markerE
    // holds from the last drag (0.625). The press must replace that old value with 0.2 +
    // 96000/480000 = 0.4.
    press (98);
    EXPECT_EQ (player.loopLengthBarsX100.load (), 0);
    EXPECT_NEAR (end (), 0.4f, 1e-3f) << "the end stays where the length put it";
}

TEST_F (WaveformTest, TheRegionMovesOnlyWhenItCan)
{
    struct Case
    {
        const char* what;
        int mode, length;
        float startAt, endAt;
        bool movable;
    };
    // A region can move only if it has room to slide and an end that is free to go with it. A span
    // of 0.999 (0.9995 - 0.0005) already counts as the whole sample, and a loop bound to the
    // sample's end has no movable end.
    const Case cases[] = {
        { "a half region", kobu::ModeOneShot, 0, 0.2f, 0.7f, true },
        { "the whole sample", kobu::ModeOneShot, 0, 0.0f, 1.0f, false },
        { "0.999 of it", kobu::ModeOneShot, 0, 0.0005f, 0.9995f, false },
        { "a loop to the end", kobu::ModeLoop, -1, 0.2f, 0.7f, false },
        { "a loop on its end fraction", kobu::ModeLoop, 0, 0.2f, 0.7f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        player.mode.store (c.mode);
        player.loopLengthBarsX100.store (c.length);
        // Both starts get the same value, so the case holds whichever of the two the mode reads.
        player.markerL.value.store (c.startAt);
        player.markerS.value.store (c.startAt);
        player.markerE.value.store (c.endAt);
        EXPECT_EQ (view->canMoveRegion (), c.movable);
    }
    view->setSample (nullptr);
    EXPECT_FALSE (view->canMoveRegion ());
}

TEST_F (WaveformTest, ZonesAreThirdsOrTheNearerEdgeOfANarrowRegion)
{
    player.markerS.value.store (0.25f); // x 120
    player.markerE.value.store (0.5f); // x 240
    // The region is 120 px wide, so its thirds meet at x 160 and x 200.
    EXPECT_EQ (view->zoneAt (130), 0);
    EXPECT_EQ (view->zoneAt (180), 1);
    EXPECT_EQ (view->zoneAt (239), 2);
    EXPECT_EQ (view->zoneAt (400), 2) << "the right zone takes the rest";

    player.markerE.value.store (0.29f); // 19 px wide
    // The region now runs from x 120 to about 139, too narrow for thirds; the split is its middle,
    // near x 129.6, with 128 on the start's side and 131 on the end's.
    EXPECT_EQ (view->zoneAt (128), 0);
    EXPECT_EQ (view->zoneAt (131), 2);

    // The highlight: drawn above 23 px, never for a narrower region.
    const auto highlightAt = [&] (int x)
    {
        // Row 70 lies below the peaks, which reach down to about 53 at this height, so a colour
        // change there comes from the highlight and not from the waveform.
        view->mouseMove (kobu::test::mouseAt (*view, { x, 70 }));
        return picture ().getPixelAt (x, 70);
    };
    const auto plain = picture ().getPixelAt (129, 70);
    EXPECT_EQ (highlightAt (129), plain) << "19 px: no zone highlight";
    player.markerE.value.store (0.5f);
    // Leaving the view ends the hover from the narrow case; otherwise the reference picture could
    // already contain the highlight.
    view->mouseExit (kobu::test::mouseAt (*view, { 0, 0 }));
    const auto before = picture ().getPixelAt (130, 70);
    EXPECT_NE (highlightAt (130), before);
}

TEST_F (WaveformTest, SnappedPositionsLieOnTheGrid)
{
    // 0.25 bar at 120 BPM at 48 kHz: 24000 frames.
    EXPECT_DOUBLE_EQ (view->gridStepFrames (), 24000.0);
    for (float p : { 0.013f, 0.26f, 0.5f, 0.77f, 0.999f })
    {
        // Adding 1 before the remainder keeps a tiny rounding error from wrapping round. A
        // position of 119999.99 frames would leave 23999.99, but with the 1 added it leaves 0.99,
        // close to the expected 1.
        const double frames = 480000.0 * view->snap (p);
        EXPECT_NEAR (std::fmod (frames + 1.0, 24000.0), 1.0, 0.5) << p;
    }
    view->setGrid (true, 0.0f);
    EXPECT_DOUBLE_EQ (view->gridStepFrames (), 24000.0) << "a step of 0 is a quarter bar";
    view->setGrid (true, -2.0f);
    EXPECT_DOUBLE_EQ (view->gridStepFrames (), 24000.0);
    view->setGrid (false, 0.25f);
    EXPECT_FLOAT_EQ (view->snap (0.013f), 0.013f);
}

TEST_F (WaveformTest, GridLinesOnlyWhereTheyCanBeSeen)
{
    // A silent sample, so only grid lines brighten the waveform's rows.
    view->setSample (std::make_shared<const SampleData> (
        "s", "/s.wav", std::vector<float> (480000, 0.0f), std::vector<float> (480000, 0.0f), 48000.0f));
    // A region over the whole sample puts its edges at the far left and right, outside the columns
    // counted below.
    player.markerS.value.store (0.0f);
    player.markerE.value.store (1.0f);
    const auto brightColumns = [&]
    {
        const auto image = picture ();
        // The reference pixel at x 5 must lie between grid lines; with 24 px a step the nearest
        // are at 0 and 24.
        const auto ground = image.getPixelAt (5, 20);
        int n = 0;
        // Three pixels on each side are left out, where the border and the region's edges would
        // count as bright columns.
        for (int x = 3; x < image.getWidth () - 3; ++x)
            n += image.getPixelAt (x, 20) != ground ? 1 : 0;
        return n;
    };
    // Lines at every 24 px from 24 to 456 make 19 columns inside the counted range; the check asks
    // for only 15, leaving some slack.
    view->setGrid (true, 0.25f); // 24 px a step
    EXPECT_GE (brightColumns (), 15);
    view->setGrid (true, 1.0f / 32.0f); // 3 px a step: too dense to draw
    EXPECT_EQ (brightColumns (), 0);
    view->setSample (std::make_shared<const SampleData> ("s", "/s.wav", std::vector<float> (20, 0.0f),
        std::vector<float> (20, 0.0f), 10.0f)); // under one frame a step
    // At 10 frames a second, 0.01 bar is 0.02 s, or 0.2 frames. Such a step must draw nothing.
    view->setGrid (true, 0.01f);
    EXPECT_EQ (brightColumns (), 0);
}

TEST_F (WaveformTest, ZoomAndOffsetStayInsideTheSample)
{
    // The pairs try both limits: an offset of 0.9 at zoom 4 is over the largest allowed, 0.75, and
    // a zoom of 1000 is over 512. NaN fails each comparison below, so the view has to replace it
    // with usable numbers.
    const std::pair<float, float> asks[] = { { 0.0f, -1.0f }, { 1.0f, 0.5f }, { 4.0f, 0.9f },
        { 1000.0f, 2.0f }, { 2.0f, 0.25f }, { NAN, NAN } };
    for (const auto& [z, o] : asks)
    {
        view->setView (z, o);
        EXPECT_GE (view->getZoom (), 1.0f);
        EXPECT_LE (view->getZoom (), 512.0f);
        EXPECT_GE (view->getOffset (), 0.0f);
        EXPECT_LE (view->getOffset (), 1.0f - 1.0f / view->getZoom () + 1e-6f);
    }
    view->setView (1.0f, 0.0f);
    player.markerS.value.store (0.5f);
    view->zoomInAtStart ();
    EXPECT_FLOAT_EQ (view->getZoom (), 1.6f);
    // The visible width is 1/1.6 = 0.625, so a start at 0.5 is centred by an offset of 0.5 -
    // 0.3125 = 0.1875, which is within the limit of 0.375.
    EXPECT_NEAR (view->getOffset () + 0.5f / 1.6f, 0.5f, 1e-6f) << "the start in the middle";
    view->setView (4.0f, 0.1f);
    // The centre is 0.225. After zooming out to 2.5 the offset becomes 0.225 - 0.2 = 0.025, still
    // above 0, so no clamp shifts the centre.
    const float centre = 0.1f + 0.5f / 4.0f;
    view->zoomOutAtCentre ();
    EXPECT_FLOAT_EQ (view->getZoom (), 2.5f);
    EXPECT_NEAR (view->getOffset () + 0.5f / 2.5f, centre, 1e-6f);
}

TEST_F (WaveformTest, TheWheelScrollsOnlyAZoomedView)
{
    juce::Component parent;
    // Stands in for a scrolling parent: a wheel event the view doesn't use is passed up the
    // component tree and counted here.
    struct Catcher : juce::Component
    {
        int wheels = 0;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    } catcher;
    catcher.setSize (500, 100);
    catcher.addAndMakeVisible (*view);
    juce::MouseWheelDetails wheel {};
    wheel.deltaX = 0.1f;
    const auto e = kobu::test::mouseAt (*view, { 10, 10 });
    view->mouseWheelMove (e, wheel);
    EXPECT_EQ (catcher.wheels, 1) << "not zoomed: the parent scrolls";
    view->setView (4.0f, 0.5f);
    view->mouseWheelMove (e, wheel);
    EXPECT_EQ (catcher.wheels, 1);
    // Scrolling is scaled by the zoom: 0.1 / 4 = 0.025, and a positive deltaX moves towards the
    // start of the sample.
    EXPECT_NEAR (view->getOffset (), 0.475f, 1e-6f);
    // The catcher is local to the test while the view lives until TearDown, so the view is taken
    // out of it first.
    catcher.removeChildComponent (view.get ());
}

// A slice just after another, close enough to run through its number but
// not to hide it: the number's tab is drawn whole over the next one's line.
TEST_F (WaveformTest, ASlicesLineNeverCrossesTheNumberBeforeIt)
{
    player.mode.store (kobu::ModeSlice);
    std::vector<float> slices;
    for (int i = 0; i < 11; ++i)
        slices.push_back (0.05f * (float) i); // 24 px apart: slice 11 at x 240
    view->setSlices (slices, true);
    const auto alone = picture ();
    slices.push_back (0.5f + 12.0f / 480.0f); // slice 12 at x 252, inside the tab of "11"
    view->setSlices (slices, true);
    const auto crowded = picture ();
    const juce::Rectangle<int> tab (240, 0, 21, 15); // "11" at the type floor and 6
    // A tolerance of 0 compares pixel for pixel. The new line at x 252 lies within the tab's 240
    // to 261, so painting it over the tab would show up here.
    EXPECT_EQ (kobu::test::differingPixels (crowded.getClippedImage (tab), alone.getClippedImage (tab), 0), 0)
        << "the tab and its number as they were";
}

// Slice numbers and the empty view's "drop a sample" are read at the type
// floor, and the whole of a number's taller tab is the strip that grabs its
// marker from further away.
TEST_F (WaveformTest, SliceNumbersAndTheEmptyTextReachTheTypeFloorAndTheNumbersTabGrabs)
{
    player.mode.store (kobu::ModeSlice);
    std::vector<float> slices;
    for (int i = 0; i < 12; ++i)
        slices.push_back (0.05f * (float) i); // 24 px apart: two-digit numbers from 10 on
    view->setSlices (slices, true);
    juce::StringArray numbers;
    for (const auto& t : kobu::test::drawnTexts (*view))
    {
        EXPECT_GE (t.ink, theme::kCapitalsFloor) << "\"" << t.text << "\" at height " << t.height;
        numbers.add (t.text);
    }
    // The tab of a two-digit number is 21 px wide and the markers are 24 px apart, so no number
    // has to give way to another.
    for (int i = 1; i <= 12; ++i)
        EXPECT_TRUE (numbers.contains (juce::String (i))) << i << " is shown in " << numbers.joinIntoString (" ");

    struct Press
    {
        int y;
        bool grabbed;
    };
    view->setSlices ({ 0.25f }, true); // x 120
    view->setGrid (false, 0.25f);
    // The tab is 15 px high, so y 2 and y 14 are its top and bottom areas, while y 40 is in the
    // waveform, where 20 px is too far to grab.
    for (const auto& p : { Press { 2, true }, Press { 14, true }, Press { 40, false } })
    {
        SCOPED_TRACE (p.y);
        std::vector<int> moved;
        view->onSliceMoved = [&] (int i, float) { moved.push_back (i); };
        press (140, p.y); // 20 px from the marker
        drag (300, 140, p.y);
        release (300, p.y);
        EXPECT_EQ (! moved.empty (), p.grabbed);
        // Puts the marker back at x 120, so that the next press starts from the same distance
        // whatever this drag did.
        view->setSlices ({ 0.25f }, true);
    }

    view->setSample (nullptr);
    const auto empty = kobu::test::drawnTexts (*view);
    // With no sample the hint is the only text, even though a slice is still set. It is compared
    // without the spaces it is drawn with.
    ASSERT_EQ (empty.size (), 1u);
    EXPECT_EQ (empty[0].text, "dropasample");
    EXPECT_GE (empty[0].ink, theme::kCapitalsFloor);
}

TEST_F (WaveformTest, SliceMarkersAndLoopEdgesAreGrabbedNearby)
{
    std::vector<std::pair<int, float>> moved;
    view->onSliceMoved = [&] (int i, float p) { moved.emplace_back (i, p); };
    view->setSlices ({ 0.25f, 0.5f }, true); // x 120 and 240
    view->setGrid (false, 0.25f);

    press (129, 40); // 9 px: grabbed
    drag (300, 129, 40);
    ASSERT_EQ (moved.size (), 1u);
    EXPECT_EQ (moved[0].first, 0);
    // The marker goes to the pointer itself, with no allowance for the 9 px at the grab, and isn't
    // held back by its neighbour at 0.5.
    EXPECT_NEAR (moved[0].second, 300.0f / 480.0f, 1e-4f);
    release (300, 40);
    moved.clear ();
    press (131, 40); // 11 px below the top strip: not grabbed
    drag (300, 131, 40);
    EXPECT_TRUE (moved.empty ());
    release (300, 40);
    press (260, 5); // 20 px in the top strip: grabbed
    drag (250, 260, 5);
    ASSERT_EQ (moved.size (), 1u);
    EXPECT_EQ (moved[0].first, 1);
    release (250, 5);

    // Double clicks: a marker's index, -1 on empty waveform; near a marker unsnapped.
    std::vector<std::pair<float, int>> clicks;
    view->onSliceDoubleClick = [&] (float p, int i) { clicks.emplace_back (p, i); };
    view->setGrid (true, 0.25f);
    view->mouseDoubleClick (kobu::test::mouseAt (*view, { 240, 40 }));
    view->mouseDoubleClick (kobu::test::mouseAt (*view, { 400, 40 }));
    ASSERT_EQ (clicks.size (), 2u);
    EXPECT_EQ (clicks[0].second, 1);
    EXPECT_FLOAT_EQ (clicks[0].first, 0.5f);
    EXPECT_EQ (clicks[1].second, -1);
    EXPECT_FLOAT_EQ (clicks[1].first, view->snap (400.0f / 480.0f));
    clicks.clear ();
    view->setSlices ({ 0.2501f }, true); // 48 frames off the grid's 0.25
    view->mouseDoubleClick (kobu::test::mouseAt (*view, { 120, 40 }));
    ASSERT_EQ (clicks.size (), 1u);
    EXPECT_FLOAT_EQ (clicks[0].first, view->snap (0.25f)) << "48 frames off: snapped";
    clicks.clear ();
    view->setSlices ({ 0.25005f }, true); // 24 frames off
    view->mouseDoubleClick (kobu::test::mouseAt (*view, { 120, 40 }));
    ASSERT_EQ (clicks.size (), 1u);
    EXPECT_FLOAT_EQ (clicks[0].first, 0.25f) << "within 32 frames: the pointer's own place";

    // A sustain loop's end stays between its start and the region's end.
    view->setSlices ({}, false);
    player.sustainLoop.store (true);
    player.markerS.value.store (0.1f);
    player.markerE.value.store (0.8f);
    player.markerLS.value.store (0.3f); // x 144
    player.markerLE.value.store (0.5f); // x 240
    std::vector<std::pair<int, float>> edges;
    view->onLoopEdge = [&] (WaveformView::LoopEdge e, float p) { edges.emplace_back ((int)e, p); };
    view->setGrid (false, 0.25f);
    press (238, 5);
    // The pointer at 470/480 = 0.979 is beyond the region's end, so the loop's end is reported as
    // 0.8. The next drag, to x 10, is held at the loop's start plus 0.001.
    drag (470, 238, 5);
    drag (10, 470, 5);
    release (10, 5);
    // Two drags give two calls: neither the press nor the release reports an edge.
    ASSERT_EQ (edges.size (), 2u);
    EXPECT_EQ (edges[0].first, WaveformView::LoopEnd);
    EXPECT_NEAR (edges[0].second, 0.8f, 1e-3f);
    EXPECT_NEAR (edges[1].second, 0.3f + 0.001f, 1e-3f);
}

TEST_F (WaveformTest, PeakLayersTouchTheCentreAndTakeTheSourceWhereItIsReady)
{
    const float centre = 40.0f;
    const auto own = view->mainLayer (); // a copy: the layers are rebuilt below
    ASSERT_EQ (own.size (), 480u);
    for (const auto& r : own)
        EXPECT_TRUE (r.getY () <= centre && r.getBottom () >= centre) << r.toString ();
    EXPECT_TRUE (view->pendingLayer ().empty ());
    const int builds = view->peakBuilds ();

    // A source whose first half is ready, its values at +-0.25.
    int asked = 0;
    // A peak source fills one minimum, maximum and ready flag per column for the frame range and
    // returns how many columns are ready. At zoom 1 the range is the whole sample.
    const auto source = [&] (int from, int to, int columns, float* mn, float* mx, unsigned char* ready)
    {
        ++asked;
        EXPECT_EQ (from, 0);
        EXPECT_EQ (to, 480000);
        for (int i = 0; i < columns; ++i)
        {
            ready[i] = i < columns / 2 ? 1 : 0;
            mn[i] = 0.1f; // above 0: taken as 0
            mx[i] = 0.25f;
        }
        return columns / 2;
    };
    view->setPeakSource (source, 7);
    const auto& main = view->mainLayer ();
    const auto& pending = view->pendingLayer ();
    // Setting a source only marks the layers stale. The first getter rebuilds both, and the second
    // finds them fresh, so the two calls cost one build.
    EXPECT_EQ (view->peakBuilds (), builds + 1);
    ASSERT_EQ (main.size (), 480u);
    EXPECT_EQ (pending.size (), 240u);
    // A value of 1 reaches 0.42 of the height from the centre, so 0.25 ends at 40 - 8.4 = 31.6.
    // The bottom stays at the centre because the minimum of 0.1 was taken as 0.
    EXPECT_FLOAT_EQ (main[10].getY (), centre - 0.25f * 80.0f * 0.42f);
    EXPECT_FLOAT_EQ (main[10].getBottom (), centre);
    // The main layer keeps an empty rectangle for a column that isn't ready, so its index is still
    // the pixel. The pending layer holds only the waiting columns, so its entry 0 is column 240.
    EXPECT_TRUE (main[300].isEmpty ());
    EXPECT_EQ (pending[0], own[240]) << "the sample's own rectangle waits in the pending layer";

    // The key alone identifies the source, since two std::function objects can't be compared. A
    // caller whose peaks have changed must pass a new key.
    view->setPeakSource (source, 7);
    view->mainLayer ();
    EXPECT_EQ (view->peakBuilds (), builds + 1) << "the same key keeps the layers";
    view->setPeakSource (source, 8);
    view->mainLayer ();
    EXPECT_EQ (view->peakBuilds (), builds + 2) << "a new key rebuilds them";
    EXPECT_EQ (asked, 2);
}

TEST_F (WaveformTest, APlayheadMoveRepaintsOnlyTheColumnsItCrossed)
{
    view->setPlayhead (10000); // x 10
    // Drops the requests made during set-up and by the first move.
    repaints.clear ();
    view->setPlayhead (15000); // x 15
    ASSERT_EQ (repaints.size (), 1u);
    // The strip covers the old and the new line with a margin, from x 9, one left of the old line,
    // up to but not including 17.
    EXPECT_EQ (repaints[0], juce::Rectangle<int> (9, 0, 8, 80));
    view->setPlayhead (15000);
    view->setPlayhead (15400); // the same pixel, nothing playing
    EXPECT_EQ (repaints.size (), 1u);
    // Starting to sound makes the line visible, so a repaint is due even though the playhead stays
    // on pixel 15 (frame 15600 is 15.6 px, cut to 15).
    player.sounding.store (true);
    view->setPlayhead (15600); // the same pixel, but now the player sounds
    ASSERT_EQ (repaints.size (), 2u);
    EXPECT_EQ (repaints[1], juce::Rectangle<int> (14, 0, 3, 80));
}

TEST_F (WaveformTest, PictureWithoutASampleAndWithThePlayhead)
{
    view->setBorderEdges (0);
    player.sounding.store (true);
    view->setPlayhead (240000); // x 240
    auto image = picture ();
    // Rows 70 and 5 are both clear of the peaks, so the two reads show the line running beyond the
    // waveform above and below.
    EXPECT_EQ (image.getPixelAt (240, 70).getARGB (), 0xFFFF8A5Bu);
    EXPECT_EQ (image.getPixelAt (240, 5).getARGB (), 0xFFFF8A5Bu);
    // The playhead's frame is left as it was; only the player falling silent takes the line away.
    player.sounding.store (false);
    image = picture ();
    EXPECT_NE (image.getPixelAt (240, 70).getARGB (), 0xFFFF8A5Bu);

    view->setSample (nullptr);
    image = picture ();
    // "drop a sample" in the dim text colour, centred, on the well.
    int inked = 0;
    for (int x = 0; x < image.getWidth (); ++x)
        for (int y = 0; y < image.getHeight (); ++y)
            inked += image.getPixelAt (x, y) != theme::well ? 1 : 0;
    EXPECT_GT (inked, 40);
    EXPECT_EQ (image.getPixelAt (5, 5), theme::well);
    EXPECT_EQ (image.getPixelAt (240, 5), theme::well);
    // Its brightest ink is the dim text colour (edges are blended with the well).
    juce::Colour brightest = theme::well;
    // The box lies round the centre of the 480 by 80 view, where the text sits. Thin smoothed
    // strokes may never reach the full text colour, hence the tolerance of 24.
    for (int x = 200; x < 280; ++x)
        for (int y = 30; y < 50; ++y)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > brightest.getPerceivedBrightness())
                brightest = image.getPixelAt (x, y);
    EXPECT_NEAR (brightest.getRed(), theme::textDim.getRed(), 24);
    EXPECT_NEAR (brightest.getGreen(), theme::textDim.getGreen(), 24);
    EXPECT_NEAR (brightest.getBlue(), theme::textDim.getBlue(), 24);
}

// --- the grip --------------------------------------------------------------------------

TEST_F (WaveformTest, TheGripsTabTakesThePressAndItsDragFollowsThePointer)
{
    juce::Component parent;
    parent.setSize (400, 200);
    CutGrip grip;
    parent.addAndMakeVisible (grip);
    // The tab covers x 2 to 10 and, being centred in 200 px, y 86 to 113. The points below sit on
    // those limits and one pixel beyond them.
    grip.setBounds (200, 0, 13, 200);
    grip.anchorX = 206;
    grip.passThrough = [] (juce::Point<int>) { return true; };
    EXPECT_TRUE (grip.hitTest (2, 100)) << "the tab, x 2..10 and 28 px centred";
    EXPECT_TRUE (grip.hitTest (10, 86));
    EXPECT_TRUE (grip.hitTest (6, 113));
    EXPECT_FALSE (grip.hitTest (6, 85));
    EXPECT_FALSE (grip.hitTest (11, 100));
    EXPECT_FALSE (grip.hitTest (6, 20));
    // The tab ignores this function, but the rest of the grip asks it, with the point in the
    // parent's coordinates. When none is set, the whole grip takes the press.
    grip.passThrough = [] (juce::Point<int> p) { return p.y < 50; };
    EXPECT_FALSE (grip.hitTest (6, 20));
    EXPECT_TRUE (grip.hitTest (6, 150));
    grip.passThrough = nullptr;
    EXPECT_TRUE (grip.hitTest (6, 20));

    std::vector<int> xs;
    int doubles = 0;
    grip.onDrag = [&] (int x) { xs.push_back (x); };
    grip.onDoubleClick = [&] { ++doubles; };
    grip.mouseDown (kobu::test::mouseAt (grip, { 8, 100 })); // parent x 208: 2 right of the anchor
    EXPECT_TRUE (grip.isPressed ());
    // The pointer is at parent x 248, and the 2 px between press and anchor are taken off, giving
    // 246. The boundary therefore doesn't jump when it is grabbed off centre.
    grip.mouseDrag (kobu::test::mouseAt (grip, { 48, 100 }, { 8, 100 }));
    ASSERT_EQ (xs, std::vector<int> { 246 });
    grip.mouseUp (kobu::test::mouseAt (grip, { 48, 100 }));
    EXPECT_FALSE (grip.isPressed ());
    grip.mouseDoubleClick (kobu::test::mouseAt (grip, { 8, 100 }));
    EXPECT_EQ (doubles, 1);
}
TEST (SliceNumbers, NumbersThatWouldCoverAnotherAreLeftOut)
{
    using R = juce::Range<int>;
    struct Case
    {
        const char* what;
        std::vector<R> tabs;
        int lit;
        std::vector<bool> shown;
    };
    // Ranges exclude their end, so { 0, 11 } leaves pixel 11 free for one starting at 12 but not
    // for one starting at 11. A tab left out blocks nothing, so { 13, 24 } is still shown after {
    // 11, 22 } gave way.
    const Case cases[] = {
        { "apart: all", { { 0, 11 }, { 30, 41 }, { 60, 71 } }, -1, { true, true, true } },
        { "close: the later ones give way", { { 0, 11 }, { 5, 16 }, { 12, 23 }, { 13, 29 } }, -1, { true, false, true, false } },
        { "touching needs a pixel between", { { 0, 11 }, { 11, 22 }, { 13, 24 } }, -1, { true, false, true } },
        { "the lit one first", { { 0, 11 }, { 5, 16 }, { 12, 23 } }, 1, { false, true, false } },
        { "out of view takes no room", { {}, { 0, 11 }, {} }, -1, { false, true, false } },
        { "a lit index out of range", { { 0, 11 }, { 5, 16 } }, 7, { true, false } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::ui::WaveformView::numbersShown (c.tabs, c.lit), c.shown) << c.what;
}

TEST_F (WaveformTest, ASliceStripWithCloseSlicesInBothThemes)
{
    // Thirty slices, some a few pixels apart: every line drawn, no number over another.
    std::vector<float> positions;
    // Every third slice moves left by 0.025, or 12 px of the 16 px spacing, and ends up 4 px after
    // its neighbour. The shift is smaller than one step, so the order holds.
    for (int i = 0; i < 30; ++i)
        positions.push_back ((float) i / 30.0f + (i % 3 == 1 ? -0.025f : 0.0f));
    std::sort (positions.begin (), positions.end ());
    player.mode.store (kobu::ModeSlice);
    view->setSize (480, 80);
    view->setSlices (positions, true);
    for (const int m : { 0, 1 })
    {
        // The theme is switched before painting, and each theme has its own reference picture.
        useMode (m);
        view->repaint ();
        const auto shot = picture ();
        EXPECT_TRUE (kobu::test::matchesGolden (
            shot, kobu::test::goldenFolder ("app/src/edit/golden")
                      .getChildFile (juce::String ("slice-strip-") + (m == 0 ? "dark" : "light") + ".png")));
    }
}

} // namespace
