// The main component's background passes.

#include "shell/MainComponent.h"

#include "aipanel/AiPanel.h"
#include "settings/SettingsWindow.h"

#include "kobu/Diagnostics.h"
#include "kobu/listening/CrepeModel.h"
#include "kobu/listening/NoteModel.h"

void MainComponent::setUpHearPass (const StartupSwitches& switches)
{
    hearPassOff = switches.hearPassOff;
    hearPass.setFake (switches.hearPassFake);
    hearPass.setCaches (&grooveMemo, &fxShapes, &sampleMaps);
    // A build without the published weights links a stand-in: what it hears
    // is no music, and whoever reads the log should know why.
    if (kobu::harmony::noteModelIsStandIn ())
        kobu::diagLog ("listening: notes are heard by the stand-in note model, not the published weights "
                       "(scripts/setup fetches them; rebuild after it)");
    // Nor is the pitch model's stand-in ever run: every line goes to pYIN.
    if (kobu::harmony::crepeModelIsStandIn ())
        kobu::diagLog ("listening: pitch is tracked by pYIN; the linked-in pitch model is the build's stand-in "
                       "(cmake -DKOBU_CREPE_MODEL names real weights)");
}

void MainComponent::queueTrackFolder (const juce::File& folder, bool force)
{
    if (! trackPassOn)
        return;
    const bool isNew = queuedTrackFolders.insert (folder.getFullPathName().toStdString()).second;
    if (isNew || force)
    {
        startTrackWorkers();
        trackPass->enqueueFolder (folder);
    }
}

void MainComponent::pollHearing ()
{
    if (hearPassOff)
        return;
    if (++hearPollCalls < 120)
        return;
    hearPollCalls = 0;
    // The kind pass rewrites rows in the background: the hear pass waits for it.
    if (hearPass.running () || kindPass.running () || library.size () == 0)
        return;
    if (hearPass.pending (library) == 0)
        return;
    auto safe = std::make_shared<juce::Component::SafePointer<MainComponent>> (this);
    hearPass.start (library, &masterListen,
        [safe] (int done, int total)
        {
            auto* self = safe->getComponent ();
            if (self == nullptr)
                return;
            // The batch's keys and voicings show at once, as the kind pass's kinds do.
            if (self->samplesPanel != nullptr)
                self->samplesPanel->reloadEntries ();
            if (self->settingsWindow != nullptr && self->settingsWindow->aiPanel != nullptr)
                self->settingsWindow->aiPanel->reloadRows ();
            juce::ignoreUnused (done, total);
        });
}
