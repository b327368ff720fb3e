// Scene launching on the main component: presses, landings found by the
// timer, drags that take a press back, background loads of what cells need
// and the hand-back of what the audio thread retired. The engine is rendered
// block by block by the audio pump; the timer is ticked directly.

#include "common/UiTestKit.h"
#include "edit/EditWindow.h"
#include "master/MasterBar.h"
#include "shell/MainComponent.h"

#include "AudioPump.h"
#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"
#include "kobu/LaunchOption.h"
#include "kobu/SampleLoader.h"
#include "kobu/StemSet.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace
{
/** Records the threads that destroyed the objects made with it. */
struct DeleterLog
{
    // Guards threads, because a deleter runs on whichever thread drops the last reference. The
    // count is atomic, so it can be read without the lock.
    std::mutex lock;
    std::vector<std::thread::id> threads;
    std::atomic<int> count { 0 };

    // The deleter keeps a pointer to this log, so the log has to outlive each object made through
    // it, including those the engine still holds.
    template <typename T> std::shared_ptr<const T> own (T* object)
    {
        return std::shared_ptr<const T> (object, [this] (const T* o) {
            {
                // The inner scope gives the lock back before the delete. Were it held, a
                // destructor that drops another object of the same log would lock the mutex a
                // second time on one thread.
                std::lock_guard<std::mutex> hold (lock);
                threads.push_back (std::this_thread::get_id());
            }
            delete o;
            // Counted after the delete, so a count of n means that n objects are really gone.
            ++count;
        });
    }
};

// Hands back a bare owning pointer so that the caller picks the deleter: sine() takes the default
// one, DeleterLog::own() the recording one.
kobu::SampleData* sineData (const std::string& path, double seconds)
{
    // The length in frames at 48 kHz, rounded: 0.5 s gives 24000 frames and 0.25 s gives 12000.
    std::vector<float> left ((size_t) std::lround (seconds * 48000.0));
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = 0.4f * std::sin ((float) i * 0.03f);
    // Copied before the return statement moves left away; both channels carry the same wave.
    auto right = left;
    return new kobu::SampleData (kobu::sampleNameOfPath (path), path, std::move (left), std::move (right), 48000.0f);
}

std::shared_ptr<const kobu::SampleData> sine (const std::string& path, double seconds)
{
    return std::shared_ptr<const kobu::SampleData> (sineData (path, seconds));
}

class ScenesTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        folder.createDirectory();
        fresh();
    }
    void TearDown() override
    {
        // The pump and the component were both built on the host's parts, so the host goes last.
        // In another order they would be left referring to a destroyed engine.
        pump.reset();
        main.reset();
        host.reset();
        UiTest::TearDown();
    }

    /** A new host, pump and main component, so each case starts with empty rings. */
    void fresh()
    {
        // The assignment below destroys the old host, so what was built on it is taken down first,
        // in the same order as in TearDown.
        pump.reset();
        main.reset();
        host = std::make_unique<kobu::AudioHost>();
        pump = std::make_unique<kobu::test::AudioPump> (host->engine, host->transport);
        // Cleared while no component points at it, so a handler set by an earlier case, such as a
        // held mouse button, does not reach the next one.
        uiHost = {};
        main = std::make_unique<MainComponent> (*host, MainComponent::Seams { nullptr, &uiHost });
        // Written once the component is built, so what its construction logs stays before the
        // marker and linesOfThisCase() leaves it out.
        kobu::diagLog ("--- case");
    }

    /** A used cell of the grid whose only running part is the player's, with
        that sample path and one note. */
    kobu::SceneCell& cellAt (int row, int col, int player, const std::string& path, bool fill = false)
    {
        // The reference points into the grid itself, so a test can go on changing the cell after
        // this returns. The player index counts from 0: index 4 is player 5.
        auto& c = *main->getSceneGrid().cell (row, col);
        c.used = true;
        c.fill = fill;
        c.name = "cell " + std::to_string (row) + ":" + std::to_string (col);
        // Captured at the time of the call. What a test sets on the project beforehand is part of
        // the cell, what it sets afterwards is not.
        c.session = main->project().captureSession();
        auto& part = c.session.players[(size_t) player];
        part.samplePath = path;
        part.mode = kobu::ModeOneShot;
        // The pitch tells the columns apart: a cell in column 1 plays 60 + 1 = 61, so the notes on
        // a strip show which column landed.
        part.notes = { kobu::Note { 0.0, 1.0, 60 + col, 0.8f } };
        c.running[(size_t) player] = true;
        return c;
    }

    void playAt (int64_t pos)
    {
        // The position is set after the block, not before it, so that the block's own advance is
        // not added: on return the transport stands exactly at pos.
        host->transport.setPlaying (true);
        pump->runBlocks (1);
        host->transport.setPosition (pos);
    }

    /** A fresh case with a cell to press (0:1) and one to jump to (3:3),
        both for player 5; playing just past bar 1, or stopped. */
    kobu::Transport& pressAndJumpCells (bool playing)
    {
        // Replaces the host, so a transport reference returned by an earlier call is no longer
        // valid and has to be taken again for each case.
        fresh();
        main->sceneSamples().decoded()["/lib/b.wav"] = sine ("/lib/b.wav", 0.5);
        main->sceneSamples().decoded()["/lib/w.wav"] = sine ("/lib/w.wav", 0.5);
        cellAt (0, 1, 4, "/lib/b.wav");
        cellAt (3, 3, 4, "/lib/w.wav");
        // 4800 samples are 0.1 s at 48 kHz: the press falls inside bar 1 and its landing still
        // lies ahead.
        if (playing)
            playAt (host->transport.sampleAtBar (1) + 4800);
        return host->transport;
    }

    /** Renders until the engine's launch count moves (at most about 20 s of audio). */
    bool renderUntilAdopted()
    {
        // The count is read at the call, so the launch to wait for must be pushed first and must
        // not have been adopted yet. Rendering stops with the block that moved the count, which
        // leaves the transport in the bar of the landing. False after the last block means that
        // nothing was adopted, and one test uses it to show just that.
        const int before = host->engine.optionsAdopted.load();
        for (int i = 0; i < 2000 && host->engine.optionsAdopted.load() == before; ++i)
            pump->runBlocks (1);
        return host->engine.optionsAdopted.load() != before;
    }

    void slowTick()
    {
        // One timerCallback() need not reach the slow part, where landings are found, so it is
        // called until the slow count moves. The checks after this call see the work of one more
        // slow tick.
        const int before = main->slowTickCount();
        while (main->slowTickCount() == before)
            main->timerCallback();
    }

    juce::StringArray linesOfThisCase()
    {
        const auto all = juce::StringArray::fromLines (kobu::readDiagnostics());
        int start = 0;
        // Runs to the end without stopping at a match, so the last marker wins and the lines of
        // earlier cases are passed over.
        for (int i = 0; i < all.size(); ++i)
            if (all[i].endsWith ("--- case"))
                start = i;
        juce::StringArray out;
        for (int i = start + 1; i < all.size(); ++i)
            if (all[i].length() > 21)
            {
                // Drops the 21 characters in front of the message, so that what is compared begins
                // with the message itself.
                const auto line = all[i].substring (21);
                // Keeps presses, finished reverts and refusals by a full queue. Other lines are
                // left out, so a test can compare the whole list exactly and still notice a
                // message too many.
                if (line.startsWith ("scenes: press") || line.startsWith ("scenes: reverted")
                    || (line.startsWith ("scenes: ") && line.contains ("queue full")))
                    out.add (line);
            }
        return out;
    }

    // Declared in the order they lean on one another. Members are destroyed in reverse, so the
    // component goes before the uiHost it points at, and the host goes last.
    std::unique_ptr<kobu::AudioHost> host;
    std::unique_ptr<kobu::test::AudioPump> pump;
    kobu::ui::Host uiHost;
    std::unique_ptr<MainComponent> main;
};

// The plain juce::String constructor for a char pointer expects ASCII; the escaped bytes in these
// literals are UTF-8 and have to be decoded as such.
juce::String dot (const char* text) { return juce::String::fromUTF8 (text); }

// ---- pressing and landing --------------------------------------------------------------------

TEST_F (ScenesTest, APressLandsOnTheBarTheTransportGivesAndShowsTheCell)
{
    struct Case
    {
        const char* what;
        bool playing;
        double secondsIntoBar2; // where the press falls
        // Null stands for a file that could not be decoded.
        std::shared_ptr<const kobu::SampleData> sample;
        juce::String caption;
    };
    // The caption is the file name without its folder and its last extension, then the length with
    // two decimals: snare.take.wav at 2.0 s gives snare.take and 2.00 s.
    const Case cases[] = {
        { "stopped", false, 0.0, sine ("/lib/loops/groove.wav", 1.5), dot ("groove  \xc2\xb7  1.50 s") },
        { "playing, early in the bar", true, 0.3, sine ("/lib/loops/groove.wav", 0.25), dot ("groove  \xc2\xb7  0.25 s") },
        { "playing, just before the bar line", true, 1.92, sine ("/lib/hits/snare.take.wav", 2.0),
          dot ("snare.take  \xc2\xb7  2.00 s") },
        { "a sample that failed to decode", false, 0.0, nullptr, "missing: gone.wav" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fresh();
        auto& t = host->transport;
        const std::string path = c.sample != nullptr ? c.sample->path : "/lib/loops/gone.wav";
        // A null entry is not the same as no entry: it says that the load was tried and failed.
        // Such a cell counts as ready and can be launched, and its player is then shown as missing
        // its sample.
        main->sceneSamples().decoded()[path] = c.sample;
        cellAt (0, 1, 2, path);
        if (c.playing)
            playAt (t.sampleAtBar (2) + (int64_t) (c.secondsIntoBar2 * 48000.0));
        // Asked before the press. Nothing is rendered in between, so the press works from the same
        // position and must come to the same bar.
        const int64_t expected = t.launchBar (t.getPosition());
        if (c.playing)
        {
            // A press inside bar 2 cannot land in bar 2, however early it falls.
            ASSERT_GT (expected, 2);
        }

        main->scenes().pressCell (0, 1, kobu::ScopeWholeMoment);
        ASSERT_EQ (main->scenes().launchState().armedRow, 0);
        ASSERT_EQ (main->scenes().launchState().armedCol, 1);
        ASSERT_TRUE (renderUntilAdopted());
        // Rendering stopped with the block that adopted the launch, so the position still tells
        // the bar in which it landed.
        EXPECT_EQ (t.barAt (t.getPosition()), expected);
        EXPECT_EQ (main->scenes().launchState().playingRow, -1) << "shown only when the timer finds the landing";

        slowTick();
        const auto& s = main->scenes().launchState();
        EXPECT_EQ (s.playingRow, 0);
        EXPECT_EQ (s.playingCol, 1);
        EXPECT_EQ (s.armedRow, -1);
        EXPECT_EQ (main->players().nameOf (2), c.caption);
        // Compares pointers: the strip holds the very object from the decoded map, not a second
        // decode of the file.
        EXPECT_EQ (main->players().sampleOf (2), c.sample);
        EXPECT_EQ (main->players().sampleMissingOf (2), c.sample == nullptr);
        ASSERT_EQ (main->players().notesOf (2).size(), 1u);
        EXPECT_EQ (main->players().notesOf (2)[0].pitch, 61);
    }
}

TEST_F (ScenesTest, ALandingClosesAnOpenEditWindowAndEndsItsAuditionNote)
{
    for (const bool playing : { false, true })
    {
        SCOPED_TRACE (playing ? "playing" : "stopped");
        fresh();
        main->sceneSamples().decoded()["/lib/loops/groove.wav"] = sine ("/lib/loops/groove.wav", 1.0);
        cellAt (0, 0, 2, "/lib/loops/groove.wav");
        if (playing)
            playAt (host->transport.sampleAtBar (3));
        uiHost.mouseButtonDown = [] { return true; }; // the keys are held down
        main->setScreenPosition (2);
        main->editDock().toggleEditWindowForSelected();
        auto& window = main->editDock().getEditWindow();
        ASSERT_EQ (main->editDock().editWindowChannel(), 2);
        ASSERT_TRUE (window.isVisible());
        ASSERT_EQ (window.getPlayer(), &host->engine.strip (2));
        // Two auditions are started, one on the player whose part will land and one on another
        // player, so that the end of both can be checked.
        ASSERT_TRUE (main->keys().auditionNoteOn (8, 2, 5, 1.0f));
        ASSERT_TRUE (main->keys().auditionNoteOn (1, 1, 4, 1.0f));

        main->scenes().pressCell (0, 0, kobu::ScopeWholeMoment);
        ASSERT_TRUE (renderUntilAdopted());
        EXPECT_TRUE (window.isVisible()) << "nothing closes before the timer finds the landing";
        slowTick();
        ASSERT_EQ (main->scenes().launchState().playingRow, 0);
        EXPECT_EQ (main->editDock().editWindowChannel(), -1);
        EXPECT_FALSE (window.isVisible());
        EXPECT_EQ (window.getPlayer(), nullptr);
        EXPECT_EQ (main->keys().auditionSlot (8).player, -1);
        // The landing shows the screen again, which ends every audition: the
        // rows are bound anew.
        EXPECT_EQ (main->keys().auditionSlot (1).player, -1);

        // Landing again with the window closed leaves it closed.
        main->scenes().pressCell (0, 0, kobu::ScopeWholeMoment);
        ASSERT_TRUE (renderUntilAdopted());
        slowTick();
        EXPECT_EQ (main->editDock().editWindowChannel(), -1);
        EXPECT_FALSE (window.isVisible());
    }
}

TEST_F (ScenesTest, ACellStillLoadingIsNotArmedUntilItsBackgroundLoadIsIn)
{
    const auto file = folder.getChildFile ("pad.wav");
    {
        // The block ends the writer's life before the file is used. Its destructor completes the
        // WAV header and closes the stream; until then the file is not complete.
        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
        // A writer that was created owns the stream and deletes it, so the unique_ptr has to let
        // go or the stream would be deleted twice.
        stream.release();
        juce::AudioBuffer<float> buffer (1, 4800);
        // 4800 frames at 48 kHz are 0.1 s, which is the 0.10 s in the caption at the end of the
        // test.
        for (int i = 0; i < 4800; ++i)
            buffer.setSample (0, i, 0.3f * std::sin ((float) i * 0.02f));
        writer->writeFromAudioSampleBuffer (buffer, 0, 4800);
    }
    const auto path = file.getFullPathName().toStdString();
    auto& cell = cellAt (1, 0, 0, path);
    cell.session.players[0].kit.paths[3] = "/dev/zero"; // not a regular file: an empty entry, never a stall
    // Neither the sample nor the kit pad has an entry in the decoded map yet. Both are needed,
    // also the pad of a part that does not play as a kit.
    EXPECT_FALSE (main->sceneSamples().cellIsReady (cell));

    main->scenes().pressCell (1, 0, kobu::ScopeWholeMoment);
    EXPECT_EQ (main->scenes().launchState().armedRow, -1);
    EXPECT_FALSE (renderUntilAdopted()) << "nothing was pushed";

    main->sceneSamples().ensureSceneSamples();
    // Two paths are asked for: the sample and the one kit pad. The second call below must not add
    // them again.
    EXPECT_EQ (main->sceneSamples().pending().size(), 2u);
    main->sceneSamples().ensureSceneSamples(); // already under way: asked for once
    // Results come in through the message loop, so messages have to be dispatched for the pending
    // list to empty.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return main->sceneSamples().pending().empty(); }));
    ASSERT_NE (main->sceneSamples().decoded()[path], nullptr);
    EXPECT_EQ (main->sceneSamples().decoded()[path]->frames, 4800);
    // The failed load leaves a null entry, and the cell is ready all the same; a bad file does not
    // keep the cell from being launched for good.
    EXPECT_EQ (main->sceneSamples().decoded()["/dev/zero"], nullptr);
    EXPECT_TRUE (main->sceneSamples().cellIsReady (cell));

    main->scenes().pressCell (1, 0, kobu::ScopeWholeMoment);
    EXPECT_EQ (main->scenes().launchState().armedRow, 1);
    ASSERT_TRUE (renderUntilAdopted());
    slowTick();
    EXPECT_EQ (main->scenes().launchState().playingRow, 1);
    EXPECT_EQ (main->players().nameOf (0), dot ("pad  \xc2\xb7  0.10 s"));
}

TEST_F (ScenesTest, ALoadThatFinishesAfterTheComponentWentIsDropped)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i)
    {
        const auto path = "/nowhere/missing-" + std::to_string (i) + ".wav";
        cellAt (0, i % 5, i, path);
        paths.push_back (path);
    }
    main->sceneSamples().ensureSceneSamples();
    main.reset(); // joins the worker; what it posted finds no component
    // Gives the message loop about 50 ms to deliver what the worker posted while no component
    // exists. A callback that still used the old one would touch freed memory here.
    for (int i = 0; i < 5; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // The new component must start with nothing pending and nothing decoded: no late result may
    // find its way into it.
    main = std::make_unique<MainComponent> (*host);
    EXPECT_TRUE (main->sceneSamples().pending().empty());
    EXPECT_TRUE (main->sceneSamples().decoded().empty());
}

TEST_F (ScenesTest, WithNoAudioThreadTheFourthPressFindsTheRingFull)
{
    pump.reset(); // nothing consumes the scene ring
    for (int col = 0; col < 4; ++col)
    {
        main->sceneSamples().decoded()["/lib/a" + std::to_string (col) + ".wav"] = sine ("/lib/a" + std::to_string (col) + ".wav", 0.5);
        cellAt (0, col, 5, "/lib/a" + std::to_string (col) + ".wav");
    }
    // Three launches fit into the ring. Each press replaces the armed cell on the component's
    // side, while the launches pushed before it stay in the ring because nobody takes them out.
    for (int col = 0; col < 3; ++col)
    {
        main->scenes().pressCell (0, col, kobu::ScopeWholeMoment);
        ASSERT_EQ (main->scenes().launchState().armedCol, col);
    }
    // A copy, handed to prepareCell() directly because that returns whether the launch went in.
    // The press after it goes the usual way and must leave the armed state of the third press
    // alone.
    const auto cell = *main->getSceneGrid().cell (0, 3);
    EXPECT_FALSE (main->scenes().prepareCell (cell, kobu::ScopeWholeMoment, -1));
    main->scenes().pressCell (0, 3, kobu::ScopeWholeMoment);
    EXPECT_EQ (main->scenes().launchState().armedRow, 0);
    EXPECT_EQ (main->scenes().launchState().armedCol, 2) << "the armed jump stays as it was";
    EXPECT_EQ (main->scenes().armedSceneCell().name, "cell 0:2");
    // Parts reach the strips with a landing, not with a press. No launch was adopted here, so
    // player index 5 has neither a path nor notes.
    EXPECT_TRUE (main->players().pathOf (5).isEmpty()) << "the strips are unchanged";
    EXPECT_TRUE (main->players().notesOf (5).empty());
}

// ---- dragging a press back -----------------------------------------------------------------------

TEST_F (ScenesTest, DraggingThePressedCellTakesItBackAndSaysHow)
{
    struct Case
    {
        const char* what;
        bool armedBefore, landFirst, playing;
        // A % stands for the bar at the moment of the drag, which is known only at run time and
        // filled in before comparing.
        juce::StringArray lines;
    };
    // The log counts rows and columns from one, so the pressed cell 0:1 appears as 1:2.
    const Case cases[] = {
        { "before its bar, nothing armed", false, false, false,
          { "scenes: press on 1:2 dragged before its bar - un-armed" } },
        { "before its bar, a jump waiting", true, false, true,
          { "scenes: press on 1:2 dragged before its bar - the jump that was waiting is armed again" } },
        { "after it landed, playing", false, true, true,
          { "scenes: press on 1:2 dragged after it landed - reverting to the moment before the press (playing, bar %)",
            "scenes: reverted to the moment before the press" } },
        { "after it landed, stopped", false, true, false,
          { "scenes: press on 1:2 dragged after it landed - reverting to the moment before the press (stopped)",
            "scenes: reverted to the moment before the press" } },
        { "after it landed, a jump waiting", true, true, true,
          { "scenes: press on 1:2 dragged after it landed - reverting to the moment before the press (playing, bar %)",
            "scenes: reverted to the moment before the press" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& t = pressAndJumpCells (c.playing);
        // Bar 40 lies far beyond the bars in which the press and its revert land, so this jump is
        // still waiting when they are done and can be armed again with the same bar.
        if (c.armedBefore)
            main->scenes().armCell (3, 3, *main->getSceneGrid().cell (3, 3), kobu::ScopeWholeMoment, 40);

        main->scenes().pressCell (0, 1, kobu::ScopeWholeMoment);
        main->scenes().dragCell (1, 1); // another cell: nothing
        EXPECT_TRUE (main->scenes().launchState().pressPending);
        // A landing does not end the press: it can still be dragged back, but by then the strips
        // have changed and a revert has to go through the engine.
        if (c.landFirst)
        {
            ASSERT_TRUE (renderUntilAdopted());
            slowTick();
            ASSERT_EQ (main->scenes().launchState().playingCol, 1);
            ASSERT_EQ (main->players().nameOf (4), dot ("b  \xc2\xb7  0.50 s"));
        }
        // Read before the drag, because rendering the revert moves the transport on and the log
        // names the bar of the drag.
        const int64_t bar = t.barAt (t.getPosition());
        main->scenes().dragCell (0, 1);
        EXPECT_FALSE (main->scenes().launchState().pressPending);
        main->scenes().dragCell (0, 1); // a second drag finds no press
        const auto& s = main->scenes().launchState();
        if (c.landFirst)
        {
            // The grid's marks go back at once with the drag, while the strips follow when the
            // revert has landed and a slow tick has found it. That is why the player is checked
            // further down.
            EXPECT_TRUE (s.revertPending);
            EXPECT_EQ (s.playingRow, -1) << "the playing cell of before the press";
            ASSERT_TRUE (renderUntilAdopted());
            slowTick();
            EXPECT_FALSE (s.revertPending);
            EXPECT_TRUE (main->players().pathOf (4).isEmpty()) << "the moment before the press is back";
            EXPECT_TRUE (main->players().notesOf (4).empty());
        }
        juce::StringArray expected;
        for (const auto& line : c.lines)
            expected.add (line.replace ("%", juce::String (bar)));
        EXPECT_EQ (linesOfThisCase(), expected);
        // The jump is back in both ways of dragging: straight away when the press had not landed,
        // and after the revert when it had.
        if (c.armedBefore)
        {
            EXPECT_EQ (s.armedRow, 3);
            EXPECT_EQ (s.armedCol, 3);
            EXPECT_EQ (s.armedBar, 40);
            EXPECT_EQ (main->scenes().armedSceneCell().name, "cell 3:3");
        }
        else
        {
            EXPECT_EQ (s.armedRow, -1);
        }
    }
}

// The scene ring is full when a drag takes a press back, or when the revert
// has landed and the jump that was waiting is armed again: what nothing
// posted is never shown, and so never landed, as armed or reverting.
TEST_F (ScenesTest, ADragTheFullRingRefusesLeavesThePressAsItIsAndAReArmItRefusesIsNotShown)
{
    struct Case
    {
        const char* what;
        bool armedBefore, returnBefore, landFirst, playing;
        bool fullAtTheDrag; // else full when the revert has landed
        int64_t returnBar; // the fill's return left waiting for room; -1 none
        juce::StringArray lines;
    };
    const juce::String full = dot (" -- queue full \xe2\x80\x94 try again");
    const juce::String spent = dot (" -- queue full \xe2\x80\x94 the press stays; launch a cell again to change it");
    const juce::String reverting
        = "scenes: press on 1:2 dragged after it landed - reverting to the moment before the press (playing, bar %)";
    // The last two cases let the drag succeed and fill the ring later, so the revert itself gets
    // through and what follows it is refused.
    const Case cases[] = {
        { "before its bar, nothing armed", false, false, false, false, true, -1,
          { "scenes: press on 1:2 dragged before its bar" + spent } },
        { "before its bar, a jump waiting", true, false, false, true, true, -1,
          { "scenes: press on 1:2 dragged before its bar" + spent } },
        { "after it landed", false, false, true, true, true, -1,
          { "scenes: press on 1:2 dragged after it landed" + spent } },
        { "the jump re-armed after the revert", true, false, true, true, false, -1,
          { reverting, "scenes: reverted to the moment before the press",
            "scenes: the jump that was waiting is not armed again" + full } },
        { "the fill's return re-armed after the revert", false, true, true, true, false, 40,
          { reverting, "scenes: reverted to the moment before the press", "scenes: the fill's return waits" + full } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& t = pressAndJumpCells (c.playing);
        // Bound after the new component was made and valid for this case alone. It refers to the
        // live state, so later checks see each change.
        auto& s = main->scenes().launchState();
        if (c.armedBefore)
        {
            ASSERT_TRUE (main->scenes().armCell (3, 3, *main->getSceneGrid().cell (3, 3), kobu::ScopeWholeMoment, 40));
        }
        if (c.returnBefore)
        {
            // A fill has landed and its return waits for bar 40.
            main->scenes().returnSceneCell() = *main->getSceneGrid().cell (3, 3);
            // Set by hand instead of playing a fill. The engine was given nothing for it, so no
            // return can land by accident.
            s.fillReturnPending = true;
            s.armedBar = 40;
        }
        // Pushes blank launches until the ring refuses one. At least one must go in, which shows
        // that there was still room before. The engine adopts blank launches like others, so they
        // also raise the count that renderUntilAdopted() watches.
        const auto fillRing = [&] {
            int pushed = 0;
            while (host->engine.pushOption (kobu::makeOption()))
                ++pushed;
            EXPECT_GT (pushed, 0);
        };

        main->scenes().pressCell (0, 1, kobu::ScopeWholeMoment);
        if (c.landFirst)
        {
            ASSERT_TRUE (renderUntilAdopted());
            slowTick();
        }
        const int64_t bar = t.barAt (t.getPosition());
        // Filled after the press was pushed, so it is the drag that finds no room and not the
        // press.
        if (c.fullAtTheDrag)
            fillRing();
        main->scenes().dragCell (0, 1);
        // The press is used up even when the ring refuses the drag, so a second drag would not try
        // again.
        EXPECT_FALSE (s.pressPending);
        if (c.fullAtTheDrag)
        {
            EXPECT_FALSE (s.revertPending) << "no revert reached the engine";
            if (c.landFirst)
            {
                EXPECT_EQ (s.playingCol, 1) << "the press still plays";
                // This adoption raises the launch count while no revert is pending. The tick must
                // not take it for one, or it would put the earlier moment back on strips that
                // still play the press.
                ASSERT_TRUE (renderUntilAdopted()); // what filled the ring lands
                slowTick();
                EXPECT_EQ (main->players().nameOf (4), dot ("b  \xc2\xb7  0.50 s")) << "no revert was taken for it";
                EXPECT_EQ (s.armedRow, -1);
            }
            else
            {
                EXPECT_EQ (s.armedRow, 0) << "the press stays armed";
                EXPECT_EQ (s.armedCol, 1);
                EXPECT_EQ (main->scenes().armedSceneCell().name, "cell 0:1");
            }
        }
        else
        {
            ASSERT_TRUE (s.revertPending);
            ASSERT_TRUE (renderUntilAdopted()); // the revert lands; the ring fills before the tick sees it
            // Adopting the revert made room in the ring. Filling it before the tick leaves the
            // revert as landed and refuses what the tick wants to push next.
            fillRing();
            slowTick();
            EXPECT_FALSE (s.revertPending);
            EXPECT_TRUE (main->players().pathOf (4).isEmpty()) << "the moment before the press is back";
            EXPECT_EQ (s.armedRow, -1) << "nothing armed that the engine did not get";
        }

        juce::StringArray expected;
        for (const auto& line : c.lines)
            expected.add (line.replace ("%", juce::String (bar)));
        EXPECT_EQ (linesOfThisCase(), expected);
        EXPECT_FALSE (s.fillReturnPending) << "no return reached the engine";
        // A return is either posted, with fillReturnPending set, or waiting for room, with its bar
        // kept here. For the last case that is 40 and not pending; the others have no return and
        // keep -1.
        EXPECT_EQ (s.fillReturnBar, c.returnBar);
        if (c.returnBar >= 0)
        {
            // Room again: the return that waited is posted.
            ASSERT_TRUE (renderUntilAdopted());
            slowTick();
            EXPECT_TRUE (s.fillReturnPending);
            EXPECT_EQ (s.fillReturnBar, -1);
            EXPECT_EQ (s.armedBar, 40);
            EXPECT_EQ (main->scenes().armedSceneCell().name, "cell 3:3");
        }
        t.setPlaying (false);
    }
}

// A fill's return waits for its bar when a cell is pressed, or a song row
// steps on: the next landing is theirs, and nothing takes it for the return.
TEST_F (ScenesTest, ACellOrASongStepArmedWhileAFillsReturnWaitsLandsAsItselfNotAsTheReturn)
{
    for (const bool songStep : { false, true })
    {
        SCOPED_TRACE (songStep ? "a song row's step" : "a pressed cell");
        auto& t = pressAndJumpCells (true);
        auto& s = main->scenes().launchState();
        if (songStep)
        {
            // One entry whose first value picks column 1, so the song plays the same cell 0:1 that
            // the other case presses and both share the checks below.
            main->getSceneGrid().launchOrders[0] = { { 1, 4 } };
            main->scenes().playSongRow (0);
            ASSERT_TRUE (renderUntilAdopted());
            slowTick();
            ASSERT_EQ (s.songSection, 0);
        }
        // A fill has landed and its return, the moment in cell 3:3, waits.
        main->scenes().returnSceneCell() = *main->getSceneGrid().cell (3, 3);
        s.fillReturnPending = true;
        // The section of the song that the fill broke into; -1 when no song is playing.
        s.interruptedSection = songStep ? 0 : -1;

        if (songStep)
            main->scenes().launchSongEntry (0, -1);
        else
            main->scenes().pressCell (0, 1, kobu::ScopeWholeMoment);
        // Arming something else drops the waiting return at once. If the flag stayed up until the
        // landing, the tick would read that landing as the return.
        EXPECT_FALSE (s.fillReturnPending);
        ASSERT_TRUE (renderUntilAdopted());
        slowTick();
        // Both cells play on the same player, so the caption tells them apart: b is the armed
        // cell, w would be the return.
        EXPECT_EQ (main->players().nameOf (4), dot ("b  \xc2\xb7  0.50 s")) << "the cell that was armed landed";
        EXPECT_EQ (s.playingRow, 0);
        EXPECT_EQ (s.playingCol, 1);
        if (songStep)
        {
            EXPECT_EQ (s.songRow, 0) << "the song goes on";
            EXPECT_EQ (s.songSection, 0);
        }
        t.setPlaying (false);
    }
}

TEST_F (ScenesTest, AFillsCellGoesToTheFillPathAndCountsAsLandedForADrag)
{
    main->sceneSamples().decoded()["/lib/f.wav"] = sine ("/lib/f.wav", 0.5);
    cellAt (2, 0, 1, "/lib/f.wav", true);
    main->scenes().pressCell (2, 0, kobu::ScopePlayersOnly);
    EXPECT_EQ (main->scenes().firedFills(), 1);
    // Nothing is rendered in this test: the press alone fires the fill and arms it. The drag below
    // is still handled as one after a landing and pushes a revert.
    EXPECT_TRUE (main->scenes().launchState().fillArmed);
    EXPECT_EQ (main->scenes().launchState().armedRow, 2) << "the fill is armed for the next bar";
    main->scenes().dragCell (2, 0);
    // A single line is expected, because the revert is under way but has not landed, so its own
    // message is not there yet.
    EXPECT_EQ (linesOfThisCase(), juce::StringArray (
        "scenes: press on 3:1 dragged after it landed - reverting to the moment before the press (stopped)"));
    EXPECT_TRUE (main->scenes().launchState().revertPending);
    EXPECT_FALSE (main->scenes().launchState().fillArmed);
    EXPECT_EQ (main->scenes().launchState().armedRow, -1);
}

// ---- scopes ------------------------------------------------------------------------------------------

TEST_F (ScenesTest, PlayersOnlyKeepsEverySoundAndTheKeyWhileTheWholeMomentShowsTheCellsKey)
{
    const std::string own = "/lib/own.wav", other = "/lib/other.wav";
    main->players().loadStrip (0, own, false, sine (own, 1.0));
    // Differs from the key set on the cell below, 2 major against 9 dorian, so a key that slipped
    // through under players only would show.
    main->getMasterBar().showKey (2, "major");
    main->sceneSamples().decoded()[other] = sine (other, 0.75);
    auto& cell = cellAt (0, 0, 0, other);
    cell.session.root = 9;
    cell.session.mode = 2;
    cell.session.writtenRoot = -1;

    main->scenes().pressCell (0, 0, kobu::ScopePlayersOnly);
    ASSERT_TRUE (renderUntilAdopted());
    slowTick();
    EXPECT_EQ (main->players().pathOf (0), juce::String (own)) << "the player keeps its sound";
    ASSERT_EQ (main->players().notesOf (0).size(), 1u);
    EXPECT_EQ (main->players().notesOf (0)[0].pitch, 60) << "and takes the cell's part";
    EXPECT_EQ (main->getMasterBar().key(), 2);
    EXPECT_EQ (main->getMasterBar().scaleName(), "major");

    // The same cell once more with the other scope, so the changed sound and key can come from the
    // scope alone.
    main->scenes().pressCell (0, 0, kobu::ScopeWholeMoment);
    ASSERT_TRUE (renderUntilAdopted());
    slowTick();
    EXPECT_EQ (main->players().pathOf (0), juce::String (other));
    EXPECT_EQ (main->getMasterBar().key(), 9);
    EXPECT_EQ (main->getMasterBar().scaleName(), "dorian");
}

TEST_F (ScenesTest, ALandingPartOutOfKitStopsItsKitKeyingTheDuckerUnderPlayersOnly)
{
    struct Case
    {
        const char* what;
        kobu::SceneScope scope;
        bool sidechainAfter;
        int lines;
    };
    const Case cases[] = {
        { "players only, the part is no KIT", kobu::ScopePlayersOnly, false, 1 },
        { "the whole moment", kobu::ScopeWholeMoment, true, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fresh();
        // Puts player index 1 into KIT with its kit keying the ducker, the state that the landing
        // has to undo. The engine's flag is raised separately below.
        auto session = main->project().captureSession();
        auto& keyed = session.players[1];
        keyed.mode = kobu::ModeKit;
        keyed.keyed = true;
        keyed.isSidechainSource = true;
        main->project().applySession (session, {});
        ASSERT_TRUE (main->sounds().kitKeyedDuckerOf (1));
        host->engine.strip (1).isSidechainSource = true;

        main->sceneSamples().decoded()["/lib/hats/open.wav"] = sine ("/lib/hats/open.wav", 0.3);
        // cellAt() makes the part a one-shot, so the player leaves KIT with the landing. It also
        // captures the session while the sidechain flag is on, and the whole moment brings that
        // flag along.
        cellAt (0, 0, 1, "/lib/hats/open.wav");
        main->scenes().pressCell (0, 0, c.scope);
        ASSERT_TRUE (renderUntilAdopted());
        slowTick();
        EXPECT_FALSE (main->sounds().kitKeyedDuckerOf (1));
        EXPECT_EQ (host->engine.strip (1).isSidechainSource.load(), c.sidechainAfter);
        int lines = 0;
        for (const auto& line : juce::StringArray::fromLines (kobu::readDiagnostics()))
        {
            // Starts over at each marker, so the count at the end belongs to the current case
            // alone.
            if (line.endsWith ("--- case"))
                lines = 0;
            lines += line.endsWith ("kit: player 2 left KIT by a scene, its kick no longer keys the ducker") ? 1 : 0;
        }
        EXPECT_EQ (lines, c.lines);
    }
}

// ---- what the audio thread hands back ------------------------------------------------------------------

TEST_F (ScenesTest, CollectRetiredFreesEverythingHandedBackOnTheMessageThread)
{
    static DeleterLog log; // outlives the engine, which frees what it still holds at teardown
    const auto messageThread = std::this_thread::get_id();
    // Weak pointers watch the samples without keeping them alive; a strong one here would hold
    // back the frees that the test counts.
    std::vector<std::weak_ptr<const kobu::SampleData>> laneSamples;
    for (int col = 0; col < 5; ++col)
    {
        const std::string path = "/lib/s" + std::to_string (col) + ".wav";
        auto sample = log.own (sineData (path, 0.2));
        laneSamples.push_back (sample);
        main->sceneSamples().decoded()[path] = std::move (sample);
        cellAt (0, col, 3, path);
    }

    // A thread of its own stands for the device's, so what it frees would
    // show under another thread id.
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        while (! stop.load())
        {
            pump->runBlocks (1);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });
    for (int round = 0; round < 15; ++round)
    {
        // Read before the press, because the audio thread runs on its own and may adopt the launch
        // before the next line is reached.
        const int before = host->engine.optionsAdopted.load();
        main->scenes().pressCell (0, round % 5, kobu::ScopeWholeMoment);
        // New notes each round for a player that no cell runs on, so patterns sent directly to a
        // strip are exchanged along with those of the scenes.
        main->players().setPlayerNotes (7, { kobu::Note { 0.0, 0.5, 48 + round, 0.7f } });
        if (! kobu::test::dispatchUntil ([&] { return host->engine.optionsAdopted.load() != before; }))
        {
            // Not a fatal assertion: that would return with the thread still running, and
            // destroying a joinable std::thread ends the program.
            ADD_FAILURE() << "round " << round << " did not land";
            break;
        }
        slowTick();
    }
    stop = true;
    // After the join no other thread uses the engine, so this one can push into the retired rings
    // in the audio thread's place.
    audio.join();
    EXPECT_EQ (pump->allocations(), 0u) << "adopting snapshots allocates nothing on the audio thread";

    // Stem and kit sets handed back, as the audio thread would.
    auto& state = host->engine.strip (3);
    ASSERT_TRUE (state.retiredStems.push (log.own (new kobu::stems::StemSet (nullptr, false))));
    auto kit = std::make_shared<kobu::KitSet>();
    // The pad's sample is logged, the set around it is not. Freeing the kit therefore adds one to
    // the count through its pad, and the stem set above adds the other.
    kit->pads[0] = log.own (sineData ("/lib/kick.wav", 0.1));
    ASSERT_TRUE (state.kit.retiredKits.push (std::shared_ptr<const kobu::KitSet> (std::move (kit))));

    main->sceneSamples().decoded().clear(); // only the rings and the engine hold them now
    main->players().collectRetired();
    EXPECT_EQ (host->engine.popRetiredOption(), nullptr);
    for (int p = 0; p < MainComponent::kPlayers; ++p)
    {
        auto& ps = host->engine.strip (p);
        EXPECT_TRUE (ps.retiredSamples.empty());
        EXPECT_TRUE (ps.retiredPatterns.empty());
        EXPECT_TRUE (ps.retiredSlices.empty());
        EXPECT_TRUE (ps.retiredStems.empty());
        EXPECT_TRUE (ps.kit.retiredKits.empty());
    }
    int freed = 0;
    for (const auto& w : laneSamples)
        freed += w.expired() ? 1 : 0;
    // Not all five need be gone, since the engine may still hold the samples of snapshots it uses.
    EXPECT_GE (freed, 3) << "the snapshots that landed and were replaced took their samples with them";
    // The freed lane samples plus two: the stem set and the kit's pad.
    EXPECT_GE (log.count.load(), freed + 2);
    for (const auto id : log.threads)
        EXPECT_EQ (id, messageThread);
}

TEST_F (ScenesTest, CollectRetiredHandsAPendingKitSetToItsRing)
{
    // Without the pump nothing takes kit sets out, so the ring stays full until the test itself
    // pops one.
    pump.reset();
    auto& ring = host->engine.strip (6).kit.kitRing;
    while (ring.push (std::make_shared<const kobu::KitSet>())) {}
    main->sounds().setKit (6, {}, true, "test", -1, false);
    // The set arrives through the message loop, finds the ring full and is kept as pending.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return main->sounds().pendingKitSetOf (6) != nullptr; }));
    main->players().collectRetired();
    EXPECT_NE (main->sounds().pendingKitSetOf (6), nullptr) << "still no room";
    std::shared_ptr<const kobu::KitSet> taken;
    // Makes room for one set, and the next collectRetired() moves the pending one in and clears
    // it.
    ASSERT_TRUE (ring.pop (taken));
    main->players().collectRetired();
    EXPECT_EQ (main->sounds().pendingKitSetOf (6), nullptr);
}
} // namespace
