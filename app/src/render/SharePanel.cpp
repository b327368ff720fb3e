#include "SharePanel.h"

#include "shell/Theme.h"

namespace kobu::ui
{
SharePanel::SharePanel() { setOpaque (true); }

void SharePanel::paint (juce::Graphics& g)
{
    g.fillAll (theme::panel);
    theme::strokeRect (g, getLocalBounds(), theme::lineStrong);
}
} // namespace kobu::ui
