/*
 * Checks MidiMap by feeding it hand-built events and looking at the actions, bindings, note mask
 * and settings file that result. Events go in through Targets, which answers the map's questions
 * about present values and writes each action back, so one event's result is the next one's
 * starting point. Tests bind first and then change range, encoding or press on the stored binding,
 * because bind() copies only the message fields. The file tests share a fixture around
 * midi-map.json and feed load() both well-formed and damaged text.
 */
#include "kobu/ui/MidiMap.h"
#include "kobu/Diagnostics.h"
#include "kobu/library/Json.h"
#include "kobu/library/TextFiles.h"

#include "AllocationCounter.h"
#include "FuzzText.h"
#include "SettingsFileTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace
{
using kobu::ui::MidiMap;
using Type = MidiMap::Type;
using Encoding = MidiMap::Encoding;

// The braces follow the field order device, channel, type, number, value, release; a cc is never a
// release here.
MidiMap::Event cc (int number, int value, int channel = 1, int device = 0)
{
    return { device, channel, Type::cc, number, value, false };
}

// A note-on with velocity 0 is marked as a release, the way MIDI defines it, and a note-off
// carries value 0.
MidiMap::Event note (int number, bool on, int velocity = 100, int channel = 1, int device = 0)
{
    return { device, channel, Type::note, number, on ? velocity : 0, !on || velocity == 0 };
}

// Fills in only what an event is matched by. bind() ignores the rest, so tests set min, max,
// encoding or press on map.bindings afterwards.
MidiMap::Binding binding (Type type, int number, int channel = 0, std::string device = {})
{
    MidiMap::Binding b;
    b.type = type;
    b.number = number;
    b.channel = channel;
    b.device = std::move (device);
    return b;
}

/** Targets with values the actions write back, as the registry would. */
struct Targets
{
    std::map<std::string, float> values;
    std::vector<MidiMap::Action> actions;

    // The returned function keeps a pointer to this object, so the Targets must stay alive and in
    // place while it is used. An id not yet written reads as 0.
    MidiMap::ValueOf valueOf()
    {
        return [this] (const std::string& id)
        {
            const auto it = values.find (id);
            return it != values.end() ? it->second : 0.0f;
        };
    }

    // Writing the actions back makes the next toggle, encoder step or pickup start from what this
    // event left. The result refers to the member list, which the next feed overwrites.
    const std::vector<MidiMap::Action>& feed (MidiMap& map, const MidiMap::Event& e)
    {
        map.process (e, valueOf(), actions);
        for (const auto& a : actions)
            values[a.target] = a.value;
        return actions;
    }

    /** The value of the one action the event gives; -1 when it gives none or several. */
    float act (MidiMap& map, const MidiMap::Event& e)
    {
        feed (map, e);
        // -1 lies outside the 0 to 1 that the map gives, so it cannot pass for a value.
        return actions.size() == 1 ? actions[0].value : -1.0f;
    }
};

// -----------------------------------------------------------------------------
// Learning

TEST (MidiMapLearn, ANoteReleaseIsSkippedAndTheNextNoteOnBinds)
{
    MidiMap map;
    Targets t;
    map.startLearn ("x");
    EXPECT_TRUE (map.learnPending.load());

    // Note 60 is let go while the learn waits, and must neither bind nor end it.
    EXPECT_TRUE (t.feed (map, note (60, false)).empty());
    EXPECT_TRUE (map.learning) << "a note-off does not end the learn";
    EXPECT_TRUE (map.learnPending.load());
    EXPECT_TRUE (map.bindings.empty());

    EXPECT_TRUE (t.feed (map, note (62, true, 90, 3)).empty()) << "the learning event acts on nothing";
    EXPECT_FALSE (map.learning);
    EXPECT_FALSE (map.learnPending.load());
    EXPECT_TRUE (map.learnTarget.empty());
    ASSERT_EQ (map.bindings.size(), 1u);
    EXPECT_EQ (map.bindings[0].type, Type::note);
    EXPECT_EQ (map.bindings[0].number, 62);
    EXPECT_EQ (map.bindings[0].channel, 3);
}

TEST (MidiMapLearn, ALearnedCcTakesTheDefaultsAndASecondLearnReplacesIt)
{
    MidiMap map;
    map.deviceNames = { "Pad Controller" };
    Targets t;
    // A leftover action, to show that process() empties the list even on the path that only
    // learns.
    t.actions = { { "stale", 1.0f } };
    map.startLearn ("x");
    EXPECT_TRUE (t.feed (map, cc (7, 100, 1, 4)).empty())
        << "the action list is emptied, then nothing is added";

    ASSERT_EQ (map.bindings.size(), 1u);
    const auto& b = map.bindings[0];
    EXPECT_EQ (b.target, "x");
    EXPECT_EQ (b.device, "") << "device 4 is not in deviceNames";
    EXPECT_EQ (b.channel, 1);
    EXPECT_EQ (b.type, Type::cc);
    EXPECT_EQ (b.number, 7);
    EXPECT_EQ (b.min, 0.0f);
    EXPECT_EQ (b.max, 1.0f);
    EXPECT_FALSE (b.invert);
    EXPECT_EQ (b.encoding, Encoding::absolute);
    EXPECT_EQ (b.press, MidiMap::Press::toggle);
    EXPECT_EQ (b.step, 0.0078125f);
    // A fresh binding counts as caught, so the control just moved works at once even though the
    // map is in pickup mode.
    EXPECT_TRUE (b.caught);
    EXPECT_FALSE (b.hasLast);

    map.startLearn ("x");
    t.feed (map, cc (9, 3, 2, 0));
    ASSERT_EQ (map.bindings.size(), 1u) << "one target, one binding";
    EXPECT_EQ (map.bindings[0].number, 9);
    EXPECT_EQ (map.bindings[0].device, "Pad Controller") << "device 0 is named";

    struct Case
    {
        Type type;
        int number;
    };
    // Both cases learn the same target, so the second replaces the first and the map ends with two
    // bindings, x and y. Their event numbers, 12 and 5, must not be stored.
    for (const auto c : { Case { Type::bend, 12 }, Case { Type::pressure, 5 } })
    {
        map.startLearn ("y");
        t.feed (map, { 0, 16, c.type, c.number, 8000, false });
        const int i = map.indexOf ("y");
        ASSERT_GE (i, 0);
        EXPECT_EQ (map.bindings[(size_t)i].type, c.type);
        EXPECT_EQ (map.bindings[(size_t)i].number, 0) << "bend and pressure have no number";
    }
    EXPECT_EQ (map.bindings.size(), 2u);
}

TEST (MidiMapLearn, CancelBindsNothingAndKeepsAnExistingBinding)
{
    MidiMap map;
    Targets t;
    map.bind (binding (Type::cc, 7, 1), "x");
    // Marks the binding: one made anew would have min back at 0.
    map.bindings[0].min = 0.25f;

    map.startLearn ("unbound");
    map.cancelLearn();
    EXPECT_FALSE (map.learnPending.load());
    EXPECT_TRUE (map.learnTarget.empty());
    // Would be bound to the target if the cancel had left the learn open.
    t.feed (map, cc (20, 64));
    EXPECT_EQ (map.indexOf ("unbound"), -1);

    map.startLearn ("x");
    map.cancelLearn();
    t.feed (map, cc (21, 64));
    ASSERT_EQ (map.bindings.size(), 1u);
    EXPECT_EQ (map.bindings[0].number, 7);
    EXPECT_EQ (map.bindings[0].min, 0.25f) << "the binding stays as it was";
}

// -----------------------------------------------------------------------------
// Matching

TEST (MidiMapMatch, ChannelNumberAndDeviceDecideWhichBindingsAct)
{
    struct Case
    {
        const char* what;
        MidiMap::Binding b;
        MidiMap::Event e;
        bool acts;
    };
    // Device -1 is the delicate input: a name missing from deviceNames also looks up as -1, and
    // the two must still not match.
    const Case cases[] = {
        { "channel 0 matches channel 16", binding (Type::cc, 7, 0), cc (7, 10, 16), true },
        { "channel 3 refuses channel 4", binding (Type::cc, 7, 3), cc (7, 10, 4), false },
        { "a cc number must match", binding (Type::cc, 7), cc (8, 10), false },
        { "a bend matches any number", binding (Type::bend, 0), { 0, 1, Type::bend, 99, 9000, false }, true },
        { "pressure matches any number", binding (Type::pressure, 0), { 0, 1, Type::pressure, 3, 9, false },
            true },
        { "types must match", binding (Type::bend, 0), { 0, 1, Type::pressure, 0, 9, false }, false },
        { "a named device matches its index", binding (Type::cc, 7, 0, "B"), cc (7, 10, 1, 1), true },
        { "and no other", binding (Type::cc, 7, 0, "B"), cc (7, 10, 1, 0), false },
        { "nor an unknown input", binding (Type::cc, 7, 0, "B"), cc (7, 10, 1, -1), false },
        { "a name not open never matches", binding (Type::cc, 7, 0, "Gone"), cc (7, 10, 1, -1), false },
        { "an empty device matches any input", binding (Type::cc, 7), cc (7, 10, 1, -1), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MidiMap map;
        map.deviceNames = { "A", "B" };
        // With jump no event is held back for pickup, so the action count depends on matching
        // alone.
        map.takeover = MidiMap::Takeover::jump;
        map.bind (c.b, "t");
        Targets t;
        EXPECT_EQ (t.feed (map, c.e).size(), c.acts ? 1u : 0u);
    }
}

TEST (MidiMapMatch, TwoTargetsOnOneCcBothActInBindingOrder)
{
    MidiMap map;
    // b is bound before a, so the expected order can only come from the list and not from sorted
    // names.
    map.bind (binding (Type::cc, 7), "b");
    map.bind (binding (Type::cc, 7), "a");
    map.bind (binding (Type::cc, 8), "c");
    Targets t;
    const auto& actions = t.feed (map, cc (7, 127));
    ASSERT_EQ (actions.size(), 2u);
    EXPECT_EQ (actions[0].target, "b");
    EXPECT_EQ (actions[1].target, "a");
    EXPECT_EQ (actions[1].value, 1.0f);
}

TEST (MidiMapMatch, PickupWaitsForTheControllerAndJumpActsAtOnce)
{
    MidiMap map;
    map.bind (binding (Type::cc, 7), "x");
    // bind() leaves the binding caught; this puts it back to waiting, as pickup is the default
    // mode.
    map.applyTakeover();
    ASSERT_FALSE (map.bindings[0].caught);
    Targets t;
    t.values["x"] = 0.5f;

    // 70 / 127 is 0.551, which is 0.051 away from the target's 0.5, while the 64 sent next is only
    // 0.004 away.
    EXPECT_TRUE (t.feed (map, cc (7, 70)).empty()) << "0.551 is outside the pickup window";
    EXPECT_FALSE (map.bindings[0].caught);
    float shown = 0.0f;
    ASSERT_TRUE (map.pickupValue ("x", shown));
    EXPECT_NEAR (shown, 70.0f / 127.0f, 1e-6f);

    ASSERT_EQ (t.feed (map, cc (7, 64)).size(), 1u);
    EXPECT_TRUE (map.bindings[0].caught);
    EXPECT_NEAR (t.values["x"], 64.0f / 127.0f, 1e-6f);
    EXPECT_FALSE (map.pickupValue ("x", shown)) << "caught: nothing waits";
    // Goes from 0.504 to 0.945 in one message: the distance no longer counts.
    ASSERT_EQ (t.feed (map, cc (7, 120)).size(), 1u) << "once caught every message moves the target";
    EXPECT_NEAR (t.values["x"], 120.0f / 127.0f, 1e-6f);

    map.takeover = MidiMap::Takeover::jump;
    map.applyTakeover();
    EXPECT_TRUE (map.bindings[0].caught);
    // Cleared by hand, because applyTakeover() has just set it, to show that process() itself
    // catches in jump mode.
    map.bindings[0].caught = false;
    ASSERT_EQ (t.feed (map, cc (7, 0)).size(), 1u) << "jump acts on the first message";
    EXPECT_EQ (t.values["x"], 0.0f);
    EXPECT_TRUE (map.bindings[0].caught);
}

TEST (MidiMapMatch, ApplyTakeoverArmsEveryBindingForTheMode)
{
    MidiMap map;
    for (int n = 0; n < 4; ++n)
        map.bind (binding (n == 3 ? Type::note : Type::cc, n), "t" + std::to_string (n));
    map.applyTakeover();
    for (const auto& b : map.bindings)
        EXPECT_FALSE (b.caught);
    map.takeover = MidiMap::Takeover::jump;
    map.applyTakeover();
    for (const auto& b : map.bindings)
        EXPECT_TRUE (b.caught);
}

TEST (MidiMapMatch, ASwitchTargetIsNeverBlockedByTakeover)
{
    MidiMap map;
    map.bind (binding (Type::cc, 7), "sw");
    map.setSwitchTest ([] (const std::string& id) { return id == "sw"; });
    EXPECT_TRUE (map.bindings[0].isSwitch) << "installing the test recomputes existing bindings";
    map.applyTakeover();
    Targets t;
    // The target is at 0 and the knob at its top, a distance that pickup would refuse for an
    // ordinary target.
    t.values["sw"] = 0.0f;
    ASSERT_EQ (t.feed (map, cc (7, 127)).size(), 1u);
    EXPECT_EQ (t.values["sw"], 1.0f);

    // Replaces the first binding, so index 0 is now the one that bind() made with the test in
    // place.
    map.bind (binding (Type::cc, 8), "sw");
    EXPECT_TRUE (map.bindings[0].isSwitch) << "bind asks the installed test";
}

TEST (MidiMapMatch, AbsoluteValuesPassTheRangeAndInvert)
{
    MidiMap map;
    map.takeover = MidiMap::Takeover::jump;
    map.bind (binding (Type::cc, 7), "x");
    map.bindings[0].min = 0.2f;
    map.bindings[0].max = 0.8f;
    map.bindings[0].invert = true;
    map.bind (binding (Type::bend, 0), "b");
    Targets t;
    // Inverted, 0 becomes position 1 and gives 0.2 + 0.6 * 1 = 0.8; the top of the knob gives 0.2.
    EXPECT_NEAR (t.act (map, cc (7, 0)), 0.8f, 1e-6f);
    EXPECT_NEAR (t.act (map, cc (7, 127)), 0.2f, 1e-6f);
    // Bend has 14 bits, so its full position is 16383 and the centre, 8192, lands just above one
    // half.
    EXPECT_EQ (t.act (map, { 0, 1, Type::bend, 0, 16383, false }), 1.0f);
    EXPECT_NEAR (t.act (map, { 0, 1, Type::bend, 0, 8192, false }), 8192.0f / 16383.0f, 1e-6f);
}

TEST (MidiMapMatch, RelativeEncodingsStepFromThePresentValueAndStayInRange)
{
    struct Case
    {
        Encoding encoding;
        int value;
        float from;
        float to;
    };
    // The default step, 1 / 128, is a power of two, so steps from 0.5 are exact in float.
    constexpr float s = 0.0078125f;
    // A signedBit 67 has bit 64 set and 3 below it, hence three steps down. A binOffset 0 means 64
    // steps down, or 0.5, and from 0.1 the result stops at 0.
    const Case cases[] = {
        { Encoding::signedBit, 65, 0.5f, 0.5f - s },
        { Encoding::signedBit, 1, 0.5f, 0.5f + s },
        { Encoding::signedBit, 67, 0.5f, 0.5f - 3 * s },
        { Encoding::binOffset, 63, 0.5f, 0.5f - s },
        { Encoding::binOffset, 65, 0.5f, 0.5f + s },
        { Encoding::binOffset, 65, 1.0f, 1.0f },
        { Encoding::binOffset, 0, 0.1f, 0.0f },
        { Encoding::twosComp, 1, 0.5f, 0.5078125f },
        { Encoding::twosComp, 127, 0.5f, 0.4921875f },
        { Encoding::twosComp, 1, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string ((int)c.encoding) + " " + std::to_string (c.value));
        MidiMap map;
        map.bind (binding (Type::cc, 7), "x");
        map.bindings[0].encoding = c.encoding;
        map.applyTakeover(); // pickup: relative bindings never wait
        Targets t;
        t.values["x"] = c.from;
        ASSERT_EQ (t.feed (map, cc (7, c.value)).size(), 1u);
        EXPECT_FLOAT_EQ (t.values["x"], c.to);
        EXPECT_EQ (map.bindings[0].encoderHits + map.bindings[0].absoluteHits, 0)
            << "only absolute cc counts";
    }
}

// -----------------------------------------------------------------------------
// Notes and hit counts

TEST (MidiMapNotes, MomentaryGivesMaxWhileHeldAndToggleFlipsOnPresses)
{
    for (const bool invert : { false, true })
    {
        SCOPED_TRACE (invert);
        MidiMap map;
        map.bind (binding (Type::note, 36), "m");
        // Valid only while nothing is bound or removed, since that can move the stored bindings.
        auto& b = map.bindings[0];
        b.press = MidiMap::Press::momentary;
        b.min = 0.2f;
        b.max = 0.9f;
        b.invert = invert;
        Targets t;
        const float high = invert ? 0.2f : 0.9f;
        const float low = invert ? 0.9f : 0.2f;
        EXPECT_EQ (t.act (map, note (36, true)), high);
        EXPECT_EQ (t.act (map, note (36, false)), low);
        t.feed (map, note (36, true));
        EXPECT_EQ (t.act (map, note (36, true, 0)), low) << "velocity 0 is a release";
    }

    MidiMap map;
    map.bind (binding (Type::note, 40), "t");
    map.bindings[0].min = 0.2f;
    map.bindings[0].max = 0.6f;
    Targets t;
    // The middle counts as low, so the first press goes to max. After that 0.6 lies above 0.4 and
    // goes to 0.2, and back again.
    t.values["t"] = 0.4f; // exactly the middle
    EXPECT_EQ (t.act (map, note (40, true)), 0.6f);
    EXPECT_TRUE (t.feed (map, note (40, false)).empty()) << "releases do nothing";
    EXPECT_EQ (t.act (map, note (40, true, 1)), 0.2f) << "velocity beyond 0 does not matter";
    EXPECT_EQ (t.act (map, note (40, true)), 0.6f);
}

TEST (MidiMapNotes, AbsoluteCcValuesAreCountedAsKnobOrEncoderHits)
{
    struct Case
    {
        int value;
        bool absolute;
    };
    // The values sit on both sides of each edge: 5 to 62 and 66 to 123 count as a knob, the steps
    // around 0, 64 and 128 as an encoder.
    for (const auto c : { Case { 5, true }, Case { 62, true }, Case { 66, true }, Case { 123, true },
             Case { 0, false }, Case { 4, false }, Case { 63, false }, Case { 64, false }, Case { 65, false },
             Case { 124, false }, Case { 127, false } })
    {
        SCOPED_TRACE (c.value);
        MidiMap map;
        map.bind (binding (Type::cc, 1), "x");
        map.applyTakeover(); // counted even when pickup refuses the value
        Targets t;
        // More events than the cap, so the expected 1000 shows that the count stops.
        for (int i = 0; i < 1100; ++i)
            t.feed (map, cc (1, c.value));
        EXPECT_EQ (map.bindings[0].absoluteHits, c.absolute ? 1000 : 0);
        EXPECT_EQ (map.bindings[0].encoderHits, c.absolute ? 0 : 1000);
    }
}

// -----------------------------------------------------------------------------
// Note masks

TEST (MidiMapMasks, NoteBindingsMaskTheirNotesPerDevice)
{
    MidiMap map;
    // Nine names against eight devices in the mask, so that d8 is the first without bits.
    map.deviceNames = { "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8" };
    map.bind (binding (Type::note, 100), "any");
    for (int d = 0; d < 8; ++d)
        EXPECT_TRUE (map.isNoteMapped (d, 100)) << d;
    EXPECT_FALSE (map.isNoteMapped (8, 100));
    EXPECT_FALSE (map.isNoteMapped (-1, 100));
    EXPECT_FALSE (map.isNoteMapped (0, 99));
    EXPECT_FALSE (map.isNoteMapped (0, 128));

    // Notes 3 to 6 each stand for one case: a device inside the mask, one past it, one not
    // present, and a binding that is no note.
    map.bind (binding (Type::note, 3, 0, "d2"), "two");
    map.bind (binding (Type::note, 4, 0, "d8"), "eight");
    map.bind (binding (Type::note, 5, 0, "absent"), "absent");
    map.bind (binding (Type::cc, 6), "cc");
    for (int d = 0; d < 8; ++d)
    {
        EXPECT_EQ (map.isNoteMapped (d, 3), d == 2) << d;
        EXPECT_FALSE (map.isNoteMapped (d, 4)) << "position 8 sets no bit";
        EXPECT_FALSE (map.isNoteMapped (d, 5)) << "a name not in deviceNames sets no bit";
        EXPECT_FALSE (map.isNoteMapped (d, 6)) << "only notes are masked";
    }

    map.unmap ("any");
    for (int d = 0; d < 8; ++d)
        EXPECT_FALSE (map.isNoteMapped (d, 100));
    // With any gone, position 0 holds the binding for note 3 on d2.
    map.removeAt (0);
    EXPECT_FALSE (map.isNoteMapped (2, 3));
    // Note 127 on device 7 is the last bit of the last word, bit 63 of word 15.
    map.bind (binding (Type::note, 127), "top");
    EXPECT_TRUE (map.isNoteMapped (7, 127));
    map.clear();
    EXPECT_FALSE (map.isNoteMapped (7, 127));
    EXPECT_TRUE (map.bindings.empty());
}

TEST (MidiMapMasks, IsNoteMappedAllocatesNothing)
{
    MidiMap map;
    map.bind (binding (Type::note, 64), "x");
    bool any = false;
    // Counts from here, after bind() has made its own allocations.
    kobu::test::ScopedAllocationCounter allocations;
    // Both loops go one past each end, so the refused numbers are covered too.
    for (int d = -1; d <= 8; ++d)
        for (int n = -1; n <= 128; ++n)
            any = map.isNoteMapped (d, n) || any;
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_TRUE (any);
}

TEST (MidiMapMasks, TheMidiThreadReadsWhileTheMessageThreadLearnsAndBinds)
{
    MidiMap map;
    map.deviceNames = { "a", "b" };
    std::atomic<bool> done { false };
    std::atomic<long> seen { 0 };
    // Reads only learnPending and the note mask, which are atomic, because the other thread edits
    // the rest of the map without a lock.
    std::thread midi (
        [&]
        {
            long count = 0;
            while (!done.load())
                for (int n = 0; n < 128; ++n)
                    count += (map.learnPending.load() || map.isNoteMapped (n % 2, n)) ? 1 : 0;
            seen = count;
        });

    Targets t;
    for (int i = 0; i < 2000; ++i)
    {
        map.startLearn ("t" + std::to_string (i % 7));
        // Input 2 has no name, so every third learn binds to any device and sets bits for all of
        // them.
        t.feed (map, note (i % 128, true, 100, 1, i % 3));
        // u moves to another note and switches between one device and all, so the rounds clear
        // bits as well as set them.
        map.bind (binding (Type::note, (i * 5) % 128, 0, i % 2 == 0 ? "b" : ""), "u");
        if (i % 3 == 0)
            map.unmap ("t" + std::to_string (i % 7));
    }
    done = true;
    midi.join();
    // Holds for any count: what matters is that both threads ran side by side to the end.
    EXPECT_GE (seen.load(), 0);
}

// -----------------------------------------------------------------------------
// Words and texts

TEST (MidiMapText, DescribeNamesTheMessageAndChannel)
{
    struct Case
    {
        MidiMap::Binding b;
        const char* text;
    };
    // 62 is 5 * 12 + 2, so D in octave 5 - 2 = 3; the lowest note is C-2 and the highest, 127, is
    // G8. Channel 0 means any and is not shown.
    const Case cases[] = {
        { binding (Type::cc, 7, 1), "CC 7 ch1" },
        { binding (Type::cc, 7, 0), "CC 7" },
        { binding (Type::note, 62, 10), "D3 ch10" },
        { binding (Type::note, 60), "C3" },
        { binding (Type::note, 0), "C-2" },
        { binding (Type::note, 127), "G8" },
        { binding (Type::note, 61), "C#3" },
        { binding (Type::bend, 0, 16), "BEND ch16" },
        { binding (Type::pressure, 0), "PRESS" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MidiMap::describe (c.b), c.text);

    MidiMap map;
    EXPECT_EQ (map.describeTarget ("x"), "");
    map.bind (binding (Type::cc, 74, 2), "x");
    EXPECT_EQ (map.describeTarget ("x"), "CC 74 ch2");
}

TEST (MidiMapText, WordsReadExactlyAndUnknownOnesFallBack)
{
    // Each word written must read back as the same enum value, or a saved map would change on
    // loading.
    for (const auto t : { Type::cc, Type::note, Type::bend, Type::pressure })
        EXPECT_EQ (MidiMap::typeFromName (MidiMap::typeName (t)), t);
    for (const auto e : { Encoding::absolute, Encoding::signedBit, Encoding::binOffset, Encoding::twosComp })
        EXPECT_EQ (MidiMap::encodingFromName (MidiMap::encodingName (e)), e);
    EXPECT_EQ (MidiMap::typeName (Type::pressure), "pressure");
    EXPECT_EQ (MidiMap::encodingName (Encoding::twosComp), "twos-comp");
    // The words are matched with case, and one that is not known reads as cc or absolute instead
    // of failing.
    EXPECT_EQ (MidiMap::typeFromName ("Note"), Type::cc);
    EXPECT_EQ (MidiMap::encodingFromName ("Signed-Bit"), Encoding::absolute);
    EXPECT_EQ (MidiMap::typeName (static_cast<Type> (9)), "cc");
    EXPECT_EQ (MidiMap::encodingName (static_cast<Encoding> (9)), "absolute");
}

TEST (MidiMapText, PadGridIsClamped)
{
    MidiMap map;
    EXPECT_EQ (map.padRows, 4);
    EXPECT_EQ (map.padCols, 4);
    map.setPadGrid (0, 12);
    EXPECT_EQ (map.padRows, 1);
    EXPECT_EQ (map.padCols, 8);
}

// -----------------------------------------------------------------------------
// The map file

class MidiMapFile : public kobu::test::SettingsFileTest
{
protected:
    MidiMapFile() : SettingsFileTest ("midi-map.json") {}
    // A binding known by its target, so a test can see whether load() replaced the list or left
    // it.
    static MidiMap withOneBinding()
    {
        MidiMap map;
        map.bind (binding (Type::cc, 7, 1), "keep");
        return map;
    }
};

TEST_F (MidiMapFile, AnEmptyMapWritesAnEmptyListInKeyOrderWithCrLf)
{
    MidiMap map;
    EXPECT_EQ (map.settingsFile(), file().getFullPathName().toStdString());
    ASSERT_TRUE (map.save()) << "the folder is created";
    const auto t = text();
    // rfind with position 0 can match only at the start, so this asks that the text begin with the
    // brace.
    EXPECT_NE (t.rfind ("{", 0), std::string::npos);
    EXPECT_NE (t.find ("\"bindings\": []"), std::string::npos) << t;
    const auto root = kobu::json::parse (t);
    ASSERT_TRUE (root);
    EXPECT_EQ (root->member ("bindings").type, kobu::json::Value::Type::Array);
    EXPECT_EQ (root->member ("bindings").size(), 0u);
    EXPECT_LT (t.find ("\"takeover\""), t.find ("\"padRows\""));
    EXPECT_LT (t.find ("\"padRows\""), t.find ("\"padCols\""));
    EXPECT_LT (t.find ("\"padCols\""), t.find ("\"bindings\""));
    EXPECT_FALSE (kobu::library::isFile (file().getFullPathName().toStdString() + ".tmp"));

    // Starts with a binding, to show that loading an empty list replaces the old one instead of
    // adding to it.
    auto loaded = withOneBinding();
    loaded.load();
    EXPECT_TRUE (loaded.bindings.empty());
}

TEST_F (MidiMapFile, ARoundTripKeepsTheStoredFieldsInTheirOrder)
{
    MidiMap map;
    map.takeover = MidiMap::Takeover::jump;
    map.setPadGrid (3, 7);
    // A letter outside ASCII and quotation marks, so the name comes back only if it is encoded and
    // escaped properly.
    map.bind (binding (Type::note, 62, 10, "Käfer Pads \"2\""), "g.pad.1");
    map.bind (binding (Type::cc, 74, 0), "s1.level");
    map.bind (binding (Type::bend, 0, 16), "t.tempo");
    // Taken after the last bind(), since a growing vector would leave the references dangling.
    auto& a = map.bindings[0];
    a.min = 0.2f;
    a.max = 0.7f;
    a.invert = true;
    a.press = MidiMap::Press::momentary;
    auto& b = map.bindings[1];
    b.min = 0.8f; // a reversed range stays as written
    b.max = 0.2f;
    b.encoding = Encoding::twosComp;
    b.step = 0.0009765625f;
    // One third has no short decimal form, so the number must be written with enough digits to
    // give the same float again.
    map.bindings[2].step = 1.0f / 3.0f;
    ASSERT_TRUE (map.save());

    const auto t = text();
    ASSERT_GE (t.size(), 3u);
    EXPECT_NE (t.substr (0, 3), "\xEF\xBB\xBF");
    for (size_t i = 0; i < t.size(); ++i)
    {
        if (t[i] == '\n')
        {
            EXPECT_TRUE (i > 0 && t[i - 1] == '\r') << "every line ends with CR LF";
        }
        if (t[i] == '\r')
        {
            EXPECT_TRUE (i + 1 < t.size() && t[i + 1] == '\n') << "no lone CR";
        }
    }
    // Each search starts where the last key was found, so the keys are looked for in written
    // order. The quotation marks keep a key from matching part of a longer word.
    size_t at = t.find ("\"bindings\"");
    for (const char* key : { "target", "device", "channel", "type", "number", "min", "max", "invert",
             "encoding", "press", "step" })
    {
        const auto next = t.find ("\"" + std::string (key) + "\"", at);
        ASSERT_NE (next, std::string::npos) << key;
        EXPECT_GT (next, at) << key;
        at = next;
    }

    MidiMap back;
    // isSwitch is not in the file; load() asks this test for each binding, so it has to be set
    // before.
    back.setSwitchTest ([] (const std::string& id) { return id == "g.pad.1"; });
    back.load();
    EXPECT_EQ (back.takeover, MidiMap::Takeover::jump);
    EXPECT_EQ (back.padRows, 3);
    EXPECT_EQ (back.padCols, 7);
    ASSERT_EQ (back.bindings.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto& x = map.bindings[i];
        const auto& y = back.bindings[i];
        EXPECT_EQ (y.target, x.target);
        EXPECT_EQ (y.device, x.device);
        EXPECT_EQ (y.channel, x.channel);
        EXPECT_EQ (y.type, x.type);
        EXPECT_EQ (y.number, x.number);
        EXPECT_EQ (y.min, x.min);
        EXPECT_EQ (y.max, x.max);
        EXPECT_EQ (y.invert, x.invert);
        EXPECT_EQ (y.encoding, x.encoding);
        EXPECT_EQ (y.press, x.press);
        EXPECT_EQ (y.step, x.step);
        EXPECT_TRUE (y.caught) << "jump: caught after loading";
        EXPECT_FALSE (y.hasLast);
        EXPECT_EQ (y.isSwitch, i == 0);
    }

    // The same bindings under the other mode: caught follows the takeover in the file, not what
    // back held before.
    map.takeover = MidiMap::Takeover::pickup;
    ASSERT_TRUE (map.save());
    back.load();
    ASSERT_EQ (back.bindings.size(), 3u);
    for (const auto& y : back.bindings)
        EXPECT_FALSE (y.caught) << "pickup: waiting after loading";
}

TEST_F (MidiMapFile, ValuesAreReadIntoRangeAndUnknownWordsFallBack)
{
    // The first item is out of range or wrongly cased in nearly every field. Three of the six
    // items have no usable target: one lacks it, one is empty and one is a number.
    write ("{\"takeover\": \"JUMP\", \"padRows\": 12, \"padCols\": 0, \"bindings\": ["
           "{\"target\": \"a\", \"channel\": 17, \"number\": -5, \"step\": 1, \"type\": \"Note\","
           " \"min\": -3, \"max\": 1e300, \"invert\": 1, \"press\": \"Momentary\", \"encoding\": "
           "\"bin-offset\"},"
           "{\"device\": \"no target\"},"
           "{\"target\": \"\"},"
           "{\"target\": 5},"
           "{\"target\": \"b\", \"step\": 0, \"channel\": 2.6, \"number\": 1e12, \"type\": \"pressure\"},"
           "{\"target\": \"c\"}]}");
    MidiMap map;
    map.load();
    EXPECT_EQ (map.takeover, MidiMap::Takeover::pickup);
    EXPECT_EQ (map.padRows, 8);
    EXPECT_EQ (map.padCols, 1);
    ASSERT_EQ (map.bindings.size(), 3u) << "elements without a target are dropped";
    const auto& a = map.bindings[0];
    EXPECT_EQ (a.channel, 16);
    EXPECT_EQ (a.number, 0);
    EXPECT_EQ (a.step, 0.5f);
    EXPECT_EQ (a.type, Type::cc);
    EXPECT_EQ (a.min, 0.0f);
    EXPECT_EQ (a.max, 1.0f);
    EXPECT_FALSE (a.invert) << "only a boolean counts";
    EXPECT_EQ (a.press, MidiMap::Press::toggle);
    EXPECT_EQ (a.encoding, Encoding::binOffset);
    EXPECT_FALSE (a.caught);
    const auto& b = map.bindings[1];
    EXPECT_EQ (b.step, 0.0009765625f);
    // 2.6 goes to the nearest whole number, while the 1e12 below is pulled down to 127.
    EXPECT_EQ (b.channel, 3);
    EXPECT_EQ (b.number, 127);
    EXPECT_EQ (b.type, Type::pressure);
    const auto& c = map.bindings[2];
    EXPECT_EQ (c.target, "c");
    EXPECT_EQ (c.device, "");
    EXPECT_EQ (c.channel, 0);
    EXPECT_EQ (c.min, 0.0f);
    EXPECT_EQ (c.max, 1.0f);
    EXPECT_EQ (c.step, 0.0078125f);
    EXPECT_EQ (c.encoding, Encoding::absolute);
}

TEST_F (MidiMapFile, ANoteBindingReadMasksItsNote)
{
    write ("{\"bindings\": [{\"target\": \"p\", \"type\": \"note\", \"number\": 36}]}");
    MidiMap map;
    map.load();
    EXPECT_TRUE (map.isNoteMapped (0, 36));
    EXPECT_EQ (map.padRows, 4) << "a missing key reads as its default";
}

TEST_F (MidiMapFile, AMissingFileOrAFolderChangesNothing)
{
    auto map = withOneBinding();
    map.load();
    EXPECT_EQ (map.bindings.size(), 1u);
    // A folder in the file's place must be left alone, and not moved aside as an unreadable file
    // would be.
    ASSERT_TRUE (file().createDirectory());
    map.load();
    EXPECT_EQ (map.bindings.size(), 1u);
    EXPECT_TRUE (file().isDirectory());
    EXPECT_FALSE (kept().exists());
}

TEST_F (MidiMapFile, AnUnreadableFileIsKeptAsideAndANewSaveGoesBesideIt)
{
    // In turn an array where an object is needed, a text cut short, and raw bytes. The last starts
    // with a zero byte, so its length of 10 must be given or the string would be empty.
    for (const std::string& bytes : { std::string ("[{\"target\": \"x\"}]"),
             std::string ("{\"takeover\": \"jump\",\r\n"), std::string ("\x00\xff garbage", 10) })
    {
        SCOPED_TRACE (bytes);
        write (bytes);
        auto map = withOneBinding();
        map.takeover = MidiMap::Takeover::jump;
        map.load();
        ASSERT_EQ (map.bindings.size(), 1u) << "the map in memory is untouched";
        EXPECT_EQ (map.bindings[0].target, "keep");
        EXPECT_EQ (map.takeover, MidiMap::Takeover::jump);
        EXPECT_FALSE (file().exists());
        // From the second round on, the kept file of the round before is still there and has to be
        // replaced.
        ASSERT_TRUE (kept().existsAsFile());
        EXPECT_EQ (kobu::library::readWholeFile (kept().getFullPathName().toStdString(), 1 << 20), bytes)
            << "its bytes are kept as they were, replacing an older one";
        EXPECT_TRUE (kobu::readDiagnostics().contains (
            "  midi map: midi-map.json could not be read, kept as midi-map.json.unreadable\n"));

        ASSERT_TRUE (map.save());
        EXPECT_TRUE (kept().existsAsFile());
        MidiMap back;
        back.load();
        EXPECT_EQ (back.bindings.size(), 1u);
    }
}

TEST_F (MidiMapFile, AFailedWriteLeavesTheOldFileAsItWas)
{
    auto map = withOneBinding();
    ASSERT_TRUE (map.save());
    const auto before = text();
    // A folder under the name of the temporary file makes the write fail before the real file is
    // touched.
    ASSERT_TRUE (folder.getChildFile (".midi-map.json.tmp").createDirectory());
    map.bind (binding (Type::cc, 9), "other");
    EXPECT_FALSE (map.save());
    EXPECT_EQ (text(), before);
}

TEST_F (MidiMapFile, AnyTextReadsIntoBindingsWithFieldsInRange)
{
    MidiMap sample;
    sample.takeover = MidiMap::Takeover::jump;
    for (int i = 0; i < 4; ++i)
    {
        // Runs through each type and encoding with different numbers and channels, so the text to
        // be damaged holds all of those words.
        sample.bind (binding ((Type)i, 10 * i, 3 * i, i == 2 ? "dev" : ""), "t" + std::to_string (i));
        sample.bindings.back().encoding = (Encoding)i;
        sample.bindings.back().min = 0.1f * (float)i;
    }
    ASSERT_TRUE (sample.save());
    const auto valid = text();

    const std::string alphabet
        = "{}[]\":,0123456789.-e targetdevicechannelnumberminmaxsteptruefalsenull\\u\r\n";
    // Whatever the text, load() either adds nothing or gives fields in range. The fresh map has no
    // bindings of its own, so each one looked at came from the text.
    auto check = [&] (const std::string& bytes)
    {
        write (bytes);
        MidiMap map;
        map.load();
        EXPECT_TRUE (map.padRows >= 1 && map.padRows <= 8);
        EXPECT_TRUE (map.padCols >= 1 && map.padCols <= 8);
        for (const auto& b : map.bindings)
        {
            ASSERT_FALSE (b.target.empty());
            ASSERT_TRUE (b.channel >= 0 && b.channel <= 16);
            ASSERT_TRUE (b.number >= 0 && b.number <= 127);
            ASSERT_LE ((int)b.type, 3);
            ASSERT_LE ((int)b.encoding, 3);
            ASSERT_LE ((int)b.press, 1);
            ASSERT_TRUE (b.min >= 0.0f && b.min <= 1.0f);
            ASSERT_TRUE (b.max >= 0.0f && b.max <= 1.0f);
            ASSERT_TRUE (b.step >= 0.0009765625f && b.step <= 0.5f);
        }
        // Text that is no object is moved aside on loading; the copy is removed so that it does
        // not carry over to the next text.
        kept().deleteFile();
    };

    kobu::test::forEachFuzzedText (valid, alphabet, 8317, check);
    // Deep nesting would exhaust the stack of a parser that recurses without a limit; the text
    // after it puts the nesting where load() looks for the list.
    check (std::string (100000, '[') + std::string (100000, ']'));
    check ("{\"bindings\": " + std::string (5000, '[') + std::string (5000, ']') + "}");
    check ("{\"bindings\": [" + std::string (200, '{') + "}]}");
}
} // namespace
