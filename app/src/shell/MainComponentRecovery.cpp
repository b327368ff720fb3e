// The main component's crash recovery: the sentinel of a running instance,
// the offer of the last run's automatic backup, the autosave period and the
// autosave itself.

#include "shell/MainComponent.h"

#include "shell/Environment.h"

#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"
#include "kobu/library/TextFiles.h"
#include "project/ProjectFile.h"

juce::File MainComponent::recoveryFolder() { return kobu::appDataFolder().getChildFile ("Recovery"); }

int MainComponent::autosavePeriodSeconds()
{
    const auto text = kobu::ui::environmentText ("KOBU_AUTOSAVE_SECS");
    if (text.isEmpty())
        return 120;
    // Not a number reads as 0, which gives the shortest period.
    return std::max (1, text.getIntValue());
}

void MainComponent::discardAutosave() { recoveryFolder().getChildFile ("autosave.kobu").deleteFile(); }

void MainComponent::autosaveTick()
{
    ++autosaveRuns;
    const auto session = captureProject();
    const auto extras = captureExtras();
    // The fingerprint first: a capture that would make the last autosave's
    // text again costs no text at all.
    const auto digest = kobu::projectfile::projectDigest (session, &sceneGrid, &extras);
    if (lastAutosaveDigest == digest)
        return;
    // Written into the memory of an earlier text: a large project's text then
    // costs no fresh pages every period.
    auto text = kobu::projectfile::projectJson (session, &sceneGrid, &extras, std::move (autosaveRoom));
    if (text == lastAutosaveText)
    {
        lastAutosaveDigest = digest;
        autosaveRoom = std::move (text);
        return; // nothing changed since the last autosave
    }
    // The capture is trimmed: its text is the compact one. The fresh
    // project, or exactly as last saved or opened: nothing to rescue.
    if (! isUnsavedText (text))
    {
        autosaveRoom = std::move (text);
        return;
    }
    const auto folder = recoveryFolder();
    const auto target = folder.getChildFile ("autosave.kobu");
    const auto temporary = folder.getChildFile (".autosave.kobu.writing");
    const bool written = kobu::library::createFolders (folder.getFullPathName().toStdString())
                         && kobu::library::writeFileReplacingWithCrLf (target.getFullPathName().toStdString(), text,
                                                                       temporary.getFullPathName().toStdString());
    if (! written)
    {
        // The previous snapshot stays, and the text is not taken as saved:
        // the next period tries again. One line until a write succeeds.
        if (! autosaveFailureLogged)
            kobu::diagLog ("recovery: could not write " + target.getFullPathName());
        autosaveFailureLogged = true;
        autosaveRoom = std::move (text);
        return;
    }
    autosaveFailureLogged = false;
    autosaveRoom = std::move (lastAutosaveText);
    lastAutosaveText = std::move (text);
    lastAutosaveDigest = digest;
}

void MainComponent::checkForCrash()
{
    const auto folder = recoveryFolder();
    kobu::library::createFolders (folder.getFullPathName().toStdString());
    const auto flag = folder.getChildFile ("running.flag");
    const bool crashed = flag.existsAsFile() && folder.getChildFile ("autosave.kobu").existsAsFile();
    if (! flag.existsAsFile())
        flag.create();
    if (! crashed)
        return;
    const auto restore = kobu::ui::environmentText ("KOBU_RESTORE");
    if (restore.startsWithChar ('1'))
    {
        // Asked for in advance: no bar, no question. A snapshot that does not
        // read says so through the open itself.
        openProjectFile (folder.getChildFile ("autosave.kobu"), false);
        return;
    }
    if (restore.startsWithChar ('0'))
        return;
    kobu::diagLog ("recovery: offering last run's autosave");
    recoveryBar = std::make_unique<kobu::ui::RecoveryBar>();
    recoveryBar->onAnswer = [this] (bool answer) { answerRecovery (answer); };
    addAndMakeVisible (*recoveryBar);
}

void MainComponent::answerRecovery (bool restore)
{
    const auto file = recoveryFolder().getChildFile ("autosave.kobu");
    if (restore)
    {
        // Said only once the open really happened: a damaged snapshot or a
        // cancelled question is never logged as restored.
        openProject (file, false, [] (bool opened, const juce::String& error) {
            kobu::diagLog (opened ? juce::String ("recovery: restored") : "recovery: restore failed: " + error);
        });
    }
    else
    {
        kobu::diagLog ("recovery: declined, snapshot set aside");
        const auto declined = recoveryFolder().getChildFile ("autosave-declined.kobu");
        declined.deleteFile();
        file.moveFileTo (declined); // a failed move leaves the snapshot for the next autosave
    }
    // Not inside the bar's own click: the bar goes once the click is over.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (this)] {
        if (safe == nullptr)
            return;
        safe->recoveryBar.reset();
        safe->resized();
    });
}

void MainComponent::keepWorkForNextStart()
{
    if (! hasUnsavedWork())
        return;
    autosaveTick();
    workKeptForNextStart = true;
}

void MainComponent::endRun()
{
    releaseAuditionNotes();
    // Nothing the rig or the routing tables call later may reach this
    // component once it is gone.
    rig.onMasterTake = nullptr;
    inputRouting.onChange = nullptr;
    midiRouting.onChange = nullptr;
    if (rig.isMasterRecording())
    {
        rig.stopMasterTake();
        kobu::diagLog ("quit: master recording stopped, the take stays in the temp folder");
    }
    if (workKeptForNextStart)
    {
        // Nobody was asked: the work stays for the next start to offer.
        kobu::diagLog ("quit: window closed, unsaved work kept in the autosave for the next start");
        return;
    }
    // A clean end: what was not saved was given up in the quit question, so
    // the snapshot must not come back as newer work at the next start.
    discardAutosave();
    recoveryFolder().getChildFile ("running.flag").deleteFile();
    kobu::diagLog ("quit: window closed, sentinel cleared");
}
