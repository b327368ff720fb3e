// Golden pictures of pills in every style, glyph and flag, in both themes.
// Run with KOBU_UPDATE_GOLDEN=1 to rewrite the pictures after a deliberate
// change of the look, then look at them before committing.

#include "Pill.h"
#include "Theme.h"
#include "common/UiTestKit.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using kobu::ui::Pill;

constexpr int kCellWidth = 64, kCellHeight = 34, kGap = 4;

struct Variant
{
    const char* text;
    std::function<void (Pill&)> set;
};

const std::vector<Variant>& variants()
{
    static const std::vector<Variant> all = {
        { "PLAIN", [] (Pill&) {} },
        { "ACTIVE", [] (Pill& p) { p.setActive (true); } },
        { "FILLED", [] (Pill& p) { p.setFilled (true); } },
        { "STRUCK", [] (Pill& p) { p.setStruck (true); } },
        { "OFF", [] (Pill& p) { p.setClickable (false); } },
        { "OFF X",
            [] (Pill& p)
            {
                p.setClickable (false);
                p.setStruck (true);
            } },
        { "120", [] (Pill& p) { p.setCaption ("BPM"); } },
        { "DOT", [] (Pill& p) { p.setDot (true); } },
        { "FADED",
            [] (Pill& p)
            {
                p.setActive (true);
                p.setFadedActive (true);
            } },
        { "SOLID",
            [] (Pill& p)
            {
                p.setActive (true);
                p.setSolidWhenActive (true);
            } },
        { "EDGE", [] (Pill& p) { p.setOutlined (true); } },
        { "", [] (Pill& p) { p.setGlyph (Pill::glyphKeyboard); } },
        { "",
            [] (Pill& p)
            {
                p.setGlyph (Pill::glyphKeyboard);
                p.setStruck (true);
            } },
        { "", [] (Pill& p) { p.setGlyph (Pill::glyphPlay); } },
        { "", [] (Pill& p) { p.setGlyph (Pill::glyphPlayOutline); } },
        { "", [] (Pill& p) { p.setGlyph (Pill::glyphChevron); } },
        { "",
            [] (Pill& p)
            {
                p.setGlyph (Pill::glyphChevron);
                p.setActive (true);
            } },
        { "", [] (Pill& p) { p.setGlyph (Pill::glyphDoubleChevronLeft); } },
        { "", [] (Pill& p) { p.setGlyph (Pill::glyphDoubleChevronRight); } },
    };
    return all;
}

constexpr int kColumns = 7;

/** Every variant in each style, with a strip hue as the tint. */
class PillSheet : public juce::Component
{
public:
    PillSheet()
    {
        const auto& all = variants();
        int index = 0;
        for (int style = 0; style < 3; ++style)
            for (size_t v = 0; v < all.size(); ++v, ++index)
            {
                auto pill = std::make_unique<Pill> (all[v].text, theme::darkPalette().stripHues[v % 8]);
                pill->setStyle (style);
                all[v].set (*pill);
                const int row = index / kColumns, column = index % kColumns;
                pill->setBounds (kGap + column * (kCellWidth + kGap), kGap + row * (kCellHeight + kGap),
                    kCellWidth, style == 0 && v % 2 == 1 ? 20 : kCellHeight);
                addAndMakeVisible (*pill);
                pills.push_back (std::move (pill));
            }
        const int rows = (index + kColumns - 1) / kColumns;
        setSize (kGap + kColumns * (kCellWidth + kGap), kGap + rows * (kCellHeight + kGap));
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::backdrop); }

private:
    std::vector<std::unique_ptr<Pill>> pills;
};

juce::File goldenFolder() { return kobu::test::goldenFolder ("app/src/look/golden"); }

class PillSheetTest : public kobu::test::UiTest
{
};

TEST_F (PillSheetTest, MatchesTheGoldenPicturesInBothThemes)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        PillSheet sheet;
        EXPECT_TRUE (kobu::test::matchesGolden (kobu::test::snapshot (sheet),
            goldenFolder().getChildFile (m == 0 ? "pills-dark.png" : "pills-light.png")));
    }
}

// The sheet differs between the themes wherever a palette colour shows.
TEST_F (PillSheetTest, ThemesDrawDifferentSheets)
{
    useMode (0);
    PillSheet dark;
    const auto darkImage = kobu::test::snapshot (dark);
    useMode (1);
    PillSheet light;
    const auto lightImage = kobu::test::snapshot (light);
    EXPECT_GT (
        kobu::test::differingPixels (darkImage, lightImage, 6), darkImage.getWidth() * darkImage.getHeight() / 2);
    EXPECT_EQ (
        kobu::test::mostCommonColour (lightImage, lightImage.getBounds()), theme::lightPalette().backdrop);
}
} // namespace
