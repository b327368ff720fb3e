/*
 * Reads chords and a key out of a loop's notes and scores how well a chord track fits them.
 * beatChroma reduces the notes to loudness per pitch class and a lowest held note for each beat.
 * heardProgression passes that through beatChordScores and chordPath and merges equal beats into
 * spans, while chromaFit uses it to compare each written chord with its rivals. Both need tonal
 * notes on a beat grid and otherwise return an empty track or 0. loopKey needs no tempo: it works
 * from note durations and asks tonicEvidence when a key and its relative score alike.
 */
#include "kobu/harmony/HeardChords.h"

#include "kobu/harmony/Chord.h"
#include "kobu/harmony/PitchClass.h"

#include <algorithm>
#include <cmath>

namespace kobu::harmony
{
namespace
{
constexpr float kClearMargin = 0.15f;
constexpr double kMajorSteps[] { 0, 2, 4, 5, 7, 9, 11 };

// The loop's whole beats: none unless the notes lie on the beat grid.
int loopBeats (const SpanNotes& notes)
{
    if (! notes.inBeats)
        return 0;
    // The 1e-6 lets a length of 7.9999999 count as 8 beats, while 6.5 gives 6. The cap below keeps
    // the cast to int in range.
    const double n = std::floor (notes.length + 1e-6);
    return n >= 1.0 ? static_cast<int> (std::min (n, 1e6)) : 0;
}

bool readable (const Hearing& hearing, const LoopSpan& span)
{
    // Times in seconds can be laid on beats once a tempo is known, so a positive bpm will do in
    // place of beats.
    return hearing.tonal && (hearing.beats || span.bpm > 0.0);
}

// 4 for a quality with a major third, 3 for a minor one, 0 for none.
int thirdClass (std::string_view quality)
{
    const auto intervals = qualityIntervals (quality);
    const auto has = [&intervals] (int i)
    { return std::find (intervals.begin(), intervals.end(), i) != intervals.end(); };
    // The major third is looked for first, so a quality that holds both thirds counts as major.
    return has (4) ? 4 : (has (3) ? 3 : 0);
}

int clampBeat (double beat, int low, int high)
{
    // Written as a negation so that NaN also ends at low. Both bounds are tested before the cast,
    // which is undefined for values outside the range of int.
    if (! (beat > low))
        return low;
    return beat >= high ? high : static_cast<int> (beat);
}
// What tells a key from its relative when both hold the same notes: the
// chords' roots (the first, the last and the time each root holds) and the
// first chord's lowest note. Chords are the notes that start together; a
// chord's root is that of the triad it fills best, its lowest note's on a tie.
std::array<double, 12> tonicEvidence (const SpanNotes& span)
{
    std::array<double, 12> evidence {};
    auto notes = span.notes;
    if (notes.empty())
        return evidence;
    std::stable_sort (notes.begin(), notes.end(), [] (const SpanNote& a, const SpanNote& b) { return a.start < b.start; });
    // The tolerance is in the span's own unit, beats or seconds. It is measured from the first
    // note of a group, so a slow run cannot chain into one long chord.
    const double together = span.inBeats ? 0.125 : 0.06;
    struct Chord
    {
        double start;
        int root, bass;
    };
    std::vector<Chord> chords;
    for (std::size_t i = 0; i < notes.size();)
    {
        std::size_t j = i;
        int set = 0, lowest = notes[i].pitch;
        for (; j < notes.size() && notes[j].start - notes[i].start <= together; ++j)
        {
            set |= 1 << wrapPitchClass (notes[j].pitch);
            lowest = std::min (lowest, notes[j].pitch);
        }
        const int bass = wrapPitchClass (lowest);
        int root = bass, best = 1;
        for (int r = 0; r < 12; ++r)
            for (const int third : { 3, 4 })
            {
                const int held = ((set >> r) & 1) + ((set >> wrapPitchClass (r + third)) & 1) + ((set >> wrapPitchClass (r + 7)) & 1);
                // A tie goes to the lowest note's class; otherwise the first root found stays. C E
                // G A fills both C major and A minor with three notes: over a low C the root is C,
                // over a low A it is A. If no triad has two of its notes present, the lowest note
                // remains the root.
                if (held > best || (held == best && held > 1 && r == bass))
                {
                    best = held;
                    root = r;
                }
            }
        chords.push_back ({ notes[i].start, root, bass });
        i = j;
    }
    // A last chord that starts past the stated length would otherwise get a negative time.
    const double end = std::max (span.length, notes.back().start);
    const double total = end - chords.front().start;
    for (std::size_t c = 0; c < chords.size() && total > 0.0; ++c)
    {
        const double until = c + 1 < chords.size() ? chords[c + 1].start : end;
        // The time shares of all chords add up to 2, and the fixed votes below add 4 more, three
        // of them from the opening chord. A single chord over its own root collects all 6.
        evidence[(std::size_t) chords[c].root] += 2.0 * (until - chords[c].start) / total;
    }
    evidence[(std::size_t) chords.front().root] += 2.0;
    evidence[(std::size_t) chords.front().bass] += 1.0;
    evidence[(std::size_t) chords.back().root] += 1.0;
    return evidence;
}
} // namespace

BeatChroma beatChroma (const SpanNotes& notes, int beats)
{
    BeatChroma bc;
    const auto n = static_cast<std::size_t> (std::max (beats, 0));
    bc.chroma.assign (n, {});
    bc.lowest.assign (n, -1);
    for (std::size_t i = 0; i < n; ++i)
    {
        // 1000 marks a beat where no note has qualified yet; it turns into -1 after the loop.
        int32_t lowest = 1000;
        for (const auto& note : notes.notes)
        {
            const double overlap = std::min (double (i + 1), note.end) - std::max (double (i), note.start);
            if (! (overlap > 0.0))
                continue;
            bc.chroma[i][static_cast<std::size_t> (wrapPitchClass (note.pitch))] += note.velocity * overlap;
            // A note must hold a quarter of the beat to be its lowest. A shorter low note still
            // adds to the chroma but names no bass.
            if (overlap >= 0.25)
                lowest = std::min (lowest, note.pitch);
        }
        bc.lowest[i] = lowest < 1000 ? lowest : -1;
    }
    return bc;
}

int32_t majorityPitchClass (const std::vector<int32_t>& lowest, int from, int to)
{
    std::array<int, 12> counts {};
    const int first = std::max (from, 0), end = std::min<int> (to, static_cast<int> (lowest.size()));
    for (int k = first; k < end; ++k)
        if (lowest[static_cast<std::size_t> (k)] >= 0)
            ++counts[static_cast<std::size_t> (wrapPitchClass (lowest[static_cast<std::size_t> (k)]))];
    const auto best = std::max_element (counts.begin(), counts.end()); // the first of equal counts
    // The half is measured against the range asked for, so silent beats count against the winner:
    // 2 of 4 beats pass, 1 of 3 does not. The first test keeps an empty range from naming class 0.
    if (*best > 0 && 2 * *best >= to - from)
        return static_cast<int32_t> (best - counts.begin());
    return -1;
}

std::vector<std::vector<double>> beatChordScores (const BeatChroma& bc)
{
    std::vector<std::vector<double>> scores (bc.chroma.size(), std::vector<double> (kBeatChordStates, -1.0));
    for (std::size_t b = 0; b < scores.size(); ++b)
    {
        auto& row = scores[b];
        double loudness = 0.0;
        for (const double v : bc.chroma[b])
            loudness += v;
        if (! (loudness > 1e-6))
        {
            // In silence no chord leads each chord by 1.0, more than the dearest change in
            // chordPath costs.
            std::fill (row.begin(), row.begin() + kNoChordState, -0.5);
            row[kNoChordState] = 0.5;
            continue;
        }
        const int32_t bass = b < bc.lowest.size() && bc.lowest[b] >= 0 ? wrapPitchClass (bc.lowest[b]) : -1;
        // States are numbered root * 10 + template, so template 0 on root 9 is state 90.
        // heardProgression undoes this with / 10 and % 10, so more than ten templates would make
        // the numbers collide.
        for (int32_t root = 0; root < 12; ++root)
            for (std::size_t t = 0; t < kChordTemplates.size(); ++t)
                row[static_cast<std::size_t> (root) * 10 + t]
                    = chordFitScore (bc.chroma[b], bass, root, kChordTemplates[t]);
        // Where notes sound, a chord has to score above 0.25 to beat no chord on that beat alone.
        row[kNoChordState] = 0.25;
    }
    return scores;
}

std::vector<int> chordPath (const std::vector<std::vector<double>>& scores)
{
    if (scores.empty() || scores[0].empty())
        return {};
    // The price of a change by its place in a four-beat bar counted from the loop's start:
    // cheapest on the first beat, then the third, dearest on the second and fourth.
    constexpr double kSwitchPenalty[] { 0.1, 0.45, 0.22, 0.45 };
    const std::size_t n = scores.size(), states = scores[0].size();
    const auto bestOf = [states] (const std::vector<double>& row)
    {
        std::size_t b = 0;
        for (std::size_t s = 1; s < states; ++s)
            if (row[s] > row[b])
                b = s;
        return b;
    };

    std::vector<std::vector<double>> acc (n, std::vector<double> (states));
    std::vector<std::vector<int>> back (n, std::vector<int> (states));
    acc[0] = scores[0];
    for (std::size_t t = 1; t < n; ++t)
    {
        // The price is the same whichever states are involved, so the best state of the beat
        // before is the only one worth jumping from. That saves comparing every pair of states.
        const std::size_t b = bestOf (acc[t - 1]);
        const double jump = acc[t - 1][b] - kSwitchPenalty[t % 4];
        for (std::size_t s = 0; s < states; ++s)
        {
            const double stay = acc[t - 1][s];
            const double score = s < scores[t].size() ? scores[t][s] : -1.0;
            // The strict comparison makes an equal score stay in its state instead of changing.
            if (stay < jump)
            {
                acc[t][s] = jump + score;
                back[t][s] = static_cast<int> (b);
            }
            else
            {
                acc[t][s] = stay + score;
                back[t][s] = static_cast<int> (s);
            }
        }
    }

    std::vector<int> path (n);
    path[n - 1] = static_cast<int> (bestOf (acc[n - 1]));
    // Each back entry names the state one beat earlier, so the path is filled from its end.
    // Stopping at 1 keeps the unsigned index from wrapping, also with a single beat.
    for (std::size_t t = n - 1; t >= 1; --t)
        path[t - 1] = back[t][static_cast<std::size_t> (path[t])];
    return path;
}

float chromaFit (const Hearing& hearing, const LoopSpan& span, const ChordTrack& track)
{
    if (! readable (hearing, span) || hasNoChords (track))
        return 0.0f;
    const auto notes = notesInSpan (hearing, span);
    const int n = loopBeats (notes);
    if (n < 1)
        return 0.0f;
    const auto bc = beatChroma (notes, n);

    double sum = 0.0, total = 0.0;
    for (const auto& chord : track.spans)
    {
        if (chord.root < 0)
            continue;
        // The chord is widened to whole beats: a start of 3.5 with 2 beats covers beats 3, 4 and
        // 5. The 1e-6 keeps a rounding error from pulling in one beat more.
        const int f = clampBeat (std::floor (chord.start + 1e-6), 0, n);
        const int g = clampBeat (std::ceil (chord.start + chord.beats - 1e-6), f, n);
        if (f >= g)
            continue;

        std::array<double, 12> heard {};
        for (int b = f; b < g; ++b)
            for (std::size_t pc = 0; pc < 12; ++pc)
                heard[pc] += bc.chroma[static_cast<std::size_t> (b)][pc];
        const int32_t bass = majorityPitchClass (bc.lowest, f, g);

        // A quality that is not among the templates is still scored, with 0 as its second value.
        ChordTemplate own { chord.quality, 0.0f };
        for (const auto& t : kChordTemplates)
            if (t.quality == chord.quality)
                own = t;
        const double written = chordFitScore (heard, bass, chord.root, own);

        const auto settled = settlePowerChord (chord, track.key);
        const int settledThird = thirdClass (settled.quality);
        const auto ownMask = chordPitchMask (chord.root, chord.quality);
        double best = -1.0;
        for (int32_t r = 0; r < 12; ++r)
            for (const auto& t : kChordTemplates)
            {
                const int third = thirdClass (t.quality);
                // Near copies of the written chord are no rivals: the same root without a third is
                // skipped here, and below any candidate that settles to the same root and third in
                // the track's key. Counting them would shrink the margin of a correct chord.
                if (r == wrapPitchClass (chord.root) && third == 0)
                    continue;
                const auto candidate = settlePowerChord (ChordSpan { 0.0, 4.0, r, t.quality, -1 }, track.key);
                if (wrapPitchClass (candidate.root) == wrapPitchClass (settled.root)
                    && thirdClass (candidate.quality) == settledThird)
                    continue;
                // Chords made of the same pitch classes look the same in the chroma, whatever
                // their root.
                if (chordPitchMask (r, t.quality) == ownMask)
                    continue;
                best = std::max (best, chordFitScore (heard, bass, r, t));
            }

        // A chord whose beats are silent says nothing either way.
        if (written > -1.0)
        {
            const double margin
                = std::clamp ((written - best) / static_cast<double> (kClearMargin), 0.0, 1.0);
            sum += (g - f) * margin;
            total += g - f;
        }
    }
    return total > 0.0 ? static_cast<float> (sum / total) : 0.0f;
}

ChordTrack heardProgression (const Hearing& hearing, const LoopSpan& span, const Key& key)
{
    ChordTrack track;
    if (! readable (hearing, span))
        return track;
    const auto notes = notesInSpan (hearing, span);
    const int n = loopBeats (notes);
    if (n < 1)
        return track;
    const auto bc = beatChroma (notes, n);

    const auto scores = beatChordScores (bc);
    const auto path = chordPath (scores);
    for (int s = 0; s < n;)
    {
        int e = s;
        while (e + 1 < n && path[static_cast<std::size_t> (e + 1)] == path[static_cast<std::size_t> (s)])
            ++e;
        const int state = path[static_cast<std::size_t> (s)];
        ChordSpan chord { double (s), double (e - s + 1), -1, "", -1 };
        if (state != kNoChordState)
        {
            chord.root = state / 10;
            chord.quality = kChordTemplates[static_cast<std::size_t> (state % 10)].quality;
            const int32_t bass = majorityPitchClass (bc.lowest, s, e + 1);
            // -1 covers both an unclear bass and one that is just the root, so a bass is named
            // only when it differs from the root.
            chord.bass = bass < 0 || bass == chord.root ? -1 : bass;
        }
        track.spans.push_back (chord);
        s = e + 1;
    }
    // The path covers whole beats only. In a loop of 6.5 beats it ends at 6, and a last span from
    // beat 4 is stretched from 2 to 2.5 beats.
    if (! track.spans.empty())
        track.spans.back().beats = notes.length - track.spans.back().start;
    track.beats = notes.length;
    track.key = key;
    return track;
}

double keyCorrelation (
    const std::array<double, 12>& chroma, const std::array<double, 12>& profile, int32_t tonic)
{
    double chromaMean = 0.0, profileMean = 0.0;
    for (std::size_t i = 0; i < 12; ++i)
    {
        chromaMean += chroma[i];
        profileMean += profile[i];
    }
    chromaMean /= 12.0;
    profileMean /= 12.0;
    double both = 0.0, chromaSquares = 0.0, profileSquares = 0.0;
    for (std::size_t i = 0; i < 12; ++i)
    {
        const double c = chroma[i] - chromaMean;
        // Turns the profile so that its entry 0 falls on the tonic: with tonic 9, class 9 reads
        // entry 0 and class 0 reads entry 3.
        const double p
            = profile[static_cast<std::size_t> (wrapPitchClass (std::int64_t (i) - tonic))] - profileMean;
        both += c * p;
        chromaSquares += c * c;
        profileSquares += p * p;
    }
    // A flat histogram has no spread and would divide by zero; 0 states no preference.
    if (! (chromaSquares > 0.0) || ! (profileSquares > 0.0))
        return 0.0;
    return both / std::sqrt (chromaSquares * profileSquares);
}

Key loopKey (const Hearing& hearing, const LoopSpan& span, const Key& stated)
{
    // Keys with source 1 or 2 are kept and only moved by the span's semitones. Any other key is
    // worked out from the notes and gets source 3.
    if ((stated.source == 1 || stated.source == 2) && stated.tonic >= 0)
    {
        Key moved = stated;
        moved.tonic = wrapPitchClass (std::int64_t (stated.tonic) + span.semitones);
        return moved;
    }

    const auto chroma = pitchClassDurations (notesInSpan (hearing, span));
    double sum = 0.0;
    for (const double v : chroma)
        sum += v;
    if (! (sum > 0.0))
        return {};

    // How much of the sound each major scale holds. A minor key reads the entry three semitones
    // up, its relative major: A minor (9) reads entry 0.
    std::array<double, 12> share {};
    for (int i = 0; i < 12; ++i)
        for (const double step : kMajorSteps)
            share[static_cast<std::size_t> (i)]
                += chroma[static_cast<std::size_t> (wrapPitchClass (i + int (step)))] / sum;
    // The 1e-9 keeps scales in the running that tie but were summed in another order. The maximum
    // itself passes too, so candidates has a front to read below.
    const double top = *std::max_element (share.begin(), share.end()) - 1e-9;

    struct Candidate
    {
        int32_t tonic;
        bool minor;
        double score;
    };
    std::vector<Candidate> candidates;
    for (int32_t i = 0; i < 12; ++i)
    {
        if (share[static_cast<std::size_t> (i)] >= top)
            candidates.push_back ({ i, false, keyCorrelation (chroma, kKeyProfiles[0], i) });
        if (share[static_cast<std::size_t> (wrapPitchClass (i + 3))] >= top)
        {
            // The bonus for minor goes to positive scores only, since it would push a negative one
            // further down.
            const double score = keyCorrelation (chroma, kKeyProfiles[1], i);
            candidates.push_back ({ i, true, score > 0.0 ? score * 1.15 : score });
        }
    }
    // Made in tonic order, major first: a stable sort keeps that among equals.
    std::stable_sort (candidates.begin(), candidates.end(),
        [] (const Candidate& a, const Candidate& b) { return a.score > b.score; });

    const auto& best = candidates.front();
    // The lead over the runner-up sets the confidence: a tie gives 0.3, and a lead of 0.5 or more
    // reaches the 0.8 limit.
    const double lead = candidates.size() > 1 ? best.score - candidates[1].score : 0.5;
    Key heard;
    heard.tonic = best.tonic;
    heard.minor = best.minor ? 1 : 0;
    heard.confidence = static_cast<float> (std::clamp (lead + 0.3, 0.1, 0.8));
    heard.source = 3;

    // A key and its relative minor share their notes, so the profiles can
    // barely tell them apart (and the minor bonus above would decide): unless
    // the profiles clearly prefer one, the chords say where home is.
    const int32_t major = best.minor ? wrapPitchClass (best.tonic + 3) : best.tonic;
    const int32_t minor = wrapPitchClass (major + 9);
    // Compares the plain correlations, without the 1.15 that minor got above.
    const double profileGap = keyCorrelation (chroma, kKeyProfiles[0], major) - keyCorrelation (chroma, kKeyProfiles[1], minor);
    if (std::abs (profileGap) <= 0.15)
    {
        const auto evidence = tonicEvidence (notesInSpan (hearing, span));
        const double say = evidence[(std::size_t) major] - evidence[(std::size_t) minor];
        // The chords overrule the profiles only if they point the other way by at least 0.5. The
        // new confidence then runs from 0.35 at that point to 0.6 at a difference of 3 or more.
        if (std::abs (say) >= 0.5 && (say < 0.0) != best.minor)
        {
            heard.tonic = say > 0.0 ? major : minor;
            heard.minor = say > 0.0 ? 0 : 1;
            heard.confidence = static_cast<float> (std::clamp (0.3 + std::min (std::abs (say), 3.0) / 10.0, 0.1, 0.8));
        }
    }
    return heard;
}
} // namespace kobu::harmony
