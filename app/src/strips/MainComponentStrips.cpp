// The main component's strip rows: eight rows showing one screen of eight of
// the 24 players, the selected row and the players' start settings.

#include "shell/MainComponent.h"

#include "kobu/library/SampleTags.h"

void MainComponent::buildStripRows()
{
    for (int i = 0; i < kRows; ++i)
    {
        auto row = std::make_unique<kobu::ui::StripComponent> (i);
        row->setMirrored (i % 2 == 1);
        addAndMakeVisible (*row);
        strips[(size_t) i] = std::move (row);
    }
}

void MainComponent::setPlayerDefaults()
{
    // The audio thread is already running: each field is a relaxed atomic it
    // may read at any moment.
    for (int p = 0; p < kPlayers; ++p)
    {
        auto& state = engine.strip (p);
        state.pitchMode.store (true);
        state.mode.store (kobu::ModeLoop);
        state.loopLengthBarsX100.store (0);
        state.seqLengthBarsX100.store (0);
        stripFamily[(size_t) p] = p % 8;
        stripInstrument[(size_t) p] = kobu::library::kShelves[(size_t) (p % 8)].representative;
    }
}

void MainComponent::setScreen (int newScreen)
{
    screen = juce::jlimit (0, kPlayers / kRows - 1, newScreen);
    for (int i = 0; i < kRows; ++i)
    {
        const int player = i + kRows * screen;
        strips[(size_t) i]->setPlayer (&engine.strip (player), player);
        showStripSample (i, stripSamples[(size_t) player], stripNames[(size_t) player], false);
    }
    for (int i = 0; i < kRows; ++i)
        refreshSlices (i + kRows * screen);
    // The bar lights its tab; it calls back only when its screen changed.
    masterBar->setScreen (screen);
    if (createPanel != nullptr)
        createPanel->refresh(); // its rows follow the strips of the bank shown
    if (screenPosition >= 0)
        routeKeysToSelected();
}

