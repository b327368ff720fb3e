/*
 * Checks the layout functions with plain numbers, so no window is opened. The first tests pin the
 * split's switch-off conditions and its default and clamped widths, the next ones the side panel
 * and the exact rectangles at 1600 by 600. The last sweeps a grid of sizes for negative results.
 * Widths that depend on the roll's key column are built from RollGeometry::keyColumnFor, so those
 * cases follow a change of that column.
 */
#include "EditLayout.h"

#include "strips/RollEditor.h"

#include "kobu/PlayerState.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::splitLayout;

TEST (EditLayoutTest, TheSplitIsOffForEachOfItsReasons)
{
    struct Case
    {
        const char* why;
        int width, height;
        bool rollBeside;
        int mode;
        bool on;
    };
    // A roll beside the sample keeps 160 pixels of notes right of its keys.
    const int roll = 160 + kobu::ui::RollGeometry::keyColumnFor (false);
    const int kitRoll = 160 + kobu::ui::RollGeometry::keyColumnFor (true);
    // Limits come in pairs one pixel apart, so a comparison that slips from < to <= fails one of
    // the two. The fraction is -1 throughout, because the decision to split is made before a
    // fraction is looked at.
    const Case cases[] = {
        { "a 1-SHOT on a wide window", 1600, 600, true, kobu::ModeOneShot, true },
        { "the setting off", 1600, 600, false, kobu::ModeOneShot, false },
        { "no player", 1600, 600, true, -1, false },
        { "a LOOP player", 1600, 600, true, kobu::ModeLoop, false },
        { "a height under 64", 1600, 63, true, kobu::ModeOneShot, false },
        { "a height of 64", 1600, 64, true, kobu::ModeOneShot, true },
        // W 418 + 2r: wide 406, avail 2r, halved into r - 1 and r.
        { "a roll as wide as it needs", 418 + 2 * roll, 600, true, kobu::ModeSlice, true },
        { "a roll a pixel narrower", 417 + 2 * roll, 600, true, kobu::ModeSlice, false },
        // A KIT keeps 532 of the sample side: W 951 + r gives right r.
        { "a KIT roll as wide as it needs", 951 + kitRoll, 600, true, kobu::ModeKit, true },
        { "a KIT roll a pixel narrower", 950 + kitRoll, 600, true, kobu::ModeKit, false },
        // A SYNTH keeps 616: W 1035 + r gives right r.
        { "a SYNTH roll a pixel narrower", 1034 + roll, 600, true, kobu::ModeSynth, false },
        { "a SYNTH roll as wide as it needs", 1035 + roll, 600, true, kobu::ModeSynth, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (splitLayout (c.width, c.height, c.rollBeside, c.mode, -1.0).on, c.on) << c.why;
}

TEST (EditLayoutTest, TheDefaultSplitHalvesTheRoomAndAFractionIsClampedToBothLeastWidths)
{
    // 2 * 1600 / 3 is 1066, clamped to 406; 1600 - 406 - 12 leaves 1182. Half of 1181 truncates to
    // 590, and the divider's pixel leaves 591 for the roll.
    auto s = splitLayout (1600, 600, true, kobu::ModeOneShot, -1.0);
    EXPECT_EQ (s.wide, 406);
    EXPECT_EQ (s.avail, 1182);
    EXPECT_EQ (s.left, 590);
    EXPECT_EQ (s.right, 591);
    EXPECT_EQ (splitLayout (1600, 600, true, kobu::ModeSynth, -1.0).left, 616) << "raised to the least width";

    // A fraction of 0 is a real request for no width, unlike -1, and is raised to the least width
    // of 200.
    s = splitLayout (1600, 600, true, kobu::ModeOneShot, 0.0);
    EXPECT_EQ (s.left, 200);
    // The request for all 1181 pixels is cut back until the roll has just its least width.
    s = splitLayout (1600, 600, true, kobu::ModeOneShot, 1.0);
    EXPECT_EQ (s.right, 160 + kobu::ui::RollGeometry::keyColumnFor (false)) << "the roll's keys and 160 of notes";
    EXPECT_EQ (s.left + s.right + 1, s.avail);
    s = splitLayout (1600, 600, true, kobu::ModeKit, 1.0);
    EXPECT_EQ (s.right, 160 + kobu::ui::RollGeometry::keyColumnFor (true));
    // 1181 * 0.5 is 590.5, which lround takes up to 591, one more than the truncated default of
    // 590.
    s = splitLayout (1600, 600, true, kobu::ModeOneShot, 0.5);
    EXPECT_EQ (s.left, 591);
}

TEST (EditLayoutTest, TheSidePanelIsWiderForTheRollAndClampedBothWays)
{
    EXPECT_EQ (kobu::ui::sidePanelWidth (1600, false, false), 274);
    EXPECT_EQ (kobu::ui::sidePanelWidth (1600, true, false), 406);
    EXPECT_EQ (kobu::ui::sidePanelWidth (1600, false, true), 406);
    // 2 * 300 / 3 is 200, inside 137 to 274, so neither bound applies; the two zero widths below
    // land on the lower bounds.
    EXPECT_EQ (kobu::ui::sidePanelWidth (300, false, false), 200);
    EXPECT_EQ (kobu::ui::sidePanelWidth (0, false, false), 137);
    EXPECT_EQ (kobu::ui::sidePanelWidth (0, true, false), 203);
}

TEST (EditLayoutTest, TheAreasTileTheWindowWithTheDividerBetween)
{
    const auto s = splitLayout (1600, 600, true, kobu::ModeOneShot, -1.0);
    const int side = kobu::ui::sidePanelWidth (1600, true, s.on);
    const auto sample = kobu::ui::sampleArea (1600, 600, s, side);
    const auto divider = kobu::ui::dividerArea (600, s);
    const auto roll = kobu::ui::rollArea (1600, 600, s, side);
    // The sample ends at 412 + 590 = 1002, where the divider sits, and the roll starts at 1003. It
    // ends at 1594, which leaves 6 pixels free at the window's right.
    EXPECT_EQ (sample, juce::Rectangle<int> (412, 8, 590, 584));
    EXPECT_EQ (divider, juce::Rectangle<int> (1002, 0, 1, 600));
    EXPECT_EQ (roll, juce::Rectangle<int> (1003, 0, 591, 600));

    // Without the split the areas follow the side width passed in, here 406 for the roll and 274
    // for the sample.
    const auto off = splitLayout (1600, 600, false, kobu::ModeOneShot, -1.0);
    EXPECT_TRUE (kobu::ui::dividerArea (600, off).isEmpty ());
    EXPECT_EQ (kobu::ui::rollArea (1600, 600, off, 406), juce::Rectangle<int> (406, 0, 1194, 600));
    EXPECT_EQ (kobu::ui::sampleArea (1600, 600, off, 274), juce::Rectangle<int> (280, 8, 1314, 584));

    EXPECT_EQ (kobu::ui::noteArea (roll, 34), juce::Rectangle<int> (1037, 18, 557, 578));
    EXPECT_EQ (kobu::ui::rulerArea (roll, 60), juce::Rectangle<int> (1063, 0, 531, 14));
    EXPECT_EQ (kobu::ui::noteArea ({ 0, 0, 100, 14 }, 34).getHeight (), 0) << "a roll under 15 pixels";
}

TEST (EditLayoutTest, NoAreaGoesNegativeOverAGridOfWindowSizes)
{
    // The odd steps of 37 and 29 pass through many remainders of the divisions, and mode -1 covers
    // a window with no player.
    for (int mode = -1; mode <= kobu::ModeKit; ++mode)
        for (int w = 0; w <= 2000; w += 37)
            for (int h = 0; h <= 700; h += 29)
                for (double fraction : { -1.0, 0.0, 0.5, 1.0 })
                {
                    const auto s = splitLayout (w, h, true, mode, fraction);
                    const int side = kobu::ui::sidePanelWidth (w, true, s.on);
                    for (const auto r : { kobu::ui::sampleArea (w, h, s, side), kobu::ui::rollArea (w, h, s, side),
                             kobu::ui::dividerArea (h, s),
                             kobu::ui::noteArea (kobu::ui::rollArea (w, h, s, side), 60),
                             kobu::ui::rulerArea (kobu::ui::rollArea (w, h, s, side), 34) })
                    {
                        // ASSERT ends the test at the first bad size instead of reporting a
                        // failure for a long run of neighbours.
                        ASSERT_GE (r.getWidth (), 0) << w << "x" << h << " mode " << mode;
                        ASSERT_GE (r.getHeight (), 0) << w << "x" << h << " mode " << mode;
                    }
                    ASSERT_GE (s.left, 0);
                    // Right may be negative while the split is off, so it is checked only when the
                    // split is on.
                    if (s.on)
                    {
                        ASSERT_GE (s.right, 0);
                    }
                }
}
} // namespace
