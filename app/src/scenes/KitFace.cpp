#include "KitFace.h"

#include "shell/Theme.h"

namespace kobu::ui
{
namespace
{
constexpr int kGap = 2;
constexpr float kLabelHeight = 11.0f;
} // namespace

KitFace::KitFace() { setInterceptsMouseClicks (false, false); }

void KitFace::setPads (const std::array<Pad, 8>& pads)
{
    bool same = true;
    for (size_t i = 0; i < pads.size(); ++i)
        same = same && pads[i].state == shown[i].state && pads[i].label == shown[i].label
               && pads[i].file == shown[i].file;
    if (same)
        return;
    shown = pads;
    repaint();
}

void KitFace::flash (int pad)
{
    if (pad < 0 || pad >= (int) shown.size() || shown[(size_t) pad].state != padLoaded)
        return;
    flashed = pad;
    repaint (tileBounds (pad));
}

juce::Rectangle<int> KitFace::tileBounds (int pad) const
{
    const int w = (getWidth() - kGap * 7) / 8;
    return { pad * (w + kGap), 0, juce::jmax (0, w), getHeight() };
}

void KitFace::paint (juce::Graphics& g)
{
    g.setFont (theme::mono (kLabelHeight));
    for (int i = 0; i < (int) shown.size(); ++i)
    {
        const auto& pad = shown[(size_t) i];
        const auto r = tileBounds (i);
        g.setColour (pad.state == padLoaded ? theme::surfaceRaised : theme::surface);
        g.fillRect (r);
        g.setColour (pad.state == padMissing ? theme::red : theme::line);
        g.drawRect (r);
        g.setColour (pad.state == padLoaded ? theme::text : theme::textDim);
        const auto text = pad.state == padMissing ? juce::String ("missing") : pad.label;
        g.drawFittedText (text, r.reduced (3), juce::Justification::centred, 2);
    }
}
} // namespace kobu::ui
