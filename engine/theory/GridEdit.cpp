/*
 * Carries an edit of rendered notes back into the degree part they came from. The current part is
 * rendered with its sources, the edited notes are matched against that render, and steps whose
 * notes all survived are carried over unchanged. The remaining notes go through degreesFromNotes,
 * and the merged part is rendered again to check that the kept steps still sound the same. Kept
 * steps stay at the front of result.notes, which the settling loop relies on.
 */
#include "kobu/harmony/GridRender.h"

#include <algorithm>

namespace kobu::harmony
{
namespace
{
bool sameNote (const Note& a, const Note& b)
{
    // Exact comparison, doubles included: the smallest shift of a start makes it a different note.
    return a.start == b.start && a.length == b.length && a.pitch == b.pitch && a.velocity == b.velocity;
}

// The notes a render made for one placed step, in rendered order.
std::vector<Note> notesOfStep (const NoteLoop& render, const std::vector<int32_t>& sources, size_t step)
{
    std::vector<Note> out;
    for (size_t i = 0; i < render.notes.size(); ++i)
        if (sources[i] == (int32_t) step)
            out.push_back (render.notes[i]);
    return out;
}

bool sameNotes (const std::vector<Note>& a, const std::vector<Note>& b)
{
    return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), sameNote);
}
} // namespace

DegreePart degreesAfterEdit (const DegreePart& current, const ChordTrack& track, int32_t pitchRole,
                             const NoteLoop& edited, const DegreeRenderOptions& options)
{
    std::vector<int32_t> sources;
    std::vector<DegreeNote> placed;
    const auto render = renderDegrees (current, track, pitchRole, options, &sources, &placed);

    std::vector<bool> taken (render.notes.size(), false);
    std::vector<Note> unmatched;
    for (const auto& n : edited.notes)
    {
        size_t i = 0;
        // A rendered note answers for one edited note at most, so the second of two identical
        // edited notes needs a second rendered twin or ends up in unmatched.
        while (i < render.notes.size() && (taken[i] || ! sameNote (render.notes[i], n)))
            ++i;
        if (i < render.notes.size())
            taken[i] = true;
        else
            unmatched.push_back (n);
    }

    std::vector<size_t> total (placed.size(), 0), kept (placed.size(), 0);
    for (size_t i = 0; i < render.notes.size(); ++i)
    {
        ++total[(size_t) sources[i]];
        kept[(size_t) sources[i]] += taken[i] ? 1 : 0;
    }

    DegreePart result;
    // The placed steps already include the repeats, so a 4-beat part over 8 beats of chords comes
    // back as one 8-beat part.
    result.lengthBeats = render.lengthBeats;
    result.ok = current.ok;
    result.anchor = current.anchor;
    result.melody = current.melody;
    std::vector<std::vector<Note>> remembered;
    for (size_t s = 0; s < placed.size(); ++s)
        if (total[s] > 0 && kept[s] == total[s])
        {
            result.notes.push_back (placed[s]);
            remembered.push_back (notesOfStep (render, sources, s));
        }
    const size_t keptCount = result.notes.size();

    NoteLoop free { {}, render.lengthBeats };
    for (size_t i = 0; i < render.notes.size(); ++i)
    {
        const auto s = (size_t) sources[i];
        // Survivors of a half-kept step are read back singly: delete one tone of three and the
        // other two land here.
        if (taken[i] && kept[s] < total[s])
            free.notes.push_back (render.notes[i]);
    }
    free.notes.insert (free.notes.end(), unmatched.begin(), unmatched.end());
    const auto readBack = degreesFromNotes (free, track, pitchRole, options);
    result.notes.insert (result.notes.end(), readBack.notes.begin(), readBack.notes.end());

    // Settle: a kept step that now meets other neighbours (a bass lead, a
    // colour tone) may render differently; pin it to the notes it made.
    for (size_t round = 0; keptCount > 0 && round <= keptCount; ++round)
    {
        std::vector<int32_t> nowSources;
        std::vector<DegreeNote> nowPlaced;
        const auto now = renderDegrees (result, track, pitchRole, options, &nowSources, &nowPlaced);
        // k must index result.notes and the placed steps alike, which needs each step placed
        // exactly once.
        if (nowPlaced.size() != result.notes.size())
            break;
        bool changed = false;
        for (size_t k = 0; k < keptCount; ++k)
        {
            const auto& step = result.notes[k];
            if (step.kind == DegreeKind::Fixed || ! step.follows)
                continue;
            if (sameNotes (notesOfStep (now, nowSources, k), remembered[k]))
                continue;
            const auto pinned = degreesFromNotes ({ remembered[k], render.lengthBeats }, track, pitchRole, options);
            if (pinned.notes.empty())
                continue;
            // A pinned step has follows off and is skipped from then on, so a round with a change
            // uses up at least one kept step and the loop bound suffices. Further notes go to the
            // end to leave the indexes below keptCount alone.
            result.notes[k] = pinned.notes.front();
            result.notes.insert (result.notes.end(), pinned.notes.begin() + 1, pinned.notes.end());
            changed = true;
        }
        if (! changed)
            break;
    }
    return result;
}
} // namespace kobu::harmony
