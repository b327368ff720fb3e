// The render page's requests: refusals while a batch runs or with nothing to
// do, the jobs it plans (TRACK spans, stems, MIDI only where notes are), the
// folder it writes to, and the one answer after the batch.

#include "RenderPage.h"

#include "RenderWorker.h"

#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"
#include "kobu/Engine.h"
#include "kobu/Transport.h"
#include "shell/UiTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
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
