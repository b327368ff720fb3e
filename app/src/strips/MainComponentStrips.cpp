// The main component's strip rows: eight rows showing one screen of eight of
// the 24 players, the selected row and the players' start settings.

#include "shell/MainComponent.h"

#include "kobu/library/SampleTags.h"

void MainComponent::buildStripRows()
{
    for (int i = 0; i < kRows; ++i)
    {
        auto row = std::make_unique<kobu::ui::StripComponent> (i);
        // Each callback reaches the player of the slot on the screen shown.
        row->onKitPadHit = [this] (int slot, int pad) { hitKitPad (slot + kRows * screen, pad); };
        row->onKitPadStep
            = [this] (int slot, int pad, int step) { stepKitPad (slot + kRows * screen, pad, step); };
        row->onKitPadDrop = [this] (int slot, int pad, const juce::File& file)
        { dropOnPad (slot + kRows * screen, pad, file); };
        row->onFileDropped
            = [this] (int slot, const juce::File& file) { loadStrip (slot, file.getFullPathName (), true); };
        row->onFilesDropped
            = [this] (int slot, const juce::StringArray& paths) { loadStripFiles (slot, paths); };
        row->onViewChanged = [this] (int slot)
        { stripWriting[(size_t)(slot + kRows * screen)].cardView = strips[(size_t)slot]->cardView (); };
        row->onModeChanged = [this] (int slot, kobu::PlayMode from, kobu::PlayMode to)
        { changePlayerMode (slot + kRows * screen, from, to); };
        row->onSlicesChanged = [this] (int slot) { refreshSlices (slot + kRows * screen); };
        row->onBeforeSynth = [this] (int slot) { giveFirstSynthSound (slot + kRows * screen); };
        row->onBeforeKit = [this] (int slot) { fillKitFromLibrary (slot + kRows * screen); };
        row->onSliceToggle = [this] (int slot, float x, int index) { toggleSlice (slot, x, index); };
        row->onSliceMove = [this] (int slot, int index, float x) { moveSlice (slot, index, x); };
        // The take toggles are kept per row and handed back to it.
        row->onTakeSettings = [this] (int slot, bool countIn, bool loop, bool overdub)
        {
            takeCountIn[(size_t) slot] = countIn;
            takeLoop[(size_t) slot] = loop;
            takeOverdub[(size_t) slot] = overdub;
            strips[(size_t) slot]->setTakeOptions (countIn, loop, overdub);
        };
        row->setStores (&library.vocabulary, &presetStore, &kitStore);
        // What the row's lists and arrows choose.
        row->onSynthPresetPick = [this] (int slot, const juce::String& name)
        { loadSynthPreset (slot + kRows * screen, name); };
        row->onSynthPresetSave = [this] (int slot, bool saveAs) { saveSynthPreset (slot, saveAs); };
        row->onKitPick = [this] (int slot, const juce::String& name) { openKit (slot + kRows * screen, name); };
        row->onKitSave = [this] (int slot, bool saveAs) { saveKit (slot, saveAs); };
        row->onCrateStep = [this] (int slot, int step) { cycleSample (slot, step); };
        row->setMirrored (i % 2 == 1);
        row->deckControls().onAct = [this, i] (kobu::ui::DeckControls::Act act, int value) { deckAction (i, act, value); };
        row->onStemsChanged = [this] (int slot, int mask) { setStems (slot + kRows * screen, mask); };
        row->onEditGrid = [this] (int slot) { editTrackGrid (slot); };
        row->queryPlayAsTrack = [this] (int slot) { return playsAsTrack (slot); };
        row->onPlayAsTrack = [this] (int slot, bool asTrack) {
            if (asTrack)
                setPlayAs (slot, true);
            else
                playAsSample (slot);
        };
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
        pushDeckSettings (player);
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

