#pragma once

// Where the edit window puts its parts: the side panel at the left, the
// sample side and, on a wide window, the roll beside it with a divider
// between them. Plain functions of the window's size and state, so the
// rules hold the same for the window, its roll and the tests.
// Integer divisions truncate toward zero.

#include <juce_graphics/juce_graphics.h>

namespace kobu::ui
{
/** Whether the roll sits beside the sample side, and the widths that decide
    it: wide (the side panel), the room beside it (avail) split into the
    sample's left width and the roll's right width with one pixel between. */
struct EditSplit
{
    bool on = false;
    int wide = 0;
    int avail = 0;
    int left = 0;
    int right = 0;
};

/** The least width the sample side keeps: 616 for a SYNTH player, 532 for a
    KIT player, 200 otherwise (mode as kobu::PlayMode; -1 no player). */
int leastSampleWidth (int mode) noexcept;

/** The split of a window width × height for a player of the mode (-1 none),
    the "rollBeside" setting and a split fraction (below 0: the default). Off
    for the setting off, no player, a LOOP player, a height under 64 or a
    right width under 194 (220 for KIT). */
EditSplit splitLayout (int width, int height, bool rollBeside, int mode, double splitFraction) noexcept;

/** The side panel's width: 2W/3 clamped to half of hi..hi, hi 406 on the
    ROLL page or with the split, else 274. */
int sidePanelWidth (int width, bool rollPage, bool split) noexcept;

/** The roll's area, the sample side's area and the one-pixel divider column
    (empty without the split); no size is ever negative. */
juce::Rectangle<int> rollArea (int width, int height, const EditSplit& split, int side) noexcept;
juce::Rectangle<int> sampleArea (int width, int height, const EditSplit& split, int side) noexcept;
juce::Rectangle<int> dividerArea (int height, const EditSplit& split) noexcept;

/** Inside a roll area with a key column this wide: the note area (18 pixels
    below the top, 4 above the bottom; no height under a 15-pixel roll) and
    the 14-pixel ruler over it. */
juce::Rectangle<int> noteArea (juce::Rectangle<int> roll, int keyWidth) noexcept;
juce::Rectangle<int> rulerArea (juce::Rectangle<int> roll, int keyWidth) noexcept;
} // namespace kobu::ui
