/*
 * Scores how well two loops go together in a project's scale, and ranks candidate loops over a
 * chord track. fitLoops works out both moves first, turns away pairs it can't compare, then runs
 * six parts in turn: scale, clashes, register, rhythm, moved and colour. Each part reads the moved
 * notes or the moves in the report, forms a score where 1 is best, and hands it to addFitPart,
 * which limits it and turns it into points. The total is the sum of those points. The ranking over
 * a chord track leaves its scoring to the callback it is given.
 */
#include "kobu/calculator/FitReport.h"

#include "kobu/JsonNumber.h"
#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/ModeTable.h"
#include "kobu/harmony/PitchClass.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kobu::calculator
{
using harmony::wrapPitchClass;

namespace
{
constexpr int kMostNotedBeats = 3;

// The beat within a loop of loopBeats, made non-negative.
double beatInLoop (int beat, int loopBeats)
{
    // A loop without beats would make the remainder divide by zero, so the beat is returned as it
    // is. Otherwise beat 13 of an 8-beat loop is 5, and beat -1 is 7; the added loopBeats is what
    // lifts a negative remainder.
    if (loopBeats <= 0)
        return beat;
    return double (((beat % loopBeats) + loopBeats) % loopBeats);
}

bool anySet (const std::array<bool, 12>& classes)
{
    return std::any_of (classes.begin(), classes.end(), [] (bool b) { return b; });
}

std::string mapName (const harmony::SampleMap& map) { return map.name; }

// Part 1: do the two loops share one scale, and does the project's hold it.
void addScalePart (FitReport& report, const std::vector<BeatNote>& notesA,
    const std::vector<BeatNote>& notesB, const harmony::Scale& project, double weight,
    const FitParams& params)
{
    // Each histogram sums to 1 before they are averaged, so a long or busy loop counts no more
    // than a short one.
    const auto histogramA = pitchHistogram (notesA), histogramB = pitchHistogram (notesB);
    std::array<double, 12> h {};
    for (std::size_t pc = 0; pc < 12; ++pc)
        h[pc] = (histogramA[pc] + histogramB[pc]) / 2.0;
    const auto coverOf = [&h] (const auto& pcs)
    {
        double cover = 0.0;
        for (const auto pc : pcs)
            cover += h[static_cast<std::size_t> (wrapPitchClass (pc))];
        return cover;
    };

    const auto& sets = harmony::keySets();
    std::size_t best = 0;
    // Any cover beats -1, so the first set is always taken, and the strict comparison keeps the
    // earlier of two equal sets.
    double bestCover = -1.0;
    for (std::size_t i = 0; i < sets.size(); ++i)
        if (const double cover = coverOf (sets[i].pcs); cover > bestCover)
        {
            best = i;
            bestCover = cover;
        }
    const double own = coverOf (project.pcs);
    // Cover at scaleBase scores 0 and full cover scores 1: with a base of 0.5, a cover of 0.9
    // gives 0.8. The project's own cover appears in the text but doesn't change the score.
    addFitPart (report, "scale", weight, (bestCover - params.scaleBase) / (1.0 - params.scaleBase),
        percentText (bestCover) + "% of their notes fit one scale (" + harmony::keySetName (sets[best].id)
            + "); the project's own holds " + percentText (own) + "%");
}

// Part 2: do they rub a semitone against each other's harmony when both sound.
void addClashPart (FitReport& report, const harmony::SampleMap& a, const harmony::SampleMap& b,
    const std::vector<BeatNote>& notesA, const std::vector<BeatNote>& notesB, double weight,
    const FitParams& params)
{
    const int beatsA = a.beatCount(), beatsB = b.beatCount();
    // The longer loop sets the count and the shorter one repeats under it: against 16 beats, beat
    // 9 reads beat 1 of an 8-beat loop. The chords are moved like the notes, so both moves must
    // already be in the report.
    const int n = std::max (beatsA, beatsB);
    const auto chordsA = beatChordsOfMap (a, report.moveA.semitones);
    const auto chordsB = beatChordsOfMap (b, report.moveB.semitones);
    const bool noteModelA = a.ear == harmony::PitchMethod::NoteModel;
    const bool noteModelB = b.ear == harmony::PitchMethod::NoteModel;

    double shared = 0.0, rubbed = 0.0;
    std::vector<std::string> noted;
    for (int i = 0; i < n; ++i)
    {
        // A beat counts only when both loops have a note sounding for at least a quarter of it;
        // silence in either is neither a clash nor a credit.
        if (! anySet (soundingPitchClasses (notesA, i, beatsA, 0.25))
            || ! anySet (soundingPitchClasses (notesB, i, beatsB, 0.25)))
            continue;
        const auto harmonyA = chordPitchesAt (params, chordsA, noteModelA, notesA, i, beatsA);
        const auto harmonyB = chordPitchesAt (params, chordsB, noteModelB, notesB, i, beatsB);
        // The first and third beats of a bar take downbeatWeight. If it were 2 and only the first
        // of four shared beats rubbed, the fraction would be 2 / 6, or 33%.
        const double w = (i % 4 == 1 || i % 4 == 3) ? 1.0 : params.downbeatWeight;
        shared += w;
        // Tested both ways, each loop's notes against the other's harmony, but a beat that rubs in
        // both directions still counts once.
        if (rubsSemitone (soundingPitchClasses (notesB, i, beatsB, params.soundThreshold), harmonyA)
            || rubsSemitone (soundingPitchClasses (notesA, i, beatsA, params.soundThreshold), harmonyB))
        {
            rubbed += w;
            if (noted.size() < kMostNotedBeats)
                noted.push_back ("bar " + std::to_string (i / 4 + 1) + " beat " + std::to_string (i % 4 + 1));
        }
    }

    // With no shared beat the fraction stays 0, so loops that never sound together get full points
    // here.
    const double fraction = shared != 0.0 ? rubbed / shared : 0.0;
    std::string text = "they never sound together";
    if (shared != 0.0)
    {
        text = percentText (fraction) + "% of the beats they share rub a semitone";
        if (! noted.empty())
            text += " (first: " + joinTexts (noted, ", ") + ")";
    }
    addFitPart (report, "clashes", weight, 1.0 - fraction, std::move (text));
}

// Part 3: do their middle ranges overlap.
void addRegisterPart (FitReport& report, const std::vector<BeatNote>& notesA,
    const std::vector<BeatNote>& notesB, double weight)
{
    // The outer fifths of the playing time are left out at both ends, so a few stray low or high
    // notes don't widen the range.
    const int loA = pitchQuantile (notesA, 0.2), hiA = pitchQuantile (notesA, 0.8);
    const int loB = pitchQuantile (notesB, 0.2), hiB = pitchQuantile (notesB, 0.8);
    // Ranges are counted in semitones with both ends included. For 48–60 and 55–72 the overlap is
    // 6 and the narrower range is 13, so the share is 46%. The floor of 0 covers ranges that don't
    // touch.
    const double overlap = std::max (0, std::min (hiA, hiB) - std::max (loA, loB) + 1);
    const double narrower = std::max (1, std::min (hiA - loA, hiB - loB) + 1);
    const double share = std::min (1.0, overlap / narrower);
    // Ends with the bracket that both texts below open.
    const std::string ranges = std::to_string (loA) + "–" + std::to_string (hiA) + " and "
        + std::to_string (loB) + "–" + std::to_string (hiB) + ", MIDI)";
    addFitPart (report, "register", weight, 1.0 - share,
        share > 0.0 ? "their middle ranges overlap " + percentText (share) + "% (" + ranges
                    : "separate registers (" + ranges);
}

// Part 4: do their onsets interlock or collide.
void addRhythmPart (FitReport& report, const harmony::SampleMap& a, const harmony::SampleMap& b,
    const std::vector<BeatNote>& notesA, const std::vector<BeatNote>& notesB, double weight,
    const FitParams& params)
{
    const int n = std::max (a.beatCount(), b.beatCount());
    // Both loops are repeated to the same length before their steps are compared. Steps are sets,
    // so a chord struck at once counts as one onset.
    const auto onsetsA = onsetSteps (tileNotes (notesA, a.beatCount(), n), n);
    const auto onsetsB = onsetSteps (tileNotes (notesB, b.beatCount(), n), n);
    const auto hits = std::count_if (
        onsetsA.begin(), onsetsA.end(), [&onsetsB] (int32_t s) { return onsetsB.count (s) > 0; });
    const auto sparser = std::min (onsetsA.size(), onsetsB.size());
    // Divided by the sparser loop, so a few notes that all land on a busy loop's onsets give 100%.
    // The 1 avoids a division by zero.
    const double ratio = double (hits) / double (sparser > 0 ? sparser : 1);
    // Ratios up to rhythmBase cost nothing. With a base of 0.25, a ratio of 0.5 gives 1 - 0.25 /
    // 0.75, about 0.67.
    addFitPart (report, "rhythm", weight,
        1.0 - std::max (ratio - params.rhythmBase, 0.0) / (1.0 - params.rhythmBase),
        percentText (ratio) + "% of the sparser one's notes strike with the other's ("
            + (ratio <= params.rhythmBase ? "they interlock" : "they collide") + ")");
}

// Part 5: how far were they moved.
void addMovedPart (FitReport& report, double weight)
{
    const int total = std::abs (report.moveA.semitones) + std::abs (report.moveB.semitones);
    // Moves of -5 and +2 add up to 7 semitones and score 5 / 12. From 12 semitones on the score is
    // 0, since addFitPart cuts off negative values.
    addFitPart (report, "moved", weight, 1.0 - total / 12.0,
        total != 0 ? "moved " + signedText (report.moveA.semitones) + " and "
                + signedText (report.moveB.semitones) + " semitones"
                   : "neither moved");
}

// Part 6: how many of their notes lie outside the project's scale.
void addColourPart (FitReport& report, double weight, const FitParams& params)
{
    const auto count = report.moveA.colour.size() + report.moveB.colour.size();
    std::vector<std::string> keys;
    // The key's name is the move text up to its colon, as in "A minor: not moved". Without a colon
    // the whole text is kept.
    for (const auto* move : { &report.moveA, &report.moveB })
        if (! move->colour.empty())
            keys.push_back (move->text.substr (0, move->text.find (':')));
    addFitPart (report, "colour", weight, 1.0 - double (count) * params.colourPenalty,
        count > 0 ? std::to_string (count) + " colour note" + (count >= 2 ? "s" : "")
                + " outside the project's scale (" + joinTexts (keys, ", ") + ")"
                  : "no colour outside the project's scale");
}
} // namespace

// Notes are weighed by length and not by number, with octaves folded together. If the total length
// is 0 the bins stay 0 instead of being divided by it.
std::array<double, 12> pitchHistogram (const std::vector<BeatNote>& notes)
{
    std::array<double, 12> bins {};
    double total = 0.0;
    for (const auto& n : notes)
    {
        bins[static_cast<std::size_t> (wrapPitchClass (n.pitch))] += n.end - n.start;
        total += n.end - n.start;
    }
    if (total > 0.0)
        for (auto& b : bins)
            b /= total;
    return bins;
}

// Each note is tested alone: it must cover at least part of the beat that starts at d. With part
// 0.25, a note from 2.9 to 3.5 is missing from beat 2, where it covers 0.1, and present in beat 3,
// where it covers 0.5. Two short notes of one pitch are not added up.
std::array<bool, 12> soundingPitchClasses (
    const std::vector<BeatNote>& notes, int beat, int loopBeats, double part)
{
    std::array<bool, 12> sounding {};
    const double d = beatInLoop (beat, loopBeats);
    for (const auto& n : notes)
        if (std::min (d + 1.0, n.end) - std::max (d, n.start) >= part)
            sounding[static_cast<std::size_t> (wrapPitchClass (n.pitch))] = true;
    return sounding;
}

// Chooses what counts as harmony at a beat. A note-model ear always uses the detected chords; for
// other ears chordSource 0 does the same, 1 takes the bar's longest pitch classes, and other
// values take the notes sounding in the beat.
std::array<bool, 12> chordPitchesAt (const FitParams& params, const std::vector<BeatChord>& chords,
    bool earIsNoteModel, const std::vector<BeatNote>& notes, int beat, int loopBeats)
{
    if (! earIsNoteModel && params.chordSource == 1)
    {
        // The three pitch classes that sound longest in the beat's bar.
        const double barStart = 4.0 * std::floor (beatInLoop (beat, loopBeats) / 4.0);
        std::array<double, 12> totals {};
        for (const auto& n : notes)
            if (const double overlap = std::min (barStart + 4.0, n.end) - std::max (barStart, n.start);
                overlap > 0.0)
                totals[static_cast<std::size_t> (wrapPitchClass (n.pitch))] += overlap;
        std::vector<int> ranked;
        for (int pc = 0; pc < 12; ++pc)
            if (totals[static_cast<std::size_t> (pc)] > 0.0)
                ranked.push_back (pc);
        // ranked starts in ascending order and the sort is stable, so equal totals favour the
        // lower pitch class. A bar with fewer than three pitch classes gives just those it has.
        std::stable_sort (ranked.begin(), ranked.end(),
            [&totals] (int x, int y)
            { return totals[static_cast<std::size_t> (x)] > totals[static_cast<std::size_t> (y)]; });
        std::array<bool, 12> longest {};
        for (std::size_t i = 0; i < ranked.size() && i < 3; ++i)
            longest[static_cast<std::size_t> (ranked[i])] = true;
        return longest;
    }
    if (! earIsNoteModel && params.chordSource != 0)
        return soundingPitchClasses (notes, beat, loopBeats, 0.25);

    const auto* chord = chordAtBeat (chords, beatInLoop (beat, loopBeats));
    // Where no chord covers the beat, the sounding notes serve as the harmony.
    if (chord == nullptr)
        return soundingPitchClasses (notes, beat, loopBeats, 0.25);
    std::array<bool, 12> tones {};
    for (const auto pc : chord->pitchClasses)
        tones[static_cast<std::size_t> (wrapPitchClass (pc))] = true;
    return tones;
}

// A note rubs when it is not a chord tone itself but lies a semitone from one. Over C major, F
// rubs against E while D doesn't. Wrapping makes B a neighbour of C.
bool rubsSemitone (const std::array<bool, 12>& sounding, const std::array<bool, 12>& chord)
{
    for (int p = 0; p < 12; ++p)
        if (sounding[static_cast<std::size_t> (p)] && ! chord[static_cast<std::size_t> (p)]
            && (chord[static_cast<std::size_t> (wrapPitchClass (p + 1))]
                || chord[static_cast<std::size_t> (wrapPitchClass (p - 1))]))
            return true;
    return false;
}

int32_t pitchQuantile (const std::vector<BeatNote>& notes, double x)
{
    if (notes.empty())
        return 0;
    std::vector<std::pair<int32_t, double>> pairs;
    pairs.reserve (notes.size());
    double total = 0.0;
    for (const auto& n : notes)
    {
        pairs.emplace_back (n.pitch, n.end - n.start);
        total += n.end - n.start;
    }
    std::stable_sort (
        pairs.begin(), pairs.end(), [] (const auto& p, const auto& q) { return p.first < q.first; });
    double running = 0.0;
    for (const auto& [pitch, length] : pairs)
    {
        running += length;
        if (running >= total * x)
            return pitch;
    }
    // Reached if rounding leaves the running sum just short of the target. No notes at all give 0.
    return pairs.back().first;
}

std::vector<BeatNote> tileNotes (const std::vector<BeatNote>& notes, int loopBeats, int targetBeats)
{
    std::vector<BeatNote> tiled;
    // At least 1, or the offset would never grow and the loop below would not end. An 8-beat loop
    // tiled to 16 puts a note at 3 on 3 and 11; starts at or beyond the target are dropped.
    const int step = std::max (loopBeats, 1);
    for (int offset = 0; offset < targetBeats; offset += step)
        for (const auto& n : notes)
            if (n.start + offset < targetBeats)
            {
                auto moved = n;
                moved.start += offset;
                tiled.push_back (moved);
            }
    return tiled;
}

std::set<int32_t> onsetSteps (const std::vector<BeatNote>& notes, int beats)
{
    // Four steps to a beat, counted in 64 bits so that the product can't overflow, and at least 1
    // because it is used as a divisor.
    const std::int64_t steps = 4 * std::int64_t (beats) < 2 ? 1 : 4 * std::int64_t (beats);
    std::set<int32_t> onsets;
    for (const auto& n : notes)
    {
        // Rounds to the nearest step, so a slightly early note lands on the step it leans towards.
        // In 16 beats, 15.95 rounds to step 64, which wraps to 0. Values too large or not finite
        // are skipped before the integer conversion, which is undefined for them.
        const double step = std::floor (n.start * 4.0 + 0.5);
        if (! std::isfinite (step) || std::abs (step) > 1e15)
            continue;
        onsets.insert (static_cast<int32_t> (((std::int64_t (step) % steps) + steps) % steps));
    }
    return onsets;
}

// Gives the whole number without the percent sign: 0.125 becomes "13". Values that are not finite
// or too large become "0".
std::string percentText (double share)
{
    const double percent = std::floor (share * 100.0 + 0.5);
    return std::isfinite (percent) && std::abs (percent) < 1e15
        ? std::to_string (static_cast<long long> (percent))
        : "0";
}

std::string signedText (int value) { return (value >= 0 ? "+" : "") + std::to_string (value); }

void addFitPart (FitReport& report, std::string_view name, double weight, double score, std::string text)
{
    // Parts may pass scores outside 0..1, or a non-finite one when a base of 1 makes their divisor
    // 0; the latter becomes 0 here.
    const double c = std::isfinite (score) ? std::clamp (score, 0.0, 1.0) : 0.0;
    // Points are kept to one decimal: a score of 0.667 at weight 20 gives 13.3.
    report.parts.push_back (
        { std::string (name), std::floor (c * weight * 10.0 + 0.5) / 10.0, weight, std::move (text) });
}

FitReport fitLoops (const harmony::SampleMap& a, const harmony::SampleMap& b, const harmony::Scale& project,
    const FitWeights& weights, const FitParams& params)
{
    FitReport report;
    // Worked out before any early return, so a report without a score still tells the moves. Its
    // fit is then not assigned, and the note gives the reason.
    report.moveA = harmony::moveToKey (a.scale(), project);
    report.moveB = harmony::moveToKey (b.scale(), project);

    // a is tested before b, so its name is the one given when both fail.
    for (const auto* map : { &a, &b })
        if (! map->isFourFour())
        {
            report.note = mapName (*map) + " is not 4/4 (" + map->meter->says + ") — kept out of FIT";
            return report;
        }
    for (const auto* map : { &a, &b })
        if (map->beatCount() == 0)
        {
            report.note = mapName (*map) + " has no bars (a one-shot or no tempo) — FIT needs two loops";
            return report;
        }
    const auto notesA = beatNotesOfMap (a, report.moveA.semitones);
    const auto notesB = beatNotesOfMap (b, report.moveB.semitones);
    if (notesA.empty() || notesB.empty())
    {
        report.note = "no notes";
        return report;
    }

    addScalePart (report, notesA, notesB, project, weights.scale, params);
    addClashPart (report, a, b, notesA, notesB, weights.clashes, params);
    addRegisterPart (report, notesA, notesB, weights.registerRange);
    addRhythmPart (report, a, b, notesA, notesB, weights.rhythm, params);
    addMovedPart (report, weights.moved);
    addColourPart (report, weights.colour, params);

    double sum = 0.0;
    std::vector<std::string> summary;
    for (const auto& part : report.parts)
    {
        // Adds the rounded points, so the total agrees with the parts listed in the note.
        sum += part.points;
        summary.push_back (
            part.name + " " + json::numberText (part.points) + "/" + json::numberText (part.max));
    }
    report.fit = static_cast<int32_t> (std::floor (sum + 0.5));
    report.note = joinTexts (summary, " · ");
    return report;
}

// Without chords or without a callback the result is empty. A candidate for which the callback
// gives no finite value is left out, not ranked last.
std::vector<McpFit> fitOverMcp (const harmony::ChordTrack& mcp,
    const std::vector<harmony::SampleMap>& candidates, const harmony::Scale& project, int keep,
    const TrackFit& fitOverTrack)
{
    std::vector<McpFit> fits;
    if (harmony::hasNoChords (mcp) || ! fitOverTrack)
        return fits;
    for (const auto& map : candidates)
    {
        const auto fit = fitOverTrack (map, mcp, project);
        if (! fit || ! std::isfinite (*fit))
            continue;
        McpFit entry;
        // Points into candidates, so the results are valid only as long as that vector is alive
        // and unchanged.
        entry.map = &map;
        // Limited first, so that the rounded value fits in 32 bits.
        entry.report.fit = static_cast<int32_t> (std::round (std::clamp (*fit, -1e9, 1e9)));
        entry.report.moveB = harmony::moveToKey (map.scale(), project);
        entry.report.note = "FIT " + std::to_string (*entry.report.fit) + " over the MCP, moved "
            + std::to_string (entry.report.moveB.semitones);
        fits.push_back (std::move (entry));
    }
    // Sorted on the rounded fit: 71.6 and 72.4 both count as 72 and keep the order of the
    // candidates.
    std::stable_sort (fits.begin(), fits.end(),
        [] (const McpFit& x, const McpFit& y) { return *x.report.fit > *y.report.fit; });
    // A negative keep gives an empty list, and a keep above the number found leaves the list as it
    // is.
    fits.resize (std::min (fits.size(), static_cast<std::size_t> (std::max (keep, 0))));
    return fits;
}
} // namespace kobu::calculator
