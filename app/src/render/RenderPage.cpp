#include "RenderPage.h"

#include "RenderWorker.h"

#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"
#include "kobu/Transport.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kPollMs = 83;
constexpr double kDefaultRate = 48000.0;

bool hasFrames (const std::shared_ptr<const SampleData>& s) { return s != nullptr && s->frames > 0; }

bool kitHasFrames (const std::shared_ptr<const KitSet>& kit)
{
    if (kit == nullptr)
        return false;
    for (const auto& pad : kit->pads)
        if (hasFrames (pad))
            return true;
    return false;
}
} // namespace

RenderPage::RenderPage (Engine& e, Transport& t)
    : folder (savedFolder ())
    , engine (e)
    , transport (t)
{
    warn = [] (const juce::String& error)
    {
        juce::AlertWindow::showMessageBoxAsync (
            juce::MessageBoxIconType::WarningIcon, "Could not render", error);
    };
}

RenderPage::~RenderPage ()
{
    stopTimer ();
    worker.reset ();
}

juce::File RenderPage::savedFolder ()
{
    const auto saved = appDataFolder ().getChildFile ("render-folder.txt");
    if (saved.existsAsFile ())
    {
        const auto path = saved.loadFileAsString ().trim ();
        if (path.isNotEmpty ())
            return juce::File (path);
    }
    return musicFolder ().getChildFile ("Kobu Studio").getChildFile ("Renders");
}

double RenderPage::renderRate () const
{
    const double rate = transport.getSampleRate ();
    return rate > 0.0 ? rate : kDefaultRate;
}

bool RenderPage::isRunning () const { return worker != nullptr && !worker->finished.load (); }

bool RenderPage::start (const std::vector<int>& players, RenderKind kind, Done done)
{
    if (isRunning ())
    {
        if (done)
            done ({}, "a render is already going");
        return false;
    }
    return planRender (players, std::vector<int> (players.size (), (int)kind), std::move (done));
}

std::vector<RenderPage::Job> RenderPage::planJobs (const SessionData& project,
    const std::vector<int>& players, const std::vector<int>& kinds, bool& midiRequest) const
{
    std::vector<Job> jobs;
    midiRequest = false;
    for (size_t i = 0; i < players.size (); ++i)
    {
        const int p = players[i];
        if (p < 0 || p > 23)
            continue;
        Job job;
        job.player = p;
        job.kind = i < kinds.size () ? kinds[i] : (int)RenderKind::Bounce;
        job.sample = sampleOf ? sampleOf (p) : nullptr;
        job.kit = kitOf ? kitOf (p) : nullptr;
        if (sourcePathOf)
        {
            const auto path = sourcePathOf (p);
            if (juce::File::isAbsolutePath (path))
                job.source = juce::File (path);
        }
        const bool loaded = hasFrames (job.sample) || kitHasFrames (job.kit);
        job.name = loaded && nameOf ? nameOf (p) : juce::String ();

        if (job.kind == (int)RenderKind::Bounce)
        {
            if (const auto span = trackSpanOf ? trackSpanOf (p) : std::nullopt)
            {
                job.useSpan = true;
                job.bpm = span->bpm;
                job.offsetSeconds = span->offsetSeconds;
                job.startBar = span->startBar;
                job.startSeconds = span->startSeconds;
                job.seconds = 0.0;
                const bool loop = span->loop && span->bpm > 0.0 && span->loopEndBar > span->loopStartBar;
                if (loop)
                {
                    const double from = std::floor (span->loopStartBar);
                    job.startBar = (int)from;
                    job.seconds = (span->loopEndBar - from) * 4.0 * 60.0 / span->bpm;
                }
                juce::String line = "render: strip " + juce::String (p + 1) + " is a TRACK, ";
                if (span->loop)
                    line << "its LOOP bars " << juce::String (span->loopStartBar, 2) << "-"
                         << juce::String (span->loopEndBar, 2);
                else
                    line << "the song from bar " << span->startBar;
                line << " (" << juce::String (job.seconds, 2) << " s of song; 0 = to its end)";
                diagLog (line);
            }
            const int mask = stemMaskOf ? stemMaskOf (p) : 0;
            if (stemMaskOf && stemsOf && mask != 0 && !(stemsWaiting && stemsWaiting (p)))
                job.stems = stemsOf (p);
        }

        bool keep = false;
        if (job.kind == (int)RenderKind::Midi)
        {
            midiRequest = true;
            keep = (size_t)p < project.players.size () && !project.players[(size_t)p].notes.empty ();
        }
        else
            keep = loaded;
        if (keep)
            jobs.push_back (std::move (job));
    }
    return jobs;
}

bool RenderPage::planRender (const std::vector<int>& players, const std::vector<int>& kinds, Done done)
{
    if (const auto made = folder.createDirectory (); made.failed ())
    {
        const auto error = made.getErrorMessage ();
        if (warn)
            warn (error);
        if (done)
            done ({}, error);
        return false;
    }
    const SessionData project = captureSession ? captureSession () : SessionData {};

    bool midiRequest = false;
    auto jobs = planJobs (project, players, kinds, midiRequest);
    if (jobs.empty ())
    {
        if (done)
            done ({}, midiRequest ? "no parts written on those players" : "nothing loaded on those players");
        return false;
    }
    worker.reset ();
    worker = std::make_unique<Worker> (project, std::move (jobs), folder, renderRate (), stemsPreparing);
    if (renderOffline)
        worker->renderOffline = renderOffline;
    onFinished = std::move (done);
    worker->startThread ();
    startTimer (kPollMs);
    return true;
}

void RenderPage::timerCallback ()
{
    if (worker == nullptr)
    {
        stopTimer ();
        return;
    }
    if (worker->finished.load ())
    {
        stopTimer ();
        if (auto finished = std::move (onFinished))
        {
            onFinished = nullptr;
            juce::StringArray files;
            {
                const juce::ScopedLock hold (worker->lock);
                files = worker->written;
            }
            finished (files, worker->status ());
        }
    }
    repaint ();
}
} // namespace kobu::ui
