/*
 * Describes each waveform as a spectrum, turns it by inverse FFT into a stack of ever duller
 * single-cycle tables, and keeps them all in one store shared by the whole process. The first call
 * of wavetableBanks() builds the store and publishes its address; buildWavetableBanksAhead() makes
 * that same call from a background thread, and wavetableBanksIfBuilt() looks at the address
 * without building or waiting. The spectrum makers and table jobs share no mutable state, which is
 * what lets several threads build at once.
 */
#include "kobu/synth/Wavetables.h"

#include "kobu/threads/EveryCore.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

namespace kobu::synth
{
namespace
{
using Complex = std::complex<double>;
// Must be a power of two, because fft() leaves data of other sizes untransformed.
constexpr int N = WavetableStore::kCycle;
constexpr double kPi = 3.14159265358979323846;

std::atomic<int> builds { 0 };

// There must be at least N / 2 + 1 bins, since several makers write up to bin N / 2.
Spectrum emptySpectrum() { return Spectrum ((size_t) kSpectrumBins, Complex (0.0, 0.0)); }

/** Puts A sin(2 pi k phase) into bin k. */
void setHarmonic (Spectrum& s, int k, double amplitude) { s[(size_t) k] = Complex (0.0, -amplitude * (N / 2)); }
} // namespace

// Works in place. The forward direction is not scaled and the inverse divides by the size, so one
// undoes the other. A size that is not a power of two returns unchanged, with no sign to the
// caller.
void fft (std::vector<Complex>& data, bool inverse)
{
    const size_t n = data.size();
    if (n < 2 || (n & (n - 1)) != 0)
        return;

    // Puts the data in bit-reversed order, with j counting from the top bit down: for eight
    // values, i = 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j keeps a pair from being
    // swapped back.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }

    // Each pass joins neighbouring transforms of half the span into one, so the order made above
    // has to be in place first.
    for (size_t span = 2; span <= n; span <<= 1)
    {
        const double angle = (inverse ? 2.0 : -2.0) * kPi / (double) span;
        const Complex step (std::cos (angle), std::sin (angle));
        for (size_t start = 0; start < n; start += span)
        {
            Complex w (1.0, 0.0);
            for (size_t k = 0; k < span / 2; ++k)
            {
                const Complex a = data[start + k];
                const Complex b = data[start + k + span / 2] * w;
                data[start + k] = a + b;
                data[start + k + span / 2] = a - b;
                w *= step;
            }
        }
    }

    if (inverse)
        for (auto& x : data)
            x /= (double) n;
}

void buildTable (const Spectrum& spectrum, float* dest)
{
    std::vector<Complex> buffer ((size_t) N);
    double gain = 1.0;
    for (int level = 0; level < WavetableStore::kLevels; ++level)
    {
        std::fill (buffer.begin(), buffer.end(), Complex (0.0, 0.0));
        // The cap keeps a short spectrum from being read past its end. An empty one gives -1, so
        // the loop is skipped and the table is silent.
        const int top = std::min (512 >> level, (int) spectrum.size() - 1);
        // Starting at 1 leaves bin 0 at zero, which removes any constant offset, such as that of a
        // narrow pulse.
        for (int k = 1; k <= top; ++k)
        {
            // The conjugate in the mirrored bin makes the result real. For a bin of -i A N / 2 the
            // pair adds up to A sin (2 pi k n / N) after the division by N.
            buffer[(size_t) k] = spectrum[(size_t) k];
            buffer[(size_t) (N - k)] = std::conj (spectrum[(size_t) k]);
        }
        fft (buffer, true);

        // The gain is measured on the fullest level and kept for the rest, so a harmonic has the
        // same strength in every level that holds it. A peak of 1.25 gives a gain of 0.8; a silent
        // table keeps 1 instead of dividing by zero.
        if (level == 0)
        {
            double peak = 0.0;
            for (const auto& x : buffer)
                peak = std::max (peak, std::abs (x.real()));
            gain = peak > 1e-12 ? 1.0 / peak : 1.0;
        }

        float* out = dest + (size_t) level * WavetableStore::kLevelStride;
        for (int i = 0; i < N; ++i)
            out[i] = (float) (buffer[(size_t) i].real() * gain);
        // Repeating the first sample lets a reader interpolate past the last one without wrapping
        // its index.
        out[N] = out[0];
    }
}

Spectrum spectrumFromFunction (const std::function<double (double)>& fn)
{
    std::vector<Complex> buffer ((size_t) N);
    for (int n = 0; n < N; ++n)
        buffer[(size_t) n] = Complex (fn ((double) n / N), 0.0);
    fft (buffer, false);
    Spectrum s = emptySpectrum();
    // The forward transform is not scaled, so these bins already match the N / 2 scale of
    // setHarmonic().
    std::copy (buffer.begin(), buffer.begin() + N / 2, s.begin());
    return s;
}

Spectrum mixSpectra (const Spectrum& a, const Spectrum& b, double x)
{
    Spectrum s = emptySpectrum();
    // Bins missing from either input stay zero. At x = 0 or 1 the other input's weight is exactly
    // zero, so the result equals one input with no rounding.
    for (size_t k = 0; k < s.size() && k < a.size() && k < b.size(); ++k)
        s[k] = (1.0 - x) * a[k] + x * b[k];
    return s;
}

Spectrum sawSpectrum()
{
    Spectrum s = emptySpectrum();
    // The minus sign makes the saw rise from -1 to 1 over the cycle instead of falling.
    for (int k = 1; k <= N / 2; ++k)
        setHarmonic (s, k, -2.0 / (k * kPi));
    return s;
}

Spectrum triangleSpectrum()
{
    Spectrum s = emptySpectrum();
    // Signs alternate over the odd harmonics (1 up, 3 down, 5 up), so they all add up at a quarter
    // of the cycle and form the peak there.
    for (int k = 1; k <= N / 2; k += 2)
        setHarmonic (s, k, (((k - 1) / 2) % 2 == 0 ? 8.0 : -8.0) / (k * k * kPi * kPi));
    return s;
}

Spectrum squareSpectrum()
{
    Spectrum s = emptySpectrum();
    for (int k = 1; k <= N / 2; k += 2)
        setHarmonic (s, k, 4.0 / (k * kPi));
    return s;
}

Spectrum sineSpectrum()
{
    Spectrum s = emptySpectrum();
    setHarmonic (s, 1, 1.0);
    return s;
}

Spectrum analogFrame (int frame)
{
    // Eight frames cover three morphs: frame 3 gives 1.29, a square 29% of the way to a triangle,
    // and frame 7 gives 3, a pure sine.
    const double e = 3.0 * frame / 7.0;
    if (e <= 1.0)
        return mixSpectra (sawSpectrum(), squareSpectrum(), e);
    if (e <= 2.0)
        return mixSpectra (squareSpectrum(), triangleSpectrum(), e - 1.0);
    return mixSpectra (triangleSpectrum(), sineSpectrum(), e - 2.0);
}

Spectrum digitalFrame (int frame)
{
    Spectrum s = emptySpectrum();
    // The gap widens with the frame: frame 0 has harmonics 1, 3, 5 and frame 7 has 1, 10, 19.
    const int every = frame + 2;
    for (int k = 1; k <= N / 2; k += every)
        setHarmonic (s, k, std::pow ((double) k, -0.75));
    return s;
}

Spectrum vocalFrame (int frame)
{
    static constexpr double kVowels[5][3] = {
        { 730, 1090, 2440 }, { 530, 1840, 2480 }, { 270, 2290, 3010 }, { 570, 840, 2410 }, { 300, 870, 2240 },
    };
    const double b = 4.0 * frame / 7.0;
    // Frame 7 gives b = 4. Capping r at 3 makes t = 1, which lands on the last row without reading
    // beyond it.
    const int r = std::min ((int) std::floor (b), 3);
    const double t = b - r;
    double f[3];
    for (int i = 0; i < 3; ++i)
        f[i] = kVowels[r][i] + (kVowels[r + 1][i] - kVowels[r][i]) * t;

    auto bump = [] (double x, double centre, double width) {
        const double d = (x - centre) / width;
        return std::exp (-0.5 * d * d);
    };
    Spectrum s = emptySpectrum();
    for (int k = 1; k <= N / 2; ++k)
    {
        // Harmonics are weighed as if the note were 110 Hz, so a peak at 730 falls between
        // harmonics 6 and 7 and moves along with the pitch played.
        const double x = 110.0 * k;
        const double g = bump (x, f[0], 90.0) + 0.7 * bump (x, f[1], 120.0) + 0.4 * bump (x, f[2], 160.0) + 0.08;
        setHarmonic (s, k, -(2.0 / (k * kPi)) * 3.0 * g);
    }
    return s;
}

Spectrum pwmFrame (int frame)
{
    // The high part shrinks from half the cycle at frame 0 to 6% at frame 7.
    const double width = 0.5 - 0.44 * frame / 7.0;
    return spectrumFromFunction ([width] (double phase) { return phase < width ? 1.0 : -1.0; });
}

Spectrum organFrame (int frame)
{
    static constexpr int kHarmonics[12] = { 1, 2, 3, 4, 6, 8, 5, 10, 12, 16, 7, 9 };
    // Integer division sets how many entries join, in the order listed: 1 at frame 0, 6 at frame
    // 3. Frame 7 would give 13, hence the cap.
    const int count = std::min (12 * frame / 7 + 1, 12);
    Spectrum s = emptySpectrum();
    for (int i = 0; i < count; ++i)
        setHarmonic (s, kHarmonics[i], 1.0 / std::sqrt ((double) kHarmonics[i]));
    return s;
}

Spectrum growlFrame (int frame)
{
    // The ramp runs m times per cycle, from 1 to 5. A fractional m, such as 2.71 at frame 3, cuts
    // the last ramp off where the cycle restarts.
    const double m = 1.0 + 4.0 * frame / 7.0;
    return spectrumFromFunction ([m] (double phase) {
        const double x = m * phase;
        return 2.0 * (x - std::floor (x)) - 1.0;
    });
}

WavetableStore::WavetableStore() : samples (new float[kFloats])
{
    builds.fetch_add (1, std::memory_order_relaxed);
    float* dest = samples.get();
    struct Job
    {
        int table;
        Spectrum (*make) (int frame);
        int frame;
    };
    // The sample array starts uninitialised, so the jobs must cover every table: three basic
    // shapes, then one for each bank and frame.
    std::vector<Job> jobs;
    jobs.push_back ({ kSawTable, [] (int) { return sawSpectrum(); }, 0 });
    jobs.push_back ({ kTriangleTable, [] (int) { return triangleSpectrum(); }, 0 });
    jobs.push_back ({ kSineTable, [] (int) { return sineSpectrum(); }, 0 });
    // Indexed by bank number, so the order here must follow the bank numbering that tableOf()
    // takes.
    Spectrum (*const makers[kBanks]) (int) = { analogFrame, digitalFrame, vocalFrame,
                                               pwmFrame,    organFrame,   growlFrame };
    for (int b = 0; b < kBanks; ++b)
        for (int f = 0; f < kFrames; ++f)
            jobs.push_back ({ tableOf (b, f), makers[b], f });

    // Every table is made from its own spectrum alone, so a few threads share
    // them out: the store is built while the program starts, before its
    // window can open, and the same tables come out however they are shared
    // (four threads at most, the caller one of them).
    EveryCore (jobs.size(), [&] (std::size_t j) {
        // Each job writes only its own stride of dest, so no lock is needed. The join has to come
        // before the constructor returns, because the lambda refers to its locals.
        buildTable (jobs[j].make (jobs[j].frame), dest + (size_t) jobs[j].table * kTableStride);
    }, nullptr, std::min (EveryCore::usableThreads(), 4) - 1).join();
}

namespace
{
// Null until the build is done. The release store and acquire load pair up, so a thread that sees
// the address also sees the finished samples.
std::atomic<const WavetableStore*> builtStore { nullptr };

// Builds the store on a thread of its own, joined at exit whether or not the
// store was asked for since.
struct AheadBuild
{
    std::thread thread;
    AheadBuild()
    {
        try
        {
            thread = std::thread ([] { wavetableBanks(); });
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the first one to ask builds the store.
        }
    }
    ~AheadBuild()
    {
        // Destroying a joinable std::thread ends the program. If the thread could not be started
        // there is nothing to join.
        if (thread.joinable())
            thread.join();
    }
};
} // namespace

const WavetableStore& wavetableBanks()
{
    // The language runs this initialisation once; threads arriving meanwhile wait here until the
    // store is complete.
    static const WavetableStore store;
    builtStore.store (&store, std::memory_order_release);
    return store;
}

void buildWavetableBanksAhead() { static AheadBuild ahead; }

const WavetableStore* wavetableBanksIfBuilt() noexcept { return builtStore.load (std::memory_order_acquire); }

int wavetableBuildCount() noexcept { return builds.load (std::memory_order_relaxed); }
} // namespace kobu::synth
