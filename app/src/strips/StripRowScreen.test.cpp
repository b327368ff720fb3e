// Strip rows as the window shows them: the header at every compact level,
// folded and open, for SYNTH, KIT and a track with stems, the selected
// badge; and whole rows at three widths for every kind of player, mirrored
// and not, with the roll beside the engine view or in its place; the edit
// row under them with the engine's or the roll's controls; in both themes, kept as golden PNGs (KOBU_UPDATE_GOLDEN=1 rewrites them). Text
// widths come from the pinned fonts.
#include "StripComponent.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace
{
using kobu::ui::StripComponent;

struct RowSetup
{
    int width;
    int mode;          // a play mode
    bool track;        // plays a track, with stems
    bool mirrored;
    bool folded;
    bool beside;       // the roll beside the engine view
    bool rollAlone;    // the roll in the engine view's place
    bool selected;
    bool editRow = false; // the edit row open under the content
    int height = 120;
};

constexpr int kGap = 4;

class RowSheet : public juce::Component
{
public:
    explicit RowSheet (const std::vector<RowSetup>& setups)
    {
        int y = 0, w = 0;
        for (size_t i = 0; i < setups.size(); ++i)
        {
            const auto& s = setups[i];
            auto& ps = *states.emplace_back (std::make_unique<kobu::PlayerState>());
            ps.mode = s.mode;
            auto& row = *rows.emplace_back (std::make_unique<StripComponent> ((int) i % 8));
            row.setPlayer (&ps, (int) i % 8);
            row.setMirrored (s.mirrored);
            row.setEditRowOpen (s.editRow);
            row.setRollBeside (s.beside);
            row.showRoll (s.rollAlone);
            row.setSelected (s.selected);
            if (s.track)
            {
                row.controlRow().setTrackMode (true, 121.5);
                row.setTrackTexts ("Night Drive", "The Band");
                kobu::ui::StemState stems;
                stems.available = true;
                row.setStemState (stems);
            }
            row.setTopRowClosed (s.folded);
            row.setBounds (0, y, s.width, s.height);
            addAndMakeVisible (row);
            y += s.height + kGap;
            w = juce::jmax (w, s.width);
        }
        setSize (w, y);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::backdrop); }

    std::vector<std::unique_ptr<kobu::PlayerState>> states;
    std::vector<std::unique_ptr<StripComponent>> rows;
};

class StripRowScreenTest : public kobu::test::UiTest
{
};

juce::File goldenFolder() { return kobu::test::goldenFolder ("app/src/strips/golden"); }

const char* themeName (int m) { return m == 0 ? "dark" : "light"; }

/** The sheet's picture, held against the golden of that name for the theme in use. */
juce::Image pictureOf (RowSheet& sheet, const char* name)
{
    const auto image = kobu::test::snapshot (sheet);
    EXPECT_TRUE (kobu::test::matchesGolden (
        image, goldenFolder().getChildFile (juce::String (name) + "-" + themeName (theme::mode) + ".png")));
    return image;
}

TEST_F (StripRowScreenTest, TheHeaderAtEveryLevelFoldedAndOpenMatchesItsPictures)
{
    ASSERT_EQ (theme::font (12.0f, juce::Font::bold).getTypefaceName(), theme::sansFaceName);
    using M = kobu::PlayMode;
    const std::vector<RowSetup> setups = {
        { 1300, M::ModeLoop, false, false, false, false, false, true },
        { 850, M::ModeLoop, false, false, false, false, false, false },
        { 720, M::ModeLoop, false, true, false, false, false, false },
        { 430, M::ModeLoop, false, false, false, false, false, false },
        { 900, M::ModeOneShot, false, false, true, false, false, false },
        { 900, M::ModeSynth, false, true, true, false, false, false },
        { 900, M::ModeKit, false, false, false, false, false, true },
        { 1100, M::ModeLoop, true, false, false, false, false, false },
        { 600, M::ModeLoop, true, true, false, false, false, false },
    };
    for (const int m : { 0, 1 })
    {
        SCOPED_TRACE (themeName (m));
        useMode (m);
        RowSheet sheet (setups);
        const auto image = pictureOf (sheet, "strip-header");
        std::vector<int> levels;
        for (size_t i = 0; i < 4; ++i)
            levels.push_back (sheet.rows[i]->headerLevelInUse());
        // The narrowest hands the view switch and the tempo to the rail.
        EXPECT_EQ (levels, (std::vector<int> { 0, 1, 2, 4 }));
        EXPECT_TRUE (sheet.rows[3]->viewSwitchInRail() && sheet.rows[3]->tempoFieldInRail());
        // The selected row's badge is filled in its colour.
        auto& first = *sheet.rows[0];
        const auto badge = first.headerRowLayout().cell (0).reduced (4) + first.getPosition();
        EXPECT_GT (kobu::test::countColour (image, badge, first.stripColour()), badge.getWidth() * badge.getHeight() / 2);
        auto& second = *sheet.rows[1];
        const auto open = second.headerRowLayout().cell (0).reduced (4) + second.getPosition();
        EXPECT_LT (kobu::test::countColour (image, open, second.stripColour()), open.getWidth() * open.getHeight() / 4);
        // Folded: a sample player shows the badge cell and the tab; a SYNTH the shade.
        EXPECT_TRUE (sheet.rows[4]->badgeCellPiece().isVisible());
        EXPECT_TRUE (sheet.rows[5]->headerShadePiece().isVisible());
        // The track rows carry the stem strip in the header.
        EXPECT_TRUE (sheet.rows[7]->stemStripControl().isVisible());
        EXPECT_EQ (sheet.rows[7]->headerText(), "Night Drive\nThe Band");
    }
}

TEST_F (StripRowScreenTest, RowsAtThreeWidthsForEveryKindMatchTheirPictures)
{
    using M = kobu::PlayMode;
    std::vector<RowSetup> setups;
    const int widths[] = { 400, 700, 1100 };
    for (int wi = 0; wi < 3; ++wi)
    {
        const int w = widths[wi];
        const bool odd = wi % 2 == 1;
        setups.push_back ({ w, M::ModeLoop, false, odd, wi == 2, true, false, false });
        setups.push_back ({ w, M::ModeSlice, false, !odd, false, wi != 0, wi == 0, false });
        setups.push_back ({ w, M::ModeSynth, false, odd, false, true, false, false });
        setups.push_back ({ w, M::ModeKit, false, !odd, false, true, wi == 1, false });
        setups.push_back ({ w, M::ModeLoop, true, odd, false, false, false, false });
    }
    for (const int m : { 0, 1 })
    {
        SCOPED_TRACE (themeName (m));
        useMode (m);
        RowSheet sheet (setups);
        const auto image = pictureOf (sheet, "strip-rows");
        for (size_t i = 0; i < setups.size(); ++i)
        {
            auto& row = *sheet.rows[i];
            const auto at = row.getPosition();
            // Every row draws its rail line and its colour frame.
            const auto line = row.railLineArea() + at;
            const int span = StripComponent::railSpan (row.getHeight(), setups[i].width);
            EXPECT_EQ (line.getX() - at.getX(), setups[i].mirrored ? span - 1 : setups[i].width - span) << i;
            EXPECT_EQ (image.getPixelAt (at.getX(), at.getY() + 60), row.stripColour()) << i;
        }
        // A LOOP row is never side by side; a wide SLICE row is.
        EXPECT_FALSE (sheet.rows[0]->doesRollFit());
        EXPECT_TRUE (sheet.rows[11]->doesRollFit());
    }
}

TEST_F (StripRowScreenTest, TheEditRowHoldsTheChosenViewsControlsInItsPictures)
{
    using M = kobu::PlayMode;
    // width, mode, track, mirrored, folded, beside, roll chosen, selected, edit row, height
    const std::vector<RowSetup> setups {
        { 1100, M::ModeOneShot, false, false, false, true, false, false, true, 160 },
        { 1100, M::ModeOneShot, false, true, false, true, true, false, true, 160 },
        { 1100, M::ModeSynth, false, false, false, true, true, false, true, 160 },
        { 700, M::ModeKit, false, true, false, false, true, false, true, 160 },
        { 700, M::ModeLoop, false, false, false, false, false, false, true, 160 },
        { 700, M::ModeLoop, true, true, false, false, false, false, true, 160 },
    };
    // Whether each row shows QUANT, the roll's first control.
    const bool quant[] = { false, true, true, true, false, false };
    for (const int m : { 0, 1 })
    {
        SCOPED_TRACE (themeName (m));
        useMode (m);
        RowSheet sheet (setups);
        pictureOf (sheet, "strip-editrow");
        for (size_t i = 0; i < setups.size(); ++i)
            EXPECT_EQ (sheet.rows[i]->rollRowControl (0).isVisible(), quant[i]) << i;
        EXPECT_TRUE (sheet.rows[0]->doesRollFit());
        EXPECT_TRUE (sheet.rows[2]->doesRollFit());
    }
}
} // namespace
