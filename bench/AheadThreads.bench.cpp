// The ahead streams against their real threads: one looping strip through the
// change script (launches, a pitch change, a sample swap), its blocks paced in
// real time as a device would ask for them, the stretcher worker's provisioning
// and stream threads running. Reports, per block size, the times a ring ran
// dry under the voice, the blocks played from the streams, the voice's block
// time (p99.9, in per cent of the block's real time), the least the ring
// being read held past the next block when that block began, and the first
// block played from a stream. The second argument lets the worker's threads
// come to rest first (seconds), as a program idle before a launch.
#include "kobu/SampleVoice.h"
#include "kobu/StretchWorker.h"

#include "AheadScript.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Args: frames per block, seconds at rest before the script.
void aheadThreadsInRealTime (benchmark::State& state)
{
    int64_t underruns = 0, reading = 0, firstReading = -1;
    int64_t leastAhead = INT64_MAX;
    std::vector<double> shares;
    for (auto _ : state)
    {
        kobu::test::AheadStrip strip ((int) state.range (0));
        strip.worker.start ((int) kobu::test::kAheadRate);
        std::this_thread::sleep_for (std::chrono::seconds (state.range (1)));
        const auto blockTime = std::chrono::duration<double> ((double) strip.block / kobu::test::kAheadRate);
        auto due = Clock::now();
        for (int b = 0; b < kobu::test::AheadStrip::kBlocks; ++b)
        {
            strip.change (b);
            const auto& voice = strip.voice;
            if (voice.aheadState == kobu::SampleVoice::AheadReading && ! voice.aheadGap)
            {
                leastAhead = std::min (leastAhead, strip.ps.ahead->rings[voice.aheadSlot].end() - (voice.clock + strip.block));
                ++reading;
                if (firstReading < 0)
                    firstReading = b;
            }
            const auto began = Clock::now();
            strip.play();
            shares.push_back (std::chrono::duration<double> (Clock::now() - began) / blockTime);
            due += std::chrono::duration_cast<Clock::duration> (blockTime);
            std::this_thread::sleep_until (due);
        }
        strip.worker.stop();
        underruns += strip.voice.ringUnderruns;
    }
    state.counters["underruns"] = (double) underruns / (double) state.iterations();
    state.counters["reading_blocks"] = (double) reading / (double) state.iterations();
    state.counters["p999_block_pct"] = 100.0 * kobu::bench::percentile (shares, 0.999);
    state.counters["least_ahead_frames"] = reading > 0 ? (double) leastAhead : 0.0;
    state.counters["first_reading_block"] = (double) firstReading;
}
} // namespace

BENCHMARK (aheadThreadsInRealTime)
    ->Args ({ 64, 0 })
    ->Args ({ 256, 0 })
    ->Args ({ 1024, 0 })
    ->Args ({ 256, 3 })
    ->Iterations (1)
    ->Unit (benchmark::kSecond);
