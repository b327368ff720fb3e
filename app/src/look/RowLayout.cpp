#include "RowLayout.h"

#include "look/Theme.h"

#include <algorithm>

namespace kobu::ui
{
RowLayout::~RowLayout() = default;

RowLayout& RowLayout::add (juce::Component* component, int size, bool grow)
{
    items.push_back ({ component, size, grow, nextRule, nextGap, nextNoRule });
    nextRule = false;
    nextGap = 0;
    nextNoRule = false;
    return *this;
}

int RowLayout::layout (juce::Rectangle<int> area)
{
    bounds = area;
    const bool column = vertical != 0;
    const int start = column ? area.getY() : area.getX();
    const int length = column ? area.getHeight() : area.getWidth();

    int gapTotal = 0, baseTotal = 1, growing = 0;
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0 && items[i].gap > 0)
            gapTotal += items[i].gap + 1;
        baseTotal += items[i].size + 1;
        growing += items[i].grow ? 1 : 0;
    }
    const int free = length - gapTotal - baseTotal;

    sizes.assign (items.size(), 0);
    int share = 0, remainder = 0;
    if (free > 0 && growing > 0)
    {
        share = free / growing;
        remainder = free % growing;
    }
    for (size_t i = 0; i < items.size(); ++i)
    {
        sizes[i] = items[i].size;
        if (items[i].grow && (share > 0 || remainder > 0))
        {
            sizes[i] += share;
            if (remainder > 0)
            {
                ++sizes[i];
                --remainder;
            }
        }
    }

    cells.clear();
    cells.reserve (items.size());
    int p = start;
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0 && items[i].gap > 0)
            p += items[i].gap + 1;
        const auto c = column ? juce::Rectangle<int> (area.getX(), p, area.getWidth(), sizes[i] + 2)
                              : juce::Rectangle<int> (p, area.getY(), sizes[i] + 2, area.getHeight());
        cells.push_back (c);
        if (auto* component = items[i].component)
            component->setBounds (c);
        p += sizes[i] + 1;
    }
    return free;
}

juce::Rectangle<int> RowLayout::cell (int index) const
{
    if (index < 0 || index >= (int) cells.size())
        return {};
    return cells[(size_t) index];
}

void RowLayout::paintRules (juce::Graphics& g) const
{
    const bool column = vertical != 0;
    juce::Colour current;
    bool colourSet = false;
    auto fill = [&] (juce::Rectangle<int> r, juce::Colour c)
    {
        if (! colourSet || c != current)
        {
            g.setColour (c);
            current = c;
            colourSet = true;
        }
        g.fillRect (r);
    };
    // A rule across the whole cross extent at one position along the axis.
    auto rule = [&] (int at, juce::Colour c)
    {
        fill (column ? juce::Rectangle<int> (bounds.getX(), at, bounds.getWidth(), 1)
                     : juce::Rectangle<int> (at, bounds.getY(), 1, bounds.getHeight()),
            c);
    };
    auto firstPixel = [column] (juce::Rectangle<int> c) { return column ? c.getY() : c.getX(); };
    auto lastPixel = [column] (juce::Rectangle<int> c) { return (column ? c.getBottom() : c.getRight()) - 1; };

    const auto count = std::min (items.size(), cells.size());
    for (size_t i = 0; i < count; ++i)
    {
        const auto& item = items[i];
        const auto colour = item.rule ? theme::textDim : theme::lineStrong;
        if (i > 0 && item.gap > 0)
        {
            rule (lastPixel (cells[i - 1]), theme::lineStrong);
            rule (firstPixel (cells[i]), colour);
        }
        else if (i == 0 ? (item.rule && ! item.noRule) : ! item.noRule)
            rule (firstPixel (cells[i]), colour);
    }

    if (edgeTop)
        fill (bounds.withHeight (1), theme::lineStrong);
    if (edgeBottom)
        fill (bounds.withTop (bounds.getBottom() - 1), theme::lineStrong);
    if (edgeLeft)
        fill (bounds.withWidth (1), theme::lineStrong);
    if (edgeRight)
        fill (bounds.withLeft (bounds.getRight() - 1), theme::lineStrong);
}

juce::Rectangle<int> RowLayout::inner (juce::Rectangle<int> c)
{
    return { c.getX() + 1, c.getY() + 1, std::max (0, c.getWidth() - 2), std::max (0, c.getHeight() - 2) };
}
} // namespace kobu::ui
