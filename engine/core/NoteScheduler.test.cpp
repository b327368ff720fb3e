/*
 * Drives a Transport and an Engine block by block and checks the absolute samples at which strip
 * 0's notes start and stop. A test sets the strip's mode, pushes a pattern, calls start() and then
 * runUntil(), which can be called again after a change to the strip because the transport and the
 * collected lists carry on between calls. Instrument events go to one list and sampler commands to
 * another, and at() picks out the positions of one kind and pitch.
 */
#include "kobu/Engine.h"
#include "kobu/Transport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A bar is 187.5 of these blocks, so odd bar lines fall 256 samples into a block and even ones on
// a block edge.
constexpr int kBlock = 512;
constexpr int64_t kBar = 96000; // 120 BPM at 48 kHz

// kind holds an InstrumentEvent kind in one list and a StripCommand kind in the other, so the two
// lists must not be mixed.
struct Event
{
    int64_t at;
    uint8_t kind;
    int32_t pitch;
};

// Strip 0 plays a part from the transport's start; every block's events (or,
// for sample strips, the commands its voice took) are collected with their
// absolute sample positions.
class Scheduling : public ::testing::Test
{
protected:
    void SetUp() override
    {
        transport.prepare (48000.0);
        transport.setTempo (120.0);
        transport.takePendingTempo();
        engine.prepare (48000.0, kBlock);
    }

    kobu::PlayerState& strip() { return engine.strip (0); }

    // The ASSERT ends only this helper: a failed push fails the test but does not stop it.
    void givePart (std::vector<kobu::Note> notes, double beats = 4.0)
    {
        auto p = std::make_shared<kobu::Pattern>();
        p->notes = std::move (notes);
        p->lengthBeats = beats;
        ASSERT_TRUE (strip().partRing.push (std::move (p)));
    }

    void start()
    {
        strip().launchRequest.store (1);
        transport.setPlaying (true);
        transport.takePendingTempo();
    }

    // Renders whole blocks, so the last one can run past end: from 0, runUntil (kBar) stops at
    // 96256 and collects an event at 96000.
    void runUntil (int64_t end)
    {
        while (transport.getPosition() < end)
        {
            // Read before advance(), because the offsets count from the start of the block being
            // rendered.
            const int64_t a = transport.getPosition();
            transport.takePendingTempo();
            engine.render (transport, out.data(), out.data() + kBlock, kBlock, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr);
            const auto& list = engine.stripAudioOf (0).instrumentEvents;
            for (int k = 0; k < list.count; ++k)
                events.push_back ({ a + list.events[k].offset, list.events[k].kind, list.events[k].pitch });
            auto& voice = engine.stripAudioOf (0).sampler;
            for (int64_t k = 0; k < voice.takenCount; ++k)
            {
                const auto& c = voice.taken[(size_t) k];
                if (c.kind == kobu::StripCommand::NoteOn || c.kind == kobu::StripCommand::NoteOff)
                    commands.push_back ({ a + c.offset, c.kind, (int32_t) c.pitch });
            }
            // Reset after reading, so that the next pass cannot collect the same commands again.
            voice.takenCount = 0;
            transport.advance (kBlock);
            kobu::PatternPtr back;
            // Drained after each block, so that retired patterns do not pile up in the ring during
            // a long run.
            while (strip().retiredPatterns.pop (back)) {}
        }
    }

    std::vector<int64_t> at (const std::vector<Event>& list, uint8_t kind, int32_t pitch) const
    {
        std::vector<int64_t> r;
        for (const auto& e : list)
            if (e.kind == kind && e.pitch == pitch)
                r.push_back (e.at);
        return r;
    }

    kobu::Transport transport;
    kobu::Engine engine;
    std::vector<float> out = std::vector<float> (2 * 8192);
    std::vector<Event> events, commands;
};

TEST_F (Scheduling, ABeatZeroNoteRepeatsEveryBar)
{
    strip().mode = kobu::ModeSynth;
    givePart ({ { 0.0, 1.0, 60, 0.8f } });
    start();
    runUntil (3 * kBar + kBlock);
    // The last block ends at 288768, after the fourth onset at 288000 but before that note's end
    // at 312000, so there is one NoteOff fewer than NoteOns.
    EXPECT_EQ (at (events, kobu::InstrumentEvent::NoteOn, 60), (std::vector<int64_t> { 0, kBar, 2 * kBar, 3 * kBar }));
    EXPECT_EQ (at (events, kobu::InstrumentEvent::NoteOff, 60),
               (std::vector<int64_t> { 24000, kBar + 24000, 2 * kBar + 24000 }));
    // More than 12 beats have played by now, so a value under 4 shows that the beat wraps with the
    // pattern.
    EXPECT_GE (strip().rollBeat.load(), 0.0);
    EXPECT_LT (strip().rollBeat.load(), 4.0);
}

TEST_F (Scheduling, LatencyMovesNoteOnsEarlyAndLeavesNoteOffsWhereWritten)
{
    strip().mode = kobu::ModeLoop;
    strip().loopFollowsRoll = true;
    strip().gateOn = true;
    engine.stripAudioOf (0).sampler.latencyOverride = 1024;
    givePart ({ { 0.0, 1.0, 3, 0.8f } });
    start();
    runUntil (2 * kBar + 30000);
    const auto ons = at (commands, kobu::StripCommand::NoteOn, 3);
    const auto offs = at (commands, kobu::StripCommand::NoteOff, 3);
    // The first onset is at the very start and has no room to be 1024 samples early, so only the
    // last two are compared. The size check keeps the unsigned ons.size() - 2 from wrapping.
    ASSERT_GE (ons.size(), 2u);
    EXPECT_EQ (ons[ons.size() - 2], kBar - 1024);
    EXPECT_EQ (ons.back(), 2 * kBar - 1024);
    EXPECT_EQ (offs.back(), 2 * kBar + 24000);
}

TEST_F (Scheduling, NotesByABlockEdgeSoundExactlyOnce)
{
    strip().mode = kobu::ModeSynth;
    // One sample in beats, so that starts can be written in samples. 1023.7 and 2047.51 each lie
    // in the last sample of a block but round to 1024 and 2048, the first sample of the next.
    const double perSample = 1.0 / 24000.0;
    givePart ({ { 1023.7 * perSample, 0.1, 61, 1 }, { 1024.3 * perSample, 0.1, 62, 1 },
                { 2047.51 * perSample, 0.1, 63, 1 } });
    start();
    // Ends at 96256, before the pattern's second pass reaches these notes near 97024, so a count
    // of two can only mean a repeat at the edge.
    runUntil (kBar);
    for (int32_t pitch : { 61, 62, 63 })
        EXPECT_EQ (at (events, kobu::InstrumentEvent::NoteOn, pitch).size(), 1u) << pitch;
    EXPECT_EQ (at (events, kobu::InstrumentEvent::NoteOn, 61)[0], 1024);
    EXPECT_EQ (at (events, kobu::InstrumentEvent::NoteOn, 63)[0], 2048);
}

TEST_F (Scheduling, AFillSilencesThePartOnItsBarAndEndsAtTheBarEnd)
{
    strip().mode = kobu::ModeSynth;
    givePart ({ { 0, 0.5, 60, 1 }, { 1, 0.5, 60, 1 }, { 2, 0.5, 60, 1 }, { 3, 0.5, 60, 1 } });
    auto fill = std::make_shared<kobu::Pattern>();
    // Written to last until beat 8.5, well past the fill's four beats, so that only a cut can end
    // it on the bar line.
    fill->notes = { { 0.5, 8.0, 70, 1 } };
    fill->lengthBeats = 4;
    ASSERT_TRUE (strip().fillRing.push (std::move (fill)));
    strip().fillBar.store (3);
    start();
    // Bars count from 0. This run stops at 96768, still inside bar 1, so the fill is moved before
    // bar 2 begins.
    runUntil (kBar + kBlock);
    strip().fillBar.store (2); // moved before bar 3 was reached
    runUntil (5 * kBar);

    const auto part = at (events, kobu::InstrumentEvent::NoteOn, 60);
    for (int64_t t : part)
        EXPECT_FALSE (t >= 2 * kBar && t < 3 * kBar) << "the part is silent in the fill bar, at " << t;
    // The block holding 5 * kBar is rendered whole, so the onset on beat 20 is counted too.
    EXPECT_EQ (part.size(), 21u - 4u) << "beats 0 to 20, less the four of bar 2";
    EXPECT_EQ (at (events, kobu::InstrumentEvent::NoteOn, 70), (std::vector<int64_t> { 2 * kBar + 12000 }));
    EXPECT_EQ (at (events, kobu::InstrumentEvent::NoteOff, 70), (std::vector<int64_t> { 3 * kBar }))
        << "cut at the bar's end";
}

TEST_F (Scheduling, AFollowPartSwitchesOnTheNextBarWithoutCuttingAHeldTwin)
{
    strip().mode = kobu::ModeSynth;
    givePart ({ { 2, 4, 60, 1 }, { 1, 0.5, 50, 1 } });
    start();
    // The last block covers sample 48000, so the 60 on beat 2 is already sounding when the follow
    // part arrives.
    runUntil (kBar / 2);

    auto follow = std::make_shared<kobu::Pattern>();
    follow->notes = { { 2, 4, 60, 1 }, { 0, 0.5, 64, 1 } };
    follow->lengthBeats = 4;
    strip().followId.store (-2);
    ASSERT_TRUE (strip().followRing.push (std::move (follow)));
    strip().followBar.store (2);
    runUntil (3 * kBar);

    // The part's 60 starts at beat 2 and holds across bar 1's line; the
    // follow part has the same note, so it is neither cut nor restarted there.
    EXPECT_EQ (at (events, kobu::InstrumentEvent::NoteOn, 60), (std::vector<int64_t> { 48000, kBar + 48000, 2 * kBar + 48000 }));
    // The held 60 is written to end on beat 6, at sample 144000, so an end at 96000 could only
    // come from the switch.
    for (int64_t t : at (events, kobu::InstrumentEvent::NoteOff, 60))
        EXPECT_NE (t, kBar) << "no cut at the switch";
    EXPECT_EQ (at (events, kobu::InstrumentEvent::NoteOn, 64), (std::vector<int64_t> { kBar, 2 * kBar, 3 * kBar }));
    EXPECT_EQ (at (events, kobu::InstrumentEvent::NoteOn, 50), (std::vector<int64_t> { 24000 })) << "the part is gone";
}

TEST_F (Scheduling, AMonoSampleStripSendsOnlyTheFirstNoteOfABlock)
{
    strip().mode = kobu::ModeLoop;
    strip().loopFollowsRoll = true;
    givePart ({ { 0.0, 0.25, 1, 1 }, { 0.004, 0.25, 2, 1 } }); // 96 samples apart
    start();
    // Exactly one block, which holds both onsets, at samples 0 and 96.
    runUntil (kBlock);
    EXPECT_EQ (at (commands, kobu::StripCommand::NoteOn, 1).size(), 1u);
    EXPECT_TRUE (at (commands, kobu::StripCommand::NoteOn, 2).empty());
}

TEST_F (Scheduling, StopForgetsTheClockAndTheSoundingNotes)
{
    strip().mode = kobu::ModeSynth;
    givePart ({ { 0, 4, 60, 1 } });
    start();
    runUntil (kBar / 2);
    EXPECT_EQ (engine.stripAudioOf (0).scheduler.soundingCount, 1);
    transport.setPlaying (false);
    // The scheduler's state is read only after one more block has been rendered with the transport
    // stopped.
    engine.render (transport, out.data(), out.data() + kBlock, kBlock, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
    EXPECT_FALSE (engine.stripAudioOf (0).scheduler.running);
    EXPECT_EQ (engine.stripAudioOf (0).scheduler.soundingCount, 0);
}
} // namespace
