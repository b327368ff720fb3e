// The samples panel's map view: the points it makes from the entries, its
// switches and how the map fits into the panel.

#include "browser/SamplesPanel.h"

#include "browser/SampleRows.h"
#include "common/UiTestKit.h"
#include "look/Pill.h"
#include "look/ViewChip.h"

#include <gtest/gtest.h>

using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::ui::SamplesPanel;

namespace
{
/** A row; bright or drive -1 leaves that trait unmeasured. */
SampleTags row (const std::string& path, int instrument, const std::string& genre = {}, float bright = -1.0f,
    float drive = -1.0f, int kind = 0)
{
    SampleTags t;
    t.path = path;
    // A negative instrument leaves the tag at its default. The tests use that for a sample without
    // a shelf, which the map shows as "?" in the tooltip and puts in the last family.
    if (instrument >= 0)
        t.instrument = { instrument, 1.0f, TagSource::user };
    t.kind = { kind, 1.0f, TagSource::user };
    if (!genre.empty ())
        t.genre = { genre, 1.0f, TagSource::user };
    if (bright >= 0.0f)
        t.bright = { bright, 0.8f, TagSource::audio };
    if (drive >= 0.0f)
        t.distorted = { drive, 0.7f, TagSource::audio };
    return t;
}

// Fixture whose tests each call make() first: until then panel is null, and map() and groupOf()
// both read through it.
class SamplesPanelMapTest : public kobu::test::UiTest
{
protected:
    // Fills the library before the panel is built on it, then reloads so that entries and map
    // points exist. The size comes last, and the layout test counts on its 420 x 760.
    void make (std::vector<SampleTags> rows)
    {
        library.put (rows);
        panel = std::make_unique<SamplesPanel> (library);
        panel->reloadEntries ();
        panel->setSize (420, 760);
    }

    kobu::ui::SampleMap& map () { return panel->sampleMap (); }
    // Finds a dot's group by its entry's name. Entries and map points run in parallel, so the
    // index found in one serves for the other. An unknown name gives -99, which no test expects,
    // so a misspelt name fails instead of passing as a real group.
    int groupOf (const std::string& name)
    {
        for (size_t i = 0; i < panel->getEntries ().size (); ++i)
            if (panel->getEntries ()[i].name == juce::String (name))
                return map ().points[i].group;
        return -99;
    }

    // Declared before the panel, which is built on it: members are destroyed in reverse order, so
    // the library outlives the panel.
    kobu::ui::TagLibrary library;
    std::unique_ptr<SamplesPanel> panel;
};
} // namespace

TEST_F (SamplesPanelMapTest, EntriesArePlacedByTheRanksOfTheirTraits)
{
    auto heard = row ("/s/heard.wav", 11, "house", 0.9f, 0.1f);
    heard.bpm = { 120, 1.0f, TagSource::user };
    heard.root = { std::string ("A"), 1.0f, TagSource::user };
    heard.scale = { std::string ("minor"), 1.0f, TagSource::user };
    make ({ heard, row ("/s/dull.wav", 0, "", 0.2f, 0.6f), row ("/s/half.wav", 0, "", 0.4f),
        row ("/s/thing.wav", -1) });
    const auto& e = panel->getEntries ();
    ASSERT_EQ (e.size (), 4u);
    ASSERT_EQ (map ().points.size (), 4u);
    struct Case
    {
        // Index into both the entries and the points; the cases rely on the entries keeping the
        // order in which the rows were put in.
        size_t at;
        bool placed;
        float x, y;
        int shelf;
        const char* tooltip;
    } cases[] = {
        { 0, true, 1.0f, 0.0f, 4, "bass \xc2\xb7 120 \xc2\xb7 Am" },
        { 1, true, 0.0f, 1.0f, 0, "kick" },
        { 2, false, 0.5f, 0.5f, -1, "kick \xc2\xb7 not measured yet" },
        { 3, false, 0.5f, 0.5f, -1, "? \xc2\xb7 not measured yet" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (e[c.at].placed, c.placed) << c.at;
        const auto& p = map ().points[c.at];
        EXPECT_FLOAT_EQ (p.x, c.x) << c.at;
        EXPECT_FLOAT_EQ (p.y, c.y) << c.at;
        EXPECT_EQ (p.shelf, c.shelf) << c.at << ": an unplaced dot has no shelf colour";
        // The middle dot is two UTF-8 bytes, so the expected text has to be decoded before it is
        // compared.
        EXPECT_EQ (p.tooltip, juce::String::fromUTF8 (c.tooltip)) << c.at;
        EXPECT_EQ (p.name, e[c.at].name);
    }
    EXPECT_EQ (map ().legend.joinIntoString (","),
        "Drums-Bass,Drums-Mid,Drums-High,Drums-Others,Bass,Harmony,Melodies,Others");
    // The group is an index into the legend: 4 is Bass. The sample without an instrument has shelf
    // -1 but still needs a sector, so it falls to index 7, Others.
    EXPECT_EQ (groupOf ("heard"), 4);
    EXPECT_EQ (groupOf ("thing"), 7) << "no shelf: the last family";
}

TEST_F (SamplesPanelMapTest, ByGenreKeepsTheEightMostFrequentGenresAndOther)
{
    // Ten genres: g0 on ten rows, g1 on nine, ... g9 on one.
    std::vector<SampleTags> rows;
    // Each genre gets one row fewer than the one before, 55 rows in all, so no two genres tie and
    // the order of the legend is certain. g7 has three rows, which makes g7-2 its last.
    for (int g = 0; g < 10; ++g)
        for (int n = 0; n < 10 - g; ++n)
            rows.push_back (row ("/s/g" + std::to_string (g) + "-" + std::to_string (n) + ".wav", 0,
                "g" + std::to_string (g)));
    // A row without a genre shares the OTHER sector with the genres that did not make the legend.
    rows.push_back (row ("/s/plain.wav", 0));
    make (rows);
    panel->setMapGrouping (true);
    EXPECT_TRUE (panel->isMapByGenre ());
    EXPECT_EQ (panel->mapGroupSwitch ().state, 1);
    EXPECT_EQ (map ().legend.joinIntoString (","), "g0,g1,g2,g3,g4,g5,g6,g7,OTHER");
    EXPECT_EQ (groupOf ("g0-0"), 0);
    EXPECT_EQ (groupOf ("g7-2"), 7);
    EXPECT_EQ (groupOf ("g8-1"), 8) << "past the eighth genre: OTHER";
    EXPECT_EQ (groupOf ("g9-0"), 8);
    EXPECT_EQ (groupOf ("plain"), 8);

    // Going back must rebuild both the legend and the groups: g9-0 leaves sector 8 for family 0,
    // since its instrument is a drum.
    panel->setMapGrouping (false);
    EXPECT_EQ (map ().legend.size (), 8);
    EXPECT_EQ (groupOf ("g9-0"), 0) << "back to its family";
}

TEST_F (SamplesPanelMapTest, ByGenreWithNoGenreIsOneSectorOfOther)
{
    make ({ row ("/s/a.wav", 0, "", 0.1f, 0.1f), row ("/s/b.wav", 11, "", 0.9f, 0.9f) });
    // Calling the switch's callback stands in for a click; 1 is its right half, by genre.
    panel->mapGroupSwitch ().onChange (1);
    EXPECT_EQ (map ().legend, juce::StringArray ("OTHER"));
    // The index of OTHER follows the number of named genres: it is 8 after eight of them, and 0
    // here, where there are none.
    EXPECT_EQ (groupOf ("a"), 0);
    EXPECT_EQ (groupOf ("b"), 0);
}

TEST_F (SamplesPanelMapTest, TheFiltersLightTheDotsThatPass)
{
    // The last argument is the kind, 0 for a loop and 1 for a one-shot; instrument 11 is a bass.
    make ({ row ("/s/loop.wav", 0, "", 0.1f, 0.1f, 0), row ("/s/shot.wav", 0, "", 0.5f, 0.5f, 1),
        row ("/s/other.wav", 11, "", 0.9f, 0.9f, 0) });
    EXPECT_EQ (map ().lit, std::vector<bool> (3, true)) << "no filter: every dot lit";
    panel->filterPill ("1-SHOT").onClick ();
    // The extra brackets keep the macro from splitting the braced list at its commas.
    EXPECT_EQ (map ().lit, (std::vector<bool> { false, true, false }));
    panel->filterPill ("BASS").onClick ();
    // Filters of different sorts must all pass. The only one-shot is a kick and the only bass is a
    // loop, so no dot stays lit, yet the map keeps a flag for each dot.
    EXPECT_EQ (map ().lit, (std::vector<bool> { false, false, false })) << "nothing passes both";
    panel->clearFilters ();
    EXPECT_EQ (map ().lit, std::vector<bool> (3, true));
    panel->reloadEntries ();
    EXPECT_EQ (map ().lit.size (), 3u) << "a reload lights them again as the filters say";
}

TEST_F (SamplesPanelMapTest, MapReplacesTheBodyAndListBringsItBack)
{
    make ({ row ("/s/a.wav", 0, "", 0.1f, 0.1f), row ("/s/b.wav", 11, "", 0.9f, 0.9f) });
    EXPECT_FALSE (map ().isVisible ());
    EXPECT_TRUE (panel->matchCard (0).isVisible ());
    EXPECT_TRUE (panel->stateSummary ().contains ("x760 | LIST | cards |"));

    panel->listMapSwitch ().onChange (1);
    EXPECT_TRUE (panel->isMapView ());
    EXPECT_EQ (panel->listMapSwitch ().state, 1);
    ASSERT_TRUE (map ().isVisible ());
    // One card for each of the six roles; the map must hide them all, as it takes their place.
    for (int r = 0; r < 6; ++r)
        EXPECT_FALSE (panel->matchCard (r).isVisible ());
    EXPECT_TRUE (panel->mapShapeSwitch ().isVisible ());
    EXPECT_TRUE (panel->mapGroupSwitch ().isVisible ());
    // The map row, then the map down to 38 px above the body's end for its two legend lines.
    const auto shape = panel->mapShapeSwitch ().getBounds ();
    EXPECT_EQ (shape.getX (), 4);
    EXPECT_EQ (shape.getWidth (), 120);
    EXPECT_EQ (panel->mapGroupSwitch ().getX (), shape.getRight () + 8);
    EXPECT_EQ (panel->mapGroupSwitch ().getWidth (), 160);
    // The switch is 22 px high and sits 2 px down in a 26 px line. Taking off the 2 gives the top
    // of the line and adding 26 gives its end, where the map begins.
    EXPECT_EQ (map ().getY (), shape.getY () - 2 + 26);
    EXPECT_EQ (map ().getBottom (), 760 - 38);
    EXPECT_EQ (map ().getWidth (), 419);
    EXPECT_TRUE (panel->stateSummary ().contains ("x760 | MAP | cards |"));

    // In the list view the map takes the list's place the same way.
    panel->filterPill ("LOOPS").onClick ();
    // Choosing a filter turns the cards into the list underneath without leaving the map: the two
    // choices are independent, and the summary reports both.
    EXPECT_TRUE (map ().isVisible ());
    EXPECT_FALSE (panel->sampleListBox ().isVisible ());
    EXPECT_TRUE (panel->stateSummary ().contains ("| MAP | list |"));

    panel->listMapSwitch ().onChange (0);
    EXPECT_FALSE (map ().isVisible ());
    EXPECT_FALSE (panel->mapShapeSwitch ().isVisible ());
    // The LOOPS filter is still set, so leaving the map uncovers the list and not the cards the
    // test began with.
    EXPECT_TRUE (panel->sampleListBox ().isVisible ());
    EXPECT_TRUE (panel->stateSummary ().contains ("| LIST | list |"));
}

TEST_F (SamplesPanelMapTest, TheShapeSwitchSetsTheMapsMode)
{
    make ({ row ("/s/a.wav", 0, "", 0.1f, 0.1f) });
    EXPECT_EQ (map ().mode, 0) << "CIRCLE first";
    // Mode and switch must agree whichever side starts the change: first the switch's callback,
    // then setMapShape().
    panel->mapShapeSwitch ().onChange (1);
    EXPECT_EQ (map ().mode, 1);
    EXPECT_EQ (panel->mapShapeSwitch ().state, 1);
    panel->setMapShape (0);
    EXPECT_EQ (map ().mode, 0);
    EXPECT_EQ (panel->mapShapeSwitch ().state, 0);
}

TEST_F (SamplesPanelMapTest, TheHeartedViewWithNothingHeartedDimsListMap)
{
    make ({ row ("/s/a.wav", 0, "", 0.1f, 0.1f), row ("/s/b.wav", 11, "", 0.9f, 0.9f) });
    auto& toggle = panel->listMapSwitch ();
    EXPECT_TRUE (toggle.isEnabled ());
    EXPECT_EQ (toggle.getAlpha (), 1.0f);
    panel->showHearted (true);
    EXPECT_FALSE (toggle.isEnabled ());
    // JUCE keeps a component's alpha in 8 bits, so 0.38 comes back slightly off and needs a
    // tolerance, while 1.0 comes back exact.
    EXPECT_NEAR (toggle.getAlpha (), 0.38f, 0.01f);
    // Calling the callback directly goes past the disabled component, so the panel itself has to
    // refuse the change and leave the switch at 0.
    toggle.onChange (1);
    EXPECT_FALSE (panel->isMapView ()) << "a dimmed switch does nothing";
    EXPECT_EQ (toggle.state, 0);

    // With a hearted sample the switch works and the map shows the hearted view's dots.
    panel->toggleHeart ("/s/b.wav");
    EXPECT_TRUE (toggle.isEnabled ());
    toggle.onChange (1);
    EXPECT_TRUE (map ().isVisible ());
    // Both dots stay on the map, and the hearted view only decides which are lit.
    EXPECT_EQ (map ().lit, (std::vector<bool> { false, true }));
    // Taking the last heart away again leaves the hearted view's own empty state, not an empty map.
    panel->toggleHeart ("/s/b.wav");
    EXPECT_FALSE (map ().isVisible ());
    EXPECT_FALSE (toggle.isEnabled ());
}

TEST_F (SamplesPanelMapTest, ADotAuditionsItsEntryAndShowsWhatPlays)
{
    make ({ row ("/s/a.wav", 0, "", 0.1f, 0.1f), row ("/s/b.wav", 11, "", 0.9f, 0.9f) });
    std::vector<juce::String> auditioned;
    panel->onAudition = [&] (const SamplesPanel::Entry& e, bool) { auditioned.push_back (e.path); };
    // The number is an entry index. With two entries, 2 is the first one past the end and -1 means
    // no dot, so just one audition may arrive.
    map ().onClick (1);
    map ().onClick (2); // past the entries
    map ().onClick (-1);
    EXPECT_EQ (auditioned, std::vector<juce::String> { "/s/b.wav" });

    panel->setPlayingPath ("/s/b.wav");
    EXPECT_EQ (map ().playingDot, 1);
    panel->setPlayingPath ("/s/a.wav");
    EXPECT_EQ (map ().playingDot, 0);
    panel->setPlayingPath ({});
    // An empty path means nothing plays, and -1 marks no dot.
    EXPECT_EQ (map ().playingDot, -1);
}

TEST_F (SamplesPanelMapTest, ADragOfADotBeyondTheEntriesDoesNothing)
{
    // A component that is also a drag container, so that a search up through the panel's parents
    // finds it.
    struct Window : public juce::Component, public juce::DragAndDropContainer
    {
    };
    make ({ row ("/s/a.wav", 0, "", 0.1f, 0.1f) });
    const auto e = kobu::test::mouseAt (map (), { 0, 0 });
    map ().onDrag (0, e); // no container among the parents: nothing
    Window window;
    window.setBounds (0, 0, 600, 800);
    window.addAndMakeVisible (*panel);
    // With one entry, 1 is the first index past the end. The container is now present, so only the
    // index check can stop these drags.
    for (int entry : { -1, 1, 9 })
    {
        map ().onDrag (entry, e);
        EXPECT_FALSE (window.isDragAndDropActive ()) << entry;
    }
    // The fixture owns the panel and the window does not, so the panel is taken out before the
    // window goes at the end of the test.
    window.removeChildComponent (panel.get ());
}
