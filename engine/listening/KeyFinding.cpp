/*
 * Estimates the key of a list of notes as a probability for each key candidate. keyFeatures
 * condenses the notes into time per pitch class and a bass note per beat, and keyPosterior scores
 * those features. weighByNameKey can then pull the result towards a key stated in the name, and
 * summariseKey reduces it to the best set, home and mode. Every posterior runs parallel to
 * keyCandidates(), so an index into one is an index into the other, and that order also settles
 * ties.
 */
#include "kobu/listening/KeyFinding.h"

#include "kobu/harmony/HeardChords.h"
#include "kobu/harmony/PitchClass.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace kobu::harmony
{
namespace
{
// How strongly a stated tonic and a stated class of mode hold the result.
constexpr double kNameTonicWeight = 0.94;
// The remaining 0.02 goes to the other class, so a contradicting mode is made unlikely but never
// ruled out.
constexpr double kNameModeWeight = 0.98;
constexpr size_t kMaxBeatWindows = 1 << 16;

// Turns scores into shares that sum to 1. Subtracting the largest score first makes the largest
// exponent 0, so exp cannot overflow and the sum is at least 1. Two equal scores give 0.5 each.
void softmaxInPlace (std::vector<double>& x)
{
    if (x.empty())
        return;
    const double top = *std::max_element (x.begin(), x.end());
    double sum = 0.0;
    for (double& v : x)
    {
        v = std::exp (v - top);
        sum += v;
    }
    for (double& v : x)
        v /= sum;
}

double totalOrOne (const KeyFeatures& f) { return f.total == 0.0 ? 1.0 : f.total; }

double setScore (const KeyFeatures& f, const PitchSet& set)
{
    const double total = totalOrOne (f);
    double inside = 0.0;
    int touched = 0;
    for (const int32_t pc : set.pcs)
    {
        inside += f.duration[(size_t) pc];
        if (f.duration[(size_t) pc] >= 0.03 * total)
            ++touched;
    }
    const double c = inside / total;
    const double t = touched / 7.0;
    return 0.87 * c + 0.178 * t - 2.909 * std::log (1.0 - c + 0.01) - 0.798 * (set.harmonic ? 1.0 : 0.0);
}

// An empty mode word matches every candidate. Otherwise modes fall into two classes only, so
// "minor" also accepts dorian or harmonic minor.
bool nameClassMatches (const NameKey& name, int32_t mode)
{
    if (name.modeWord.empty())
        return true;
    return name.modeWord == (isMinorMode (mode) ? "minor" : "major");
}

SampleMap::Candidate setEntry (const PitchSet& set, double p)
{
    return { set.id, -1, setName (set.id), round3 (p) };
}

SampleMap::Candidate homeEntry (int32_t tonic, double p)
{
    return { {}, tonic, std::string (pitchClassName (tonic)), round3 (p) };
}

std::string modeName (const KeyCandidate& c)
{
    return std::string (pitchClassName (c.tonic)) + " " + std::string (modeLongName (c.mode));
}
} // namespace

// An unknown id is not reported: it yields the notes of the first candidate.
std::array<int32_t, 7> setPitchClasses (std::string_view setId)
{
    const auto& candidates = keyCandidates();
    for (const auto& c : candidates)
        if (c.setId == setId)
            return c.pcs;
    return candidates.front().pcs;
}

// Works on a copy, so clearing members leaves intact the shared list that keyPosterior and
// summariseKey index through.
std::vector<PitchSet> pitchSetList()
{
    std::vector<PitchSet> out = pitchSets();
    for (auto& s : out)
        s.members.clear();
    return out;
}

// Goes over the notes twice: first for the time per pitch class and the latest end, which fixes
// the number of beats, then for the lowest note of each beat.
KeyFeatures keyFeatures (const std::vector<KeyNote>& notes, double bpm, const std::array<double, 12>& chordRoots)
{
    KeyFeatures f;
    f.chordRoots = chordRoots;
    double latestEnd = 0.0;
    for (const auto& n : notes)
    {
        // A note without a finite place in time cannot be heard anywhere.
        if (! std::isfinite (n.start) || ! std::isfinite (n.length))
            continue;
        f.duration[(size_t) wrapPitchClass (n.pitch)] += n.length;
        f.total += n.length;
        latestEnd = std::max (latestEnd, n.start + n.length);
    }

    // A missing or unusable tempo falls back to windows of a quarter second.
    const double beat = bpm > 0.0 && std::isfinite (bpm) ? 60.0 / bpm : 0.25;
    if (! (beat > 0.0) || ! std::isfinite (latestEnd))
        return f;
    // Beat windows [k·beat, (k + 1)·beat) while k·beat is below the latest
    // end; held to kMaxBeatWindows so that a wild note time cannot make the
    // walk endless (that many beats are hours even at 300 BPM).
    const double windows = std::ceil (latestEnd / beat);
    // The clamp comes before the cast because converting a double too large for size_t is
    // undefined.
    const auto beats = (size_t) std::clamp (windows, 0.0, (double) kMaxBeatWindows);
    // The maximum value marks a beat in which no bass was heard; such beats are skipped in the
    // count below.
    std::vector<int64_t> lowest (beats, std::numeric_limits<int64_t>::max());
    for (const auto& n : notes)
    {
        if (! std::isfinite (n.start) || ! std::isfinite (n.length) || ! (n.length > 0.0))
            continue;
        const double noteEnd = n.start + n.length;
        // Limits the walk to windows the note can touch. At 120 BPM a note from 0.5 to 0.9 s gives
        // floor (1.0) = 1 and ceil (1.8) = 2, so only window 1 is visited. Clamping also handles
        // notes that start before zero.
        const double first = std::clamp (std::floor (n.start / beat), 0.0, (double) beats);
        const double last = std::clamp (std::ceil (noteEnd / beat), 0.0, (double) beats);
        for (auto k = (size_t) first; k < (size_t) last; ++k)
        {
            const double c = (double) k * beat;
            const double overlap = std::min (c + beat, noteEnd) - std::max (c, n.start);
            // A note must fill a quarter of the beat to count as its bass. At 120 BPM that is
            // 0.125 s, so a low note of 0.1 s does not displace a higher one that lasts.
            if (overlap >= 0.25 * beat)
                lowest[k] = std::min<int64_t> (lowest[k], n.pitch);
        }
    }
    // Runs in time order, which is what makes firstBass and lastBass right. The bass is counted in
    // beats, not seconds.
    for (const int64_t pitch : lowest)
    {
        if (pitch == std::numeric_limits<int64_t>::max())
            continue;
        const int32_t pc = wrapPitchClass (pitch);
        f.bass[(size_t) pc] += 1.0;
        if (f.firstBass < 0)
            f.firstBass = pc;
        f.lastBass = pc;
        ++f.bassBeats;
    }
    return f;
}

// Rates one tonic and mode by its share of time, its triad, the bass, the chord roots and the fit
// to a key profile. Scores are only compared within one set, so just their differences matter.
double modeScore (const KeyFeatures& f, const KeyCandidate& candidate)
{
    const double total = totalOrOne (f);
    const int32_t t = wrapPitchClass (candidate.tonic);
    const int32_t m = candidate.mode;
    const bool minorLike = isMinorMode (m);
    const int32_t third = minorLike ? 3 : 4;
    const auto at = [] (const std::array<double, 12>& a, int64_t pc) { return a[(size_t) wrapPitchClass (pc)]; };

    const double b = f.duration[(size_t) t] / total;
    const double c = (f.duration[(size_t) t] + at (f.duration, t + third) + at (f.duration, t + 7)) / total;
    // Without bass beats, or without chord roots further down, the term is 0 instead of a division
    // by zero.
    const double u = f.bassBeats > 0 ? f.bass[(size_t) t] / f.bassBeats : 0.0;
    const double v = f.firstBass == t ? 1.0 : 0.0;
    const double w = f.lastBass == t ? 1.0 : 0.0;
    const double roots = std::accumulate (f.chordRoots.begin(), f.chordRoots.end(), 0.0);
    const double a = roots != 0.0 ? f.chordRoots[(size_t) t] / roots : 0.0;
    const double d = keyCorrelation (f.duration, kKeyProfiles[minorLike ? 1 : 0], t);

    double score = 0.405 * b + 0.746 * c + 0.302 * u + 1.181 * v - 0.095 * w + 2.083 * a + 2.645 * d;
    // Fixed leanings between modes that share the same notes. In the softmax, a mode lowered by
    // 1.0 gets about 0.37 times the weight of an unshifted one with equal evidence.
    switch (m)
    {
        case 1: score += 0.649; break;
        case 2: score += 0.329; break;
        case 3: score -= 1.0; break;
        case 4: score -= 1.0; break;
        default: break;
    }
    return score;
}

// Works in two stages: a softmax over the sets, then one over the modes inside each set. A set at
// 0.6 whose member takes half of it gives that candidate 0.3, and a set with a single member
// passes on its whole share. No sounding time gives an empty result, which the later steps accept.
std::vector<double> keyPosterior (const KeyFeatures& f)
{
    if (! (f.total > 0.0))
        return {};
    const auto& sets = pitchSets();
    const auto& candidates = keyCandidates();

    std::vector<double> setP (sets.size());
    for (size_t s = 0; s < sets.size(); ++s)
        setP[s] = setScore (f, sets[s]);
    softmaxInPlace (setP);

    std::vector<double> posterior (candidates.size(), 0.0);
    std::vector<double> within;
    for (size_t s = 0; s < sets.size(); ++s)
    {
        within.clear();
        for (const int32_t i : sets[s].members)
            within.push_back (modeScore (f, candidates[(size_t) i]));
        softmaxInPlace (within);
        for (size_t k = 0; k < within.size(); ++k)
            posterior[(size_t) sets[s].members[k]] = setP[s] * within[k];
    }
    return posterior;
}

// Multiplies each candidate by how well it agrees with the name, then rescales to a sum of 1. For
// a stated A minor, A minor gets 0.94 * 0.98 = 0.92 and C major 0.06 / 11 * 0.02 = 0.0001, so only
// strong evidence in the notes outweighs the name. Without a stated tonic the posterior comes back
// unchanged.
std::vector<double> weighByNameKey (const std::vector<double>& posterior, const NameKey& name)
{
    if (posterior.empty() || ! name.present || name.tonic < 0)
        return posterior;
    const auto& candidates = keyCandidates();
    const int32_t tonic = wrapPitchClass (name.tonic);
    std::vector<double> out (posterior.size(), 0.0);
    double sum = 0.0;
    for (size_t i = 0; i < posterior.size() && i < candidates.size(); ++i)
    {
        double w = candidates[i].tonic == tonic ? kNameTonicWeight : (1.0 - kNameTonicWeight) / 11.0;
        if (! name.modeWord.empty())
            w *= nameClassMatches (name, candidates[i].mode) ? kNameModeWeight : 1.0 - kNameModeWeight;
        out[i] = w * posterior[i];
        sum += out[i];
    }
    if (! (sum > 0.0))
        return posterior;
    for (double& v : out)
        v /= sum;
    return out;
}

// Tells how far the posterior supports the stated key. Pass the one from before weighByNameKey, or
// the name's own pull is counted as support.
double nameKeyShare (const std::vector<double>& posterior, const NameKey& name)
{
    if (posterior.empty() || name.tonic < 0)
        return 0.0;
    const auto& candidates = keyCandidates();
    const int32_t tonic = wrapPitchClass (name.tonic);
    double share = 0.0;
    for (size_t i = 0; i < posterior.size() && i < candidates.size(); ++i)
        if (candidates[i].tonic == tonic && nameClassMatches (name, candidates[i].mode))
            share += posterior[i];
    return share;
}

// Returns indices from most to least probable. Comparing whole numbers of 1e-12 makes values that
// differ only by rounding tie, and the stable sort then keeps the lower index first. NaN becomes
// 0, since comparing it directly would break the ordering the sort relies on.
std::vector<int32_t> probabilityOrder (const std::vector<double>& values)
{
    std::vector<int64_t> keys (values.size());
    for (size_t i = 0; i < values.size(); ++i)
    {
        // Probabilities lie in 0..1; anything else is held inside the range
        // llround can give.
        const double scaled = values[i] * 1e12;
        keys[i] = std::isnan (scaled) ? 0 : std::llround (std::clamp (scaled, -9.0e18, 9.0e18));
    }
    std::vector<int32_t> order (values.size());
    std::iota (order.begin(), order.end(), 0);
    std::stable_sort (order.begin(), order.end(), [&] (int32_t a, int32_t b) { return keys[(size_t) a] > keys[(size_t) b]; });
    return order;
}

double round3 (double x) { return std::floor (x * 1000.0 + 0.5) / 1000.0; }

// Ranks sets, tonics and single candidates separately, so the three answers may disagree. With A
// harmonic minor at 0.30, E phrygian at 0.18 and E major at 0.17, the mode is A harmonic minor
// while the home is E with 0.35. A posterior of the wrong size returns the default key, whose
// tonic is -1.
SampleMap::Key summariseKey (const std::vector<double>& posterior)
{
    SampleMap::Key key;
    const auto& candidates = keyCandidates();
    if (posterior.size() != candidates.size())
        return key;
    const auto& sets = pitchSets();

    std::vector<double> setP (sets.size(), 0.0);
    for (size_t s = 0; s < sets.size(); ++s)
        for (const int32_t i : sets[s].members)
            setP[s] += posterior[(size_t) i];
    std::vector<double> homeP (12, 0.0);
    for (size_t i = 0; i < posterior.size(); ++i)
        homeP[(size_t) candidates[i].tonic] += posterior[i];

    const auto setOrder = probabilityOrder (setP);
    key.set = setEntry (sets[(size_t) setOrder[0]], setP[(size_t) setOrder[0]]);
    key.setPcs = setPitchClasses (key.set.id);
    for (size_t k = 1; k < 3 && k < setOrder.size(); ++k)
        key.setAlt.push_back (setEntry (sets[(size_t) setOrder[k]], setP[(size_t) setOrder[k]]));

    const auto homeOrder = probabilityOrder (homeP);
    key.home = homeEntry (homeOrder[0], homeP[(size_t) homeOrder[0]]);
    for (size_t k = 1; k < 3; ++k)
        key.homeAlt.push_back (homeEntry (homeOrder[k], homeP[(size_t) homeOrder[k]]));

    const auto order = probabilityOrder (posterior);
    const auto& top = candidates[(size_t) order[0]];
    key.mode = { std::string (modeShortName (top.mode)), -1, modeName (top), round3 (posterior[(size_t) order[0]]) };
    // The tonic follows the best single candidate, not key.home.
    key.tonic = top.tonic;
    key.modeWord = std::string (modeShortName (top.mode));
    key.modePcs = top.pcs;
    for (size_t k = 1; k < 3 && k < order.size(); ++k)
    {
        const auto& c = candidates[(size_t) order[k]];
        key.modeAlt.push_back ({ {}, -1, modeName (c), round3 (posterior[(size_t) order[k]]) });
    }
    return key;
}
} // namespace kobu::harmony
