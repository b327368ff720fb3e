/*
 * Finds which beat of every four opens the bar. findTrackDownbeat lays a beat grid from the tempo,
 * measures each beat, and sums the evidence by beat index modulo 4: low onsets, snare hits,
 * harmony changes and jumps in level. downbeatScores weighs the four positions,
 * bestDownbeatPosition picks one, and downbeatBeat turns it into a beat near the start of the
 * steady rhythm. The steps depend on their order, since levels must be floored before they are
 * compared and sums averaged before they are scored. Early returns leave the downbeat at the
 * grid's first beat, or unset when there is no usable tempo.
 */
#include "kobu/analysis/TrackDownbeat.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kobu
{
namespace
{
constexpr double kTwoPi = 6.28318530717958647692;

/** A non-negative time over a frame period, rounded to the nearest frame and
    held below 2^31 frames. */
long long frameNear (double t, double h) noexcept
{
    const double x = std::max (t, 0.0) / h + 0.5;
    return x < 2147483647.0 ? static_cast<long long> (x) : 2147483647LL;
}

// The first frame at or after t, held to [0, 2^31 - 1], with NaN giving 0. Used for both ends of a
// beat, it makes half-open ranges, so a frame on a beat line belongs to the later beat.
long long framesCeil (double t, double period) noexcept
{
    const double x = std::ceil (t / period);
    if (!(x > 0.0))
        return 0;
    return x < 2147483647.0 ? static_cast<long long> (x) : 2147483647LL;
}

/** Each of four values relative to their mean, clamped to ±1; all 0 when the mean is not above 1e-12. */
std::array<double, 4> relativeToMean (const std::array<double, 4>& x) noexcept
{
    // The values 2, 1, 1, 0 have mean 1 and give 1, 0, 0, -1. The guard avoids dividing by a mean
    // of 0 when there is no evidence.
    const double mean = (x[0] + x[1] + x[2] + x[3]) / 4.0;
    std::array<double, 4> rel {};
    if (mean > 1e-12)
        for (std::size_t k = 0; k < 4; ++k)
            rel[k] = std::clamp ((x[k] - mean) / mean, -1.0, 1.0);
    return rel;
}

// One beat of the grid, filled in stages: the time first, then the onset readings, then harmony
// and levels, and the novelty last because it needs the levels of its neighbours.
struct Beat
{
    double t = 0.0;
    double lowAt = 0.0, snareAt = 0.0;
    bool steady = false;
    std::array<double, 12> chroma {};
    // Stays at -120 when no spectral frame falls inside the beat, until the band's floor raises
    // it.
    std::array<double, 3> level { -120.0, -120.0, -120.0 };
    double novelty = 0.0;
};

/** Whether the onsets of a beat sit on its sixteenth-note grid with a clear onset on the beat. */
bool steadyBeat (const std::vector<float>& strength, double h, double t, double beat)
{
    const auto frames = static_cast<long long> (strength.size ());
    const long long c = frameNear (t, h);
    // The window opens an eighth of a beat early so that an onset slightly ahead of the beat still
    // belongs to it, and closes as much before the next beat.
    const long long lo = frameNear (t - beat / 8.0, h);
    const long long hi = std::min (frameNear (t + 7.0 * beat / 8.0, h), frames);
    if (hi <= lo)
        return false;
    // The beat itself is searched within 15 ms on either side, and by at least one frame when
    // frames are long.
    const auto near = static_cast<long long> (std::max (1L, std::lround (0.015 / h)));
    double sum = 0.0, cosines = 0.0, peak = 0.0;
    for (long long j = lo; j < hi; ++j)
    {
        const double x = static_cast<double> (strength[static_cast<std::size_t> (j)]);
        sum += x;
        // The cosine is 1 for an onset on a sixteenth and -1 halfway between two, so the weighted
        // mean nears 1 on the grid and 0 when strength is spread evenly.
        cosines += x * std::cos (kTwoPi * (static_cast<double> (j) * h - t) / (beat / 4.0));
        if (std::abs (j - c) <= near)
            peak = std::max (peak, x);
    }
    if (!(sum > 0.0))
        return false;
    // The second condition asks for an onset at the beat of at least three times the window's
    // mean, so regular sixteenths that skip the beat don't pass.
    return cosines / sum >= 0.35 && peak >= 3.0 * sum / static_cast<double> (hi - lo);
}
} // namespace

float curveMeanNear (const std::vector<float>& curve, double h, double t)
{
    if (curve.empty () || !(h > 0.0))
        return 0.0f;
    const long long c = frameNear (t, h);
    // The radius is 25 ms, which is 3 frames at 10 ms. The cap keeps a tiny period from exceeding
    // what lround can return.
    const auto r = static_cast<long long> (std::max (1L, std::lround (std::min (0.025 / h, 1e9))));
    const long long lo = std::max (0LL, c - r);
    const long long hi = std::min (c + r, static_cast<long long> (curve.size ()) - 1);
    // A time more than the radius past the end has no frame to average.
    if (hi < lo)
        return 0.0f;
    double sum = 0.0;
    for (long long j = lo; j <= hi; ++j)
        sum += static_cast<double> (curve[static_cast<std::size_t> (j)]);
    return static_cast<float> (sum / static_cast<double> (hi - lo + 1));
}

// Takes its own copy because nth_element reorders the values; callers such as musicSpan still need
// theirs in time order.
double quantile (std::vector<double> values, double q)
{
    if (values.empty ())
        return 0.0;
    // The index is truncated, so the result is a value from the list and never an interpolation: q
    // = 0.9 of 11 values takes sorted index 9.
    const double at = std::clamp (q, 0.0, 1.0) * static_cast<double> (values.size () - 1);
    const auto mid = values.begin () + static_cast<std::ptrdiff_t> (at);
    std::nth_element (values.begin (), mid, values.end ());
    return *mid;
}

MusicSpan musicSpan (const TrackFeatures& features)
{
    // The whole track is the answer when no block reaches the threshold, which includes an empty
    // power list.
    MusicSpan span { 0.0, features.seconds };
    const auto& power = features.monoPower;
    std::vector<double> levels (power.size ());
    for (std::size_t j = 0; j < power.size (); ++j)
        levels[j] = 10.0 * std::log10 (std::max (1e-12, static_cast<double> (power[j])));
    // The reference is the 95 % quantile and not the maximum, so a few very loud blocks don't
    // raise it. A reference of -20 dB gives -60; one of -35 gives -70, not -75.
    const double threshold = std::max (-70.0, quantile (levels, 0.95) - 40.0);
    const auto first
        = std::find_if (levels.begin (), levels.end (), [&] (double l) { return l >= threshold; });
    if (first == levels.end ())
        return span;
    const auto last
        = std::find_if (levels.rbegin (), levels.rend (), [&] (double l) { return l >= threshold; });
    span.startSec = static_cast<double> (first - levels.begin ()) * features.blockSec;
    // The distance to rend is the last loud block's index plus one, so the span ends where that
    // block ends. There is such a block, because the forward search found one.
    span.endSec = static_cast<double> (levels.rend () - last) * features.blockSec;
    return span;
}

std::array<double, 4> downbeatScores (
    const DownbeatEvidence& evidence, int32_t steadyStart, int32_t musicStartBeat)
{
    const auto lowRel = relativeToMean (evidence.low);
    const auto chromaRel = relativeToMean (evidence.chromaChange);
    const auto peakRel = relativeToMean (evidence.peak);
    const auto& snare = evidence.snare;
    const double total = snare[0] + snare[1] + snare[2] + snare[3];
    std::array<double, 4> scores {};
    for (std::size_t k = 0; k < 4; ++k)
    {
        // Snares on the second and fourth beats counted from k speak for k, those on k and k + 2
        // against it. The factor 2 gives full weight once three quarters of the strength is on the
        // off positions. Positions k and k + 2 get the same value, so other evidence must decide
        // between them.
        const double back = total > 1e-12
            ? std::clamp (
                2.0 * (snare[(k + 1) % 4] + snare[(k + 3) % 4] - snare[k] - snare[(k + 2) % 4]) / total, -1.0,
                1.0)
            : 0.0;
        scores[k] = 0.5 * lowRel[k] + back + 1.5 * chromaRel[k] + peakRel[k];
        // The double remainder keeps a negative index in 0..3. A steadyStart of 0, also used when
        // no steady run was found, favours position 0.
        if (static_cast<int32_t> (k) == ((steadyStart % 4) + 4) % 4)
            scores[k] += 0.4;
        // A musicStartBeat of -1 means no beat lies at the music's start, so no position gets this
        // bonus.
        if (musicStartBeat >= 0 && static_cast<int32_t> (k) == musicStartBeat % 4)
            scores[k] += 0.4;
    }
    return scores;
}

// Only a strictly higher score replaces the current best, so ties go to the lower position. The
// confidence is the lead over the runner-up divided by 4.4: a lead of 0.88 gives 0.2, and equal
// scores give 0.
DownbeatPosition bestDownbeatPosition (const std::array<double, 4>& scores)
{
    DownbeatPosition best;
    for (int32_t k = 1; k < 4; ++k)
        if (scores[static_cast<std::size_t> (k)] > scores[static_cast<std::size_t> (best.position)])
            best.position = k;
    double second = -1e300;
    for (int32_t k = 0; k < 4; ++k)
        if (k != best.position)
            second = std::max (second, scores[static_cast<std::size_t> (k)]);
    best.confidence
        = std::clamp ((scores[static_cast<std::size_t> (best.position)] - second) / 4.4, 0.0, 1.0);
    return best;
}

int32_t downbeatBeat (int32_t steadyStart, int32_t position) noexcept
{
    // The search begins one beat before the steady start, so a downbeat just ahead of it can be
    // chosen, but not before beat 0.
    const int32_t from = std::max (0, steadyStart - 1);
    // Steps 0 to 3 beats forward to the wanted position. From beat 5 to position 0 the difference
    // is -1, which becomes 3 and gives beat 8; without the added 4 it would step backwards.
    return from + (((position - from % 4) % 4) + 4) % 4;
}

TrackDownbeat findTrackDownbeat (const TrackFeatures& features, const TrackTempo& tempo)
{
    TrackDownbeat result;
    const MusicSpan span = musicSpan (features);
    result.musicStartSec = span.startSec;
    if (!(tempo.bpm > 0.0) || !std::isfinite (tempo.bpm))
        return result;

    const double beat = 60.0 / tempo.bpm;
    const double h = features.onsetHopSec;
    double phi = tempo.beatPhaseSec;
    // A phase less than 60 ms short of a whole beat is taken as a beat just before time 0, so the
    // first grid time can be negative.
    if (phi > beat - 0.06)
        phi -= beat;
    result.downbeatSec = phi;

    std::vector<Beat> beats;
    for (int64_t i = 0;; ++i)
    {
        const double t = phi + static_cast<double> (i) * beat;
        // The cap bounds the list for an extreme tempo and keeps the count within int32_t.
        if (!(t < features.seconds) || i > 10'000'000)
            break;
        Beat b;
        b.t = t;
        beats.push_back (b);
    }
    const auto n = static_cast<int32_t> (beats.size ());
    // Eight beats are the fewest that leave one beat with four before it and three after it, as
    // the evidence loop needs. The frame period is a divisor below.
    if (n < 8 || !(h > 0.0))
        return result;

    // Onsets at the beats, and which beats are steady.
    const auto lowOnsets = subtractLocalMean (features.lowFlux, h, 0.1);
    for (auto& b : beats)
    {
        b.lowAt = curveMeanNear (lowOnsets, h, b.t);
        b.snareAt = curveMeanNear (features.midHitStrength, h, b.t);
        b.steady = steadyBeat (features.onsetStrength, h, b.t, beat);
    }
    // The first steady beat that opens eight beats with at least six steady ones, so two misses
    // are tolerated. It stays 0 when there is none.
    int32_t steadyStart = 0;
    for (int32_t i = 0; i + 8 <= n; ++i)
    {
        if (!beats[static_cast<std::size_t> (i)].steady)
            continue;
        int32_t steady = 0;
        for (int32_t j = i; j < i + 8; ++j)
            steady += beats[static_cast<std::size_t> (j)].steady ? 1 : 0;
        if (steady >= 6)
        {
            steadyStart = i;
            break;
        }
    }

    // Harmony and band levels per beat, from the spectral frames inside it.
    const double f = features.spectrumHopSec;
    const auto spectral = static_cast<long long> (std::min ({ features.chroma.size (),
        features.lowPower.size (), features.midPower.size (), features.highPower.size () }));
    if (f > 0.0)
        for (auto& b : beats)
        {
            const long long lo = framesCeil (std::max (b.t, 0.0), f);
            const long long hi = std::min (framesCeil (b.t + beat, f), spectral);
            if (hi <= lo)
                continue;
            double total = 0.0;
            std::array<double, 3> power {};
            for (long long k = lo; k < hi; ++k)
            {
                const auto ks = static_cast<std::size_t> (k);
                for (std::size_t p = 0; p < 12; ++p)
                {
                    b.chroma[p] += static_cast<double> (features.chroma[ks][p]);
                    total += static_cast<double> (features.chroma[ks][p]);
                }
                power[0] += static_cast<double> (features.lowPower[ks]);
                power[1] += static_cast<double> (features.midPower[ks]);
                power[2] += static_cast<double> (features.highPower[ks]);
            }
            // A beat without chroma stays all zero, which the harmony comparison below recognises
            // and skips.
            if (total > 0.0)
                for (double& c : b.chroma)
                    c /= total;
            else
                b.chroma = {};
            for (std::size_t band = 0; band < 3; ++band)
                b.level[band] = std::max (
                    -90.0, 10.0 * std::log10 (std::max (1e-12, power[band] / static_cast<double> (hi - lo))));
        }
    for (std::size_t band = 0; band < 3; ++band)
    {
        std::vector<double> levels (beats.size ());
        for (std::size_t i = 0; i < beats.size (); ++i)
            levels[i] = beats[i].level[band];
        // Levels more than 30 dB under the band's 90 % quantile are raised to that floor. With a
        // quantile of -20, a drop from -50 to -90 then counts as no change.
        const double floor = quantile (std::move (levels), 0.9) - 30.0;
        for (auto& b : beats)
            b.level[band] = std::max (b.level[band], floor);
    }

    int32_t musicStartBeat = -1;
    for (int32_t i = 0; i < n; ++i)
        if (std::abs (beats[static_cast<std::size_t> (i)].t - span.startSec) <= 0.06)
        {
            musicStartBeat = i;
            break;
        }

    // Evidence by position, from beat max(s, 4) to beat n − 4.
    DownbeatEvidence evidence;
    std::array<int32_t, 4> count {};
    const auto at = [&] (int32_t i) -> Beat& { return beats[static_cast<std::size_t> (i)]; };
    // The bounds keep i - 4 and i + 3 inside the list, as the level comparison reads four beats on
    // each side of the line.
    for (int32_t i = std::max (steadyStart, 4); i <= n - 4; ++i)
    {
        const auto k = static_cast<std::size_t> (i % 4);
        ++count[k];
        evidence.low[k] += at (i).lowAt;
        evidence.snare[k] += at (i).snareAt;
        const auto &a = at (i - 1).chroma, &b = at (i).chroma;
        double dot = 0.0, na = 0.0, nb = 0.0;
        for (std::size_t p = 0; p < 12; ++p)
        {
            dot += a[p] * b[p];
            na += a[p] * a[p];
            nb += b[p] * b[p];
        }
        // One minus the cosine of the two chroma vectors: 0 for the same harmony, 1 for no class
        // in common.
        if (na > 0.0 && nb > 0.0)
            evidence.chromaChange[k] += 1.0 - dot / std::sqrt (na * nb);
        // A beat that would end more than half a beat past the music's end keeps a novelty of 0.
        if (at (i).t + beat <= span.endSec + beat / 2.0)
        {
            double novelty = 0.0;
            for (std::size_t band = 0; band < 3; ++band)
            {
                double after = 0.0, before = 0.0;
                for (int32_t j = 0; j < 4; ++j)
                {
                    after += at (i + j).level[band];
                    before += at (i - j - 1).level[band];
                }
                // Each band adds the change between the means of four beats, at most 12 dB, so one
                // band can't outweigh the others and the sum stays within 36.
                novelty += std::min (12.0, std::abs (after - before) / 4.0);
            }
            at (i).novelty = novelty;
        }
    }
    for (int32_t c = 1; c <= n - 2; ++c)
    {
        const double nov = at (c).novelty;
        if (nov < 6.0)
            continue;
        bool top = true;
        // A level step raises the novelty of several beats around it; only the highest within
        // three beats votes. Equal neighbours don't rule each other out.
        for (const int32_t d : { -3, -2, -1, 1, 2, 3 })
            if (c + d >= 0 && c + d < n && nov < at (c + d).novelty)
                top = false;
        if (top)
            evidence.peak[static_cast<std::size_t> (c % 4)] += nov;
    }
    for (std::size_t k = 0; k < 4; ++k)
    {
        // Positions can have different counts: with eight beats only beat 4 is visited, so three
        // positions have none and the 1 avoids dividing by zero. The peaks stay sums.
        const double votes = std::max (1, count[k]);
        evidence.low[k] /= votes;
        evidence.snare[k] /= votes;
        evidence.chromaChange[k] /= votes;
    }

    const auto best = bestDownbeatPosition (downbeatScores (evidence, steadyStart, musicStartBeat));
    result.confidence = best.confidence;
    // The beat index goes back to a time on the same grid: beat 2 at 120 BPM with phase 0 is 1.0
    // s.
    result.downbeatSec = downbeatBeat (steadyStart, best.position) * beat + phi;
    return result;
}
} // namespace kobu
