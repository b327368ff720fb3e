// Loading samples onto strips, mode changes, slices and the loop seat, on a
// rig without a device: the tests take the audio thread's side of the rings
// themselves, or render the engine block by block.

#include "common/UiTestKit.h"
#include "players/LoadingTesting.h"
#include "shell/MainComponent.h"
#include "shell/MainComponentTesting.h"

#include "AudioPump.h"
#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"
#include "kobu/SampleLoader.h"
#include "kobu/SampleVoice.h"
#include "kobu/library/PathTags.h"
#include "kobu/listening/SlicePoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using kobu::Note;

// Builds a sample in memory, so a load can be tested without a file: loadStrip uses it as it is
// handed over and takes just the tags and the name from the path. The length is seconds x rate, so
// 0.5 s at 48000 gives 24000 frames, and a rate of 0 gives a sample with no frames at all.
std::shared_ptr<const kobu::SampleData> sineSample (
    const juce::String& path, double seconds, float rate = 48000.0f)
{
    // Rounded rather than truncated, so a product that lands a hair below a whole number does not
    // lose a frame.
    std::vector<float> left ((size_t) std::lround (seconds * rate));
    // The phase advances 0.05 radians per frame whatever the rate, so the tone is about 382 Hz at
    // 48 kHz and lower at lower rates.
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = 0.5f * std::sin ((float) i * 0.05f);
    // Copied before the return statement moves left away; taken afterwards, the right channel
    // would come out empty.
    auto right = left;
    return std::make_shared<const kobu::SampleData> (kobu::sampleNameOfPath (path.toStdString()),
        path.toStdString(), std::move (left), std::move (right), rate);
}

// Gives each test a fresh main component on a host without a device. No audio callback runs, so
// whatever the component pushes stays in the rings until a test drains it or pumps the engine, and
// a ring that has been filled stays full.
class LoadingTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        // The base goes first: the samples folder is made below the folder it provides.
        UiTest::SetUp();
        samples = folder.getChildFile ("samples");
        samples.createDirectory();
        main = std::make_unique<MainComponent> (host);
    }
    void TearDown() override
    {
        // The component was built on the host and works on its engine, so it goes before the base
        // is torn down and before the host member is destroyed.
        main.reset();
        UiTest::TearDown();
    }

    /** A stereo sine WAV of this length below the samples folder. */
    juce::String writeWav (const juce::String& relative, double seconds, double rate = 48000.0)
    {
        // The relative path matters as much as the sound: its folder and file name are what the
        // tags are read from.
        return kobu::test::writeSineWav (samples.getChildFile (relative), seconds, rate);
    }

    /** What the audio thread would take from a player's sample ring. */
    std::vector<std::shared_ptr<const kobu::SampleData>> drainSamples (int player)
    {
        // Draining also empties the ring, so tests call it both to look at what arrived and to
        // make room before the next step.
        return kobu::test::drainSamples (host.engine, player);
    }

    // The pitches of the part as the message thread holds it, in the order of its notes; what has
    // reached the engine's part ring is not looked at.
    std::vector<int> pitches (int player) const
    {
        std::vector<int> out;
        for (const auto& n : main->players().notesOf (player))
            out.push_back (n.pitch);
        return out;
    }

    // Searches the whole log, so a line written by an earlier step of the same test matches too.
    // Where that matters, compare countLogged before and after.
    static bool logged (const juce::String& text) { return kobu::readDiagnostics().contains (text); }
    static int countLogged (const juce::String& text)
    {
        // Counts lines, not occurrences: a line holding the text twice counts once.
        int n = 0;
        for (const auto& line : juce::StringArray::fromLines (kobu::readDiagnostics()))
            n += line.contains (text) ? 1 : 0;
        return n;
    }

    // The state the component and the engine share. Storing a mode here runs none of the work of a
    // mode change, so tests that need it call changePlayerMode as well.
    kobu::PlayerState& strip (int player) { return host.engine.strip (player); }

    // Declared before main, so it is also destroyed after it.
    kobu::AudioHost host;
    juce::File samples;
    std::unique_ptr<MainComponent> main;
};

TEST_F (LoadingTest, ALoadedLoopReachesTheAudioThreadWithItsSettings)
{
    const auto path = writeWav ("Loops/bass_Am.wav", 8.0);
    // Set to the opposite of the expected result, so the false further down can come only from the
    // load.
    strip (2).pitchMode.store (true);
    main->players().loadStrip (2, path, false);

    ASSERT_NE (main->players().sampleOf (2), nullptr);
    EXPECT_EQ (main->players().pathOf (2), path);
    EXPECT_EQ (main->players().nameOf (2), "bass_Am");
    EXPECT_EQ (main->stripRow (2).sampleName(), "bass_Am");
    EXPECT_FALSE (main->stripRow (2).sampleFailed());
    // One load makes exactly one push, and the ring carries the same object the strip shows, not a
    // copy.
    const auto taken = drainSamples (2);
    ASSERT_EQ (taken.size(), 1u);
    EXPECT_EQ (taken[0], main->players().sampleOf (2));

    // The tags are worked out again from the path, so the log line below can be checked with the
    // tag source that really applied.
    const auto tags = kobu::library::tagsFromPath (path.toStdString());
    ASSERT_TRUE (tags.kind.value) << "the folder names a loop";
    EXPECT_EQ (strip (2).mode.load(), kobu::ModeLoop);
    EXPECT_FALSE (strip (2).pitchMode.load()) << "a bass loop is time-stretched";
    // The name carries no tempo, so the load falls back to the transport's.
    EXPECT_FLOAT_EQ (strip (2).sampleBpm.value.load(), (float) host.transport.tempo());
    // 8 s at 124 BPM is 16.53 beats or 4.13 bars. The length is then stored as 0; at 120 BPM the
    // same 8 s would be 4 bars, stored as 400.
    EXPECT_EQ (strip (2).loopLengthBarsX100.load(), 0) << "8 s at 124 BPM is no whole bar count";
    EXPECT_TRUE (
        logged (juce::String::fromUTF8 ("load strip 3: bass_Am.wav \xc2\xb7 8.00 s \xc2\xb7 kind loop (")
            + kobu::library::tagSourceName (tags.kind.source) + juce::String::fromUTF8 (") \xc2\xb7 TS")));
    EXPECT_FALSE (main->players().handLoadedOf (2));
}

TEST_F (LoadingTest, TheScreenPositionNamesTheLineAndTheTitleThePlayer)
{
    // Rows count within the screen: with eight rows, row 0 of screen 1 is player 1 x 8 + 0 = 8.
    main->setScreen (1);
    main->players().loadStrip (
        0, "C:\\Samples\\Kicks\\kick_808.wav", false, sineSample ("C:/Samples/Kicks/kick_808.wav", 0.5));
    // The file is never opened, since the sample comes decoded, so a path with a drive letter
    // works on any platform.
    EXPECT_EQ (main->players().nameOf (8), "kick_808") << "split at the backslash";
    // Titles count players from 1 and pad to two digits, so player 8 reads 09.
    EXPECT_EQ (main->players().stripTitle (8), "09  kick_808");
    // The log line counts the row, not the player: the strip titled 09 is logged as strip 1.
    EXPECT_TRUE (logged ("load strip 1: kick_808.wav "));
    EXPECT_EQ (main->stripRow (0).sampleName(), "kick_808");

    main->setScreen (0);
    // Row 0 now stands for player 0, which has loaded nothing; player 8 keeps its sample while out
    // of view.
    EXPECT_EQ (main->stripRow (0).sampleName(), "") << "the row shows the player of the screen";
    main->setScreen (1);
    EXPECT_EQ (main->stripRow (0).sampleName(), "kick_808");
    EXPECT_EQ (main->stripRow (0).shownSample(), main->players().sampleOf (8));
    main->setScreen (0);
    main->players().loadStrip (7, "/lib/drums/kick_808.wav", false, sineSample ("/lib/drums/kick_808.wav", 0.5));
    EXPECT_EQ (main->players().stripTitle (7), "08  kick_808");
    // There are 24 players, 0 to 23, so 24 is the first number without a title.
    EXPECT_EQ (main->players().stripTitle (24), "");

    // Positions past the last player load nothing.
    main->setScreen (2);
    // Row 8 of screen 2 would be player 24, so loadStrip returns before it touches any state.
    main->players().loadStrip (8, "/lib/x.wav", false, sineSample ("/lib/x.wav", 0.5));
    EXPECT_EQ (main->players().sampleOf (23), nullptr);
}

TEST_F (LoadingTest, AnUndecodableFileKeepsTheOldSamplePlaying)
{
    const auto good = writeWav ("keys_C.wav", 2.0);
    main->players().loadStrip (3, good, true);
    const auto held = main->players().sampleOf (3);
    ASSERT_NE (held, nullptr);
    // Takes the good sample out of the ring, so that the empty ring checked below speaks for the
    // failed load alone.
    drainSamples (3);

    const auto junk = samples.getChildFile ("broken take.wav");
    junk.replaceWithText ("RIFF, but not really");
    main->players().loadStrip (3, junk.getFullPathName(), true);
    // A failed load writes its message into the name and returns before the sample, path, mode and
    // pitch are touched. That is why the name no longer matches the path that is still held.
    EXPECT_EQ (main->players().nameOf (3), "could not decode broken take.wav");
    EXPECT_EQ (main->stripRow (3).sampleName(), "could not decode broken take.wav");
    EXPECT_TRUE (main->stripRow (3).sampleFailed());
    EXPECT_EQ (main->players().sampleOf (3), held);
    EXPECT_EQ (main->players().pathOf (3), good);
    EXPECT_TRUE (drainSamples (3).empty()) << "nothing new reaches the audio thread";

    // The row says it in red, in its name label; a good name is drawn in the text colour.
    const auto nameLine = main->stripRow (3).nameArea();
    const auto inks = [&nameLine] (const juce::Image& image, juce::Colour ink)
    {
        return kobu::test::countInk (image, nameLine, ink, 40);
    };
    EXPECT_GT (inks (kobu::test::snapshot (main->stripRow (3)), theme::red), 10);
    // Puts a good name straight onto the row without a load, so the two pictures differ in the
    // label and not in the player's state.
    main->stripRow (3).setSample (held, "keys_C", false);
    const auto named = kobu::test::snapshot (main->stripRow (3));
    EXPECT_EQ (inks (named, theme::red), 0);
    EXPECT_GT (inks (named, theme::text), 10);

    main->players().loadStrip (3, samples.getChildFile ("missing.wav").getFullPathName(), true);
    EXPECT_EQ (main->players().nameOf (3), "could not decode missing.wav");
    // A folder takes the same way out as a missing file: no sample comes back, and the held one
    // stays.
    main->players().loadStrip (3, samples.getFullPathName(), true);
    EXPECT_EQ (main->players().sampleOf (3), held) << "a folder decodes nothing";
}

// Damaged files from a pack: every load either lands or names the file as
// undecodable, and a failure never touches the sample the strip holds.
TEST_F (LoadingTest, DamagedFilesNeverBreakTheStrip)
{
    const auto good = writeWav ("Loops/pad_C_loop.wav", 1.0);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (good).loadFileAsData (bytes));
    // A fixed seed makes the damage the same on each run, so a failing round number can be
    // reproduced.
    std::mt19937 random (73);
    const auto damaged = samples.getChildFile ("damaged.wav");
    for (int round = 0; round < 40; ++round)
    {
        // Each round starts from a fresh good load, so held is known even when the round before
        // managed to load its damaged file.
        main->players().loadStrip (1, good, true);
        drainSamples (1);
        const auto held = main->players().sampleOf (1);
        // Even rounds cut the file to a random length, from nothing up to one byte short. Odd
        // rounds overwrite 20 random places among the first 200 bytes, where the WAV header lies.
        juce::MemoryBlock copy (bytes);
        if (round % 2 == 0)
            copy.setSize ((size_t) (random() % bytes.getSize()));
        else
            for (int k = 0; k < 20; ++k)
                copy[(size_t) (random() % std::min<size_t> (copy.getSize(), 200))] = (char) (random() % 256);
        damaged.replaceWithData (copy.getData(), copy.getSize());
        main->players().loadStrip (1, damaged.getFullPathName(), true);
        // The name tells the two permitted outcomes apart. Which one a round gets depends on the
        // bytes hit, so the test does not fix it in advance.
        if (main->players().nameOf (1) == "could not decode damaged.wav")
        {
            EXPECT_EQ (main->players().sampleOf (1), held) << round;
            EXPECT_TRUE (drainSamples (1).empty()) << round;
        }
        else
        {
            EXPECT_EQ (main->players().nameOf (1), "damaged") << round;
            ASSERT_NE (main->players().sampleOf (1), nullptr);
            // Damaged header fields must not leave a frame count that disagrees with the audio
            // really held, since code that reads up to frames would run past the end of the
            // channel.
            EXPECT_EQ (main->players().sampleOf (1)->left.size(), (size_t) main->players().sampleOf (1)->frames);
        }
    }
}

// Strips play samples at the device's rate, so their stretchers change only
// tempo and pitch: converted when loaded, and again when the device changes.
TEST_F (LoadingTest, SamplesPlayAtTheDeviceRate)
{
    // One frame more than a second, so that rounding shows: 44101 x 48000 / 44100 is 48001.09,
    // which becomes 48001.
    const auto first = writeWav ("Loops/keys_44k_loop.wav", 44101.0 / 44100.0, 44100.0);
    const auto second = writeWav ("Loops/pad_44k_loop.wav", 0.5, 44100.0);
    main->players().loadStrip (0, first, true);
    main->players().loadStrip (1, second, true);
    const auto loaded = main->players().sampleOf (0);
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->sampleRate, 48000.0f);
    EXPECT_EQ (loaded->frames, 48001) << "floor (44101 x 48000 / 44100)";
    EXPECT_EQ (loaded->path, first.toStdString());
    EXPECT_EQ (main->players().nameOf (0), "keys_44k_loop");
    auto taken = drainSamples (0);
    ASSERT_EQ (taken.size(), 1u);
    EXPECT_EQ (taken[0], loaded) << "the audio thread plays what the strip holds";
    drainSamples (1);

    // Already at the rate (or of no known rate): the very sample.
    const auto at48 = sineSample ("/lib/at48.wav", 0.5);
    // Compared by pointer: a sample already at the device's rate passes through without being
    // copied.
    main->players().loadStrip (2, "/lib/at48.wav", false, at48);
    EXPECT_EQ (main->players().sampleOf (2), at48);
    // At rate 0 this sample has no frames either. The load still goes through, because what counts
    // as a failure is a missing sample, not an empty one.
    const auto unknown = sineSample ("/lib/unknown.wav", 0.5, 0.0f);
    main->players().loadStrip (3, "/lib/unknown.wav", false, unknown);
    EXPECT_EQ (main->players().sampleOf (3), unknown);
    drainSamples (2);
    drainSamples (3);

    // The device changes to 44.1 kHz: one strip per call, from its file, so
    // strip 1 comes back exactly as the file holds it (not converted twice).
    host.deviceRate = 44100.0;
    // Walks the players from 0, converts the first one that is off the rate and returns, so a
    // change of device is spread over several calls rather than stalling one.
    main->players().followDeviceRate();
    ASSERT_EQ (main->players().sampleOf (0)->sampleRate, 44100.0f);
    EXPECT_EQ (main->players().sampleOf (1)->sampleRate, 48000.0f) << "one strip per call";
    const auto file = kobu::loadSampleData (first);
    ASSERT_NE (file, nullptr);
    // The extra frame proves the source was the file. Converting the held 48001 frames back would
    // give 48001 x 44100 / 48000 = 44100.9, cut to 44100.
    EXPECT_EQ (main->players().sampleOf (0)->frames, 44101);
    EXPECT_EQ (main->players().sampleOf (0)->left, file->left);
    taken = drainSamples (0);
    ASSERT_EQ (taken.size(), 1u);
    EXPECT_EQ (taken[0], main->players().sampleOf (0));

    // A file gone since (or changed length): the held sample is converted.
    juce::File (second).deleteFile();
    // With the file gone nothing can be decoded, so the 24000 frames the strip holds are converted
    // instead.
    main->players().followDeviceRate();
    EXPECT_EQ (main->players().sampleOf (1)->sampleRate, 44100.0f);
    EXPECT_EQ (main->players().sampleOf (1)->frames, 22050) << "floor (24000 x 44100 / 48000)";
    EXPECT_EQ (drainSamples (1).size(), 1u);

    // Strip 2 next; then everything is at the rate and nothing more happens.
    const auto held = main->players().sampleOf (0);
    // The path of strip 2 never existed on disk, so this too falls back on the held sample.
    main->players().followDeviceRate();
    EXPECT_EQ (main->players().sampleOf (2)->sampleRate, 44100.0f);
    EXPECT_EQ (main->players().sampleOf (2)->frames, 22050);
    const auto converted = main->players().sampleOf (2);
    // Strip 3 has no known rate and is passed over. Were it taken for a mismatch, this call would
    // replace its sample and the pointer check below would fail.
    main->players().followDeviceRate();
    EXPECT_EQ (main->players().sampleOf (0), held);
    EXPECT_EQ (main->players().sampleOf (2), converted);
    EXPECT_EQ (main->players().sampleOf (3), unknown);
    // Empties the rings, so the filler pushed next and the sample that waits behind it are all
    // that strip 0 has in play.
    for (int player = 0; player < 4; ++player)
        drainSamples (player);

    // A full ring keeps the converted sample waiting, with the strip saying so.
    host.deviceRate = 48000.0;
    // Strip 0 is at 44100 and the device is back at 48000, so it is the first one the next call
    // picks. Its ring has to be full before that call.
    auto& ring = strip (0).sampleRing;
    while (! ring.full())
        ring.push (sineSample ("/x/filler.wav", 0.1));
    main->players().followDeviceRate();
    // The strip already holds the converted sample; just the hand-over to the audio thread is
    // outstanding.
    EXPECT_TRUE (main->players().sampleWaiting (0));
    EXPECT_EQ (main->players().nameOf (0), juce::String::fromUTF8 (kobu::kQueueFullText));
    // Draining plays the audio thread catching up. The retry then finds room, clears the waiting
    // sample and takes the name from the path again, replacing the queue message.
    drainSamples (0);
    main->players().retryPendingLoads();
    EXPECT_FALSE (main->players().sampleWaiting (0));
    EXPECT_EQ (main->players().nameOf (0), "keys_44k_loop");
    taken = drainSamples (0);
    ASSERT_EQ (taken.size(), 1u);
    EXPECT_EQ (taken[0]->sampleRate, 48000.0f);
    EXPECT_EQ (taken[0], main->players().sampleOf (0));
}

TEST_F (LoadingTest, AFullSampleRingKeepsTheNewSampleWaitingUntilItFits)
{
    // Filled to the brim beforehand, so the push inside the load is bound to fail.
    auto& ring = strip (4).sampleRing;
    while (! ring.full())
        ring.push (sineSample ("/x/filler.wav", 0.1));

    const auto sample = sineSample ("/lib/leads/lead_G.wav", 1.5);
    main->players().loadStrip (4, "/lib/leads/lead_G.wav", false, sample);
    EXPECT_EQ (main->players().nameOf (4), juce::String::fromUTF8 (kobu::kQueueFullText));
    EXPECT_EQ (main->stripRow (4).sampleName(), juce::String::fromUTF8 (kobu::kQueueFullText));
    EXPECT_TRUE (main->players().sampleWaiting (4));

    // A retry against a full ring changes nothing: the sample goes on waiting and the name keeps
    // its message.
    main->players().retryPendingLoads();
    EXPECT_TRUE (main->players().sampleWaiting (4)) << "still full";

    auto taken = drainSamples (4);
    // The three fillers and nothing else, so the new sample did not slip in while it was marked as
    // waiting.
    EXPECT_EQ (taken.size(), 3u);
    main->players().retryPendingLoads();
    EXPECT_FALSE (main->players().sampleWaiting (4));
    EXPECT_EQ (main->players().nameOf (4), "lead_G");
    EXPECT_EQ (main->stripRow (4).sampleName(), "lead_G");
    taken = drainSamples (4);
    ASSERT_EQ (taken.size(), 1u);
    EXPECT_EQ (taken[0], sample) << "the audio thread ends on the sample the strip holds";
    EXPECT_EQ (main->players().sampleOf (4), sample);

    // A second load while one waits replaces it.
    while (! ring.full())
        ring.push (sineSample ("/x/filler.wav", 0.1));
    // The second load clears the waiting sample before it tries its own push, so a.wav never
    // reaches the ring. Were both kept, the audio thread could end up on the older one.
    main->players().loadStrip (4, "/lib/a.wav", false, sineSample ("/lib/a.wav", 1.5));
    const auto last = sineSample ("/lib/b.wav", 1.5);
    main->players().loadStrip (4, "/lib/b.wav", false, last);
    drainSamples (4);
    main->players().retryPendingLoads();
    taken = drainSamples (4);
    ASSERT_EQ (taken.size(), 1u);
    EXPECT_EQ (taken[0], last);
}

TEST_F (LoadingTest, ModesAfterALoad)
{
    // The name carries the kind, the key and the tempo, so the loads below take 120 BPM from it
    // instead of the transport's tempo.
    const juce::String loop ("/lib/Loops/bass_loop_Am_120bpm.wav");
    const auto loopTags = kobu::library::tagsFromPath (loop.toStdString());
    ASSERT_TRUE (loopTags.kind.is (0));

    // A build onto a KIT keeps the kit; by hand the loop takes over and the
    // mode change runs (it forgets the shift the kit's notes carried).
    strip (0).mode.store (kobu::ModeOneShot);
    main->players().setPlayerNotes (0, { { 0.0, 1.0, 5, 1.0f }, { 1.0, 1.0, 7, 1.0f } });
    // changePlayerMode is told the old and the new mode, and the test stores the mode itself;
    // loadStrip later reads the stored one.
    strip (0).mode.store (kobu::ModeKit);
    main->players().changePlayerMode (0, kobu::ModeOneShot, kobu::ModeKit);
    // The lowest note, 5, goes down to 0, so the shift is -5 and the notes become 0 and 2.
    ASSERT_EQ (main->players().partShiftOf (0), -5);
    main->players().loadStrip (0, loop, false, sineSample (loop, 8.0));
    // Not loaded by hand, so KIT stays, no mode change runs and the shift is left alone.
    EXPECT_EQ (strip (0).mode.load(), kobu::ModeKit);
    EXPECT_EQ (main->players().partShiftOf (0), -5);
    main->players().loadStrip (0, loop, true, sineSample (loop, 8.0));
    EXPECT_EQ (strip (0).mode.load(), kobu::ModeLoop);
    EXPECT_EQ (main->players().partShiftOf (0), 0) << "the notes left KIT";
    EXPECT_TRUE (main->players().handLoadedOf (0));
    // 8 s x 120 / 60 = 16 beats = 4 bars, stored in hundredths of a bar.
    EXPECT_EQ (strip (0).loopLengthBarsX100.load(), 400) << "8 s at 120 BPM";
    EXPECT_FLOAT_EQ (strip (0).sampleBpm.value.load(), 120.0f);

    // A tagged one-shot on a SLICE strip: 1-SHOT, and no mode change runs.
    main->players().setPlayerNotes (1, { { 0.0, 1.0, 3, 1.0f } });
    strip (1).mode.store (kobu::ModeSlice);
    main->players().changePlayerMode (1, kobu::ModeOneShot, kobu::ModeSlice);
    ASSERT_EQ (main->players().partShiftOf (1), -3);
    // A mark the load must not overwrite: 0.3 s of snare would never give 300.
    strip (1).loopLengthBarsX100.store (300);
    const juce::String shot ("/lib/one shots/snare_hit.wav");
    main->players().loadStrip (1, shot, false, sineSample (shot, 0.3));
    EXPECT_EQ (strip (1).mode.load(), kobu::ModeOneShot);
    EXPECT_EQ (main->stripRow (1).modePill().getText(), "1-SHOT");
    // loadStrip runs changePlayerMode just when it leaves SYNTH or KIT. Coming from SLICE the mode
    // is simply stored, so the note stays at 0 with its shift of -3 still remembered.
    EXPECT_EQ (main->players().partShiftOf (1), -3);
    EXPECT_EQ (pitches (1), std::vector<int> { 0 });
    EXPECT_EQ (strip (1).loopLengthBarsX100.load(), 300) << "only a LOOP sets its length";
    EXPECT_TRUE (strip (1).pitchMode.load());

    // A kick keys the ducker; a later bass leaves it so.
    main->players().loadStrip (5, "/lib/kick_punchy.wav", false, sineSample ("/lib/kick_punchy.wav", 0.4));
    EXPECT_TRUE (strip (5).isSidechainSource.load());
    main->players().loadStrip (5, loop, false, sineSample (loop, 8.0));
    // The load stores true for a kick and has no branch that stores false, so the flag outlives
    // the kick.
    EXPECT_TRUE (strip (5).isSidechainSource.load());

    // A drum loop has no key: pitch 0 whatever it was.
    strip (6).pitchSemitones.value.store (3.0f);
    // The pitch is moved by key only for a sample with an instrument, a fitting shelf and a root
    // in its tags; failing any of these it is set to 0.
    const juce::String drums ("/lib/Loops/drum_loop_120bpm.wav");
    main->players().loadStrip (6, drums, false, sineSample (drums, 4.0));
    EXPECT_FLOAT_EQ (strip (6).pitchSemitones.value.load(), 0.0f);
    // A move from 3 to 0 is logged with the player counted from 1. A pitch that does not change
    // writes no line.
    EXPECT_TRUE (logged ("key pitch: strip 7 ("));

    // SYNTH remembers the mode before; an untagged sample brings it back.
    strip (2).mode.store (kobu::ModeSynth);
    main->players().changePlayerMode (2, kobu::ModeKit, kobu::ModeSynth);
    EXPECT_EQ (main->players().modeBeforeSynthOf (2), kobu::ModeKit);
    // The name gives no kind, so the mode remembered from before SYNTH decides.
    main->players().loadStrip (2, "/lib/thing.wav", false, sineSample ("/lib/thing.wav", 2.0, 0.0f));
    EXPECT_EQ (strip (2).mode.load(), kobu::ModeLoop) << "KIT before SYNTH gives LOOP";
}

TEST_F (LoadingTest, FilesDroppedOnTheLastRowLoadOnlyTheFirst)
{
    juce::StringArray paths;
    for (const char* name : { "a_keys.wav", "b_keys.wav", "c_keys.wav" })
        paths.add (writeWav (name, 1.5));
    // Row 7 is the last of its screen, and the loop stops there instead of running on into players
    // 8 and 9, which belong to the next screen.
    main->players().loadStripFiles (7, paths);
    EXPECT_EQ (main->players().nameOf (7), "a_keys");
    EXPECT_EQ (main->players().sampleOf (8), nullptr);
    EXPECT_EQ (main->players().sampleOf (9), nullptr);
    EXPECT_TRUE (main->players().handLoadedOf (7));

    // Rows 5, 6 and 7 take one file each; row 7 gives up a_keys from the drop before for c_keys.
    main->players().loadStripFiles (5, paths);
    EXPECT_EQ (main->players().nameOf (5), "a_keys");
    EXPECT_EQ (main->players().nameOf (6), "b_keys");
    EXPECT_EQ (main->players().nameOf (7), "c_keys");
}

TEST_F (LoadingTest, FiveFilesDroppedOnRowFiveLoadThreeRowsByHand)
{
    juce::StringArray paths;
    for (const char* name : { "a_keys.wav", "b_keys.wav", "c_keys.wav", "d_keys.wav", "e_keys.wav" })
        paths.add (writeWav (name, 1.5));
    paths.insert (1, "/nowhere/notes.txt"); // not audio: left out before counting rows
    // The list now reads a, notes.txt, b, c, d, e. If the text file used up a row, b would land on
    // row 7 and c nowhere; left out, a, b and c fill rows 5 to 7 while d and e find no row.
    auto& row = main->stripRow (5);
    ASSERT_TRUE (row.isInterestedInFileDrag (paths));
    row.filesDropped (paths, 10, 10);
    EXPECT_EQ (main->players().nameOf (5), "a_keys");
    EXPECT_EQ (main->players().nameOf (6), "b_keys");
    EXPECT_EQ (main->players().nameOf (7), "c_keys");
    for (int p = 5; p < 8; ++p)
        EXPECT_TRUE (main->players().handLoadedOf (p)) << p;
    EXPECT_EQ (main->players().sampleOf (8), nullptr);
    EXPECT_EQ (main->players().sampleOf (4), nullptr);

    // One file on row 2 goes the same way, the others untouched.
    main->stripRow (2).filesDropped ({ paths[0] }, 10, 10);
    // The earlier drop began at row 5, so row 2 was empty until now and row 3 must stay so.
    EXPECT_EQ (main->players().nameOf (2), "a_keys");
    EXPECT_EQ (main->players().sampleOf (3), nullptr);
}

TEST_F (LoadingTest, ModeChangesMoveTheNotesAndComeBack)
{
    // The lowest note is 5, so going into KIT moves the part by -5: 5, 7, 12 become 0, 2, 7. The
    // intervals stay as they were.
    main->players().setPlayerNotes (0, { { 0.0, 1.0, 5, 1.0f }, { 1.0, 1.0, 7, 1.0f }, { 2.0, 1.0, 12, 1.0f } });
    main->players().changePlayerMode (0, kobu::ModeOneShot, kobu::ModeKit);
    EXPECT_EQ (pitches (0), (std::vector<int> { 0, 2, 7 }));
    EXPECT_TRUE (logged ("mode: player 1 part moved -5 semitones (into KIT, lowest note on pad 1)"));
    EXPECT_EQ (main->players().modeBeforeKitOf (0), kobu::ModeOneShot);
    // The shift remembered on the way in is undone on the way out, which brings back the original
    // pitches and not merely the same intervals.
    main->players().changePlayerMode (0, kobu::ModeKit, kobu::ModeOneShot);
    EXPECT_EQ (pitches (0), (std::vector<int> { 5, 7, 12 }));
    EXPECT_TRUE (logged ("mode: player 1 part moved 5 semitones (back to 1-Shot)"));

    // 1-SHOT -> SLICE -> KIT -> 1-SHOT restores the pitches.
    main->players().changePlayerMode (0, kobu::ModeOneShot, kobu::ModeSlice);
    EXPECT_EQ (pitches (0), (std::vector<int> { 0, 2, 7 }));
    // SLICE and KIT both count from 0, so passing between them moves nothing and the shift of -5
    // stays remembered for the way back to 1-SHOT.
    main->players().changePlayerMode (0, kobu::ModeSlice, kobu::ModeKit);
    EXPECT_EQ (pitches (0), (std::vector<int> { 0, 2, 7 }));
    main->players().changePlayerMode (0, kobu::ModeKit, kobu::ModeOneShot);
    EXPECT_EQ (pitches (0), (std::vector<int> { 5, 7, 12 }));

    // The moved part reaches the part ring.
    int parts = 0;
    // Takes the audio thread's side of the part ring. The count is left open; what matters is that
    // moved notes also travel to the engine and not just to the row.
    for (kobu::PatternPtr p; strip (0).partRing.pop (p);)
        ++parts;
    EXPECT_GT (parts, 0);

    // Nothing to move: no line.
    const int before = countLogged ("mode: player 2 ");
    main->players().setPlayerNotes (1, { { 0.0, 1.0, 0, 1.0f }, { 1.0, 1.0, 4, 1.0f } });
    main->players().changePlayerMode (1, kobu::ModeOneShot, kobu::ModeSlice);
    main->players().changePlayerMode (1, kobu::ModeSlice, kobu::ModeLoop);
    // A lowest note of 9 would be moved by -9 when coming from 1-SHOT. Coming from LOOP it must
    // stay where it is.
    main->players().setPlayerNotes (1, { { 0.0, 1.0, 9, 1.0f } });
    main->players().changePlayerMode (1, kobu::ModeLoop, kobu::ModeSlice);
    EXPECT_EQ (pitches (1), std::vector<int> { 9 }) << "the notes of a loop are no pitches";
    EXPECT_EQ (countLogged ("mode: player 2 "), before);

    main->players().changePlayerMode (1, kobu::ModeKit, kobu::ModeSynth);
    EXPECT_EQ (main->players().modeBeforeSynthOf (1), kobu::ModeKit);
    // A player number past the end must be turned away before it is used as an index.
    main->players().changePlayerMode (30, kobu::ModeKit, kobu::ModeSynth); // nothing
}

TEST_F (LoadingTest, HandEditsOfSlices)
{
    const juce::String path ("/lib/chops/break.wav");
    main->players().loadStrip (0, path, false, sineSample (path, 1.0)); // 48000 frames
    strip (0).mode.store (kobu::ModeSlice);
    strip (0).sliceType.store (kobu::sliceManual);
    // Called with -1, a slice is added at the position given; further down an index is given
    // instead, and that slice is removed whatever the position says.
    main->players().toggleSlice (0, 0.4f, -1);
    main->players().toggleSlice (0, 0.6f, -1);
    ASSERT_EQ (main->players().manualSlicesOf (0), (std::vector<float> { 0.4f, 0.6f }));
    EXPECT_EQ (main->players().shownSlicesOf (0), (std::vector<float> { 0.4f, 0.6f }));
    EXPECT_EQ (main->stripRow (0).slicePositions(), (std::vector<float> { 0.4f, 0.6f }));

    main->players().setPlayerNotes (0, { { 0.0, 1.0, 0, 1.0f }, { 1.0, 1.0, 1, 1.0f }, { 2.0, 1.0, 2, 1.0f } });
    // The new slice takes index 1 between 0.4 and 0.6, so notes 1 and 2 become 2 and 3 and go on
    // playing the sound they played. Note 0 lies before it and stays.
    main->players().toggleSlice (0, 0.5f, -1);
    EXPECT_EQ (main->players().manualSlicesOf (0), (std::vector<float> { 0.4f, 0.5f, 0.6f }));
    EXPECT_EQ (pitches (0), (std::vector<int> { 0, 2, 3 })) << "notes from the new slice on move up";
    main->players().toggleSlice (0, 0.4f + 10.0f / 48000.0f, -1);
    EXPECT_EQ (main->players().manualSlicesOf (0).size(), 3u) << "10 frames from a neighbour";

    // Removing the shown slice 1 (0.5) moves the notes back down.
    main->players().toggleSlice (0, 0.0f, 1);
    EXPECT_EQ (main->players().manualSlicesOf (0), (std::vector<float> { 0.4f, 0.6f }));
    EXPECT_EQ (pitches (0), (std::vector<int> { 0, 1, 2 }));

    // Moving is bounded by the neighbours.
    main->players().moveSlice (0, 0, 0.9f);
    // Asked for 0.9, slice 0 stops 32 frames short of its neighbour at 0.6, which is 0.59933 at
    // 48000 frames. The list stays sorted and no slice shrinks to nothing.
    EXPECT_NEAR (main->players().manualSlicesOf (0)[0], 0.6f - 32.0f / 48000.0f, 1e-6f);

    // A hundred slices at most.
    for (int i = 0; i < 100; ++i)
        main->players().toggleSlice (0, 0.005f + 0.0099f * (float) i, -1);
    EXPECT_EQ (main->players().manualSlicesOf (0).size(), 100u);
    main->players().toggleSlice (0, 0.9995f, -1);
    EXPECT_EQ (main->players().manualSlicesOf (0).size(), 100u);

    // Not in SLICE: ignored.
    strip (0).mode.store (kobu::ModeLoop);
    main->players().toggleSlice (0, 0.0001f, -1);
    EXPECT_EQ (main->players().manualSlicesOf (0).size(), 100u);
}

TEST_F (LoadingTest, GridSlicesBecomeManualBeforeAnEdit)
{
    const juce::String path ("/lib/chops/beat.wav");
    main->players().loadStrip (1, path, false, sineSample (path, 2.0));
    strip (1).mode.store (kobu::ModeSlice);
    strip (1).sliceType.store (kobu::sliceByBeat);
    strip (1).sliceGridDiv32.store (8); // quarter bars
    strip (1).sampleBpm.value.store (120.0f);
    // The settings above were stored directly, which recomputes nothing; this call does. 2 s at
    // 120 BPM is 4 beats or one bar, so quarter bars give four slices.
    main->players().refreshSlices (1);
    const auto grid = main->players().shownSlicesOf (1);
    ASSERT_EQ (grid.size(), 4u);
    // Grid slices are derived from the settings and only shown; nothing has been written to the
    // manual list yet.
    EXPECT_TRUE (main->players().manualSlicesOf (1).empty());

    // The edit first takes the shown grid over as manual slices and then adds its own. Without
    // that step the musician's first edit would throw the other four away.
    main->players().toggleSlice (1, 0.9f, -1);
    EXPECT_EQ (strip (1).sliceType.load(), kobu::sliceManual);
    auto expected = grid;
    expected.push_back (0.9f);
    EXPECT_EQ (main->players().manualSlicesOf (1), expected);

    // The same conversion has to happen when a slice is moved rather than added, and when it
    // started out as a transient.
    strip (1).sliceType.store (kobu::sliceByTransients);
    main->players().refreshSlices (1);
    main->players().moveSlice (1, 0, 0.01f);
    EXPECT_EQ (strip (1).sliceType.load(), kobu::sliceManual);
}

TEST_F (LoadingTest, SliceSetsGoThroughTheRingAndTransientsAreMeasuredOnce)
{
    const juce::String path ("/lib/chops/hits.wav");
    std::vector<float> left (96000, 0.0f);
    // Eight bursts 12000 frames apart, a quarter of a second each, fill the 96000 frames. Each one
    // starts at 0.8 and fades out over 2000 frames, so silence lies before the next and the onsets
    // are clear.
    for (int hit = 0; hit < 8; ++hit)
        for (int i = 0; i < 2000; ++i)
            left[(size_t)(hit * 12000 + i)] = (i % 2 ? 0.8f : -0.8f) * (1.0f - (float) i / 2000.0f);
    auto right = left;
    auto sample = std::make_shared<const kobu::SampleData> (
        "hits", path.toStdString(), std::move (left), std::move (right), 48000.0f);
    main->players().loadStrip (2, path, false, sample);
    drainSamples (2);
    auto& state = strip (2);
    state.mode.store (kobu::ModeSlice);
    state.sliceType.store (kobu::sliceByTransients);
    state.transientAmount.store (1.0f);

    main->players().refreshSlices (2);
    // Kept as an address to compare later: a map measured again would be a new object.
    const auto* map = main->players().onsetMapOf (2);
    ASSERT_NE (map, nullptr);
    EXPECT_FALSE (main->players().shownSlicesOf (2).empty());
    EXPECT_TRUE (main->stripRow (2).slicesLive());
    main->players().refreshSlices (2);
    EXPECT_EQ (main->players().onsetMapOf (2), map) << "the same sample reuses its onsets";
    main->players().refreshSlices (2);
    // Each refresh pushes a set even when the slices are unchanged, and three are as many as the
    // ring holds.
    EXPECT_EQ (state.sliceRing.size(), 3);

    // A fourth set finds the ring full and is dropped.
    main->players().refreshSlices (2);
    EXPECT_EQ (state.sliceRing.size(), 3);
    // The row still shows the slices but marks them as not live, because this set did not reach
    // the audio thread.
    EXPECT_FALSE (main->stripRow (2).slicesLive());
    EXPECT_FALSE (main->players().shownSlicesOf (2).empty());

    std::shared_ptr<const kobu::SliceSet> set;
    ASSERT_TRUE (state.sliceRing.pop (set));
    // The first set pushed still matches what is shown, since neither the sample nor the settings
    // changed between the refreshes.
    EXPECT_EQ (set->positions, main->players().shownSlicesOf (2));

    // A new load forgets the onsets; not sliceable means no slices.
    main->players().loadStrip (2, path, false, sineSample (path, 1.0));
    // Onsets belong to one sample; kept over a load they would cut the new sound at the places of
    // the old one.
    EXPECT_EQ (main->players().onsetMapOf (2), nullptr);
    state.mode.store (kobu::ModeLoop);
    main->players().refreshSlices (2);
    EXPECT_TRUE (main->players().shownSlicesOf (2).empty());
}

TEST_F (LoadingTest, ALoopSeatedOnTheKeyAndReconciled)
{
    // The band was written for D: a bass loop in Bb is rooted to C (+2) and
    // moved by the key (-2); the seat then brings it into C minor (+2).
    main->lead().writtenRoot() = 2;
    const juce::String path ("/lib/Loops/bass_loop_Bb_minor_120bpm.wav");
    main->players().loadStrip (3, path, false, sineSample (path, 8.0));
    auto& state = strip (3);
    ASSERT_EQ (state.mode.load(), kobu::ModeLoop);
    // The seat is what the loop needs, the applied seat is how much of it is in PITCH right now.
    // Keeping the two apart lets it be taken out and put back without counting it twice.
    EXPECT_EQ (main->players().loopSeatOf (3), 2);
    EXPECT_EQ (main->players().loopSeatAppliedOf (3), 2);
    // Root and key cancel out, +2 - 2 = 0, so the 2 that remains is the seat alone.
    EXPECT_FLOAT_EQ (state.pitchSemitones.value.load(), 2.0f);
    EXPECT_TRUE (logged ("seated on its own key (seatLoopKey)"));

    // While the loop follows the roll the seat must not be in the pitch: 2 - 2 = 0. The seat
    // itself stays known for later.
    state.loopFollowsRoll.store (true);
    main->players().reconcileLoopKey (3);
    EXPECT_FLOAT_EQ (state.pitchSemitones.value.load(), 0.0f);
    EXPECT_EQ (main->players().loopSeatAppliedOf (3), 0);
    EXPECT_TRUE (logged (juce::String::fromUTF8 (
        "key pitch: strip 4 (Bass, LOOP) seat reconciled (reconcileLoopKey) \xc2\xb7 PITCH 2.00 -> 0.00")));
    state.loopFollowsRoll.store (false);
    main->players().reconcileLoopKey (3);
    EXPECT_FLOAT_EQ (state.pitchSemitones.value.load(), 2.0f);
    EXPECT_EQ (main->players().loopSeatAppliedOf (3), 2);
    // One line for each of the two moves, out and back in.
    EXPECT_EQ (countLogged ("seat reconciled (reconcileLoopKey)"), 2);

    // Out of LOOP the seat leaves the pitch.
    state.mode.store (kobu::ModeOneShot);
    // The applied 2 is taken off again on leaving LOOP, while the seat is still remembered
    // afterwards.
    main->players().changePlayerMode (3, kobu::ModeLoop, kobu::ModeOneShot);
    EXPECT_FLOAT_EQ (state.pitchSemitones.value.load(), 0.0f);
    EXPECT_EQ (main->players().loopSeatOf (3), 2);
}

// A kit's pads have no key: a LOOP switched to KIT plays at PITCH 0, and
// back in LOOP it gets its key move again, in the key the band sounds in
// then. A PITCH the musician set stays through both, until the next load.
class ModeKeyTest : public kobu::test::MainComponentFixture
{
};

TEST_F (ModeKeyTest, AKitPlaysAtPitchZeroAndTheLoopGetsItsKeyMoveBack)
{
    // The key is set before the load, because the load works the pitch out from the key shown at
    // that moment.
    main->getMasterBar().showKey (0, "minor");
    const juce::String loop ("/lib/Loops/bass_loop_Am_120bpm.wav");
    main->players().loadStrip (3, loop, false, sineSample (loop, 8.0));
    auto& state = rig.engine.strip (3);
    auto& controls = main->stripRow (3).controlRow();
    // Compares the engine's pitch and the field on the row together, so a change that reaches just
    // one of them fails. Exact comparison is fine here, as the pitches are small whole numbers.
    const auto shows = [&] (float pitch) {
        return state.pitchSemitones.value.load() == pitch && controls.pitchField->value == pitch;
    };
    ASSERT_EQ (state.mode.load(), kobu::ModeLoop);
    ASSERT_TRUE (shows (3.0f)) << "A rooted to C: " << state.pitchSemitones.value.load();

    // One action with the mode and the pitch expected after it. The steps run in order on the same
    // strip, so each starts from what the one before left behind.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        kobu::PlayMode mode;
        float pitch;
    };
    // Goes through the row's own control, as a click would, so the mode is stored and the change
    // is run by the component and not by the test.
    const auto press = [&] (kobu::PlayMode mode) { return [&controls, mode] { controls.chooseMode (mode); }; };
    // A rooted to C gives 3. The key goes up by 2 while the strip is a KIT at 0, so back in LOOP
    // it must read 3 + 2 = 5 and not the old 3. The pitch of -2 set by hand then survives KIT and
    // LOOP, until the new load works out 5 again.
    const Step steps[] = {
        { "into KIT", press (kobu::ModeKit), kobu::ModeKit, 0.0f },
        { "back to LOOP", press (kobu::ModeLoop), kobu::ModeLoop, 3.0f },
        { "into KIT again", press (kobu::ModeKit), kobu::ModeKit, 0.0f },
        { "the band's key moves up 2 (a kit stays)",
          [this] {
              main->getMasterBar().showKey (2, "minor");
              main->lead().retuneToKey (0, 2);
          },
          kobu::ModeKit, 0.0f },
        { "back to LOOP in the new key", press (kobu::ModeLoop), kobu::ModeLoop, 5.0f },
        { "a pitch by hand", [&controls] { controls.pitchField->setValue (-2.0f, true); }, kobu::ModeLoop, -2.0f },
        { "into KIT by hand", press (kobu::ModeKit), kobu::ModeKit, -2.0f },
        { "back to LOOP by hand", press (kobu::ModeLoop), kobu::ModeLoop, -2.0f },
        { "a new load", [&] { main->players().loadStrip (3, loop, false, sineSample (loop, 8.0)); }, kobu::ModeLoop, 5.0f },
        { "into KIT after the load", press (kobu::ModeKit), kobu::ModeKit, 0.0f },
    };
    for (const auto& step : steps)
    {
        step.act();
        EXPECT_EQ (state.mode.load(), step.mode) << step.what;
        EXPECT_TRUE (shows (step.pitch)) << step.what << ": " << state.pitchSemitones.value.load() << ", shown "
                                         << controls.pitchField->value;
    }
    // Belongs to the first step, the one KIT change that starts from a pitch of 3.
    EXPECT_TRUE (logHas (juce::String::fromUTF8 (
        "key pitch: strip 4 (Bass, KIT) its sound has no key (keyMoveForMode) \xc2\xb7 PITCH 3.00 -> 0.00")));
}

TEST_F (LoadingTest, TheAudioThreadHandsReplacedSamplesAndSlicesBack)
{
    // Here the engine really renders, block by block, so samples and slices are taken from the
    // rings by the engine's own code and not by the test.
    kobu::test::AudioPump pump (host.engine, host.transport);
    auto& state = strip (0);
    const juce::String path ("/lib/chops/first.wav");
    main->players().loadStrip (0, path, false, sineSample (path, 1.0));
    state.mode.store (kobu::ModeSlice);
    state.sliceType.store (kobu::sliceByBeat);
    main->players().refreshSlices (0);
    // Lets the engine take up the first sample and its slices. Without this there would be nothing
    // to replace and hand back later.
    pump.runBlocks (4);
    ASSERT_TRUE (state.sliceRing.empty());

    // Weak references, so the test can watch the objects without keeping them alive; a shared one
    // would make the expiry checks at the end fail.
    std::weak_ptr<const kobu::SampleData> firstSample = main->players().sampleOf (0);
    std::weak_ptr<const kobu::SliceSet> firstSet = host.engine.stripAudioOf (0).slices;
    ASSERT_FALSE (firstSet.expired());
    main->players().loadStrip (0, "/lib/chops/second.wav", false, sineSample ("/lib/chops/second.wav", 1.0));
    // The load picks a mode of its own, so SLICE is stored again before the slices are refreshed.
    state.mode.store (kobu::ModeSlice);
    main->players().refreshSlices (0);
    pump.runBlocks (4);
    main->players().refreshSlices (0);
    pump.runBlocks (4);
    // The strip holds the second sample by now, so what keeps the first one alive is the ring of
    // retired samples.
    EXPECT_FALSE (firstSample.expired()) << "the audio thread handed it back instead of freeing it";
    EXPECT_FALSE (firstSet.expired());
    EXPECT_NE (host.engine.stripAudioOf (0).slices.get(), firstSet.lock().get()) << "replaced";
    // Swapping samples and slices must cost the audio thread no allocation, just as it must not
    // free what it replaced.
    EXPECT_EQ (pump.allocations(), 0u);
    EXPECT_GT (state.retiredSamples.size(), 0);
    EXPECT_GT (state.retiredSlices.size(), 0);

    // Pops each retired object and drops it, which here is the last reference.
    main->players().collectRetired();
    EXPECT_TRUE (firstSample.expired()) << "freed here, on the message thread";
    EXPECT_TRUE (firstSet.expired());
    EXPECT_EQ (state.retiredSlices.size(), 0);
}
} // namespace
