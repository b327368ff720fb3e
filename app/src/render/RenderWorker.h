#pragma once

// The "kobu render" thread: works through a fixed list of jobs on its own
// copy of the project, bouncing players to WAV files, writing their rolls as
// MIDI files or copying their files, and keeps the status line the page
// polls, the files written and the summary. Several players render at once,
// one a thread of a small pool; their files are named and written in the
// order of the jobs, so a batch gives the names, the summary and the files a
// one-at-a-time batch gives.
//
//     auto worker = std::make_unique<kobu::ui::RenderPage::Worker> (project, std::move (jobs), folder,
//                                                                    48000.0, stemsPreparing);
//     worker->startThread();
//     ... every 83 ms: statusLine.setText (worker->status());
//     ... to stop: worker->signalThreadShouldExit(); worker->notify();

#include "RenderFiles.h"
#include "RenderPage.h"

#include "kobu/OfflineRender.h"
#include "kobu/SessionData.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kobu::ui
{
class RenderPage::Worker : public juce::Thread, private juce::Thread::Listener
{
public:
    /** Takes a copy of the project, the jobs, the folder the files go to,
        the rate every bounce is rendered and written at, and the page's
        question whether the stem separator is starting a job (may be
        empty). The caller then starts the thread. */
    Worker (const SessionData& project, std::vector<Job> jobs, const juce::File& folder, double sampleRate,
        std::function<bool ()> stemsPreparing);

    /** Signals the thread, wakes its wait and waits for it to end: every
        step of a job gives up within a block or a chunk once asked. */
    ~Worker () override;

    /** The thread body: every job until all are done or an exit is asked
        for, then the summary and `finished`. Up to `renderThreads` jobs run
        at once, the longest likely render first; a job's file is named and
        written only once every earlier job's is, and no job is taken more
        than twice `renderThreads` past the oldest unfinished one, so no more
        renders than that are held at a time. After an exit request the job that was the oldest unfinished
        one ends as it would alone; the later ones write nothing and do not
        count as done. */
    void run () override;

    /** One job; false with the reason in `error` when it fails. Its file
        goes to `written`. Any thread, one job at a time. */
    bool runJob (const Job& job, juce::String& error);

    /** Players rendered at once by default: the threads this process may run
        on less one, kept for the audio thread; at least 1. */
    static int defaultRenderThreads () noexcept;

    /** Copies of the status line and of the files written, under `lock`. */
    juce::String status () const;
    void setStatus (const juce::String& text);
    void addWritten (const juce::String& path);

    const SessionData project;
    const std::vector<Job> jobs;
    const juce::File folder;
    const double sampleRate;
    const int total;
    std::atomic<int> done { 0 };
    std::atomic<bool> finished { false };
    std::atomic<bool> waitingForStems { false };
    juce::CriticalSection lock; ///< guards statusText and written
    juce::String statusText;
    juce::StringArray written;
    const std::function<bool ()> stemsPreparing;
    /** Set before the thread starts; renderPlayerOffline by default. */
    OfflineRenderer renderOffline;
    /** Set before the thread starts: jobs run at once (1: one after
        another). */
    int renderThreads = defaultRenderThreads ();

private:
    /** What a bounce rendered before its file is written. */
    struct Rendered
    {
        bool ok = false;
        juce::String error;
        OfflineRender render;
    };

    void exitSignalSent () override;
    /** One thread of the pool: takes jobs and finishes them in turn. */
    void serveJobs ();
    /** "3 / 24   Deep Bass, Pad": the jobs finished plus one, the total and
        the names of the jobs being worked on, in job order. */
    juce::String progressLine () const;
    void showProgress ();
    /** A bounce's render, before the file: the wait for its stems, the
        offline render and the check for silence. */
    Rendered renderBounce (const Job& job, const juce::String& base);
    /** A job's file, written once every earlier job's is. */
    bool finishJob (const Job& job, Rendered& rendered, juce::String& error);
    bool writeBounce (const Job& job, const juce::String& base, Rendered& rendered, juce::String& error);
    bool copy (const Job& job, const juce::String& base, juce::String& error);
    bool midi (const Job& job, const juce::String& base, juce::String& error);
    void waitForStems (const Job& job);

    /** Raised with the thread's exit signal; the offline render reads it
        every block. */
    std::atomic<bool> stopping { false };
    juce::StringArray clipped;

    // The pool's hand-over, under `turns`: the earliest job not yet taken,
    // the next to finish, the oldest unfinished job when an exit was asked
    // (-1 before), the jobs taken and their weights (how long each is
    // likely to render), the jobs being worked on, the renders waiting for
    // their turn (by job) and the jobs waiting for their stems.
    std::mutex turns;
    std::condition_variable turnTaken;
    int nextJob = 0, nextToFinish = 0, lastToFinish = -1, stemWaits = 0;
    std::vector<bool> taken;
    std::vector<double> weights;
    std::vector<int> working;
    std::vector<std::unique_ptr<Rendered>> waiting;
    int wrote = 0;
    juce::StringArray failures;
};

/** The player index plus one as two digits: "01" to "24". */
juce::String playerNumber (int player);

/** The status line while a bounce waits for stems: "PREPARING STEMS" while
    the separator starts and nothing is ready, else "WAITING FOR STEMS "
    and the share of chunks ready in whole percent (0 without chunks, at
    most 100). */
juce::String stemWaitText (int ready, int total, bool preparing);

} // namespace kobu::ui
