/*
 * Estimates a track's tempo and beat phase from onset curves. The basic tool is folding a curve at
 * a trial period: the right period piles onsets into a sharp peak, a wrong one smears them.
 * estimateTrackTempo gets rough periods from an autocorrelation, refines each by the sharpness of
 * its folded peak, and then settles the octave from low and mid hits. The chosen tempo is refined
 * again, checked and perhaps snapped by settleTempo, and the beat phase is found last because it
 * needs the final period.
 */
#include "kobu/analysis/TrackTempo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kobu
{
namespace
{
constexpr double kTwoPi = 6.28318530717958647692;

// Rounds x with a lower limit. The negated comparison also catches infinity and NaN, which would
// not survive the conversion to an integer; they become 1000000000, which still fits in int32_t.
int32_t roundedAtLeast (int32_t least, double x) noexcept
{
    if (!(x < 1e9))
        return 1000000000;
    return std::max<int32_t> (least, static_cast<int32_t> (std::lround (x)));
}

// About one bin per curve sample: a 0.5 s period at a 5 ms hop gives 100 bins. The minimum of 16
// keeps enough bins to locate a peak.
int32_t cycleBins (double periodSec, double h) noexcept { return roundedAtLeast (16, periodSec / h); }

// 6 ms expressed in bins, which are about one hop wide; a 2 ms hop gives 3.
int32_t smoothRadius (double h) noexcept { return roundedAtLeast (1, 0.006 / h); }

// The second modulo is needed because % keeps the sign of a negative k: for k = -1 and n = 8 the
// result is 7. n must not be 0.
std::size_t wrapIndex (long long k, std::size_t n) noexcept
{
    const long long m = static_cast<long long> (n);
    return static_cast<std::size_t> (((k % m) + m) % m);
}

/** The curve folded at the period and smoothed, as the beat peak sees it. */
std::vector<double> smoothedCycle (const std::vector<float>& curve, double h, double periodSec)
{
    return smoothCycle (foldCycle (curve, h, periodSec, cycleBins (periodSec, h)), smoothRadius (h));
}

/** The refinement step of a tempo over a curve lasting durationSec: a fifth
    of a beat of drift over the curve, counted as at least 16 beats long. */
double refineStep (double bpm, double durationSec) noexcept
{
    // At 120 BPM over 300 s there are 600 beats, so the step is 0.04 BPM. Without the lower limit,
    // a very short curve would get steps too coarse to search with.
    return 0.2 * bpm / std::max (bpm * durationSec / 60.0, 16.0);
}
} // namespace

// For an even count this is the higher of the two middle values, so {1, 2, 3, 4} gives 3. The list
// is taken by value because nth_element reorders it. An empty list gives 0.
double upperMedian (std::vector<double> values)
{
    if (values.empty ())
        return 0.0;
    const auto mid = values.begin () + static_cast<std::ptrdiff_t> (values.size () / 2);
    std::nth_element (values.begin (), mid, values.end ());
    return *mid;
}

// Lays the curve over itself at the given period and averages the samples that fall into each
// phase bin. Bins without samples are 0, and an unusable period gives all zeros at the requested
// length.
std::vector<double> foldCycle (const std::vector<float>& curve, double h, double periodSec, int32_t bins)
{
    if (bins <= 0)
        return {};
    const auto n = static_cast<std::size_t> (bins);
    std::vector<double> sum (n, 0.0);
    std::vector<int32_t> count (n, 0);
    if (periodSec > 0.0 && std::isfinite (periodSec) && std::isfinite (h))
        for (std::size_t i = 0; i < curve.size (); ++i)
        {
            // The fractional part of x is the phase. With a 10 ms hop, a 0.5 s period and 100
            // bins, sample 60 lies at x = 1.2 and lands in bin 20. The clamp below keeps rounding
            // from producing an index equal to n.
            const double x = static_cast<double> (i) * h / periodSec;
            const double f = (x - std::floor (x)) * static_cast<double> (bins);
            const auto bin = std::min (static_cast<std::size_t> (std::max (0.0, f)), n - 1);
            sum[bin] += static_cast<double> (curve[i]);
            ++count[bin];
        }
    for (std::size_t k = 0; k < n; ++k)
        sum[k] /= std::max (1, count[k]);
    return sum;
}

// Circular smoothing with triangular weights, so a peak at the end of the cycle also spreads to
// its start. Radius 1 weighs the neighbours 1, 2, 1 and divides by 4.
std::vector<double> smoothCycle (const std::vector<double>& cycle, int32_t radius)
{
    const std::size_t n = cycle.size ();
    std::vector<double> out (n, 0.0);
    if (n == 0)
        return out;
    const int32_t r = std::max (0, radius);
    double weights = 0.0;
    for (int32_t j = -r; j <= r; ++j)
        weights += static_cast<double> (r - std::abs (j) + 1);
    for (std::size_t k = 0; k < n; ++k)
    {
        double s = 0.0;
        for (int32_t j = -r; j <= r; ++j)
            s += static_cast<double> (r - std::abs (j) + 1)
                * cycle[wrapIndex (static_cast<long long> (k) + j, n)];
        out[k] = s / weights;
    }
    return out;
}

// Finds the highest bin and sharpens its position with a parabola through its two neighbours.
// phase runs from 0 up to but not including 1, and ratio tells how far the peak rises above the
// mean, 1 for a flat cycle. Under three bins there are no separate neighbours, so the default
// result is returned.
CyclePeak cyclePeak (const std::vector<double>& cycle)
{
    CyclePeak p;
    const std::size_t n = cycle.size ();
    if (n < 3)
        return p;
    const std::size_t a
        = static_cast<std::size_t> (std::max_element (cycle.begin (), cycle.end ()) - cycle.begin ());
    const double c = cycle[(a + n - 1) % n], d = cycle[a], e = cycle[(a + 1) % n];
    const double den = c - 2.0 * d + e;
    // For values 1, 3, 2 around the peak, den is -3 and the offset 0.17 bins towards the larger
    // neighbour. A flat top has no usable curvature and keeps offset 0.
    const double offset = std::abs (den) > 1e-12 ? std::clamp (0.5 * (c - e) / den, -0.5, 0.5) : 0.0;
    // The added 0.5 refers the phase to the middle of the bin; kickNear in backbeatScore takes it
    // off again when turning a phase into a bin.
    const double x = (static_cast<double> (a) + offset + 0.5) / static_cast<double> (n);
    p.phase = x - std::floor (x);
    p.peak = d;
    double mean = 0.0;
    for (const double v : cycle)
        mean += v;
    mean /= static_cast<double> (n);
    p.ratio = mean > 1e-12 ? d / mean : 0.0;
    return p;
}

CyclePeak beatPeak (const std::vector<float>& curve, double h, double periodSec)
{
    return cyclePeak (smoothedCycle (curve, h, periodSec));
}

// Adds up the samples as arrows whose direction is their phase in the period, then divides the
// length of the sum by the total weight. The result is 1 when all onsets share one phase and near
// 0 when they spread evenly. Samples that are not positive are skipped.
double periodicityStrength (const std::vector<float>& curve, double h, double periodSec)
{
    double c = 0.0, s = 0.0, w = 0.0;
    for (std::size_t i = 0; i < curve.size (); ++i)
    {
        const double v = static_cast<double> (curve[i]);
        if (!(v > 0.0))
            continue;
        const double theta = std::fmod (static_cast<double> (i) * kTwoPi * h / periodSec, kTwoPi);
        c += v * std::cos (theta);
        s += v * std::sin (theta);
        w += v;
    }
    return w > 0.0 ? std::sqrt (c * c + s * s) / w : 0.0;
}

// Finds up to five likely beat periods in seconds, best first, from peaks in the autocorrelation
// of the curve. A curve that is too short or has no variation gives an empty list.
std::vector<double> tempoCandidates (const std::vector<float>& curve, double h)
{
    if (!(h > 0.0) || !std::isfinite (h))
        return {};
    // Samples are grouped into steps of about 10 ms to cut the work. The real step b follows from
    // the rounding: a 3 ms hop gives groups of 3 and b = 9 ms.
    const int32_t a = roundedAtLeast (1, 0.01 / h);
    const double b = a * h;
    const std::size_t groups = curve.size () / static_cast<std::size_t> (a);
    std::vector<double> d (groups, 0.0);
    double mean = 0.0;
    for (std::size_t g = 0; g < groups; ++g)
    {
        // The maximum preserves the height of a brief onset, which an average would flatten.
        double top = 0.0;
        for (int32_t j = 0; j < a; ++j)
            top = std::max (top,
                static_cast<double> (curve[g * static_cast<std::size_t> (a) + static_cast<std::size_t> (j)]));
        d[g] = top;
        mean += top;
    }
    if (groups == 0)
        return {};
    mean /= static_cast<double> (groups);
    double m = 0.0;
    for (double& x : d)
    {
        x -= mean;
        m += x * x;
    }

    // Periods from about 0.24 s to 1.5 s, that is 250 down to 40 BPM. Lags up to four times the
    // longest are needed by harmonic below.
    const int32_t lMin = std::max (2, static_cast<int32_t> (std::floor (0.24 / b)));
    const int32_t lMax = static_cast<int32_t> (std::ceil (1.5 / b));
    const int32_t top = 4 * lMax + 2;
    const auto n = static_cast<long long> (groups);
    // Requiring twice the longest lag means each correlation rests on at least half the groups.
    // With 10 ms steps that takes about 12 s of curve.
    if (lMax < lMin || n < 2LL * top || !(m > 0.0))
        return {};

    std::vector<double> r (static_cast<std::size_t> (top) + 1, 0.0);
    for (int32_t lag = lMin - 1; lag <= top; ++lag)
    {
        double sum = 0.0;
        const std::size_t end = groups - static_cast<std::size_t> (lag);
        for (std::size_t k = 0; k < end; ++k)
            sum += d[k] * d[k + static_cast<std::size_t> (lag)];
        // Dividing by the n - lag overlapping pairs keeps long lags, which have fewer of them,
        // comparable with short ones.
        r[static_cast<std::size_t> (lag)]
            = static_cast<double> (n) * (sum / m) / static_cast<double> (n - lag);
    }
    // Reads the correlation at a fractional lag by linear interpolation, with the index held
    // inside the table. Lags below lMin - 1 were not computed and read as 0.
    const auto ip = [&] (double y)
    {
        const double fl = std::floor (y);
        const double f = y - fl;
        const auto i0 = static_cast<std::size_t> (std::min (fl, static_cast<double> (top)));
        const auto i1 = static_cast<std::size_t> (std::min (fl + 1.0, static_cast<double> (top)));
        return (1.0 - f) * r[i0] + f * r[i1];
    };
    const auto harmonic = [&] (int32_t lag)
    {
        const double l = lag;
        // A true beat also correlates at half, twice and four times its lag, so these add support.
        // A strong value at a third of the lag suggests three beats were taken for one and counts
        // against it.
        return ip (l) + ip (l / 2.0) + ip (2.0 * l) + ip (4.0 * l) - std::max (0.0, ip (l / 3.0));
    };

    struct Peak
    {
        double score, period;
    };
    std::vector<Peak> peaks;
    double before = harmonic (lMin - 1), here = harmonic (lMin);
    for (int32_t lag = lMin; lag <= lMax; ++lag)
    {
        const double after = harmonic (lag + 1);
        if (before <= here && after <= here && here > 0.0)
        {
            const double den = before - 2.0 * here + after;
            const double offset
                = std::abs (den) > 1e-12 ? std::clamp (0.5 * (before - after) / den, -0.5, 0.5) : 0.0;
            // The distance from 120 BPM in octaves gives a mild preference: the factor is 1.0 at
            // 120 and about 0.95 at 60 or 240, so it mainly settles near ties.
            const double octaves = std::log2 (60.0 / (lag * b) / 120.0);
            const double score = here * (0.88 + 0.12 * std::exp (-0.5 * octaves * octaves));
            peaks.push_back ({ score, (lag + offset) * b });
        }
        before = here;
        here = after;
    }
    std::stable_sort (
        peaks.begin (), peaks.end (), [] (const Peak& x, const Peak& y) { return x.score > y.score; });
    std::vector<double> periods;
    for (std::size_t i = 0; i < peaks.size () && i < 5; ++i)
        periods.push_back (peaks[i].period);
    return periods;
}

// Searches 1.2 percent either side of bpm for the tempo whose folded cycle has the highest
// peak-to-mean ratio. medianRatio, if wanted, receives the typical ratio of the coarse scan as a
// background level. Unusable input returns bpm unchanged with ratios of 0.
double refineTempo (
    const std::vector<float>& curve, double h, double bpm, double& bestRatio, double* medianRatio)
{
    if (!(bpm > 0.0) || !std::isfinite (bpm) || !(h > 0.0) || !std::isfinite (h))
    {
        bestRatio = 0.0;
        if (medianRatio != nullptr)
            *medianRatio = 0.0;
        return bpm;
    }
    const double duration = static_cast<double> (curve.size ()) * h;
    const double step = refineStep (bpm, duration);
    // At 120 BPM over 300 s this is about 36 steps each way. The cap keeps the conversion to
    // int32_t in range.
    const auto k = static_cast<int32_t> (std::min (1e6, std::ceil (0.012 * bpm / step)));

    double best = -1.0, bestBpm = bpm;
    std::vector<double> ratios;
    ratios.reserve (static_cast<std::size_t> (2 * std::max (0, k) + 1));
    for (int32_t i = -k; i <= k; ++i)
    {
        const double g = bpm + i * step;
        const double ratio = beatPeak (curve, h, 60.0 / g).ratio;
        ratios.push_back (ratio);
        if (ratio > best)
        {
            best = ratio;
            bestBpm = g;
        }
    }
    // Taken before the finer passes, whose trials crowd around the peak and would raise the
    // background.
    if (medianRatio != nullptr)
        *medianRatio = upperMedian (ratios);

    // Each pass covers one step of the pass before it on either side, in tenths. The centre is
    // copied because bestBpm moves during the loop.
    for (const double fineness : { 0.1, 0.01 })
    {
        const double centre = bestBpm;
        const double fine = refineStep (centre, duration) * fineness;
        for (int32_t j = -10; j <= 10; ++j)
        {
            const double g = centre + j * fine;
            const double ratio = beatPeak (curve, h, 60.0 / g).ratio;
            if (ratio > best)
            {
                best = ratio;
                bestBpm = g;
            }
        }
    }
    bestRatio = best;
    return bestBpm;
}

// Measures how well the period fits a pattern of mid hits on one beat and low hits on the next.
// Both curves are folded over two beats; the score is high when each repeats strongly and the low
// hits lie half a cycle from the mid peak.
double backbeatScore (const TrackFeatures& features, double periodSec)
{
    const double h = features.onsetHopSec;
    const double y = 2.0 * periodSec;
    const double f = periodicityStrength (features.midHitStrength, h, y);
    const double g = periodicityStrength (features.lowHitStrength, h, y);
    const double phi = beatPeak (features.midHitStrength, h, y).phase;
    const auto s = smoothedCycle (features.lowHitStrength, h, y);
    const std::size_t n = s.size ();
    const double med = upperMedian (s);
    const auto q = static_cast<long long> (roundedAtLeast (1, 0.03 * static_cast<double> (n)));

    // The highest low-hit level within 3 percent of the cycle around a phase, above the median
    // level. Phases past 1, such as phi + 0.5, are wrapped by wrapIndex.
    const auto kickNear = [&] (double psi)
    {
        const long long c = std::lround (static_cast<double> (n) * psi - 0.5);
        double top = -1e300;
        for (long long j = -q; j <= q; ++j)
            top = std::max (top, s[wrapIndex (c + j, n)]);
        return std::max (0.0, top - med);
    };
    const double a = kickNear (phi + 0.5), b = kickNear (phi);
    // Levels of 0.8 opposite the mid peak and 0.2 on it give 0.6. Low hits that are as strong on
    // the mid peak give 0, which cancels the whole score.
    const double contrast = a + b > 1e-12 ? std::clamp ((a - b) / (a + b), 0.0, 1.0) : 0.0;
    return std::sqrt (f * g) * contrast;
}

// Folds the curve over one beat, finds the strongest pair of points half a beat apart and returns
// the weaker level over the stronger. Levels of 1.0 and 0.9 give 0.9, a sign that hits also fall
// midway and the real beat may be twice as fast.
double halfBeatBalance (const std::vector<float>& curve, double h, double periodSec)
{
    const auto s = smoothedCycle (curve, h, periodSec);
    const double med = upperMedian (s);
    const std::size_t half = s.size () / 2;
    double best = -1.0, u = 0.0, v = 0.0;
    for (std::size_t k = 0; k < half; ++k)
    {
        const double x = std::max (0.0, s[k] - med), y = std::max (0.0, s[k + half] - med);
        if (x + y > best)
        {
            best = x + y;
            u = x;
            v = y;
        }
    }
    const double top = std::max (u, v);
    return top > 1e-12 ? std::min (u, v) / top : 0.0;
}

double candidateTempo (double periodSec) noexcept
{
    double b = 60.0 / periodSec;
    // Both loops below depend on this check: doubling 0 or halving infinity would go on for ever.
    if (!(b > 0.0) || !std::isfinite (b))
        return 0.0;
    // Moves the tempo by octaves into 80 up to but not including 160, so a 0.3 s period, 200 BPM,
    // becomes 100.
    while (b < 80.0)
        b *= 2.0;
    while (b >= 160.0)
        b /= 2.0;
    return b;
}

namespace
{
// Moves a tempo by octaves into 40 up to but not including 80; 128 becomes 64. The callers must
// pass a positive, finite value or the loops do not end.
double foldedIntoForties (double bpm) noexcept
{
    double d = bpm;
    while (d / 2.0 >= 40.0)
        d /= 2.0;
    while (d < 40.0)
        d *= 2.0;
    return d;
}
} // namespace

// Lists the octaves of the tempo between 55 and 200 BPM in ascending order: 128 gives 64 and 128,
// while 90 gives 90 and 180.
std::vector<double> octaveCandidates (double workingBpm)
{
    std::vector<double> out;
    if (!(workingBpm > 0.0) || !std::isfinite (workingBpm))
        return out;
    for (double f = foldedIntoForties (workingBpm); f <= 200.0; f *= 2.0)
        if (f >= 55.0)
            out.push_back (f);
    return out;
}

// Accepts or rejects a fitted tempo by how far its ratio stands above the background, returning a
// default TrackTempo on rejection. A ratio twice the median gives confidence 0.5, three times or
// more gives 1.
TrackTempo settleTempo (double fittedBpm, double bestRatio, double medianRatio, double seconds)
{
    TrackTempo t;
    if (!(fittedBpm > 0.0) || !std::isfinite (fittedBpm) || bestRatio < 1.45
        || bestRatio < 1.15 * medianRatio)
        return t;
    t.bpmFitted = fittedBpm;
    t.bpm = fittedBpm;
    // A median of 0 leads by an unbounded factor: full confidence.
    t.tempoConfidence
        = medianRatio > 0.0 ? std::clamp ((bestRatio / medianRatio - 1.0) * 0.5, 0.0, 1.0) : 1.0;
    const double beats = fittedBpm * seconds / 60.0;
    // Tries the nearest whole BPM first, then the nearest half, and accepts a drift of up to 10 ms
    // over the track. Across 300 s, 120.001 drifts 2.5 ms and snaps to 120, while 120.01 drifts 25
    // ms and stays.
    for (const double snapped : { std::round (fittedBpm), std::round (2.0 * fittedBpm) / 2.0 })
        if (snapped > 0.0 && std::abs (60.0 / snapped - 60.0 / fittedBpm) * beats <= 0.01)
        {
            t.bpm = snapped;
            t.bpmSnapped = true;
            break;
        }
    return t;
}

// Runs the whole estimate. A default TrackTempo comes back when the curve is empty, no candidate
// has a peak or settleTempo rejects the fit.
TrackTempo estimateTrackTempo (const TrackFeatures& features)
{
    const double h = features.onsetHopSec;
    const auto& strength = features.onsetStrength;
    if (strength.empty () || !(h > 0.0))
        return {};

    // The working tempo: the candidate whose refinement peaks most sharply.
    double working = 0.0, bestRatio = 0.0;
    for (const double period : tempoCandidates (strength, h))
    {
        const double b = candidateTempo (period);
        if (b <= 0.0)
            continue;
        double ratio = 0.0;
        const double g = refineTempo (strength, h, b, ratio);
        // Candidates arrive best first, and the strict comparison lets the earlier one win a tie.
        if (ratio > bestRatio)
        {
            bestRatio = ratio;
            working = g;
        }
    }
    if (!(bestRatio > 0.0))
        return {};

    // The octave: the backbeat decides when it clearly can.
    const double d = foldedIntoForties (working);
    double e = 0.0, a = 0.0, s2 = 0.0;
    for (const double f : octaveCandidates (working))
    {
        const double score = backbeatScore (features, 60.0 / f);
        if (score > e)
        {
            // The old best becomes the runner-up. Both are needed, as the margin below depends on
            // the lead.
            s2 = e;
            e = score;
            a = f;
        }
        else
            s2 = std::max (s2, score);
    }
    double margin = 0.0;
    if (e >= 0.06 && e >= 2.0 * s2)
    {
        margin = e - std::max (0.06, s2);
        // Low hits about equally strong on the beat and halfway between call for the double tempo,
        // as long as it stays within 160 BPM.
        while (2.0 * a <= 160.0 && halfBeatBalance (features.lowHitStrength, h, 60.0 / a) >= 0.8)
            a *= 2.0;
    }
    else
    {
        // Without a clear backbeat the choice is between 2d, from 80 to 160, and 4d if that is at
        // most 200. d = 42 takes 168 because 84 is under 90; d = 48 lets the low hits decide
        // between 96 and 192; d = 60 stays at 120.
        a = 2.0 * d;
        if (4.0 * d <= 200.0)
        {
            if (2.0 * d < 90.0)
                a = 4.0 * d;
            else
            {
                const double mu = halfBeatBalance (features.lowHitStrength, h, 60.0 / (2.0 * d)) - 0.8;
                // The margin is negative when the low hits speak against doubling.
                margin = mu;
                if (mu >= 0.0)
                    a = 4.0 * d;
            }
        }
    }

    double rho = 0.0, rhoMed = 0.0;
    // The octave step may have changed the beat, so the peak must be measured again at the new
    // period, this time with the background that settleTempo needs.
    const double fitted = refineTempo (strength, h, a, rho, &rhoMed);
    TrackTempo t = settleTempo (fitted, rho, rhoMed, features.seconds);
    if (t.bpm <= 0.0)
        return {};
    t.octaveMargin = margin;

    // The beat phase: where the low and mid onsets gather, or a quarter-beat shift of it.
    const double beat = 60.0 / t.bpm;
    const double phi0 = beatPeak (features.lowMidStrength, h, beat).phase;
    const int32_t w = cycleBins (beat, h);
    const int32_t r = smoothRadius (h);
    // All curves share the same bin count and smoothing, so one phase means the same bin in each.
    const auto histogram
        = [&] (const std::vector<float>& x) { return smoothCycle (foldCycle (x, h, beat, w), r); };
    const auto low = histogram (subtractLocalMean (features.lowFlux, h, 0.1));
    const auto mid = histogram (subtractLocalMean (features.midFlux, h, 0.1));
    const auto high = histogram (subtractLocalMean (features.highFlux, h, 0.1));
    const auto snare = histogram (features.midHitStrength);
    // 35 ms in bins: 7 for a 0.5 s beat with 100 bins.
    const auto q = static_cast<long long> (roundedAtLeast (1, 0.035 * w / beat));
    // The curve's highest value close to the phase, relative to its overall peak, so loud and
    // quiet bands weigh alike. A curve without positive values contributes 0.
    const auto phaseScore = [&] (const std::vector<double>& x, double psi)
    {
        const double top = *std::max_element (x.begin (), x.end ());
        if (!(top > 0.0))
            return 0.0;
        const auto c = static_cast<long long> (std::floor (w * (psi - std::floor (psi))));
        double near = 0.0;
        for (long long j = -q; j <= q; ++j)
            near = std::max (near, x[wrapIndex (c + j, x.size ())]);
        return near / top;
    };
    double bestScore = 0.0, bestPsi = phi0;
    for (int step = 0; step < 4; ++step)
    {
        const double psi = phi0 + 0.25 * step;
        const double score = phaseScore (mid, psi) + phaseScore (low, psi) + 0.5 * phaseScore (snare, psi)
            - phaseScore (high, psi);
        // The first phase is taken unconditionally because the high band can make its score
        // negative; a later shift must beat it.
        if (step == 0 || score > bestScore)
        {
            bestScore = score;
            bestPsi = psi;
        }
    }
    t.beatPhaseSec = (bestPsi - std::floor (bestPsi)) * beat;
    // Keeps the phase below one beat even if rounding brings the product up to the beat length.
    if (!(t.beatPhaseSec < beat))
        t.beatPhaseSec = 0.0;
    return t;
}
} // namespace kobu
