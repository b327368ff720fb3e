/*
 * Checks dryClipKey, a 64-bit hash of a session and one of its players, against a second writing
 * of the hashed byte stream kept here. The fixture holds one player per mode; expectedKey lays the
 * fields out in order and hashes them, and the first test compares the two. Other tests change one
 * thing at a time: mixer settings and names must leave the key alone, hashed fields must move it.
 * DryClipKeys, which lives across many calls, must agree with the plain function. A new hashed
 * field belongs in expectedKey, the fixture and hashedFieldChanges together.
 */
#include "kobu/DryClipKey.h"

#include "kobu/synth/PresetText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using kobu::SessionData;
using Player = SessionData::Player;

// The stream written out by hand, field by field, to hold the key to its
// byte layout: numbers as 8 little-endian bytes, texts and lists counted.
struct Stream
{
    // Grows in call order and is hashed once at the end by fnv, so the order of the calls is part
    // of the expected key.
    std::vector<uint8_t> bytes;

    void u64 (uint64_t v)
    {
        // Shifting writes the lowest byte first whatever the byte order of the machine: 400
        // (0x190) becomes 90 01 and six zero bytes.
        for (int i = 0; i < 8; ++i)
            bytes.push_back ((uint8_t)(v >> (8 * i)));
    }
    // Going through int64_t extends the sign, so -100 becomes 9C followed by seven FF bytes. A
    // cast by way of uint32_t would leave four zero bytes at the top and give another key for
    // negative values.
    void i32 (int32_t v) { u64 ((uint64_t)(int64_t)v); }
    void b (bool v) { u64 (v ? 1 : 0); }
    void f (float v)
    {
        uint32_t bits;
        // -0.0f compares equal to 0.0f, so both zeros are written as the positive one. Without
        // this, two values that compare equal would give different bytes.
        v = v == 0.0f ? 0.0f : v;
        std::memcpy (&bits, &v, 4);
        // The 32 bits are widened to eight bytes like the other numbers: 0.5f (0x3F000000) is
        // written as 00 00 00 3F and four zero bytes.
        u64 (bits);
    }
    void d (double v)
    {
        uint64_t bits;
        // The same folding of -0 as for floats, here for bpm and for the start and length of
        // notes.
        v = v == 0.0 ? 0.0 : v;
        std::memcpy (&bits, &v, 8);
        u64 (bits);
    }
    void t (const std::string& s)
    {
        // The count in front keeps neighbouring texts apart: "ab" then "c" and "a" then "bc" would
        // otherwise give the same bytes. An empty text still adds its eight count bytes.
        u64 (s.size ());
        bytes.insert (bytes.end (), s.begin (), s.end ());
    }
    uint64_t fnv () const
    {
        // Both the start value and the multiplier must match those of dryClipKey. An empty stream
        // would hash to the start value itself.
        uint64_t h = 0x14650fb0739d0383ull;
        // Exclusive-or comes first and the multiplication second; swapping them gives another
        // hash. The unsigned product wraps modulo 2^64, which the hash relies on.
        for (const auto x : bytes)
            h = (h ^ x) * 0x100000001b3ull;
        return h;
    }
};

// Builds the key dryClipKey should return for one player. byMode writes what that player's mode
// adds, and the notes come in already sorted by the caller, so the sort of the code under test is
// checked against a list written by hand.
uint64_t expectedKey (const SessionData& s, const Player& p, const std::function<void (Stream&)>& byMode,
                      const std::vector<kobu::Note>& sortedNotes)
{
    Stream o;
    // A fixed text leads the stream, so changing it changes the start of what is hashed for each
    // key, even when no field differs.
    o.t ("kobu-dry-clip 2");
    // The comma operator runs its operands from left to right, so the fields go in as they read.
    // These five belong to the session and are shared by its players.
    o.d (s.bpm), o.i32 (s.root), o.i32 (s.writtenRoot), o.b (s.minor), o.i32 (s.mode);
    o.i32 (p.mode), o.t (p.samplePath);
    o.f (p.markerL), o.f (p.markerS), o.f (p.markerE), o.b (p.linkSL), o.f (p.markerLS), o.f (p.markerLE);
    o.b (p.sustainLoop), o.f (p.loopXfadeMs);
    o.i32 (p.loopLengthBarsX100), o.i32 (p.seqLengthBarsX100), o.i32 (p.loopStartBarsX100);
    o.b (p.loopFollowsRoll), o.f (p.sampleBpm), o.b (p.bpmManual), o.f (p.pitchSemitones), o.f (p.detuneCents);
    o.f (p.fadeInMs), o.f (p.fadeOutMs), o.b (p.gateOn), o.f (p.gateReleaseMs);
    o.i32 (p.engine), o.b (p.pitchMode), o.b (p.poly), o.i32 (p.sigBlock), o.i32 (p.sigInterval);
    o.f (p.sigTonality), o.f (p.sigFormant), o.b (p.sigFormantComp), o.f (p.sigFormantBase);
    o.i32 (p.bungeeHop), o.i32 (p.rbEngine), o.i32 (p.rbWindow), o.i32 (p.rbTransients), o.i32 (p.rbDetector);
    o.i32 (p.rbPhase), o.i32 (p.rbPitchQuality), o.b (p.rbSmoothing), o.b (p.rbStereoTog), o.b (p.rbFormantOn);
    o.f (p.rbFormantScale);
    // The mode's own fields sit between the common ones and the notes. Modes 0 and 1 add nothing
    // here.
    byMode (o);
    // The count keeps the notes apart from what precedes them and makes an empty list eight bytes,
    // not none.
    o.u64 (sortedNotes.size ());
    for (const auto& n : sortedNotes)
        o.d (n.start), o.d (n.length), o.i32 (n.pitch), o.f (n.velocity);
    return o.fnv ();
}

// A session of five players, one of each mode, every hashed field away from
// its default.
SessionData fixture ()
{
    SessionData s;
    s.bpm = 97.5;
    s.root = 9;
    s.writtenRoot = 2;
    s.minor = true;
    s.mode = 0;
    s.players.resize (5);
    for (int i = 0; i < 5; ++i)
    {
        auto& p = s.players[(size_t)i];
        // Player i has mode i. The tests use one number as both the player index and the mode, so
        // this pairing has to stay.
        p.mode = i;
        p.samplePath = "/samples/loop " + std::to_string (i) + ".wav";
        p.markerL = 0.125f, p.markerS = 0.0625f, p.markerE = 0.875f, p.linkSL = false;
        p.markerLS = 0.25f, p.markerLE = 0.75f, p.sustainLoop = true, p.loopXfadeMs = 12.5f;
        // The negative loop start is there to exercise the sign extension of the integer fields.
        p.loopLengthBarsX100 = 400, p.seqLengthBarsX100 = 200, p.loopStartBarsX100 = -100;
        p.loopFollowsRoll = true, p.sampleBpm = 92.0f, p.bpmManual = true, p.pitchSemitones = -3.0f;
        p.detuneCents = 7.5f, p.fadeInMs = 4.0f, p.fadeOutMs = 9.0f, p.gateOn = true, p.gateReleaseMs = 80.0f;
        p.engine = 2, p.pitchMode = false, p.poly = true, p.sigBlock = 2048, p.sigInterval = 512;
        p.sigTonality = 0.5f, p.sigFormant = -0.25f, p.sigFormantComp = true, p.sigFormantBase = 0.3f;
        p.bungeeHop = 1, p.rbEngine = 0, p.rbWindow = 2, p.rbTransients = 1, p.rbDetector = 2, p.rbPhase = 1;
        p.rbPitchQuality = 0, p.rbSmoothing = true, p.rbStereoTog = false, p.rbFormantOn = true;
        p.rbFormantScale = 1.5f;
        // The notes are stored out of order, and two share start 0.0 and pitch 3, so sorting by
        // start and pitch alone would leave their order open.
        p.notes = { { 2.0, 0.5, 7, 0.9f }, { 0.0, 1.0, 3, 0.5f }, { 0.0, 0.25, 3, 0.7f } };
    }
    s.players[2].sliceType = 1, s.players[2].sliceGridDiv32 = 4, s.players[2].transientAmount = 0.7f;
    // Two manual slices, which the expected stream of mode 2 writes as a count of 2 followed by
    // both values.
    s.players[2].sliceManual = { 0.1f, 0.6f };
    // Name and category are set so that the tests can show they stay out of the key; the parameter
    // below is part of the sound and goes in.
    s.players[3].synth.setName ("Warm Pad");
    s.players[3].synth.setCategory ("PAD");
    s.players[3].synth.params[0] = 0.42f;
    auto& kit = s.players[4].kit;
    // Different pads are touched in different arrays, so that a key mixing up pad numbers or
    // arrays would not match.
    kit.paths[0] = "/kits/kick.wav", kit.paths[3] = "/kits/snare.wav";
    kit.volumes[3] = 0.6f, kit.drives[0] = 0.2f, kit.muted[5] = true, kit.playing[6] = false;
    return s;
}

// Compares whole keys, so one field that is missing, added, moved or written with another width
// fails the mode it belongs to.
TEST (DryClipKeyTest, EachModeHashesItsStreamInTheFieldOrder)
{
    const auto s = fixture ();
    // The fixture's notes as the key should see them: by start, then the shorter of the two at 0.0
    // first, although it is stored last.
    const std::vector<kobu::Note> sorted = { { 0.0, 0.25, 3, 0.7f }, { 0.0, 1.0, 3, 0.5f }, { 2.0, 0.5, 7, 0.9f } };
    const auto none = [] (Stream&) {};
    const std::function<void (Stream&)> byMode[5] = {
        none,
        none,
        [&] (Stream& o)
        {
            const auto& p = s.players[2];
            o.i32 (p.sliceType), o.i32 (p.sliceGridDiv32), o.f (p.transientAmount);
            // The list is written out as literals, count first, so the test also notices if the
            // slices are hashed without their number.
            o.u64 (2), o.f (0.1f), o.f (0.6f);
        },
        [&] (Stream& o)
        {
            // Works on a copy with name and category replaced, so "Warm Pad" and "PAD" do not
            // reach the hash. The rest of the preset goes in as one counted text.
            auto preset = s.players[3].synth;
            preset.setName ("");
            preset.setCategory ("");
            o.t (kobu::synth::writePresetText (preset));
        },
        [&] (Stream& o)
        {
            const auto& k = s.players[4].kit;
            // The kit is hashed pad by pad, five fields each for eight pads, and not array by
            // array.
            for (size_t i = 0; i < 8; ++i)
                o.t (k.paths[i]), o.f (k.volumes[i]), o.f (k.drives[i]), o.b (k.muted[i]), o.b (k.playing[i]);
        },
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (kobu::dryClipKey (s, i), expectedKey (s, s.players[(size_t)i], byMode[i], sorted)) << "mode " << i;
}

// Each change is applied to each of the five modes, so a setting that leaks into the key of just
// one mode is still caught.
TEST (DryClipKeyTest, WhatTheMixerAndTheNamesHoldLeavesTheKeyAlone)
{
    const auto base = fixture ();
    // Most entries touch a field that is not hashed. "note order" and "velocity -0" do touch
    // hashed data, but in ways that the sort and the folding of zeros must cancel.
    const std::pair<const char*, std::function<void (Player&)>> changes[] = {
        { "volume", [] (Player& p) { p.volume = 0.1f; } },
        { "pan", [] (Player& p) { p.pan = -0.5f; } },
        { "sends", [] (Player& p) { p.delaySend = 0.4f, p.reverbSend = 0.3f; } },
        { "mute", [] (Player& p) { p.mute = true; } },
        { "solo", [] (Player& p) { p.solo = true; } },
        { "inserts", [] (Player& p) { p.fx[0].kind = 3, p.fx[0].p[1] = 0.5f; } },
        { "channel EQ", [] (Player& p) { p.eqHpFreq = 200.0f, p.eqMidGainDb = 3.0f; } },
        { "drive", [] (Player& p) { p.drive = 0.6f; } },
        { "family", [] (Player& p) { p.family = 5; } },
        { "instrument", [] (Player& p) { p.instrument = 11; } },
        { "fill notes", [] (Player& p) { p.fill = { { 0.0, 1.0, 1, 1.0f } }; } },
        { "kit name", [] (Player& p) { p.kit.name = "808 Room"; } },
        { "stems", [] (Player& p) { p.stems = 5; } },
        { "preset name", [] (Player& p) { p.synth.setName ("Other Name"); } },
        { "preset category", [] (Player& p) { p.synth.setCategory ("LEAD"); } },
        { "note order", [] (Player& p) { std::swap (p.notes[0], p.notes[2]); } },
        { "velocity -0", [] (Player& p) { p.notes[1].velocity = 0.0f; } },
    };
    for (const auto& [what, change] : changes)
        for (int i = 0; i < 5; ++i)
        {
            // Fresh copies for each pair, so the changes do not pile up.
            auto a = base, b = base;
            // The fixture's velocity here is 0.5, so both sides need a change: a gets -0.0f and b
            // gets 0.0f, and the keys must still agree.
            if (std::string (what) == "velocity -0")
                a.players[(size_t)i].notes[1].velocity = -0.0f;
            change (b.players[(size_t)i]);
            EXPECT_EQ (kobu::dryClipKey (a, i), kobu::dryClipKey (b, i)) << what << ", mode " << i;
        }
}

using Change = std::function<void (SessionData&, Player&)>;

/** A change of one hashed field. */
struct FieldChange
{
    // Printed when a check fails, to tell which entry of the table it was.
    const char* field;
    // Fields of a mode count for that mode alone: sliceType has to be changed on player 2, since
    // player 0 does not hash it. Fields common to all modes use player 0.
    int player; // the mode whose fields it is
    Change change;
};

/** Every hashed field of the fixture, changed. */
std::vector<FieldChange> hashedFieldChanges ()
{
    // A new value must differ from the fixture's, or the check for a changed key fails. "player
    // mode" goes from 0 to 1, two modes without fields of their own, so the mode number alone has
    // to move the key. The kit entries use pad 7, which the fixture leaves at its defaults, so
    // their values must differ from those.
    return {
        { "bpm", 0, [] (SessionData& s, Player&) { s.bpm = 98.0; } },
        { "root", 0, [] (SessionData& s, Player&) { s.root = 10; } },
        { "writtenRoot", 0, [] (SessionData& s, Player&) { s.writtenRoot = -1; } },
        { "minor", 0, [] (SessionData& s, Player&) { s.minor = false; } },
        { "mode", 0, [] (SessionData& s, Player&) { s.mode = 4; } },
        { "player mode", 0, [] (SessionData&, Player& p) { p.mode = 1; } },
        { "samplePath", 0, [] (SessionData&, Player& p) { p.samplePath += "x"; } },
        { "markerL", 0, [] (SessionData&, Player& p) { p.markerL = 0.2f; } },
        { "markerS", 0, [] (SessionData&, Player& p) { p.markerS = 0.2f; } },
        { "markerE", 0, [] (SessionData&, Player& p) { p.markerE = 0.2f; } },
        { "linkSL", 0, [] (SessionData&, Player& p) { p.linkSL = true; } },
        { "markerLS", 0, [] (SessionData&, Player& p) { p.markerLS = 0.2f; } },
        { "markerLE", 0, [] (SessionData&, Player& p) { p.markerLE = 0.2f; } },
        { "sustainLoop", 0, [] (SessionData&, Player& p) { p.sustainLoop = false; } },
        { "loopXfadeMs", 0, [] (SessionData&, Player& p) { p.loopXfadeMs = 1.0f; } },
        { "loopLengthBarsX100", 0, [] (SessionData&, Player& p) { p.loopLengthBarsX100 = 800; } },
        { "seqLengthBarsX100", 0, [] (SessionData&, Player& p) { p.seqLengthBarsX100 = 100; } },
        { "loopStartBarsX100", 0, [] (SessionData&, Player& p) { p.loopStartBarsX100 = 0; } },
        { "loopFollowsRoll", 0, [] (SessionData&, Player& p) { p.loopFollowsRoll = false; } },
        { "sampleBpm", 0, [] (SessionData&, Player& p) { p.sampleBpm = 91.0f; } },
        { "bpmManual", 0, [] (SessionData&, Player& p) { p.bpmManual = false; } },
        { "pitchSemitones", 0, [] (SessionData&, Player& p) { p.pitchSemitones = 2.0f; } },
        { "detuneCents", 0, [] (SessionData&, Player& p) { p.detuneCents = 0.0f; } },
        { "fadeInMs", 0, [] (SessionData&, Player& p) { p.fadeInMs = 0.0f; } },
        { "fadeOutMs", 0, [] (SessionData&, Player& p) { p.fadeOutMs = 0.0f; } },
        { "gateOn", 0, [] (SessionData&, Player& p) { p.gateOn = false; } },
        { "gateReleaseMs", 0, [] (SessionData&, Player& p) { p.gateReleaseMs = 60.0f; } },
        { "engine", 0, [] (SessionData&, Player& p) { p.engine = 0; } },
        { "pitchMode", 0, [] (SessionData&, Player& p) { p.pitchMode = true; } },
        { "poly", 0, [] (SessionData&, Player& p) { p.poly = false; } },
        { "sigBlock", 0, [] (SessionData&, Player& p) { p.sigBlock = 4096; } },
        { "sigInterval", 0, [] (SessionData&, Player& p) { p.sigInterval = 1024; } },
        { "sigTonality", 0, [] (SessionData&, Player& p) { p.sigTonality = 0.0f; } },
        { "sigFormant", 0, [] (SessionData&, Player& p) { p.sigFormant = 0.0f; } },
        { "sigFormantComp", 0, [] (SessionData&, Player& p) { p.sigFormantComp = false; } },
        { "sigFormantBase", 0, [] (SessionData&, Player& p) { p.sigFormantBase = 0.0f; } },
        { "bungeeHop", 0, [] (SessionData&, Player& p) { p.bungeeHop = 0; } },
        { "rbEngine", 0, [] (SessionData&, Player& p) { p.rbEngine = 1; } },
        { "rbWindow", 0, [] (SessionData&, Player& p) { p.rbWindow = 1; } },
        { "rbTransients", 0, [] (SessionData&, Player& p) { p.rbTransients = 0; } },
        { "rbDetector", 0, [] (SessionData&, Player& p) { p.rbDetector = 0; } },
        { "rbPhase", 0, [] (SessionData&, Player& p) { p.rbPhase = 0; } },
        { "rbPitchQuality", 0, [] (SessionData&, Player& p) { p.rbPitchQuality = 1; } },
        { "rbSmoothing", 0, [] (SessionData&, Player& p) { p.rbSmoothing = false; } },
        { "rbStereoTog", 0, [] (SessionData&, Player& p) { p.rbStereoTog = true; } },
        { "rbFormantOn", 0, [] (SessionData&, Player& p) { p.rbFormantOn = false; } },
        { "rbFormantScale", 0, [] (SessionData&, Player& p) { p.rbFormantScale = 0.0f; } },
        { "a note's start", 0, [] (SessionData&, Player& p) { p.notes[0].start = 2.5; } },
        { "a note's length", 0, [] (SessionData&, Player& p) { p.notes[0].length = 0.75; } },
        { "a note's pitch", 0, [] (SessionData&, Player& p) { p.notes[0].pitch = 8; } },
        { "a note's velocity", 0, [] (SessionData&, Player& p) { p.notes[0].velocity = 0.3f; } },
        { "a note more", 0, [] (SessionData&, Player& p) { p.notes.push_back ({}); } },
        { "sliceType", 2, [] (SessionData&, Player& p) { p.sliceType = 2; } },
        { "sliceGridDiv32", 2, [] (SessionData&, Player& p) { p.sliceGridDiv32 = 8; } },
        { "transientAmount", 2, [] (SessionData&, Player& p) { p.transientAmount = 0.5f; } },
        { "sliceManual", 2, [] (SessionData&, Player& p) { p.sliceManual.push_back (0.9f); } },
        { "synth sound", 3, [] (SessionData&, Player& p) { p.synth.poly = !p.synth.poly; } },
        { "kit path", 4, [] (SessionData&, Player& p) { p.kit.paths[7] = "/kits/hat.wav"; } },
        { "kit volume", 4, [] (SessionData&, Player& p) { p.kit.volumes[7] = 0.5f; } },
        { "kit drive", 4, [] (SessionData&, Player& p) { p.kit.drives[7] = 0.5f; } },
        { "kit muted", 4, [] (SessionData&, Player& p) { p.kit.muted[7] = true; } },
        { "kit playing", 4, [] (SessionData&, Player& p) { p.kit.playing[7] = false; } },
    };
}

// The counterpart of the test above: a hashed field that dryClipKey forgot would leave two equal
// keys here.
TEST (DryClipKeyTest, EveryHashedFieldChangesTheKey)
{
    const auto cases = hashedFieldChanges ();
    const auto base = fixture ();
    for (const auto& c : cases)
    {
        // Each case starts from the untouched fixture, so a key can differ through this one field
        // alone.
        auto changed = base;
        c.change (changed, changed.players[(size_t)c.player]);
        EXPECT_NE (kobu::dryClipKey (base, c.player), kobu::dryClipKey (changed, c.player)) << c.field;
    }
}

TEST (DryClipKeyTest, ManyKeysInARowAreTheKeysOneByOne)
{
    // Each change met between two meetings of the unchanged session, and met
    // twice: first a new record, then one seen just before, then one seen
    // earlier. Records equal to the key but not to the byte (notes in
    // another order, -0) and a synth sound that changes and changes back.
    auto changes = hashedFieldChanges ();
    // This change leaves the key equal to the fixture's, while the notes differ in memory.
    changes.push_back ({ "note order", 0, [] (SessionData&, Player& p) { std::swap (p.notes[0], p.notes[2]); } });
    changes.push_back ({ "-0 velocity", 1, [] (SessionData&, Player& p) { p.notes[1].velocity = -0.0f; } });
    changes.push_back ({ "-0 in the sound", 3, [] (SessionData&, Player& p) { p.synth.params[1] = -0.0f; } });
    changes.push_back ({ "another sound", 3, [] (SessionData&, Player& p) { p.synth.params[3] = 0.3f; } });
    changes.push_back ({ "a route", 3, [] (SessionData&, Player& p) { p.synth.macros[0].routes[0].target = 2; } });
    changes.push_back ({ "a label", 3, [] (SessionData&, Player& p) { p.synth.macros[1].setLabel ("WOBBLE"); } });
    // A new name must not move the key, yet it makes the preset differ from the one met before.
    changes.push_back ({ "a renamed sound", 3, [] (SessionData&, Player& p) { p.synth.setName ("Cold Pad"); } });

    const auto base = fixture ();
    // Declared outside the loop on purpose: what it remembers from one change is still there when
    // the next one comes.
    kobu::DryClipKeys keys;
    for (const auto& c : changes)
    {
        auto changed = base;
        c.change (changed, changed.players[(size_t)c.player]);
        // Covers a switch to the changed session, an immediate repeat, a return to the base and a
        // second visit to the changed one.
        const SessionData* const order[] = { &base, &changed, &changed, &base, &changed };
        // All five players are asked each time, so a change to one player must not disturb the
        // remembered keys of the others.
        for (const auto* s : order)
            for (int p = 0; p < 5; ++p)
                EXPECT_EQ (keys (*s, p), kobu::dryClipKey (*s, p)) << c.field << ", mode " << p;
    }
    // The fixture has players 0 to 4, so 5 is the first index past the end. Both bad indices must
    // give 0, as in the plain function.
    EXPECT_EQ (keys (base, 5), 0u);
    EXPECT_EQ (keys (base, -1), 0u);
}

TEST (DryClipKeyTest, APlayerOutsideTheSessionHasKeyZero)
{
    auto s = fixture ();
    // The added players are default ones. With 24 players the last valid index is 23, whose key
    // must not be the 0 kept for a missing player.
    s.players.resize (24);
    EXPECT_EQ (kobu::dryClipKey (s, 24), 0u);
    EXPECT_EQ (kobu::dryClipKey (s, -1), 0u);
    EXPECT_NE (kobu::dryClipKey (s, 23), 0u);
    EXPECT_EQ (kobu::dryClipKey (SessionData {}, 0), 0u);
}

// Pins the rule of playsNotes: a player needs at least one note, and in mode 0 the loop must also
// follow the roll. The LOOP entries differ in one condition at a time.
TEST (DryClipKeyTest, PlaysNotes)
{
    struct Case
    {
        const char* what;
        int mode;
        bool follows;
        int notes;
        bool expected;
    };
    const Case cases[] = {
        { "LOOP with notes, loop not following the roll", 0, false, 2, false },
        { "LOOP with notes following the roll", 0, true, 2, true },
        { "1-SHOT with one note", 1, false, 1, true },
        { "SYNTH with no notes", 3, false, 0, false },
        { "LOOP following the roll with no notes", 0, true, 0, false },
    };
    for (const auto& c : cases)
    {
        Player p;
        p.mode = c.mode;
        p.loopFollowsRoll = c.follows;
        // Default notes will do, since the cases vary their number and not their content.
        p.notes.resize ((size_t)c.notes);
        EXPECT_EQ (p.playsNotes (), c.expected) << c.what;
    }
}
} // namespace
