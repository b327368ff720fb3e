#include "TracksPanel.h"

#include "shell/Theme.h"

namespace kobu::ui
{
TracksPanel::TracksPanel() { setOpaque (true); }

void TracksPanel::paint (juce::Graphics& g)
{
    g.fillAll (theme::surface);
    g.setColour (theme::line);
    g.fillRect (getWidth() - 1, 0, 1, getHeight());
}

} // namespace kobu::ui
