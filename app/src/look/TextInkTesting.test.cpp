#include "look/TextInkTesting.h"
#include "common/UiTestKit.h"

#include <gtest/gtest.h>

namespace
{
using kobu::test::UiTest;

class TextInkTest : public UiTest
{
};

// The ink of capitals is what is drawn, not the font's nominal height: the
// captions the window drew at height 8 came to 5 or 6 px, the floor's height
// reaches the floor in both faces and weights, and the desktop menu size
// above it.
TEST_F (TextInkTest, CapitalsInkFollowsTheDrawnLetters)
{
    struct Case
    {
        const char* name;
        juce::Font font;
        int least, most;
    };
    const Case cases[] = {
        { "mono 8 bold, the old captions", theme::mono (8.0f, juce::Font::bold), 4, 6 },
        { "sans 12, the old status line", theme::font (12.0f), 7, 8 },
        { "mono at the floor's height", theme::mono (theme::kFloorFontHeight), theme::kCapitalsFloor, 10 },
        { "mono bold at the floor's height", theme::mono (theme::kFloorFontHeight, juce::Font::bold),
          theme::kCapitalsFloor, 10 },
        { "sans at the floor's height", theme::font (theme::kFloorFontHeight), theme::kCapitalsFloor, 10 },
        { "sans bold at the floor's height", theme::font (theme::kFloorFontHeight, juce::Font::bold),
          theme::kCapitalsFloor, 10 },
        { "sans 30", theme::font (30.0f), 18, 20 },
    };
    for (const auto& c : cases)
    {
        const int ink = theme::capitalsInk (c.font);
        EXPECT_GE (ink, c.least) << c.name;
        EXPECT_LE (ink, c.most) << c.name;
        EXPECT_EQ (theme::capitalsInk (c.font), ink) << c.name << ": measured once, the same again";
    }
}

/** Draws its text in its font; a child of the same kind may sit inside. */
struct Writer : juce::Component
{
    Writer (juce::String t, float h) : text (std::move (t)), height (h) {}
    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::white);
        g.setFont (theme::mono (height, juce::Font::bold));
        g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
    }
    juce::String text;
    float height;
};

// The recorder reads every text a shown component draws, with its font and
// where it is, and leaves out what is hidden or clipped away by a parent.
TEST_F (TextInkTest, TheDrawnTextsAreEveryShownComponentsText)
{
    Writer top ("MASTER BPM", 8.0f), shown ("HIGH 0.0", theme::kFloorFontHeight), hidden ("HIDDEN", 8.0f),
        outside ("AWAY", 8.0f);
    top.setBounds (0, 0, 200, 60);
    for (auto* child : { &shown, &hidden, &outside })
        top.addAndMakeVisible (*child);
    shown.setBounds (10, 30, 100, 20);
    hidden.setBounds (10, 0, 100, 20);
    hidden.setVisible (false);
    outside.setBounds (300, 0, 100, 20);

    const auto texts = kobu::test::drawnTexts (top);
    ASSERT_EQ (texts.size(), 2u);
    EXPECT_EQ (texts[0].text, "MASTERBPM") << "the blank draws no glyph";
    EXPECT_EQ (texts[0].height, 8.0f);
    EXPECT_LT (texts[0].ink, theme::kCapitalsFloor);
    EXPECT_EQ (texts[1].text, "HIGH0.0");
    EXPECT_EQ (texts[1].area, juce::Rectangle<int> (10, 30, 100, 20));
    EXPECT_GE (texts[1].ink, theme::kCapitalsFloor);
}

/** A caption at the left and a value at the right of one baseline, drawn
    with two calls, the font set again before the second (as JUCE 8 does
    inside every drawText); a note on a second line under them. */
struct CaptionLine : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::white);
        g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
        g.drawSingleLineText ("PITCH", 0, 15);
        g.setFont (theme::mono (valueHeight, juce::Font::bold));
        g.drawSingleLineText ("+0.00st", getWidth(), 15, juce::Justification::right);
        g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
        g.drawText ("NOTE", getLocalBounds().withTrimmedTop (20), juce::Justification::centredLeft, false);
    }
    float valueHeight = theme::kFloorFontHeight;
};

// The runs of one line join into the text a reader sees, each glyph's
// capitals where they were drawn; a line under it, or another component's
// line, stays apart, and a joined line keeps the smaller ink of its runs.
TEST_F (TextInkTest, TheRunsOfOneLineReadAsOneText)
{
    for (const float valueHeight : { theme::kFloorFontHeight, 8.0f })
    {
        SCOPED_TRACE (valueHeight);
        juce::Component top;
        CaptionLine left, right;
        left.valueHeight = valueHeight;
        top.setBounds (0, 0, 400, 100);
        top.addAndMakeVisible (left);
        top.addAndMakeVisible (right);
        left.setBounds (10, 10, 150, 40);
        right.setBounds (200, 10, 150, 40);

        const auto runs = kobu::test::drawnTexts (top);
        ASSERT_EQ (runs.size(), 6u);
        EXPECT_EQ (runs[0].text, "PITCH");
        EXPECT_NEAR (runs[0].inkArea.getX(), 10.0f, 1.5f) << "drawn at the left of the first component";
        EXPECT_NEAR (runs[1].inkArea.getRight(), 160.0f, 1.5f) << "the value at its right";
        EXPECT_NEAR (runs[0].inkArea.getBottom(), runs[0].baseline, 0.01f);
        EXPECT_NEAR (runs[0].inkArea.getHeight(), (float) runs[0].ink, 0.01f);
        EXPECT_GT (runs[2].baseline, runs[0].baseline + 10.0f) << "the note on the line under it";

        const auto lines = kobu::test::linesOf (runs);
        ASSERT_EQ (lines.size(), 4u);
        for (int i : { 0, 2 })
        {
            EXPECT_EQ (lines[(size_t) i].text, "PITCH+0.00st");
            EXPECT_EQ (lines[(size_t) i + 1].text, "NOTE");
        }
        EXPECT_EQ (lines[0].ink, std::min (runs[0].ink, runs[1].ink));
        EXPECT_EQ (lines[0].ink >= theme::kCapitalsFloor, valueHeight >= theme::kFloorFontHeight);
        EXPECT_EQ (lines[0].inkArea, runs[0].inkArea.getUnion (runs[1].inkArea));
    }
}
} // namespace
