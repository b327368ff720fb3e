#pragma once

// The layout behind every bar and strip of the main window: cells of fixed
// pixel lengths butted together with one shared 1-px rule between
// neighbours, stronger rules in front of groups, gaps between groups and
// stretchy cells that share the rest of the row.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

namespace kobu::ui
{
/** A row (or column) of cells. Not a component and owns nothing it places:
    an owner keeps one as a plain member and rebuilds it at every resized
    (clear items, cells and the pending flags, add, layout), then calls
    paintRules from its own paint. Message thread only.

        row.items.clear();
        row.add (&play, 40).add (&tempo, 60);
        row.nextRule = true;
        row.add (&prompt, 0, true);
        row.layout (getLocalBounds());
*/
class RowLayout
{
public:
    struct Item
    {
        juce::Component* component = nullptr; ///< placed in the cell; null for a spacer
        int32_t size = 0;                     ///< base length along the layout axis
        bool grow = false;                    ///< takes a share of the free length
        bool rule = false;                    ///< the rule in front is drawn strong
        int32_t gap = 0;                      ///< empty pixels in front (ignored on the first item)
        bool noRule = false;                  ///< no rule in front of this item
    };

    ~RowLayout();

    /** 0 lays the items out along x, anything else along y. */
    int32_t vertical = 0;
    std::vector<Item> items;
    /** The final length of each item after the last layout. */
    std::vector<int32_t> sizes;
    /** The cell of each item after the last layout: its length plus one rule
        pixel on each side, shared with the neighbour. */
    std::vector<juce::Rectangle<int>> cells;
    /** The area of the last layout. */
    juce::Rectangle<int> bounds;
    /** Copied into the next added item, then cleared. */
    bool nextRule = false;
    int32_t nextGap = 0;
    bool nextNoRule = false;
    /** Lines along the edges of bounds. */
    bool edgeTop = false, edgeLeft = false, edgeBottom = false, edgeRight = false;

    /** Appends an item with the pending flags and clears them. */
    RowLayout& add (juce::Component* component, int size, bool grow = false);

    /** Places every item in the area and sets each component's bounds to its
        cell. Returns the length left before the grow items took it; negative
        when the fixed lengths do not fit, in which case nothing shrinks. */
    int layout (juce::Rectangle<int> area);

    /** The cell of an item after the last layout; empty when out of range. */
    juce::Rectangle<int> cell (int index) const;

    /** The rules and the edge lines of the last layout. */
    void paintRules (juce::Graphics& g) const;

    /** A cell without its rule pixels: 1 px off each side, never negative. */
    static juce::Rectangle<int> inner (juce::Rectangle<int> cell);
};
} // namespace kobu::ui
