// Track decks of the main component: whether a strip's file plays as a track
// and on which grid, the deck loaded, regridded and unloaded through its
// rings, the grid edit, the CUE point brought back and kept, and the stems.
// The tracks folder, its index and analysis files are written into the
// test's own application-data folder and read through the real tracks store.

#include "shell/MainComponentTesting.h"

#include "deck/StemFace.h"
#include "passes/TrackStore.h"

#include "AudioPump.h"
#include "StemTestModels.h"
#include "kobu/AudioHost.h"
#include "kobu/DeckMailbox.h"
#include "kobu/Diagnostics.h"
#include "kobu/SampleLoader.h"
#include "kobu/StemRouter.h"
#include "kobu/StemWorker.h"

#include "render/RenderPage.h"
#include "settings/SettingsWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using kobu::DeckCommand;
using kobu::SampleData;
using kobu::TrackAnalysis;
using kobu::tracks::TrackStore;
using kobu::tracks::TrackUser;
using Result = kobu::ui::TrackPass::Result;

const juce::String kDot = juce::String::fromUTF8 (" \xc2\xb7 ");

// Two silent channels of the given length: 180 seconds at 8 kHz are 1,440,000 frames. Each call
// makes a new object, which matters where samples are compared by identity.
std::shared_ptr<const SampleData> silence (const std::string& path, double seconds, float rate)
{
    const auto frames = (size_t)(seconds * rate);
    return std::make_shared<const SampleData> (
        "s", path, std::vector<float> (frames, 0.0f), std::vector<float> (frames, 0.0f), rate);
}

/** A quiet tone: a sound the stem worker must separate (silence it marks
    separated at once, without the model). */
std::shared_ptr<const SampleData> tone (const std::string& path, double seconds, float rate)
{
    const auto frames = (size_t)(seconds * rate);
    std::vector<float> wave (frames);
    for (size_t i = 0; i < frames; ++i)
        wave[i] = 0.1f * (float)std::sin (0.05 * (double)i);
    return std::make_shared<const SampleData> ("s", path, wave, wave, rate);
}

/** An analysis with a tempo, sections on bars 0, 8 and 16, and 64 bars. */
TrackAnalysis analysisOf (double bpm, double first)
{
    // The tempo and the first downbeat are filled in before anything else, because the bar starts
    // and the cue times below are worked out from them.
    TrackAnalysis a;
    a.bpm = bpm;
    a.firstDownbeatSec = first;
    a.bars.resize (64);
    // Evenly spaced bars: at 124 BPM a bar of four beats lasts about 1.935 s, so bar 8 starts near
    // 15.996 s when the first is at 0.512 s.
    for (size_t i = 0; i < a.bars.size (); ++i)
        a.bars[i].startSec = first + (double)i * a.barSeconds ();
    for (int bar : { 0, 8, 16 })
    {
        TrackAnalysis::Cue cue;
        cue.bar = bar;
        cue.timeSec = a.barTime (bar);
        a.cues.push_back (cue);
    }
    return a;
}

// Reads the whole diagnostics log and cuts away what stands before the wanted text in a line, so
// results can be compared exactly. Earlier lines are still in there, which is why tests compare
// counts from before and after a step.
juce::StringArray linesWith (const juce::String& start)
{
    juce::StringArray out;
    for (const auto& line : juce::StringArray::fromLines (kobu::readDiagnostics ()))
        if (line.contains (start))
            out.add (line.fromFirstOccurrenceOf (start, true, false));
    return out;
}

// The newest matching line, or an empty string when there is none. With a short start such as
// "deck: strip " it also shows that no later deck line followed.
juce::String lastLineWith (const juce::String& start)
{
    const auto lines = linesWith (start);
    return lines.isEmpty () ? juce::String () : lines[lines.size () - 1];
}

// Takes the deck's place at the reading end of the command ring and empties it. Drained commands
// never reach the deck, so a test that needs their effect has to post them again.
std::vector<DeckCommand> drainCommands (kobu::PlayerState& ps)
{
    std::vector<DeckCommand> out;
    for (DeckCommand c; ps.deck.commandRing.pop (c);)
        out.push_back (c);
    return out;
}

// Reduces commands to their kinds, so one comparison checks both which were sent and in what
// order.
std::vector<int> kindsOf (const std::vector<DeckCommand>& commands)
{
    std::vector<int> kinds;
    for (const auto& c : commands)
        kinds.push_back (c.kind);
    return kinds;
}

/** The main component on a rig nothing renders, its strips at 8 kHz. */
class TrackDeckTest : public kobu::test::MainComponentFixture
{
protected:
    void SetUp () override
    {
        MainComponentFixture::SetUp ();
        // The same rate as the silent files that load makes.
        rig.deviceRate.store (8000.0);
    }

    /** A silent file of the length on the screen position, from /music. */
    std::shared_ptr<const SampleData> load (int slot, const std::string& name, double seconds)
    {
        const std::string path = "/music/" + name;
        auto sample = silence (path, seconds, 8000.0f);
        main->players().loadStrip (slot, juce::String (path), false, sample);
        // Returns what the player holds after the load, the object that the deck's track is
        // compared with.
        return main->players().sampleOf (slot);
    }

    /** A store over the test's tracks folder, for writing what the main component reads. */
    static TrackStore store () { return TrackStore (kobu::tracks::tracksFolder ()); }

    static void keyRow (TrackStore& s, const std::string& path, const std::string& key)
    {
        // The row ties the path to a content key, under which the analysis and the user's record
        // are filed. The index is saved at once because the main component reads it from disk
        // through a store of its own.
        s.upsertRow ({ path, 1, 1, 180.0, key });
        ASSERT_TRUE (s.saveIndex ());
    }

    kobu::PlayerState& strip (int i) { return rig.engine.strip (i); }
};

// Walks through what decides between track and sample: the length, a sure loop tag, the choice
// stored in the user's record, and the pass's result, which outranks the stored choice.
TEST_F (TrackDeckTest, TheLengthRuleTheSureLoopTheStoredChoiceAndThePassResultDecide)
{
    struct Case
    {
        const char* what;
        double seconds;
        std::optional<kobu::library::TagValue<int>> kind;
        int storedPlayAs; ///< in the track's user record; 0 none
        std::optional<bool> result; ///< a per-path result's playsAsTrack
        bool asTrack;
    };
    using kobu::library::TagSource;
    // Kind 0 is a loop and 1 a one-shot. The user's loop tag counts even at a confidence of 0.1,
    // while an AI tag needs more than 0.89; 0.9 is enough. A one-shot tag does not stop a long
    // file from playing as a track. The last case stores "sample" and still plays as a track,
    // because the pass says so.
    const Case cases[] = {
        { "45 s", 45.0, {}, 0, {}, false },
        { "3 minutes", 180.0, {}, 0, {}, true },
        { "3 minutes, the user says loop", 180.0, kobu::library::TagValue<int> { 0, 0.1f, TagSource::user },
            0, {}, false },
        { "3 minutes, surely a loop", 180.0, kobu::library::TagValue<int> { 0, 0.9f, TagSource::ai }, 0, {},
            false },
        { "3 minutes, not sure enough", 180.0, kobu::library::TagValue<int> { 0, 0.89f, TagSource::ai }, 0,
            {}, true },
        { "3 minutes, one-shot for sure", 180.0, kobu::library::TagValue<int> { 1, 1.0f, TagSource::user }, 0,
            {}, true },
        { "3 minutes, stored as a sample", 180.0, {}, 2, {}, false },
        { "45 s, stored as a track", 45.0, {}, 1, {}, true },
        { "3 minutes, the pass says sample", 180.0, {}, 0, false, false },
        { "45 s, the pass says track", 45.0, {}, 2, true, true },
    };
    auto s = store ();
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // Each case has its own path, so the index rows, tags and results of one case cannot
        // decide another.
        const auto path = "/music/case" + std::to_string (i) + ".wav";
        if (cases[i].storedPlayAs != 0)
        {
            // The index goes into both parts of the key, so no two cases share a user record.
            const auto key = kobu::contentKeyText (0x1000 + i, 10 + i);
            keyRow (s, path, key);
            TrackUser user;
            user.playAs = cases[i].storedPlayAs;
            ASSERT_TRUE (s.saveUser (key, user));
        }
        if (cases[i].kind)
        {
            auto row = kobu::library::tagsFromPath (path);
            row.kind = *cases[i].kind;
            main->getLibrary().put (std::vector<kobu::library::SampleTags> { row });
        }
    }

    // -1 is the third answer beside 0 and 1: the strip has no file to judge.
    EXPECT_EQ (main->decks().playsAsTrack (0), -1) << "no file";
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);
        if (c.result)
        {
            // Stored before the load, so the very first decision already sees the pass's answer.
            Result r;
            r.path = "/music/case" + std::to_string (i) + ".wav";
            r.isTrack = *c.result;
            main->passes().trackResults ()[r.path] = r;
        }
        load (0, "case" + std::to_string (i) + ".wav", c.seconds);
        EXPECT_EQ (main->decks().trackChoice (0).asTrack, c.asTrack);
        // playsAsTrack is compared where no choice was stored in the user's record; trackChoice is
        // compared in all cases.
        if (c.storedPlayAs == 0)
        {
            EXPECT_EQ (main->decks().playsAsTrack (0), c.asTrack ? 1 : 0);
        }
    }
}

// Follows the grid of one song through four states of the pass's result: none, analysed without a
// tempo, no outcome, and a measured tempo.
TEST_F (TrackDeckTest, TheGridComesFromTheStoredAnalysisUntilThePassKnowsBetter)
{
    auto s = store ();
    const auto key = kobu::contentKeyText (0xabc, 99);
    keyRow (s, "/music/song.wav", key);
    ASSERT_TRUE (s.storeAnalysis (key, analysisOf (124.0, 0.512)));
    load (2, "song.wav", 180.0);

    auto choice = main->decks().trackChoice (2);
    EXPECT_TRUE (choice.asTrack);
    EXPECT_DOUBLE_EQ (choice.bpm, 124.0);
    EXPECT_DOUBLE_EQ (choice.firstSec, 0.512);
    EXPECT_EQ (main->decks().trackKeyOf (2), key);
    // The bars and the three sections of the stored analysis reach the slot together with its
    // grid.
    EXPECT_EQ (main->decks().trackSlotOf (2).barCount, 64);
    EXPECT_EQ (main->decks().trackSlotOf (2).sections.size (), 3u);

    Result r;
    r.path = "/music/song.wav";
    r.isTrack = true;
    r.analysed = true; // measured now, no tempo found
    main->passes().trackResults ()[r.path] = r;
    choice = main->decks().trackChoice (2);
    // Analysed without hasBpm is a finding of its own, so the stored 124 BPM must not come back
    // here.
    EXPECT_EQ (choice.bpm, 0.0) << "an analysis without a tempo removes the stored grid";

    r.analysed = false;
    main->passes().trackResults ()[r.path] = r;
    EXPECT_DOUBLE_EQ (main->decks().trackChoice (2).bpm, 124.0) << "no outcome yet: the stored grid";

    // A tempo in the result is enough to replace the stored grid, although analysed is still
    // false.
    r.hasBpm = true;
    r.bpm = 128.0;
    r.firstDownbeatSec = 0.25;
    main->passes().trackResults ()[r.path] = r;
    EXPECT_DOUBLE_EQ (main->decks().trackChoice (2).bpm, 128.0);
    EXPECT_DOUBLE_EQ (main->decks().trackChoice (2).firstSec, 0.25);
}

// Follows a strip through its whole life as a track: handed over without a grid, given the grid by
// one command, and unloaded with its play mode restored. The drains between the steps leave just
// the commands of the next step to compare.
TEST_F (TrackDeckTest, ATrackLoadsGetsItsGridOnceAndGoesBackToASample)
{
    load (2, "song.wav", 180.0);
    auto& ps = strip (2);
    // A track deck runs in LOOP, so the strip starts as 1-SHOT to make both the saving and the
    // restoring of its mode visible.
    ps.mode.store (kobu::ModeOneShot);
    // Removes whatever the load itself put on the ring.
    drainCommands (ps);

    main->decks().syncDecks ();
    EXPECT_EQ (ps.mode.load (), kobu::ModeLoop);
    EXPECT_TRUE (main->decks().trackSlotOf (2).modeSaved);
    EXPECT_EQ (main->decks().trackSlotOf (2).savedMode, kobu::ModeOneShot);
    kobu::DeckTrackPtr handed;
    // The track travels on a ring of its own, apart from the commands. It is popped here because
    // nothing renders on this rig.
    ASSERT_TRUE (ps.deck.trackRing.pop (handed));
    EXPECT_EQ (handed->sample, main->players().sampleOf (2));
    EXPECT_EQ (handed->bpm, 0.0);
    EXPECT_EQ (kindsOf (drainCommands (ps)), std::vector<int> { DeckCommand::SetLaunch });
    EXPECT_EQ (lastLineWith ("deck: strip "), "deck: strip 3 loads song.wav" + kDot + "no grid yet");

    // The slot remembers what it has handed over, so a further tick with the same choice posts
    // neither a track nor a command.
    main->decks().syncDecks ();
    EXPECT_TRUE (drainCommands (ps).empty ()) << "nothing changed";
    EXPECT_FALSE (ps.deck.trackRing.pop (handed));

    // The pass brings the grid: one grid command.
    Result r;
    r.path = "/music/song.wav";
    r.isTrack = true;
    r.hasBpm = true;
    r.bpm = 124.0;
    r.firstDownbeatSec = 0.512;
    main->passes().trackResults ()[r.path] = r;
    // Counted before the grid arrives, since the log may hold such lines already.
    const auto gridLines = linesWith ("deck: strip 3 grid ").size ();
    main->decks().syncDecks ();
    // The second call finds the grid already on the deck; the comparison below would fail on a
    // second SetGrid.
    main->decks().syncDecks ();
    const auto sent = drainCommands (ps);
    ASSERT_EQ (kindsOf (sent), std::vector<int> { DeckCommand::SetGrid });
    EXPECT_EQ (sent[0].bpm, 124.0);
    EXPECT_EQ (sent[0].firstBeatSec, 0.512);
    EXPECT_EQ (lastLineWith ("deck: strip "), "deck: strip 3 grid 124.00 BPM, the 1 at 0.512 s");
    EXPECT_EQ (linesWith ("deck: strip 3 grid ").size (), gridLines + 1);

    // Back to a sample: unloaded, and 1-SHOT again.
    main->decks().playAsSample (2);
    EXPECT_EQ (kindsOf (drainCommands (ps)), std::vector<int> { DeckCommand::Eject });
    EXPECT_EQ (lastLineWith ("deck: strip "), "deck: strip 3 unloads" + kDot + "plays as a sample");
    EXPECT_EQ (ps.mode.load (), kobu::ModeOneShot);
    EXPECT_FALSE (main->decks().trackSlotOf (2).modeSaved);
    EXPECT_EQ (main->decks().trackSlotOf (2).deckTrack, nullptr);
    EXPECT_EQ (main->decks().playsAsTrack (2), 0);
    EXPECT_EQ (lastLineWith ("track: strip "), "track: strip 3" + kDot + "play song.wav as a sample");
}

// A step that finds its ring full must leave the slot and the log as they were, so that a later
// syncDecks tries it again. The load is checked on the track ring and the unload on the command
// ring.
TEST_F (TrackDeckTest, FullRingsLeaveTheStepForTheNextTick)
{
    auto& ps = strip (0);
    auto filler = silence ("/x.wav", 1.0, 8000.0f);
    // Pushes until the ring refuses, so the test does not depend on its size.
    while (kobu::pushTrackLoad (ps.deck.trackRing, filler, 0.0, 0.0, 0, 0.0))
    {
    }
    load (0, "long.wav", 90.0);
    const auto before = linesWith ("deck: strip 1 loads").size ();
    main->decks().syncDecks ();
    // Had the slot noted the track although the ring refused it, later ticks would take it for
    // loaded and the deck would never get it.
    EXPECT_EQ (main->decks().trackSlotOf (0).deckTrack, nullptr);
    EXPECT_EQ (linesWith ("deck: strip 1 loads").size (), before);
    kobu::DeckTrackPtr out;
    // One free place is enough for the waiting load.
    ASSERT_TRUE (ps.deck.trackRing.pop (out));
    main->decks().syncDecks ();
    EXPECT_EQ (main->decks().trackSlotOf (0).deckTrack, main->players().sampleOf (0));
    EXPECT_EQ (lastLineWith ("deck: strip "), "deck: strip 1 loads long.wav" + kDot + "no grid yet");

    // A full command ring keeps the unload for later.
    DeckCommand idle;
    // The kind does not matter; these commands just take up the places.
    idle.kind = DeckCommand::JumpBars;
    while (ps.deck.post (idle))
    {
    }
    main->decks().setPlayAs (0, false);
    main->decks().syncDecks ();
    // The choice is already "sample", but the slot keeps the track until the Eject has found room.
    // Dropping it earlier would leave the slot empty with the deck still loaded.
    EXPECT_NE (main->decks().trackSlotOf (0).deckTrack, nullptr);
    drainCommands (ps);
    main->decks().syncDecks ();
    EXPECT_EQ (main->decks().trackSlotOf (0).deckTrack, nullptr);
}

// Checks that the render page takes tempo and offset from the track deck, and that a short sample
// beside it is planned without a track span.
TEST_F (TrackDeckTest, TheRenderPageRendersATrackOnItsDecksGrid)
{
    auto s = store ();
    const auto key = kobu::contentKeyText (0xfeed, 1234);
    keyRow (s, "/music/song.wav", key);
    ASSERT_TRUE (s.storeAnalysis (key, analysisOf (124.0, 0.512)));
    load (2, "song.wav", 180.0);
    load (3, "short.wav", 2.0);
    main->decks().syncDecks ();
    // The deck must hold the song before the page is asked about it.
    ASSERT_EQ (main->decks().trackSlotOf (2).deckTrack, main->players().sampleOf (2));

    // The render page belongs to the settings window, which has to be made first.
    main->ensureSettings ();
    auto& page = *main->getSettingsWindow ()->renderPage;
    const auto span = page.trackSpanOf (2);
    ASSERT_TRUE (span.has_value ());
    EXPECT_EQ (span->bpm, 124.0);
    EXPECT_EQ (span->offsetSeconds, 0.512) << "where bar 0 lies";
    EXPECT_EQ (span->startBar, 0);
    EXPECT_FALSE (span->loop);
    EXPECT_FALSE (page.trackSpanOf (3).has_value ()) << "a sample plays no track";

    bool midi = false;
    // The jobs come back in the order of the strips asked for: the song of strip 2 first, then the
    // sample of strip 3.
    const auto jobs = page.planJobs (page.captureSession (), { 2, 3 },
        { (int)kobu::ui::RenderKind::Bounce, (int)kobu::ui::RenderKind::Bounce }, midi);
    ASSERT_EQ (jobs.size (), 2u);
    EXPECT_TRUE (jobs[0].useSpan);
    EXPECT_EQ (jobs[0].bpm, 124.0);
    EXPECT_EQ (jobs[0].offsetSeconds, 0.512);
    EXPECT_FALSE (jobs[1].useSpan);
}

// Goes through the fates of a grid edit: kept in the user's record, reset to the stored analysis,
// reset where no analysis can be read, and refused for a song without a usable key.
TEST_F (TrackDeckTest, GridEditsAreKeptResetFromTheAnalysisFileOrRefusedWithoutAKey)
{
    auto s = store ();
    const auto key = kobu::contentKeyText (0xfeed, 1234);
    const auto missing = kobu::contentKeyText (0xbeef, 1);
    const auto broken = kobu::contentKeyText (0xdead, 2);
    keyRow (s, "/music/song.wav", key);
    keyRow (s, "/music/missing.wav", missing);
    keyRow (s, "/music/broken.wav", broken);
    ASSERT_TRUE (s.storeAnalysis (key, analysisOf (124.0, 0.512)));
    // Carries the kind and version of an analysis but none of its values, so the file exists and
    // still gives no grid.
    ASSERT_TRUE (s.analysisFile (broken).replaceWithText ("{\"kind\":\"kobu-track\",\"v\":1}"));
    TrackUser edited;
    edited.bpm = 130.0;
    edited.firstDownbeatSec = 0.1;
    // Differs from the analysis in both values, so the deck's 130 BPM can only come from the
    // user's record.
    ASSERT_TRUE (s.saveUser (key, edited));
    // A hand-edited index line whose key would lead out of the tracks folder.
    auto index = s.getFolder ().getChildFile ("index.tsv");
    ASSERT_TRUE (index.appendText ("180\t1\t1\t../../../outside-1\t/music/bad.wav\n"));

    load (2, "song.wav", 180.0);
    main->decks().syncDecks ();
    EXPECT_EQ (main->decks().trackSlotOf (2).deckBpm, 130.0) << "the user's grid over the analysis";
    drainCommands (strip (2));

    // GRID with both values: the first beat moved by whole bars near the measured one.
    main->decks().setTrackGrid (2, 120.0, 4.6);
    EXPECT_EQ (linesWith ("track: strip 3")[linesWith ("track: strip 3").size () - 1],
        "track: strip 3" + kDot + "GRID 120.000 BPM, the 1 at 0.6000 s");
    auto kept = s.loadUser (key);
    ASSERT_TRUE (kept.bpm && kept.firstDownbeatSec);
    EXPECT_DOUBLE_EQ (*kept.bpm, 120.0);
    EXPECT_NEAR (*kept.firstDownbeatSec, 0.6, 1e-9);
    EXPECT_EQ (main->decks().trackSlotOf (2).deckBpm, 120.0) << "the deck gets the grid at once";

    // RESET: the record's grid gone, the analysis's grid, sections and bars taken.
    main->decks().setTrackGrid (2, std::nullopt, std::nullopt);
    EXPECT_EQ (lastLineWith ("track: strip "), "track: strip 3" + kDot + "GRID reset");
    kept = s.loadUser (key);
    EXPECT_FALSE (kept.bpm);
    EXPECT_FALSE (kept.firstDownbeatSec);
    // The reset also fills the pass's result from the analysis file, which then supplies the
    // deck's grid as well as the bars and sections.
    const auto& result = main->passes().trackResults ().at ("/music/song.wav");
    EXPECT_TRUE (result.hasBpm);
    EXPECT_EQ (result.bpm, 124.0);
    EXPECT_EQ (result.firstDownbeatSec, 0.512);
    EXPECT_EQ (result.barsEnd, 64);
    EXPECT_EQ (result.cues.size (), 3u);
    EXPECT_EQ (lastLineWith ("deck: strip "), "deck: strip 3 grid 124.00 BPM, the 1 at 0.512 s");

    // RESET with a missing or unreadable analysis keeps the result's grid.
    for (const char* name : { "missing.wav", "broken.wav" })
    {
        SCOPED_TRACE (name);
        load (3, name, 180.0);
        main->decks().syncDecks ();
        Result before;
        before.path = std::string ("/music/") + name;
        before.isTrack = true;
        before.hasBpm = true;
        before.bpm = 99.0;
        before.firstDownbeatSec = 1.0;
        // A grid of 99 BPM occurs in no file here. If it is still there after the reset, the
        // failed read has not overwritten the result.
        main->passes().trackResults ()[before.path] = before;
        main->decks().setTrackGrid (3, std::nullopt, std::nullopt);
        EXPECT_EQ (main->passes().trackResults ().at (before.path).bpm, 99.0);
        EXPECT_EQ (lastLineWith ("track: strip "), "track: strip 4" + kDot + "GRID reset");
    }

    // No key, and a key that is no content key: nothing is kept anywhere.
    for (const char* name : { "unkeyed.wav", "bad.wav" })
    {
        SCOPED_TRACE (name);
        load (4, name, 180.0);
        main->decks().syncDecks ();
        // Counted before the edit; an equal count afterwards shows that no record was written to
        // the folder.
        const auto files = s.getFolder ().findChildFiles (juce::File::findFiles, false).size ();
        main->decks().setTrackGrid (4, 120.0, std::nullopt);
        EXPECT_EQ (lastLineWith ("track: strip "),
            "track: strip 5" + kDot + "GRID before the song was keyed: not kept");
        EXPECT_EQ (main->passes().trackResults ().count (std::string ("/music/") + name), 0u);
        EXPECT_EQ (s.getFolder ().findChildFiles (juce::File::findFiles, false).size (), files);
    }
    EXPECT_FALSE (s.getFolder ().getSiblingFile ("outside-1.user.json").exists ());
}

TEST_F (TrackDeckTest, AFailedSaveOfTheRecordIsLogged)
{
    auto s = store ();
    const auto key = kobu::contentKeyText (0x5a5a, 7);
    keyRow (s, "/music/song.wav", key);
    // A folder with the record's name makes writing the file fail.
    ASSERT_TRUE (s.userFile (key).createDirectory ()); // a folder where the record would go
    load (0, "song.wav", 180.0);
    main->decks().syncDecks ();
    // The edit itself is valid, so the log line can only come from the failed save.
    main->decks().setTrackGrid (0, 120.0, 0.0);
    EXPECT_TRUE (logHas ("track: could not keep the player's grid and cues for " + juce::String (key)));
}

// The log shows the bare file name, cut at the backslash as well, while the library is still
// searched by the full path as stored.
TEST_F (TrackDeckTest, PlayAsNamesTheFileAndTagsTheLibraryRow)
{
    const std::string path = "/music/dj\\set.wav"; // a name from a table made on Windows
    main->getLibrary().put (
        std::vector<kobu::library::SampleTags> { kobu::library::tagsFromPath (path) });
    main->players().loadStrip (1, juce::String (path), false, silence (path, 30.0, 8000.0f));
    // 30 s is too short to play as a track by length, so the later 1 comes from the user's choice
    // alone.
    EXPECT_EQ (main->decks().playsAsTrack (1), 0);
    main->decks().setPlayAs (1, true);
    EXPECT_EQ (lastLineWith ("track: strip "), "track: strip 2" + kDot + "play set.wav as a track");
    EXPECT_EQ (main->decks().playsAsTrack (1), 1);
    const auto* row = main->getLibrary ().find (path);
    ASSERT_NE (row, nullptr) << "the row keeps its path as stored";
    ASSERT_TRUE (row->playAs.value);
    // In the library row 1 means track; the source marks it as the user's word.
    EXPECT_EQ (*row->playAs.value, 1);
    EXPECT_EQ (row->playAs.source, kobu::library::TagSource::user);
    EXPECT_TRUE (logHas ("tracks: 1 library rows took a length, the player's word or a measured BPM"));
    main->decks().syncDecks ();
    EXPECT_EQ (lastLineWith ("deck: strip "), "deck: strip 2 loads set.wav" + kDot + "no grid yet");
}

TEST_F (TrackDeckTest, StemsWithoutASeparatorAreOnlyStored)
{
    load (2, "song.wav", 30.0);
    struct Case
    {
        int mask;
        int stored;
        const char* names;
    };
    // The bits are 1 drums, 2 bass, 4 vocals and 8 music, so 5 is drums and vocals. 0 and 15 both
    // read as ALL but are stored as given. Bits above the four are dropped: 18 is 16 + 2 and
    // leaves 2.
    const Case cases[] = { { 5, 5, "DRUMS+VOCALS" }, { 0, 0, "ALL" }, { 15, 15, "ALL" },
        { 10, 10, "BASS+MUSIC" }, { 18, 2, "BASS" } };
    for (const auto& c : cases)
    {
        main->decks().setStems (2, c.mask);
        EXPECT_EQ (strip (2).stemMask.load (), c.stored);
        EXPECT_EQ (lastLineWith ("stems: strip "),
            juce::String ("stems: strip 3 plays ") + c.names + " (no separator here)");
    }
    // Strip indices end at 23. The call must leave no line, so the newest one is still that of the
    // last case.
    main->decks().setStems (24, 5); // no such strip
    EXPECT_EQ (lastLineWith ("stems: strip "), "stems: strip 3 plays BASS (no separator here)");
    const auto state = main->decks().stemPickerState (2);
    EXPECT_EQ (state, kobu::ui::StemState {})
        << "no separator: the pickers show themselves unavailable";
}

// --- with a separator ------------------------------------------------------------------

/** A rig whose stems are separated by the stand-in model, held at its first
    segment so the sets stay incomplete. */
class StemRig : public kobu::test::QuietRig
{
public:
    // Closed before a job can arrive, so the first segment waits inside the model.
    StemRig () { shared.open = false; }
    kobu::stems::StemRouter* stemRouter () override { return &router; }

    // Declared before the worker and the router: the worker's factory refers to it and the router
    // points to the worker. Members are destroyed in reverse order, so nothing outlives what it
    // uses.
    kobu::test::EchoStemModel::Shared shared;
    kobu::stems::StemWorker worker { [this]
        { return std::make_unique<kobu::test::EchoStemModel> (shared); } };
    kobu::stems::StemRouter router { &worker, uint64_t (1) << 32 };
};

class TrackStemsTest : public kobu::test::UiTest
{
protected:
    void SetUp () override
    {
        UiTest::SetUp ();
        folder.createDirectory ();
        rig = std::make_unique<StemRig> ();
        rig->deviceRate.store (44100.0);
        // The main component keeps using the rig, so the rig is made first and, in TearDown,
        // destroyed last.
        main = std::make_unique<MainComponent> (*rig);
    }
    void TearDown () override
    {
        main.reset ();
        rig.reset ();
        UiTest::TearDown ();
    }

    std::unique_ptr<StemRig> rig;
    std::unique_ptr<MainComponent> main;
};

// Takes one strip from no stems chosen to two separated blocks, and checks that the row, its
// pickers and the edit window follow. The worker is held all the while; the test marks blocks
// ready itself.
TEST_F (TrackStemsTest, PickerStateStemFaceAndSeparatedBlocks)
{
    const std::string path = "/music/loop.wav";
    // A sound, not silence: the stand-in model holds its first segment, so
    // the worker stays preparing until the test ends. A silent set would be
    // complete at once, and the worker would be preparing only for the few
    // milliseconds between taking the job and finishing it.
    main->players().loadStrip (2, juce::String (path), false, tone (path, 20.0, 44100.0f));
    auto& ps = rig->engine.strip (2);

    main->decks().setStems (2, 0);
    EXPECT_EQ (lastLineWith ("stems: strip "), "stems: strip 3 plays ALL");
    auto state = main->decks().stemPickerState (2);
    EXPECT_TRUE (state.available);
    EXPECT_FALSE (state.preparing) << "nothing chosen";

    main->decks().setStems (2, 5);
    EXPECT_EQ (lastLineWith ("stems: strip "), "stems: strip 3 plays DRUMS+VOCALS");
    EXPECT_EQ (ps.stemMask.load (), 5);
    const auto set = rig->router.stemsFor (2);
    ASSERT_NE (set, nullptr);
    // The worker runs on its own thread. Waiting for the model to start makes the phase checked
    // next a settled one.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return rig->shared.started.load () == 1; }))
        << "the worker takes the job and runs the model on its first segment";
    ASSERT_EQ (rig->worker.phaseNow (), 1) << "preparing: no segment has come back yet";
    state = main->decks().stemPickerState (2);
    EXPECT_TRUE (state.preparing);
    EXPECT_EQ (state.mask, 5);
    EXPECT_EQ (state.totalChunks, set->chunkCount);
    EXPECT_EQ (state.readyChunks, 0);
    // The worker is still at its segment; just the choice of stems is taken away for one check and
    // then put back.
    ps.stemMask.store (0);
    EXPECT_FALSE (main->decks().stemPickerState (2).preparing) << "preparing only shows with stems chosen";
    ps.stemMask.store (5);

    // The row's stem face and overview.
    main->decks().refreshStemFace ();
    auto& row = main->stripRow (2);
    // The key holds the mask in its upper 32 bits and the number of ready blocks in the lower
    // ones. With mask 5 it starts at 5 << 32 and grows by 1 per separated block.
    EXPECT_EQ (row.peakSourceKey (), uint64_t (5) << 32);
    EXPECT_EQ (row.peakSourceIdentity (), set.get ());
    EXPECT_TRUE ((bool)row.peakProvider ());
    EXPECT_TRUE ((bool)row.secondPeakProvider ()) << "the muted stems' ghost";
    EXPECT_EQ (row.trackView ().readyBlockBits (), std::vector<bool> ((size_t)set->chunkCount, false));
    EXPECT_EQ (row.trackView ().readyBlockLength (), set->chunkFrames);
    EXPECT_EQ (main->decks().stemStateOf (2), main->decks().stemPickerState (2));

    // A block separated: a new key, so the views fill their caches again.
    const_cast<kobu::stems::StemSet&> (*set).markChunkReady (0);
    main->decks().refreshStemFace ();
    // One ready block more gives a new key although the mask is the same; with the old key the
    // views would go on drawing from their caches.
    EXPECT_EQ (row.peakSourceKey (), (uint64_t (5) << 32) + 1);
    EXPECT_TRUE (row.trackView ().readyBlockBits ().at (0));

    // Both header pickers and the face's deck controls show the strip's state.
    EXPECT_EQ (row.stemState (), main->decks().stemPickerState (2));
    EXPECT_EQ (row.stemPickerControl ().getState (), main->decks().stemPickerState (2));
    EXPECT_EQ (row.stemStripControl ().getState (), main->decks().stemPickerState (2));
    EXPECT_EQ (row.deckControls ().stemPicker ().getState (), main->decks().stemPickerState (2));

    // The edit window on the same strip gets the same stem face and state.
    main->editDock().openEditWindow (2);
    main->decks().refreshStemFace ();
    auto& window = main->editDock().getEditWindow ();
    EXPECT_EQ (window.stemFaceKey (), (uint64_t (5) << 32) + 1);
    EXPECT_EQ (window.deckControls ().stemPicker ().getState (), main->decks().stemPickerState (2));
    ASSERT_NE (window.trackFaceView (), nullptr);
    EXPECT_EQ (window.trackFaceView ()->trackView ().readyBlockBits (), row.trackView ().readyBlockBits ());
    // Counts how often the window was given a stem face, which tells a repeated hand-over from one
    // that was skipped.
    const int shown = window.stemFacesShown ();
    main->decks().refreshStemFace ();
    EXPECT_EQ (window.stemFacesShown (), shown) << "an unchanged stem face is not handed on again";
    const_cast<kobu::stems::StemSet&> (*set).markChunkReady (1);
    main->decks().refreshStemFace ();
    EXPECT_EQ (window.stemFacesShown (), shown + 1);
    // Two ready blocks now, so the lower part of the key is 2.
    EXPECT_EQ (window.stemFaceKey (), (uint64_t (5) << 32) + 2);

    // What gives no stem source.
    uint64_t key = 9;
    const void* held = &key;
    kobu::ui::deck::PeakSource ghost = [] (int, int, int, float*, float*, unsigned char*) { return 0; };
    struct Case
    {
        const char* what;
        kobu::stems::StemRouter* router;
        int mask;
        bool otherSample;
    };
    const Case cases[] = {
        { "no router", nullptr, 5, false },
        { "all four", &rig->router, 15, false },
        { "none", &rig->router, 0, false },
        { "another sample", &rig->router, 5, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ps.stemMask.store (c.mask);
        // Same path, different object: the stems belong to the sample object they were made from,
        // and an equal path is not enough.
        const auto other = silence (path, 1.0, 44100.0f);
        const auto source = kobu::ui::stemface::peaksFor (
            c.router, 2, ps, c.otherSample ? other : main->players().sampleOf (2), key, held, ghost);
        EXPECT_FALSE ((bool)source);
        EXPECT_FALSE ((bool)ghost);
        EXPECT_EQ (key, 0u);
        EXPECT_EQ (held, nullptr);
    }
    // Starts at -1, so the 0 checked below must have been written by the call.
    int blockFrames = -1;
    ps.stemMask.store (0);
    EXPECT_TRUE (kobu::ui::stemface::readyBlocks (&rig->router, 2, ps, blockFrames).empty ());
    EXPECT_EQ (blockFrames, 0);
}
} // namespace

// --- the CUE point, on a deck that plays ---------------------------------------------------

namespace
{
// Runs the real engine without an audio device: the pump renders blocks when a test asks for them.
// The deck takes tracks and commands from its rings just in those blocks, so what a test posts has
// no effect until the next runBlocks.
class TrackCueTest : public kobu::test::UiTest
{
protected:
    void SetUp () override
    {
        UiTest::SetUp ();
        folder.createDirectory ();
        main = std::make_unique<MainComponent> (host);
        pump = std::make_unique<kobu::test::AudioPump> (host.engine, host.transport);
        host.stretchWorker.start (48000);
    }
    void TearDown () override
    {
        // Stopped before the pump and the main component go.
        host.stretchWorker.stop ();
        pump.reset ();
        main.reset ();
        UiTest::TearDown ();
    }

    /** Hands a keyed 70 s song with a 120 BPM grid to strip 2's deck and
        runs the audio for two blocks, long enough for the deck to take it. */
    void loadSongOnDeck (const std::string& path, const std::string& key)
    {
        Result r;
        r.path = path;
        // The key comes with the pass's result here, so the song needs no row in the index.
        r.key = key;
        r.isTrack = true;
        r.hasBpm = true;
        r.bpm = 120.0;
        main->passes().trackResults ()[path] = r;
        main->players().loadStrip (2, juce::String (path), false, silence (path, 70.0, 48000.0f));
        // Puts the track on the ring; the blocks after it let the deck take it.
        main->decks().syncDecks ();
        pump->runBlocks (2);
    }

    kobu::AudioHost host;
    std::unique_ptr<MainComponent> main;
    std::unique_ptr<kobu::test::AudioPump> pump;
};

// Covers both directions of the CUE: from the user's record to a freshly loaded deck, and from the
// deck back to the record once it has stopped changing.
TEST_F (TrackCueTest, ACueComesBackAfterALoadAndIsKeptAfterTheDeckSettled)
{
    const auto key = kobu::contentKeyText (0xc0e, 5);
    {
        TrackStore s (kobu::tracks::tracksFolder ());
        TrackUser user;
        // Written before the load, as the record is what the CUE is brought back from.
        user.cueBeat = 16.0;
        ASSERT_TRUE (s.saveUser (key, user));
    }
    const std::string path = "/music/song.wav";
    loadSongOnDeck (path, key); // handed over
    auto& ps = host.engine.strip (2);
    ASSERT_TRUE (ps.deck.hasTrack.load ());
    // Clears what the load posted, so that the restore stands alone in the next drain.
    drainCommands (ps);
    main->decks().syncDecks (); // the deck holds it: its CUE comes back
    auto sent = drainCommands (ps);
    ASSERT_EQ (kindsOf (sent), std::vector<int> { DeckCommand::RestoreCue });
    EXPECT_EQ (sent[0].value, 16.0);
    EXPECT_EQ (lastLineWith ("deck: strip "), "deck: strip 3 CUE back on beat 16.000");
    // The restore was taken off the ring for the check above and never reached the deck, so it is
    // posted once more.
    ASSERT_TRUE (ps.postDeckRestoreCue (16.0, 0.0));
    pump->runBlocks (2);
    ASSERT_EQ (ps.readDeckStatus ().cueBeat, 16.0);

    // The deck's CUE moves while it settles: not kept yet.
    ASSERT_TRUE (ps.postDeckRestoreCue (8.0, 0.0));
    pump->runBlocks (2);
    // The ticks up to the settle limit must not write: the record still holds 16. The one after
    // the loop does, and the record changes to 8.
    for (int i = 0; i < kobu::ui::DeckController::kCueSettleTicks; ++i)
        main->decks().syncDecks ();
    TrackStore s (kobu::tracks::tracksFolder ());
    EXPECT_EQ (s.loadUser (key).cueBeat, 16.0);
    main->decks().syncDecks ();
    EXPECT_EQ (s.loadUser (key).cueBeat, 8.0);
    // Beats count from 0 and bars from 1, so beat 8 with four beats to a bar is the start of bar
    // 3.
    EXPECT_EQ (lastLineWith ("deck: strip "), "deck: strip 3 CUE kept on beat 8.000 (bar 3.00)");
    const auto lines = linesWith ("CUE kept").size ();
    main->decks().syncDecks ();
    EXPECT_EQ (linesWith ("CUE kept").size (), lines) << "an unchanged CUE is not written again";
    // The CUE just kept came from the deck, so nothing may be posted back to it.
    EXPECT_TRUE (drainCommands (ps).empty ());
}

// Compares what the row's face shows with the slot of the same strip: the same sample object,
// tempo and first beat, and the same cues as on the deck controls.
TEST_F (TrackCueTest, TheRowsTrackFaceShowsTheDecksTrackGridAndPads)
{
    const std::string path = "/music/song.wav";
    loadSongOnDeck (path, kobu::contentKeyText (0xface, 7));
    auto& ps = host.engine.strip (2);
    ASSERT_TRUE (ps.deck.hasTrack.load ());
    main->decks().syncDecks ();

    auto& face = main->stripRow (2).trackFaceView ();
    const auto& slot = main->decks().trackSlotOf (2);
    const auto& shown = face.shownState ();
    ASSERT_NE (shown.sample, nullptr);
    EXPECT_EQ (shown.sample, slot.deckTrack);
    EXPECT_EQ (shown.tempo, slot.deckBpm);
    EXPECT_EQ (shown.firstBeat, slot.deckFirst);
    // A tempo of 0 stands for an unknown grid.
    EXPECT_EQ (shown.gridKnown, slot.deckBpm > 0.0);
    EXPECT_FALSE (shown.reading);
    EXPECT_EQ (face.player, &ps);
    if (shown.gridKnown)
    {
        EXPECT_EQ (shown.cues, main->stripRow (2).deckControls ().shownCues ());
    }
}

/** A keyed 70 s song on screen position 2 with a known grid, loaded on its
    deck and held there. */
class TrackDeckFaceTest : public TrackCueTest
{
protected:
    void SetUp () override
    {
        TrackCueTest::SetUp ();
        loadSongOnDeck (path, kobu::contentKeyText (0xbeef, 3));
        ASSERT_TRUE (ps ().deck.hasTrack.load ());
        main->decks().syncDecks ();
        // Leaves the ring empty, so that a test sees just the commands of its own gestures.
        drainCommands (ps ());
    }
    kobu::PlayerState& ps () { return host.engine.strip (2); }

    // The header drops the leading number, the underscores and the extension, and shows the part
    // after the dash as a second line.
    const std::string path = "/music/01_Night_Drive - The Band.wav";
};

TEST_F (TrackDeckFaceTest, ARowShowsItsTrackUntilTheFileGoesBackToASample)
{
    auto& row = main->stripRow (2);
    EXPECT_TRUE (row.controlRow ().trackMode);
    EXPECT_EQ (row.headerText (), "Night Drive - The Band\nThe Band");
    EXPECT_EQ (row.editPill ().getText (), "GRID");
    EXPECT_FALSE (row.editPill ().isActive ());
    EXPECT_FALSE (main->stripRow (1).controlRow ().trackMode) << "an empty row stays as it was";

    auto& face = row.trackFaceView ();
    // Switched on first, to show that a tick which changes nothing leaves it alone and that
    // leaving track mode ends it.
    face.setGridEdit (true);
    ASSERT_TRUE (face.isGridEditOn ());
    main->decks().syncDecks ();
    EXPECT_TRUE (face.isGridEditOn ()) << "unchanged track mode leaves the grid edit";

    main->decks().playAsSample (2);
    EXPECT_FALSE (row.controlRow ().trackMode);
    EXPECT_FALSE (face.isGridEditOn ()) << "leaving track mode ends the grid edit";
    EXPECT_EQ (row.editPill ().getText (), "EDIT");
    EXPECT_EQ (face.shownState ().sample, nullptr) << "the face lets go of the unloaded track";
    EXPECT_FALSE (face.shownState ().gridKnown);
}

TEST_F (TrackDeckFaceTest, TheRowsFaceGesturesPlayItsOwnDeck)
{
    // On the first screen slot and strip are the same number.
    main->setScreen (0);
    auto& face = main->stripRow (2).trackFaceView ();
    kobu::test::LogMark mark;
    face.onHotCue (16);
    face.onJumpToBar (4);
    face.onJumpToTime (2.5);
    face.onLoopCue (8, 2.0);
    const auto sent = drainCommands (ps ());
    // The loop pad on a stopped deck starts from its bar with the loop armed.
    const std::vector<int> kinds { DeckCommand::LaunchBar, DeckCommand::JumpToBar, DeckCommand::SetCueTime,
        DeckCommand::LaunchBar, DeckCommand::LoopSet };
    ASSERT_EQ (kindsOf (sent), kinds);
    EXPECT_EQ (sent[0].bar, 16);
    EXPECT_EQ (sent[1].bar, 4);
    EXPECT_EQ (sent[2].value, 2.5);
    EXPECT_EQ (sent[3].bar, 8);
    EXPECT_TRUE (mark.has ("deck: strip 3 hot cue bar 16")) << mark.lines ().joinIntoString ("\n");
    EXPECT_TRUE (mark.has ("deck: strip 3 jump to 2.50 s"));

    // Cues count from 0 in the call and from 1 in the log, so index 2 is logged as cue 3.
    face.onSetCue (2, 24, 0.0);
    EXPECT_TRUE (mark.has ("deck: strip 3 cue 3 set on bar 24, kept"));
    EXPECT_EQ (face.shownState ().cues[2].bar, 24) << "the pads show the new cue at once";

    // Gives a tempo without a first beat, so the log line names the BPM alone.
    face.onGrid (126.0, std::nullopt);
    EXPECT_TRUE (mark.has ("track: strip 3" + kDot + "GRID 126.000 BPM"))
        << mark.lines ().joinIntoString ("\n");
    EXPECT_EQ (main->decks().trackSlotOf (2).deckBpm, 126.0) << "the deck gets the grid at once";
}

// The window on a strip must show the same deck as its row, send its gestures to that deck, and
// keep its own EDIT switch to itself.
TEST_F (TrackDeckFaceTest, TheEditWindowShowsTheRowsDeckPlaysItAndEditsItsGrid)
{
    auto& window = main->editDock().getEditWindow ();
    main->editDock().openEditWindow (2);
    // Starts on the roll, so the change to the sample page by syncDecks can be seen.
    window.setView (kobu::ui::EditWindow::Roll);
    main->decks().syncDecks ();
    EXPECT_TRUE (window.isTrackMode ());
    EXPECT_EQ (window.view (), (int)kobu::ui::EditWindow::Sample) << "a LOOP player's track leaves the roll";
    auto* face = window.trackFaceView ();
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->player, &ps ());
    EXPECT_TRUE (face->shownState () == main->stripRow (2).trackFaceView ().shownState ());
    EXPECT_EQ (face->shownState ().tempo, 120.0);
    EXPECT_EQ (window.deckControls ().shownCues (), main->stripRow (2).deckControls ().shownCues ());

    kobu::test::LogMark mark;
    face->onHotCue (8);
    face->onScrub (3.0);
    const auto sent = drainCommands (ps ());
    ASSERT_EQ (kindsOf (sent), (std::vector<int> { DeckCommand::LaunchBar, DeckCommand::SetCueTime }));
    EXPECT_EQ (sent[0].bar, 8);
    EXPECT_EQ (sent[1].value, 3.0);
    EXPECT_TRUE (mark.has ("deck: strip 3 hot cue bar 8"));

    // EDIT on the window's deck controls is the window's own: no deck command.
    auto& deck = window.deckControls ();
    deck.onAct (kobu::ui::deck::Edit, 0);
    EXPECT_TRUE (face->isGridEditOn ());
    EXPECT_TRUE (deck.editPill ().isActive ());
    deck.onAct (kobu::ui::deck::Edit, 0);
    EXPECT_FALSE (face->isGridEditOn ());
    // At most the face's own seek of the stopped deck to The 1; no deck action.
    for (const auto& c : drainCommands (ps ()))
        EXPECT_EQ (c.kind, DeckCommand::SetCueTime);

    // GRID on the row opens the window's face in grid edit.
    main->decks().editTrackGrid (2);
    ASSERT_EQ (window.trackFaceView (), face);
    EXPECT_TRUE (face->isGridEditOn ());

    // The track going back to a sample takes the window out of track mode.
    main->decks().playAsSample (2);
    EXPECT_FALSE (window.isTrackMode ());
    EXPECT_EQ (face->shownState ().sample, nullptr);
}

// The cues in the pass's result count for the pads only after the result has an outcome; until
// then the strip's own sections are shown.
TEST_F (TrackDeckFaceTest, ThePadsComeFromThePassResultOnceItCarriesAnOutcomeAndAGrid)
{
    auto& face = main->stripRow (2).trackFaceView ();
    // A reference into the stored results, so each change below is what the next syncDecks reads.
    auto& r = main->passes().trackResults ()[path];
    for (int bar : { 4, 12 })
    {
        TrackAnalysis::Cue cue;
        cue.bar = bar;
        r.cues.push_back (cue);
    }
    // Gives the last cue an end: bar 4 runs to 12 and bar 12 to 20, eight bars each.
    r.barsEnd = 20;
    main->decks().syncDecks ();
    EXPECT_EQ (face.shownState ().cues[0].bar, -1) << "no outcome yet: the strip's own sections, none here";

    r.analysed = true;
    main->decks().syncDecks ();
    const auto& shown = face.shownState ();
    EXPECT_EQ (shown.cues[0].bar, 4);
    EXPECT_EQ (shown.cues[1].bar, 12);
    EXPECT_EQ (shown.spans[0], 8);
    EXPECT_EQ (shown.spans[1], 8) << "to the result's bar count";
    // -1 marks a pad without a cue.
    EXPECT_EQ (shown.cues[2].bar, -1);
}

TEST_F (TrackDeckFaceTest, GridOnAClosedWindowOpensItOnTheSamplePageInGridEdit)
{
    auto& window = main->editDock().getEditWindow ();
    // -1 means closed, so the one call below has to open the window, choose the page and start the
    // grid edit.
    ASSERT_EQ (main->editDock().editWindowChannel (), -1);
    main->decks().editTrackGrid (2);
    EXPECT_EQ (main->editDock().editWindowChannel (), 2);
    EXPECT_EQ (window.view (), (int)kobu::ui::EditWindow::Sample);
    EXPECT_TRUE (window.isTrackMode ());
    ASSERT_NE (window.trackFaceView (), nullptr);
    EXPECT_TRUE (window.trackFaceView ()->isGridEditOn ());
    EXPECT_TRUE (window.trackFaceView ()->isVisible ());
}

TEST_F (TrackDeckFaceTest, ARowsTickMovesItsFaceWithTheDeck)
{
    // Without a size the row is not laid out and its face is not visible.
    main->setSize (1600, 1000);
    auto& row = main->stripRow (2);
    ASSERT_TRUE (row.trackFaceView ().isVisible ()) << row.getBounds ().toString ();
    auto& view = row.trackFaceView ().deckView ();
    row.tick ();
    // The starting point near 0, far enough from the 10 s below that a moved playhead cannot be
    // mistaken.
    EXPECT_LT (view.playheadSeconds (), 1.0);

    // The stopped deck is moved on: the row's next tick shows it there.
    ASSERT_TRUE (ps ().postDeckSeek (10.0));
    pump->runBlocks (4);
    ASSERT_NEAR (ps ().readDeckStatus ().timeSec, 10.0, 0.6);
    // The deck has already arrived at 10 s. The view still stands at the start, because it reads
    // the deck in the row's tick and not while audio runs.
    EXPECT_LT (view.playheadSeconds (), 1.0) << "nothing moves the face but the tick";
    row.tick ();
    EXPECT_NEAR (view.playheadSeconds (), ps ().readDeckStatus ().timeSec, 1e-3);
}
} // namespace
