/*
 * Drives a MIDI router with hand-made messages, computer-key calls and a settable clock, then
 * checks what came out in three places: the command queue of each player strip, the ring of map
 * events, and the log of a fake output. Most tests call the device handler, the block scheduler
 * and the timer callback directly on the test thread, so each step has finished before the next
 * assertion; two tests add real threads to exercise the shared queues. Reading a queue empties it,
 * so the order of assertions within a test matters: each check sees just what arrived since the
 * previous read. The fixture's setup opens two of three fake inputs, and tests refer to them by
 * index in opening order, 0 for Keys and 1 for Pads.
 */
#include "kobu/Diagnostics.h"
#include "kobu/Engine.h"
#include "kobu/InputRouting.h"
#include "kobu/Recorders.h"
#include "kobu/Transport.h"
#include "kobu/ui/MidiRouter.h"

#include "AllocationCounter.h"
#include "FakeMidiDevices.h"
#include "ScopedAppDataFolder.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using kobu::test::FakeDevices;
using kobu::test::SentLog;
using kobu::ui::MidiMap;
using kobu::ui::MidiRouter;

// Milliseconds. Global because the router takes the clock as a plain function pointer, which
// cannot carry a fixture; setup puts it back to 1000 so that no test inherits another's time.
std::atomic<double> fakeNowMs { 1000.0 };
double fakeNow() { return fakeNowMs.load(); }

juce::MidiMessage on (int key, int velocity, int channel = 1)
{
    // Channels count from 1 here while the status byte counts from 0: channel 5 gives 0x90 + 5 - 1
    // = 0x94.
    return juce::MidiMessage (0x90 + channel - 1, key, velocity);
}
juce::MidiMessage off (int key, int channel = 1) { return juce::MidiMessage (0x80 + channel - 1, key, 0); }
juce::MidiMessage cc (int number, int value, int channel = 1)
{
    return juce::MidiMessage (0xB0 + channel - 1, number, value);
}

// Empties the queue and returns its commands oldest first. A second call returns nothing unless
// something was queued in between, which is how the tests separate one step's commands from the
// next.
std::vector<kobu::StripCommand> drain (kobu::PlayerState& ps)
{
    std::vector<kobu::StripCommand> out;
    kobu::StripCommand c;
    while (ps.commands.tryPop (c))
        out.push_back (c);
    return out;
}

/** A router on two fake inputs ("Keys" the default, "Pads") and one output,
    player 3 linked omni to the default device and played by the keyboard. */
class MidiRouterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fakeNowMs = 1000.0;
        transport.prepare (48000.0);
        transport.setTempo (120.0);
        // Consumes the tempo change just made, so that a pending tempo seen later can only come
        // from the test itself. The clock tests rely on it reading 0.0 when nothing is pending.
        transport.takePendingTempo();
        auto d = std::make_unique<FakeDevices>();
        // The router takes ownership below, so a plain pointer is kept to alter the device lists
        // and failures during a test.
        devices = d.get();
        devices->inputs = { "Keys", "Pads", "Knobs" };
        devices->outputs = { "Out A", "Out B" };
        // The log is shared, so it can still be read whatever the router does with the devices.
        sent = devices->log;
        router.useDevices (std::move (d));
        router.useClock (&fakeNow);
        router.setMatrix (&routing);
        routing.setLink (3, "", 0);
        // Knobs exists but is left closed, so index 2 stands for a device that is not open.
        router.openInputs ({ "Keys", "Pads" });
        router.setKeyboardPlayer (3);
    }
    // Closes the output while the whole fixture is still alive, before member destruction begins.
    void TearDown() override { router.openOutput ({}); }

    void play() noexcept
    {
        transport.setPlaying (true);
        transport.takePendingTempo();
    }
    std::vector<kobu::StripCommand> commands (int player) { return drain (engine.strip (player)); }
    // Counts by draining every strip, so it also leaves all queues empty. Called after one strip
    // has been read, a result of 0 proves that no other strip received anything.
    int queuedAnywhere()
    {
        int n = 0;
        for (int i = 0; i < kobu::Engine::kStrips; ++i)
            n += (int) commands (i).size();
        return n;
    }
    // Tests compare this counter with an earlier reading; its absolute value carries no meaning
    // for them.
    int32_t allOffCount (int player) { return engine.strip (player).heldNotesVersion.load(); }

    // Declared first so that it is destroyed last. The router comes after the transport, engine,
    // recorder, routing and map it refers to, and is therefore destroyed before them; reordering
    // these members would leave it with dangling references.
    juce::ScopedJuceInitialiser_GUI juce;
    kobu::test::ScopedAppDataFolder data;
    kobu::Transport transport;
    kobu::Engine engine;
    kobu::NoteRecorder recorder;
    kobu::MidiRouting routing;
    MidiMap map;
    MidiRouter router { transport, engine, recorder };
    // Not owned: valid as long as the router keeps the devices it was given in setup.
    FakeDevices* devices = nullptr;
    std::shared_ptr<SentLog> sent;
};

// -----------------------------------------------------------------------------
// Notes

TEST_F (MidiRouterTest, ANoteOnPlaysTheLinkedKeyboardPlayerOnce)
{
    // The note-on must carry the strip's marker as its start position. 0.375 is exact in binary,
    // so the float can be compared for equality.
    engine.strip (3).markerS.value = 0.375f;
    router.handleFromDevice (0, on (64, 100));
    const auto c = commands (3);
    ASSERT_EQ (c.size(), 1u) << "linked and keyboard player at once: one note-on";
    EXPECT_EQ (c[0].kind, kobu::StripCommand::NoteOn);
    EXPECT_EQ (c[0].offset, 0);
    EXPECT_EQ (c[0].startFraction, 0.375f);
    // Pitch is in semitones from key 60: 64 - 60 = 4.
    EXPECT_EQ (c[0].pitch, 4.0f);
    EXPECT_FLOAT_EQ (c[0].velocity, 100.0f / 127.0f);
    EXPECT_EQ (c[0].noteSlot, 1);
    EXPECT_EQ (routing.lamp (3), 1.0f);
    EXPECT_EQ (queuedAnywhere(), 0);

    router.handleFromDevice (0, on (64, 0));
    const auto o = commands (3);
    ASSERT_EQ (o.size(), 1u);
    EXPECT_EQ (o[0].kind, kobu::StripCommand::NoteOff) << "velocity 0 is a note-off";
    EXPECT_EQ (o[0].pitch, 4.0f);
    // The velocity-0 message has already released the key, so this second release must find no
    // recorded player.
    router.handleFromDevice (0, off (64));
    EXPECT_EQ (queuedAnywhere(), 0) << "a key that reached nobody releases nobody";
}

// The router must remember who received each note-on. Looking up the current links at release time
// would leave a note sounding on a player whose link changed while the key was down.
TEST_F (MidiRouterTest, ANoteOffReachesThePlayersOfItsNoteOnWhateverTheRoutingIsNow)
{
    routing.setLink (5, "Pads", 2);
    router.handleFromDevice (1, on (60, 90, 2));
    EXPECT_EQ (commands (5).size(), 1u);
    EXPECT_TRUE (commands (3).empty()) << "Pads is not the default device";

    // Moves player 5 to another device and channel while its key is down. The release still
    // arrives from Pads on channel 2, which no link matches any more.
    routing.setLink (5, "Keys", 7);
    routing.clearLink (3);
    router.handleFromDevice (1, off (60, 2));
    const auto c = commands (5);
    ASSERT_EQ (c.size(), 1u);
    EXPECT_EQ (c[0].kind, kobu::StripCommand::NoteOff);

    routing.setLink (3, "", 0);
    routing.setLink (5, "Pads", 0);
    // The same key and channel from two devices, each reaching a different player. The record of
    // sounding keys does not tell the devices apart, so the first release clears both players and
    // the second finds nothing left.
    router.handleFromDevice (0, on (62, 90));
    router.handleFromDevice (1, on (62, 90));
    EXPECT_EQ (commands (3).size(), 1u);
    EXPECT_EQ (commands (5).size(), 1u);
    router.handleFromDevice (1, off (62));
    EXPECT_EQ (commands (3).size(), 1u) << "the two devices share the key: the first note-off releases both";
    EXPECT_EQ (commands (5).size(), 1u);
    router.handleFromDevice (0, off (62));
    EXPECT_EQ (queuedAnywhere(), 0);
}

TEST_F (MidiRouterTest, KeysOutsideTheHeldRangeArePlayedButNotHeld)
{
    auto& ps = engine.strip (3);
    // Offsets -40 and +40 from key 60, one beyond each end of the range that the two 64-bit held
    // words cover.
    for (const int key : { 20, 100 })
    {
        router.handleFromDevice (0, on (key, 64));
        EXPECT_EQ (ps.heldNotes[0].load() | ps.heldNotes[1].load(), 0u) << key;
        const auto c = commands (3);
        ASSERT_EQ (c.size(), 1u);
        // The pitch is not clamped to the held range: key 20 plays at -40 and key 100 at 40.
        EXPECT_EQ (c[0].pitch, (float) (key - 60));
        router.handleFromDevice (0, off (key));
        EXPECT_EQ (commands (3).size(), 1u);
    }
    router.handleFromDevice (0, on (96, 64));
    // Offset 36 lands on bit 64 + 8 = 72, so bit 0 of the first word stands for offset -36, which
    // is key 24.
    EXPECT_EQ (ps.heldNotes[1].load(), uint64_t { 1 } << 8) << "offset 36 is held";
}

// In kit mode the pitch is a pad number instead of a distance from key 60: key 38 gives 1, where a
// melodic player would get 38 - 60 = -22. A key without a pad queues no command at all.
TEST_F (MidiRouterTest, KitPlayersTakeTheirPadsOnly)
{
    engine.strip (3).mode = kobu::ModeKit;
    router.handleFromDevice (0, on (38, 64));
    router.handleFromDevice (0, on (62, 64));
    router.handleFromDevice (0, on (54, 64));
    const auto c = commands (3);
    ASSERT_EQ (c.size(), 2u) << "note 54 is no pad";
    EXPECT_EQ (c[0].pitch, 1.0f);
    EXPECT_EQ (c[1].pitch, 2.0f);
}

TEST_F (MidiRouterTest, EchoesOnlyNotesThatReachedAPlayer)
{
    router.openOutput ("Out A");
    router.setEchoNotes (true);
    router.handleFromDevice (0, on (64, 127, 5));
    router.handleFromDevice (2, on (65, 100)); // Knobs is not open: reaches nobody
    router.handleFromDevice (0, off (64, 5));
    // Key 65 never reached a player, so its release must not be echoed either; otherwise the
    // receiver would get a note-off without a note-on.
    router.handleFromDevice (2, off (65));
    const auto all = sent->all();
    ASSERT_EQ (all.size(), 2u);
    EXPECT_EQ (all[0].bytes[0], 0x90) << "echoes go out on channel 1";
    EXPECT_EQ (all[0].bytes[1], 64);
    EXPECT_EQ (all[0].bytes[2], 127);
    EXPECT_EQ (all[1].bytes[0], 0x80);
    EXPECT_EQ (all[1].bytes[1], 64);
}

// Computer keys are given as offsets from key 60, so 0 and 7 go out as notes 60 and 67. Changing
// the player has to release held keys first, because their later key-up would be meant for the new
// player.
TEST_F (MidiRouterTest, TheComputerKeysPlayTheKeyboardPlayerAndReleaseOnAChange)
{
    router.openOutput ("Out A");
    router.setEchoNotes (true);
    router.keyNoteOn (0, 0.5f);
    router.keyNoteOn (7, 1.0f);
    EXPECT_EQ (commands (3).size(), 2u);
    router.setKeyboardPlayer (8);
    const auto released = commands (3);
    ASSERT_EQ (released.size(), 2u) << "the held keys are let go on the previous player";
    EXPECT_EQ (released[0].kind, kobu::StripCommand::NoteOff);
    EXPECT_EQ (released[0].pitch, 0.0f) << "in key order";
    EXPECT_EQ (released[1].pitch, 7.0f);
    // Half of 127 is 63.5 and the byte sent is 63, so rounding up would fail here.
    EXPECT_EQ (sent->countOf ({ 0x90, 60, 63 }), 1);
    EXPECT_EQ (sent->countOf ({ 0x80, 60, 0 }), 1);
    EXPECT_EQ (sent->countOf ({ 0x80, 67, 0 }), 1);
    router.keyNoteOn (1, 0.5f);
    EXPECT_EQ (commands (8).size(), 1u);
    // Setting the current player again must be a no-op, or the key still held from the line above
    // would be cut off.
    router.setKeyboardPlayer (8);
    EXPECT_TRUE (commands (8).empty()) << "the same player keeps its keys";
}

// -----------------------------------------------------------------------------
// Map hand-over

TEST_F (MidiRouterTest, WhileALearnWaitsEveryNoteGoesToTheMapAndNoStripSounds)
{
    router.setMap (&map);
    map.startLearn ("x");
    router.handleFromDevice (0, on (60, 100));
    router.handleFromDevice (0, off (60));
    router.handleFromDevice (1, on (61, 100));
    // Checked before the ring is read: not even the linked keyboard player may sound while a learn
    // is waiting.
    EXPECT_EQ (queuedAnywhere(), 0);
    MidiMap::Event e;
    ASSERT_TRUE (router.popMapEvent (e));
    EXPECT_EQ (e.type, MidiMap::Type::note);
    EXPECT_EQ (e.number, 60);
    EXPECT_FALSE (e.release);
    ASSERT_TRUE (router.popMapEvent (e));
    EXPECT_TRUE (e.release);
    ASSERT_TRUE (router.popMapEvent (e));
    EXPECT_EQ (e.device, 1);
    EXPECT_FALSE (router.popMapEvent (e));
}

// The release has two receivers here. The recorded players get it because they got the note-on,
// even though the waiting learn now claims notes, and the map gets it as well.
TEST_F (MidiRouterTest, ALearnBegunWhileAKeyIsHeldLeavesNoStuckNote)
{
    router.setMap (&map);
    router.handleFromDevice (0, on (60, 100));
    ASSERT_EQ (commands (3).size(), 1u);
    map.startLearn ("x");
    router.handleFromDevice (0, off (60));
    const auto c = commands (3);
    ASSERT_EQ (c.size(), 1u) << "the players that got the note-on get its note-off";
    EXPECT_EQ (c[0].kind, kobu::StripCommand::NoteOff);
    EXPECT_EQ (engine.strip (3).heldNotes[0].load() | engine.strip (3).heldNotes[1].load(), 0u);
    MidiMap::Event e;
    ASSERT_TRUE (router.popMapEvent (e)) << "the map sees the release too";
    EXPECT_TRUE (e.release);
}

TEST_F (MidiRouterTest, BoundNotesGoToTheMapAndUnboundOnesToThePlayers)
{
    router.setMap (&map);
    // The inputs were opened in setup, before the map was set, so setting the map must hand over
    // the names already open. An event's device number is an index into this list.
    EXPECT_EQ (map.deviceNames, (std::vector<std::string> { "Keys", "Pads" }));
    MidiMap::Binding b;
    b.type = MidiMap::Type::note;
    b.number = 36;
    b.device = "Pads";
    map.bind (b, "g.pad.0.0");

    router.handleFromDevice (1, on (36, 100));
    // Same key from Keys, which the binding does not name, so it falls through to player 3.
    router.handleFromDevice (0, on (36, 100));
    MidiMap::Event e;
    ASSERT_TRUE (router.popMapEvent (e));
    EXPECT_EQ (e.device, 1);
    EXPECT_FALSE (router.popMapEvent (e)) << "the binding takes the note from Pads only";
    EXPECT_EQ (commands (3).size(), 1u);

    // Nothing is bound to these three, yet they reach the map: only notes are divided between map
    // and players. The bend keeps its full 14-bit value, and channels stay counted from 1.
    router.handleFromDevice (0, juce::MidiMessage::pitchWheel (3, 9000));
    router.handleFromDevice (0, juce::MidiMessage::channelPressureChange (4, 77));
    router.handleFromDevice (0, cc (7, 99, 16));
    ASSERT_TRUE (router.popMapEvent (e));
    EXPECT_EQ (e.type, MidiMap::Type::bend);
    EXPECT_EQ (e.channel, 3);
    EXPECT_EQ (e.value, 9000);
    ASSERT_TRUE (router.popMapEvent (e));
    EXPECT_EQ (e.type, MidiMap::Type::pressure);
    EXPECT_EQ (e.value, 77);
    ASSERT_TRUE (router.popMapEvent (e));
    EXPECT_EQ (e.type, MidiMap::Type::cc);
    EXPECT_EQ (e.channel, 16);
    EXPECT_EQ (e.number, 7);
    EXPECT_EQ (e.value, 99);
}

TEST_F (MidiRouterTest, AllNotesOffIsTheMapsCcWhenAMapIsSet)
{
    router.openOutput ("Out A");
    router.handleFromDevice (0, on (60, 100));
    // Throws away the note-on so that the later empty check concerns the release alone.
    commands (3);

    const int32_t before = allOffCount (3);
    router.setMap (&map);
    router.handleFromDevice (0, cc (123, 0));
    MidiMap::Event e;
    ASSERT_TRUE (router.popMapEvent (e));
    EXPECT_EQ (e.number, 123);
    EXPECT_EQ (allOffCount (3), before) << "with a map CC 123 stops nothing";

    router.setMap (nullptr);
    // Sent on channel 9, where no key is down: without a map the message stops all strips whatever
    // its channel.
    router.handleFromDevice (0, cc (120, 0, 9));
    // The earlier reading came from player 3, so the loop also requires that its note-on left the
    // counter level with the idle strips.
    for (int i = 0; i < kobu::Engine::kStrips; ++i)
        EXPECT_EQ (allOffCount (i), before + 1) << i;
    router.handleFromDevice (0, off (60));
    EXPECT_TRUE (commands (3).empty()) << "the sounding keys were forgotten";
    // The message handler only marks the all-notes-off for sending; the output sees it on the next
    // timer callback, as controller 0x7B = 123 on channel 1.
    EXPECT_EQ (sent->count.load(), 0);
    router.timerCallback();
    EXPECT_EQ (sent->countOf ({ 0xB0, 0x7B, 0x00 }), 1);
    router.timerCallback();
    EXPECT_EQ (sent->countOf ({ 0xB0, 0x7B, 0x00 }), 1) << "sent once";
}

// Spreads an index over all fields so that a mix of two events can be recognised. The low 14 bits
// go to the value and the next 7 to the number; the rest is derived from the same index. Index 300
// gives device 4, channel 13, type 0, number 0, value 300 and release true, as 300 >> 2 = 75 is
// odd.
MidiMap::Event numbered (uint32_t i)
{
    MidiMap::Event e;
    e.device = (int) (i % 8);
    e.channel = 1 + (int) (i % 16);
    e.type = (MidiMap::Type) (i % 4);
    e.number = (int) ((i >> 14) & 127);
    e.value = (int) (i & 16383);
    e.release = ((i >> 2) & 1) != 0;
    return e;
}

/** The index an event was made from; -1 when its fields do not belong together. */
int64_t indexOf (const MidiMap::Event& e)
{
    // Rebuilds the index from value and number, then checks the derived fields against it. Value
    // 300 with channel 14, which belongs to 301, fails because 300 needs channel 13.
    const auto i = (uint32_t) e.value | ((uint32_t) e.number << 14);
    const auto expected = numbered (i);
    const bool whole = expected.device == e.device && expected.channel == e.channel && expected.type == e.type
                    && expected.release == e.release;
    return whole ? (int64_t) i : -1;
}

// A full ring drops its oldest events, not the incoming one: of 300 pushes, 0 to 44 are gone and
// 45 to 299 remain, which is 255 events.
TEST_F (MidiRouterTest, AFullRingKeepsTheNewest255InOrder)
{
    for (uint32_t i = 0; i < 300; ++i)
        router.pushMapEvent (numbered (i));
    MidiMap::Event e;
    for (uint32_t i = 45; i < 300; ++i)
    {
        ASSERT_TRUE (router.popMapEvent (e));
        EXPECT_EQ (indexOf (e), (int64_t) i);
    }
    EXPECT_FALSE (router.popMapEvent (e));
}

TEST_F (MidiRouterTest, PushingAgainstAPoppingConsumerLosesTearsAndRepeatsNothing)
{
    // Paced: never more than 200 events ahead of the consumer, so nothing may
    // be dropped. Then unpaced: the ring overflows while the consumer pops,
    // and only dropping is allowed.
    for (const bool paced : { true, false })
    {
        SCOPED_TRACE (paced);
        constexpr uint32_t kEvents = 6000;
        // Tells the producer how far the consumer has got. The vector itself belongs to the
        // consumer until the join and must not be read before it.
        std::atomic<uint32_t> popped { 0 };
        std::atomic<bool> done { false };
        std::vector<int64_t> seen;
        // Reserved up front so that the consumer does not stall on a reallocation in the middle of
        // the run.
        seen.reserve (kEvents);
        std::thread consumer ([&] {
            MidiMap::Event e;
            for (;;)
            {
                if (router.popMapEvent (e))
                {
                    seen.push_back (indexOf (e));
                    popped.store ((uint32_t) seen.size());
                }
                else if (done.load())
                {
                    // The failed pop above may have happened just before the last push, with the
                    // flag set right after. Popping once more after seeing the flag catches that
                    // event; leaving at once could lose the newest one.
                    if (! router.popMapEvent (e))
                        break;
                    seen.push_back (indexOf (e));
                }
                else if (paced)
                {
                    std::this_thread::yield();
                }
            }
        });
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < kEvents; ++i)
        {
            if (paced)
            {
                // The unsigned difference cannot wrap, because no more than i events have been
                // pushed and so popped is at most i. Waiting at 200 stays below the 255 that the
                // ring keeps.
                while (i - popped.load() >= 200)
                    std::this_thread::yield();
                // One event every 100 microseconds, about 0.6 s in all, so that pushes and pops
                // interleave instead of running in bursts.
                std::this_thread::sleep_until (start + std::chrono::microseconds (100 * (int64_t) i));
            }
            router.pushMapEvent (numbered (i));
        }
        done = true;
        consumer.join();

        // Starts below the first index so that event 0 passes the strictly-greater check, which
        // rules out repeats and reordering together.
        int64_t last = -1;
        for (const auto i : seen)
        {
            ASSERT_GE (i, 0) << "torn event";
            ASSERT_GT (i, last) << "repeated or out of order";
            last = i;
        }
        if (paced)
        {
            EXPECT_EQ (seen.size(), (size_t) kEvents) << "nothing skipped";
        }
        // Holds in the unpaced run too, since overflow discards from the old end.
        EXPECT_EQ (last, (int64_t) kEvents - 1) << "the newest event always arrives";
    }
}

// -----------------------------------------------------------------------------
// Clock

TEST_F (MidiRouterTest, ClockMessagesDoNothingWhileNotFollowing)
{
    for (const auto& m : { juce::MidiMessage::midiStart(), juce::MidiMessage::midiClock(),
                           juce::MidiMessage::midiContinue(), juce::MidiMessage::midiStop() })
        router.handleFromDevice (0, m);
    EXPECT_FALSE (transport.isPlaying());
    EXPECT_EQ (transport.getPendingTempo(), 0.0);
    EXPECT_EQ (queuedAnywhere(), 0);

    router.setFollowClock (true);
    EXPECT_EQ (transport.clockSource.load(), 2);
    router.setFollowClock (false);
    EXPECT_EQ (transport.clockSource.load(), 0);
}

TEST_F (MidiRouterTest, FollowingTakesTheTempoStartAndStopFromTheClock)
{
    router.setFollowClock (true);
    router.handleFromDevice (0, juce::MidiMessage::midiStart());
    EXPECT_TRUE (transport.isPlaying());
    // Clears anything the Start left pending, so the tempo checked below comes from the ticks.
    transport.takePendingTempo();

    // 25 ticks at 140 BPM: 24 intervals make one estimate.
    const double interval = 60000.0 / (140.0 * 24.0);
    // The clock advances after each tick, so the first arrives at 1000 ms and the 25th 24
    // intervals later. At 60000 / (140 * 24) = 17.857 ms each, that is 428.57 ms, one beat at 140
    // BPM.
    for (int i = 0; i < 25; ++i)
    {
        router.handleFromDevice (0, juce::MidiMessage::midiClock());
        fakeNowMs = fakeNowMs.load() + interval;
    }
    EXPECT_NEAR (transport.getPendingTempo(), 140.0, 1e-6);

    router.handleFromDevice (0, juce::MidiMessage::midiStop());
    EXPECT_FALSE (transport.isPlaying());
    router.handleFromDevice (0, juce::MidiMessage::midiStop());
    // Lets the message thread handle what was posted to it before the log is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    const auto log = kobu::readDiagnostics();
    // Equal first and last positions mean at most one entry, but would also hold with none, when
    // both are -1. The contains check below excludes that case.
    EXPECT_EQ (log.indexOf ("transport: stopped by MIDI clock Stop"),
               log.lastIndexOf ("transport: stopped by MIDI clock Stop"))
        << "a Stop while stopped logs nothing";
    EXPECT_TRUE (log.contains ("transport: stopped by MIDI clock Stop\n"));
}

// Start (0xFA) and Stop (0xFC) are sent on changes, not on every callback, so each count is
// checked again after an extra tick. The callback is invoked by hand to make one tick per call.
TEST_F (MidiRouterTest, SendClockSendsStartAndStopAroundPlaying)
{
    router.openOutput ("Out A");
    ASSERT_TRUE (router.isTimerRunningForTests());
    router.setClockOut (true);
    router.timerCallback();
    EXPECT_EQ (sent->count.load(), 0) << "stopped: nothing to send";
    play();
    router.timerCallback();
    router.timerCallback();
    EXPECT_EQ (sent->countOf ({ 0xFA }), 1);
    router.setClockOut (false);
    EXPECT_EQ (sent->countOf ({ 0xFC }), 1) << "switching off while running stops at once";
    router.timerCallback();
    EXPECT_EQ (sent->countOf ({ 0xFC }), 1);

    // Switching on during playback counts as a new start: the receiver was told to stop and needs
    // another 0xFA.
    router.setClockOut (true);
    router.timerCallback();
    EXPECT_EQ (sent->countOf ({ 0xFA }), 2);
    transport.setPlaying (false);
    router.timerCallback();
    router.timerCallback();
    EXPECT_EQ (sent->countOf ({ 0xFC }), 2) << "a stopped transport stops from the next tick";
}

TEST_F (MidiRouterTest, ClockTicksAreScheduledAtTheirSamplesAndResynchronised)
{
    router.openOutput ("Out A");
    router.setClockOut (true);
    play();
    // 120 BPM at 48 kHz: a beat is 24000 samples, a tick 1000.
    auto ticks = [&] (int64_t start) {
        // One call stands for one audio block of 512 samples followed by one timer tick. Clearing
        // the log and keeping just the one-byte 0xF8 messages leaves out the Start and earlier
        // blocks.
        sent->clear();
        router.scheduleClockOut (start, 512, 48000.0);
        router.timerCallback();
        // Milliseconds after "now", rounded to microseconds.
        std::vector<long> us;
        for (const auto& e : sent->all())
            if (e.size == 1 && e.bytes[0] == 0xF8)
                us.push_back (std::lround ((e.ms - 1000.0) * 1000.0));
        return us;
    };
    EXPECT_EQ (ticks (0), (std::vector<long> { 0 }));
    // The block covers 512 to 1023, so tick 1 at sample 1000 is 488 samples in: 488 / 48 = 10.167
    // ms. The next block ends at 1535, before tick 2 at 2000.
    EXPECT_EQ (ticks (512), (std::vector<long> { 10167 })) << "488 samples later";
    EXPECT_TRUE (ticks (1024).empty());
    EXPECT_EQ (ticks (100000), (std::vector<long> { 0 })) << "far ahead: the first tick at the block start";
    // The block runs to 104011 and holds tick 104 at sample 104000, 500 samples in: 500 / 48 =
    // 10.417 ms.
    EXPECT_EQ (ticks (103500), (std::vector<long> { 10417 }))
        << "more than a tick behind: ticks 101 to 103 are never sent late";
    EXPECT_EQ (ticks (0), (std::vector<long> { 0 })) << "the position went back: start again";
    transport.setPlaying (false);
    // While playing, this block would hold the tick at sample 1000, so the empty result comes from
    // the stopped transport.
    EXPECT_TRUE (ticks (512).empty());
    router.setClockOut (false);
    play();
    EXPECT_TRUE (ticks (0).empty()) << "nothing while SEND CLOCK is off";
}

// -----------------------------------------------------------------------------
// Devices and threads

TEST_F (MidiRouterTest, OpensAtMostEightInputsAndSkipsMissingOnes)
{
    router.setMap (&map);
    devices->inputs.clear();
    juce::StringArray wanted;
    for (int i = 0; i < 9; ++i)
    {
        devices->inputs.add ("in " + juce::String (i));
        wanted.add ("in " + juce::String (i));
    }
    router.openInputs (wanted);
    EXPECT_EQ (router.openInputNames().size(), 8);
    EXPECT_EQ (map.deviceNames.size(), 8u);
    EXPECT_EQ (routing.openDevices.size(), 8u);

    // This device is listed but refuses to open. The status reports it with the absent ones, and
    // the remaining names close up, so "in 3" becomes index 1.
    devices->failing = { "in 2" };
    const auto status = router.openInputs ({ "gone", "in 1", "in 2", "in 3" });
    EXPECT_EQ (router.openInputNames(), juce::StringArray ({ "in 1", "in 3" }));
    EXPECT_EQ (map.deviceNames, (std::vector<std::string> { "in 1", "in 3" }));
    EXPECT_EQ (routing.openDevices, map.deviceNames);
    EXPECT_EQ (status, "MIDI in: in 1, in 3 (not found: gone, in 2)");

    // Each call replaces the whole set of open inputs. The map and the routing table must follow
    // even when the set is empty, or they would keep resolving indexes to closed devices.
    EXPECT_EQ (router.openInputs ({}), "MIDI in: none");
    EXPECT_TRUE (map.deviceNames.empty());
    EXPECT_TRUE (routing.openDevices.empty()) << "the table knows nothing is open";
    EXPECT_FALSE (router.acceptsDevice (0));
}

// A failed open must also drop the output that was open before it, whether the name is unknown or
// the device refuses; the timer has no work without an output.
TEST_F (MidiRouterTest, AnUnknownOutputLeavesNoOutputAndNoTimer)
{
    router.openOutput ("Out A");
    EXPECT_TRUE (router.isOutputOpen());
    router.openOutput ("Nowhere");
    EXPECT_FALSE (router.isOutputOpen());
    EXPECT_FALSE (router.isTimerRunningForTests());
    EXPECT_EQ (router.openOutputName(), "");
    devices->failing = { "Out B" };
    router.openOutput ("Out B");
    EXPECT_FALSE (router.isOutputOpen());
    EXPECT_FALSE (router.isTimerRunningForTests());
    // Sending without an output is allowed and simply sends nothing.
    router.sendNote (1, 60, 100);
    EXPECT_EQ (sent->count.load(), 0);
}

TEST_F (MidiRouterTest, TheNotePathAndTheClockScheduleAllocateNothing)
{
    router.setMap (&map);
    router.openOutput ("Out A");
    router.setEchoNotes (true);
    router.setClockOut (true);
    play();
    // Built before counting starts, so that creating the messages is not charged to the router.
    const auto noteOn = on (64, 100);
    const auto noteOff = off (64);
    const auto control = cc (7, 10);
    router.handleFromDevice (0, noteOn); // first use of every path outside the counter
    router.handleFromDevice (0, noteOff);

    kobu::test::ScopedAllocationCounter allocations;
    for (int i = 0; i < 50; ++i)
    {
        router.handleFromDevice (0, noteOn);
        // Pads has no link here, so this covers the route on which a note reaches no player.
        // Nothing drains the queues inside the loop, so they keep filling while allocations are
        // counted.
        router.handleFromDevice (1, noteOn);
        router.handleFromDevice (0, noteOff);
        router.handleFromDevice (0, control);
        // The blocks follow one another from sample 0 to 25600 with the transport playing, so the
        // scheduler has real ticks to place.
        router.scheduleClockOut (i * 512, 512, 48000.0);
    }
    EXPECT_EQ (allocations.count(), 0u);
}

TEST_F (MidiRouterTest, MidiThreadAndComputerKeysRunTogetherWhileTheOutputIsSwapped)
{
    router.setMap (&map);
    router.setEchoNotes (true);
    router.openOutput ("Out A");
    std::atomic<bool> done { false };
    // Plays the part of the device callback, alternating between the two open inputs over keys 40
    // to 79.
    std::thread midi ([&] {
        int i = 0;
        while (! done.load())
        {
            const int key = 40 + i % 40;
            router.handleFromDevice (i % 2, on (key, 90));
            router.handleFromDevice (i % 2, off (key));
            router.handleFromDevice (0, cc (1, i % 128));
            ++i;
        }
    });
    // The sole consumer of the strip queues, as an audio callback would be; it keeps them from
    // staying full.
    std::thread audio ([&] {
        kobu::StripCommand c;
        while (! done.load())
            for (int p = 0; p < kobu::Engine::kStrips; ++p)
                while (engine.strip (p).commands.tryPop (c))
                {
                }
    });
    // The test thread is the one consumer of the map ring here, alongside the MIDI thread that
    // fills it.
    MidiMap::Event e;
    for (int i = 0; i < 400; ++i)
    {
        router.keyNoteOn (i % 12, 0.8f);
        router.keyNoteOff (i % 12);
        router.sendNote (10, 36 + i % 16, i % 2 == 0 ? 127 : 0);
        // Swaps the output every 20 rounds, Out B at 0 and 40, Out A at 20 and 60, while the MIDI
        // thread may be echoing a note through it.
        if (i % 20 == 0)
            router.openOutput (i % 40 == 0 ? "Out B" : "Out A");
        // Visits players 0, 2, 4 and so on up to 14, so held notes are released on one player
        // while the MIDI thread is playing.
        if (i % 50 == 0)
            router.setKeyboardPlayer (i % 24);
        while (router.popMapEvent (e))
        {
        }
    }
    // Both loops end only on this flag, so it must be set before joining. The threads use the
    // router and engine and have to be finished before the fixture is torn down.
    done = true;
    midi.join();
    audio.join();
    EXPECT_GT (sent->count.load(), 0);
}
} // namespace
