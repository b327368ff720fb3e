#pragma once

// The "kobu render" thread: works through a fixed list of jobs on its own
// copy of the project, bouncing players to WAV files, writing their rolls as
// MIDI files or copying their files, and keeps the status line the page
// polls, the files written and the summary.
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
#include <functional>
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

    /** The thread body: every job in order until all are done or an exit is
        asked for, then the summary and `finished`. */
    void run () override;

    /** One job; false with the reason in `error` when it fails. Its file
        goes to `written`. Any thread, one job at a time. */
    bool runJob (const Job& job, juce::String& error);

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

private:
    void exitSignalSent () override;
    juce::String progressLine (const Job& job) const;
    bool bounce (const Job& job, const juce::String& base, juce::String& error);
    bool copy (const Job& job, const juce::String& base, juce::String& error);
    bool midi (const Job& job, const juce::String& base, juce::String& error);
    void waitForStems (const Job& job);

    /** Raised with the thread's exit signal; the offline render reads it
        every block. */
    std::atomic<bool> stopping { false };
    juce::StringArray clipped;
};

/** The player index plus one as two digits: "01" to "24". */
juce::String playerNumber (int player);

/** The status line while a bounce waits for stems: "PREPARING STEMS" while
    the separator starts and nothing is ready, else "WAITING FOR STEMS "
    and the share of chunks ready in whole percent (0 without chunks, at
    most 100). */
juce::String stemWaitText (int ready, int total, bool preparing);

} // namespace kobu::ui
