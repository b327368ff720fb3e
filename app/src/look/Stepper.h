#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
/** The small previous/next control: two arrow cells that step the owner's
    choice by −1 or +1, optionally followed by "RND", which asks the owner
    to pick at random. The cells are clickable children with their own
    tooltips; the stepper draws everything. Message thread only. */
class Stepper : public juce::Component
{
public:
    /** A click cell: delta −1 left, +1 right, 0 RND. Paints nothing. */
    struct Cell : public juce::Component, public juce::SettableTooltipClient
    {
        Cell (Stepper& owner, int delta);
        ~Cell() override;
        void mouseUp (const juce::MouseEvent& e) override;

        Stepper* owner;
        int delta;
    };

    /** Size 1 is the compact stepper (33 × 18), anything else 45 × 26. */
    Stepper (juce::Colour colour, int size);
    ~Stepper() override;

    std::function<void (int)> onStep;
    /** Called by the RND cell. */
    std::function<void()> onClick;
    Cell left;
    Cell right;
    /** Hidden until the owner shows it with showRnd. */
    Cell rnd;
    bool showRnd = false;
    juce::Colour colour;
    int cellWidth;
    int arrowInset;
    /** Drawn at 38 % opacity. */
    bool dimmed = false;
    /** Two half-width arrow cells over the whole width. */
    bool split = false;
    int arrowWidth = 12;
    int arrowHeight = 16;

    /** Draws the stepper; hover is asked of each cell. */
    void paintStepper (juce::Graphics& g, const std::function<bool (const Cell&)>& hovered);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE (Stepper)
};
} // namespace kobu::ui
