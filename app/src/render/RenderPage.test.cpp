// The render page's requests: refusals while a batch runs or with nothing to
// do, the jobs it plans (TRACK spans, stems, MIDI only where notes are), the
// folder it writes to, and the one answer after the batch; its rows, choices,
// main button and folder controls.

#include "RenderPage.h"

#include "RenderWorker.h"

#include "common/OpenExternally.h"
#include "master/Mp3ReadBack.h"

#include "common/UiTestKit.h"
#include "kobu/AppData.h"
#include "kobu/DeckMailbox.h"
#include "kobu/Diagnostics.h"
#include "kobu/Engine.h"
#include "kobu/Transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
using kobu::ui::RenderKind;
using kobu::ui::RenderPage;

std::shared_ptr<const kobu::SampleData> sampleOfFrames (int frames)
{
    return std::make_shared<const kobu::SampleData> ("s", "/samples/s.wav", std::vector<float> ((size_t) frames, 0.25f),
        std::vector<float> ((size_t) frames, 0.25f), 48000.0f);
}

struct Answer
{
    juce::StringArray files;
    juce::String text;
    int count = 0;
};

class RenderPageTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        out = folder.getChildFile ("renders");
        engine = std::make_unique<kobu::Engine>();
        page = std::make_unique<RenderPage> (*engine, transport);
        page->folder = out;
        project.players.resize (24);
        page->captureSession = [this] { return project; };
        page->sampleOf = [this] (int p) { return samples[(size_t) p]; };
        page->nameOf = [] (int p) { return "Player " + juce::String (p + 1) + ".wav"; };
        page->warn = [this] (const juce::String& e) { warnings.add (e); };
        page->renderOffline = [this] (const kobu::SessionData&, int, std::shared_ptr<const kobu::SampleData>,
                                  const kobu::OfflineRenderOptions&, std::shared_ptr<const kobu::KitSet>)
        {
            while (hold.load())
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            kobu::OfflineRender r;
            r.left.assign (64, 0.1f);
            r.right.assign (64, 0.1f);
            r.bars = 1.0;
            r.peak = 0.1f;
            r.ok = true;
            return r;
        };
    }

    void TearDown() override
    {
        hold = false;
        page.reset();
        engine.reset();
        UiTest::TearDown();
    }

    RenderPage::Done answerInto (Answer& a)
    {
        return [&a] (juce::StringArray files, juce::String text)
        {
            a.files = files;
            a.text = text;
            ++a.count;
        };
    }

    kobu::Transport transport;
    std::unique_ptr<kobu::Engine> engine;
    std::unique_ptr<RenderPage> page;
    kobu::SessionData project;
    std::array<std::shared_ptr<const kobu::SampleData>, 24> samples {};
    juce::StringArray warnings;
    std::atomic<bool> hold { false };
    juce::File out;
};

TEST_F (RenderPageTest, ASecondRequestWhileABatchRunsIsRefusedAtOnceAndTheFirstIsAnsweredOnce)
{
    samples[2] = sampleOfFrames (100);
    samples[5] = sampleOfFrames (100);
    hold = true;
    Answer first, second;
    EXPECT_TRUE (page->start ({ 2, 5 }, RenderKind::Bounce, answerInto (first)));
    EXPECT_TRUE (page->isRunning());
    EXPECT_FALSE (page->start ({ 2 }, RenderKind::Copy, answerInto (second)));
    EXPECT_EQ (second.count, 1);
    EXPECT_TRUE (second.files.isEmpty());
    EXPECT_EQ (second.text, "a render is already going");
    EXPECT_EQ (first.count, 0);

    hold = false;
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return first.count > 0; }));
    EXPECT_EQ (first.text, "2 files written");
    ASSERT_EQ (first.files.size(), 2);
    for (const auto& f : first.files)
    {
        EXPECT_TRUE (juce::File (f).existsAsFile()) << f;
        EXPECT_EQ (juce::File (f).getParentDirectory(), out);
    }
    EXPECT_TRUE (juce::File (first.files[0]).getFileName().startsWith ("03 Player 3"));
    for (int i = 0; i < 30; ++i) // let the timer tick on
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (first.count, 1) << "answered once";
    EXPECT_FALSE (page->isRunning());
}

TEST_F (RenderPageTest, NothingToDoIsAnsweredWithTheReasonAndStartsNoWorker)
{
    samples[1] = sampleOfFrames (0);
    samples[3] = sampleOfFrames (10);
    const struct
    {
        std::vector<int> players;
        RenderKind kind;
        const char* reason;
    } cases[] = {
        { { -1, 24, 99 }, RenderKind::Bounce, "nothing loaded on those players" },
        { { -1, 24 }, RenderKind::Midi, "nothing loaded on those players" }, // out of range: no MIDI request
        { { 1 }, RenderKind::Copy, "nothing loaded on those players" },
        { { 0, 1 }, RenderKind::Bounce, "nothing loaded on those players" },
        { { 3 }, RenderKind::Midi, "no parts written on those players" },
        { {}, RenderKind::Copy, "nothing loaded on those players" },
    };
    for (const auto& c : cases)
    {
        Answer a;
        EXPECT_FALSE (page->start (c.players, c.kind, answerInto (a)));
        EXPECT_EQ (a.count, 1);
        EXPECT_EQ (a.text, c.reason);
        EXPECT_TRUE (a.files.isEmpty());
        EXPECT_EQ (page->worker, nullptr);
    }
    EXPECT_TRUE (warnings.isEmpty());
}

TEST_F (RenderPageTest, MidiIsWrittenOnlyForPlayersWithNotesAndCopiesTakeTheLoadedFile)
{
    project.players[4].notes = { { 0.0, 1.0, 36, 0.9f }, { 1.0, 0.5, 40, 0.7f } };
    Answer midi;
    ASSERT_TRUE (page->start ({ 4, 7 }, RenderKind::Midi, answerInto (midi)));
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return midi.count > 0; }));
    ASSERT_EQ (midi.files.size(), 1);
    EXPECT_TRUE (midi.files[0].endsWith (".mid"));
    EXPECT_EQ (midi.text, "1 file written");
    EXPECT_EQ (page->worker->jobs.size(), 1u);

    const auto source = folder.getChildFile ("Loop 1.wav");
    ASSERT_TRUE (source.replaceWithText ("RIFF and the rest"));
    samples[0] = sampleOfFrames (10);
    page->sourcePathOf = [&source] (int p) { return p == 0 ? source.getFullPathName() : juce::String ("no/such"); };
    Answer copy;
    ASSERT_TRUE (page->start ({ 0 }, RenderKind::Copy, answerInto (copy)));
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return copy.count > 0; }));
    ASSERT_EQ (copy.files.size(), 1);
    EXPECT_EQ (juce::File (copy.files[0]).loadFileAsString(), "RIFF and the rest");
}

TEST_F (RenderPageTest, AFolderThatCannotBeMadeIsReportedAndAnswered)
{
    const auto blocker = folder.getChildFile ("a file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    page->folder = blocker.getChildFile ("renders");
    samples[0] = sampleOfFrames (10);
    Answer a;
    EXPECT_FALSE (page->start ({ 0 }, RenderKind::Bounce, answerInto (a)));
    ASSERT_EQ (warnings.size(), 1);
    EXPECT_EQ (a.count, 1);
    EXPECT_EQ (a.text, warnings[0]);
    EXPECT_TRUE (a.text.isNotEmpty());
    EXPECT_EQ (page->worker, nullptr);
}

TEST_F (RenderPageTest, BounceJobsTakeTheTrackSpanAndTheChosenStems)
{
    for (int p : { 4, 6, 8, 9 })
        samples[(size_t) p] = sampleOfFrames (10);
    page->trackSpanOf = [] (int p) -> std::optional<RenderPage::TrackSpan>
    {
        RenderPage::TrackSpan s;
        s.bpm = 124.0;
        s.offsetSeconds = 0.25;
        s.startBar = 3;
        s.startSeconds = 7.0;
        if (p == 4)
        {
            s.loop = true;
            s.loopStartBar = 9.5;
            s.loopEndBar = 17.0;
            return s;
        }
        if (p == 6)
            return s;
        return std::nullopt;
    };
    const auto stems = std::make_shared<const kobu::stems::StemSet> (samples[8], true);
    page->stemMaskOf = [] (int p) { return p == 8 || p == 9 ? 5 : 0; };
    page->stemsOf = [stems] (int) { return stems; };
    page->stemsWaiting = [] (int p) { return p == 9; };

    bool midi = true;
    const auto jobs = page->planJobs (project, { 4, 6, 8, 9, 8 },
        { (int) RenderKind::Bounce, (int) RenderKind::Bounce, (int) RenderKind::Bounce, (int) RenderKind::Bounce,
            (int) RenderKind::Copy },
        midi);
    EXPECT_FALSE (midi);
    ASSERT_EQ (jobs.size(), 5u);
    EXPECT_TRUE (jobs[0].useSpan);
    EXPECT_EQ (jobs[0].startBar, 9);
    EXPECT_NEAR (jobs[0].seconds, 15.48, 0.005);
    EXPECT_DOUBLE_EQ (jobs[0].offsetSeconds, 0.25);
    EXPECT_EQ (jobs[0].name, "Player 5.wav");
    EXPECT_TRUE (jobs[1].useSpan);
    EXPECT_EQ (jobs[1].startBar, 3);
    EXPECT_EQ (jobs[1].seconds, 0.0);
    EXPECT_FALSE (jobs[2].useSpan);
    EXPECT_EQ (jobs[2].stems, stems);
    EXPECT_EQ (jobs[3].stems, nullptr) << "a player whose stems wait for memory bounces its mix";
    EXPECT_EQ (jobs[4].stems, nullptr) << "a copy is the file, never a stem";

    const auto log = kobu::readDiagnostics();
    EXPECT_TRUE (log.contains ("render: strip 5 is a TRACK, its LOOP bars 9.50-17.00 (15.48 s of song; 0 = to its end)"));
    EXPECT_TRUE (log.contains ("render: strip 7 is a TRACK, the song from bar 3 (0.00 s of song; 0 = to its end)"));
}

TEST_F (RenderPageTest, ATrackSpanIsTheDecksGridStartAndLoop)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        double bpm, first;
        kobu::DeckStatus deck;
        RenderPage::TrackSpan span;
    };
    const auto deck = [] (bool playing, int startBar, double timeSec, bool loopOn, double from, double to, bool cueSet,
                          double cueSec)
    {
        kobu::DeckStatus d;
        d.loaded = true;
        d.playing = playing;
        d.startBar = startBar;
        d.timeSec = timeSec;
        d.loopOn = loopOn;
        d.loopStartBar = from;
        d.loopEndBar = to;
        d.cueSet = cueSet;
        d.cueSec = cueSec;
        return d;
    };
    const Case cases[] = {
        { "a stopped deck on its grid, from bar 16", 124.0, 0.512, deck (false, 16, 31.5, false, nan, nan, false, 0.0),
            { 124.0, 0.512, 16, 31.5, false, 0.0, 0.0 } },
        { "a LOOP set", 124.0, 0.512, deck (true, 8, 40.0, true, 9.5, 17.0, false, 0.0),
            { 124.0, 0.512, 8, 0.0, true, 9.5, 17.0 } },
        { "no grid: a playing deck starts at its cue", 0.0, 0.0, deck (true, 0, 55.0, false, nan, nan, true, 12.25),
            { 0.0, 0.0, 0, 12.25, false, 0.0, 0.0 } },
        { "a grid that is no number", nan, nan, deck (false, 0, 3.0, true, nan, 4.0, false, 0.0),
            { 0.0, 0.0, 0, 3.0, false, 0.0, 0.0 } },
    };
    for (const auto& c : cases)
    {
        const auto got = kobu::ui::trackSpanOfDeck (c.bpm, c.first, c.deck);
        EXPECT_EQ (got.bpm, c.span.bpm) << c.what;
        EXPECT_EQ (got.offsetSeconds, c.span.offsetSeconds) << c.what;
        EXPECT_EQ (got.startBar, c.span.startBar) << c.what;
        EXPECT_EQ (got.startSeconds, c.span.startSeconds) << c.what;
        EXPECT_EQ (got.loop, c.span.loop) << c.what;
        EXPECT_EQ (got.loopStartBar, c.span.loopStartBar) << c.what;
        EXPECT_EQ (got.loopEndBar, c.span.loopEndBar) << c.what;
    }
}

TEST_F (RenderPageTest, TheSavedFolderComesBackAndBlankTextFallsBackToTheMusicFolder)
{
    const auto saved = kobu::appDataFolder().getChildFile ("render-folder.txt");
    ASSERT_TRUE (saved.getParentDirectory().createDirectory().wasOk());
    const auto chosen = folder.getChildFile ("My Renders");
    ASSERT_TRUE (saved.replaceWithText ("  " + chosen.getFullPathName() + "\r\n"));
    EXPECT_EQ (RenderPage::savedFolder(), chosen);
    EXPECT_EQ (RenderPage (*engine, transport).folder, chosen);
    ASSERT_TRUE (saved.replaceWithText (" \t\r\n"));
    EXPECT_EQ (RenderPage::savedFolder(), kobu::musicFolder().getChildFile ("Kobu Studio").getChildFile ("Renders"));
    saved.deleteFile();
    EXPECT_EQ (RenderPage::savedFolder(), kobu::musicFolder().getChildFile ("Kobu Studio").getChildFile ("Renders"));
}

TEST_F (RenderPageTest, TheRateIsTheTransportsOrFortyEightKilohertz)
{
    transport.prepare (44100.0);
    EXPECT_EQ (page->renderRate(), 44100.0);
    transport.prepare (0.0);
    EXPECT_EQ (page->renderRate(), 48000.0);
}
} // namespace

// ---- rows, choices, the main button and the folder -------------------------------

namespace
{
using kobu::test::runTool;

class RenderPageRowsTest : public RenderPageTest
{
protected:
    void SetUp() override
    {
        RenderPageTest::SetUp();
        page->sourcePathOf = [this] (int p) { return paths[(size_t) p]; };
    }

    void TearDown() override
    {
        kobu::ui::setOpenerForTests ({});
        RenderPageTest::TearDown();
    }

    /** A file on disk loaded on the player. */
    void loadFile (int p, const juce::String& name)
    {
        samples[(size_t) p] = sampleOfFrames (4800);
        const auto file = folder.getChildFile (name);
        ASSERT_TRUE (file.replaceWithText ("bytes of " + name));
        paths[(size_t) p] = file.getFullPathName();
    }

    RenderPage::Row& row (int p) { return *page->rows[(size_t) p]; }

    std::array<juce::String, 24> paths;
};

TEST_F (RenderPageRowsTest, TheMainButtonCountsTheChoicesShowsStopWhileRunningAndTheSummaryAfter)
{
    for (int p : { 1, 3, 5 })
        loadFile (p, "loop " + juce::String (p) + ".wav");
    page->refresh();
    EXPECT_EQ (page->mainButton.glyph, "RENDER");
    page->setChoice (1, RenderPage::kRender);
    page->setChoice (3, RenderPage::kCopy);
    page->setChoice (5, RenderPage::kRender);
    page->setChoice (7, RenderPage::kRender); // nothing loaded: no choice
    EXPECT_EQ (page->mainButton.glyph, "RENDER 3");
    EXPECT_FALSE (page->mainButton.lit);

    hold = true;
    page->mainButton.onClick();
    ASSERT_TRUE (page->isRunning());
    EXPECT_EQ (page->mainButton.glyph, "STOP");
    EXPECT_TRUE (page->mainButton.lit);
    hold = false;
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ! page->isRunning() && ! page->mainButton.lit; }));
    EXPECT_EQ (page->mainButton.glyph, "RENDER 3");
    EXPECT_EQ (page->statusText(), "3 files written");
    EXPECT_EQ (page->worker->jobs[1].kind, (int) RenderKind::Copy) << "the COPY row is copied";

    // STOP during a batch ends it with the stop text and answers once.
    hold = true;
    Answer a;
    ASSERT_TRUE (page->start ({ 1, 3, 5 }, RenderKind::Bounce, answerInto (a)));
    page->mainButton.onClick();
    hold = false;
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return a.count > 0; }));
    EXPECT_TRUE (a.text.startsWith ("stopped after ")) << a.text;
    EXPECT_TRUE (a.text.endsWith (" of 3")) << a.text;
    EXPECT_EQ (a.files.size(), a.text.fromFirstOccurrenceOf ("after ", false, false).getIntValue());
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (a.count, 1);
    EXPECT_EQ (page->mainButton.glyph, "RENDER 3");
    EXPECT_EQ (page->statusText(), a.text);
}

TEST_F (RenderPageRowsTest, RowsShowTheLengthTheStemsAndTheTrackSpan)
{
    for (int p : { 0, 1, 2, 3, 4, 5 })
        samples[(size_t) p] = sampleOfFrames (4800);
    auto& e = *engine;
    e.strip (0).mode = kobu::ModeOneShot; // the roll sets the length
    e.strip (0).seqLengthBarsX100 = 400;
    project.players[0].notes = { { 0.0, 1.0, 36, 0.9f } };
    for (int p : { 1, 2, 3 })
    {
        e.strip (p).mode = kobu::ModeLoop;
        e.strip (p).loopLengthBarsX100 = 200;
    }
    page->stemMaskOf = [] (int p) { return p == 2 ? 5 : p == 3 ? 15 : p == 1 ? 5 : 0; };
    page->stemsWaiting = [] (int p) { return p == 1; };
    page->trackSpanOf = [this] (int p) -> std::optional<RenderPage::TrackSpan>
    {
        RenderPage::TrackSpan s;
        if (p == 4)
        {
            s.bpm = 124.0;
            s.loop = true;
            s.loopStartBar = 9.5;
            s.loopEndBar = 17.0;
            return s;
        }
        if (p == 5)
        {
            s.bpm = 100.0;
            return s;
        }
        if (p == 6)
            return s; // nothing loaded: no label
        return std::nullopt;
    };
    samples[5] = std::make_shared<const kobu::SampleData> ("t", "/t.wav", std::vector<float> (200 * 100, 0.0f),
        std::vector<float> (200 * 100, 0.0f), 100.0f); // 200 s
    transport.setTempo (125.0);
    transport.takePendingTempo();
    page->refresh();

    const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    EXPECT_EQ (row (0).label, "4.00 BAR" + dot + "ROLL");
    EXPECT_EQ (row (1).label, "2.00 BAR") << "a player waiting for its stems shows none";
    EXPECT_EQ (row (2).label, "2.00 BAR" + dot + "DRUMS+VOCALS");
    EXPECT_EQ (row (3).label, "2.00 BAR") << "all four stems name none";
    EXPECT_EQ (row (4).label, "LOOP 8.00 BAR");
    EXPECT_EQ (row (5).label, "SONG 2:40");
    EXPECT_EQ (row (6).label, "");
    EXPECT_EQ (row (0).name, "Player 1.wav");
    EXPECT_EQ (row (6).name, "");
    EXPECT_FALSE (row (6).loaded);
}

TEST_F (RenderPageRowsTest, ChoicesFollowWhatIsLoadedAndTheAllAndNoneButtons)
{
    loadFile (0, "a.wav");
    loadFile (1, "b.wav");
    samples[2] = sampleOfFrames (100); // loaded, but no file on disk
    paths[2] = folder.getChildFile ("gone.wav").getFullPathName();
    page->refresh();
    EXPECT_TRUE (row (0).hasFile);
    EXPECT_FALSE (row (2).hasFile);
    EXPECT_FALSE (row (2).copyPill.isClickable());
    EXPECT_TRUE (row (0).copyPill.isClickable());

    // A row's pills toggle between their choice and none.
    row (0).copyPill.onClick();
    EXPECT_EQ (page->choices[0], RenderPage::kCopy);
    EXPECT_TRUE (row (0).copyPill.isActive());
    row (0).renderPill.onClick();
    EXPECT_EQ (page->choices[0], RenderPage::kRender);
    EXPECT_FALSE (row (0).copyPill.isActive());
    row (0).renderPill.onClick();
    EXPECT_EQ (page->choices[0], RenderPage::kNone);

    page->setChoice (2, RenderPage::kCopy);
    EXPECT_EQ (page->choices[2], RenderPage::kNone) << "no file to copy";
    page->setChoice (2, RenderPage::kRender);
    page->allCopyButton.onClick();
    EXPECT_EQ (page->choices[0], RenderPage::kCopy);
    EXPECT_EQ (page->choices[1], RenderPage::kCopy);
    EXPECT_EQ (page->choices[2], RenderPage::kRender) << "a loaded row without a file keeps its choice";
    EXPECT_TRUE (row (2).renderPill.isActive());

    page->allRenderButton.onClick();
    for (int p : { 0, 1, 2 })
    {
        EXPECT_EQ (page->choices[(size_t) p], RenderPage::kRender) << p;
        EXPECT_FALSE (row (p).copyPill.isActive()) << p;
    }
    EXPECT_EQ (page->choices[3], RenderPage::kNone);

    // A copied file that is deleted clears its COPY at the next refresh.
    page->setChoice (1, RenderPage::kCopy);
    ASSERT_TRUE (juce::File (paths[1]).deleteFile());
    page->refresh();
    EXPECT_EQ (page->choices[1], RenderPage::kNone);
    EXPECT_FALSE (row (1).copyPill.isActive());
    EXPECT_EQ (page->choices[0], RenderPage::kRender);

    // Unloading a row clears it and hides its pills.
    samples[0] = nullptr;
    page->refresh();
    EXPECT_EQ (page->choices[0], RenderPage::kNone);
    EXPECT_FALSE (row (0).renderPill.isVisible());

    page->noneButton.onClick();
    EXPECT_EQ (page->chosenCount(), 0);
    for (const auto& r : page->rows)
    {
        EXPECT_FALSE (r->renderPill.isActive()) << r->player;
        EXPECT_FALSE (r->copyPill.isActive()) << r->player;
    }
    EXPECT_EQ (page->mainButton.glyph, "RENDER");
}

TEST_F (RenderPageRowsTest, ASynthWithAPartIsALoadedRowThatRendersAndWritesMidiButHasNothingToCopy)
{
    // Player 3 plays the synth with a part, over a file it played before;
    // player 4 plays the synth with nothing written.
    for (int p : { 3, 4 })
    {
        project.players[(size_t) p].mode = kobu::ModeSynth;
        engine->strip (p).mode = kobu::ModeSynth;
    }
    project.players[3].notes = { { 0.0, 1.0, 0, 0.8f }, { 2.0, 1.0, 7, 0.8f } };
    loadFile (3, "old loop.wav");
    samples[3] = nullptr; // the file is still named, nothing of it is loaded
    page->nameOf = [] (int p) { return p == 3 ? juce::String ("Velvet Lead") : juce::String ("Other"); };
    page->refresh();

    EXPECT_TRUE (row (3).loaded);
    EXPECT_EQ (row (3).name, "Velvet Lead");
    const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    EXPECT_EQ (row (3).label, "1.00 BAR" + dot + "ROLL");
    EXPECT_FALSE (row (3).hasFile) << "a synth plays no file";
    EXPECT_FALSE (row (3).copyPill.isClickable());
    EXPECT_FALSE (row (4).loaded) << "nothing written: nothing to hear";

    page->allCopyButton.onClick();
    EXPECT_EQ (page->choices[3], RenderPage::kNone);
    page->allRenderButton.onClick();
    EXPECT_EQ (page->choices[3], RenderPage::kRender);
    EXPECT_EQ (page->choices[4], RenderPage::kNone);

    bool midi = false;
    const auto bounce = page->planJobs (project, { 3, 4 }, { (int) RenderKind::Bounce, (int) RenderKind::Bounce }, midi);
    ASSERT_EQ (bounce.size(), 1u);
    EXPECT_EQ (bounce[0].player, 3);
    EXPECT_EQ (bounce[0].name, "Velvet Lead");
    EXPECT_TRUE (page->planJobs (project, { 3 }, { (int) RenderKind::Copy }, midi).empty());
    EXPECT_EQ (page->planJobs (project, { 3 }, { (int) RenderKind::Midi }, midi).size(), 1u);

    Answer a;
    EXPECT_FALSE (page->start ({ 3 }, RenderKind::Copy, answerInto (a)));
    EXPECT_EQ (a.text, "nothing loaded on those players");
}

TEST_F (RenderPageRowsTest, TheFolderButtonNamesTheFolderInForce)
{
    // However the folder was set: the button shows it once the page looks again.
    const auto elsewhere = folder.getChildFile ("elsewhere");
    page->folder = elsewhere;
    page->refresh();
    EXPECT_EQ (page->folderButton.glyph, elsewhere.getFullPathName());

    const auto another = folder.getChildFile ("another");
    page->folder = another;
    samples[0] = sampleOfFrames (4800);
    Answer a;
    ASSERT_TRUE (page->start ({ 0 }, RenderKind::Bounce, answerInto (a)));
    EXPECT_EQ (page->folderButton.glyph, another.getFullPathName()) << "a render shows where it writes";
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return a.count > 0; }));
    EXPECT_TRUE (a.files[0].startsWith (another.getFullPathName()));
}

TEST_F (RenderPageRowsTest, AChosenFolderIsSavedWithNoLineEndAndACancelChangesNothing)
{
    const auto saved = kobu::appDataFolder().getChildFile ("render-folder.txt");
    const auto before = page->folder;
    juce::File answer;
    int asked = 0;
    page->askForFolder = [&] (std::function<void (const juce::File&)> chosen)
    {
        ++asked;
        chosen (answer);
    };
    page->folderButton.onClick(); // cancelled: an empty answer
    EXPECT_EQ (asked, 1);
    EXPECT_EQ (page->folder, before);
    EXPECT_FALSE (saved.exists());

    answer = folder.getChildFile ("My \"Renders\" $(x)");
    page->chooseFolder();
    EXPECT_EQ (page->folder, answer);
    EXPECT_EQ (page->folderButton.glyph, answer.getFullPathName());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (saved.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), answer.getFullPathName()) << "the path alone, no line end";
    EXPECT_EQ (saved.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1)
        << "no temporary file left beside it";
    EXPECT_EQ (RenderPage (*engine, transport).folder, answer) << "the next page built goes there";
}

TEST_F (RenderPageRowsTest, ShowFolderHandsTheFolderToTheOpenerAsOneArgument)
{
    juce::StringArray seen;
    kobu::ui::setOpenerForTests ([&] (const juce::StringArray& args)
        {
            seen = args;
            return true;
        });
    page->folder = folder.getChildFile ("a\"$(x)");
    page->showFolderButton.onClick();
    ASSERT_EQ (seen.size(), 2);
    EXPECT_EQ (seen[0], "xdg-open");
    EXPECT_EQ (seen[1], page->folder.getFullPathName());
}

TEST_F (RenderPageRowsTest, AllLoadedRendersRealWavFilesAndCopiesExactBytes)
{
    page->renderOffline = nullptr; // the real render
    for (int p : { 2, 6 })
    {
        auto& pl = project.players[(size_t) p];
        pl.mode = kobu::ModeLoop;
        pl.loopLengthBarsX100 = 100;
        pl.sampleBpm = 124.0f;
        pl.bpmManual = true;
        std::vector<float> wave (48000);
        for (size_t i = 0; i < wave.size(); ++i)
            wave[i] = 0.3f * (float) std::sin (0.01 * (double) i);
        samples[(size_t) p] = std::make_shared<const kobu::SampleData> ("s", "/s.wav", wave, wave, 48000.0f);
        const auto file = folder.getChildFile ("source " + juce::String (p) + ".wav");
        ASSERT_TRUE (file.replaceWithText ("not really a wav, copied as it is " + juce::String (p)));
        paths[(size_t) p] = file.getFullPathName();
    }

    page->renderAllLoaded (false);
    ASSERT_TRUE (page->isRunning());
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ! page->isRunning(); }));
    EXPECT_EQ (page->statusText(), "2 files written");
    juce::StringArray written;
    {
        const juce::ScopedLock held (page->worker->lock);
        written = page->worker->written;
    }
    ASSERT_EQ (written.size(), 2);
    for (const auto& path : written)
    {
        EXPECT_TRUE (path.endsWith (".wav")) << path;
        EXPECT_EQ (runTool ({ "soxi", "-c", path }).trim(), "2") << path;
        EXPECT_EQ (runTool ({ "soxi", "-r", path }).trim(), "48000") << path;
        EXPECT_GT (runTool ({ "soxi", "-s", path }).trim().getIntValue(), 48000) << "one bar at 124 BPM";
    }

    page->renderAllLoaded (true);
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ! page->isRunning(); }));
    {
        const juce::ScopedLock held (page->worker->lock);
        written = page->worker->written;
    }
    ASSERT_EQ (written.size(), 2);
    EXPECT_EQ (page->worker->jobs[0].kind, (int) RenderKind::Copy);
    EXPECT_EQ (juce::File (written[0]).loadFileAsString(), juce::File (paths[2]).loadFileAsString());
    EXPECT_EQ (juce::File (written[1]).loadFileAsString(), juce::File (paths[6]).loadFileAsString());
}
} // namespace
