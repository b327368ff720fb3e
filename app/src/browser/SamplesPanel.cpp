#include "SamplesPanel.h"

#include "shell/Theme.h"

namespace kobu::ui
{
namespace
{
constexpr int kRowHeight = 30;
constexpr int kPad = 6;
} // namespace

void SamplesPanel::setFavorites (std::vector<Favorite> favorites)
{
    rows = std::move (favorites);
    repaint();
}

void SamplesPanel::paint (juce::Graphics& g)
{
    g.fillAll (theme::surface);
    auto r = getLocalBounds().reduced (kPad);
    for (const auto& row : rows)
    {
        if (r.getHeight() < kRowHeight)
            break;
        auto line = r.removeFromTop (kRowHeight);
        g.setColour (theme::text);
        g.setFont (theme::mono (11.0f, juce::Font::bold));
        g.drawText (row.name, line.removeFromTop (kRowHeight / 2), juce::Justification::centredLeft, true);
        g.setColour (theme::textDim);
        g.setFont (theme::mono (9.0f));
        g.drawText (row.summary, line, juce::Justification::centredLeft, true);
    }
}
} // namespace kobu::ui
