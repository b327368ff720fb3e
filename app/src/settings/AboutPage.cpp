#include "AboutPage.h"

#include "shell/Theme.h"

#include "kobu/Diagnostics.h"

namespace kobu::ui
{
PanelButton::PanelButton (juce::String text) : label (std::move (text))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PanelButton::setText (juce::String text)
{
    if (text == label)
        return;
    label = std::move (text);
    repaint();
}

void PanelButton::paint (juce::Graphics& g)
{
    g.fillAll (isMouseOver() ? theme::panelHover : theme::panel);
    g.setColour (theme::text);
    g.setFont (theme::mono (11.0f, juce::Font::bold));
    g.drawText (label, getLocalBounds(), juce::Justification::centred, true);
}

void PanelButton::mouseUp (const juce::MouseEvent& e)
{
    if (getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

AboutPage::AboutPage()
{
    addChildComponent (checkButton);
    checkButton.onClick = [this] { startCheck(); };
}

AboutPage::~AboutPage() = default;

void AboutPage::setCheckForUpdates (std::function<void (std::function<void()>)> check)
{
    onCheckForUpdates = std::move (check);
    checkButton.setVisible (static_cast<bool> (onCheckForUpdates));
}

void AboutPage::startCheck()
{
    // A second press while checking is ignored; the button stays clickable.
    if (checking || ! onCheckForUpdates)
        return;
    checking = true;
    checkButton.setText ("CHECKING...");
    onCheckForUpdates ([safe = juce::Component::SafePointer<AboutPage> (this)] {
        if (safe == nullptr)
            return;
        safe->checking = false;
        safe->checkButton.setText ("CHECK FOR UPDATES");
    });
}

void AboutPage::resized()
{
    auto area = getLocalBounds().reduced (16, 14);
    headerArea = area.removeFromTop (juce::jmin (70, area.getHeight()));
    checkButton.setBounds (headerArea.getRight() - 388, headerArea.getY() + 8, 190, 30);
}

void AboutPage::paint (juce::Graphics& g)
{
    g.fillAll (theme::window);
    g.setColour (theme::textBright);
    g.setFont (theme::mono (15.0f, juce::Font::bold));
    g.drawText (juce::String ("KOBU STUDIO ") + kobu::kProductVersion,
                headerArea.withWidth (juce::jmax (0, headerArea.getWidth() - 202))
                    .withHeight (juce::jmin (20, headerArea.getHeight())),
                juce::Justification::centredLeft, true);
}
} // namespace kobu::ui
