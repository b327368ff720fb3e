// The track overview drawn into an image and pressed with synthetic mouse
// events: loop and cue mark shapes, which callback a press reaches, which
// columns take the stem source, and the setters that keep a repaint away.

#include "deck/TrackView.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
using kobu::SampleData;
using kobu::ui::TrackView;
namespace deck = kobu::ui::deck;

/** A silent track of `seconds` at 1 kHz, so 100 s lie across 200 pixels. */
std::shared_ptr<const SampleData> silentTrack (double seconds, float level = 0.0f)
{
    const auto frames = (size_t)(seconds * 1000.0);
    return std::make_shared<const SampleData> (
        "t", "/t.wav", std::vector<float> (frames, level), std::vector<float> (frames, level), 1000.0f);
}

class TrackViewTest : public kobu::test::UiTest
{
protected:
    void SetUp () override
    {
        UiTest::SetUp ();
        view = std::make_unique<TrackView> (theme::stripHues[0]);
        view->setSize (200, 40);
        track = silentTrack (100.0);
        view->setTrack (track, deck::peaksFor (track));
    }
    void TearDown () override
    {
        view.reset ();
        UiTest::TearDown ();
    }

    juce::Image picture ()
    {
        juce::Image image (juce::Image::ARGB, view->getWidth (), view->getHeight (), true);
        juce::Graphics g (image);
        view->paintEntireComponent (g, false);
        return image;
    }

    static bool same (juce::Colour a, juce::Colour b) { return a.getARGB () == b.getARGB (); }

    /** Columns of row y painted exactly in the colour, first and last; none: -1, -1. */
    static std::pair<int, int> span (const juce::Image& image, int y, juce::Colour colour)
    {
        int first = -1, last = -1;
        for (int x = 0; x < image.getWidth (); ++x)
            if (same (image.getPixelAt (x, y), colour))
            {
                first = first < 0 ? x : first;
                last = x;
            }
        return { first, last };
    }

    std::unique_ptr<TrackView> view;
    std::shared_ptr<const SampleData> track;
};

TEST_F (TrackViewTest, AShortLoopIsDrawnAtLeast13PixelsWideAndNeverOnTheOuterColumns)
{
    // 120 BPM: a bar is 2 s, 4 pixels.
    view->setGrid (120.0, 0.0, true);
    struct Case
    {
        double startBar, bars;
        int firstAtLeast, lastAtMost, narrowest;
    };
    const Case cases[] = {
        { 20.0, 1.0, 75, 89, 13 }, // 4 px around x 82: 13 px or one more for the rounding
        { 20.0, 0.25, 73, 88, 13 }, // a quarter bar, 1 px
        { 0.0, 1.0, 1, 10, 7 }, // at the start: the first column stays free
        { 49.5, 0.5, 190, 198, 6 }, // at the end: the last column stays free
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.startBar);
        view->setLoop (c.startBar, c.bars);
        const auto image = picture ();
        const auto [first, last] = span (image, 0, theme::mint);
        ASSERT_GE (first, 0) << "the loop's brackets are drawn";
        EXPECT_GE (last - first + 1, c.narrowest);
        EXPECT_LE (last - first + 1, 14);
        EXPECT_GE (first, c.firstAtLeast);
        EXPECT_LE (last, c.lastAtMost);
        for (int y = 0; y < image.getHeight (); ++y)
        {
            EXPECT_FALSE (same (image.getPixelAt (0, y), theme::mint));
            EXPECT_FALSE (same (image.getPixelAt (image.getWidth () - 1, y), theme::mint));
        }
    }
    // Without a grid no loop is drawn.
    view->setGrid (120.0, 0.0, false);
    EXPECT_EQ (span (picture (), 0, theme::mint).first, -1);
}

TEST_F (TrackViewTest, BelowTwentyFourPixelsCueMarksAreThreeByThreeSquares)
{
    view->setGrid (120.0, 0.0, true);
    deck::Cues cues {};
    cues[0].bar = 10; // 20 s: x 40
    view->setCues (cues);
    const auto c = theme::adapt (theme::stripHues[0]);

    view->setSize (200, 20);
    auto image = picture ();
    for (int x = 40; x < 43; ++x)
        for (int y = 0; y < 3; ++y)
            EXPECT_TRUE (same (image.getPixelAt (x, y), c)) << x << "," << y;
    EXPECT_FALSE (same (image.getPixelAt (43, 1), c));
    EXPECT_FALSE (same (image.getPixelAt (41, 3), c));

    // Taller: a numbered 12 x 15 tag, its number at the type floor, with a dark outline.
    view->setSize (200, 40);
    image = picture ();
    EXPECT_TRUE (same (image.getPixelAt (41, 1), c));
    EXPECT_TRUE (same (image.getPixelAt (51, 14), c));
    EXPECT_TRUE (same (image.getPixelAt (52, 5), theme::surfaceRaised));
    EXPECT_FALSE (same (image.getPixelAt (41, 16), c));
}

TEST_F (TrackViewTest, APressSeeksPicksABarOrScrubsAsTheGridAndTheDeckSay)
{
    std::vector<std::string> calls;
    view->onBar = [&] (int bar) { calls.push_back ("bar " + std::to_string (bar)); };
    view->onSeek = [&] (double t) { calls.push_back ("seek " + juce::String (t, 1).toStdString ()); };
    view->onScrub = [&] (double t) { calls.push_back ("scrub " + juce::String (t, 1).toStdString ()); };
    struct Case
    {
        const char* what;
        bool grid, canScrub, reading;
        int x;
        const char* expected;
    };
    // x 100 is 50 s; with the 1 at 0.5 s and 2-second bars that is bar 24.
    const Case cases[] = {
        { "no grid: a time", false, false, false, 100, "seek 50.0" },
        { "a grid: its bar", true, false, false, 100, "bar 24" },
        { "a bar's first pixel", true, false, false, 1, "bar 0" },
        { "before the 1", true, false, false, 0, "bar -1" },
        { "still reading: no grid yet", true, false, true, 100, "seek 50.0" },
        { "a stopped deck scrubs", true, true, false, 150, "scrub 75.0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        calls.clear ();
        view->setGrid (120.0, 0.5, c.grid);
        view->setCanScrub (c.canScrub);
        view->setReading (c.reading);
        view->mouseDown (kobu::test::mouseAt (*view, { c.x, 20 }));
        EXPECT_EQ (calls, std::vector<std::string> { c.expected });
    }

    // A drag scrubs only a deck that may be scrubbed.
    calls.clear ();
    view->setCanScrub (false);
    view->mouseDrag (kobu::test::mouseAt (*view, { 40, 20 }, { 100, 20 }));
    EXPECT_TRUE (calls.empty ());
    view->setCanScrub (true);
    view->mouseDrag (kobu::test::mouseAt (*view, { 400, 20 }, { 100, 20 }));
    EXPECT_EQ (calls, std::vector<std::string> { "scrub 100.0" }) << "clamped to the track";

    // The right button and a view without a track do nothing.
    calls.clear ();
    const auto now = juce::Time::getCurrentTime ();
    const juce::MouseEvent right (juce::Desktop::getInstance ().getMainMouseSource (), { 50.0f, 20.0f },
        juce::ModifierKeys::rightButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, view.get (), view.get (), now,
        { 50.0f, 20.0f }, now, 1, false);
    view->mouseDown (right);
    view->setTrack (nullptr, nullptr);
    view->mouseDown (kobu::test::mouseAt (*view, { 50, 20 }));
    EXPECT_TRUE (calls.empty ());
}

TEST_F (TrackViewTest, UnchangedSettersKeepARepaintAway)
{
    view->setReadyBlocks ({ true, false, true }, 4096);
    const int asked = view->repaintsAsked ();
    view->setReadyBlocks ({ true, false, true }, 4096);
    EXPECT_EQ (view->repaintsAsked (), asked);
    view->setReadyBlocks ({ true, true, true }, 4096);
    EXPECT_EQ (view->repaintsAsked (), asked + 1) << "a bit changed";
    view->setReadyBlocks ({ true, true, true }, 2048);
    EXPECT_EQ (view->repaintsAsked (), asked + 2) << "the block length changed";
    view->setReadyBlocks ({ true, true }, 2048);
    EXPECT_EQ (view->repaintsAsked (), asked + 3) << "the count changed";

    const int before = view->repaintsAsked ();
    view->setPlayheadFrame (-1);
    view->setWindow (0, 0);
    view->setLoop (0.0, 0.0);
    view->setReading (false);
    view->setCanScrub (false);
    view->setCuePoint (-1.0);
    EXPECT_EQ (view->repaintsAsked (), before) << "every value was the one held";
    view->setPlayheadFrame (10);
    view->setCuePoint (3.0);
    EXPECT_EQ (view->repaintsAsked (), before + 2);
}

TEST_F (TrackViewTest, ReadyStemColumnsAreDrawnFromTheSourceAndTheRestFromTheOverview)
{
    // The source's columns are ready over the first half of the track, at full level.
    int asked = 0;
    view->setStemPeaks (
        [&] (int start, int end, int columns, float* minima, float* maxima, unsigned char* ready)
        {
            ++asked;
            int count = 0;
            for (int i = 0; i < columns; ++i)
            {
                const double at = start + (end - start) * (i + 0.5) / columns;
                ready[i] = at < 50000.0 ? 1 : 0;
                minima[i] = -1.0f;
                maxima[i] = 1.0f;
                count += ready[i];
            }
            return count;
        },
        7, {});
    EXPECT_TRUE (view->hasStemSource ());
    const auto image = picture ();
    EXPECT_EQ (asked, 1) << "one block of columns asked for";
    // A ready column reaches up to 0.46 of the height; the silent overview is one pixel.
    const auto tint = [&] (int x, int y) { return image.getPixelAt (x, y) != theme::well; };
    EXPECT_TRUE (tint (50, 20 - 17));
    EXPECT_FALSE (tint (150, 20 - 17)) << "a provisional column falls back on the overview";
    EXPECT_TRUE (tint (150, 20)) << "the fallback bar is still drawn";

    // No source: the overview alone, its bars one pixel high.
    view->setStemPeaks ({}, 0, {});
    EXPECT_FALSE (view->hasStemSource ());
    EXPECT_FALSE (picture ().getPixelAt (50, 20 - 17) != theme::well);
}

TEST_F (TrackViewTest, ReadingPanelShowsItsProgress)
{
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g (image);
        deck::paintReading (g, { 0, 0, 200, 40 }, 0.5f);
    }
    // The bar sits under the text: its first half in the text colour, the rest dimmed.
    const int by = std::min ((40 - 15 - 3) / 2 + 16, 38);
    EXPECT_EQ (image.getPixelAt (20, by).getARGB (), theme::text.getARGB ());
    EXPECT_NE (image.getPixelAt (150, by).getARGB (), theme::text.getARGB ());
    EXPECT_EQ (image.getPixelAt (2, 2).getARGB (), theme::surface.getARGB ());
}
} // namespace
