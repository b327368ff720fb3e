/*
 * Checks how a sound file is settled as loop or one-shot, from the measure of a single file up to
 * the background pass over a library. Generated sounds are written to the test's folder, and rows
 * holding just a path are measured directly, through the cache that shares one reading between
 * copies, or by the pass's own thread. The pass hands its result back through the message queue,
 * so a test must dispatch messages before it can see a callback, a merged row or a log line. The
 * restart tests build library, stamp index and pass anew over the same folder, so only what was
 * written to disk carries over.
 */
#include "passes/KindPass.h"
#include "common/UiTestKit.h"
#include "passes/StampsTesting.h"
#include "passes/TrackPassTesting.h"

#include "kobu/Diagnostics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <random>
#include <thread>

namespace
{
using kobu::library::SampleTags;
using kobu::library::TagSource;

// A low rate keeps the files small: two seconds in mono are 16000 frames, or 32000 bytes of sound.
constexpr uint32_t kRate = 8000;

/** A mono 16-bit WAV: a square wave of `peak` whose last fifth drops to
    `peak` x 10^(tailDb / 20). */
void writeSound (const juce::File& file, double seconds, float peak, double tailDb, int channels = 1)
{
    const auto frames = (size_t) std::llround (seconds * kRate);
    // Decibels to a factor: -40 dB is 0.01, so a peak of 0.8 falls to 0.008, while 0 dB leaves the
    // end as loud as the rest.
    const float tail = peak * (float) std::pow (10.0, tailDb / 20.0);
    std::vector<float> samples;
    for (size_t i = 0; i < frames; ++i)
    {
        // Of 16000 frames the last 3200 are quiet, so a sound of two seconds drops at 1.6 s.
        const float a = i >= frames - frames / 5 ? tail : peak;
        // Samples are interleaved and each channel gets the same value; the sign flips from frame
        // to frame.
        for (int c = 0; c < channels; ++c)
            samples.push_back (i % 2 == 0 ? a : -a);
    }
    kobu::test::writeBytes (file, kobu::test::wavBytes (kRate, channels, 16, samples));
}

/** One noise hit dying away over 0.8 s, or `hits` dry hits spread evenly. */
void writeHits (const juce::File& file, double seconds, int hits)
{
    const auto frames = (size_t) std::llround (seconds * kRate);
    // The distance between hits in frames: 8 hits in 2 s are 2000 frames, or 0.25 s, apart. hits
    // must not be 0; with 1 the whole file is a single stretch.
    const auto every = frames / (size_t) hits;
    // A fixed seed, so each run measures the same noise.
    std::mt19937 noise (7);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    std::vector<float> samples (frames);
    for (size_t i = 0; i < frames; ++i)
    {
        // Seconds since the latest hit: the remainder starts again at 0 with each new one.
        const double since = (double) (i % every) / kRate;
        // The time constant is 0.8 s for a single hit, which still rings at 8 percent after 2 s,
        // and 0.03 s for repeated ones, which are all but silent after 0.25 s, so each next hit is
        // a clear onset.
        samples[i] = 0.8f * (float) std::exp (-since / (hits == 1 ? 0.8 : 0.03)) * sample (noise);
    }
    kobu::test::writeBytes (file, kobu::test::wavBytes (kRate, 1, 16, samples));
}

// Only the path is set. The kind stays empty, which is what makes a row one to be measured.
SampleTags rowOf (const juce::File& file)
{
    SampleTags r;
    r.path = file.getFullPathName().toStdString();
    return r;
}

class KindPassTest : public kobu::test::UiTest
{
protected:
    // Names may hold subfolders. The sounds lie in a folder of their own, beside the files the
    // library and the stamp index write.
    juce::File sound (const char* name) const { return folder.getChildFile ("sounds").getChildFile (name); }
};

TEST_F (KindPassTest, ShortSoundsAreOneShotsByLengthTheRestByTheirOnsets)
{
    struct Case
    {
        const char* name;
        double seconds;
        float peak;
        double tailDb;
        int channels;
        // Empty means the measure must leave the kind unset, as for silence; 1 is a one-shot and 0
        // a loop.
        std::optional<int> kind;
        float confidence;
        TagSource source;
    };
    // Held tones are one attack, however long and however loud their end.
    const Case cases[] = {
        { "short", 0.5, 0.8f, 0.0, 1, 1, 0.65f, TagSource::duration },
        { "long", 4.01, 0.8f, -60.0, 1, 1, 0.6f, TagSource::audio },
        { "four-even", 4.0, 0.8f, 0.0, 1, 1, 0.6f, TagSource::audio },
        { "decayed", 2.0, 0.8f, -40.0, 1, 1, 0.6f, TagSource::audio },
        { "sustained", 2.0, 0.8f, -10.0, 1, 1, 0.6f, TagSource::audio },
        { "stereo-decayed", 2.0, 0.8f, -40.0, 2, 1, 0.6f, TagSource::audio },
        { "one-second", 1.0, 0.8f, -10.0, 1, 1, 0.6f, TagSource::audio },
        { "silence", 2.0, 0.0f, 0.0, 1, std::nullopt, 0.0f, TagSource::default_ },
    };
    for (const auto& c : cases)
    {
        // The temporary string lives until the end of this statement, long enough for sound to use
        // its characters.
        const auto file = sound ((juce::String (c.name) + ".wav").toRawUTF8());
        writeSound (file, c.seconds, c.peak, c.tailDb, c.channels);
        auto row = rowOf (file);
        kobu::library::measureSampleAudio (file, row);
        EXPECT_EQ (row.kind.value, c.kind) << c.name;
        EXPECT_FLOAT_EQ (row.kind.confidence, c.confidence) << c.name;
        EXPECT_EQ (row.kind.source, c.source) << c.name;
    }

    // The counterpart to the held tones: the same two seconds, but with eight attacks, come out as
    // a loop.
    const auto hits = sound ("hits-2s.wav");
    writeHits (hits, 2.0, 8);
    auto row = rowOf (hits);
    kobu::library::measureSampleAudio (hits, row);
    EXPECT_EQ (row.kind, (kobu::library::TagValue<int> { 0, 0.6f, TagSource::audio })) << "hits that repeat";
}

TEST_F (KindPassTest, PastTwelveSecondsTheLengthAloneDecides)
{
    // One noise hit dying away, and eight dry hits spread evenly: the onsets
    // decide up to 12 s; a longer sound is a loop by its length, unmeasured.
    struct Case
    {
        const char* name;
        double seconds;
        int hits;
        int kind;
        TagSource source;
    };
    // The rows come in pairs around the limit: 12.0 s exactly is still measured, and a single hit
    // of 13 s is called a loop although it has one attack, which shows that the onsets no longer
    // count.
    const Case cases[] = {
        { "hit-12s", 12.0, 1, 1, TagSource::audio },
        { "hit-13s", 13.0, 1, 0, TagSource::duration },
        { "hits-12s", 12.0, 8, 0, TagSource::audio },
        { "hits-16s", 16.0, 8, 0, TagSource::duration },
    };
    for (const auto& c : cases)
    {
        const auto file = sound ((juce::String (c.name) + ".wav").toRawUTF8());
        writeHits (file, c.seconds, c.hits);
        auto row = rowOf (file);
        kobu::library::measureSampleAudio (file, row);
        EXPECT_EQ (row.kind.value, std::optional<int> (c.kind)) << c.name;
        EXPECT_EQ (row.kind.source, c.source) << c.name;
        // The confidence follows from the source: 0.6 for a verdict by onsets, 0.65 for one by
        // length.
        EXPECT_FLOAT_EQ (row.kind.confidence, c.source == TagSource::audio ? 0.6f : 0.65f) << c.name;
    }
}

TEST_F (KindPassTest, AKnownKindAndFilesThatDoNotReadStayAsTheyAre)
{
    const auto file = sound ("decayed.wav");
    writeSound (file, 2.0, 0.8f, -40.0);
    auto userRow = rowOf (file);
    // Set to loop on a sound that measures as a one-shot, so a measure that overwrote the user's
    // choice would show.
    userRow.kind = { 0, 1.0f, TagSource::user };
    kobu::library::measureSampleAudio (file, userRow);
    EXPECT_EQ (userRow.kind.value, 0);
    EXPECT_EQ (userRow.kind.source, TagSource::user);

    const auto text = sound ("notes.wav");
    text.replaceWithText ("not a sound at all");
    // Thirty bytes end inside the 44-byte header, before any sound.
    const auto truncated = sound ("cut.wav");
    kobu::test::writeBytes (truncated, kobu::test::wavBytes (kRate, 1, 16, {}).substr (0, 30));
    // A header that claims a huge file but holds two seconds: decided on what it holds.
    const auto lying = sound ("lying.wav");
    std::vector<float> held (2 * kRate, 0.0f);
    // The last argument is the size the header claims: 48000 bytes, or 3 s, where 32000 are held.
    kobu::test::writeBytes (lying, kobu::test::wavBytes (kRate, 1, 16, held, 3u * kRate * 2));
    // The last two are a file that does not exist and a directory.
    for (const auto& f : { text, truncated, sound ("missing.wav"), folder })
    {
        auto row = rowOf (f);
        kobu::library::measureSampleAudio (f, row);
        EXPECT_FALSE (row.kind.value.has_value()) << f.getFileName();
    }
    auto row = rowOf (lying);
    kobu::library::measureSampleAudio (lying, row);
    EXPECT_FALSE (row.kind.value.has_value()); // 3 s of which 2 s silence is read
}

// Headers that lie: each leaves the kind unset, without a crash, a hang or a
// huge allocation; then random damage to a good file does the same or settles it.
TEST_F (KindPassTest, DamagedHeadersLeaveTheKindUnset)
{
    const std::vector<float> two (2 * kRate, 0.5f);
    const auto good = kobu::test::wavBytes (kRate, 1, 16, two);
    // Works on a copy, so each case differs from the good file in its own bytes alone. In the WAV
    // header the channel count is at byte 22 and the sample rate at byte 24, low byte first.
    const auto patched = [&] (size_t at, std::initializer_list<uint8_t> bytes)
    {
        auto b = good;
        for (const auto v : bytes)
            b[at++] = (char)v;
        return b;
    };
    auto aiff = kobu::test::aiffBytes (kRate, two, (uint32_t)two.size ());
    aiff[28] = (char)((uint8_t)aiff[28] | 0x80); // the rate's sign bit: a negative rate
    // The sizes claimed go from a minute, 960000 bytes over the 32000 held, to nearly 4 GB; the
    // body cut short keeps 100 bytes, which is 50 frames.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] {
        { "zero rate", patched (24, { 0, 0, 0, 0 }) },
        { "no channels", patched (22, { 0, 0 }) },
        { "length far beyond the file", kobu::test::wavBytes (kRate, 1, 16, two, 0xFFFFFF00u) },
        { "a minute claimed, two seconds held", kobu::test::wavBytes (kRate, 1, 16, two, 60u * kRate * 2) },
        { "body cut short", good.substr (0, 44 + 100) },
        { "negative rate", aiff },
        { "65535 channels", patched (22, { 0xFF, 0xFF }) },
    };
    for (const auto& c : cases)
    {
        // The ending follows the content, a leading FORM meaning AIFF, so that the damaged bytes
        // reach the reader for their own format.
        const auto file = sound ((juce::String (c.name) + (c.bytes.rfind ("FORM", 0) == 0 ? ".aif" : ".wav"))
                                     .toRawUTF8());
        kobu::test::writeBytes (file, c.bytes);
        auto row = rowOf (file);
        kobu::library::measureSampleAudio (file, row);
        // The -1 is for the message only and stands for no kind.
        EXPECT_FALSE (row.kind.value.has_value()) << c.name << " settled as " << row.kind.value.value_or (-1);
    }

    // A fixed seed makes the 300 damaged files the same in each run, so a failure can be repeated.
    std::mt19937 rng (17);
    const auto file = sound ("fuzzed.wav");
    for (int i = 0; i < 300; ++i)
    {
        auto bytes = good;
        // One to six bytes are overwritten within the first 60, which are the 44 of the header and
        // the first 16 of the sound.
        for (int k = 1 + (int) (rng() % 6); k > 0; --k)
            bytes[rng() % 60] = (char) rng();
        // Every third file is also cut, possibly to nothing. The cut must come after the
        // overwriting, which would otherwise index past the end of a short file.
        if (i % 3 == 0)
            bytes.resize (rng() % bytes.size());
        kobu::test::writeBytes (file, bytes);
        auto row = rowOf (file);
        // No kind is expected, since the damage may leave a readable sound: the test is that the
        // call returns.
        kobu::library::measureSampleAudio (file, row);
    }
}

TEST_F (KindPassTest, CopiesOfOneSoundAreDecodedOnceAndGetWhatMeasuringThemAloneGives)
{
    const auto loop = sound ("packA/Loops/beat.wav");
    writeHits (loop, 2.0, 8);
    const auto shot = sound ("packA/Hits/hit.wav");
    writeSound (shot, 2.0, 0.8f, -40.0);
    const auto quiet = sound ("packA/Fx/room.wav");
    writeSound (quiet, 2.0, 0.0f, 0.0);
    const auto copy = sound ("packB/Loops/beat_copy.wav");
    copy.getParentDirectory().createDirectory();
    ASSERT_TRUE (loop.copyFileTo (copy));
    const auto link = sound ("packC/Loops/beat_link.wav");
    link.getParentDirectory().createDirectory();
    // A link is another path to the same bytes and must count as a copy.
    ASSERT_TRUE (loop.createSymbolicLink (link, true));
    const auto quietCopy = sound ("packB/Fx/room.wav");
    quietCopy.getParentDirectory().createDirectory();
    ASSERT_TRUE (quiet.copyFileTo (quietCopy));
    // The loop's bytes under another type: another reader, another sound.
    const auto otherType = sound ("packD/beat.aiff");
    otherType.getParentDirectory().createDirectory();
    ASSERT_TRUE (loop.copyFileTo (otherType));

    // The order matters: the checks below take the loop at 0 and the hit at 1, and the threads
    // divide the list by position.
    const std::vector<juce::File> files { loop, shot, quiet, copy, link, quietCopy, otherType };
    std::vector<SampleTags> alone;
    for (const auto& f : files)
    {
        alone.push_back (rowOf (f));
        kobu::library::measureSampleAudio (f, alone.back());
    }
    // If the fixtures had no kind of their own, the comparisons below could pass with nothing
    // measured at all.
    ASSERT_EQ (alone[0].kind.value, std::optional<int> (0)) << "the fixture's loop";
    ASSERT_EQ (alone[1].kind.value, std::optional<int> (1)) << "the fixture's hit";

    // Four threads over the files in turn, so a copy is often asked while its
    // twin is being measured.
    kobu::library::KindByContent measures;
    // Filled before the threads start and not resized after, because they hold references to its
    // rows. Each thread asks for other rows, so the vector itself needs no lock.
    std::vector<SampleTags> shared;
    for (const auto& f : files)
        shared.push_back (rowOf (f));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t)
        threads.emplace_back ([&, t] {
            // Steps of four deal the files out: thread 0 takes the loop and its link, thread 3 the
            // copy, so equal sounds are asked for by different threads at about the same time.
            for (std::size_t i = t; i < files.size(); i += 4)
                measures.measure (files[i], shared[i]);
        });
    // All threads must end before a row is read: a copy set aside gets its kind when its twin's
    // reading ends, which may be on another thread.
    for (auto& t : threads)
        t.join();
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ (shared[i].kind, alone[i].kind) << files[i].getFullPathName();
    // Seven files but four readings: the copy and the link share the beat's, and the second room
    // shares the first one's.
    EXPECT_EQ (measures.decoded(), 4) << "the beat, the hit, the room and the beat as AIFF";

    // A row whose kind is known is left as it is and decodes nothing.
    auto known = rowOf (sound ("packA/Hits/known.wav"));
    // The file handed in is the hit, which measures as 1, so a row that were overwritten would not
    // keep its 0.
    known.kind = { 0, 1.0f, TagSource::user };
    measures.measure (shot, known);
    EXPECT_EQ (known.kind, (kobu::library::TagValue<int> { 0, 1.0f, TagSource::user }));
    EXPECT_EQ (measures.decoded(), 4);
}

TEST_F (KindPassTest, ACopyAskedWhileItsTwinIsReadHoldsNoThreadAndIsSettledWhenTheTwinIs)
{
    const auto beat = sound ("packA/Loops/beat.wav");
    writeHits (beat, 2.0, 8);
    const auto copy = sound ("packB/Loops/beat.wav");
    copy.getParentDirectory().createDirectory();
    ASSERT_TRUE (beat.copyFileTo (copy));

    // The twin's reading holds until the test lets it go.
    std::promise<void> letGo;
    // Shared, so that a second reading could wait on it as well and would show up in the count
    // instead of failing on a future already used.
    const auto gate = letGo.get_future().share();
    std::atomic<int> reads { 0 };
    // Takes the place of the real reading. Its confidence of 0.9 is one the real measure gives
    // nowhere in these tests, so a row that has it got it from here.
    kobu::library::KindByContent measures ([&] (const juce::File&, SampleTags& row, const std::atomic<bool>*) {
        ++reads;
        gate.wait();
        row.kind = { 0, 0.9f, TagSource::audio };
    });
    // Both rows must outlive the calls: the copy's is written after its own call has returned.
    auto twin = rowOf (beat), copied = rowOf (copy);
    std::thread reader ([&] { EXPECT_TRUE (measures.measure (beat, twin)); });
    // Waits until the twin is really being read; otherwise the copy could come first and be the
    // one that is read.
    while (reads.load() == 0)
        std::this_thread::yield();

    // Atomic, because the callback does not run on the thread that checks the count.
    std::atomic<int> settledCalls { 0 };
    // Asked on a thread of its own, so that a call that blocks fails the check below instead of
    // hanging the test.
    auto asked = std::async (std::launch::async, [&] {
        return measures.measure (copy, copied, nullptr, [&] {
            EXPECT_EQ (copied.kind, twin.kind) << "the kind is in the row before it is told";
            ++settledCalls;
        });
    });
    const bool returned = asked.wait_for (std::chrono::seconds (60)) == std::future_status::ready;
    // Let go and joined before the assertion: leaving the test with the reader still joinable
    // would end the program.
    letGo.set_value();
    reader.join();
    ASSERT_TRUE (returned) << "the copy waited for its twin's reading";
    EXPECT_FALSE (asked.get()) << "set aside, not settled yet";
    EXPECT_EQ (settledCalls.load(), 1) << "told once, as the twin's reading ended";
    EXPECT_EQ (copied.kind, twin.kind);
    EXPECT_EQ (reads.load(), 1) << "the copy is not read";

    // Asked after its twin was read, a copy is settled at once and calls nothing.
    auto late = rowOf (copy);
    bool called = false;
    EXPECT_TRUE (measures.measure (copy, late, nullptr, [&] { called = true; }));
    EXPECT_EQ (late.kind, twin.kind);
    EXPECT_FALSE (called);
}

TEST_F (KindPassTest, SettledRowsAreMergedSavedAndLogged)
{
    kobu::ui::TagLibrary library (folder.getFullPathName().toStdString(), "");
    const auto shortFile = sound ("short.wav"), silent = sound ("silent.wav"), text = sound ("text.wav"),
               userSet = sound ("user.wav");
    writeSound (shortFile, 0.5, 0.8f, 0.0);
    writeSound (silent, 2.0, 0.0f, 0.0);
    writeSound (userSet, 0.5, 0.8f, 0.0);
    text.replaceWithText ("text");
    // A user's loop whose half second of sound would measure as a one-shot; the pass must not even
    // copy the row.
    auto user = rowOf (userSet);
    user.kind = { 0, 1.0f, TagSource::user };
    // Of five rows four have no kind. The missing file is skipped, which leaves three looked at,
    // and only the short one can be settled.
    library.put (std::vector<SampleTags> { rowOf (shortFile), rowOf (silent), rowOf (text), user,
                                           rowOf (sound ("gone.wav")) });

    kobu::ui::KindPass pass;
    // -1 means the callback has not run; 0 would be a real result.
    int settled = -1, lookedAt = -1;
    ASSERT_TRUE (pass.start (library, [&] (int s, int n) { settled = s, lookedAt = n; }));
    // The callback is queued for this very thread, so it has to dispatch messages while it waits.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return settled >= 0; }));
    // The missing file is not looked at; the unreadable one is.
    EXPECT_EQ (settled, 1);
    EXPECT_EQ (lookedAt, 3);
    EXPECT_TRUE (kobu::readDiagnostics().contains (
        "kind pass: looked at 3 files the name could not call, settled 1"));
    const auto* r = library.find (shortFile.getFullPathName().toStdString());
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->kind.value, 1);
    EXPECT_EQ (library.find (userSet.getFullPathName().toStdString())->kind.source, TagSource::user);
    EXPECT_FALSE (library.find (silent.getFullPathName().toStdString())->kind.value.has_value());
    // Saved: a library read from the folder knows the settled row.
    kobu::ui::TagLibrary again (folder.getFullPathName().toStdString(), "");
    again.load();
    ASSERT_NE (again.find (shortFile.getFullPathName().toStdString()), nullptr);
    EXPECT_EQ (again.find (shortFile.getFullPathName().toStdString())->kind.value, 1);
}

// What the audio could not decide is held against each file's stamp: a start
// with nothing changed measures nothing and says what it looked up, a file
// that changed is measured again, and so is one an older analysis could not
// decide.
TEST_F (KindPassTest, ARestartLooksUpTheFilesItsAudioCouldNotDecide)
{
    const auto shortFile = sound ("short.wav"), silent = sound ("silent.wav"), text = sound ("text.wav");
    writeSound (shortFile, 0.5, 0.8f, 0.0);
    writeSound (silent, 2.0, 0.0f, 0.0);
    text.replaceWithText ("text");
    {
        kobu::ui::TagLibrary library (folder.getFullPathName().toStdString(), "");
        library.put (std::vector<SampleTags> { rowOf (shortFile), rowOf (silent), rowOf (text) });
        // Saved up front, because each start below loads its rows from the folder.
        ASSERT_TRUE (library.saveTags());
    }
    const auto index = folder.getChildFile (kobu::library::PassStamps::kFileName);
    // One start of the program over the same folder. The members go in reverse order, so the pass
    // stops before the stamps and the library it points to are destroyed.
    struct Start
    {
        kobu::ui::TagLibrary library;
        kobu::library::PassStamps stamps;
        kobu::ui::KindPass pass;
        int settled = -1, lookedAt = -1;
        Start (const juce::File& data, const juce::File& file)
            : library (data.getFullPathName().toStdString(), ""), stamps (file.getFullPathName().toStdString())
        {
            library.load(); // each row stamped, as at a start of the program
            pass.setStamps (&stamps);
        }
        // False at once when the pass has nothing to do; otherwise it waits until the callback has
        // set settled.
        bool run()
        {
            return pass.start (library, [this] (int s, int n) { settled = s, lookedAt = n; })
                   && kobu::test::dispatchUntil ([this] { return settled >= 0; });
        }
    };
    {
        Start first (folder, index);
        ASSERT_TRUE (first.run());
        EXPECT_EQ (first.settled, 1);
        EXPECT_EQ (first.lookedAt, 3);
    }
    ASSERT_TRUE (index.existsAsFile());
    {
        // Limits the log check to lines written from here on, since the earlier start logged as
        // well.
        const kobu::test::LogMark mark;
        Start again (folder, index);
        EXPECT_FALSE (again.run()) << "nothing changed: no thread, no read";
        // The two are the silent file and the text; the short one was saved with its kind and is
        // no longer asked about.
        EXPECT_TRUE (mark.has ("kind pass: looked at 0 files the name could not call, settled 0; measured 0, looked up 2"))
            << mark.lines().joinIntoString ("\n");
    }

    // The silent file gets a sound: its stamp changed, so it is measured.
    writeSound (silent, 2.0, 0.8f, -40.0);
    {
        const kobu::test::LogMark mark;
        Start changed (folder, index);
        ASSERT_TRUE (changed.run());
        EXPECT_EQ (changed.lookedAt, 1);
        EXPECT_EQ (changed.settled, 1);
        // The one looked up is the text file, whose stamp still matches.
        EXPECT_TRUE (mark.has ("settled 1; measured 1, looked up 1"));
    }

    // The index as a program before this analysis wrote it: what that one
    // could not decide is looked at once more.
    ASSERT_TRUE (index.loadFileAsString().contains ("text.wav"));
    kobu::test::rewriteStampsInTheOldForm (index);
    {
        Start updated (folder, index);
        ASSERT_TRUE (updated.run());
        // The other two have their kinds saved by now, so the text is the only row left.
        EXPECT_EQ (updated.lookedAt, 1) << "the text file, still no sound";
    }
    Start once (folder, index);
    EXPECT_FALSE (once.run()) << "looked at again once, not at every start";
}

TEST_F (KindPassTest, NothingUndecidedStartsNothing)
{
    kobu::ui::TagLibrary library (folder.getFullPathName().toStdString(), "");
    // An empty library is the simplest case: no row waits and none is looked up.
    EXPECT_FALSE (kobu::ui::KindPass().start (library, [] (int, int) {}));
    auto decided = rowOf (sound ("x.wav"));
    decided.kind = { 1, 0.65f, TagSource::duration };
    library.put (std::vector<SampleTags> { decided });
    kobu::ui::KindPass pass;
    bool called = false;
    EXPECT_FALSE (pass.start (library, [&] (int, int) { called = true; }));
    // Gives a callback queued by mistake the time to arrive before the check that none did.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_FALSE (called);
    // With nothing measured and nothing looked up, not even the summary line is logged.
    EXPECT_FALSE (kobu::readDiagnostics().contains ("kind pass:"));
}

TEST_F (KindPassTest, AResultQueuedWhenThePassGoesIsDropped)
{
    kobu::ui::TagLibrary library (folder.getFullPathName().toStdString(), "");
    const auto file = sound ("short.wav");
    writeSound (file, 0.5, 0.8f, 0.0);
    library.put (std::vector<SampleTags> { rowOf (file) });
    bool called = false;
    {
        // The scope destroys the pass while its result is still in the queue.
        kobu::ui::KindPass pass;
        ASSERT_TRUE (pass.start (library, [&] (int, int) { called = true; }));
        // The result is posted but not yet delivered when the pass goes.
        for (int i = 0; i < 500 && pass.running(); ++i)
            juce::Thread::sleep (10);
        // The loop above sleeps without dispatching, for up to 5 s, so the thread can end but its
        // result cannot be delivered.
        ASSERT_FALSE (pass.running());
    }
    // Now the queued call does run; it finds the alive flag false and returns before it touches
    // library, log or callback.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_FALSE (called);
    EXPECT_FALSE (library.find (file.getFullPathName().toStdString())->kind.value.has_value());
    EXPECT_FALSE (kobu::readDiagnostics().contains ("kind pass:"));
}
} // namespace
