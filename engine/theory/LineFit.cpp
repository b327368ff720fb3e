/*
 * Finds chord progressions that suit the line heard in a loop. lineOfHearing reduces the notes to
 * one pitch per quarter beat, lineFitCandidates lays out the rows of the progression table over
 * that length, and lineFit scores them. progressionLadder groups the candidates by root movement
 * and sets simpler and more complex ones around a centre, which is the written track if it has
 * chords. lineFitOptions instead returns a flat list, best first. Both start from lineOfHearing
 * and come back empty when it yields no line.
 */
#include "kobu/harmony/LineFit.h"

#include "kobu/harmony/Chord.h"
#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/GridContext.h"
#include "kobu/harmony/PitchClass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace kobu::harmony
{
namespace
{
// A line whose median pitch is under this counts as low and has its bass notes rewarded in
// lineFit.
constexpr int32_t kLowLine = 52;

// The beat-weighted mean colour weight of the spans with a root, over `beats`
// (or their own beats when beats is 0).
double meanQualityWeight (const std::vector<ChordSpan>& spans, double beats, bool rootedOnly)
{
    double weighted = 0.0, total = 0.0;
    for (const auto& s : spans)
    {
        if (rootedOnly && s.root < 0)
            continue;
        weighted += qualityWeight (s.quality) * s.beats;
        total += s.beats;
    }
    const double over = beats > 0.0 ? beats : total;
    return over > 0.0 ? weighted / over : 0.0;
}

bool minorFamily (const Key& key) { return key.minor == 1; }

// Candidates that change to the same roots at the same moments. The pointers lead into the sorted
// fits, so that vector must stay unchanged while families are in use; the front member has the
// best score, and there is at least one.
struct Family
{
    std::vector<const LineFitCandidate*> members;
    bool oneRooted() const { return members.front()->roots <= 1; }
};
} // namespace

std::optional<LoopLine> lineOfHearing (const Hearing& hearing, const LoopSpan& span, const Key& key)
{
    if (! hearing.tonal || (! hearing.beats && ! (span.bpm > 0.0)) || key.tonic < 0)
        return std::nullopt;
    const auto notes = notesInSpan (hearing, span);
    if (! (notes.length > 0.0))
        return std::nullopt;

    LoopLine line;
    line.beats = notes.length;
    // The small addition saves the last step when rounding leaves 3.9999999 beats instead of 4; a
    // length of 4 gives 16 steps.
    const double steps = std::floor (notes.length * 4.0 + 1e-6);
    for (int32_t i = 0; i < static_cast<int32_t> (std::min (steps, 1e7)); ++i)
    {
        // Each step is probed at its middle, so step 0 looks at 0.125 beats; of the notes sounding
        // there the highest wins.
        const double c = (i + 0.5) * 0.25;
        const SpanNote* top = nullptr;
        for (const auto& n : notes.notes)
            if (n.start <= c && c < n.end && (top == nullptr || n.pitch > top->pitch))
                top = &n;
        if (top != nullptr)
            line.events.push_back ({ i, top->pitch, stepWeight (i) * (top->velocity + 0.5) });
    }
    if (line.events.empty())
        return std::nullopt;

    std::vector<int32_t> pitches;
    for (const auto& e : line.events)
        pitches.push_back (e.pitch);
    std::sort (pitches.begin(), pitches.end());
    line.low = pitches[pitches.size() / 2] < kLowLine;
    return line;
}

// Weighted share of the line that lands on chord tones, at most 1 for positive weights and
// possibly negative. Events must come in step order, because the span index only moves forward.
double lineFit (const LoopLine& line, const std::vector<ChordSpan>& spans, bool low)
{
    std::vector<std::array<bool, 12>> masks;
    for (const auto& s : spans)
        masks.push_back (chordPitchMask (s.root, s.quality));

    double hit = 0.0, total = 0.0;
    std::size_t i = 0;
    for (const auto& e : line.events)
    {
        const double at = e.step * 0.25;
        while (i + 1 < spans.size() && at >= spans[i].start + spans[i].beats - 1e-9)
            ++i;
        // Added before the rootless check, so notes over such spans lower the fit.
        total += e.weight;
        if (i >= spans.size() || spans[i].root < 0)
            continue;
        const auto& span = spans[i];
        const int32_t p = wrapPitchClass (e.pitch);
        if (masks[i][static_cast<std::size_t> (p)])
        {
            hit += e.weight;
            const int32_t bass = span.bass >= 0 ? span.bass : span.root;
            // In a low line a bass note earns 1.5 times its weight; the divisor below grows to
            // match, so a chord tone off the bass counts two thirds.
            if (low && p == wrapPitchClass (bass))
                hit += 0.5 * e.weight;
        }
        else if (e.step % 4 == 0 && masks[i][static_cast<std::size_t> (wrapPitchClass (p - 1))])
        {
            // On a whole beat, a note one semitone above a chord tone counts against the fit, such
            // as F over a chord holding E but not F. Off the beat it scores nothing.
            hit -= e.weight;
        }
    }
    const double d = total * (low ? 1.5 : 1.0);
    return d > 0.0 ? hit / d : 0.0;
}

std::vector<ChordSpan> tileChordTrack (const ChordTrack& track, double beats)
{
    std::vector<ChordSpan> out;
    for (double a = 0.0; a < beats - 1e-9 && ! track.spans.empty();)
    {
        const auto w = chordWindowAt (track, a);
        if (w.span == nullptr)
            break;
        const double length = std::min (beats, w.end) - a;
        // A window of no length would leave a where it is and never end the loop.
        if (! (length > 1e-9))
            break;
        out.push_back ({ a, length, w.span->root, w.span->quality, w.span->bass });
        a += length;
    }
    return out;
}

// Serves as a fingerprint for spotting equal layouts; root 9, quality m and bass -1 over 4 beats
// give 9m/-1:16.
std::string spanText (const std::vector<ChordSpan>& spans)
{
    std::string text;
    for (const auto& s : spans)
        text += std::to_string (s.root) + s.quality + "/" + std::to_string (s.bass) + ":"
            + std::to_string (static_cast<long long> (std::round (s.beats * 4.0))) + " ";
    return text;
}

void fillRootTexts (LineFitCandidate& candidate, const std::vector<ChordSpan>& spans)
{
    candidate.onsetText.clear();
    candidate.rootText.clear();
    // -2 differs from the rootless -1 too, so a first span without a root is still written. Roots
    // 0, 0, 7 of 4 beats each give the onsets 0@0 7@32 and the roots 0 7.
    int32_t previous = -2;
    std::set<int32_t> roots;
    for (const auto& s : spans)
    {
        if (s.root != previous)
        {
            candidate.onsetText += std::to_string (s.root) + "@"
                + std::to_string (static_cast<long long> (std::round (s.start * 4.0))) + " ";
            candidate.rootText += std::to_string (s.root) + " ";
            previous = s.root;
        }
        if (s.root >= 0)
            roots.insert (s.root);
    }
    candidate.roots = static_cast<int32_t> (roots.size());
    // Needs complexity set beforehand; taking out the mean colour weight leaves what the roots
    // contribute.
    candidate.rootComplexity = candidate.complexity - meanQualityWeight (spans, 0.0, true);
}

std::vector<LineFitCandidate> lineFitCandidates (
    const LoopLine& line, const Key& key, int genre, std::vector<std::string>& taken)
{
    std::vector<LineFitCandidate> fits;
    const bool keyMinor = minorFamily (key);
    for (const auto& row : progressionTable())
    {
        int32_t tonic = key.tonic;
        if (rowModeIsMinor (row.mode) != keyMinor)
            tonic = wrapPitchClass (std::int64_t (tonic) + (keyMinor ? 3 : 9)); // the relative key
        // -1 comes last, so it adds a candidate only when its layout differs from those of 0, 1
        // and 2; its tier is then worked out from its colour weight.
        for (const int richness : { 0, 1, 2, -1 })
        {
            std::vector<ChordSpan> spans;
            if (! row.layOut (richness, tonic, line.beats, spans))
                break;
            auto text = spanText (spans);
            if (std::find (taken.begin(), taken.end(), text) != taken.end())
                continue;
            taken.push_back (text);

            LineFitCandidate c;
            c.id = row.id;
            c.name = row.name;
            c.track.beats = line.beats;
            c.track.spans = spans;
            c.track.key = key;
            c.complexity = progressionComplexity (c.track);
            c.fit = static_cast<float> (lineFit (line, spans, line.low));
            c.tier = richness >= 0
                ? richness
                : static_cast<int32_t> (std::round (meanQualityWeight (spans, line.beats, false)));
            // The range check comes before the shift, so a genre outside 0 to 18 gets no bonus.
            const bool genreMatch = genre >= 0 && genre <= 18 && (row.genreBits >> genre) & 1u;
            // Weight 5, fit 0.8, a genre match and tier 1 give 0.02 + 0.8 + 0.02 - 0.03 = 0.81.
            c.score = 0.004 * row.weight + c.fit + (genreMatch ? 0.02 : 0.0) - 0.03 * c.tier;
            c.spanText = std::move (text);
            fillRootTexts (c, spans);
            fits.push_back (std::move (c));
        }
    }
    std::sort (fits.begin(), fits.end(),
        [] (const LineFitCandidate& a, const LineFitCandidate& b)
        {
            if (a.score != b.score)
                return a.score > b.score;
            if (a.id != b.id)
                return a.id < b.id;
            return a.tier < b.tier;
        });
    return fits;
}

// Shares count - 1 places around the centre, unused places on one side passing to the other. With
// 1 simpler, 6 more complex and count 5, q is 2, giving 1 and 2, and the place left over makes it
// 1 and 3.
std::pair<int, int> ladderQuota (int simpler, int moreComplex, int count)
{
    const int q = (count - 1) / 2;
    int i = std::min (simpler, std::max (q, 0)), j = std::min (moreComplex, std::max (q, 0));
    int remaining = std::max (count - 1, 0) - i - j;
    while (remaining > 0 && (i < simpler || j < moreComplex))
    {
        if (i < simpler)
        {
            ++i;
            --remaining;
        }
        if (remaining > 0 && j < moreComplex)
        {
            ++j;
            --remaining;
        }
    }
    return { i, j };
}

ProgressionLadder progressionLadder (const Hearing& hearing, const LoopSpan& span, const Key& key, int genre,
    int count, const std::optional<ChordTrack>& written)
{
    ProgressionLadder ladder;
    if (count < 1)
        return ladder;
    const auto line = lineOfHearing (hearing, span, key);
    if (! line)
        return ladder;

    std::vector<std::string> taken;
    std::optional<LineFitCandidate> seed;
    if (written && ! hasNoChords (*written))
    {
        const auto tiled = tileChordTrack (*written, line->beats);
        LineFitCandidate c;
        c.id = "seed";
        c.name = "as written";
        c.track = *written;
        c.complexity = progressionComplexity (*written);
        c.fit = static_cast<float> (lineFit (*line, tiled, line->low));
        c.tier = static_cast<int32_t> (std::round (meanQualityWeight (written->spans, 0.0, true)));
        c.score = 1e9;
        c.spanText = spanText (tiled);
        fillRootTexts (c, tiled);
        // Entered before the table is laid out, so no candidate repeats the written layout.
        taken.push_back (c.spanText);
        seed = std::move (c);
    }

    const auto fits = lineFitCandidates (*line, key, genre, taken);
    std::vector<Family> families;
    for (const auto& f : fits)
    {
        if (seed && f.onsetText == seed->onsetText)
            continue;
        auto it = std::find_if (families.begin(), families.end(),
            [&f] (const Family& g) { return g.members.front()->onsetText == f.onsetText; });
        if (it == families.end())
            families.push_back ({ { &f } });
        else
            it->members.push_back (&f);
    }
    if (families.empty() && ! seed)
        return ladder;

    const LineFitCandidate* centre = nullptr;
    if (seed)
        centre = &*seed;
    else
    {
        // Points into fits, so erasing the family does not affect it.
        centre = families.front().members.front();
        families.erase (families.begin());
    }

    // At most one single-root family may join. If the centre is itself single-root, none may
    // unless it fits at least 0.1 better than the best of the others: 0.8 against 0.75 leaves 0.
    int allowance = 1;
    if (centre->roots <= 1)
    {
        double best = -1e9;
        for (const auto& g : families)
            if (! g.oneRooted())
                best = std::max (best, double (g.members.front()->fit));
        allowance = centre->fit - best >= 0.1 ? 1 : 0;
    }
    const double floorFit = centre->fit - 0.4;
    const int m = centre->tier;

    std::vector<const Family*> simpler, complex;
    const auto onSide = [centre] (const LineFitCandidate& c, bool simplerSide)
    { return simplerSide ? c.complexity <= centre->complexity : c.complexity >= centre->complexity; };
    for (const auto& g : families)
    {
        const auto& first = *g.members.front();
        // Equal root complexity goes to the shorter side, simpler first.
        bool simplerSide = false;
        if (first.rootComplexity < centre->rootComplexity - 1e-6)
            simplerSide = true;
        else if (std::abs (first.rootComplexity - centre->rootComplexity) <= 1e-6)
            simplerSide = simpler.size() <= complex.size();
        // This guarantees that rungOf finds a member for each family kept, since it falls back to
        // the same two conditions.
        const bool eligible = std::any_of (g.members.begin(), g.members.end(),
            [&] (const LineFitCandidate* c) { return onSide (*c, simplerSide) && c->fit >= floorFit; });
        if (! eligible)
            continue;
        if (g.oneRooted())
        {
            if (allowance < 1)
                continue;
            --allowance;
        }
        (simplerSide ? simpler : complex).push_back (&g);
    }

    const auto [keepSimpler, keepComplex]
        = ladderQuota (static_cast<int> (simpler.size()), static_cast<int> (complex.size()), count);
    // The lists are still in score order here, so cutting before the sort drops the worst scored.
    simpler.resize (static_cast<std::size_t> (keepSimpler));
    complex.resize (static_cast<std::size_t> (keepComplex));
    const auto byRootComplexity = [] (const Family* a, const Family* b)
    {
        const auto &x = *a->members.front(), &y = *b->members.front();
        if (x.rootComplexity != y.rootComplexity)
            return x.rootComplexity < y.rootComplexity;
        return x.score > y.score;
    };
    std::sort (simpler.begin(), simpler.end(), byRootComplexity);
    std::sort (complex.begin(), complex.end(), byRootComplexity);

    const auto rungOf = [&] (const Family& g, bool simplerSide, int target) -> LineFit
    {
        // Members within 0.1 of the leader's fit compete on tier first; the fallback takes the
        // first that passes the floor.
        const double close = std::max (floorFit, double (g.members.front()->fit) - 0.1);
        const LineFitCandidate* pick = nullptr;
        for (const auto* c : g.members)
            if (onSide (*c, simplerSide) && c->fit >= close
                && (pick == nullptr || std::abs (c->tier - target) < std::abs (pick->tier - target)))
                pick = c;
        if (pick == nullptr)
            for (const auto* c : g.members)
                if (onSide (*c, simplerSide) && c->fit >= floorFit)
                {
                    pick = c;
                    break;
                }
        return *pick;
    };
    std::vector<LineFit> lower, upper;
    // Targets rise towards the centre's tier m: two rungs with m = 2 aim at 0 and 1.
    for (std::size_t v = 0; v < simpler.size(); ++v)
        lower.push_back (rungOf (*simpler[v], true, std::max (0, int (v) - int (simpler.size()) + m)));
    for (std::size_t w = 0; w < complex.size(); ++w)
        upper.push_back (rungOf (*complex[w], false, std::min (m + 1 + int (w), 2)));
    const auto byComplexity = [] (const LineFit& a, const LineFit& b) { return a.complexity < b.complexity; };
    // The chosen members can differ in order from their families' root complexity, so each side is
    // sorted again.
    std::stable_sort (lower.begin(), lower.end(), byComplexity);
    std::stable_sort (upper.begin(), upper.end(), byComplexity);

    ladder.rungs = lower;
    ladder.rungs.push_back (static_cast<const LineFit&> (*centre));
    ladder.rungs.insert (ladder.rungs.end(), upper.begin(), upper.end());
    // The centre sits right after the lower rungs, so their count is its index.
    ladder.chosen = static_cast<int32_t> (lower.size());
    return ladder;
}

std::string lineFitReport (double fit, int tier, int roots)
{
    char text[96];
    std::snprintf (
        text, sizeof (text), "fit %.2f · tier %d · %d root%s", fit, tier, roots, roots == 1 ? "" : "s");
    return text;
}

std::vector<ProgressionOption> lineFitOptions (
    const Hearing& hearing, const LoopSpan& span, const Key& key, int genre, int n)
{
    std::vector<ProgressionOption> options;
    if (n < 1)
        return options;
    const auto line = lineOfHearing (hearing, span, key);
    if (! line)
        return options;
    std::vector<std::string> taken;
    std::set<std::string> rootTexts;
    for (const auto& f : lineFitCandidates (*line, key, genre, taken))
    {
        if (static_cast<int> (options.size()) >= n)
            break;
        // rootText leaves out timing, so the same root sequence with other change points or
        // colours counts as a repeat and only the best scored stays.
        if (! rootTexts.insert (f.rootText).second)
            continue;
        // The option's value is held to 0 to 1, but the report shows the raw fit.
        options.push_back ({ f.id, f.name, f.track, std::clamp (f.fit, 0.0f, 1.0f),
            lineFitReport (f.fit, f.tier, f.roots) });
    }
    return options;
}
} // namespace kobu::harmony
