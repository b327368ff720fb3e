#include "Mp3Encoder.h"

#include "master/Mp3ReadBack.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using kobu::test::decodeMp3;
using kobu::test::writeSineWav;

/** A fresh folder that goes with the test. */
struct Folder
{
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
    /** The names in the folder, hidden files included. */
    juce::StringArray names() const
    {
        juce::StringArray out;
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            out.add (f.getFileName());
        out.sort (false);
        return out;
    }
    const juce::File dir = juce::File::createTempFile ("kobu-mp3");
};

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

/** The full path of the system's encoder library, as the loader finds it by
    its soname; empty when it is not installed. */
std::string systemLibraryPath()
{
    void* handle = dlopen ("libmp3lame.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return {};
    link_map* map = nullptr;
    std::string path;
    if (dlinfo (handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
        path = map->l_name;
    dlclose (handle);
    return path;
}

TEST (Mp3OutputRate, KeepsTheThreeMp3RatesAndMapsTheRestByFamily)
{
    const struct
    {
        int in, out;
    } cases[] = { { 32000, 32000 }, { 44100, 44100 }, { 48000, 48000 }, { 22050, 44100 }, { 88200, 44100 },
        { 11025, 44100 }, { 96000, 48000 }, { 16000, 48000 }, { 8000, 48000 } };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::mp3OutputRate (c.in), c.out) << c.in;
}

class Mp3Export : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kobu::Mp3Encoder::setMissingForTests (false);
        ASSERT_NE (kobu::Mp3Encoder::instance(), nullptr) << "libmp3lame0 is missing: run scripts/setup";
        ASSERT_TRUE (kobu::test::runTool ({ "sox", "--help-format", "mp3" }).contains ("mp3"))
            << "sox reads no MP3: run scripts/setup";
    }
    Folder folder;
};

TEST_F (Mp3Export, AStereoTakeDecodesAsTheSameToneAtItsRateAndLength)
{
    const auto wav = folder.dir.getChildFile ("take.wav");
    ASSERT_TRUE (writeSineWav (wav, 44100.0, 2, 2.0, 1000.0, 0.25f));
    const auto before = bytesOf (wav);
    const auto mp3 = folder.dir.getChildFile ("mix.mp3");
    // What an earlier save to the same file left when it was killed.
    ASSERT_TRUE (folder.dir.getChildFile (".mix.mp3.saving").replaceWithText ("half an mp3"));
    ASSERT_EQ (kobu::wavToMp3 (wav, mp3), "");

    EXPECT_EQ (bytesOf (wav), before) << "the recording is only read";
    EXPECT_EQ (folder.names(), juce::StringArray ({ "mix.mp3", "take.wav" }))
        << "no staging file is left, the killed save's neither";
    const auto d = decodeMp3 (mp3);
    EXPECT_EQ (d.type, "mp3");
    EXPECT_EQ (d.rate, 44100);
    EXPECT_EQ (d.channels, 2);
    EXPECT_EQ (d.bitRate, "320k");
    EXPECT_NEAR (d.seconds, 2.0, 0.05);
    ASSERT_GT (d.samples.size(), 2u * 44100u);
    for (int c = 0; c < 2; ++c)
    {
        const auto x = kobu::test::channelOf (d.samples, 2, c);
        // The middle second, away from the encoder's delay and padding.
        EXPECT_NEAR (kobu::test::strongestHz (x, 22050, 16384, 44100.0, 100.0, 10000.0, 10.0), 1000.0, 10.0);
        EXPECT_NEAR (kobu::test::rmsDb (x, 22050, 66150), 20.0 * std::log10 (0.25 / std::sqrt (2.0)), 0.5);
    }
    // The tag frame LAME keeps for the start of the file is written there.
    const auto bytes = bytesOf (mp3);
    ASSERT_GT (bytes.getSize(), 200u);
    const std::string head (static_cast<const char*> (bytes.getData()), 200);
    EXPECT_NE (head.find ("Info"), std::string::npos);
}

TEST_F (Mp3Export, AMonoTakeAtALowRateStaysMonoAtTheNearestMp3Rate)
{
    const auto wav = folder.dir.getChildFile ("low.wav");
    ASSERT_TRUE (writeSineWav (wav, 22050.0, 1, 1.0, 440.0, 0.5f, 16));
    const auto mp3 = folder.dir.getChildFile ("low.mp3");
    ASSERT_EQ (kobu::wavToMp3 (wav, mp3), "");
    const auto d = decodeMp3 (mp3);
    EXPECT_EQ (d.rate, 44100);
    EXPECT_EQ (d.channels, 1);
    EXPECT_NEAR (d.seconds, 1.0, 0.05);
    EXPECT_NEAR (kobu::test::strongestHz (d.samples, 11025, 16384, 44100.0, 100.0, 2000.0, 10.0), 440.0, 10.0);
}

TEST_F (Mp3Export, ATakeWithNoFramesGivesAnMp3OfTheFlushAndTheTag)
{
    const auto wav = folder.dir.getChildFile ("empty.wav");
    ASSERT_TRUE (writeSineWav (wav, 48000.0, 2, 0.0, 1000.0, 0.25f));
    const auto mp3 = folder.dir.getChildFile ("empty.mp3");
    ASSERT_EQ (kobu::wavToMp3 (wav, mp3), "");
    EXPECT_GT (mp3.getSize(), 0);
    EXPECT_LT (mp3.getSize(), 8000);
}

TEST_F (Mp3Export, TwoEncodesAtOnceGiveTwoWholeFiles)
{
    const auto a = folder.dir.getChildFile ("a.wav"), b = folder.dir.getChildFile ("b.wav");
    ASSERT_TRUE (writeSineWav (a, 48000.0, 2, 3.0, 500.0, 0.3f));
    ASSERT_TRUE (writeSineWav (b, 44100.0, 1, 2.0, 2000.0, 0.3f));
    juce::String errors[2];
    std::thread one ([&] { errors[0] = kobu::wavToMp3 (a, folder.dir.getChildFile ("a.mp3")); });
    std::thread two ([&] { errors[1] = kobu::wavToMp3 (b, folder.dir.getChildFile ("b.mp3")); });
    one.join();
    two.join();
    EXPECT_EQ (errors[0], "");
    EXPECT_EQ (errors[1], "");
    const auto da = decodeMp3 (folder.dir.getChildFile ("a.mp3"));
    const auto db = decodeMp3 (folder.dir.getChildFile ("b.mp3"));
    EXPECT_EQ (da.rate, 48000);
    EXPECT_EQ (da.channels, 2);
    EXPECT_NEAR (da.seconds, 3.0, 0.05);
    EXPECT_EQ (db.rate, 44100);
    EXPECT_EQ (db.channels, 1);
    EXPECT_NEAR (db.seconds, 2.0, 0.05);
}

/** A 32-bit float WAV of the given interleaved samples, byte for byte. */
juce::MemoryBlock floatWav (int channels, const std::vector<float>& samples)
{
    juce::MemoryOutputStream out;
    const auto dataBytes = (uint32_t) (samples.size() * sizeof (float));
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (3); // IEEE float
    out.writeShort ((short) channels);
    out.writeInt (44100);
    out.writeInt (44100 * channels * 4);
    out.writeShort ((short) (channels * 4));
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    for (const float x : samples)
        out.writeFloat (x);
    return out.getMemoryBlock();
}

// Float WAVs hold any number, and the encoder's own checks abort the process
// on samples far past full scale; non-finite ones are no sound at all.
TEST_F (Mp3Export, SamplesFarPastFullScaleGiveAFileOrASentenceAndNothingElse)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        int channels;
        std::vector<float> samples;
    } cases[] = {
        { "1e10", 1, std::vector<float> (16, 1e10f) },
        { "1e25", 2, { 1e25f, -1e25f, 0.0f, 1e25f, -1e25f, 1e25f, 0.5f, -0.5f, 1e25f, 1e25f } },
        { "1e35", 1, { 0.0f, 1e35f, -1e35f, 1e35f, 0.25f, -1e35f, 1e35f, 1e35f } },
        { "non-finite", 2, { inf, -inf, nan, 0.5f, -nan, inf, 1e38f, -1e38f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = floatWav (c.channels, c.samples);
        ASSERT_LE (bytes.getSize(), 200u);
        const auto wav = folder.dir.getChildFile ("take.wav");
        ASSERT_TRUE (wav.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto mp3 = folder.dir.getChildFile ("mix.mp3");
        const auto error = kobu::wavToMp3 (wav, mp3);
        if (error.isEmpty())
        {
            EXPECT_GT (mp3.getSize(), 0);
            EXPECT_EQ (folder.names(), juce::StringArray ({ "mix.mp3", "take.wav" }));
        }
        else
        {
            EXPECT_EQ (folder.names(), juce::StringArray ({ "take.wav" })) << error;
        }
        mp3.deleteFile();
    }

    // A whole take far too loud comes out at full scale, not as noise or silence.
    const auto wav = folder.dir.getChildFile ("loud.wav");
    ASSERT_TRUE (writeSineWav (wav, 44100.0, 1, 1.0, 100.0, 1e10f, 32));
    const auto mp3 = folder.dir.getChildFile ("loud.mp3");
    ASSERT_EQ (kobu::wavToMp3 (wav, mp3), "");
    const auto d = decodeMp3 (mp3);
    EXPECT_NEAR (kobu::test::rmsDb (d.samples, 11025, 33075), 0.0, 1.0) << "a full-scale square";
    EXPECT_NEAR (kobu::test::strongestHz (d.samples, 11025, 16384, 44100.0, 50.0, 1000.0, 5.0), 100.0, 5.0);
}

TEST_F (Mp3Export, WithTheLibraryMaskedNothingIsWritten)
{
    const auto wav = folder.dir.getChildFile ("take.wav");
    ASSERT_TRUE (writeSineWav (wav, 44100.0, 2, 0.1, 1000.0, 0.25f));
    kobu::Mp3Encoder::setMissingForTests (true);
    EXPECT_EQ (kobu::Mp3Encoder::instance(), nullptr);
    EXPECT_EQ (kobu::wavToMp3 (wav, folder.dir.getChildFile ("mix.mp3")),
        "The MP3 encoder (LAME) is not installed with this copy.");
    kobu::Mp3Encoder::setMissingForTests (false);
    EXPECT_NE (kobu::Mp3Encoder::instance(), nullptr);
    EXPECT_EQ (folder.names(), juce::StringArray ({ "take.wav" }));
}

// Failures. The encoder loads once per process, so each case runs in a fresh
// process of its own (a death test re-runs the program), where the stand-in
// library of the case is the first and only one loaded.
struct Failure
{
    const char* name;
    const char* stub; // nullptr: the system's library
    bool textInput; // the recording is a text file, not a WAV
    bool lockedFolder; // the destination's folder cannot be written
    const char* expected; // "" stands for "Could not write " + the destination
};

const Failure failures[] = {
    { "Incomplete", KOBU_LAME_STUB_INCOMPLETE, false, false,
        "The MP3 encoder (LAME) is not installed with this copy." },
    { "NoStart", KOBU_LAME_STUB_NO_START, false, false, "The MP3 encoder would not start." },
    { "Refuses", KOBU_LAME_STUB_REFUSES, false, false, "The MP3 encoder refused these settings." },
    { "Fails", KOBU_LAME_STUB_FAILS, false, false, "The MP3 encoder failed (-3)." },
    { "NotAWav", nullptr, true, false, "Could not read the recording." },
    { "LockedFolder", nullptr, false, true, "" },
};

class Mp3Failure : public ::testing::TestWithParam<Failure>
{
};

/** Ends a death test's process at once, its private home folder removed
    (the re-run program made its own, and would remove it only at its end). */
[[noreturn]] void leaveChild (int code)
{
    if (const char* home = std::getenv ("KOBU_TEST_HOME"))
        juce::File (home).deleteRecursively();
    std::_Exit (code);
}

/** Collects what went wrong in the child process, for its exit and stderr. */
struct Problems
{
    juce::String text;
    void check (bool ok, const juce::String& what)
    {
        if (! ok)
            text << what << "\n";
    }
    [[noreturn]] void exit() const
    {
        std::fputs (text.toRawUTF8(), stderr);
        std::fflush (stderr);
        leaveChild (text.isEmpty() ? 0 : 1);
    }
};

/** One failure case, in the death test's own process. */
[[noreturn]] void runFailure (const Failure& c)
{
    Problems p;
    {
        Folder folder;
        const auto out = folder.dir.getChildFile ("out");
        out.createDirectory();
        const auto wav = folder.dir.getChildFile ("take.wav");
        if (c.textInput)
            wav.replaceWithText ("not a recording\n");
        else
            writeSineWav (wav, 44100.0, 2, 0.5, 1000.0, 0.25f);
        // A folder nobody can write to, even the superuser the tests may run
        // as: a path through a plain file.
        if (c.lockedFolder)
        {
            out.deleteRecursively();
            out.replaceWithText ("a file, not a folder");
        }
        const auto mp3 = out.getChildFile ("mix.mp3");
        if (! c.lockedFolder)
            mp3.replaceWithText ("the old mix");
        const auto wavBefore = bytesOf (wav);
        const auto mp3Before = bytesOf (mp3);

        if (c.stub != nullptr)
        {
            const bool complete = std::string (c.name) != "Incomplete";
            p.check ((kobu::Mp3Encoder::loadForTests (c.stub) != nullptr) == complete, "stub load");
            // A complete library found later changes nothing for this run.
            if (! complete)
                p.check (kobu::Mp3Encoder::loadForTests (systemLibraryPath()) == nullptr
                             && kobu::Mp3Encoder::instance() == nullptr,
                    "a later library was taken");
        }

        const juce::String expected
            = *c.expected != 0 ? juce::String (c.expected) : "Could not write " + mp3.getFullPathName();
        const auto got = kobu::wavToMp3 (wav, mp3);
        p.check (got == expected, "returned \"" + got + "\", not \"" + expected + "\"");
        p.check (bytesOf (wav) == wavBefore, "the recording changed");
        p.check (bytesOf (mp3) == mp3Before, "the old mix changed");
        const auto left = (c.lockedFolder ? folder.dir : out).findChildFiles (juce::File::findFilesAndDirectories, false, "*");
        p.check (left.size() == (c.lockedFolder ? 2 : 1), juce::String (left.size()) + " files beside the destination");
    }
    p.exit();
}

TEST_P (Mp3Failure, ReturnsItsSentenceAndLeavesEveryFileAsItWas)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (runFailure (GetParam()), ::testing::ExitedWithCode (0), "");
}

INSTANTIATE_TEST_SUITE_P (Cases, Mp3Failure, ::testing::ValuesIn (failures),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Mp3EncoderLoading, EightFirstCallersAtOnceShareOneLoad)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            std::atomic<bool> go { false };
            kobu::Mp3Encoder* seen[8] {};
            const auto first = [&] (int i) {
                while (! go.load())
                    std::this_thread::yield();
                seen[i] = kobu::Mp3Encoder::instance();
            };
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i)
                threads.emplace_back (first, i);
            go.store (true);
            for (auto& t : threads)
                t.join();
            bool same = seen[0] != nullptr;
            for (auto* s : seen)
                same = same && s == seen[0];
            leaveChild (same ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

// An MP3 save may still be encoding on its own thread while the process
// ends: the library must stay mapped through the teardown of static objects.
TEST (Mp3EncoderLoading, TheLibraryStaysMappedThroughTheExit)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            // Registered before the first load, so it runs after anything the
            // load leaves for the exit to destroy.
            std::atexit ([] {
                void* still = dlopen ("libmp3lame.so.0", RTLD_NOW | RTLD_NOLOAD);
                leaveChild (still != nullptr ? 0 : 4);
            });
            std::exit (kobu::Mp3Encoder::instance() != nullptr ? 0 : 5);
        },
        ::testing::ExitedWithCode (0), "");
}
} // namespace
