/*
 * Draws a narrow upright tab that reports clicks through onClick; its lit state changes only
 * through setOpen, which repaints on a real change.
 */
#include "SamplesTab.h"

#include "look/Theme.h"

namespace kobu::ui
{
void SamplesTab::setOpen (bool isOpen)
{
    if (open == isOpen)
        return;
    open = isOpen;
    repaint();
}

void SamplesTab::mouseUp (const juce::MouseEvent& e)
{
    // A release outside the tab does not count as a click.
    if (getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

void SamplesTab::paint (juce::Graphics& g)
{
    g.fillAll (open ? theme::blue : theme::surface);
    g.setColour (theme::lineStrong);
    g.fillRect (getWidth() - 1, 0, 1, getHeight());
    // The word runs up the tab, read from the bottom.
    const auto& f = theme::mono (theme::kFloorFontHeight, juce::Font::bold);
    g.setColour (open ? theme::onAccent : theme::text);
    g.setFont (f);
    juce::Graphics::ScopedSaveState keep (g);
    // Maps (x, y) to (y, height - x), so text starts at the bottom and the drawing box is height
    // wide.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi)
                        .translated (0.0f, (float) getHeight()));
    g.drawText ("SAMPLES", 0, 0, getHeight(), getWidth() - 1, juce::Justification::centred, false);
}
} // namespace kobu::ui
