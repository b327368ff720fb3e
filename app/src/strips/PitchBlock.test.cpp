/*
 * Checks the key block by feeding it key states and reading back items, tooltips, bounds and
 * callbacks, or by painting it into an image and counting pixels of a colour. The fixture supplies
 * an A minor state with a chosen shift, and helpers that paint or inspect a component. Tests that
 * loop over cases build a fresh block for each, so one case's state cannot leak into the next.
 * Blocks that are laid out or painted get a height of 25, and the expected rows follow from it.
 */
#include "PitchBlock.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::KeyState;
using kobu::ui::PitchBlock;

class PitchBlockTest : public kobu::test::UiTest
{
protected:
    static KeyState aMinor (int shift)
    {
        // Key 9 is A, so shift 1 gives Bb and shift 2 gives B, the names expected in the item
        // list.
        KeyState s;
        s.key = 9;
        s.minor = true;
        s.shift = shift;
        return s;
    }

    static bool takesClicks (juce::Component& c)
    {
        bool self = false, children = false;
        // The call fills both flags; the children's flag is read and dropped.
        c.getInterceptsMouseClicks (self, children);
        return self;
    }

    // The component painted alone over the row background.
    static juce::Image paintedAlone (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        // An opaque ground leaves untouched pixels equal to theme::surface, so a test can count
        // what was drawn by comparing with it.
        g.fillAll (theme::surface);
        // Calls paint itself rather than paintEntireComponent, which leaves the children out of
        // the image.
        c.paint (g);
        return image;
    }

    static juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Pixels of the key cell's picture near a colour.
    static int inkOf (PitchBlock& block, juce::Colour c)
    {
        const auto image = kobu::test::snapshot (block.keyCell);
        return kobu::test::countPixels (
            image, image.getBounds(), [c] (juce::Colour p) { return kobu::test::nearColour (p, c, 24); });
    }
};

TEST_F (PitchBlockTest, TheKeyCellListsThirteenShiftedKeysWithTheCurrentOneSelected)
{
    PitchBlock block;
    block.setKeyState (aMinor (2));
    const auto& items = block.keyCell.items;
    ASSERT_EQ (items.size(), 13);
    // Shift 2 sits at 2 + 6 = 8.
    EXPECT_EQ (block.keyCell.selectedIndex, 8);
    EXPECT_EQ (items[8], "Bm   +2");
    EXPECT_EQ (items[6], "Am   0   its own key");
    // The literal is split because a hex escape swallows every hex digit after it: written
    // together, the last byte and the 6 would be read as one number.
    EXPECT_TRUE (items[0].endsWith (utf8 ("m   \xe2\x88\x92" "6")));
    EXPECT_TRUE (items[12].endsWith ("m   +6"));
    EXPECT_EQ (items[7], "Bbm   +1");
    EXPECT_TRUE (items[5].endsWith (utf8 ("m   \xe2\x88\x92" "1")));
    // The sign is U+2212, so an ASCII hyphen here would mean the number was printed with its own
    // minus.
    EXPECT_FALSE (items[5].contains ("-"));
    EXPECT_EQ (block.keyCell.getTooltip(), "KEY: Am - drag or press to play it in another key");
    EXPECT_TRUE (takesClicks (block.keyCell));

    // Out of range: nothing selected.
    block.setKeyState (aMinor (9));
    EXPECT_EQ (block.keyCell.selectedIndex, -1);
}

TEST_F (PitchBlockTest, ChoosingAnItemReportsItsShift)
{
    PitchBlock block;
    block.setKeyState (aMinor (0));
    // 99 is no item's shift, so a callback that did not run fails the test.
    int picked = 99;
    block.onKeyPicked = [&] (int shift) { picked = shift; };
    block.keyCell.choose (3);
    EXPECT_EQ (picked, -3);
    block.keyCell.choose (6);
    EXPECT_EQ (picked, 0);
}

TEST_F (PitchBlockTest, WhileTheSongIsReadTheCellShowsADashAndIgnoresClicks)
{
    PitchBlock block;
    // The cell needs a size before it is painted. At 25 high its key band starts at row 12 and is
    // 10 high, the area counted below.
    block.setSize (PitchBlock::rowWidth (0), 25);
    KeyState s;
    s.key = -1;
    block.setKeyState (s);
    EXPECT_FALSE (takesClicks (block.keyCell));
    EXPECT_EQ (block.keyCell.getTooltip(), "KEY: reading the song");
    EXPECT_TRUE (block.keyCell.items[6].startsWith (utf8 ("\xe2\x80\x94")));
    const auto image = paintedAlone (block.keyCell);
    // A dash one stroke thin: unhinted, it spreads over two rows of pixels, neither covered half way.
    EXPECT_GT (kobu::test::countInk (image, { 0, 12, block.keyCell.getWidth(), 10 }, theme::text, 70, 0.25f), 2);

    // The key is still -1, so this also checks that noKey wins over the reading text.
    s.noKey = true;
    block.setKeyState (s);
    EXPECT_EQ (block.keyCell.getTooltip(), "KEY: none found in this song");
}

TEST_F (PitchBlockTest, TooltipsFollowTheState)
{
    struct Case
    {
        bool noKey, linked, master, autoOn;
        bool linkClickable;
        const char *key, *link, *masterTip;
    };
    // The last case sets noKey while aMinor leaves the key at 9, so noKey has to win over a valid
    // key number too. LINK can be pressed in the cases that are neither master nor without a key.
    const Case cases[] = {
        { false, false, false, false, true, "KEY: Am - drag or press to play it in another key",
            "LINK: shift this track to the master key",
            "MASTER: this track leads the key (the bar's AUTO follows it)" },
        { false, true, false, false, true, "KEY: Am, played in the master key - move it to unlink",
            "LINK: shifted to the master key - press to play it in its own key",
            "MASTER: this track leads the key (the bar's AUTO follows it)" },
        { false, false, true, true, false, "KEY: Am - drag or press to play it in another key",
            "MASTER leads the key, so it cannot follow it", "MASTER: this track's key is the master key" },
        { false, false, true, false, false, "KEY: Am - drag or press to play it in another key",
            "MASTER leads the key, so it cannot follow it", "MASTER - leads the key when the bar's AUTO is on" },
        { true, false, false, false, false, "KEY: none found in this song",
            "No key was found in this song - nothing to shift",
            "MASTER: this track leads the key (the bar's AUTO follows it)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.link);
        PitchBlock block;
        auto s = aMinor (0);
        s.noKey = c.noKey;
        s.linked = c.linked;
        s.master = c.master;
        s.autoOn = c.autoOn;
        block.setKeyState (s);
        EXPECT_EQ (block.keyCell.getTooltip(), c.key);
        EXPECT_EQ (block.linkPill.getTooltip(), c.link);
        EXPECT_EQ (block.masterPill.getTooltip(), c.masterTip);
        EXPECT_EQ (block.linkPill.isClickable(), c.linkClickable);
        EXPECT_EQ (block.linkPill.isActive(), c.linked);
        EXPECT_EQ (block.masterPill.isActive(), c.master);
    }
}

TEST_F (PitchBlockTest, ThePillsReportTheOppositeOfTheirState)
{
    PitchBlock block;
    auto s = aMinor (0);
    s.linked = true;
    block.setKeyState (s);
    // -1 tells a callback that did not come from one that reported false, which is stored as 0.
    int link = -1, master = -1;
    block.onLinkToggled = [&] (bool on) { link = on; };
    block.onMasterKeyToggled = [&] (bool on) { master = on; };
    // The handlers are called directly, so the block needs neither a size nor a mouse event.
    block.linkPill.onClick();
    block.masterPill.onClick();
    EXPECT_EQ (link, 0);
    EXPECT_EQ (master, 1);
    // Nothing changes until the state comes back.
    EXPECT_TRUE (block.keyState().linked);
}

TEST_F (PitchBlockTest, TypesLayTheCellAndPillsOut)
{
    struct Case
    {
        int type, rowWidth, cellWidth;
        bool pills;
    };
    // Cell widths follow from resized: 73 + 1, 45 + 1 for types 1 and 2, and 146 - 36 - 51 + 2 =
    // 61. Types 0 to 2 reach two pixels past their row, as type 2 does with a cell of 46 in a row
    // of 44.
    const Case cases[] = { { 0, 109, 74, true }, { 1, 81, 46, true }, { 2, 44, 46, false }, { 3, 146, 61, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        PitchBlock block;
        // Set while the block has no size yet; setSize then lays it out with this type.
        block.setType (c.type);
        block.setSize (c.rowWidth, 25);
        EXPECT_EQ (PitchBlock::rowWidth (c.type), c.rowWidth);
        EXPECT_EQ (block.keyCell.getBounds(), juce::Rectangle<int> (0, 0, c.cellWidth, 25));
        EXPECT_EQ (block.linkPill.isVisible(), c.pills);
        EXPECT_EQ (block.masterPill.isVisible(), c.pills);
        EXPECT_EQ (block.keyCell.showOwnKey, c.type == 0 || c.type == 3);
        if (c.type == 3)
        {
            // Read at the type floor: LINK and MASTER as wide as their words, the key the rest.
            EXPECT_EQ (block.linkPill.getBounds(), juce::Rectangle<int> (60, 0, 36, 25));
            // MASTER starts at 61 + 36 - 2 = 95 and ends at 146, the full row.
            EXPECT_EQ (block.masterPill.getBounds(), juce::Rectangle<int> (95, 0, 51, 25));
        }
        if (c.type == 1)
        {
            EXPECT_EQ (block.linkPill.getBounds(), juce::Rectangle<int> (45, 0, 38, 13));
            // (25 - 1) / 2 = 12, so MASTER starts on LINK's last row.
            EXPECT_EQ (block.masterPill.getBounds(), juce::Rectangle<int> (45, 12, 38, 13));
        }
    }
    EXPECT_EQ (PitchBlock::rowWidth (4), 0);
}

TEST_F (PitchBlockTest, TypeTwoDrawsNoRules)
{
    // Type 0 is the control: it shows that the count does see rules when they are drawn.
    for (const int type : { 0, 2 })
    {
        PitchBlock block;
        block.setType (type);
        block.setSize (PitchBlock::rowWidth (type), 25);
        // Painted alone: its children would cover the rules.
        const auto image = paintedAlone (block);
        const int ruled = kobu::test::countPixels (
            image, image.getBounds(), [] (juce::Colour p) { return p != theme::surface; });
        EXPECT_EQ (ruled > 0, type != 2) << type;
    }
}

TEST_F (PitchBlockTest, ALargeShiftShowsItsNumberInAmber)
{
    struct Case
    {
        int shift;
        bool amber;
    };
    // 4 and 5 stand on either side of the amber limit, -6 checks that the sign does not matter,
    // and 0 draws no number.
    for (const auto c : { Case { 4, false }, Case { 5, true }, Case { -6, true }, Case { 0, false } })
    {
        SCOPED_TRACE (c.shift);
        PitchBlock block;
        block.setType (0);
        block.setSize (PitchBlock::rowWidth (0), 25);
        block.setKeyState (aMinor (c.shift));
        EXPECT_EQ (inkOf (block, theme::amber) > 0, c.amber);
        // The played key stays bright while unlinked, whatever colour its number has.
        EXPECT_GT (inkOf (block, theme::textBright), 0);
    }
}

TEST_F (PitchBlockTest, ALinkedKeyIsDrawnInBlue)
{
    PitchBlock block;
    block.setSize (PitchBlock::rowWidth (0), 25);
    auto s = aMinor (2);
    block.setKeyState (s);
    // A baseline, because the field itself is built with theme::blue; linking has to add more than
    // 10 pixels to it.
    const int unlinked = inkOf (block, theme::blue);
    s.linked = true;
    block.setKeyState (s);
    EXPECT_GT (inkOf (block, theme::blue), unlinked + 10);
}

TEST_F (PitchBlockTest, ShiftTexts)
{
    EXPECT_EQ (PitchBlock::shiftText (0), "0");
    EXPECT_EQ (PitchBlock::shiftText (3), "+3");
    EXPECT_EQ (PitchBlock::shiftText (-4), juce::String::fromUTF8 ("\xe2\x88\x92" "4"));
}
} // namespace
