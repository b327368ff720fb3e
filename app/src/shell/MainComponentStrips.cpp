// The main component's strip rows: eight rows showing one screen of eight of
// the 24 players, the selected row and the players' start settings.

#include "common/UiState.h"
#include "create/CreatePanel.h"
#include "edit/EditWindow.h"
#include "master/MasterBar.h"
#include "scenes/ScenesPanel.h"
#include "shell/MainComponent.h"
#include "strips/StripComponent.h"

#include "kobu/Diagnostics.h"
#include "kobu/library/SampleTags.h"

void MainComponent::buildStripRows()
{
    for (int i = 0; i < kRows; ++i)
    {
        auto row = std::make_unique<kobu::ui::StripComponent> (i);
        wireStripRow (*row);
        row->setStores (&library.vocabulary, &sounds().getPresetStore(), &sounds().getKitStore());
        // What the row's lists and arrows choose.
        row->onSynthPresetPick = [this] (int slot, const juce::String& name)
        { sounds().loadSynthPreset (slot + kRows * focus.screen, name); };
        row->onSynthPresetSave = [this] (int slot, bool saveAs) { sounds().saveSynthPreset (slot, saveAs); };
        row->onKitPick = [this] (int slot, const juce::String& name) { sounds().openKit (slot + kRows * focus.screen, name); };
        row->onKitSave = [this] (int slot, bool saveAs) { sounds().saveKit (slot, saveAs); };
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
        auto& state = rig.engine.strip (p);
        state.pitchMode.store (true);
        state.mode.store (kobu::ModeLoop);
        state.loopLengthBarsX100.store (0);
        state.seqLengthBarsX100.store (0);
        controllers.records[(size_t) p].stripFamily = p % 8;
        controllers.records[(size_t) p].instrument = kobu::library::kShelves[(size_t) (p % 8)].representative;
    }
}

void MainComponent::setScreen (int newScreen)
{
    // A note auditioned on a row would go on sounding on a player no longer shown.
    keys().releaseAuditionNotes();
    focus.screen = juce::jlimit (0, kPlayers / kRows - 1, newScreen);
    // The bar lights its tab; it calls back only when its screen changed.
    masterBar->setScreen (focus.screen);
    if (scenesPanel != nullptr)
        scenesPanel->setBank (focus.screen); // its squares show this screen's players
    if (focus.screenPosition >= 0)
        midi().routeKeysToSelected();
    for (int i = 0; i < kRows; ++i)
    {
        const int player = i + kRows * focus.screen;
        const auto p = (size_t) player;
        auto& row = *strips[(size_t) i];
        // The row reports every view it takes, the bind's own included; what
        // the player keeps stays as it was (never stored: the saved default,
        // still unstored).
        const auto kept = controllers.records[p].writing.cardView;
        row.setMasterBpm (rig.transport.tempo());
        row.setPlayer (&rig.engine.strip (player), player);
        const auto view = kobu::ui::StripComponent::cardLayout (kept, kobu::ui::uiState().rollBeside);
        row.setRollBeside (view.beside);
        row.showRoll (view.rollShown);
        controllers.records[p].writing.cardView = kept;
        row.setInstrument (controllers.records[p].stripFamily, controllers.records[p].instrument, controllers.records[p].userInstrument);
        row.setNotes (controllers.records[p].notes);
        row.setMaster (projectBlocks().master.slot == player);
        showStripSample (i, controllers.records[p].stripSamples, controllers.records[p].stripNames, controllers.records[p].missing);
        sounds().refreshKitFace (player);
        decks().pushDeckSettings (player);
    }
    if (focus.editChannel >= 0)
        dock.bindEditWindow (focus.editChannel);
    refreshInputBadges();
    for (int i = 0; i < kRows; ++i)
        players().refreshSlices (i + kRows * focus.screen);
    if (createPanel != nullptr)
        createPanel->refresh(); // its rows follow the strips of the bank shown
    controlSync.refreshTakeKinds();
    controlSync.syncTakeOptions();
    repaint();
}


// ---- what the rows ask of track building ------------------------------------------------

void MainComponent::showDropHints (int row, const juce::StringArray& paths)
{
    for (auto& strip : strips)
        strip->setDropHint (false, {}, {});
    if (row < 0)
        return;
    for (int i = 0; i < paths.size() && row + i < kRows; ++i)
    {
        // The file's name as the musician knows it, from either kind of path.
        const auto name = paths[i]
                              .replaceCharacter ('\\', '/')
                              .fromLastOccurrenceOf ("/", false, false)
                              .upToLastOccurrenceOf (".", false, false);
        strips[(size_t) (row + i)]->setDropHint (true, name, {});
    }
}

void MainComponent::showTipUnder (juce::Component& component, const juce::String& text)
{
    // Just under the control's bottom-left corner, for two and a half seconds;
    // a later tip inside that time goes with this call's timer too.
    const auto bounds = component.getScreenBounds();
    tooltipWindow.displayTip ({ bounds.getX(), bounds.getBottom() }, text);
    host.after (2500, [safe = juce::Component::SafePointer<MainComponent> (this)] {
        if (safe != nullptr)
            safe->tooltipWindow.hideTip();
    });
    kobu::diagLog ("tip: " + text);
}

// ---- the selected channel ------------------------------------------------------------------------

void MainComponent::setScreenPosition (int row)
{
    const int p = juce::jlimit (0, kRows - 1, row);
    if (p == focus.screenPosition && strips[(size_t)p]->isSelected ())
        return;
    keys().releaseAllKeys ();
    focus.screenPosition = p;
    for (int i = 0; i < kRows; ++i)
        strips[(size_t)i]->setSelected (i == focus.screenPosition);
    midi().routeKeysToSelected ();
    // The "sel." targets now drive another strip: controllers pick up again.
    rig.midiMap.applyTakeover ();
}

void MainComponent::selectChannel (int row)
{
    setScreenPosition (row);
    const int p = juce::jlimit (0, kRows - 1, row);
    if (focus.editChannel < 0 || focus.editChannel == p)
        return;
    dock.bindEditWindow (p);
    strips[(size_t)p]->refresh ();
    resized ();
    if (dock.getEditWindow().isShowing ())
        dock.getEditWindow().grabKeyboardFocus ();
    else if (isShowing ())
        grabKeyboardFocus ();
}
