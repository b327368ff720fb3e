#include "ProjectSceneGrid.h"
#include "ProjectTesting.h"

#include "common/AiJson.h"
#include "kobu/LaunchOrderText.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using kobu::SceneCell;
using kobu::SceneGrid;
using kobu::projectfile::readSceneGrid;
using kobu::projectfile::writeSceneGrid;
using kobu::projectfile::test::keysOf;
using kobu::projectfile::test::parsed;
using kobu::projectfile::test::randomValue;

SceneGrid read (const std::string& text)
{
    SceneGrid g;
    g.addRow (); // whatever the grid held is replaced
    readSceneGrid (parsed (text), g);
    return g;
}

void expectShape (const SceneGrid& g, size_t rows, size_t cols)
{
    EXPECT_EQ (g.rows.size (), rows);
    EXPECT_EQ (g.cols.size (), cols);
    EXPECT_EQ (g.cells.size (), rows * cols);
    EXPECT_EQ (g.launchOrders.size (), rows);
}

TEST (ProjectSceneGrid, ShapeAndPlacement)
{
    expectShape (read ("{}"), 5, 5);
    expectShape (read (R"({"rows": []})"), 1, 5);
    EXPECT_EQ (read (R"({"rows": []})").rows[0], "");
    expectShape (read (R"({"rows": "A", "cols": ["x", 3, null]})"), 5, 3);
    EXPECT_EQ (read (R"({"cols": ["x", 3, null]})").cols, (std::vector<std::string> { "x", "3", "" }));
    expectShape (read ("[1, 2]"), 5, 5);

    const auto g = read (R"({"rows": ["A", "B", "C"], "cells": [{"row": 9, "col": -2, "name": "LAST"}]})");
    ASSERT_TRUE (g.cell (2, 0)->used);
    EXPECT_EQ (g.cell (2, 0)->name, "LAST");
    EXPECT_EQ (
        std::count_if (g.cells.begin (), g.cells.end (), [] (const SceneCell& c) { return c.used; }), 1);

    const auto r = read (R"({"cells": [{"running": [3, 3, 30, -1, "x"], "silent": [23, 24]}]})");
    for (size_t s = 0; s < 24; ++s)
    {
        EXPECT_EQ (r.cell (0, 0)->running[s], s == 3) << s;
        EXPECT_EQ (r.cell (0, 0)->silent[s], s == 23) << s;
    }
}

TEST (ProjectSceneGrid, StripNotesSongsAndNumbers)
{
    SceneGrid pre;
    const auto v = read (R"({"cells": [{"row": 1, "col": 1,
        "variant": [{"player": 4}, {"player": 5, "notes": [{"start": 2}, 7], "roles": {"beats": 8, "notes": [[0,1,0.5,0,1,0,0,1]]}},
                    {"player": 24, "notes": [{}]}],
        "fills": [{"player": 0, "notes": [{"semi": 2}]}]}]})");
    const auto* c = v.cell (1, 1);
    ASSERT_TRUE (c->used);
    EXPECT_TRUE (c->variant[4].empty ()) << "an entry without notes empties them";
    ASSERT_EQ (c->variant[5].size (), 2u);
    EXPECT_EQ (c->variant[5][0].start, 2.0);
    EXPECT_EQ (c->variant[5][0].length, 0.25);
    EXPECT_EQ (c->variant[5][0].velocity, 0.8f);
    EXPECT_EQ (c->variant[5][1].start, 0.0) << "a note of any kind adds one";
    EXPECT_EQ (c->variantParts[5].lengthBeats, 8.0);
    ASSERT_EQ (c->variantParts[5].notes.size (), 1u);
    ASSERT_EQ (c->fills[0].size (), 1u);
    EXPECT_EQ (c->fills[0][0].pitch, 2);

    const auto songs = read (
        R"({"songs": [{"row": 7, "plan": "0:8"}, {"row": 2, "plan": "1:4:2 0:8"}, {"plan": "0:1"}]})");
    EXPECT_EQ (songs.launchOrders[2], kobu::launchOrderFromText ("1:4:2 0:8"));
    for (size_t r : { 0u, 1u, 3u, 4u })
        EXPECT_TRUE (songs.launchOrders[r].empty ()) << r;

    EXPECT_EQ (read (R"({"nextNumber": 0})").nextNumber, 1);
    EXPECT_EQ (read (R"({"nextNumber": -40})").nextNumber, 1);
    const auto twins = read (
        R"({"nextNumber": 0, "cells": [{"row": 0, "col": 3, "number": 4}, {"row": 1, "col": 0, "number": 4},
                                                            {"row": 2, "col": 0, "number": -6}]})");
    EXPECT_EQ (twins.cell (0, 3)->number, 4);
    EXPECT_EQ (twins.cell (1, 0)->number, 5);
    EXPECT_EQ (twins.cell (2, 0)->number, 6) << "a negative number becomes a fresh one";
    EXPECT_EQ (twins.nextNumber, 7);
}

TEST (ProjectSceneGrid, RefusedSnapshotsAndRepeatedCells)
{
    const auto g = read (R"({"cells": [
        {"row": 0, "col": 0, "name": "NEW", "session": {"version": 2}},
        {"row": 0, "col": 1, "name": "OK", "session": {"version": 1, "bpm": 90}},
        {"row": 2, "col": 2, "name": "FIRST", "number": 3, "running": [1], "silent": [1], "session": {"bpm": 100},
         "variant": [{"player": 1, "notes": [{"semi": 1}]}]},
        {"row": 2, "col": 2, "name": "SECOND", "number": 8, "running": [2], "session": {"bpm": 110},
         "variant": [{"player": 2, "notes": [{"semi": 2}]}]}]})");
    EXPECT_FALSE (g.cell (0, 0)->used) << "a newer snapshot is skipped";
    ASSERT_TRUE (g.cell (0, 1)->used);
    EXPECT_EQ (g.cell (0, 1)->session.bpm, 90.0);
    const auto* twice = g.cell (2, 2);
    EXPECT_EQ (twice->name, "SECOND");
    EXPECT_EQ (twice->number, 8);
    EXPECT_EQ (twice->session.bpm, 110.0);
    EXPECT_TRUE (twice->running[1] && twice->running[2]) << "flags add up";
    EXPECT_TRUE (twice->silent[1]);
    ASSERT_EQ (twice->variant[1].size (), 1u) << "a strip's notes come from the later entry naming it";
    ASSERT_EQ (twice->variant[2].size (), 1u);
}

TEST (ProjectSceneGrid, WriterKeysAndRoundTrip)
{
    SceneGrid g;
    g.rows[1] = "VERSE";
    auto v = writeSceneGrid (g);
    EXPECT_EQ (keysOf (v), (std::vector<std::string> { "rows", "cols", "nextNumber", "cells" }));
    EXPECT_EQ (v["rows"].size (), 5);
    EXPECT_EQ (v["cols"].size (), 5);
    EXPECT_EQ (v["cells"].size (), 0);

    auto* c = g.cell (1, 3);
    c->used = true;
    c->name = "DROP";
    c->session.bpm = 128.0;
    c->session.players.resize (2);
    c->session.players[1].pan = 0.75f;
    c->session.players[1].samplePath = "/loops/a.wav";
    c->running[1] = c->running[20] = true;
    c->knobs = true;
    c->variant[20] = { { 0, 1, 5, 0.5f } };
    c->variantParts[20].notes.resize (1);
    c->fillParts[3].notes.resize (1); // no fill notes: not written
    auto* numbered = g.cell (4, 4);
    numbered->used = true;
    numbered->number = 6;
    numbered->fill = true;
    numbered->silent[0] = true;
    numbered->fills[7] = { { 0, 0.5, 1, 1 } };
    g.launchOrders[3] = { { 3, 4, 1, 0 }, { 1, 8, -1, 1 } };
    g.nextNumber = 9;

    v = writeSceneGrid (g);
    ASSERT_EQ (v["cells"].size (), 2);
    const auto& first = v["cells"][0];
    EXPECT_EQ (keysOf (first),
        (std::vector<std::string> { "row", "col", "name", "running", "knobs", "variant", "session" }))
        << "number 0 and empty lists are left out";
    EXPECT_EQ (first["running"].size (), 2);
    EXPECT_EQ ((int)first["running"][1], 20);
    EXPECT_EQ (keysOf (first["variant"][0]), (std::vector<std::string> { "player", "notes", "roles" }));
    EXPECT_FALSE (first["session"]["players"][1].getDynamicObject ()->hasProperty ("pan"))
        << "short player form";
    EXPECT_EQ (keysOf (v["cells"][1]),
        (std::vector<std::string> {
            "row", "col", "name", "number", "running", "silent", "fill", "fills", "session" }));
    ASSERT_EQ (v["songs"].size (), 1);
    EXPECT_EQ ((int)v["songs"][0]["row"], 3);
    EXPECT_EQ (v["songs"][0]["plan"].toString ().toStdString (), kobu::launchOrderToText (g.launchOrders[3]));

    juce::var text;
    ASSERT_TRUE (kobu::ai::parseJson (kobu::ai::writeJson (v), text));
    SceneGrid back;
    readSceneGrid (text, back);
    EXPECT_EQ (back.rows, g.rows);
    EXPECT_EQ (back.cols, g.cols);
    EXPECT_EQ (back.launchOrders, g.launchOrders);
    const auto* b = back.cell (1, 3);
    ASSERT_TRUE (b->used);
    EXPECT_EQ (b->name, "DROP");
    EXPECT_GE (b->number, 9) << "a cell numbered 0 gets a fresh number";
    EXPECT_EQ (b->session.bpm, 128.0);
    EXPECT_EQ (b->session.players[1].samplePath, "/loops/a.wav");
    EXPECT_EQ (b->running, c->running);
    EXPECT_TRUE (b->knobs);
    ASSERT_EQ (b->variant[20].size (), 1u);
    EXPECT_EQ (b->variant[20][0].pitch, 5);
    EXPECT_EQ (b->variantParts[20].notes.size (), 1u);
    EXPECT_TRUE (b->fillParts[3].notes.empty ());
    const auto* n = back.cell (4, 4);
    EXPECT_EQ (n->number, 6);
    EXPECT_TRUE (n->fill && n->silent[0]);
    EXPECT_EQ (n->fills[7].size (), 1u);
    EXPECT_GT (back.nextNumber, b->number);
}

// A variant part's own length and strum go with its notes; a file from before
// they were kept reads every variant at the strip's part length, unstrummed.
TEST (ProjectSceneGrid, AVariantKeepsItsLengthAndStrumAndOlderFilesReadWithout)
{
    SceneGrid g;
    auto* c = g.cell (0, 0);
    c->used = true;
    c->session.players.resize (3);
    c->variant[1] = { { 0, 1, 5, 0.5f } };
    c->variantBeats[1] = 8.0;
    c->variantStrum[1] = true;
    c->variant[2] = { { 1, 1, 7, 0.5f } };
    c->fills[1] = { { 0, 0.5, 1, 1 } };
    const auto v = writeSceneGrid (g);
    const auto& cell = v["cells"][0];
    EXPECT_EQ (keysOf (cell["variant"][0]), (std::vector<std::string> { "player", "notes", "beats", "strum" }));
    EXPECT_EQ (keysOf (cell["variant"][1]), (std::vector<std::string> { "player", "notes" }))
        << "no length of its own, not strummed: nothing more is written";
    EXPECT_EQ (keysOf (cell["fills"][0]), (std::vector<std::string> { "player", "notes" }));

    juce::var text;
    ASSERT_TRUE (kobu::ai::parseJson (kobu::ai::writeJson (v), text));
    SceneGrid back;
    readSceneGrid (text, back);
    const auto* b = back.cell (0, 0);
    EXPECT_EQ (b->variantBeats[1], 8.0);
    EXPECT_TRUE (b->variantStrum[1]);
    EXPECT_EQ (b->variantBeats[2], 0.0);
    EXPECT_FALSE (b->variantStrum[2]);

    struct Case
    {
        const char* entry;
        double beats;
        bool strum;
    };
    const Case cases[] = {
        { R"({"player": 1, "notes": [{"start": 0}]})", 0.0, false }, // written before the keys
        { R"({"player": 1, "notes": [{"start": 0}], "beats": -3, "strum": "yes"})", 0.0, false },
        { R"({"player": 1, "notes": [{"start": 0}], "beats": 1e9, "strum": 1})", 4096.0, true },
    };
    for (const auto& k : cases)
    {
        const auto older = read (std::string (R"({"cells": [{"row": 0, "col": 0, "variant": [)") + k.entry + "]}]}");
        const auto* r = older.cell (0, 0);
        ASSERT_EQ (r->variant[1].size (), 1u) << k.entry;
        EXPECT_EQ (r->variantBeats[1], k.beats) << k.entry;
        EXPECT_EQ (r->variantStrum[1], k.strum) << k.entry;
    }
}

TEST (ProjectSceneGrid, HugeNameListsAreCapped)
{
    // More values than a project text may hold, so the value is built here.
    juce::Array<juce::var> names;
    names.insertMultiple (0, juce::String (), 100000);
    auto* o = new juce::DynamicObject ();
    o->setProperty ("rows", names);
    o->setProperty ("cols", names);
    SceneGrid g;
    readSceneGrid (juce::var (o), g);
    expectShape (g, 256, 256);

    auto* tall = new juce::DynamicObject ();
    tall->setProperty ("rows", names);
    tall->setProperty ("cols", juce::Array<juce::var> { "a" });
    auto* cell = new juce::DynamicObject ();
    cell->setProperty ("row", 100000);
    tall->setProperty ("cells", juce::Array<juce::var> { juce::var (cell) });
    readSceneGrid (juce::var (tall), g);
    expectShape (g, 256, 1);
    EXPECT_TRUE (g.cell (255, 0)->used) << "clamped onto the last row";
}

const kobu::projectfile::test::RandomValueShape gridShape {
    { "rows", "cols", "cells", "songs", "row", "col", "plan", "nextNumber", "number", "running", "silent",
        "variant", "fills", "player", "notes", "roles", "session", "version", "players" },
    { "", "0:8 1:4:2", "x", "3" }, -20, 60, 2000, 31, 8
};

TEST (ProjectSceneGridFuzz, RandomTruncatedAndNestedInputNeverBreaksTheReader)
{
    std::mt19937 rng (8080);
    SceneGrid sample;
    sample.cell (0, 1)->used = true;
    sample.cell (0, 1)->variant[2] = { { 0, 1, 2, 0.5f } };
    sample.launchOrders[0] = { { 1, 8, -1, 0 } };
    const auto good = kobu::ai::writeJson (writeSceneGrid (sample)).toStdString ();
    for (int round = 0; round < 800; ++round)
    {
        juce::var v;
        if (round % 50 == 49)
        {
            // A long list of records and a value nested as deep as a text may go.
            std::string text = R"({"cells": [)";
            for (int i = 0; i < 3000; ++i)
                text += (i ? "," : "")
                    + std::string (R"({"row": 3, "col": 4, "running": [1], "session": {"players": [{}]}})");
            const auto depth = (size_t)(rng () % 60);
            text += "], \"bpm\": " + std::string (depth, '[') + "1" + std::string (depth, ']') + "}";
            ASSERT_TRUE (kobu::ai::parseJson (text.data (), text.size (), v));
        }
        else if (round % 3 == 0)
            v = randomValue (rng, 5, gridShape);
        else
        {
            auto text = good.substr (0, (size_t)rng () % (good.size () + 1));
            if (round % 3 == 2 && !text.empty ())
                for (int k = 0; k < 6; ++k)
                    text[(size_t)rng () % text.size ()] = "[]{}\",:-019eE"[rng () % 13];
            kobu::ai::parseJson (text.data (), text.size (), v);
        }
        SceneGrid g;
        readSceneGrid (v, g);
        ASSERT_TRUE (g.rows.size () >= 1 && g.rows.size () <= 256);
        ASSERT_TRUE (g.cols.size () >= 1 && g.cols.size () <= 256);
        ASSERT_EQ (g.cells.size (), g.rows.size () * g.cols.size ());
        ASSERT_EQ (g.launchOrders.size (), g.rows.size ());
        ASSERT_GE (g.nextNumber, 1);
        std::vector<int32_t> numbers;
        for (const auto& c : g.cells)
            if (c.used)
            {
                ASSERT_GT (c.number, 0);
                numbers.push_back (c.number);
            }
        std::sort (numbers.begin (), numbers.end ());
        ASSERT_TRUE (std::adjacent_find (numbers.begin (), numbers.end ()) == numbers.end ())
            << "numbers are unique";
    }
}
} // namespace
