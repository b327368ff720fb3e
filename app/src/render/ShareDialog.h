#pragma once

// What the share flow and its dialog say to each other, apart from the
// dialog's widget: what may be shared, where the dialog points, the states
// it shows, and the commands and questions the flow puts to it. Message
// thread.

#include "kobu/SceneGrid.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace kobu::share
{
/** What a share sheet shares: the song, a row or a column of the scene grid. */
enum What : int32_t
{
    Song = 0,
    Row = 1,
    Column = 2,
};

/** What may be shared, ascending: for a column share the columns with a used
    cell that is not a fill cell in a row that is not a fill row; otherwise
    the rows that hold a used cell and are not fill rows. */
std::vector<int> rowsToShare (const SceneGrid& grid, What what);
} // namespace kobu::share

namespace kobu::ui
{
/** The share dialog's states. Busy: rendering, sending, publishing. Locked:
    busy or done. Failed: unreachable, refused, failed. */
enum class ShareState : int32_t
{
    idle = 0,
    rendering,
    sending,
    publishing,
    done,
    unreachable,
    refused,
    failed,
};

/** What the dialog points at: a row for a song or a row, a column for a
    column, -1 for none; with that target's default title. */
struct ShareTarget
{
    share::What what = share::Song;
    int index = -1;
    juce::String title;
};

/** What the share flow asks of its dialog and reads back from it; the
    dialog hands out one of these bound to itself (SharePanel::commands). */
struct ShareDialog
{
    /** Whether it shows; shows or hides it. */
    std::function<bool()> shown;
    std::function<void (bool)> show;
    /** What it points at, whether a job holds it (see ShareState), and the
        title and artist the musician typed. */
    std::function<ShareTarget()> target;
    std::function<bool()> busy;
    std::function<juce::String()> title;
    std::function<juce::String()> artist;
    /** A fresh dialog on a target with the artist; points it at another
        target, with whether that is the first or the last shareable one. */
    std::function<void (const ShareTarget&, const juce::String& artist)> open;
    std::function<void (const ShareTarget&, bool first, bool last)> point;
    /** What the planned share holds: sections, players, loops, MIDI files,
        its size in MB, the sections line, the reason it cannot be sent (or
        empty) and whether samples still load. */
    std::function<void (int sections, int players, int loops, int midis, double megabytes,
                        const juce::String& sectionsLine, const juce::String& problem, bool reading)>
        counts;
    /** The job's progress, then its outcome. */
    std::function<void (int done, int total)> rendering;
    std::function<void (double sent, double total)> sending;
    std::function<void()> publishing;
    std::function<void (const juce::String& link)> done;
    std::function<void (ShareState failure, const juce::String& message)> failure;
    std::function<void (const juce::String& message)> message;
};
} // namespace kobu::ui
