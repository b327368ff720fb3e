/*
 * Draws one line of a folder tree and turns a mouse release on it into one of two callbacks. The
 * row never changes its own state: a toggle or a choice is reported, and the owner answers with
 * setRow, which repaints. The selected flag is a plain field, so setting it alone draws nothing
 * new. paint and mouseUp each work out positions from the depth, so their offsets have to change
 * together.
 */
#include "FolderRow.h"

#include "look/Icons.h"
#include "look/Theme.h"

#include <cmath>

namespace kobu::ui
{
bool sameFolder (const juce::String& a, const juce::String& b)
{
    return juce::File::areFileNamesCaseSensitive() ? a == b : a.equalsIgnoreCase (b);
}

FolderRow::FolderRow() { setRepaintsOnMouseActivity (true); }

void FolderRow::setRow (const juce::String& newName, int newCount, int newDepth, bool newHasChildren,
    bool newExpanded)
{
    name = newName;
    count = newCount;
    depth = newDepth;
    hasChildren = newHasChildren;
    expanded = newExpanded;
    repaint();
}

void FolderRow::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (isMouseOver (true) ? theme::panel : theme::surface);
    if (selected)
    {
        g.setColour (theme::blue);
        g.fillRect (0, 2, 2, juce::jmax (0, h - 4));
    }
    // A deep row in a narrow panel stops indenting at the right edge, and the name's width then
    // falls to 0.
    const int indent = juce::jmin (w, 12 * depth + 6);
    if (hasChildren)
    {
        if (expanded)
            theme::chevron (g, { indent + 2, (h - 5) / 2, 8, 5 }, theme::textDim, true);
        else
            drawChevron (g, juce::Rectangle<float> (5.0f, 8.0f).withPosition ((float) indent + 3.5f, (float) (h - 8) / 2.0f),
                theme::textDim, true);
    }
    const int nameX = indent + 12 + 3;
    // The count and the name read at the type floor; the count's column
    // holds four digits.
    const auto& countFont = theme::mono (theme::kFloorFontHeight);
    const int countWidth = (int) std::ceil (theme::textWidth (countFont, "0000")) + 6;
    const juce::Rectangle<int> countArea (w - countWidth, 0, countWidth - 6, h);
    g.setColour (theme::textDim);
    g.setFont (countFont);
    g.drawText (juce::String (count), countArea, juce::Justification::centredRight, false);
    g.setColour (selected ? theme::textBright : theme::text);
    g.setFont (theme::font (theme::kFloorFontHeight, selected ? juce::Font::bold : juce::Font::plain));
    g.drawText (name, juce::Rectangle<int> (nameX, 0, juce::jmax (0, countArea.getX() - nameX), h),
        juce::Justification::centredLeft, true);
}

void FolderRow::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown() || e.mods.isPopupMenu())
        return;
    // At depth 2 an open chevron covers x 32 to 40 and the name starts at 45, so a release left of
    // 44 toggles. Without sub-folders the same spot chooses the row.
    if (hasChildren && e.x < 12 * depth + 20)
    {
        if (onToggle)
            onToggle();
    }
    else if (onClick)
        onClick();
}
} // namespace kobu::ui
