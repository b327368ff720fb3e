// Samples, parts and slices onto the players without a window: a rig that
// renders nothing, the players' records, a library in the test's folder, a
// status line that records and a port that records what the rows are asked
// to show. The tests take the audio thread's side of the rings themselves.

#include "players/PlayersController.h"

#include "common/UiTestKit.h"
#include "players/LoadingTesting.h"

#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"
#include "kobu/SampleLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
using kobu::Note;

// Builds a stereo sample in memory at 48000 Hz, so no file has to exist at the path. A length of
// 0.1 seconds gives 4800 frames of a sine that peaks at 0.5, and the sample's name is derived from
// the path.
std::shared_ptr<const kobu::SampleData> sineSample (const juce::String& path, double seconds)
{
    std::vector<float> left ((size_t) std::lround (seconds * 48000.0));
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = 0.5f * std::sin ((float) i * 0.05f);
    // The copy has to come before the moves below, because left can no longer be relied on once it
    // has been moved from.
    auto right = left;
    return std::make_shared<const kobu::SampleData> (kobu::sampleNameOfPath (path.toStdString()), path.toStdString(),
                                                     std::move (left), std::move (right), 48000.0f);
}

// Fixture for the controller tests. The port's callbacks append to lists or count calls instead of
// drawing, so a test can check what was shown, to which row and how often. A test that cares about
// one action alone clears the list first.
class PlayersControllerTest : public kobu::test::UiTest
{
protected:
    /** The entries the tests read over the quiet port. */
    void record (kobu::ui::PlayersController::Port& port)
    {
        // The shared pointer is kept, not the audio, so a test can compare it with the sample the
        // controller holds and prove that both are the very same object.
        port.showSample = [this] (int slot, std::shared_ptr<const kobu::SampleData> sample, const juce::String& name,
                                  bool failed) { shown.push_back ({ slot, std::move (sample), name, failed }); };
        port.showPart = [this] (int player) { shownParts.push_back (player); };
        port.showSlices = [this] (int player, std::vector<float> positions, bool) { slices[player] = positions; };
        port.releaseKitDucker = [this] (int player) { duckersReleased.push_back (player); };
        port.retryPendingKitSets = [this] { ++kitRetries; };
        port.tagsChanged = [this] { ++tagTables; };
        port.clickOn = [this] { ++clicksShown; };
        port.showTakeNotes = [this] (int player, const std::vector<Note>& notes) { takeNotes.push_back ({ player, notes }); };
    }

    juce::String writeWav (const juce::String& name, double seconds)
    {
        return kobu::test::writeSineWav (folder.getChildFile (name), seconds);
    }

    // Takes everything out of the player's sample ring, as the audio thread would. A second call
    // therefore returns only what was pushed in between, which lets a test show that nothing more
    // was sent.
    std::vector<std::shared_ptr<const kobu::SampleData>> drainSamples (int player)
    {
        return kobu::test::drainSamples (host.engine, player);
    }

    // Reduces the player's part to its pitches in stored order, which is enough to see a
    // transposition without comparing starts, lengths and velocities.
    std::vector<int> pitches (int player) const
    {
        std::vector<int> out;
        for (const auto& n : ground.control.notesOf (player))
            out.push_back (n.pitch);
        return out;
    }

    struct Shown
    {
        int slot;
        std::shared_ptr<const kobu::SampleData> sample;
        juce::String name;
        bool failed;
    };

    std::vector<Shown> shown;
    std::vector<int> shownParts;
    std::map<int, std::vector<float>> slices;
    std::vector<int> duckersReleased;
    int kitRetries = 0;
    int tagTables = 0;
    int clicksShown = 0;
    std::vector<std::pair<int, std::vector<Note>>> takeNotes;
    kobu::AudioHost host;
    kobu::ui::Players players;
    // Declared last because it takes the host, the players and a callback that reaches the lists
    // above. Members are built in declaration order and destroyed in reverse, so those are there
    // before it and outlive it.
    kobu::test::PlayersGround ground { host, players, folder, [this] (auto& port) { record (port); } };
};

TEST_F (PlayersControllerTest, AFileLoadsOntoThePlayerOfTheShownScreenAndReachesTheAudioThread)
{
    const auto path = writeWav ("bass_Am.wav", 1.0);
    ground.focus.screen = 1;
    ground.control.loadStrip (2, path, true);

    // The strip number counts rows on the shown screen, eight to a screen: row 2 of screen 1 is
    // player 1 * 8 + 2 = 10. The title counts from one, hence the 11 expected below.
    const int player = 10;
    ASSERT_NE (ground.control.sampleOf (player), nullptr);
    EXPECT_EQ (ground.control.pathOf (player), path);
    EXPECT_EQ (ground.control.nameOf (player), "bass_Am");
    EXPECT_TRUE (ground.control.handLoadedOf (player));
    EXPECT_EQ (ground.control.stripTitle (player), "11  bass_Am");
    ASSERT_FALSE (shown.empty());
    EXPECT_EQ (shown.back().slot, 2) << "the row of the shown screen";
    EXPECT_EQ (shown.back().sample, ground.control.sampleOf (player));
    EXPECT_FALSE (shown.back().failed);
    const auto taken = drainSamples (player);
    ASSERT_EQ (taken.size(), 1u);
    EXPECT_EQ (taken[0], ground.control.sampleOf (player));
    // Player 2 has the same row on screen 0, so it would hold the sample if the screen were not
    // taken into account.
    EXPECT_EQ (ground.control.sampleOf (2), nullptr) << "the first screen's player is left alone";

    ground.control.loadStrip (8, path, true); // beyond the eight rows: nothing
    ground.control.loadStrip (-1, path, true);
    EXPECT_TRUE (drainSamples (18).empty());
    EXPECT_EQ (ground.control.sampleOf (18), nullptr);
}

TEST_F (PlayersControllerTest, AnUndecodableFileSaysSoAndKeepsThePlayersSample)
{
    const auto good = writeWav ("pad.wav", 0.5);
    ground.control.loadStrip (0, good, false);
    // Holding the pointer allows an identity check after the failed load: the player must keep
    // this object, not an equal one decoded again.
    const auto held = ground.control.sampleOf (0);
    const auto broken = folder.getChildFile ("broken.wav");
    broken.replaceWithText ("not audio");
    // The good load was shown as well. Clearing here makes the single entry expected below belong
    // to the failed load.
    shown.clear();

    ground.control.loadStrip (0, broken.getFullPathName(), true);
    EXPECT_EQ (ground.control.sampleOf (0), held);
    EXPECT_EQ (ground.control.pathOf (0), good);
    // After a failure the name carries the message while the path still names the good file, so
    // the name alone does not tell which sample the player holds.
    EXPECT_EQ (ground.control.nameOf (0), "could not decode broken.wav");
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_TRUE (shown[0].failed);
    EXPECT_EQ (shown[0].sample, nullptr);
}

TEST_F (PlayersControllerTest, AFullSampleRingKeepsTheNewestSampleWaitingUntilItFits)
{
    // The ring is filled first so that the next push has no room. What the fillers contain does
    // not matter, as they are drained unread.
    auto& ring = host.engine.strip (4).sampleRing;
    while (! ring.full())
        ring.push (sineSample ("/x/filler.wav", 0.1));

    // Passing a decoded sample as the last argument means the path need not exist on disk. Two
    // loads are made against the full ring to show that the second takes the place of the first
    // instead of queueing behind it.
    ground.control.loadStrip (4, "/lib/a.wav", false, sineSample ("/lib/a.wav", 0.5));
    const auto last = sineSample ("/lib/leads/lead_G.wav", 0.5);
    ground.control.loadStrip (4, "/lib/leads/lead_G.wav", false, last);
    EXPECT_EQ (ground.control.nameOf (4), juce::String::fromUTF8 (kobu::kQueueFullText));
    EXPECT_TRUE (ground.control.sampleWaiting (4));
    ground.control.retryPendingLoads();
    EXPECT_TRUE (ground.control.sampleWaiting (4)) << "still full";

    // This drain removes the fillers and makes room. Nothing is sent by that alone: the waiting
    // sample moves on the next retry.
    drainSamples (4);
    shown.clear();
    ground.control.retryPendingLoads();
    EXPECT_FALSE (ground.control.sampleWaiting (4));
    EXPECT_EQ (ground.control.nameOf (4), "lead_G");
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].name, "lead_G");
    const auto taken = drainSamples (4);
    // Exactly one sample arrives, so a.wav, which had been waiting first, was dropped and never
    // reached the audio thread.
    ASSERT_EQ (taken.size(), 1u);
    EXPECT_EQ (taken[0], last) << "the audio thread ends on the sample the strip holds";
}

TEST_F (PlayersControllerTest, ModeChangesMoveTheNotesAndComeBack)
{
    // The pitches 5, 7 and 12 have their lowest note away from zero, so the shift is visible:
    // entering KIT or SLICE subtracts 5 and gives 0, 2 and 7, and returning to ONE SHOT adds the 5
    // again.
    ground.control.setPlayerNotes (0, { { 0.0, 1.0, 5, 1.0f }, { 1.0, 1.0, 7, 1.0f }, { 2.0, 1.0, 12, 1.0f } });
    EXPECT_EQ (shownParts, std::vector<int> { 0 });
    struct Step
    {
        kobu::PlayMode from, to;
        std::vector<int> pitches;
    };
    // The steps run in order on the same player, each starting from the notes the last one left.
    // The final one matters most: the notes passed through SLICE and KIT without moving, yet the
    // original shift of 5 is still known on the way back.
    const Step steps[] = {
        { kobu::ModeOneShot, kobu::ModeKit, { 0, 2, 7 } }, // the lowest note on pad 1
        { kobu::ModeKit, kobu::ModeOneShot, { 5, 7, 12 } },
        { kobu::ModeOneShot, kobu::ModeSlice, { 0, 2, 7 } },
        { kobu::ModeSlice, kobu::ModeKit, { 0, 2, 7 } },
        { kobu::ModeKit, kobu::ModeOneShot, { 5, 7, 12 } },
    };
    for (const auto& step : steps)
    {
        ground.control.changePlayerMode (0, step.from, step.to);
        EXPECT_EQ (pitches (0), step.pitches) << step.from << " -> " << step.to;
    }
    // KIT was entered twice, first from ONE SHOT and then from SLICE, and the latest entry is the
    // one remembered.
    EXPECT_EQ (ground.control.modeBeforeKitOf (0), kobu::ModeSlice);
    EXPECT_EQ (duckersReleased, (std::vector<int> { 0, 0 })) << "each time it leaves KIT";

    int parts = 0;
    // The loop pops until the ring is empty. Only the presence of a part is checked, since the
    // number pushed along the way is not what this test fixes.
    for (kobu::PatternPtr p; host.engine.strip (0).partRing.pop (p);)
        ++parts;
    EXPECT_GT (parts, 0) << "the moved part reaches the part ring";

    ground.control.changePlayerMode (1, kobu::ModeKit, kobu::ModeSynth);
    EXPECT_EQ (ground.control.modeBeforeSynthOf (1), kobu::ModeKit);
    ground.control.changePlayerMode (30, kobu::ModeKit, kobu::ModeSynth); // nothing
    ground.control.changePlayerMode (2, kobu::ModeKit, kobu::ModeKit);
    // Player 0 left KIT twice in the steps above and player 1 once, which makes three.
    EXPECT_EQ (duckersReleased.size(), 3u) << "1 left KIT; 30 and an unchanged mode do nothing";
}

// Storing tags has three visible effects: the row can be found by its path, the tag table is
// announced once and the text appears on the status line.
TEST_F (PlayersControllerTest, AStoredRowReachesTheLibraryAndTheStatusLine)
{
    kobu::library::SampleTags row;
    row.path = folder.getChildFile ("loop.wav").getFullPathName().toStdString();
    row.bpm.value = 92;
    EXPECT_TRUE (ground.control.storeTags (row, "saved 92 BPM"));
    ASSERT_NE (ground.library.find (row.path), nullptr);
    EXPECT_EQ (*ground.library.find (row.path)->bpm.value, 92);
    EXPECT_EQ (tagTables, 1);
    EXPECT_EQ (ground.status.lines, juce::StringArray ("done: saved 92 BPM"));
    EXPECT_EQ (ground.control.stripLibraryRow (0), nullptr) << "no sample on the row";
    // Saving a tempo needs a sample on the row to attach it to, so with none loaded the call
    // reports failure.
    EXPECT_FALSE (ground.control.saveSampleBpm (0, 120));
}

TEST_F (PlayersControllerTest, TheTimerFreesWhatTheAudioThreadGaveBack)
{
    auto& state = host.engine.strip (3);
    // A weak pointer observes the sample without keeping it alive, so it expires exactly when the
    // last owner lets go.
    std::weak_ptr<const kobu::SampleData> back;
    {
        auto sample = sineSample ("/lib/old.wav", 0.1);
        back = sample;
        // The move leaves the ring as the only owner. A copy held here would keep the sample alive
        // and hide whether collecting frees it.
        state.retiredSamples.push (std::move (sample));
    }
    // Confirms that the ring still owns the sample, so the expiry checked below can only come from
    // collectRetired.
    ASSERT_FALSE (back.expired());
    ground.control.collectRetired();
    EXPECT_TRUE (back.expired());
    EXPECT_EQ (kitRetries, 1) << "the kit sets that waited are tried again";
}
} // namespace

namespace
{
/** What the players' listener heard, in order. */
struct Heard final : kobu::ui::Players::Listener
{
    void playerLoaded (int player) override { events.add ("loaded " + juce::String (player)); }
    void modeChanged (int player, kobu::PlayMode from, kobu::PlayMode to) override
    {
        // Modes are written as their numbers: player 1 going from ONE SHOT to SYNTH reads "mode 1
        // 1>3".
        events.add ("mode " + juce::String (player) + " " + juce::String ((int) from) + ">" + juce::String ((int) to));
    }
    void partChanged (int player) override { events.add ("part " + juce::String (player)); }
    juce::StringArray events;
};

// Expects one event for each change that took effect. Setting the notes and setting the fill both
// count as a part change, which is why "part 1" appears twice in a row.
TEST_F (PlayersControllerTest, TheListenerHearsLoadsModesAndParts)
{
    Heard heard;
    players.addListener (&heard);
    ground.control.loadStrip (1, "/lib/a.wav", false, sineSample ("/lib/a.wav", 0.2));
    ground.control.setPlayerNotes (1, { { 0.0, 1.0, 5, 1.0f } });
    ground.control.setPlayerFill (1, {});
    ground.control.changePlayerMode (1, kobu::ModeOneShot, kobu::ModeOneShot); // no change: nothing heard
    ground.control.changePlayerMode (1, kobu::ModeOneShot, kobu::ModeSynth);
    ground.control.loadStrip (1, folder.getChildFile ("none.wav").getFullPathName(), false); // fails: nothing loaded
    // The listener is a local object and the players outlive it, so it must be removed before the
    // test returns. The edit after it shows that a removed listener hears nothing.
    players.removeListener (&heard);
    ground.control.setPlayerNotes (1, {});
    EXPECT_EQ (heard.events, juce::StringArray ({ "loaded 1", "part 1", "part 1", "mode 1 1>3" }));
}
} // namespace

TEST_F (PlayersControllerTest, ARollsEditIsKeptForTheProjectWithoutASecondHandOver)
{
    // The roll has handed its own pattern to the audio thread: the edit is
    // only kept, never pushed again or announced as a new part.
    Heard heard;
    players.addListener (&heard);
    // A length other than zero is set beforehand so that its reset by the fill edit can be seen.
    players[2].writing.fillRoles.lengthBeats = 4.0;
    const std::vector<Note> part { { 0.0, 1.0, 60, 0.9f } }, fill { { 2.0, 0.5, 38, 1.0f } };
    ground.control.keepEditedPart (2, part);
    // Handing the player's stored notes back to it must leave them intact; pitch 60 is still
    // expected afterwards.
    ground.control.keepEditedPart (2, ground.control.notesOf (2)); // its own notes again
    ground.control.keepEditedFill (2, fill);
    ground.control.keepEditedPart (24, part);
    ground.control.keepEditedFill (-1, fill);
    players.removeListener (&heard);
    EXPECT_EQ (pitches (2), std::vector<int> { 60 });
    ASSERT_EQ (ground.control.fillOf (2).size(), 1u);
    EXPECT_EQ (ground.control.fillOf (2)[0].pitch, 38);
    EXPECT_EQ (players[2].writing.fillRoles.lengthBeats, 0.0) << "an edited fill is no longer the written one";
    // With no pending part and no event, the edit was stored without going through the path that
    // setPlayerNotes takes.
    EXPECT_TRUE (ground.control.pendingParts().empty());
    EXPECT_TRUE (heard.events.isEmpty());
}

TEST_F (PlayersControllerTest, PatternsARebindLeftWaitForTheirOwnPlayer)
{
    // Makes a pattern with a single note whose pitch serves as its label, so the checks below can
    // tell which of the patterns survived.
    auto pattern = [] (int pitch) {
        auto p = std::make_shared<kobu::Pattern>();
        p->notes = { { 0.0, 1.0, pitch, 1.0f } };
        return p;
    };
    kobu::RollLoop loop;
    loop.seqLengthBarsX100 = 200;
    ground.control.keepPatternsLeft (&host.engine.strip (5), pattern (40), pattern (41), loop);
    // This state belongs to none of the engine's strips. The owner is found from the state's
    // address, so there is no player to keep these patterns for.
    auto stranger = std::make_unique<kobu::PlayerState>();
    ground.control.keepPatternsLeft (stranger.get(), pattern (50), pattern (51), loop);
    // Null and nullopt mean nothing new to keep. Part 42 replaces 40, while fill 41 and the loop
    // of 200 from the first call stay.
    ground.control.keepPatternsLeft (&host.engine.strip (5), pattern (42), nullptr, std::nullopt);

    const auto& pending = ground.control.pendingParts();
    ASSERT_EQ (pending.size(), 2u) << "a state of no player is ignored; the newer part replaces the older";
    for (const auto& item : pending)
    {
        EXPECT_EQ (item.strip, 5);
        EXPECT_EQ (item.pattern->notes[0].pitch, item.fill ? 41 : 42);
        if (! item.fill)
        {
            ASSERT_TRUE (item.loop.has_value()) << "the older part's roll loop stays with the newer";
            EXPECT_EQ (item.loop->seqLengthBarsX100, 200);
        }
    }
}

// Follows an audio take from the request to playback: the toggle arms it, the recorder is fed by
// hand until it is ready, and the poll writes the file, loads it and starts it.
TEST_F (PlayersControllerTest, AnAudioTakeOnALoopingStripIsWrittenAndPlaysAsItsLoop)
{
    auto& recorder = host.takeRecorder;
    recorder.prepare (48000.0);
    auto& ps = host.engine.strip (3);
    ps.mode.store (kobu::ModeLoop);
    // Lengths are in hundredths of a bar, so 100 is one bar.
    ps.loopLengthBarsX100.store (100);
    host.transport.setPlaying (true);
    // The first flag asks for the count-in, which is why the click comes on below. The note take
    // in the next test passes false there and shows no click.
    ground.control.setTakeOptions (3, true, true, false);
    ground.control.toggleStripTake (3);
    EXPECT_EQ (ground.control.takeRow(), 3);
    EXPECT_FALSE (ground.control.takeRecordsNotes()) << "a looping sample records audio";
    EXPECT_EQ (ps.launchRequest.load(), 2) << "the loop stops while its take is recorded";
    EXPECT_TRUE (host.click.enabled.load());
    EXPECT_EQ (clicksShown, 1) << "the count-in's click is shown";

    // The audio thread's side: a count-in bar, then the strip's one bar.
    int64_t position = host.transport.sampleAtBar (2);
    std::vector<float> input (480, 0.25f);
    // Each block is 480 frames, 10 ms at 48000 Hz. The limit of 2000 blocks, 20 seconds of audio,
    // ends the loop if the recorder never becomes ready, so the test fails instead of hanging.
    for (int i = 0; i < 2000 && ! recorder.isReady(); ++i, position += 480)
        recorder.process (host.transport, position, input.data(), input.data(), 480);
    ASSERT_TRUE (recorder.isReady());
    shown.clear();
    ground.control.pollAudioTake();

    EXPECT_EQ (ground.control.takeRow(), -1);
    const auto path = ground.control.pathOf (3);
    EXPECT_TRUE (juce::File (path).existsAsFile()) << path;
    EXPECT_EQ (juce::File (path).getParentDirectory().getParentDirectory(),
               kobu::appDataFolder().getChildFile ("Takes")) << "in the day's take folder";
    ASSERT_FALSE (shown.empty());
    EXPECT_EQ (shown.back().slot, 3);
    EXPECT_EQ (shown.back().name, ground.control.nameOf (3));
    EXPECT_EQ (ps.loopLengthBarsX100.load(), 0) << "the whole take";
    EXPECT_EQ (ps.launchRequest.load(), 1) << "it plays as a loop at once";
    EXPECT_EQ (drainSamples (3).size(), 1u);
    // The first poll consumed the finished take and its sample was drained just above, so an empty
    // ring here shows that a take is delivered only once.
    ground.control.pollAudioTake(); // nothing more is ready
    EXPECT_TRUE (drainSamples (3).empty());
    host.transport.setPlaying (false);
}

TEST_F (PlayersControllerTest, ARunningNoteTakeIsShownAndBecomesThePartAtTheBarLine)
{
    auto& t = host.transport;
    auto& ps = host.engine.strip (1);
    // The mode decides what a take records: notes here, audio on the looping strip of the test
    // before.
    ps.mode.store (kobu::ModeSynth);
    ps.seqLengthBarsX100.store (100);
    // An existing note is needed to show that the take replaces the part: it has to be gone when
    // recording starts and must not return in the result.
    ground.control.setPlayerNotes (1, { Note { 0.0, 1.0, 60, 0.8f } });
    ground.control.setTakeOptions (1, false, true, false); // no count-in, replacing the part
    t.setPlaying (true);
    // Standing 100 samples before the bar line leaves the take armed, because recording begins at
    // the line and not at the toggle.
    t.setPosition (t.sampleAtBar (2) - 100);
    ground.control.toggleStripTake (1);
    ASSERT_TRUE (ground.control.takeRecordsNotes());
    EXPECT_EQ (host.noteRecorder.state(), kobu::NoteRecorder::Armed);
    EXPECT_EQ (clicksShown, 0);

    // From the bar line: a key held from beat 1.5 for half a beat.
    t.setPosition (t.sampleAtBar (2) + (int64_t) (1.5 * t.samplesPerBeat()));
    // The poll notices the bar line only at beat 1.5, yet the take counts from the line itself.
    // The note that follows must start at 1.5 and not at 0.
    ground.control.pollMidiTake();
    ASSERT_EQ (host.noteRecorder.state(), kobu::NoteRecorder::Recording);
    EXPECT_TRUE (ground.control.notesOf (1).empty()) << "a take that replaces the part clears it as it starts";
    host.noteRecorder.noteOn (t, 0, 0.9f);
    // Beat 1.5 plus half a beat puts the release at beat 2.0. The cast to whole samples can drop a
    // fraction, so the checks allow 0.001 of a beat.
    t.setPosition (t.getPosition() + (int64_t) (0.5 * t.samplesPerBeat()));
    host.noteRecorder.noteOff (t, 0);
    ground.control.pollMidiTake();
    ASSERT_FALSE (takeNotes.empty());
    EXPECT_EQ (takeNotes.back().first, 1);
    ASSERT_EQ (takeNotes.back().second.size(), 1u) << "the played note is shown";
    EXPECT_NEAR (takeNotes.back().second[0].start, 1.5, 1e-3);

    // The second toggle only asks for the end. The position then has to pass bar 3 before a poll
    // turns the take into the part.
    ground.control.toggleStripTake (1); // ends at the next bar line
    t.setPosition (t.sampleAtBar (3) + 100);
    ground.control.pollMidiTake();
    const auto& part = ground.control.notesOf (1);
    ASSERT_EQ (part.size(), 1u);
    EXPECT_NEAR (part[0].start, 1.5, 1e-3);
    EXPECT_NEAR (part[0].length, 0.5, 1e-3);
    EXPECT_EQ (ground.control.takeRow(), -1);
    EXPECT_TRUE (takeNotes.back().second.empty()) << "the part holds the take: the live notes go";
    t.setPlaying (false);
}
