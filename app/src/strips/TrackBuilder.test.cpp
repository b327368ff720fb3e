// Track building without a window: a rig that renders nothing, the players',
// sounds' and decks' shared ground with the rows and master bar built alone,
// the song options and the lead over them, and a port that records what the
// window is asked. A fake model answers the producer; the plan and the writers'
// sections land on the players through the builder alone.

#include "strips/TrackBuilder.h"

#include "strips/LoadingTesting.h"
#include "strips/SongOptionsTesting.h"
#include "strips/TrackBuildTesting.h"

#include "kobu/Diagnostics.h"
#include "kobu/library/PathTags.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
        leadPort.row = [this] (int row) { return decks->rows[(size_t) row].get(); };
        leadPort.editWindow = [] { return (kobu::ui::EditWindow*) nullptr; };
        leadPort.masterBar = [this] { return decks->masterBar.get(); };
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
        port.row = [this] (int row) { return decks->rows[(size_t) row].get(); };
        port.masterBar = [this] { return decks->masterBar.get(); };
        port.scenesPanel = [] { return (kobu::ui::ScenesPanel*) nullptr; };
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
            kobu::ui::TrackBuilder::Shared { ground.build, ground.sheet, producer(), buildSession, soundsGround.blocks,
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
        builder->installFakeModel ([this, reply, hold] (const juce::String& label, const juce::String&,
                                                        const juce::String&, juce::String& text, juce::String&) {
            calls += label == "producer" ? 1 : 0;
            for (int i = 0; hold && ! release && i < 2000; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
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
    uint64_t buildSession = 0;
    std::unique_ptr<kobu::ui::LeadController> lead;
    std::unique_ptr<kobu::ui::TrackBuilder> builder;

    juce::StringArray asked;
    std::vector<std::function<void (int)>> answers;
    int captures = 0;
    int songRowsShown = 0;
    std::atomic<int> calls { 0 };
    std::atomic<bool> release { false };
};

TEST_F (TrackBuilderTest, APlanAndItsWritersSectionLandThroughTheFakeModel)
{
    const auto bass = index ("bass deep.wav");
    everyRowWritten();
    fakeModel (kBassReply);
    LogMark log;
    builder->buildTrack ("dark house");
    ASSERT_EQ (buildSession, 1u) << "the build took a number";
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
} // namespace
