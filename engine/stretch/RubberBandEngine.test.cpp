#include "kobu/RubberBandEngine.h"
#include "kobu/PhaseStretcher.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <vector>

// Rubber Band allocates through malloc and posix_memalign as well as through
// operator new, which the shared counter watches. This program also counts
// the C allocation calls of an armed thread (not under sanitizers, which
// replace the allocator themselves).
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
#define KOBU_COUNT_MALLOC 1
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
namespace
{
thread_local bool mallocArmed = false;
thread_local size_t mallocCalls = 0;
inline void countMalloc() noexcept
{
    if (mallocArmed)
        ++mallocCalls;
}
} // namespace
extern "C" void* malloc (size_t n)
{
    countMalloc();
    return __libc_malloc (n);
}
extern "C" void* calloc (size_t a, size_t b)
{
    countMalloc();
    return __libc_calloc (a, b);
}
extern "C" void* realloc (void* p, size_t n)
{
    countMalloc();
    return __libc_realloc (p, n);
}
extern "C" void* memalign (size_t a, size_t n)
{
    countMalloc();
    return __libc_memalign (a, n);
}
extern "C" void* aligned_alloc (size_t a, size_t n)
{
    countMalloc();
    return __libc_memalign (a, n);
}
extern "C" int posix_memalign (void** out, size_t a, size_t n)
{
    countMalloc();
    *out = __libc_memalign (a, n);
    return *out != nullptr ? 0 : ENOMEM;
}
#else
#define KOBU_COUNT_MALLOC 0
#endif

namespace
{
constexpr int kRate = 48000;

/** Counts operator new and the C allocation calls on this thread. */
struct AllAllocations
{
    AllAllocations()
    {
#if KOBU_COUNT_MALLOC
        start = mallocCalls;
        mallocArmed = true;
#endif
    }
    ~AllAllocations()
    {
#if KOBU_COUNT_MALLOC
        mallocArmed = false;
#endif
    }
    size_t count() const
    {
#if KOBU_COUNT_MALLOC
        return news.count() + (mallocCalls - start);
#else
        return news.count();
#endif
    }
    kobu::test::ScopedAllocationCounter news;
    size_t start = 0;
};

kobu::StretchSettings spectral (double timeRatio, double pitchFactor = 1.0, int playerIndex = 0)
{
    kobu::StretchSettings s;
    s.engine = kobu::EngineSpectral;
    s.timeRatio = timeRatio;
    s.pitchFactor = pitchFactor;
    s.playerIndex = playerIndex;
    return s;
}

const kobu::RubberBandEngine& rubberBand (const kobu::SpectralStretcher& s)
{
    return dynamic_cast<const kobu::RubberBandEngine&> (s.engine());
}

// A spare as the provisioning worker makes it: built and primed for one
// request, then given the player's real one.
struct Spare
{
    Spare (const kobu::StretchSettings& primedFor, const kobu::StretchSettings& playing)
        : stretcher (kRate, primedFor)
    {
        std::vector<float> l (4096), r (4096);
        kobu::primeStretcher (stretcher, l.data(), r.data(), 4096);
        stretcher.setSettings (playing);
    }
    kobu::SpectralStretcher stretcher;
};

// Pushes the input the way a player does (what inputWanted asks for, then
// whatever there is to pull), silence after its end, and returns the left
// output.
std::vector<float> run (kobu::IStretcher& s, const std::vector<float>& in, size_t outputFrames)
{
    std::vector<float> out, l (16384), r (16384), zeros (4096, 0.0f);
    out.reserve (outputFrames + 16384);
    size_t pos = 0;
    while (out.size() < outputFrames)
    {
        const int n = s.inputWanted();
        if (pos < in.size())
        {
            const int len = (int) std::min<size_t> ((size_t) n, in.size() - pos);
            pos += (size_t) s.pushInput (in.data() + pos, in.data() + pos, len);
        }
        else
            s.pushInput (zeros.data(), zeros.data(), n);
        const int got = s.pullOutput (l.data(), r.data(), 16384);
        out.insert (out.end(), l.begin(), l.begin() + got);
    }
    out.resize (outputFrames);
    return out;
}

// A tone burst with 10 ms raised-cosine edges, then silence.
std::vector<float> toneBurst (double hz, double rate, size_t frames, size_t silence)
{
    std::vector<float> x (frames + silence, 0.0f);
    const size_t edge = (size_t) (rate * 0.01);
    for (size_t i = 0; i < frames; ++i)
    {
        double g = 1.0;
        if (i < edge)
            g = 0.5 - 0.5 * std::cos (M_PI * (double) i / (double) edge);
        else if (i + edge > frames)
            g = 0.5 - 0.5 * std::cos (M_PI * (double) (frames - i) / (double) edge);
        x[i] = (float) (0.5 * g * std::sin (2.0 * M_PI * hz * (double) i / rate));
    }
    return x;
}

// Frequency from upward zero crossings between two frames.
double frequencyHz (const std::vector<float>& y, size_t from, size_t to)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (y[i - 1] < 0.0f && y[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + y[i - 1] / (y[i - 1] - y[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * (double) kRate / (last - first) : 0.0;
}

// First and last frame whose 480-frame RMS is above half the loudest.
std::pair<size_t, size_t> burstEdges (const std::vector<float>& y)
{
    constexpr size_t kWindow = 480;
    std::vector<double> ms (y.size(), 0.0);
    double sum = 0.0, loudest = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
    {
        sum += (double) y[i] * y[i];
        if (i >= kWindow)
            sum -= (double) y[i - kWindow] * y[i - kWindow];
        ms[i] = sum / kWindow;
        loudest = std::max (loudest, ms[i]);
    }
    size_t first = 0, last = 0;
    for (size_t i = 0; i < y.size(); ++i)
        if (ms[i] > 0.25 * loudest)
        {
            if (first == 0)
                first = i;
            last = i;
        }
    return { first, last };
}

float peakOf (const std::vector<float>& y, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < std::min (to, y.size()); ++i)
        peak = std::max (peak, std::fabs (y[i]));
    return peak;
}

TEST (RubberBandSound, StretchedSineKeepsItsPitchAndTakesTheTimeRatio)
{
    constexpr double kRatio = 1.25;
    const auto in = toneBurst (1000.0, kRate, 2 * kRate, kRate);
    Spare spare (spectral (1.0, 1.0, 4), spectral (kRatio, 1.0, 4));
    const auto out = run (spare.stretcher, in, (size_t) ((double) in.size() * kRatio));

    EXPECT_NEAR (frequencyHz (out, 40000, 120000), 1000.0, 10.0);
    const auto [inFirst, inLast] = burstEdges (in);
    const auto [outFirst, outLast] = burstEdges (out);
    const double lengthRatio = (double) (outLast - outFirst) / (double) (inLast - inFirst);
    EXPECT_NEAR (lengthRatio, kRatio, kRatio * 0.005);
    EXPECT_EQ (rubberBand (spare.stretcher).shortfallFrames(), 0);
}

TEST (RubberBandSound, PitchAndSampleRateMoveTheTone)
{
    struct Case
    {
        const char* what;
        double inputRate, timeRatio, pitchFactor, rateRatio, expectedHz;
    };
    const double fifth = std::pow (2.0, 7.0 / 12.0);
    for (const auto& c :
         { Case { "a fifth up", 48000, 1.0, fifth, 1.0, 1000.0 * fifth },
           Case { "an octave down, slower", 48000, 1.5, 0.5, 1.0, 500.0 },
           Case { "a 44.1 kHz sample at 48 kHz", 44100, 48000.0 / 44100.0, 1.0, 44100.0 / 48000.0, 1000.0 } })
    {
        auto s = spectral (c.timeRatio, c.pitchFactor, 9);
        s.rateRatio = c.rateRatio;
        Spare spare (spectral (1.0, 1.0, 9), s);
        const auto in = toneBurst (1000.0, c.inputRate, (size_t) c.inputRate, 0);
        const auto out = run (spare.stretcher, in, (size_t) ((double) in.size() * c.timeRatio));
        const size_t lat = (size_t) spare.stretcher.latency();
        EXPECT_NEAR (frequencyHz (out, lat + 4000, lat + 30000), c.expectedHz, c.expectedHz * 0.01) << c.what;
    }
}

TEST (RubberBandSound, PrimedSilenceStaysSilentAndAClickComesAfterTheLatency)
{
    for (double ratio : { 0.8, 1.0, 1.25 })
    {
        auto s = spectral (ratio, 1.0, 2);
        s.engine = kobu::EngineRubberBand;
        auto stretcher = kobu::makeStretcher (kRate, s);
        std::vector<float> l (4096), r (4096);
        kobu::primeStretcher (*stretcher, l.data(), r.data(), 4096);

        std::vector<float> in ((size_t) kRate, 0.0f);
        const size_t clickAt = 30000;
        in[clickAt] = 1.0f;
        const auto out = run (*stretcher, in, (size_t) ((double) in.size() * ratio));
        const auto expected = (size_t) std::lround ((double) clickAt * ratio) + (size_t) stretcher->latency();
        constexpr size_t kTolerance = 240; // 5 ms
        EXPECT_LT (peakOf (out, 0, expected - 2000), 1e-3f)
            << "no burst from the primed silence, ratio " << ratio;
        const auto peak
            = (size_t) (std::max_element (out.begin(), out.end(),
                                          [] (float a, float b) { return std::fabs (a) < std::fabs (b); })
                        - out.begin());
        EXPECT_NEAR ((double) peak, (double) expected, (double) kTolerance) << "ratio " << ratio;
    }
}

TEST (RubberBandSound, NoGapsAtAnyRatioAndPitchAfterPriming)
{
    // Decaying noise bursts over a tone: transients and steady parts.
    std::vector<float> in ((size_t) kRate * 2);
    std::mt19937 rng (1);
    std::normal_distribution<float> noise (0.0f, 0.2f);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (i % 12000 < 2000 ? noise (rng) * std::exp (-(float) (i % 12000) / 400.0f) : 0.0f)
                + 0.3f * (float) std::sin (2.0 * M_PI * 330.0 * (double) i / kRate);

    for (double pitch : { 0.5, 1.0, 2.0 })
        for (double ratio : { 0.5, 1.25, 4.0 })
        {
            Spare spare (spectral (1.0, 1.0, 11), spectral (ratio, pitch, 11));
            run (spare.stretcher, in, (size_t) ((double) in.size() * ratio));
            // A tempo change while playing.
            spare.stretcher.setSettings (spectral (ratio * 1.05, pitch, 11));
            run (spare.stretcher, in, (size_t) ((double) in.size() * ratio));
            const auto& engine = rubberBand (spare.stretcher);
            EXPECT_EQ (engine.shortfallFrames(), 0) << "pitch " << pitch << " ratio " << ratio;
            EXPECT_EQ (engine.overflowFrames(), 0) << "pitch " << pitch << " ratio " << ratio;
        }
}

TEST (RubberBandAdapter, ChunksAndCarryWithTheRealEngine)
{
    kobu::SpectralStretcher st (kRate, spectral (1.0, 1.0, 0));
    ASSERT_EQ (st.chunkFrames(), kobu::RubberBandEngine::kWorkFrames) << "one piece of work per call";
    std::vector<float> in (4096, 0.0f), l (16384), r (16384);
    st.pushInput (in.data(), in.data(), 500);
    EXPECT_EQ (st.outputAvailable(), 0);
    st.pushInput (in.data(), in.data(), 12);
    EXPECT_EQ (st.outputAvailable(), 512);

    kobu::SpectralStretcher slow (kRate, spectral (0.75, 1.0, 13));
    std::mt19937 rng (8);
    int64_t staged = 0, made = 0;
    for (int i = 0; i < 200; ++i)
    {
        staged += slow.pushInput (in.data(), in.data(), 1 + (int) (rng() % 3000));
        const int64_t processed = staged - slow.stagedFrames();
        ASSERT_EQ (made + slow.outputAvailable(), (int64_t) std::floor ((double) processed * 0.75));
        made += slow.pullOutput (l.data(), r.data(), 16384);
    }
}

// Rubber Band does its spectral work in pieces and delivers each piece's
// output at once. Fed as a player feeds it, each call holds exactly one
// piece, at every rate a device runs at, every block size and at tempo
// ratios away from 1 (where a piece is not 512 output frames): two pieces in
// one call and none in the next is the burst that makes a block late.
TEST (RubberBandAdapter, EveryCallDoesOnePieceOfWork)
{
    for (int rate : { 44100, 48000, 96000 })
        for (int block : { 64, 256, 1024 })
            for (double ratio : { 1.0, 0.9, 1.13, 0.75 })
            {
                kobu::SpectralStretcher st (rate, spectral (ratio, 1.0, 3));
                std::vector<float> scratchL (4096), scratchR (4096), l (4096), r (4096);
                kobu::primeStretcher (st, scratchL.data(), scratchR.data(), 4096);
                const auto in = toneBurst (440.0, rate, 4096, 0);
                const auto& engine = rubberBand (st);
                int64_t smallest = std::numeric_limits<int64_t>::max(), largest = 0;
                for (int b = 0; b < 400; ++b)
                {
                    while (st.outputAvailable() < block)
                    {
                        const int64_t before = engine.deliveredFrames();
                        st.pushInput (in.data(), in.data(), st.inputWanted());
                        const int64_t piece = engine.deliveredFrames() - before;
                        if (b >= 20)
                        {
                            smallest = std::min (smallest, piece);
                            largest = std::max (largest, piece);
                        }
                    }
                    st.pullOutput (l.data(), r.data(), block);
                }
                const auto where = [&]
                { return std::to_string (rate) + " Hz, block " + std::to_string (block) + ", ratio " + std::to_string (ratio); };
                EXPECT_GT (smallest, 0) << "a call without work: " << where();
                EXPECT_LE (largest - smallest, 1) << "a call of two pieces: " << where();
                EXPECT_EQ (engine.shortfallFrames(), 0) << where();
            }
}

// 24 strips launched in one block at one tempo: their pieces of work fall
// into different audio blocks, and each still hears a click at one latency.
TEST (RubberBandAdapter, StripsStartedTogetherWorkInDifferentBlocksAtOneLatency)
{
    constexpr int kStrips = 24, kBlock = 256;
    constexpr double kRatio = 0.9;
    std::vector<std::unique_ptr<kobu::SpectralStretcher>> strips;
    std::vector<float> scratchL (4096), scratchR (4096), l (16384), r (16384);
    for (int i = 0; i < kStrips; ++i)
    {
        strips.push_back (std::make_unique<kobu::SpectralStretcher> (kRate, spectral (kRatio, 1.0, i)));
        kobu::primeStretcher (*strips.back(), scratchL.data(), scratchR.data(), 4096);
    }
    const auto in = toneBurst (440.0, kRate, 4096, 0);
    int mostInOneBlock = 0;
    for (int b = 0; b < 200; ++b)
    {
        int working = 0;
        for (auto& st : strips)
        {
            const int64_t before = rubberBand (*st).deliveredFrames();
            while (st->outputAvailable() < kBlock)
                st->pushInput (in.data(), in.data(), st->inputWanted());
            st->pullOutput (l.data(), r.data(), kBlock);
            working += rubberBand (*st).deliveredFrames() > before ? 1 : 0;
        }
        if (b >= 20)
            mostInOneBlock = std::max (mostInOneBlock, working);
    }
    // A piece about every second block: without the offsets all 24 work in
    // one block and none in the next.
    EXPECT_LE (mostInOneBlock, 20);

    // Where a strip's clicks arrive: the median, over a train of clicks at
    // unrelated places, of each click's energy centre against where the
    // strip's latency puts it. Where a phase vocoder puts one click (its
    // loudest sample, even its centre) moves by tens of frames with where the
    // click falls between its pieces of work, and Rubber Band's versions
    // differ in that; the median shows the strip's delay.
    std::vector<float> clicks ((size_t) kRate, 0.0f);
    std::vector<size_t> at;
    for (size_t k = 0; k < 15; ++k)
        clicks[at.emplace_back (20000 + 1237 * k)] = 1.0f;
    std::vector<double> arrivals;
    for (int i : { 0, 5, 13, 23 })
    {
        kobu::SpectralStretcher st (kRate, spectral (kRatio, 1.0, i));
        kobu::primeStretcher (st, scratchL.data(), scratchR.data(), 4096);
        const auto out = run (st, clicks, (size_t) ((double) clicks.size() * kRatio));
        std::vector<double> centres;
        for (size_t a : at)
        {
            const double expected = (double) a * kRatio + st.latency();
            double energy = 0.0, moment = 0.0;
            for (auto f = (size_t) (expected - 500.0); f < (size_t) (expected + 500.0); ++f)
            {
                const double e = (double) out[f] * out[f];
                energy += e;
                moment += e * ((double) f - expected);
            }
            ASSERT_GT (energy, 0.0) << "strip " << i << ": no click near " << expected;
            centres.push_back (moment / energy);
        }
        std::nth_element (centres.begin(), centres.begin() + 7, centres.end());
        arrivals.push_back (centres[7]);
    }
    for (double a : arrivals)
        EXPECT_NEAR (a, arrivals.front(), 16.0) << "the work offset keeps the latency (a third of a ms)";
}

TEST (RubberBandAdapter, ProcessAllocatesNothingInSteadyState)
{
    Spare spare (spectral (1.0, 1.0, 6), spectral (1.1, 1.0, 6));
    auto& st = spare.stretcher;
    std::vector<float> in (4096), l (16384), r (16384);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.3f * (float) std::sin (0.05 * (double) i);
    const auto play = [&] (int rounds)
    {
        for (int i = 0; i < rounds; ++i)
        {
            st.pushInput (in.data(), in.data(), st.inputWanted());
            st.pullOutput (l.data(), r.data(), 16384);
        }
    };
    play (50);

#if KOBU_COUNT_MALLOC
    {
        AllAllocations probe;
        kobu::RubberBandEngine engine (kRate);
        engine.configure (2, 4096, 1024);
        EXPECT_GT (probe.count(), probe.news.count()) << "Rubber Band's C allocation calls are seen";
    }
#endif

    AllAllocations allocations;
    play (300);
    // Tempo and pitch moves while playing, inside the range a strip uses.
    for (double pitch : { 1.12, 0.9, 1.0, 1.5 })
    {
        st.setSettings (spectral (1.1 * pitch, pitch, 6));
        play (60);
    }
    EXPECT_EQ (allocations.count(), 0u);
}
} // namespace
