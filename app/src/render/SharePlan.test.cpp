// What a share holds: its sections and their names, the loops shared between
// sections and the ringing tails, the MIDI files, the limits, the small texts
// and the manifest byte for byte.

#include "render/SharePlan.h"

#include "master/Mp3ReadBack.h"

#include "kobu/PlayerState.h"
#include "kobu/library/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace kobu;
using share::SectionPlan;

std::shared_ptr<const SampleData> sampleOf (int frames)
{
    return std::make_shared<const SampleData> ("s", "/s.wav", std::vector<float> ((size_t)frames, 0.1f),
        std::vector<float> ((size_t)frames, 0.1f), 48000.0f);
}

/** A section at 124 BPM where nobody plays yet. */
SectionPlan section (int column, int bars = 8, const std::string& name = {})
{
    SectionPlan s;
    s.column = column;
    s.bars = bars;
    s.name = name;
    s.session.bpm = 124.0;
    s.session.players.resize (SceneCell::kStrips);
    return s;
}

/** Player p as a SYNTH with one note per beat of a one-bar roll. */
void synthWithNotes (SectionPlan& s, int p, int notes = 4)
{
    auto& pl = s.session.players[(size_t)p];
    pl.mode = ModeSynth;
    pl.seqLengthBarsX100 = 100;
    pl.notes.clear ();
    for (int i = 0; i < notes; ++i)
        pl.notes.push_back ({ (double)i, 0.5, 0, 0.8f });
    s.plays[(size_t)p] = true;
}

TEST (SharePlanTest, TheManifestOfOnePlayerReadsExactlyAsTheFormatSaysAndParses)
{
    auto s = section (0, 8);
    auto& bass = s.session.players[0];
    bass.mode = ModeLoop;
    bass.instrument = 11;
    bass.volume = 1.1223f;
    share::Plan plan;
    plan.sections = { s };
    plan.clipOf.resize (1);
    plan.clipOf[0].fill (-1);
    plan.clipOf[0][0] = 0;
    plan.clips.push_back ({ 0, 0, 0, 1, "p0-c0.wav", 96000.0, 4.0, -1 });
    plan.players = { 0, 7 }; // 7 has no loop anywhere: left out
    plan.tempo = 124.0;
    share::ShareTexts texts;
    texts.title = "Night Drive";
    texts.artist = "Someone";
    texts.key = "A minor";

    const std::string expected = "{\n"
                                 "  \"v\": 1,\n"
                                 "  \"title\": \"Night Drive\", \"artist\": \"Someone\",\n"
                                 "  \"bpm\": 124, \"beatsPerBar\": 4, \"key\": \"A minor\",\n"
                                 "  \"players\": [\n"
                                 "    { \"i\": 0, \"name\": \"BASS\", \"colour\": \"#8b7cff\", \"engine\": \"loop\", "
                                 "\"gain\": 1.1223,\n"
                                 "      \"clips\": { \"c0\": { \"file\": \"p0-c0.wav\", \"bars\": 4 } },\n"
                                 "      \"midi\": {} }\n"
                                 "  ],\n"
                                 "  \"sections\": [\n"
                                 "    { \"name\": \"PART 1\", \"bars\": 8, \"plays\": { \"0\": \"c0\" } }\n"
                                 "  ]\n"
                                 "}\n";
    const auto text = share::manifestJson (plan, texts);
    EXPECT_EQ (text, expected);

    const auto file = juce::File::createTempFile (".json");
    ASSERT_TRUE (file.replaceWithData (text.data (), text.size ()));
    EXPECT_EQ (kobu::test::runTool ({ "jq", "-r", ".players[0].clips.c0.file", file.getFullPathName () }).trim (),
        "p0-c0.wav");
    file.deleteFile ();

    // A second section where nothing plays, a MIDI file in it, a scaled
    // player, a colour of its own and a key that cleans to nothing.
    plan.sections.push_back (section (1, 16, "Drop"));
    plan.clipOf.push_back ({});
    plan.clipOf[1].fill (-1);
    plan.midis.push_back ({ 0, 1, "p0-s1.mid", 3 });
    plan.scale[0] = 0.5f;
    plan.sections[0].session.players[0].volume = 0.5f;
    texts.colours[0] = "#123456";
    texts.key = " \t ";
    const auto second = share::manifestJson (plan, texts);
    EXPECT_NE (second.find ("\"bpm\": 124, \"beatsPerBar\": 4,\n"), std::string::npos) << second;
    EXPECT_NE (second.find ("\"colour\": \"#123456\""), std::string::npos);
    EXPECT_NE (second.find ("\"gain\": 1,"), std::string::npos) << "0.5 scaled by 0.5";
    EXPECT_NE (second.find ("      \"midi\": { \"1\": \"p0-s1.mid\" } }\n"), std::string::npos) << second;
    EXPECT_NE (second.find ("    { \"name\": \"Drop\", \"bars\": 16, \"plays\": {} }\n  ]\n}\n"), std::string::npos)
        << second;
    plan.sections[0].session.players[0].volume = 3.0f;
    EXPECT_NE (share::manifestJson (plan, texts).find ("\"gain\": 4,"), std::string::npos) << "at most 4";
}

TEST (SharePlanTest, RepeatedSettingsShareOneLoopAndEveryRolledSectionGetsItsMidiFile)
{
    std::vector<SectionPlan> sections = { section (0), section (1), section (2) };
    for (auto& s : sections)
        synthWithNotes (s, 4);
    sections[2].session.players[4].synth.params[2] += 0.25f; // another patch
    const auto plan = share::collectClips (sections, {});

    ASSERT_EQ (plan.clips.size (), 2u);
    EXPECT_EQ (plan.clips[0].file, "p4-c0.wav");
    EXPECT_EQ (plan.clips[1].file, "p4-c1.wav");
    EXPECT_EQ (plan.clips[1].section, 2);
    EXPECT_NEAR (plan.clips[0].bars, 1.0, 1e-9);
    EXPECT_NEAR (plan.clips[0].frames, 4 * 60.0 / 124.0 * 48000.0, 1e-6);
    EXPECT_EQ (plan.clipOf[0][4], 0);
    EXPECT_EQ (plan.clipOf[1][4], 0) << "the same settings play the same loop";
    EXPECT_EQ (plan.clipOf[2][4], 1);
    EXPECT_EQ (plan.clipOf[0][3], -1);
    ASSERT_EQ (plan.midis.size (), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (plan.midis[(size_t)i].file, "p4-s" + std::to_string (i) + ".mid");
        EXPECT_EQ (plan.midis[(size_t)i].notes, 4);
    }
    EXPECT_EQ (plan.players, (std::vector<int32_t> { 4 }));
    EXPECT_TRUE (plan.oneTempo);
    EXPECT_DOUBLE_EQ (plan.tempo, 124.0);
}

TEST (SharePlanTest, NotesRingingPastALoopGiveTheNextEmptySectionItsOwnLoopWithTheTail)
{
    const auto sample = sampleOf (48000);
    std::vector<SectionPlan> sections = { section (0), section (1), section (2) };
    for (auto& s : sections)
    {
        auto& pl = s.session.players[2];
        pl.mode = ModeOneShot;
        pl.samplePath = "/s.wav";
        s.plays[2] = true;
    }
    auto& rolled = sections[0].session.players[2];
    rolled.seqLengthBarsX100 = 100;
    rolled.notes = { { 0.0, 1.0, 0, 0.8f }, { 3.0, 2.0, 0, 0.8f } }; // the last ends at beat 5 of a 4-beat loop
    const auto plan = share::collectClips (sections, [&] (int, int) { return sample; });

    ASSERT_EQ (plan.clips.size (), 3u);
    EXPECT_EQ (plan.clips[0].tailFrom, -1);
    EXPECT_EQ (plan.clips[1].tailFrom, 0) << "the section after the ringing notes carries them";
    EXPECT_EQ (plan.clips[1].section, 1);
    EXPECT_EQ (plan.clips[2].tailFrom, -1) << "section 1 has no notes to ring";
    EXPECT_NE (plan.clips[1].key, plan.clips[2].key) << "equal settings, but one carries a tail";
    EXPECT_EQ (plan.clipOf[2][2], 2);

    // Notes inside the loop leave no tail.
    sections[0].session.players[2].notes = { { 0.0, 1.0, 0, 0.8f }, { 3.0, 1.0, 0, 0.8f } };
    const auto inside = share::collectClips (sections, [&] (int, int) { return sample; });
    ASSERT_EQ (inside.clips.size (), 2u);
    EXPECT_EQ (inside.clipOf[2][2], 1) << "sections 1 and 2 share one loop";
    EXPECT_EQ (inside.clips[1].tailFrom, -1);
}

TEST (SharePlanTest, MissingSamplesAndLoopsWithoutLengthAreLeftOut)
{
    std::vector<SectionPlan> sections = { section (0), section (1) };
    for (auto& s : sections)
    {
        s.session.players[1].mode = ModeLoop; // its sample is not found
        s.session.players[1].samplePath = "/gone.wav";
        s.plays[1] = true;
        s.session.players[5].mode = ModeKit; // no notes: no loop
        s.session.players[5].kit.paths[0] = "/kick.wav";
        s.session.players[5].notes = {};
        s.plays[5] = true;
        s.session.players[9].mode = ModeSynth; // does not play here
        s.session.players[9].notes = { { 0.0, 1.0, 0, 0.8f } };
    }
    sections[1].session.players.resize (3); // a snapshot with fewer players
    sections[1].plays[5] = true;
    const auto plan = share::collectClips (sections, [] (int, int p) { return p == 1 ? sampleOf (0) : nullptr; });
    ASSERT_EQ (plan.missing.size (), 2u) << "once per section";
    EXPECT_EQ (plan.missing[0].section, 0);
    EXPECT_EQ (plan.missing[1].section, 1);
    EXPECT_EQ (plan.missing[1].player, 1);
    EXPECT_TRUE (plan.clips.empty ());
    EXPECT_TRUE (plan.midis.empty ());
    EXPECT_TRUE (plan.players.empty ());
    EXPECT_EQ (plan.clipOf[0][1], -1);
}

// ---- sections of the grid --------------------------------------------------------

SceneCell usedCell (double bpm, const std::string& name = {})
{
    SceneCell c;
    c.used = true;
    c.name = name;
    c.session.bpm = bpm;
    c.session.players.resize (SceneCell::kStrips);
    c.session.players[0].mode = ModeSynth;
    c.running[0] = true;
    return c;
}

SceneGrid grid (std::vector<std::string> rows, int columns)
{
    SceneGrid g;
    g.rows = std::move (rows);
    g.cols.assign ((size_t)columns, "");
    g.cells.assign (g.rows.size () * (size_t)columns, SceneCell {});
    g.launchOrders.assign (g.rows.size (), {});
    return g;
}

std::vector<std::string> namesOf (const std::vector<SectionPlan>& sections)
{
    std::vector<std::string> v;
    for (const auto& s : sections)
        v.push_back (s.name);
    return v;
}

TEST (SharePlanTest, ColumnSectionsAreNamedApartAndFillRowsAreNeverShared)
{
    auto g = grid ({ "", "", "FILLS" }, 3);
    *g.cell (0, 1) = usedCell (124.0, "Verse");
    *g.cell (1, 1) = usedCell (124.0, "VERSE");
    auto fill = usedCell (124.0, "Verse");
    fill.fill = true;
    *g.cell (2, 1) = fill;
    EXPECT_EQ (namesOf (share::planPackage (g, share::Column, 1, 124.0)),
        (std::vector<std::string> { "Verse (SONG 1)", "VERSE (SONG 2)" }));
    EXPECT_EQ (share::rowsToShare (g, share::Row), (std::vector<int> { 0, 1 })) << "the fill row is left out";
    EXPECT_EQ (share::rowsToShare (g, share::Column), (std::vector<int> { 1 }));

    auto named = grid ({ "A", "a", "B" }, 2);
    *named.cell (0, 0) = usedCell (124.0);
    *named.cell (1, 0) = usedCell (124.0);
    *named.cell (2, 0) = usedCell (124.0);
    EXPECT_EQ (namesOf (share::planPackage (named, share::Column, 0, 124.0)),
        (std::vector<std::string> { "A 1", "a 2", "B" }));

    for (auto what : { share::Song, share::Row, share::Column })
        for (int index : { -1, 3, 99 })
            EXPECT_TRUE (share::planPackage (named, what, index, 124.0).empty ()) << what << " " << index;
}

TEST (SharePlanTest, ARowTakesItsFirstCellsTempoAndTheSummaryNamesEverySection)
{
    auto g = grid ({ "A" }, 3);
    *g.cell (0, 0) = usedCell (98.0, "Verse");
    *g.cell (0, 2) = usedCell (140.0);
    auto sections = share::planPackage (g, share::Row, 0, 124.0);
    ASSERT_EQ (sections.size (), 2u);
    EXPECT_DOUBLE_EQ (sections[1].session.bpm, 98.0);
    g.cell (0, 0)->session.bpm = 0.0;
    EXPECT_DOUBLE_EQ (share::planPackage (g, share::Row, 0, 124.0)[1].session.bpm, 124.0) << "no tempo of its own";

    sections[1].bars = 16;
    share::Plan plan;
    plan.sections = sections;
    EXPECT_EQ (share::sectionsText (plan), "Verse 8 \xe2\x86\x92 PART 3 16 bars");
    EXPECT_EQ (share::sectionsText ({}), "");
}

// ---- limits --------------------------------------------------------------------

TEST (SharePlanTest, LimitsAreTestedInTheirOrderAndTheEdgesPass)
{
    share::Plan oneTempo;
    share::Plan twoTempos;
    twoTempos.oneTempo = false;
    twoTempos.tempo = 124.0;
    twoTempos.otherTempo = 126.0;
    const auto counts = [] (int64_t bytes, int64_t largest, int loops, int files, int sections)
    {
        share::Counts c;
        c.bytes = bytes;
        c.largestFile = largest;
        c.loops = loops;
        c.files = files;
        c.sections = sections;
        return c;
    };
    const std::string about = "\xe2\x89\x88";
    const struct
    {
        share::Counts counts;
        const share::Plan* plan;
        std::string want;
    } cases[] = {
        { counts (62914560, 52428800, 64, 200, 256), &oneTempo, "" },
        { counts (62914561, 1, 1, 1, 1), &oneTempo,
            "Too big to share: " + about
                + " 60 MB, and a share can be 60. Turn a player off in a snap, or use shorter loops." },
        { counts (52428801, 52428801, 1, 1, 1), &oneTempo,
            "One loop is too long to share: " + about + " 50 MB, and one file can be 50. Use a shorter loop." },
        { counts (52428801, 52428801, 1, 1, 257), &oneTempo,
            "One loop is too long to share: " + about + " 50 MB, and one file can be 50. Use a shorter loop." },
        { counts (1, 1, 65, 1, 1), &oneTempo, "Too many loops: 65, and a share can have 64." },
        { counts (1, 1, 1, 201, 1), &oneTempo, "Too many files: 201, and a share can have 200." },
        { counts (1, 1, 1, 1, 257), &oneTempo, "Too many sections: 257, and a share can have 256." },
        { counts (1, 1, 1, 1, 1), &twoTempos,
            "Two tempos here (124 \xe2\x86\x92 126 BPM), and a share plays at one. Give its snaps one tempo to share "
            "it." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (share::checkLimits (*c.plan, c.counts), c.want);

    std::vector<SectionPlan> sections = { section (0), section (1) };
    sections[1].session.bpm = 124.0000005;
    EXPECT_TRUE (share::collectClips (sections, {}).oneTempo) << "within a millionth";
    sections[1].session.bpm = 126.0;
    const auto two = share::collectClips (sections, {});
    EXPECT_FALSE (two.oneTempo);
    EXPECT_DOUBLE_EQ (two.otherTempo, 126.0);
}

TEST (SharePlanTest, SizesAreEstimatedAsTheFilesAreWritten)
{
    const std::pair<double, int64_t> wavs[] = {
        { 0.0, 104 }, { -5.0, 104 }, { 96000.0, 384104 }, { 10.4, 144 }, { 10.5, 148 },
        { std::numeric_limits<double>::quiet_NaN (), 104 },
    };
    for (const auto& [frames, bytes] : wavs)
        EXPECT_EQ (share::wavSizeEstimate (frames), bytes) << frames;
    EXPECT_EQ (share::midiSizeEstimate (0), 62);
    EXPECT_EQ (share::midiSizeEstimate (10), 142);

    share::Plan plan;
    plan.clips = { { 0, 0, 0, 1, "p0-c0.wav", 96000.0, 4, -1 }, { 1, 0, 0, 2, "p1-c0.wav", 1000.0, 1, -1 } };
    plan.midis = { { 0, 0, "p0-s0.mid", 10 } };
    plan.players = { 0, 1 };
    const auto c = share::countPlan (plan);
    EXPECT_EQ (c.loops, 2);
    EXPECT_EQ (c.midiFiles, 1);
    EXPECT_EQ (c.files, 3);
    EXPECT_EQ (c.players, 2);
    EXPECT_EQ (c.bytes, 384104 + 4104 + 142);
    EXPECT_EQ (c.largestFile, 384104);
}

// ---- small texts -------------------------------------------------------------------

TEST (SharePlanTest, NumbersAndStringsGoThroughTheOneJsonWriter)
{
    const std::pair<double, const char*> numbers[] = {
        { 124.0, "124" }, { 123.456789, "123.4568" }, { 0.00001, "0" }, { -0.00001, "0" },
        { std::numeric_limits<double>::quiet_NaN (), "0" }, { std::numeric_limits<double>::infinity (), "0" },
        { 1.5, "1.5" }, { -2.25, "-2.25" },
    };
    for (const auto& [x, want] : numbers)
        EXPECT_EQ (share::jsonNumber (x, 4), want) << x;

    const std::pair<std::string, std::string> texts[] = {
        { "\x1f", "\"\\u001f\"" }, { "a\"b\\c", "\"a\\\"b\\\\c\"" }, { "\xc3\xa9", "\"\xc3\xa9\"" },
    };
    for (const auto& [text, want] : texts)
        EXPECT_EQ (json::quoted (text), want);
}

TEST (SharePlanTest, CleanTextFoldsBlanksAndCutsAtWholeCharacters)
{
    std::string e100;
    for (int i = 0; i < 100; ++i)
        e100 += "\xc3\xa9";
    const struct
    {
        std::string text;
        int most;
        std::string want;
    } cases[] = {
        { "  Night \t\n Drive  ", 80, "Night Drive" },
        { "a\x7f" "b", 80, "a b" },
        { "", 80, "" },
        { " \t ", 32, "" },
        { "abcd efgh", 5, "abcd" },
        { e100, 80, e100.substr (0, 160) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (share::cleanText (c.text, c.most), c.want) << c.text;
}

TEST (SharePlanTest, FileNamesKeysLabelsEnginesAndBars)
{
    const std::pair<const char*, bool> names[] = {
        { "p12-s100.mid", true }, { "p0-c0.wav", true }, { "p1-s2.wav", true }, { "p1-c2.mid", true },
        { "p3-c7.WAV", false }, { "p123-c1.wav", false }, { "p1-c1.wav.bak", false }, { "p1-c.wav", false },
        { "p1-x1.wav", false }, { "p-c1.wav", false }, { "p1-c1234.wav", false }, { "notes.txt", false }, { "", false },
    };
    for (const auto& [name, want] : names)
        EXPECT_EQ (share::isPackageFileName (name), want) << name;

    SessionData key;
    key.root = 13;
    key.mode = 1;
    EXPECT_EQ (share::keyText (key), "C# major");
    key.root = -3;
    key.mode = 9;
    EXPECT_EQ (share::keyText (key), "A mixolydian");

    const auto player = [] (int mode, int instrument, int family, const char* name)
    {
        SessionData::Player p;
        p.mode = mode;
        p.instrument = instrument;
        p.family = family;
        if (mode == ModeSynth)
            p.synth.setName (name);
        else
            p.kit.name = name;
        return p;
    };
    const struct
    {
        SessionData::Player p;
        const char* want;
    } labels[] = {
        { player (ModeSynth, -1, 0, ""), "SYNTH" },
        { player (ModeSynth, -1, 0, "warm pad"), "WARM PAD" },
        { player (ModeKit, -1, 0, ""), "DRUM KIT" },
        { player (ModeKit, -1, 0, "Tight 909"), "TIGHT 909" },
        { player (ModeLoop, 12, 0, ""), "KEYS/PIANO" },
        { player (ModeOneShot, -1, 4, ""), "BASS" },
        { player (ModeLoop, -1, -1, ""), "PLAYER" },
        { player (ModeLoop, 40, 9, ""), "PLAYER" },
    };
    for (const auto& l : labels)
        EXPECT_EQ (share::playerLabel (l.p), l.want) << l.want;

    const std::pair<int, const char*> engines[] = {
        { ModeLoop, "loop" }, { ModeOneShot, "oneshot" }, { ModeSlice, "slice" }, { ModeSynth, "synth" },
        { ModeKit, "kit" }, { 17, "loop" }, { -1, "loop" },
    };
    for (const auto& [mode, want] : engines)
        EXPECT_EQ (share::engineName (mode), want) << mode;

    const std::pair<double, int> bars[] = { { 0.4, 1 }, { 2000.0, 1024 }, { 3.5, 4 }, { 8.0, 8 }, { -3.0, 1 } };
    for (const auto& [x, want] : bars)
        EXPECT_EQ (share::clampShareBars (x), want) << x;

    EXPECT_EQ (share::megabytesText (52428800), "50");
    EXPECT_EQ (share::megabytesText (12939428), "12.3");
}

TEST (SharePlanTest, ATailIsAddedAtTheLoopsStartAndRaisesItsPeak)
{
    share::RenderedClip loop { { 0.1f, 0.1f, 0.1f, 0.1f }, { 0.0f, 0.0f, 0.0f, 0.0f }, 0.1f };
    share::RenderedClip longer { { 0.1f, 0.1f, 0.1f, 0.1f, 0.5f, 0.25f }, { 0, 0, 0, 0, -0.75f, 0 }, 0.5f };
    share::addTail (loop, longer, 4);
    const float left[] = { 0.6f, 0.35f, 0.1f, 0.1f }, right[] = { -0.75f, 0.0f, 0.0f, 0.0f };
    ASSERT_EQ (loop.left.size (), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (loop.left[i], left[i], 1e-6f) << i;
        EXPECT_NEAR (loop.right[i], right[i], 1e-6f) << i;
    }
    EXPECT_FLOAT_EQ (loop.peak, 0.75f);
}
} // namespace
