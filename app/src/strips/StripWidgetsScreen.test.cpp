// The pitch block of every layout type in four key states, the number badge
// filled and outlined, the view switch in its looks and the name label, in
// both themes; kept as golden PNGs (KOBU_UPDATE_GOLDEN=1 rewrites them).
#include "CopyableName.h"
#include "PitchBlock.h"
#include "StripGlyphs.h"
#include "ViewSwitch.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using kobu::ui::KeyState;
using kobu::ui::PitchBlock;

// Column and row pitch of the block grid in pixels; a block is 25 high, which leaves 9 between
// rows.
constexpr int kCell = 160, kRowHeight = 34;

// Each case changes only what differs from a shared base of minor key 9, so a new KeyState field
// keeps its default in all four. Any index past 2 gives the large shift.
KeyState stateFor (int which)
{
    KeyState s;
    s.key = 9;
    s.minor = true;
    switch (which)
    {
    case 0: s.linked = true, s.shift = 3; break;           // linked
    case 1: s.master = true, s.autoOn = true; break;      // master
    case 2: s.key = -1, s.noKey = true; break;            // no key
    default: s.shift = -6; break;                          // large shift
    }
    return s;
}

class WidgetSheet : public juce::Component
{
public:
    WidgetSheet()
    {
        // The type is the outer loop, so a block sits at index type * 4 + which; the test below
        // finds type 2 at 8 to 11 by this order.
        for (int type = 0; type < 4; ++type)
            for (int which = 0; which < 4; ++which)
            {
                // Held by pointer because the sheet keeps the address of each child, which must
                // not move when the vector grows.
                auto& b = *blocks.emplace_back (std::make_unique<PitchBlock>());
                b.setType (type);
                b.setMasterColour (theme::stripHues[3]);
                b.setKeyState (stateFor (which));
                b.setBounds (8 + which * kCell, 8 + type * kRowHeight, PitchBlock::rowWidth (type), 25);
                addAndMakeVisible (b);
            }
        const int y = 8 + 4 * kRowHeight;
        for (int i = 0; i < 4; ++i)
        {
            auto& v = *switches.emplace_back (std::make_unique<kobu::ui::ViewSwitch>());
            // Switch 0 is the one without the glyph look and shows the roll, 1 has glyphs alone, 2
            // adds both mode with both halves lit, 3 is the single button.
            v.glyphLook = i > 0;
            v.bothMode = i == 2;
            v.singleButton = i == 3;
            v.rollShown = i == 0;
            v.engineLit = v.rollLit = i == 2;
            v.setBounds (8 + i * 64, y, 53, 20);
            addAndMakeVisible (v);
        }
        const char* names[] = { "kick_heavy_room_01.wav", "snare.wav", "lost_file.wav" };
        for (int i = 0; i < 3; ++i)
        {
            auto& n = *labels.emplace_back (std::make_unique<kobu::ui::CopyableName>());
            n.colour = theme::stripHues[(size_t) i];
            n.pillLook = i != 1;
            n.setName (names[i], i == 2);
            n.setBounds (280 + i * 120, y + 3, 110, 14);
            addAndMakeVisible (n);
        }
        // Comes to 648 by 212: the switches start at y = 144 and end at 164, and paint puts the
        // badges at 168 to 204.
        setSize (8 + 4 * kCell, y + 20 + 8 + 40);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme::surface);
        const int y = getHeight() - 44;
        for (int i = 0; i < 2; ++i)
        {
            // Stored while painting, so the rectangles stay empty until a snapshot has been taken.
            badges[i] = { 8 + i * 44, y, 36, 36 };
            kobu::ui::drawNumberBadge (g, badges[i], theme::adapt (theme::stripHues[2]), 3 + i * 8, i == 0, 18.0f, {});
        }
        badges[2] = { 100, y, 80, 36 };
        kobu::ui::drawNumberBadge (g, badges[2], theme::adapt (theme::stripHues[4]), 12, false, 18.0f, "A1 M10");
        kobu::ui::drawBarsGlyph (g, { 200, y + 8, 18, 12 }, theme::textBright);
        kobu::ui::drawRollGlyph (g, { 230, y + 8, 18, 12 }, theme::textBright);
        kobu::ui::drawBarsGlyph (g, { 260, y, 70, 36 }, theme::adapt (theme::blue));
        kobu::ui::drawRollGlyph (g, { 340, y, 70, 36 }, theme::adapt (theme::blue));
    }

    std::vector<std::unique_ptr<PitchBlock>> blocks;
    std::vector<std::unique_ptr<kobu::ui::ViewSwitch>> switches;
    std::vector<std::unique_ptr<kobu::ui::CopyableName>> labels;
    juce::Rectangle<int> badges[3];
};

class StripWidgetsScreenTest : public kobu::test::UiTest
{
};

juce::File goldenFolder() { return kobu::test::goldenFolder ("app/src/strips/golden"); }

TEST_F (StripWidgetsScreenTest, PitchBlocksBadgesSwitchesAndNamesMatchTheirPictures)
{
    // Fatal on purpose: with a substitute font the text would differ in every picture, so nothing
    // is compared.
    ASSERT_EQ (theme::mono (11.0f).getTypefaceName(), theme::monoFaceName);
    for (const int m : { 0, 1 })
    {
        SCOPED_TRACE (m);
        // Set before the sheet exists, since both its constructor and its paint read theme
        // colours.
        useMode (m);
        WidgetSheet sheet;
        const auto image = kobu::test::snapshot (sheet);
        EXPECT_TRUE (kobu::test::matchesGolden (
            image, goldenFolder().getChildFile (m == 0 ? "strip-widgets-dark.png" : "strip-widgets-light.png")));
        // The filled badge is mostly its colour, the outlined one mostly background.
        const auto hue = theme::adapt (theme::stripHues[2]);
        // These counts come from the image itself, so they hold even when the golden files are
        // being rewritten. Filled means more than 648 of 1296 pixels.
        EXPECT_GT (kobu::test::countColour (image, sheet.badges[0], hue), 36 * 36 / 2);
        EXPECT_LT (kobu::test::countColour (image, sheet.badges[1], hue), 36 * 36 / 4);
        // 140 pixels is a ring one pixel wide around a 36 pixel square, so the outlined badge must
        // have between 140 and 323.
        EXPECT_GE (kobu::test::countColour (image, sheet.badges[1], hue), 35 * 4);
        // Type 2 shows the key cell alone.
        for (int which = 0; which < 4; ++which)
        {
            // Checked in all four key states, the linked one (which = 0) included.
            EXPECT_FALSE (sheet.blocks[(size_t) (8 + which)]->linkPill.isVisible());
            EXPECT_EQ (sheet.blocks[(size_t) (8 + which)]->keyCell.getWidth(), 46);
        }
    }
}
} // namespace
