#include "RenderFiles.h"

#include "ai/TempAppData.h"
#include "master/Mp3ReadBack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
/** A fresh folder that goes with the test. */
struct Folder
{
    Folder () { dir.createDirectory (); }
    ~Folder () { dir.deleteRecursively (); }
    /** Everything in the folder, hidden files included. */
    int count () const
    {
        return dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size ();
    }
    const juce::File dir = juce::File::createTempFile ("kobu-render-files");
};

using kobu::test::runTool;

/** The tool's lines, trimmed, empty ones left out. */
juce::StringArray linesOf (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);
    lines.trim ();
    lines.removeEmptyStrings ();
    return lines;
}

/** Passes bytes on to a file until `limit` bytes have gone, then fails every
    write, as a disk that fills up does. */
class FillingStream : public juce::OutputStream
{
public:
    FillingStream (const juce::File& f, juce::int64 limitIn)
        : file (f)
        , limit (limitIn)
    {
    }
    void flush () override { file.flush (); }
    bool setPosition (juce::int64 pos) override { return file.setPosition (pos); }
    juce::int64 getPosition () override { return file.getPosition (); }
    bool write (const void* data, size_t n) override
    {
        if (sent + (juce::int64)n > limit)
            return false;
        sent += (juce::int64)n;
        return file.write (data, n);
    }

private:
    juce::FileOutputStream file;
    juce::int64 limit;
    juce::int64 sent = 0;
};

kobu::OpenRenderStream fillsAfter (juce::int64 bytes)
{
    return [bytes] (const juce::File& temporary) -> std::unique_ptr<juce::OutputStream>
    { return std::make_unique<FillingStream> (temporary, bytes); };
}

kobu::RollExport threeBarRoll ()
{
    kobu::RollExport roll;
    roll.bars = 3.0;
    roll.bpm = 97.0;
    roll.ok = true;
    roll.notes = { { 0.0, 0.5, 62, 90 }, { 0.5, 0.5, 65, 127 }, { 2.0, 1.25, 69, 1 } };
    return roll;
}

TEST (MidiFile, ReadsBackAsOneTrackWithItsMetaEventsFirstAndEndsAtTheLoopEnd)
{
    Folder folder;
    const auto file = folder.dir.getChildFile ("03 Lead 97bpm 3bar.mid");
    juce::String error;
    ASSERT_TRUE (
        kobu::writeMidiFile (file, threeBarRoll (), juce::String::fromUTF8 ("Lead \xc3\xa9t\xc3\xa9"), error))
        << error;
    EXPECT_TRUE (error.isEmpty ());

    const auto lines = linesOf (runTool ({ "midicsv", file.getFullPathName () }));
    const juce::StringArray expected = {
        "0, 0, Header, 1, 1, 960",
        "1, 0, Start_track",
        juce::String::fromUTF8 ("1, 0, Title_t, \"Lead \xc3\xa9t\xc3\xa9\""),
        "1, 0, Tempo, 618557",
        "1, 0, Time_signature, 4, 2, 1, 96",
        "1, 0, Note_on_c, 0, 62, 90",
        "1, 480, Note_off_c, 0, 62, 0",
        "1, 480, Note_on_c, 0, 65, 127",
        "1, 960, Note_off_c, 0, 65, 0",
        "1, 1920, Note_on_c, 0, 69, 1",
        "1, 3120, Note_off_c, 0, 69, 0",
        "1, 11520, End_track",
        "0, 0, End_of_file",
    };
    EXPECT_EQ (lines.joinIntoString ("\n"), expected.joinIntoString ("\n"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (std::memcmp (bytes.getData (), "MThd\0\0\0\6\0\1\0\1\x03\xc0MTrk", 18), 0);
}

TEST (MidiFile, RepeatedStatusBytesAreLeftOut)
{
    Folder folder;
    kobu::RollExport chord;
    chord.bars = 1.0;
    chord.bpm = 120.0;
    chord.ok = true;
    chord.notes = { { 0.0, 1.0, 60, 100 }, { 0.0, 1.0, 64, 100 } };
    const auto file = folder.dir.getChildFile ("chord.mid");
    juce::String error;
    ASSERT_TRUE (kobu::writeMidiFile (file, chord, "C", error)) << error;
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // After the name, tempo and time signature: both note-ons, both
    // note-offs a quarter later (delta 960), the end of the bar's track
    // (delta 2880), each second event without its status byte.
    const unsigned char tail[] = { 0x00, 0x90, 0x3c, 0x64, 0x00, 0x40, 0x64, 0x87, 0x40, 0x80, 0x3c, 0x00,
        0x00, 0x40, 0x00, 0x96, 0x40, 0xff, 0x2f, 0x00 };
    ASSERT_GE (bytes.getSize (), sizeof (tail));
    EXPECT_EQ (std::memcmp (static_cast<const char*> (bytes.getData ()) + bytes.getSize () - sizeof (tail),
                   tail, sizeof (tail)),
        0);
}

TEST (MidiFile, TempoIsHeldAtTwentyAndTicksRoundHalvesToEven)
{
    Folder folder;
    auto roll = threeBarRoll ();
    roll.bpm = 5.0;
    const auto file = folder.dir.getChildFile ("slow.mid");
    juce::String error;
    ASSERT_TRUE (kobu::writeMidiFile (file, roll, "Slow", error)) << error;
    EXPECT_TRUE (
        linesOf (runTool ({ "midicsv", file.getFullPathName () })).contains ("1, 0, Tempo, 3000000"));

    struct Case
    {
        double beats;
        juce::int64 ticks;
    };
    const Case cases[] = {
        { 2.5 / 960.0, 2 },
        { 3.5 / 960.0, 4 },
        { 0.5, 480 },
        { 1.25, 1200 },
        { 0.0, 0 },
        { -1.5 / 960.0, -2 },
        { std::nan (""), 0 },
        { 1.0 / 3.0, 320 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::ui::beatsToTicks (c.beats), c.ticks) << c.beats;
}

TEST (MidiFile, FailuresNameTheFileAndLeaveNothingBehind)
{
    Folder folder;
    juce::String error;
    EXPECT_FALSE (kobu::writeMidiFile (
        folder.dir.getChildFile ("no such folder/01 Bass 124bpm 4bar.mid"), threeBarRoll (), "Bass", error));
    EXPECT_EQ (error, "could not open 01 Bass 124bpm 4bar.mid");

    for (juce::int64 limit : { 0, 20, 60 })
    {
        error.clear ();
        const auto file = folder.dir.getChildFile ("02 Keys 124bpm 4bar.mid");
        EXPECT_FALSE (kobu::writeMidiFile (file, threeBarRoll (), "Keys", error, fillsAfter (limit)))
            << limit;
        EXPECT_EQ (error, "could not write 02 Keys 124bpm 4bar.mid");
        EXPECT_FALSE (file.exists ());
        EXPECT_EQ (folder.count (), 0) << "no temporary file is left";
    }
}

std::vector<float> sine (int frames, double hz, double rate, float amplitude)
{
    std::vector<float> out ((size_t)frames);
    for (int i = 0; i < frames; ++i)
        out[(size_t)i] = amplitude * (float)std::sin (6.283185307179586 * hz * i / rate);
    return out;
}

/** The samples sox reads from a file, channels interleaved. */
std::vector<float> soxSamples (const juce::File& wav, const juce::File& raw)
{
    runTool ({ "sox", wav.getFullPathName (), "-t", "raw", "-e", "floating-point", "-b", "32",
        raw.getFullPathName () });
    juce::MemoryBlock data;
    raw.loadFileAsData (data);
    std::vector<float> out (data.getSize () / sizeof (float));
    std::memcpy (out.data (), data.getData (), out.size () * sizeof (float));
    return out;
}

TEST (WavFile, ReadsBackAsTwentyFourBitStereoWithinItsResolution)
{
    Folder folder;
    const auto left = sine (4801, 997.0, 44100.0, 0.5f);
    auto right = left;
    for (auto& x : right)
        x = -x;
    const auto file = folder.dir.getChildFile ("05 Deep Bass 124bpm 4bar.wav");
    juce::String error;
    ASSERT_TRUE (kobu::writeWavFile (file, left, right, 44100.0, error)) << error;

    const auto path = file.getFullPathName ();
    EXPECT_EQ (runTool ({ "soxi", "-c", path }).trim (), "2");
    EXPECT_EQ (runTool ({ "soxi", "-r", path }).trim (), "44100");
    EXPECT_EQ (runTool ({ "soxi", "-b", path }).trim (), "24");
    EXPECT_EQ (runTool ({ "soxi", "-s", path }).trim (), "4801");

    const auto read = soxSamples (file, folder.dir.getChildFile ("back.raw"));
    ASSERT_EQ (read.size (), 2u * 4801u);
    float worst = 0.0f;
    for (size_t i = 0; i < 4801; ++i)
        worst = std::max ({ worst, std::abs (read[2 * i] - left[i]), std::abs (read[2 * i + 1] - right[i]) });
    EXPECT_LE (worst, std::ldexp (1.0f, -22));

    // A plain PCM header with the room JUCE keeps for a 64-bit one.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto* b = static_cast<const char*> (bytes.getData ());
    EXPECT_EQ (std::memcmp (b + 8, "WAVEJUNK\x34\0\0\0", 12), 0);
    EXPECT_EQ (std::memcmp (b + 72, "fmt \x10\0\0\0\x01\0\x02\0", 12), 0);
    EXPECT_EQ (std::memcmp (b + 96, "data", 4), 0);
    EXPECT_EQ (bytes.getSize (), 104u + 4801u * 6u);
}

TEST (WavFile, SixteenBitFilesGoThroughTheSameWriter)
{
    Folder folder;
    const auto left = sine (1000, 440.0, 48000.0, 0.25f);
    const auto file = folder.dir.getChildFile ("share.wav");
    juce::String error;
    ASSERT_TRUE (kobu::writeWavFile (file, left, left, 48000.0, error, 16)) << error;
    EXPECT_EQ (runTool ({ "soxi", "-b", file.getFullPathName () }).trim (), "16");
    EXPECT_EQ (file.getSize (), 104 + 1000 * 4);
}

TEST (WavFile, RefusesWhatItCannotWriteAndLeavesNoPartialFile)
{
    Folder folder;
    const auto file = folder.dir.getChildFile ("07 Pad 124bpm 2bar.wav");
    const auto tone = sine (48000, 220.0, 48000.0, 0.5f);
    juce::String error;

    EXPECT_FALSE (kobu::writeWavFile (file, {}, tone, 48000.0, error));
    EXPECT_EQ (error, "nothing to write");
    EXPECT_FALSE (kobu::writeWavFile (file, {}, {}, 48000.0, error));
    EXPECT_EQ (error, "nothing to write");
    const std::vector<float> shorter (tone.begin (), tone.end () - 1);
    error.clear ();
    EXPECT_FALSE (kobu::writeWavFile (file, tone, shorter, 48000.0, error));
    EXPECT_EQ (error, "nothing to write");
    EXPECT_EQ (folder.count (), 0) << "no file is touched";

    error.clear ();
    EXPECT_FALSE (kobu::writeWavFile (folder.dir.getChildFile ("gone/x.wav"), tone, tone, 48000.0, error));
    EXPECT_EQ (error, "could not open x.wav");

    // A disk that fills up in the header, in the samples, just before the
    // last samples, or only when the writer goes back to finish the header
    // (104 bytes, then the samples, then the header again).
    for (juce::int64 limit : { 0, 40, 150000, 104 + 48000 * 6 - 4, 104 + 48000 * 6 + 50 })
    {
        error.clear ();
        EXPECT_FALSE (kobu::writeWavFile (file, tone, tone, 48000.0, error, 24, fillsAfter (limit))) << limit;
        EXPECT_EQ (error, "could not write 07 Pad 124bpm 2bar.wav") << limit;
        EXPECT_FALSE (file.exists ()) << limit;
        EXPECT_EQ (folder.count (), 0) << "no temporary file is left, limit " << limit;
    }

    // A writer the format refuses.
    error.clear ();
    EXPECT_FALSE (kobu::writeWavFile (file, tone, tone, 48000.0, error, 12));
    EXPECT_EQ (error, "could not write 07 Pad 124bpm 2bar.wav");
    EXPECT_EQ (folder.count (), 0);

    // A file already there is replaced whole.
    ASSERT_TRUE (file.replaceWithText ("old"));
    error.clear ();
    ASSERT_TRUE (kobu::writeWavFile (file, tone, tone, 48000.0, error)) << error;
    EXPECT_EQ (file.getSize (), 104 + 48000 * 6);
    EXPECT_EQ (folder.count (), 1);
}
TEST (RenderedFiles, HaveTheModeOfAnyFileOfTheUserWhilePrivateStreamsKeepTheirOwn)
{
    using kobu::ai::fake::modeOf;
    Folder folder;
    const kobu::ai::fake::ScopedUmask umask (002);
    const auto tone = sine (480, 220.0, 48000.0, 0.5f);
    juce::String error;
    const auto wav = folder.dir.getChildFile ("01 Kick 124bpm 1bar.wav");
    ASSERT_TRUE (kobu::writeWavFile (wav, tone, tone, 48000.0, error)) << error;
    EXPECT_EQ (modeOf (wav), 0664);
    const auto mid = folder.dir.getChildFile ("02 Keys 124bpm 4bar.mid");
    ASSERT_TRUE (kobu::writeMidiFile (mid, threeBarRoll (), "Keys", error)) << error;
    EXPECT_EQ (modeOf (mid), 0664);

    const auto shared = folder.dir.getChildFile ("share.wav");
    ASSERT_TRUE (kobu::writeWavFile (shared, tone, tone, 48000.0, error, 16, kobu::openExclusively)) << error;
    EXPECT_EQ (modeOf (shared), 0600) << "opened by the caller for this user only";
}

TEST (StagedFiles, OneStagingNamePerTargetClearedByTheNextSaveAndNeverSharedByTwoSaves)
{
    Folder folder;
    const auto target = folder.dir.getChildFile ("mix.mp3");
    const auto staging = kobu::StagedFile::stagingFileFor (target);
    EXPECT_EQ (staging, folder.dir.getChildFile (".mix.mp3.saving"));

    // What a killed save left: a half file, or a link another program put
    // there (removed itself; the file it points to is left alone).
    const auto elsewhere = folder.dir.getChildFile ("elsewhere.txt");
    ASSERT_TRUE (elsewhere.replaceWithText ("not ours"));
    for (const bool link : { false, true })
    {
        if (link)
            ASSERT_TRUE (elsewhere.createSymbolicLink (staging, true));
        else
            ASSERT_TRUE (staging.replaceWithText ("half a save"));
        kobu::StagedFile staged (target);
        ASSERT_NE (staged.stream (), nullptr) << link;
        ASSERT_TRUE (staged.stream ()->writeText ("whole", false, false, nullptr)) << link;
        ASSERT_TRUE (staged.commit ()) << link;
        EXPECT_EQ (target.loadFileAsString (), "whole") << link;
        EXPECT_FALSE (staging.existsAsFile () || staging.isSymbolicLink ()) << link;
        EXPECT_EQ (elsewhere.loadFileAsString (), "not ours") << link;
    }

    // A second save to the same target while the first writes is refused and
    // leaves the first one's file alone.
    {
        kobu::StagedFile first (target);
        ASSERT_NE (first.stream (), nullptr);
        ASSERT_TRUE (first.stream ()->writeText ("first", false, false, nullptr));
        {
            kobu::StagedFile second (target);
            EXPECT_EQ (second.stream (), nullptr);
            EXPECT_FALSE (second.commit ());
            EXPECT_EQ (second.errorText (), "Another save to this file is still running.");
            kobu::StagedFile::clearLeftover (target);
        }
        ASSERT_TRUE (first.commit ());
        EXPECT_EQ (target.loadFileAsString (), "first");
    }
    {
        kobu::StagedFile again (target);
        ASSERT_NE (again.stream (), nullptr) << "the name is free once the first save is over";
        ASSERT_TRUE (again.stream ()->writeText ("dropped", false, false, nullptr));
    }
    EXPECT_EQ (target.loadFileAsString (), "first");
    EXPECT_EQ (folder.count (), 2) << "not committed: only the target and the other file stay";
}
} // namespace
