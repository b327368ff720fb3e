#pragma once

// The decisions of the main component's share flow, apart from its widgets:
// which target the dialog opens on, where SONG, ROW or COLUMN and the
// arrows take it, the default titles, the missing-sample sentence and what
// each outcome of the job makes of the dialog; and what the flow keeps
// between its steps. Message thread.

#include "render/ShareDialog.h"
#include "render/ShareJob.h"
#include "render/SharePlan.h"

#include "kobu/SceneGrid.h"

#include <memory>
#include <string>
#include <vector>

namespace kobu::share
{
/** A target as the flow passes it: what, and a row (song, row) or a column. */
struct TargetIndex
{
    What what = Song;
    int index = -1;

    bool operator== (const TargetIndex& o) const noexcept { return what == o.what && index == o.index; }
};

/** Where the musician is in the grid when the dialog opens or switches:
    the headers pressed last, the row playing as a song and the playing cell;
    -1 for none. */
struct GridFocus
{
    int headerRow = -1, headerColumn = -1;
    int songRow = -1;
    int playingRow = -1, playingColumn = -1;
};

/** A row shares as a song when it has a stored launch order, else as a row. */
What rowWhat (const SceneGrid& grid, int row);

/** The pressed row header, else the pressed column header, else the song
    row, else the playing row, else the first shareable row; (song, -1) when
    no row may be shared. */
TargetIndex defaultShareTarget (const SceneGrid& grid, const GridFocus& focus);

/** The index after switching from `from` to `to`: to a column from a row,
    the pressed column header, else the playing cell's column, else the first
    shareable column, else -1; from a column to a song or row, the default
    target's row; otherwise the index stays. */
int switchedIndex (const SceneGrid& grid, const GridFocus& focus, TargetIndex from, What to);

/** The nearest shareable index below (direction <= 0) or above; the index
    itself when there is none: no wrap-around. */
int steppedIndex (const std::vector<int>& shareable, int index, int direction);

/** A column's name, else "PART " + column + 1; empty outside the columns. */
std::string partTitle (const SceneGrid& grid, int column);
/** A row's name, else "SONG " + row + 1; empty outside the rows. */
std::string songTitle (const SceneGrid& grid, int row);

/** "A sample here is missing: " + the file's name (after the last '/' or
    '\') + ". Put it back, or turn its player off in a snap." */
std::string missingSampleText (const std::string& path);

/** The sample paths of the players a plan leaves out for want of their
    sample, each once, in the order they are met. */
std::vector<std::string> missingSamplePaths (const Plan& plan);

/** One of the paths names a file again. */
bool anyFileIsBack (const std::vector<std::string>& paths);

/** What a job's outcome makes of the dialog. */
struct Outcome
{
    ui::ShareState state = ui::ShareState::idle;
    juce::String message; ///< the band's sentence; empty for none
    bool done = false; ///< published: show the link
    bool keepPackage = false; ///< keep the rendered package for a retry
};

/** 0 published, 1 rendered but not sent, 2 stopped, 3 unreachable, 4
    refused, 5 failed, 6 the finish went unanswered (perhaps public: no
    silent re-send); `host` is the web site's host name. */
Outcome shareOutcome (int status, const juce::String& text, bool carriesPackage, const juce::String& host);
} // namespace kobu::share

namespace kobu::ui
{
/** What the main component's share flow keeps between its steps. The job
    goes first when the flow's state is destroyed. */
struct ShareFlowState
{
    std::unique_ptr<ShareJob> shareJob; ///< the running job, at most one
    std::shared_ptr<ShareJob::Package> keptPackage; ///< of the last share that did not publish
    std::string keptRenderKey; ///< of the last share started
    bool recountPending = false; ///< a delayed recount is scheduled
    std::vector<std::string> missingPaths; ///< the samples the last count found missing
    bool missingWatch = false; ///< a look for them is scheduled
    ShareJob::Result finished; ///< the outcome the job's done callback hands over
};
} // namespace kobu::ui
