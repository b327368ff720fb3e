/*
 * Splits one stereo segment of fixed length into four sources with a model that takes both a
 * spectrogram and the waveform. separate() takes the STFT, normalises both inputs, runs the model,
 * then undoes the scaling, inverts the spectral result and adds the two branches. The constructor
 * measures the FFT's sign and gain, reserves the work buffers and builds the envelope that istft()
 * divides by. Each call overwrites the work buffers, so one object can serve one separate() at a
 * time.
 */
#include "kobu/SegmentSeparator.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace kobu::stems
{
namespace
{
constexpr double kTwoPi = 6.28318530717958647692;
constexpr int kPad = 1536; // frames the centred, padded STFT starts before the segment
constexpr int kEnvShift = 3584; // kPad + half a window: where full-STFT frame 0 starts
constexpr int kAllFrames = 340; // the full STFT; frames 2..337 carry the segment

std::atomic<bool> failReservations { false };

float* reservePages (std::size_t floats)
{
    if (failReservations.load())
        throw std::bad_alloc();
    void* p = ::mmap (
        nullptr, floats * sizeof (float), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<float*> (p);
}

// Null means nothing to unmap, and the pointer is cleared, so a second release does nothing. The
// size must be the one it was reserved with.
void releasePages (float*& p, std::size_t floats) noexcept
{
    if (p != nullptr)
        ::munmap (p, floats * sizeof (float));
    p = nullptr;
}

constexpr std::size_t kEnvelopeSize = (std::size_t) SegmentSeparator::kSegment;
constexpr std::size_t kSourcesSpectrum = 4 * SegmentSeparator::kSpectrumSize;
constexpr std::size_t kSourcesWave = 4 * SegmentSeparator::kWaveSize;

// Frames of one bin lie next to each other, then bins, then planes; channel c has its real part in
// plane 2c and its imaginary part in 2c + 1.
std::size_t at (int plane, int bin, int frame) noexcept
{
    return ((std::size_t) plane * SegmentSeparator::kBins + (std::size_t) bin) * SegmentSeparator::kFrames
        + (std::size_t) frame;
}

// Sample deviation, dividing by n - 1: for 1 and 3 the mean is 2 and the deviation the root of 2.
// n must be at least 1.
void meanAndDeviation (const float* v, std::size_t n, double& mean, double& deviation) noexcept
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += v[i];
    mean = sum / (double) n;
    double sq = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double d = v[i] - mean;
        sq += d * d;
    }
    deviation = n > 1 ? std::sqrt (sq / (double) (n - 1)) : 0.0;
}
} // namespace

FftCalibration calibrateFft (const std::function<void (const float*, float*, float*)>& forward,
    const std::function<void (const float*, const float*, float*)>& inverse)
{
    constexpr int N = SegmentSeparator::kFftSize;
    constexpr int half = N / 2;
    std::vector<float> frame ((size_t) N, 0.0f), re ((size_t) half), im ((size_t) half);
    // An impulse at 1 rather than 0: at 0 the spectrum would be real and show nothing of the sign
    // convention.
    frame[1] = 1.0f;
    forward (frame.data(), re.data(), im.data());

    FftCalibration c;
    // Bin 1 should be cos - i sin of one step, so its real part over the cosine is the library's
    // gain.
    const double g = re[1] / std::cos (kTwoPi / N);
    c.imagSign = im[1] * g < 0.0 ? 1.0f : -1.0f;
    c.forwardScale = (float) (1.0 / (std::sqrt ((double) N) * g));

    // The impulse's spectrum in the library's own sign. An inverse without scaling returns N at
    // sample 1, giving 64 / 4096 = 1/64.
    for (int k = 0; k < half; ++k)
    {
        re[(size_t) k] = (float) std::cos (kTwoPi * k / N);
        im[(size_t) k] = (float) (-std::sin (kTwoPi * k / N) * c.imagSign);
    }
    im[0] = -1.0f; // the Nyquist bin of an impulse at 1
    inverse (re.data(), im.data(), frame.data());
    c.inverseScale = (float) (std::sqrt ((double) N) / frame[1]);
    return c;
}

void SegmentSeparator::failReservationsForTests (bool fail) noexcept { failReservations.store (fail); }

SegmentSeparator::SegmentSeparator()
    : fft (kFftSize)
{
    // Divided by N and not N - 1, so that the squared windows add up to a constant 1.5 at a hop of
    // a quarter window.
    for (int i = 0; i < kFftSize; ++i)
        window[i] = (float) (0.5 - 0.5 * std::cos (kTwoPi * i / kFftSize));
    cal = calibrateFft ([this] (const float* in, float* re, float* im) { fft.forward (in, re, im); },
        [this] (const float* re, const float* im, float* out) { fft.inverse (re, im, out); });

    try
    {
        envelope = reservePages (kEnvelopeSize);
        spectrum = reservePages (kSpectrumSize);
        spectrumIn = reservePages (kSpectrumSize);
        waveIn = reservePages (kWaveSize);
        spectrumOut = reservePages (kSourcesSpectrum);
        waveOut = reservePages (kSourcesWave);
        inverseBuffer = reservePages (kWaveSize);
    }
    catch (...)
    {
        // No destructor runs for an object whose constructor throws, so what was reserved must be
        // released here.
        releaseAll();
        throw;
    }

    for (int k = 0; k < kSegment; ++k)
    {
        // Only the frames whose window reaches frame k: 0 <= k + 3584 - 1024 F < 4096.
        double e = 0.0;
        // For k = 0, F runs from 0 to 3 and n is 3584, 2560, 1536 and 512.
        const int lastF = std::min (kAllFrames - 1, (k + kEnvShift) / kHop);
        for (int F = std::max (0, (k + kEnvShift - kFftSize) / kHop); F <= lastF; ++F)
        {
            const int n = k + kEnvShift - kHop * F;
            // The lowest F can still end just short of k: k = 512 gives F = 0 and n = 4096, one
            // past the window.
            if (n >= 0 && n < kFftSize)
                e += (double) window[n] * window[n];
        }
        envelope[k] = (float) e;
    }
}

SegmentSeparator::~SegmentSeparator() { releaseAll(); }

void SegmentSeparator::releaseAll() noexcept
{
    releasePages (envelope, kEnvelopeSize);
    releasePages (spectrum, kSpectrumSize);
    releasePages (spectrumIn, kSpectrumSize);
    releasePages (waveIn, kWaveSize);
    releasePages (spectrumOut, kSourcesSpectrum);
    releasePages (waveOut, kSourcesWave);
    releasePages (inverseBuffer, kWaveSize);
}

void SegmentSeparator::stft (const float* input) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        const float* x = input + (std::size_t) c * kSegment;
        for (int f = 0; f < kFrames; ++f)
        {
            for (int n = 0; n < kFftSize; ++n)
            {
                int p = kHop * f - kPad + n;
                // Mirrors at both ends without repeating the edge: -1 reads 1, and kSegment reads
                // kSegment - 2.
                if (p < 0)
                    p = -p;
                else if (p >= kSegment)
                    p = 2 * (kSegment - 1) - p;
                frameIn[n] = x[p] * window[n];
            }
            fft.forward (frameIn, binRe, binIm);
            // This slot holds the Nyquist value, which the model's spectrogram leaves out; bin 0
            // has no imaginary part.
            binIm[0] = 0.0f;
            for (int k = 0; k < kBins; ++k)
            {
                spectrum[at (2 * c, k, f)] = binRe[k] * cal.forwardScale;
                spectrum[at (2 * c + 1, k, f)] = binIm[k] * cal.imagSign * cal.forwardScale;
            }
        }
    }
}

void SegmentSeparator::istft (const float* planes, float a, float b, float* out) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        float* y = out + (std::size_t) c * kSegment;
        std::fill (y, y + kSegment, 0.0f);
        const float* pr = planes + (std::size_t) (2 * c) * kBins * kFrames;
        const float* pi = planes + (std::size_t) (2 * c + 1) * kBins * kFrames;
        for (int f = 0; f < kFrames; ++f)
        {
            for (int k = 0; k < kBins; ++k)
            {
                binRe[k] = a * pr[(std::size_t) k * kFrames + (std::size_t) f] + b;
                // Scale and offset come first: they were measured on values in the model's sign,
                // not the library's.
                binIm[k] = (a * pi[(std::size_t) k * kFrames + (std::size_t) f] + b) * cal.imagSign;
            }
            binIm[0] = 0.0f; // bin 0's imaginary part and the Nyquist bin
            fft.inverse (binRe, binIm, frameOut);
            const int from = std::max (0, kPad - kHop * f);
            const int to = std::min (kFftSize, kSegment + kPad - kHop * f);
            for (int n = from; n < to; ++n)
                y[n - kPad + kHop * f] += frameOut[n] * cal.inverseScale * window[n];
        }
        // The window was applied on the way in and again above, so the sum carries squared
        // windows.
        for (int k = 0; k < kSegment; ++k)
            y[k] /= envelope[k];
    }
}

bool SegmentSeparator::separate (
    StemModel& model, const float* input, float* output, const std::atomic<bool>& cancel) noexcept
{
    stft (input);
    double m = 0.0, s = 0.0, mt = 0.0, st = 0.0;
    meanAndDeviation (spectrum, kSpectrumSize, m, s);
    meanAndDeviation (input, kWaveSize, mt, st);
    // The small term avoids division by zero when the segment is silent.
    const auto sd = (float) (s + 0.00001), td = (float) (st + 0.00001);
    for (std::size_t i = 0; i < kSpectrumSize; ++i)
        spectrumIn[i] = (float) (spectrum[i] - m) / sd;
    for (std::size_t i = 0; i < kWaveSize; ++i)
        waveIn[i] = (float) (input[i] - mt) / td;

    StemModelInput in { waveIn, spectrumIn };
    StemModelOutput out { spectrumOut, waveOut };
    // Checked again after the run and before output is touched, so a false return leaves output as
    // it was.
    if (! model.run (in, out, cancel) || cancel.load())
        return false;

    for (int j = 0; j < 4; ++j)
    {
        istft (spectrumOut + (std::size_t) j * kSpectrumSize, (float) s, (float) m, inverseBuffer);
        const float* wave = waveOut + (std::size_t) j * kWaveSize;
        float* dst = output + (std::size_t) j * kWaveSize;
        for (std::size_t i = 0; i < kWaveSize; ++i)
            dst[i] = wave[i] * (float) st + (float) mt + inverseBuffer[i];
    }
    return true;
}
} // namespace kobu::stems
