/*
 * Runs the pass against small generated sound files in the test folder and checks what reaches the
 * library, the callback, the log and the disk. The pass decodes on its own thread but delivers
 * through the message queue, so a test sees nothing until it dispatches messages, and the
 * fixture's waiting helpers do that. Each callback is recorded as looked-at count, total and final
 * flag. Several tests also count decodes, since a file that is only looked up leaves the same rows
 * behind as one that was read again. Library, stamp index and decode counter are declared before
 * the pass that uses them, so the pass is destroyed first.
 */
#include "passes/TraitsPass.h"
#include "common/UiTestKit.h"
#include "passes/TrackPassTesting.h"

#include "kobu/Diagnostics.h"
#include "kobu/SampleLoader.h"
#include "kobu/listening/SampleTraits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::ui::TagLibrary;
using kobu::ui::TraitsPass;

/** Every sample decoded while it lives, counted by path. */
class DecodesSeen
{
public:
    // The hook is a plain function without an object, so what it records lives in function-local
    // statics and not in this instance. Only one instance should live at a time, because the
    // destructor unhooks and clears for all.
    DecodesSeen () { kobu::setSampleDecodeHookForTests (&DecodesSeen::seen); }
    ~DecodesSeen ()
    {
        // Unhooked before the list is cleared, so a decode that starts later cannot leave an entry
        // for the next test.
        kobu::setSampleDecodeHookForTests (nullptr);
        const std::lock_guard<std::mutex> hold (lock ());
        decoded ().clear ();
    }
    int of (const std::string& path) const
    {
        const std::lock_guard<std::mutex> hold (lock ());
        // Counts whole-path matches, so a copy of the same sound under another path has its own
        // count.
        return (int)std::count_if (decoded ().begin (), decoded ().end (), [&] (const auto& d) { return d.first == path; });
    }
    /** The frames of the last decode of the path; 0 for none. */
    juce::int64 framesOf (const std::string& path) const
    {
        const std::lock_guard<std::mutex> hold (lock ());
        // The loop runs on past a match, so with several decodes of one path the newest frame
        // count wins.
        juce::int64 frames = 0;
        for (const auto& [p, n] : decoded ())
            if (p == path)
                frames = n;
        return frames;
    }

private:
    // Called on the thread that decodes, which is the pass's own thread here, while the test reads
    // the counts from the message thread. Both sides therefore take the lock.
    static void seen (const juce::String& path, juce::int64 frames)
    {
        const std::lock_guard<std::mutex> hold (lock ());
        decoded ().emplace_back (path.toStdString (), frames);
    }
    static std::mutex& lock ()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::pair<std::string, juce::int64>>& decoded ()
    {
        static std::vector<std::pair<std::string, juce::int64>> d;
        return d;
    }
};

class TraitsPassTest : public kobu::test::UiTest
{
protected:
    TagLibrary library;
    std::vector<std::tuple<int, int, bool>> calls;

    void SetUp () override
    {
        UiTest::SetUp ();
        // A new library on this test's folder, so saved tags land there and a second library on
        // the same folder can read them back.
        library = TagLibrary (folder.getFullPathName ().toStdString (), "");
    }
    std::function<void (int, int, bool)> collect ()
    {
        // The pass calls this on the message thread, the one the test dispatches on, so the list
        // of calls needs no lock.
        return [this] (int n, int m, bool final) { calls.push_back ({ n, m, final }); };
    }
    /** A mono 16-bit WAV at 8 kHz of the given number of frames of noise. */
    std::string noise (const std::string& name, int frames)
    {
        // The frame count is also the seed: two files of 1600 frames have identical bytes and
        // count as copies of one sound, while 1601 frames give different noise. A test that needs
        // distinct sounds must use distinct lengths.
        juce::Random random (frames);
        std::vector<float> samples ((size_t)frames);
        for (auto& s : samples)
            s = 0.5f * (random.nextFloat () * 2.0f - 1.0f);
        const auto file = folder.getChildFile ("sounds").getChildFile (name);
        kobu::test::writeBytes (file, kobu::test::wavBytes (8000, 1, 16, samples));
        return file.getFullPathName ().toStdString ();
    }
    static SampleTags rowOf (const std::string& path)
    {
        // With nothing but a path the row has no brightness, which is what makes the pass pick it
        // up.
        SampleTags r;
        r.path = path;
        return r;
    }
    bool finished ()
    {
        // Looks only at the last recorded call. A test that starts a second run must clear the
        // calls first, or the final call of the run before would end the wait at once.
        return kobu::test::dispatchUntil ([&] { return !calls.empty () && std::get<2> (calls.back ()); });
    }
    /** The final batch has landed and the thread has ended: the pass can start again. */
    bool finished (const TraitsPass& pass)
    {
        // The final batch is posted from the thread just before it ends, so the callback can
        // arrive while the thread still runs, and a start in that moment would return false.
        return finished () && kobu::test::dispatchUntil ([&] { return !pass.running (); });
    }
};

TEST_F (TraitsPassTest, AHundredSamplesLandInBatchesOfFortyAndOneLogLine)
{
    std::vector<SampleTags> rows;
    // A hundred names but one length, hence one content: the pass decodes the first file and
    // copies its traits to the other 99 rows.
    for (int i = 0; i < 100; ++i)
        rows.push_back (rowOf (noise ("n" + std::to_string (i) + ".wav", 1600)));
    library.put (rows);
    TraitsPass pass;
    ASSERT_TRUE (pass.start (library, collect ()));
    ASSERT_TRUE (finished ());
    // Posts go out when 40 rows are full, at 40 and at 80; the remaining 20 travel with the final
    // post.
    const std::vector<std::tuple<int, int, bool>> expected { { 40, 100, false }, { 80, 100, false },
        { 100, 100, true } };
    EXPECT_EQ (calls, expected);
    const auto log = kobu::readDiagnostics ();
    // Noise of one length and seed: the same bytes each time, decoded once.
    EXPECT_TRUE (log.contains ("traits pass: measured 1, looked up 99"));
    // First and last position are equal only if the line was logged exactly once, not once per
    // batch.
    EXPECT_EQ (log.indexOf ("traits pass:"), log.lastIndexOf ("traits pass:"));
    const auto& r = *library.find (rows[7].path);
    ASSERT_TRUE (r.bright.value.has_value ());
    EXPECT_GE (*r.bright.value, 0.0f);
    EXPECT_LE (*r.bright.value, 1.0f);
    EXPECT_EQ (r.bright.source, TagSource::audio);
    EXPECT_EQ (r.distorted.source, TagSource::audio);
    // A second library reads the folder afresh, so a brightness found here must have come from the
    // saved file and not from memory.
    TagLibrary again (folder.getFullPathName ().toStdString (), "");
    again.load ();
    EXPECT_TRUE (again.find (rows[99].path)->bright.value.has_value ()) << "saved";
}

TEST_F (TraitsPassTest, UnmeasurableFilesCountButKeepTheirRowsAndTheUsersTagsStay)
{
    // The user has set the distortion but not the brightness, so the row still waits; the pass
    // must fill the one and leave the other.
    auto user = rowOf (noise ("user.wav", 1600));
    user.distorted = { 0.25f, 1.0f, TagSource::user };
    const auto shortOne = noise ("short.wav", 100);
    auto text = folder.getChildFile ("sounds").getChildFile ("text.wav");
    text.replaceWithText ("no sound");
    library.put (std::vector<SampleTags> { user, rowOf (shortOne),
        rowOf (text.getFullPathName ().toStdString ()), rowOf ("/nowhere/gone.wav") });
    TraitsPass pass;
    ASSERT_TRUE (pass.start (library, collect ()));
    ASSERT_TRUE (finished ());
    // A file counts as measured once it has a stamp and a read was tried, whatever came of it: the
    // noise, the short file and the text file make 3. The missing path has no stamp, so it falls
    // under looked up: 4 - 3 = 1.
    EXPECT_TRUE (kobu::readDiagnostics ().contains ("traits pass: measured 3, looked up 1"));
    EXPECT_FALSE (library.find (shortOne)->bright.value.has_value ());
    const auto& kept = *library.find (user.path);
    EXPECT_TRUE (kept.bright.value.has_value ());
    EXPECT_EQ (kept.distorted.value, 0.25f);
    EXPECT_EQ (kept.distorted.source, TagSource::user);
}

TEST_F (TraitsPassTest, AFileThatCouldNotBeMeasuredIsTriedAgainOnlyOnceItChanged)
{
    // The first pack: one sound, one too short to measure, one gone.
    const auto shortOne = noise ("short.wav", 100);
    // One pass object serves the whole test and no stamp index is set, so skipping the short and
    // the missing file rests on the record the pass keeps in memory.
    library.put (std::vector<SampleTags> { rowOf (noise ("a.wav", 1600)), rowOf (shortOne), rowOf ("/nowhere/gone.wav") });
    TraitsPass pass;
    ASSERT_TRUE (pass.start (library, collect ()));
    ASSERT_TRUE (finished (pass));
    EXPECT_FALSE (library.find (shortOne)->bright.value.has_value ());

    // A second pack: only its own row waits.
    const auto added = noise ("b.wav", 1600);
    library.put (std::vector<SampleTags> { rowOf (added) });
    calls.clear ();
    ASSERT_TRUE (pass.start (library, collect ()));
    ASSERT_TRUE (finished (pass));
    // A total of 1 shows that the short and the missing file were left out before the thread
    // started; a.wav has its brightness by now.
    EXPECT_EQ (calls.back (), std::make_tuple (1, 1, true));
    EXPECT_TRUE (library.find (added)->bright.value.has_value ());
    EXPECT_FALSE (pass.start (library, collect ())) << "nothing changed, nothing waits";

    // The short file grows into a sound: it is measured.
    noise ("short.wav", 1600);
    // Going from 100 to 1600 frames changes the file's size and with it the stamp, so the
    // remembered failure no longer matches.
    calls.clear ();
    ASSERT_TRUE (pass.start (library, collect ()));
    ASSERT_TRUE (finished (pass));
    EXPECT_EQ (calls.back (), std::make_tuple (1, 1, true));
    EXPECT_TRUE (library.find (shortOne)->bright.value.has_value ());
}

TEST_F (TraitsPassTest, ThatAFileCouldNotBeMeasuredIsRememberedAcrossStartsUntilItChanges)
{
    // 500 frames of 16 bits are too short to measure; 1000 of 8 bits, as many bytes, are not.
    const auto file = folder.getChildFile ("sounds").getChildFile ("short.wav");
    std::vector<float> tone (1000);
    for (size_t i = 0; i < tone.size (); ++i)
        tone[i] = 0.5f * (float)std::sin (0.3 * (double)i);
    // The first 500 samples at 2 bytes give 1000 bytes of sound data, the same as the 1000 samples
    // at 1 byte written later, so the file size cannot give the change away.
    kobu::test::writeBytes (file, kobu::test::wavBytes (8000, 1, 16, std::vector<float> (tone.begin (), tone.begin () + 500)));
    // A whole second: the file system keeps no less.
    const juce::Time when (2025, 0, 1, 12, 0, 0, 0, true);
    ASSERT_TRUE (file.setLastModificationTime (when));
    const auto path = file.getFullPathName ().toStdString ();
    library.put (std::vector<SampleTags> { rowOf (path) });
    DecodesSeen decodes;
    {
        TraitsPass pass;
        ASSERT_TRUE (pass.start (library, collect ()));
        ASSERT_TRUE (finished (pass));
    }
    ASSERT_FALSE (library.find (path)->bright.value.has_value ()) << "too short to measure";
    EXPECT_EQ (decodes.of (path), 1);

    // The next start (a new pass, as after a restart): the file is not read again.
    calls.clear ();
    {
        // A new pass has an empty record and no stamp index, so the row does wait and the thread
        // runs. It then finds the note left on disk under the file's content key and skips the
        // decode.
        TraitsPass pass;
        ASSERT_TRUE (pass.start (library, collect ()));
        ASSERT_TRUE (finished (pass));
    }
    EXPECT_EQ (calls.back (), std::make_tuple (1, 1, true)) << "looked at, not measured";
    EXPECT_EQ (decodes.of (path), 1) << "remembered, not decoded again";
    EXPECT_FALSE (library.find (path)->bright.value.has_value ());

    // Its bytes changed, even at the same size and time: it is measured.
    kobu::test::writeBytes (file, kobu::test::wavBytes (8000, 1, 8, tone));
    // With size and time as before, only the content key tells the two versions apart; no note
    // exists under the new key, so the file is decoded.
    ASSERT_TRUE (file.setLastModificationTime (when));
    calls.clear ();
    // A new pass matters here: one that had already failed on this path would compare stamps, find
    // size and time unchanged and not start.
    TraitsPass pass;
    ASSERT_TRUE (pass.start (library, collect ()));
    ASSERT_TRUE (finished (pass));
    EXPECT_EQ (decodes.of (path), 2);
    EXPECT_TRUE (library.find (path)->bright.value.has_value ());
}

TEST_F (TraitsPassTest, ALongFileIsDecodedOnlyAsFarAsTheSpanTheTraitsMeasure)
{
    // Ninety seconds at 8 kHz: the traits look at the first thirty.
    const auto longOne = noise ("long.wav", 90 * 8000);
    const auto shortOne = noise ("short.wav", 4 * 8000);
    library.put (std::vector<SampleTags> { rowOf (longOne), rowOf (shortOne) });
    DecodesSeen decodes;
    TraitsPass pass;
    ASSERT_TRUE (pass.start (library, collect ()));
    ASSERT_TRUE (finished (pass));
    // 30 seconds at 8000 frames each are 240000 frames, out of the 720000 in the file.
    EXPECT_EQ (decodes.framesOf (longOne), (juce::int64)(kobu::library::kTraitsSeconds * 8000));
    EXPECT_EQ (decodes.framesOf (shortOne), 4 * 8000) << "a short file whole";
    EXPECT_TRUE (library.find (longOne)->bright.value.has_value ());
    EXPECT_TRUE (library.find (shortOne)->bright.value.has_value ());
}

TEST_F (TraitsPassTest, CopiesOfOneSoundAreDecodedOnceAndEachRowGetsItsTraits)
{
    const auto original = noise ("kick.wav", 1600);
    const auto copy = folder.getChildFile ("pack_002").getChildFile ("Kicks").getChildFile ("kick_002.wav");
    ASSERT_TRUE (copy.getParentDirectory ().createDirectory ());
    ASSERT_TRUE (juce::File (original).copyFileTo (copy));
    // One frame more means another length and another seed, so this file must not be taken for a
    // copy.
    const auto other = noise ("other.wav", 1601);
    library.put (std::vector<SampleTags> { rowOf (original), rowOf (copy.getFullPathName ().toStdString ()), rowOf (other) });
    DecodesSeen decodes;
    TraitsPass pass;
    ASSERT_TRUE (pass.start (library, collect ()));
    ASSERT_TRUE (finished (pass));
    // The sum is checked because it does not matter which of the two paths is read first; the
    // other takes its traits from the first by content key.
    EXPECT_EQ (decodes.of (original) + decodes.of (copy.getFullPathName ().toStdString ()), 1);
    EXPECT_EQ (decodes.of (other), 1);
    const auto& a = *library.find (original);
    const auto& b = *library.find (copy.getFullPathName ().toStdString ());
    ASSERT_TRUE (b.bright.value.has_value ());
    EXPECT_EQ (a.bright.value, b.bright.value);
    EXPECT_EQ (a.distorted.value, b.distorted.value);
}

TEST_F (TraitsPassTest, RowsWithABrightnessStartNothing)
{
    auto bright = rowOf (noise ("b.wav", 1600));
    bright.bright = { 0.4f, 1.0f, TagSource::user };
    library.put (std::vector<SampleTags> { bright });
    TraitsPass pass;
    EXPECT_FALSE (pass.start (library, collect ()));
    // Gives a wrongly posted callback time to arrive before the list is checked for being empty.
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (100);
    EXPECT_TRUE (calls.empty ());
    EXPECT_FALSE (kobu::readDiagnostics ().contains ("traits pass:"));
}

TEST_F (TraitsPassTest, ABatchQueuedWhenThePassGoesIsDropped)
{
    library.put (std::vector<SampleTags> { rowOf (noise ("a.wav", 1600)) });
    {
        TraitsPass pass;
        ASSERT_TRUE (pass.start (library, collect ()));
        // Sleeps without dispatching, for up to 500 x 5 ms, so the thread can finish while its
        // final batch stays in the queue. The pass is then destroyed with that batch still
        // undelivered.
        for (int i = 0; i < 500 && pass.running (); ++i)
            juce::Thread::sleep (5);
    }
    // The queued callback runs now, sees that the pass is gone and returns before it touches the
    // library.
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (100);
    EXPECT_TRUE (calls.empty ());
    EXPECT_FALSE (library.rows ().front ().bright.value.has_value ());
}

TEST_F (TraitsPassTest, ARestartLooksUpTheFilesItCouldNotMeasureWithoutReadingThem)
{
    const auto shortOne = noise ("short.wav", 100);
    const auto sound = noise ("a.wav", 1600);
    library.put (std::vector<SampleTags> { rowOf (shortOne), rowOf (sound) });
    // Each start below loads a fresh library from disk, so the rows must be saved before the first
    // one.
    ASSERT_TRUE (library.saveTags ());
    const auto index = folder.getChildFile (kobu::library::PassStamps::kFileName).getFullPathName ().toStdString ();
    DecodesSeen decodes;
    // Stands in for a restart: library, stamp index and pass are all new, and only the files in
    // the folder carry over. When start returns false the wait is skipped, as no final call would
    // come.
    const auto start = [&] (TagLibrary& lib, kobu::library::PassStamps& stamps, TraitsPass& pass)
    {
        lib = TagLibrary (folder.getFullPathName ().toStdString (), "");
        lib.load (); // each row stamped, as at a start of the program
        pass.setStamps (&stamps);
        calls.clear ();
        return pass.start (lib, collect ()) && finished (pass);
    };
    {
        TagLibrary lib;
        kobu::library::PassStamps stamps (index);
        TraitsPass pass;
        ASSERT_TRUE (start (lib, stamps, pass));
        EXPECT_TRUE (lib.find (sound)->bright.value.has_value ());
    }
    EXPECT_EQ (decodes.of (shortOne), 1);
    {
        const kobu::test::LogMark mark;
        TagLibrary lib;
        kobu::library::PassStamps stamps (index);
        TraitsPass pass;
        // Nothing is left to do: the sound's brightness was saved by the first run, and the short
        // file's failure is in the stamp index under its present stamp.
        EXPECT_FALSE (start (lib, stamps, pass)) << "nothing changed: no thread, no read";
        EXPECT_EQ (decodes.of (shortOne), 1);
        EXPECT_TRUE (mark.has ("traits pass: measured 0, looked up 1"));
    }
    // It grows into a sound: its stamp changed, so it is measured.
    noise ("short.wav", 1600);
    TagLibrary lib;
    kobu::library::PassStamps stamps (index);
    TraitsPass pass;
    ASSERT_TRUE (start (lib, stamps, pass));
    EXPECT_EQ (calls.back (), std::make_tuple (1, 1, true));
    // One decode from the first run and one now that the file has grown; the restart in between
    // added none.
    EXPECT_EQ (decodes.of (shortOne), 2);
    EXPECT_TRUE (lib.find (shortOne)->bright.value.has_value ());
}
} // namespace
