#include "ProjectFile.h"
#include "ProjectTesting.h"

#include "ProjectPlayer.h"
#include "ProjectSceneGrid.h"
#include "common/AiJson.h"
#include "common/UiTestKit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <limits>
#include <linux/fs.h>
#include <random>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using kobu::ExtraChannel;
using kobu::SceneGrid;
using kobu::SessionData;
using kobu::projectfile::test::keysOf;
namespace pf = kobu::projectfile;

juce::var parsed (const juce::String& text) { return kobu::projectfile::test::parsed (text.toStdString ()); }
juce::var parsed (const std::string& text) { return kobu::projectfile::test::parsed (text); }

class TempFolder
{
public:
    TempFolder ()
        : folder (juce::File::createTempFile ("kobu-project"))
    {
        folder.createDirectory ();
    }
    ~TempFolder () { folder.deleteRecursively (); }
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    std::vector<std::string> names () const
    {
        std::vector<std::string> out;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            out.push_back (f.getFileName ().toStdString ());
        std::sort (out.begin (), out.end ());
        return out;
    }

    const juce::File folder;
};

// A session with something in every block, a touched grid and two extras.
struct Project
{
    SessionData session;
    SceneGrid grid;
    std::vector<ExtraChannel> extras;

    Project ()
    {
        session.bpm = 101.5;
        session.players.resize (24);
        session.players[2].samplePath = "/loops/keys.wav";
        session.players[2].notes = { { 0.5, 0.25, 7, 0.9f } };
        session.master.slot = 2;
        session.master.anchor = 1;
        session.mcp.source = 1;
        session.mcp.options.push_back ({ "sheet", "SHEET", {}, 0.5f, "" });
        auto inner = std::make_shared<SessionData> ();
        inner->bpm = 88;
        SessionData::OptionSlot slot;
        slot.state = SessionData::OptionSlot::Ready;
        slot.session = inner;
        session.options.slots.push_back (slot);
        grid.rows[1] = "VERSE";
        grid.cell (1, 2)->used = true;
        grid.cell (1, 2)->session.bpm = 77;
        grid.cell (1, 2)->number = 1;
        grid.nextNumber = 2;
        extras.push_back ({ 4, {} });
        extras.back ().p.volume = 0.5f;
        extras.push_back ({ 9, {} });
        extras.back ().p.eqMidGainDb = -3.0f;
    }
};

TEST (ProjectFileGrid, OnlyTheGridOfANewProjectIsDefault)
{
    EXPECT_TRUE (pf::isDefaultGrid (SceneGrid {}));
    SceneGrid zero;
    zero.nextNumber = 0;
    EXPECT_TRUE (pf::isDefaultGrid (zero));

    const std::vector<std::pair<const char*, std::function<void (SceneGrid&)>>> touched {
        { "renamed row", [] (SceneGrid& g) { g.rows[3] = "A"; } },
        { "renamed column", [] (SceneGrid& g) { g.cols[0] = "1"; } },
        { "launch order", [] (SceneGrid& g) { g.launchOrders[2].push_back ({}); } },
        { "cell in use", [] (SceneGrid& g) { g.cell (4, 4)->used = true; } },
        { "next number 2", [] (SceneGrid& g) { g.nextNumber = 2; } },
        { "sixth row", [] (SceneGrid& g) { g.addRow (); } },
        { "sixth column", [] (SceneGrid& g) { g.addColumn (); } },
    };
    for (const auto& [what, touch] : touched)
    {
        SceneGrid g;
        touch (g);
        EXPECT_FALSE (pf::isDefaultGrid (g)) << what;
    }
}

TEST (ProjectFileExtras, TheRecordHoldsTheMixerKeysOnly)
{
    const std::vector<std::string> keys { "slot", "volume", "pan", "mute", "solo", "delaySend", "reverbSend",
        "sidechainAmount", "isSidechainSource", "eqHpFreq", "eqHpRes", "eqLpFreq", "eqLpRes", "eqMidFreq",
        "eqMidGainDb", "eqLowGainDb", "eqHighGainDb", "drive" };
    SessionData::Player p;
    EXPECT_EQ (keysOf (pf::writeExtra (3, p)), keys);
    p.fx[4].kind = 1;
    auto withFx = keys;
    withFx.insert (withFx.begin () + 5, "fx");
    EXPECT_EQ (keysOf (pf::writeExtra (3, p)), withFx);

    // Read back, everything but the mixer is the reader's default.
    p.samplePath = "/not/stored.wav";
    p.volume = 0.4f;
    p.pan = -0.75f;
    p.mute = p.solo = p.isSidechainSource = true;
    p.delaySend = 0.2f;
    p.eqHpFreq = 80.0f;
    p.drive = 0.3f;
    p.instrument = 5;
    p.notes = { { 0, 1, 60, 1.0f } };
    const auto back = pf::readPlayer (parsed (kobu::ai::writeJson (pf::writeExtra (3, p))));
    auto expected = pf::readPlayer (juce::var (new juce::DynamicObject ()));
    expected.volume = 0.4f;
    expected.pan = -0.75f;
    expected.mute = expected.solo = expected.isSidechainSource = true;
    expected.delaySend = 0.2f;
    expected.eqHpFreq = 80.0f;
    expected.drive = 0.3f;
    expected.fx = p.fx;
    expected.fx[4].p = back.fx[4].p; // the kind's default parameters
    EXPECT_EQ (kobu::ai::writeJson (pf::writePlayer (back, true)),
        kobu::ai::writeJson (pf::writePlayer (expected, true)));
}

TEST (ProjectFileExtras, SlotsOutsideTheChannelsAndRepeatsAreSkipped)
{
    SessionData s;
    std::vector<ExtraChannel> extras { { 30, {} } };
    juce::String error;
    ASSERT_TRUE (pf::parseProject (R"({"extras": [{"slot": 3, "volume": 0.1}, {"slot": 3, "volume": 0.9},
        {"slot": 40}, {"slot": -1}, {"volume": 0.2}, 7, {"slot": 32}, {"slot": 31, "pan": 0.5}, {"slot": "0"}]})",
        s, error, nullptr, &extras));
    ASSERT_EQ (extras.size (), 3u);
    EXPECT_EQ (extras[0].slot, 3);
    EXPECT_EQ (extras[0].p.volume, 0.1f) << "the first entry of a slot wins";
    EXPECT_EQ (extras[1].slot, 31);
    EXPECT_EQ (extras[1].p.pan, 0.5f);
    EXPECT_EQ (extras[2].slot, 0);

    ASSERT_TRUE (pf::parseProject ("{}", s, error, nullptr, &extras));
    EXPECT_TRUE (extras.empty ()) << "the list is emptied first";
}

TEST (ProjectFileText, KeysComeInOrderAndOnlyWhenThereIsSomethingToSave)
{
    const SceneGrid fresh;
    const std::vector<ExtraChannel> none;
    const auto bare = parsed (pf::projectJson (SessionData {}, &fresh, &none));
    EXPECT_EQ (keysOf (bare).back (), "players");
    EXPECT_EQ (keysOf (bare).front (), "version");

    const Project p;
    const auto full = keysOf (parsed (pf::projectJson (p.session, &p.grid, &p.extras)));
    ASSERT_GE (full.size (), 6u);
    EXPECT_EQ (std::vector<std::string> (full.end () - 6, full.end ()),
        (std::vector<std::string> { "players", "master", "mcp", "options", "scenes", "extras" }));
    EXPECT_EQ (keysOf (parsed (pf::projectJson (p.session))).back (), "options")
        << "no grid, no extras given";
}

// Every optional key of every record, the short and the full player form,
// texts with escapes, non-ASCII letters, a NUL and broken UTF-8, and numbers
// at the writer's edges (negative zero, non-finite, huge, tiny, the int
// limits): the text the file format is pinned to.
struct EveryKeyProject
{
    SessionData session;
    SceneGrid grid;
    std::vector<ExtraChannel> extras;

    static SessionData::Player player (int seed)
    {
        SessionData::Player p;
        p.samplePath = "/loops/caf\xc3\xa9 \"take\"\\" + std::to_string (seed) + std::string ("\0tail", 5);
        p.mode = seed % 5;
        p.markerL = -0.0f;
        p.markerS = 0.1f * (float)seed;
        p.markerE = std::nanf ("");
        p.linkSL = false;
        p.loopLengthBarsX100 = std::numeric_limits<int32_t>::min ();
        p.seqLengthBarsX100 = std::numeric_limits<int32_t>::max ();
        p.sampleBpm = 1.0e20f;
        p.pitchSemitones = 1.0e-30f;
        p.detuneCents = std::numeric_limits<float>::infinity ();
        p.fadeInMs = 3.0e-9f;
        p.volume = 0.7f;
        p.pan = -0.25f;
        p.mute = p.solo = true;
        p.cardView = 3;
        p.deckLaunch = 2;
        p.keyLink = p.keyMaster = true;
        p.fx[1].kind = 2;
        p.fx[1].bypass = true;
        p.fx[1].p = { 0.5f, -1.0f, 1e16f, 0, 0, 0, 0, 0.125f };
        p.isSidechainSource = true;
        p.eqMidGainDb = -3.5f;
        p.engine = 2;
        p.rbFormantScale = 1.5f;
        p.family = 4;
        p.instrument = 11;
        p.notes = { { 0.5, 0.25, 7, 0.9f }, { 1.0 / 3.0, 1e-9, -12, 0.0f } };
        p.fill = { { 3.75, 0.125, 60, 1.0f } };
        p.sustainLoop = true;
        p.markerLE = 0.75f;
        p.synth.setName ("Bass \xe2\x80\x94 dark");
        p.synth.poly = true;
        p.synth.params[0] = 0.33f;
        p.kit.name = "NEON \x01 KIT";
        p.kit.paths[0] = "/kits/kick\n.wav";
        p.kit.paths[7] = "/kits/\xff\xfe broken.wav";
        p.kit.volumes[3] = 1.5f;
        p.kit.muted[2] = true;
        p.kit.keySource = 1;
        p.kit.ducks[5] = true;
        p.keyed = true;
        p.loopSeat = -3;
        p.loopSeatApplied = 2;
        p.writtenOver.beats = 16;
        p.writtenOver.key = { 9, 1, 0.6f, 3 };
        p.writtenOver.spans = { { 0, 4, 9, "m", -1 }, { 4, 4, 5, "maj7", 0 } };
        p.roles.notes = { { 0.0, 0.5, 0.75f, kobu::harmony::DegreeKind::Ladder, 3, -1, 1, false } };
        p.roles.lengthBeats = 8;
        p.roles.anchor = -7;
        p.fillRoles.notes = { {} };
        p.fillRoles.ok = false;
        p.arp = kobu::harmony::ArpSettings {};
        p.arp->seed = 0xfedcba9876543210ull;
        p.grooveLocked = p.strum = true;
        p.sliceType = 1;
        p.sliceManual = { 0.0f, 0.25f, 1.0f };
        return p;
    }

    EveryKeyProject ()
    {
        session.version = 1;
        session.bpm = 97.123456789;
        session.root = 9;
        session.writtenRoot = 2;
        session.minor = true;
        session.keyAuto = true;
        kobu::groove::Groove groove;
        groove.bpm = 92;
        groove.bars = 2;
        groove.swing8 = 58.5;
        groove.offset[3] = 0.25f;
        session.bandGroove = groove;
        session.limitGainDb = 4.5f;
        session.delayColour.bell1Db = -2.0f;
        for (int i = 0; i < 5; ++i)
            session.players.push_back (player (i));
        session.players[1] = {};
        session.master.slot = 3;
        session.master.corrections = { { 2, { 8, 2, 7, "7", 11 } } };
        session.master.heardFrom = "strip 4 \t(heard)";
        session.master.anchor = 5;
        session.master.written = session.players[0].writtenOver;
        session.mcp.source = 2;
        session.mcp.chosen = 1;
        session.mcp.track = session.players[0].writtenOver;
        session.mcp.options.push_back ({ "sheet", "SHEET", session.players[0].writtenOver, 0.5f, "" });
        session.mcp.options.push_back ({ "lib", "LIBRARY \xf0\x9f\x8e\xb9", {}, 1.0f, "it fits" });
        session.mcp.loopPick = { {}, { {}, { "/picks/a.wav", -2.5f }, {}, { "/picks/b.wav", 0.0f } } };
        auto inner = std::make_shared<SessionData> ();
        inner->bpm = 88;
        inner->players = { player (7) };
        inner->options.slots.resize (1); // never written inside a slot
        SessionData::OptionSlot ready;
        ready.state = SessionData::OptionSlot::Ready;
        ready.anchor = 2;
        ready.leader = 4;
        ready.name = "OPTION \"1\"";
        ready.why = "why\r\n";
        ready.pickPath = "/picks/lead.wav";
        ready.calls = 7;
        ready.session = inner;
        ready.cells = { { 1, 3, 5, player (9) }, {} };
        SessionData::OptionSlot building;
        building.state = SessionData::OptionSlot::Building;
        building.name = "later";
        building.session = inner;
        session.options.slots = { ready, building };
        session.options.current = 1;

        grid.rows[1] = "VERSE \xc3\xa9";
        grid.cols[4] = "\x7f";
        grid.addRow ();
        auto* cell = grid.cell (1, 2);
        cell->used = true;
        cell->name = "Drop";
        cell->number = 3;
        cell->session.bpm = 77;
        cell->session.players = { player (2), {} };
        cell->running[0] = cell->running[23] = true;
        cell->silent[5] = true;
        cell->knobs = cell->fill = true;
        cell->variant[2] = { { 0, 1, 3, 0.5f } };
        cell->variantParts[2].notes = { {} };
        cell->fills[0] = { { 2, 1, 4, 0.25f } };
        auto* plain = grid.cell (5, 0);
        plain->used = true;
        plain->number = 0;
        grid.launchOrders[1] = { { 2, 8, -1, 0 }, { 3, 200, 2, 1 } };
        grid.nextNumber = 4;

        extras.push_back ({ 4, {} });
        extras.back ().p = player (3);
        extras.push_back ({ 31, {} });
    }
};

juce::File projectGolden () { return kobu::test::goldenFolder ("app/src/project/golden"); }

// The text is compared byte for byte with the file it was pinned to; with
// KOBU_UPDATE_GOLDEN set the file is written instead (look at the change
// before committing it).
TEST (ProjectFileText, EveryKeyIsWrittenExactlyAsPinned)
{
    const EveryKeyProject p;
    const auto text = pf::projectJson (p.session, &p.grid, &p.extras);
    const auto file = projectGolden ().getChildFile ("every-key.kobu");
    if (std::getenv ("KOBU_UPDATE_GOLDEN") != nullptr)
    {
        file.getParentDirectory ().createDirectory ();
        ASSERT_TRUE (file.replaceWithData (text.data (), text.size ()));
    }
    juce::MemoryBlock pinned;
    ASSERT_TRUE (file.loadFileAsData (pinned)) << file.getFullPathName ();
    EXPECT_EQ (text, std::string ((const char*)pinned.getData (), pinned.getSize ()));

    // The value form of the same records writes the same bytes.
    EXPECT_EQ (kobu::ai::writeJson (pf::writeSession (p.session, true)).toStdString (), pf::projectJson (p.session));
    kobu::ai::JsonWriter grid;
    pf::writeSceneGrid (grid, p.grid);
    EXPECT_EQ (kobu::ai::writeJson (pf::writeSceneGrid (p.grid)).toStdString (), grid.take ());
}

// The fingerprint stands for the text: the same project gives the same one,
// and each change the text shows gives another.
TEST (ProjectFileText, TheFingerprintChangesWithEveryChangeOfTheText)
{
    const EveryKeyProject p;
    const auto digest = pf::projectDigest (p.session, &p.grid, &p.extras);
    const EveryKeyProject copy;
    EXPECT_EQ (pf::projectDigest (copy.session, &copy.grid, &copy.extras), digest);

    using Change = std::function<void (EveryKeyProject&)>;
    const Change changes[] = {
        [] (EveryKeyProject& q) { q.session.players[3].volume = 0.71f; },
        [] (EveryKeyProject& q) { q.session.players[0].notes[1].pitch = -11; },
        [] (EveryKeyProject& q) { q.session.players[0].samplePath = "/loops/other.wav"; },
        [] (EveryKeyProject& q) { q.session.players[2].arp.reset (); },
        [] (EveryKeyProject& q) { q.session.bpm = 125.0; },
        [] (EveryKeyProject& q) { q.grid.rows[1] += "!"; },
        [] (EveryKeyProject& q) { q.grid.cell (1, 2)->session.players[0].volume = 0.25f; },
        [] (EveryKeyProject& q) { q.extras.pop_back (); },
    };
    const auto text = pf::projectJson (p.session, &p.grid, &p.extras);
    for (size_t i = 0; i < std::size (changes); ++i)
    {
        EveryKeyProject q;
        changes[i] (q);
        ASSERT_NE (pf::projectJson (q.session, &q.grid, &q.extras), text) << "change " << i;
        EXPECT_NE (pf::projectDigest (q.session, &q.grid, &q.extras), digest) << "change " << i;
    }

    // Written into the memory of a longer text, the text is the same.
    auto room = pf::projectJson (p.session, &p.grid, &p.extras);
    EXPECT_EQ (pf::projectJson (SessionData {}, nullptr, nullptr, std::move (room)), pf::projectJson (SessionData {}));
}

TEST (ProjectFileText, AProjectRoundTripsWhole)
{
    const Project p;
    SessionData s;
    SceneGrid g;
    std::vector<ExtraChannel> x;
    juce::String error = "kept";
    ASSERT_TRUE (pf::parseProject (pf::projectJson (p.session, &p.grid, &p.extras), s, error, &g, &x));
    EXPECT_EQ (error, "kept") << "success leaves the caller's text alone";
    EXPECT_EQ (s.bpm, 101.5);
    EXPECT_EQ (s.players.size (), 24u);
    EXPECT_EQ (s.players[2].notes.size (), 1u);
    EXPECT_EQ (s.master.slot, 2);
    EXPECT_EQ (s.mcp.options.size (), 1u);
    ASSERT_EQ (s.options.slots.size (), 1u);
    ASSERT_NE (s.options.slots[0].session, nullptr);
    EXPECT_EQ (s.options.slots[0].session->bpm, 88.0);
    EXPECT_EQ (g.rows[1], "VERSE");
    EXPECT_TRUE (g.cell (1, 2)->used);
    EXPECT_EQ (g.cell (1, 2)->session.bpm, 77.0);
    ASSERT_EQ (x.size (), 2u);
    EXPECT_EQ (x[0].slot, 4);
    EXPECT_EQ (x[0].p.volume, 0.5f);
    EXPECT_EQ (x[1].p.eqMidGainDb, -3.0f);
    // The text a reopened project gives is the text it was saved from.
    EXPECT_EQ (pf::projectJson (s, &g, &x), pf::projectJson (p.session, &p.grid, &p.extras));
}

TEST (ProjectFileText, ParseRules)
{
    SessionData s;
    juce::String error;
    ASSERT_TRUE (pf::parseProject (R"({"bpm": 90})", s, error));
    EXPECT_EQ (s.version, 0) << "a text without a version keeps version 0";
    ASSERT_TRUE (pf::parseProject (R"({"version": 1})", s, error));
    EXPECT_EQ (s.version, 1);

    // Without "scenes" the grid is a new project's, whatever it held.
    SceneGrid g;
    g.addRow ();
    g.cell (0, 0)->used = true;
    g.rows[0] = "OLD";
    ASSERT_TRUE (pf::parseProject ("{}", s, error, &g));
    EXPECT_TRUE (pf::isDefaultGrid (g));
    EXPECT_EQ (g.rows.size (), 5u);
    g.rows[0] = "OLD";
    ASSERT_TRUE (pf::parseProject (R"({"scenes": 5})", s, error, &g));
    EXPECT_TRUE (pf::isDefaultGrid (g)) << "a \"scenes\" that is not an object counts as none";

    // Null grid and extras pointers: those parts are skipped.
    const Project full;
    ASSERT_TRUE (pf::parseProject (
        pf::projectJson (full.session, &full.grid, &full.extras), s, error, nullptr, nullptr));
    EXPECT_TRUE (error.isEmpty ());
}

TEST (ProjectFileText, RefusedTextsChangeNothingAndSaySo)
{
    Project before;
    const struct
    {
        juce::String text;
        juce::String error; // the whole text, or its start when it ends in "…"
        bool prefix;
    } cases[] {
        { R"({"version": 2, "bpm": 60})", "this project was saved by a newer version of Kobu Studio", false },
        { "[1, 2]", "not a project file: ", false },
        { "\"text\"", "not a project file: ", false },
        { "", "not a project file: line 1, column 1: the text is empty", false },
        { "{\n  \"bpm\": 90,\n  \"root\" 3\n}", "not a project file: line 3, column 10: expected ':'", true },
        { "{\"bpm\": 9", "not a project file: line 1, column 10: the text ends too early", false },
        { "{\"bpm\": 90} x", "not a project file: line 1, column 13: more text follows the value", false },
        { juce::String::repeatedString ("[", 100),
            "not a project file: line 1, column 65: the values are nested", true },
    };
    for (const auto& c : cases)
    {
        Project p;
        juce::String error;
        EXPECT_FALSE (pf::parseProject (c.text.toStdString (), p.session, error, &p.grid, &p.extras)) << c.text;
        if (c.prefix)
            EXPECT_TRUE (error.startsWith (c.error)) << error;
        else
            EXPECT_EQ (error, c.error);
        EXPECT_EQ (pf::projectJson (p.session, &p.grid, &p.extras),
            pf::projectJson (before.session, &before.grid, &before.extras))
            << "nothing of the caller's changes: " << c.text;
    }
}

TEST (ProjectFileText, FloatsKeepEveryBitDownToTinyValuesAndTheTextIsStable)
{
    // The writer gives 15 decimals: every float from 2^-26 (about 1.5e-8) up
    // reads back bit for bit, smaller ones within 5e-16, and the second text
    // equals the first, so reopening a project never makes it look changed.
    std::mt19937 rng (38);
    std::uniform_real_distribution<double> exponent (std::log2 (1e-14), std::log2 (FLT_MAX) - 1);
    SessionData s;
    s.players.resize (24);
    std::vector<float> values { 0.85f, 0.1f, 1.0f / 3.0f, -0.3f, 20000.0f, FLT_MIN, FLT_MAX, 1e-30f };
    for (int i = 0; i < 24 * 3; ++i)
    {
        auto v = (float)std::exp2 (exponent (rng));
        if ((rng () & 1) != 0)
            v = -v;
        values.push_back (v);
    }
    values.resize (24 * 3);
    for (int i = 0; i < 24; ++i)
    {
        s.players[(size_t)i].volume = values[(size_t)i * 3];
        s.players[(size_t)i].eqLpFreq = values[(size_t)i * 3 + 1];
        s.players[(size_t)i].eqMidGainDb = values[(size_t)i * 3 + 2];
    }
    s.bpm = 124.0 + 1.0 / 3.0;
    s.players[0].notes = { { 1.0 / 3.0, 0.1, 4, 0.7f } };

    const auto text = pf::projectJson (s);
    SessionData back;
    juce::String error;
    ASSERT_TRUE (pf::parseProject (text, back, error));
    const auto expectKept = [] (float wrote, float read)
    {
        if (std::abs (wrote) >= std::ldexp (1.0f, -26))
            EXPECT_EQ (read, wrote);
        else
            EXPECT_NEAR (read, wrote, 5e-16);
    };
    for (int i = 0; i < 24; ++i)
    {
        expectKept (s.players[(size_t)i].volume, back.players[(size_t)i].volume);
        expectKept (s.players[(size_t)i].eqLpFreq, back.players[(size_t)i].eqLpFreq);
        expectKept (s.players[(size_t)i].eqMidGainDb, back.players[(size_t)i].eqMidGainDb);
    }
    EXPECT_EQ (back.bpm, s.bpm) << "a tempo keeps every bit";
    EXPECT_NEAR (back.players[0].notes[0].start, 1.0 / 3.0, 5e-16);
    EXPECT_EQ (pf::projectJson (back), text);
}

// ---------------------------------------------------------------------------
std::string bytesOf (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m.toString ().toStdString ();
}

TEST (ProjectFileSave, SavesWithCrLfKeepABackupAndLeaveNoTemporary)
{
    TempFolder t;
    const auto file = t.folder.getChildFile ("song.kobu");
    const Project p;
    juce::String error;
    ASSERT_TRUE (pf::saveProject (file, p.session, error, &p.grid, &p.extras));
    EXPECT_TRUE (error.isEmpty ());
    EXPECT_EQ (t.names (), (std::vector<std::string> { "song.kobu" }))
        << "no backup of nothing, no temporary";

    const auto first = bytesOf (file);
    ASSERT_FALSE (first.empty ());
    for (size_t i = 0; i < first.size (); ++i)
        if (first[i] == '\n')
        {
            ASSERT_TRUE (i > 0 && first[i - 1] == '\r') << "every line ends in CR LF";
        }
    EXPECT_EQ (first.find ("\r\r"), std::string::npos);
    EXPECT_NE (first.find ("\r\n"), std::string::npos);
    EXPECT_EQ (juce::String::fromUTF8 (first.data (), (int)first.size ()).replace ("\r\n", "\n").toStdString (),
        pf::projectJson (p.session, &p.grid, &p.extras));

    SessionData other;
    other.bpm = 140;
    ASSERT_TRUE (pf::saveProject (file, other, error));
    EXPECT_EQ (t.names (), (std::vector<std::string> { "song.kobu", "song.kobu.bak" }));
    EXPECT_EQ (bytesOf (t.folder.getChildFile ("song.kobu.bak")), first)
        << "the backup holds the previous bytes";

    SessionData loaded;
    SceneGrid g;
    g.rows[0] = "X";
    ASSERT_TRUE (pf::loadProject (file, loaded, error, &g));
    EXPECT_EQ (loaded.bpm, 140.0);
    EXPECT_TRUE (pf::isDefaultGrid (g));
}

TEST (ProjectFileSave, AProjectAndItsBackupFollowTheUsersUmask)
{
    struct Case
    {
        mode_t umask, expected;
    };
    for (const auto c : { Case { 022, 0644 }, Case { 027, 0640 }, Case { 077, 0600 } })
    {
        SCOPED_TRACE (c.umask);
        TempFolder t;
        const auto file = t.folder.getChildFile ("song.kobu");
        const mode_t before = ::umask (c.umask);
        juce::String error;
        const bool saved = pf::saveProject (file, SessionData {}, error) && pf::saveProject (file, SessionData {}, error);
        ::umask (before);
        ASSERT_TRUE (saved) << error;
        for (const auto& name : { "song.kobu", "song.kobu.bak" })
        {
            struct stat info {};
            ASSERT_EQ (::stat (t.folder.getChildFile (name).getFullPathName ().toRawUTF8 (), &info), 0) << name;
            EXPECT_EQ (info.st_mode & 0777, c.expected) << name;
        }
    }
}

// Makes a folder unwritable even for root: without write permission, and
// immutable where a permission alone does not stop the caller.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder (const juce::File& f)
        : folder (f)
    {
        ::chmod (path (), 0500);
        if (probeWrites ())
            setImmutable (true);
        works = !probeWrites ();
    }
    ~ReadOnlyFolder ()
    {
        if (immutable)
            setImmutable (false);
        ::chmod (path (), 0700);
    }
    ReadOnlyFolder (const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator= (const ReadOnlyFolder&) = delete;

    bool works = false;

private:
    const juce::File folder;
    bool immutable = false;

    const char* path () const { return folder.getFullPathName ().toRawUTF8 (); }

    bool probeWrites ()
    {
        const auto probe = folder.getChildFile (".probe").getFullPathName ();
        const int fd = ::open (probe.toRawUTF8 (), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return false;
        ::close (fd);
        ::unlink (probe.toRawUTF8 ());
        return true;
    }

    void setImmutable (bool on)
    {
        const int fd = ::open (path (), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return;
        int flags = 0;
        if (::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
        {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            if (::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0)
                immutable = on;
        }
        ::close (fd);
    }
};

TEST (ProjectFileSave, AFolderThatCannotBeWrittenFailsAndKeepsTheFile)
{
    TempFolder t;
    const auto file = t.folder.getChildFile ("song.kobu");
    ASSERT_TRUE (file.replaceWithText ("the saved bytes"));
    {
        ReadOnlyFolder readOnly (t.folder);
        if (!readOnly.works)
            GTEST_SKIP () << "this machine cannot make a folder read-only for this process";
        juce::String error;
        const Project p;
        EXPECT_FALSE (pf::saveProject (file, p.session, error, &p.grid));
        // With the system's reason (how the folder was made read-only decides which).
        EXPECT_TRUE (error.startsWith ("could not write " + file.getFullPathName () + ": ")) << error;
        EXPECT_GT (error.length (), ("could not write " + file.getFullPathName () + ": ").length ());
    }
    EXPECT_EQ (bytesOf (file), "the saved bytes");
    EXPECT_EQ (t.names (), (std::vector<std::string> { "song.kobu" })) << "no temporary or backup is left";

    juce::String error;
    EXPECT_FALSE (pf::saveProject (t.folder, SessionData {}, error));
    EXPECT_EQ (error, "could not write " + t.folder.getFullPathName () + ": " + juce::String (std::strerror (EISDIR)))
        << "a folder is not replaced";
    EXPECT_FALSE (pf::saveProject (t.folder.getChildFile ("missing/song.kobu"), SessionData {}, error));
}

TEST (ProjectFileLoad, MissingSpecialAndHugeFilesAreRefusedAtOnce)
{
    TempFolder t;
    const auto expectRefused = [] (const juce::File& f, const juce::String& start)
    {
        SessionData s;
        s.bpm = 99;
        juce::String error;
        EXPECT_FALSE (pf::loadProject (f, s, error)) << f.getFullPathName ();
        EXPECT_TRUE (error.startsWith (start)) << error;
        EXPECT_GT (error.length (), start.length ()) << "a sentence follows";
        EXPECT_EQ (s.bpm, 99.0);
        return error;
    };
    EXPECT_EQ (
        expectRefused (t.folder, "no such project: "), "no such project: " + t.folder.getFullPathName ());
    const auto missing = t.folder.getChildFile ("gone.kobu");
    EXPECT_EQ (
        expectRefused (missing, "no such project: "), "no such project: " + missing.getFullPathName ());
    {
        SessionData s;
        juce::String error;
        EXPECT_FALSE (pf::loadProject (juce::File (), s, error));
        EXPECT_EQ (error, "no such project: ");
    }

    const auto pipe = t.folder.getChildFile ("pipe.kobu");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName ().toRawUTF8 (), 0600), 0);
    expectRefused (pipe, "not a project file: ");

    const auto huge = t.folder.getChildFile ("huge.kobu");
    ASSERT_TRUE (huge.create ());
    ASSERT_EQ (::truncate (huge.getFullPathName ().toRawUTF8 (), (off_t)pf::kMaxProjectBytes + 1), 0)
        << "a sparse file takes no disk";
    expectRefused (huge, "not a project file: ");

    const auto broken = t.folder.getChildFile ("broken.kobu");
    ASSERT_TRUE (broken.replaceWithText ("{\"bpm\": [1, 2"));
    expectRefused (broken, "not a project file: line 1");
}

// ---------------------------------------------------------------------------
std::string nestedSlots (int levels)
{
    std::string text = "{}";
    for (int i = 0; i < levels; ++i)
        text = R"({"bpm": 100, "options": {"slots": [{"session": )" + text + "}]}}";
    return text;
}

TEST (ProjectFileFuzz, RandomTruncatedAndNestedTextsNeverBreakTheReaders)
{
    std::mt19937 rng (3838);
    const Project p;
    const auto good = pf::projectJson (p.session, &p.grid, &p.extras);
    TempFolder t;
    const auto file = t.folder.getChildFile ("fuzz.kobu");
    int loaded = 0;
    for (int round = 0; round < 600; ++round)
    {
        std::string text;
        switch (round % 6)
        {
        case 0:
            text = good.substr (0, (size_t)rng () % (good.size () + 1));
            break;
        case 1:
            text = good;
            for (int k = 0; k < 8; ++k)
                text[(size_t)rng () % text.size ()] = "[]{}\",:-019eE\\ \x01\xff"[rng () % 17];
            break;
        case 2:
            for (int k = (int)(rng () % 400); k > 0; --k)
                text += (char)(rng () % 256);
            break;
        case 3:
            // Sessions nested through option slots, some beyond the depth limit.
            text = nestedSlots ((int)(rng () % 24));
            break;
        case 4:
        {
            // Huge numbers and long lists where small ones belong.
            static const char* numbers[] = { "1e400", "-1e999", "99999999999999999999", "-0", "4.9e-324",
                "1.7976931348623157e308", "-2147483649", "\"1e39\"" };
            auto number = [&] { return std::string (numbers[rng () % std::size (numbers)]); };
            text = R"({"version": )" + number () + R"(, "bpm": )" + number () + R"(, "mcp": {"chosen": )"
                + number () + R"(, "options": [)";
            for (int i = 0; i < 300; ++i)
                text += (i ? "," : "") + std::string (R"({"fit": )") + number () + "}";
            text += R"(], "loopPick": [)";
            for (int i = 0; i < 2000; ++i)
                text += (i ? "," : "") + std::string (R"([{"player": )") + number () + "}]";
            text += R"(]}, "options": {"current": )" + number () + R"(, "slots": [)";
            for (int i = 0; i < 50; ++i)
                text += (i ? "," : "") + std::string (R"({"calls": )") + number () + R"(, "session": {}})";
            text += R"(]}, "master": {"slot": )" + number () + R"(, "corrections": [)";
            for (int i = 0; i < 3000; ++i)
                text += (i ? "," : "") + std::string (R"({"span": )") + number () + "}";
            text += R"(]}, "extras": [)";
            for (int i = 0; i < 500; ++i)
                text += (i ? "," : "") + std::string (R"({"slot": )") + number () + "}";
            text += R"(], "scenes": {"rows": [)" + std::string ("\"\",\"\",") + R"("x"], "nextNumber": )"
                + number () + "}}";
            break;
        }
        default:
        {
            const auto depth = (size_t)(rng () % 80);
            text = R"({"master": )" + std::string (depth, '[') + std::string (depth, ']') + "}";
            break;
        }
        }

        SessionData s;
        SceneGrid g;
        std::vector<ExtraChannel> x;
        juce::String error;
        const bool fromFile = (round & 1) != 0;
        bool ok = false;
        if (fromFile)
        {
            ASSERT_TRUE (file.replaceWithData (text.data (), text.size ()));
            ok = pf::loadProject (file, s, error, &g, &x);
        }
        else
            ok = pf::parseProject (text, s, error, &g, &x);
        if (!ok)
        {
            ASSERT_FALSE (error.isEmpty ());
            continue;
        }
        ++loaded;
        ASSERT_LE (s.version, 1);
        ASSERT_LE (s.mcp.options.size (), 16u);
        ASSERT_TRUE (s.mcp.options.empty () ? s.mcp.chosen == 0 : s.mcp.chosen < (int)s.mcp.options.size ());
        ASSERT_LE (s.options.slots.size (), 10u);
        for (const auto& slot : s.options.slots)
            if (slot.session != nullptr)
            {
                ASSERT_TRUE (slot.session->options.slots.empty ());
            }
        ASSERT_TRUE (s.master.slot >= -1 && s.master.slot <= 23);
        ASSERT_LE (x.size (), 32u);
        ASSERT_TRUE (std::isfinite (s.bpm));
        ASSERT_LE (g.rows.size (), 256u);
    }
    EXPECT_GT (loaded, 50) << "the fuzz reaches the record readers";
}
} // namespace
