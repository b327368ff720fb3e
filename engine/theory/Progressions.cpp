/*
 * Turns rows of a fixed chord table into progressions, ranks them against a query and offers them
 * as options. progressionCandidates drops rows by exclusion and mode family, scores the rest and
 * builds results with progressionFromRow, adding chords through spellProgressionRow when a scale
 * is given. libraryOptions runs that ranking over the whole table and removes repeats by root
 * sequence. layOut is a separate path that fits one row straight onto a loop of a given length.
 */
#include "kobu/harmony/Progressions.h"

#include "kobu/calculator/Calculator.h"
#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/GenreWords.h"
#include "kobu/harmony/ModeTable.h"
#include "kobu/harmony/PitchClass.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kobu::harmony
{
namespace
{
constexpr int kGenreCount = static_cast<int> (library::kGenreWords.size());

// The range test comes first because shifting by a negative or too large genre is undefined; such
// a genre matches no row.
bool rowHasGenre (const ProgressionDef& row, int genre)
{
    return genre >= 0 && genre < kGenreCount && (row.genreBits >> genre) & 1u;
}

// Lists the set bits 0 to 11 in rising order, so 0x91 gives { 0, 4, 7 }.
std::vector<int32_t> maskList (std::uint16_t mask)
{
    std::vector<int32_t> pcs;
    for (int32_t p = 0; p < 12; ++p)
        if ((mask >> p) & 1u)
            pcs.push_back (p);
    return pcs;
}

double roundedToHundredths (double v) { return std::round (v * 100.0) / 100.0; }
} // namespace

std::string_view ProgressionStep::qualityAt (int richness) const noexcept
{
    switch (richness)
    {
    case 0:
        return triad;
    case 1:
        return seventh;
    case 2:
        return ninth;
    default:
        return written;
    }
}

std::string_view rowModeWord (int32_t mode) noexcept
{
    constexpr std::string_view words[] { "major", "minor", "mixolydian", "dorian", "phrygian" };
    return mode >= 0 && mode < 5 ? words[mode] : words[0];
}

// Repeats a short row and squeezes a long one until the spans cover 0 to beats. The early refusals
// leave out untouched, but one inside the last loop leaves it partly filled, so read it only after
// true.
bool ProgressionDef::layOut (int richness, int tonic, double beats, std::vector<ChordSpan>& out) const
{
    double sum = 0.0, shortest = 1e300;
    for (int32_t i = 0; i < stepCount; ++i)
    {
        sum += steps[i].beats;
        shortest = std::min (shortest, double (steps[i].beats));
    }
    // The negated comparisons refuse NaN too. An empty row has sum 0 and stops here, before the
    // modulo by stepCount, and an infinite length would never end the loop below.
    if (! (sum > 0.0) || ! (beats > 0.0) || ! std::isfinite (beats))
        return false;

    double f = 1.0;
    if (sum > beats + 1e-6)
    {
        // A longer row must be a whole number of loop lengths.
        const double loops = sum / beats;
        if (std::abs (loops - std::round (loops)) > 1e-6)
            return false;
        // A 16-beat row on 8 beats gets f = 0.5: 4-beat steps become 2 and pass, while a 2-beat
        // step would become 1 and refuse the row.
        f = beats / sum;
        if (f * shortest < 2.0)
            return false;
    }

    out.clear();
    double t = 0.0;
    for (int32_t i = 0; t < beats - 1e-6; i = (i + 1) % stepCount)
    {
        const auto& step = steps[i];
        const double length = step.beats * f;
        // The last chord is cut at the loop's end but must keep 2 beats, or its full length if
        // that is less. Three 4-beat steps on 14 beats end with a 2-beat repeat of the first; on
        // 13 beats only 1 is left and the row is refused.
        const double h = std::min (beats - t, length);
        if (h < std::min (length, 2.0) - 1e-6)
            return false;
        out.push_back ({ t, h, wrapPitchClass (std::int64_t (tonic) + step.root),
            std::string (step.qualityAt (richness)),
            step.bass >= 0 ? wrapPitchClass (std::int64_t (tonic) + step.bass) : -1 });
        t += h;
    }
    return true;
}

// Leaves chords, tones and track to spellProgressionRow, which reads the richness set here. The
// unsigned cast turns negatives into large values, so anything but 0, 1 or 2 becomes -1, the
// written qualities.
Progression progressionFromRow (const ProgressionDef& row, int richness)
{
    Progression p;
    p.id = row.id;
    p.name = row.name;
    p.numerals = row.numerals;
    p.mode = rowModeWord (row.mode);
    for (int g = 0; g < kGenreCount; ++g)
        if (rowHasGenre (row, g))
            p.genres.emplace_back (library::kGenreWords[static_cast<std::size_t> (g)]);
    for (int32_t m = 0; m < row.moodCount; ++m)
        p.moods.emplace_back (row.moods[static_cast<std::size_t> (m)]);
    p.weight = row.weight;
    p.richness = static_cast<unsigned> (richness) <= 2u ? richness : -1;
    return p;
}

// Clearing first lets a progression be spelled again without doubling its chords. Chords and tone
// lists stay relative to the tonic, as in the row; the track is what gets placed in the scale's
// key.
void spellProgressionRow (Progression& p, const ProgressionDef& row, const Scale& scale)
{
    p.chords.clear();
    p.tones.clear();
    for (int32_t i = 0; i < row.stepCount; ++i)
    {
        const auto& step = row.steps[i];
        p.chords.push_back ({ step.root, std::string (step.qualityAt (p.richness)), step.beats, step.bass });
        p.tones.push_back (
            { maskList (step.toneMask), maskList (step.colourMask), maskList (step.avoidMask) });
    }
    p.track = spellProgression (p.chords, calculator::keyOfScale (scale));
}

std::optional<Progression> progressionById (std::string_view id, const Scale& scale, int richness)
{
    for (const auto& row : progressionTable())
        if (row.id == id)
        {
            auto p = progressionFromRow (row, richness);
            spellProgressionRow (p, row, scale);
            return p;
        }
    return std::nullopt;
}

double progressionJitter (std::uint64_t seed, std::string_view id)
{
    std::uint64_t h = (seed * 0x9e3779b97f4a7c15ull) ^ 0x14650fb0739d0383ull;
    for (const char c : id)
        h = (h ^ static_cast<unsigned char> (c)) * 0x100000001b3ull;
    std::uint64_t x = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    // The top 53 bits become a fraction of 1, scaled down to a hundredth. The other score parts
    // move in steps of 0.25, so this decides only between rows that tie on them.
    return static_cast<double> (x >> 11) * 0x1.0p-53 * 0.01;
}

const std::vector<std::string>& progressionMoods()
{
    // Built once on the first call; the set sorts the words and drops repeats.
    static const std::vector<std::string> words = []
    {
        std::set<std::string> all;
        for (const auto& row : progressionTable())
            for (int32_t m = 0; m < row.moodCount; ++m)
                all.emplace (row.moods[static_cast<std::size_t> (m)]);
        return std::vector<std::string> (all.begin(), all.end());
    }();
    return words;
}

// Only exclusion and the mode family drop a row; a missed genre or mood just earns no points. The
// scale's own mode, the genre, two moods and weight 3 give 3 + 2 + 2 + 0.75 = 7.75 plus jitter.
std::vector<Progression> progressionCandidates (
    const ProgressionQuery& query, const std::optional<Scale>& scale)
{
    const std::set<std::string, std::less<>> wanted (query.moods.begin(), query.moods.end());
    const bool scaleMinor = scale && modeIsMinor (scale->mode);
    const std::string_view scaleWord = scale ? modeWord (scale->mode) : std::string_view {};

    struct Ranked
    {
        const ProgressionDef* row;
        double score;
        std::string why;
    };
    std::vector<Ranked> ranked;
    for (const auto& row : progressionTable())
    {
        if (std::find (query.exclude.begin(), query.exclude.end(), row.id) != query.exclude.end())
            continue;
        double score = 0.0;
        std::vector<std::string> reasons;
        const auto word = rowModeWord (row.mode);
        if (scale)
        {
            if (rowModeIsMinor (row.mode) != scaleMinor)
                continue;
            if (word == scaleWord)
            {
                score = 3.0;
                reasons.push_back ("mode " + std::string (word));
            }
            else
            {
                score = 1.5;
                reasons.push_back ("mode " + std::string (word) + " (its family)");
            }
        }
        if (rowHasGenre (row, query.genre))
        {
            score += 2.0;
            reasons.push_back (
                "genre " + std::string (library::kGenreWords[static_cast<std::size_t> (query.genre)]));
        }
        std::string matched;
        int matches = 0;
        for (int32_t m = 0; m < row.moodCount; ++m)
            if (wanted.count (row.moods[static_cast<std::size_t> (m)]) > 0)
            {
                matched
                    += (matches++ == 0 ? " " : ", ") + std::string (row.moods[static_cast<std::size_t> (m)]);
            }
        if (matches > 0)
        {
            score += matches;
            reasons.push_back ("mood" + matched);
        }
        score += 0.25 * row.weight;
        reasons.push_back ("common " + std::to_string (row.weight));
        score += progressionJitter (query.seed, row.id);
        ranked.push_back ({ &row, score, calculator::joinTexts (reasons, " · ") });
    }
    // Sorts on the unrounded scores, so rows that later show the same 0.76 keep their jitter
    // order; exact ties keep table order.
    std::stable_sort (
        ranked.begin(), ranked.end(), [] (const Ranked& a, const Ranked& b) { return a.score > b.score; });

    std::vector<Progression> out;
    for (std::size_t i = 0; i < ranked.size() && static_cast<int> (i) < query.count; ++i)
    {
        auto p = progressionFromRow (*ranked[i].row, query.richness);
        p.score = roundedToHundredths (ranked[i].score);
        p.why = ranked[i].why;
        if (scale)
            spellProgressionRow (p, *ranked[i].row, *scale);
        out.push_back (std::move (p));
    }
    return out;
}

// Ignores quality, bass and length. The space after each number keeps 1, 0 apart from 10, and the
// start value -2 lets a first root of -1 be written.
std::string rootSequenceKey (const ChordTrack& track)
{
    std::string key;
    int32_t previous = -2;
    for (const auto& span : track.spans)
        if (span.root != previous)
        {
            key += std::to_string (span.root) + " ";
            previous = span.root;
        }
    return key;
}

std::vector<ProgressionOption> libraryOptions (
    std::string_view choice, const ProgressionQuery& query, const Scale& scale, int n)
{
    std::vector<ProgressionOption> options;
    if (n < 1)
        return options;
    auto all = query;
    // Overrides the query's count so that places lost to repeats can be filled from further down
    // the ranking.
    all.count = static_cast<int32_t> (progressionTable().size());
    const auto ranked = progressionCandidates (all, scale);
    const double best = ranked.empty() ? 0.0 : ranked.front().score;

    std::set<std::string> taken;
    const auto add = [&] (const Progression& p)
    {
        if (hasNoChords (p.track) || ! taken.insert (rootSequenceKey (p.track)).second)
            return;
        const float strength = best > 0.0 ? static_cast<float> (std::clamp (p.score / best, 0.0, 1.0)) : 0.0f;
        options.push_back ({ p.id, p.name, p.track, strength, p.why });
    };

    // The choice goes in first and so claims its root sequence ahead of higher-ranked rows. If its
    // mode family or the exclude list kept it out of the ranking, it is still fetched by id.
    if (! choice.empty())
    {
        const auto it = std::find_if (
            ranked.begin(), ranked.end(), [choice] (const Progression& p) { return p.id == choice; });
        if (it != ranked.end())
            add (*it);
        else if (auto chosen = progressionById (choice, scale, query.richness))
        {
            chosen->why = "the producer's choice";
            add (*chosen);
        }
    }
    for (const auto& p : ranked)
    {
        if (static_cast<int> (options.size()) >= n)
            break;
        if (p.id != choice)
            add (p);
    }
    return options;
}
} // namespace kobu::harmony
