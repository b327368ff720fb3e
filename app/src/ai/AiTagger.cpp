/*
 * Tags the audio files under a folder: a new row starts from the file's path, is measured from its
 * audio if the name leaves the kind open, and is then refined by a language model. start copies
 * its inputs and launches the thread; run lists, parses and listens, then starts workers that
 * claim slices of sendList through one Schedule. result.rows follows the sorted file list and
 * sendList holds indices into it, so workers write disjoint rows without a lock. While they run,
 * progressLock guards the counters, lastError and the Schedule. Callbacks are posted to the
 * message thread. bench sends one batch on the calling thread instead.
 */
#include "AiTagger.h"

#include "common/AiJson.h"
#include "common/SampleKind.h"

#include "kobu/Diagnostics.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/PathTags.h"
#include "kobu/threads/EveryCore.h"

#include <algorithm>
#include <set>
#include <thread>

#include <climits>
#include <cstdlib>

namespace kobu::ui
{
namespace
{
// The separator between the parts of a log line: a middle dot with a space on each side, given as
// UTF-8 bytes.
const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

/** What a batch and the bench do after a time-out. */
const char* const kBatchAfterTimeOut = "a model that thinks before it writes can do this on a big batch. The batch "
                                       "is tried once more and then skipped.";
const char* const kBenchAfterTimeOut = "a model that thinks before it writes can do this on a big batch. The bench "
                                       "is not run again.";

/** Seconds with one decimal, the same in every locale. */
juce::String tenths (double seconds)
{
    // Rounding comes before the split so that a carry reaches the whole part: 0.96 gives t = 10
    // and "1.0", 12.34 gives t = 123 and "12.3". Negative input counts as zero.
    const auto t = (long long) std::llround (std::max (0.0, seconds) * 10.0);
    return juce::String (t / 10) + "." + juce::String (t % 10);
}

/** The text after the last '/' or '\\'. */
juce::String lastName (const juce::String& path)
{
    // A missing separator gives -1, so a bare name starts at 0 and comes back whole. A path that
    // ends in a separator gives an empty string.
    return path.substring (std::max (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\')) + 1);
}

juce::String firstLine (const juce::String& text)
{
    // Cuts at a CR or an LF, whichever comes first, so that a long error fits on the bench's
    // single line.
    const int cut = text.indexOfAnyOf ("\r\n");
    return cut >= 0 ? text.substring (0, cut) : text;
}

/** The real path of a folder, so that a folder reached twice (a link back up)
    is walked once. */
std::string realPath (const juce::File& folder)
{
    // With a null buffer realpath allocates the result itself, which is why it is freed below. It
    // fails when the folder can't be resolved; the path as given then serves as the identity.
    char* resolved = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return folder.getFullPathName().toStdString();
    std::string out (resolved);
    std::free (resolved);
    return out;
}

// Appends the audio files of one folder to out and, if recursive, of the folders below it. Links
// are followed, so seen is what ends a cycle: a folder whose real path is already in it adds
// nothing. Files themselves are not checked this way, so a file linked from two folders is listed
// twice. The order is whatever the directory gives; collectAudioFiles sorts afterwards.
void walk (const juce::File& folder, bool recursive, std::set<std::string>& seen, juce::StringArray& out)
{
    if (! seen.insert (realPath (folder)).second)
        return;
    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                    juce::File::FollowSymlinks::yes))
    {
        if (child.isDirectory())
        {
            if (recursive)
                walk (child, true, seen, out);
        }
        else if (AiTagger::isAudioPath (child.getFullPathName()))
            out.add (child.getFullPathName());
    }
}

/** How many draft fields an answer gives: kind, tempo, key, instrument. */
int correctedFields (const library::TagAnswer& a)
{
    // Root and scale together count as one field, the key, so the sum runs from 0 to 4.
    return (a.kind ? 1 : 0) + (a.bpm ? 1 : 0) + (a.root || a.scale ? 1 : 0) + (a.instrument ? 1 : 0);
}
} // namespace

// The state the workers of one run share. It lives on run's stack, is changed only under
// progressLock, and is read without the lock once the workers are joined. stop, gaveUp and refused
// keep further batches from being claimed; batches already claimed by other workers are still
// finished.
struct AiTagger::Schedule
{
    int total = 0;
    int batchSize = kBatchSize;
    // Position in sendList of the next unclaimed row. It moves by a whole batchSize even for a
    // short last batch, so it can end above total.
    int next = 0;
    int inFlight = 0;
    // Counted across all workers in the order their batches finish; one answered batch sets it
    // back to 0.
    int consecutiveFailures = 0;
    int started = 0;
    int answeredBatches = 0;
    int failedBatches = 0;
    int retriedBatches = 0;
    int rateLimitWaits = 0;
    bool stop = false;
    bool gaveUp = false;
    bool refused = false;
};

AiTagger::AiTagger() : juce::Thread ("kobu-ai-tagger") {}

AiTagger::~AiTagger()
{
    // Cleared before the thread is stopped, so that callbacks still queued on the message thread
    // are dropped instead of reaching an owner that is going away.
    alive->store (false);
    cancel();
    // Every pause and call of the run ends on cancel, so the thread is let
    // finish rather than killed with its workers and rows still in use.
    stopThread (-1);
}

void AiTagger::setWaitForTesting (WaitFn wait) { waitFn = std::move (wait); }

void AiTagger::setClockForTesting (ClockFn clock) { clockFn = std::move (clock); }

bool AiTagger::isAudioPath (const juce::String& path)
{
    // A dot before the last separator belongs to a folder name: in "/kit.wav/readme" the dot is at
    // 4 and the last slash at 8, so the file has no extension.
    const int dotAt = path.lastIndexOfChar ('.');
    if (dotAt < 0 || dotAt < std::max (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\')))
        return false;
    const auto ext = path.substring (dotAt).toLowerCase();
    for (const char* e : { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg", ".m4a" })
        if (ext == e)
            return true;
    return false;
}

juce::StringArray AiTagger::collectAudioFiles (const juce::File& folder, bool recursive)
{
    juce::StringArray files;
    if (! folder.isDirectory())
        return files;
    std::set<std::string> seen;
    walk (folder, recursive, seen, files);
    // Ignores case first and breaks ties by exact comparison, so "Kick.wav" and "kick.wav" have a
    // fixed order. Row indices, batch contents and the files bench picks all follow from this
    // order.
    std::sort (files.begin(), files.end(), [] (const juce::String& a, const juce::String& b) {
        const int c = a.compareIgnoreCase (b);
        return c != 0 ? c < 0 : a.compare (b) < 0;
    });
    return files;
}

// Builds a row from the path alone, without opening the audio. Within a kit folder the family
// named in drumkit.xml replaces the instrument read from the name. The user's vocabulary is
// applied last, so that it also covers a family taken from the kit file.
library::SampleTags AiTagger::nameRow (const juce::String& path, const library::UserVocab& vocabulary)
{
    auto row = library::tagsFromPath (path.replaceCharacter ('\\', '/').toStdString());
    // A kit's own file names its hits' families where it says one: its FX stay FX.
    if (library::pathInKitFolder (row.path))
    {
        const juce::File file (path);
        const auto kitFile = file.getSiblingFile ("drumkit.xml");
        // 1 << 20 bytes is 1 MiB. A larger kit file is ignored and the instrument from the name
        // stands, because the file is loaded whole, again for each sample beside it.
        constexpr juce::int64 kKitFileCap = 1 << 20;
        if (kitFile.existsAsFile() && kitFile.getSize() <= kKitFileCap)
            if (const auto family = library::kitFileFamily (kitFile.loadFileAsString().toStdString(),
                                                            file.getFileName().toStdString());
                family.value)
                row.instrument = family;
    }
    row.applyVocab (vocabulary);
    return row;
}

// Prepares a run and starts the thread. Returns false while another run is still working, and then
// leaves that run's state untouched, as nothing is assigned before the check. Everything the run
// needs is copied here, so the caller's settings, vocabulary and library are not read from the
// thread.
bool AiTagger::start (const juce::File& f, ai::AiSettings& settings, const library::UserVocab& vocabulary,
                      const TagLibrary& library, bool reAsk, RowsFn namesParsed, RowsFn batchAnswered,
                      ProgressFn progress, DoneFn done, RowsFn rowsRead)
{
    if (isThreadRunning())
    {
        // A run that has delivered its result is only a moment from its end.
        if (! runEnded.load() || ! waitForThreadToExit (1000))
            return false;
    }
    runEnded.store (false);
    folder = f;
    vocab = vocabulary;
    // run keeps pointers into this copy, so it must not change until the thread has ended. If two
    // rows share a path, emplace keeps the first.
    libraryRows.assign (library.rows().begin(), library.rows().end());
    libraryIndex.clear();
    libraryIndex.reserve (libraryRows.size());
    for (std::size_t i = 0; i < libraryRows.size(); ++i)
        libraryIndex.emplace (libraryRows[i].path, i);
    resendAll = reAsk;
    provider = settings.currentProvider();
    key = settings.keyFor (provider);
    model = settings.modelFor (ai::Role::Tagger);
    onParsed = std::move (namesParsed);
    onBatch = std::move (batchAnswered);
    onProgress = std::move (progress);
    onResult = std::move (done);
    onRead = std::move (rowsRead);
    // An earlier cancel may have left these set, which would cut short the first pause or call of
    // the new run. They can be reset here because the old thread has ended.
    wake.reset();
    callCancel.reset();
    stopFlag.store (false);
    {
        std::lock_guard<std::mutex> hold (progressLock);
        counters = {};
        phaseStartMs = 0;
    }
    startThread (juce::Thread::Priority::low);
    return true;
}

// The exit flag is set before wake is signalled, so a worker roused from a pause finds it at the
// top of its loop and doesn't send another request. stopFlag serves the parsing and listening
// stages, callCancel the service calls under way.
void AiTagger::cancel()
{
    stopFlag.store (true);
    signalThreadShouldExit();
    wake.signal();
    callCancel.cancel();
}

// Waits up to ms, or less if wake is signalled. A wait function set for tests gets the same event,
// so it can honour cancel too.
void AiTagger::pause (int ms)
{
    if (waitFn)
        waitFn (wake, ms);
    else
        wake.wait (ms);
}

// Milliseconds with a fraction. Only differences between two readings are used.
double AiTagger::now() const { return clockFn ? clockFn() : juce::Time::getMillisecondCounterHiRes(); }

// The caller must hold progressLock, since this reads counters and phaseStartMs. The seconds stay
// 0 until the batches begin, because phaseStartMs is 0 before that.
AiTagger::Progress AiTagger::snapshot()
{
    auto p = counters;
    p.seconds = phaseStartMs > 0 ? (now() - phaseStartMs) / 1000.0 : 0.0;
    return p;
}

// Runs the call later on the message thread. The lambda holds its own handle to the flag and not
// this, so it can still test the flag after the tagger is gone. Callers must hand over copies, as
// the run goes on changing its rows meanwhile.
void AiTagger::post (std::function<void()> call)
{
    juce::MessageManager::callAsync ([flag = alive, call = std::move (call)] {
        if (flag->load())
            call();
    });
}

void AiTagger::postRead (std::vector<library::SampleTags> rows, int readCount)
{
    Progress p;
    {
        std::lock_guard<std::mutex> hold (progressLock);
        counters.read = readCount;
        p = snapshot();
    }
    if (onRead)
        post ([fn = onRead, rows = std::move (rows), p] { fn (rows, p); });
}

void AiTagger::postProgress (const Progress& p)
{
    if (onProgress)
        post ([fn = onProgress, p] { fn (p); });
}

void AiTagger::deliver (Result r)
{
    // The lambda is mutable so that the result, with its rows, can be moved on to the callback
    // rather than copied.
    if (onResult)
        post ([fn = onResult, r = std::move (r)]() mutable { fn (std::move (r)); });
}

// The body of the thread, in stages that must keep their order: list the files, keep or parse
// rows, listen to those without a kind, report the drafts, send the batches, deliver. Each path
// through it ends with one deliver call.
void AiTagger::run()
{
    const double runBegan = now();
    const auto files = collectAudioFiles (folder);
    result = {};
    sendList.clear();
    lastError.clear();
    result.rows.resize ((std::size_t) files.size());

    // Rows the model answered before are kept whole; the rest are read from
    // their names, and heard where the name leaves the kind open.
    int kept = 0;
    std::vector<int> toRead, toHear;
    std::vector<const library::SampleTags*> olds ((std::size_t) files.size(), nullptr);
    for (int i = 0; i < files.size(); ++i)
    {
        // The same slash form that nameRow parses, so that a path with backslashes can be found in
        // the library index.
        const auto path = files[i].replaceCharacter ('\\', '/').toStdString();
        const auto found = libraryIndex.find (path);
        const auto* old = found != libraryIndex.end() ? &libraryRows[found->second] : nullptr;
        // callBatch sets asked to 2, so a value above 1 marks a row the model has dealt with. Such
        // a row is neither parsed nor heard nor sent again, unless resendAll is set.
        if (old != nullptr && ! resendAll && old->asked > 1)
        {
            result.rows[(std::size_t) i] = *old;
            ++kept;
            continue;
        }
        olds[(std::size_t) i] = old;
        toRead.push_back (i);
        sendList.push_back (i);
    }
    {
        std::lock_guard<std::mutex> hold (progressLock);
        counters.files = files.size();
        counters.kept = kept;
    }

    // The names first, on every core: cheap, and they show at once.
    EveryCore (toRead.size(), [&] (std::size_t k) {
        const int i = toRead[k];
        auto row = nameRow (files[i], vocab);
        if (const auto* old = olds[(std::size_t) i])
        {
            row.copyUserTags (*old);
            row.keepAudioTags (*old);
        }
        // The file's stamp, taken before any of its audio is read, as the next
        // start holds the row against it: that start then finds the table as
        // the analysis wrote it, with nothing to write back. A row carrying
        // an old row's measures keeps the stamp they were taken under.
        if (row.fileKey.empty())
            row.fileKey = kobu::fileKey (row.path);
        // Each index occurs once in toRead and result.rows already has its full size, so the cores
        // write to separate elements and need no lock.
        result.rows[(std::size_t) i] = std::move (row);
    }, &stopFlag).join();
    // Starts at 1 for kept rows and parsed ones alike; only rows still without a kind are set to 0
    // and held back from the first report.
    std::vector<char> read ((std::size_t) files.size(), 1);
    for (const int i : toRead)
        if (! result.rows[(std::size_t) i].kind.value)
        {
            toHear.push_back (i);
            read[(std::size_t) i] = 0;
        }

    std::vector<library::SampleTags> first;
    first.reserve ((std::size_t) files.size() - toHear.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        if (read[i])
            first.push_back (result.rows[i]);
    int readCount = (int) first.size();
    // The names that needed no listening show at once.
    const double readBegan = now();
    double lastReport = readBegan, longestGap = 0;
    double lastGrowth = readBegan, longestStill = 0; // the count the page shows, standing still
    // The report sent just below is the first one.
    int reports = 1;
    postRead (std::move (first), readCount);

    // Then the audio of the rest, on every core; what is heard shows about
    // twice a second, with the count.
    const int askedAudio = (int) toHear.size();
    std::atomic<int> settled { 0 };
    // One flag per file to hear. The release store in heardOne pairs with the acquire load in the
    // report loop, so a row is copied only after its measures are fully written.
    std::unique_ptr<std::atomic<bool>[]> heard (new std::atomic<bool>[toHear.size()]);
    for (std::size_t k = 0; k < toHear.size(); ++k)
        heard[k].store (false);
    juce::WaitableEvent allHeard;
    std::atomic<std::size_t> heardCount { 0 };
    // The copies of one sound, common in big libraries, are decoded once.
    library::KindByContent measures;
    // A copy whose twin is still being read is set aside, not waited for:
    // the count goes on with the other sounds meanwhile.
    const auto heardOne = [&] (std::size_t k) {
        if (result.rows[(std::size_t) toHear[k]].kind.value)
            settled.fetch_add (1);
        heard[k].store (true, std::memory_order_release);
        // The last file to finish ends the current wait early, so run doesn't sit out the rest of
        // the report interval.
        if (heardCount.fetch_add (1) + 1 == toHear.size())
            allHeard.signal();
    };
    EveryCore hearers (toHear.size(), [&] (std::size_t k) {
        auto& row = result.rows[(std::size_t) toHear[k]];
        // A true result means the row is done and is marked here. For a copy set aside, the
        // callback marks it once its twin has been read.
        if (measures.measure (juce::File (files[toHear[k]]), row, &stopFlag, [&heardOne, k] { heardOne (k); }))
            heardOne (k);
    }, &stopFlag);
    std::size_t reported = 0;
    std::vector<char> sent (toHear.size(), 0);
    // Collects newly heard rows at each interval. With nothing to hear the loop is skipped, so
    // allHeard needs no signal in that case. On cancel it ends within about one interval, without
    // waiting for the remaining files.
    while (reported < toHear.size() && ! stopFlag.load())
    {
        allHeard.wait (kReadReportMs);
        std::vector<library::SampleTags> chunk;
        for (std::size_t k = 0; k < toHear.size(); ++k)
            if (! sent[k] && heard[k].load (std::memory_order_acquire))
            {
                sent[k] = 1;
                chunk.push_back (result.rows[(std::size_t) toHear[k]]);
            }
        reported += chunk.size();
        readCount += (int) chunk.size();
        if (! chunk.empty())
        {
            longestStill = std::max (longestStill, now() - lastGrowth);
            lastGrowth = now();
        }
        // The last chunk is not posted on its own, because the onParsed call below carries all
        // rows. An empty chunk is posted all the same, to report the unchanged count.
        if (reported < toHear.size())
        {
            const double t = now();
            longestGap = std::max (longestGap, t - lastReport);
            lastReport = t;
            ++reports;
            postRead (std::move (chunk), readCount);
        }
    }
    // The hearers write to result.rows and use locals of this function by reference, so they must
    // be finished before the rows are copied or the function returns.
    hearers.join();
    if (threadShouldExit() || stopFlag.load())
    {
        // Cancelled while reading: the rows read so far are delivered, no batch goes out.
        result.cancelled = true;
    }

    const bool hasKey = key.trim().isNotEmpty();
    const int toSend = hasKey ? (int) sendList.size() : 0;
    Progress parsed;
    {
        std::lock_guard<std::mutex> hold (progressLock);
        counters.toSend = toSend;
        counters.read = files.size();
        // Division rounded up: if kBatchSize were 40, 41 rows would give (41 + 39) / 40 = 2
        // batches, and 40 rows would give 1.
        counters.batches = hasKey ? (toSend + kBatchSize - 1) / kBatchSize : 0;
        parsed = snapshot();
    }
    // The rows are copied here, before any worker exists, so the copy holds the drafts without a
    // single model answer.
    if (onParsed)
        post ([fn = onParsed, rows = result.rows, parsed] { fn (rows, parsed); });

    if (onRead)
        diagLog ("analyze: rows shown as they were read" + dot + "the first after "
                 + tenths ((readBegan - runBegan) / 1000.0) + " s" + dot + juce::String (reports) + " reports over "
                 + tenths ((now() - readBegan) / 1000.0) + " s, at most " + tenths (longestGap / 1000.0)
                 + " s apart, the count still for at most " + tenths (longestStill / 1000.0) + " s" + dot
                 + "heard on " + juce::String (std::max (1, EveryCore::usableThreads())) + " cores"
                 + dot + juce::String (measures.decoded()) + " of " + juce::String (askedAudio) + " decoded, the rest copies");
    diagLog ("analyze: " + juce::String (files.size()) + " files under " + lastName (folder.getFullPathName())
             + dot + "name parser done" + dot + "audio asked for " + juce::String (askedAudio) + ", settled "
             + juce::String (settled.load()) + dot + "key: " + (hasKey ? "yes" : "no") + dot + "model: " + model + dot
             + juce::String ((int) sendList.size()) + " to send, " + juce::String (kept) + " already answered"
             + (resendAll ? dot + "resend all" : juce::String()));

    result.hadKey = hasKey;
    result.kept = kept;
    // Without a key, with nothing to send or after a cancel, the drafts are the result and no
    // worker is started.
    if (! hasKey || sendList.empty() || result.cancelled)
    {
        // Set before the delivery, so that a callback which starts the next run finds this one
        // ended and waits briefly for the thread instead of being turned down. The same order
        // holds at the end of run.
        runEnded.store (true);
        deliver (std::move (result));
        return;
    }

    result.sent = toSend;
    // Built once before the workers start; they share it and only read it.
    systemText = systemPrompt (vocab);
    Schedule schedule;
    schedule.total = toSend;
    {
        std::lock_guard<std::mutex> hold (progressLock);
        // Elapsed seconds count from here, so listing and listening are not part of them.
        phaseStartMs = now();
    }
    {
        std::vector<std::thread> workers;
        // No more threads than batches. sendList isn't empty at this point, so there is at least
        // one.
        const int count = std::min ((toSend + kBatchSize - 1) / kBatchSize, kMaxWorkers);
        for (int w = 0; w < count; ++w)
            workers.emplace_back ([this, &schedule] { worker (schedule); });
        for (auto& w : workers)
            w.join();
    }

    result.batches = schedule.started;
    result.failed = schedule.failedBatches;
    result.retried = schedule.retriedBatches;
    result.rateLimitWaits = schedule.rateLimitWaits;
    result.cancelled = schedule.stop || threadShouldExit();
    result.gaveUp = schedule.gaveUp;
    result.refused = schedule.refused;
    // Limited to total because next can overshoot: with 50 rows and batches of 40 it ends at 80,
    // which becomes 50. A value below sent means that later rows were never claimed.
    result.stoppedAt = std::min (schedule.next, schedule.total);
    {
        std::lock_guard<std::mutex> hold (progressLock);
        result.seconds = (now() - phaseStartMs) / 1000.0;
        // lastError may stem from a first attempt that later succeeded, so it becomes the message
        // only if a batch failed for good.
        if (result.failed > 0)
            result.message = lastError;
    }

    auto line = "analyze: done" + dot + juce::String ((int) result.rows.size()) + " tagged, "
              + juce::String (result.answered) + " answered by the model of " + juce::String (result.sent)
              + " sent, " + juce::String (result.kept) + " kept from before" + dot + juce::String (result.batches)
              + " batches, " + juce::String (result.failed) + " failed, " + juce::String (result.retried)
              + " retried, " + juce::String (result.rateLimitWaits) + " rate-limit waits" + dot
              + tenths (result.seconds) + " s";
    if (result.cancelled)
        line << dot << "cancelled";
    if (result.gaveUp)
        line << dot << "gave up";
    if (result.stoppedAt < result.sent)
        line << dot << "stopped at " << juce::String (result.stoppedAt);
    if (result.message.isNotEmpty())
        line << dot << "last error: " << ai::hideKey (result.message, key); // whole, as the service gave it
    diagLog (line);

    runEnded.store (true);
    deliver (std::move (result));
}

// Claims one batch at a time, sees it through its retries and books the outcome, until the rows
// run out or a shared flag ends the run. Claiming and booking happen under progressLock; calls and
// pauses happen outside it, so that one waiting worker doesn't hold up the others.
void AiTagger::worker (Schedule& schedule)
{
    for (;;)
    {
        int startAt = 0, count = 0;
        Progress taken;
        {
            std::lock_guard<std::mutex> hold (progressLock);
            if (schedule.stop || schedule.gaveUp || schedule.refused || schedule.next >= schedule.total)
                return;
            startAt = schedule.next;
            count = std::min (schedule.total - schedule.next, schedule.batchSize);
            schedule.next += schedule.batchSize;
            schedule.started += 1;
            schedule.inFlight += 1;
            counters.inFlight = schedule.inFlight;
            taken = snapshot();
        }
        postProgress (taken);

        // Starts as failed, so leaving the loop below without setting it counts the batch as
        // failed.
        enum class End { answered, failed, cancelled } end = End::failed;
        bool refused = false, second = false;
        int waits = 0, overloadedRetries = 0, overloadedWaitedMs = 0;
        // attempt counts real tries, of which there are at most two. Waits for a rate limit or an
        // overloaded service repeat the same attempt; j counts the rate-limit waits within it.
        for (int attempt = 1, j = 0;;)
        {
            if (threadShouldExit())
            {
                end = End::cancelled;
                break;
            }
            const auto outcome = callBatch (startAt, count, attempt);
            if (outcome.code == 0)
            {
                end = End::answered;
                second = attempt == 2;
                break;
            }
            // A refusal would meet the next request too, so there is no second try, and the
            // refused flag keeps the other workers from claiming more.
            if (outcome.code == 3)
            {
                refused = true;
                break;
            }
            if (outcome.code == 4)
            {
                ai::AiCallResult overloaded;
                overloaded.overloaded = true;
                overloaded.retryAfterMs = outcome.retryAfterMs;
                // The count of overload waits runs on across both attempts. A result of 0 or less
                // means that waiting is over, and the batch then fails at once, even on its first
                // attempt.
                const int ms = ai::overloadedWaitMs (++overloadedRetries, overloaded);
                if (ms <= 0)
                {
                    std::lock_guard<std::mutex> hold (progressLock);
                    lastError = ai::stillOverloadedText (provider, overloadedRetries, overloadedWaitedMs) + "\n\n"
                              + lastError;
                    break;
                }
                overloadedWaitedMs += ms;
                pause (ms);
                continue;
            }
            // Up to four waits per attempt. A delay named by the service is capped at 60 s;
            // otherwise 5000 << j gives 5, 10, 20 and 40 s, 75 s in all. A fifth rate limit is
            // handled as an ordinary failure.
            if (outcome.code == 2 && j < 4)
            {
                const int ms = outcome.retryAfterMs > 0 ? std::min (outcome.retryAfterMs, 60000) : 5000 << j;
                ++j;
                ++waits;
                pause (ms);
                continue;
            }
            if (attempt == 1)
            {
                pause (2000);
                attempt = 2;
                j = 0;
                continue;
            }
            break;
        }

        Progress finished;
        {
            std::lock_guard<std::mutex> hold (progressLock);
            schedule.inFlight -= 1;
            schedule.rateLimitWaits += waits;
            if (end == End::cancelled)
                schedule.stop = true;
            else if (end == End::answered)
            {
                schedule.answeredBatches += 1;
                schedule.retriedBatches += second ? 1 : 0;
                schedule.consecutiveFailures = 0;
            }
            else
            {
                schedule.failedBatches += 1;
                schedule.refused = schedule.refused || refused;
                // Three failed batches in a row, from whichever workers, end the run; an answered
                // batch in between restarts the count.
                if (++schedule.consecutiveFailures >= 3)
                    schedule.gaveUp = true;
            }
            counters.inFlight = schedule.inFlight;
            counters.batchesDone = schedule.answeredBatches + schedule.failedBatches;
            finished = snapshot();
        }
        postProgress (finished);
    }
}

// Sends one slice of sendList and merges the answers into result.rows. The code it returns steers
// worker: 0 answered, 1 failed, 2 rate-limited, 3 refused, 4 overloaded. Errors go to lastError
// under the lock, as other workers may be writing it too.
AiTagger::BatchOutcome AiTagger::callBatch (int startAt, int count, int attempt)
{
    juce::StringArray paths;
    std::vector<library::SampleTags> rows;
    rows.reserve ((std::size_t) count);
    for (int k = 0; k < count; ++k)
    {
        const auto& row = result.rows[(std::size_t) sendList[(std::size_t) (startAt + k)]];
        paths.add (ai::utf8FromBytes (row.path.data(), row.path.size()));
        rows.push_back (row);
    }
    const auto userText = userPrompt (paths, rows, folder);

    juce::String reply, error;
    ai::AiCallResult call;
    BatchOutcome out;
    const auto at = "analyze: batch at " + juce::String (startAt);
    if (! ai::callService (provider, key, model, systemText, userText, reply, error, call, kBatchAfterTimeOut,
                           &callCancel))
    {
        // Tested before the 429 status, so a rate-limit reply that also reports no credit counts
        // as a refusal and isn't waited on. A cancelled call is never a refusal.
        const bool refusedKey = ! call.cancelled && (call.keyRejected || call.noCredit || call.modelGone);
        {
            std::lock_guard<std::mutex> hold (progressLock);
            lastError = error;
        }
        if (! call.cancelled && ! refusedKey && call.status == 429)
        {
            out.code = 2;
            out.retryAfterMs = call.retryAfterMs;
            diagLog (at + " rate-limited"
                     + (call.retryAfterMs >= 1 ? ", retry after " + juce::String (call.retryAfterMs) + " ms"
                                               : juce::String()));
            return out;
        }
        if (! call.cancelled && ! refusedKey && call.overloaded)
        {
            out.code = 4;
            out.retryAfterMs = call.retryAfterMs;
            diagLog (at + " overloaded");
            return out;
        }
        out.code = refusedKey ? 3 : 1;
        diagLog (at + " attempt " + juce::String (attempt) + juce::String::fromUTF8 (" failed \xe2\x80\x94 ")
                 + ai::hideKey (error, key));
        return out;
    }

    const auto answers = parseReply (reply.toStdString(), count, vocab);
    int answered = 0, corrected = 0;
    std::vector<bool> gotAnswer ((std::size_t) count, false);
    for (int k = 0; k < count; ++k)
    {
        const auto& answer = answers[(std::size_t) k];
        // An entry without a single field leaves its row as drafted and doesn't count as answered.
        if (! hasAnyField (answer))
            continue;
        result.rows[(std::size_t) sendList[(std::size_t) (startAt + k)]].retag (answer);
        gotAnswer[(std::size_t) k] = true;
        ++answered;
        corrected += correctedFields (answer);
    }

    // With no usable answer the rows keep their drafts, none is marked as asked, and onBatch is
    // not called.
    if (answered == 0)
    {
        std::lock_guard<std::mutex> hold (progressLock);
        lastError = ai::providerDisplayName (provider) + " answered " + model + " with nothing at all for "
                  + juce::String (count)
                  + juce::String::fromUTF8 (" samples \xe2\x80\x94 every file came back empty. The samples keep "
                                            "their name-parsed tags; try a smaller batch or a different model.");
    }
    if (answered == 0)
    {
        diagLog (at + " attempt " + juce::String (attempt)
                 + juce::String::fromUTF8 (" \xe2\x80\x94 the model said nothing for all ") + juce::String (count)
                 + ": " + ai::hideKey (reply, key).substring (0, 200));
        return out;
    }

    std::vector<library::SampleTags> copies;
    copies.reserve ((std::size_t) count);
    // If at least half the batch was answered, the silent rows are marked as well, and a later run
    // that finds them in its library won't send them again. Of 40 rows, 20 answers mark all 40,
    // while 19 mark only those 19.
    const bool markAll = count <= 2 * answered;
    for (int k = 0; k < count; ++k)
    {
        auto& row = result.rows[(std::size_t) sendList[(std::size_t) (startAt + k)]];
        if (markAll || gotAnswer[(std::size_t) k])
            row.asked = 2;
        // The whole batch is copied, silent rows included, so the callback gets each row in its
        // current state.
        copies.push_back (row);
    }
    Progress p;
    {
        std::lock_guard<std::mutex> hold (progressLock);
        result.answered += answered;
        counters.answered += answered;
        p = snapshot();
    }
    diagLog (at + " answered " + juce::String (answered) + " of " + juce::String (count) + ", corrected "
             + juce::String (corrected) + " draft fields");
    if (onBatch)
        post ([fn = onBatch, copies = std::move (copies), p] { fn (copies, p); });
    out.code = 0;
    return out;
}

// Tries a model on the first kBatchSize files in sorted order and returns the line it logs. It
// makes a single call without retries and blocks the caller throughout. It uses none of the run's
// members and discards the tagged rows.
juce::String AiTagger::bench (const juce::File& folder, ai::AiSettings& settings, const juce::String& modelText,
                              const library::UserVocab& vocabulary)
{
    auto files = collectAudioFiles (folder);
    // The range is clipped to the array, so a folder with fewer files keeps them all.
    files.removeRange (kBatchSize, files.size());
    std::vector<library::SampleTags> rows;
    rows.reserve ((std::size_t) files.size());
    for (const auto& path : files)
    {
        auto row = nameRow (path, vocabulary);
        if (! row.kind.value)
            library::measureSampleAudio (juce::File (path), row);
        rows.push_back (std::move (row));
    }

    const auto provider = settings.currentProvider();
    auto model = modelText.trim();
    // Blank text selects the model from the settings.
    if (model.isEmpty())
        model = settings.modelFor (ai::Role::Tagger);
    auto line = "bench " + ai::providerDisplayName (provider) + " " + model + ": " + juce::String (files.size())
              + " files under " + lastName (folder.getFullPathName());
    if (files.isEmpty())
    {
        line << dot << "no audio files";
        diagLog (line);
        return line;
    }

    const auto systemText = systemPrompt (vocabulary);
    const auto userText = userPrompt (files, rows, folder);
    const auto key = settings.keyFor (provider);
    juce::String reply, error;
    ai::AiCallResult call;
    if (! ai::callService (provider, key, model, systemText, userText, reply, error, call, kBenchAfterTimeOut))
    {
        line << dot << "failed after " << tenths (call.elapsedMs / 1000.0) << " s: " << firstLine (error);
        diagLog (line);
        return line;
    }

    const auto answers = parseReply (reply.toStdString(), files.size(), vocabulary);
    int answered = 0, genreOn = 0, styleOn = 0, corrected = 0;
    for (std::size_t k = 0; k < answers.size(); ++k)
    {
        if (! hasAnyField (answers[k]))
            continue;
        // The answer is merged into a copy. Genre and style are then counted on that merged row,
        // so a value already in the draft can count too, while corrected looks at the answer
        // alone.
        auto copy = rows[k];
        copy.retag (answers[k]);
        ++answered;
        genreOn += copy.genre.value && ! copy.genre.value->empty() ? 1 : 0;
        styleOn += copy.styleWords().empty() ? 0 : 1;
        corrected += correctedFields (answers[k]);
    }
    line << dot << tenths (call.elapsedMs / 1000.0) << " s" << dot << juce::String (reply.length())
         << " reply chars (prompt " << juce::String (userText.length()) << " + system "
         << juce::String (systemText.length()) << ")" << dot << "answered " << juce::String (answered) << " of "
         << juce::String (files.size()) << dot << "genre on " << juce::String (genreOn) << dot << "style on "
         << juce::String (styleOn) << dot << "corrected " << juce::String (corrected) << " draft fields";
    diagLog (line);
    return line;
}
} // namespace kobu::ui
