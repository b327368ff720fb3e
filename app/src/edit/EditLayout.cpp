/*
 * Turns the window's size and a player mode into the rectangles of the edit window. splitLayout
 * comes first: it settles whether the roll fits beside the sample and yields an EditSplit. The
 * area functions read its widths while the split is on and the caller's side width otherwise.
 * noteArea and rulerArea then cut up the roll's rectangle. Nothing is stored between calls.
 */
#include "EditLayout.h"

#include "strips/RollEditor.h"

#include "kobu/PlayerState.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
// The roll beside the sample keeps 160 pixels of notes right of its keys.
int leastRightWidth (int mode) { return 160 + RollGeometry::keyColumnFor (mode == ModeKit); }

juce::Rectangle<int> nonNegative (int x, int y, int w, int h) noexcept
{
    return { x, y, std::max (0, w), std::max (0, h) };
}
} // namespace

int leastSampleWidth (int mode) noexcept
{
    return mode == ModeSynth ? 616 : mode == ModeKit ? 532 : 200;
}

EditSplit splitLayout (int width, int height, bool rollBeside, int mode, double splitFraction) noexcept
{
    EditSplit s;
    s.wide = std::clamp (2 * width / 3, 203, 406);
    s.avail = std::max (0, std::max (0, width - s.wide - 6) - 6);
    const int least = leastSampleWidth (mode);
    s.left = (s.avail - 1) / 2;
    if (s.left <= least)
        s.left = least;
    s.right = s.avail - s.left - 1;
    const int leastRight = leastRightWidth (mode);
    // Returning here leaves the widths unchecked: a width of 0 gives avail 0, left 200 and right
    // -201, so right is only meaningful while on is true.
    if (! rollBeside || mode < 0 || mode == ModeLoop || height < 64 || s.right < leastRight)
        return s;
    s.on = true;
    if (splitFraction >= 0.0)
    {
        const int most = s.avail - leastRight - 1;
        const int wanted = (int) std::lround ((s.avail - 1) * splitFraction);
        // std::clamp needs ordered bounds. The return above ensures them: right was at least
        // leastRight, so most is no smaller than the default left, which is at least least.
        s.left = most >= least ? std::clamp (wanted, least, most) : least;
        s.right = s.avail - s.left - 1;
    }
    return s;
}

int sidePanelWidth (int width, bool rollPage, bool split) noexcept
{
    const int hi = rollPage || split ? 406 : 274;
    return std::clamp (2 * width / 3, hi / 2, hi);
}

juce::Rectangle<int> rollArea (int width, int height, const EditSplit& split, int side) noexcept
{
    if (split.on)
        return nonNegative (split.wide + 6 + split.left + 1, 0, split.right, height);
    return nonNegative (side, 0, width - side, height);
}

juce::Rectangle<int> sampleArea (int width, int height, const EditSplit& split, int side) noexcept
{
    if (split.on)
        return nonNegative (split.wide + 6, 8, split.left, height - 16);
    return nonNegative (side + 6, 8, width - side - 12, height - 16);
}

juce::Rectangle<int> dividerArea (int height, const EditSplit& split) noexcept
{
    if (! split.on)
        return {};
    return nonNegative (split.wide + split.left + 6, 0, 1, height);
}

juce::Rectangle<int> noteArea (juce::Rectangle<int> roll, int keyWidth) noexcept
{
    // The 22 is 18 above the notes and 4 below. Heights of 15 to 21 go negative here and
    // nonNegative brings them to 0.
    const int h = roll.getHeight () < 15 ? 0 : roll.getHeight () - 22;
    return nonNegative (roll.getX () + keyWidth, roll.getY () + 18, roll.getWidth () - keyWidth, h);
}

juce::Rectangle<int> rulerArea (juce::Rectangle<int> roll, int keyWidth) noexcept
{
    return nonNegative (roll.getX () + keyWidth, roll.getY (), roll.getWidth () - keyWidth, 14);
}
} // namespace kobu::ui
