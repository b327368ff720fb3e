// Deck actions of the main component against the real transport and the real
// deck player, rendered block by block, with tracks decoded from WAV files
// written for each test and a millisecond counter the test moves by hand.

#include "common/UiTestKit.h"
#include "edit/EditWindow.h"
#include "master/MasterBar.h"
#include "shell/MainComponent.h"
#include "strips/StripComponent.h"

#include "AudioPump.h"
#include "kobu/AudioHost.h"
#include "kobu/DeckMailbox.h"
#include "kobu/Diagnostics.h"
#include "kobu/SampleLoader.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
using Act = kobu::ui::deck::Act;
using kobu::DeckCommand;
using kobu::DeckStatus;

// The value a track slot's waitingLoopBar holds while no loop pad is waiting. The tests compare
// against it to tell a dropped or finished wait from one for a real bar.
constexpr int kNoWait = std::numeric_limits<int>::min();
// Separator between the parts of a diagnostics line. It goes through fromUTF8 because the middle
// dot is outside ASCII, which a plain char literal given to juce::String must not be.
const juce::String kDot = juce::String::fromUTF8 (" \xc2\xb7 ");

// Fixture around one audio host, one main component and one pump. A deck action changes the
// component's settings and posts commands into a strip's ring, and the deck takes them out only
// when the pump renders a block. Between the two a test can read, fill or empty the ring. What the
// deck did then comes back through its published status, and what the component did through the
// diagnostics lines.
class DeckActionsTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Captures this, not a copy of the value, so a test moves the component's clock simply by
        // adding to nowMs.
        uiHost.nowMs = [this] { return nowMs; };
        main = std::make_unique<MainComponent> (host, MainComponent::Seams { nullptr, &uiHost });
        pump = std::make_unique<kobu::test::AudioPump> (host.engine, host.transport);
        // Uses the same 48000 as the WAV files from trackFile. renderUntil depends on this worker,
        // as it waits for the stretchers that the worker supplies.
        host.stretchWorker.start (48000); // the decks' stretchers
    }
    void TearDown() override
    {
        // Takes things down in the reverse order of SetUp: first the worker, then the pump that
        // was built on the host's engine and transport, then the component that was given uiHost.
        // The base class goes last.
        host.stretchWorker.stop();
        pump.reset();
        main.reset();
        UiTest::TearDown();
    }

    kobu::PlayerState& strip (int i) { return host.engine.strip (i); }
    // Reflects the last rendered block. A command that still waits in the ring does not show here,
    // so tests run the pump between an action and a check of the status.
    DeckStatus status (int i = 0) { return strip (i).readDeckStatus(); }

    /** A stereo WAV of a quiet sine, decoded the way a strip decodes a file. */
    std::shared_ptr<const kobu::SampleData> trackFile (double seconds)
    {
        auto file = folder.getChildFile ("track.wav");
        // Every call writes the same file name, and a JUCE file output stream appends to an
        // existing file. Without the delete a second track would land behind the first one.
        file.deleteFile();
        {
            // The inner scope ends the writer's life before the file is read back. Its destructor
            // completes the WAV header and closes the stream, so loading inside the scope could
            // see an incomplete file.
            auto stream = file.createOutputStream();
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 16, {}, 0));
            // The writer owns the stream from here on and deletes it. Keeping it in the unique_ptr
            // as well would delete it twice.
            stream.release();
            // Sixty seconds give 60 * 48000 = 2,880,000 frames.
            const int frames = (int) (seconds * 48000.0);
            juce::AudioBuffer<float> buffer (2, frames);
            // Both channels get the same wave. A step of 0.03 radians per frame is 0.03 * 48000 /
            // (2 * pi), or about 229 Hz, at a peak of 0.2.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < frames; ++i)
                    buffer.setSample (c, i, 0.2f * std::sin ((float) i * 0.03f));
            writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        }
        return kobu::loadSampleData (file.getFullPathName());
    }

    /** A 60-second track at 120 BPM on the strip's deck, stopped at bar 0. */
    void loadTrack (int i = 0)
    {
        // At 120 BPM a beat lasts 0.5 s and a bar of four beats 2 s, so the 60 seconds hold bars 0
        // to 29. The bar numbers used in the tests stay below that. A failed ASSERT in this helper
        // leaves the helper only, and the calling test runs on.
        auto sample = trackFile (60.0);
        ASSERT_NE (sample, nullptr);
        ASSERT_TRUE (kobu::pushTrackLoad (strip (i).deck.trackRing, sample, 120.0, 0.0, 0, 0.0));
        // The push only queues the track. The deck picks it up while rendering, so hasTrack and
        // the loaded status can be checked only after some blocks.
        pump->runBlocks (2);
        ASSERT_TRUE (strip (i).deck.hasTrack.load());
        ASSERT_TRUE (status (i).loaded);
    }

    /** Renders until the condition holds (at most ten seconds of audio). The
        blocks run far faster than a device's; while the deck has no spare
        stretcher the worker gets the real time a device would give it. */
    template <typename Condition> bool renderUntil (Condition done)
    {
        // One real-time limit for the whole call, not for each block. Once it has passed, the loop
        // below stops waiting for stretchers and renders its remaining blocks at full speed, so a
        // stalled worker cannot hang the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        for (int i = 0; i < 940; ++i)
        {
            if (done())
                return true;
            // An empty ring means that no spare stretcher is ready. Only strip 0's ring is
            // watched, which is the strip that every caller here renders.
            while (strip (0).stretcherRing.empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            pump->runBlocks (1);
        }
        // The loop tests the condition before each block, so the effect of the very last block is
        // seen only by this extra check.
        return done();
    }

    /** The master plays and the strip's deck with it. */
    void playDeck (int i = 0)
    {
        // Both parts are needed: the transport has to run, and the strip has to be asked to start.
        // The start may land some blocks later, so the helper renders until the status reports a
        // playing voice with a rate above zero.
        host.transport.setPlaying (true);
        strip (i).launchRequest.store (1);
        ASSERT_TRUE (renderUntil ([&] { return status (i).playing && status (i).rate > 0.0; }))
            << "the deck's voice plays";
    }

    /** What waits in the strip's command ring, left in place. */
    std::vector<DeckCommand> waiting (int i = 0)
    {
        // Pops everything first and pushes it back afterwards in the same order. Pushing inside
        // the pop loop would feed the loop its own entries and never end. The push results need no
        // check, as the ring has just held the same number of commands. Call this only between
        // blocks, because the deck reads from the same ring.
        std::vector<DeckCommand> out;
        for (DeckCommand c; strip (i).deck.commandRing.pop (c);)
            out.push_back (c);
        for (const auto& c : out)
            strip (i).deck.commandRing.push (c);
        return out;
    }
    std::vector<int> waitingKinds (int i = 0)
    {
        std::vector<int> kinds;
        for (const auto& c : waiting (i))
            kinds.push_back (c.kind);
        return kinds;
    }
    /** Fills the ring with commands the deck ignores (a jump by no bars). */
    void fillRing (int i = 0)
    {
        DeckCommand idle;
        idle.kind = DeckCommand::JumpBars;
        // Stops at the first refused post, which leaves the ring full. The next command the
        // component tries to post is then refused too, which is how the tests reach the retry
        // paths.
        while (strip (i).deck.post (idle))
        {
        }
    }
    void emptyRing (int i = 0)
    {
        // Throws the commands away without the deck seeing them. This makes room after fillRing,
        // and it also isolates the commands of the next action.
        for (DeckCommand c; strip (i).deck.commandRing.pop (c);)
        {
        }
    }

    static juce::StringArray deckLines()
    {
        juce::StringArray out;
        // Keeps each matching line from the marker on and cuts whatever stands before it, so that
        // tests can compare whole lines. The order is that of the log, with the newest line last.
        for (const auto& line : juce::StringArray::fromLines (kobu::readDiagnostics()))
            if (line.contains ("deck: strip "))
                out.add (line.fromFirstOccurrenceOf ("deck: strip ", true, false));
        return out;
    }
    static juce::String lastDeckLine()
    {
        const auto lines = deckLines();
        return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
    }
    /** The action text of the last line: what follows the strip number up to " pressed at". */
    static juce::String lastAction()
    {
        // Works for strip 1 only. From "deck: strip 1 QUANT 1/16 pressed at master beat 0.000" it
        // returns "QUANT 1/16". A newest line of another strip gives an empty string, and a line
        // without " pressed at master beat" comes back whole after the strip number.
        return lastDeckLine().fromFirstOccurrenceOf ("strip 1 ", false, false).upToFirstOccurrenceOf (
            " pressed at master beat", false, false);
    }

    // Declared before main and pump, which are built on it. Members are destroyed in reverse
    // order, so the host outlives both even if TearDown did not reset them.
    kobu::AudioHost host;
    kobu::ui::Host uiHost;
    std::unique_ptr<MainComponent> main;
    std::unique_ptr<kobu::test::AudioPump> pump;
    // The time in milliseconds that the component sees. It stands still unless a test adds to it,
    // so timeouts do not depend on how long the rendering takes.
    double nowMs = 1000.0;
};

// --- settings ---------------------------------------------------------------------------

TEST_F (DeckActionsTest, SettingsAreClampedPostedAndShown)
{
    // Held by reference, so the checks in the loop below see each change without fetching the
    // settings again.
    const auto& deck = main->decks().deckSettingsOf (0);
    EXPECT_EQ (deck.launch, kobu::ui::deck::Bar);
    EXPECT_EQ (deck.loopIndex, 3);
    EXPECT_EQ (deck.jumpIndex, 5);

    struct Case
    {
        Act act;
        int value;
        int launch, loopIndex, jumpIndex;
        const char* text;
    };
    // The rows build on each other: each one expects the settings left by the rows before it, so
    // their order matters. Values outside a range go to its nearest end, as with loop index 12,
    // which becomes 7. Loop lengths double with each index from 1/4 bar at 0, so 3 is 2 bars and 7
    // is 32. Jump lengths double too, with 2 for 4 bars and 6 for 64.
    const Case cases[] = {
        { Act::Quant, 9, 2, 3, 5, "QUANT NOW" },
        { Act::Quant, -5, 0, 3, 5, "QUANT BAR" },
        { Act::Quant, 1, 1, 3, 5, "QUANT 1/16" },
        { Act::LoopLength, 12, 1, 7, 5, "LOOP length 32" },
        { Act::LoopLength, -3, 1, 0, 5, "LOOP length 1/4" },
        { Act::JumpLength, 9, 1, 0, 6, "JUMP length 64" },
        { Act::JumpLength, 2, 1, 0, 2, "JUMP length 4" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // No block is rendered in this test, so commands would pile up from case to case. Emptying
        // the ring leaves just what this action posts.
        emptyRing();
        main->decks().deckAction (0, c.act, c.value);
        EXPECT_EQ ((int) deck.launch, c.launch);
        EXPECT_EQ (deck.loopIndex, c.loopIndex);
        EXPECT_EQ (deck.jumpIndex, c.jumpIndex);
        EXPECT_EQ (lastAction(), c.text);
        const auto kinds = waitingKinds();
        if (c.act == Act::Quant)
        {
            // Only the launch grid has to reach the deck at once. The command carries the clamped
            // value, so a request for 9 is posted as 2.
            ASSERT_EQ (kinds, std::vector<int> { DeckCommand::SetLaunch });
            EXPECT_EQ (waiting()[0].grid, c.launch);
        }
        else
            EXPECT_TRUE (kinds.empty()) << "no loop is engaged: a length change only changes the setting";

        auto& shown = main->stripRow (0).deckControls();
        EXPECT_EQ ((int) shown.shownLaunch(), c.launch);
        EXPECT_EQ (shown.shownLoopIndex(), c.loopIndex);
        EXPECT_EQ (shown.shownJumpIndex(), c.jumpIndex);
    }

    // The whole line of a deck without a grid.
    EXPECT_EQ (lastDeckLine(),
        "deck: strip 1 JUMP length 4 pressed at master beat 0.000" + kDot + "its beat -" + kDot + "QUANT 1/16");

    // A strip of another screen keeps its own settings and shows them when its screen comes.
    main->setScreen (1);
    // Actions take a row on the current screen, while deckSettingsOf takes the strip's own index.
    // With eight strips to a screen, row 1 on screen 1 is strip 1 * 8 + 1 = 9.
    main->decks().deckAction (1, Act::LoopLength, 5);
    EXPECT_EQ (main->decks().deckSettingsOf (9).loopIndex, 5);
    EXPECT_EQ (main->decks().deckSettingsOf (1).loopIndex, 3);
    EXPECT_EQ (main->stripRow (1).deckControls().shownLoopIndex(), 5);
    EXPECT_EQ (main->stripRow (0).deckControls().shownLoopIndex(), 3) << "strip 9's row shows strip 9";
    main->setScreen (0);
    // Index 0 is what the LoopLength row with -3 left on this strip. Changing screens has not
    // altered it.
    EXPECT_EQ (main->stripRow (0).deckControls().shownLoopIndex(), 0);
    EXPECT_EQ (main->stripRow (1).deckControls().shownLoopIndex(), 3);

    // The edit window's controls show the settings of the row it shows, and
    // its presses (EDIT aside, which is its own) act on that strip.
    // Every bind builds the window's deck controls anew.
    auto window = [this]() -> kobu::ui::DeckControls& { return main->editDock().getEditWindow().deckControls(); };
    // The controls are fetched through the lambda at each use, because a reference kept from
    // before a bind would dangle after it.
    main->editDock().bindEditWindow (1);
    EXPECT_EQ (window().shownLoopIndex(), 3);
    // The action names the row, not the window, and yet the window must follow, since it is bound
    // to that row.
    main->decks().deckAction (1, Act::LoopLength, 6);
    EXPECT_EQ (window().shownLoopIndex(), 6);
    main->editDock().bindEditWindow (0);
    EXPECT_EQ (window().shownLoopIndex(), 0);
    // The opposite direction: a press inside the window has to reach the strip's settings and from
    // there the controls in the strip's row.
    window().trigger (Act::JumpLength, 4);
    EXPECT_EQ (main->decks().deckSettingsOf (0).jumpIndex, 4);
    EXPECT_EQ (main->stripRow (0).deckControls().shownJumpIndex(), 4);
    const int lines = deckLines().size();
    window().trigger (Act::Edit, 0);
    EXPECT_EQ (deckLines().size(), lines);
}

TEST_F (DeckActionsTest, ANewStripJumps32BarsAndLoops2Bars)
{
    // Starts from the untouched settings, jump index 5 for 32 bars and loop index 3 for 2 bars.
    // Without a rendered block the three commands stay in the ring in the order of the presses.
    main->decks().deckAction (0, Act::JumpForward, 0);
    EXPECT_EQ (lastAction(), "JUMP +32 bars");
    main->decks().deckAction (0, Act::JumpBack, 0);
    EXPECT_EQ (lastAction(), "JUMP -32 bars");
    main->decks().deckAction (0, Act::Loop, 0);
    EXPECT_EQ (lastAction(), "LOOP armed at the start point, 2 bars");
    const auto sent = waiting();
    ASSERT_EQ (sent.size(), 3u);
    EXPECT_EQ (sent[0].kind, DeckCommand::JumpBars);
    EXPECT_EQ (sent[0].bar, 32);
    // A jump back is the same JumpBars command with a negative count.
    EXPECT_EQ (sent[1].bar, -32);
    EXPECT_EQ (sent[2].kind, DeckCommand::LoopSet);
    EXPECT_EQ (sent[2].value, 2.0);
}

TEST_F (DeckActionsTest, ActionsThatDoNothingWriteNothing)
{
    // Brings both lengths to their lowest index, so that the halving below has nowhere to go.
    // These lines are written before the count is taken.
    main->decks().deckAction (0, Act::LoopLength, 0);
    main->decks().deckAction (0, Act::JumpLength, 0);
    const int before = deckLines().size();
    emptyRing();
    main->decks().deckAction (0, Act::LoopHalf, 0); // already 1/4
    main->decks().deckAction (0, Act::Edit, 0);
    main->decks().deckAction (0, Act::LoopLength, 7);
    main->decks().deckAction (0, Act::LoopDouble, 0); // already 32
    // At the ends of the range, halving and doubling change nothing and write no line. Only the
    // step from index 0 to 7 counts.
    EXPECT_EQ (deckLines().size(), before + 1) << "only the length change is logged";
    EXPECT_EQ (main->decks().deckSettingsOf (0).loopIndex, 7);
    EXPECT_TRUE (waiting().empty());

    // Halving and doubling move the setting and, without an engaged loop, post nothing.
    main->decks().deckAction (0, Act::LoopHalf, 0);
    EXPECT_EQ (lastAction(), "LOOP 1/2 to 16");
    main->decks().deckAction (0, Act::LoopDouble, 0);
    EXPECT_EQ (lastAction(), "LOOP x2 to 32");
    EXPECT_TRUE (waiting().empty());

    // An act outside the table: no command, a line with no action text.
    main->decks().deckAction (0, (Act) 42, 0);
    // The two spaces after the strip number are what remains around an empty action text.
    EXPECT_TRUE (lastDeckLine().startsWith ("deck: strip 1  pressed at master beat"));
    EXPECT_TRUE (waiting().empty());

    // Slots that name no strip.
    main->setScreen (2);
    main->decks().deckAction (8, Act::Quant, 2);
    main->decks().deckAction (-1, Act::Quant, 2);
    main->decks().deckJumpToBar (8, 3);
    main->decks().deckHotCue (8, 3);
    main->decks().deckLoopPad (8, 3, 1.0);
    main->decks().deckJump (8, 1.0);
    main->decks().deckJumpTo (8, 1.0);
    // The four lines since the count are the length change to 32, the halving to 16, the doubling
    // back to 32 and the unknown act. None of the seven calls on slots without a strip added one.
    EXPECT_EQ (deckLines().size(), before + 4);
}

// --- LOOP -------------------------------------------------------------------------------

TEST_F (DeckActionsTest, LoopArmsDisarmsEngagesResizesAndExits)
{
    loadTrack();

    main->decks().deckAction (0, Act::Loop, 0);
    EXPECT_EQ (lastAction(), "LOOP armed at the start point, 2 bars");
    // The LOOP button acts on what the deck reports. This block lets the deck take the command and
    // publish the armed loop, so that the next press can disarm it instead of arming it again.
    pump->runBlocks (1);
    ASSERT_EQ (status().waiting, DeckStatus::WaitStoppedLoop);
    main->decks().deckAction (0, Act::Loop, 0);
    EXPECT_EQ (lastAction(), "LOOP disarmed");
    EXPECT_EQ (waitingKinds(), std::vector<int> { DeckCommand::LoopExit });
    pump->runBlocks (1);
    EXPECT_FALSE (status().loopOn);

    playDeck();
    main->decks().deckAction (0, Act::Loop, 0);
    EXPECT_EQ (lastAction(), "LOOP in 2 bars");
    ASSERT_EQ (waiting().size(), 1u);
    EXPECT_EQ (waiting()[0].kind, DeckCommand::LoopSet);
    EXPECT_EQ (waiting()[0].value, 2.0);
    // Waits until the loop is on and no longer just armed. The length change below is meant to hit
    // an engaged loop, the case in which it posts a command as well as changing the setting.
    ASSERT_TRUE (renderUntil ([&] {
        const auto s = status();
        return s.loopOn && s.waiting != DeckStatus::WaitLoopArmed;
    }));

    main->decks().deckAction (0, Act::LoopLength, 5);
    EXPECT_EQ (lastAction(), "LOOP length 8, the loop resized");
    ASSERT_EQ (waiting().size(), 1u);
    EXPECT_EQ (waiting()[0].kind, DeckCommand::LoopSet);
    // Index 5 stands for 8 bars. The deck gets the length in bars, not the index.
    EXPECT_EQ (waiting()[0].value, 8.0);
    pump->runBlocks (2);
    main->decks().deckAction (0, Act::LoopHalf, 0);
    // Halving an engaged loop has a command of its own, unlike a new length, which is sent as
    // another LoopSet.
    EXPECT_EQ (waitingKinds(), std::vector<int> { DeckCommand::LoopHalve });
    pump->runBlocks (2);

    main->decks().deckAction (0, Act::Loop, 0);
    // The same button and act as at the start of the test, but with the loop engaged it posts an
    // exit.
    EXPECT_EQ (lastAction(), "LOOP exit");
    EXPECT_EQ (waitingKinds(), std::vector<int> { DeckCommand::LoopExit });
    EXPECT_TRUE (lastDeckLine().contains (kDot + "its beat ")) << lastDeckLine();
    // A deck without a grid logs a dash in this place, so a match would mean that the beat was
    // missing. A negative beat would match as well.
    EXPECT_FALSE (lastDeckLine().contains ("its beat -")) << "a gridded deck has a beat";
    EXPECT_EQ (pump->allocations(), 0u);
}

// --- CUE --------------------------------------------------------------------------------

TEST_F (DeckActionsTest, CueOnAStoppedMasterStartsItAndItsReleaseStopsItAgain)
{
    loadTrack();
    // The test depends on this: the component remembers that it started the master only if the
    // master was stopped when CUE went down.
    ASSERT_FALSE (host.transport.isPlaying());

    main->decks().deckAction (0, Act::CueDown, 0);
    EXPECT_EQ (lastAction(), "CUE held, the master started for it");
    EXPECT_TRUE (host.transport.isPlaying());
    EXPECT_EQ (waitingKinds(), std::vector<int> { DeckCommand::CueDown });
    // This flag is what lets a later tick stop the master again. It belongs to the strip's track
    // slot, not to the transport.
    EXPECT_TRUE (main->decks().trackSlotOf (0).cueStartedMaster);
    ASSERT_TRUE (renderUntil ([&] { return status().cueHeld && status().playing; }));

    // Held, the master keeps playing however many ticks pass.
    for (int i = 0; i < 5; ++i)
        main->decks().tickDeck (0);
    EXPECT_TRUE (host.transport.isPlaying());

    main->decks().deckAction (0, Act::CueUp, 0);
    EXPECT_EQ (lastAction(), "CUE released");
    EXPECT_EQ (waitingKinds(), std::vector<int> { DeckCommand::CueUp });
    // The deck has to report that it stopped before the ticks are counted, since ticks do not stop
    // the master while the cue still plays.
    ASSERT_TRUE (renderUntil ([&] { return ! status().playing; }));

    main->decks().tickDeck (0);
    main->decks().tickDeck (0);
    EXPECT_TRUE (host.transport.isPlaying()) << "two ticks are not enough";
    // The third tick with the deck at rest stops the master and clears the flag. The release
    // itself only posts CueUp and leaves the transport running.
    main->decks().tickDeck (0);
    EXPECT_FALSE (host.transport.isPlaying());
    EXPECT_FALSE (main->decks().trackSlotOf (0).cueStartedMaster);
    EXPECT_EQ (lastDeckLine(), "deck: strip 1 CUE let go" + kDot + "the master stopped again");

    // CUE again with the master already playing: it is not stopped afterwards.
    host.transport.setPlaying (true);
    pump->runBlocks (2);
    main->decks().deckAction (0, Act::CueDown, 0);
    EXPECT_EQ (lastAction(), "CUE held");
    // With the flag unset, nothing ties the master to this press, so letting go of CUE will not
    // stop it.
    EXPECT_FALSE (main->decks().trackSlotOf (0).cueStartedMaster);
    EXPECT_EQ (pump->allocations(), 0u);
}

TEST_F (DeckActionsTest, CueLetGoOverThePlayButtonPlaysOn)
{
    loadTrack();
    host.transport.setPlaying (true);
    pump->runBlocks (2);
    main->decks().deckAction (0, Act::CueDown, 0);
    EXPECT_EQ (lastAction(), "CUE held");
    ASSERT_TRUE (renderUntil ([&] { return status().cueHeld; }));

    // The last argument tells how the button was let go: 1 means over the play button, 0 a plain
    // release. With 1 a launch request goes out in place of CueUp, because CueUp would stop the
    // deck.
    main->decks().deckAction (0, Act::CueUp, 1);
    EXPECT_EQ (lastAction(), "CUE let go over the play button: plays on");
    EXPECT_TRUE (waiting().empty()) << "no deck command";
    EXPECT_EQ (strip (0).launchRequest.load(), 1);
    ASSERT_TRUE (renderUntil ([&] { return ! status().cueHeld; })) << "the start lands on the next bar";
    // Renders on past the moment the hold ends, so that a deck which stopped shortly after it
    // would be caught.
    pump->runBlocks (20);
    EXPECT_TRUE (status().playing) << "plays on";

    // Off the cue on a stopped deck, CUE sets the cue where the deck stands.
    host.transport.setPlaying (false);
    ASSERT_TRUE (renderUntil ([&] { return ! status().playing; }));
    // Twenty seconds at 2 s a bar is bar 10, away from the cue. The blocks that follow let the
    // deck take the new position, which the CUE press then reads.
    main->decks().deckJumpTo (0, 20.0);
    pump->runBlocks (2);
    main->decks().deckAction (0, Act::CueDown, 0);
    EXPECT_EQ (lastAction(), "CUE set here");
    // Setting the cue plays nothing, so unlike a held CUE it leaves the master stopped.
    EXPECT_FALSE (host.transport.isPlaying());
}

// --- hot cues and loop pads -------------------------------------------------------------

TEST_F (DeckActionsTest, HotCuesStartTheMasterAndASecondPressCancelsTheWait)
{
    loadTrack();
    main->decks().deckHotCue (0, 4);
    // One press writes two lines here, first the one for starting the master and then the one for
    // the cue, so the test looks at the last two.
    const auto lines = deckLines();
    ASSERT_GE (lines.size(), 2);
    EXPECT_EQ (lines[lines.size() - 2], "deck: strip 1 hot cue on a stopped master" + kDot + "the master started for it");
    EXPECT_EQ (lines[lines.size() - 1], "deck: strip 1 hot cue bar 4 pressed in its bar 0" + kDot + "stopped: starts from it");
    EXPECT_TRUE (host.transport.isPlaying());
    ASSERT_EQ (waiting().size(), 1u);
    EXPECT_EQ (waiting()[0].kind, DeckCommand::LaunchBar);
    EXPECT_EQ (waiting()[0].bar, 4);

    pump->runBlocks (2);
    playDeck();
    main->decks().deckHotCue (0, 16);
    EXPECT_TRUE (lastDeckLine().startsWith ("deck: strip 1 hot cue bar 16 pressed in its bar ")) << lastDeckLine();
    EXPECT_FALSE (lastDeckLine().contains ("stopped"));
    // The deck publishes the wait and its bar only after it has taken the command. The second
    // press on bar 16 is meant to meet exactly that wait.
    pump->runBlocks (1);
    ASSERT_EQ (status().waiting, DeckStatus::WaitBarJump);
    ASSERT_EQ (status().waitingBar, 16);

    main->decks().deckHotCue (0, 16);
    EXPECT_EQ (lastDeckLine(), "deck: strip 1 hot cue bar 16" + kDot + "pressed again: its wait cancelled");
    // The cancel travels as a LaunchBar too, so its kind alone does not tell it from a launch. The
    // proof is the deck's wait, which is gone after the next block.
    EXPECT_EQ (waitingKinds(), std::vector<int> { DeckCommand::LaunchBar });
    pump->runBlocks (1);
    EXPECT_EQ (status().waiting, DeckStatus::WaitNothing);
    EXPECT_EQ (pump->allocations(), 0u);
}

TEST_F (DeckActionsTest, ALoopPadWaitsForItsBarAndAFullRingKeepsTheWait)
{
    loadTrack();
    playDeck();
    main->decks().deckLoopPad (0, 8, 4.0);
    EXPECT_EQ (lastDeckLine(), "deck: strip 1 hot cue bar 8 with its loop of 4.00 bars");
    // On a playing deck the pad sends only the jump. The loop stays in the track slot until a tick
    // finds the deck in bar 8, and only then is it posted.
    EXPECT_EQ (main->decks().trackSlotOf (0).waitingLoopBar, 8);
    EXPECT_EQ (waitingKinds(), std::vector<int> { DeckCommand::LaunchBar });

    // Until the jump lands, ticks leave the wait alone.
    pump->runBlocks (1);
    main->decks().tickDeck (0);
    EXPECT_EQ (main->decks().trackSlotOf (0).waitingLoopBar, 8);
    // Checks the bar together with the wait, so that the test goes on only when the deck stands in
    // bar 8 and no jump is outstanding.
    ASSERT_TRUE (renderUntil ([&] {
        const auto s = status();
        return s.bar == 8 && s.waiting != DeckStatus::WaitBarJump;
    }));

    // Filled after the landing and before the tick, so the tick finds its bar reached but cannot
    // post the loop. It has to keep the wait and write nothing, or the loop would be lost.
    fillRing();
    const int lines = deckLines().size();
    main->decks().tickDeck (0);
    EXPECT_EQ (main->decks().trackSlotOf (0).waitingLoopBar, 8) << "the full ring refused the loop";
    EXPECT_EQ (deckLines().size(), lines);
    emptyRing();

    // One second later is still within the time a pad may wait, so the retry succeeds now that the
    // ring has room.
    nowMs += 1000.0;
    main->decks().tickDeck (0);
    EXPECT_EQ (main->decks().trackSlotOf (0).waitingLoopBar, kNoWait);
    EXPECT_EQ (lastDeckLine(), "deck: strip 1 landed in bar 8" + kDot + "its loop of 4.00 bars on");
    ASSERT_EQ (waiting().size(), 1u);
    EXPECT_EQ (waiting()[0].kind, DeckCommand::LoopSet);
    EXPECT_EQ (waiting()[0].value, 4.0);
    pump->runBlocks (2);
    EXPECT_TRUE (status().loopOn);
    EXPECT_EQ (pump->allocations(), 0u);
}

TEST_F (DeckActionsTest, ALoopPadWhoseBarNeverComesGivesUpSilently)
{
    loadTrack();
    playDeck();
    // No block is rendered after this press, so the jump cannot land and only the clock can end
    // the wait.
    main->decks().deckLoopPad (0, 12, 2.0);
    const int lines = deckLines().size();
    nowMs += 8000.0;
    main->decks().tickDeck (0);
    EXPECT_EQ (main->decks().trackSlotOf (0).waitingLoopBar, 12) << "8000 ms are allowed";
    // The press came at 1000 ms. At 9000 exactly 8000 ms have passed and the wait still holds,
    // while at 9001 it is dropped, so the limit itself is included.
    nowMs += 1.0;
    main->decks().tickDeck (0);
    EXPECT_EQ (main->decks().trackSlotOf (0).waitingLoopBar, kNoWait);
    EXPECT_EQ (deckLines().size(), lines);

    // A second press while the pad waits cancels the wait and its loop.
    main->decks().deckLoopPad (0, 12, 2.0);
    // Nothing has been rendered between the two presses, so the deck's status cannot show the wait
    // yet. The press is recognised by what the component itself remembers.
    main->decks().deckLoopPad (0, 12, 2.0);
    EXPECT_EQ (lastDeckLine(), "deck: strip 1 loop pad bar 12 pressed again" + kDot + "its wait and its loop cancelled");
    EXPECT_EQ (main->decks().trackSlotOf (0).waitingLoopBar, kNoWait);

    // A hot cue replaces a waiting pad.
    main->decks().deckLoopPad (0, 12, 2.0);
    main->decks().deckHotCue (0, 20);
    EXPECT_EQ (main->decks().trackSlotOf (0).waitingLoopBar, kNoWait);
}

TEST_F (DeckActionsTest, ALoopPadOnAStoppedDeckArmsItsLoopAtOnce)
{
    loadTrack();
    main->decks().deckLoopPad (0, 8, 4.0);
    EXPECT_EQ (lastDeckLine(), "deck: strip 1 hot cue bar 8 with its loop of 4.00 bars" + kDot + "stopped: starts from it, armed");
    // On a stopped deck there is no landing to wait for, so no wait is stored and both commands go
    // out with the press.
    EXPECT_EQ (main->decks().trackSlotOf (0).waitingLoopBar, kNoWait);
    EXPECT_TRUE (host.transport.isPlaying()) << "the master started for it";
    const auto sent = waiting();
    ASSERT_EQ (sent.size(), 2u);
    // The order in the ring matters: the launch sets the bar to start from, and the loop is armed
    // after it.
    EXPECT_EQ (sent[0].kind, DeckCommand::LaunchBar);
    EXPECT_EQ (sent[0].bar, 8);
    EXPECT_EQ (sent[1].kind, DeckCommand::LoopSet);
    EXPECT_EQ (sent[1].value, 4.0);
}

// --- jumps and seeks --------------------------------------------------------------------

TEST_F (DeckActionsTest, JumpsAreLoggedAndAScrubKeepsOnlyItsNewestTime)
{
    loadTrack();
    main->decks().deckJumpToBar (0, 6);
    EXPECT_EQ (lastDeckLine(),
        "deck: strip 1 jump to bar 6 pressed in its bar 0, master beat 0.000" + kDot + "stopped: the start point");
    main->decks().deckJump (0, 12.345);
    EXPECT_EQ (lastDeckLine(), "deck: strip 1 jump to 12.35 s");
    // Lets the deck take the two jumps, so that the ring holds nothing but filler from here on.
    pump->runBlocks (2);

    fillRing();
    const int lines = deckLines().size();
    for (double t : { 1.0, 2.0, 3.5 })
        main->decks().deckJumpTo (0, t);
    // The slot has room for one seek time only. With the ring full, 1.0 and 2.0 were overwritten
    // in turn and are never sent.
    EXPECT_EQ (main->decks().trackSlotOf (0).pendingSeek, 3.5);
    main->decks().tickDeck (0);
    EXPECT_EQ (main->decks().trackSlotOf (0).pendingSeek, 3.5) << "the ring is still full";
    emptyRing();
    main->decks().tickDeck (0);
    // A value of -1.0 means that no seek is pending. The tick clears it once the command has found
    // room.
    EXPECT_EQ (main->decks().trackSlotOf (0).pendingSeek, -1.0);
    const auto sent = waiting();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].kind, DeckCommand::SetCueTime);
    EXPECT_EQ (sent[0].value, 3.5);
    EXPECT_EQ (deckLines().size(), lines) << "scrubbing is not logged";
    pump->runBlocks (2);
    // Half a second per beat puts 3.5 s at beat 7, and 7 / 4 = 1.75 lies in bar 1.
    EXPECT_EQ (status().bar, 1) << "3.5 s is in bar 1 at 120 BPM";
    EXPECT_EQ (pump->allocations(), 0u);
}

TEST_F (DeckActionsTest, AQuantChangeTheFullRingRefusedReachesTheDeckLater)
{
    loadTrack();
    fillRing();
    main->decks().deckAction (0, Act::Quant, 2);
    EXPECT_EQ (lastAction(), "QUANT NOW") << "the line is written all the same";
    // The setting and its line change at once. This flag records that the deck does not know yet,
    // and each tick tries again until the post succeeds.
    EXPECT_TRUE (main->decks().trackSlotOf (0).launchPending);
    main->decks().tickDeck (0);
    EXPECT_TRUE (main->decks().trackSlotOf (0).launchPending);
    emptyRing();

    // The slow tick ticks every deck that holds a track.
    main->decks().syncDecks();
    EXPECT_FALSE (main->decks().trackSlotOf (0).launchPending);
    pump->runBlocks (2);
    EXPECT_EQ (status().launchGrid, kobu::ui::deck::Now);
}

TEST_F (DeckActionsTest, OpeningAProjectShowsAndReSendsTheDeckSettings)
{
    auto session = main->project().captureSession();
    session.players[0].deckLaunch = 1;
    session.players[0].deckLoop = 6;
    session.players[0].deckJump = 2;
    // Blocks strip 1 only. The same apply then shows both outcomes: strip 0's launch setting goes
    // into its ring, and strip 1's is refused and marked as pending.
    fillRing (1);
    main->project().applySession (session, {});
    EXPECT_EQ (main->decks().deckSettingsOf (0).launch, kobu::ui::deck::Sixteenth);
    EXPECT_EQ (main->stripRow (0).deckControls().shownLoopIndex(), 6);
    EXPECT_EQ (main->stripRow (0).deckControls().shownJumpIndex(), 2);
    // The loop and jump indexes live in the component and need no command, so an applied project
    // sends just the launch grid.
    ASSERT_EQ (waitingKinds(), std::vector<int> { DeckCommand::SetLaunch });
    EXPECT_EQ (waiting()[0].grid, 1);
    EXPECT_TRUE (main->decks().trackSlotOf (1).launchPending) << "kept for the next tick";
    const auto back = main->project().captureSession();
    EXPECT_EQ (back.players[0].deckLaunch, 1);
    EXPECT_EQ (back.players[0].deckLoop, 6);
    EXPECT_EQ (back.players[0].deckJump, 2);
}

// --- cues -------------------------------------------------------------------------------

TEST_F (DeckActionsTest, CuesAreKeptInTheTracksUserRecord)
{
    const std::string key = "0123456789abcdef-4096";
    main->decks().setTrackKeyForTests (0, key);
    // Cues are counted from 0 here and from 1 in the diagnostics line, so index 2 is logged as cue
    // 3.
    main->decks().deckSetCue (0, 2, 8, 4.0);
    EXPECT_EQ (lastDeckLine(), "deck: strip 1 cue 3 set on bar 8 with a loop of 4.00 bars, kept");
    {
        // A new store on the same folder reads what was written to disk, not something the
        // component still holds in memory.
        kobu::tracks::TrackStore store (kobu::tracks::tracksFolder());
        const auto user = store.loadUser (key);
        EXPECT_EQ (user.cues[2], 8);
        EXPECT_EQ (user.cueLoops[2], 4.0);
        EXPECT_EQ (user.cues[0], kobu::tracks::TrackUser::kUnset);
    }

    main->decks().deckSetCue (0, 0, 3, 0.0);
    EXPECT_EQ (lastDeckLine(), "deck: strip 1 cue 1 set on bar 3, kept");
    // Bar -1 clears the cue. The record keeps -1 as a value of its own, distinct from kUnset for a
    // cue that was never touched, and the loop length goes back to 0.
    main->decks().deckSetCue (0, 2, -1, 0.0);
    EXPECT_EQ (lastDeckLine(), "deck: strip 1 cue 3 cleared, kept");
    const int lines = deckLines().size();
    // Valid cue indexes run from 0 to 7. An index on either side of that, or a slot without a
    // strip, must change nothing and write no line.
    main->decks().deckSetCue (0, 8, 4, 1.0);
    main->decks().deckSetCue (0, -1, 4, 1.0);
    main->setScreen (2);
    main->decks().deckSetCue (8, 0, 4, 1.0);
    EXPECT_EQ (deckLines().size(), lines);
    {
        kobu::tracks::TrackStore store (kobu::tracks::tracksFolder());
        const auto user = store.loadUser (key);
        EXPECT_EQ (user.cues[0], 3);
        EXPECT_EQ (user.cues[2], -1);
        EXPECT_EQ (user.cueLoops[2], 0.0);
        // The refused calls must not have spilled into other cues, so the ones nobody set still
        // have to be unset.
        for (size_t i = 3; i < 8; ++i)
            EXPECT_EQ (user.cues[i], kobu::tracks::TrackUser::kUnset) << i;
    }
}

TEST_F (DeckActionsTest, ACueOnATrackWithoutAKeySaysItIsNotKept)
{
    main->decks().deckSetCue (0, 0, 8, 0.0);
    EXPECT_EQ (lastDeckLine(), "deck: strip 1 cue 1 before the song was keyed: not kept");
    EXPECT_TRUE (main->getMasterBar().noteText().contains ("cue 1 before the song was keyed: not kept"));
    // Without a key there is no record to write to, so not even the store's index file may appear.
    EXPECT_FALSE (kobu::tracks::tracksFolder().getChildFile ("index.tsv").existsAsFile());
}
// An applied project shows each shown strip's cue set on its deck controls,
// the edit window's too when it shows the row; a strip without a track key
// shows no cue.
TEST_F (DeckActionsTest, AnAppliedProjectShowsEachStripsCuesOnItsDeck)
{
    main->decks().setTrackKeyForTests (1, "0123456789abcdef-4096");
    main->decks().deckSetCue (1, 2, 16, 4.0);
    // Bar 0 is a real cue position. That is why an empty cue is shown as -1 and not as 0.
    main->decks().deckSetCue (1, 0, 0, 0.0);
    main->decks().deckSetCue (1, 5, -1, 0.0);
    // The edit window opens for the selected strip, so the selection has to move to row 1 first.
    main->setScreenPosition (1);
    main->editDock().toggleEditWindowForSelected();
    ASSERT_EQ (main->editDock().editWindowChannel(), 1);

    // The edit window closes with the apply, so its controls are looked at
    // while it still shows the row.
    main->decks().pushCuesToDeck (1);
    // The row and the window have separate controls, and a push for the strip has to reach both.
    for (auto* controls : { &main->stripRow (1).deckControls(), &main->editDock().getEditWindow().deckControls() })
    {
        const auto& cues = controls->shownCues();
        EXPECT_EQ (cues[2].bar, 16);
        EXPECT_EQ (cues[2].loopBars, 4.0);
        EXPECT_TRUE (cues[2].userSet);
        EXPECT_EQ (cues[0].bar, 0);
        EXPECT_EQ (cues[5].bar, -1) << "a cleared cue stays empty";
        EXPECT_EQ (cues[3].bar, -1) << "a cue never set";
    }

    main->decks().setTrackKeyForTests (1, "");
    main->decks().setTrackKeyForTests (0, "0123456789abcdef-4096");
    // No explicit push follows the key changes. Applying the project, here the one just captured,
    // is what has to bring the cues onto the rows.
    main->project().applySession (main->project().captureSession(), {});
    EXPECT_EQ (main->stripRow (1).deckControls().shownCues(), kobu::ui::deck::Cues {}) << "no track key, no cue";
    // Cues belong to the track key and not to the strip, so strip 0 shows the cue that was set
    // while the track was on strip 1.
    EXPECT_EQ (main->stripRow (0).deckControls().shownCues()[2].bar, 16) << "the same track on another strip";
}
} // namespace
