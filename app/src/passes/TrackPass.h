#pragma once

// The track pass: a few low-priority worker threads that look at every song
// of the musician's song folders and make sure each song that plays as a
// track has an analysis in the tracks store, with the musician's grid edit
// and cues. A stored analysis is reused while the file's size and last-write
// time match its index row; every finished song and, when the pass runs dry,
// its totals reach the message thread through callAsync.
//
//     kobu::ui::TrackPass pass (&store);
//     pass.onResult = [this] (const auto& r) { landTrack (r); };
//     pass.onCounts = [this] (const auto& c) { logTracks (c); };
//     pass.startWorkers();
//     pass.enqueueFolder (songs);
//     pass.enqueue ({ 1, song, true }, true); // a song loaded onto a strip: at once
//
// enqueue and enqueueFolder may be called from any thread; startWorkers, stop
// and the destructor from the message thread.

#include "kobu/SampleData.h"
#include "kobu/analysis/AnalyseTrack.h"
#include "passes/TrackStore.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kobu::tracks
{
/** A song decoded into one channel, (left + right) / 2 per frame (a mono file
    as it is), at its own rate; the right channel stays empty. Null when no
    reader opens, the rate is not above 0, there is no frame or channel, the
    header claims more frames than the file can hold or than INT_MAX, memory
    runs out or a read fails; null too once stop (if given) is seen, which is
    looked at between blocks, so a pass asked to stop does not sit through a
    long song. Any thread but the audio thread. */
std::shared_ptr<SampleData> decodeTrackMono (const juce::File& file, const std::atomic<bool>* stop = nullptr);
} // namespace kobu::tracks

namespace kobu::ui
{
class TrackPass
{
public:
    /** Songs longer than this are never decoded. */
    static constexpr double kMaxSeconds = 1200.0;

    struct Job
    {
        int kind = 1; ///< 0 a folder to list, 1 a song to analyse
        juce::File file;
        bool force = false; ///< no path bookkeeping, key even a short song, always a Result
        int playAs = 0; ///< the play mode to store (1 track, 2 sample), with setPlayAs
        bool setPlayAs = false;
        bool onceInQueue = false; ///< dropped when such a job for the path already waits
    };

    /** One finished song. */
    struct Result
    {
        std::string path;
        std::string key;
        double seconds = 0.0;
        bool isTrack = false;
        int playAs = 0;
        bool kept = false; ///< a stored analysis was found and used
        bool analysed = false; ///< analysed in this job
        bool notAnalysed = false; ///< plays as a track but has no analysis
        bool forced = false;
        bool hasBpm = false;
        double bpm = 0.0;
        double firstDownbeatSec = 0.0;
        int cueCount = 0;
        double tempoConfidence = 0.0;
        double analysisSeconds = 0.0;
        std::vector<TrackAnalysis::Cue> cues;
        double autoFirstDownbeatSec = 0.0; ///< the stored analysis's own, before the grid edit
        int barsEnd = 0;
        tracks::TrackUser user;
        int keyTonic = -1;
        bool keyMinor = false;
        float keyConfidence = 0.0f;
        bool keyAdded = false;
    };

    /** Running totals since the program started. */
    struct Counts
    {
        int queued = 0;
        int lookedAt = 0;
        int tracks = 0;
        int kept = 0;
        int analysed = 0;
        int notAnalysed = 0;
        int keysAdded = 0;
        double analysisSeconds = 0.0;
    };

    /** The analysis routines the pass calls, each with the pass's stop flag
        as its cancel flag (tests hand in fakes). */
    struct Analysers
    {
        std::function<TrackAnalysis (const SampleData&, const std::atomic<bool>*)> analyse = analyseTrack;
        std::function<TrackAnalysis (
            const SampleData&, const TrackAnalysis&, double, double, const std::atomic<bool>*)>
            regrid = regridTrack;
        std::function<TrackKey (
            const std::vector<float>&, const std::vector<float>&, double, const std::atomic<bool>*)>
            key = estimateTrackKey;
    };

    /** Message thread only; set before startWorkers. */
    std::function<void (const Result&)> onResult;
    std::function<void (const Counts&)> onCounts;

    /** The store is not owned and must outlive the pass. */
    explicit TrackPass (tracks::TrackStore* store);
    TrackPass (tracks::TrackStore* store, Analysers analysers);
    ~TrackPass ();

    TrackPass (const TrackPass&) = delete;
    TrackPass& operator= (const TrackPass&) = delete;

    /** Starts the workers, once (again after stop). */
    void startWorkers ();

    /** Queues a job at the front or the back; see the class comment for
        which jobs are dropped. Any thread. */
    void enqueue (Job job, bool toFront);

    /** Queues a folder job at the back when the path is an existing folder. */
    void enqueueFolder (const juce::File& folder);

    /** Stops the workers (analyses in progress are cancelled and give no
        Result), drops what waits and saves the index. */
    void stop ();

    /** The number of workers: the setting read as a decimal number when it is
        above 0 (at most 64), else a quarter of the hardware threads, at least
        1 and at most 2. */
    static int workerCountFor (const char* setting, int hardwareThreads) noexcept;

    // What the pass did, for tests and benchmarks.
    juce::StringArray workerNames () const;
    Counts countsNow () const;
    std::vector<std::string> waitingPaths () const; ///< the waiting jobs' paths, front first
    int audioReaderOpens () const noexcept { return readerOpens.load (); }
    int decodes () const noexcept { return decodeCount.load (); }

private:
    class Worker;

    bool nextJob (Job& job, Worker& worker);
    void analyse (const Job& job);
    void listFolder (const juce::File& folder);
    void finishedOne ();
    void deliver (Result result);
    void requeueDeferred (const std::string& path);
    std::shared_ptr<SampleData> decode (const juce::File& file);

    tracks::TrackStore* store;
    Analysers analysers;
    std::vector<std::unique_ptr<Worker>> workers;
    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> queue;
    std::set<std::string> queuedPaths; ///< plain track jobs waiting in queue
    std::set<std::string> seenPaths; ///< every plain track job ever accepted
    std::set<std::string> inFlight; ///< paths being analysed now
    std::map<std::string, std::vector<Job>> deferred; ///< jobs that came while their path was in flight
    int activeJobs = 0;
    Counts counts;
    std::atomic<bool> stopping { false };
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::atomic<int> readerOpens { 0 };
    std::atomic<int> decodeCount { 0 };
};
} // namespace kobu::ui
