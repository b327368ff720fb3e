// Number fields, select fields and buttons on one sheet in both themes:
// every number field look, the plain, captioned and chip select looks with
// the list open and closed, the six icon button looks and the transport
// button playing and stopped, normal and compact, with beat bars. Golden
// PNGs (KOBU_UPDATE_GOLDEN=1 rewrites them) plus assertions on what shows.

#include "NumField.h"
#include "SelectField.h"
#include "look/IconButton.h"
#include "look/Icons.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace kobu::ui;

class FieldSheet : public juce::Component
{
public:
    std::vector<std::unique_ptr<NumField>> numbers;
    std::vector<std::unique_ptr<SelectField>> selects;
    std::vector<std::unique_ptr<IconButton>> buttons;
    std::vector<std::unique_ptr<TransportButton>> transports;

    FieldSheet()
    {
        const auto& dark = theme::darkPalette();
        auto number = [this] (juce::Rectangle<int> r, std::function<void (NumField&)> set)
        {
            auto f = std::make_unique<NumField> (40.0f, 300.0f, 0.3f, theme::darkPalette().amber);
            f->setValue (128.0f, false);
            set (*f);
            f->setBounds (r);
            addAndMakeVisible (*f);
            numbers.push_back (std::move (f));
        };
        number ({ 8, 8, 70, 30 }, [] (NumField& f) { f.fontSize = 22.0f; });
        number ({ 86, 8, 56, 30 }, [&dark] (NumField& f) { f.tint = dark.amber; });
        number ({ 150, 8, 56, 30 }, [] (NumField& f) { f.locked = true; });
        number ({ 214, 8, 56, 34 }, [] (NumField& f) { f.setCaption (1, "BPM"); });
        number ({ 278, 8, 80, 20 }, [] (NumField& f) { f.setCaption (2, "PITCH"); });

        const juce::StringArray keys { "C", "C#", "D", "MINOR" };
        auto select = [&] (juce::Rectangle<int> r, std::function<void (SelectField&)> set)
        {
            auto f = std::make_unique<SelectField> (dark.blue);
            f->setItems (keys);
            f->setSelectedIndex (3);
            set (*f);
            f->setBounds (r);
            addAndMakeVisible (*f);
            selects.push_back (std::move (f));
        };
        for (const bool open : { false, true })
        {
            const int y = open ? 84 : 50;
            select ({ 8, y, 70, 22 }, [open] (SelectField& f) { f.listOpen = open; });
            select ({ 86, y, 70, 30 },
                [open] (SelectField& f)
                {
                    f.setCaption ("SCALE");
                    f.listOpen = open;
                });
            select ({ 164, y, 80, 22 },
                [open] (SelectField& f)
                {
                    f.setCaption ({});
                    f.listOpen = open;
                });
            select ({ 252, y, 60, 22 },
                [open] (SelectField& f)
                {
                    f.overlay = true;
                    f.listOpen = open;
                    f.setSelectedIndex (-1);
                });
        }

        auto button = [&] (int x, std::function<void (IconButton&)> set)
        {
            auto b = std::make_unique<IconButton> (juce::String::fromUTF8 ("\xe2\x96\xa3"), 13.0f, dark.mint);
            set (*b);
            b->setBounds (x, 122, 28, 28);
            addAndMakeVisible (*b);
            buttons.push_back (std::move (b));
        };
        button (8, [] (IconButton&) {});
        button (42, [] (IconButton& b) { b.tinted = true; });
        button (76, [] (IconButton& b) { b.lit = true; });
        button (110, [] (IconButton& b) { b.filled = true; });
        button (144,
            [] (IconButton& b)
            {
                b.captionLayout = true;
                b.caption = "FX";
                b.setSize (28, 40);
                b.setIconPainter (drawGear, 2.0f);
            });
        button (178,
            [] (IconButton& b)
            {
                b.badge = true;
                b.setIconPainter (drawNoteIcon, 6.0f);
            });
        button (212,
            [] (IconButton& b)
            {
                b.dimmed = true;
                b.setIconPainter (fillCentredSquare, 9.0f);
            });

        auto transport = [&] (juce::Rectangle<int> r, std::function<void (TransportButton&)> set)
        {
            auto t = std::make_unique<TransportButton>();
            set (*t);
            t->setBounds (r);
            addAndMakeVisible (*t);
            transports.push_back (std::move (t));
        };
        transport ({ 8, 170, 44, 44 }, [] (TransportButton&) {});
        transport ({ 60, 170, 44, 44 }, [] (TransportButton& t) { t.playing = true; });
        transport ({ 112, 170, 44, 44 },
            [] (TransportButton& t)
            {
                t.playing = true;
                t.stopSquare = true;
            });
        transport ({ 164, 170, 48, 44 },
            [] (TransportButton& t)
            {
                t.compact = true;
                t.showBeats = true;
            });
        transport ({ 220, 170, 48, 44 },
            [] (TransportButton& t)
            {
                t.compact = true;
                t.showBeats = true;
                t.playing = true;
                t.beat = 2;
            });
        transport ({ 276, 170, 48, 44 },
            [] (TransportButton& t)
            {
                t.compact = true;
                t.showBeats = true;
                t.disabled = true;
            });
        setSize (366, 222);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::surface); }
};

/** Colours equal within blending's rounding. */
bool near (juce::Colour a, juce::Colour b)
{
    return std::abs ((int) a.getRed() - b.getRed()) <= 2 && std::abs ((int) a.getGreen() - b.getGreen()) <= 2
        && std::abs ((int) a.getBlue() - b.getBlue()) <= 2 && std::abs ((int) a.getAlpha() - b.getAlpha()) <= 2;
}

class FieldSheetTest : public kobu::test::UiTest
{
};

juce::File goldenFolder() { return kobu::test::goldenFolder ("app/src/look/golden"); }

TEST_F (FieldSheetTest, MatchesTheGoldenPicturesInBothThemes)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        FieldSheet sheet;
        EXPECT_TRUE (kobu::test::matchesGolden (kobu::test::snapshot (sheet),
            goldenFolder().getChildFile (m == 0 ? "fields-dark.png" : "fields-light.png")));
    }
}

TEST_F (FieldSheetTest, ShowsEachLookInItsColours)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        FieldSheet sheet;
        const auto image = kobu::test::snapshot (sheet);
        auto at = [&image] (juce::Component& c, int x, int y) { return image.getPixelAt (c.getX() + x, c.getY() + y); };

        // Number fields: deep fill; the tinted one's 1.8-px outline; the
        // locked one faded towards the sheet.
        EXPECT_EQ (at (*sheet.numbers[0], 3, 3), theme::well);
        EXPECT_EQ (at (*sheet.numbers[1], 0, 15), theme::amber);
        EXPECT_NE (at (*sheet.numbers[2], 3, 3), theme::well);
        EXPECT_TRUE (near (at (*sheet.numbers[2], 3, 3), theme::surface.interpolatedWith (theme::well, 0.38f)));

        // Select fields: the open plain box outlined in the tint, the closed
        // one faint; the open captioned box framed in text; the chip filled
        // in the tint (lifted while the list is open).
        EXPECT_EQ (at (*sheet.selects[4], 0, 10), theme::blue);
        EXPECT_NE (at (*sheet.selects[0], 0, 10), theme::blue);
        EXPECT_EQ (at (*sheet.selects[5], 0, 15), theme::text);
        EXPECT_EQ (at (*sheet.selects[1], 0, 15), theme::surface);
        EXPECT_EQ (at (*sheet.selects[2], 2, 2), theme::blue);
        EXPECT_EQ (at (*sheet.selects[6], 2, 2), theme::lift (theme::blue, 0.15f));

        // Buttons: the plain one's panel fill, the filled one in the tint,
        // the lit one's box.
        EXPECT_EQ (at (*sheet.buttons[0], 3, 3), theme::panel);
        EXPECT_EQ (at (*sheet.buttons[3], 3, 3), theme::mint);
        const auto litFill = theme::surface.overlaidWith (theme::mint.withAlpha ((juce::uint8) 0x4C));
        EXPECT_TRUE (near (at (*sheet.buttons[2], 3, 3), litFill));

        // Transport: stopped in mint with a 2-px mint edge, playing with an
        // amber one; the compact playing one fills the third beat bar.
        EXPECT_EQ (at (*sheet.transports[0], 1, 20), theme::mint);
        EXPECT_EQ (at (*sheet.transports[0], 2, 20), theme::mint);
        EXPECT_EQ (at (*sheet.transports[1], 1, 20), theme::amber);
        EXPECT_EQ (at (*sheet.transports[4], 29, 37), theme::amber);
        EXPECT_NE (at (*sheet.transports[4], 9, 37), theme::amber);
        EXPECT_EQ (at (*sheet.transports[3], 29, 37), theme::mint); // stopped: bars outlined only
        EXPECT_EQ (at (*sheet.transports[3], 25, 35), theme::onAccent);
        EXPECT_GT (kobu::test::countColour (image, sheet.transports[5]->iconBox() + sheet.transports[5]->getPosition(),
                       theme::textDim),
            40);
    }
}
} // namespace
