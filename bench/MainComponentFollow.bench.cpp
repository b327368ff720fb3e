// The band that follows the MASTER: followMaster when nothing changed (the
// master tick calls it 24 times a second), the full re-render of 23
// followers and every cell of a full grid when the MCP changes, and the
// audio block in which all 24 players adopt new follow patterns at one bar,
// with what that block allocated and freed (both must stay 0).

#include "shell/MainComponent.h"

#include "AllocationCounter.h"

#include "kobu/harmony/GridContext.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using kobu::bench::Folder;
using kobu::bench::guiServices;
using kobu::bench::QuietRig;

// Four chords of four beats, each span starting where the track has ended so far. The quality is
// picked from the unshifted root, so the minor chord stays first under any shift: a shift of 3
// gives roots 0, 8, 3 and 10 with only the 0 minor. The key is the same for every shift.
kobu::harmony::ChordTrack progression (int shift)
{
    kobu::harmony::ChordTrack t;
    const int roots[] = { 9, 5, 0, 7 };
    for (const int r : roots)
    {
        t.spans.push_back ({ t.beats, 4.0, (r + shift) % 12, r == 9 ? "m" : "M", -1 });
        t.beats += 4.0;
    }
    t.key = { 0, 0, 1.0f, 3 };
    return t;
}

// Sixteen quarter-beat steps, four beats in all, climbing by semitones within 48 to 59. The
// player's number turns the line: player 3 starts on 51 and wraps to 48 at step 9.
std::vector<kobu::Note> line (int player)
{
    std::vector<kobu::Note> notes;
    for (int s = 0; s < 16; ++s)
        notes.push_back ({ s * 0.25, 0.2, 48 + (player + s) % 12, 0.8f });
    return notes;
}

/** 23 SYNTH followers and a master, each with a one-bar line. */
void band (MainComponent& main, kobu::Rig& rig)
{
    // The last slot leads, which leaves strips 0 to 22 as the followers.
    main.projectBlocks().master.slot = 23;
    for (int p = 0; p < 24; ++p)
    {
        rig.engine.strip (p).mode.store (kobu::ModeSynth);
        main.players().setShelfForTests (p, 4 + p % 4, -1);
        main.players().setPlayerNotes (p, line (p));
    }
}

// Stands in for the audio thread, which would pop these rings: the benchmarks that call it render
// no block, so patterns would pile up from pass to pass. It is the consumer's side, so don't call
// it while another thread renders the rig.
void drainFollowRings (kobu::Rig& rig)
{
    for (int p = 0; p < 24; ++p)
    {
        auto& ps = rig.engine.strip (p);
        for (kobu::PatternPtr x; ps.followRing.pop (x);)
            x.reset();
        for (kobu::PatternPtr x; ps.partRing.pop (x);)
            x.reset();
    }
}

void followWhenNothingChanged (benchmark::State& state)
{
    guiServices();
    Folder folder;
    QuietRig rig;
    MainComponent main (rig);
    band (main, rig);
    main.projectBlocks().mcp.track = progression (0);
    // The track is written straight into the block, so its generation is raised by hand before
    // followMaster. The call after it does the first render here, leaving the timed calls with an
    // unchanged track and generation.
    ++main.builder().buildState().progressionGeneration;
    main.lead().followMaster();
    drainFollowRings (rig);
    for (auto _ : state)
        main.lead().followMaster();
}
BENCHMARK (followWhenNothingChanged)->Unit (benchmark::kMicrosecond);

void followANewMcpWithAFullGrid (benchmark::State& state)
{
    guiServices();
    Folder folder;
    QuietRig rig;
    MainComponent main (rig);
    band (main, rig);
    auto& grid = main.getSceneGrid();
    const auto session = main.project().captureSession();
    for (auto& cell : grid.cells)
    {
        cell.used = true;
        cell.session = session;
        for (size_t p = 0; p < 24; ++p)
        {
            cell.running[p] = true;
            // The line is stored as degrees read against the unshifted progression.
            cell.session.players[p].roles
                = kobu::harmony::degreesFromNotes ({ line ((int) p), 4.0 }, progression (0), 1);
        }
    }
    int shift = 0;
    for (auto _ : state)
    {
        // The shift is raised before use, so the first pass already differs from the progression
        // the cells were made with, and each pass differs from the one before.
        main.projectBlocks().mcp.track = progression (++shift % 12);
        ++main.builder().buildState().progressionGeneration;
        main.lead().followMaster();
        state.PauseTiming();
        drainFollowRings (rig);
        state.ResumeTiming();
    }
}
BENCHMARK (followANewMcpWithAFullGrid)->Unit (benchmark::kMillisecond);

void adoptFollowPatternsAtOneBar (benchmark::State& state)
{
    guiServices();
    Folder folder;
    QuietRig rig;
    MainComponent main (rig);
    band (main, rig);
    rig.prepareForDevice (48000.0, 512, 0, 0, "bench");
    std::vector<float> l (512), r (512);
    size_t allocations = 0, frees = 0;
    int shift = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        main.projectBlocks().mcp.track = progression (++shift % 12);
        ++main.builder().buildState().progressionGeneration;
        main.lead().followMaster(); // stopped: every follower lands at once
        // Done while timing is paused and before the counter exists, so clearing up after the last
        // block is charged neither to the time nor to the frees.
        main.players().collectRetired ();
        state.ResumeTiming();
        // Created after followMaster, so the patterns built there are not counted, only what
        // happens from here to the end of the render.
        kobu::test::ScopedAllocationCounter counter;
        rig.render (nullptr, 0, l.data(), r.data(), 512, nullptr, nullptr);
        allocations += counter.count();
        frees += counter.freeCount();
    }
    // Totals over all timed blocks, not an average, so a single allocation in any one of them
    // shows.
    state.counters["block_allocations"] = (double) allocations;
    state.counters["block_frees"] = (double) frees;
}
BENCHMARK (adoptFollowPatternsAtOneBar)->Unit (benchmark::kMicrosecond);
} // namespace
