#pragma once

// The master takes: the record button's take of the master output, the
// takes waiting for their save dialog one after another, WAV saved at once
// and MP3 on a job of its own, and a failed save waiting again.

#include "common/Asks.h"
#include "common/StatusLine.h"
#include "master/MasterTakes.h"

#include "kobu/Rig.h"

#include <functional>
#include <vector>

namespace kobu::ui
{
class TakesController
{
public:
    struct Port
    {
        /** The record button lit or dark. */
        std::function<void (bool on)> recording;
        /** The open project's file, for a take's default name. */
        std::function<juce::File()> projectPath;
        /** A developer hook may take the take itself: true when it did. */
        std::function<bool (const Rig::MasterTake&)> takeTaken;
        /** The offer of takes an earlier run kept in the take folder is
            shown; its answer comes back through keptTakesAnswered. */
        std::function<void()> offerKeptTakes;
        /** The offer's bar goes. */
        std::function<void()> closeKeptTakesOffer;
    };

    /** What earlier runs may have left, looked at once at start. */
    struct LeftBehind
    {
        /** This run's start: only what was written before it is looked at. */
        juce::Time runStart;
        /** Where takes are recorded until they are saved; empty where none are. */
        juce::File takeFolder;
        /** Folders of the program's own (its data, the take folder): every
            staging name it writes goes, in subfolders too. */
        juce::Array<juce::File> ownFolders;
        /** Where the musician's files are saved (takes, renders, projects):
            the staging files of saves go, one level of subfolders down. */
        juce::Array<juce::File> saveFolders;
        /** The projects whose text may name a take (the autosave, the recent
            ones): a take one of them names is in use, not left behind. */
        juce::Array<juce::File> projects;
    };

    TakesController (Rig& rig, const Asks& asks, StatusLine& status, Port port);

    /** The master take's record button: starts a take of the master output,
        or stops the one running; a refused start is said on the master bar. */
    void toggleMasterRecording();
    /** A finished master take: the record button goes dark, an empty take is
        dropped ("nothing was recorded"), any other waits for its save. */
    void takeFinished (Rig::MasterTake take);
    const std::vector<Rig::MasterTake>& takesWaiting() const noexcept { return masterTakes; }
    /** Opens the save dialog for the first waiting take (at `initial` when
        given, else at its default name and folder); nothing when none waits. */
    void nextMasterTake (const juce::File& initial = {});
    /** The save dialog's answer for the first waiting take (empty: cancelled). */
    void takeChosen (const juce::File& result, bool offeredMp3);
    /** The discard question's answer (takes::Discard). */
    void discardAnswered (int result);
    /** Saves one take as WAV at once, or as MP3 on a job of its own. False
        when the WAV could not be written: the take waits again. */
    bool saveMasterTake (Rig::MasterTake take, juce::File destination, bool mp3);
    /** The end of an MP3 save, on the message thread: error is "" on success. */
    void mp3Saved (const juce::String& error, const Rig::MasterTake& take, const juce::File& destination);
    /** A save that failed: the take waits first in line again, the warning
        says why, and once it is closed the take's dialog opens again. */
    void keepTakeWaiting (Rig::MasterTake take, const juce::String& title, const juce::String& why);
    /** Logs and forgets the takes still waiting (their files stay on disk). */
    void dropWaitingTakes();
    /** At start, on a job of its own: deletes the staging files that killed
        saves of earlier runs left in the folders given, and looks in the
        take folder for complete takes of earlier runs that no project names
        and that were not offered before; when there are any, they are
        offered once ("a take of an earlier run was kept"). */
    void lookBackAtStart (LeftBehind where);
    /** The kept takes' offer was answered: OPEN FOLDER (true) shows the
        take folder; either way those takes are not offered again. */
    void keptTakesAnswered (bool openFolder);
    /** The kept takes on offer; empty when none is. */
    const juce::Array<juce::File>& keptTakesOffered() const noexcept { return keptTakes; }
    /** Where the names of the kept takes already offered are kept. */
    static juce::File offeredTakesFile();

    /** MP3 saves still encoding. */
    int takeJobsRunning() const noexcept { return takeJobs.running(); }
    /** Where a developer hook sends the next take straight, without the save
        dialog; empty: the dialog, as for any take. */
    void setBounceFile (juce::File file) { bounceFile = std::move (file); }
    const juce::File& getBounceFile() const noexcept { return bounceFile; }

private:
    Rig& rig;
    const Asks& asks;
    StatusLine& status;
    Port port;
    std::vector<Rig::MasterTake> masterTakes;
    /** A save dialog or the discard question is open for the first waiting take. */
    bool choosingTake = false;
    takes::Jobs takeJobs; ///< MP3 saves; waited for when the controller goes
    juce::File bounceFile;
    juce::File takeFolder;
    juce::Array<juce::File> keptTakes;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TakesController)
};
} // namespace kobu::ui
