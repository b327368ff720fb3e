#include "browser/SamplesPanel.h"

#include "browser/SampleRows.h"
#include "common/DragPayloads.h"
#include "common/UiTestKit.h"
#include "look/Glyphs.h"
#include "look/Pill.h"
#include "look/TextInkTesting.h"
#include "look/Theme.h"
#include "look/ViewChip.h"

#include <gtest/gtest.h>

#include <functional>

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
        makePanel ();
    }

    /** A panel at its size in the window, fresh on the library. */
    void makePanel ()
    {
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
    // The long match text is wider than the card at the floor: the short form.
    EXPECT_EQ (panel->matchCard (1).texts[4], "tuned +3" + kobu::ui::dotSeparator () + "same tempo");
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
            (int)std::ceil (theme::textWidth (theme::mono (theme::kFloorFontHeight), shuffle->label)) + 15, w);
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

namespace
{
/** The word a control cuts: its text where the control is narrower than the
    text at its font and margins; empty when the word is whole. */
juce::String cutWord (juce::Component& c)
{
    const auto& bold = [] (float h) { return theme::mono (h, juce::Font::bold); };
    if (auto* mark = dynamic_cast<kobu::ui::MarkPill*> (&c))
    {
        const float need = mark->label.isEmpty () ? 11.0f
                                                  : theme::textWidth (bold (mark->getFontSize ()), mark->label) + 15.0f;
        return need + 2.0f <= (float)c.getWidth () ? juce::String () : mark->label;
    }
    if (auto* pill = dynamic_cast<kobu::ui::Pill*> (&c))
        return theme::textWidth (bold (pill->getFontSize ()), pill->getText ()) + 4.0f <= (float)c.getWidth ()
            ? juce::String ()
            : pill->getText ();
    if (auto* two = dynamic_cast<kobu::ui::TwoWaySwitch*> (&c))
        for (const auto& [label, half] :
            { std::pair { two->leftLabel, two->leftHalf () }, std::pair { two->rightLabel, two->rightHalf () } })
            if (theme::textWidth (bold (two->fontHeight), label) + 4.0f > (float)half.getWidth ())
                return label;
    return {};
}
} // namespace

// The panel at its size in the window (420 x 767) in every view a musician
// opens: an empty library, the suggestion cards, the list with its chip rows
// open and a status line with its bar, a list that nothing fits, the map as
// a circle with a dot's card and as a plane, the hearted view empty and with
// a hearted sample and saved players, and a player dragged over it. Every
// text reads at the floor and each word the view shows is read; every
// control lies inside the panel, none over another, each holding its word
// whole; the NOW row's tempo and key stay clear of SHUFFLE and the count of
// rows shown clear of the sort tabs and CLEAR.
TEST_F (SamplesPanelScreenTest, EveryTextReadsAtTheTypeFloorAndNoControlLiesOverAnother)
{
    kobu::ui::TagLibrary none;
    SamplesPanel empty (none);
    empty.setBounds (panel->getBounds ());
    kobu::ui::SamplesNow now;
    empty.setNow (now, "from the bar", "tip");

    const juce::DragAndDropTarget::SourceDetails player (
        kobu::ui::DragPayloads::makePlayerPayload (0, juce::Colours::red), nullptr, {});
    struct View
    {
        const char* name;
        std::function<SamplesPanel& ()> arrange;
        std::vector<const char*> words;
    };
    const std::vector<View> views {
        { "an empty library", [&] () -> SamplesPanel& { return empty; },
            { "SAMPLES", "LIST", "MAP", "+ADDPACK", "NOW", "BPM", "SHUFFLE", "LOOPS", "1-SHOT", "MINOR", "MAJOR",
                "ANY", "BPMANY", "DRUMS", "BASS", "CHORDS", "MELODY", "VOCALS", "FX", "INKEY", "SORT", "MATCH", "A?Z",
                "NEW", "0shown", "CLEAR", "Nosamplesyet.", "Addafolderofsamples" } },
        { "the cards", [&] () -> SamplesPanel& { return *panel; },
            { "deepbassAm", "rhodeschordsCm", "1/1", "BROWSEALL6", "6shown", "fromthebar" } },
        { "the list with its chips and a status line",
            [&] () -> SamplesPanel&
            {
                panel->pickSort (1);
                panel->toggleChips ();
                panel->setStatus ("ADDING pack 3 of 7", 0.5f, false);
                return *panel;
            },
            { "INSTRUMENT", "INSTR", "GENRE", "STYLE", "FOLDERS", "ALLFOLDERS", "rhodeschordsCm", "118", "Cm",
                "ADDINGpack3of7" } },
        { "a list nothing fits",
            [&] () -> SamplesPanel&
            {
                SamplesPanel::QuickFilter q;
                q.kind = 1;
                q.roles[5] = true;
                panel->setQuickFilter (q);
                return *panel;
            },
            { "Nothingfitsthesefilters.", "CLEARshowsthesuggestionsagain.", "0shown" } },
        { "the map as a circle with a dot's card",
            [&] () -> SamplesPanel&
            {
                panel->setMapView (true);
                panel->sampleMap ().hovered = 1;
                return *panel;
            },
            { "CIRCLE", "PLANE", "BYFAMILY", "BYGENRE", "DARK", "nearmeansalikebyfamily", "measured", "deepbassAm" } },
        { "the map as a plane",
            [&] () -> SamplesPanel&
            {
                panel->setMapView (true);
                panel->setMapShape (1);
                return *panel;
            },
            { "BRIGHT", "DISTORTED", "SOFT" } },
        { "the hearted view, empty",
            [&] () -> SamplesPanel&
            {
                panel->showHearted (true);
                return *panel;
            },
            { "SAMPLES?0", "PLAYERS?0", "Noheartedsamplesyet.", "Press?onacardorarowtokeepasamplehere." } },
        { "the hearted view with a sample and saved players",
            [&] () -> SamplesPanel&
            {
                panel->setHearts ({ "/lib/Bass/deep bass Am.wav" });
                std::vector<kobu::ui::Favorite> saved (2);
                saved[0] = { "warm pad", "PAD, 124 BPM", 3 }; // a synth
                saved[1] = { "chop", "vocal chop.wav", 1 }; // a one-shot
                panel->setFavorites (saved);
                panel->showHearted (true);
                return *panel;
            },
            { "deepbassAm", "SYNTH", "warmpad", "1-SHOT", "vocalchop.wav", "PLAYERS?2" } },
        { "a player dragged over it",
            [&] () -> SamplesPanel&
            {
                panel->itemDragEnter (player);
                return *panel;
            },
            { "SAVEPLAYER1ASAFAVORITE", "sound,knobs,FXandnotes" } },
    };
    // The window's default size, and a window narrower than 1240 px, where
    // the panel is 340 px wide and the filter pills take three lines.
    for (const auto& [width, height] : { std::pair { 420, 767 }, std::pair { 340, 600 } })
    for (const auto& v : views)
    {
        SCOPED_TRACE (juce::String (v.name) + " at " + juce::String (width) + " x " + juce::String (height));
        makePanel ();
        empty.setSize (width, height);
        auto& p = v.arrange ();
        p.setSize (width, height);
        p.resized ();
        juce::StringArray seen;
        for (const auto& t : kobu::test::drawnTexts (p))
        {
            EXPECT_GE (t.ink, theme::kCapitalsFloor)
                << t.component << " at " << t.area.toString () << ": \"" << t.text << "\" at height " << t.height;
            seen.add (t.text);
        }
        const auto read = seen.joinIntoString ("|");
        for (const char* word : v.words)
        {
            // The narrow panel counts the rows shown without the word.
            const auto w = width == 420 ? juce::String (word) : juce::String (word).replace ("shown", "");
            EXPECT_TRUE (read.contains (w)) << "\"" << w << "\" is read in " << read;
        }

        std::vector<juce::Component*> shown;
        for (auto* c : p.getChildren ())
            if (c->isVisible () && !c->getBounds ().isEmpty ())
            {
                EXPECT_TRUE (p.getLocalBounds ().contains (c->getBounds ()))
                    << c->getName () << " at " << c->getBounds ().toString () << " leaves the panel";
                EXPECT_EQ (cutWord (*c), juce::String ()) << "is cut at " << c->getBounds ().toString ();
                for (auto* other : shown)
                    EXPECT_FALSE (other->getBounds ().intersects (c->getBounds ()))
                        << c->getName () << " at " << c->getBounds ().toString () << " lies over " << other->getName ()
                        << " at " << other->getBounds ().toString ();
                shown.push_back (c);
            }

        // NOW, its tempo, BPM and the key, with their gaps, before SHUFFLE.
        const auto& n = p.getNow ();
        const float nowRow = theme::textWidth (theme::mono (theme::kFloorFontHeight, juce::Font::bold), "NOW") + 7
            + theme::textWidth (theme::mono (16.0f, juce::Font::bold), juce::String (juce::roundToInt (n.bpm))) + 3
            + theme::textWidth (theme::mono (theme::kFloorFontHeight), "BPM") + 9
            + theme::textWidth (theme::font (16.0f), kobu::ui::nowKeyName (n.rootPc, n.mode));
        EXPECT_LE (8.0f + nowRow, (float)p.filterPill ("SHUFFLE").getX () - 8.0f) << "the NOW row runs under SHUFFLE";
        const auto count = juce::String ((int)p.getEntries ().size ()) + (width == 420 ? " shown" : "");
        EXPECT_LE (theme::textWidth (theme::mono (theme::kFloorFontHeight), count),
            (float)(p.filterPill ("CLEAR").getX () - 8 - p.sortTabAreas ()[4].getRight () - 6))
            << "the count of rows shown is cut";
        if (p.matchCard (0).isVisible ())
        {
            EXPECT_GE (p.matchCard (0).getHeight (), kobu::ui::MatchCard::kLeastHeight);
        }
        for (int mode : { 0, 1 })
        {
            useMode (mode);
            keep (snapshot (p), (juce::String ("samples-floor-") + juce::String (width) + "-" + v.name + "-"
                                    + juce::String (mode) + ".png")
                                    .replace (" ", "-")
                                    .replace ("'", "")
                                    .replace (",", "")
                                    .toRawUTF8 ());
        }
        useMode (0);
    }
}
