/*
 * Turns per-bar measurements of a track into labelled sections and a short list of cue bars.
 * findTrackSections builds a feature vector per counted bar, scores every bar line for novelty,
 * and picks boundaries with a dynamic programme weighing novelty, phrase position and section
 * length. sectionLabels then groups alike sections, and placeCues chooses cues from the section
 * starts and the same novelty curve. The steps depend on their order, since peaks are marked on
 * the raw novelty before it is scaled to 0..1. Results replace a.parts and a.cues.
 */
#include "kobu/analysis/TrackSections.h"

#include "kobu/analysis/TrackTempo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kobu
{
namespace
{
// A bar with its ranking value. placeCues uses it both for section starts and for grid bars that
// fill up the cue list.
struct Candidate
{
    double score = 0.0;
    int32_t bar = 0;
};

/** Highest score first, then the lowest bar. */
void sortCandidates (std::vector<Candidate>& list)
{
    // Breaking ties by bar keeps the result reproducible although std::sort is not stable. It
    // matters on uniform music, where many scores are exactly 0.
    std::sort (list.begin (), list.end (),
        [] (const Candidate& a, const Candidate& b)
        { return a.score != b.score ? a.score > b.score : a.bar < b.bar; });
}

// Works for negative x too, as -16 % 8 is 0, so bars ahead of the phrase bar sit on the same grid
// as bars after it.
bool multipleOf (int64_t x, int64_t step) noexcept { return x % step == 0; }

bool contains (const std::vector<int32_t>& list, int32_t x)
{
    return std::find (list.begin (), list.end (), x) != list.end ();
}
} // namespace

// Rates how well a bar line fits the phrase grid, given its distance in bars from the phrase bar.
// The tests run from coarse to fine because a multiple of 32 also passes every later one. An
// offset of 24 fails 32 and 16 and gets 0.45; 6 falls through to 0.05; odd offsets get the only
// negative value.
double phrasePrior (int32_t offset) noexcept
{
    const int64_t a = offset;
    if (multipleOf (a, 32))
        return 1.0;
    if (multipleOf (a, 16))
        return 0.75;
    if (multipleOf (a, 8))
        return 0.45;
    if (multipleOf (a, 4))
        return 0.2;
    if (!multipleOf (a, 2))
        return -0.3;
    return 0.05;
}

// Averages the half-open range from..to after clamping it to the existing bars. An empty range
// gives the zero vector rather than a division by zero.
BarVector meanBarVector (const std::vector<BarVector>& bars, int32_t from, int32_t to)
{
    BarVector mean {};
    const int64_t lo = std::max<int64_t> (0, from);
    const int64_t hi = std::min<int64_t> (to, static_cast<int64_t> (bars.size ()));
    if (hi <= lo)
        return mean;
    for (int64_t i = lo; i < hi; ++i)
        for (std::size_t k = 0; k < mean.size (); ++k)
            mean[k] += bars[static_cast<std::size_t> (i)][k];
    for (double& x : mean)
        x /= static_cast<double> (hi - lo);
    return mean;
}

double barVectorDistance (const BarVector& x, const BarVector& y) noexcept
{
    double sum = 0.0;
    for (std::size_t k = 0; k < x.size (); ++k)
        sum += (x[k] - y[k]) * (x[k] - y[k]);
    return std::sqrt (sum);
}

// The cost, zero or negative, of a section running from bar m up to bar l with phrase bar p. The
// section that reaches the track's end is free, since its length is set by where the track stops.
double sectionLengthPenalty (int32_t m, int32_t l, int32_t p, bool atEnd) noexcept
{
    if (atEnd)
        return 0.0;
    const int64_t n = static_cast<int64_t> (l) - m;
    // Large enough to outweigh any normal reward, yet far above the -1e300 that marks an unreached
    // bar line in findTrackSections.
    if (n <= 1)
        return -1e9;
    // Sections of 2 to 4 bars are cheap when either edge lies on the 8-bar grid. With p = 6, bars
    // 6 to 10 cost 0.3, while 7 to 10 cost 2.0.
    if (n <= 4)
        return multipleOf (static_cast<int64_t> (m) - p, 8) || multipleOf (static_cast<int64_t> (l) - p, 8)
            ? -0.3
            : -2.0;
    if (multipleOf (n, 32))
        return 0.0;
    if (multipleOf (n, 16))
        return -0.05;
    if (multipleOf (n, 8))
        return -0.15;
    if (multipleOf (n, 4))
        return -0.3;
    return -0.6;
}

// Gives each section the number of the first kind whose vector lies closer than 1.25, or opens a
// new kind. A kind keeps the mean of the section that opened it, so labels depend on section order
// and do not drift as more sections join. The starts must be ascending, as each section ends where
// the next begins.
std::vector<int32_t> sectionLabels (const std::vector<BarVector>& bars, const std::vector<int32_t>& starts)
{
    std::vector<BarVector> kinds;
    std::vector<int32_t> labels;
    for (std::size_t i = 0; i < starts.size (); ++i)
    {
        const int32_t end = i + 1 < starts.size () ? starts[i + 1] : static_cast<int32_t> (bars.size ());
        const auto v = meanBarVector (bars, starts[i], end);
        int32_t label = -1;
        for (std::size_t k = 0; k < kinds.size () && label < 0; ++k)
            if (barVectorDistance (kinds[k], v) < 1.25)
                label = static_cast<int32_t> (k);
        if (label < 0)
        {
            label = static_cast<int32_t> (kinds.size ());
            kinds.push_back (v);
        }
        labels.push_back (label);
    }
    return labels;
}

// Returns cue bars in ascending order. g holds one novelty value per bar line including the end
// line, so the track has g.size () - 1 bars. Section starts come first, then gaps over 32 bars are
// filled, then the list is topped up towards four.
std::vector<int32_t> placeCues (
    const std::vector<TrackAnalysis::TrackPart>& parts, const std::vector<double>& g, int32_t p)
{
    std::vector<int32_t> cues;
    if (g.size () < 2)
        return cues;
    const auto u = static_cast<int32_t> (g.size () - 1);
    const auto at = [&] (int32_t b) { return b >= 0 && b <= u ? g[static_cast<std::size_t> (b)] : 0.0; };
    // Phrase position scales novelty by 0.675 to 1.0, so it can tip close calls but a bar with no
    // novelty still scores 0.
    const auto cueScore = [&] (int32_t b) { return (0.25 * phrasePrior (b - p) + 0.75) * at (b); };
    const auto startsShort = [&] (int32_t b)
    {
        return std::any_of (
            parts.begin (), parts.end (), [b] (const auto& s) { return s.isShort && s.startBar == b; });
    };
    // Whether bar b may stand where it is next to the cues of `list`.
    const auto allowed = [&] (int32_t b, const std::vector<int32_t>& list)
    {
        // Cues need at least 4 bars between them, except where one of the two opens a short
        // section, which could not otherwise have a cue at both its edges.
        for (const int32_t c : list)
            if (std::abs (b - c) <= 3 && (parts.empty () || !(startsShort (b) || startsShort (c))))
                return false;
        return true;
    };

    std::vector<Candidate> sections;
    for (std::size_t i = 1; i < parts.size (); ++i)
        sections.push_back ({ cueScore (parts[i].startBar), parts[i].startBar });
    sortCandidates (sections);

    cues.push_back (0);
    // The phrase bar gets its cue before the sections compete for the remaining places, and the
    // gap filling below will not remove it.
    if (1 < p && p < u - 2)
        cues.push_back (p);
    for (const auto& s : sections)
    {
        if (cues.size () >= 8)
            break;
        if (!contains (cues, s.bar) && allowed (s.bar, cues))
            cues.push_back (s.bar);
    }

    // Long stretches without a cue.
    for (int round = 0; round < 16; ++round)
    {
        // Gaps are measured between neighbours, and the previous round appended its bar at the
        // end, so the list must be sorted again here.
        std::sort (cues.begin (), cues.end ());
        int32_t c = 0, e = 0;
        for (std::size_t i = 0; i < cues.size (); ++i)
        {
            const int32_t next = i + 1 < cues.size () ? cues[i + 1] : u;
            // The strict comparison picks the earliest of equally long gaps.
            if (next - cues[i] > e - c)
            {
                c = cues[i];
                e = next;
            }
        }
        // A gap of exactly 32 bars is left alone.
        if (e - c < 33)
            break;
        int32_t insert = -1;
        // The sections are sorted by score, so the first one that fits is the best. It must stay 4
        // bars clear of both ends of the gap.
        for (const auto& s : sections)
            if (s.bar >= c + 4 && s.bar <= e - 4 && !contains (cues, s.bar))
            {
                insert = s.bar;
                break;
            }
        for (const int32_t step : { 16, 8 })
        {
            if (insert >= 0)
                break;
            double best = 0.0;
            // The first grid bar is taken even with score 0, and later ones must beat it. On a
            // flat 64-bar track with p = 0 the first round therefore inserts 16, and the next one
            // 32.
            for (int32_t k = c + 1; k <= e - 1; ++k)
                if (multipleOf (static_cast<int64_t> (k) - p, step) && k >= c + 4 && k <= e - 4 && k < u - 2
                    && (insert < 0 || cueScore (k) > best))
                {
                    insert = k;
                    best = cueScore (k);
                }
        }
        if (insert < 0)
            break;
        // With eight cues one must go before another comes in. The search skips bar 0, the phrase
        // bar and any cue whose removal would open a gap over 32 bars; the lowest score among the
        // rest is dropped.
        if (cues.size () >= 8)
        {
            std::ptrdiff_t drop = -1;
            for (std::size_t i = 1; i < cues.size (); ++i)
            {
                const int32_t next = i + 1 < cues.size () ? cues[i + 1] : u;
                if (cues[i] == p || next - cues[i - 1] > 32)
                    continue;
                if (drop < 0 || cueScore (cues[i]) < cueScore (cues[static_cast<std::size_t> (drop)]))
                    drop = static_cast<std::ptrdiff_t> (i);
            }
            // Nothing can give way, so the long gap stays open rather than the list growing past
            // eight.
            if (drop < 0)
                break;
            cues.erase (cues.begin () + drop);
        }
        cues.push_back (insert);
    }

    // At least four cues.
    for (const int32_t step : { 16, 8, 4, 1 })
    {
        if (cues.size () >= 4)
            break;
        // Bars of one pass with step 4 or more cannot crowd each other, so checking them against
        // the standing cues is enough. Step 1 drops the spacing rule as a last resort; a track of
        // 3 bars still ends with just 3 cues.
        const auto standing = cues;
        std::vector<Candidate> grid;
        for (int32_t k = 1; k <= u - 1; ++k)
            if (multipleOf (static_cast<int64_t> (k) - p, step) && !contains (cues, k)
                && (step == 1 || allowed (k, standing)))
                grid.push_back ({ at (k), k });
        sortCandidates (grid);
        for (const auto& k : grid)
        {
            if (cues.size () >= 4)
                break;
            cues.push_back (k.bar);
        }
    }
    std::sort (cues.begin (), cues.end ());
    return cues;
}

// Fills a.parts and a.cues from the bars. Both are cleared first, so an early return leaves them
// empty instead of keeping results from an earlier run.
void findTrackSections (TrackAnalysis& a)
{
    a.parts.clear ();
    a.cues.clear ();
    if (a.bar (0) == nullptr)
        return;
    const double l = a.barSeconds ();

    // The bars counted: from bar 0 while three quarters of the bar lie inside the track.
    int32_t u = 0;
    // With 2 s bars, a bar starting at 22 s counts if the track lasts at least 23.5 s.
    while (a.bar (u) != nullptr && !(a.firstDownbeatSec + u * l + 0.75 * l > a.seconds))
        ++u;
    // The divisions by u and the clamp to u - 1 below need at least one bar.
    if (u == 0)
        return;

    // Standardised measurements and chroma per counted bar.
    std::vector<std::array<double, 7>> measured (static_cast<std::size_t> (u));
    for (int32_t n = 0; n < u; ++n)
    {
        const auto& row = *a.bar (n);
        // The floor keeps near-silent bars from dominating mean and deviation. With the constant
        // as first argument, std::max also turns a NaN level into -90. log1p compresses high onset
        // counts and keeps 0 at 0.
        measured[static_cast<std::size_t> (n)] = { std::max (-90.0, static_cast<double> (row.lowDb)),
            std::max (-90.0, static_cast<double> (row.midDb)),
            std::max (-90.0, static_cast<double> (row.highDb)),
            std::max (-90.0, static_cast<double> (row.loudness)),
            std::log1p (static_cast<double> (row.onsets)), std::log1p (static_cast<double> (row.lowOnsets)),
            std::log1p (static_cast<double> (row.highOnsets)) };
    }
    std::vector<BarVector> vectors (static_cast<std::size_t> (u));
    for (std::size_t k = 0; k < 7; ++k)
    {
        double mean = 0.0;
        for (const auto& m : measured)
            mean += m[k];
        mean /= u;
        double var = 0.0;
        for (const auto& m : measured)
            var += (m[k] - mean) * (m[k] - mean);
        // The lower limit, 2.0 for the four levels and 0.5 for the log counts, stops tiny
        // variations from being blown up. A level with a deviation of 0.5 dB is divided by 2.0,
        // not 0.5.
        const double deviation = std::max (std::sqrt (var / u), k < 4 ? 2.0 : 0.5);
        for (std::size_t n = 0; n < measured.size (); ++n)
            vectors[n][k] = (measured[n][k] - mean) / deviation;
    }
    for (int32_t n = 0; n < u; ++n)
        for (std::size_t pc = 0; pc < 12; ++pc)
            vectors[static_cast<std::size_t> (n)][7 + pc] = 6.0 * static_cast<double> (a.bar (n)->chroma[pc]);

    // Novelty at every bar line, over its local median.
    std::vector<double> nov (static_cast<std::size_t> (u) + 1, 0.0),
        g (static_cast<std::size_t> (u) + 1, 0.0);
    for (int32_t b = 1; b < u; ++b)
    {
        double best = 0.0;
        // Compares the mean of the k bars before the line with that of the k bars after it and
        // keeps the strongest weighted distance. Windows shrink at the track's edges, and one with
        // fewer than 2 bars on either side is skipped.
        for (const auto& [k, w] : { std::pair { 2, 0.8 }, std::pair { 4, 1.0 }, std::pair { 8, 0.9 } })
            if (std::min (b, k) > 1 && std::min (b + k, u) - b > 1)
                best = std::max (best,
                    w
                        * barVectorDistance (
                            meanBarVector (vectors, b - k, b), meanBarVector (vectors, b, b + k)));
        nov[static_cast<std::size_t> (b)] = best;
    }
    for (int32_t b = 1; b < u; ++b)
    {
        // Up to 17 lines, b included. Subtracting their median leaves what stands out locally, so
        // constantly changing music does not produce a boundary at every bar.
        std::vector<double> near;
        for (int32_t j = std::max (1, b - 8); j <= std::min (u - 1, b + 8); ++j)
            near.push_back (nov[static_cast<std::size_t> (j)]);
        g[static_cast<std::size_t> (b)]
            = std::max (0.0, nov[static_cast<std::size_t> (b)] - upperMedian (near));
    }
    const auto gAt = [&] (int32_t b) -> double& { return g[static_cast<std::size_t> (b)]; };

    std::vector<double> peaks;
    for (int32_t b = 1; b < u; ++b)
        if (gAt (b) > 0.0 && gAt (b) >= gAt (b - 1) && (b + 1 >= u || gAt (b) >= gAt (b + 1)))
            peaks.push_back (gAt (b));
    std::sort (peaks.begin (), peaks.end (), std::greater<> ());
    // Scaling by the third-highest peak keeps one extreme change from dwarfing the rest. Peaks of
    // 9, 6, 4 and 1 give scale 4; a single peak of 1 gives 2.5 and ends up at 0.4.
    const double scale
        = peaks.empty () ? 2.5 : std::max (2.5, peaks[std::min<std::size_t> (2, peaks.size () - 1)]);

    for (int32_t b = std::max (1, u - 2); b < u; ++b)
        gAt (b) = 0.0;
    std::vector<bool> candidate (static_cast<std::size_t> (u) + 1, false);
    // Flat stretches qualify as well, which leaves places to split a long track without change.
    // This must run before the cap at 1.0 below, which would turn neighbouring high values into
    // ties.
    for (int32_t b = 1; b < u; ++b)
        candidate[static_cast<std::size_t> (b)]
            = gAt (b) >= gAt (b - 1) && (b >= u - 1 || gAt (b) >= gAt (b + 1));
    for (double& x : g)
        x = std::min (1.0, x / scale);

    // Boundaries: the best chain of sections from bar 0 to the end.
    const int32_t p = std::clamp (a.phraseBar, 0, u - 1);
    // -1e300 marks a line no chain has reached, and back holds the previous boundary of the best
    // chain ending at each line.
    std::vector<double> score (static_cast<std::size_t> (u) + 1, -1e300);
    std::vector<int32_t> back (static_cast<std::size_t> (u) + 1, -1);
    score[0] = 0.0;
    for (int32_t l2 = 1; l2 <= u; ++l2)
    {
        const bool atEnd = l2 == u;
        if (!atEnd && !candidate[static_cast<std::size_t> (l2)])
            continue;
        // A boundary must earn back 0.8. On a 32-bar phrase line with novelty 0.5 it gains 0.6 +
        // 1.5 - 0.8 = 1.3; on an odd line with 0.2 it loses 0.38.
        const double reward = atEnd ? 0.0 : 0.6 * phrasePrior (l2 - p) + 3.0 * gAt (l2) - 0.8;
        // Sections of up to 128 bars are considered. Lines are handled in ascending order, so
        // score[m] is final when it is read here.
        for (int32_t m = std::max (0, l2 - 128); m < l2; ++m)
        {
            const double before = score[static_cast<std::size_t> (m)];
            if (!(before > -1e299))
                continue;
            const double total = before + sectionLengthPenalty (m, l2, p, atEnd) + reward;
            if (total > score[static_cast<std::size_t> (l2)])
            {
                score[static_cast<std::size_t> (l2)] = total;
                back[static_cast<std::size_t> (l2)] = m;
            }
        }
    }
    std::vector<int32_t> starts;
    // Follows the chain back from the end line, collecting section starts from last to first. If
    // the end was not reached the list stays empty, and the code below falls back to one section
    // from bar 0.
    for (int32_t x = u; back[static_cast<std::size_t> (x)] >= 0;)
    {
        const int32_t m = back[static_cast<std::size_t> (x)];
        starts.push_back (m);
        if (m < 1)
            break;
        x = m;
    }
    if (starts.empty () || starts.back () != 0)
        starts.push_back (0);
    std::sort (starts.begin (), starts.end ());
    starts.erase (std::unique (starts.begin (), starts.end ()), starts.end ());

    const auto labels = sectionLabels (vectors, starts);
    for (std::size_t i = 0; i < starts.size (); ++i)
    {
        const bool last = i + 1 == starts.size ();
        TrackAnalysis::TrackPart part;
        part.startBar = starts[i];
        part.bars = (last ? u : starts[i + 1]) - starts[i];
        part.label = labels[i];
        // The last section is exempt, since the track's end may have cut it off.
        part.isShort = part.bars <= 4 && !last;
        part.strength = i == 0 ? 1.0f : static_cast<float> (std::clamp (gAt (starts[i]), 0.0, 1.0));
        a.parts.push_back (part);
    }

    const auto cueBars = placeCues (a.parts, g, p);
    // The returned pointer points into a.parts, which must not change while the cues are built.
    const auto sectionOf = [&] (int32_t b) -> const TrackAnalysis::TrackPart*
    {
        for (const auto& s : a.parts)
            if (b >= s.startBar && b < s.startBar + s.bars)
                return &s;
        return nullptr;
    };
    const auto startsSection = [&] (int32_t b) {
        return std::any_of (
            a.parts.begin (), a.parts.end (), [b] (const auto& s) { return s.startBar == b; });
    };
    for (std::size_t i = 0; i < cueBars.size (); ++i)
    {
        const int32_t b = cueBars[i];
        TrackAnalysis::Cue cue;
        cue.bar = b;
        cue.timeSec = a.firstDownbeatSec + b * l;
        cue.bars = (i + 1 < cueBars.size () ? cueBars[i + 1] : u) - b;
        const auto* section = sectionOf (b);
        cue.label = section != nullptr ? section->label : 0;
        // Points to the earliest cue with the same label, but just between cues that open
        // sections; a cue inside a section would otherwise count as a repeat of its own start.
        if (startsSection (b) && b > 0 && i > 0)
            for (std::size_t j = 0; j < i; ++j)
                if (a.cues[j].label == cue.label && startsSection (a.cues[j].bar))
                {
                    cue.repeatOf = static_cast<int32_t> (j);
                    break;
                }
        cue.strength = b == 0 ? 1.0f : static_cast<float> (std::clamp (gAt (b), 0.0, 1.0));
        a.cues.push_back (cue);
    }
}
} // namespace kobu
