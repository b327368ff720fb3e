/*
 * Turns a signal into series on three time grids: onset strengths every 128 samples, band powers
 * and chroma every 2048, and power blocks of 512. measureTrackFeatures runs these stages in that
 * order over one shared mono mix; only the weighted power goes back to the separate channels. The
 * onset stage comes first because its empty result is what stops the run early. A cancel seen at
 * one of the checks also gives a default record instead of a partly filled one.
 */
#include "kobu/analysis/TrackFeatures.h"

#include "kobu/analysis/OnsetEnvelope.h"
#include "kobu/listening/Fft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kobu
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kSpectrumSize = 4096;
constexpr std::size_t kSpectrumHop = 2048;
constexpr std::size_t kBlock = 512;
// Twice the inverse of the transform size times the window's summed squares: a Hann window of 4096
// sums to 3/8 * 4096 = 1536, and the 2 stands for the mirrored half of the spectrum. A sine of
// amplitude A then reads about A * A / 2 in its band. The numbers are written out, so they must
// change together with kSpectrumSize.
constexpr double kPowerScale = 2.0 / (4096.0 * 1536.0);

bool cancelled (const std::atomic<bool>* cancel) noexcept
{
    return cancel != nullptr && cancel->load (std::memory_order_relaxed);
}

std::vector<int32_t> framesOf (const std::vector<OnsetPeak>& peaks)
{
    std::vector<int32_t> frames;
    frames.reserve (peaks.size());
    for (const auto& p : peaks)
        frames.push_back (p.frame);
    return frames;
}
} // namespace

// Both sections are designed anew for the given rate by the bilinear transform, so their corners
// stay at the same frequencies in Hz whatever the rate.
KWeighting kWeighting (double fs) noexcept
{
    KWeighting k;
    {
        const double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
        // The tangent warps the corner beforehand, which cancels the frequency bending of the
        // bilinear transform at f0.
        const double K = std::tan (kPi * f0 / fs);
        const double vh = std::pow (10.0, gain / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + K / q + K * K;
        k.shelf.b0 = (vh + vb * K / q + K * K) / a0;
        k.shelf.b1 = 2.0 * (K * K - vh) / a0;
        k.shelf.b2 = (vh - vb * K / q + K * K) / a0;
        k.shelf.a1 = 2.0 * (K * K - 1.0) / a0;
        k.shelf.a2 = (1.0 - K / q + K * K) / a0;
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double K = std::tan (kPi * f0 / fs);
        const double a0 = 1.0 + K / q + K * K;
        // The double zero at DC removes any offset. These three are not divided by a0, so far
        // above the corner the gain is a0, about 1.005 at 48 kHz.
        k.highPass.b0 = 1.0;
        k.highPass.b1 = -2.0;
        k.highPass.b2 = 1.0;
        k.highPass.a1 = 2.0 * (K * K - 1.0) / a0;
        k.highPass.a2 = (1.0 - K / q + K * K) / a0;
    }
    return k;
}

// Scales a series to a mean of 1, so { 1, 3 } becomes { 0.5, 1.5 }. The length is kept, also for
// empty input.
std::vector<float> divideByMean (const std::vector<float>& values)
{
    double sum = 0.0;
    for (const float v : values)
        sum += v;
    const double mean = values.empty() ? 0.0 : sum / static_cast<double> (values.size());
    std::vector<float> out (values.size(), 0.0f);
    // A mean this small leaves the zeros in place; dividing by it would blow near silence up to
    // full-sized values.
    if (mean > 1e-12)
        for (std::size_t i = 0; i < values.size(); ++i)
            out[i] = static_cast<float> (values[i] / mean);
    return out;
}

// Gives the half width in frames, at least 1. A hop of 128 / 44100 s and 0.1 s give 34.45, hence
// 34.
int32_t localMeanRadius (double hopSeconds, double halfSeconds) noexcept
{
    const double r = halfSeconds / hopSeconds;
    // The negated test also sends NaN here, before it could reach lround.
    if (! (r >= 1.0))
        return 1;
    // The cap keeps the result within int32_t; a hop of zero makes r infinite and ends here.
    return r >= 1e9 ? 1000000000 : static_cast<int32_t> (std::lround (r));
}

// Prefix sums give each window's mean from two lookups, whatever the radius. Values at or below
// their local mean become 0, so only what stands out stays.
std::vector<float> subtractLocalMean (const std::vector<float>& values, double hopSeconds, double halfSeconds)
{
    const std::size_t n = values.size();
    const auto r = static_cast<std::size_t> (localMeanRadius (hopSeconds, halfSeconds));
    std::vector<double> prefix (n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + values[i];
    std::vector<float> out (n);
    for (std::size_t k = 0; k < n; ++k)
    {
        // The comparison keeps k - r from wrapping below zero. At the ends the window is cut short
        // and the mean divides by the entries really covered.
        const std::size_t from = k > r ? k - r : 0, to = std::min (n - 1, k + r);
        const double mean = (prefix[to + 1] - prefix[from]) / static_cast<double> (to - from + 1);
        out[k] = static_cast<float> (std::max (0.0, values[k] - mean));
    }
    return out;
}

int spectrumBand (double hz) noexcept { return hz < 250.0 ? 0 : hz < 4000.0 ? 1 : 2; }

// Rounds to the nearest semitone on the scale where 69 is 440 Hz, then folds octaves so that 0 is
// C. For 55 Hz that is 33, class 9. Outside the range, and for NaN, the result is -1.
int chromaPitchClass (double hz) noexcept
{
    if (! (hz >= 55.0 && hz <= 5000.0))
        return -1;
    const long semitone = std::lround (12.0 * std::log2 (hz / 440.0) + 69.0);
    return static_cast<int> (((semitone % 12) + 12) % 12);
}

TrackFeatures measureTrackFeatures (const std::vector<float>& left, const std::vector<float>& right,
                                    double sampleRate, const std::atomic<bool>* cancel)
{
    const std::size_t n = left.size();
    // A right channel of another length is ignored throughout, and the left one then counts as the
    // mono signal.
    const bool stereo = right.size() == n;
    std::vector<float> mono (n);
    for (std::size_t i = 0; i < n; ++i)
        mono[i] = stereo ? (left[i] + right[i]) * 0.5f : left[i];

    OnsetSettings settings;
    settings.frameSize = 1024;
    settings.hop = 128;
    settings.lowEdgeHz = 120.0;
    settings.highEdgeHz = 5000.0;
    const auto envelope = onsetEnvelope (mono, sampleRate, settings, cancel);
    // No flux means there is no envelope to build on. Leaving here also keeps an unusable rate out
    // of the divisions below.
    if (envelope.flux.empty())
        return {};

    TrackFeatures f;
    f.sampleRate = sampleRate;
    f.seconds = static_cast<double> (n) / sampleRate;
    f.onsetHopSec = envelope.hopSeconds;
    // Each band is divided by its own mean, so a quiet band weighs as much as a loud one when they
    // are added below.
    f.lowFlux = divideByMean (envelope.lowFlux);
    f.midFlux = divideByMean (envelope.midFlux);
    f.highFlux = divideByMean (envelope.highFlux);

    const std::size_t frames = f.lowFlux.size();
    std::vector<float> all (frames), lowMid (frames), lowHit (frames), midHit (frames);
    for (std::size_t i = 0; i < frames; ++i)
    {
        const float low = f.lowFlux[i], mid = f.midFlux[i];
        all[i] = low + mid + f.highFlux[i];
        lowMid[i] = low + mid;
        // Frames beyond the end of lowShare count as share 0, which makes their lowHit 0.
        const float share = i < envelope.lowShare.size() ? envelope.lowShare[i] : 0.0f;
        // Rises linearly with the low share and is full from 0.35 on; a share of 0.07 gives 0.2.
        const float h = std::clamp (share / 0.35f, 0.0f, 1.0f);
        // The low rise counts only up to twice the mid rise: low 3 and mid 1 give 2 at full share,
        // and a low rise with no mid gives 0.
        lowHit[i] = std::min (low, 2.0f * mid) * h;
        midHit[i] = std::max (0.0f, mid - low);
    }
    f.onsetStrength = subtractLocalMean (all, f.onsetHopSec, 0.1);
    f.lowMidStrength = subtractLocalMean (lowMid, f.onsetHopSec, 0.1);
    f.lowHitStrength = subtractLocalMean (lowHit, f.onsetHopSec, 0.1);
    f.midHitStrength = subtractLocalMean (midHit, f.onsetHopSec, 0.1);
    // The combined onsets are picked after the local mean is taken off, the low and high ones from
    // the scaled flux itself.
    f.onsetFrames = framesOf (pickOnsetPeaks (f.onsetStrength, f.onsetHopSec, 0.05f, 0.03));
    f.lowOnsetFrames = framesOf (pickOnsetPeaks (f.lowFlux, f.onsetHopSec, 0.08f, 0.03));
    f.highOnsetFrames = framesOf (pickOnsetPeaks (f.highFlux, f.onsetHopSec, 0.08f, 0.03));
    if (cancelled (cancel))
        return {};

    // The spectral frames: band and pitch-class tables of the 2049 bins, made once.
    f.spectrumHopSec = static_cast<double> (kSpectrumHop) / sampleRate;
    // Frames are centred on multiples of the hop, the first on sample 0, so even an empty signal
    // has one.
    const std::size_t spectra = n / kSpectrumHop + 1;
    std::vector<float> window (kSpectrumSize), re (kSpectrumSize), im (kSpectrumSize);
    for (std::size_t i = 0; i < kSpectrumSize; ++i)
        window[i] = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * kPi * static_cast<double> (i) / kSpectrumSize));
    const std::size_t bins = kSpectrumSize / 2;
    std::vector<int> band (bins + 1), pitchClass (bins + 1);
    // Starting at 1 leaves DC out of both the bands and the chroma.
    for (std::size_t k = 1; k <= bins; ++k)
    {
        const double hz = static_cast<double> (k) * sampleRate / kSpectrumSize;
        band[k] = spectrumBand (hz);
        pitchClass[k] = chromaPitchClass (hz);
    }
    f.lowPower.resize (spectra);
    f.midPower.resize (spectra);
    f.highPower.resize (spectra);
    f.chroma.resize (spectra);
    for (std::size_t j = 0; j < spectra; ++j)
    {
        if (j % 64 == 0 && cancelled (cancel))
            return {};
        // Signed on purpose: the first frame starts at -2048, and positions outside the signal are
        // read as zeros.
        const long long start = static_cast<long long> (j * kSpectrumHop) - static_cast<long long> (kSpectrumHop);
        for (std::size_t i = 0; i < kSpectrumSize; ++i)
        {
            const long long at = start + static_cast<long long> (i);
            re[i] = at >= 0 && at < static_cast<long long> (n) ? mono[static_cast<std::size_t> (at)] * window[i] : 0.0f;
            im[i] = 0.0f;
        }
        fftInPlace (re, im);
        double sums[3] = {};
        std::array<double, 12> chroma {};
        for (std::size_t k = 1; k <= bins; ++k)
        {
            const double power = static_cast<double> (re[k]) * re[k] + static_cast<double> (im[k]) * im[k];
            sums[band[k]] += power;
            // Chroma adds magnitudes where the bands add powers, so a partial ten times as strong
            // weighs ten times as much, not a hundred.
            if (pitchClass[k] >= 0)
                chroma[static_cast<std::size_t> (pitchClass[k])] += std::sqrt (power);
        }
        f.lowPower[j] = static_cast<float> (sums[0] * kPowerScale);
        f.midPower[j] = static_cast<float> (sums[1] * kPowerScale);
        f.highPower[j] = static_cast<float> (sums[2] * kPowerScale);
        for (std::size_t p = 0; p < 12; ++p)
            f.chroma[j][p] = static_cast<float> (chroma[p]);
    }

    // Power blocks, the filters' state carried from block to block.
    f.blockSec = static_cast<double> (kBlock) / sampleRate;
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    f.kPower.resize (blocks);
    f.monoPower.resize (blocks);
    auto filterLeft = kWeighting (sampleRate), filterRight = kWeighting (sampleRate);
    for (std::size_t b = 0; b < blocks; ++b)
    {
        const std::size_t from = b * kBlock, to = std::min (from + kBlock, n);
        double weighted = 0.0, plain = 0.0;
        for (std::size_t i = from; i < to; ++i)
        {
            const double yl = filterLeft.process (left[i]);
            // A lone channel counts twice, as if it played on both sides, so it reads the same as
            // two identical channels.
            if (stereo)
            {
                const double yr = filterRight.process (right[i]);
                weighted += yl * yl + yr * yr;
            }
            else
                weighted += 2.0 * yl * yl;
            plain += static_cast<double> (mono[i]) * mono[i];
        }
        // The last block may be short and is averaged over its own samples: 44177 samples make 87
        // blocks, the last of 145.
        const double divisor = static_cast<double> (std::max<std::size_t> (1, to - from));
        f.kPower[b] = static_cast<float> (weighted / divisor);
        f.monoPower[b] = static_cast<float> (plain / divisor);
    }
    return f;
}
} // namespace kobu
