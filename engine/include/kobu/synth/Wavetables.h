#pragma once

#include <complex>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace kobu::synth
{
/** Every single-cycle waveform the oscillators play: the saw, triangle and
    sine, then six banks of eight frames, each table at ten band-limited
    levels. Level L holds harmonics 1 .. 512 >> L, so a high note reads a level
    that cannot alias. Each level is one 2048-sample cycle followed by a guard
    sample equal to sample 0, so a reader interpolating between i and i + 1
    never wraps. Read-only once built; any thread may read it without a lock. */
class WavetableStore
{
public:
    static constexpr int kCycle = 2048;             ///< samples per cycle
    static constexpr int kLevelStride = kCycle + 1; ///< the cycle and its guard sample
    static constexpr int kLevels = 10;
    static constexpr int kTableStride = kLevels * kLevelStride; ///< 20,490 floats
    static constexpr int kBanks = 6;
    static constexpr int kFrames = 8;
    static constexpr int kTables = 3 + kBanks * kFrames; ///< 51
    static constexpr size_t kFloats = (size_t) kTables * kTableStride; ///< 1,044,990

    static constexpr int kSawTable = 0;      ///< rising from -1 to +1 over the cycle
    static constexpr int kTriangleTable = 1; ///< 0 at the start, peak at a quarter cycle
    static constexpr int kSineTable = 2;

    /** Banks in the order of the oscillators' bank choice. */
    enum Bank : int { Analog = 0, Digital = 1, Vocal = 2, Pwm = 3, Organ = 4, Growl = 5 };

    /** The table of frame f (0..7) of bank b (0..5). */
    static constexpr int tableOf (int bank, int frame) noexcept { return 3 + kFrames * bank + frame; }

    /** The start of level L of table t: kLevelStride floats, the last one the
        guard. The caller passes valid indices. */
    const float* level (int table, int levelIndex) const noexcept
    {
        return samples.get() + ((size_t) table * kLevels + (size_t) levelIndex) * kLevelStride;
    }

    /** All kFloats floats, table after table, level after level. */
    const float* data() const noexcept { return samples.get(); }
    static constexpr size_t size() noexcept { return kFloats; }

private:
    friend const WavetableStore& wavetableBanks();
    WavetableStore();

    std::unique_ptr<float[]> samples;
};

/** The process-wide store, built on the first call (thread-safe, once) and
    kept until exit; a call while another thread builds it waits for that
    build. Building allocates about 4 MB and runs 526 transforms, so the first
    call belongs on a thread that may wait (the message thread, or the one
    buildWavetableBanksAhead starts), never on the audio thread. */
const WavetableStore& wavetableBanks();

/** Starts building the store on a thread of its own (once per process; a
    later call does nothing) so that whoever starts the program need not wait
    for it. The thread is joined at exit. */
void buildWavetableBanksAhead();

/** The store once it is built, else nullptr. Never waits: the audio thread
    may ask. */
const WavetableStore* wavetableBanksIfBuilt() noexcept;

/** How many times the store has been built in this process: 0 before the
    first call of wavetableBanks, 1 after. */
int wavetableBuildCount() noexcept;

/** Bins 0..1024 of a 2048-point transform. A harmonic k that sounds as
    A sin(2 pi k phase) sits in bin k as (0, -A * 1024). */
using Spectrum = std::vector<std::complex<double>>;
constexpr int kSpectrumBins = WavetableStore::kCycle / 2 + 1;

/** In-place radix-2 transform of a power-of-two size; the inverse divides by
    the size, the forward transform is unscaled. */
void fft (std::vector<std::complex<double>>& data, bool inverse);

/** Writes the ten levels of one table (kTableStride floats) from a spectrum:
    level L keeps harmonics 1 .. 512 >> L (never the constant), and every
    level is scaled by the gain that brings level 0's peak to exactly 1. */
void buildTable (const Spectrum& spectrum, float* dest);

/** The spectrum of a waveform given as a function of phase 0..1, sampled at
    2048 points. */
Spectrum spectrumFromFunction (const std::function<double (double)>& fn);

/** Bin by bin (1 - x) a + x b. */
Spectrum mixSpectra (const Spectrum& a, const Spectrum& b, double x);

Spectrum sawSpectrum();
Spectrum triangleSpectrum();
Spectrum squareSpectrum();
Spectrum sineSpectrum();

/** Frame 0..7 of each bank. */
Spectrum analogFrame (int frame);  ///< saw to square to triangle to sine
Spectrum digitalFrame (int frame); ///< sparse harmonics 1, 1 + (f + 2), ...
Spectrum vocalFrame (int frame);   ///< a saw through three vowel formants
Spectrum pwmFrame (int frame);     ///< a pulse from width 0.5 down to 0.06
Spectrum organFrame (int frame);   ///< 1 to 12 drawbar harmonics
Spectrum growlFrame (int frame);   ///< a saw at 1 to 5 times the cycle, restarted each cycle
} // namespace kobu::synth
