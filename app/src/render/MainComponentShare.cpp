// The main component's share flow: the dialog opened on the song, a row or a
// column of the scene grid, pointed and stepped, counted again after every
// edit, the job started and its outcome shown; the decisions themselves are
// in render/ShareFlow.

#include "shell/MainComponent.h"

#include "project/UpdateCheck.h"
#include "render/ShareFlow.h"
#include "render/SharePlan.h"
#include "render/ShareRequest.h"
#include "shell/OpenExternally.h"
#include "shell/UiState.h"

#include "kobu/Diagnostics.h"
#include "kobu/Transport.h"

namespace
{
using kobu::share::What;
// The wait before the open dialog counts again while some cells' samples are still being read.
constexpr int kRecountPollMs = 400;
/** How often an open dialog looks whether a missing sample is back. */
constexpr int kMissingPollMs = 1000;

// For the log only: the enumerator's number, then the index exactly as passed, so -1 shows as
// "@-1".
juce::String targetText (What what, int index)
{
    return juce::String ((int) what) + " @" + juce::String (index);
}
} // namespace

// Made on first use. shareJobRuns is const and tests the pointer itself, so asking whether a job
// runs does not create the state.
kobu::ui::ShareFlowState& MainComponent::shareState()
{
    if (shareFlow == nullptr)
        shareFlow = std::make_unique<kobu::ui::ShareFlowState>();
    return *shareFlow;
}

// True from runShareJob storing the job until finishShare takes it out. A cancelled job therefore
// still counts as running until its outcome has been handled.
bool MainComponent::shareJobRuns() const noexcept { return shareFlow != nullptr && shareFlow->shareJob != nullptr; }

void MainComponent::wireSharePanel()
{
    auto& flow = shareState();
    // openShare calls this each time, but the handlers need setting only once.
    if (flow.wired)
        return;
    flow.wired = true;
    auto& panel = *sharePanel;
    panel.onShare = [this] { startShare(); };
    panel.onCancel = [this]
    {
        // This only asks the job to stop. The job stays in place, and the panel leaves its busy
        // display when finishShare runs.
        if (shareJobRuns())
            shareFlow->shareJob->cancel();
    };
    panel.onClose = [this] { closeShare(); };
    // Kept in memory at each change; closeShare and startShare do the saving.
    panel.onArtistChanged = [] (const juce::String& artist) { kobu::ui::uiState().shareArtist = artist; };
    panel.onOpenLink = [] (const juce::String& link)
    { kobu::ui::openLinkFromOutside (link, kobu::ui::UpdateCheck::siteHost()); };
    panel.onWhat = [this] (What what) { setShareWhat (what); };
    panel.onStep = [this] (int direction) { stepShareTarget (direction); };
}

// Gathers what the user has selected and what is playing, from which the share functions choose a
// target. Without a scenes panel the two header fields keep their defaults.
kobu::share::GridFocus MainComponent::shareFocus() const
{
    kobu::share::GridFocus focus;
    if (scenesPanel != nullptr)
    {
        focus.headerRow = scenesPanel->selectedRowHeader();
        focus.headerColumn = scenesPanel->selectedColumnHeader();
    }
    const auto& s = launch;
    focus.songRow = s.songRow;
    focus.playingRow = s.playingRow;
    focus.playingColumn = s.playingCol;
    return focus;
}

// A negative index means no particular target: it closes an open dialog, or opens it on the
// default target and ignores the value passed in what. While a job runs, the dialog comes back on
// that job's target and the arguments are not used.
void MainComponent::openShare (What what, int index)
{
    wireSharePanel();
    if (index < 0)
    {
        if (sharePanel->isVisible())
        {
            closeShare(); // the scenes panel's button toggles the dialog
            return;
        }
        const auto target = defaultShareTarget();
        what = target.first;
        index = target.second;
    }
    if (! shareJobRuns())
    {
        // open() comes first and setShareTarget then adds the first and last flags for the step
        // buttons. When the dialog is still hidden, setShareTarget leaves the scenes panel alone,
        // so that panel is told further down.
        sharePanel->open (makeShareTarget (what, index), kobu::ui::uiState().shareArtist);
        setShareTarget (what, index);
    }
    // Read back from the panel, not from the arguments, because with a job running the two can
    // differ.
    const auto& target = sharePanel->getTarget();
    if (scenesPanel != nullptr)
    {
        scenesPanel->setShareTarget (target.what, target.index);
        scenesPanel->setSharing (true);
    }
    // Must come before recountShare, which returns at once while the panel is hidden.
    sharePanel->setVisible (true);
    resized();
    sharePanel->toFront (false);
    sharePanel->grabKeyboardFocus();
    // A sample that could not be read and is back now is read again: the
    // counts wait for it.
    kobu::ui::forgetFailedDecodes (sceneSamples);
    recountShare();
    kobu::diagLog ("share: sheet open on " + targetText (target.what, target.index));
}

// Hides the dialog without waiting for a running job. The job object stays in the flow state, and
// finishShare still handles its result later.
void MainComponent::closeShare()
{
    if (! sharePanel->isVisible())
        return;
    if (shareJobRuns())
        shareFlow->shareJob->cancel(); // stops it unless it is publishing
    kobu::ui::uiState().save();
    sharePanel->setVisible (false);
    if (scenesPanel != nullptr)
    {
        // Song with index -1 stands for no target, so the scenes panel drops its mark.
        scenesPanel->setShareTarget (What::Song, -1);
        scenesPanel->setSharing (false);
        // JUCE expects a component to be showing when it takes the keyboard focus.
        if (scenesPanel->isShowing())
            scenesPanel->grabKeyboardFocus();
    }
    kobu::diagLog ("share: sheet closed");
}

std::pair<What, int> MainComponent::defaultShareTarget() const
{
    const auto t = kobu::share::defaultShareTarget (sceneGrid, shareFocus());
    return { t.what, t.index };
}

kobu::ui::SharePanel::Target MainComponent::makeShareTarget (What what, int index) const
{
    const auto title = what == What::Column ? kobu::share::partTitle (sceneGrid, index)
                                            : kobu::share::songTitle (sceneGrid, index);
    return { what, index, juce::String::fromUTF8 (title.c_str()) };
}

// Gives the panel its target and tells it whether stepping can go further either way. With a list
// of 2, 5 and 7, index 5 is neither first nor last and 7 is last; an empty list makes it both.
// This relies on the list being in ascending order.
void MainComponent::setShareTarget (What what, int index)
{
    const auto list = kobu::share::rowsToShare (sceneGrid, what);
    const bool first = list.empty() || index <= list.front();
    const bool last = list.empty() || list.back() <= index;
    sharePanel->setTarget (makeShareTarget (what, index), first, last);
    if (scenesPanel != nullptr && sharePanel->isVisible())
        scenesPanel->setShareTarget (what, index);
}

void MainComponent::setShareWhat (What what)
{
    if (sharePanel->isBusy() || shareJobRuns())
        return;
    // Used only before setShareTarget replaces the panel's target; the log line below works from
    // what and index.
    const auto& target = sharePanel->getTarget();
    const int index = kobu::share::switchedIndex (sceneGrid, shareFocus(), { target.what, target.index }, what);
    setShareTarget (what, index);
    recountShare();
    kobu::diagLog ("share: send " + targetText (what, index));
}

void MainComponent::stepShareTarget (int direction)
{
    if (sharePanel->isBusy() || shareJobRuns())
        return;
    const auto target = sharePanel->getTarget();
    const int index = kobu::share::steppedIndex (kobu::share::rowsToShare (sceneGrid, target.what), target.index, direction);
    // An unchanged index means there is nowhere to step to, so no new count is made.
    if (index == target.index)
        return;
    setShareTarget (target.what, index);
    recountShare();
}

// Builds the plan from the grid as it is now. Sets reading when at least one cell in the plan is
// not ready, in which case clips reported as missing may merely be unread, and callers must not
// treat the plan as final.
kobu::share::Plan MainComponent::planShare (const kobu::ui::SharePanel::Target& target, bool& reading) const
{
    reading = false;
    const auto sections = kobu::share::planPackage (sceneGrid, target.what, target.index, transport.tempo());
    // Sections with a negative row or column have no grid cell to ask and do not hold up the
    // count.
    for (const auto& s : sections)
        if (s.row >= 0 && s.column >= 0)
            if (const auto* cell = sceneGrid.cell (s.row, s.column); cell != nullptr && ! cellIsReady (*cell))
                reading = true;
    // The same lookup the request takes its samples from, so that what the
    // plan counts as found is what the job is handed.
    const kobu::share::LoadedSamples loaded { sceneSamples, stripSamples, stripPaths };
    return kobu::share::collectClips (sections, kobu::share::shareSampleLookup (sections, loaded));
}

// Refreshes the dialog's numbers and its problem text. Call it after each change to the grid or
// the target; it does nothing while the dialog is hidden or busy. If samples are still being read
// it shows what is known and calls itself again later, until the plan is complete.
void MainComponent::recountShare()
{
    if (! sharePanel->isVisible() || sharePanel->isBusy())
        return;
    bool reading = false;
    const auto plan = planShare (sharePanel->getTarget(), reading);
    const auto counts = kobu::share::countPlan (plan);
    std::string problem;
    // No problem is reported while reading, since a sample on its way would look missing. After
    // that a broken limit comes before a missing sample, and only the first missing one is named.
    if (! reading)
    {
        problem = kobu::share::checkLimits (plan, counts);
        if (problem.empty() && ! plan.missing.empty())
        {
            const auto& m = plan.missing.front();
            problem = kobu::share::missingSampleText (
                plan.sections[(size_t) m.section].session.players[(size_t) m.player].samplePath);
        }
    }
    // Bytes are shown in units of 1048576, so 3145728 bytes read as 3.0.
    sharePanel->setCounts (counts.sections, counts.players, counts.loops, counts.midiFiles,
        (double) counts.bytes / 1048576.0, juce::String::fromUTF8 (kobu::share::sectionsText (plan).c_str()),
        juce::String::fromUTF8 (problem.c_str()), reading);

    auto& flow = shareState();
    // Left empty while reading, which also ends a watch already under way at its next tick.
    flow.missingPaths = reading ? std::vector<std::string>() : kobu::share::missingSamplePaths (plan);
    if (! flow.missingPaths.empty())
        watchMissingShareSamples();
    // Edits can call this many times within one wait; the flag keeps it to a single outstanding
    // timer.
    if (reading && ! flow.recountPending)
    {
        ensureSceneSamples();
        flow.recountPending = true;
        // The component may be gone before the delay is over, so the callback holds a SafePointer
        // and not a plain this.
        delayedCall (kRecountPollMs, [safe = juce::Component::SafePointer<MainComponent> (this)]
        {
            if (auto* self = safe.getComponent())
            {
                // Cleared before counting again; otherwise the call below could not set the next
                // timer and the polling would stop after one round.
                self->shareState().recountPending = false;
                self->recountShare();
            }
        });
    }
}

// Looks once per interval whether a missing file has returned. At most one timer is outstanding,
// and each tick decides whether another is needed.
void MainComponent::watchMissingShareSamples()
{
    auto& flow = shareState();
    if (flow.missingWatch)
        return;
    flow.missingWatch = true;
    delayedCall (kMissingPollMs, [safe = juce::Component::SafePointer<MainComponent> (this)]
    {
        auto* self = safe.getComponent();
        if (self == nullptr)
            return;
        auto& f = self->shareState();
        // Has to be reset before the repeat call below, which would otherwise return at its own
        // check and end the watch.
        f.missingWatch = false;
        // The watch ends here when the dialog is closed or busy; a later recountShare that finds
        // samples missing starts it again.
        if (! self->sharePanel->isVisible() || self->sharePanel->isBusy() || f.missingPaths.empty())
            return;
        // One returned file is enough. If two of three are still absent, the count that follows
        // lists them again and sets up a new watch.
        if (! kobu::share::anyFileIsBack (f.missingPaths))
        {
            self->watchMissingShareSamples();
            return;
        }
        // Put back: read again, and counted once it is.
        kobu::ui::forgetFailedDecodes (self->sceneSamples);
        self->recountShare();
    });
}

// Keeps the open dialog in step with the grid. Edits during a job are ignored here, as the job
// works from the plan it was handed at the start.
void MainComponent::followShareAfterGridEdit()
{
    if (! sharePanel->isVisible() || sharePanel->isBusy())
        return;
    const auto target = sharePanel->getTarget();
    const auto list = kobu::share::rowsToShare (sceneGrid, target.what);
    // The edit removed what was to be shared, so the dialog closes and does not jump to another
    // target.
    if (std::find (list.begin(), list.end(), target.index) == list.end())
    {
        closeShare();
        return;
    }
    // The index is the same, but the title and the first and last flags may have changed with the
    // edit.
    setShareTarget (target.what, target.index);
    recountShare();
}

// Plans afresh, not from the numbers on display, and starts a job only if the samples are read,
// there are clips and the limits hold. Otherwise recountShare shows the current state and, if
// needed, waits for the samples.
void MainComponent::startShare()
{
    if (shareJobRuns())
        return;
    kobu::ui::uiState().save(); // the artist name survives a restart
    bool reading = false;
    const auto target = sharePanel->getTarget();
    auto plan = planShare (target, reading);
    if (reading || plan.clips.empty() || ! kobu::share::checkLimits (plan, kobu::share::countPlan (plan)).empty())
    {
        recountShare();
        return;
    }
    auto& flow = shareState();
    // Must be taken before the plan is moved into the request below.
    const auto key = kobu::share::shareRenderKey (plan, target.what, target.index);
    const auto title = sharePanel->titleField().getText();
    const auto artist = sharePanel->artistField().getText();
    const kobu::share::LoadedSamples loaded { sceneSamples, stripSamples, stripPaths };
    auto request = kobu::share::makeShareRequest (std::move (plan), kobu::share::sharePackageFolder(), title, artist,
        loaded, [this] (const Kit& kit) { return resolveKitSamples (kit, nullptr); });
    // Compares the key of the kept package with the new one, so keptRenderKey may be overwritten
    // only after this call.
    auto earlier = kobu::share::reusePackage (flow.keptPackage, flow.keptRenderKey, key, request.texts);
    flow.keptRenderKey = key;
    // Noted now because earlier is moved into the job on the next line and is null afterwards.
    const bool reused = earlier != nullptr;
    runShareJob (std::make_unique<kobu::ui::ShareJob> (std::move (request), std::move (earlier),
                     kobu::share::shareConnection (title, artist)),
        reused);
}

// Takes ownership of the job, connects it to the panel and starts it. If another job is still
// held, the new one is dropped unstarted.
void MainComponent::runShareJob (std::unique_ptr<kobu::ui::ShareJob> job, bool reused)
{
    auto& flow = shareState();
    if (flow.shareJob != nullptr || job == nullptr)
        return;
    // The unique_ptr is moved into the flow state below; this pointer stays valid because the job
    // itself does not move.
    auto* j = job.get();
    // Both callbacks touch the panel directly, so they have to arrive on the message thread.
    j->onProgress = [this] (kobu::ui::ShareJob::Progress p)
    {
        if (p.stage == kobu::ui::ShareJob::stageRendering)
            sharePanel->showRendering (p.done, p.total);
        else if (p.stage == kobu::ui::ShareJob::stageSending)
            sharePanel->showSending (p.bytesDone, p.bytesTotal);
        else
            sharePanel->showPublishing();
    };
    j->onDone = [this] (kobu::ui::ShareJob::Result r)
    {
        // The result is parked in the flow state because finishShare takes no argument and
        // collects it from there.
        shareState().finished = std::move (r);
        finishShare();
    };
    flow.shareJob = std::move (job);

    const auto& target = sharePanel->getTarget();
    const auto loops = (int) j->request.plan.clips.size();
    // A reused package has nothing to render, so the display starts at sending with the total of
    // its files: 1000 and 500 bytes give 0 of 1500.
    if (reused && j->earlier != nullptr)
    {
        double bytes = 0.0;
        for (const auto& f : j->earlier->files)
            bytes += (double) f.bytes;
        sharePanel->showSending (0.0, bytes);
    }
    else
        sharePanel->showRendering (0, loops);
    kobu::diagLog ("share: pressed on " + targetText (target.what, target.index) + ", " + juce::String (loops)
                   + " loops");
    // Comes last, so that the callbacks, the stored job and the first display are in place before
    // the thread can report anything.
    j->startThread();
}

// Takes result and job out of the flow state, so shareJobRuns is false again before the panel
// shows the outcome. The job goes into a shared_ptr because callAsync needs a copyable callback,
// which a captured unique_ptr would prevent.
void MainComponent::finishShare()
{
    auto& flow = shareState();
    const auto result = std::move (flow.finished);
    // A moved-from result has unspecified contents, so it is set back to a fresh one for the next
    // job.
    flow.finished = {};
    // The job is not deleted inside its own callback: a later message does it.
    if (auto job = std::shared_ptr<kobu::ui::ShareJob> (std::move (flow.shareJob)))
        juce::MessageManager::callAsync ([job] {});

    const auto host = kobu::ui::UpdateCheck::siteHost();
    const auto outcome = kobu::share::shareOutcome (result.status, result.text, result.package != nullptr, host);
    // Together with keptRenderKey this lets the next press offer the package to reusePackage; any
    // other outcome lets it go.
    flow.keptPackage = outcome.keepPackage ? result.package : nullptr;
    kobu::diagLog ("share: outcome " + juce::String (result.status) + " " + result.code + " " + result.text + result.link);

    // Three displays: the link when done, a plain message when the panel returns to idle, and a
    // failure state with its message for the rest.
    if (outcome.done)
        sharePanel->showDone (result.link);
    else if (outcome.state == kobu::ui::SharePanel::State::idle)
        sharePanel->showMessage (outcome.message);
    else
        sharePanel->showFailure (outcome.state, outcome.message);
    // If the dialog was closed while the job ran, the scenes panel gets the same cleared target as
    // in closeShare.
    if (! sharePanel->isVisible() && scenesPanel != nullptr)
        scenesPanel->setShareTarget (What::Song, -1);
}
