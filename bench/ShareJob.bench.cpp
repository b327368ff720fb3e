// The memory a share job holds at its height: 24 players with 8-bar loops at
// 124 BPM (about 5.8 MB of float audio per loop), each with two loops, the
// second carrying a tail. The job renders one player at a time, so the
// high-water should be about one player's loops plus one tail render, not
// every loop of the share. Renders are stand-ins of the real size; the files
// are written to a private folder. Reported as the growth of the process's
// resident high-water mark, in MB, against the size of one player's share.
#include "BenchSupport.h"

#include "render/ShareJob.h"

#include "kobu/PlayerState.h"

#include <sys/resource.h>

namespace
{
using namespace kobu;
using kobu::ui::ShareJob;

constexpr int kPlayers = 24;
constexpr double kBpm = 124.0;
const int kFrames = (int) std::lround (8 * 4 * 60.0 / kBpm * 48000.0);

double highWaterMb()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

void shareHighWater (benchmark::State& state)
{
    kobu::bench::guiServices();
    kobu::bench::Folder data;
    std::vector<share::SectionPlan> sections (2);
    for (int s = 0; s < 2; ++s)
    {
        auto& section = sections[(size_t) s];
        section.column = s;
        section.name = s == 0 ? "A" : "B";
        section.session.bpm = kBpm;
        section.session.players.resize (SceneCell::kStrips);
        for (int p = 0; p < kPlayers; ++p)
        {
            auto& pl = section.session.players[(size_t) p];
            pl.mode = ModeSynth;
            pl.seqLengthBarsX100 = 800;
            pl.notes = { { 0.0, 1.0, 0, 0.8f } };
            pl.synth.params[2] = (float) s / 4.0f;
            section.plays[(size_t) p] = true;
        }
    }
    auto plan = share::collectClips (sections, {});
    plan.midis.clear();
    for (auto& clip : plan.clips)
        if (clip.section == 1)
            clip.tailFrom = 0;

    double grown = 0.0;
    for (auto _ : state)
    {
        ShareJob::Request request;
        request.plan = plan;
        request.folder = data.folder.getChildFile ("share");
        ShareJob job (std::move (request), nullptr, nullptr);
        job.renderOffline = [] (const SessionData& session, int player, std::shared_ptr<const SampleData>,
                                const OfflineRenderOptions&, std::shared_ptr<const KitSet>)
        {
            const int length = session.players[(size_t) player].seqLengthBarsX100;
            OfflineRender r;
            const auto frames = (size_t) ((double) kFrames * length / 800.0);
            r.left.assign (frames, 0.25f);
            r.right.assign (frames, -0.25f);
            r.peak = 0.25f;
            r.bars = length / 100.0;
            r.ok = true;
            return r;
        };
        const double before = highWaterMb();
        job.startThread();
        job.waitForThreadToExit (-1);
        grown = highWaterMb() - before;
    }
    const double loopMb = (double) kFrames * 2 * sizeof (float) / 1048576.0;
    state.counters["high_water_growth_MB"] = grown;
    state.counters["one_loop_MB"] = loopMb;
    state.counters["all_loops_MB"] = loopMb * 2 * kPlayers;
}
BENCHMARK (shareHighWater)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
