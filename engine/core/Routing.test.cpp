/*
 * Checks how notes and audio inputs reach the engine. The router tests call the router directly
 * and read what it leaves behind: the rewritten note offset, the strip's held-key bits and its
 * command queue. The routing tests set up channels, push blocks of constant samples through
 * meterBlock and read the feeds and meters it fills. Feeds depend on the blocks before them, since
 * a source that starts or changes is silent at first, so the number of meterBlock calls ahead of a
 * check matters.
 */
#include "kobu/InputRouting.h"
#include "kobu/Recorders.h"
#include "kobu/Transport.h"
#include "kobu/ui/MidiRouter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
TEST (MidiRouter, KitStripsTakePadsAndDropOtherNotes)
{
    kobu::Transport transport;
    kobu::Engine engine;
    kobu::NoteRecorder recorder;
    kobu::ui::MidiRouter router (transport, engine, recorder);
    engine.strip (3).mode = kobu::ModeKit;

    struct Case { int note; int pad; };
    // Notes 60 and 67, the ends of a run of eight, give pads 0 and 7. The other drum keys are not
    // in order: 39 gives pad 2 but 40 gives pad 1. A pad of -1 marks a note the strip must refuse.
    for (const auto c : { Case { 60, 0 }, Case { 67, 7 }, Case { 36, 0 }, Case { 40, 1 }, Case { 39, 2 },
                          Case { 44, 3 }, Case { 46, 4 }, Case { 75, 5 }, Case { 50, 6 }, Case { 59, 7 },
                          Case { 68, -1 }, Case { 34, -1 }, Case { 58, -1 } })
    {
        SCOPED_TRACE (c.note);
        // Goes in as the distance from note 60 and comes back as the pad: note 40 enters as -20
        // and returns as 1.
        int offset = c.note - 60;
        EXPECT_EQ (router.kitPadForNote (3, offset), c.pad >= 0);
        if (c.pad >= 0)
        {
            EXPECT_EQ (offset, c.pad);
        }
    }
    int offset = 17;
    EXPECT_TRUE (router.kitPadForNote (0, offset));
    EXPECT_EQ (offset, 17) << "other strips pass unchanged";
}

TEST (MidiRouter, NotesBecomeCommandsAndHeldKeys)
{
    kobu::Transport transport;
    kobu::Engine engine;
    kobu::NoteRecorder recorder;
    kobu::ui::MidiRouter router (transport, engine, recorder);
    auto& ps = engine.strip (5);
    // The note-on command takes this marker along as its startFraction.
    ps.markerS.value = 0.25f;

    // Held keys are bits counted from offset -36, so this sets bit 0 of the first word, and the
    // noteOff below must clear it again. Offset 36 is bit 72, which is bit 8 of the second word
    // (72 - 64).
    router.noteOn (5, -36, 0.7f);
    router.noteOn (5, 36, 0.5f);
    router.noteOn (5, 40, 0.5f); // outside the held range: played, not held
    router.noteOn (24, 0, 1.0f); // not a strip
    router.noteOff (5, -36);

    EXPECT_EQ (ps.heldNotes[0].load(), 0u);
    EXPECT_EQ (ps.heldNotes[1].load(), uint64_t { 1 } << 8) << "offset +36 is bit 72";

    kobu::StripCommand c;
    ASSERT_TRUE (ps.commands.tryPop (c));
    EXPECT_EQ (c.kind, kobu::StripCommand::NoteOn);
    EXPECT_EQ (c.pitch, -36.0f);
    EXPECT_EQ (c.velocity, 0.7f);
    EXPECT_EQ (c.startFraction, 0.25f);
    EXPECT_EQ (c.noteSlot, 1);
    ASSERT_TRUE (ps.commands.tryPop (c));
    // The first pop drops the command for offset 36; the second fetches the one for 40, which was
    // queued although it set no held bit.
    ASSERT_TRUE (ps.commands.tryPop (c));
    EXPECT_EQ (c.pitch, 40.0f);
    ASSERT_TRUE (ps.commands.tryPop (c));
    EXPECT_EQ (c.kind, kobu::StripCommand::NoteOff);
    // noteOff was given no velocity; its command carries 1.
    EXPECT_EQ (c.velocity, 1.0f);
    // Four calls for strip 5 made four commands, so the call for strip 24 left nothing in this
    // queue.
    EXPECT_FALSE (ps.commands.tryPop (c));
}

// Input channels of constant level, 0.1 for the first, 0.2 for the second and so on, so that a
// meter reading tells which channel it came from.
struct Inputs
{
    explicit Inputs (int channels, int frames) : data ((size_t) channels, std::vector<float> ((size_t) frames))
    {
        for (int c = 0; c < channels; ++c)
        {
            for (auto& s : data[(size_t) c])
                s = 0.1f * (float) (c + 1);
            // Points into this object's own data, so a copy of an Inputs would still point at the
            // original's samples.
            pointers.push_back (data[(size_t) c].data());
        }
    }
    std::vector<std::vector<float>> data;
    std::vector<const float*> pointers;
};

TEST (InputRouting, FeedsMetersAndMono)
{
    kobu::InputRouting routing;
    kobu::InputFeed strips[24], extras[32];
    Inputs in (4, 64);

    EXPECT_FALSE (routing.meterBlock (in.pointers.data(), 4, 64, strips, extras)) << "nothing routed";

    // A source is twice the input's index, plus one for stereo: 3 means inputs 1 and 2, and an
    // even 6 means input 3 alone.
    routing.channels[2].source = 1 * 2 + 1; // stereo pair from input 1
    routing.channels[2].live = true;
    routing.channels[30].source = 3 * 2 + 1; // stereo on the last input: mono
    routing.channels[30].live = true;
    routing.channels[31].source = 0;         // routed but not live: metered only
    routing.channels[2].gain = 10.0f;
    ASSERT_TRUE (routing.meterBlock (in.pointers.data(), 4, 64, strips, extras));
    EXPECT_EQ (strips[2].gain, 0.0f) << "a feed that starts plays its first block silent";
    ASSERT_TRUE (routing.meterBlock (in.pointers.data(), 4, 64, strips, extras));

    EXPECT_EQ (strips[2].left, in.pointers[1]);
    EXPECT_EQ (strips[2].right, in.pointers[2]);
    EXPECT_EQ (strips[2].gain, 10.0f);
    // Channels from 24 on land in the extras, counted from 0 again. Input 3 has no right-hand
    // neighbour among four inputs, so both sides point at it.
    EXPECT_EQ (extras[30 - 24].left, in.pointers[3]);
    EXPECT_EQ (extras[30 - 24].right, in.pointers[3]);
    EXPECT_EQ (extras[31 - 24].left, nullptr);
    // The louder side of the pair, 0.3 against 0.2, measured before the gain of 10.
    EXPECT_FLOAT_EQ (routing.channels[2].meter.load(), 0.3f);
    EXPECT_FLOAT_EQ (routing.channels[31].meter.load(), 0.1f);
    EXPECT_FALSE (routing.channels[2].clipIn.load());
    EXPECT_TRUE (routing.channels[2].clipOut.load()) << "0.3 x 10 is over the clip level";

    // With no input at all the feed ends at once, while the meter falls by a factor of 0.92 for
    // this block.
    EXPECT_FALSE (routing.meterBlock (nullptr, 0, 64, strips, extras));
    EXPECT_FLOAT_EQ (routing.channels[2].meter.load(), 0.3f * 0.92f);
    EXPECT_TRUE (routing.channels[2].clipOut.load()) << "the lamp stays lit until it is cleared";
    EXPECT_EQ (strips[2].left, nullptr);
}

TEST (InputRouting, ASourceChangePlaysSilentlyFor256FramesFirst)
{
    kobu::InputRouting routing;
    kobu::InputFeed strips[24], extras[32];
    Inputs in (4, 64);
    routing.channels[0].source = 0;
    routing.channels[0].live = true;
    routing.meterBlock (in.pointers.data(), 4, 64, strips, extras);
    routing.meterBlock (in.pointers.data(), 4, 64, strips, extras); // past the silent first block
    ASSERT_EQ (strips[0].left, in.pointers[0]);
    ASSERT_EQ (strips[0].gain, 1.0f);

    // The feed keeps the old pointer at gain 0 for 256 frames, four blocks of 64, and then moves
    // to the new input at full gain. The eight blocks below leave room for both halves.
    routing.channels[0].source = 6; // input 3
    int silentFrames = 0;
    for (int b = 0; b < 8; ++b)
    {
        routing.meterBlock (in.pointers.data(), 4, 64, strips, extras);
        if (strips[0].left == in.pointers[0])
        {
            EXPECT_EQ (strips[0].gain, 0.0f);
            silentFrames += 64;
        }
        else
        {
            EXPECT_EQ (strips[0].left, in.pointers[3]);
            EXPECT_EQ (strips[0].gain, 1.0f);
        }
    }
    EXPECT_EQ (silentFrames, 256);
}

TEST (InputRouting, HearMonitorsLikeLiveAndClearHearLeavesLive)
{
    kobu::InputRouting routing;
    kobu::InputFeed strips[24], extras[32];
    Inputs in (4, 64);
    routing.channels[1].source = 0;
    routing.channels[1].hear = true;
    routing.channels[5].source = 2;
    routing.channels[5].live = true;
    routing.channels[5].hear = true;
    ASSERT_TRUE (routing.meterBlock (in.pointers.data(), 4, 64, strips, extras));
    EXPECT_EQ (strips[1].left, in.pointers[0]) << "heard from the settings page";
    EXPECT_EQ (strips[5].left, in.pointers[1]);

    routing.clearHear();
    EXPECT_FALSE (routing.channels[1].hear.load() || routing.channels[5].hear.load());
    EXPECT_TRUE (routing.channels[5].live.load()) << "the mixer's switch stays";
    // Eight blocks are 512 frames, twice the 256 that a change of source takes.
    for (int block = 0; block < 8; ++block) // past the silent switch-over
        routing.meterBlock (in.pointers.data(), 4, 64, strips, extras);
    EXPECT_EQ (strips[1].left, nullptr);
    EXPECT_EQ (strips[5].left, in.pointers[1]);
}

TEST (InputRouting, GainInDecibelsIsClampedAndKeepsItsLinearFactor)
{
    auto routing = std::make_unique<kobu::InputRouting>();
    struct Case
    {
        int input;
        float db, storedDb;
    };
    // The stored value is held within -24 to 24 dB and the factor follows the stored one, not the
    // request: 40 dB is kept as 24, a factor of about 15.85.
    for (const auto& c : { Case { 0, 6.0f, 6.0f }, Case { 30, -30.0f, -24.0f }, Case { 55, 40.0f, 24.0f },
             Case { 3, 0.0f, 0.0f } })
    {
        routing->setGainDb (c.input, c.db);
        EXPECT_FLOAT_EQ (routing->channels[(size_t) c.input].gainDb.load(), c.storedDb) << c.input;
        EXPECT_NEAR (routing->channels[(size_t) c.input].gain.load(), std::pow (10.0f, c.storedDb / 20.0f), 1e-5f);
    }
    routing->setGainDb (3, std::nanf (""));
    EXPECT_FLOAT_EQ (routing->channels[3].gainDb.load(), 0.0f) << "not a number is ignored";
    routing->setGainDb (-1, 6.0f);
    routing->setGainDb (56, 6.0f); // outside: ignored, nothing written out of bounds
    // Still the value from the table above: index 56 was not bent back onto the last channel.
    EXPECT_FLOAT_EQ (routing->channels[55].gainDb.load(), 24.0f);
}
TEST (InputRouting, TheLiveSwitchTellsTheListenerOnlyOfAChange)
{
    auto routing = std::make_unique<kobu::InputRouting>();
    int told = 0;
    routing->onChange = [&told] { ++told; };
    routing->setLive (30, true);
    EXPECT_TRUE (routing->channels[30].live.load());
    EXPECT_EQ (told, 1);
    routing->setLive (30, true);
    EXPECT_EQ (told, 1) << "the same state again tells nobody";
    routing->setLive (30, false);
    EXPECT_FALSE (routing->channels[30].live.load());
    EXPECT_EQ (told, 2);
    routing->setLive (-1, true);
    routing->setLive (56, true); // outside: ignored, nothing written out of bounds
    EXPECT_EQ (told, 2);
    EXPECT_FALSE (routing->channels[30].hear.load()) << "live never switches hear";
}
} // namespace
