// What the samples map shows, in both palettes: the PLANE and the CIRCLE with
// lit and faint dots, the playing and hovered marks and the hover card, and
// the map in the samples panel with its switches and legend line.

#include "browser/SampleMap.h"
#include "browser/SampleRows.h"
#include "browser/SamplesPanel.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"
#include "look/ViewChip.h"

#include <gtest/gtest.h>

#include <set>

using kobu::test::countPixels;
using kobu::test::mostCommonColour;
using kobu::test::nearColour;
using kobu::test::snapshot;
using kobu::ui::MapPoint;
using kobu::ui::SampleMap;

namespace
{
/** Saves the picture where a person can look at it when asked to. */
void keep (const juce::Image& image, const juce::String& name)
{
    if (const char* dir = std::getenv ("KOBU_SHOTS"); dir != nullptr && *dir != 0)
    {
        juce::FileOutputStream out (juce::File (dir).getChildFile (name));
        out.setPosition (0);
        out.truncate ();
        juce::PNGImageFormat ().writeImageToStream (image, out);
    }
}

int near (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c, int tolerance = 8)
{
    return countPixels (image, area.getIntersection (image.getBounds ()),
        [c, tolerance] (juce::Colour p) { return nearColour (p, c, tolerance); });
}

const char* const kModes[] = { "dark", "light" };

class SampleMapScreenTest : public kobu::test::UiTest
{
protected:
    /** Twelve lit dots on every shelf and none, four faint ones, one hovered and one playing. */
    void fill (int shape)
    {
        map.mode = shape;
        map.setSize (360, 320);
        map.legend = { "Drums-Bass", "Drums-Mid", "Drums-High", "Drums-Others", "Bass", "Harmony", "Melodies",
            "Others" };
        std::vector<MapPoint> points;
        for (int i = 0; i < 16; ++i)
        {
            MapPoint p;
            p.x = (float)(i % 4) / 3.0f * 0.8f + 0.1f;
            p.y = (float)(i / 4) / 3.0f * 0.8f + 0.1f;
            p.group = i % 8;
            p.shelf = i == 5 ? -1 : i % 8;
            p.name = "deep bass " + juce::String (i);
            p.tooltip = juce::String::fromUTF8 ("bass \xc2\xb7 120 \xc2\xb7 Am");
            points.push_back (p);
        }
        map.setPoints (std::move (points));
        for (int i : { 12, 13, 14, 15 })
            map.lit[(size_t)i] = false;
        map.hovered = 6;
        map.playingDot = 9;
    }

    juce::Point<int> at (int i) const
    {
        const auto p = map.positionOf (map.points[(size_t)i]);
        return { (int)std::floor (p.x), (int)std::floor (p.y) };
    }

    /** The 3 x 3 dot of point i. */
    juce::Rectangle<int> dotBox (int i) const { return { at (i).x - 1, at (i).y - 1, 3, 3 }; }

    /** Where the hover card of dot 6 may lie, with room to spare. */
    juce::Rectangle<int> cardRoom () const
    {
        const auto p = map.positionOf (map.points[6]).toInt ();
        return { p.x, p.y - 34, 220, 40 };
    }

    void expectDots (const juce::Image& image, const juce::String& what)
    {
        for (int i = 0; i < 16; ++i)
            if (i != 6 && cardRoom ().intersects (dotBox (i)))
                hiddenByCard.insert (i);
        for (int i = 0; i < 12; ++i)
        {
            if (i == 6 || i == 9 || hiddenByCard.count (i) != 0)
                continue; // under the marks or the card
            EXPECT_GE (near (image, dotBox (i), i == 5 ? theme::text : kobu::ui::shelfColour (i % 8), 12), 5)
                << what << " lit dot " << i;
        }
        const auto faint = theme::well.overlaidWith (theme::textDim.withAlpha ((juce::uint8)0x40));
        for (int i = 12; i < 16; ++i)
        {
            if (hiddenByCard.count (i) != 0)
                continue;
            EXPECT_GE (near (image, dotBox (i), faint, 10), 5) << what << " faint dot " << i;
            EXPECT_EQ (near (image, dotBox (i), kobu::ui::shelfColour (i % 8), 12), 0) << what << " " << i;
        }
        // The playing dot in mint, the hovered one in bright text: 9 x 9 outlines.
        const auto mark = [this] (int i)
        {
            const auto p = map.positionOf (map.points[(size_t)i]);
            return juce::Rectangle<int> ((int)p.x - 4, (int)p.y - 4, 9, 9);
        };
        EXPECT_GE (near (image, mark (9), theme::mint, 12), 24) << what;
        EXPECT_GE (near (image, mark (6), theme::textBright, 12), 24) << what;
    }

    /** The hover card of dot 6: raised fill with the name in bright text. */
    void expectHoverCard (const juce::Image& image, const juce::String& what)
    {
        const auto p = map.positionOf (map.points[6]).toInt ();
        const auto card = juce::Rectangle<int> (p.x + 8, p.y - 30, 80, 30).constrainedWithin (
            map.getLocalBounds ().reduced (4));
        EXPECT_GT (near (image, card, theme::surfaceRaised, 4), 600) << what;
        EXPECT_GT (near (image, card.withHeight (16), theme::textBright, 60), 12) << what << ": the name";
    }

    SampleMap map;
    std::set<int> hiddenByCard;
};

/** Pixels that stand out from the map's deep background: lines drawn between pixels are faint. */
int marked (const juce::Image& image, juce::Rectangle<int> area)
{
    return countPixels (image, area, [] (juce::Colour p) { return !nearColour (p, theme::well, 2); });
}
} // namespace

TEST_F (SampleMapScreenTest, ThePlaneShowsItsAxesDotsAndHoverCard)
{
    for (int mode : { 0, 1 })
    {
        useMode (mode);
        fill (1);
        const auto image = snapshot (map);
        keep (image, juce::String ("sample-map-plane-") + kModes[mode] + ".png");
        const juce::String what = kModes[mode];
        EXPECT_EQ (mostCommonColour (image, map.getLocalBounds ()), theme::well) << what;
        // The cross through the field's middle in the rule colour, over the deep background.
        const auto rule = theme::well.overlaidWith (theme::line);
        const auto a = map.plotArea ().toNearestInt ();
        // (The hovered dot's card covers some of its right half.)
        EXPECT_GT (near (image, { a.getX (), a.getCentreY (), a.getWidth () / 2, 1 }, rule, 3), a.getWidth () / 2 - 20)
            << what;
        EXPECT_GT (near (image, { a.getCentreX (), a.getY (), 1, a.getHeight () }, rule, 3), a.getHeight () - 40)
            << what;
        // The axis words in dim text under and inside the field.
        EXPECT_GT (near (image, { a.getX (), a.getBottom () + 3, 60, 10 }, theme::textDim, 40), 8) << "DARK";
        EXPECT_GT (near (image, { a.getRight () - 60, a.getBottom () + 3, 60, 10 }, theme::textDim, 40), 8)
            << "BRIGHT";
        EXPECT_GT (near (image, { a.getX () + 4, a.getY () + 2, 70, 10 }, theme::textDim, 40), 8) << "DISTORTED";
        expectDots (image, what);
        expectHoverCard (image, what);
    }
}

TEST_F (SampleMapScreenTest, TheCircleShowsItsRingsSectorsDotsAndHoverCard)
{
    for (int mode : { 0, 1 })
    {
        useMode (mode);
        fill (0);
        const auto image = snapshot (map);
        keep (image, juce::String ("sample-map-circle-") + kModes[mode] + ".png");
        const juce::String what = kModes[mode];
        const auto a = map.plotArea ();
        const auto c = a.getCentre ().toInt ();
        const int r = (int)(a.getWidth () / 2);
        // The outer ring crosses the vertical through the centre at the bottom.
        EXPECT_GT (marked (image, { c.x - 20, c.y + r - 1, 40, 3 }), 30) << what << ": the rim";
        // (The names of the two sectors either side of six o'clock start beside it.)
        EXPECT_EQ (marked (image, { c.x - 6, c.y + r + 4, 12, 3 }), 0) << what << ": nothing past it";
        // Eight spokes: the one at twelve o'clock runs straight up from the centre.
        EXPECT_GT (marked (image, { c.x - 1, c.y - r + 10, 3, r - 40 }), r - 40) << what << ": a spoke";
        // The legend's first name sits right of twelve o'clock outside the rim.
        EXPECT_GT (near (image, { c.x, c.y - r - 30, 100, 30 }, theme::textDim, 40), 8) << what;
        // DARK under the centre.
        EXPECT_GT (near (image, { c.x - 20, c.y + 2, 40, 10 }, theme::textDim, 40), 6) << what;
        expectDots (image, what);
        expectHoverCard (image, what);
    }
}

TEST_F (SampleMapScreenTest, ThePanelShowsTheMapWithItsSwitchesAndLegendLine)
{
    using kobu::library::SampleTags;
    using kobu::library::TagSource;
    for (int mode : { 0, 1 })
    {
        useMode (mode);
        kobu::ui::TagLibrary library;
        std::vector<SampleTags> rows;
        for (int i = 0; i < 40; ++i)
        {
            SampleTags t;
            t.path = "/lib/s" + std::to_string (i) + ".wav";
            t.instrument = { i % 18, 1.0f, TagSource::user };
            t.kind = { 0, 1.0f, TagSource::user };
            if (i % 5 != 0)
            {
                t.bright = { (float)((i * 7) % 40) / 40.0f, 0.8f, TagSource::audio };
                t.distorted = { (float)((i * 13) % 40) / 40.0f, 0.8f, TagSource::audio };
            }
            rows.push_back (t);
        }
        library.put (rows);
        kobu::ui::SamplesPanel panel (library);
        panel.reloadEntries ();
        panel.setBounds (0, 0, 420, 700);
        panel.setMapView (true);
        panel.setMapShape (1);
        panel.filterPill ("DRUMS").onClick ();
        const auto image = snapshot (panel);
        keep (image, juce::String ("samples-map-") + kModes[mode] + ".png");
        const juce::String what = kModes[mode];

        auto& map = panel.sampleMap ();
        ASSERT_TRUE (map.isVisible ());
        EXPECT_EQ (mostCommonColour (image, map.getBounds ()), theme::well) << what;
        // LIST | MAP in the header with MAP chosen: its right half filled in the tint.
        const auto toggle = panel.listMapSwitch ().getBounds ();
        EXPECT_GT (near (image, toggle.withTrimmedLeft (toggle.getWidth () / 2).reduced (3), theme::adapt (theme::blue), 30),
            40)
            << what;
        // PLANE chosen on the shape switch, BY FAMILY on the grouping switch.
        const auto shape = panel.mapShapeSwitch ().getBounds ();
        EXPECT_GT (near (image, shape.withTrimmedLeft (shape.getWidth () / 2).reduced (3), theme::adapt (theme::blue), 30),
            60)
            << what;
        const auto group = panel.mapGroupSwitch ().getBounds ();
        EXPECT_GT (near (image, group.withWidth (group.getWidth () / 2).reduced (3), theme::adapt (theme::blue), 30), 60)
            << what;
        // The legend line under the map in dim text.
        EXPECT_GT (near (image, { 8, map.getBottom (), 300, 14 }, theme::textDim, 40), 15) << what;
        // Drum dots lit in their shelf colours, the rest faint.
        int litDrums = 0;
        for (size_t i = 0; i < map.points.size (); ++i)
            if (map.lit[i] && map.points[i].shelf >= 0)
            {
                const auto p = map.positionOf (map.points[i]) + map.getPosition ().toFloat ();
                litDrums += near (image, { (int)std::floor (p.x) - 1, (int)std::floor (p.y) - 1, 3, 3 },
                                kobu::ui::shelfColour (map.points[i].shelf), 12)
                    > 0;
            }
        EXPECT_GE (litDrums, 6) << what;
        EXPECT_FALSE (panel.sampleListBox ().isVisible ());
    }
}
