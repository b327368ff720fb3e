/*
 * Stretches audio in time through a block-based spectral engine, with a stage for waiting input
 * and a ring for finished output. pushInput fills the stage until it is worth a chunk of output,
 * or meets the need the engine itself states; flush then runs the engine once and appends the
 * result to the ring, where pullOutput fetches it. The fraction of an output frame left over by a
 * flush goes into carry, so rounding does not build up from one flush to the next. prime runs
 * silence through the same path to use up the engine's latency before real audio arrives.
 */
#include "kobu/PhaseStretcher.h"

#include "kobu/RubberBandEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace kobu
{
namespace
{
constexpr double kTiny = 1e-9;
constexpr double kGolden = 0.6180339887498949;

int32_t toInt32 (double v) noexcept
{
    // NaN and the infinities become 0 and all else is clamped before the cast, since converting a
    // double outside the integer's range is undefined.
    if (! std::isfinite (v))
        return 0;
    return (int32_t) std::clamp (std::round (v), -2147483648.0, 2147483647.0);
}

// Differs from `last` beyond the tolerance; a NaN `last` (never applied) always differs.
bool changed (double value, double last, double tolerance) noexcept
{
    return std::isnan (last) || std::fabs (value - last) > tolerance;
}
} // namespace

SpectralStretcher::Buffer SpectralStretcher::makeBuffer (int frames)
{
    // aligned_alloc takes a size that is a multiple of the alignment, so the byte count is rounded
    // up: 10 frames are 40 bytes and allocate 64. Memory from it has to go back through std::free.
    const size_t bytes = (size_t) frames * sizeof (float);
    auto* p = static_cast<float*> (std::aligned_alloc (32, (bytes + 31) / 32 * 32));
    if (p == nullptr)
        throw std::bad_alloc();
    std::memset (p, 0, bytes);
    return Buffer (p);
}

SpectralStretcher::SpectralStretcher (int sampleRate, const StretchSettings& s)
    : SpectralStretcher (sampleRate, s, std::make_unique<RubberBandEngine> (sampleRate))
{
}

SpectralStretcher::SpectralStretcher (int sampleRate, const StretchSettings& s,
                                      std::unique_ptr<SpectralEngine> engine)
    : IStretcher (makeStretchFormat (sampleRate,
                                     [&s]
                                     {
                                         // The engine choice is forced on a copy, so the caller's
                                         // settings stay as they were.
                                         auto spectralRequest = s;
                                         spectralRequest.engine = EngineSpectral;
                                         return spectralRequest;
                                     }()),
                  sampleRate),
      spectral (std::move (engine)), timeRatio (s.timeRatio),
      lastTranspose (std::numeric_limits<double>::quiet_NaN()),
      lastTonality (std::numeric_limits<float>::quiet_NaN()),
      lastFormant (std::numeric_limits<float>::quiet_NaN()),
      lastFormantBase (std::numeric_limits<float>::quiet_NaN()), scratchL (makeBuffer (kRingFrames)),
      scratchR (makeBuffer (kRingFrames)), ringL (makeBuffer (kRingFrames)), ringR (makeBuffer (kRingFrames)),
      stageL (makeBuffer (kStageFrames)), stageR (makeBuffer (kStageFrames))
{
    // One missing value replaces both, as block and interval belong together. At 48000 Hz the
    // defaults are 5760 and 1440 frames.
    if (s.sigBlock < 1 || s.sigInterval < 1)
    {
        block = (int32_t) (0.12 * sampleRate);
        interval = (int32_t) (0.03 * sampleRate);
    }
    else
    {
        block = std::max (s.sigBlock, 64);
        interval = std::max (s.sigInterval, 16);
    }
    channels = s.channels == 1 ? 1 : 2;
    spectral->configure (channels, block, interval);
    inLatency = spectral->inputLatency();
    outLatency = spectral->outputLatency();

    // One call per piece of the engine's work: a chunk of two pieces would
    // put both into one audio block and leave the next one idle.
    const int32_t i = std::max (spectral->workFrames() > 0 ? spectral->workFrames() : interval, 1);
    // The smallest multiple of i that reaches 512: an interval of 300 gives 600, and 1440 stays
    // 1440.
    chunk = i * ((512 + i - 1) / i);

    if (s.playerIndex > 0)
    {
        // The fractional parts of golden-ratio multiples spread evenly, so players that start
        // together reach their chunk ends at different times. With a chunk of 1024, player 1
        // starts at 0.618 * 1024 = 632 and player 2 at 0.236 * 1024 = 241.
        const double x = (double) s.playerIndex * kGolden;
        firstPhase = std::clamp ((int32_t) ((x - std::floor (x)) * chunk), 0, chunk - 1);
    }
    chunkPhase = firstPhase;
    spectral->setWorkOffset (firstPhase);

    // The last applied values are still NaN here, so this first call hands every setting to the
    // engine.
    setSettings (s);
}

void SpectralStretcher::setSettings (const StretchSettings& s) noexcept
{
    timeRatio = s.timeRatio;
    spectral->setTimeRatio (std::fabs (timeRatio) < kTiny ? 1.0 : timeRatio);

    // The input frames are at the sample's rate, so the transposition carries
    // the rate ratio; the time ratio already holds device rate / sample rate.
    const double f = s.pitchFactor * s.rateRatio;
    // The last values move only when something is applied. Many steps below the tolerance
    // therefore add up and get through once their sum exceeds it.
    if (changed (f, lastTranspose, 1e-6) || changed (s.sigTonality, lastTonality, 1e-4))
    {
        spectral->setTransposeFactor (f, s.sigTonality);
        lastTranspose = f;
        lastTonality = s.sigTonality;
        // Rubber Band reads further ahead while it shifts up.
        inLatency = spectral->inputLatency();
        outLatency = spectral->outputLatency();
    }
    if (changed (s.sigFormant, lastFormant, 1e-4) || s.sigFormantComp != lastCompensation)
    {
        spectral->setFormantSemitones (s.sigFormant, s.sigFormantComp);
        lastFormant = s.sigFormant;
        lastCompensation = s.sigFormantComp;
    }
    if (changed (s.sigFormantBase, lastFormantBase, 0.001))
    {
        spectral->setFormantBase (s.sigFormantBase);
        lastFormantBase = s.sigFormantBase;
    }
}

// Drops audio but keeps settings and the last applied values, so the engine's setters need not run
// again. Old samples stay in the ring's memory; a count of 0 puts them out of reach.
void SpectralStretcher::reset() noexcept
{
    spectral->reset();
    ringRead = 0;
    ringCount = 0;
    carry = 0.0;
    staged = 0;
    chunkPhase = firstPhase;
}

int32_t SpectralStretcher::outputForInput (int32_t n) const noexcept
{
    return toInt32 ((double) n * timeRatio);
}

int32_t SpectralStretcher::inputForOutput (int32_t n) const noexcept
{
    return std::fabs (timeRatio) < kTiny ? n : toInt32 ((double) n / timeRatio);
}

double SpectralStretcher::inputPerOutput() const noexcept
{
    return std::fabs (timeRatio) < kTiny ? 1.0 : 1.0 / timeRatio;
}

int32_t SpectralStretcher::bufferedInput() const noexcept
{
    // The engine's output latency and the ring are counted in output frames, so both are divided
    // by the ratio before they join the input-side counts. With latencies of 1001 and 300 at ratio
    // 1.25 this gives 1001 + 240.
    const double q = (double) outLatency + ringCount;
    const double inInput = std::fabs (timeRatio) < kTiny ? q : std::round (q / timeRatio);
    return toInt32 ((double) staged + inLatency + inInput);
}

int32_t SpectralStretcher::framesToNextFlush (int32_t limit) const noexcept
{
    // An engine that tells what its next piece of work needs is given just
    // that: a chunk counted in output frames holds two pieces now and then
    // at ratios away from 1.
    if (const int32_t required = spectral->inputRequired(); required > 0)
        return std::clamp (required - staged, 1, limit);
    const double r = std::fabs (timeRatio) < kTiny ? 1.0 : timeRatio;
    const double target = chunk - chunkPhase;
    const double have = staged * r + carry;
    // The small subtraction keeps rounding noise from asking for one frame too many. At ratio 0.75
    // an empty stage and a chunk of 1024 need 1365.33 frames, so 1366.
    double n = std::max (1.0, std::ceil ((target - have) / r - 1e-9));
    // Repeats the test that pushInput makes, with its floor, and adds a frame where n would just
    // miss it.
    if (target > std::floor (n * r + have))
        n += 1.0;
    return (int32_t) std::clamp (n, 1.0, (double) limit);
}

int32_t SpectralStretcher::inputWanted() const noexcept { return framesToNextFlush (4096); }

// Takes at most 4096 frames and returns how many it took. That can be fewer than offered, or 0
// while stage and ring are both full, so the caller has to offer the rest again.
int32_t SpectralStretcher::pushInput (const float* L, const float* R, int32_t n) noexcept
{
    if (L == nullptr || R == nullptr || n <= 0)
        return 0;
    n = std::min (n, 4096);
    if (staged + n > kStageFrames)
        flush();
    const int32_t m = std::min (n, kStageFrames - staged);
    if (m <= 0)
        return 0;
    if (channels == 1)
    {
        // The mean is exact where the channels are equal: (x + x) / 2 is x.
        float* to = stageL.get() + staged;
        for (int32_t i = 0; i < m; ++i)
            to[i] = (L[i] + R[i]) * 0.5f;
    }
    else
    {
        std::copy_n (L, m, stageL.get() + staged);
        std::copy_n (R, m, stageR.get() + staged);
    }
    staged += m;
    const int32_t required = spectral->inputRequired();
    if (required > 0 ? staged >= required : std::floor (staged * timeRatio + carry) >= chunk - chunkPhase)
        flush();
    return m;
}

void SpectralStretcher::flush() noexcept
{
    if (staged < 1)
        return;
    const double a = staged * timeRatio + carry;
    // Output is limited to the ring's room, which also keeps it within the scratch buffers, as
    // they are the same size.
    const auto k = (int32_t) std::min ((double) (kRingFrames - ringCount), std::max (std::floor (a), 0.0));
    if (k < 1)
        return; // the ring is full: the input stays staged
    // Normally below 1. If the ring cut k short, whole frames still owed stay in here and count
    // towards the next flush.
    carry = a - k;
    const float* in[2] = { stageL.get(), stageR.get() };
    float* out[2] = { scratchL.get(), scratchR.get() };
    spectral->process (in, staged, out, k);
    // With one channel the engine's first output feeds both sides of the ring.
    appendOutput (scratchL.get(), channels == 1 ? scratchL.get() : scratchR.get(), k);
    chunkPhase = (chunkPhase + k) % chunk;
    staged = 0;
}

// Does not check for room: flush has already limited n to the free slots.
void SpectralStretcher::appendOutput (const float* L, const float* R, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const int slot = (ringRead + ringCount) % kRingFrames;
        ringL[(size_t) slot] = L[i];
        ringR[(size_t) slot] = R[i];
        ++ringCount;
    }
}

int32_t SpectralStretcher::pullOutput (float* L, float* R, int32_t n) noexcept
{
    if (L == nullptr || R == nullptr || n <= 0)
        return 0;
    const int32_t m = std::min (n, ringCount);
    for (int32_t done = 0; done < m;)
    {
        // Copies up to the physical end of the ring, then the rest from slot 0, so two passes are
        // enough.
        const int32_t len = std::min (m - done, kRingFrames - ringRead);
        std::copy_n (ringL.get() + ringRead, len, L + done);
        std::copy_n (ringR.get() + ringRead, len, R + done);
        ringRead = (ringRead + len) % kRingFrames;
        done += len;
    }
    ringCount -= m;
    return m;
}

// Uses L and R as scratch, so their contents are lost. Afterwards the ring is empty, though some
// silence may remain staged.
void SpectralStretcher::prime (float* L, float* R, int n) noexcept
{
    if (L == nullptr || R == nullptr || n <= 0)
        return;
    const int c = std::min (n, 4096);
    std::fill_n (L, c, 0.0f);
    std::fill_n (R, c, 0.0f);

    for (int pushed = 0; pushed < inLatency;)
    {
        const int len = std::max (1, std::min (c, inLatency - pushed));
        pushInput (L, R, len);
        pushed += len;
    }

    int discarded = 0;
    // The limit on rounds ends the loop even if the engine never delivers its latency.
    for (int round = 0; round < 4096 && discarded < outLatency; ++round)
    {
        if (ringCount > 0)
            discarded += pullOutput (L, R, std::min ({ ringCount, outLatency - discarded, c }));
        else
        {
            const int need = framesToNextFlush (c);
            // A pull has written engine output into these buffers, so they are silenced again
            // before each push.
            std::fill_n (L, need, 0.0f);
            std::fill_n (R, need, 0.0f);
            pushInput (L, R, need);
        }
    }

    // The last flush may have made more than the latency; the surplus goes too, so the first frame
    // pulled later comes from a later flush.
    while (ringCount > 0)
        pullOutput (L, R, std::min (ringCount, c));
}
} // namespace kobu
