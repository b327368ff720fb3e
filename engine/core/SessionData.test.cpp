/*
 * Pins down the project records as plain values: what a fresh record holds, what a copy shares or
 * owns, when a block counts as empty, and what isolatePlayer leaves behind. The default tests
 * collect numbers and flags in tables that expectDefaults compares as doubles. The copy tests
 * change one record and look at the other, which separates the shared nested sessions of option
 * slots from the deep contents of scene cells. The remaining tests mostly walk small case tables,
 * with a fresh record for each case. No state is shared between tests, so their order doesn't
 * matter.
 */
#include "kobu/SessionData.h"
#include "kobu/IStretcher.h"
#include "kobu/SceneGrid.h"
#include "kobu/synth/PlayerPreset.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace
{
using kobu::SessionData;
using Player = SessionData::Player;
using Kit = Player::Kit;
using Slot = SessionData::OptionSlot;

// Every number and flag a default record must hold, widened to double (the
// conversion is exact for the values involved).
struct Default
{
    // The actual and expected values have separate types, so a row can pair a float with an int. A
    // float default needs its f suffix in the table: 0.85f widens to the same double on both
    // sides, while 0.85 as a double differs from it and the exact comparison would fail.
    template <typename A, typename E>
    Default (const char* f, A a, E e)
        : field (f)
        , actual ((double)a)
        , expected ((double)e)
    {
    }

    const char* field;
    double actual;
    double expected;
};

void expectDefaults (const std::vector<Default>& table)
{
    // A mismatch is reported with its field name and the loop goes on, so one run shows all the
    // wrong fields.
    for (const auto& d : table)
        EXPECT_EQ (d.actual, d.expected) << d.field;
}

void expectFlatColour (const kobu::dsp::ColourEqSettings& c, const char* which)
{
    SCOPED_TRACE (which);
    expectDefaults ({ { "hpHz", c.hpHz, 20 }, { "lpHz", c.lpHz, 20000 }, { "bell1Hz", c.bell1Hz, 400 },
        { "bell1Db", c.bell1Db, 0 }, { "bell2Hz", c.bell2Hz, 3000 }, { "bell2Db", c.bell2Db, 0 } });
}

TEST (ProjectRecords, SessionDefaults)
{
    const SessionData s;
    // Not all switches start off: delaySync, sidechainOn and limitOn are true, so zero-filling a
    // session doesn't give its defaults. master.slot starts at -1, and 0 there already counts as
    // content for masterIsEmpty.
    expectDefaults ({
        { "version", s.version, 1 },
        { "bpm", s.bpm, 124.0 },
        { "root", s.root, 0 },
        { "keyAuto", s.keyAuto, false },
        { "minor", s.minor, false },
        { "writtenRoot", s.writtenRoot, -1 },
        { "mode", s.mode, 0 },
        { "masterVolume", s.masterVolume, 0.85f },
        { "filterPos", s.filterPos, 0 },
        { "filterRes", s.filterRes, 0.5f },
        { "delayTimeNorm", s.delayTimeNorm, 0.5f },
        { "delaySync", s.delaySync, true },
        { "delayFeel", s.delayFeel, 0 },
        { "delayFeedback", s.delayFeedback, 0.35f },
        { "delayPingPong", s.delayPingPong, false },
        { "delayReturn", s.delayReturn, 1 },
        { "delayDrive", s.delayDrive, 0 },
        { "delayWow", s.delayWow, 0 },
        { "reverbSize", s.reverbSize, 0.5f },
        { "reverbDecay", s.reverbDecay, 0.4f },
        { "reverbDamp", s.reverbDamp, 0.3f },
        { "reverbReturn", s.reverbReturn, 1 },
        { "reverbPreDelayMs", s.reverbPreDelayMs, 0 },
        { "reverbWidth", s.reverbWidth, 1 },
        { "sidechainOn", s.sidechainOn, true },
        { "scThresholdDb", s.scThresholdDb, -17 },
        { "scRatio", s.scRatio, 20 },
        { "scAttackMs", s.scAttackMs, 3 },
        { "scReleaseMs", s.scReleaseMs, 180 },
        { "clipOn", s.clipOn, false },
        { "clipDriveDb", s.clipDriveDb, 0 },
        { "clipCeilingDb", s.clipCeilingDb, 0 },
        { "clipSoft", s.clipSoft, 0.35f },
        { "compOn", s.compOn, false },
        { "compThresholdDb", s.compThresholdDb, 0 },
        { "compRatio", s.compRatio, 3 },
        { "compAttackMs", s.compAttackMs, 30 },
        { "compReleaseMs", s.compReleaseMs, 80 },
        { "compMakeupDb", s.compMakeupDb, 0 },
        { "compMix", s.compMix, 1 },
        { "limitOn", s.limitOn, true },
        { "limitCeilingDb", s.limitCeilingDb, -0.3f },
        { "limitReleaseMs", s.limitReleaseMs, 120 },
        { "limitGainDb", s.limitGainDb, 0 },
        { "master.slot", s.master.slot, -1 },
        { "master.anchor", s.master.anchor, 0 },
        { "mcp.source", s.mcp.source, 0 },
        { "mcp.chosen", s.mcp.chosen, 0 },
        { "options.current", s.options.current, 0 },
    });
    // The table takes just values that convert to double; blocks, lists and optionals are checked
    // on their own.
    expectFlatColour (s.delayColour, "delayColour");
    expectFlatColour (s.reverbColour, "reverbColour");
    EXPECT_TRUE (kobu::masterIsEmpty (s.master));
    EXPECT_TRUE (kobu::mcpIsEmpty (s.mcp));
    EXPECT_TRUE (s.players.empty ());
    EXPECT_TRUE (s.options.slots.empty ());
    EXPECT_FALSE (s.bandGroove.has_value ());
}

TEST (ProjectRecords, PlayerDefaults)
{
    const Player p;
    // isolatePlayer resets a player's sends, sidechain amount, EQ and drive from a default Player,
    // so changing one of those defaults also changes what it produces. Volume is apart: 0.85 here,
    // 1.0 there.
    expectDefaults ({
        { "mode", p.mode, 0 },
        { "markerL", p.markerL, 0 },
        { "markerS", p.markerS, 0 },
        { "markerE", p.markerE, 1 },
        { "linkSL", p.linkSL, true },
        { "markerLS", p.markerLS, 0 },
        { "markerLE", p.markerLE, 1 },
        { "sustainLoop", p.sustainLoop, false },
        { "loopXfadeMs", p.loopXfadeMs, 10 },
        { "keyed", p.keyed, false },
        { "loopSeat", p.loopSeat, 0 },
        { "loopSeatApplied", p.loopSeatApplied, 0 },
        { "strum", p.strum, false },
        { "grooveLocked", p.grooveLocked, false },
        { "loopLengthBarsX100", p.loopLengthBarsX100, 0 },
        { "sliceType", p.sliceType, 2 },
        { "sliceGridDiv32", p.sliceGridDiv32, 8 },
        { "transientAmount", p.transientAmount, 0.5f },
        { "seqLengthBarsX100", p.seqLengthBarsX100, 0 },
        { "loopStartBarsX100", p.loopStartBarsX100, 0 },
        { "loopFollowsRoll", p.loopFollowsRoll, false },
        { "sampleBpm", p.sampleBpm, 124 },
        { "bpmManual", p.bpmManual, false },
        { "pitchSemitones", p.pitchSemitones, 0 },
        { "detuneCents", p.detuneCents, 0 },
        { "fadeInMs", p.fadeInMs, 0 },
        { "fadeOutMs", p.fadeOutMs, 0 },
        { "stems", p.stems, 0 },
        { "gateOn", p.gateOn, false },
        { "gateReleaseMs", p.gateReleaseMs, 60 },
        { "volume", p.volume, 0.85f },
        { "delaySend", p.delaySend, 0 },
        { "reverbSend", p.reverbSend, 0 },
        { "pan", p.pan, 0 },
        { "mute", p.mute, false },
        { "solo", p.solo, false },
        { "cardView", p.cardView, 0 },
        { "deckLaunch", p.deckLaunch, 0 },
        { "deckLoop", p.deckLoop, 3 },
        { "deckJump", p.deckJump, 5 },
        { "keyLink", p.keyLink, false },
        { "keyMaster", p.keyMaster, false },
        { "sidechainAmount", p.sidechainAmount, 0 },
        { "isSidechainSource", p.isSidechainSource, false },
        { "eqHpFreq", p.eqHpFreq, 20 },
        { "eqHpRes", p.eqHpRes, 0 },
        { "eqLpFreq", p.eqLpFreq, 20000 },
        { "eqLpRes", p.eqLpRes, 0 },
        { "eqMidFreq", p.eqMidFreq, 1000 },
        { "eqMidGainDb", p.eqMidGainDb, 0 },
        { "eqLowGainDb", p.eqLowGainDb, 0 },
        { "eqHighGainDb", p.eqHighGainDb, 0 },
        { "drive", p.drive, 0 },
        { "engine", p.engine, kobu::EngineSpectral },
        { "pitchMode", p.pitchMode, true },
        { "poly", p.poly, false },
        { "sigBlock", p.sigBlock, 4096 },
        { "sigInterval", p.sigInterval, 1024 },
        { "sigTonality", p.sigTonality, 0 },
        { "sigFormant", p.sigFormant, 0 },
        { "sigFormantComp", p.sigFormantComp, false },
        { "sigFormantBase", p.sigFormantBase, 0 },
        { "bungeeHop", p.bungeeHop, 0 },
        { "rbEngine", p.rbEngine, 1 },
        { "rbWindow", p.rbWindow, 1 },
        { "rbTransients", p.rbTransients, 0 },
        { "rbDetector", p.rbDetector, 0 },
        { "rbPhase", p.rbPhase, 0 },
        { "rbPitchQuality", p.rbPitchQuality, 1 },
        { "rbSmoothing", p.rbSmoothing, false },
        { "rbStereoTog", p.rbStereoTog, true },
        { "rbFormantOn", p.rbFormantOn, false },
        { "rbFormantScale", p.rbFormantScale, 0 },
        { "family", p.family, 0 },
        { "instrument", p.instrument, -1 },
        { "roles.lengthBeats", p.roles.lengthBeats, 0 },
        { "roles.ok", p.roles.ok, true },
        { "fillRoles.lengthBeats", p.fillRoles.lengthBeats, 0 },
        { "fillRoles.ok", p.fillRoles.ok, true },
    });
    EXPECT_TRUE (p.samplePath.empty ());
    EXPECT_EQ (p.synth.nameText (), "INIT");
    EXPECT_TRUE (kobu::synth::samePreset (p.synth, kobu::synth::makeInitPreset ()));
    EXPECT_FALSE (p.kit.hasAnyPad ());
    // Both parts start with no notes and no anchor. The anchor is an optional, so having none
    // differs from an anchor of 0.
    for (const auto* part : { &p.roles, &p.fillRoles })
    {
        EXPECT_TRUE (part->notes.empty ());
        EXPECT_FALSE (part->anchor.has_value ()) << "no hand position";
    }
    EXPECT_FALSE (p.arp.has_value ());
    EXPECT_TRUE (p.writtenOver.spans.empty ());
    EXPECT_TRUE (p.sliceManual.empty ());
    EXPECT_TRUE (p.notes.empty ());
    EXPECT_TRUE (p.fill.empty ());
    for (const auto& slot : p.fx)
    {
        EXPECT_EQ (slot.kind, 0);
        EXPECT_FALSE (slot.bypass);
        for (float v : slot.p)
            EXPECT_EQ (v, 0.0f);
    }
}

TEST (ProjectRecords, KitCellSlotAndChannelDefaults)
{
    const Kit k;
    EXPECT_TRUE (k.name.empty ());
    EXPECT_EQ (k.keySource, 0);
    // A kit has eight pads. Their volumes start at 1.0, unlike a player's 0.85, and playing is the
    // one flag here that starts true.
    for (size_t i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (k.paths[i].empty ());
        EXPECT_EQ (k.volumes[i], 1.0f);
        EXPECT_EQ (k.drives[i], 0.0f);
        EXPECT_FALSE (k.muted[i]);
        EXPECT_TRUE (k.playing[i]);
        EXPECT_FALSE (k.ducks[i]);
    }

    const kobu::SceneCell c;
    EXPECT_FALSE (c.used);
    EXPECT_TRUE (c.name.empty ());
    EXPECT_EQ (c.number, 0);
    EXPECT_FALSE (c.knobs);
    EXPECT_FALSE (c.fill);
    EXPECT_TRUE (c.session.players.empty ());
    // Ties the loop below to the arrays at compile time: if running or fills changes size, the
    // build stops here instead of the loop missing entries or reading past the end.
    static_assert (
        std::tuple_size_v<decltype (c.running)> == 24 && std::tuple_size_v<decltype (c.fills)> == 24);
    for (size_t i = 0; i < 24; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_FALSE (c.running[i]);
        EXPECT_FALSE (c.silent[i]);
        EXPECT_TRUE (c.fills[i].empty () && c.variant[i].empty ());
        EXPECT_TRUE (c.fillParts[i].notes.empty () && c.variantParts[i].notes.empty ());
    }

    const Slot s;
    expectDefaults ({ { "state", s.state, 0 }, { "anchor", s.anchor, 0 }, { "leader", s.leader, -1 },
        { "calls", s.calls, 0 } });
    EXPECT_TRUE (s.name.empty () && s.why.empty () && s.pickPath.empty () && s.cells.empty ());
    EXPECT_EQ (s.session, nullptr);

    const SessionData::OptionCell oc;
    expectDefaults ({ { "kind", oc.kind, 0 }, { "col", oc.col, -1 }, { "player", oc.player, -1 } });

    const kobu::ExtraChannel x;
    EXPECT_EQ (x.slot, 0);
    EXPECT_EQ (x.p.volume, 0.85f);
}

// A slot holding a nested whole project, made the one way it must be made.
Slot readySlot (double bpm)
{
    // The project has to be filled in before it goes into the slot, because the slot holds a
    // pointer to const and offers no way to change it afterwards. Moving it in avoids a second
    // copy of the 24 players.
    SessionData inner;
    inner.bpm = bpm;
    inner.players.resize (24);
    Slot s;
    s.state = Slot::Ready;
    s.session = std::make_shared<const SessionData> (std::move (inner));
    return s;
}

TEST (ProjectRecords, CopiesShareTheNestedSessionsOfOptionSlots)
{
    static_assert (std::is_same_v<decltype (Slot::session), std::shared_ptr<const SessionData>>,
        "a nested session can never be changed through a copy");

    SessionData a;
    a.options.slots = { readySlot (90.0), readySlot (140.0) };
    a.options.current = 1;
    // Reference counts are read before the copy and compared as differences, so the checks don't
    // depend on how the slots were built.
    const long before0 = a.options.slots[0].session.use_count ();
    const long before1 = a.options.slots[1].session.use_count ();

    // b must stay alive until the counts are read, since its slots hold the extra references. One
    // copy of the session adds exactly one owner per slot, which shows that the pointer was copied
    // and the nested project wasn't.
    const SessionData b = a;
    ASSERT_EQ (b.options.slots.size (), 2u);
    EXPECT_EQ (b.options.current, 1);
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (b.options.slots[i].session.get (), a.options.slots[i].session.get ());
        EXPECT_TRUE (b.options.slots[i].hasSession ());
    }
    EXPECT_EQ (a.options.slots[0].session.use_count (), before0 + 1);
    EXPECT_EQ (a.options.slots[1].session.use_count (), before1 + 1);
    EXPECT_EQ (b.options.slots[1].session->bpm, 140.0);

    // Everything else is the copy's own.
    SessionData c = a;
    c.options.slots[0].name = "CHANGED";
    c.options.slots[0].session = nullptr;
    EXPECT_TRUE (a.options.slots[0].name.empty ());
    EXPECT_NE (a.options.slots[0].session, nullptr);
}

// Unlike an option slot, a scene cell holds its session and its note lists by value, so a change
// to the copy must not reach the source.
TEST (ProjectRecords, SceneCellCopiesAreDeep)
{
    kobu::SceneCell cell;
    cell.used = true;
    cell.name = "DROP";
    cell.session.players.resize (24);
    cell.session.players[7].samplePath = "/loops/a.wav";
    for (size_t i = 0; i < 24; ++i)
    {
        // The index is worked into the values, so a copy that mixed up two entries would be
        // caught: entry 5 starts at 5.0, has a length of 9.0 and an anchor of 5.
        const double at = (double)i;
        cell.fills[i] = { { at, 0.5, 1, 0.9f } };
        cell.variant[i] = { { at, 1.0, 2, 0.7f } };
        cell.fillParts[i].notes.push_back ({});
        cell.fillParts[i].notes.back ().start = at;
        cell.variantParts[i].lengthBeats = 4.0 + at;
        cell.variantParts[i].anchor = (int32_t)i;
    }

    kobu::SceneCell copy = cell;
    copy.session.players[7].samplePath = "/loops/b.wav";
    for (size_t i = 0; i < 24; ++i)
    {
        // Different kinds of change are made to the copy: an element edited in place, a list
        // cleared, a nested note altered and an optional reset. Shared storage behind one of them
        // would show up in the source.
        copy.fills[i][0].pitch = 99;
        copy.variant[i].clear ();
        copy.fillParts[i].notes[0].start = -1.0;
        copy.variantParts[i].lengthBeats = 0.0;
        copy.variantParts[i].anchor.reset ();
    }

    EXPECT_EQ (cell.session.players[7].samplePath, "/loops/a.wav");
    for (size_t i = 0; i < 24; ++i)
    {
        SCOPED_TRACE (i);
        ASSERT_EQ (cell.fills[i].size (), 1u);
        EXPECT_EQ (cell.fills[i][0].pitch, 1);
        ASSERT_EQ (cell.variant[i].size (), 1u);
        EXPECT_EQ (cell.variant[i][0].pitch, 2);
        ASSERT_EQ (cell.fillParts[i].notes.size (), 1u);
        EXPECT_EQ (cell.fillParts[i].notes[0].start, (double)i);
        EXPECT_EQ (cell.variantParts[i].lengthBeats, 4.0 + (double)i);
        EXPECT_EQ (cell.variantParts[i].anchor, std::optional<int32_t> ((int32_t)i));
    }
}

TEST (ProjectRecords, OptionalMembersFollowTheirSource)
{
    SessionData a;
    a.players.resize (2);
    kobu::harmony::ArpSettings arp;
    arp.order = 3;
    arp.steps[0] = 2;
    arp.stepCount = 1;
    arp.seed = 77;
    a.players[1].arp = arp;
    kobu::groove::Groove g;
    g.bpm = 121.5;
    g.swing16 = 57.0;
    g.offset[3] = 0.2f;
    a.bandGroove = g;

    const SessionData b = a;
    ASSERT_TRUE (b.players[1].arp.has_value ());
    EXPECT_TRUE (*b.players[1].arp == arp);
    EXPECT_FALSE (b.players[0].arp.has_value ());
    ASSERT_TRUE (b.bandGroove.has_value ());
    EXPECT_EQ (b.bandGroove->bpm, 121.5);
    EXPECT_EQ (b.bandGroove->swing16, 57.0);
    EXPECT_EQ (b.bandGroove->offset, g.offset);

    // An absent value assigned over a present one leaves it absent.
    Player withArp = a.players[1];
    // Assigning a whole record replaces the optionals as well: the default Player has no arp, so
    // the earlier one is destroyed and not kept.
    withArp = Player {};
    EXPECT_FALSE (withArp.arp.has_value ());
    SessionData withGroove = a;
    withGroove = SessionData {};
    EXPECT_FALSE (withGroove.bandGroove.has_value ());

    // A moved-from record stays usable.
    SessionData moved = a;
    SessionData target = std::move (moved);
    EXPECT_EQ (target.players.size (), 2u);
    // A moved-from record is valid but its contents aren't fixed, so the copy is compared with
    // whatever size moved reports now and not with 2. Assigning b afterwards gives it known
    // contents again, down to the arp seed of 77.
    const SessionData copyOfMoved = moved;
    EXPECT_EQ (copyOfMoved.players.size (), moved.players.size ());
    moved = b;
    EXPECT_EQ (moved.players.size (), 2u);
    ASSERT_TRUE (moved.players[1].arp.has_value ());
    EXPECT_EQ (moved.players[1].arp->seed, 77u);
}

TEST (ProjectRecords, MasterBlockIsEmptyOnlyWithNothingInIt)
{
    using Master = SessionData::Master;
    struct Case
    {
        const char* what;
        std::function<void (Master&)> change;
    };
    // Each case changes a single field, so masterIsEmpty can't pass by looking at just some of
    // them. The slot case uses 0, because an empty block has -1 there. The lists get a default
    // element: having an entry counts, whatever it holds.
    const std::vector<Case> cases {
        { "slot", [] (Master& m) { m.slot = 0; } },
        { "corrections", [] (Master& m) { m.corrections.push_back ({}); } },
        { "heardFrom", [] (Master& m) { m.heardFrom = "loop"; } },
        { "anchor", [] (Master& m) { m.anchor = 5; } },
        { "written", [] (Master& m) { m.written.spans.push_back ({}); } },
    };
    EXPECT_TRUE (kobu::masterIsEmpty (Master {}));
    for (const auto& c : cases)
    {
        Master m;
        c.change (m);
        EXPECT_FALSE (kobu::masterIsEmpty (m)) << c.what;
    }
    Master lengthOnly;
    // 16 beats without a span is still empty, so beats can't be used to tell whether something was
    // written.
    lengthOnly.written.beats = 16.0;
    EXPECT_TRUE (kobu::masterIsEmpty (lengthOnly)) << "a written track counts by its spans";
}

TEST (ProjectRecords, McpBlockIsEmptyOnlyWithNothingInIt)
{
    using Mcp = SessionData::Mcp;
    struct Case
    {
        const char* what;
        std::function<void (Mcp&)> change;
    };
    // source and chosen default to 0, so their cases need another value; setting either to 0 would
    // change nothing and the case would fail. With chosen at 1 the block counts as non-empty even
    // though its options list is empty.
    const std::vector<Case> cases {
        { "source", [] (Mcp& m) { m.source = 3; } },
        { "options", [] (Mcp& m) { m.options.push_back ({}); } },
        { "chosen", [] (Mcp& m) { m.chosen = 1; } },
        { "track", [] (Mcp& m) { m.track.spans.push_back ({}); } },
        { "loopPick", [] (Mcp& m) { m.loopPick.push_back ({}); } },
    };
    EXPECT_TRUE (kobu::mcpIsEmpty (Mcp {}));
    for (const auto& c : cases)
    {
        Mcp m;
        c.change (m);
        EXPECT_FALSE (kobu::mcpIsEmpty (m)) << c.what;
    }
}

TEST (ProjectRecords, SlotReadinessAndKitEmptiness)
{
    struct Case
    {
        int32_t state;
        bool withSession;
        bool ready;
    };
    // Of the states tried, 0 to 3, just state 2 with a session is ready. State 2 without one is
    // not, so a caller that sees hasSession return true can follow the pointer, and a session held
    // in another state doesn't count.
    for (const auto c : { Case { 2, true, true }, Case { 2, false, false }, Case { 0, true, false },
             Case { 1, true, false }, Case { 3, true, false }, Case { 0, false, false } })
    {
        Slot s;
        s.state = c.state;
        if (c.withSession)
            s.session = std::make_shared<const SessionData> ();
        EXPECT_EQ (s.hasSession (), c.ready) << c.state << " " << c.withSession;
    }

    Kit named;
    named.name = "MY KIT";
    EXPECT_FALSE (named.hasAnyPad ()) << "a name alone does not make a kit";
    // Each pad is filled alone in a fresh kit, so hasAnyPad has to look at all eight; a search
    // that stopped at pad 6 would fail for pad 7.
    for (size_t pad = 0; pad < 8; ++pad)
    {
        Kit k;
        k.paths[pad] = "/kits/kick.wav";
        EXPECT_TRUE (k.hasAnyPad ()) << pad;
    }
}

TEST (ProjectRecords, WhichPlayerRecordsMakeASound)
{
    // The columns are mode, sample path and pad path, followed by the expected answer. hasSound
    // reads just the source that belongs to the mode: a kit ignores the sample, a loop ignores the
    // pads, and a synth needs neither.
    struct Case
    {
        const char* what;
        int32_t mode;
        const char* sample;
        const char* pad;
        bool sound;
    };
    const Case cases[] = {
        { "a synth without anything", 3, "", "", true },
        { "a kit with all pads empty", 4, "", "", false },
        { "a kit with a sample but no pad", 4, "/s/loop.wav", "", false },
        { "a kit with one pad", 4, "", "/k/snare.wav", true },
        { "a loop with a sample", 0, "/s/loop.wav", "", true },
        { "a loop without one", 0, "", "/k/kick.wav", false },
        { "a one-shot with a sample", 1, "/s/hit.wav", "", true },
        { "slices without a sample", 2, "", "", false },
    };
    for (const auto& c : cases)
    {
        Player p;
        p.mode = c.mode;
        p.samplePath = c.sample;
        p.kit.paths[5] = c.pad;
        EXPECT_EQ (p.hasSound (), c.sound) << c.what;
    }
}

// Reduced to one player: the tempo and key stay, every other player and every
// master setting is the default, and the player keeps its sound but none of
// its sends, sidechain, EQ or drive.
TEST (ProjectRecords, IsolatingAPlayerKeepsItsSoundAndNothingAroundIt)
{
    kobu::SessionData s;
    s.bpm = 97.0;
    s.root = 5;
    s.minor = true;
    s.writtenRoot = 2;
    s.mode = 0;
    s.masterVolume = 0.3f;
    s.filterPos = 0.7f;
    s.players.resize (4);
    // The other players get settings of their own as well, so that anything left over from them
    // would show in the result.
    for (auto& p : s.players)
    {
        p.samplePath = "/s/x.wav";
        p.volume = 0.4f;
        p.delaySend = 0.5f;
    }
    auto& p = s.players[2];
    p.mode = 4;
    p.kit.paths[0] = "/s/kick.wav";
    // keySource and ducks sit inside the kit that is kept whole, so isolatePlayer has to reset
    // these two separately from the pads.
    p.kit.keySource = 2;
    p.kit.ducks[3] = true;
    p.notes = { kobu::Note {} };
    p.pan = -0.5f;
    p.mute = true;
    p.fx[0].kind = 3;
    p.reverbSend = 0.6f;
    p.sidechainAmount = 0.9f;
    p.isSidechainSource = true;
    p.eqLpFreq = 800.0f;
    p.eqLowGainDb = 6.0f;
    p.drive = 0.7f;

    // isolatePlayer changes the session in place, so it works on a copy and s stays whole for the
    // out-of-range case at the end.
    kobu::SessionData reduced = s;
    reduced.isolatePlayer (2);
    const kobu::SessionData::Player plain;
    const kobu::SessionData fresh;
    EXPECT_EQ (reduced.bpm, 97.0);
    EXPECT_EQ (reduced.root, 5);
    EXPECT_TRUE (reduced.minor);
    EXPECT_EQ (reduced.writtenRoot, 2);
    EXPECT_EQ (reduced.masterVolume, fresh.masterVolume);
    EXPECT_EQ (reduced.filterPos, fresh.filterPos);
    ASSERT_EQ (reduced.players.size(), 4u);
    for (int i : { 0, 1, 3 })
    {
        EXPECT_EQ (reduced.players[(size_t) i].samplePath, "") << i;
        EXPECT_EQ (reduced.players[(size_t) i].volume, plain.volume) << i;
    }
    const auto& k = reduced.players[2];
    EXPECT_EQ (k.mode, 4);
    EXPECT_EQ (k.kit.paths[0], "/s/kick.wav");
    EXPECT_EQ (k.notes.size(), 1u);
    // Pan, mute and effects survive: a player muted before is still muted afterwards.
    EXPECT_EQ (k.pan, -0.5f);
    EXPECT_TRUE (k.mute);
    EXPECT_EQ (k.fx[0].kind, 3);
    // Neither the 0.4 set above nor the default 0.85: the kept player goes to 1.0.
    EXPECT_EQ (k.volume, 1.0f);
    EXPECT_FALSE (k.isSidechainSource);
    // The defaults of these fields are all 0, so one loop covers them. eqLpFreq is checked apart,
    // as its reset value is 20000 and not 0.
    for (float v : { k.delaySend, k.reverbSend, k.sidechainAmount, k.drive, k.eqLowGainDb })
        EXPECT_EQ (v, 0.0f);
    EXPECT_EQ (k.eqLpFreq, plain.eqLpFreq);
    EXPECT_EQ (k.kit.keySource, plain.kit.keySource);
    EXPECT_EQ (k.kit.ducks, plain.kit.ducks);

    kobu::SessionData none = s;
    // Index 9 is past the 4 players, so nothing is moved over and each player ends up at its
    // defaults.
    none.isolatePlayer (9);
    ASSERT_EQ (none.players.size(), 4u);
    EXPECT_EQ (none.players[2].samplePath, "") << "no player kept when the index is out of range";
}
} // namespace
