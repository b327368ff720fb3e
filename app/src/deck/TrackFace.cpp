#include "TrackFace.h"

namespace kobu::ui
{
TrackFace::TrackFace (juce::Colour colour)
    : overview (colour)
{
    addAndMakeVisible (overview);
    addAndMakeVisible (deck);
}

void TrackFace::setStemPeaks (deck::PeakSource audible, uint64_t key, deck::PeakSource muted)
{
    overview.setStemPeaks (std::move (audible), key, std::move (muted));
}

void TrackFace::setMirrored (bool shouldMirror)
{
    if (mirrored == shouldMirror)
        return;
    mirrored = shouldMirror;
    resized ();
}

void TrackFace::setGridEdit (bool on)
{
    if (gridEdit == on)
        return;
    gridEdit = on;
    repaint ();
}

void TrackFace::tick (bool blink)
{
    if (blinkOn == blink)
        return;
    blinkOn = blink;
    repaint ();
}

void TrackFace::resized ()
{
    // The controls' row at the bottom once the face has room for it; the
    // overview above.
    auto r = getLocalBounds ();
    deck.setBounds (r.getHeight () >= 68 ? r.removeFromBottom (29) : juce::Rectangle<int> ());
    overview.setBounds (r);
}
} // namespace kobu::ui
