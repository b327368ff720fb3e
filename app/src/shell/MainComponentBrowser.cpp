// The samples view and the tracks view: their panels built, wired to the
// browser controller, opened and shut.

#include "shell/MainComponent.h"
#include "browser/SamplesPanel.h"
#include "browser/SamplesTab.h"
#include "browser/TracksPanel.h"
#include "look/Glyphs.h"
#include "master/MasterBar.h"
#include "midi/MapOverlay.h"
#include "settings/SettingsWindow.h"

#include "aipanel/AiPanel.h"
#include "kobu/Diagnostics.h"

void MainComponent::buildSamples ()
{
    if (samplesPanel != nullptr)
        removeChildComponent (samplesPanel.get ());
    samplesPanel = std::make_unique<kobu::ui::SamplesPanel> (library);
    addChildComponent (*samplesPanel, -1);
    auto& panel = *samplesPanel;
    panel.onClose = [this] { shutSamples (); };
    panel.onSavePlayer = [this] (int player) { sounds().savePlayerFavorite (player); };
    panel.onRemoveFavorite = [this] (const juce::String& name) { browser().removeFavorite (name); };
    sounds().publishFavorites ();
    panel.onAudition
        = [this] (const kobu::ui::SamplesPanel::Entry& e, bool synced) { browser().auditionSample (e.path, synced); };
    panel.onAuditionInKey = [this] (const kobu::ui::SamplesPanel::Entry& e, int semitones)
    { browser().auditionSampleInKey (e.path, semitones, e.kind == 1); };
    panel.onHeart = [this] (const juce::String& path) { browser().toggleHeart (path); };
    browser().loadHearts ();
    panel.onStopAudition = [this] { browser().stopAudition (); };
    panel.onAddPack = [this] { browser().chooseAddPack (); };
    panel.onAddFolder = [this] (const juce::File& folder) { browser().addPack (folder); };
    panel.onForgetFolder = [this] (const juce::File& folder) { browser().forgetSampleFolder (folder); };
    panel.addKeyListener (&windowInput);
    panel.onFilterChanged = [this]
    {
        if (settingsWindow != nullptr)
            if (settingsWindow->aiPanel != nullptr)
                settingsWindow->aiPanel->reloadRows ();
    };
    masterBar->onSamples = [this] { toggleSamples (); };
    masterBar->onSamplesHover = [this]
    {
        if (!samplesPanel->isVisible ())
            openSamples ();
        samplesPanel->showHearted (true);
    };
}

void MainComponent::openSamples ()
{
    if (samplesPanel == nullptr || samplesPanel->isVisible ())
        return;
    if (tracksPanel != nullptr && tracksPanel->isVisible ())
        shutTracksView ();
    samplesPanel->reloadEntries ();
    browser().showNow ();
    samplesPanel->setVisible (true);
    masterBar->setSamplesLit (true);
    if (samplesTab != nullptr)
        samplesTab->setOpen (true);
    resized ();
    samplesPanel->toFront (false);
    if (mapOverlay != nullptr)
        mapOverlay->toFront (false);
    if (samplesPanel->isShowing ())
        samplesPanel->grabKeyboardFocus ();
    kobu::diagLog ("samples: open" + kobu::ui::dotSeparator () + samplesPanel->stateSummary ()
        + samplesPanel->cardsSummary ());
}

void MainComponent::shutSamples ()
{
    if (samplesPanel == nullptr || !samplesPanel->isVisible ())
        return;
    browser().stopAudition ();
    samplesPanel->setVisible (false);
    masterBar->setSamplesLit (false);
    if (samplesTab != nullptr)
        samplesTab->setOpen (false);
    resized ();
    if (isShowing ())
        grabKeyboardFocus ();
    kobu::diagLog ("samples: shut");
}

void MainComponent::toggleSamples ()
{
    if (samplesPanel != nullptr && samplesPanel->isVisible ())
        shutSamples ();
    else
        openSamples ();
}

void MainComponent::buildTracksView()
{
    if (tracksPanel != nullptr)
        removeChildComponent (tracksPanel.get());
    tracksPanel = std::make_unique<kobu::ui::TracksPanel>();
    addChildComponent (*tracksPanel);
    tracksPanel->onClose = [this] { shutTracksView(); };
    tracksPanel->onAddFolder = [this] { browser().chooseTrackFolder(); };
    tracksPanel->onFolderDropped = [this] (const juce::File& f) { browser().addTrackFolder (f); };
    tracksPanel->onRescan = [this] (const juce::File& f) { browser().rescanTracks (f); };
    tracksPanel->onForgetFolder = [this] (const juce::File& f) { browser().forgetTrackFolder (f); };
    tracksPanel->addKeyListener (&windowInput);
    masterBar->onTracks = [this] { toggleTracksView(); };

    browser().loadTrackFolders();
}

void MainComponent::openTracksView()
{
    if (tracksPanel == nullptr || tracksPanel->isVisible())
        return;
    if (samplesPanel->isVisible())
        samplesTab->onClick();
    tracksPanel->setVisible (true);
    masterBar->setTracksLit (true);
    resized();
    tracksPanel->toFront (false);
    if (mapOverlay != nullptr)
        mapOverlay->toFront (false);
    if (tracksPanel->isShowing())
        tracksPanel->grabKeyboardFocus();
    browser().scanTracks ({});
    kobu::diagLog ("tracks view: open" + kobu::ui::dotSeparator() + juce::String ((int) browser().trackFolderList().size()) + " song folders");
}

void MainComponent::shutTracksView()
{
    if (tracksPanel == nullptr || ! tracksPanel->isVisible())
        return;
    tracksPanel->setVisible (false);
    masterBar->setTracksLit (false);
    resized();
    if (isShowing())
        grabKeyboardFocus();
    kobu::diagLog ("tracks view: shut");
}

void MainComponent::toggleTracksView()
{
    if (tracksPanel != nullptr && tracksPanel->isVisible())
        shutTracksView();
    else
        openTracksView();
}
