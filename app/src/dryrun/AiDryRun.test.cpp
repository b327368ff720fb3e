/*
 * Runs the headless producer from end to end inside the test process and checks the text it
 * prints, then checks the canned-reply builders on their own. The fixture gives a test its own
 * data folder; the helpers put tag rows, folder roots, WAVs and side files on disk there, which
 * has to happen before a run starts, because start loads the library. runDry then builds a run
 * over a table of switches, pumps the message loop until the status arrives and hands back the
 * printed text. The tests without the fixture call the static builders directly and read their
 * JSON back, through the jq program or the project's own parsers.
 */
#include "dryrun/AiDryRun.h"

#include "ai/FakeAiService.h"
#include "ai/KeyStore.h"
#include "common/QuitSignals.h"
#include "kobu/HearingFiles.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/Json.h"
#include "kobu/library/SampleMapFile.h"
#include "kobu/library/Sheets.h"
#include "render/RenderFiles.h"

#include "FuzzText.h"
#include "JuceText.h"
#include "LoopbackHttpServer.h"
#include "ScopedAppDataFolder.h"
#include "SyntheticLoops.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <map>

using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::ui::AiDryRun;
using kobu::ui::AiProducer;

namespace
{
using Table = std::map<std::string, std::string>;

// The lambda keeps its own copy of the table, so a temporary such as environmentOf ({}) may go
// away while the run still reads switches.
kobu::hooks::Environment environmentOf (const Table& table)
{
    return kobu::hooks::Environment ([table] (const char* name) -> std::optional<juce::String> {
        const auto found = table.find (name);
        // Unset and empty are kept apart: a name not in the table gives nullopt, while one mapped
        // to "" gives an empty string. The tests of KOBU_AI_KEEP_LOOP and KOBU_AI_CHORD_LOOP rely
        // on this, since they set both to "".
        if (found == table.end())
            return std::nullopt;
        return juce::String::fromUTF8 (found->second.c_str());
    });
}

// The separator of the printed lines, a middle dot between two spaces. It goes through fromUTF8
// because the dot is two bytes in UTF-8, and the plain char constructor of juce::String takes
// ASCII only.
const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

// ---- a library on disk ----------------------------------------------------------------------

struct Stock
{
    const char* name;
    int instrument;
    int kind; ///< 0 loop, 1 one-shot
    // Left at -1, the row carries no voicing tag at all; rowAt writes the tag only from 0 up. The
    // tests give 1 to the keys loops they expect to be taken as chord loops.
    int voicing = -1;
};

// Builds a tag row from the path alone and never opens the file, so a row may name a sample that
// does not exist. Instrument and kind are written as the user's own tags at full confidence, the
// voicing as one heard from audio at 0.9.
SampleTags rowAt (const juce::File& file, const Stock& s)
{
    SampleTags r;
    r.path = file.getFullPathName().toStdString();
    r.instrument = { s.instrument, 1.0f, TagSource::user };
    r.kind = { s.kind, 1.0f, TagSource::user };
    if (s.voicing >= 0)
        r.voicing = { s.voicing, 0.9f, TagSource::audio };
    return r;
}

/** Writes tags.csv and library-folders.txt into the data folder. */
void writeLibrary (const juce::File& data, const std::vector<SampleTags>& rows, const std::vector<juce::File>& folders)
{
    // This library object only writes the two files; the run under test loads its own from the
    // same folder. A failed ASSERT leaves this function but not the test that called it, and a
    // second call in one test sets up the next state of the same folder.
    kobu::ui::TagLibrary library (data.getFullPathName().toStdString(), {});
    library.put (rows);
    ASSERT_TRUE (library.saveTags());
    for (const auto& f : folders)
        library.folders.push_back (f.getFullPathName().toStdString());
    ASSERT_TRUE (library.saveFolders());
}

/** Forty rows of every kind a default band asks for, in two packs. */
std::vector<SampleTags> fortyRows (const juce::File& root)
{
    // The columns are name, instrument, kind and voicing. Ten entries, each taken four times, make
    // the forty rows, and no audio is written for them: the measuring test counts its four "top"
    // loops as unreadable.
    const Stock kinds[] = {
        { "kick", 0, 1 },     { "snare", 2, 1 }, { "clap", 3, 1 },     { "hat", 5, 1 },      { "perc", 4, 1 },
        { "top", 8, 0 },      { "bass", 11, 0, 0 }, { "keys", 12, 0, 1 }, { "lead", 14, 0, 0 }, { "pad", 16, 1 },
    };
    std::vector<SampleTags> rows;
    for (int n = 0; n < 4; ++n)
        for (const auto& k : kinds)
        {
            // The copy number picks the pack: kick_0.wav and kick_2.wav go to Disco Pack,
            // kick_1.wav and kick_3.wav to House Pack, so each pack holds twenty rows. The folder
            // tests count on exactly two packs, one of them with "disco" in its name.
            const auto pack = root.getChildFile (n % 2 == 0 ? "Disco Pack" : "House Pack");
            rows.push_back (rowAt (pack.getChildFile (juce::String (k.name) + "_" + juce::String (n) + ".wav"), k));
        }
    return rows;
}

/** A stereo WAV at 48 kHz: a synthetic drum loop, or a swell for an FX. Its
    last frame is marked by its name: what is measured is kept by the sound's
    bytes, and two files of a test are two sounds. */
void writeLoop (const juce::File& file, bool drums)
{
    file.getParentDirectory().createDirectory();
    constexpr double rate = 48000.0, seconds = 4.0;
    std::vector<float> mono;
    if (drums)
    {
        // Four seconds at 120 beats a minute are eight beats, or two bars of four. The kicks on
        // the beats are added to the sixteenths before rendering, so both sound in one loop.
        auto hits = kobu::test::sixteenths (120.0, seconds, 55.0);
        for (const auto& kick : kobu::test::beats (120.0, seconds, kobu::test::Drum::kick))
            hits.push_back (kick);
        mono = kobu::test::renderHits (hits, rate, seconds);
    }
    else
    {
        mono.resize ((size_t) (rate * seconds));
        // The swell is a sine of 0.07 radians a sample, about 535 Hz at 48 kHz, whose level climbs
        // in a straight line from 0 to just under 0.5 over 192000 samples.
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = 0.5f * (float) i / (float) mono.size() * (float) std::sin (0.07 * (double) i);
    }
    int mark = 0;
    for (const auto c : file.getFileName())
        mark += (int) c;
    // The last sample becomes a value from 0.001 to 0.097 taken from the sum of the name's
    // characters. "groove a.wav" and "groove b.wav" differ by one in that sum, so their last
    // samples differ although the rest of the sound is the same. Without it the second loop would
    // be found as already measured.
    mono.back() = 0.001f * (float) (1 + mark % 97);
    juce::String error;
    ASSERT_TRUE (kobu::writeWavFile (file, mono, mono, rate, error, 16)) << error;
}

/** A sample map with one note in its one bar, in the hearing folder beside
    the sample's other side files. */
void writeMapFor (const juce::File& sample, const std::string& name)
{
    kobu::harmony::SampleMap map;
    map.name = name;
    map.bars.push_back ({});
    map.bars[0].beats.resize (4);
    map.notes.push_back ({ 0.0, 1.0, 60, 0.8, 0 });
    // Checks the fixture itself: a map that did not count as having notes would let the tests
    // built on it fail for a reason that has nothing to do with the run.
    ASSERT_TRUE (map.hasNotes());
    // The key belongs to the sample, and what is kept for a sample goes by the bytes of its sound,
    // so the WAV has to be written before its map. The callers run writeLoop first and leave the
    // WAV alone afterwards.
    const auto key = kobu::hearingKey (sample.getFullPathName().toStdString());
    const auto file = kobu::harmony::sampleMapFile (key);
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (kobu::harmony::writeSampleMap (map)));
}

// ---- running one dry run -------------------------------------------------------------------

struct Outcome
{
    // Stays -1 when the time ran out before the callback came. The statuses a run ends with are 0,
    // kNotAvailable (2) and kFellBack (3), so -1 cannot be mistaken for one of them.
    int status = -1;
    juce::String text;
};

/** Runs a dry run to its end (or the time-out) with its output in a file. */
Outcome runDry (const juce::File& data, const Table& env, const juce::String& brief = AiDryRun::kDefaultBrief,
                const std::function<void (AiDryRun&)>& prepare = {}, int timeoutMs = 60000)
{
    // Calls with the same data folder share this one file. As start empties it first, the text
    // handed back is that of the latest run alone.
    const auto out = data.getChildFile ("out").getChildFile ("dry.txt");
    Outcome outcome;
    {
        // The inner scope destroys the run before the file is read. Its producer stops its threads
        // on the way out, so no print can land after the text was loaded, even when the wait timed
        // out.
        AiDryRun run (environmentOf (env));
        // Runs ahead of start because replyEditForTests has to be in place before the producer's
        // threads begin to answer calls.
        if (prepare)
            prepare (run);
        int status = -1;
        run.start (brief, out.getFullPathName(), [&status] (int s) { status = s; });
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        // The status is delivered on the message thread, which is this one, so the loop has to be
        // pumped for the run to get anywhere. It goes in slices of 10 ms, and the time limit turns
        // a run that hangs into a failed status check instead of a test that never returns.
        while (status < 0 && juce::Time::getMillisecondCounter() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        outcome.status = status;
    }
    // The file holds CR LF line ends; turning them into LF lets the expectations be written with
    // plain "\n". A test about the line ends themselves must read the file directly instead.
    outcome.text = out.loadFileAsString().replace ("\r\n", "\n");
    return outcome;
}

// The order of the members matters. The JUCE initialiser comes first and so goes last, which keeps
// the message thread alive around everything else, and root is built from data.folder, so it has
// to follow data.
struct DryRunTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    kobu::test::ScopedAppDataFolder data;
    juce::File root = data.folder.getChildFile ("samples");

    void SetUp() override { data.folder.createDirectory(); }
};
} // namespace

// ---- output and set-up ----------------------------------------------------------------------

TEST_F (DryRunTest, AFileOutputIsMadeFreshWithCrLfLineEnds)
{
    // The folder "not yet" does not exist, so start has to create the parent as well as the file.
    const auto out = data.folder.getChildFile ("not yet").getChildFile ("dry.txt");
    {
        // An empty callback is allowed. The loop is not pumped here, so the run is destroyed with
        // its producer still at work, and the closing brace waits for that to stop before the file
        // is read.
        AiDryRun first (environmentOf ({}));
        first.start ("a", out.getFullPathName(), {});
        // Mixes a bare LF with a CR LF that is already there. Both must come out as a single CR
        // LF, never as CR CR LF; the check below also needs the print before this one to have
        // ended its line.
        first.say ("zq-one\nzq-two\r\nzq-three\n");
    }
    ASSERT_TRUE (out.existsAsFile());
    const auto firstText = out.loadFileAsString();
    EXPECT_TRUE (firstText.contains ("\r\nzq-one\r\nzq-two\r\nzq-three\r\n")) << firstText;
    // With every CR LF taken out, an LF that is left over would be one that was written without
    // its CR.
    EXPECT_FALSE (firstText.replace ("\r\n", "").containsChar ('\n'));

    // A second run on the same path shows the file being emptied: its text has to begin with the
    // new run's first line and hold nothing of the first run's.
    AiDryRun second (environmentOf ({}));
    second.start ("b", out.getFullPathName(), {});
    const auto secondText = out.loadFileAsString();
    EXPECT_TRUE (secondText.startsWith (juce::String::fromUTF8 ("KOBU_AI_DRY \xe2\x80\x94 the AI producer v2 against a "
                                                                "fake model. Brief: \"b\". Library: 0 rows.")))
        << secondText;
    EXPECT_FALSE (secondText.contains ("zq-one"));
}

TEST_F (DryRunTest, OnePrintsToStandardOutput)
{
    AiDryRun run (environmentOf ({}));
    // The capture has to begin before start, which prints its set-up lines before it returns; the
    // message loop is never pumped in this test.
    testing::internal::CaptureStdout();
    run.start ("to the screen", "1", {});
    run.say ("a line\n");
    const auto printed = testing::internal::GetCapturedStdout();
    EXPECT_NE (printed.find ("Brief: \"to the screen\""), std::string::npos) << printed;
    EXPECT_NE (printed.find ("a line\n"), std::string::npos);
    // Standard output gets the text as it stands, so the CR LF conversion must not show up here.
    EXPECT_EQ (printed.find ("\r\n"), std::string::npos);
}

TEST_F (DryRunTest, TheSongSwitchesLightAndPinTheSectionTypes)
{
    struct Case
    {
        Table env;
        std::array<bool, 6> lit;
        std::array<int, 6> energy;
    };
    // The six places are the section types, with verse at 1 and drop at 3, and an energy of 0
    // means not pinned. Energies go to the named types in turn and stop at 5: "verse,drop" with
    // "4,9" gives verse 4 and drop 5, and with "3" gives verse 3 and leaves drop at 0. Without
    // KOBU_CREATE_SONG the energies are ignored, "1" lights every type and an unknown name lights
    // none.
    const Case cases[] = {
        { {}, { true, true, true, true, true, true }, {} },
        { { { "KOBU_CREATE_SONG", "1" } }, { true, true, true, true, true, true }, {} },
        { { { "KOBU_CREATE_SONG", "verse,drop" } }, { false, true, false, true, false, false }, {} },
        { { { "KOBU_CREATE_SONG", "zzz" } }, {}, {} },
        { { { "KOBU_CREATE_SONG", "verse,drop" }, { "KOBU_SONG_ENERGY", "4,9" } },
          { false, true, false, true, false, false },
          { 0, 4, 0, 5, 0, 0 } },
        { { { "KOBU_CREATE_SONG", "verse,drop" }, { "KOBU_SONG_ENERGY", "3" } },
          { false, true, false, true, false, false },
          { 0, 3, 0, 0, 0, 0 } },
        { { { "KOBU_SONG_ENERGY", "4,9" } }, { true, true, true, true, true, true }, {} },
    };
    for (const auto& c : cases)
    {
        AiDryRun run (environmentOf (c.env));
        run.start ("brief", data.folder.getChildFile ("o.txt").getFullPathName(), {});
        // The table is sorted by name, so a case with both switches is labelled by its
        // KOBU_CREATE_SONG value.
        const auto label = c.env.empty() ? std::string ("(none)") : c.env.begin()->second;
        for (size_t t = 0; t < 6; ++t)
        {
            EXPECT_EQ (run.songRequest.lit[t], c.lit[t]) << label << " type " << t;
            EXPECT_EQ (run.songRequest.energy[t], c.energy[t]) << label << " type " << t;
        }
        // A value naming no type keeps SONG mode, only with nothing lit.
        EXPECT_TRUE (run.producer.create.song) << label;
        // The fake model answers from its own state on other threads, so that state has to carry
        // the same lit types as the request given to the producer.
        EXPECT_EQ (run.fake->songRequest.lit, run.songRequest.lit);
    }
}

TEST_F (DryRunTest, TheFolderLineCountsRootsPacksAndBriefWords)
{
    auto rows = fortyRows (root);
    // The rows are already built but not written yet, so the first run sees an empty library and
    // shows that the folder line prints zeros instead of being left out.
    writeLibrary (data.folder, {}, {});
    const auto empty = runDry (data.folder, {});
    EXPECT_TRUE (empty.text.contains ("Library: 0 rows."));
    EXPECT_TRUE (empty.text.contains ("YOUR FOLDERS: 0 shown of 0 (0 roots fed, 0 packs one level down)" + dot
                                      + "at most 60 lines" + dot + "brief words ["))
        << empty.text;
    EXPECT_TRUE (empty.text.contains ("] name 0 packs, 0 of them listed first\n"));
    EXPECT_TRUE (empty.text.contains ("avoid repeating samples: off" + dot + "the ring holds 0 paths" + dot
                                      + "crate seed 20260916\n"));

    // The three folders shown are the root itself and the two packs inside it.
    writeLibrary (data.folder, rows, { root });
    const auto one = runDry (data.folder, {});
    EXPECT_TRUE (one.text.contains ("Library: 40 rows."));
    // One root, two packs inside it; "disco" is a brief word and names one.
    EXPECT_TRUE (one.text.contains ("YOUR FOLDERS: 3 shown of 3 (1 root fed, 2 packs one level down)")) << one.text;
    EXPECT_TRUE (one.text.contains ("] name 1 packs, 1 of them listed first\n"));

    const auto other = data.folder.getChildFile ("more");
    // A second root with one pack of its own takes the counts from 1 and 2 to 2 and 3. The short
    // initialiser leaves the voicing at -1.
    rows.push_back (rowAt (other.getChildFile ("Bass Pack").getChildFile ("b.wav"), { "b", 11, 1 }));
    writeLibrary (data.folder, rows, { root, other });
    const auto two = runDry (data.folder, {});
    EXPECT_TRUE (two.text.contains (" (2 roots fed, 3 packs one level down)")) << two.text;
}

TEST_F (DryRunTest, KeepLoopFitsAgainstTheFirstHeardPolyKeysLoopWithAMap)
{
    const auto loop = root.getChildFile ("Keys").getChildFile ("rhodes loop.wav");
    writeLoop (loop, false);
    const auto noMap = root.getChildFile ("Keys").getChildFile ("no map.wav");
    writeLoop (noMap, false);
    // The loop without a map comes first in the library, so the switch has to pass over it and go
    // on to the next chord loop.
    const std::vector<SampleTags> rows = { rowAt (noMap, { "n", 12, 0, 1 }), rowAt (loop, { "r", 12, 0, 1 }) };
    writeLibrary (data.folder, rows, { root });

    // The value is empty, yet the switch counts as on: being set is enough.
    const Table keep { { "KOBU_AI_KEEP_LOOP", "" } };
    // Has to run before the map is written. With the switch on and no loop that has a map, there
    // is nothing to fit against and the line is not printed.
    EXPECT_FALSE (runDry (data.folder, keep).text.contains ("KOBU_AI_KEEP_LOOP"));

    writeMapFor (loop, "rhodes loop");

    // Without a key word the brief's key is F minor.
    const auto fitted = runDry (data.folder, keep);
    EXPECT_TRUE (fitted.text.contains ("\nKOBU_AI_KEEP_LOOP: FIT against rhodes loop.wav in F minor\n")) << fitted.text;
    EXPECT_FALSE (runDry (data.folder, {}).text.contains ("KOBU_AI_KEEP_LOOP"));
}

// ---- the calls and the end of a run -----------------------------------------------------------

TEST_F (DryRunTest, ARunPrintsEveryCallAndEndsDoneWithoutTouchingTheNetworkOrKeys)
{
    writeLibrary (data.folder, fortyRows (root), { root });
    // The service addresses point at this local server for the length of the test, so a request
    // made by mistake would be counted here instead of leaving the machine.
    kobu::test::LoopbackHttpServer trap ([] (const kobu::test::HttpRequest&) { return kobu::test::HttpReply {}; });
    kobu::ai::fake::ScopedServiceBases bases (trap.baseUrl());
    std::atomic<int> keyReads { 0 }, keyStores { 0 };
    // Stands in for the key store and counts both directions. Reading would succeed and hand out a
    // key, so a run that asked for one would not stop on an error; only the count would give it
    // away.
    kobu::ai::setVaultForTests ([&] (const juce::String&, const juce::String&) { return ++keyStores > 0; },
                                [&] (const juce::String&) {
                                    ++keyReads;
                                    return juce::String ("sk-never");
                                });

    const auto run = runDry (data.folder, {});
    // The two lambdas refer to counters on this stack frame, so they are taken out before the test
    // returns. The run that could have called them was already destroyed inside runDry.
    kobu::ai::setVaultForTests ({}, {});

    EXPECT_EQ (run.status, 0) << run.text;
    EXPECT_TRUE (run.text.endsWith ("\n===== done =====\n")) << run.text.getLastCharacters (400);
    EXPECT_EQ (trap.requestCount(), 0);
    EXPECT_EQ (keyReads.load(), 0);
    EXPECT_EQ (keyStores.load(), 0);

    // The first call is the producer's, its three blocks in order.
    const auto firstCall = run.text.indexOf ("\n===== ");
    // Cuts out the first header line whole. The search for "=====" with a line end skips the
    // opening "=====", which a space follows, and stops at the closing one.
    EXPECT_EQ (run.text.substring (firstCall).upToFirstOccurrenceOf ("=====\n", true, false),
               "\n===== producer" + dot + "system prompt =====\n");
    const auto system = run.text.indexOf ("===== producer" + dot + "system prompt =====\n");
    const auto user = run.text.indexOf ("===== producer" + dot + "user prompt =====\nBRIEF: ");
    const auto reply = run.text.indexOf ("===== producer" + dot + "reply (fake model) =====\n{\"genre_sheet\": ");
    // indexOf gives -1 for a block that is not there, so asking for 0 or more here and for a
    // larger index at each later step checks both that the blocks exist and that they come in
    // order.
    EXPECT_GE (system, 0);
    EXPECT_GT (user, system);
    EXPECT_GT (reply, user);
    EXPECT_GT (run.text.indexOf ("\n===== the sheet, as parsed =====\n"), reply);
}

TEST_F (DryRunTest, AnUnreadableMasterReplyEndsInTheFallbackWithAFailureStatus)
{
    writeLibrary (data.folder, fortyRows (root), { root });
    const auto run = runDry (data.folder, {}, AiDryRun::kDefaultBrief, [] (AiDryRun& dry) {
        // The edit runs over every canned reply, so the label picks out the executive producer's.
        // It is called on the producer's threads and captures nothing.
        dry.replyEditForTests = [] (const juce::String& label, juce::String& reply) {
            if (label == "producer")
                reply = "I would rather not.";
        };
    });
    EXPECT_EQ (run.status, AiDryRun::kFellBack);
    EXPECT_TRUE (run.text.contains ("\n===== FALLBACK: ")) << run.text.getLastCharacters (400);
    EXPECT_TRUE (run.text.endsWith (" =====\n"));
    // The fallback ends the run by itself: neither the parsed sheet nor the closing "done" line
    // may follow it.
    EXPECT_FALSE (run.text.contains ("===== done ====="));
    EXPECT_FALSE (run.text.contains ("the sheet, as parsed"));
}

TEST_F (DryRunTest, ASecondStartIsRefusedWithItsOwnStatus)
{
    writeLibrary (data.folder, fortyRows (root), { root });
    const auto out = data.folder.getChildFile ("dry.txt");
    AiDryRun run (environmentOf ({}));
    int first = -1, second = -1;
    run.start ("one", out.getFullPathName(), [&] (int s) { first = s; });
    // The first run is still under way, since the loop has not been pumped. The second call names
    // the same file, and being refused it must neither empty that file nor print its own brief.
    run.start ("two", out.getFullPathName(), [&] (int s) { second = s; });
    const auto until = juce::Time::getMillisecondCounter() + 60000;
    // Waits for both callbacks, because the refused start also reports its status later, on the
    // message thread, and not from inside start.
    while ((first < 0 || second < 0) && juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (second, AiDryRun::kNotAvailable);
    EXPECT_EQ (first, 0);
    const auto text = out.loadFileAsString();
    // The file is read directly in this test, so the line still ends in CR LF.
    EXPECT_TRUE (text.contains ("could not start\r\n"));
    EXPECT_TRUE (text.contains ("Brief: \"one\""));
    EXPECT_FALSE (text.contains ("Brief: \"two\""));
}

TEST_F (DryRunTest, MeasuringTwiceFindsEverythingOnDiskTheSecondTime)
{
    const auto drums = root.getChildFile ("Drums");
    writeLoop (drums.getChildFile ("groove a.wav"), true);
    writeLoop (drums.getChildFile ("groove b.wav"), true);
    writeLoop (root.getChildFile ("FX").getChildFile ("riser.wav"), false);
    auto rows = fortyRows (root);
    // Three drum loops, one of them with no file behind it, and one FX sample join the forty rows.
    // Expected from that are two grooves, one FX shape and five unreadable rows: the missing loop
    // and the four "top" loops.
    rows.push_back (rowAt (drums.getChildFile ("groove a.wav"), { "a", 9, 0 }));
    rows.push_back (rowAt (drums.getChildFile ("groove b.wav"), { "b", 9, 0 }));
    rows.push_back (rowAt (drums.getChildFile ("missing.wav"), { "m", 9, 0 }));
    rows.push_back (rowAt (root.getChildFile ("FX").getChildFile ("riser.wav"), { "f", 17, 1 }));
    writeLibrary (data.folder, rows, { root });

    // The four top loops of the forty rows have no files, and one drum loop
    // is missing: five unreadable rows.
    const Table measure { { "KOBU_GROOVE_MEASURE", "1" } };
    const auto first = runDry (data.folder, measure);
    EXPECT_TRUE (first.text.contains ("KOBU_GROOVE_MEASURE: 1 FX shaped; 2 grooves measured, 0 already on disk, "
                                      "5 unreadable, in "))
        << first.text.substring (0, 2000);
    for (const auto* name : { "groove a.wav", "groove b.wav" })
        EXPECT_TRUE (
            kobu::groove::hasGrooveFile (kobu::hearingKey (drums.getChildFile (name).getFullPathName().toStdString())));

    // The groove and shape files of the first run are still in the data folder, so nothing is
    // measured again. Unreadable rows leave no file behind, which is why they are tried and
    // counted once more.
    const auto second = runDry (data.folder, measure);
    EXPECT_TRUE (second.text.contains ("KOBU_GROOVE_MEASURE: 0 FX shaped; 0 grooves measured, 2 already on disk, "
                                       "5 unreadable, in "))
        << second.text.substring (0, 2000);
    EXPECT_FALSE (runDry (data.folder, {}).text.contains ("KOBU_GROOVE_MEASURE"));
}

TEST_F (DryRunTest, ASignalCaughtWhileMeasuringStopsItAtTheFileUnderWay)
{
    const auto drums = root.getChildFile ("Drums");
    auto rows = fortyRows (root);
    for (const auto* name : { "groove a.wav", "groove b.wav" })
    {
        writeLoop (drums.getChildFile (name), true);
        rows.push_back (rowAt (drums.getChildFile (name), { name, 9, 0 }));
    }
    writeLibrary (data.folder, rows, { root });
    const auto grooveFiles = [&drums]
    {
        int n = 0;
        // hasGrooveFile gives a bool, which adds 1 for each loop that has its file, so the result
        // runs from 0 to 2.
        for (const auto* name : { "groove a.wav", "groove b.wav" })
            n += kobu::groove::hasGrooveFile (kobu::hearingKey (drums.getChildFile (name).getFullPathName().toStdString()));
        return n;
    };
    const Table measure { { "KOBU_GROOVE_MEASURE", "1" } };

    // Starts from the default action, so the outcome does not depend on what an earlier test left
    // installed.
    std::signal (SIGTERM, SIG_DFL);
    {
        // The measure holds the message thread, so the signal's call could only
        // come after it: the handler's flag is what it sees.
        int heard = 0;
        kobu::ui::QuitSignals signals ([&heard] (int) { ++heard; });
        // Must stop the test when it fails: raising SIGTERM without the handler in place would end
        // the whole test process.
        ASSERT_TRUE (signals.ready());
        ::raise (SIGTERM);
        ASSERT_TRUE (kobu::ui::QuitSignals::caught().load());
        // The flag is already up when measuring begins, so the pass stops before it counts
        // anything; even the rows without a file are not reported as unreadable.
        const auto stopped = runDry (data.folder, measure);
        EXPECT_TRUE (stopped.text.contains ("KOBU_GROOVE_MEASURE: 0 FX shaped; 0 grooves measured, 0 already on disk, "
                                            "0 unreadable, in "))
            << stopped.text.substring (0, 2000);
        EXPECT_TRUE (stopped.text.contains (" s (stopped)\n"));
        EXPECT_EQ (grooveFiles(), 0);
        // The call for the signal arrives once, through the message loop that runDry pumps after
        // the measuring is over.
        EXPECT_EQ (heard, 1);
    }
    EXPECT_FALSE (kobu::ui::QuitSignals::caught().load()) << "lowered when the signals' handling goes";
    std::signal (SIGTERM, SIG_DFL);

    // With the flag lowered, the same library is measured in full. Two grooves measured and none
    // already on disk shows that the stopped pass left no half-done files.
    const auto whole = runDry (data.folder, measure);
    EXPECT_TRUE (whole.text.contains ("KOBU_GROOVE_MEASURE: 0 FX shaped; 2 grooves measured, 0 already on disk, "))
        << whole.text.substring (0, 2000);
    EXPECT_FALSE (whole.text.contains ("(stopped)"));
    EXPECT_EQ (grooveFiles(), 2);
}

// ---- the canned executive-producer reply ------------------------------------------------------

namespace
{
// A cut-down prompt with just the blocks the leader's reply reads. L1 and L2 are the chord loops
// and L3 the single-line one, P1 and P2 the bass samples, F7 the riser. The blank line inside the
// progressions and the folder name with quotes and a tab are edge cases: the list must go on past
// the first, and the second must be escaped in the JSON.
const char* const kPrompt
    = "BRIEF: x\n"
      "\n"
      "HEARD LOOPS (the loops listening heard):\n"
      "  POLY LOOP (already chords): 12 \xe2\x80\x94 by instrument: keys/piano 7, chords 5; by genre: house 4\n"
      "  MONO LOOP (one line at a time): 3 \xe2\x80\x94 by instrument: vocals 2, leads 1; by genre: -\n"
      "\n"
      "THE PROGRESSIONS: the table's candidates\n"
      "- minor-drift: i VI III VII (minor)\n"
      "\n"
      "- night-walk: i iv v (minor)\n"
      "- third-one: i VII VI (minor)\n"
      "\n"
      "THE CALCULATOR:\n"
      "  L1: keys/piano POLY loop, F minor\n"
      "  L2: keys/piano POLY loop, C minor\n"
      "  L3: vocals MONO loop, F minor\n"
      "bass:\n"
      "  P1: bass one-shot\n"
      "  P2: bass one-shot\n"
      "  F7: rise 2 bars\n"
      "\n"
      "YOUR FOLDERS:\n"
      "  Disco Pack: 12\n"
      "  Deep \"Night\"\tHouse: 8\n"
      "  Plain: 3\n";

bool jqHolds (const juce::String& json, const juce::String& expression, juce::String& said)
{
    const auto file = juce::File::createTempFile (".json");
    file.replaceWithText (json);
    juce::ChildProcess jq;
    // With -e, jq exits with 0 only when its last result is neither false nor null, so a wrong
    // plan and text that is not JSON both count as not held. jq has to be installed: without it
    // the check fails and is not skipped.
    const bool started = jq.start (juce::StringArray { "jq", "-e", expression, file.getFullPathName() });
    // Reading to the end of the output comes before the wait, so jq cannot block on a full pipe;
    // the text goes into the failure message.
    said = started ? jq.readAllProcessOutput() : juce::String ("jq did not start");
    const bool held = started && jq.waitForProcessToFinish (10000) && jq.getExitCode() == 0;
    file.deleteFile();
    return held;
}

AiDryRun::FakeState fakeFor (const juce::String& brief,
                             const std::array<bool, 6>& lit = { true, true, true, true, true, true })
{
    AiDryRun::FakeState fake;
    fake.brief = brief;
    fake.request = kobu::library::parseBrief (brief.toStdString(), {});
    // A brief that names no key leaves the root open. F is filled in here, the key a full run also
    // uses for such a brief, so that the plans can be checked against a known root.
    if (! fake.request.root)
        fake.request.root = "F";
    fake.songRequest.lit = lit;
    return fake;
}
} // namespace

TEST (FakeLeaderReply, EachSwitchSteersThePlan)
{
    // Tempo and swing are read from the genre sheet, so the first case keeps holding when the
    // sheet's numbers change.
    const auto house = kobu::library::parseGenreSheet (kobu::library::genreSheetText ("house"));
    struct Case
    {
        const char* label;
        const char* brief;
        Table switches;
        std::array<bool, 6> lit;
        juce::String prompt;
        juce::String expression;
    };
    const std::array<bool, 6> all { true, true, true, true, true, true }, none {};
    // Each case changes one thing and asks jq about the fields that follow from it. For the brief
    // "x" the master is the second chord loop, L2, in slot 4; "deep house" moves it to the only
    // single-line loop, L3, in slot 5; "main@6" splits into the anchor MAIN and slot 6. The
    // invented progression also checks the order of keys: progression_id has to come before
    // progression.
    const Case cases[] = {
        { "no genre", "dark night with a bass", {}, all, kPrompt,
          ".genre_sheet == \"house\" and .tempo == " + juce::String (house.tempo) + " and .swing == "
              + juce::String (house.swing) + " and .root == \"F\" and .scale == \"minor\"" },
        { "acid", "an AcId night", {}, all, kPrompt,
          ".master.anchor == \"BASS MELODY\" and .master.slot == 3 and .slots[3].engine == \"synth\""
          " and .slots[3].preset == \"ACID 303\"" },
        { "anchor main@6", "x", { { "KOBU_AI_ANCHOR", "main@6" } }, all, kPrompt,
          ".master.anchor == \"MAIN\" and .master.slot == 6 and ._fake_reasoning == \"KOBU_AI_ANCHOR names it\"" },
        { "anchor NONE", "x", { { "KOBU_AI_ANCHOR", "NONE" } }, all, kPrompt,
          ".master == null and .hero == null and .hero2 == null and (has(\"options\") | not)"
          " and .slots[4].instrument == \"keys_piano\" and (.slots[4].style | length) == 2" },
        { "anchor NONE with a chord loop", "x", { { "KOBU_AI_ANCHOR", "NONE" }, { "KOBU_AI_CHORD_LOOP", "" } }, all,
          kPrompt,
          ".slots[4].intent == \"a chord loop under the band\" and .slots[4].instrument == \"keys_piano\""
          " and (.slots[4] | has(\"style\") | not)" },
        { "a POLY master picks its second loop", "x", {}, all, kPrompt,
          ".master.anchor == \"POLY LOOP\" and .master.slot == 4 and .master.pick == \"L2\""
          " and .slots[4].intent == \"the master: the loop that plays the chords\" and (.options | length) == 5" },
        { "house rides the MONO loop", "deep house", {}, all, kPrompt,
          ".master.anchor == \"MONO LOOP\" and .master.slot == 5 and .master.pick == \"L3\" and .slots[5].instrument"
          " == \"vocals\" and .slots[5].engine == \"sample\""
          " and (._fake_reasoning | contains(\"3 MONO loops (vocals first)\"))" },
        { "no heard loops", "x", {}, all, "BRIEF: x\n",
          ".master.anchor == \"CHORD PROGRESSION\" and .master.slot == 4 and (.master | has(\"pick\") | not)"
          " and .progression_id == null and .folder == null and (.slots[0] | has(\"folder\") | not)"
          " and (.slots[3] | has(\"pick\") | not) and (.slots[7] | has(\"pick\") | not)" },
        { "invent", "x", { { "KOBU_AI_PROG", "invent" } }, all, kPrompt,
          ".progression_id == \"my-own-groove\" and ([.progression[].chord] == [\"0:m7\", \"5:m7\", \"10:M7\", "
          "\"3:M7\"]) and ([.progression[].beats] == [4, 4, 4, 4])"
          " and ((keys_unsorted | index(\"progression_id\")) < (keys_unsorted | index(\"progression\")))" },
        { "three progressions shown", "x", {}, all, kPrompt,
          ".progression_id == \"night-walk\" and .richness == 1 and (has(\"progression\") | not)" },
        { "brief chords", "dark disco \"with strings\" tonight", { { "KOBU_AI_PROG", "brief" } }, all, kPrompt,
          ".progression_from_brief == \"dark disco \\\"with strings\\\"\" and (.progression | length) == 4"
          " and (has(\"progression_id\") | not)" },
        { "the brief's band", "x", { { "KOBU_AI_BAND", "brief" } }, all, kPrompt,
          ".slots[1] == null and .slots[2] == null and .slots[6].role == \"FX\" and .slots[6].intent == "
          "\"a riser into the chorus, on the seam\" and .slots[7].role == \"PERC\" and .band.brief_asks == \"x\"" },
        { "the band check", "x", { { "KOBU_AI_BAND", "check" } }, all, kPrompt,
          ".slots[1].preset == \"DISCO STRINGS\" and .slots[1].instrument == \"chords\" and .band == \"default\"" },
        { "a song's riser and bass picks", "x", {}, all, kPrompt,
          ".slots[7].role == \"FX\" and .slots[7].pick == \"F7\" and .slots[3].pick == \"P2\""
          " and (.song.sections | length) == 6" },
        { "LOOP mode", "x", {}, none, kPrompt, "(has(\"song\") | not) and .slots[7].role == \"PERC\"" },
        { "folders, quoted", "deep night tunes", {}, all, kPrompt,
          ".folder == \"Deep \\\"Night\\\"\\tHouse\" and (.slots[0] | has(\"folder\") | not)" },
        { "a tab in the brief", "dark\tdisco with a bass", { { "KOBU_AI_BAND", "brief" } }, all, kPrompt,
          ".band.brief_asks == \"dark\\tdisco with a\"" },
    };
    for (const auto& c : cases)
    {
        auto fake = fakeFor (c.brief, c.lit);
        // The switches pass through an environment so that unset and empty stay apart. The three
        // text fields treat both as empty, but chordLoop asks only whether the name is there, so
        // "" turns it on.
        const auto env = environmentOf (c.switches);
        fake.progression = env.raw ("KOBU_AI_PROG").value_or (juce::String());
        fake.anchor = env.raw ("KOBU_AI_ANCHOR").value_or (juce::String());
        fake.band = env.raw ("KOBU_AI_BAND").value_or (juce::String());
        fake.chordLoop = env.raw ("KOBU_AI_CHORD_LOOP").has_value();
        const auto reply = AiDryRun::fakeLeaderReply (fake, c.prompt);
        juce::String said;
        EXPECT_TRUE (jqHolds (reply, c.expression, said)) << c.label << ": " << said << "\n" << reply;
    }
}

TEST (FakeLeaderReply, TheProducerReadsItAsAPlanWithTheLitSong)
{
    kobu::ui::CreateSettings create;
    create.songLit = { false, true, false, true, false, false };
    const auto fake = fakeFor ("dark disco with a bass that leads", create.songLit);
    const auto reply = AiDryRun::fakeLeaderReply (fake, kPrompt);
    // The canned reply goes through the same parser that reads a real model's answer, so a change
    // to either the reply or the parser that breaks the pair shows up here.
    const auto plan = AiProducer::parseMasterReply (reply, fake.request, &create, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, fake.brief, nullptr);
    // Stops here when the reply was not read as a plan, since the checks below would then be
    // looking at something else.
    ASSERT_TRUE (plan.fromModel);
    EXPECT_EQ (plan.genreSheet, "disco");
    EXPECT_EQ (plan.master, 4);
    EXPECT_EQ (plan.engines[0], kobu::ui::KitEngine);
    EXPECT_EQ (plan.kits[0].name, "NIGHT DISCO");
    EXPECT_EQ (plan.presets[5], "SQUARE LEAD");
    ASSERT_EQ (plan.song.sections.size(), 2u);
    EXPECT_EQ (plan.song.sections[0].type, 1);
    EXPECT_EQ (plan.song.sections[1].type, 3);
}

TEST (FakeSongPlan, WritesTheLitTypesFromTheForm)
{
    const auto form = kobu::library::sheetForm (kobu::library::genreSheetText ("house"));
    ASSERT_FALSE (form.sections.empty());
    const auto fake = fakeFor ("x", { false, true, false, true, false, false });
    const auto text = AiDryRun::fakeSongPlan (fake, "house");
    const auto song = kobu::json::parse (text.toStdString());
    ASSERT_TRUE (song.has_value()) << text;
    const auto& sections = song->member ("sections");
    ASSERT_EQ (sections.size(), 2u);

    // The slots each lit type plays: the verse leaves out slot 5, the drop plays all eight. Each
    // slot played also needs its own intent, in the same order.
    const std::vector<std::vector<int>> plays = { { 0, 1, 2, 3, 4, 6, 7 }, { 0, 1, 2, 3, 4, 5, 6, 7 } };
    const int types[] = { 1, 3 };
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& s = sections.item (i);
        const int type = types[i];
        EXPECT_EQ (s.member ("type").stringOr(), kobu::library::sectionTypeName (type));
        EXPECT_EQ (s.member ("name").stringOr(), form.nameFor (type));
        EXPECT_EQ ((int) s.member ("bars").numberOr (0), form.barsFor (type));
        ASSERT_EQ (s.member ("plays").size(), plays[i].size());
        ASSERT_EQ (s.member ("intents").size(), plays[i].size());
        for (size_t k = 0; k < plays[i].size(); ++k)
        {
            EXPECT_EQ ((int) s.member ("plays").item (k).numberOr (-1), plays[i][k]);
            EXPECT_EQ ((int) s.member ("intents").item (k).member ("slot").numberOr (-1), plays[i][k]);
            const auto intent = s.member ("intents").item (k).member ("intent").stringOr();
            const std::string ending = type == 3 ? ": as written" : ": thinner than the anchor";
            // Guards the subtraction below: both sizes are unsigned, so an intent shorter than the
            // ending would wrap to a huge start and make substr throw.
            ASSERT_GE (intent.size(), ending.size());
            EXPECT_EQ (intent.substr (intent.size() - ending.size()), ending) << intent;
        }
        // A section has a fill when the form lists a transition of kind 0 that leaves its type;
        // one such seam is enough.
        bool fill = false;
        for (const auto& seam : form.transitions)
            fill = fill || (seam.from == type && seam.kind == 0);
        // The fallback is the opposite of what is expected, so a "fill" field that is absent fails
        // the check instead of passing by luck.
        EXPECT_EQ (s.member ("fill").boolOr (! fill), fill);
    }
    std::vector<std::string> order;
    // Keeps the form's play order and drops the types that are not lit. Repeat visits stay: an
    // order of 0, 1, 3, 1, 3 would become verse, drop, verse, drop.
    for (const auto t : form.order)
        if (t == 1 || t == 3)
            order.push_back (std::string (kobu::library::sectionTypeName (t)));
    ASSERT_EQ (song->member ("order").size(), order.size());
    for (size_t k = 0; k < order.size(); ++k)
        EXPECT_EQ (song->member ("order").item (k).stringOr(), order[k]);
}

TEST (FakeLeaderReply, PromptReadersTakeOnlyTheirLines)
{
    EXPECT_EQ (AiDryRun::promptFolders (kPrompt), (juce::StringArray { "Disco Pack", "Deep \"Night\"\tHouse", "Plain" }));
    // The count is cut off at the last colon, so "a:b: 3" gives "a:b". The list ends at the first
    // line that is not indented, so "c" after "next" is not a folder.
    EXPECT_EQ (AiDryRun::promptFolders ("YOUR FOLDERS:\n  a:b: 3\n  ab: 1\nnext\n  c: 2\n"),
               (juce::StringArray { "a:b", "ab" }));
    EXPECT_EQ (AiDryRun::loopInstrument ("x by instrument: top-loops/x 3, y 1"), "top_loops_x");
    EXPECT_EQ (AiDryRun::loopInstrument ("no instruments here"), "");

    const juce::StringArray folders { "Dark Room", "disco-dark Tools", "Plain", "Nu-Disco Vault" };
    struct Case
    {
        const char* brief;
        juce::StringArray genres;
        int k;
        const char* folder;
    };
    // A genre word in a folder's name counts 2 and a word of the brief 1. That puts "disco-dark
    // Tools" at 3, "Nu-Disco Vault" at 2 and "Dark Room" at 1, while "Plain" scores nothing and is
    // never picked, so asking for the fourth gives an empty name. The comma in "room,tools" parts
    // two words, which tie at 1 each.
    const Case cases[] = {
        { "dark disco with a bass", { "disco" }, 0, "disco-dark Tools" }, // 2 + 1 beats 2 and 1
        { "dark disco with a bass", { "disco" }, 1, "Nu-Disco Vault" },   // a genre word outweighs a brief word
        { "dark disco with a bass", { "disco" }, 2, "Dark Room" },
        { "dark disco with a bass", { "disco" }, 3, "" },
        { "with that this", {}, 0, "" }, // filler words count nothing
        { "room,tools", {}, 0, "Dark Room" }, // ties keep the prompt's order
    };
    for (const auto& c : cases)
        EXPECT_EQ (AiDryRun::pickFolder (c.brief, c.genres, folders, c.k), c.folder) << c.brief << " " << c.k;
}

TEST (FakeLeaderReply, AnyPromptGivesOneJsonObject)
{
    // The prompt carries folder names from the disk and the musician's
    // brief: whatever it holds, the plan stays one JSON object.
    const auto fake = fakeFor ("dark \"disco\"\twith a bass\\");
    kobu::test::forEachFuzzedText (kPrompt, ":\"\\\t\n- LPF0123456789YOUR FOLDERS:", 11, [&] (const std::string& prompt) {
        const auto reply = AiDryRun::fakeLeaderReply (fake, kobu::test::juceText (prompt));
        const auto value = kobu::json::parse (reply.toStdString());
        // The failure text shows both the changed prompt and the reply, so a failing input can be
        // copied into a case of its own.
        ASSERT_TRUE (value.has_value() && value->type == kobu::json::Value::Type::Object) << prompt << "\n" << reply;
    });
}

// ---- brief to song -------------------------------------------------------------------------

TEST_F (DryRunTest, FromBriefToSongEveryBlockInItsOrder)
{
    // Forty rows, a heard keys loop with its map and a drum loop whose groove
    // the run measures.
    auto rows = fortyRows (root);
    const auto keys = root.getChildFile ("Disco Pack").getChildFile ("keys loop.wav");
    writeLoop (keys, false);
    // The key of the map comes from the sample's sound, so this has to follow the writeLoop above
    // it.
    writeMapFor (keys, "keys loop");
    rows.push_back (rowAt (keys, { "k", 12, 0, 1 }));
    const auto drums = root.getChildFile ("Disco Pack").getChildFile ("drum loop.wav");
    writeLoop (drums, true);
    rows.push_back (rowAt (drums, { "d", 9, 0 }));
    writeLibrary (data.folder, rows, { root });
    const auto run = runDry (data.folder, { { "KOBU_GROOVE_MEASURE", "1" } });
    // Everything below reads the text of a finished run, so a wrong status stops the test here and
    // shows the end of the output.
    ASSERT_EQ (run.status, 0) << run.text.getLastCharacters (3000);
    const auto& text = run.text;

    // The set-up lines, the plan, the waves, the arranger, the seams and the
    // closing reports, each block after the one before it.
    const juce::String blocks[] = {
        juce::String::fromUTF8 ("KOBU_AI_DRY \xe2\x80\x94 "),
        "avoid repeating samples: ",
        "YOUR FOLDERS: ",
        "\n===== producer" + dot + "system prompt =====\n",
        "\n===== producer" + dot + "reply (fake model) =====\n",
        "\n===== the sheet, as parsed =====\n",
        " wave 1, as parsed =====\n",
        "\n===== the row, as it would land =====\n",
        "\n===== done =====\n",
    };
    int at = -1;
    for (const auto& block : blocks)
    {
        // Searching from one past the last block found means a block printed too early counts as
        // not found. In that case next is -1 and at keeps its place, so the remaining blocks are
        // still checked from there.
        const int next = text.indexOf (at + 1, block);
        EXPECT_GT (next, at) << block;
        at = std::max (at, next);
    }
    EXPECT_TRUE (text.endsWith ("\n===== done =====\n"));
    // The arranger, the fills and the transitions run side by side, after the
    // writers and before the closing reports.
    const int writers = std::max (text.lastIndexOf (" wave 1, as parsed ====="), text.lastIndexOf (" wave 2, as parsed ====="));
    for (const juce::String block : { " wave 3 (the arranger), as parsed =====\n",
                                      "\n===== the fill crate, as parsed =====\nfrom the producer\n",
                                      "\n===== the transitions, as parsed =====\n" })
    {
        EXPECT_GT (text.indexOf (block), writers) << block;
        EXPECT_LT (text.lastIndexOf (block), text.indexOf ("\n===== the row, as it would land =====\n")) << block;
    }
    // Every wave-1 answer lands before any of wave 2, and every answer was read.
    if (const int waveTwo = text.indexOf (" wave 2, as parsed ====="); waveTwo >= 0)
    {
        // The last answer of wave 1 is compared with the first of wave 2, so a single one out of
        // turn is enough to fail.
        EXPECT_LT (text.lastIndexOf (" wave 1, as parsed ====="), waveTwo);
    }
    EXPECT_FALSE (text.contains ("\nerror: ")) << text.getLastCharacters (3000);
    EXPECT_FALSE (text.contains ("the call failed"));

    // A song: its form, arranged parts with notes, variants of the repeats,
    // named fills and transitions on the row's sections.
    EXPECT_TRUE (text.contains ("\nsong: ")) << text.substring (text.indexOf ("the sheet, as parsed"), 3000);
    EXPECT_FALSE (text.contains ("song: asked for and NOT parsed"));
    EXPECT_TRUE (text.contains ("' (variant) slot "));
    // Limits the next checks to the closing reports, so that notes printed earlier with the
    // writers' answers cannot satisfy them.
    const auto row = text.fromFirstOccurrenceOf ("===== the row, as it would land =====", false, false);
    EXPECT_TRUE (row.contains (" notes, arranged" + dot + "variant ")) << row;
    EXPECT_TRUE (row.contains (" KIT: ")) << row;
    EXPECT_FALSE (row.contains (" KIT: 0 notes")) << row;
    // Pitched parts written in degrees come back in degrees and are read as
    // such; only a loop plays itself with no notes.
    for (const auto& line : juce::StringArray::fromLines (row))
        if (line.contains (" notes, arranged") && ! line.contains ("loops:"))
        {
            // Reads the number right after the first ": ", so a line with ": 12 notes, arranged"
            // gives 12. Text without a number there reads as 0 and fails as well.
            EXPECT_GT (line.fromFirstOccurrenceOf (": ", false, false).getIntValue(), 0) << line;
        }
    const auto fills = text.fromFirstOccurrenceOf ("===== the fill crate, as parsed =====", false, false);
    EXPECT_TRUE (fills.contains ("\n  SNARE ROLL: slot ")) << fills.substring (0, 400);
    // What each answer would pick, ranked in the key against the picks before.
    EXPECT_TRUE (text.contains ("\n  crate, slot ")) << text.substring (text.indexOf (" wave 1, as parsed"), 3000);
    // The key is F minor because the default brief names none.
    EXPECT_TRUE (text.contains ("\n    THE CALCULATOR in F minor, FIT against: ")) << text.substring (text.indexOf (" wave 1, as parsed"), 3000);
    // Only the drum loop written above can be measured: the keys loop is not a drum loop, and the
    // library has no FX row.
    EXPECT_TRUE (text.contains ("KOBU_GROOVE_MEASURE: 0 FX shaped; 1 grooves measured"));
    const auto moves = text.fromFirstOccurrenceOf ("===== the transitions, as parsed =====", false, false);
    EXPECT_TRUE (moves.contains ("\n  LIFT (section 0, ")) << moves.substring (0, 400);
}
