#include "MasterBar.h"

#include "shell/Theme.h"

namespace kobu::ui
{
namespace
{
constexpr int kPad = 8;
constexpr int kSettingsWidth = 80;
constexpr int kPillHeight = 20;
constexpr float kDeviceTextHeight = 10.0f;
} // namespace

MasterBar::MasterBar (Transport& t) : transport (t) { addChildComponent (settings); }

void MasterBar::setDeviceInfo (const juce::String& line, int dropCount)
{
    if (line == deviceLine && dropCount == drops)
        return;
    deviceLine = line;
    drops = dropCount;
    repaint();
}

void MasterBar::setSettingsButtonVisible (bool visible) { settings.setVisible (visible); }

void MasterBar::resized()
{
    auto r = getLocalBounds().reduced (kPad);
    settings.setBounds (r.removeFromRight (kSettingsWidth).withSizeKeepingCentre (kSettingsWidth, kPillHeight));
}

void MasterBar::paint (juce::Graphics& g)
{
    g.setColour (theme::surface);
    g.fillRect (getLocalBounds());
    g.setColour (theme::line);
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
    auto text = deviceLine;
    if (drops > 0)
        text << "  " << drops << " dropped";
    const auto area = getLocalBounds().reduced (kPad).removeFromBottom (14);
    g.setColour (theme::textDim);
    theme::layoutText (theme::mono (kDeviceTextHeight), text, area, juce::Justification::centredLeft).draw (g);
}
} // namespace kobu::ui
