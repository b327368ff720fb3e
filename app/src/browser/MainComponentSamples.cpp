// The samples view's step of the main timer's slow tick, 24 times a second.

#include "shell/MainComponent.h"

void MainComponent::pollSamples()
{
    // First the decks follow what their strips hold; the track pass results,
    // the key links and the library passes follow here as they are built.
    syncDecks();
    pollTrackPass();
    resolveKeyLinks();
}
