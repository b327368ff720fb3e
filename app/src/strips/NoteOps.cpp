#include "NoteOps.h"

#include "kobu/harmony/PitchClass.h"
#include "look/Theme.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
bool valid (const std::vector<Note>& notes, int index) noexcept
{
    return index >= 0 && index < (int) notes.size();
}

double clampedLength (double length, double step, double start, double limit) noexcept
{
    // A note that starts less than half a step before the limit ends at the
    // limit, shorter than half a step; one at or past the limit keeps half a step.
    const double shortest = step / 2.0;
    const double room = limit - start;
    if (! (room > 0.0))
        return shortest;
    return std::min (std::max (length, shortest), room);
}
} // namespace

namespace noteops
{
bool moveSelection (std::vector<Note>& notes, const NoteSelection& selection, double beats, int rows, double limit,
                    int lowestRow, int highestRow)
{
    double earliest = limit;
    double room = limit;
    int above = highestRow - lowestRow;
    int below = highestRow - lowestRow;
    bool any = false;
    for (int i : selection)
    {
        if (! valid (notes, i))
            continue;
        const auto& n = notes[(size_t) i];
        any = true;
        earliest = std::min (earliest, n.start);
        room = std::min (room, std::max (0.0, limit - n.length - n.start));
        above = std::min (above, highestRow - n.pitch);
        below = std::min (below, n.pitch - lowestRow);
    }
    if (! any)
        return false;

    beats = beats < -earliest ? -earliest : std::min (beats, room);
    rows = rows < -below ? -below : std::min (rows, above);
    if (std::abs (beats) <= 1e-12 && rows == 0)
        return false;
    for (int i : selection)
    {
        if (! valid (notes, i))
            continue;
        auto& n = notes[(size_t) i];
        n.pitch += rows;
        n.start += beats;
    }
    return true;
}

void resizeSelection (std::vector<Note>& notes, const NoteSelection& selection, double delta, double gridStep,
                      double limit)
{
    for (int i : selection)
        if (valid (notes, i))
        {
            auto& n = notes[(size_t) i];
            n.length = clampedLength (n.length + delta, gridStep, n.start, limit);
        }
}

void resizeFromSnapshot (std::vector<Note>& notes, const NoteSnapshot& lengths, double delta, double gridStep,
                         double limit)
{
    for (const auto& [i, length] : lengths)
        if (valid (notes, i))
        {
            auto& n = notes[(size_t) i];
            n.length = clampedLength (length + delta, gridStep, n.start, limit);
        }
}

bool duplicateSelection (std::vector<Note>& notes, NoteSelection& selection, double limit, double startBound)
{
    if (selection.empty())
        return false;
    double earliest = startBound;
    double latestEnd = 0.0;
    for (int i : selection)
        if (valid (notes, i))
        {
            const auto& n = notes[(size_t) i];
            earliest = std::min (earliest, n.start);
            latestEnd = std::max (latestEnd, n.start + n.length);
        }
    const double room = limit - latestEnd;
    if (room <= 1e-9)
        return false;

    const double shift = std::min (room, latestEnd - earliest);
    NoteSelection copies;
    const int originals = (int) notes.size();
    for (int i : selection)
    {
        if (i < 0 || i >= originals)
            continue;
        Note copy = notes[(size_t) i];
        copy.start += shift;
        copies.insert ((int) notes.size());
        notes.push_back (copy);
    }
    if (copies.empty())
        return false;
    selection = std::move (copies);
    return true;
}

bool deleteSelection (std::vector<Note>& notes, NoteSelection& selection)
{
    if (selection.empty())
        return false;
    for (auto it = selection.rbegin(); it != selection.rend(); ++it)
        if (valid (notes, *it))
            notes.erase (notes.begin() + *it);
    selection.clear();
    return true;
}

void quantiseStarts (std::vector<Note>& notes, const NoteSnapshot& starts, float strength, double gridStep,
                     double limit)
{
    const double amount = std::isfinite (strength) ? std::clamp ((double) strength, 0.0, 1.0) : 0.0;
    for (const auto& [i, start] : starts)
    {
        if (! valid (notes, i))
            continue;
        auto& n = notes[(size_t) i];
        const double target = gridStep > 0.0 ? std::round (start / gridStep) * gridStep : start;
        const double moved = start + (target - start) * amount;
        n.start = moved < 0.0 ? 0.0 : std::min (moved, std::max (0.0, limit - n.length));
    }
}

void repeatRange (std::vector<Note>& notes, double from, double span, double total)
{
    const size_t count = notes.size();
    for (size_t i = 0; i < count; ++i)
    {
        const Note original = notes[i];
        if (! (original.start >= from && original.start < from + span))
            continue;
        Note copy = original;
        copy.start = original.start + span;
        if (! (copy.start < from + total))
            continue;
        const bool taken = std::any_of (notes.begin(), notes.end(), [&] (const Note& n) {
            return n.pitch == copy.pitch && std::abs (n.start - copy.start) <= 1e-6;
        });
        if (! taken)
            notes.push_back (copy);
    }
}

int selectRow (const std::vector<Note>& notes, NoteSelection& selection, int row, bool additive)
{
    NoteSelection onRow;
    for (int i = 0; i < (int) notes.size (); ++i)
        if (notes[(size_t) i].pitch == row)
            onRow.insert (i);
    bool removed = false;
    if (! additive)
        selection = onRow;
    else if (! onRow.empty () && std::includes (selection.begin (), selection.end (), onRow.begin (), onRow.end ()))
    {
        for (int i : onRow)
            selection.erase (i);
        removed = true;
    }
    else
        selection.insert (onRow.begin (), onRow.end ());
    if (! onRow.empty () && ! removed)
        return *onRow.begin ();
    return selection.empty () ? -1 : *selection.begin ();
}

int landCopies (std::vector<Note>& notes, NoteSelection& selection, const std::vector<Note>& origin,
                const std::vector<Note>& copies)
{
    notes.clear ();
    for (const auto& n : origin)
    {
        const bool covered = std::any_of (copies.begin (), copies.end (), [&n] (const Note& c) {
            return c.pitch == n.pitch && std::abs (c.start - n.start) < 1e-9;
        });
        if (! covered)
            notes.push_back (n);
    }
    const int first = (int) notes.size ();
    notes.insert (notes.end (), copies.begin (), copies.end ());
    selection.clear ();
    for (int i = first; i < (int) notes.size (); ++i)
        selection.insert (i);
    return first;
}
} // namespace noteops

bool isBlackKey (int pitch) noexcept
{
    switch (harmony::wrapPitchClass (pitch))
    {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10:
            return true;
        default:
            return false;
    }
}

juce::String noteName (int pitch)
{
    const auto name = harmony::pitchClassName (pitch);
    const int octave = (int) std::floor (pitch / 12.0);
    return juce::String (name.data(), name.size()) + juce::String (octave);
}

void drawVelocityBar (juce::Graphics& g, juce::Rectangle<int> note, float velocity, float alpha)
{
    const int w = note.getWidth();
    const int h = note.getHeight();
    if (h < 3 || w < 5)
        return;
    const float v = std::isfinite (velocity) ? std::clamp (velocity, 0.0f, 1.0f) : 0.0f;
    const float a = std::isfinite (alpha) ? alpha : 0.0f;
    const int length = std::max (1, (int) std::lround (v * (float) (w - 2)));
    const int thickness = h >= 8 ? 2 : 1;
    const int y0 = note.getY() + h / 2 - thickness / 2;
    const int x0 = note.getX() + 1;

    g.setColour (juce::Colour (0xff000000).withAlpha (std::clamp (a * 0.35f, 0.0f, 1.0f)));
    g.fillRect (x0, y0 + thickness, length, 1);
    g.setColour (theme::contrast.withAlpha (std::clamp (a * 0.95f, 0.0f, 1.0f)));
    g.fillRect (x0, y0, length, thickness);
}
} // namespace kobu::ui
