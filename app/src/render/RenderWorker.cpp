#include "RenderWorker.h"

#include "kobu/Diagnostics.h"
#include "kobu/Pattern.h"
#include "kobu/PlayerState.h"
#include "kobu/threads/EveryCore.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>

namespace kobu::ui
{
namespace
{
constexpr int kBlockSize = 512;
constexpr int kStemPollMs = 100;
constexpr int kMaxBaseName = 128;
constexpr size_t kCopyChunk = 1 << 20;
constexpr float kClipPeak = 0.999f;
/** At or below this peak a render holds nothing anyone hears: the level
    the engine counts a channel audible above. */
constexpr float kSilentPeak = 1e-5f;

const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

/** The player number, a space and the name up to its last ".", without the
    characters file systems refuse, at most 128 characters. */
juce::String baseNameOf (const RenderPage::Job& job)
{
    const int lastDot = job.name.lastIndexOfChar ('.');
    const auto name = lastDot >= 0 ? job.name.substring (0, lastDot) : job.name;
    return (playerNumber (job.player) + " " + name)
        .removeCharacters ("\"#@,;:<>*^|?\\/")
        .substring (0, kMaxBaseName);
}

/** "05 Deep Bass 124bpm 4bar": the tempo rounded, the bars with at most two
    decimals and no trailing zeros. */
juce::String decoratedName (const juce::String& base, double bpm, double bars)
{
    auto length = juce::String (bars, 2);
    if (length.containsChar ('.'))
        length = length.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return base + " " + juce::String (roundHalfEven (bpm)) + "bpm " + length + "bar";
}

/** The extension of a source path: from its last "." when that comes after
    the last folder separator, else none. */
juce::String extensionOf (const juce::String& path)
{
    const int lastDot = path.lastIndexOfChar ('.');
    const int lastSlash = std::max (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return lastDot > lastSlash ? path.substring (lastDot) : juce::String ();
}

/** A rough measure of how long a job's render runs, only to take the
    longest first when several run at once: the seconds of music it plays
    (a pass and about three bars of pre-roll, lead and tail), twice over for
    a player whose sample is time-stretched, whose stretch runs as long as
    all the rest. Writing a roll or copying a file counts nothing. */
double renderWeight (const SessionData& project, const RenderPage::Job& job)
{
    if (job.kind == (int)RenderKind::Midi || job.kind == (int)RenderKind::Copy
        || job.player < 0 || (size_t)job.player >= project.players.size ())
        return 0.0;
    const auto& p = project.players[(size_t)job.player];
    const double secondsPerBar = 240.0 / std::max (20.0, project.bpm);
    const double sampleSeconds = job.sample != nullptr && job.sample->sampleRate > 0.0f
        ? (double)job.sample->frames / job.sample->sampleRate
        : 0.0;
    double seconds = 0.0;
    bool stretched = false;
    if (job.useSpan)
    {
        seconds = job.seconds > 0.0 ? job.seconds : std::max (0.0, sampleSeconds - job.startSeconds);
        stretched = true;
    }
    else if (!p.notes.empty () && (p.mode != ModeLoop || p.loopFollowsRoll))
        seconds = (p.seqLengthBarsX100 >= 1 ? p.seqLengthBarsX100 / 100.0 : patternLengthBeats (p.notes) / 4.0)
            * secondsPerBar;
    else if (p.mode == ModeLoop && p.loopLengthBarsX100 >= 1)
        seconds = p.loopLengthBarsX100 / 100.0 * secondsPerBar;
    else
        seconds = sampleSeconds;
    stretched = stretched || (p.mode == ModeLoop && !p.pitchMode && job.sample != nullptr);
    const double played = std::isfinite (seconds) ? seconds + 3.0 * secondsPerBar : 0.0;
    return stretched ? 2.0 * played : played;
}

/** A file of that name in the folder that does not exist yet: "(2)",
    "(3)" and so on go in before the extension. */
juce::File freeFile (const juce::File& folder, const juce::String& stem, const juce::String& extension)
{
    return folder.getNonexistentChildFile (stem, extension, true);
}
} // namespace

juce::String playerNumber (int player) { return juce::String (player + 1).paddedLeft ('0', 2); }

juce::String stemWaitText (int ready, int total, bool preparing)
{
    if (preparing && ready <= 0)
        return "PREPARING STEMS";
    const int percent = total > 0 ? std::min (100, (int)((juce::int64)std::max (ready, 0) * 100 / total)) : 0;
    return "WAITING FOR STEMS " + juce::String (percent) + "%";
}

RenderPage::Worker::Worker (const SessionData& projectIn, std::vector<Job> jobsIn, const juce::File& folderIn,
    double rate, std::function<bool ()> preparing)
    : juce::Thread ("kobu render")
    , project (projectIn)
    , jobs (std::move (jobsIn))
    , folder (folderIn)
    , sampleRate (rate)
    , total ((int)jobs.size ())
    , stemsPreparing (std::move (preparing))
    , renderOffline (renderPlayerOffline)
{
    addListener (this);
}

RenderPage::Worker::~Worker ()
{
    signalThreadShouldExit ();
    notify ();
    waitForThreadToExit (-1);
    removeListener (this);
}

void RenderPage::Worker::exitSignalSent ()
{
    stopping = true;
    {
        const std::lock_guard<std::mutex> held (turns);
        if (lastToFinish < 0)
            lastToFinish = nextToFinish;
    }
    turnTaken.notify_all ();
}

juce::String RenderPage::Worker::status () const
{
    const juce::ScopedLock held (lock);
    return statusText;
}

void RenderPage::Worker::setStatus (const juce::String& text)
{
    const juce::ScopedLock held (lock);
    statusText = text;
}

void RenderPage::Worker::addWritten (const juce::String& path)
{
    const juce::ScopedLock held (lock);
    written.add (path);
}

int RenderPage::Worker::defaultRenderThreads () noexcept
{
    return std::max (1, EveryCore::usableThreads () - 1);
}

juce::String RenderPage::Worker::progressLine () const
{
    juce::StringArray names;
    for (int index : working)
        names.add (jobs[(size_t)index].name);
    return juce::String (done.load () + 1) + " / " + juce::String (total) + "   " + names.joinIntoString (", ");
}

void RenderPage::Worker::showProgress ()
{
    juce::String line;
    {
        const std::lock_guard<std::mutex> held (turns);
        // While a job waits for its stems the line says so; an empty list
        // keeps the line of the jobs just finished.
        if (stemWaits > 0 || working.empty ())
            return;
        line = progressLine ();
    }
    setStatus (line);
}

void RenderPage::Worker::run ()
{
    const int threads = std::clamp (renderThreads, 1, std::max (1, total));
    waiting.resize ((size_t)total);
    taken.assign ((size_t)total, false);
    // One thread takes the jobs in order; a pool takes the longest first, so
    // no long render begins last and runs on alone at the end.
    weights.assign ((size_t)total, 0.0);
    if (threads > 1)
        for (size_t i = 0; i < jobs.size (); ++i)
            weights[i] = renderWeight (project, jobs[i]);
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i)
    {
        try
        {
            helpers.emplace_back (
                [this]
                {
                    juce::Thread::setCurrentThreadName ("kobu render");
                    serveJobs ();
                });
        }
        catch (const std::system_error&)
        {
            break; // the threads there are share the jobs
        }
    }
    serveJobs ();
    for (auto& helper : helpers)
        helper.join ();

    const auto clipText = clipped.isEmpty () ? juce::String ()
                                             : juce::String::fromUTF8 ("  \xe2\x9a\xa0 clipped: ")
            + clipped.joinIntoString (", ") + " (turn the channel fader down and render again)";
    if (threadShouldExit ())
        setStatus ("stopped after " + juce::String (wrote) + " of " + juce::String (total));
    else if (!failures.isEmpty ())
        setStatus (juce::String (wrote) + " written" + dot + failures.joinIntoString (dot) + clipText);
    else
        setStatus (juce::String (wrote) + (wrote == 1 ? " file" : " files") + " written" + clipText);
    finished = true;
}

void RenderPage::Worker::serveJobs ()
{
    // Renders finished ahead of an earlier job wait here for their turn
    // while their thread takes another job, so a long player holds up no
    // thread; the window bounds the renders held to twice the pool.
    const int window = 2 * std::max (1, renderThreads);
    for (;;)
    {
        int index = 0;
        {
            std::unique_lock<std::mutex> held (turns);
            turnTaken.wait (held,
                [&] { return lastToFinish >= 0 || nextJob >= total || nextJob < nextToFinish + window; });
            if (lastToFinish >= 0 || nextJob >= total)
                return;
            // The heaviest job not yet taken inside the window; the earliest
            // of equals.
            index = nextJob;
            for (int j = nextJob + 1; j < std::min (total, nextToFinish + window); ++j)
                if (!taken[(size_t)j] && weights[(size_t)j] > weights[(size_t)index])
                    index = j;
            taken[(size_t)index] = true;
            while (nextJob < total && taken[(size_t)nextJob])
                ++nextJob;
            working.insert (std::upper_bound (working.begin (), working.end (), index), index); // in job order
        }
        showProgress ();

        const Job& job = jobs[(size_t)index];
        auto rendered = std::make_unique<Rendered> ();
        if (job.kind != (int)RenderKind::Midi && job.kind != (int)RenderKind::Copy)
            *rendered = renderBounce (job, baseNameOf (job));
        std::unique_lock<std::mutex> held (turns);
        working.erase (std::find (working.begin (), working.end (), index));
        waiting[(size_t)index] = std::move (rendered);
        // The thread that brings the oldest unfinished job finishes it and
        // every later one already waiting, one after another: the names,
        // the summary and the files written come in job order.
        while (nextToFinish < total && waiting[(size_t)nextToFinish] != nullptr)
        {
            const int next = nextToFinish;
            auto mine = std::move (waiting[(size_t)next]);
            const bool keep = lastToFinish < 0 || next <= lastToFinish;
            held.unlock ();
            if (keep)
            {
                juce::String error;
                if (finishJob (jobs[(size_t)next], *mine, error))
                    ++wrote;
                else
                    failures.add (jobs[(size_t)next].name + ": " + error);
                done.fetch_add (1);
            }
            mine.reset (); // its samples go outside the lock
            held.lock ();
            ++nextToFinish;
            turnTaken.notify_all ();
        }
        held.unlock ();
        showProgress ();
    }
}

bool RenderPage::Worker::runJob (const Job& job, juce::String& error)
{
    Rendered rendered;
    if (job.kind != (int)RenderKind::Midi && job.kind != (int)RenderKind::Copy)
        rendered = renderBounce (job, baseNameOf (job));
    return finishJob (job, rendered, error);
}

bool RenderPage::Worker::finishJob (const Job& job, Rendered& rendered, juce::String& error)
{
    const auto base = baseNameOf (job);
    switch (job.kind)
    {
    case (int)RenderKind::Midi:
        return midi (job, base, error);
    case (int)RenderKind::Copy:
        return copy (job, base, error);
    default:
        return writeBounce (job, base, rendered, error);
    }
}

bool RenderPage::Worker::midi (const Job& job, const juce::String& base, juce::String& error)
{
    const auto roll = exportRollNotes (project, job.player);
    if (!roll.ok)
    {
        error = juce::String::fromUTF8 (roll.error.c_str ());
        return false;
    }
    const auto file = freeFile (folder, decoratedName (base, project.bpm, roll.bars), ".mid");
    if (!writeMidiFile (file, roll, job.name, error))
        return false;
    addWritten (file.getFullPathName ());
    return true;
}

bool RenderPage::Worker::copy (const Job& job, const juce::String& base, juce::String& error)
{
    if (job.source.getFullPathName ().isEmpty () || !job.source.existsAsFile ())
    {
        error = "the file is gone";
        return false;
    }
    const auto file = freeFile (folder, base, extensionOf (job.source.getFullPathName ()));
    juce::FileInputStream in (job.source);
    StagedFile staged (file);
    auto* out = staged.stream ();
    if (!in.openedOk () || out == nullptr)
    {
        error = "could not copy";
        return false;
    }
    // In chunks, so a stop is taken within one of them; the staged file then
    // goes with nothing left behind.
    juce::HeapBlock<char> chunk (kCopyChunk);
    for (;;)
    {
        if (stopping)
        {
            error = "stopped";
            return false;
        }
        const int got = in.read (chunk.get (), (int)kCopyChunk);
        if (got < 0)
        {
            error = "could not copy";
            return false;
        }
        if (got == 0)
            break;
        if (!out->write (chunk.get (), (size_t)got))
        {
            error = "could not copy";
            return false;
        }
    }
    if (in.getStatus ().failed () || !staged.commit ())
    {
        error = "could not copy";
        return false;
    }
    addWritten (file.getFullPathName ());
    return true;
}

void RenderPage::Worker::waitForStems (const Job& job)
{
    {
        const std::lock_guard<std::mutex> held (turns);
        ++stemWaits;
    }
    waitingForStems = true;
    while (!job.stems->isComplete () && !job.stems->failed && !threadShouldExit ())
    {
        int ready = 0, chunks = 0;
        for (const auto& other : jobs)
            if (other.stems != nullptr && !other.stems->isComplete ())
            {
                ready += other.stems->readyChunks.load ();
                chunks += other.stems->chunkCount;
            }
        setStatus (stemWaitText (ready, chunks, stemsPreparing ? stemsPreparing () : false));
        std::unique_lock<std::mutex> held (turns);
        turnTaken.wait_for (held, std::chrono::milliseconds (kStemPollMs), [this] { return stopping.load (); });
    }
    {
        const std::lock_guard<std::mutex> held (turns);
        waitingForStems = --stemWaits > 0;
    }
    if (!threadShouldExit ())
        showProgress ();
}

RenderPage::Worker::Rendered RenderPage::Worker::renderBounce (const Job& job, const juce::String& base)
{
    Rendered out;
    if (job.stems != nullptr && !job.stems->isComplete ())
    {
        waitForStems (job);
        if (threadShouldExit ())
        {
            out.error = "stopped while waiting for its stems";
            return out;
        }
    }
    if (job.stems != nullptr && job.stems->failed)
    {
        out.error = "its stems could not be separated";
        return out;
    }

    OfflineRenderOptions options;
    options.sampleRate = sampleRate;
    options.blockSize = kBlockSize;
    options.isolate = false;
    options.stems = job.stems;
    options.track = job.useSpan;
    options.bpm = job.bpm;
    options.firstBeatSec = job.offsetSeconds;
    options.startBar = job.startBar;
    options.startSec = job.startSeconds;
    options.spanSeconds = job.seconds;
    options.stop = &stopping;
    out.render = renderOffline (project, job.player, job.sample, options, job.kit);
    if (!out.render.ok)
    {
        out.error = juce::String::fromUTF8 (out.render.error.c_str ());
        return out;
    }
    // A player that has something to play and plays nothing here: saying
    // "written" would hand the musician a file of silence.
    if (!(out.render.peak > kSilentPeak))
    {
        out.error = "it came out silent";
        diagLog ("render: " + base + " came out silent, no file written");
        return out;
    }
    out.ok = true;
    return out;
}

bool RenderPage::Worker::writeBounce (const Job& job, const juce::String& base, Rendered& rendered,
    juce::String& error)
{
    if (!rendered.ok)
    {
        error = rendered.error;
        return false;
    }
    const auto& result = rendered.render;
    if (result.peak >= kClipPeak)
        clipped.add (playerNumber (job.player));

    OfflineRenderOptions renderedAt;
    renderedAt.sampleRate = sampleRate;
    const auto file = freeFile (folder, decoratedName (base, project.bpm, result.bars), ".wav");
    if (!writeWavFile (file, result.left, result.right, renderedAt.renderRate (), error))
        return false;
    addWritten (file.getFullPathName ());
    return true;
}
} // namespace kobu::ui
