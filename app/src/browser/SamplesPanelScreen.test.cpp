#include "browser/SamplesPanel.h"

#include "browser/SampleRows.h"
#include "common/UiTestKit.h"
#include "look/Glyphs.h"
#include "look/Pill.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::test::countPixels;
using kobu::test::nearColour;
using kobu::test::snapshot;
using kobu::ui::SamplesPanel;

namespace
{
SampleTags sample (const std::string& path, int instrument, int kind, int bpm, const std::string& root)
{
    SampleTags t;
    t.path = path;
    t.instrument = { instrument, 1.0f, TagSource::user };
    t.kind = { kind, 1.0f, TagSource::user };
    if (bpm > 0)
        t.bpm = { bpm, 1.0f, TagSource::user };
    if (!root.empty ())
    {
        t.root = { root, 1.0f, TagSource::user };
        t.scale = { std::string ("minor"), 1.0f, TagSource::user };
    }
    return t;
}

class SamplesPanelScreenTest : public kobu::test::UiTest
{
protected:
    void SetUp () override
    {
        UiTest::SetUp ();
        library.put (std::vector<SampleTags> { sample ("/lib/Drums/top loop 124.wav", 8, 0, 124, ""),
            sample ("/lib/Bass/deep bass Am.wav", 11, 0, 120, "A"),
            sample ("/lib/Keys/rhodes chords Cm.wav", 13, 0, 118, "C"),
            sample ("/lib/Leads/pluck lead.wav", 14, 1, 0, "G"),
            sample ("/lib/Vox/vocal chop.wav", 15, 1, 0, "D"), sample ("/lib/Fx/riser.wav", 17, 1, 0, "") });
        panel = std::make_unique<SamplesPanel> (library);
        panel->reloadEntries ();
        panel->setBounds (0, 0, 420, 767);
        kobu::ui::SamplesNow now;
        panel->setNow (now, "from the bar", "tip");
    }

    /** Saves the picture where a person can look at it when asked to. */
    static void keep (const juce::Image& image, const char* name)
    {
        if (const char* dir = std::getenv ("KOBU_SHOTS"); dir != nullptr && *dir != 0)
        {
            juce::FileOutputStream out (juce::File (dir).getChildFile (name));
            out.setPosition (0);
            out.truncate ();
            juce::PNGImageFormat ().writeImageToStream (image, out);
        }
    }

    static int near (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c, int tolerance = 8)
    {
        return kobu::test::countInk (image, area, c, tolerance);
    }

    kobu::ui::TagLibrary library;
    std::unique_ptr<SamplesPanel> panel;
};
} // namespace

TEST_F (SamplesPanelScreenTest, TheCardsViewShowsOneSuggestionPerRole)
{
    const auto image = snapshot (*panel);
    keep (image, "samples-cards.png");
    const char* labels[] = { "DRUMS", "BASS", "CHORDS", "MELODY", "VOCALS", "FX" };
    int lastBottom = 0;
    for (int r = 0; r < 6; ++r)
    {
        auto& card = panel->matchCard (r);
        ASSERT_TRUE (card.isVisible ()) << r;
        EXPECT_EQ (card.texts[0], labels[r]);
        EXPECT_EQ (card.count, 1) << r;
        EXPECT_GE (card.getY (), lastBottom) << "stacked top to bottom";
        lastBottom = card.getBottom ();
        // Each card's strip is its shelf colour, the score column coloured by its score.
        const auto strip = card.getBounds ().withWidth (3).reduced (0, 2);
        EXPECT_GT (
            near (image, strip,
                kobu::ui::shelfColour (panel->getEntries ()[(size_t)panel->currentSuggestion (r)].shelf)),
            strip.getHeight () * 2)
            << r;
        const auto scoreBox
            = juce::Rectangle<int> (card.getRight () - 142, card.getY (), 36, card.getHeight ());
        EXPECT_GT (near (image, scoreBox, kobu::ui::scoreColour (card.score), 40), 4) << r;
    }
    EXPECT_EQ (panel->matchCard (1).texts[1], "deep bass Am");
    EXPECT_EQ (panel->matchCard (1).texts[4],
        "tuned up 3 - may sound processed" + kobu::ui::dotSeparator () + "same tempo");
    EXPECT_FALSE (panel->sampleListBox ().isVisible ());
    // The NOW row and the header carry bright text; the BROWSE ALL line ends the body.
    EXPECT_GT (near (image, { 8, 25, 200, 22 }, theme::textBright, 30), 20);
    EXPECT_GT (near (image, { 8, 0, 60, 24 }, theme::text, 30), 10);
    EXPECT_GT (near (image, { 8, panel->getHeight () - 18, 120, 18 }, theme::text, 30), 10);
}

TEST_F (SamplesPanelScreenTest, TheListShowsRowsWithScoresAndTheHeader)
{
    panel->pickSort (1);
    ASSERT_TRUE (panel->sampleListBox ().isVisible ());
    const auto image = snapshot (*panel);
    keep (image, "samples-list.png");
    for (int r = 0; r < 6; ++r)
        EXPECT_FALSE (panel->matchCard (r).isVisible ());
    auto& list = panel->sampleListBox ();
    EXPECT_EQ (panel->getNumRows (), 6);
    auto* first = dynamic_cast<kobu::ui::SampleRow*> (list.getComponentForRowNumber (0));
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->data ().name, "rhodes chords Cm") << "BPM sort: 118 first";
    EXPECT_EQ (first->data ().bpmText, "118");
    EXPECT_EQ (first->data ().keyText, "Cm");
    // The first row's shelf strip (Harmony) and its play triangle show.
    const auto rowArea = first->getBounds () + list.getPosition ();
    EXPECT_GT (near (image, rowArea.withWidth (3), kobu::ui::shelfColour (5)), 20);
    EXPECT_GT (near (image, rowArea.withX (rowArea.getX () + 3).withWidth (20), theme::text, 40), 10);
    EXPECT_EQ (panel->filterPill ("CLEAR").isClickable (), true);
}

TEST_F (SamplesPanelScreenTest, AnEmptyLibraryAsksForAFolder)
{
    kobu::ui::TagLibrary none;
    SamplesPanel empty (none);
    empty.setBounds (0, 0, 340, 600);
    const auto image = snapshot (empty);
    keep (image, "samples-empty.png");
    EXPECT_TRUE (empty.addPackButton ().isActive ());
    for (int r = 0; r < 6; ++r)
        EXPECT_FALSE (empty.matchCard (r).isVisible ());
    // The empty state's title is centred in the body.
    EXPECT_GT (near (image, { 12, 300, 316, 60 }, theme::text, 40), 20);
}

TEST_F (SamplesPanelScreenTest, TheHeartAndShufflePillsShowTheirMarks)
{
    auto* heart = dynamic_cast<kobu::ui::MarkPill*> (&panel->filterPill ("HEART"));
    auto* shuffle = dynamic_cast<kobu::ui::MarkPill*> (&panel->filterPill ("SHUFFLE"));
    ASSERT_NE (heart, nullptr);
    ASSERT_NE (shuffle, nullptr);
    EXPECT_EQ (heart->getTooltip (), "Your hearted samples and saved players");
    EXPECT_TRUE (heart->getText ().isEmpty ()) << "the mark, not a word";
    EXPECT_EQ (shuffle->label, "SHUFFLE");

    for (int mode : { 0, 1 })
    {
        useMode (mode);
        const auto blue = theme::adapt (theme::blue);
        // The heart sits in an 11 x 10 box centred in the pill's inner area.
        const auto heartBox = [&]
        {
            const int w = heart->getWidth () - 2, h = heart->getHeight () - 2;
            return juce::Rectangle<int> ((w - 11) / 2 + 1, (h - 10) / 2 + 1, 11, 10);
        };
        ASSERT_FALSE (heart->lit ());
        // The pills draw over the panel, so they are looked at in the panel's picture.
        const auto picture = [this] (juce::Component& c)
        { return snapshot (*panel).getClippedImage (c.getBounds ()).createCopy (); };
        auto unlit = picture (*heart);
        EXPECT_EQ (near (unlit, heartBox ().reduced (3), blue, 30), 0) << "outlined, not filled";
        EXPECT_GT (near (unlit, heartBox (), theme::textDim, 30), 8) << "the dim outline";

        panel->filterPill ("HEART").onClick ();
        ASSERT_TRUE (heart->lit ());
        const auto lit = picture (*heart);
        keep (lit, mode == 0 ? "heart-lit-dark.png" : "heart-lit-light.png");
        EXPECT_GT (near (lit, heartBox ().reduced (3), blue, 30), 12) << "filled in the tint";
        panel->filterPill ("HEART").onClick ();

        // The die: a face in the mark's colour, pips in the background, then the word.
        const auto image = picture (*shuffle);
        keep (image, mode == 0 ? "shuffle-dark.png" : "shuffle-light.png");
        const int w = shuffle->getWidth () - 2, h = shuffle->getHeight () - 2;
        const int o = std::min (
            (int)std::ceil (theme::textWidth (theme::mono (8.0f), shuffle->label)) + 15, w);
        const int u = (w - o) / 2 + 1;
        const juce::Rectangle<int> die (u, (h - 11) / 2 + 1, 11, 11);
        EXPECT_GT (near (image, die, theme::textDim, 30), 30) << "the face";
        EXPECT_GT (near (image, die.withSizeKeepingCentre (3, 3), theme::surface, 30), 0) << "the middle pip";
        const juce::Rectangle<int> word (die.getRight () + 2, 0, u + o - die.getRight () - 2, h + 2);
        const auto ground = kobu::test::mostCommonColour (image, word);
        EXPECT_GT (countPixels (image, word, [ground] (juce::Colour p) { return !nearColour (p, ground, 24); }), 25)
            << "SHUFFLE beside the die";
        EXPECT_EQ (near (image, word, blue, 30), 0);
    }
}
