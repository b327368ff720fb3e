#pragma once

// The share flow: the dialog opened on the song, a row or a column of the
// scene grid, pointed and stepped, counted again after every edit, the job
// started and its outcome shown; the decisions themselves are in
// render/ShareFlow. The dialog, the scenes panel, the loaded samples and the
// window's layout are reached through its Port, and the dialog's buttons
// come back as its commands.

#include "common/Host.h"
#include "render/ShareFlow.h"
#include "render/ShareRequest.h"

#include "kobu/SceneGrid.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <utility>

namespace kobu::ui
{
class ShareController
{
public:
    struct Port
    {
        /** The scenes panel's selected headers and the launch's rows. */
        std::function<share::GridFocus()> focus;
        /** Marks the target on the scenes panel (Song, -1: none). */
        std::function<void (share::What, int)> markTarget;
        /** The scenes panel's SHARE lamp; off hands the keys back to it. */
        std::function<void (bool on)> sharing;
        /** Lays the shown dialog out in front and gives it the keys. */
        std::function<void()> raise;
        std::function<double()> tempo;
        std::function<bool (const SceneCell&)> cellReady;
        /** The samples loaded for the cells and the strips. */
        std::function<share::LoadedSamples()> samples;
        /** Reads the cells' samples that are not loaded yet. */
        std::function<void()> readSamples;
        /** Forgets the samples that could not be read, so they are read again. */
        std::function<void()> forgetFailedReads;
        share::KitSamples kitSamples;
        /** The share dialog: what it is told and what it is asked. */
        ShareDialog dialog;
    };

    ShareController (const SceneGrid& grid, Host& host, Port port);

    /** Opens the dialog on a song or a row (index: the row) or a column; a
        negative index closes an open dialog, else takes the default target. */
    void openShare (share::What what, int index);
    /** Hides the dialog; a job that is not publishing is asked to stop. */
    void closeShare();
    /** CANCEL while a job runs: it is asked to stop. */
    void cancelShare();
    /** The artist typed in the dialog, kept for the next share. */
    void keepArtist (const juce::String& artist);
    /** OPEN: the published song's page, opened in the browser when it is on
        the web site. */
    void openShareLink (const juce::String& link);
    /** The dialog's SONG, ROW or COLUMN; ignored while a job runs. */
    void setShareWhat (share::What what);
    /** The dialog's arrows: -1 the previous shareable target, +1 the next. */
    void stepShareTarget (int direction);
    /** Points the dialog at a target, with its title and its arrows' ends. */
    void setShareTarget (share::What what, int index);
    /** The target when none is given (see share::defaultShareTarget). */
    std::pair<share::What, int> defaultShareTarget() const;
    ShareTarget makeShareTarget (share::What what, int index) const;
    /** What the target would send; reading: a cell's samples still load. */
    share::Plan planShare (const ShareTarget& target, bool& reading) const;
    /** The dialog's counts and problem again; every 400 ms while samples load. */
    void recountShare();
    /** While the open dialog names a missing sample: once a second, whether
        one is back on disk; then it is read and counted. */
    void watchMissingShareSamples();
    /** SHARE: starts the job when the plan may be sent. */
    void startShare();
    /** Shows a job's progress and outcome in the dialog and starts it; one at a
        time. `reused`: it sends a kept package without rendering. */
    void runShareJob (std::unique_ptr<ShareJob> job, bool reused);
    /** The job's outcome (left in the flow's state by its done callback). */
    void finishShare();
    /** After a grid edit: closes an idle dialog whose target went, else follows it. */
    void followShareAfterGridEdit();
    ShareFlowState& shareState();
    bool shareJobRuns() const noexcept;

private:
    const SceneGrid& grid;
    Host& host;
    Port port;
    /** The job and the kept package; made on first use. */
    std::unique_ptr<ShareFlowState> flowState;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ShareController)
};
} // namespace kobu::ui
