/*
 * Works through queued folders and audio files on low-priority threads and posts what it learns
 * about each song to the message thread. A folder job queues a job for each audio file below it; a
 * file job finds or builds its index row, decides whether the file counts as a song, loads or
 * makes the analysis, applies the user's grid and delivers a result. One lock guards the queue,
 * the path sets, the deferred jobs and the counts, and is not held while files are read or
 * analysed. Queued jobs wait until startWorkers has run; stop ends the threads, drops what waits
 * and saves the index.
 */
#include "passes/TrackPass.h"
#include "passes/TrackPassSeams.h"

#include "common/HookValues.h"
#include "common/TrackFunctions.h"
#include "kobu/SampleLoader.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/SampleTags.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

namespace kobu::tracks
{
namespace
{
// Frames per read, and also the step at which a stop is noticed: at 44100 Hz one block is about
// 1.5 seconds of audio.
constexpr int kDecodeBlock = 65536;
}

// Reads a whole file into one channel. Null stands for an unreadable or damaged file, a failed
// read, too little memory and a stop alike, so a caller that must tell a stop from a bad file
// checks its flag afterwards.
std::shared_ptr<SampleData> decodeTrackMono (const juce::File& file, const std::atomic<bool>* stop)
{
    try
    {
        juce::AudioFormatManager formats;
        registerSampleFormats (formats);
        const auto reader = openSampleReader (formats, file, false);
        if (reader == nullptr || !(reader->sampleRate > 0.0))
            return nullptr;
        // A header that claims more than the file holds is damaged: nothing
        // of it is trusted, and nothing is allocated for it.
        const auto frames = decodableFrames (*reader, file.getSize (), INT_MAX);
        if (frames < 1 || frames < reader->lengthInSamples)
            return nullptr;

        std::vector<float> mono ((std::size_t)frames);
        std::vector<float> left (kDecodeBlock), right (kDecodeBlock);
        // Of a file with more than two channels only the first two are read and mixed.
        const bool stereo = reader->numChannels > 1;
        float* channels[2] = { left.data (), stereo ? right.data () : nullptr };
        for (juce::int64 done = 0; done < frames;)
        {
            if (stop != nullptr && stop->load ())
                return nullptr;
            // The last block is shorter: 100000 frames are read as 65536 and then 34464.
            const int n = (int)std::min<juce::int64> (kDecodeBlock, frames - done);
            if (!reader->read (channels, stereo ? 2 : 1, done, n))
                return nullptr;
            // For a mono file r points at the left samples again, so the average below gives back
            // each sample unchanged and one loop serves both cases.
            const float* r = stereo ? right.data () : left.data ();
            for (int i = 0; i < n; ++i)
                mono[(std::size_t) (done + i)] = (left[(std::size_t)i] + r[i]) * 0.5f;
            done += n;
        }
        return std::make_shared<SampleData> (file.getFileNameWithoutExtension ().toStdString (),
            file.getFullPathName ().toStdString (), std::move (mono), std::vector<float> {},
            (float)reader->sampleRate);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr; // a song too large for memory is not analysed rather than ending the program
    }
}
} // namespace kobu::tracks

namespace kobu::ui
{
namespace
{
// Plain jobs are the ones a path gets only once. A forced job or one that sets how a file is
// played must get through even when the path has been handled before.
bool isPlainTrackJob (const TrackPass::Job& job) noexcept
{
    return job.kind == 1 && !job.force && !job.setPlayAs;
}

// The full path as UTF-8 is the identity of a file throughout: in the seen and queued sets, in
// inFlight, in deferred and in the index rows.
std::string pathOf (const juce::File& file) { return file.getFullPathName ().toStdString (); }

/** The extensions of the sample loader's wildcard ("wav", "aif", ...), made once. */
const juce::StringArray& audioExtensions ()
{
    // Several workers may ask at once; a function's static is initialised by exactly one of them
    // while the others wait. Taking the star off "*.wav" leaves ".wav", and hasFileExtension
    // accepts the dot and ignores case.
    static const juce::StringArray extensions = []
    {
        juce::StringArray list;
        list.addTokens (audioFileWildcard (), ";", "");
        for (auto& e : list)
            e = e.removeCharacters ("*").trim ();
        list.removeEmptyStrings ();
        return list;
    }();
    return extensions;
}

bool hasAudioExtension (const juce::File& file)
{
    for (const auto& e : audioExtensions ())
        if (file.hasFileExtension (e))
            return true;
    return false;
}

// Kept in the index row beside the size; a file whose size or time differs from its row is looked
// at afresh.
int64_t millisecondsSince1970 (const juce::File& file)
{
    return file.getLastModificationTime ().toMilliseconds ();
}
} // namespace

class TrackPass::Worker : public juce::Thread
{
public:
    Worker (TrackPass& owner, int index)
        : juce::Thread ("kobu-track-pass-" + juce::String (index))
        , pass (owner)
    {
    }

    // Waits for the job under way to see the stop: a thread killed mid-job
    // would leave its locks held and its files half written.
    ~Worker () override { stopThread (-1); }

    void run () override
    {
        Job job;
        // nextJob blocks until there is work and returns false only when the thread is to end.
        // Each job it hands out has raised activeJobs, so each must be followed by one
        // finishedOne.
        while (pass.nextJob (job, *this))
        {
            if (job.kind == 1)
                pass.analyse (job);
            else
                pass.listFolder (job.file);
            pass.finishedOne ();
        }
    }

private:
    TrackPass& pass;
};

namespace
{
std::mutex analysersSeamLock;
std::optional<TrackPass::Analysers> analysersSeam;

// Copies the analysers under the lock. A pass keeps the set it was built with, so a later change
// of the seam reaches only passes built after it.
TrackPass::Analysers defaultAnalysers ()
{
    std::lock_guard hold (analysersSeamLock);
    return analysersSeam.value_or (TrackPass::Analysers {});
}
} // namespace

// An empty optional brings the default analysers back.
void setTrackAnalysersForTests (std::optional<TrackPass::Analysers> analysers)
{
    std::lock_guard hold (analysersSeamLock);
    analysersSeam = std::move (analysers);
}

TrackPass::TrackPass (tracks::TrackStore* trackStore)
    : TrackPass (trackStore, defaultAnalysers ())
{
}

TrackPass::TrackPass (tracks::TrackStore* trackStore, Analysers analysersIn)
    : store (trackStore)
    , analysers (std::move (analysersIn))
{
}

// The flag drops before the workers are waited for, so results they still post find the pass gone
// and are not handed on. This relies on the destructor running on the message thread, where those
// callbacks check the flag. The store must still exist, since stop saves the index.
TrackPass::~TrackPass ()
{
    *alive = false;
    stop ();
}

// A positive setting wins, up to 64: "3" gives 3 and "500" gives 64. With "0", "-2" or text that
// is no number, a quarter of the hardware threads is used, held between 1 and 2: 4 threads give 1,
// 8 or more give 2, and an unknown count of 0 gives 1.
int TrackPass::workerCountFor (const char* setting, int hardwareThreads) noexcept
{
    if (setting != nullptr)
    {
        const long n = std::strtol (setting, nullptr, 10);
        if (n > 0)
            return (int)std::min (n, 64L);
    }
    return std::clamp (hardwareThreads / 4, 1, 2);
}

void TrackPass::startWorkers ()
{
    if (!workers.empty ())
        return;
    const auto setting = hooks::processEnvironment () ("KOBU_TRACK_THREADS");
    const int count = workerCountFor (
        setting ? setting->toRawUTF8 () : nullptr, (int)std::thread::hardware_concurrency ());
    // stop leaves this flag set, and decoding would give up at once if it were not cleared before
    // new threads start.
    stopping.store (false);
    for (int i = 0; i < count; ++i)
    {
        workers.push_back (std::make_unique<Worker> (*this, i));
        workers.back ()->startThread (juce::Thread::Priority::low);
    }
}

juce::StringArray TrackPass::workerNames () const
{
    juce::StringArray names;
    for (const auto& w : workers)
        names.add (w->getThreadName ());
    return names;
}

TrackPass::Counts TrackPass::countsNow () const
{
    std::lock_guard guard (lock);
    return counts;
}

std::vector<std::string> TrackPass::waitingPaths () const
{
    std::lock_guard guard (lock);
    std::vector<std::string> paths;
    for (const auto& job : queue)
        paths.push_back (pathOf (job.file));
    return paths;
}

void TrackPass::enqueue (Job job, bool toFront)
{
    {
        std::lock_guard guard (lock);
        const auto p = pathOf (job.file);
        // seenPaths keeps a path after its job has run, so a file reached through two overlapping
        // folders is queued once. queuedPaths holds it only until a worker takes the job.
        if (isPlainTrackJob (job))
        {
            if (seenPaths.count (p) != 0 || queuedPaths.count (p) != 0)
                return;
            seenPaths.insert (p);
            queuedPaths.insert (p);
        }
        // Compares only with waiting jobs that carry the same mark. The one already waiting keeps
        // its place and the new one is dropped.
        if (job.onceInQueue
            && std::any_of (queue.begin (), queue.end (),
                [&] (const Job& waiting) { return waiting.onceInQueue && pathOf (waiting.file) == p; }))
            return;
        if (toFront)
            queue.push_front (std::move (job));
        else
            queue.push_back (std::move (job));
        // Counts jobs accepted, not jobs waiting: taking one off the queue does not lower it, and
        // a deferred job counts again when it comes back.
        ++counts.queued;
    }
    wake.notify_one ();
}

// A folder may be queued twice and is then listed twice, but its files stop at seenPaths the
// second time. Anything that is not an existing folder is ignored.
void TrackPass::enqueueFolder (const juce::File& folder)
{
    if (folder.isDirectory ())
        enqueue ({ 0, folder }, false);
}

bool TrackPass::nextJob (Job& job, Worker& worker)
{
    std::unique_lock guard (lock);
    if (worker.threadShouldExit ())
        return false;
    while (queue.empty ())
    {
        // Wakes on a notification, or after a quarter of a second at the latest, to look at the
        // exit flag again.
        wake.wait_for (guard, std::chrono::milliseconds (250));
        if (worker.threadShouldExit ())
            return false;
    }
    job = std::move (queue.front ());
    queue.pop_front ();
    if (isPlainTrackJob (job))
        queuedPaths.erase (pathOf (job.file));
    // Raised under the same lock that took the job off. Otherwise another worker could see an
    // empty queue and no active job, and report the pass idle too early.
    ++activeJobs;
    return true;
}

void TrackPass::listFolder (const juce::File& folder)
{
    std::vector<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        // Nothing is queued until the walk is complete, so a stop here discards the whole listing.
        if (stopping.load ())
            return;
        if (hasAudioExtension (entry.getFile ()))
            found.push_back (entry.getFile ());
    }
    // Code point by code point: the UTF-8 bytes compare in the same order.
    std::sort (found.begin (), found.end (),
        [] (const juce::File& a, const juce::File& b) { return pathOf (a) < pathOf (b); });
    for (const auto& f : found)
        enqueue ({ 1, f }, false);
}

std::shared_ptr<SampleData> TrackPass::decode (const juce::File& file)
{
    readerOpens.fetch_add (1);
    decodeCount.fetch_add (1);
    return tracks::decodeTrackMono (file, &stopping);
}

// Handles one file from index row to delivered result. A stop ends it without a result, and so
// does a missing file; a file that is no song is answered only when the job was forced.
void TrackPass::analyse (const Job& job)
{
    const auto p = pathOf (job.file);
    Result result;
    result.path = p;
    result.forced = job.force;

    {
        std::lock_guard guard (lock);
        ++counts.lookedAt;
        // Another worker has this path in hand. A plain job is dropped, since the running one does
        // the same work; a forced or play-as job is put aside until that one ends, with at most
        // one marked onceInQueue among those waiting.
        if (inFlight.count (p) != 0)
        {
            if (job.force || job.setPlayAs)
            {
                auto& waiting = deferred[p];
                if (!(job.onceInQueue
                        && std::any_of (
                            waiting.begin (), waiting.end (), [] (const Job& j) { return j.onceInQueue; })))
                    waiting.push_back (job);
            }
            return;
        }
        // From here on this job owns the path. The return above comes before Leave exists, so a
        // job turned away does not release a path that another worker holds.
        inFlight.insert (p);
    }

    // Whatever way the job ends, its path leaves inFlight and what waited for it runs next.
    struct Leave
    {
        TrackPass& pass;
        const std::string& path;
        ~Leave () { pass.requeueDeferred (path); }
    } leave { *this, p };

    const auto& file = job.file;
    if (!file.existsAsFile ())
        return;
    const auto size = (uint64_t)std::max<juce::int64> (0, file.getSize ());
    const auto modifiedMs = millisecondsSince1970 (file);

    tracks::TrackIndexRow row;
    // A row that still matches size and time spares opening the file. Otherwise the length comes
    // from the header, and stays 0 when the header cannot be read.
    if (const auto fresh = store->findFreshRow (p, size, modifiedMs))
        row = *fresh;
    else
    {
        row = { p, size, modifiedMs, 0.0, {} };
        juce::AudioFormatManager formats;
        formats.registerBasicFormats ();
        readerOpens.fetch_add (1);
        if (const auto reader = openSampleReader (formats, file, false);
            reader != nullptr && reader->sampleRate > 0.0 && reader->lengthInSamples > 0)
            row.seconds = (double)reader->lengthInSamples / reader->sampleRate;
    }
    result.seconds = row.seconds;

    const bool longSong = library::longAndNotSurelyLoop (row.seconds, library::tagsFromPath (p).kind);

    tracks::TrackUser user;
    // Making a content key means going to the file, so a short file with no key and no special
    // request is spared it. A short file that has a key is looked up all the same, because the
    // user may have marked it as a song.
    if (job.setPlayAs || job.force || longSong || !row.key.empty ())
    {
        if (row.key.empty ())
            row.key = tracks::contentKey (file);
        user = store->loadUser (row.key);
        // Saved before any analysis, so the choice is kept even when a stop ends this job later.
        if (job.setPlayAs)
        {
            user.playAs = job.playAs;
            store->saveUser (row.key, user);
        }
        result.playAs = user.playAs;
        result.user = user;
    }
    result.key = row.key;
    // Files that are no songs get their row too, so the next look finds their length without
    // opening them.
    store->upsertRow (row);

    // A playAs of 1 makes any file a song and 0 leaves it to the length; any other value says no.
    // A 5-second file set to 1 is analysed, a long one set to 2 is not.
    const bool isTrack = user.playAs == 1 || (user.playAs == 0 && longSong);
    if (!isTrack)
    {
        if (job.force)
            deliver (std::move (result));
        return;
    }
    result.isTrack = true;
    {
        std::lock_guard guard (lock);
        ++counts.tracks;
    }

    bool hasKey = false;
    auto stored = store->loadAnalysisNotingKey (row.key, hasKey);
    std::shared_ptr<SampleData> decoded;
    const bool decodable = row.seconds <= kMaxSeconds;
    if (stored)
    {
        result.kept = true;
        // A stored analysis without a key gets only the key added; its tempo and cues stay as they
        // are.
        if (!hasKey && stored->bpm > 0.0 && decodable)
            if ((decoded = decode (file)))
            {
                const auto key = analysers.key (decoded->left, {}, decoded->sampleRate, &stopping);
                if (stopping.load ())
                    return;
                // An answer outside 0 to 11 is not stored, so the analysis still lacks a key and
                // the next job for this song tries again.
                if (key.tonic >= 0 && key.tonic <= 11)
                {
                    stored->key = key;
                    store->storeAnalysis (row.key, *stored);
                    result.keyAdded = true;
                }
            }
    }
    else if (!decodable || row.key.empty ())
        result.notAnalysed = true;
    else if (!(decoded = decode (file)))
    {
        // A decode cut short by the stop says nothing about the song.
        if (stopping.load ())
            return;
        result.notAnalysed = true;
    }
    else
    {
        const auto started = std::chrono::steady_clock::now ();
        auto fresh = analysers.analyse (*decoded, &stopping);
        // An analysis cut short is incomplete and must not reach the store, where later jobs would
        // take it for finished.
        if (stopping.load ())
            return;
        result.analysisSeconds
            = std::chrono::duration<double> (std::chrono::steady_clock::now () - started).count ();
        store->storeAnalysis (row.key, fresh);
        // The user record was read before the analysis, which may have taken long. With the older
        // numbering it is read again after storing, so the result carries the record as the store
        // now has it.
        if (user.numbering < 2)
        {
            user = store->loadUser (row.key);
            result.user = user;
        }
        result.analysed = true;
        stored = std::move (fresh);
    }

    {
        std::lock_guard guard (lock);
        counts.kept += result.kept;
        counts.analysed += result.analysed;
        counts.notAnalysed += result.notAnalysed;
        counts.keysAdded += result.keyAdded;
        counts.analysisSeconds += result.analysisSeconds;
    }

    if (stored)
    {
        std::optional<TrackAnalysis> grid;
        // A grid of its own is needed only where the user set a tempo or a first beat and the
        // analysis found a tempo at all.
        if (stored->bpm > 0.0 && (user.bpm || user.firstDownbeatSec))
        {
            grid = store->loadGrid (row.key);
            // A saved grid that no longer fits the analysis and the user's values is discarded and
            // made again.
            if (grid && !tracks::gridMatches (*grid, *stored, user))
                grid.reset ();
            if (!grid)
            {
                // Audio decoded above for the key or the analysis is used again here.
                if (decoded == nullptr && decodable)
                    decoded = decode (file);
                if (decoded == nullptr && stopping.load ())
                    return;
                if (decoded != nullptr)
                {
                    // Whatever the user left unset comes from the analysis: with only 125 set and
                    // a stored first downbeat at 0.25, the grid is made at 125 from 0.25.
                    auto made = analysers.regrid (*decoded, *stored, user.bpm.value_or (stored->bpm),
                        user.firstDownbeatSec.value_or (stored->firstDownbeatSec), &stopping);
                    if (stopping.load ())
                        return;
                    if (made.bpm > 0.0)
                    {
                        store->saveGrid (row.key, made);
                        grid = std::move (made);
                    }
                }
            }
        }
        // These values belong to the analysis, not to the user's grid, and must be copied before
        // stored is moved from below.
        result.autoFirstDownbeatSec = stored->firstDownbeatSec;
        result.keyTonic = stored->key.tonic;
        result.keyMinor = stored->key.minor;
        result.keyConfidence = stored->key.confidence;
        // Without a made grid, because decoding failed or regridding found no tempo, the user's
        // values are applied to the stored analysis directly.
        const auto effective = grid ? std::move (*grid) : tracks::applyUserGrid (std::move (*stored), user);
        result.hasBpm = effective.bpm > 0.0;
        result.bpm = effective.bpm;
        result.firstDownbeatSec = effective.firstDownbeatSec;
        result.cueCount = (int)effective.cues.size ();
        result.tempoConfidence = effective.tempoConfidence;
        result.cues = effective.cues;
        // One past the last bar: a firstBar of -2 with 10 bars gives 8.
        result.barsEnd = effective.firstBar + (int)effective.bars.size ();
    }
    deliver (std::move (result));
}

void TrackPass::requeueDeferred (const std::string& path)
{
    std::vector<Job> waiting;
    {
        std::lock_guard guard (lock);
        // The path is released before its waiting jobs are queued, or they would be deferred
        // again. enqueue takes the same lock, so the jobs are moved out and the lock let go first.
        inFlight.erase (path);
        if (const auto found = deferred.find (path); found != deferred.end ())
        {
            waiting = std::move (found->second);
            deferred.erase (found);
        }
    }
    if (stopping.load ())
        return;
    // The last first, each to the front: they then run in the order they came.
    for (auto j = waiting.rbegin (); j != waiting.rend (); ++j)
        enqueue (std::move (*j), true);
}

void TrackPass::finishedOne ()
{
    Counts copied;
    bool idle = false;
    {
        std::lock_guard guard (lock);
        --activeJobs;
        // A folder job has queued its files and a file job its deferred ones before reaching this
        // point, so an empty queue with nobody active really means the end of the work.
        idle = activeJobs == 0 && queue.empty ();
        copied = counts;
    }
    // Saving every 50 files limits how much of the index is lost if the program ends abruptly,
    // without writing it after each one.
    if (copied.lookedAt % 50 == 0 || idle)
        store->saveIndex ();
    // The counts travel as a copy taken under the lock. Every worker posts its result before it
    // stops being active, so these totals arrive after the results they cover.
    if (idle)
        juce::MessageManager::callAsync (
            [this, copied, stillAlive = alive]
            {
                if (*stillAlive && onCounts)
                    onCounts (copied);
            });
}

// Called on a worker. The callback holds its own share of the alive flag, which it can therefore
// still read after the pass has been destroyed.
void TrackPass::deliver (Result result)
{
    juce::MessageManager::callAsync (
        [this, r = std::move (result), stillAlive = alive]
        {
            if (*stillAlive && onResult)
                onResult (r);
        });
}

void TrackPass::stop ()
{
    // Set first, so that a decode or analysis under way starts giving up; then all threads are
    // signalled before any is waited for, and they wind down together.
    stopping.store (true);
    for (auto& w : workers)
        w->signalThreadShouldExit ();
    {
        std::lock_guard guard (lock);
        queue.clear ();
        queuedPaths.clear ();
        deferred.clear ();
    }
    wake.notify_all ();
    // Waits without a limit and without holding the lock, which the workers still need to finish
    // their jobs.
    for (auto& w : workers)
        w->stopThread (-1);
    workers.clear ();
    // Saved last, when no worker can change a row any more.
    store->saveIndex ();
}
} // namespace kobu::ui
