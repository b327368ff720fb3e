// The builds that ask no model: the build by name after a failed producer or
// without a key, and RND's random sample per strip and rolled kit pads.

#include "shell/MainComponentTesting.h"

#include "ai/AiSettings.h"
#include "ai/FakeAiService.h"
#include "strips/SectionLanding.h"

#include "kobu/synth/PresetText.h"

#include "LoopbackHttpServer.h"

#include <cstdlib>
#include <set>

using kobu::test::LogMark;

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

class ByNameTest : public kobu::test::MainComponentFixture
{
protected:
    void SetUp() override
    {
        MainComponentFixture::SetUp();
        asks.alert = [this] (const juce::String& title, const juce::String& text) {
            alerts.add (title + "\n" + text);
        };
        asks.choice = [this] (const juce::String& title, const juce::String& text,
                                         const juce::StringArray& buttons, std::function<void (int)> answer) {
            asked.add (title + "\n" + text);
            askedButtons = buttons;
            answers.push_back (std::move (answer));
        };
        uiHost.nowMs = [this] { return milliseconds; };
    }

    /** A library row: kind 0 a two-second loop, 1 a one-shot, -1 unknown;
        written unless onDisk is false. */
    std::string row (const juce::String& name, int instrument, int kind = 1, bool onDisk = true)
    {
        kobu::library::SampleTags tags;
        // A one-shot is short, so that the strip hears it as one too.
        tags.path = (onDisk ? wav (name, kind == 1 ? 4800 : 96000) : sounds.getChildFile (name))
                        .getFullPathName()
                        .toStdString();
        if (instrument >= 0)
            tags.instrument.value = instrument;
        if (kind >= 0)
        {
            tags.kind.value = kind;
            tags.kind.confidence = 1.0f;
        }
        main->getLibrary().put (std::vector<kobu::library::SampleTags> { tags });
        return tags.path;
    }

    juce::String note() { return main->getMasterBar().noteText(); }
    kobu::PlayerState& strip (int player) { return rig.engine.strip (player); }

    /** Every model call fails. */
    void failingModel()
    {
        main->builder().installFakeModel ([] (const juce::String&, const juce::String&, const juce::String&, juce::String&,
                                    juce::String& error) {
            error = "the fake refused";
            return false;
        });
    }

    bool waitIdle()
    {
        return kobu::test::dispatchUntil ([this] {
            return ! main->builder().getProducer().running.load() && ! main->getMasterBar().buildBusy();
        });
    }

    /** What the eight strips of the shown bank hold: path and notes. */
    std::vector<std::pair<juce::String, size_t>> stripsNow()
    {
        std::vector<std::pair<juce::String, size_t>> now;
        for (int i = 0; i < 8; ++i)
            now.push_back ({ main->players().pathOf (i), main->players().notesOf (i).size() });
        return now;
    }

    std::vector<std::function<void (int)>> answers;
    juce::StringArray asked, askedButtons;
    juce::StringArray alerts;
    double milliseconds = 1000.0;
};
} // namespace

// ---- a failed producer ------------------------------------------------------------------------

TEST_F (ByNameTest, AFailureThatEchoesTheKeyNeverShowsOrLogsIt)
{
    setenv ("no_proxy", "*", 1);
    setenv ("NO_PROXY", "*", 1);
    const juce::String canary = "sk-proj-CANARY0123456789";
    kobu::test::LoopbackHttpServer server ([canary] (const kobu::test::HttpRequest&) {
        return kobu::test::HttpReply { 401, {}, R"({"error":{"message":"Incorrect API key provided: )"
                                                   + canary.toStdString() + R"("}})" };
    });
    ASSERT_GT (server.port(), 0);
    const kobu::ai::fake::ScopedServiceBases bases (server.baseUrl());
    kobu::ai::AiSettings settings;
    ASSERT_TRUE (settings.setKey (settings.currentProvider(), canary));
    const auto bass = row ("bass deep.wav", 11, 0);

    LogMark mark;
    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] {
        return ! main->builder().getProducer().running.load() && ! main->getMasterBar().buildBusy();
    }));
    ASSERT_TRUE (mark.has (utf8 ("build: the master producer failed \xe2\x80\x94 "))) << mark.lines().joinIntoString ("\n");
    EXPECT_FALSE (mark.lines().joinIntoString ("\n").contains (canary));
    EXPECT_FALSE (kobu::readDiagnostics().contains (canary));
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_TRUE (alerts[0].startsWith ("The producer could not run\n"));
    EXPECT_FALSE (alerts[0].contains (canary)) << alerts[0];
    EXPECT_FALSE (note().contains (canary)) << note();
    EXPECT_EQ (main->builder().nameBuildCount(), 1);
    EXPECT_EQ (main->players().pathOf (4).toStdString(), bass) << "the Bass shelf's pick on position 5";
    EXPECT_FALSE (main->getMasterBar().buildBusy());
}

TEST_F (ByNameTest, AnExplainedFailureShowsItsSentenceOnTheStatusLineAndTheServicesReplyBelowItInTheQuestion)
{
    setenv ("no_proxy", "*", 1);
    setenv ("NO_PROXY", "*", 1);
    kobu::test::LoopbackHttpServer server ([] (const kobu::test::HttpRequest&) {
        return kobu::test::HttpReply { 429, {}, R"({"error":{"message":"You exceeded your current quota.","type":"insufficient_quota","code":"insufficient_quota"}})" };
    });
    ASSERT_GT (server.port(), 0);
    const kobu::ai::fake::ScopedServiceBases bases (server.baseUrl());
    kobu::ai::AiSettings settings;
    ASSERT_TRUE (settings.setKey (settings.currentProvider(), "sk-proj-NoCreditLeft01"));
    row ("bass deep.wav", 11, 0);
    // A strip that holds a part: the program asks before a name build, so
    // the failure stays on the status line meanwhile.
    main->players().setPlayerNotes (5, { { 0.0, 1.0, 0, 0.8f } });

    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (server.requestCount(), 1) << "no credit is never asked again";
    EXPECT_EQ (note(), "OpenAI says the account has no credit left. Top it up on the service's own billing page; this "
                       "app never bills for a model call.");
    ASSERT_EQ (asked.size(), 1);
    EXPECT_TRUE (asked[0].contains ("\n\nOpenAI: HTTP 429 " + utf8 ("\xe2\x80\x94") + " {\"error\"")) << asked[0];
}

TEST_F (ByNameTest, ATimedOutCallSaysWhatTheBuildDoesWithoutIt)
{
    setenv ("no_proxy", "*", 1);
    setenv ("NO_PROXY", "*", 1);
    const kobu::ai::fake::ScopedRequestTimeout shortTimeOut (1000);
    kobu::ai::AiSettings settings;
    const auto provider = settings.currentProvider();
    ASSERT_TRUE (settings.setKey (provider, "sk-proj-TestKey0001"));
    // The first call gets its plan when `answerPlan` is set; every other
    // call waits past the time-out.
    std::atomic<bool> answerPlan { false };
    std::atomic<int> calls { 0 };
    const auto plan = kobu::ai::fake::successBody (
        provider, R"({"tempo":122,"root":"A","scale":"minor","slots":[{"instrument":"bass"}]})");
    kobu::test::LoopbackHttpServer server ([&] (const kobu::test::HttpRequest&) {
        kobu::test::HttpReply r;
        if (calls++ == 0 && answerPlan)
            r = { 200, {}, plan };
        else
            r.silent = true;
        return r;
    });
    ASSERT_GT (server.port(), 0);
    const kobu::ai::fake::ScopedServiceBases bases (server.baseUrl());
    row ("bass deep.wav", 11, 0);

    // The plan's call: the producer is not asked again and the build goes
    // on by name; nothing speaks of a batch.
    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return ! alerts.isEmpty(); }));
    ASSERT_TRUE (waitIdle());
    EXPECT_TRUE (alerts[0].contains (kobu::ui::AiProducer::kPlanAfterTimeOut)) << alerts[0];
    EXPECT_FALSE (alerts[0].contains ("batch")) << alerts[0];

    // A writer's call: its strips are picked by search and get no notes.
    calls = 0;
    answerPlan = true;
    LogMark mark;
    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return mark.has ("build: bass (wave 1) FAILED"); }));
    ASSERT_TRUE (waitIdle());
    const auto lines = mark.lines().joinIntoString ("\n");
    EXPECT_TRUE (lines.contains (kobu::ui::AiProducer::kWriterAfterTimeOut)) << lines;
    EXPECT_FALSE (lines.contains ("batch")) << lines;
}

TEST_F (ByNameTest, AFailedProducerAsksBeforeItReplacesStripsThatHoldWork)
{
    // A library whose file has gone: a name build fills nothing.
    row ("bass gone.wav", 11, 0, false);
    failingModel();

    // Empty strips: the fallback runs at once, as the alert says.
    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (waitIdle());
    EXPECT_EQ (main->builder().nameBuildCount(), 1);
    EXPECT_TRUE (asked.isEmpty()) << asked.joinIntoString ("\n");
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_TRUE (alerts[0].startsWith ("The producer could not run\nthe fake refused\n\nSamples were picked by name "))
        << alerts[0];

    // A part on a strip without a sound is work too: nothing is replaced
    // until the answer, and "Keep my strips" keeps them.
    main->players().setPlayerNotes (5, { { 0.0, 1.0, 0, 0.8f } });
    rig.transport.setTempo (97.0);
    rig.transport.takePendingTempo();
    const auto before = stripsNow();
    main->builder().buildTrack ("techno at 140 in F minor");
    ASSERT_TRUE (waitIdle());
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_TRUE (asked[0].startsWith ("The producer could not run\nthe fake refused\n\n")) << asked[0];
    EXPECT_EQ (askedButtons, (juce::StringArray { "Build by name", "Keep my strips" }));
    EXPECT_EQ (alerts.size(), 1) << "the question is the only box";
    EXPECT_EQ (main->builder().nameBuildCount(), 1);
    EXPECT_EQ (stripsNow(), before);
    EXPECT_EQ (note(), "the fake refused") << "the failure stands, not the last build's status";
    LogMark kept;
    answers[0] (1);
    EXPECT_EQ (main->builder().nameBuildCount(), 1);
    EXPECT_EQ (stripsNow(), before);
    rig.transport.takePendingTempo();
    EXPECT_NEAR (rig.transport.tempo(), 97.0, 1e-9) << "the tempo too";
    EXPECT_TRUE (kept.has ("build: the strips stay as they were")) << kept.lines().joinIntoString ("\n");

    // A sample on a strip: "Build by name" runs the fallback.
    const auto loop = row ("lead loop.wav", 14, 0);
    main->players().loadStrip (2, juce::String (loop), false);
    main->builder().buildTrack ("techno at 140 in F minor");
    ASSERT_TRUE (waitIdle());
    ASSERT_EQ (answers.size(), 2u);
    EXPECT_EQ (main->players().pathOf (2).toStdString(), loop);
    answers[1] (0);
    EXPECT_EQ (main->builder().nameBuildCount(), 2);
    EXPECT_TRUE (note().endsWith (utf8 ("\xe2\x80\x94 no model, name parser only"))) << note();

    // An answer after a newer build changes nothing.
    main->builder().buildTrack ("again");
    ASSERT_TRUE (waitIdle());
    ASSERT_EQ (answers.size(), 3u);
    main->builder().replaceBuildSession ("NEW");
    answers[2] (0);
    EXPECT_EQ (main->builder().nameBuildCount(), 2);
}

// ---- the build by name ------------------------------------------------------------------------

class BuildByName : public ByNameTest
{
protected:
    /** One row of each shelf; the Others shelf's file missing when asked. */
    void indexEveryShelf (bool othersOnDisk = true)
    {
        paths = { row ("kick hard.wav", 0), row ("snare crack.wav", 2), row ("hihat closed.wav", 5),
                  row ("top loop.wav", 8, 0), row ("bass deep.wav", 11, 0), row ("keys warm.wav", 12, 0),
                  row ("lead bright.wav", 14, 0), row ("ambient wash.wav", 16, 0, othersOnDisk) };
    }

    void buildByName (const juce::String& brief)
    {
        main->builder().buildTrack (brief);
        ASSERT_FALSE (answers.empty());
        answers.back() (1);
    }

    /** A track CREATE built: the producer's kit on strip 1, a bass, keys and
        a lead on strips 5 to 7, each with its written part and roles. */
    void landBuiltTrack()
    {
        kobu::ui::AiProducer::Sheet plan;
        plan.fromModel = true;
        const int instruments[] = { 0, 11, 12, 14 };
        for (size_t i = 0; i < 4; ++i)
        {
            const auto slot = (size_t) written[i].first;
            plan.slots[slot].instrument = instruments[i];
            plan.writers[slot] = written[i].second;
        }
        plan.engines[0] = kobu::ui::KitEngine;
        plan.kits[0].name = "dusty";
        plan.kits[0].padMask = 0x01;
        main->builder().landPlan (plan);
        for (const auto& [slot, writer] : written)
        {
            kobu::ui::AiProducer::SectionResult section;
            section.writer = writer;
            section.wave = 1;
            section.slots[(size_t) slot] = true;
            for (int n = 0; n < 16; ++n)
                section.parts[(size_t) slot].notes.push_back ({ n * 0.25, 0.25, n == 0 ? 0 : 7, 0.8f });
            section.parts[(size_t) slot].lengthBeats = 4.0;
            main->builder().applySection (section);
            main->players().records()[(size_t) slot].writing.roles.notes.resize (1);
        }
    }

    /** Renders the engine for `bars` bars at the transport's tempo, as a
        device would; each strip's loudest output meter over the whole time,
        and from `lateFrom` bars on, when what stopped has died away. */
    struct Heard
    {
        std::array<float, 8> loudest {}, late {};
    };
    Heard render (double bars, double lateFrom = 0.0)
    {
        if (! prepared)
            rig.prepareForDevice (48000.0, 512, 0, 0, "test");
        prepared = true;
        const double blockSeconds = 512.0 / 48000.0, barSeconds = 4.0 * 60.0 / rig.transport.tempo();
        const int blocks = (int) std::ceil (bars * barSeconds / blockSeconds);
        std::vector<float> l (512), r (512);
        Heard heard;
        for (int b = 0; b < blocks; ++b)
        {
            rig.render (nullptr, 0, l.data(), r.data(), 512, nullptr, nullptr);
            for (size_t p = 0; p < 8; ++p)
            {
                const float level = strip ((int) p).levelPost.load();
                heard.loudest[p] = std::max (heard.loudest[p], level);
                if (b * blockSeconds >= lateFrom * barSeconds)
                    heard.late[p] = std::max (heard.late[p], level);
            }
        }
        return heard;
    }

    std::vector<std::string> paths;
    static constexpr std::pair<int, int> written[] = { { 0, 0 }, { 4, 1 }, { 5, 2 }, { 6, 3 } };
    bool prepared = false;
};

TEST_F (BuildByName, EveryAiRowGetsItsShelfsBestRowTheTempoAndTheKey)
{
    indexEveryShelf();
    main->getMasterBar().showKey (2, "dorian");
    LogMark mark;
    buildByName ("house at 124 in A minor");
    rig.transport.takePendingTempo();
    EXPECT_NEAR (rig.transport.tempo(), 124.0, 1e-9);
    EXPECT_EQ (main->getMasterBar().key(), 9);
    EXPECT_EQ (main->getMasterBar().scaleName(), "minor");
    EXPECT_EQ (main->lead().lastRetune(), std::make_pair (2, 9)) << "the strips were retuned";
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (main->players().pathOf (i).toStdString(), paths[(size_t) i]) << i;
    const auto text = utf8 ("8 of 8 at 124 \xe2\x80\x94 no model, name parser only");
    EXPECT_EQ (note(), text);
    EXPECT_TRUE (mark.lines().contains (utf8 ("build: done \xe2\x80\x94 ") + text)) << mark.lines().joinIntoString ("\n");
    EXPECT_TRUE (rig.transport.isPlaying());

    // Every pick is served, and the list is saved.
    const auto& served = main->getLibrary().served;
    for (const auto& path : paths)
        EXPECT_TRUE (served.contains (path)) << path;
    const auto file = juce::File (juce::String (main->getLibrary().dataFolder())).getChildFile ("samples-served.txt");
    EXPECT_EQ (kobu::library::ServedMemory (file.loadFileAsString().toStdString()).paths(), served.paths());
}

// After a build by name the brief and the status note sit side by side in
// the prompt bar: the note right of the field, nothing of one over the other.
TEST_F (BuildByName, TheStatusNoteSitsBesideTheBriefAfterANameBuild)
{
    indexEveryShelf();
    const juce::String brief = "warm lo-fi hip-hop with dusty drums and soft keys at 124 in A minor";
    main->getMasterBar().promptBar.setText (brief);
    buildByName (brief);
    settle();
    auto& bar = main->getMasterBar().promptBar;
    ASSERT_TRUE (bar.note.isNotEmpty());
    EXPECT_EQ (bar.text(), brief);
    EXPECT_LE (bar.editor.getRight(), bar.noteBounds.getX()) << "the field ends where the note starts";
    EXPECT_FALSE (bar.editor.getBounds().intersects (bar.noteBounds));
    EXPECT_GT (bar.noteBounds.getWidth(), 60);
    EXPECT_TRUE (kobu::test::matchesGolden (kobu::test::snapshot (bar),
                                            kobu::test::goldenFolder ("app/src/strips/golden").getChildFile ("prompt-after-name-build.png")));
}

TEST_F (BuildByName, EachStripIsLabelledByWhatItLoadedNeverByTheLastPlan)
{
    indexEveryShelf();
    // The last plan called every strip a bass.
    auto plan = kobu::ui::AiProducer::Sheet {};
    for (auto& slot : plan.slots)
        slot.instrument = 11;
    main->builder().landPlan (plan);
    const auto preset = std::string (kobu::synth::factoryPresets()[0].name);
    auto& rows = main->getCreateSettings().rows;
    rows[1].kit = true;
    rows[6].preset = preset;

    buildByName ("house at 124 in A minor");
    const int tagged[] = { 0, -1, 5, 8, 11, 12, -1, 16 };
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        if (tagged[i] < 0)
            continue;
        EXPECT_EQ (main->players().instrumentOf (i), tagged[i]);
        EXPECT_EQ (main->players().familyOf (i), kobu::library::shelfOfInstrument (tagged[i]));
        if (tagged[i] != 11)
        {
            EXPECT_NE (main->stripRow (i).instrumentLabel(), "BASS");
        }
    }
    // The kit is drums, the synth what its preset plays.
    EXPECT_EQ (main->players().instrumentOf (1), 0);
    EXPECT_EQ (main->players().instrumentOf (6), kobu::ui::AiProducer::instrumentForPreset (preset, -1));
}

TEST_F (BuildByName, MidiKitSliceAndMissingRowsAreEachTheirOwn)
{
    indexEveryShelf (false);
    const auto loop = row ("old loop.wav", -1, 0);
    main->players().loadStrip (0, juce::String (loop), false);
    ASSERT_EQ (strip (0).mode.load(), kobu::ModeLoop);
    const auto sliced = row ("sliced.wav", -1, 0);
    main->players().loadStrip (3, juce::String (sliced), false);
    strip (3).mode = kobu::ModeSlice;
    auto& rows = main->getCreateSettings().rows;
    rows[0].kit = true;
    rows[2].mode = 1;

    buildByName ("house at 124 in A minor");
    // The kit row gets a fresh kit of library one-shots and turns KIT from a loop.
    EXPECT_EQ (strip (0).mode.load(), kobu::ModeKit);
    EXPECT_TRUE (main->sounds().kitOf (0).hasAnyPad());
    EXPECT_EQ (main->sounds().kitOf (0).paths[0], paths[0]) << "the kick pad";
    // The MIDI row is left alone, the SLICE strip never touched, the missing
    // file keeps its strip and is not counted.
    EXPECT_TRUE (main->players().pathOf (2).isEmpty());
    EXPECT_EQ (main->players().pathOf (3).toStdString(), sliced);
    EXPECT_EQ (strip (3).mode.load(), kobu::ModeSlice);
    EXPECT_TRUE (main->players().pathOf (7).isEmpty());
    EXPECT_EQ (note(), utf8 ("5 of 8 at 124 \xe2\x80\x94 no model, name parser only, 1 MIDI-only strips need a key"));
}

TEST_F (BuildByName, OverABuiltTrackEachStripHoldsWhatItsLoadLineNamesAndNoPartOfTheOldPlan)
{
    indexEveryShelf();
    landBuiltTrack();
    ASSERT_EQ (strip (0).mode.load(), kobu::ModeKit);
    for (const auto& [slot, writer] : written)
        ASSERT_FALSE (main->players().notesOf (slot).empty()) << slot;

    LogMark mark;
    buildByName ("house at 124 in A minor");
    const auto lines = mark.lines().joinIntoString ("\n");
    // The kick the log names is what strip 1 holds, and it plays as the kind
    // the line names, not as the old plan's kit.
    ASSERT_EQ (main->players().pathOf (0).toStdString(), paths[0]);
    const auto load = lines.fromFirstOccurrenceOf ("load strip 1: kick hard.wav", true, false)
                          .upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (load.isNotEmpty()) << lines;
    EXPECT_EQ (strip (0).mode.load(), load.contains ("kind loop") ? kobu::ModeLoop : kobu::ModeOneShot) << load;
    for (const auto& [slot, writer] : written)
    {
        SCOPED_TRACE (slot);
        EXPECT_EQ (main->players().pathOf (slot).toStdString(), paths[(size_t) slot]);
        EXPECT_TRUE (main->players().notesOf (slot).empty()) << "the name build writes no part";
        const auto& writing = main->players().records()[(size_t) slot].writing;
        EXPECT_TRUE (writing.roles.notes.empty());
        EXPECT_TRUE (writing.writtenOver.spans.empty());
    }
    // Nothing of the old plan comes back once the band follows again.
    LogMark later;
    kobu::test::dispatchUntil ([] { return false; }, 0.3);
    for (const auto& [slot, writer] : written)
        EXPECT_TRUE (main->players().notesOf (slot).empty()) << slot << "\n" << later.lines().joinIntoString ("\n");
}

// The build by name starts what it loaded as CREATE starts its strips, from
// empty strips and over a track that plays alike: each LOOP it loaded
// sounds within two bars with nothing pressed, and a 1-SHOT it gave no part
// stays silent. The log says only what happened: the strips that followed
// the master hold no written part now, and none goes back to one.
class NameBuildPlays : public BuildByName, public testing::WithParamInterface<bool>
{
};

TEST_P (NameBuildPlays, WhatItLoadedThatCanSoundPlaysFromTheNextBar)
{
    indexEveryShelf();
    if (GetParam())
    {
        landBuiltTrack();
        // The lead leads; strips 5 and 6 follow it over its chords as synths.
        main->projectBlocks().master.slot = 6;
        for (const int p : { 4, 5 })
        {
            strip (p).mode = kobu::ModeSynth;
            main->players().records()[(size_t) p].writing.roles = {};
        }
        kobu::harmony::ChordTrack chords;
        for (int i = 0; i < 4; ++i)
            chords.spans.push_back ({ i * 4.0, 4.0, (i * 5) % 12, "M", -1 });
        chords.beats = 16.0;
        main->projectBlocks().mcp.track = chords;
        ++main->builder().buildState().progressionGeneration;
        LogMark following;
        main->lead().followMaster();
        ASSERT_TRUE (following.has ("follow: player 5 rendered over the MCP"))
            << following.lines().joinIntoString ("\n");
        ASSERT_TRUE (waitForKit (0, [] (const kobu::KitSet& set) { return set.pads[0] != nullptr; }));
        // Every strip with a sound plays, as the musician started them.
        rig.transport.setPlaying (true);
        for (int p = 0; p < 8; ++p)
            if (main->players().pathOf (p).isNotEmpty() || strip (p).mode.load() == kobu::ModeKit)
                strip (p).launchRequest = 1;
        const auto before = render (1.0);
        ASSERT_GT (before.loudest[0], 0.0f) << "the kit plays";
        ASSERT_GT (before.loudest[4], 0.0f) << "the first follower plays";
    }

    LogMark mark;
    buildByName ("house at 124 in A minor");
    settle(); // the window's tick: the band follows what the strips hold now
    // A meter falls by half in about 85 ms: what played before the build has
    // died away below -60 dB well within half a bar.
    const auto heard = render (2.0, 0.5);
    std::vector<int> sounding, loops;
    for (int p = 0; p < 8; ++p)
    {
        SCOPED_TRACE (p);
        EXPECT_TRUE (main->players().notesOf (p).empty()) << "the name build writes no part";
        if (strip (p).mode.load() == kobu::ModeLoop)
            loops.push_back (p);
        if (heard.late[(size_t) p] > 0.001f)
            sounding.push_back (p);
    }
    EXPECT_EQ (loops, (std::vector<int> { 3, 4, 5, 6, 7 })) << "the top loop, bass, keys, lead and ambient";
    EXPECT_EQ (sounding, loops) << "the kick, snare and hat one-shots have no part";
    for (const auto& line : mark.lines())
        EXPECT_FALSE (line.contains ("written part")) << line;
}

INSTANTIATE_TEST_SUITE_P (FromEmptyStripsAndOverAPlayingTrack, NameBuildPlays, testing::Bool());

TEST (NameBuildText, CountsEachKindAndEndsWithTheParserWords)
{
    using kobu::ui::building::nameBuildText;
    EXPECT_EQ (nameBuildText (3, 0, 0, std::nullopt, 0), utf8 ("3 of 8 \xe2\x80\x94 no model, name parser only"));
    EXPECT_EQ (nameBuildText (5, 2, 1, 120, 2),
               utf8 ("5 of 8, 2 sequenced, 1 parked on loop strips at 120 \xe2\x80\x94 no model, name parser only, "
                     "2 MIDI-only strips need a key"));
}

// ---- RND --------------------------------------------------------------------------------------

TEST_F (ByNameTest, RandomOnALoopStripDrawsLoopsAndUnknownKindsNeverTracks)
{
    const auto loop = row ("a loop.wav", 11, 0);
    const auto unknown = row ("b unknown.wav", 14, -1);
    row ("c hit.wav", 0, 1);
    auto track = kobu::library::tagsFromPath (wav ("d track.wav", 96000).getFullPathName().toStdString());
    track.kind.value = 0;
    track.playAs.value = 1;
    main->getLibrary().put (std::vector<kobu::library::SampleTags> { track });
    auto& create = main->getCreateSettings().rows[2];
    create.anyInstrument = true;
    std::set<std::string> picked;
    for (int ms = 0; ms < 24; ++ms)
    {
        milliseconds = ms;
        strip (2).mode = kobu::ModeLoop;
        LogMark mark;
        ASSERT_TRUE (main->builder().randomizeStrips (2));
        const auto path = main->players().pathOf (2).toStdString();
        picked.insert (path);
        EXPECT_TRUE (path == loop || path == unknown) << path;
        EXPECT_TRUE (mark.has ("rnd strip 3: " + juce::File (juce::String (path)).getFileName() + " from 2 candidates"))
            << mark.lines().joinIntoString ("\n");
        ASSERT_FALSE (main->players().crateOf (2).empty());
        EXPECT_EQ (main->players().crateOf (2)[0].path, path) << "the pick heads the crate";
        EXPECT_EQ (main->players().cratePickOf (2), 0);
    }
    EXPECT_EQ (picked.size(), 2u) << "both kinds get their turn";
}

TEST_F (ByNameTest, AKindFilterThatLeavesNothingIsDroppedAndALoneLoopReloads)
{
    const auto hit = row ("kick one.wav", 0, 1);
    main->getCreateSettings().rows[0].instrument = 0;
    ASSERT_EQ (strip (0).mode.load(), kobu::ModeLoop);
    ASSERT_TRUE (main->builder().randomizeStrips (0)) << "only one-shots for a LOOP strip: the filter goes";
    EXPECT_EQ (main->players().pathOf (0).toStdString(), hit);

    // The library's only row is what the strip plays: it loads again.
    LogMark mark;
    ASSERT_TRUE (main->builder().randomizeStrips (0));
    EXPECT_EQ (main->players().pathOf (0).toStdString(), hit);
    EXPECT_TRUE (mark.has ("load strip ")) << mark.lines().joinIntoString ("\n");
}

TEST_F (ByNameTest, TheCrateKeepsTenAndEachPositionShufflesItsOwnWay)
{
    std::vector<std::string> rows;
    for (int i = 0; i < 14; ++i)
        rows.push_back (row ("bass " + juce::String (i).paddedLeft ('0', 2) + ".wav", 11, 0));
    for (int p : { 0, 1 })
        main->getCreateSettings().rows[(size_t) p].instrument = 11;
    ASSERT_TRUE (main->builder().randomizeStrips (0));
    ASSERT_TRUE (main->builder().randomizeStrips (1)) << "the same millisecond";

    // Our own shuffle of the candidates in the library's order, seeded by position.
    for (int p : { 0, 1 })
    {
        auto expected = main->getLibrary().rowsFor (-1, 11, {});
        kobu::ui::building::shuffleWithSeed (expected, kobu::ui::building::pickSeed (1000u, p));
        const auto& crate = main->players().crateOf (p);
        ASSERT_EQ (crate.size(), 10u);
        for (size_t i = 0; i < crate.size(); ++i)
            EXPECT_EQ (crate[i].path, expected[i]->path) << p << " " << i;
    }
    std::vector<std::string> first, second;
    for (const auto& e : main->players().crateOf (0))
        first.push_back (e.path);
    for (const auto& e : main->players().crateOf (1))
        second.push_back (e.path);
    EXPECT_NE (first, second);
}

TEST_F (ByNameTest, AKitStripRollsItsPadsUnlessItsRowNamesAnInstrument)
{
    const auto kick = row ("kick hard.wav", 0);
    const auto snare = row ("snare crack.wav", 2);
    const auto hat = row ("hihat closed.wav", 5);
    const auto keep = wav ("my perc.wav").getFullPathName().toStdString();
    kobu::SessionData::Player::Kit kit;
    kit.paths[5] = keep;
    kit.volumes[0] = 0.4f;
    kit.drives[1] = 0.3f;
    main->sounds().setKit (0, kit, true, "test", -1, false);
    strip (0).mode = kobu::ModeKit;
    const float volume = strip (0).kit.padVolume[0].value.load();
    const float drive = strip (0).kit.padDrive[1].value.load();

    LogMark mark;
    ASSERT_TRUE (main->builder().randomizeStrips (0));
    EXPECT_TRUE (mark.has ("rnd strip 1: a kit, 3 pads rolled from their own instruments"))
        << mark.lines().joinIntoString ("\n");
    const auto& rolled = main->sounds().kitOf (0);
    EXPECT_EQ (rolled.paths[0], kick);
    EXPECT_EQ (rolled.paths[1], snare);
    EXPECT_EQ (rolled.paths[3], hat);
    EXPECT_EQ (rolled.paths[5], keep) << "a pad without candidates keeps its sample";
    EXPECT_TRUE (main->sounds().padCrateOf (0, 5).empty());
    EXPECT_EQ (main->sounds().padCrateOf (0, 0).size(), 1u);
    EXPECT_FLOAT_EQ (strip (0).kit.padVolume[0].value.load(), volume);
    EXPECT_FLOAT_EQ (strip (0).kit.padDrive[1].value.load(), drive);

    // A row that names an instrument gets one sample of it.
    const auto bass = row ("bass deep.wav", 11, 0);
    main->getCreateSettings().rows[0].instrument = 11;
    LogMark second;
    ASSERT_TRUE (main->builder().randomizeStrips (0));
    EXPECT_EQ (main->players().pathOf (0).toStdString(), bass);
    EXPECT_FALSE (second.has ("a kit"));
}

TEST_F (ByNameTest, NoCandidateIsFalseAndLogsNothing)
{
    row ("gone.wav", 11, 0, false);
    main->getCreateSettings().rows[4].instrument = 11;
    LogMark mark;
    EXPECT_FALSE (main->builder().randomizeStrips (4)) << "its only file is missing";
    main->getCreateSettings().rows[4].instrument = 14;
    EXPECT_FALSE (main->builder().randomizeStrips (4)) << "nothing of the instrument";
    strip (5).mode = kobu::ModeKit;
    EXPECT_FALSE (main->builder().randomizeStrips (5)) << "a kit with no one-shots to roll";
    EXPECT_TRUE (mark.lines().isEmpty()) << mark.lines().joinIntoString ("\n");
    EXPECT_TRUE (main->players().pathOf (4).isEmpty());
}

TEST (SeededShuffle, IsAPermutationAndTheSameForTheSameSeed)
{
    std::vector<int> a { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, b = a, c = a;
    kobu::ui::building::shuffleWithSeed (a, 77);
    kobu::ui::building::shuffleWithSeed (b, 77);
    kobu::ui::building::shuffleWithSeed (c, kobu::ui::building::pickSeed (77, 1));
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);
    std::sort (c.begin(), c.end());
    EXPECT_EQ (c, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    EXPECT_NE (kobu::ui::building::pickSeed (1000, 0), kobu::ui::building::pickSeed (1000, 1));
}
