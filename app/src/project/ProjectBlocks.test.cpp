#include "ProjectBlocks.h"
#include "ProjectTesting.h"

#include "ProjectSession.h"
#include "common/AiJson.h"

#include <gtest/gtest.h>

namespace
{
using kobu::SessionData;
using kobu::projectfile::readSession;
using kobu::projectfile::writeSession;
using kobu::projectfile::test::has;
using kobu::projectfile::test::keysOf;
using kobu::projectfile::test::parsed;

SessionData read (const std::string& text) { return kobu::projectfile::test::readSessionText (text); }

// The session as written to text and read back.
SessionData throughText (const SessionData& s)
{
    const auto text = kobu::ai::writeJson (writeSession (s, true)).toStdString ();
    return read (text);
}

kobu::harmony::ChordTrack twoSpans (int firstRoot)
{
    kobu::harmony::ChordTrack t;
    t.beats = 8;
    t.spans.push_back ({ 0, 4, firstRoot, "maj", -1 });
    t.spans.push_back ({ 4, 4, (firstRoot + 5) % 12, "min", 2 });
    return t;
}

std::string trackJson (int firstRoot)
{
    return R"({"beats": 8, "spans": [{"start": 0, "beats": 4, "root": )" + std::to_string (firstRoot)
        + R"(, "q": "maj"}, {"start": 4, "beats": 4, "root": 3, "q": "min"}]})";
}

TEST (ProjectMasterBlock, WrittenOnlyWhenItHoldsSomethingAndThenWithItsKeysInOrder)
{
    EXPECT_FALSE (has (writeSession (SessionData {}, true), "master"));

    SessionData s;
    s.master.slot = -7; // any strip below 0 is "none"
    EXPECT_FALSE (has (writeSession (s, true), "master"));

    s.master.anchor = 2;
    const auto master = writeSession (s, true)["master"];
    EXPECT_EQ (keysOf (master), (std::vector<std::string> { "slot", "corrections", "heardFrom", "anchor" }));
    EXPECT_EQ ((int)master["slot"], -7);
    ASSERT_TRUE (master["corrections"].isArray ());
    EXPECT_EQ (master["corrections"].size (), 0);
    EXPECT_EQ ((int)master["anchor"], 2);

    s.master.written = twoSpans (0);
    EXPECT_EQ (keysOf (writeSession (s, true)["master"]).back (), "written");
}

TEST (ProjectMasterBlock, ReaderRules)
{
    const auto s = read (R"({"master": {"slot": 24, "anchor": 9, "heardFrom": "bass loop",
        "corrections": [3, {"span": 5000, "chord": {"root": 2, "q": "min"}}, {"span": -4}, "x"]}})");
    EXPECT_EQ (s.master.slot, -1);
    EXPECT_EQ (s.master.anchor, 5);
    EXPECT_EQ (s.master.heardFrom, "bass loop");
    ASSERT_EQ (s.master.corrections.size (), 2u) << "entries that are not objects are skipped";
    EXPECT_EQ (s.master.corrections[0].span, 4096);
    EXPECT_EQ (s.master.corrections[0].chord.root, 2);
    EXPECT_EQ (s.master.corrections[1].span, 0);

    EXPECT_EQ (read (R"({"master": {"slot": 23, "anchor": -3}})").master.slot, 23);
    EXPECT_EQ (read (R"({"master": {"slot": 23, "anchor": -3}})").master.anchor, 0);
    EXPECT_EQ (read (R"({"master": [1, 2]})").master.slot, -1);
}

TEST (ProjectMasterBlock, AnOlderTrackBecomesTheSavedProgressionUnlessTheFileHasAnMcp)
{
    const auto older = read (R"({"master": {"anchor": 1, "track": )" + trackJson (7) + "}}");
    const auto& mcp = older.mcp;
    EXPECT_EQ (mcp.source, 1);
    ASSERT_EQ (mcp.options.size (), 1u);
    EXPECT_EQ (mcp.options[0].id, "saved");
    EXPECT_EQ (mcp.options[0].name, "SAVED");
    EXPECT_EQ (mcp.options[0].fit, 1.0f);
    EXPECT_EQ (mcp.options[0].why, "the project's chords before the MCP");
    EXPECT_EQ (mcp.chosen, 0);
    ASSERT_EQ (mcp.track.spans.size (), 2u);
    EXPECT_EQ (mcp.track.spans[0].root, 7);
    EXPECT_EQ (mcp.options[0].track.spans.size (), 2u);

    EXPECT_EQ (read (R"({"master": {"anchor": 3, "track": )" + trackJson (7) + "}}").mcp.source, 2);
    EXPECT_TRUE (read (R"({"master": {"anchor": 1, "track": {"spans": []}}})").mcp.options.empty ());

    const auto both = read (R"({"master": {"anchor": 1, "track": )" + trackJson (7)
        + R"(}, "mcp": {"source": 3, "track": )" + trackJson (9) + "}}");
    EXPECT_EQ (both.mcp.source, 3);
    EXPECT_TRUE (both.mcp.options.empty ()) << "only what \"mcp\" says is kept";
    ASSERT_EQ (both.mcp.track.spans.size (), 2u);
    EXPECT_EQ (both.mcp.track.spans[0].root, 9);
}

TEST (ProjectMcpBlock, ListsAreCutAndNumbersClamped)
{
    std::string options;
    for (int i = 0; i < 20; ++i)
        options += (i ? "," : "") + std::string (R"({"id": "o)") + std::to_string (i) + R"(", "track": )"
            + trackJson (i % 12) + "}";
    const auto s = read (R"({"mcp": {"source": 7, "chosen": 30, "options": [)" + options + "]}}");
    ASSERT_EQ (s.mcp.options.size (), 16u);
    EXPECT_EQ (s.mcp.options[15].id, "o15");
    EXPECT_EQ (s.mcp.chosen, 15);
    EXPECT_EQ (s.mcp.source, 3);
    ASSERT_EQ (s.mcp.track.spans.size (), 2u) << "no track of its own: the chosen option's";
    EXPECT_EQ (s.mcp.track.spans[0].root, 3);

    const auto emptyTrack = read (R"({"mcp": {"chosen": 1, "track": {"spans": []}, "options": [{"id": "a",
        "track": )"
        + trackJson (1) + R"(}, {"id": "b", "track": )" + trackJson (4) + "}]}}");
    ASSERT_EQ (emptyTrack.mcp.track.spans.size (), 2u);
    EXPECT_EQ (emptyTrack.mcp.track.spans[0].root, 4);

    const auto none = read (R"({"mcp": {"chosen": 4, "options": [1, "x"]}})");
    EXPECT_TRUE (none.mcp.options.empty ());
    EXPECT_EQ (none.mcp.chosen, 0);
    EXPECT_EQ (read (R"({"mcp": {"source": -2}})").mcp.source, 0);
}

TEST (ProjectMcpBlock, LoopPicksAreOneListPerElementIndexedByStrip)
{
    const auto s = read (R"({"mcp": {"loopPick": [[{"player": 5, "path": "a.wav", "pitch": 2},
        {"player": 30, "path": "far.wav"}, {"player": -1, "path": "neg.wav"}, 4], 7]}})");
    ASSERT_EQ (s.mcp.loopPick.size (), 2u);
    ASSERT_EQ (s.mcp.loopPick[0].size (), 6u) << "a pick for strip 30 is ignored";
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (s.mcp.loopPick[0][(size_t)i].path.empty ());
    EXPECT_EQ (s.mcp.loopPick[0][5].path, "a.wav");
    EXPECT_EQ (s.mcp.loopPick[0][5].pitch, 2.0f);
    EXPECT_TRUE (s.mcp.loopPick[1].empty ());

    const auto later
        = read (R"({"mcp": {"loopPick": [[{"player": 1, "path": "a"}, {"player": 1, "path": "b"}]]}})");
    EXPECT_EQ (later.mcp.loopPick[0][1].path, "b") << "a later pick for a strip wins";
}

TEST (ProjectMcpBlock, EmptyIsNotWrittenAndAFullBlockRoundTrips)
{
    EXPECT_FALSE (has (writeSession (SessionData {}, true), "mcp"));

    SessionData s;
    s.mcp.source = 2;
    s.mcp.track = twoSpans (5);
    s.mcp.options.push_back ({ "sheet", "WRITTEN OVER", twoSpans (2), 0.75f, "" });
    s.mcp.options.push_back ({ "fit", "FITTED", twoSpans (9), 0.5f, "fits the bass" });
    s.mcp.chosen = 1;
    s.mcp.loopPick.resize (2);
    s.mcp.loopPick[1].resize (24);
    s.mcp.loopPick[1][3] = { "/loops/keys.wav", -2.5f };

    const auto mcp = writeSession (s, true)["mcp"];
    EXPECT_EQ (
        keysOf (mcp), (std::vector<std::string> { "source", "chosen", "track", "options", "loopPick" }));
    EXPECT_EQ (keysOf (mcp["options"][0]), (std::vector<std::string> { "id", "name", "fit", "track" }));
    EXPECT_EQ (
        keysOf (mcp["options"][1]), (std::vector<std::string> { "id", "name", "fit", "why", "track" }));
    EXPECT_EQ (mcp["loopPick"][1].size (), 1) << "strips without a pick are not written";

    const auto back = throughText (s).mcp;
    EXPECT_EQ (back.source, 2);
    EXPECT_EQ (back.chosen, 1);
    EXPECT_EQ (back.track.spans[0].root, 5);
    ASSERT_EQ (back.options.size (), 2u);
    EXPECT_EQ (back.options[1].why, "fits the bass");
    EXPECT_EQ (back.options[1].fit, 0.5f);
    EXPECT_EQ (back.options[0].track.spans[1].bass, 2);
    ASSERT_EQ (back.loopPick.size (), 2u);
    EXPECT_TRUE (back.loopPick[0].empty ());
    ASSERT_EQ (back.loopPick[1].size (), 4u);
    EXPECT_EQ (back.loopPick[1][3].path, "/loops/keys.wav");
    EXPECT_EQ (back.loopPick[1][3].pitch, -2.5f);
}

std::string slotJson (const std::string& extra) { return R"({"name": "slot")" + extra + "}"; }

TEST (ProjectOptionSlots, SlotsAreCutAndTheCurrentOneClamped)
{
    std::string slots;
    for (int i = 0; i < 12; ++i)
        slots += (i ? "," : "") + slotJson (R"(, "calls": )" + std::to_string (i * 20));
    const auto s = read (R"({"options": {"current": -4, "slots": [)" + slots + "]}}");
    ASSERT_EQ (s.options.slots.size (), 10u);
    EXPECT_EQ (s.options.current, 0);
    EXPECT_EQ (s.options.slots[9].calls, 99);
    EXPECT_EQ (read (R"({"options": {"current": 40, "slots": [{}, 3, {}]}})").options.current, 1);
    EXPECT_EQ (read (R"({"options": {"current": 3, "slots": []}})").options.current, 0);

    const auto one
        = read (R"({"options": {"slots": [{"anchor": 8, "leader": 30, "why": "w", "pickPath": "p.wav"}]}})");
    const auto& slot = one.options.slots.at (0);
    EXPECT_EQ (slot.anchor, 5);
    EXPECT_EQ (slot.leader, 23);
    EXPECT_EQ (slot.why, "w");
    EXPECT_EQ (slot.pickPath, "p.wav");
    EXPECT_EQ (read (R"({"options": {"slots": [{}]}})").options.slots[0].leader, -1);
}

TEST (ProjectOptionSlots, ASlotIsReadyExactlyWhenItsSessionReads)
{
    const auto s = read (R"({"options": {"slots": [
        {"state": 2, "name": "stated"},
        {"state": 2, "session": {"version": 2, "bpm": 99}, "cells": [{"kind": 1}]},
        {"state": 0, "session": {"bpm": 101, "options": {"slots": [{"session": {}}]}},
         "cells": [{"kind": 7, "col": -9, "player": 40, "p": {"volume": 0.25}}, "x", {"player": -5}]}]}})");
    ASSERT_EQ (s.options.slots.size (), 3u) << "the file still loads";
    EXPECT_EQ (s.options.slots[0].state, SessionData::OptionSlot::Empty) << "the stored state is not trusted";
    EXPECT_EQ (s.options.slots[0].session, nullptr);

    const auto& newer = s.options.slots[1];
    EXPECT_EQ (newer.state, SessionData::OptionSlot::Empty);
    EXPECT_EQ (newer.session, nullptr);
    EXPECT_TRUE (newer.cells.empty ());

    const auto& ready = s.options.slots[2];
    EXPECT_EQ (ready.state, SessionData::OptionSlot::Ready);
    ASSERT_NE (ready.session, nullptr);
    EXPECT_EQ (ready.session->bpm, 101.0);
    EXPECT_TRUE (ready.session->options.slots.empty ()) << "option slots never nest";
    ASSERT_EQ (ready.cells.size (), 2u);
    EXPECT_EQ (ready.cells[0].kind, 2);
    EXPECT_EQ (ready.cells[0].col, -9) << "the column is not clamped";
    EXPECT_EQ (ready.cells[0].player, 23);
    EXPECT_EQ (ready.cells[0].p.volume, 0.25f);
    EXPECT_EQ (ready.cells[1].player, -1);
}

TEST (ProjectOptionSlots, AReadySlotIsWrittenWithItsSessionButNeverWithNestedSlots)
{
    EXPECT_FALSE (has (writeSession (SessionData {}, true), "options"));

    auto inner = std::make_shared<SessionData> ();
    inner->bpm = 90;
    inner->players.resize (2);
    inner->players[1].pan = 0.5f;
    inner->options.slots.resize (3);
    inner->options.current = 2;

    SessionData s;
    s.options.current = 1;
    SessionData::OptionSlot waiting;
    waiting.state = SessionData::OptionSlot::Building;
    waiting.name = "waiting";
    waiting.session = inner;
    SessionData::OptionSlot ready;
    ready.state = SessionData::OptionSlot::Ready;
    ready.anchor = 4;
    ready.leader = 6;
    ready.name = "B";
    ready.calls = 3;
    ready.session = inner;
    ready.cells.push_back ({ 1, 2, 6, {} });
    ready.cells.back ().p.samplePath = "/loops/b.wav";
    SessionData::OptionSlot noSession;
    noSession.state = SessionData::OptionSlot::Ready;
    s.options.slots = { waiting, ready, noSession };

    const auto options = writeSession (s, true)["options"];
    EXPECT_EQ (keysOf (options), (std::vector<std::string> { "current", "slots" }));
    EXPECT_EQ (keysOf (options["slots"][0]),
        (std::vector<std::string> { "state", "anchor", "leader", "name", "why", "pickPath", "calls" }));
    EXPECT_EQ ((int)options["slots"][0]["state"], 0) << "a building slot is stored as empty";
    EXPECT_EQ ((int)options["slots"][2]["state"], 0) << "ready without a session is not ready";
    const auto readySlot = options["slots"][1];
    EXPECT_EQ ((int)readySlot["state"], 2);
    EXPECT_FALSE (has (readySlot["session"], "options"));
    EXPECT_FALSE (has (readySlot["session"]["players"][1], "pan")) << "nested players are short";
    EXPECT_EQ (inner->options.slots.size (), 3u) << "the shared session is left as it was";

    const auto back = throughText (s).options;
    EXPECT_EQ (back.current, 1);
    ASSERT_EQ (back.slots.size (), 3u);
    EXPECT_EQ (back.slots[0].name, "waiting");
    EXPECT_EQ (back.slots[0].session, nullptr);
    const auto& b = back.slots[1];
    EXPECT_EQ (b.state, SessionData::OptionSlot::Ready);
    EXPECT_EQ (b.anchor, 4);
    EXPECT_EQ (b.leader, 6);
    EXPECT_EQ (b.calls, 3);
    ASSERT_NE (b.session, nullptr);
    EXPECT_EQ (b.session->bpm, 90.0);
    EXPECT_EQ (b.session->options.current, 0);
    ASSERT_EQ (b.cells.size (), 1u);
    EXPECT_EQ (b.cells[0].kind, 1);
    EXPECT_EQ (b.cells[0].col, 2);
    EXPECT_EQ (b.cells[0].p.samplePath, "/loops/b.wav");
}
} // namespace
