/*
 * Works out where the share dialog points and what it says, from the grid, the musician's focus
 * and a job's status, keeping no state between calls. The target functions test their candidates
 * against the lists from rowsToShare, so a header pressed on an empty row is passed over. The
 * paths that missingSamplePaths gathers from a plan are what anyFileIsBack later looks for on
 * disk, the one place here that touches files. When a job ends, shareOutcome turns its status
 * number into the dialog's state, its sentence and whether the package is kept.
 */
#include "render/ShareFlow.h"

#include "render/SharePlan.h"

#include <algorithm>

namespace kobu::share
{
namespace
{
// A negative index stands for no choice and never matches, so callers can pass a focus field
// unchecked.
bool listed (const std::vector<int>& list, int index)
{
    return index >= 0 && std::find (list.begin(), list.end(), index) != list.end();
}
} // namespace

What rowWhat (const SceneGrid& grid, int row)
{
    // The row is checked against both lists, since launchOrders may be shorter than rows; a row
    // beyond its end counts as having no stored order.
    const bool stored = row >= 0 && (size_t) row < grid.rows.size() && (size_t) row < grid.launchOrders.size()
                        && ! grid.launchOrders[(size_t) row].empty();
    return stored ? Song : Row;
}

// The first candidate that is shareable wins: with row header 2 and column header 1 both
// shareable, row 2 is taken.
TargetIndex defaultShareTarget (const SceneGrid& grid, const GridFocus& focus)
{
    const auto rows = rowsToShare (grid, Row);
    if (listed (rows, focus.headerRow))
        return { rowWhat (grid, focus.headerRow), focus.headerRow };
    if (listed (rowsToShare (grid, Column), focus.headerColumn))
        return { Column, focus.headerColumn };
    for (const int row : { focus.songRow, focus.playingRow })
        if (listed (rows, row))
            return { rowWhat (grid, row), row };
    if (rows.empty())
        return { Song, -1 };
    return { rowWhat (grid, rows.front()), rows.front() };
}

int switchedIndex (const SceneGrid& grid, const GridFocus& focus, TargetIndex from, What to)
{
    if (to == Column)
    {
        if (from.what == Column)
            return from.index;
        const auto columns = rowsToShare (grid, Column);
        for (const int column : { focus.headerColumn, focus.playingColumn })
            if (listed (columns, column))
                return column;
        return columns.empty() ? -1 : columns.front();
    }
    if (from.what == Column)
        return defaultShareTarget (grid, focus).index;
    return from.index;
}

// Needs an ascending list, but the index itself need not be in it. With 0, 2, 5: from 3, +1 gives
// 5 and -1 gives 2; from 5, +1 stays at 5.
int steppedIndex (const std::vector<int>& shareable, int index, int direction)
{
    if (direction <= 0)
    {
        for (auto it = shareable.rbegin(); it != shareable.rend(); ++it)
            if (*it < index)
                return *it;
        return index;
    }
    for (const int i : shareable)
        if (i > index)
            return i;
    return index;
}

std::string partTitle (const SceneGrid& grid, int column)
{
    if (column < 0 || (size_t) column >= grid.cols.size())
        return {};
    const auto& name = grid.cols[(size_t) column];
    // Indices count from 0 and titles from 1, so an unnamed column 2 becomes "PART 3".
    return name.empty() ? "PART " + std::to_string (column + 1) : name;
}

std::string songTitle (const SceneGrid& grid, int row)
{
    if (row < 0 || (size_t) row >= grid.rows.size())
        return {};
    return songSectionName (grid, row);
}

std::string missingSampleText (const std::string& path)
{
    // Both separators count, whatever the platform: "kits/a\b.wav" is shown as "b.wav". A path
    // with neither is shown whole.
    const auto cut = path.find_last_of ("/\\");
    const auto name = cut == std::string::npos ? path : path.substr (cut + 1);
    return "A sample here is missing: " + name + ". Put it back, or turn its player off in a snap.";
}

std::vector<std::string> missingSamplePaths (const Plan& plan)
{
    std::vector<std::string> paths;
    for (const auto& m : plan.missing)
    {
        if (m.section < 0 || (size_t)m.section >= plan.sections.size ())
            continue;
        const auto& players = plan.sections[(size_t)m.section].session.players;
        if (m.player < 0 || (size_t)m.player >= players.size ())
            continue;
        const auto& path = players[(size_t)m.player].samplePath;
        // Two players on the same file give one entry, and a player without a path gives none.
        if (!path.empty () && std::find (paths.begin (), paths.end (), path) == paths.end ())
            paths.push_back (path);
    }
    return paths;
}

bool anyFileIsBack (const std::vector<std::string>& paths)
{
    return std::any_of (paths.begin (), paths.end (),
        [] (const std::string& path)
        {
            const auto text = juce::String::fromUTF8 (path.c_str ());
            // The absolute check comes first because juce::File expects a full path; a relative
            // one counts as not found. An empty list gives false.
            return juce::File::isAbsolutePath (text) && juce::File (text).existsAsFile ();
        });
}

Outcome shareOutcome (int status, const juce::String& text, bool carriesPackage, const juce::String& host)
{
    using State = ui::ShareState;
    Outcome o;
    // A published share is never sent again from its package, nor one that
    // may have been published without an answer.
    o.keepPackage = status != 0 && status != 6 && carriesPackage;
    switch (status)
    {
    case 0:
        o.done = true;
        o.state = State::done;
        break;
    // Leaves the defaults: an idle dialog without a sentence.
    case 1:
        break;
    case 2:
        o.message = "Stopped. Nothing is public.";
        break;
    case 3:
        o.state = State::unreachable;
        o.message = "Could not reach " + host + ", so nothing is public. Check the connection and press SHARE again.";
        break;
    case 4:
        o.state = State::refused;
        o.message = text;
        break;
    // Shows the same state as status 3, but the package is dropped here, while status 3 keeps one
    // if the job carries it.
    case 6:
        o.state = State::unreachable;
        o.message = "No answer from " + host
                    + " after publishing, so the song may already be public. Check there before you share it again.";
        break;
    // Takes 5 and any number not listed above, with the job's own text as the sentence.
    default:
        o.state = State::failed;
        o.message = text;
        break;
    }
    return o;
}
} // namespace kobu::share
