/*
 * Runs the background hearing pass end to end over a test folder and checks what lands in the tag
 * rows, the side files and the diagnostics log. A test puts rows in a TagLibrary, starts a
 * HearPass with a progress callback, and pumps the message loop until the pass's thread has ended
 * and its posted batches have run; the rows are then read. Listening goes mostly through one
 * shared FakeEar whose counters tell how often a model ran, while setFake gives canned answers for
 * paths that are never written. Several tests run a second pass over the same folder to show what
 * is read back from disk instead of being measured again.
 */
#include "passes/HearPass.h"
#include "common/UiTestKit.h"
#include "passes/HearingTesting.h"
#include "passes/StampsTesting.h"
#include "passes/TrackPassTesting.h"

#include "kobu/Diagnostics.h"
#include "kobu/HearingFiles.h"
#include "kobu/analysis/KindOnsets.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/SampleMapFile.h"
#include "kobu/listening/CrepeModel.h"
#include "kobu/listening/NoteModel.h"

#include "SyntheticLoops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <set>

namespace
{
using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::ui::HearPass;
using kobu::ui::TagLibrary;

// Builds a row as if its tags came from the file name, both at confidence 0.8. Kind 0 is a loop
// and 1 a single hit; nullopt leaves a tag unset, as for a name that says nothing. The heard count
// is not touched, so a pitched row made here still waits to be heard.
SampleTags row (const std::string& path, std::optional<int> kind, std::optional<int> instrument)
{
    SampleTags r;
    r.path = path;
    if (kind)
        r.kind = { *kind, 0.8f, TagSource::filename };
    if (instrument)
        r.instrument = { *instrument, 0.8f, TagSource::filename };
    return r;
}

// Shared set-up for the pass tests. The progress list is both a result to check and the sign that
// a batch has landed, so a test that starts a second pass through collect clears the list first.
class HearPassTest : public kobu::test::UiTest
{
protected:
    // Shared by the model makers built from it, so its counts add up over several passes in one
    // test: a run count that stays the same after a second pass means that nothing was listened to
    // again.
    std::shared_ptr<kobu::test::FakeEar> ear = std::make_shared<kobu::test::FakeEar> ();
    TagLibrary library;
    // Pairs of heard and to-hear, in the order the reports arrived.
    std::vector<std::pair<int, int>> progress;

    void SetUp () override
    {
        UiTest::SetUp ();
        library = TagLibrary (folder.getFullPathName ().toStdString (), "");
    }

    // The callback holds a bare pointer to the fixture, so a pass that uses it must be gone before
    // the fixture is. The passes here are locals of the test bodies, which gives that order.
    std::function<void (int, int)> collect ()
    {
        return [this] (int heard, int toHear) { progress.push_back ({ heard, toHear }); };
    }
    // Waits in two steps and returns false if either wait gives up. With reports left over from an
    // earlier run, the first step would end on the thread's end alone, without any sign of a batch
    // from this run.
    bool runToTheEnd (HearPass& pass)
    {
        if (!kobu::test::dispatchUntil ([&] { return !pass.running () && !progress.empty (); }))
            return false;
        // An earlier batch may have filled progress while the last one, posted
        // before the thread ended, still waits in the queue: a message posted
        // now runs after it.
        auto flushed = std::make_shared<bool> (false);
        // The flag is owned jointly with the posted message: if the second wait gives up and this
        // function returns, a message that runs later still writes to live memory.
        juce::MessageManager::callAsync ([flushed] { *flushed = true; });
        return kobu::test::dispatchUntil ([&] { return *flushed; });
    }
    // Builds a path and nothing more. The file need not exist, which the tests on missing files
    // rely on.
    std::string sound (const char* name) const
    {
        return folder.getChildFile ("sounds").getChildFile (name).getFullPathName ().toStdString ();
    }
    /** A mono 16-bit WAV at 22050 Hz of the given samples. */
    static void writeWav (const std::string& path, const std::vector<float>& samples)
    {
        kobu::test::writeBytes (juce::File (path), kobu::test::wavBytes (22050, 1, 16, samples));
    }
    // A steady sine at middle C with a peak of 0.3; 1.0 second gives 22050 samples. Calls with
    // equal lengths give equal samples, so files written from them share one hearing key. Use
    // different lengths where files must have different keys.
    static std::vector<float> tone (double seconds)
    {
        std::vector<float> s ((size_t)(seconds * 22050.0));
        for (size_t i = 0; i < s.size (); ++i)
            s[i] = 0.3f
                * (float)std::sin (2.0 * juce::MathConstants<double>::pi * 261.63 * (double)i / 22050.0);
        return s;
    }
    /** Clicks on every beat at 120 BPM. */
    static std::vector<float> clicks (double seconds)
    {
        // A beat at 120 BPM is 0.5 s, or 11025 samples, so 4.0 s gives 88200 samples and eight
        // clicks, the last starting at sample 77175.
        std::vector<float> s ((size_t)(seconds * 22050.0));
        // Each click is at most 400 samples (18 ms) of alternating sign that decays to about a
        // thousandth of its start, so the gaps between beats are silent. The second bound in the
        // inner loop cuts off a click that would run past the end.
        for (size_t beat = 0; beat * 11025 < s.size (); ++beat)
            for (size_t i = 0; i < 400 && beat * 11025 + i < s.size (); ++i)
                s[beat * 11025 + i]
                    = 0.9f * (float)std::exp (-(double)i / 60.0) * (i % 2 == 0 ? 1.0f : -1.0f);
        return s;
    }
    // Dereferences the result of find unchecked, so the path must already have a row. Tests that
    // want to change a row copy it first and put the copy back.
    const SampleTags& found (const std::string& path) { return *library.find (path); }
};

// Three of the five rows are pitched by their instrument and so are pending; the drum loop and the
// kick must come out untouched. No sound file is written for these paths.
TEST_F (HearPassTest, FakeHearingMarksPitchedRowsHeardInAMinorUnderTheUsersTags)
{
    auto user = row ("/s/user-loop.wav", 0, 12);
    // A root set by the user must outlast the pass, which would otherwise write A here as it does
    // for the other two pitched rows. The rest of the row is still filled in: it gets a voicing
    // and counts as heard.
    user.root = { std::string ("C"), 1.0f, TagSource::user };
    library.put (std::vector<SampleTags> { row ("/s/chords.wav", 0, 13), row ("/s/bass-hit.wav", 1, 11), user,
        row ("/s/drums.wav", 0, 9), row ("/s/kick.wav", 1, 0) });
    HearPass pass;
    pass.setFake (true);
    EXPECT_EQ (pass.pending (library), 3);
    ASSERT_TRUE (pass.start (library, nullptr, collect ()));
    ASSERT_TRUE (runToTheEnd (pass));

    // Voicing 1 is the row the log counts as POLY, 0 the two it counts as MONO. The bass hit gets
    // a root without a scale, and the user's loop gets no scale either, since the heard one
    // belongs to a root that was not taken.
    struct Expect
    {
        const char* path;
        std::optional<std::string> root, scale;
        std::optional<int> voicing;
        int heard;
    } expected[] {
        { "/s/chords.wav", "A", "minor", 1, 1 },
        { "/s/bass-hit.wav", "A", std::nullopt, 0, 1 },
        { "/s/user-loop.wav", "C", std::nullopt, 0, 1 },
        { "/s/drums.wav", std::nullopt, std::nullopt, std::nullopt, 0 },
        { "/s/kick.wav", std::nullopt, std::nullopt, std::nullopt, 0 },
    };
    for (const auto& e : expected)
    {
        const auto& r = found (e.path);
        EXPECT_EQ (r.root.value, e.root) << e.path;
        EXPECT_EQ (r.scale.value, e.scale) << e.path;
        EXPECT_EQ (r.voicing.value, e.voicing) << e.path;
        EXPECT_EQ (r.heard, e.heard) << e.path;
    }
    EXPECT_FLOAT_EQ (found ("/s/chords.wav").root.confidence, 0.6f);
    EXPECT_EQ (found ("/s/chords.wav").root.source, TagSource::audio);
    EXPECT_FLOAT_EQ (found ("/s/chords.wav").voicing.confidence, 0.9f);
    EXPECT_EQ (found ("/s/user-loop.wav").root.source, TagSource::user);

    ASSERT_FALSE (progress.empty ());
    // The last report closes the count: three heard of three to hear. The drum rows are not part
    // of either number.
    EXPECT_EQ (progress.back (), std::make_pair (3, 3));
    const auto log = kobu::readDiagnostics ();
    EXPECT_TRUE (
        log.contains ("hear pass: 3 loops to hear, once each; 0 more rows to look at for a map; 0 drum, top "
                      "and percussion loops to look at for a groove"));
    EXPECT_TRUE (log.contains ("hear pass: 3 / 3 · this batch 3 tonal, 2 MONO, 1 POLY · done")) << log;
    EXPECT_TRUE (log.contains ("hear pass: 3 listened, 0 from the cache, in "));
    EXPECT_FALSE (folder.getChildFile ("hearing").exists ()) << "fake hearing writes no side file";
    EXPECT_FALSE (log.contains ("maps:")) << "fake hearing makes no map";

    // Saved, and nothing is left to do.
    TagLibrary again (folder.getFullPathName ().toStdString (), "");
    // Loading a second library from the same folder proves that the pass wrote the tags to disk
    // itself, as this test makes no call to saveTags.
    again.load ();
    EXPECT_EQ (again.find ("/s/chords.wav")->heard, 1);
    EXPECT_EQ (pass.pending (library), 0);
    EXPECT_FALSE (pass.start (library, nullptr, collect ()));
}

// Tries an empty library first, then two rows that need nothing in fake mode: one heard before and
// one whose kind is unknown. In both cases start returns false, which callers must read as no run
// and no report to wait for.
TEST_F (HearPassTest, NothingToDoStartsNothingAndLogsNothing)
{
    HearPass pass;
    pass.setFake (true);
    EXPECT_FALSE (pass.start (library, nullptr, collect ()));
    auto heard = row ("/s/keys.wav", 0, 12);
    heard.heard = 1;
    library.put (std::vector<SampleTags> { heard, row ("/s/unknown.wav", std::nullopt, 12) });
    EXPECT_EQ (pass.pending (library), 0);
    EXPECT_FALSE (pass.start (library, nullptr, collect ()));
    // Gives a wrongly posted report 100 ms to arrive; without pumping the loop, progress would be
    // empty whatever the pass did.
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (100);
    EXPECT_TRUE (progress.empty ());
    EXPECT_FALSE (kobu::readDiagnostics ().contains ("hear pass:"));
}

// The copy protects the tags as they were before any hearing, so it must be made once and never
// replaced by a later run.
TEST_F (HearPassTest, TheTagsAreBackedUpOnceBeforeTheFirstWrite)
{
    library.put (std::vector<SampleTags> { row ("/s/a.wav", 0, 12) });
    // The table has to be on disk before the pass starts, or there would be nothing to copy.
    ASSERT_TRUE (library.saveTags ());
    const juce::File backup (juce::String (library.tagsFile ()) + ".before-hearing");
    HearPass pass;
    pass.setFake (true);
    ASSERT_TRUE (pass.start (library, nullptr, collect ()));
    ASSERT_TRUE (runToTheEnd (pass));
    ASSERT_TRUE (backup.existsAsFile ());
    // Rows changed by hearing carry the audio source in the table, so the absence of that word
    // shows the copy was taken before the first write and not after it.
    EXPECT_FALSE (backup.loadFileAsString ().contains ("audio")) << "the copy holds the tags before hearing";
    EXPECT_TRUE (kobu::readDiagnostics ().contains (
        "hear pass: tags.csv copied to tags.csv.before-hearing before the first write"));

    // A marker text stands in the backup's place. A second copy of the table would overwrite it,
    // so finding it unchanged below shows the existing file was respected.
    backup.replaceWithText ("kept");
    // A new row is needed for the second start: the first one is already heard, and start would
    // return false.
    library.put (std::vector<SampleTags> { row ("/s/b.wav", 0, 12) });
    progress.clear ();
    ASSERT_TRUE (pass.start (library, nullptr, collect ()));
    ASSERT_TRUE (runToTheEnd (pass));
    EXPECT_EQ (backup.loadFileAsString (), "kept");
}

// Hearings are stored under a key taken from the sound file, apart from the heard count in its
// row. Losing the count therefore costs a read of the stored hearing, not another run of the
// model.
TEST_F (HearPassTest, ASampleIsHeardOnceStoredUnderItsKeyAndReadBackFromTheCache)
{
    const auto path = sound ("keys.wav");
    writeWav (path, tone (1.0));
    library.put (std::vector<SampleTags> { row (path, 0, 12) });
    {
        HearPass pass (kobu::test::fakeModelMaker (ear));
        ASSERT_TRUE (pass.start (library, nullptr, collect ()));
        ASSERT_TRUE (runToTheEnd (pass));
    }
    EXPECT_EQ (ear->runs.load (), 1);
    EXPECT_EQ (found (path).heard, 1);
    EXPECT_EQ (found (path).root.source, TagSource::audio) << "middle C gives the loop a key";
    const auto key = kobu::hearingKey (path);
    ASSERT_TRUE (kobu::harmony::hearingFile (key).existsAsFile ());
    // One steady tone is one note, so the stored hearing can be checked by its note count.
    EXPECT_EQ (kobu::harmony::loadHearing (key)->notes.size (), 1u);
    EXPECT_TRUE (kobu::readDiagnostics ().contains ("hear pass: 1 listened, 0 from the cache, in "));

    // A later program run (the heard count lost) hears it from the stored hearing.
    auto again = found (path);
    // Setting the count back to 0 makes the row pending again while its hearing file stays on
    // disk. The ear's count must remain 1 after the next pass.
    again.heard = 0;
    library.put (std::vector<SampleTags> { again });
    progress.clear ();
    HearPass pass (kobu::test::fakeModelMaker (ear));
    ASSERT_TRUE (pass.start (library, nullptr, collect ()));
    ASSERT_TRUE (runToTheEnd (pass));
    EXPECT_EQ (ear->runs.load (), 1);
    EXPECT_EQ (found (path).heard, 1);
    EXPECT_TRUE (kobu::readDiagnostics ().contains ("hear pass: 0 listened, 1 from the cache, in "));
}

// Two files with equal bytes have equal keys, so the second row is served from what the first one
// stored. What comes from the sound is shared; what comes from the name or folder stays with its
// row.
TEST_F (HearPassTest, CopiesOfOneSoundInTwoPacksAreHeardOnceAndKeepTheirOwnNameTags)
{
    const auto keys = sound ("keys.wav");
    writeWav (keys, tone (1.0));
    const juce::File copy (folder.getChildFile ("packs").getChildFile ("pack_002").getChildFile ("Chords")
                               .getChildFile ("chord_002.wav"));
    ASSERT_TRUE (copy.getParentDirectory ().createDirectory ());
    ASSERT_TRUE (juce::File (keys).copyFileTo (copy));
    const auto chords = copy.getFullPathName ().toStdString ();
    auto chordRow = row (chords, 0, 13);
    chordRow.genre = { std::string ("house"), 0.9f, TagSource::folder };
    library.put (std::vector<SampleTags> { row (keys, 0, 12), chordRow });
    {
        HearPass pass (kobu::test::fakeModelMaker (ear));
        ASSERT_TRUE (pass.start (library, nullptr, collect ()));
        ASSERT_TRUE (runToTheEnd (pass));
    }
    EXPECT_EQ (ear->runs.load (), 1) << "one listening for both copies";
    const auto log = kobu::readDiagnostics ();
    // Two rows and one key: the first is listened to and mapped, the second finds both results
    // there. That is why each line counts one new and one existing.
    EXPECT_TRUE (log.contains ("hear pass: 1 listened, 1 from the cache, in ")) << log;
    EXPECT_TRUE (log.contains ("maps: 1 made, 0 heard with no map, 1 already made, in ")) << log;
    EXPECT_EQ (kobu::hearingKey (keys), kobu::hearingKey (chords));
    // The instruments differ, 12 and 13, so a pass that copied the whole row from one file to its
    // twin would fail here.
    for (const auto& [path, instrument] : { std::pair { keys, 12 }, std::pair { chords, 13 } })
    {
        EXPECT_EQ (found (path).heard, 1) << path;
        EXPECT_EQ (found (path).root.source, TagSource::audio) << path;
        EXPECT_EQ (found (path).instrument.value, instrument) << "its own name's instrument: " << path;
    }
    EXPECT_EQ (found (chords).genre.value, std::optional<std::string> ("house"));
    EXPECT_FALSE (found (keys).genre.value.has_value ());
}

// Covers both ways a read can fail: a file that is not there and one that holds text instead of
// sound. The pass must still come to its end and report.
TEST_F (HearPassTest, AFileThatCannotBeReadIsGivenUpForTheRestOfTheProgramRun)
{
    const auto text = sound ("text.wav");
    juce::File (text).create ();
    juce::File (text).replaceWithText ("no sound");
    library.put (std::vector<SampleTags> { row (sound ("missing.wav"), 0, 12), row (text, 1, 14) });
    HearPass pass (kobu::test::fakeModelMaker (ear));
    EXPECT_EQ (pass.pending (library), 2);
    ASSERT_TRUE (pass.start (library, nullptr, collect ()));
    ASSERT_TRUE (runToTheEnd (pass));
    EXPECT_EQ (found (text).heard, 0);
    // Heard stays 0 in the row, yet nothing is pending: the pass object itself remembers the
    // failure, so the same files are not tried again at each start in this program run, and the
    // tags do not claim a hearing that never took place.
    EXPECT_EQ (pass.pending (library), 0);
}

// A model that cannot be made ends listening as a whole, rather than failing file by file. The row
// keeps its heard count of 0, so nothing false is saved about it.
TEST_F (HearPassTest, WithoutANoteModelListeningEndsForTheProgramRun)
{
    const auto path = sound ("keys.wav");
    writeWav (path, tone (0.5));
    library.put (std::vector<SampleTags> { row (path, 0, 12) });
    // Set before the pass starts, because the model is asked for during the run.
    ear->refuse = true;
    HearPass pass (kobu::test::fakeModelMaker (ear));
    ASSERT_TRUE (pass.start (library, nullptr, collect ()));
    ASSERT_TRUE (runToTheEnd (pass));
    EXPECT_TRUE (
        kobu::readDiagnostics ().contains ("hear pass: no listener in this build (KOBU_WITH_LISTENER=OFF)"));
    EXPECT_EQ (found (path).heard, 0);
    EXPECT_EQ (pass.pending (library), 0) << "no more hearing is queued";
}

// Drum loops and FX samples have their own side files, a groove and a shape. The caches given to
// the pass must drop their entries for a path once its file is written, or readers would go on
// seeing the earlier answer.
TEST_F (HearPassTest, DrumLoopsGetAGrooveAndFxSamplesAShapeOnceAndTheirCachesForgetThem)
{
    const auto drums = sound ("drums.wav"), fx = sound ("riser.wav");
    writeWav (drums, clicks (4.0));
    writeWav (fx, tone (1.0));
    library.put (std::vector<SampleTags> { row (drums, 0, 9), row (fx, 1, 17) });
    kobu::SideFileCache<kobu::groove::Groove> grooves;
    kobu::SideFileCache<kobu::fx::FxShape> shapes;
    // These lookups are made on purpose before the pass: they leave a miss in each cache. If the
    // pass did not make the caches forget the paths, the same lookups after the run would still
    // find nothing.
    EXPECT_FALSE (kobu::groove::measuredGroove (grooves, drums));
    EXPECT_FALSE (kobu::fx::measuredShape (shapes, fx));
    HearPass pass (kobu::test::fakeModelMaker (ear));
    // The caches are passed by address and declared before the pass, so they are destroyed after
    // it and its pointers stay valid for its whole life.
    pass.setCaches (&grooves, &shapes);
    EXPECT_EQ (pass.pending (library), 2);
    ASSERT_TRUE (pass.start (library, nullptr, collect ()));
    ASSERT_TRUE (runToTheEnd (pass));

    EXPECT_TRUE (kobu::groove::measuredGroove (grooves, drums).has_value ())
        << "forgotten, then read from its file";
    EXPECT_TRUE (kobu::fx::measuredShape (shapes, fx).has_value ());
    const auto log = kobu::readDiagnostics ();
    EXPECT_TRUE (log.contains ("grooves: 1 loops measured · done"));
    EXPECT_TRUE (log.contains ("fx shapes: 1 measured · done"));
    EXPECT_EQ (ear->runs.load (), 1) << "the FX family counts as pitched, the drum loop does not";
    EXPECT_EQ (found (drums).heard, 0);
    EXPECT_EQ (pass.pending (library), 0);
}

// Measuring a groove and trusting its tempo are separate steps. Both loops are measured, but a
// tempo is written only for the one whose onsets repeat, so a long ringing hit does not get a
// made-up BPM.
TEST_F (HearPassTest, AGrooveGivesATempoOnlyWhereTheOnsetsRepeat)
{
    // Named a loop, yet one hit ringing on: white noise under a tremolo of
    // 6 Hz taking 60 % of the level away, in over 2 ms, out over 7.99 s.
    const auto ride = sound ("ride loop.wav"), drums = sound ("drums.wav");
    std::vector<float> shimmer ((size_t)(8.0 * 22050.0));
    // A fixed seed gives the same noise in every run, so the result does not vary from run to run.
    juce::Random noise (7);
    for (size_t i = 0; i < shimmer.size (); ++i)
    {
        const double t = (double)i / 22050.0;
        // The sine runs from -1 to 1, so the level moves between 1.0 and 0.4. These swells repeat
        // six times a second and must not be taken for beats.
        const double tremolo = 1.0 - 0.3 * (1.0 + std::sin (2.0 * juce::MathConstants<double>::pi * 6.0 * t));
        // The smallest of the three wins: the level rises from 0 to 1 in the first 2 ms, holds
        // until 10 ms, then falls in a straight line. At 4 s it is 4 / 7.99, about one half, and
        // it reaches 0 at the end.
        const double fade = std::min ({ 1.0, t / 0.002, (8.0 - t) / 7.99 });
        shimmer[i] = (float)(0.9 * (noise.nextFloat () * 2.0f - 1.0f) * tremolo * fade);
    }
    writeWav (ride, shimmer);
    writeWav (drums, clicks (4.0));
    library.put (std::vector<SampleTags> { row (ride, 0, 7), row (drums, 0, 9) });
    HearPass pass (kobu::test::fakeModelMaker (ear));
    ASSERT_TRUE (pass.start (library, nullptr, collect ()));
    ASSERT_TRUE (runToTheEnd (pass));

    EXPECT_FALSE (found (ride).bpm.value) << "measured, but no beat to give a tempo";
    EXPECT_EQ (found (drums).bpm.value, 120);
    EXPECT_EQ (found (drums).bpm.source, TagSource::audio);
    EXPECT_TRUE (kobu::readDiagnostics ().contains ("grooves: 2 loops measured"));
}

TEST_F (HearPassTest, ABatchThatGivesATempoAndHearsNothingIsReportedBeforeTheRunEnds)
{
    // A drum loop first, then more heard bass hits wanting a map than one
    // batch holds: the loop's tempo lands with the first batch, in which
    // nothing is heard, long before the last one.
    const auto drums = sound ("drums.wav");
    writeWav (drums, clicks (4.0));
    std::vector<SampleTags> rows { row (drums, 0, 9) };
    for (int i = 0; i < 20; ++i)
    {
        const auto hit = sound (("bass " + std::to_string (i) + ".wav").c_str ());
        // The hits hold equal samples and so share a key; they are here to add rows to the run,
        // not different sounds.
        writeWav (hit, tone (0.3));
        rows.push_back (row (hit, 1, 11));
        rows.back ().heard = 1; // heard before: only its map is wanted
    }
    library.put (std::move (rows));
    std::vector<std::optional<int>> tempoAtEachReport;
    HearPass pass (kobu::test::fakeModelMaker (ear));
    // The callback reads the drum row at the moment of each report, which shows whether the tempo
    // was already in the library by then. Looking after the run could not tell an early landing
    // from a late one.
    ASSERT_TRUE (pass.start (library, nullptr,
        [&] (int heard, int toHear)
        {
            tempoAtEachReport.push_back (found (drums).bpm.value);
            progress.push_back ({ heard, toHear });
        }));
    ASSERT_TRUE (runToTheEnd (pass));
    // The last batch was posted before the thread ended: let it land.
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (50);
    ASSERT_EQ (found (drums).bpm.value, 120);
    // With a single report at the end, the first and the last would be the same and the check on
    // the first one would prove nothing about when the tempo landed.
    ASSERT_GE (tempoAtEachReport.size (), 2u) << "only the last batch was reported";
    EXPECT_EQ (tempoAtEachReport.front (), 120) << "the first report comes with the tempo";
    // The drum loop is not listened to and the hits were heard before, so both counts are 0. A
    // report is still due, because a row changed.
    EXPECT_EQ (progress.front (), std::make_pair (0, 0)) << "nothing heard, nothing to hear";
}

// A groove file is written on the pass's thread, while its tempo reaches the row later on the
// message thread. If the program ends in between, the file exists but the row is still old. The
// next run must notice this and settle the row from the file.
TEST_F (HearPassTest, AGrooveWrittenByARunThatNeverLandedGivesItsRowTheTempoNextTime)
{
    const auto drums = sound ("drums.wav");
    writeWav (drums, clicks (8.0));
    auto r = row (drums, 0, 9);
    // At 120 BPM, 8 s is 16 beats or four whole bars; at 100 it is 13.3 beats, which is no whole
    // number of bars. The tempo from the name is therefore wrong for this sound, and the audio may
    // replace it.
    r.bpm = { 100, 0.8f, TagSource::filename }; // 8 s holds whole bars at 120 only
    library.put (std::vector<SampleTags> { r });
    const auto file = kobu::groove::grooveFile (kobu::hearingKey (drums));
    {
        HearPass pass (kobu::test::fakeModelMaker (ear));
        ASSERT_TRUE (pass.start (library, nullptr, collect ()));
        // Sleeps instead of pumping the message loop, so a posted batch cannot land while the test
        // waits. The wait ends as soon as the file appears, or after 1000 steps of 5 ms.
        for (int i = 0; i < 1000 && !file.existsAsFile (); ++i)
            juce::Thread::sleep (5);
        ASSERT_TRUE (file.existsAsFile ());
        // Gone before its batch reached the message thread.
    }
    // Runs whatever the destroyed pass had left in the queue. The row must still read 100
    // afterwards: a batch whose pass is gone may not change the library.
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (100);
    ASSERT_EQ (found (drums).bpm.value, 100);
    const auto written = file.getLastModificationTime ();
    // The log keeps growing over the whole test, so the check for a new measurement looks only at
    // the text after this length.
    const auto logBefore = kobu::readDiagnostics ().length ();

    kobu::SideFileCache<kobu::groove::Groove> grooves;
    HearPass pass (kobu::test::fakeModelMaker (ear));
    pass.setCaches (&grooves, nullptr);
    // The groove file alone does not settle the row: its tempo still comes from the name, so one
    // row is pending.
    ASSERT_EQ (pass.pending (library), 1);
    ASSERT_TRUE (pass.start (library, nullptr, collect ()));
    ASSERT_TRUE (runToTheEnd (pass));
    EXPECT_EQ (found (drums).bpm.value, 120) << file.loadFileAsString ();
    EXPECT_EQ (found (drums).bpm.source, TagSource::audio);
    // An unchanged file time, together with the missing log line, shows that the tempo came from
    // reading the file and not from measuring the loop again.
    EXPECT_EQ (file.getLastModificationTime (), written) << "not measured a second time";
    EXPECT_FALSE (kobu::readDiagnostics ().substring (logBefore).contains ("loops measured"));
    EXPECT_EQ (pass.pending (library), 0);
}

// A tempo in the name may guide the groove measurement. One that came from the audio is withheld,
// so an earlier result cannot confirm itself.
TEST_F (HearPassTest, OnlyATempoNotFromTheAudioIsGivenAsAHint)
{
    struct Case
    {
        const char* label;
        TagSource source;
        std::optional<double> hint;
    } cases[] {
        { "from the name", TagSource::filename, 124.0 },
        { "from the audio", TagSource::audio, std::nullopt },
    };
    for (const auto& c : cases)
    {
        // A separate library for each case, filled by put and not loaded, so the row of the case
        // before cannot reach this one.
        TagLibrary lib (folder.getFullPathName ().toStdString (), "");
        auto r = row (sound ("missing-drums.wav"), 0, 9);
        r.bpm = { 124, 0.8f, c.source };
        lib.put (std::vector<SampleTags> { r });
        HearPass pass (kobu::test::fakeModelMaker (ear));
        // No callback is given, so progress stays empty and runToTheEnd would wait in vain. The
        // loop below waits on running alone. The work list is there to read as soon as start has
        // returned.
        ASSERT_TRUE (pass.start (lib, nullptr, {})) << c.label;
        ASSERT_EQ (pass.workList ().size (), 1u);
        EXPECT_EQ (pass.workList ()[0].bpmHint, c.hint) << c.label;
        EXPECT_TRUE (pass.workList ()[0].groove);
        kobu::test::dispatchUntil ([&] { return !pass.running (); });
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (50);
    }
}

// The pass gives way to the master listener. It counts as running while it waits, but lands
// nothing until the master is done.
TEST_F (HearPassTest, ThePassWaitsWhileTheMasterListenerIsBusy)
{
    kobu::ui::MasterListen master (kobu::test::fakeModelMaker (ear));
    // Must be set before the request, so that the master's listening stays inside the ear and busy
    // remains true for as long as the test needs.
    ear->hold = true;
    master.request (0, kobu::test::toneSample (1.0), "", 1, {});
    // Waits up to 500 steps of 5 ms for the master to become busy. Starting the pass earlier would
    // let it finish before there was anything to wait for.
    for (int i = 0; i < 500 && !master.busy (); ++i)
        juce::Thread::sleep (5);
    ASSERT_TRUE (master.busy ());
    library.put (std::vector<SampleTags> { row ("/s/keys.wav", 0, 12) });
    HearPass pass;
    pass.setFake (true);
    ASSERT_TRUE (pass.start (library, &master, collect ()));
    // Half a second of pumping gives the pass time to go wrong. Fake hearing of one row needs no
    // model, so a pass that did not wait could land its result in this time.
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (500);
    EXPECT_TRUE (pass.running ());
    EXPECT_EQ (found ("/s/keys.wav").heard, 0);
    // Releasing the ear lets the master finish, and the waiting pass then goes on by itself; no
    // second start is needed.
    ear->hold = false;
    ASSERT_TRUE (runToTheEnd (pass));
    EXPECT_EQ (found ("/s/keys.wav").heard, 1);
}

// The master and the pass each make models from the same ear, which records the largest number of
// runs it saw at one time. That number must stay 1 however the requests fall.
TEST_F (HearPassTest, ThePassAndTheMasterListenerNeverRunAModelAtOnce)
{
    std::vector<SampleTags> rows;
    for (int i = 0; i < 8; ++i)
    {
        const auto keys = sound (("keys " + std::to_string (i) + ".wav").c_str ());
        writeWav (keys, tone (0.5));
        rows.push_back (row (keys, 0, 12));
    }
    library.put (std::move (rows));
    // Makes each run last long enough for an overlap to show; very short runs could miss each
    // other by luck.
    ear->slowMs = 15;
    kobu::ui::MasterListen master (kobu::test::fakeModelMaker (ear));
    HearPass pass (kobu::test::fakeModelMaker (ear));
    ASSERT_TRUE (pass.start (library, &master, collect ()));
    unsigned number = 0;
    int answers = 0;
    // The pause between requests moves through 5 to 34 ms, so with runs of about 15 ms the
    // requests arrive before, during and after the pass's own work instead of at one fixed point.
    // The bound of 2000 ends the loop if the pass never finishes.
    for (int i = 0; i < 2000 && pass.running (); ++i)
    {
        master.request (0, kobu::test::toneSample (0.2), "", ++number, [&] (int, unsigned, auto, bool) { ++answers; });
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (5 + i % 30);
    }
    ASSERT_TRUE (runToTheEnd (pass));
    // The master may still be at work on its last request when the pass ends, and that run counts
    // too, so the ear's figures are read after both are idle.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return !master.busy () && answers > 0; }));
    EXPECT_EQ (ear->mostAtOnce.load (), 1);
    EXPECT_GT (ear->runs.load (), 8);
    EXPECT_EQ (found (sound ("keys 7.wav")).heard, 1);
}

// Destroying a running pass must stop its thread and make its queued batches harmless. Rows whose
// batch has not landed stay unheard and are found again by a later run.
TEST_F (HearPassTest, QuittingDuringARunDropsWhatWasNotLanded)
{
    std::vector<SampleTags> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back (row ("/s/keys-" + std::to_string (i) + ".wav", 0, 12));
    library.put (std::move (rows));
    {
        HearPass pass;
        pass.setFake (true);
        ASSERT_TRUE (pass.start (library, nullptr, collect ()));
        // The message loop stands still here, so the pass may post batches but none can land
        // before the pass is destroyed.
        juce::Thread::sleep (300);
    }
    // Now the queue is run with the pass gone. A batch that still landed would fill progress or
    // mark the first row as heard.
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (200);
    EXPECT_TRUE (progress.empty ());
    EXPECT_EQ (found ("/s/keys-0.wav").heard, 0);
    EXPECT_TRUE (kobu::readDiagnostics ().contains (" (stopped)"));
}

// The paths the hearing readers touch, from the pass's thread.
std::mutex touchedLock;
// The hook adds to this under the lock while a pass runs. The test clears it and reads it without
// the lock, which holds because no pass is alive at those points.
std::vector<std::string> touched;
// A plain function with no state of its own to carry, which is why the list and its lock live
// outside the test.
void countTouch (const std::string& path)
{
    const std::lock_guard<std::mutex> lock (touchedLock);
    touched.push_back (path);
}

// A file that is missing or cannot be read gives an empty string, so the checks that parse the
// text are the ones that fail.
juce::String textOf (const juce::File& file) { return file.loadFileAsString (); }

// A map is filed under the key of the sound, so a later pass finds it and needs no audio. The disk
// hook then lists the paths the hearing readers touched, which shows more than the ear's count:
// even opening a sound without listening to it would be seen.
TEST_F (HearPassTest, MapsAreMadeOnceUnderTheirKeysAndASecondStartReadsNoAudio)
{
    const auto keys = sound ("keys.wav"), lead = sound ("lead shot.wav"), drums = sound ("drums.wav"),
               kick = sound ("kick.wav");
    // The two tones differ in length on purpose. Equal ones would share a key and give one map
    // where two are expected.
    writeWav (keys, tone (2.0));
    writeWav (lead, tone (1.0));
    writeWav (drums, clicks (4.0));
    writeWav (kick, clicks (0.5));
    library.put (std::vector<SampleTags> { row (keys, 0, 12), row (lead, 1, 14), row (drums, 0, 9), row (kick, 1, 0) });
    kobu::SideFileCache<kobu::harmony::SampleMap> maps;
    EXPECT_EQ (kobu::harmony::sampleMapFor (maps, keys), nullptr) << "no map yet, and the cache remembers that";
    {
        HearPass pass (kobu::test::fakeModelMaker (ear));
        pass.setCaches (nullptr, nullptr, &maps);
        EXPECT_EQ (pass.pending (library), 4) << "every row is looked at for a map";
        ASSERT_TRUE (pass.start (library, nullptr, collect ()));
        ASSERT_TRUE (runToTheEnd (pass));
    }
    const auto log = kobu::readDiagnostics ();
    EXPECT_TRUE (log.contains ("maps: 2 samples want a map, 0 already made, 2 to make")) << log;
    EXPECT_TRUE (log.contains ("maps: 2 made, 0 heard with no map, 0 already made, in ")) << log;
    EXPECT_TRUE (log.contains ("maps: 2 of 2"));
    EXPECT_EQ (log.contains ("maps: no CREPE in this build, every line goes to pYIN"),
        kobu::harmony::crepeModelIsStandIn ());
    EXPECT_EQ (ear->runs.load (), 2) << "one listening per sample gives both its map and its hearing";

    for (const auto& path : { keys, lead })
    {
        const auto key = kobu::hearingKey (path);
        const auto map = kobu::harmony::readSampleMap (textOf (kobu::harmony::sampleMapFile (key)).toStdString ());
        ASSERT_TRUE (map) << path;
        EXPECT_EQ (map->id, key);
        EXPECT_EQ (map->path, path);
        EXPECT_EQ (map->size, juce::File (path).getSize ());
        EXPECT_FALSE (map->made.empty ());
        EXPECT_TRUE (textOf (kobu::harmony::hearingFile (key)).contains ("\r\n"));
        EXPECT_EQ (found (path).heard, 1);
    }
    EXPECT_NE (kobu::harmony::sampleMapFor (maps, keys), nullptr) << "the written path was forgotten";
    EXPECT_FALSE (kobu::harmony::hasSampleMapFile (kobu::hearingKey (drums)));
    EXPECT_FALSE (kobu::harmony::hasSampleMapFile (kobu::hearingKey (kick)));
    EXPECT_TRUE (kobu::groove::hasGrooveFile (kobu::hearingKey (drums)));

    // The next program run: the maps exist, so nothing is heard.
    touched.clear ();
    // Set after the first pass is gone, so that its reads and its listening are not recorded, and
    // taken away again once the second pass is gone.
    kobu::harmony::setHearingDiskHookForTests (&countTouch);
    progress.clear ();
    {
        // This pass is given no stamps and knows nothing of the first one. What it skips, it skips
        // because of the rows' heard counts and the files on disk.
        HearPass pass (kobu::test::fakeModelMaker (ear));
        ASSERT_TRUE (pass.start (library, nullptr, collect ()));
        ASSERT_TRUE (runToTheEnd (pass));
        EXPECT_EQ (pass.pending (library), 0);
    }
    kobu::harmony::setHearingDiskHookForTests (nullptr);
    // The groove file is read back for its tempo (the landing settles it); no audio is heard.
    const std::set<std::string> paths (touched.begin (), touched.end ());
    EXPECT_EQ (paths.size (), 4u) << "the two maps, the groove and the drum loop's key";
    for (const auto& path : paths)
        EXPECT_TRUE (juce::File (path).isAChildOf (folder.getChildFile ("hearing")) || path == drums)
            << path << " is no side file";
    EXPECT_EQ (ear->runs.load (), 2);
    EXPECT_EQ (ear->made.load (), 1) << "no model is made when nothing is to be heard";
    EXPECT_TRUE (kobu::readDiagnostics ().contains ("maps: 2 samples want a map, 2 already made, 0 to make"));
}

// Silence has no pitch, so no map can be made. Instead the reason is written to the file where the
// map would be, and a later pass takes that as the answer; otherwise such a sample would be heard
// again at each start.
TEST_F (HearPassTest, ASampleWithNoPitchGetsTheNoMapTextAndIsNotHeardAgain)
{
    const auto pad = sound ("Pad Am.wav");
    // 44100 zero samples, which is two seconds at 22050 Hz.
    writeWav (pad, std::vector<float> (22050 * 2, 0.0f));
    library.put (std::vector<SampleTags> { row (pad, 0, std::nullopt) });
    {
        HearPass pass (kobu::test::fakeModelMaker (ear));
        ASSERT_TRUE (pass.start (library, nullptr, collect ()));
        ASSERT_TRUE (runToTheEnd (pass));
    }
    const auto key = kobu::hearingKey (pad);
    EXPECT_EQ (kobu::harmony::readNoMap (textOf (kobu::harmony::sampleMapFile (key)).toStdString ()),
        std::optional<std::string> ("heard no pitch"));
    EXPECT_TRUE (kobu::readDiagnostics ().contains ("maps: 0 made, 1 heard with no map, 0 already made, in "));
    const int runs = ear->runs.load ();

    progress.clear ();
    HearPass again (kobu::test::fakeModelMaker (ear));
    ASSERT_TRUE (again.start (library, nullptr, collect ()));
    ASSERT_TRUE (runToTheEnd (again));
    EXPECT_EQ (ear->runs.load (), runs);
    // The no-map text counts as already made, though the first run reported it apart from the maps
    // it made.
    EXPECT_TRUE (kobu::readDiagnostics ().contains ("maps: 1 samples want a map, 1 already made, 0 to make"));
}

// Checks the folder as a whole after a run over mixed rows: the right number of maps, none for
// damaged files, no half-written file left behind, and no file in an unexpected place.
TEST_F (HearPassTest, AGeneratedLibraryGetsOneMapPerKeyThatWantsOneAndNothingElse)
{
    std::vector<SampleTags> rows;
    std::vector<std::string> wanting, damaged;
    for (int i = 0; i < 6; ++i)
    {
        const auto loop = sound (("loop " + std::to_string (i) + ".wav").c_str ());
        // The loops last 1.0, 1.25 and so on up to 2.25 s, so they have six different keys. The
        // shots all last 0.3 s and share a single key.
        writeWav (loop, tone (1.0 + 0.25 * i));
        rows.push_back (row (loop, 0, i % 2 == 0 ? 13 : 15));
        wanting.push_back (loop);
        const auto shot = sound (("hit " + std::to_string (i) + ".wav").c_str ());
        writeWav (shot, tone (0.3));
        rows.push_back (row (shot, 1, i % 2 == 0 ? 11 : 5)); // bass hits want a map, hats do not
        if (i % 2 == 0)
            wanting.push_back (shot);
    }
    const auto text = sound ("broken.wav"), cut = sound ("cut.wav");
    juce::File (text).replaceWithText ("no sound at all");
    const auto bytes = kobu::test::wavBytes (22050, 1, 16, tone (1.0));
    // Thirty bytes end inside the header, as a plain PCM WAV header takes 44. The file starts like
    // a sound but holds no samples, unlike the text file, which is no WAV at all.
    kobu::test::writeBytes (juce::File (cut), bytes.substr (0, 30));
    rows.push_back (row (text, 0, 14));
    rows.push_back (row (cut, 0, 14));
    damaged = { text, cut };
    library.put (std::move (rows));
    ASSERT_TRUE (library.saveTags ());

    HearPass pass (kobu::test::fakeModelMaker (ear));
    ASSERT_TRUE (pass.start (library, nullptr, collect ()));
    ASSERT_TRUE (runToTheEnd (pass));

    for (const auto& path : wanting)
        EXPECT_TRUE (kobu::harmony::readSampleMap (
            textOf (kobu::harmony::sampleMapFile (kobu::hearingKey (path))).toStdString ()))
            << path;
    // The damaged files still have a key to look up; what must be missing is a map file under it.
    for (const auto& path : damaged)
        EXPECT_FALSE (kobu::harmony::hasSampleMapFile (kobu::hearingKey (path))) << path;
    EXPECT_EQ (pass.pending (library), 0) << "the damaged files are given up";

    const auto hearing = folder.getChildFile ("hearing");
    // The three bass hits hold the same bytes: one map serves them.
    std::set<std::string> keys;
    for (const auto& path : wanting)
        keys.insert (kobu::hearingKey (path));
    // Six loops and three bass hits make nine paths; the three hits share one key, so 9 - 2 = 7
    // keys are left. The hats have the bass hits' bytes and key too, so their lack of a map shows
    // in the count of files and cannot be asked for by key.
    EXPECT_EQ (keys.size (), wanting.size () - 2);
    EXPECT_EQ (hearing.findChildFiles (juce::File::findFiles, false, "*-map-v1.json").size (), (int)keys.size ());
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
    {
        const auto name = f.getFileName ();
        // A name with this ending would be a side file whose writing was begun and not finished.
        EXPECT_FALSE (name.endsWith (".writing")) << name;
        const bool expected = f.isAChildOf (hearing) || f.isAChildOf (folder.getChildFile ("sounds"))
            || name == "tags.csv" || name == "tags.csv.before-hearing" || name.startsWith ("diagnostics");
        EXPECT_TRUE (expected) << f.getFullPathName ();
    }
}

// Loops named without a tempo get the one their sound gives: a groove for a
// drum loop, the loop's own tempo otherwise, and the map of a pitched loop
// reads its bars and mode over it.
TEST_F (HearPassTest, LoopsNamedWithoutATempoGetTheirSoundsTempo)
{
    const auto drums = sound ("beat01.wav"), bass = sound ("bassline01.wav");
    writeWav (drums, kobu::test::fourOnTheFloor (174.0, 4, 22050.0));
    std::vector<kobu::test::Hit> eighths;
    // An eighth at 128 BPM is 60 / 128 / 2 = 0.234 s, so 16 of them fill 3.75 s. That equals the
    // length passed below, 2 * 240 / 128, or two whole bars. The alternating 0.7 and 0.4 stress
    // the beats over the eighths between them.
    for (int i = 0; i < 16; ++i)
        eighths.push_back ({ i * 60.0 / 128.0 / 2.0, kobu::test::Drum::kick, i % 2 == 0 ? 0.7f : 0.4f });
    writeWav (bass, kobu::test::renderHits (eighths, 22050.0, 2.0 * 240.0 / 128.0));
    library.put (std::vector<SampleTags> { row (drums, 0, 9), row (bass, 0, std::nullopt) });
    kobu::SideFileCache<kobu::groove::Groove> grooves;
    HearPass pass (kobu::test::fakeModelMaker (ear));
    pass.setCaches (&grooves, nullptr);
    ASSERT_TRUE (pass.start (library, nullptr, collect ()));
    ASSERT_TRUE (runToTheEnd (pass));
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (50);

    EXPECT_EQ (found (drums).bpm.value, 174) << "not half its tempo";
    EXPECT_EQ (found (drums).bpm.source, TagSource::audio);
    EXPECT_EQ (found (bass).bpm.value, 128);
    EXPECT_EQ (found (bass).bpm.source, TagSource::audio);
    EXPECT_TRUE (kobu::groove::hasGrooveFile (kobu::hearingKey (drums)));
    EXPECT_FALSE (kobu::groove::hasGrooveFile (kobu::hearingKey (bass))) << "a groove is a drum loop's";
    const auto log = kobu::readDiagnostics ();
    // The word after the bracket shows that the length of the loop took part in finding its tempo,
    // where the drum loop got its own from a groove.
    EXPECT_TRUE (log.contains ("tempo: bassline01.wav no tempo in its name -> 128 heard (length")) << log;
    EXPECT_TRUE (log.contains ("grooves: 1 loops measured"));
}

// A loop whose name says no instrument is told a drum loop by its noise,
// whether its name gives its tempo or not: it has its tempo and no key, so it
// is not listened to for one, and a key an earlier hearing gave it goes; a
// loop of notes beside it is heard.
TEST_F (HearPassTest, ADrumLoopNamedForNoInstrumentIsNotListenedToForAKey)
{
    const auto drums = sound ("loop_004.wav"), named = sound ("loop_006 96bpm.wav"), keys = sound ("loop_005.wav");
    writeWav (drums, kobu::test::drumPattern (124.0, 4, 22050.0, "x...x...x...x...", "....x.......x...", "..x...x...x...x."));
    writeWav (named, kobu::test::drumPattern (96.0, 2, 22050.0, "x.....x...x.....", "....x.......x...", "x.x.x.x.x.x.x.x."));
    writeWav (keys, kobu::test::struckChords (120.0, kobu::test::popProgression (), 22050.0));
    // Gives a row a key as an earlier hearing would have left it. The source is audio and not the
    // user, so the pass may take it away again; the heard count stays 0, so the row is looked at.
    const auto heardBefore = [] (SampleTags r)
    {
        r.root = { std::string ("G"), 0.6f, TagSource::audio };
        r.scale = { std::string ("major"), 0.6f, TagSource::audio };
        return r;
    };
    auto tempoInName = heardBefore (row (named, 0, std::nullopt));
    // With the tempo already known from the name, the pass has no tempo to find for this loop, yet
    // it must still tell that the loop is drums and drop its key.
    tempoInName.bpm = { 96, 0.95f, TagSource::filename };
    library.put (std::vector<SampleTags> { heardBefore (row (drums, 0, std::nullopt)), tempoInName,
        row (keys, 0, std::nullopt) });
    HearPass pass (kobu::test::fakeModelMaker (ear));
    ASSERT_TRUE (pass.start (library, nullptr, collect ()));
    ASSERT_TRUE (runToTheEnd (pass));
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (50);

    const std::pair<std::string, int> loops[] { { drums, 124 }, { named, 96 } };
    for (const auto& [path, bpm] : loops)
    {
        SCOPED_TRACE (path);
        EXPECT_EQ (found (path).bpm.value, bpm);
        // The value is streamed only when the expectation fails, which is when there is one, so
        // the dereference does not meet an empty optional.
        EXPECT_FALSE (found (path).root.value.has_value ()) << *found (path).root.value;
        EXPECT_FALSE (found (path).scale.value.has_value ());
        // Heard is set to 1 although no model ran: the loop is settled, and leaving it at 0 would
        // bring it back at the next start.
        EXPECT_EQ (found (path).heard, 1) << "looked at: not asked again";
        EXPECT_FALSE (kobu::harmony::hasSampleMapFile (kobu::hearingKey (path)));
    }
    EXPECT_EQ (ear->runs.load (), 1) << "only the loop of notes is listened to";
    EXPECT_EQ (found (keys).root.value, std::optional<std::string> ("C"));
}

// Uses neither fake hearing nor the fake ear, so the linked note model does the listening and the
// whole path from audio to key, tempo and chords is tried.
TEST_F (HearPassTest, ALegatoProgressionWithNoTempoInItsNameIsMappedInItsKeyBarByBar)
{
    if (kobu::harmony::noteModelIsStandIn ())
        GTEST_SKIP () << "the build links the note-model stand-in (scripts/setup fetches the published weights)";
    const auto pad = sound ("keys 03.wav");
    const auto audio = kobu::test::padProgression (100.0, kobu::test::popProgression (), 22050.0);
    writeWav (pad, audio);
    // What the kind pass makes of it: a loop, by its changes of harmony.
    SampleTags r = row (pad, std::nullopt, 12);
    // The name gives no kind, and a row without one might not be taken up by the pass. The
    // measured levels must say loop before the run can go on, which the next line makes sure of.
    r.kindFromLevels (kobu::groove::measureKindLevels (audio, 22050.0));
    ASSERT_EQ (r.kind.value, 0);
    library.put (std::vector<SampleTags> { r });
    HearPass pass;
    ASSERT_TRUE (pass.start (library, nullptr, collect ()));
    ASSERT_TRUE (runToTheEnd (pass));
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (50);

    EXPECT_EQ (found (pad).bpm.value, 100);
    const auto map = kobu::harmony::readSampleMap (
        textOf (kobu::harmony::sampleMapFile (kobu::hearingKey (pad))).toStdString ());
    ASSERT_TRUE (map && map->key);
    EXPECT_EQ (map->tempo.bpm, 100.0);
    EXPECT_EQ (map->key->tonic, 0);
    EXPECT_EQ (map->key->modeWord, "major");
    // Must stop the test on failure, since the loop below reads bars 0 to 3 by index.
    ASSERT_EQ (map->bars.size (), 4u);
    // C, G, Am and F, each bar's chord on its root (what rings on from the bar before may colour it).
    const int roots[] { 0, 7, 9, 5 };
    for (size_t b = 0; b < 4; ++b)
        EXPECT_EQ (map->bars[b].root, roots[b]) << "bar " << b + 1 << ": " << map->bars[b].chord;
    EXPECT_EQ (found (pad).root.value, std::optional<std::string> ("C"));
    EXPECT_EQ (found (pad).scale.value, std::optional<std::string> ("major"));
}

// What the pass settled is kept against each file's stamp: a start with
// nothing changed has nothing to do, and a changed or new file is all the
// next run looks at.
TEST_F (HearPassTest, ARestartLooksUpWhatDidNotChangeAndRedoesOnlyWhatDid)
{
    // One file for each sort of work: keys to hear and map, drums to time, a riser to shape and
    // hear, and a kick that wants none of these but is still stamped.
    const auto keys = sound ("keys.wav"), drums = sound ("drums.wav"), fx = sound ("riser.wav"),
               kick = sound ("kick.wav");
    writeWav (keys, tone (2.0));
    writeWav (drums, clicks (4.0));
    writeWav (fx, tone (1.0));
    writeWav (kick, clicks (0.5));
    library.put (std::vector<SampleTags> { row (keys, 0, 12), row (drums, 0, 9), row (fx, 1, 17), row (kick, 1, 0) });
    ASSERT_TRUE (library.saveTags ());
    const auto stampsFile = folder.getChildFile (kobu::library::PassStamps::kFileName);
    // A start of the program: the table read (each row stamped), the index read, the pass run.
    struct Start
    {
        TagLibrary library;
        kobu::library::PassStamps stamps;
        HearPass pass;
        Start (const juce::File& data, const juce::File& index, std::shared_ptr<kobu::test::FakeEar> ear)
            : library (data.getFullPathName ().toStdString (), ""),
              stamps (index.getFullPathName ().toStdString ()), pass (kobu::test::fakeModelMaker (ear))
        {
            library.load ();
            pass.setStamps (&stamps);
        }
        // The paths the last start queued, in the order they were queued. The tests below compare
        // the order as well as the names.
        std::vector<std::string> work () const
        {
            std::vector<std::string> paths;
            for (const auto& item : pass.workList ())
                paths.push_back (item.path);
            return paths;
        }
    };
    // False means either that there was nothing to start or that the wait gave up, so a test that
    // expects false also checks pending.
    const auto run = [&] (Start& start)
    {
        progress.clear ();
        if (!start.pass.start (start.library, nullptr, collect ()))
            return false;
        return kobu::test::dispatchUntil ([&] { return !start.pass.running () && !progress.empty (); });
    };
    {
        // No index exists yet, so all four rows are pending.
        Start first (folder, stampsFile, ear);
        EXPECT_EQ (first.pass.pending (first.library), 4);
        ASSERT_TRUE (run (first));
        EXPECT_EQ (ear->runs.load (), 2) << "the keys and the riser";
    }
    ASSERT_TRUE (stampsFile.existsAsFile ());

    {
        // Taken before the Start is built, because the index is read while it is being built and a
        // complaint about it would be logged then.
        const kobu::test::LogMark mark;
        Start again (folder, stampsFile, ear);
        EXPECT_EQ (again.pass.pending (again.library), 0) << "nothing changed: nothing to do";
        EXPECT_FALSE (run (again));
        EXPECT_EQ (ear->runs.load (), 2);
        EXPECT_FALSE (mark.has ("pass stamps:")) << "the index was read whole";
    }

    // The keys rewritten (another length), a new sound, the riser gone.
    writeWav (keys, tone (1.5));
    const auto added = sound ("bells.wav");
    writeWav (added, tone (1.0));
    ASSERT_TRUE (juce::File (fx).deleteFile ());
    {
        Start changed (folder, stampsFile, ear);
        changed.library.put (std::vector<SampleTags> { row (added, 1, 12) });
        changed.library.removeUnder (fx);
        ASSERT_TRUE (run (changed));
        // The drum loop and the kick are missing from the list because their stamps still match;
        // the riser is missing because its row was removed.
        EXPECT_EQ (changed.work (), (std::vector<std::string> { keys, added }));
        EXPECT_EQ (ear->runs.load (), 4);
        EXPECT_TRUE (kobu::readDiagnostics ().contains ("measured 2, looked up 0"));
        ASSERT_TRUE (changed.library.saveTags ());
    }
    {
        Start after (folder, stampsFile, ear);
        EXPECT_EQ (after.pass.pending (after.library), 0) << "what was redone is known now";
    }

    // A broken index is nothing known: every row is looked at again, said
    // once in the log, and the library's own table is untouched.
    const auto tags = juce::File (library.tagsFile ()).loadFileAsString ();
    // Cuts the end off the index, as a write broken off half way would. Part of it could still be
    // read, but the expected result is that none of it is used.
    stampsFile.replaceWithText (stampsFile.loadFileAsString ().dropLastCharacters (40));
    {
        const kobu::test::LogMark mark;
        Start broken (folder, stampsFile, ear);
        // Four rows again: the bells have taken the riser's place beside the keys, the drums and
        // the kick.
        EXPECT_EQ (broken.pass.pending (broken.library), 4);
        EXPECT_TRUE (mark.has ("pass stamps: pass-stamps.csv could not be read (broken or cut short)"));
        ASSERT_TRUE (run (broken));
        EXPECT_EQ (ear->runs.load (), 4) << "the hearings and maps on disk are read back, not heard again";
        EXPECT_EQ (broken.library.size (), 4u);
    }
    // The pass looked at every row again, but found the same answers, so the table on disk must be
    // the same to the letter.
    EXPECT_EQ (juce::File (library.tagsFile ()).loadFileAsString (), tags);
    {
        Start mended (folder, stampsFile, ear);
        EXPECT_EQ (mended.pass.pending (mended.library), 0) << "the next save wrote a whole index";
    }

    // The index as a program before this analysis wrote it (no analysis
    // column): every file it settled is heard, mapped and timed again once,
    // and its side files are made anew.
    kobu::test::rewriteStampsInTheOldForm (stampsFile);
    const auto keysMap = kobu::harmony::sampleMapFile (kobu::hearingKey (keys));
    // Puts a recognisable text where the map of the keys was. It is a valid no-map answer, so a
    // pass that merely checked for a file under the key would accept it and leave it there.
    ASSERT_TRUE (keysMap.replaceWithText (kobu::harmony::writeNoMap ("an older analysis")));
    {
        const kobu::test::LogMark mark;
        Start updated (folder, stampsFile, ear);
        EXPECT_FALSE (mark.has ("pass stamps:")) << "the old form reads";
        ASSERT_TRUE (run (updated));
        // The kick is looked at too, for its stamp, but wants nothing heard.
        EXPECT_EQ (updated.work (), (std::vector<std::string> { keys, added, drums, kick }));
        // Four runs so far and two more. Here the files on disk are not enough, unlike after the
        // broken index, because the old form says that they come from an earlier analysis.
        EXPECT_EQ (ear->runs.load (), 6) << "the keys and the bells heard again";
        EXPECT_FALSE (keysMap.loadFileAsString ().contains ("an older analysis")) << "the map made again";
        EXPECT_TRUE (mark.has ("grooves: 1 loops measured"));
        ASSERT_TRUE (updated.library.saveTags ());
    }
    // The run has replaced the old form with the present one, header first, and this is what lets
    // the last start find nothing to do.
    EXPECT_TRUE (stampsFile.loadFileAsString ().startsWith (std::string (kobu::library::PassStamps::kHeader)));
    Start once (folder, stampsFile, ear);
    EXPECT_EQ (once.pass.pending (once.library), 0) << "heard again once, not at every start";
}
} // namespace
