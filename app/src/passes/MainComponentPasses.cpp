// The main component's background passes.

#include "shell/MainComponent.h"

#include "kobu/Diagnostics.h"
#include "kobu/listening/NoteModel.h"

void MainComponent::setUpHearPass (const StartupSwitches& switches)
{
    hearPassOff = switches.hearPassOff;
    hearPass.setFake (switches.hearPassFake);
    // A build without the published weights links a stand-in: what it hears
    // is no music, and whoever reads the log should know why.
    if (kobu::harmony::noteModelIsStandIn())
        kobu::diagLog ("listening: notes are heard by the stand-in note model, not the published weights "
                       "(scripts/setup fetches them; rebuild after it)");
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
