// The share flow's steps; what to send, count and say is decided in
// render/ShareFlow.

#include "render/ShareController.h"

#include "common/OpenExternally.h"
#include "common/UiState.h"
#include "project/UpdateCheck.h"
#include "render/SharePlan.h"

#include "kobu/Diagnostics.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace
{
using kobu::share::What;
// Wait between two counts while samples are still being read. Each recount that finds reading
// unfinished arms the next wait, so polling ends by itself once all is read or the dialog is
// hidden.
constexpr int kRecountPollMs = 400;
/** How often an open dialog looks whether a missing sample is back. */
constexpr int kMissingPollMs = 1000;

// Log text only: the enum's number, then the index, so index 3 ends in "@3".
juce::String targetText (What what, int index)
{
    return juce::String ((int) what) + " @" + juce::String (index);
}
} // namespace

namespace kobu::ui
{
ShareController::ShareController (const SceneGrid& grid_, Host& host_, Port port_)
    : grid (grid_), host (host_), port (std::move (port_))
{
}

// Made on first use. shareJobRuns() tests the pointer itself, so asking about a job never creates
// the state.
ShareFlowState& ShareController::shareState()
{
    if (flowState == nullptr)
        flowState = std::make_unique<ShareFlowState>();
    return *flowState;
}

// Stays true after a cancel, until finishShare() has moved the job out of the state.
bool ShareController::shareJobRuns() const noexcept { return flowState != nullptr && flowState->shareJob != nullptr; }

void ShareController::cancelShare()
{
    if (shareJobRuns())
        flowState->shareJob->cancel();
}

// Held in memory here; closeShare() and startShare() write it out.
void ShareController::keepArtist (const juce::String& artist) { uiState().shareArtist = artist; }

void ShareController::openShareLink (const juce::String& link) { openLinkFromOutside (link, UpdateCheck::siteHost()); }

// A negative index names no target: it closes a shown dialog, or opens a hidden one on the default
// target. An index of 0 or more points the dialog there, shown or not, unless a job runs.
void ShareController::openShare (What what, int index)
{
    if (index < 0)
    {
        if (port.dialog.shown())
        {
            closeShare(); // the scenes panel's button toggles the dialog
            return;
        }
        const auto target = defaultShareTarget();
        what = target.first;
        index = target.second;
    }
    // While a job runs, the requested target is ignored, so the dialog keeps naming what is being
    // sent.
    if (! shareJobRuns())
    {
        port.dialog.open (makeShareTarget (what, index), uiState().shareArtist);
        setShareTarget (what, index);
    }
    // Read back from the dialog, because the arguments were dropped if a job runs.
    const auto target = port.dialog.target();
    // setShareTarget() marks only when the dialog is shown, which it is not yet on a first
    // opening.
    port.markTarget (target.what, target.index);
    port.sharing (true);
    port.dialog.show (true);
    port.raise();
    // A sample that could not be read and is back now is read again: the
    // counts wait for it.
    port.forgetFailedReads();
    // Must come after show (true), since a recount returns at once while the dialog is hidden.
    recountShare();
    kobu::diagLog ("share: sheet open on " + targetText (target.what, target.index));
}

void ShareController::closeShare()
{
    if (! port.dialog.shown())
        return;
    if (shareJobRuns())
        flowState->shareJob->cancel(); // stops it unless it is publishing
    uiState().save();
    port.dialog.show (false);
    port.markTarget (What::Song, -1);
    port.sharing (false);
    kobu::diagLog ("share: sheet closed");
}

std::pair<What, int> ShareController::defaultShareTarget() const
{
    const auto t = kobu::share::defaultShareTarget (grid, port.focus());
    return { t.what, t.index };
}

// Titles arrive as UTF-8 in a std::string; fromUTF8 keeps letters outside ASCII intact.
ShareTarget ShareController::makeShareTarget (What what, int index) const
{
    const auto title = what == What::Column ? kobu::share::partTitle (grid, index)
                                            : kobu::share::songTitle (grid, index);
    return { what, index, juce::String::fromUTF8 (title.c_str()) };
}

void ShareController::setShareTarget (What what, int index)
{
    // Tells the dialog whether the target is at either end. With rows 2, 5 and 9, index 5 is
    // neither, 9 is last. An empty list counts as both, and the test comes first because front()
    // and back() need an element.
    const auto list = kobu::share::rowsToShare (grid, what);
    const bool first = list.empty() || index <= list.front();
    const bool last = list.empty() || list.back() <= index;
    port.dialog.point (makeShareTarget (what, index), first, last);
    if (port.dialog.shown())
        port.markTarget (what, index);
}

void ShareController::setShareWhat (What what)
{
    if (port.dialog.busy() || shareJobRuns())
        return;
    const auto target = port.dialog.target();
    const int index = kobu::share::switchedIndex (grid, port.focus(), { target.what, target.index }, what);
    setShareTarget (what, index);
    recountShare();
    kobu::diagLog ("share: send " + targetText (what, index));
}

void ShareController::stepShareTarget (int direction)
{
    if (port.dialog.busy() || shareJobRuns())
        return;
    const auto target = port.dialog.target();
    const int index = kobu::share::steppedIndex (kobu::share::rowsToShare (grid, target.what), target.index, direction);
    // An unchanged index means there was nowhere to step, so no recount is needed.
    if (index == target.index)
        return;
    setShareTarget (target.what, index);
    recountShare();
}

// Sets reading when a cell in the plan is not ready yet. The plan is returned all the same, but
// what it lists as missing is not final then, so callers must look at reading first.
kobu::share::Plan ShareController::planShare (const ShareTarget& target, bool& reading) const
{
    reading = false;
    const auto sections = kobu::share::planPackage (grid, target.what, target.index, port.tempo());
    // Sections with a negative row or column have no grid cell to wait for.
    for (const auto& s : sections)
        if (s.row >= 0 && s.column >= 0)
            if (const auto* cell = grid.cell (s.row, s.column); cell != nullptr && ! port.cellReady (*cell))
                reading = true;
    // The same lookup the request takes its samples from, so that what the
    // plan counts as found is what the job is handed.
    const auto loaded = port.samples();
    return kobu::share::collectClips (sections, kobu::share::shareSampleLookup (sections, loaded));
}

void ShareController::recountShare()
{
    if (! port.dialog.shown() || port.dialog.busy())
        return;
    bool reading = false;
    const auto plan = planShare (port.dialog.target(), reading);
    const auto counts = kobu::share::countPlan (plan);
    std::string problem;
    // A sample still being read would look missing, so problems are judged only after reading
    // ends. Limits come first, and a missing sample is named only if they hold.
    if (! reading)
    {
        problem = kobu::share::checkLimits (plan, counts);
        if (problem.empty() && ! plan.missing.empty())
        {
            // Only the first missing sample is named. Its section and player are indices into the
            // plan: section 1, player 2 leads to sections[1].session.players[2].
            const auto& m = plan.missing.front();
            problem = kobu::share::missingSampleText (
                plan.sections[(size_t) m.section].session.players[(size_t) m.player].samplePath);
        }
    }
    // Bytes are shown in units of 1024 * 1024, so 3145728 becomes 3.0.
    port.dialog.counts (counts.sections, counts.players, counts.loops, counts.midiFiles,
        (double) counts.bytes / 1048576.0, juce::String::fromUTF8 (kobu::share::sectionsText (plan).c_str()),
        juce::String::fromUTF8 (problem.c_str()), reading);

    auto& flow = shareState();
    // Emptied while reading, which also lets a watch already under way end at its next look.
    flow.missingPaths = reading ? std::vector<std::string>() : kobu::share::missingSamplePaths (plan);
    if (! flow.missingPaths.empty())
        watchMissingShareSamples();
    // Edits and steps can recount many times within one wait; the flag keeps them to a single
    // timer.
    if (reading && ! flow.recountPending)
    {
        port.readSamples();
        flow.recountPending = true;
        // The weak reference turns the callback into a no-op if the controller is gone by then.
        host.after (kRecountPollMs, [safe = juce::WeakReference<ShareController> (this)]
        {
            if (auto* self = safe.get())
            {
                // Cleared before the recount, or that recount could not arm the next wait.
                self->shareState().recountPending = false;
                self->recountShare();
            }
        });
    }
}

// Looks once per interval and arms itself again while nothing is back. The flag allows one watch
// at a time, however often recounts ask for it.
void ShareController::watchMissingShareSamples()
{
    auto& flow = shareState();
    if (flow.missingWatch)
        return;
    flow.missingWatch = true;
    host.after (kMissingPollMs, [safe = juce::WeakReference<ShareController> (this)]
    {
        auto* self = safe.get();
        if (self == nullptr)
            return;
        auto& f = self->shareState();
        // Cleared before the checks, so that both the re-arm below and a later recount can start a
        // new watch.
        f.missingWatch = false;
        if (! self->port.dialog.shown() || self->port.dialog.busy() || f.missingPaths.empty())
            return;
        if (! kobu::share::anyFileIsBack (f.missingPaths))
        {
            self->watchMissingShareSamples();
            return;
        }
        // Put back: read again, and counted once it is.
        self->port.forgetFailedReads();
        // No re-arm here: the recount starts the watch itself if paths are still missing.
        self->recountShare();
    });
}

// An edit may remove the target or change its title and neighbours. With target 3 and rows 1, 2
// and 4 left, the dialog closes; otherwise it is pointed at the same index again to refresh them.
void ShareController::followShareAfterGridEdit()
{
    if (! port.dialog.shown() || port.dialog.busy())
        return;
    const auto target = port.dialog.target();
    const auto list = kobu::share::rowsToShare (grid, target.what);
    if (std::find (list.begin(), list.end(), target.index) == list.end())
    {
        closeShare();
        return;
    }
    setShareTarget (target.what, target.index);
    recountShare();
}

void ShareController::startShare()
{
    if (shareJobRuns())
        return;
    uiState().save(); // the artist name survives a restart
    bool reading = false;
    const auto target = port.dialog.target();
    // Planned afresh at the press, since the counts on show may be older than the grid.
    auto plan = planShare (target, reading);
    if (reading || plan.clips.empty() || ! kobu::share::checkLimits (plan, kobu::share::countPlan (plan)).empty())
    {
        // Shows why nothing was started, or waits for the samples still being read.
        recountShare();
        return;
    }
    auto& flow = shareState();
    // Taken before the plan is moved into the request.
    const auto key = kobu::share::shareRenderKey (plan, target.what, target.index);
    const auto title = port.dialog.title();
    const auto artist = port.dialog.artist();
    const auto loaded = port.samples();
    auto request = kobu::share::makeShareRequest (std::move (plan), kobu::share::sharePackageFolder(), title, artist,
        loaded, port.kitSamples);
    // Compares against the previous job's key, so keptRenderKey may be overwritten only
    // afterwards.
    auto earlier = kobu::share::reusePackage (flow.keptPackage, flow.keptRenderKey, key, request.texts);
    flow.keptRenderKey = key;
    // Noted now, because the move below leaves earlier empty.
    const bool reused = earlier != nullptr;
    runShareJob (std::make_unique<ShareJob> (std::move (request), std::move (earlier),
                     kobu::share::shareConnection (title, artist)),
        reused);
}

void ShareController::runShareJob (std::unique_ptr<ShareJob> job, bool reused)
{
    auto& flow = shareState();
    if (flow.shareJob != nullptr || job == nullptr)
        return;
    // The raw pointer stays valid when ownership moves into the state below.
    auto* j = job.get();
    j->onProgress = [this] (ShareJob::Progress p)
    {
        if (p.stage == ShareJob::stageRendering)
            port.dialog.rendering (p.done, p.total);
        else if (p.stage == ShareJob::stageSending)
            port.dialog.sending (p.bytesDone, p.bytesTotal);
        else
            port.dialog.publishing();
    };
    // The result is parked in the state, where finishShare() picks it up.
    j->onDone = [this] (ShareJob::Result r)
    {
        shareState().finished = std::move (r);
        finishShare();
    };
    flow.shareJob = std::move (job);

    const auto target = port.dialog.target();
    const auto loops = (int) j->request.plan.clips.size();
    if (reused && j->earlier != nullptr)
    {
        // A reused package goes straight to sending: files of 1000 and 500 bytes start the display
        // at 0 of 1500.
        double bytes = 0.0;
        for (const auto& f : j->earlier->files)
            bytes += (double) f.bytes;
        port.dialog.sending (0.0, bytes);
    }
    else
        port.dialog.rendering (0, loops);
    kobu::diagLog ("share: pressed on " + targetText (target.what, target.index) + ", " + juce::String (loops)
                   + " loops");
    // Started last, once the callbacks are set, the state owns the job and its request has been
    // read here.
    j->startThread();
}

void ShareController::finishShare()
{
    auto& flow = shareState();
    // Moved out and reset, so the state does not hold on to the package through the old result.
    const auto result = std::move (flow.finished);
    flow.finished = {};
    // The job is not deleted inside its own callback: a later message does it.
    if (auto job = std::shared_ptr<ShareJob> (std::move (flow.shareJob)))
        juce::MessageManager::callAsync ([job] {});

    const auto host = UpdateCheck::siteHost();
    const auto outcome = kobu::share::shareOutcome (result.status, result.text, result.package != nullptr, host);
    // A package kept here can be offered to the next startShare(); null makes that one start
    // without an earlier package.
    flow.keptPackage = outcome.keepPackage ? result.package : nullptr;
    kobu::diagLog ("share: outcome " + juce::String (result.status) + " " + result.code + " " + result.text + result.link);

    if (outcome.done)
        port.dialog.done (result.link);
    else if (outcome.state == ShareState::idle)
        port.dialog.message (outcome.message);
    else
        port.dialog.failure (outcome.state, outcome.message);
    // The dialog can be closed while a job is still finishing, so no mark may be left behind.
    if (! port.dialog.shown())
        port.markTarget (What::Song, -1);
}
} // namespace kobu::ui
