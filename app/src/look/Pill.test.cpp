#include "Pill.h"
#include "Theme.h"
#include "common/UiTestKit.h"

#include <gtest/gtest.h>

namespace
{
using kobu::test::countColour;
using kobu::test::mouseAt;
using kobu::test::snapshot;
using kobu::ui::Pill;

class PillTest : public kobu::test::UiTest
{
};

TEST_F (PillTest, ClickNeedsPressAndReleaseInside)
{
    Pill pill ("PLAY", theme::blue);
    pill.setBounds (0, 0, 60, 20);
    int clicks = 0;
    pill.onClick = [&] { ++clicks; };

    pill.mouseDown (mouseAt (pill, { 10, 10 }, { 10, 10 }));
    pill.mouseDrag (mouseAt (pill, { 80, 10 }, { 10, 10 }));
    pill.mouseUp (mouseAt (pill, { 80, 10 }, { 10, 10 }));
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (pill.isPressed());

    pill.mouseDown (mouseAt (pill, { 10, 10 }, { 10, 10 }));
    EXPECT_TRUE (pill.isPressed());
    pill.mouseUp (mouseAt (pill, { 12, 9 }, { 10, 10 }));
    EXPECT_EQ (clicks, 1);

    // A release without a press, and edges of the pill.
    pill.mouseUp (mouseAt (pill, { 12, 9 }));
    EXPECT_EQ (clicks, 1);
    for (const auto p : { juce::Point<int> { 60, 5 }, { 5, 20 }, { -1, 5 } })
    {
        pill.mouseDown (mouseAt (pill, { 5, 5 }, { 5, 5 }));
        pill.mouseUp (mouseAt (pill, p, { 5, 5 }));
    }
    EXPECT_EQ (clicks, 1);
    pill.mouseDown (mouseAt (pill, { 5, 5 }, { 5, 5 }));
    pill.mouseUp (mouseAt (pill, { 59, 19 }, { 5, 5 }));
    EXPECT_EQ (clicks, 2);

    pill.onClick = nullptr; // an empty callback makes a click do nothing
    pill.mouseDown (mouseAt (pill, { 5, 5 }, { 5, 5 }));
    pill.mouseUp (mouseAt (pill, { 5, 5 }, { 5, 5 }));
}

TEST_F (PillTest, UnclickablePillIgnoresClicksAndShowsTheArrow)
{
    Pill pill ("KIT", theme::green);
    pill.setBounds (0, 0, 60, 20);
    int clicks = 0;
    pill.onClick = [&] { ++clicks; };
    EXPECT_TRUE (pill.getMouseCursor() == juce::MouseCursor::PointingHandCursor);

    pill.setClickable (false);
    EXPECT_TRUE (pill.getMouseCursor() == juce::MouseCursor::NormalCursor);
    pill.mouseDown (mouseAt (pill, { 5, 5 }, { 5, 5 }));
    pill.mouseUp (mouseAt (pill, { 5, 5 }, { 5, 5 }));
    EXPECT_EQ (clicks, 0);

    // The box is faded to 38 %, the label stays at full strength in text.
    const auto image = snapshot (pill);
    EXPECT_NEAR (image.getPixelAt (2, 2).getAlpha(), 97, 2);
    EXPECT_GT (kobu::test::countInk (image, image.getBounds(), theme::text), 0);

    pill.setClickable (true);
    EXPECT_TRUE (pill.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    pill.mouseDown (mouseAt (pill, { 5, 5 }, { 5, 5 }));
    pill.mouseUp (mouseAt (pill, { 5, 5 }, { 5, 5 }));
    EXPECT_EQ (clicks, 1);
}

TEST_F (PillTest, TileStyleAcceptsHitsOnlyInsideItsMargin)
{
    Pill tile ("A", theme::accent), boxPill ("A", theme::accent);
    tile.setStyle (Pill::styleTile);
    for (auto* p : { &tile, &boxPill })
        p->setBounds (0, 0, 2, 20);
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 20; ++y)
        {
            EXPECT_FALSE (tile.hitTest (x, y)) << x << "," << y;
            EXPECT_TRUE (boxPill.hitTest (x, y)) << x << "," << y;
        }

    tile.setBounds (0, 0, 10, 10);
    EXPECT_TRUE (tile.hitTest (1, 1));
    EXPECT_TRUE (tile.hitTest (8, 8));
    EXPECT_FALSE (tile.hitTest (9, 5));
    EXPECT_FALSE (tile.hitTest (5, 0));
    tile.setStyle (Pill::styleTileText);
    EXPECT_FALSE (tile.hitTest (0, 5));

    // The framework's own refusal holds in every style.
    boxPill.setInterceptsMouseClicks (false, false);
    EXPECT_FALSE (boxPill.hitTest (1, 1));
}

TEST_F (PillTest, EverySetterRepaintsOnlyOnChange)
{
    Pill pill ("A", theme::accent);
    struct Case
    {
        const char* name;
        std::function<void()> set;
    };
    const std::vector<Case> cases = {
        { "text", [&] { pill.setText ("B"); } },
        { "caption", [&] { pill.setCaption ("CAP"); } },
        { "active", [&] { pill.setActive (true); } },
        { "fontHeight", [&] { pill.setFontHeight (11.0f); } },
        { "fontSize", [&] { pill.setFontSize (8.0f); } },
        { "clickable", [&] { pill.setClickable (false); } },
        { "filled", [&] { pill.setFilled (true); } },
        { "struck", [&] { pill.setStruck (true); } },
        { "solidWhenActive", [&] { pill.setSolidWhenActive (true); } },
        { "outlined", [&] { pill.setOutlined (true); } },
        { "dot", [&] { pill.setDot (true); } },
        { "fadedActive", [&] { pill.setFadedActive (true); } },
        { "glyph", [&] { pill.setGlyph (Pill::glyphKeyboard); } },
        { "style", [&] { pill.setStyle (Pill::styleTile); } },
    };
    for (const auto& c : cases)
    {
        const int before = pill.repaintCount();
        c.set();
        c.set();
        EXPECT_EQ (pill.repaintCount(), before + 1) << c.name;
    }
    const int before = pill.repaintCount();
    pill.setFontHeight (11.0f + 1.0e-9f); // within float precision
    pill.setText (juce::String ("B"));
    EXPECT_EQ (pill.repaintCount(), before);
    EXPECT_EQ (pill.getText(), "B");
}

TEST_F (PillTest, CaptionSitsLowerInTallTilesAndOverridesFlags)
{
    EXPECT_EQ (Pill::captionArea (40, 32).getY(), 4); // inner height 30
    EXPECT_EQ (Pill::captionArea (40, 31).getY(), 2); // inner height 29
    EXPECT_EQ (Pill::captionArea (40, 20).getY(), 2);
    EXPECT_EQ (Pill::captionTextArea (40, 32), juce::Rectangle<int> (1, 14, 38, 13));
    EXPECT_EQ (Pill::captionTextArea (40, 20), juce::Rectangle<int> (1, 12, 38, 5));
    EXPECT_EQ (Pill::captionTextArea (40, 8).getHeight(), 0);

    const auto render = [] (bool flags)
    {
        Pill pill ("120", theme::amber);
        pill.setStyle (Pill::styleTile);
        pill.setCaption ("BPM");
        pill.setBounds (0, 0, 50, 34);
        if (flags)
        {
            pill.setActive (true);
            pill.setOutlined (true);
            pill.setGlyph (Pill::glyphPlay);
        }
        return snapshot (pill);
    };
    const auto plain = render (false), flagged = render (true);
    int differing = 0;
    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
            differing += plain.getPixelAt (x, y) != flagged.getPixelAt (x, y);
    EXPECT_EQ (differing, 0);
    // The tile is painted alone over a transparent ground: the caption's
    // pixels are its colour at the glyphs' cover, which for these few-pixel
    // glyphs, unhinted, is nowhere whole.
    const auto caption = Pill::captionArea (50, 34);
    const auto captionInk = kobu::test::countPixels (plain, caption, [] (juce::Colour p) {
        if (kobu::test::kSolidGlyphs)
            return p == theme::textDim;
        return p.getAlpha() > 63 && kobu::test::nearColour (p.withAlpha ((juce::uint8) 255), theme::textDim, 6);
    });
    EXPECT_GT (captionInk, 0) << "the caption in " << caption.toString();
    EXPECT_GT (kobu::test::countInk (plain, { 0, 14, 50, 20 }, theme::textBright), 0); // the text
}

TEST_F (PillTest, KeyboardGlyphKeysAt20Pixels)
{
    EXPECT_EQ (Pill::keyboardKeyHeight (20), 11);
    EXPECT_EQ (Pill::keyboardBlackKeyHeight (20), 6);
    EXPECT_EQ (Pill::keyboardKeyHeight (12), 6);

    Pill pill ("", theme::accent);
    pill.setGlyph (Pill::glyphKeyboard);
    pill.setBounds (0, 0, 41, 20);
    const auto image = snapshot (pill);
    const int x0 = (41 - 27) / 2;
    // The last white key has no black key over it; the first black key sits
    // on the first two white keys.
    EXPECT_EQ (countColour (image, { x0 + 25, 0, 1, 20 }, theme::text), 11);
    EXPECT_EQ (countColour (image, { x0 + 2, 0, 1, 20 }, theme::well), 6);
    EXPECT_EQ (countColour (image, { x0 + 2, 0, 1, 20 }, theme::text), 5);
    // Between the third and fourth white keys: a gap with no black key.
    EXPECT_EQ (countColour (image, { x0 + 11, 0, 1, 20 }, theme::well), 0);
    EXPECT_EQ (countColour (image, { x0 + 11, 0, 1, 20 }, theme::text), 0);
}

TEST_F (PillTest, PlayTriangleIsClampedTo6To12)
{
    EXPECT_EQ (Pill::playTriangleBox ({ 0, 0, 40, 30 }), juce::Rectangle<int> (14, 9, 12, 12));
    EXPECT_EQ (Pill::playTriangleBox ({ 0, 0, 40, 12 }).getHeight(), 6);
    EXPECT_EQ (Pill::playTriangleBox ({ 0, 0, 40, 17 }).getHeight(), 9);

    for (const int h : { 30, 12 })
    {
        Pill pill ("", theme::accent);
        pill.setGlyph (Pill::glyphPlay);
        pill.setActive (true);
        pill.setBounds (0, 0, 40, h);
        const auto image = snapshot (pill);
        // Rows holding the triangle's lit colour (textBright when active).
        int rows = 0;
        for (int y = 0; y < h; ++y)
            rows += kobu::test::countPixels (image, { 2, y, 36, 1 },
                        [] (juce::Colour c)
                        {
                            return std::abs ((int) c.getRed() - (int) theme::textBright.getRed()) < 40
                                && std::abs ((int) c.getBlue() - (int) theme::textBright.getBlue()) < 40;
                        })
                > 0;
        EXPECT_EQ (rows, h == 30 ? 12 : 6) << h;
    }
}

TEST_F (PillTest, StrikeBoxFollowsTheContent)
{
    Pill pill ("", theme::accent);
    pill.setBounds (0, 0, 60, 20);
    EXPECT_EQ (pill.strikeBox ({ 0, 0, 60, 20 }), juce::Rectangle<float> (2, 2, 56, 16)); // empty text
    pill.setGlyph (Pill::glyphKeyboard);
    EXPECT_EQ (pill.strikeBox ({ 0, 0, 60, 20 }), juce::Rectangle<float> (14, 2.5f, 31, 15));
    pill.setGlyph (Pill::glyphText);
    pill.setText ("MUTE");
    const auto b = pill.strikeBox ({ 0, 0, 60, 20 });
    EXPECT_NEAR (
        b.getWidth(), theme::textWidth (theme::mono (9.0f, juce::Font::bold), "MUTE") + 4.0f, 0.01f);
    EXPECT_NEAR (b.getCentreX(), 30.0f, 0.01f);
    EXPECT_TRUE (pill.strikeBox ({ 0, 0, 3, 3 }).isEmpty());
}

TEST_F (PillTest, TintFollowsTheTheme)
{
    Pill pill ("A", theme::darkPalette().cyan);
    pill.setStyle (Pill::styleTile);
    pill.setOutlined (true);
    pill.setBounds (0, 0, 30, 20);
    EXPECT_EQ (snapshot (pill).getPixelAt (1, 10), theme::darkPalette().cyan);
    useMode (1);
    EXPECT_EQ (snapshot (pill).getPixelAt (1, 10), theme::lightPalette().cyan);
}
} // namespace
