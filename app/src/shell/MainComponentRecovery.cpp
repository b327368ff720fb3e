// The main component's crash recovery: the sentinel of a running instance,
// the offer of the last run's automatic backup, the autosave period and the
// autosave itself.

#include "shell/MainComponent.h"

#include "shell/Environment.h"

#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"
#include "kobu/library/TextFiles.h"

juce::File MainComponent::recoveryFolder() { return kobu::appDataFolder().getChildFile ("Recovery"); }

int MainComponent::autosavePeriodSeconds()
{
    const auto text = kobu::ui::environmentText ("KOBU_AUTOSAVE_SECS");
    if (text.isEmpty())
        return 120;
    // Not a number reads as 0, which gives the shortest period.
    return std::max (1, text.getIntValue());
}

void MainComponent::autosaveTick()
{
    ++autosaveRuns;
    const auto session = captureSession();
    const auto text = sessionJson (session);
    const auto asText = juce::String::fromUTF8 (text.c_str());
    if (asText == lastAutosaveText)
        return; // nothing changed since the last autosave
    if (text == cleanText)
        return; // exactly as last saved or opened: nothing to rescue
    lastAutosaveText = asText;
    const auto folder = recoveryFolder();
    if (! folder.createDirectory())
        return;
    const auto target = folder.getChildFile ("autosave.kobu").getFullPathName().toStdString();
    const auto temporary = folder.getChildFile (".autosave.kobu.writing").getFullPathName().toStdString();
    // A failure leaves the previous snapshot, and says nothing.
    kobu::library::writeFileReplacing (target, kobu::library::withCrLf (text), temporary);
}

void MainComponent::checkForCrash()
{
    const auto folder = recoveryFolder();
    folder.createDirectory();
    const auto flag = folder.getChildFile ("running.flag");
    const bool crashed = flag.existsAsFile() && folder.getChildFile ("autosave.kobu").existsAsFile();
    if (! flag.existsAsFile())
        flag.create();
    if (! crashed)
        return;
    const auto restore = kobu::ui::environmentText ("KOBU_RESTORE");
    if (restore.startsWithChar ('1'))
    {
        openAutosave();
        return;
    }
    if (restore.startsWithChar ('0'))
        return;
    kobu::diagLog ("recovery: offering last run's autosave");
    recoveryBar = std::make_unique<kobu::ui::RecoveryBar>();
    recoveryBar->onAnswer = [this] (bool answer) { answerRecovery (answer); };
    addAndMakeVisible (*recoveryBar);
}

void MainComponent::openAutosave()
{
    // Opening projects is not in this build yet: the snapshot stays where it
    // is, so nothing is lost.
    kobu::diagLog ("recovery: opening a project is not available yet, the snapshot stays in "
                   + recoveryFolder().getFullPathName());
}

void MainComponent::answerRecovery (bool restore)
{
    const auto file = recoveryFolder().getChildFile ("autosave.kobu");
    if (restore)
    {
        kobu::diagLog ("recovery: restored");
        confirmLoss (kobu::ui::work::doorOpen, [this] { openAutosave(); });
    }
    else
    {
        kobu::diagLog ("recovery: declined, snapshot set aside");
        const auto declined = recoveryFolder().getChildFile ("autosave-declined.kobu");
        declined.deleteFile();
        file.moveFileTo (declined);
    }
    // Not inside the bar's own click: the bar goes once the click is over.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (this)] {
        if (safe == nullptr)
            return;
        safe->recoveryBar.reset();
        safe->resized();
    });
}

void MainComponent::endRun()
{
    rig.onMasterTake = nullptr;
    if (rig.isMasterRecording())
    {
        rig.stopMasterTake();
        kobu::diagLog ("quit: master recording stopped, the take stays in the temp folder");
    }
    recoveryFolder().getChildFile ("running.flag").deleteFile();
    kobu::diagLog ("quit: window closed, sentinel cleared");
}
