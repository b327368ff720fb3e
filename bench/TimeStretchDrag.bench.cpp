// The TIME-STRETCH page's WINDOW dragged across its range while all 24 strips
// loop on the spectral engine with the stretcher worker running, as a
// musician tries block lengths during playback. The audio side renders
// 256-frame blocks at the device's pace on a thread of its own. Reports the
// blocks that overran their 5.3 ms (xruns), the longest block, and the time
// from the drag's last step until every player runs a stretcher of the new
// block (the worker installed a spare after that step and the player took
// every spare installed).
#include "settings/TimeStretchPage.h"

#include "BenchSupport.h"

#include "kobu/Engine.h"
#include "kobu/SampleData.h"
#include "kobu/StretchWorker.h"
#include "kobu/Transport.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kPlayers = kobu::Engine::kStrips;
using Clock = std::chrono::steady_clock;

std::shared_ptr<const kobu::SampleData> loop (int k)
{
    const int frames = (int) (kRate * 2.4); // one bar at 100 BPM, played at 120
    std::vector<float> l ((size_t) frames), r ((size_t) frames);
    for (int f = 0; f < frames; ++f)
    {
        const double t = (double) f / kRate;
        l[(size_t) f] = (float) (0.3 * std::sin (2.0 * M_PI * (90.0 + 17.0 * k) * t) * std::exp (-6.0 * std::fmod (t, 0.6)));
        r[(size_t) f] = l[(size_t) f];
    }
    return std::make_shared<const kobu::SampleData> ("loop", "/loop.wav", std::move (l), std::move (r), kRate);
}

void windowDragWhilePlaying (benchmark::State& state)
{
    kobu::bench::guiServices();
    kobu::Transport transport;
    kobu::Engine engine;
    kobu::StretchWorker worker { (int) kRate };
    transport.prepare (kRate);
    transport.setTempo (120.0);
    transport.takePendingTempo();
    engine.prepare (kRate, kBlock);
    for (int i = 0; i < kPlayers; ++i)
    {
        auto& ps = engine.strip (i);
        kobu::bench::loopAtHundredBpm (ps);
        ps.preRenderAllowed = false; // every strip stretches live all the time
        ps.sampleRing.push (loop (i));
        worker.registerPlayer (&ps);
    }
    worker.start ((int) kRate);
    transport.setPlaying (true);
    transport.setPosition (0);
    for (int i = 0; i < kPlayers; ++i)
    {
        kobu::StripCommand start;
        start.kind = kobu::StripCommand::Start;
        engine.strip (i).commands.tryPush (start);
    }

    // The audio side: paced blocks, each timed; after the drag's last step it
    // notes when each player has taken every spare the worker installed since.
    std::atomic<bool> stopping { false }, dragDone { false };
    std::array<int32_t, kPlayers> installedAtEnd {};
    std::atomic<double> caughtUpSeconds { -1.0 };
    Clock::time_point dragEnd;
    std::vector<double> blockMicros;
    blockMicros.reserve (1 << 16);
    std::thread audio ([&] {
        std::vector<float> l (kBlock), r (kBlock);
        const auto period = std::chrono::duration<double> (kBlock / kRate);
        const auto began = Clock::now();
        for (int64_t b = 0; ! stopping.load(); ++b)
        {
            transport.takePendingTempo();
            const auto t0 = Clock::now();
            engine.render (transport, l.data(), r.data(), kBlock, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr);
            const auto t1 = Clock::now();
            transport.advance (kBlock);
            if (blockMicros.size() < blockMicros.capacity())
                blockMicros.push_back (std::chrono::duration<double, std::micro> (t1 - t0).count());
            if (dragDone.load() && caughtUpSeconds.load() < 0.0)
            {
                bool all = true;
                for (int i = 0; i < kPlayers && all; ++i)
                {
                    const int32_t installed = worker.provisionEntry (i).installed.load();
                    all = installed > installedAtEnd[(size_t) i]
                          && installed == engine.strip (i).stretcherDemand.load();
                }
                if (all)
                    caughtUpSeconds = std::chrono::duration<double> (t1 - dragEnd).count();
            }
            std::this_thread::sleep_until (began + std::chrono::duration_cast<Clock::duration> ((double) (b + 1) * period));
        }
    });
    std::this_thread::sleep_for (std::chrono::seconds (2)); // the first spares and loops settle

    kobu::ui::TimeStretchPage page (engine);
    page.windowField.setValue (512.0f, true);
    std::this_thread::sleep_for (std::chrono::seconds (1));
    for (auto _ : state)
    {
        // A drag at 60 steps a second from 512 up to the range's end, each
        // step a few pixels' worth.
        for (float v = 512.0f; v < 16384.0f; v += 256.0f)
        {
            page.windowField.setValue (v, true);
            std::this_thread::sleep_for (std::chrono::milliseconds (16));
        }
        page.windowField.setValue (16384.0f, true);
        dragEnd = Clock::now();
        for (int i = 0; i < kPlayers; ++i)
            installedAtEnd[(size_t) i] = worker.provisionEntry (i).installed.load();
        dragDone = true;
        for (int wait = 0; wait < 1000 && caughtUpSeconds.load() < 0.0; ++wait)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    stopping = true;
    audio.join();
    worker.stop();

    const double budget = 1e6 * kBlock / kRate;
    int xruns = 0;
    double longest = 0.0;
    for (const double us : blockMicros)
    {
        xruns += us > budget ? 1 : 0;
        longest = std::max (longest, us);
    }
    state.counters["xruns"] = xruns;
    state.counters["blocks"] = (double) blockMicros.size();
    state.counters["longest_block_us"] = longest;
    state.counters["block_p99_us"] = kobu::bench::percentile (blockMicros, 0.99);
    state.counters["all_players_on_new_stretcher_s"] = caughtUpSeconds.load();
}
} // namespace

BENCHMARK (windowDragWhilePlaying)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
