#include "Stepper.h"

#include "look/Icons.h"
#include "look/Theme.h"

#include <algorithm>

namespace kobu::ui
{
namespace
{
constexpr float kDimmed = 0.38f;
} // namespace

Stepper::Cell::Cell (Stepper& o, int d) : owner (&o), delta (d)
{
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

Stepper::Cell::~Cell() = default;

void Stepper::Cell::mouseUp (const juce::MouseEvent& e)
{
    if (owner == nullptr || ! getLocalBounds().contains (e.getPosition()))
        return;
    if (delta != 0)
    {
        if (owner->onStep)
            owner->onStep (delta);
    }
    else if (owner->onClick)
        owner->onClick();
}

Stepper::Stepper (juce::Colour c, int size)
    : left (*this, -1)
    , right (*this, 1)
    , rnd (*this, 0)
    , colour (c)
    , cellWidth (size == 1 ? 16 : 22)
    , arrowInset (size == 1 ? 3 : 5)
{
    addAndMakeVisible (left);
    addAndMakeVisible (right);
    addChildComponent (rnd);
    setSize (size == 1 ? 33 : 45, size == 1 ? 18 : 26);
}

Stepper::~Stepper() = default;

void Stepper::resized()
{
    const int w = getWidth(), h = getHeight();
    if (split)
    {
        const int half = (w - 3) / 2;
        left.setBounds (0, 0, std::max (0, half + 2), h);
        right.setBounds (half + 1, 0, std::max (0, w - half - 1), h);
        return;
    }
    auto rest = juce::Rectangle<int> (0, 0, w, h);
    left.setBounds (rest.removeFromLeft (std::min (rest.getWidth(), cellWidth)));
    rest.removeFromLeft (std::min (rest.getWidth(), 1));
    if (showRnd)
    {
        right.setBounds (rest.removeFromLeft (std::min (rest.getWidth(), cellWidth)));
        rest.removeFromLeft (std::min (rest.getWidth(), 1));
        rnd.setBounds (rest);
    }
    else
        right.setBounds (rest);
}

void Stepper::paint (juce::Graphics& g)
{
    paintStepper (g, [] (const Cell& cell) { return cell.isMouseOver(); });
}

void Stepper::paintStepper (juce::Graphics& g, const std::function<bool (const Cell&)>& hovered)
{
    if (dimmed)
        g.beginTransparencyLayer (kDimmed);
    const auto c = theme::adapt (colour);
    auto arrow = [&] (const Cell& cell, juce::Rectangle<float> box)
    {
        const bool over = hovered (cell);
        if (over)
        {
            g.setColour (c);
            g.fillRect (cell.getBounds());
        }
        drawChevron (g, box, over ? theme::onAccent : c, cell.delta > 0);
    };

    if (split)
    {
        for (const auto* cell : { &left, &right })
            arrow (*cell, cell->getBounds().toFloat().withSizeKeepingCentre ((float) arrowWidth, (float) arrowHeight));
        theme::strokeRect (g, getLocalBounds(), c);
        g.setColour (c);
        g.fillRect (right.getX(), 0, 1, getHeight());
    }
    else
    {
        g.fillAll (theme::surface);
        for (const auto* cell : { &left, &right })
            arrow (*cell, cell->getBounds().toFloat().reduced ((float) arrowInset));
        if (showRnd)
        {
            const bool over = hovered (rnd);
            if (over)
            {
                g.setColour (c);
                g.fillRect (rnd.getBounds());
            }
            g.setColour (over ? theme::onAccent : c);
            g.setFont (theme::mono (8.0f, juce::Font::bold));
            g.drawText ("RND", rnd.getBounds(), juce::Justification::centred, false);
        }
        g.setColour (c);
        g.fillRect (cellWidth, 0, 1, getHeight());
        if (showRnd)
            g.fillRect (rnd.getX() - 1, 0, 1, getHeight());
        theme::strokeRect (g, getLocalBounds(), c);
    }
    if (dimmed)
        g.endTransparencyLayer();
}
} // namespace kobu::ui
