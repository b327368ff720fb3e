/*
 * Measures the feel of a loop: tempo, swing, timing and accent of each sixteenth of the bar,
 * density, kick, and how far the result can be relied on. measureGroove mixes the chosen span to
 * mono, finds onsets and settles the tempo, and the later stages then place those onsets on a grid
 * of 16 steps. The order matters: the swing decides which step an onset belongs to, the steps give
 * the offsets, and the confidence is judged against the tidied offsets. The stages share one
 * Groove, which is returned as filled so far when the measurement cannot go on.
 */
#include "kobu/analysis/Groove.h"

#include "kobu/NumberConversion.h"
#include "kobu/SampleData.h"
#include "kobu/analysis/LoopTempo.h"
#include "kobu/analysis/OnsetEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace kobu::groove
{
namespace
{
// Samples per envelope frame: a peak's frame times kHop is its sample index, so the envelope has
// to be made with this same hop.
constexpr int32_t kHop = 128;

struct Onset
{
    double time = 0.0; // seconds from the start of the measured part
    float strength = 0.0f;
};

struct StepRecord
{
    int64_t step = 0;       // global sixteenth counted from the part's start
    double deviation = 0.0; // position in sixteenths minus step
    float strength = 0.0f;
};

// The four sixteenth places of a beat, in beats, for a swing pair.
std::array<double, 4> placesOf (double swing8, double swing16) noexcept
{
    // swing8 is the percentage of the beat before its second eighth, swing16 that of each eighth
    // before its second sixteenth. 50 and 50 give 0, 0.25, 0.5, 0.75; 60 and 50 give 0, 0.3, 0.6,
    // 0.8.
    const double p = swing8 / 100.0;
    return { 0.0, swing16 * p / 100.0, p, p + (1.0 - p) * swing16 / 100.0 };
}

// The % operator keeps the sign of a, so a second step is needed to bring -1 to 15 for m = 16; m
// must be positive.
int64_t floorMod (int64_t a, int64_t m) noexcept { return ((a % m) + m) % m; }

// How far swing alone moves a step from the straight grid, in sixteenths: with swing8 at 60, step
// 2 gives 4 * 0.6 - 2 = 0.4.
double expectedDeviation (const std::array<double, 4>& q, int64_t step) noexcept
{
    const auto k = floorMod (step, 4);
    return 4.0 * q[static_cast<std::size_t> (k)] - static_cast<double> (k);
}

// ---- swing ----------------------------------------------------------------

class SwingSearch
{
public:
    // Folds the onsets into a single beat, keeping only the fraction of the beat at which each
    // falls; beat must be above zero.
    SwingSearch (const std::vector<Onset>& onsets, double beat)
    {
        places.reserve (onsets.size());
        double total = 0.0;
        for (const auto& o : onsets)
        {
            const double x = o.time / beat;
            places.push_back ({ x - std::floor (x), o.strength });
            total += o.strength;
        }
        // Keeps the divisions in run and search defined when there are no onsets or all strengths
        // are zero.
        weight = std::max (1e-12, total);
    }

    /** Sets the groove's two swings from the onsets' places within the beat. */
    void run (Groove& g) const
    {
        // The first pass fits the eighth swing alone, against the beat, the off-beat and the next
        // beat.
        double best8 = 50.0, score8 = 1e300;
        for (double s8 = 45.0; s8 <= 75.001; s8 += 0.25)
        {
            const double p = s8 / 100.0;
            // The tiny first term only settles ties: with no onset near an off-beat many swings
            // cost the same, and the one nearest 50 should win.
            const double score
                = 1e-9 * (s8 - 50.0) * (s8 - 50.0) + cost (std::array<double, 3> { 0.0, p, 1.0 }) / weight;
            if (score < score8)
            {
                score8 = score;
                best8 = s8;
            }
        }

        Pair joint { 50.0, 50.0, 1e300 };
        search (joint, 45.0, 75.001, 45.0, 75.001, 0.5);
        // Two free swings fit at least about as well as one, so the pair has to cost less than
        // half as much: against 0.0020, 0.0012 is turned down and 0.0009 is taken. A cost already
        // near zero leaves nothing to explain.
        if (joint.score < 0.5 * score8 && score8 > 1e-6)
        {
            const Pair around = joint;
            // Refines to quarter percents around the coarse winner, which stands unless a strictly
            // lower score turns up.
            search (joint, around.s8 - 0.5, around.s8 + 0.501, around.s16 - 0.5, around.s16 + 0.501, 0.25);
            g.swing8 = joint.s8;
            g.swing16 = joint.s16;
        }
        else
        {
            g.swing8 = best8;
            g.swing16 = 50.0;
        }
    }

private:
    struct Place
    {
        double f;
        float strength;
    };
    struct Pair
    {
        double s8, s16, score;
    };

    // Strength-weighted squared distance to the nearest expected place. The distance is capped at
    // 0.08 beats, so a stray onset cannot drag the swing towards itself. The callers include 1.0
    // among the places so that an onset at 0.98 counts as 0.02 early, not as far from 0.
    template <std::size_t N>
    double cost (const std::array<double, N>& expected) const noexcept
    {
        double sum = 0.0;
        for (const auto& pl : places)
        {
            double d = 0.08;
            for (const double e : expected)
                d = std::min (d, std::abs (pl.f - e));
            sum += pl.strength * d * d;
        }
        return sum;
    }

    // Replaces best only on a strictly lower score, so the caller has to set its score first, and
    // the earlier of two equal pairs stays.
    void search (Pair& best, double from8, double to8, double from16, double to16, double step) const
    {
        for (double s8 = from8; s8 <= to8; s8 += step)
            for (double s16 = from16; s16 <= to16; s16 += step)
            {
                const auto q = placesOf (s8, s16);
                const double score = 1e-9 * ((s16 - 50.0) * (s16 - 50.0) + (s8 - 50.0) * (s8 - 50.0))
                                     + cost (std::array<double, 5> { q[0], q[1], q[2], q[3], 1.0 }) / weight;
                if (score < best.score)
                    best = { s8, s16, score };
            }
    }

    std::vector<Place> places;
    double weight = 1e-12;
};

// ---- steps ----------------------------------------------------------------

std::vector<StepRecord> stepRecords (const std::vector<Onset>& onsets, double beat,
                                     const std::array<double, 4>& q)
{
    std::vector<StepRecord> out;
    out.reserve (onsets.size());
    for (const auto& o : onsets)
    {
        const double x = o.time / beat;
        const double whole = std::floor (x);
        const double f = x - whole;
        int64_t beatIndex = static_cast<int64_t> (whole);
        int64_t slot = 0;
        // Starts as the distance to slot 0, which is why the loop begins at 1.
        double nearest = f;
        for (std::size_t k = 1; k < 4; ++k)
            if (std::abs (f - q[k]) < nearest)
            {
                nearest = std::abs (f - q[k]);
                slot = static_cast<int64_t> (k);
            }
        // An onset just ahead of the next beat belongs to that beat: at 0.95 it is 0.05 from it
        // but 0.2 from a straight last sixteenth.
        if (1.0 - f < nearest)
        {
            beatIndex += 1;
            slot = 0;
        }
        const int64_t step = 4 * beatIndex + slot;
        // With a beat of 0.5 s an onset at 0.49 s lies at 3.92 sixteenths, giving step 4 and
        // deviation -0.08.
        out.push_back ({ step, o.time / (beat / 4.0) - static_cast<double> (step), o.strength });
    }
    return out;
}

// Offsets, accents and hits from the record nearest its swung place on each
// step; returns whether the beat steps sit off the grid by more than 15 ms.
bool measureSteps (std::vector<StepRecord> records, const std::array<double, 4>& q, double beat, Groove& g)
{
    // Puts the record nearest its swung place first within each step, because the loop below keeps
    // only the first one; the stable sort lets the earlier record win a tie.
    std::stable_sort (records.begin(), records.end(),
                      [&q] (const StepRecord& a, const StepRecord& b)
                      {
                          if (a.step != b.step)
                              return a.step < b.step;
                          return std::abs (a.deviation - expectedDeviation (q, a.step))
                                 < std::abs (b.deviation - expectedDeviation (q, b.step));
                      });

    std::array<std::vector<std::pair<double, float>>, 16> perStep;
    std::array<std::vector<int64_t>, 16> barsOf;
    std::array<double, 16> strengthSum {};
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        if (i > 0 && records[i].step == records[i - 1].step)
            continue;
        const auto& r = records[i];
        // Folds the running step into the bar, so step 18 adds to the statistics of step 2.
        const auto k = static_cast<std::size_t> (floorMod (r.step, 16));
        perStep[k].push_back ({ r.deviation, r.strength });
        barsOf[k].push_back (r.step / 16);
        strengthSum[k] += r.strength;
    }

    float loudest = 0.0f;
    for (std::size_t k = 0; k < 16; ++k)
    {
        auto& bars = barsOf[k];
        std::sort (bars.begin(), bars.end());
        const auto distinct = std::unique (bars.begin(), bars.end()) - bars.begin();
        // The count is held in 16 bits, so it stops at 65535 instead of wrapping.
        g.hits[k] = static_cast<uint16_t> (std::min<std::ptrdiff_t> (distinct, 65535));

        auto& pairs = perStep[k];
        const std::size_t n = pairs.size();
        if (n == 0)
        {
            // A step without onsets still needs an offset, so it gets the one that the swing
            // predicts.
            g.offset[k] = static_cast<float> (4.0 * q[k % 4] - static_cast<double> (k % 4));
            continue;
        }
        std::sort (pairs.begin(), pairs.end());
        // A mean without the lowest and highest quarter, against outliers: 5 values lose one at
        // each end, fewer than 4 lose none. At least half remain, so the divisor below is not
        // zero.
        const std::size_t drop = n / 4;
        double sum = 0.0;
        for (std::size_t i = drop; i < n - drop; ++i)
            sum += pairs[i].first;
        g.offset[k] = static_cast<float> (sum / static_cast<double> (n - 2 * drop));
        g.accent[k] = static_cast<float> (strengthSum[k] / static_cast<double> (n));
        loudest = std::max (loudest, g.accent[k]);
    }
    // Scales the accents so that the loudest step is 1; the test avoids dividing by zero when no
    // step has any strength.
    if (loudest > 0.0f)
        for (auto& a : g.accent)
            a /= loudest;

    // Swing does not move steps 0, 4, 8 and 12, so a common shift there means that the grid itself
    // is misplaced.
    std::vector<float> beatSteps;
    for (std::size_t k = 0; k < 16; k += 4)
        if (g.hits[k] > 0)
            beatSteps.push_back (g.offset[k]);
    if (beatSteps.empty())
        return false;
    const auto middle = beatSteps.begin() + static_cast<std::ptrdiff_t> (beatSteps.size() / 2);
    std::nth_element (beatSteps.begin(), middle, beatSteps.end());
    // Turns sixteenths into seconds: at 120 BPM a sixteenth is 0.125 s, so the limit is 0.12 of a
    // step. This has to be read before tidyOffsets raises negative beat offsets to 0, or a grid
    // that runs early would go unnoticed.
    return std::abs (*middle * beat * 0.25) > 0.015;
}

// Share of the strongest record's strength on each step that lies within
// 0.2 sixteenths of the step's tidied offset.
double gridConfidence (std::vector<StepRecord> records, const Groove& g)
{
    // Here the strongest record speaks for its step, not the nearest as in measureSteps, so a loud
    // onset off its place lowers the result even with a quiet one on it.
    std::stable_sort (records.begin(), records.end(),
                      [] (const StepRecord& a, const StepRecord& b)
                      { return a.step != b.step ? a.step < b.step : a.strength > b.strength; });
    double total = 0.0, onGrid = 0.0;
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        if (i > 0 && records[i].step == records[i - 1].step)
            continue;
        const auto& r = records[i];
        total += r.strength;
        if (std::abs (r.deviation - g.offset[static_cast<std::size_t> (floorMod (r.step, 16))]) <= 0.2)
            onGrid += r.strength;
    }
    return total > 0.0 ? onGrid / total : 0.0;
}

// ---- kick -----------------------------------------------------------------

struct KickBeats
{
    double share = 0.0;      ///< share of the beats that carry a kick-like onset
    std::size_t hits = 0;    ///< kick-like onsets, on a beat or not
};

KickBeats kickBeats (const std::vector<OnsetPeak>& lowPeaks, const OnsetEnvelope& env, const std::vector<float>& mono,
                     double rate, double beat, double seconds)
{
    // At least one beat, so the share below has a divisor.
    const int64_t beats = std::max<int64_t> (1, toInt32 (seconds / beat).value_or (1));
    // The flagged beats are kept as a list, not one flag per beat, so memory
    // follows the peaks found rather than a tempo that came from a name.
    std::vector<int64_t> flagged;
    KickBeats k;
    for (const auto& peak : lowPeaks)
    {
        float share = 0.0f;
        const auto first = static_cast<std::size_t> (peak.frame);
        // The low share may reach its height just after the peak, so up to four frames are
        // searched, within the envelope's end.
        for (std::size_t i = first; i < std::min (first + 4, env.lowShare.size()); ++i)
            share = std::max (share, env.lowShare[i]);
        if (share < 0.35f)
            continue;
        ++k.hits;
        const double b = refineOnset (mono, static_cast<int64_t> (peak.frame) * kHop, rate) / beat;
        const auto r = toInt32 (b);
        // Counts a kick for a beat within a quarter beat either side. One that rounds to the beat
        // just past the end is left out, which keeps the share at 1 or below.
        if (r && std::abs (b - *r) <= 0.25 && *r >= 0 && *r < beats)
            flagged.push_back (*r);
    }
    // Two kicks near the same beat flag it once, though both count in hits.
    std::sort (flagged.begin(), flagged.end());
    const auto distinct = std::unique (flagged.begin(), flagged.end()) - flagged.begin();
    k.share = static_cast<double> (distinct) / static_cast<double> (beats);
    return k;
}

void measureKick (const std::vector<OnsetPeak>& lowPeaks, const OnsetEnvelope& env,
                  const std::vector<float>& mono, double rate, double beat, double barsExact, Groove& g)
{
    const auto k = kickBeats (lowPeaks, env, mono, rate, beat, g.seconds);
    g.kickShare = k.share;
    // The second test catches kicks that mostly fall between the beats: 6 of them in 4 bars reach
    // 1.5 a bar.
    g.kick = g.kickShare >= 0.2 || static_cast<double> (k.hits) / barsExact >= 1.5;
}

// A kick on (nearly) every beat marks the beat: where the whole-bar tempo is
// one the periodicity could not tell from its double, a kick on every beat
// of the double (every eighth of the slower reading, as no slow groove has)
// makes the double the tempo, and a kick on every beat of the tempo itself
// makes it sure enough to keep.
constexpr double kSteadyKick = 0.9, kKickSure = 0.8;

void settleOctaveByKick (const std::vector<OnsetPeak>& lowPeaks, const OnsetEnvelope& env,
                         const std::vector<float>& mono, double rate, Groove& g)
{
    // Only a tempo derived from the loop's length is adjusted here; one from another source is
    // left as it is.
    if (g.bpmFrom != "length" || ! (g.bpm > 0.0))
        return;
    // 30 / bpm is the beat of the doubled tempo. It has to be tried first, since a kick on each of
    // those beats also falls on the slower ones and would pass the second test. 100 BPM may still
    // become 200, 101 may not double.
    if (2.0 * g.bpm <= 200.0 && kickBeats (lowPeaks, env, mono, rate, 30.0 / g.bpm, g.seconds).share >= kSteadyKick)
    {
        g.bpm *= 2.0;
        g.bpmConfidence = std::max (g.bpmConfidence, kKickSure);
    }
    else if (kickBeats (lowPeaks, env, mono, rate, 60.0 / g.bpm, g.seconds).share >= kSteadyKick)
        g.bpmConfidence = std::max (g.bpmConfidence, kKickSure);
}
} // namespace

Groove measureGroove (const SampleData& sample, const GrooveRequest& request, const std::atomic<bool>* cancel)
{
    Groove g;
    // Clamping does not remove NaN, so non-finite bounds have to be turned away before they become
    // frame numbers.
    if (! std::isfinite (request.start) || ! std::isfinite (request.end))
        return g;

    const bool rated = std::isfinite (sample.sampleRate) && sample.sampleRate > 0.0f;
    const double rate = rated ? sample.sampleRate : 48000.0;
    // The shortest of the stated length and both channels, so no index below runs past either; a
    // negative length counts as 0.
    const auto frames = static_cast<int64_t> (std::min<std::size_t> (
        { static_cast<std::size_t> (std::max (sample.frames, 0)), sample.left.size(), sample.right.size() }));
    const auto fraction = [frames] (double f)
    { return static_cast<int64_t> (std::llround (std::clamp (f, 0.0, 1.0) * static_cast<double> (frames))); };
    const int64_t startFrame = std::clamp<int64_t> (fraction (request.start), 0, frames);
    // An end before the start gives an empty span, which the length test below returns.
    const int64_t endFrame = std::clamp<int64_t> (fraction (request.end), startFrame, frames);
    // Set before the first length test, so even a span too short to measure reports its duration.
    g.seconds = static_cast<double> (endFrame - startFrame) / rate;
    if (static_cast<double> (endFrame - startFrame) < std::floor (rate * 0.5))
        return g;

    // A non-finite sample would poison every sum below; count it as silence.
    std::vector<float> mono (static_cast<std::size_t> (endFrame - startFrame));
    for (std::size_t i = 0; i < mono.size(); ++i)
    {
        const auto at = static_cast<std::size_t> (startFrame) + i;
        const float v = 0.5f * (sample.left[at] + sample.right[at]);
        mono[i] = std::isfinite (v) ? v : 0.0f;
    }

    OnsetSettings settings;
    settings.hop = kHop;
    const auto env = onsetEnvelope (mono, rate, settings, cancel);
    if (env.flux.empty())
        return g;

    std::vector<Onset> onsets;
    // The envelope places a peak only to a hop, about 2.7 ms at 48 kHz; refineOnset finds the
    // start of the attack in the samples.
    for (const auto& peak : pickOnsetPeaks (env.flux, env.hopSeconds, 0.06f, 0.03))
        onsets.push_back ({ refineOnset (mono, static_cast<int64_t> (peak.frame) * kHop, rate), peak.strength });
    const auto lowPeaks = pickOnsetPeaks (env.lowFlux, env.hopSeconds, 0.10f, 0.03);

    // settleOctaveByKick reads the tempo and its source from g, so it follows settleLoopTempo, and
    // the family is applied to the outcome of both.
    settleLoopTempo (env, g.seconds, request.nameBpm, g);
    settleOctaveByKick (lowPeaks, env, mono, rate, g);
    chooseTempoOfFamily (env, request.family, g);
    if (! (g.bpm > 0.0) || onsets.empty())
        return g;

    const double beat = 60.0 / g.bpm;
    // 8 s at 120 BPM are 4 bars. The unrounded count is kept for the densities, so that a span of
    // 3.5 bars is not divided by 4.
    const double barsExact = g.seconds / (4.0 * beat);
    // A tagged tempo far beyond music would give bar, beat and step counts
    // past any integer: then the loop counts as not measured beyond its tempo.
    const auto bars = toInt32 (barsExact);
    if (! bars || barsExact * 16.0 > static_cast<double> (std::numeric_limits<int32_t>::max()))
        return g;
    // A span under half a bar rounds to 0 but is still counted as one bar.
    g.bars = std::max (1, *bars);

    SwingSearch (onsets, beat).run (g);
    const auto q = placesOf (g.swing8, g.swing16);
    const auto records = stepRecords (onsets, beat, q);
    const bool offGrid = measureSteps (records, q, beat, g);
    // Runs after measureSteps, which needs the raw offsets, and before gridConfidence, which
    // compares with the tidied ones.
    tidyOffsets (g.offset);

    const auto perBar = [barsExact] (std::size_t count) { return static_cast<double> (count) / barsExact; };
    g.density = perBar (onsets.size());
    g.bandDensity = { perBar (lowPeaks.size()),
                      perBar (pickOnsetPeaks (env.midFlux, env.hopSeconds, 0.06f, 0.03).size()),
                      perBar (pickOnsetPeaks (env.highFlux, env.hopSeconds, 0.06f, 0.03).size()) };

    measureKick (lowPeaks, env, mono, rate, beat, barsExact, g);

    g.confidence = gridConfidence (records, g);
    // A tempo taken from a name was not measured in the sound, so it earns only half the
    // confidence.
    if (g.bpmFrom == "name")
        g.confidence *= 0.5;
    // Comes last so that it overrides everything above: with the beats off the grid, the step
    // values describe a shifted bar.
    if (offGrid)
        g.confidence = 0.0;
    return g;
}

// Finds where the attack near index begins, in seconds. It takes the strongest sample-to-sample
// movement within 512 samples either side, then walks back to where that movement had barely risen
// from the quiet before it.
double refineOnset (const std::vector<float>& mono, int64_t index, double sampleRate)
{
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return 0.0;
    const auto count = static_cast<int64_t> (mono.size());
    const int64_t lo = std::max<int64_t> (index - 512, 0);
    const int64_t hi = std::min<int64_t> (index + 512, count);
    // With too few samples to search, the index itself is the answer, held inside the buffer; an
    // empty buffer gives 0.
    if (hi - lo < 8)
    {
        const int64_t last = std::max<int64_t> (count - 1, 0);
        return static_cast<double> (std::clamp<int64_t> (index, 0, last)) / sampleRate;
    }

    // A window of 1.5 ms, which is 72 samples at 48 kHz, and at least 8; the upper cap keeps the
    // conversion within 32 bits at extreme rates.
    const int64_t w = std::max<int64_t> (8, toInt32 (std::min (sampleRate * 0.0015, 1.0e6)).value_or (8));
    // Levels start up to 512 samples before the search range, so a peak found at its very start
    // can still be walked back.
    const int64_t start = std::max<int64_t> (lo - 512, 0);
    // Silence is assumed before the first sample, so the first difference is that sample's own
    // value.
    const auto x = [&mono] (int64_t i)
    { return i < 0 ? 0.0 : static_cast<double> (mono[static_cast<std::size_t> (i)]); };
    const auto diff = [&x] (int64_t i) { return x (i) - x (i - 1); };

    std::vector<double> level (static_cast<std::size_t> (hi - start), 0.0);
    const auto levelAt = [&level, start] (int64_t i) -> double&
    { return level[static_cast<std::size_t> (i - start)]; };
    double sum = 0.0;
    for (int64_t i = start; i < hi; ++i)
    {
        const double d = diff (i);
        sum += d * d;
        // Drops the square that leaves the window, which keeps the cost per sample constant
        // whatever w is.
        if (i - w >= start)
        {
            const double old = diff (i - w);
            sum -= old * old;
        }
        // Repeated subtraction can leave the sum slightly below zero, and the square root would
        // then give NaN.
        levelAt (i) = std::sqrt (std::max (sum, 0.0) / static_cast<double> (w));
    }

    // The strict comparison keeps the earliest of equal peaks; in pure silence the peak stays at
    // lo, and so does the result.
    int64_t peak = lo;
    double peakLevel = 0.0;
    for (int64_t i = lo; i < hi; ++i)
        if (levelAt (i) > peakLevel)
        {
            peakLevel = levelAt (i);
            peak = i;
        }

    const int64_t back = std::max (start, peak - 512);
    double floorLevel = levelAt (peak);
    for (int64_t i = back; i <= peak; ++i)
        floorLevel = std::min (floorLevel, levelAt (i));
    // A tenth of the way up from the quietest level before the peak: with a floor of 0.1 and a
    // peak of 1.1 the threshold is 0.2. Measuring from the floor keeps steady background sound
    // from hiding the start.
    const double threshold = floorLevel + 0.1 * (levelAt (peak) - floorLevel);

    int64_t i = peak;
    while (i > back && levelAt (i) > threshold)
        --i;
    return static_cast<double> (i) / sampleRate;
}

void tidyOffsets (std::array<float, 16>& offset) noexcept
{
    for (auto& o : offset)
        if (! std::isfinite (o))
            o = 0.0f;
    // Each beat is tidied on its own, in rising order, because the lower limit of a step uses the
    // already tidied step before it.
    for (std::size_t b = 0; b < 16; b += 4)
    {
        offset[b] = std::clamp (offset[b], 0.0f, 0.5f);
        for (std::size_t k = 1; k < 4; ++k)
        {
            auto& o = offset[b + k];
            // Keeps a step at least 0.05 sixteenths after the one before: with that one at offset
            // 0.5, step 1 may go down to 0.5 + 0.05 - 1 = -0.45.
            const float lo = offset[b + k - 1] + static_cast<float> (k - 1) + 0.05f - static_cast<float> (k);
            // Leaves 0.05 for each step still to come before the next beat: step 3 may reach 0.95,
            // step 1 only 2.85.
            float hi = 4.0f - 0.05f * static_cast<float> (4 - k) - static_cast<float> (k);
            // Rounding can put the lower limit just above the upper one; the lower wins, so the
            // steps stay in order.
            if (lo > hi)
                hi = lo;
            o = o > hi ? hi : std::max (o, lo);
        }
    }
}
} // namespace kobu::groove
