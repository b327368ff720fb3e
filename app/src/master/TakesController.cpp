// The master takes' steps: start and stop, the save dialog for each take in
// turn, the discard question, and the saves themselves.

#include "master/TakesController.h"

#include "common/OpenExternally.h"
#include "common/UiState.h"
#include "master/Mp3Encoder.h"

#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"
#include "kobu/PrivateFiles.h"
#include "kobu/library/TextFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace kobu::ui
{
namespace
{
/** The names of the kept takes already offered, one a line. */
juce::StringArray offeredNames()
{
    // A file that does not exist reads as empty text and gives an empty list, so on a first run no
    // take counts as offered.
    auto names = juce::StringArray::fromLines (TakesController::offeredTakesFile().loadFileAsString());
    names.trim();
    names.removeEmptyStrings();
    return names;
}

/** A take the writer finished: a WAV whose header gives its frames. A take
    cut off while it recorded still says it holds none. */
bool isCompleteTake (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    // The stream's ownership passes to createReaderFor, which with true also deletes it when the
    // data is no WAV. The reader is then null and the take counts as incomplete.
    const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    return reader != nullptr && reader->lengthInSamples > 0;
}

/** True when one of the texts names the file (a strip that plays it). */
bool namedByAny (const juce::File& take, const juce::StringArray& texts)
{
    // A plain, case-sensitive search for the file name, without its folder. A project still counts
    // as using the take when it stores another path to it.
    for (const auto& text : texts)
        if (text.contains (take.getFileName()))
            return true;
    return false;
}

/** The kept takes and what else earlier runs left; any thread. */
juce::Array<juce::File> lookBack (const TakesController::LeftBehind& where)
{
    // Clearing comes first and does not depend on the take folder, so leftovers go even where no
    // takes are recorded and the function returns early below.
    juce::Array<juce::File> cleared;
    for (const auto& folder : where.ownFolders)
        cleared.addArray (clearStagingLeftovers (folder, where.runStart, 3, true));
    for (const auto& folder : where.saveFolders)
        cleared.addArray (clearStagingLeftovers (folder, where.runStart, 1, false));
    for (const auto& file : cleared)
        diagLog ("start: cleared what a killed save left: " + file.getFullPathName());

    juce::Array<juce::File> kept;
    if (where.takeFolder == juce::File() || ! where.takeFolder.isDirectory())
        return kept;
    // Read only this far: a take's name stands near a strip's other keys.
    constexpr std::size_t kProjectTextBytes = (std::size_t) 16 << 20;
    juce::StringArray texts;
    // A project that cannot be read adds no text, so it cannot hold back a take from being
    // offered.
    for (const auto& project : where.projects)
        if (const auto bytes = kobu::library::readWholeFile (project.getFullPathName().toStdString(), kProjectTextBytes))
            texts.add (juce::String::fromUTF8 (bytes->data(), (int) bytes->size()));
    const auto offered = offeredNames();
    // Looks at the take folder itself, not its subfolders. The date check keeps out this run's own
    // takes, and the tests on date and name come before the one that has to open the file.
    for (const auto& take : where.takeFolder.findChildFiles (juce::File::findFiles, false, "*.wav",
                                                             juce::File::FollowSymlinks::no))
        if (take.getLastModificationTime() < where.runStart && ! offered.contains (take.getFileName())
            && isCompleteTake (take) && ! namedByAny (take, texts))
            kept.add (take);
    return kept;
}
} // namespace

// The rig, the asks and the status line are kept as references and must outlive the controller.
TakesController::TakesController (Rig& rig_, const Asks& asks_, StatusLine& status_, Port port_)
    : rig (rig_), asks (asks_), status (status_), port (std::move (port_))
{
}

void TakesController::toggleMasterRecording()
{
    // The rig's own state decides between start and stop; the controller keeps no flag that could
    // drift from it.
    if (rig.isMasterRecording())
    {
        // The take's note and log line follow when it arrives.
        rig.stopMasterTake();
        port.recording (false);
        diagLog ("bounce: stopped");
        return;
    }
    // startMasterTake is only tried when the rig says it can record. Either refusal leads to the
    // same notice, and the button is not lit.
    if (! rig.canRecordMaster() || ! rig.startMasterTake())
    {
        const juce::String why = "no audio device running, or no room for the file";
        status.notice ("could not start recording: " + why);
        diagLog ("bounce: start refused: " + why);
        return;
    }
    port.recording (true);
    status.failure ("recording the master");
    diagLog ("bounce: recording");
}

void TakesController::takeFinished (Rig::MasterTake take)
{
    port.recording (false);
    if (take.file == juce::File() || ! take.file.existsAsFile() || take.seconds <= 0.0)
    {
        status.notice ("nothing was recorded");
        diagLog ("bounce: nothing was recorded");
        // A file that exists but holds no time is deleted, so it does not stay behind in the take
        // folder.
        if (take.file.existsAsFile())
            take.file.deleteFile();
        return;
    }
    diagLog (takes::takeLogLine (take));
    // When the hook answers true the take is its own from here on: it is not queued and no dialog
    // opens.
    if (port.takeTaken && port.takeTaken (take))
        return;
    masterTakes.push_back (std::move (take));
    // While a dialog is open the take only joins the queue. With A's dialog open and B finishing,
    // the queue is A, B, and B's dialog opens once A is settled.
    if (! choosingTake)
        nextMasterTake();
}

void TakesController::nextMasterTake (const juce::File& initial)
{
    if (masterTakes.empty() || ! asks.takes.chooseFile)
        return;
    // Stays true through the dialog, the discard question and any repeat of the dialog, so takes
    // that finish meanwhile wait their turn.
    choosingTake = true;
    const auto& take = masterTakes.front();
    // MP3 is offered only if it is the stored preference and the encoder is there. The same value
    // travels with the dialog's answer, so takeChosen knows which format was on offer.
    const bool mp3 = uiState().bounceMp3 && Mp3Encoder::instance() != nullptr;
    auto start = initial;
    if (start == juce::File())
    {
        const auto name = takes::defaultName (port.projectPath(), juce::Time::getCurrentTime(), mp3);
        start = takes::startFolder (uiState().bounceFolder).getChildFile (name);
    }
    juce::WeakReference<TakesController> safe (this);
    asks.takes.chooseFile (takes::dialogTitle (take), start, mp3 ? "*.mp3" : "*.wav",
        [safe, mp3] (const juce::File& result) {
            if (safe != nullptr)
                safe->takeChosen (result, mp3);
        });
}

void TakesController::takeChosen (const juce::File& result, bool offeredMp3)
{
    // An answer can still arrive after dropWaitingTakes has emptied the queue.
    if (masterTakes.empty())
        return;
    if (result == juce::File())
    {
        juce::WeakReference<TakesController> safe (this);
        asks.takes.askDiscard ([safe] (int answer) {
            if (safe != nullptr)
                safe->discardAnswered (answer);
        });
        return;
    }
    const auto choice
        = takes::chosenFormat (result, offeredMp3, Mp3Encoder::instance() != nullptr);
    // The dialog confirmed replacing `result`, not a file of another
    // extension: that one is asked for again under its own name.
    if (choice.file != result && choice.file.exists())
    {
        // The take is still first in the queue and choosingTake still true, so this only repeats
        // the dialog. An answer that chosenFormat leaves unchanged passes the test above.
        nextMasterTake (choice.file);
        return;
    }
    auto& state = uiState();
    // Stored before the save is tried, so the next dialog starts in this folder even if the save
    // fails.
    state.bounceFolder = choice.file.getParentDirectory().getFullPathName();
    state.save();
    // The take leaves the queue and choosingTake is cleared before the save. On failure
    // keepTakeWaiting puts the take back and reads choosingTake to see whether another take's
    // dialog is open; left true, it would wrongly find one.
    auto take = std::move (masterTakes.front());
    masterTakes.erase (masterTakes.begin());
    choosingTake = false;
    // After a failed WAV save the warning brings the dialog back, so none is opened here. An MP3
    // save returns true at once, and the next take's dialog can open while it encodes.
    if (saveMasterTake (std::move (take), choice.file, choice.mp3))
        nextMasterTake();
}

void TakesController::discardAnswered (int result)
{
    if (masterTakes.empty())
        return;
    // Only an explicit "Discard" deletes the only copy; a dismissed
    // question opens the dialog again, as "Save..." does.
    if (result == takes::discard)
    {
        masterTakes.front().file.deleteFile();
        masterTakes.erase (masterTakes.begin());
        status.notice ("recording discarded");
    }
    choosingTake = false;
    // Opens the next take's dialog after a discard, or the same take's again after any other
    // answer.
    nextMasterTake();
}

bool TakesController::saveMasterTake (Rig::MasterTake take, juce::File destination, bool mp3)
{
    const auto name = destination.getFileName();
    if (! mp3)
    {
        // An empty text means the file was written; otherwise it is the reason, shown in the
        // warning and logged.
        const auto why = takes::saveWav (take.file, destination);
        if (why.isNotEmpty())
        {
            diagLog ("bounce: could not save " + name + ": " + why);
            keepTakeWaiting (std::move (take), "Could not save the recording",
                "Could not write " + destination.getFullPathName() + "\n\n" + why);
            return false;
        }
        status.done ("saved " + name);
        diagLog ("bounce: saved " + name);
        return true;
    }
    status.done ("saving " + name + " ...");
    juce::WeakReference<TakesController> safe (this);
    // The job works on its own copies of the take and the destination, as this call returns before
    // it ends. The controller is reached only back on the message thread, and only if it still
    // exists.
    takeJobs.launch ([safe, take, destination] {
        const auto error = takes::saveMp3 (take.file, destination);
        juce::MessageManager::callAsync ([safe, error, take, destination] {
            if (safe != nullptr)
                safe->mp3Saved (error, take, destination);
        });
    });
    // True says only that the job was started; its result comes through mp3Saved.
    return true;
}

void TakesController::mp3Saved (const juce::String& error, const Rig::MasterTake& take,
    const juce::File& destination)
{
    if (error.isNotEmpty())
    {
        diagLog ("bounce: mp3 failed: " + error);
        keepTakeWaiting (take, "Could not save the MP3", error);
        return;
    }
    status.done ("saved " + destination.getFileName());
    diagLog ("bounce: saved " + destination.getFileName());
}

void TakesController::keepTakeWaiting (Rig::MasterTake take, const juce::String& title, const juce::String& why)
{
    status.notice ("the recording was not saved: it waits to be saved");
    const auto message = why + "\n\nThe recording is still at " + take.file.getFullPathName();
    // A dialog open for another take settles that one first; this one is next.
    const bool otherDialog = choosingTake;
    // The answer of an open dialog applies to the first take in the queue, so that one must keep
    // its place. If A's MP3 fails while B's dialog is open, B, C becomes B, A, C; with no dialog
    // open, C becomes A, C.
    masterTakes.insert (masterTakes.begin() + (otherDialog && ! masterTakes.empty() ? 1 : 0), std::move (take));
    if (otherDialog)
    {
        // No callback is needed here: settling the open dialog leads on to this take.
        if (asks.takes.warn)
            asks.takes.warn (title, message, {});
        return;
    }
    // No dialog opens over the warning: the take's comes back once it is read.
    choosingTake = true;
    // The flag was set without a dialog, so takes finishing while the warning is up only queue. It
    // must be cleared here; without a warning to show, this runs at once.
    auto reopen = [safe = juce::WeakReference<TakesController> (this)] {
        if (safe == nullptr)
            return;
        safe->choosingTake = false;
        safe->nextMasterTake();
    };
    if (asks.takes.warn)
        asks.takes.warn (title, message, std::move (reopen));
    else
        reopen();
}

juce::File TakesController::offeredTakesFile() { return appDataFolder().getChildFile ("kept-takes.txt"); }

void TakesController::lookBackAtStart (LeftBehind where)
{
    // Kept here before `where` moves into the job, because keptTakesAnswered needs the folder
    // later.
    takeFolder = where.takeFolder;
    juce::WeakReference<TakesController> safe (this);
    takeJobs.launch ([safe, where = std::move (where)] {
        auto kept = lookBack (where);
        if (kept.isEmpty())
            return;
        juce::MessageManager::callAsync ([safe, kept = std::move (kept)] {
            if (safe == nullptr)
                return;
            // Set before the offer is shown, so keptTakesOffered already has the takes when the
            // port asks for them.
            safe->keptTakes = kept;
            for (const auto& take : kept)
                diagLog ("takes: a take of an earlier run was kept: " + take.getFullPathName());
            if (safe->port.offerKeptTakes)
                safe->port.offerKeptTakes();
        });
    });
}

void TakesController::keptTakesAnswered (bool openFolder)
{
    // The list is cleared below, so a second answer to the same offer does nothing.
    if (keptTakes.isEmpty())
        return;
    // Remembered by name, and only while the take is there: a later take
    // never has the name of one gone.
    auto names = offeredNames();
    for (const auto& take : keptTakes)
        names.addIfNotAlreadyThere (take.getFileName());
    juce::StringArray kept;
    // Names whose file has gone are dropped, so the list does not grow for ever. With a.wav and
    // b.wav stored, b.wav deleted and c.wav just answered, a.wav and c.wav are written.
    for (const auto& name : names)
        if (takeFolder.getChildFile (name).existsAsFile())
            kept.add (name);
    const auto text = kept.joinIntoString ("\n");
    // A failed write is only logged; the takes answered now can then be offered again at a later
    // start.
    if (! kobu::library::writeFileReplacing (offeredTakesFile().getFullPathName().toStdString(), text.toStdString()))
        diagLog ("takes: could not keep the names of the takes offered in " + offeredTakesFile().getFullPathName());
    diagLog (openFolder ? "takes: the kept takes' folder opened" : "takes: the kept takes dismissed");
    keptTakes.clear();
    if (openFolder)
        openExternally (takeFolder.getFullPathName());
    // Not inside the bar's own click.
    juce::MessageManager::callAsync ([safe = juce::WeakReference<TakesController> (this)] {
        if (safe != nullptr && safe->port.closeKeptTakesOffer)
            safe->port.closeKeptTakesOffer();
    });
}

void TakesController::dropWaitingTakes()
{
    // Only the queue is emptied. A complete take left in the take folder can be found by
    // lookBackAtStart in a later run.
    for (const auto& take : masterTakes)
        diagLog ("bounce: a take was never saved, it stays at " + take.file.getFullPathName());
    masterTakes.clear();
}
} // namespace kobu::ui
