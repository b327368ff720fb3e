/*
 * Classifies a stretch of audio as rise, fall, hit or atmosphere and measures its timing and
 * pitch. measureFxShape mixes the stretch to mono, has frameSpectra turn it into level and
 * spectrum values every 10 ms and derives four scores from them, from which decideFxShape picks
 * one. The peak time is then found in a way that depends on the kind picked. Levels are judged
 * relative to the loudest frame. Input that is too short, silent or cancelled leaves a shape with
 * just its length set.
 */
#include "kobu/analysis/FxShape.h"

#include "kobu/listening/Fft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kobu::fx
{
namespace
{
constexpr int kFftSize = 2048;
constexpr int kHalf = kFftSize / 2;
constexpr int kCancelEvery = 64;
constexpr int kInstrumentCymbals = 7;
constexpr int kInstrumentFx = 17;

// Built at the first call and only read afterwards; C++ makes the initialisation of a function's
// static thread-safe. Dividing by the full size puts the maximum of 1.0 at entry 1024, the sample
// a frame is centred on.
const std::vector<float>& hannTable ()
{
    static const std::vector<float> table = []
    {
        std::vector<float> w (kFftSize);
        constexpr double pi = 3.14159265358979323846;
        for (int i = 0; i < kFftSize; ++i)
            w[static_cast<std::size_t> (i)]
                = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * pi * i / kFftSize));
        return w;
    }();
    return table;
}

// The element at count/2 after a partial sort (the upper median of an even
// count); the list is reordered.
double medianOf (std::vector<double>& values)
{
    // The list must not be empty: mid would then be end() and could not be read. The callers check
    // for that first.
    const auto mid = values.begin () + static_cast<std::ptrdiff_t> (values.size () / 2);
    std::nth_element (values.begin (), mid, values.end ());
    return *mid;
}

long roundIndex (double v, long hi)
{
    if (!std::isfinite (v))
        return 0;
    return std::clamp (std::lround (std::clamp (v, -1.0e15, 1.0e15)), 0L, hi);
}

// A sample as the analysis reads it: a NaN or infinity (a broken float file)
// reads as silence and magnitudes stay far from float overflow, so every
// level, centroid and median below is a finite number.
float usable (float v) noexcept { return std::isfinite (v) ? std::clamp (v, -1.0e15f, 1.0e15f) : 0.0f; }

double clamp01 (double v) { return std::clamp (v, 0.0, 1.0); }

double fraction (double f) { return f > 0.0 ? std::min (f, 1.0) : 0.0; }

bool cancelled (const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load (std::memory_order_relaxed);
}
} // namespace

// The four lists get one entry per frame and stay equally long. An unusable rate or a cancelled
// run gives empty lists and a hop of 0.
FrameSpectra frameSpectra (const std::vector<float>& mono, double sampleRate, const std::atomic<bool>* cancel)
{
    FrameSpectra out;
    if (!std::isfinite (sampleRate) || sampleRate <= 0.0 || sampleRate > 1.0e9)
        return out;
    // At 48000 Hz the hop is 480 samples and the window 960. The lower limits matter at tiny
    // rates, where a hop of 0 would divide by zero below.
    const long hop = std::max (1L, std::lround (sampleRate * 0.01));
    const long window = std::max (8L, std::lround (sampleRate * 0.02));
    const long n = static_cast<long> (mono.size ());
    const long frames = (n + hop - 1) / hop;
    const auto& w = hannTable ();

    out.levelDb.reserve (static_cast<std::size_t> (frames));
    out.centroidHz.reserve (static_cast<std::size_t> (frames));
    out.peakRatio.reserve (static_cast<std::size_t> (frames));
    out.peakHz.reserve (static_cast<std::size_t> (frames));
    std::vector<float> re (kFftSize), im (kFftSize);
    std::vector<double> power (kHalf + 1);
    std::vector<double> around;
    around.reserve (16);

    for (long l = 0; l < frames; ++l)
    {
        if (l % kCancelEvery == 0 && cancelled (cancel))
            return {};
        const long c = l * hop;

        double sum = 0.0;
        // The window is clipped at the ends of the sound but the sum is still divided by its full
        // length, so a steady sound reads about 3 dB low in its first frame.
        for (long t = std::max (0L, c - window / 2); t < std::min (c + window / 2, n); ++t)
        {
            const double v = usable (mono[static_cast<std::size_t> (t)]);
            sum += v * v;
        }
        // The added 1e-14 makes silence read -140 dB instead of minus infinity.
        out.levelDb.push_back (10.0 * std::log10 (1e-14 + sum / static_cast<double> (window)));

        for (int i = 0; i < kFftSize; ++i)
        {
            const long t = c - kHalf + i;
            re[static_cast<std::size_t> (i)] = t >= 0 && t < n
                ? usable (mono[static_cast<std::size_t> (t)]) * w[static_cast<std::size_t> (i)]
                : 0.0f;
            im[static_cast<std::size_t> (i)] = 0.0f;
        }
        fftInPlace (re, im);

        double total = 0.0, weighted = 0.0;
        int peak = 1;
        double peakPower = 0.0;
        // Bin 0 is left out so a constant offset neither becomes the peak nor pulls the centroid
        // down. power[0] is therefore not filled, and the interpolation below must not use it.
        for (int k = 1; k <= kHalf; ++k)
        {
            const double p
                = static_cast<double> (re[static_cast<std::size_t> (k)]) * re[static_cast<std::size_t> (k)]
                + static_cast<double> (im[static_cast<std::size_t> (k)]) * im[static_cast<std::size_t> (k)];
            power[static_cast<std::size_t> (k)] = p;
            total += p;
            weighted += k * sampleRate / kFftSize * p;
            if (p > peakPower)
            {
                peakPower = p;
                peak = k;
            }
        }
        out.centroidHz.push_back (total > 0.0 ? weighted / total : 0.0);

        around.clear ();
        for (int k = std::max (1, peak - 8); k <= std::min (kHalf, peak + 8); ++k)
            if (k != peak)
                around.push_back (power[static_cast<std::size_t> (k)]);
        const double median = around.empty () ? peakPower : medianOf (around);
        // Near 0 when one bin towers over its neighbours, as with a sine, and higher for noise. A
        // silent frame gets 1.0, which also avoids 0 / 0.
        out.peakRatio.push_back (median > 0.0 ? median / peakPower : 1.0);

        double delta = 0.0;
        if (peak >= 2 && peak <= kHalf - 1)
        {
            // A parabola through the log powers of the peak bin and its two neighbours places the
            // peak between bins, which are 23.4 Hz apart at 48000 Hz.
            const double a = std::log (power[static_cast<std::size_t> (peak - 1)] + 1e-20);
            const double b = std::log (power[static_cast<std::size_t> (peak)] + 1e-20);
            const double d = std::log (power[static_cast<std::size_t> (peak + 1)] + 1e-20);
            const double den = a + d - 2.0 * b;
            if (std::abs (den) > 1e-12)
                delta = std::clamp (0.5 * (a - d) / den, -0.5, 0.5);
        }
        out.peakHz.push_back ((peak + delta) * sampleRate / kFftSize);
    }
    out.hop = static_cast<std::int32_t> (std::min<long> (hop, std::numeric_limits<std::int32_t>::max ()));
    return out;
}

ShapeDecision decideFxShape (double rise, double fall, double hit, double atmosphere) noexcept
{
    // The stable sort keeps this order between equal scores, so on a tie a rise beats a fall, a
    // fall a hit and a hit an atmosphere.
    std::array<std::pair<double, ShapeKind>, 4> scores { { { rise, ShapeKind::Rise },
        { fall, ShapeKind::Fall }, { hit, ShapeKind::Hit }, { atmosphere, ShapeKind::Atmosphere } } };
    std::stable_sort (
        scores.begin (), scores.end (), [] (const auto& a, const auto& b) { return a.first > b.first; });
    const double top = scores[0].first;
    if (!(top > 0.1))
        return {};
    const double second = scores[1].first;
    // A lead of 0.3 or more keeps the whole top score, a tie halves it. Scores of 0.5 and 0.3 give
    // 0.5 * (0.5 + 0.5 * 0.667) = 0.417.
    return { scores[0].second, clamp01 (top * (0.5 + 0.5 * clamp01 ((top - second) / 0.3))) };
}

FxShape measureFxShape (
    const SampleData& sample, double startFraction, double endFraction, const std::atomic<bool>* cancel)
{
    FxShape shape;
    const double sr
        = std::isfinite (sample.sampleRate) && sample.sampleRate > 0.0f ? sample.sampleRate : 48000.0;
    // The smallest of the stated count and the two channel lengths bounds the reads below; a
    // negative count becomes 0.
    const long frames
        = static_cast<long> (std::min<std::size_t> ({ static_cast<std::size_t> (std::max (sample.frames, 0)),
            sample.left.size (), sample.right.size () }));
    const long start = std::clamp (std::lround (frames * fraction (startFraction)), 0L, frames);
    const long end = std::clamp (std::lround (frames * fraction (endFraction)), start, frames);
    const long n = end - start;
    shape.seconds = n / sr;
    if (n < static_cast<long> (sr * 0.02))
        return shape;

    std::vector<float> x (static_cast<std::size_t> (n));
    float g = 0.0f;
    long f = 0;
    for (long t = 0; t < n; ++t)
    {
        const auto s = static_cast<std::size_t> (start + t);
        x[static_cast<std::size_t> (t)]
            = usable ((usable (sample.left[s]) + usable (sample.right[s])) * 0.5f);
        if (std::abs (x[static_cast<std::size_t> (t)]) > g)
        {
            g = std::abs (x[static_cast<std::size_t> (t)]);
            f = t;
        }
    }
    if (!(g > 0.0f))
        return shape;

    const auto spectra = frameSpectra (x, sr, cancel);
    const auto& level = spectra.levelDb;
    if (level.empty ())
        return shape;
    const auto at = [&level] (long l) { return level[static_cast<std::size_t> (l)]; };
    const long O = static_cast<long> (level.size ()) - 1;
    // The first of the loudest frames. The searches for j and i both end here at the latest, so j
    // <= R <= i holds from then on.
    const long R = static_cast<long> (std::max_element (level.begin (), level.end ()) - level.begin ());
    const double maxDb = at (R);
    const long hop = spectra.hop;
    const double hopSec = hop / sr;

    long j = 0;
    while (j < O && at (j) < maxDb - 50.0)
        ++j;

    // A frame's window starts before its centre, so the search backs up two frames and then goes
    // sample by sample to the first one at 1 % of the peak.
    long onset = std::max (0L, (j - 2) * hop);
    while (onset < n && !(std::abs (x[static_cast<std::size_t> (onset)]) >= 0.01f * g))
        ++onset;
    shape.attackSeconds = onset / sr;

    long i = O;
    while (i > R && at (i) < maxDb - 50.0)
        --i;

    long b = R;
    while (b < O && at (b) > maxDb - 40.0)
        ++b;
    shape.tailSeconds = std::max (0.0, (b - R) * hopSec);

    const double riseDur = (R - j) * hopSec;
    const double body = std::max ((i - j + 1) * hopSec, hopSec);
    // Where the peak sits in the audible span: 0 at its start, near 1 at its end. body is at least
    // one hop, so it can be divided by.
    const double relPeak = riseDur / body;
    long a = R;
    while (a > j && at (a) > maxDb - 20.0)
        --a;
    const double riseTime = (R - a) * hopSec;
    // True when the level 50 ms after the loudest frame, or in the last frame if that comes
    // sooner, is more than 30 dB down: the sound stops instead of fading.
    const bool cut = at (roundIndex ((R * hopSec + 0.05) / hopSec, O)) < maxDb - 30.0 && R < O;
    long loud = 0;
    for (long l = j; l <= i; ++l)
        loud += at (l) > maxDb - 10.0 ? 1 : 0;
    const double sustain = static_cast<double> (loud) / static_cast<double> (std::max (1L, i - j + 1));
    const double decay = maxDb - at (roundIndex ((R * hopSec + 0.25) / hopSec, O));

    std::vector<double> picked;
    // Median centroid of the frames from..to that lie in the audible span and within 35 dB of the
    // maximum. 0 means that none did, which is why falling and fall test for it.
    const auto mc = [&] (long from, long to)
    {
        picked.clear ();
        for (long l = std::max (j, from); l <= std::min (i, to); ++l)
            if (at (l) > maxDb - 35.0)
                picked.push_back (spectra.centroidHz[static_cast<std::size_t> (l)]);
        return picked.empty () ? 0.0 : medianOf (picked);
    };
    const long s = std::max (2L, (i - j) / 8);
    const double cPeak = mc (R - 2, R + 2);
    const double cEnd = mc (i - s, i);
    const double cStart = mc (j, j + s);
    // Samples the brightness a quarter, half and three quarters of the way from peak to end. Each
    // step must lose over 15 %: 4000, 3300, 2700 Hz passes, since the limits are 3400 and 2805.
    const long q = std::max (1L, (i - R) / 4);
    const double c1 = mc (R + q - 1, R + q + 1);
    const double c2 = mc (R + 2 * q - 1, R + 2 * q + 1);
    const double c3 = mc (R + 3 * q - 1, R + 3 * q + 1);
    const bool falling = c1 > 0.0 && c2 > 0.0 && c3 > 0.0 && c2 < 0.85 * c1 && c3 < 0.85 * c2;

    double rise = 0.0;
    if (relPeak >= 0.45 && riseDur >= 0.25)
    {
        // Halfway up the rise the level should be well below the peak; 12 dB earns the full
        // factor. A peak at 0.8 of the body with 9 dB gives 0.8 * 0.75 = 0.6, and a level run-up
        // gives nearly 0.
        const long m = roundIndex ((j * hopSec + R * hopSec) * 0.5 / hopSec, O);
        rise = clamp01 (relPeak) * clamp01 ((maxDb - at (m)) / 12.0);
    }
    // A hard stop is enough for 0.9 even when the conditions above failed, for example with a
    // run-up of 0.2 s.
    if (cut && riseDur >= 0.15)
        rise = std::max (0.9, rise);
    const double fall
        = riseTime <= 0.15 && relPeak <= 0.3 && body >= 0.8 && falling && cPeak > 0.0 && cEnd < 0.7 * cPeak
        ? clamp01 ((1.0 - cEnd / cPeak) * 2.0)
        : 0.0;
    // The fall score requires falling and this one excludes it, so at most one of the two is above
    // 0.
    const double hit
        = riseTime <= 0.06 && relPeak <= 0.3 && !falling ? std::max (0.5, clamp01 (decay / 12.0)) : 0.0;
    // The full score needs 80 % of the frames loud and an unchanged centroid; a move from 2000 to
    // 1500 Hz leaves a factor of 0.75.
    const double atmosphere = body >= 1.5 && sustain >= 0.6
        ? clamp01 (1.0 - std::abs (cEnd - cStart) / std::max (1.0, cStart)) * clamp01 ((sustain - 0.5) / 0.3)
        : 0.0;

    const auto decision = decideFxShape (rise, fall, hit, atmosphere);
    shape.shape = decision.shape;
    shape.confidence = decision.confidence;

    if (shape.shape == ShapeKind::Rise && cut)
    {
        // Where the reversed sound stops: the last sample still at half the
        // peak before a few frames past the loudest one.
        shape.reversed = true;
        long t = std::min ((R + 6) * hop, n - 1);
        while (t >= 1 && !(std::abs (x[static_cast<std::size_t> (t)]) >= 0.5f * g))
            --t;
        shape.peakSeconds = std::max (0L, t) / sr;
    }
    else if (shape.shape == ShapeKind::Fall)
        shape.peakSeconds = shape.attackSeconds;
    else if (shape.shape == ShapeKind::Hit)
    {
        // The transient's start: back from the loudest point of a 1 ms RMS
        // envelope to where it is a tenth of that.
        const long W = std::max (4L, std::lround (sr * 0.001));
        const long lo = std::max (0L, f - static_cast<long> (sr * 0.05));
        // The envelope looks back over W samples, so it can reach its maximum some samples after
        // the loudest one. It is built from sample 0 so that the running sum is complete when the
        // search starts at lo.
        const long hi = std::min (f + W, n);
        std::vector<float> env (static_cast<std::size_t> (hi));
        double run = 0.0;
        for (long t = 0; t < hi; ++t)
        {
            run += static_cast<double> (x[static_cast<std::size_t> (t)]) * x[static_cast<std::size_t> (t)];
            if (t >= W)
                run -= static_cast<double> (x[static_cast<std::size_t> (t - W)])
                    * x[static_cast<std::size_t> (t - W)];
            env[static_cast<std::size_t> (t)] = static_cast<float> (std::sqrt (std::max (0.0, run) / W));
        }
        long k = lo;
        for (long t = lo; t < hi; ++t)
            if (env[static_cast<std::size_t> (t)] > env[static_cast<std::size_t> (k)])
                k = t;
        const float most = env[static_cast<std::size_t> (k)];
        while (k > lo && env[static_cast<std::size_t> (k)] > 0.1f * most)
            --k;
        shape.peakSeconds = k / sr;
    }
    else
        shape.peakSeconds = f / sr;

    std::vector<double> ratios, pitches;
    for (long l = j; l <= i; ++l)
    {
        if (!(at (l) > maxDb - 20.0))
            continue;
        ratios.push_back (spectra.peakRatio[static_cast<std::size_t> (l)]);
        if (const double hz = spectra.peakHz[static_cast<std::size_t> (l)]; hz > 30.0)
            pitches.push_back (12.0 * std::log2 (hz / 440.0) + 69.0);
    }
    // Tonal when, in the median frame, the peak bin holds over 100 times the median power around
    // it.
    if (!ratios.empty ())
        shape.tonal = medianOf (ratios) < 0.01;
    if (shape.tonal && !pitches.empty ())
    {
        auto sorted = pitches;
        const double Z = medianOf (sorted);
        const auto near = std::count_if (
            pitches.begin (), pitches.end (), [Z] (double p) { return std::abs (p - Z) <= 0.5; });
        // The share of frames within half a semitone of the median pitch; a glide scores low even
        // if each frame is a clear tone.
        shape.pitchConfidence = static_cast<double> (near) / static_cast<double> (pitches.size ());
        shape.pitchClass = static_cast<std::int32_t> (((std::lround (Z) % 12) + 12) % 12);
    }
    return shape;
}

bool wantsFxShape (const library::SampleTags& row)
{
    return row.instrument.is (kInstrumentFx) || (row.instrument.is (kInstrumentCymbals) && row.kind.is (1));
}
} // namespace kobu::fx
