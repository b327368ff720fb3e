/*
 * Drives a whole engine block by block and checks when launch options take effect and what comes
 * back afterwards. A test builds an option, pushes it into the engine, renders blocks until
 * optionsAdopted moves, then reads clip states, the commands a strip's sampler took and the
 * retired options. Time comes from the rig's transport, so landings are checked against bar lines
 * in samples. The last test runs rendering and launching on two threads and counts the allocations
 * of the rendering one.
 */
#include "kobu/Engine.h"
#include "kobu/LaunchOption.h"
#include "kobu/SampleData.h"
#include "kobu/Transport.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
constexpr int kBlock = 512;

// An engine at 48 kHz, 120 BPM (24000 samples a beat, 96000 a bar), driven
// block by block the way the Rig does it.
struct Rig120
{
    // The tempo is set and then taken at once, so the transport already runs at 120 BPM before the
    // first block is rendered.
    Rig120()
    {
        transport.prepare (48000.0);
        transport.setTempo (120.0);
        transport.takePendingTempo();
        engine.prepare (48000.0, kBlock);
    }

    // Keeps the order of one audio callback: take a pending tempo, render at the current position,
    // then advance. Advancing before the render would shift each landing by a block. A shorter
    // frames value lets a test stop at an exact sample, as the late restart test does to reach
    // 94000.
    void block (int frames = kBlock)
    {
        transport.takePendingTempo();
        engine.render (transport, outL.data(), outR.data(), frames, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
        transport.advance (frames);
    }

    void play()
    {
        transport.setPlaying (true);
        transport.takePendingTempo();
    }

    // Commands the sample voice of strip i took, oldest first.
    std::vector<kobu::StripCommand> taken (int i)
    {
        // takenCount goes on counting while the array keeps only the last kKept commands, so
        // reading starts at takenCount - kKept, or at 0 while fewer were taken. The modulo then
        // finds the slot of each command.
        auto& v = engine.stripAudioOf (i).sampler;
        std::vector<kobu::StripCommand> out;
        for (int64_t k = std::max<int64_t> (0, v.takenCount - kobu::SampleVoice::kKept); k < v.takenCount; ++k)
            out.push_back (v.taken[(size_t) (k % kobu::SampleVoice::kKept)]);
        return out;
    }

    // Resetting the count is enough, since taken() reads nothing at or above it. Tests call this
    // to see only the commands of the next step.
    void forget (int i) { engine.stripAudioOf (i).sampler.takenCount = 0; }

    kobu::Transport transport;
    kobu::Engine engine;
    std::vector<float> outL = std::vector<float> (8192), outR = std::vector<float> (8192);
};

// Makes an option with a full set of 24 players and its lanes as makeOption left them. The ticket
// is how a test recognises the option again when it is adopted or retired.
kobu::OptionPtr option (int64_t ticket)
{
    auto o = kobu::makeOption();
    o->ticket = ticket;
    o->session.players.resize (24);
    return o;
}

TEST (SceneRing, OnlyTheNewestOfQueuedSnapshotsLands)
{
    Rig120 r;
    // Three options fit into the ring without a block being rendered, so the fourth one below
    // meets a full ring.
    for (int t = 1; t <= 3; ++t)
        ASSERT_TRUE (r.engine.pushOption (option (t)));

    auto sample = std::make_shared<const kobu::SampleData> ("s", "/s.wav", std::vector<float> (10), std::vector<float> (10), 48000.0f);
    auto fourth = option (4);
    fourth->lanes[0].used = true;
    fourth->lanes[0].sample = sample;
    // Even a refused push takes the option out of the caller's pointer. With the option gone, the
    // test's own pointer is the only owner of the sample left, hence the use count of 1.
    EXPECT_FALSE (r.engine.pushOption (std::move (fourth)));
    EXPECT_EQ (fourth, nullptr);
    EXPECT_EQ (sample.use_count(), 1) << "a refused snapshot is freed at once";

    r.block();
    EXPECT_EQ (r.engine.adoptedTicket.load(), 3);
    // One block drains all three queued options but counts a single adoption: tickets 1 and 2 are
    // passed over and only 3 lands.
    EXPECT_EQ (r.engine.optionsAdopted.load(), 1);
    std::vector<int64_t> retired;
    std::vector<bool> landed;
    while (auto o = r.engine.popRetiredOption())
    {
        retired.push_back (o->ticket);
        landed.push_back (o->done);
    }
    // The options passed over come back too, in the order they were pushed. Their done flag stays
    // false, which tells them apart from the one that landed.
    EXPECT_EQ (retired, (std::vector<int64_t> { 1, 2, 3 }));
    EXPECT_EQ (landed, (std::vector<bool> { false, false, true }));
}

TEST (SceneRing, AFullReturnRingKeepsTheFinishedSnapshotCurrent)
{
    Rig120 r;
    // The transport is stopped, so each round lands its option in the very next block. Nobody pops
    // the return ring here, so tickets 10, 11 and 12 stay in it and fill its three places.
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE (r.engine.pushOption (option (10 + round)));
        r.block();
    }
    ASSERT_EQ (r.engine.optionsAdopted.load(), 3) << "three landed, the return ring is full";
    ASSERT_TRUE (r.engine.pushOption (option (20)));
    r.block();
    EXPECT_EQ (r.engine.adoptedTicket.load(), 20) << "it lands, then has to stay current";
    ASSERT_TRUE (r.engine.pushOption (option (21)));
    // Two blocks rather than one show that 21 keeps waiting. Adopting it would leave 20 with no
    // place to go back to.
    r.block();
    r.block();
    EXPECT_EQ (r.engine.adoptedTicket.load(), 20) << "the next one waits while the ring is full";
    // Taking out ticket 10 frees one place. In the next block 20 goes back through it and 21 can
    // land.
    EXPECT_EQ (r.engine.popRetiredOption()->ticket, 10);
    r.block();
    EXPECT_EQ (r.engine.adoptedTicket.load(), 21);
    std::vector<int64_t> rest;
    while (auto o = r.engine.popRetiredOption())
        rest.push_back (o->ticket);
    // Ticket 21 is missing from the list because it is the current option now and the ring is full
    // again with these three.
    EXPECT_EQ (rest, (std::vector<int64_t> { 11, 12, 20 }));
}

TEST (Landing, OnTheNextBarLineOrAtOnceWhenStopped)
{
    {
        Rig120 r;
        r.engine.strip (0).mode = kobu::ModeSynth; // no latency
        auto o = option (1);
        o->lanes[0].used = true;
        o->lanes[0].play = true;
        r.engine.pushOption (std::move (o));
        r.block();
        EXPECT_EQ (r.engine.optionsAdopted.load(), 1) << "stopped: lands in the next block";
        EXPECT_EQ (r.engine.strip (0).clipState.load(), 1) << "queued until the transport starts";
    }
    {
        Rig120 r;
        r.play();
        // Ten blocks bring the position to 5120, well inside bar 0, so the option has to wait for
        // the line at 96000.
        for (int b = 0; b < 10; ++b)
            r.block();
        r.engine.pushOption (option (1));
        int blocks = 0;
        // The limit of 400 blocks is 204800 samples, past the second bar line, so a landing that
        // never comes fails the check below and does not hang the test.
        while (r.engine.optionsAdopted.load() == 0 && blocks < 400)
        {
            r.block();
            // The loop leaves after the landing block has been advanced over. 187 blocks of 512
            // make 95744, and the block that starts there ends at 96256.
            ++blocks;
        }
        // The bar line at 96000 falls in the block that starts at 95744.
        EXPECT_EQ (r.transport.getPosition(), 95744 + kBlock);
    }
}

TEST (Landing, ALaunchedSampleOvertakesTheSamplesStillInTheStripsRing)
{
    Rig120 r;
    auto sample = [] (const char* name) {
        return std::make_shared<const kobu::SampleData> (name, std::string ("/") + name + ".wav",
                                                         std::vector<float> (480), std::vector<float> (480), 48000.0f);
    };
    auto& ps = r.engine.strip (0);
    std::vector<std::shared_ptr<const kobu::SampleData>> older { sample ("a"), sample ("b"), sample ("c") };
    // These three are pushed before the option and no block runs in between, so they are still
    // waiting in the strip's own ring when the launch lands.
    for (const auto& s : older)
        ASSERT_TRUE (ps.sampleRing.push (s));
    const auto launched = sample ("the cell's");
    auto o = option (1);
    o->lanes[0].used = o->lanes[0].play = o->lanes[0].restart = true;
    o->lanes[0].sample = launched;
    r.engine.pushOption (std::move (o));
    for (int b = 0; b < 8; ++b)
        r.block();

    ASSERT_EQ (r.engine.optionsAdopted.load(), 1);
    EXPECT_EQ (r.engine.stripAudioOf (0).sampler.sample, launched);
    // The ring has to be emptied by the landing. A sample left in it could replace the launched
    // one in a later block.
    EXPECT_TRUE (ps.sampleRing.empty());
    std::vector<std::shared_ptr<const kobu::SampleData>> back;
    // Each pop fills s and the body moves it out again, so s holds nothing by the next pop. The
    // order of back is the order in which the samples were retired.
    for (std::shared_ptr<const kobu::SampleData> s; ps.retiredSamples.pop (s);)
        back.push_back (std::move (s));
    EXPECT_EQ (back, older) << "the older ones come back unplayed, to be freed off the audio thread";
}

TEST (Landing, ALateRestartMovesOneBarOnlyOnce)
{
    Rig120 r;
    r.play();
    // Play up to 2000 samples before bar 1.
    while (r.transport.getPosition() + kBlock <= 96000 - 2000)
        r.block();
    // Whole blocks reach 93696, since one more would end at 94208. The remaining 304 frames are
    // rendered as a short block to stand exactly at 94000.
    r.block (96000 - 2000 - (int) r.transport.getPosition());
    ASSERT_EQ (r.transport.getPosition(), 94000);
    // A latency of 1000 samples uses up half of the 2000 left before the bar line. It is set on
    // strip 2, the one strip the option restarts.
    r.engine.stripAudioOf (2).sampler.latencyOverride = 1000;

    auto o = option (5);
    o->lanes[2].used = true;
    o->lanes[2].restart = true;
    o->lanes[2].play = true;
    r.engine.pushOption (std::move (o));
    // The bound at bar 4 ends the loop if the option never lands. It lies beyond bar 3, so a
    // restart that moved twice would still land and then fail the upper limit below.
    while (r.engine.optionsAdopted.load() == 0 && r.transport.getPosition() < 96000 * 4)
        r.block();
    // 2000 - 1000 - 1536 < 0: bar 1 is too close, so bar 2 it is.
    EXPECT_GT (r.transport.getPosition(), 192000);
    // Together the two limits say that the landing block is the one that contains 192000. A second
    // move would end beyond 288000.
    EXPECT_LE (r.transport.getPosition(), 192000 + kBlock);
}

TEST (Landing, AFullSnapshotStopsTheStripsItDoesNotName)
{
    Rig120 r;
    r.play();
    // All strips are asked to play while the position is 0, a bar line. The loop below waits for
    // strip 23, and the Start commands are then forgotten so that only what the option causes is
    // counted.
    for (int i = 0; i < 24; ++i)
        r.engine.strip (i).launchRequest.store (1);
    while (r.engine.strip (23).clipState.load() != 2)
        r.block();
    for (int i = 0; i < 24; ++i)
        r.forget (i);

    r.engine.master.masterVolume.value = 0.3f;
    auto o = option (9);
    o->session.masterVolume = 0.6f;
    for (int i = 0; i < 4; ++i)
    {
        o->lanes[(size_t) i].used = true;
        o->lanes[(size_t) i].play = true;
    }
    r.engine.pushOption (std::move (o));
    while (r.engine.optionsAdopted.load() == 0)
        r.block();
    // Distance from the start of the landing block to the bar line. For a block from 95744 to
    // 96256, (96256 - 512) % 96000 is 95744, which leaves 256 samples.
    const int landing = (int) (r.transport.getPosition() % 96000 == 0 ? 0 : 96000 - (r.transport.getPosition() - kBlock) % 96000);
    for (int i = 0; i < 24; ++i)
    {
        SCOPED_TRACE (i);
        const auto cmds = r.taken (i);
        if (i < 4)
        {
            EXPECT_EQ (r.engine.strip (i).clipState.load(), 2);
            // These lanes ask for no restart and bring no sample or part, so a strip that already
            // plays goes on without any command.
            EXPECT_TRUE (cmds.empty());
        }
        else
        {
            EXPECT_EQ (r.engine.strip (i).clipState.load(), 0);
            ASSERT_EQ (cmds.size(), 1u);
            EXPECT_EQ (cmds[0].kind, kobu::StripCommand::Release);
            // The release has to fall on the bar line inside the block, at sample 256 in the
            // example above, and not at the start of the block.
            EXPECT_EQ (cmds[0].offset, landing % kBlock);
        }
    }
    EXPECT_EQ (r.engine.master.masterVolume.value.load(), 0.6f) << "a full snapshot sets the master";

    auto partial = option (10);
    partial->keepSettings = 1;
    partial->session.masterVolume = 0.1f;
    // No lane is marked as used here, but play is on in each, the same state in which the builders
    // for partial options leave the strips they don't touch.
    for (auto& lane : partial->lanes)
        lane.play = true;
    r.engine.pushOption (std::move (partial));
    while (r.engine.optionsAdopted.load() == 1)
        r.block();
    EXPECT_EQ (r.engine.master.masterVolume.value.load(), 0.6f) << "keep-settings leaves the master alone";
}

TEST (FollowTransport, StopReleasesRestartStartsOnTheNextBarAndStopCancels)
{
    Rig120 r;
    r.play();
    r.engine.strip (0).launchRequest.store (1);
    // Position 0 is a bar line, so the strip starts in the first block at offset 0. The other two
    // blocks show that no second Start follows.
    for (int b = 0; b < 3; ++b)
        r.block();
    ASSERT_EQ (r.engine.strip (0).clipState.load(), 2);
    const auto starts = r.taken (0);
    ASSERT_EQ (starts.size(), 1u);
    EXPECT_EQ (starts[0].kind, kobu::StripCommand::Start);
    EXPECT_EQ (starts[0].offset, 0);
    r.forget (0);

    r.transport.setPlaying (false);
    r.block();
    // The clip goes back to state 1, queued, and not to 0. That is why it starts again below
    // without a new launch request.
    EXPECT_EQ (r.engine.strip (0).clipState.load(), 1);
    auto cmds = r.taken (0);
    ASSERT_EQ (cmds.size(), 1u);
    EXPECT_EQ (cmds[0].kind, kobu::StripCommand::Release);
    EXPECT_EQ (cmds[0].offset, 0);
    r.forget (0);

    r.play();
    r.block();
    EXPECT_EQ (r.engine.strip (0).clipState.load(), 2) << "the transport starts at 0, a bar line";
    EXPECT_EQ (r.taken (0).size(), 1u);

    // A strip queued for the next bar, then asked to stop before it.
    r.engine.strip (1).launchRequest.store (1);
    // The position is 512 by now, past the bar line at 0, so strip 1 can only queue for bar 1.
    r.block();
    ASSERT_EQ (r.engine.strip (1).clipState.load(), 1);
    r.engine.strip (1).launchRequest.store (2);
    // 200 blocks are 102400 samples and cross the line at 96000, where strip 1 would have started
    // had the stop request not cancelled it.
    for (int b = 0; b < 200; ++b)
        r.block();
    EXPECT_EQ (r.engine.strip (1).clipState.load(), 0);
}

TEST (Patterns, LengthFromTheNotes)
{
    struct Case { double end; double beats; };
    // The length is 4 beats doubled until the last note's end fits, with 128 as the cap: 4.1 gives
    // 8, 9 gives 16, 17 gives 32 and 300 stays at 128. An end a tiny rounding error past 4 must
    // still give 4 and not double the pattern.
    for (const auto c : { Case { 4.0000000005, 4 }, Case { 4.0000000001, 4 }, Case { 4.1, 8 }, Case { 9, 16 },
                          Case { 300, 128 }, Case { 17, 32 }, Case { 128, 128 }, Case { 0.5, 4 } })
    {
        std::vector<kobu::Note> notes { { c.end - 0.5, 0.5, 0, 0.8f } };
        EXPECT_DOUBLE_EQ (kobu::patternLengthBeats (notes), c.beats) << c.end;
    }
    EXPECT_DOUBLE_EQ (kobu::patternLengthBeats ({}), 4.0);
    // A given length is in hundredths of a bar and wins over the notes: 200 is 2 bars of 4 beats,
    // so 8.
    EXPECT_DOUBLE_EQ (kobu::makePartPattern ({}, 200)->lengthBeats, 8.0);
}

TEST (AudioThread, TenThousandBlocksOfLaunchesAndPatternSwapsAllocateNothing)
{
    Rig120 r;
    r.play();
    for (int i = 0; i < 8; ++i)
    {
        // Alternating modes put both synth and loop strips through the same launches and pattern
        // swaps.
        r.engine.strip (i).mode = i % 2 == 0 ? kobu::ModeSynth : kobu::ModeLoop;
        r.engine.strip (i).loopFollowsRoll = true;
        r.engine.strip (i).launchRequest.store (1);
    }

    constexpr int32_t kOptions = 10;
    std::atomic<bool> done { false };
    std::atomic<size_t> audioAllocations { 0 };
    std::thread audio ([&] {
        // The counter is made inside the audio thread. The message thread allocates all the time,
        // so only allocations of the rendering thread may count.
        kobu::test::ScopedAllocationCounter counter;
        // Ten thousand blocks, and on until the message side's options went
        // in, however the two threads share a busy machine; the last bound
        // only ends a run that adopts none.
        for (int b = 0; (b < 10000 || r.engine.optionsAdopted.load() <= kOptions) && b < 10000000; ++b)
        {
            r.block();
            // 97 leaves a remainder of 1 when divided by 8, so the fill moves on by one strip each
            // time and reaches all eight in turn.
            if (b % 97 == 0)
                r.engine.strip (b % 8).fillBar.store (r.transport.barAt (r.transport.getPosition()) + 1);
        }
        // The count is stored before done is set, and done is what lets the message thread go on
        // to the check.
        audioAllocations = counter.count();
        done = true;
    });

    // The message thread: launches, parts, fills and follow parts, and it
    // frees whatever comes back.
    int64_t ticket = 0;
    while (! done)
    {
        auto o = option (++ticket);
        for (int i = 0; i < 8; ++i)
        {
            auto& lane = o->lanes[(size_t) i];
            lane.used = lane.play = true;
            lane.hasPart = true;
            lane.part = kobu::makePartPattern ({ { 0, 1, 60, 1 }, { 1.5, 0.25, 62, 0.5f } }, 0);
            // Each third ticket restarts the strips and the others only swap their parts, so both
            // ways of landing run many times.
            lane.restart = ticket % 3 == 0;
        }
        // The result is ignored on purpose of load: this loop may push faster than options land,
        // and a refused option is simply freed here on the message thread.
        r.engine.pushOption (std::move (o));
        for (int i = 0; i < 8; ++i)
        {
            auto& ps = r.engine.strip (i);
            ps.partRing.push (kobu::makePartPattern ({ { 0.5, 0.5, 64, 1 } }, 100));
            ps.fillRing.push (kobu::makePartPattern ({ { 0, 0.25, 65, 1 } }, 100));
            ps.followId.store (-2);
            ps.followRing.push (kobu::makePartPattern ({ { 0, 2, 60, 1 } }, 0));
            ps.followBar.store (r.transport.barAt (r.transport.getPosition()) + 1);
            kobu::PatternPtr back;
            // Patterns that the strips are done with are released on this thread. The loop has to
            // keep draining them, since freeing one on the audio thread would break the rule under
            // test.
            while (ps.retiredPatterns.pop (back))
                back.reset();
        }
        while (auto back = r.engine.popRetiredOption())
            back.reset();
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    audio.join();
    EXPECT_EQ (audioAllocations.load(), 0u);
    EXPECT_GT (r.engine.optionsAdopted.load(), kOptions);
}
} // namespace
