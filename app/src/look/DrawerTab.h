#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** The EDIT tab at the left of the bottom row: a chevron and the word EDIT,
    lit while the drawer it opens is open. A click (press and release inside
    the tab) calls onClick. Message thread. */
class DrawerTab : public juce::Component
{
public:
    DrawerTab();
    ~DrawerTab() override;

    std::function<void()> onClick;

    /** The drawer is open: the tab is drawn lit. Repaints on a change. */
    void setOpen (bool isOpen);
    bool isOpen() const noexcept { return open; }
    /** The chevron points down while open differs from direction. */
    void setDirection (bool d);
    /** The tab sits against a neighbour: a divider on its top and right. */
    void setEdge (bool e);
    bool isHovered() const noexcept { return hover; }

    /** The width the tab asks for: the word EDIT in the bold mono 8 font + 21. */
    static int preferredWidth();

    /** Where the chevron and the word go inside the area I. */
    struct Placement
    {
        int gap = 1;
        juce::Rectangle<int> chevron; ///< 8 x 5
        juce::Rectangle<int> text;
    };
    static Placement place (juce::Rectangle<int> inner, int textWidth);
    /** The area the content is drawn in: the bounds, without the top row and
        the right column when the tab has an edge. */
    juce::Rectangle<int> innerArea() const;

    int repaintCount() const noexcept { return repaints; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void setHover (bool h);
    void changed();

    bool open = false;
    bool hover = false;
    bool direction = false;
    bool edge = false;
    int repaints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawerTab)
};
} // namespace kobu::ui
