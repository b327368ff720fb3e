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

    JUCE_DECLARE_WEAK_REFERENCEABLE (TakesController)
};
} // namespace kobu::ui
