#include "passes/MasterListen.h"

#include "passes/SideFileWriting.h"

#include "kobu/Diagnostics.h"
#include "kobu/HearingFiles.h"
#include "kobu/listening/NoteDecoding.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace kobu::ui
{
MasterListen::MasterListen (ModelMaker make)
    : juce::Thread ("kobu-master-listen")
    , makeModel (std::move (make))
{
    if (!makeModel)
        makeModel = [] (int threads) { return kobu::harmony::makeNoteModel (threads); };
}

MasterListen::~MasterListen ()
{
    *alive = false;
    signalThreadShouldExit ();
    {
        // Dropping the waiting job under the lock means the thread cannot take it now
        // and lower the flag again, so the running model is stopped for good.
        const std::lock_guard<std::mutex> guard (lock);
        pending.reset ();
        stopRunning = true;
    }
    wake.signal ();
    stopThread (-1);
    noteModel.reset ();
}

void MasterListen::request (
    int player, std::shared_ptr<const kobu::SampleData> audio, std::string key, unsigned number, Answer done)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        pending = Job { player, std::move (audio), std::move (key), number, std::move (done) };
        // Raised under the same lock that publishes the job: the thread lowers it only
        // while taking a job, so a job taken now can never see a raise meant for it.
        stopRunning = true;
    }
    if (!isThreadRunning ())
        startThread (juce::Thread::Priority::low);
    wake.signal ();
}

void MasterListen::cancel ()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        pending.reset ();
        stopRunning = true;
    }
}

void MasterListen::run ()
{
    while (!threadShouldExit ())
    {
        std::optional<Job> job;
        {
            const std::lock_guard<std::mutex> guard (lock);
            job.swap (pending);
            if (job)
                stopRunning = false;
        }
        if (!job)
        {
            wake.wait (-1);
            continue;
        }
        if (takenHook)
            takenHook ();
        std::optional<kobu::harmony::Hearing> hearing = kobu::harmony::loadHearing (job->key);
        const bool stored = hearing.has_value ();
        if (!stored && job->audio != nullptr)
        {
            if (!modelTried)
            {
                modelTried = true;
                noteModel = makeModel (4);
                if (noteModel == nullptr)
                    kobu::diagLog ("master: no listener in this build (KOBU_WITH_LISTENER=OFF)");
            }
            if (noteModel != nullptr)
            {
                // Busy first, then let a library run that began before it finish:
                // the two models never run at once, and the hear pass waits from now on.
                listening = true;
                while (libraryRuns.load () > 0 && !stopRunning)
                    juce::Thread::sleep (2);
                const auto began = juce::Time::getMillisecondCounterHiRes ();
                auto heard = kobu::harmony::hearWithNoteModel (*job->audio, *noteModel, stopRunning);
                const double elapsed = juce::Time::getMillisecondCounterHiRes () - began;
                listening = false;
                if (!stopRunning)
                {
                    char ms[32];
                    std::snprintf (ms, sizeof (ms), "%.6g", elapsed);
                    kobu::diagLog ("master: heard player " + juce::String (job->player + 1) + " in "
                        + juce::String (ms) + " ms, " + juce::String ((int)heard.notes.size ()) + " notes, "
                        + (heard.tonal ? "tonal" : "not tonal"));
                    if (!job->key.empty ())
                        writeSideFile (
                            kobu::harmony::hearingFile (job->key), kobu::harmony::hearingText (heard), true);
                    hearing = std::move (heard);
                }
            }
        }
        if (stopRunning && !stored)
            continue; // a newer request or a cancel came in while listening: no answer
        juce::MessageManager::callAsync (
            [alive = alive, job = std::move (*job), hearing = std::move (hearing), stored] ()
            {
                if (*alive && job.done)
                    job.done (job.player, job.number, hearing, stored);
            });
    }
}
} // namespace kobu::ui
