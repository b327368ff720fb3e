// The shared controls on one sheet in both themes: large and normal knobs,
// every icon painter, a row layout with strong rules and a group gap, and
// faders with and without a caption. The pictures are kept as golden PNGs
// (KOBU_UPDATE_GOLDEN=1 rewrites them); the tests also assert what the sheet
// shows, so a changed golden picture cannot hide a wrong size or colour.

#include "look/Fader.h"
#include "look/Icons.h"
#include "look/Knob.h"
#include "look/RowLayout.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace kobu::ui;

constexpr int kIconCell = 22;

/** A bar laid out by a row layout: cells boxed in a faint tint so that the
    rules between them show. */
class RowSample : public juce::Component
{
public:
    RowLayout row;

    void resized() override
    {
        row.items.clear();
        row.cells.clear();
        row.edgeTop = row.edgeBottom = true;
        row.add (nullptr, 30).add (nullptr, 40);
        row.nextRule = true;
        row.add (nullptr, 24).add (nullptr, 0, true);
        row.nextGap = 6;
        row.nextRule = true;
        row.add (nullptr, 36);
        row.nextNoRule = true;
        row.add (nullptr, 20);
        row.layout (getLocalBounds());
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme::surfaceRaised);
        for (size_t i = 0; i < row.cells.size(); ++i)
        {
            const auto hue = theme::adapt (theme::darkPalette().stripHues[i % 8]);
            fillBox (g, RowLayout::inner (row.cells[i]).reduced (2), hue.withAlpha ((juce::uint8) 0x40), 0.0f);
        }
        row.paintRules (g);
    }
};

/** Every icon painter in a cell of its own, then fillBox plain and rounded. */
class IconStrip : public juce::Component
{
public:
    static constexpr int count = 12;

    void paint (juce::Graphics& g) override
    {
        const auto c = theme::textBright;
        auto cell = [] (int i) { return juce::Rectangle<float> ((float) (i * kIconCell) + 3.0f, 3.0f, 16.0f, 16.0f); };
        drawGear (g, cell (0), c);
        drawChevron (g, cell (1), c, true);
        drawChevron (g, cell (2), c, false);
        fillCentredSquare (g, cell (3).reduced (3.0f), c);
        drawNoteIcon (g, cell (4), c);
        drawGripDots (g, cell (5), c);
        drawLock (g, cell (6), c);
        drawLock (g, cell (7).reduced (2.5f), c);
        drawPauseBars (g, cell (8), c);
        drawStopSquare (g, cell (9), c);
        drawCross (g, cell (10), c);
        fillBox (g, cell (11).toNearestInt().removeFromLeft (7), theme::blue, 0.0f);
        fillBox (g, cell (11).toNearestInt().removeFromRight (8), theme::blue, 3.0f);
    }
};

class ControlSheet : public juce::Component
{
public:
    Knob bigKnob { "DRIVE", 0.0f, 1.0f, 0.0f, theme::darkPalette().fxClipper };
    Knob narrowKnob { "MIX", 0.0f, 1.0f, 0.0f, theme::darkPalette().fxDelay };
    Knob panKnob { "PAN", -1.0f, 1.0f, 0.0f, theme::darkPalette().blue };
    Knob topKnob { "RES", 0.0f, 1.0f, 0.0f, theme::darkPalette().amber };
    Knob zeroKnob { "LOW", 0.0f, 1.0f, 0.0f, theme::darkPalette().mint };
    Knob valueKnob { "", 0.0f, 1.0f, 0.0f, theme::darkPalette().stripHues[3] };
    IconStrip icons;
    RowSample row;
    Fader plainFader { theme::darkPalette().stripHues[0] };
    Fader captionFader { theme::darkPalette().stripHues[5] };
    Fader hotFader { theme::darkPalette().amber };

    ControlSheet()
    {
        bigKnob.setLarge (true);
        narrowKnob.setLarge (true);
        bigKnob.setValue (0.7f, false);
        narrowKnob.setValue (0.35f, false);
        panKnob.setBipolar (true);
        panKnob.setValue (-0.6f, false);
        topKnob.setLabelBelow (false);
        topKnob.setValue (1.0f, false);
        valueKnob.textFromValue = [] (float v) { return juce::String (v, 2); };
        valueKnob.setValue (0.5f, false);
        bigKnob.setBounds (8, 8, 60, 80);
        narrowKnob.setBounds (76, 8, 41, 80);
        panKnob.setBounds (125, 8, 40, 50);
        topKnob.setBounds (173, 8, 40, 50);
        zeroKnob.setBounds (221, 8, 40, 50);
        valueKnob.setBounds (269, 8, 40, 50);
        icons.setBounds (8, 96, IconStrip::count * kIconCell, kIconCell);
        row.setBounds (8, 126, 300, 24);

        plainFader.setBounds (8, 158, 21, 120);
        plainFader.setValue (0.6f, false);
        plainFader.setMeter (0.55f);
        captionFader.captioned = true;
        captionFader.caption = "VOL";
        captionFader.captionHeight = 10;
        captionFader.setBounds (37, 158, 30, 120);
        captionFader.setMeter (0.78f);
        hotFader.setBounds (75, 158, 21, 120);
        hotFader.setValue (1.0f, false);
        hotFader.setMeter (1.0f);
        hotFader.setMeter (0.9f);

        for (auto* c : std::initializer_list<juce::Component*> { &bigKnob, &narrowKnob, &panKnob, &topKnob, &zeroKnob,
                 &valueKnob, &icons, &row, &plainFader, &captionFader, &hotFader })
            addAndMakeVisible (c);
        setSize (316, 286);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::surface); }
};

juce::File goldenFolder() { return kobu::test::goldenFolder ("app/src/master/golden"); }

class ControlSheetTest : public kobu::test::UiTest
{
};

TEST_F (ControlSheetTest, MatchesTheGoldenPicturesInBothThemes)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        ControlSheet sheet;
        EXPECT_TRUE (kobu::test::matchesGolden (kobu::test::snapshot (sheet),
            goldenFolder().getChildFile (m == 0 ? "controls-dark.png" : "controls-light.png")));
    }
}

/** Pixels of an area that are not the background. */
int inked (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    return kobu::test::countPixels (image, area, [background] (juce::Colour c) { return c != background; });
}

TEST_F (ControlSheetTest, ShowsTheSizesAndColoursOfEachControlInBothThemes)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        ControlSheet sheet;
        const auto image = kobu::test::snapshot (sheet);
        const auto bg = theme::surface;

        // The large knob: a 56-px dial at (10, 13) and the bold 13-px label
        // under it; nothing below the strip.
        const auto big = sheet.bigKnob.dialArea();
        EXPECT_EQ (big.dial, juce::Rectangle<float> (2, 5, 56, 56));
        EXPECT_TRUE (big.bigLabel);
        EXPECT_EQ (big.labelArea.getHeight(), 13);
        auto bigDial = big.dial.toNearestInt() + sheet.bigKnob.getPosition();
        EXPECT_GT (inked (image, bigDial.removeFromTop (4), bg), 0);  // the track's top reaches the square
        EXPECT_EQ (inked (image, { 8, 8, 60, 4 }, bg), 0);             // the block is centred: 5 px above
        EXPECT_GT (inked (image, big.labelArea + sheet.bigKnob.getPosition(), bg), 20);
        EXPECT_EQ (inked (image, { 8, 83, 60, 5 }, bg), 0);
        // The 41-px one: the 10-px strip.
        const auto narrow = sheet.narrowKnob.dialArea();
        EXPECT_FALSE (narrow.bigLabel);
        EXPECT_EQ (narrow.labelArea, juce::Rectangle<int> (0, 55, 41, 10));
        EXPECT_GT (inked (image, narrow.labelArea + sheet.narrowKnob.getPosition(), bg), 10);
        EXPECT_EQ (inked (image, juce::Rectangle<int> (0, 66, 41, 14) + sheet.narrowKnob.getPosition(), bg), 0);
        // The value strip of the knob without a label stays blank at rest.
        EXPECT_EQ (inked (image, sheet.valueKnob.dialArea().labelArea + sheet.valueKnob.getPosition(), bg), 0);

        // Every icon painter leaves ink in its own cell only.
        for (int i = 0; i < IconStrip::count; ++i)
        {
            const juce::Rectangle<int> cell (8 + i * kIconCell, 96, kIconCell, kIconCell);
            EXPECT_GT (inked (image, cell.reduced (2), bg), 6) << i;
            EXPECT_EQ (inked (image, cell.withWidth (2), bg), 0) << i;
        }

        // The row: a strong rule in front of the third cell (x 8 + 73), the
        // closing line and strong rule around the gap, edges top and bottom.
        const auto& cells = sheet.row.row.cells;
        ASSERT_EQ (cells.size(), 6u);
        EXPECT_EQ (cells[2].getX(), 72);
        EXPECT_EQ (cells[4].getX(), cells[3].getRight() - 1 + 7);
        EXPECT_EQ (sheet.row.row.cells.back().getRight(), 300);
        const auto base = theme::surfaceRaised;
        const auto strong = base.overlaidWith (theme::textDim);
        EXPECT_EQ (image.getPixelAt (8 + 72, 126 + 12), strong);
        EXPECT_EQ (image.getPixelAt (8 + cells[4].getX(), 126 + 12), strong);
        const auto rule = base.overlaidWith (theme::lineStrong);
        EXPECT_NEAR (image.getPixelAt (8 + cells[3].getRight() - 1, 126 + 12).getRed(), rule.getRed(), 2);
        EXPECT_NEAR (image.getPixelAt (8 + 150, 126).getGreen(), rule.getGreen(), 2);
        // The gap itself is bare.
        EXPECT_EQ (image.getPixelAt (8 + cells[4].getX() - 3, 126 + 12), base);

        // Faders: a mint, an amber and a red meter; the caption above the
        // captioned one; a red hold line on the hot one.
        EXPECT_EQ (image.getPixelAt (8 + 18, 158 + 110), theme::mint);
        EXPECT_EQ (image.getPixelAt (37 + 22, 158 + 110), theme::amber);
        EXPECT_EQ (image.getPixelAt (75 + 18, 158 + 110), theme::red);
        EXPECT_GT (inked (image, { 38, 159, 28, 10 }, bg), 8);
        // The hold at 0.988 of 120 covers rows 1.4 to 2.9, over the window
        // colour, and the level bar starts at row 12.
        const auto hold = image.getPixelAt (75 + 18, 158 + 2), gapBelow = image.getPixelAt (75 + 18, 158 + 7);
        EXPECT_NEAR (hold.getRed(), theme::window.interpolatedWith (theme::red, 0.94f).getRed(), 4);
        EXPECT_NEAR (hold.getGreen(), theme::window.interpolatedWith (theme::red, 0.94f).getGreen(), 4);
        EXPECT_EQ (gapBelow, theme::window);
    }
}
} // namespace
