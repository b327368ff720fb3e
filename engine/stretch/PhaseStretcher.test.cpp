/*
 * Tests the chunking, rounding, settings and latency arithmetic of SpectralStretcher without any
 * real signal processing. A counting engine takes the place of the spectral one and notes each
 * call in an EngineLog that the test owns and reads back. Its output is a running frame number, so
 * a lost, repeated or reordered frame shows up as a break in the sequence. Most expectations rest
 * on the default chunk of 1024 frames at 48000 Hz.
 */
#include "kobu/PhaseStretcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Records what the adapter asks of its engine; writes a running frame count
// as output so the order of frames can be checked.
struct EngineLog
{
    // These three are written by configure, which the stretcher calls from its constructor, so
    // they can be checked as soon as it exists.
    int channels = 0, block = 0, interval = 0;
    int transposes = 0, formants = 0, bases = 0, resets = 0;
    double transpose = 0.0;
    float tonality = 0.0f, formant = 0.0f, base = 0.0f;
    bool compensate = false;
    std::vector<std::pair<int, int>> calls; ///< (n in, m out) per process
    // Peak over both channels and all process calls; it stays 0 only if nothing but silence was
    // fed in.
    float loudestInput = 0.0f;
};

// Holds the log by reference, so the log has to outlive the stretcher that owns this engine. The
// tests declare the log first for that reason.
class CountingEngine final : public kobu::SpectralEngine
{
public:
    CountingEngine (EngineLog& l, int inLatency = 0, int outLatency = 0, int workFrames = 0)
        : log (l), in (inLatency), out (outLatency), work (workFrames)
    {
    }
    void configure (int c, int b, int i) override
    {
        log.channels = c;
        log.block = b;
        log.interval = i;
    }
    int inputLatency() const noexcept override { return in; }
    int outputLatency() const noexcept override { return out; }
    int workFrames() const noexcept override { return work; }
    void setTransposeFactor (double f, float t) noexcept override
    {
        ++log.transposes;
        log.transpose = f;
        log.tonality = t;
    }
    void setFormantSemitones (float s, bool c) noexcept override
    {
        ++log.formants;
        log.formant = s;
        log.compensate = c;
    }
    void setFormantBase (float hz) noexcept override
    {
        ++log.bases;
        log.base = hz;
    }
    void reset() noexcept override
    {
        ++log.resets;
        // Numbering starts again at 0, while the log keeps its earlier calls and counts.
        produced = 0;
    }
    void process (const float* const* input, int n, float* const* output, int m) noexcept override
    {
        log.calls.emplace_back (n, m);
        for (int i = 0; i < n; ++i)
            log.loudestInput
                = std::max ({ log.loudestInput, std::fabs (input[0][i]), std::fabs (input[1][i]) });
        // The right channel is the negated left one, so swapped channels would be visible by their
        // sign. The count goes on across calls, which makes the seams between chunks checkable as
        // well.
        for (int i = 0; i < m; ++i, ++produced)
        {
            output[0][i] = (float) produced;
            output[1][i] = -(float) produced;
        }
    }

private:
    EngineLog& log;
    int in, out, work;
    int64_t produced = 0;
};

kobu::StretchSettings request (double timeRatio = 1.0, int playerIndex = 0)
{
    kobu::StretchSettings s;
    s.engine = kobu::EngineSpectral;
    s.timeRatio = timeRatio;
    s.playerIndex = playerIndex;
    return s;
}

// The engine's latencies and work size are fixed at construction, because the stretcher reads them
// in its own constructor.
std::unique_ptr<kobu::SpectralStretcher> counted (EngineLog& log, const kobu::StretchSettings& s,
                                                  int rate = 48000, int inLatency = 0, int outLatency = 0,
                                                  int workFrames = 0)
{
    return std::make_unique<kobu::SpectralStretcher> (
        rate, s, std::make_unique<CountingEngine> (log, inLatency, outLatency, workFrames));
}

TEST (SpectralStretcherSizes, BlockIntervalAndChunk)
{
    struct Case
    {
        int rate, sigBlock, sigInterval;
        int block, interval, chunk;
        int workFrames = 0; ///< what the engine says its work comes in; 0: once per interval
    };
    // The first two cases lack one size and get both defaults. 32 and 8 are raised to 64 and 16,
    // and 16 goes into 512 exactly 32 times. An interval of 100 needs six pieces to reach 512,
    // hence 600.
    for (const auto& c :
         { Case { 48000, 0, 1024, 5760, 1440, 1440 }, Case { 48000, 2048, 0, 5760, 1440, 1440 },
           Case { 44100, 0, 0, 5292, 1323, 1323 }, Case { 48000, 32, 8, 64, 16, 512 },
           Case { 48000, 4096, 1024, 4096, 1024, 1024 }, Case { 48000, 4096, 300, 4096, 300, 600 },
           Case { 48000, 4096, 100, 4096, 100, 600 },
           // An engine with its own pieces of work: the interval plays no part.
           Case { 48000, 4096, 1024, 4096, 1024, 512, 512 }, Case { 44100, 0, 0, 5292, 1323, 512, 512 },
           Case { 48000, 4096, 1024, 4096, 1024, 600, 300 }, Case { 48000, 4096, 100, 4096, 100, 2048, 2048 } })
    {
        EngineLog log;
        auto s = request();
        s.sigBlock = c.sigBlock;
        s.sigInterval = c.sigInterval;
        auto st = counted (log, s, c.rate, 0, 0, c.workFrames);
        EXPECT_EQ (log.channels, 2);
        EXPECT_EQ (log.block, c.block) << c.sigBlock << "/" << c.sigInterval;
        EXPECT_EQ (log.interval, c.interval) << c.sigBlock << "/" << c.sigInterval;
        EXPECT_EQ (st->chunkFrames(), c.chunk) << c.sigBlock << "/" << c.sigInterval;
    }
}

TEST (SpectralStretcherSizes, FirstPhasesStaggerThePlayers)
{
    struct Case
    {
        int index, phase;
    };
    // Indices of 0 and below skip the stagger and start at phase 0.
    for (const auto& c : { Case { 1, 632 }, Case { 2, 241 }, Case { 0, 0 }, Case { -1, 0 } })
    {
        EngineLog log;
        EXPECT_EQ (counted (log, request (1.0, c.index))->firstChunkPhase(), c.phase) << c.index;
    }
    std::vector<int> phases;
    for (int i = 0; i < 24; ++i)
    {
        EngineLog log;
        phases.push_back (counted (log, request (1.0, i))->firstChunkPhase());
    }
    // Once sorted, only neighbours need comparing. The closest pair is players 1 and 22, at 632
    // and 611, so 21 frames lie between them where 10 are asked for.
    std::sort (phases.begin(), phases.end());
    for (size_t i = 1; i < phases.size(); ++i)
        EXPECT_GE (phases[i] - phases[i - 1], 10) << "24 strips keep their chunk boundaries apart";
}

TEST (SpectralStretcherChunks, ProcessesWholeChunksAtOnce)
{
    EngineLog log;
    auto st = counted (log, request (1.0, 0));
    std::vector<float> in (1024, 0.0f);
    // At ratio 1 and phase 0 one input frame is worth one output frame, so the first chunk needs
    // all 1024. After 1000 staged frames the engine has not run and 24 are still wanted.
    EXPECT_EQ (st->inputWanted(), 1024);
    EXPECT_EQ (st->pushInput (in.data(), in.data(), 1000), 1000);
    EXPECT_EQ (st->outputAvailable(), 0);
    EXPECT_TRUE (log.calls.empty());
    EXPECT_EQ (st->inputWanted(), 24);
    EXPECT_EQ (st->pushInput (in.data(), in.data(), 24), 24);
    ASSERT_EQ (log.calls.size(), 1u);
    EXPECT_EQ (log.calls[0], std::make_pair (1024, 1024));
    EXPECT_EQ (st->outputAvailable(), 1024);

    std::vector<float> l (2048), r (2048);
    EXPECT_EQ (st->pullOutput (l.data(), r.data(), 2048), 1024) << "never more than the ring holds";
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (l[(size_t) i], (float) i);
}

TEST (SpectralStretcherChunks, CarriesTheFractionThroughEveryFlush)
{
    // Binary fractions come out exact; other ratios may sit one frame behind
    // at an exact boundary (the carry then holds 0.99999...), never more.
    struct Case
    {
        double ratio;
        int64_t slack;
    };
    for (const auto [ratio, slack] :
         { Case { 0.75, 0 }, Case { 1.25, 0 }, Case { 2.375, 0 }, Case { 1.0 / 3.0, 1 }, Case { 3.7, 1 } })
    {
        EngineLog log;
        // Player 5 starts at phase 92, so the first flush is due after 932 output frames rather
        // than a full chunk. At ratio 0.75 a first push of 1301 frames is worth 975.75: 975 are
        // made and 0.75 is carried.
        auto st = counted (log, request (ratio, 5));
        std::mt19937 rng (3);
        std::vector<float> in (4096, 0.0f), l (16384), r (16384);
        int64_t staged = 0, made = 0, pulled = 0;
        size_t seen = 0;
        for (int round = 0; round < 400; ++round)
        {
            // Room for the largest flush a push can cause: the carry holds only
            // while the ring has room.
            if (st->outputAvailable() + 4096 * ratio + st->chunkFrames()
                > kobu::SpectralStretcher::kRingFrames)
                pulled += st->pullOutput (l.data(), r.data(), 16384);
            const int n = 1 + (int) (rng() % 4096);
            staged += st->pushInput (in.data(), in.data(), n);
            // One push can flush more than once, so all calls new since the last round are added
            // up.
            for (; seen < log.calls.size(); ++seen)
                made += log.calls[seen].second;
            // Staged frames have not reached the engine yet and must not count as processed.
            const int64_t processed = staged - st->stagedFrames();
            // Compares the total made with one single rounding of the whole input. If each flush
            // dropped its own fraction, the gap would grow with the number of flushes.
            const auto exact = (int64_t) std::floor ((double) processed * ratio);
            ASSERT_LE (exact - made, slack) << "ratio " << ratio;
            ASSERT_GE (exact - made, 0) << "ratio " << ratio;
            if (rng() % 3 != 0)
                pulled += st->pullOutput (l.data(), r.data(), 1 + (int) (rng() % 16384));
        }
        EXPECT_GT (log.calls.size(), 50u);
        // Every frame made was either pulled or is still in the ring.
        EXPECT_EQ (pulled + st->outputAvailable(), made);
    }
}

TEST (SpectralStretcherChunks, FullRingKeepsInputStagedThenRefuses)
{
    EngineLog log;
    // Each push of 4096 is worth 16384 output frames and nothing is pulled, so the ring fills
    // first and then the stage behind it.
    auto st = counted (log, request (4.0));
    std::vector<float> in (4096, 0.0f), l (16384), r (16384);
    int taken = 0;
    for (int i = 0; i < 20; ++i)
        taken += st->pushInput (in.data(), in.data(), 4096);
    EXPECT_LE (st->outputAvailable(), kobu::SpectralStretcher::kRingFrames);
    EXPECT_EQ (st->stagedFrames(), kobu::SpectralStretcher::kStageFrames);
    EXPECT_EQ (st->pushInput (in.data(), in.data(), 16), 0) << "stage and ring full: nothing taken";
    EXPECT_LT (taken, 20 * 4096);

    // Output frames come out in order, and room lets the input in again.
    ASSERT_GT (st->pullOutput (l.data(), r.data(), 16384), 0);
    for (int i = 1; i < 100; ++i)
        ASSERT_EQ (l[(size_t) i], l[(size_t) i - 1] + 1.0f);
    // The push finds the stage full, flushes it into the room the pull has made, and can then take
    // the new frames.
    EXPECT_GT (st->pushInput (in.data(), in.data(), 16), 0);
}

TEST (SpectralStretcherSettings, OnlyChangedValuesReachTheEngine)
{
    EngineLog log;
    auto s = request (1.0);
    s.pitchFactor = 1.5;
    s.rateRatio = 0.5;
    s.sigTonality = 8000.0f;
    s.sigFormant = 2.0f;
    s.sigFormantComp = true;
    s.sigFormantBase = 100.0f;
    auto st = counted (log, s);
    EXPECT_EQ (log.transposes, 1) << "the first request applies everything";
    EXPECT_EQ (log.formants, 1);
    EXPECT_EQ (log.bases, 1);
    // 1.5 * 0.5, the product of pitch factor and rate ratio.
    EXPECT_DOUBLE_EQ (log.transpose, 0.75) << "the rate ratio is part of the transposition";
    EXPECT_EQ (log.tonality, 8000.0f);
    EXPECT_TRUE (log.compensate);

    st->setSettings (s);
    s.timeRatio = 1.3;
    st->setSettings (s);
    EXPECT_EQ (st->inputPerOutput(), 1.0 / 1.3);
    // The time ratio did change, but setTimeRatio is not among the calls this engine counts.
    EXPECT_EQ (log.transposes + log.formants + log.bases, 3) << "unchanged settings call no setter";

    struct Change
    {
        void (*apply) (kobu::StretchSettings&);
        int transposes, formants, bases;
    };
    // The changes pile up on the same settings, and each row lists the setter calls it adds. A
    // pitch step of 1e-7 stays within the tolerance, and 1e-3 exceeds it even after the rate ratio
    // halves it. Tonality shares a call with the transposition, as compensation does with the
    // formant shift. rbFormantScale is not read by this stretcher.
    for (const auto& c : { Change { [] (kobu::StretchSettings& x) { x.pitchFactor += 1e-7; }, 0, 0, 0 },
                           Change { [] (kobu::StretchSettings& x) { x.pitchFactor += 1e-3; }, 1, 0, 0 },
                           Change { [] (kobu::StretchSettings& x) { x.sigTonality += 0.01f; }, 1, 0, 0 },
                           Change { [] (kobu::StretchSettings& x) { x.sigFormant += 0.00005f; }, 0, 0, 0 },
                           Change { [] (kobu::StretchSettings& x) { x.sigFormantComp = false; }, 0, 1, 0 },
                           Change { [] (kobu::StretchSettings& x) { x.sigFormantBase += 0.0005f; }, 0, 0, 0 },
                           Change { [] (kobu::StretchSettings& x) { x.sigFormantBase += 0.01f; }, 0, 0, 1 },
                           Change { [] (kobu::StretchSettings& x) { x.rbFormantScale = 3.0f; }, 0, 0, 0 } })
    {
        // A copy of the log, so each row is judged by its own calls alone.
        const EngineLog before = log;
        c.apply (s);
        st->setSettings (s);
        EXPECT_EQ (log.transposes - before.transposes, c.transposes);
        EXPECT_EQ (log.formants - before.formants, c.formants);
        EXPECT_EQ (log.bases - before.bases, c.bases);
    }
}

TEST (SpectralStretcherCounts, ConversionsAndLatency)
{
    EngineLog log;
    auto st = counted (log, request (1.25), 48000, 1001, 300);
    // 1001 * 1.25 is 1251.25 and rounds down; 2 * 1.25 is exactly 2.5 and goes up to 3.
    EXPECT_EQ (st->outputForInput (1001), 1251);
    EXPECT_EQ (st->outputForInput (2), 3) << "halves round away from zero";
    EXPECT_EQ (st->inputForOutput (1250), 1000);
    EXPECT_EQ (st->latency(), 1251 + 300);
    // 300 output frames at ratio 1.25 stand for 240 input frames.
    EXPECT_EQ (st->bufferedInput(), 1001 + 240);

    // With a time ratio of 0 the conversions back to input treat it as 1, so nothing is divided by
    // zero and the latencies simply add up to 30.
    auto zero = counted (log, request (0.0), 48000, 10, 20);
    EXPECT_EQ (zero->inputForOutput (77), 77);
    EXPECT_EQ (zero->inputPerOutput(), 1.0);
    EXPECT_EQ (zero->bufferedInput(), 30);
}

TEST (SpectralStretcherPriming, RunsTheLatencyInWithSilenceAndLeavesNothingToPull)
{
    EngineLog log;
    auto st = counted (log, request (0.8, 3), 48000, 2000, 700);
    // The scratch starts at 1.0, so a missed fill would appear in loudestInput. So would engine
    // output pulled into the scratch and pushed back in.
    std::vector<float> l (4096, 1.0f), r (4096, 1.0f);
    kobu::primeStretcher (*st, l.data(), r.data(), 4096);
    EXPECT_EQ (st->outputAvailable(), 0);
    EXPECT_EQ (log.loudestInput, 0.0f) << "only silence went in, whatever the scratch held";
    // Frames fed in are those the engine processed plus those still staged.
    int64_t in = st->stagedFrames(), out = 0;
    for (const auto& c : log.calls)
    {
        in += c.first;
        out += c.second;
    }
    EXPECT_GE (in, 2000);
    EXPECT_GE (out, 700);
    // The latency is 2000 * 0.8 + 700 = 2300 output frames, or 2875 input frames. bufferedInput
    // comes to the same plus what is staged.
    EXPECT_GE (st->bufferedInput(), st->inputForOutput (st->latency()));

    st->reset();
    EXPECT_EQ (log.resets, 1);
    EXPECT_EQ (st->outputAvailable(), 0);
    EXPECT_EQ (st->stagedFrames(), 0);

    // Back at the first phase: inputWanted frames finish the first chunk, one
    // frame fewer does not.
    const size_t calls = log.calls.size();
    // Player 3 starts at phase 874, so 150 output frames end the first chunk. At ratio 0.8 that
    // takes 188 input frames, worth 150.4; 187 are worth only 149.6 and must not start the engine.
    const int wanted = st->inputWanted();
    st->pushInput (l.data(), r.data(), wanted - 1);
    EXPECT_EQ (log.calls.size(), calls);
    st->pushInput (l.data(), r.data(), 1);
    ASSERT_EQ (log.calls.size(), calls + 1);
    EXPECT_EQ (log.calls.back().second, st->chunkFrames() - st->firstChunkPhase());
}

TEST (SpectralStretcherPriming, RefusesNullBuffers)
{
    EngineLog log;
    auto st = counted (log, request());
    float b[4] = {};
    EXPECT_EQ (st->pushInput (b, nullptr, 4), 0);
    EXPECT_EQ (st->pullOutput (nullptr, b, 4), 0);
    // A missing buffer or a length of 0 makes each of these return before the engine is touched.
    st->prime (nullptr, b, 4);
    kobu::primeStretcher (*st, b, b, 0);
    EXPECT_TRUE (log.calls.empty());
}
} // namespace
