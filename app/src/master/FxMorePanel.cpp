#include "FxMorePanel.h"

#include "look/Icons.h"
#include "look/Theme.h"

#include <cmath>

namespace kobu::ui
{
FxMorePanel::FxMorePanel (juce::String t, juce::Colour c)
    : title (std::move (t))
    , colour (c)
    , closeButton ("", 9.0f, theme::text)
{
    closeButton.captionLayout = true;
    closeButton.setIconPainter (drawCross, 4.0f);
    closeButton.setTooltip ("Close (Esc)");
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose ();
    };
    addAndMakeVisible (closeButton);
}

FxMorePanel::~FxMorePanel ()
{
    // The knobs belong to the device: let go of them before they outlive us.
    for (auto* c : controls)
        if (c != nullptr && c->getParentComponent () == this)
            removeChildComponent (c);
}

void FxMorePanel::setControls (std::vector<juce::Component*> list)
{
    for (auto* c : controls)
        if (c != nullptr && c->getParentComponent () == this)
            removeChildComponent (c);
    controls = std::move (list);
    for (auto* c : controls)
        if (c != nullptr)
            addAndMakeVisible (*c);
    resized ();
}

void FxMorePanel::resized ()
{
    const int w = getWidth (), h = getHeight ();
    header.items.clear ();
    header.items.push_back ({ nullptr, 0, true, false, 0, false });
    header.nextRule = false;
    header.nextGap = 0;
    header.nextNoRule = false;
    header.add (&closeButton, 17, false);
    header.edgeBottom = true;
    header.layout ({ 0, 0, w, 19 });

    const auto n = controls.size ();
    if (n == 0)
        return;
    const float k = knobWidth;
    double x = std::max ((std::max (w - 2, 0) - (double)n * k) * 0.5, 0.0) + 1.0;
    for (auto* c : controls)
    {
        if (c != nullptr)
        {
            const int left = (int)std::nearbyint (x), right = (int)std::nearbyint (x + k);
            c->setBounds (left + 1, 22, std::max (right - left - 2, 0), std::max (h - 25, 0));
        }
        x += k;
    }
}

void FxMorePanel::paint (juce::Graphics& g)
{
    g.fillAll (theme::surface);
    header.paintRules (g);
    auto area = RowLayout::inner (header.cell (0));
    area.removeFromLeft (4);
    g.setColour (theme::adapt (colour));
    g.setFont (theme::mono (theme::kFloorFontHeight, juce::Font::bold));
    g.drawText (
        title + juce::String::fromUTF8 (" \xc2\xb7 MORE"), area, juce::Justification::centredLeft, true);
}

void FxMorePanel::paintOverChildren (juce::Graphics& g)
{
    theme::strokeRect (g, getLocalBounds (), theme::adapt (colour));
}
} // namespace kobu::ui
