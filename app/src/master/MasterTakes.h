#pragma once

// The main component's side of a master take once the audio host has handed
// it over: the texts and names of its save dialog, the WAV save, the windows
// it asks through (behind a seam tests answer), and the MP3 saves running on
// threads of their own.

#include "common/TakeSeams.h"
#include "kobu/Rig.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

namespace kobu
{
namespace ui::takes
{
/** The windows a musician sees, each owned by `owner`'s window. The save
    dialog lives in `chooser`, which must outlive it (the next dialog
    replaces it). */
Seams windowSeams (std::unique_ptr<juce::FileChooser>& chooser, juce::Component& owner);

/** "bounce: take 12.34 s, dropped 0.0 ms" and ", stopped: " + the reason
    when the take did not end by a press. */
juce::String takeLogLine (const Rig::MasterTake& take);

/** "Save the recording", with " (stopped: …)" and " (the disk fell behind:
    N ms missing)" when they apply. */
juce::String dialogTitle (const Rig::MasterTake& take);

/** The project's name (or "Kobu Studio" without a project), a space, the
    time as "%Y-%m-%d %H%M" and ".mp3" or ".wav". */
juce::String defaultName (const juce::File& project, juce::Time now, bool mp3);

/** The folder the dialog starts in: `bounceFolder` while it is an existing
    folder, else the Music folder, made when it is missing (a fresh home has
    none, and a save into a folder that is not there fails). */
juce::File startFolder (const juce::String& bounceFolder);

/** What the dialog's answer saves: MP3 when it names ".mp3" and the encoder
    is there, WAV when it names ".wav", else the format offered; the file's
    extension set to match. */
struct Choice
{
    juce::File file;
    bool mp3 = false;
};
Choice chosenFormat (const juce::File& chosen, bool offeredMp3, bool encoderThere);

/** Saves the take's WAV as destination, replacing it in one step: on one
    disk the take is renamed onto it; across disks it is copied to the
    destination's staging file, put on disk, moved onto destination, and
    only then deleted. A kill at any moment leaves the take whole at one of
    its two places. A missing folder is made first. Empty on success, the
    take's file gone; otherwise the sentence that says why, the take's file
    where it was and destination untouched. */
juce::String saveWav (const juce::File& take, const juce::File& destination);

/** Encodes the take as the MP3 destination (wavToMp3: staged, on disk, then
    moved over destination) and deletes the take's file only after that.
    Empty on success; otherwise the encoder's sentence, the take's file where
    it was. Any thread but the audio thread (an encode takes seconds). */
juce::String saveMp3 (const juce::File& take, const juce::File& destination);

/** Threads of their own for jobs that must finish (MP3 saves): the owner's
    destructor waits for every one still running. Message thread. */
class Jobs
{
public:
    Jobs () = default;
    ~Jobs ();
    Jobs (const Jobs&) = delete;
    Jobs& operator= (const Jobs&) = delete;

    void launch (std::function<void ()> job);
    /** Jobs started and not yet finished. */
    int running () const noexcept { return active.load (); }

private:
    struct Job
    {
        std::thread thread;
        std::atomic<bool> done { false };
    };
    std::list<Job> jobs;
    std::atomic<int> active { 0 };
};
} // namespace ui::takes
} // namespace kobu
