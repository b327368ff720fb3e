// Track building without a window: a rig that renders nothing, the players',
// sounds' and decks' shared ground with the rows and master bar built alone,
// the song options and the lead over them, and a port that records what the
// window is asked. A fake model answers the producer; the plan and the writers'
// sections land on the players through the builder alone.

#include "strips/TrackBuilder.h"

#include "players/LoadingTesting.h"
#include "producer/TrackBuildTesting.h"
#include "strips/SongOptionsTesting.h"

#include "kobu/Diagnostics.h"
#include "kobu/OfflineRender.h"
#include "kobu/library/PathTags.h"
#include "kobu/synth/SynthEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

using kobu::test::LogMark;
using kobu::ui::AiProducer;

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

/** One reply for every call: the plan reads one bass strip in A minor at
    122 BPM, its writer the strip's part. */
constexpr const char* kBassReply = R"({"tempo":122,"root":"A","scale":"minor","slots":[{"slot":0,"instrument":"bass",)"
                                   R"("grid":"@1 . @1 . @5 . @1 . @3 . @1 . @5 . @8 ."}]})";

class TrackBuilderTest : public kobu::test::SongOptionsFixture
{
protected:
    void SetUp() override
    {
        SongOptionsFixture::SetUp();
        kobu::ui::LeadController::Port leadPort;
        leadPort.refreshRow = [this] (int row) { rows[(size_t) row]->refresh(); };
        leadPort.markMaster = [this] (int row, bool master) { rows[(size_t) row]->setMaster (master); };
        leadPort.markEditMaster = [] (bool) {};
        leadPort.bar = kobu::ui::barKeyOf (decks->masterBar);
        leadPort.describeChordScreen = [this] { return decks->masterBar->chordScreen().describe(); };
        leadPort.keyOffset = [] { return 0; };
        leadPort.pressPending = [] { return false; };
        leadPort.chordTargetsRegistered = [] { return false; };
        leadPort.registerChordTargets = [] {};
        lead = std::make_unique<kobu::ui::LeadController> (host, players, soundsGround.blocks, ground.build,
            ground.sheet, soundsGround.band, ground.control, *soundsControl, *decks->control, *decks->passes,
            *songOptions->control, ground.library, ground.maps, ground.grooves, createSettings, ground.focus,
            std::move (leadPort));
        songOptions->followMaster = [this] { lead->followMaster(); };
        songOptions->showMasterOnStrips = [this] { lead->showMasterOnStrips(); };
        makeBuilder();
    }

    void makeBuilder()
    {
        kobu::ui::TrackBuilder::Port port;
        port.refreshRow = [this] (int row) { rows[(size_t) row]->refresh(); };
        port.showInstrument = [this] (int row, int shelf, int instrument, const std::string& word) {
            rows[(size_t) row]->setInstrument (shelf, instrument, word);
        };
        port.bar = kobu::ui::barKeyOf (decks->masterBar);
        port.showBuildBusy = [this] (bool busy) { decks->masterBar->setBuildBusy (busy); };
        port.redrawGrid = [] {};
        port.closeCreatePanel = [] {};
        port.openSettingsPage = [this] (int page) { asked.add ("settings page " + juce::String (page)); };
        port.askUser = [this] (juce::MessageBoxIconType, const juce::String& title, const juce::String&,
                               const juce::StringArray&, std::function<void (int)> answer) {
            asked.add (title);
            answers.push_back (std::move (answer));
        };
        port.captureMoment = [this] {
            ++captures;
            kobu::SessionData moment;
            moment.players.resize ((size_t) kobu::ui::Players::kPlayers);
            ground.control.capture (moment);
            return moment;
        };
        port.showSongRows = [this] { ++songRowsShown; };
        port.selectFillCell = [] (int, int) {};
        builder = std::make_unique<kobu::ui::TrackBuilder> (host, players, sounds, ground.library, ground.focus,
            uiHost, ground.status,
            kobu::ui::TrackBuilder::Shared { ground.build, ground.sheet, producer(), gate, soundsGround.blocks,
                ground.grid, launch, songMarks, createSettings, writtenRoot, { ground.grooves, ground.shapes },
                ground.maps },
            soundsGround.band, ground.control, *soundsControl, *decks->control, *lead, *songOptions->control,
            soundsGround.cache, std::move (port));
    }

    void TearDown() override
    {
        release = true;
        builder.reset();
        lead.reset();
        SongOptionsFixture::TearDown();
    }

    /** A one-shot row of the library, with its file, named for its instrument. */
    std::string index (const juce::String& name)
    {
        const auto path = kobu::test::writeSineWav (folder.getChildFile ("sounds").getChildFile (name), 0.5);
        auto row = kobu::library::tagsFromPath (path.toStdString());
        row.kind.value = 1;
        row.kind.confidence = 1.0f;
        ground.library.put (std::vector<kobu::library::SampleTags> { row });
        return row.path;
    }

    /** Every model call answers the reply; with hold set it first waits
        until release. */
    void fakeModel (juce::String reply, bool hold = false)
    {
        fakeModel (std::map<juce::String, juce::String> { { "", reply } }, hold);
    }

    /** Every model call answers the reply of the longest key its label
        starts with ("" for any label), else a writer's empty reply. */
    void fakeModel (std::map<juce::String, juce::String> replies, bool hold = false)
    {
        builder->installFakeModel ([this, replies, hold] (const juce::String& label, const juce::String&,
                                                          const juce::String&, juce::String& text, juce::String&) {
            calls += label == "producer" ? 1 : 0;
            ++allCalls;
            for (int i = 0; hold && ! release && i < 2000; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            text = R"({"slots":[]})";
            for (const auto& [key, reply] : replies) // in key order: a longer key comes after its head
                if (label.startsWith (key))
                    text = reply;
            return true;
        });
    }

    void everyRowWritten()
    {
        for (auto& row : createSettings.rows)
        {
            row.on = true;
            row.mode = 0;
        }
    }

    bool producerIdle()
    {
        return kobu::test::dispatchUntil ([this] { return ! producer().running.load(); });
    }

    kobu::ui::MasterBar& masterBar() { return *decks->masterBar; }

    /** The producer the song options write with, as the window's builder shares it. */
    AiProducer& producer() { return songOptions->producer; }

    kobu::ui::CreateSettings createSettings;
    kobu::ui::LaunchState launch;
    kobu::ui::SongRowMarks songMarks;
    kobu::ui::BuildGate gate;
    std::unique_ptr<kobu::ui::LeadController> lead;
    std::unique_ptr<kobu::ui::TrackBuilder> builder;

    juce::StringArray asked;
    std::vector<std::function<void (int)>> answers;
    int captures = 0;
    int songRowsShown = 0;
    std::atomic<int> calls { 0 }, allCalls { 0 };
    std::atomic<bool> release { false };
};

TEST_F (TrackBuilderTest, APlanAndItsWritersSectionLandThroughTheFakeModel)
{
    const auto bass = index ("bass deep.wav");
    everyRowWritten();
    fakeModel (kBassReply);
    LogMark log;
    builder->buildTrack ("dark house");
    ASSERT_EQ (gate.current(), 1u) << "the build took a number";
    EXPECT_TRUE (masterBar().buildBusy());
    ASSERT_TRUE (producerIdle());
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return ! masterBar().buildBusy(); })) << "the run ended";

    // The plan: kept, its tempo and key on the bar, the strip labelled.
    EXPECT_EQ (calls.load(), 1);
    EXPECT_TRUE (builder->keptPlan().fromModel);
    EXPECT_EQ (builder->buildState().brief, "dark house");
    EXPECT_TRUE (log.has (utf8 ("build: plan landed \xc2\xb7 122 bpm \xc2\xb7 A minor"))) << log.lines().joinIntoString ("\n");
    EXPECT_EQ (masterBar().key(), 9);
    EXPECT_EQ (masterBar().scaleName(), "minor");
    EXPECT_EQ (writtenRoot, 9);
    host.transport.takePendingTempo();
    EXPECT_NEAR (host.transport.tempo(), 122.0, 1e-9);

    // The writer's section: the crate's sample on the player with its part,
    // what was served remembered, the CREATE kept as an option.
    EXPECT_EQ (players[0].path.toStdString(), bass);
    EXPECT_FALSE (players[0].notes.empty()) << "the writer's grid is the part";
    EXPECT_FALSE (players[0].crate.empty());
    EXPECT_TRUE (ground.library.served.contains (bass));
    EXPECT_GE (builder->buildState().loaded, 1);
    EXPECT_TRUE (ground.status.lines.size() > 0 && ground.status.lines[ground.status.lines.size() - 1].startsWith ("done: "));
    EXPECT_TRUE (asked.isEmpty()) << asked.joinIntoString (", ");
}

TEST_F (TrackBuilderTest, ResultsArrivingAfterTheBuilderIsGoneLandNothing)
{
    index ("bass deep.wav");
    everyRowWritten();
    fakeModel (kBassReply, true);
    builder->buildTrack ("dark house");
    ASSERT_TRUE (producer().running.load());
    LogMark log;
    builder.reset();
    release = true;
    ASSERT_TRUE (producerIdle());
    // Whatever the producer posted meanwhile is dispatched now.
    kobu::test::dispatchUntil ([] { return false; }, 0.2);
    EXPECT_FALSE (log.has ("build: plan landed"));
    EXPECT_FALSE (log.has ("build: a late")) << "no gate was asked: the builder is gone";
    EXPECT_TRUE (players[0].path.isEmpty());
    EXPECT_TRUE (masterBar().buildBusy()) << "nobody ended a run that no builder keeps";
}

TEST_F (TrackBuilderTest, ASongPlanLaysItsRowAndTheLastWriterCapturesTheAnchor)
{
    ground.grid.cell (0, 0)->used = true; // row 1 holds a cell: the song goes under it
    const auto drums = kobu::test::writeSineWav (folder.getChildFile ("drums.wav"), 0.5);
    ground.control.loadStrip (0, drums, false);
    host.engine.strip (0).clipState = 2;
    LogMark log;
    builder->landPlan (kobu::test::songPlan());
    const auto& song = builder->buildState().song;
    ASSERT_EQ (song.row, 1);
    ASSERT_EQ (song.columns.size(), 2u);
    EXPECT_EQ (songRowsShown, 1);
    EXPECT_EQ (builder->buildState().writersPending, 0b10111);

    // The writers answer one by one; only the last one captures the moment.
    for (const int writer : { 0, 1, 2 })
    {
        AiProducer::SectionResult section;
        section.writer = writer;
        builder->applySection (section);
        EXPECT_FALSE (song.captured) << "writer " << writer;
    }
    EXPECT_EQ (captures, 0);
    AiProducer::SectionResult last;
    last.writer = 4;
    builder->applySection (last);
    EXPECT_TRUE (song.captured);
    EXPECT_EQ (captures, 1);
    const auto* anchor = ground.grid.cell (song.row, song.columns[1]);
    ASSERT_NE (anchor, nullptr);
    EXPECT_TRUE (anchor->used);
    ASSERT_GT (anchor->session.players.size(), 0u);
    EXPECT_EQ (anchor->session.players[0].samplePath, drums.toStdString()) << "the strips' moment, as captured";
    EXPECT_TRUE (log.has ("song: the anchor is on the strips"));

    // The fills row goes in under the song row, shown with it.
    AiProducer::FillsResult fills;
    fills.fills.resize (2);
    fills.fills[0].name = "A";
    fills.fills[1].name = "B";
    builder->applyFills (fills);
    EXPECT_EQ (song.fillsRow, 2);
    EXPECT_EQ (ground.grid.rows[(size_t) song.fillsRow], "FILLS");
    EXPECT_EQ (songRowsShown, 2);
}

TEST_F (TrackBuilderTest, WithoutAKeyTheQuestionOffersTheBuildByName)
{
    const auto bass = index ("bass deep.wav");
    everyRowWritten();
    builder->buildTrack ("dark house");
    ASSERT_EQ (asked, (juce::StringArray { "The producer needs an AI key" }));
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_FALSE (producer().running.load()) << "no model was asked";

    // "Open AI settings" opens the page and builds by name all the same.
    answers[0] (0);
    EXPECT_EQ (asked[1], "settings page 4");
    EXPECT_EQ (builder->nameBuildCount(), 1);
    EXPECT_EQ (players[4].path.toStdString(), bass) << "the bass shelf's pick, by name, on its row";

    // An answer given after a newer build only says it is late.
    builder->buildTrack ("dark house");
    ASSERT_EQ (answers.size(), 2u);
    builder->replaceBuildSession ("NEW");
    LogMark log;
    answers[1] (1);
    EXPECT_TRUE (log.has ("build: a late build by name from build 2"));
    EXPECT_EQ (builder->nameBuildCount(), 1);
}

TEST_F (TrackBuilderTest, AnEmptyBriefAsksForOneAndSendsNothing)
{
    index ("bass deep.wav");
    everyRowWritten();
    fakeModel (kBassReply);
    for (const char* brief : { "", "   " })
    {
        builder->buildTrack (brief);
        EXPECT_EQ (gate.current(), 0u) << "no build was started";
        EXPECT_FALSE (producer().running.load());
        EXPECT_FALSE (masterBar().buildBusy());
        ASSERT_GT (ground.status.lines.size(), 0);
        EXPECT_TRUE (ground.status.lines[ground.status.lines.size() - 1].contains ("type a brief first"))
            << ground.status.lines.joinIntoString ("\n");
    }
    kobu::test::dispatchUntil ([] { return false; }, 0.1);
    EXPECT_EQ (allCalls.load(), 0);
    EXPECT_TRUE (asked.isEmpty()) << "not even the name build is offered";
}

// ---- a built track in key ---------------------------------------------------------------------

namespace
{
struct KeyCase
{
    const char* root;
    int tonic;
};

int pitchClass (int pitch) { return ((pitch % 12) + 12) % 12; }

/** A PAD for the chords on strip 6 and a lead on strip 7, in the root's minor key. */
juce::String synthPlan (const char* root)
{
    return juce::String (R"({"tempo":122,"root":")") + root
           + R"(","scale":"minor","slots":[{},{},{},{},{},{"engine":"synth","preset":"PAD","instrument":"chords"},)"
             R"({"engine":"synth","preset":"TRANCE PLUCK","instrument":"leads"}]})";
}
/** A writer's reply for the strip: per step the semitones above C of the
    tonic plus each offset, stacked with "+" (a loud step), "-" holding. */
juce::String writtenPart (int slot, int tonic, const std::vector<std::vector<int>>& steps, bool loud)
{
    juce::StringArray grid;
    for (const auto& stack : steps)
    {
        if (stack.empty())
        {
            grid.add (loud ? "-" : ".");
            continue;
        }
        juce::StringArray tones;
        for (const int offset : stack)
            tones.add (juce::String (tonic + offset));
        grid.add (tones.joinIntoString ("+") + (loud ? "!" : ""));
    }
    return R"({"slots":[{"slot":)" + juce::String (slot) + R"(,"grid":")" + grid.joinIntoString (" ") + R"("}]})";
}
} // namespace

class SynthInKey : public TrackBuilderTest, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P (SynthInKey, TheSynthStripsSoundTheirWrittenNotesAndTheBarsKeyStillMovesThem)
{
    const auto [root, tonic] = GetParam();
    index ("bass deep.wav");
    everyRowWritten();
    // Strips 6 and 7 are empty LOOP strips of the Harmony and Melodies
    // shelves: the plan's key moves them before their synths land.
    players[5].stripFamily = 5;
    players[6].stripFamily = 6;
    const std::vector<std::vector<int>> hold (7);
    std::vector<std::vector<int>> chords { { 0, 3, 7, 10 } };
    chords.insert (chords.end(), hold.begin(), hold.end());
    chords.push_back ({ 8, 12, 15, 19 });
    chords.insert (chords.end(), hold.begin(), hold.end());
    const std::vector<std::vector<int>> melody { { 0 }, {}, { 3 }, {}, { 7 }, {}, { 10 }, {},
                                                 { 12 }, {}, { 7 }, {}, { 3 }, {}, { 2 }, {} };
    fakeModel ({ { "producer", synthPlan (root) }, { "writer:chords", writtenPart (5, tonic, chords, true) },
                 { "writer:melody", writtenPart (6, tonic, melody, false) } });
    LogMark log;
    builder->buildTrack ("dark house");
    ASSERT_TRUE (producerIdle());
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return ! masterBar().buildBusy(); }));
    const auto lines = log.lines().joinIntoString ("\n");
    ASSERT_EQ (masterBar().key(), tonic);
    EXPECT_TRUE (lines.contains ("key pitch: strip 6 (Harmony, LOOP) the bar's key 0 -> " + juce::String (tonic)))
        << "the empty strip was retuned first: " << lines;

    // What the writers wrote, in the key: a minor seventh and the chord on
    // the sixth; a line of the minor scale.
    std::set<int> chordClasses, lineClasses;
    for (const int c : { 0, 3, 7, 8, 10 })
        chordClasses.insert (pitchClass (tonic + c));
    for (const int c : { 0, 2, 3, 7, 10 })
        lineClasses.insert (pitchClass (tonic + c));
    const std::pair<int, std::set<int>> written[] = { { 5, chordClasses }, { 6, lineClasses } };
    for (const auto& [player, classes] : written)
    {
        SCOPED_TRACE (player + 1);
        const auto& state = host.engine.strip (player);
        ASSERT_EQ (state.mode.load(), kobu::ModeSynth) << lines;
        ASSERT_FALSE (players[(size_t) player].notes.empty()) << lines;
        // The synth plays each note moved by the strip's pitch and detune.
        const float offset = state.pitchSemitones.value.load() + state.detuneCents.value.load() / 100.0f;
        EXPECT_FLOAT_EQ (offset, 0.0f) << lines;
        std::set<int> sounding;
        for (const auto& note : players[(size_t) player].notes)
            sounding.insert (pitchClass (note.pitch + (int) std::lround (offset)));
        EXPECT_EQ (sounding, classes) << "the notes as the writer wrote them in " << root << " minor";
    }

    // A built PAD at its written velocities leaves its channel headroom.
    auto session = host.engine.captureSession (host.transport);
    ground.control.capture (session);
    soundsControl->capture (session);
    for (const int player : { 5, 6 })
    {
        kobu::OfflineRenderOptions options;
        const auto pass = kobu::renderPlayerOffline (session, player, nullptr, options, nullptr);
        ASSERT_TRUE (pass.ok) << pass.error;
        EXPECT_GT (pass.peak, 0.05f) << "strip " << player + 1 << " plays";
        EXPECT_LT (pass.peak, 0.9f) << "strip " << player + 1 << " clips its channel";
    }

    // A later key change on the bar moves every pitched player the shortest
    // way: a fifth up is a fourth down.
    const int target = (tonic + 7) % 12;
    lead->retuneToKey (tonic, target);
    for (const auto& [player, classes] : written)
    {
        const auto& state = host.engine.strip (player);
        EXPECT_FLOAT_EQ (state.pitchSemitones.value.load(), -5.0f) << player + 1;
        std::set<int> sounding, moved;
        for (const auto& note : players[(size_t) player].notes)
            sounding.insert (pitchClass (note.pitch + (int) std::lround (state.pitchSemitones.value.load())));
        for (const int c : classes)
            moved.insert (pitchClass (c - 5));
        EXPECT_EQ (sounding, moved) << player + 1;
    }
}

INSTANTIATE_TEST_SUITE_P (Keys, SynthInKey,
                          ::testing::Values (KeyCase { "D", 2 }, KeyCase { "E", 4 }, KeyCase { "A", 9 }),
                          [] (const auto& info) { return std::string (info.param.root) + "minor"; });
} // namespace
