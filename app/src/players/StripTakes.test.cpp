/*
 * Checks how takes get their file names, are written as WAV, fail, fold into a part and are
 * captioned. The file tests work in the fixture's folder at fixed local times, so the expected
 * names can be spelled out. Two of them take over a step of the writer through process-wide seams,
 * to slip a foreign file in at the last moment or to make the disk refuse. The fold and caption
 * tests are plain tables of input and expected output.
 */
#include "players/StripTakes.h"

#include "common/UiTestKit.h"
#include "kobu/SampleData.h"

#include <functional>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
/** A disk that takes `room` bytes and then fails every write. */
struct FillingStream : juce::OutputStream
{
    explicit FillingStream (juce::int64 bytes) : room (bytes) {}
    void flush() override {}
    // Seeking succeeds to any place, and room limits the position rather than the bytes written in
    // all, so going back to rewrite a header costs nothing extra.
    bool setPosition (juce::int64 p) override
    {
        position = p;
        return true;
    }
    juce::int64 getPosition() override { return position; }
    bool write (const void*, size_t n) override
    {
        // A write that would pass the room is refused whole and leaves the position alone; one
        // that ends exactly on it succeeds.
        if (position + (juce::int64) n > room)
            return false;
        position += (juce::int64) n;
        return true;
    }
    juce::int64 room, position = 0;
};

/** Seams in place for one test; the real steps come back after it. */
struct ScopedTakeSeams
{
    explicit ScopedTakeSeams (kobu::TakeFileSeams s) { kobu::setTakeFileSeamsForTests (std::move (s)); }
    // An ASSERT leaves the test function early and this still runs; without it the seams would
    // stay on for later tests in the same process.
    ~ScopedTakeSeams() { kobu::setTakeFileSeamsForTests ({}); }
};

class StripTakesTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        folder.createDirectory();
    }

    /** 27 December 2026, 14:05:09, local time. */
    static juce::int64 at (int minute = 5, int second = 9, int hour = 14)
    {
        // juce::Time counts months from 0, so 11 is December. The true asks for local time, which
        // the names are made from; with UTC they would depend on the machine's time zone.
        return juce::Time (2026, 11, 27, hour, minute, second, 0, true).toMilliseconds();
    }

    static kobu::SampleData sample (size_t leftFrames, size_t rightFrames)
    {
        std::vector<float> left (leftFrames), right (rightFrames);
        // The left channel climbs from 0.25 to just under 0.75 (frame 500 of 1000 holds 0.5) while
        // the right stays at -0.125, so swapped channels show up. With no frames nothing is
        // divided by 0.
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = 0.25f + 0.5f * (float) i / (float) leftFrames;
        for (size_t i = 0; i < right.size(); ++i)
            right[i] = -0.125f;
        return kobu::SampleData ("take", {}, std::move (left), std::move (right), 44100.0f);
    }
};

TEST_F (StripTakesTest, TakesOfOneMinuteAndOneSecondNeverShareAFile)
{
    const auto takes = folder.getChildFile ("Takes");
    const auto day = takes.getChildFile ("2026-12-27");
    const char* expected[] = { "take 14-05.wav", "take 14-05-09.wav", "take 14-05-09 2.wav", "take 14-05-09 3.wav" };
    for (const auto* name : expected)
    {
        // takeFile only picks a name, so each round creates the file it was given; that pushes the
        // next round on to the next form of the name.
        const auto file = kobu::takeFile (takes, at());
        EXPECT_EQ (file, day.getChildFile (name));
        ASSERT_TRUE (file.create().wasOk());
    }
    EXPECT_EQ (kobu::takeFile (takes, at (6)), day.getChildFile ("take 14-06.wav")) << "the next minute";
}

TEST_F (StripTakesTest, ATakeIsWrittenAsStereoFloatAtItsRate)
{
    const auto takes = folder.getChildFile ("Takes");
    const auto take = sample (1000, 1000);
    juce::String error;
    const auto path = kobu::writeTakeWav (takes, take, error, at());
    ASSERT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (juce::File (path), takes.getChildFile ("2026-12-27").getChildFile ("take 14-05.wav"));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (path), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    ASSERT_EQ (reader->lengthInSamples, 1000);
    juce::AudioBuffer<float> read (2, 1000);
    ASSERT_TRUE (reader->read (&read, 0, 1000, 0, true, true));
    for (int i : { 0, 500, 999 })
    {
        // Exact comparison holds because the file stores the same 32-bit floats; integer samples
        // would be rounded.
        EXPECT_EQ (read.getSample (0, i), take.left[(size_t) i]) << i;
        EXPECT_EQ (read.getSample (1, i), -0.125f) << i;
    }

    const auto second = kobu::writeTakeWav (takes, take, error, at());
    EXPECT_TRUE (second.endsWith ("take 14-05-09.wav")) << second;
}

TEST_F (StripTakesTest, ANameTakenBetweenTheChoiceAndTheOpenIsPassedOverAndLeftAlone)
{
    const auto takes = folder.getChildFile ("Takes");
    const auto day = takes.getChildFile ("2026-12-27");
    // With the minute's name already used, the first choice is the one with seconds, the very name
    // the seam below then takes.
    ASSERT_TRUE (day.getChildFile ("take 09-30.wav").create().wasOk());
    const auto theirs = day.getChildFile ("take 09-30-15.wav");
    const juce::String theirBytes = "another program's file";
    juce::StringArray chosen;
    // The hook runs once a name has been chosen and before the file is created, and it puts the
    // foreign file there just once. The second member stays empty, so the take is really written.
    ScopedTakeSeams seams ({ [&] (const juce::File& f) {
                                chosen.add (f.getFileName());
                                if (f == theirs && ! theirs.exists())
                                    theirs.replaceWithText (theirBytes);
                            },
                             {} });
    juce::String error;
    const auto path = kobu::writeTakeWav (takes, sample (500, 500), error, at (30, 15, 9));
    ASSERT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (juce::File (path), day.getChildFile ("take 09-30-15 2.wav"));
    EXPECT_EQ (chosen.joinIntoString ("|"), "take 09-30-15.wav|take 09-30-15 2.wav");
    EXPECT_EQ (theirs.loadFileAsString(), theirBytes) << "their file is unchanged byte for byte";
    EXPECT_EQ (theirs.getSize(), (juce::int64) theirBytes.getNumBytesAsUTF8());
    EXPECT_GT (juce::File (path).getSize(), 500 * 8) << "the take went into its own file whole";
}

TEST_F (StripTakesTest, WhatCannotBeWrittenSaysWhyAndLeavesNoFile)
{
    struct Case
    {
        const char* what;
        size_t left, right;
        bool folderIsAFile;
        std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)> open;
        juce::String error, note;
    };
    const auto takes = folder.getChildFile ("Takes");
    const auto dash = juce::String::fromUTF8 ("take not saved \xe2\x80\x94 ");
    const auto makeError = "could not make " + takes.getChildFile ("2026-12-27").getFullPathName();
    const auto fails = [] (juce::int64 room) {
        return [room] (const juce::File&) -> std::unique_ptr<juce::OutputStream> {
            return std::make_unique<FillingStream> (room);
        };
    };
    // The note repeats the error except for a failed write, which becomes advice on disk space.
    // 100 stereo frames are 800 bytes of samples, so 400 bytes cannot hold them whatever the
    // header takes.
    const Case cases[] = {
        { "no frames", 0, 0, false, {}, "an empty take", dash + "an empty take" },
        { "a channel shorter than the take", 100, 99, false, {}, "an empty take", dash + "an empty take" },
        { "no folder can be made", 100, 100, true, {}, makeError, dash + makeError },
        { "the file cannot be opened", 100, 100, false,
          [] (const juce::File&) -> std::unique_ptr<juce::OutputStream> { return nullptr; },
          "could not open take 14-05.wav", dash + "could not open take 14-05.wav" },
        { "the disk is full before the header", 100, 100, false, fails (0), "could not write take 14-05.wav",
          dash + "free up disk space" },
        { "the disk fills up halfway", 100, 100, false, fails (400), "could not write take 14-05.wav",
          dash + "free up disk space" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        takes.deleteRecursively();
        if (c.folderIsAFile)
        {
            // A plain file where the folder should be keeps the day folder below it from being
            // made.
            ASSERT_TRUE (takes.create().wasOk());
        }
        ScopedTakeSeams seams ({ {}, c.open });
        juce::String error;
        EXPECT_TRUE (kobu::writeTakeWav (takes, sample (c.left, c.right), error, at()).isEmpty());
        EXPECT_EQ (error, c.error);
        EXPECT_EQ (kobu::takeNotSavedNote (error), c.note);
        EXPECT_EQ (takes.findChildFiles (juce::File::findFiles, true, "*").size(), 0) << "nothing is left behind";
    }
}

TEST (FoldTake, TheTakeFoldsIntoThePartsLoopAfterTheNotesItKeeps)
{
    using Notes = std::vector<kobu::Note>;
    const auto at = [] (double start, double length) { return kobu::Note { start, length, 60, 0.8f }; };
    struct Case
    {
        const char* what;
        Notes base, recorded;
        double partBeats, loopStart;
        Notes expected;
    };
    // A start is taken modulo the loop and then shifted: 9.5 in 8 beats is 1.5, a loop start of 2
    // makes it 3.5, and -1 wraps to 7. Without a part length, kept notes ending at 9 give 16
    // beats, so 17 becomes 1 and 3 beats at 15 are cut to 1. An end at 4 gives 4 beats, and one at
    // 200 stops at 128, so 130 becomes 2.
    const Case cases[] = {
        { "two bars: beat 9.5 is beat 1.5", {}, { at (9.5, 1.0) }, 8.0, 0.0, { at (1.5, 1.0) } },
        { "moved to the loop's start", {}, { at (9.5, 1.0) }, 8.0, 2.0, { at (3.5, 1.0) } },
        { "before the take's start", {}, { at (-1.0, 0.5) }, 8.0, 0.0, { at (7.0, 0.5) } },
        { "no part length and no notes kept: as played", {}, { at (37.0, 2.0) }, 0.0, 0.0, { at (37.0, 2.0) } },
        { "no part length: the notes kept set 16 beats and cut what runs over", { at (0.0, 9.0) },
          { at (17.0, 1.0), at (15.0, 3.0) }, 0.0, 0.0, { at (0.0, 9.0), at (1.0, 1.0), at (15.0, 1.0) } },
        { "notes that end exactly on a loop", { at (0.0, 4.0) }, { at (5.0, 1.0) }, 0.0, 0.0,
          { at (0.0, 4.0), at (1.0, 1.0) } },
        { "at most 128 beats", { at (0.0, 200.0) }, { at (130.0, 1.0) }, 0.0, 0.0,
          { at (0.0, 200.0), at (2.0, 1.0) } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folded = kobu::foldTake (c.base, c.recorded, c.partBeats, c.loopStart);
        ASSERT_EQ (folded.size(), c.expected.size());
        for (size_t i = 0; i < folded.size(); ++i)
        {
            EXPECT_DOUBLE_EQ (folded[i].start, c.expected[i].start) << i;
            EXPECT_DOUBLE_EQ (folded[i].length, c.expected[i].length) << i;
        }
    }
}

TEST (TakeCaption, TimeNamesReadAsTimesAndOthersAsTheirNames)
{
    // Only two-digit groups after "take " get colons; a counter, a missing or misplaced hyphen or
    // a letter among the digits leaves the name as it is. Folders are cut at either kind of slash.
    const std::pair<const char*, const char*> cases[] = {
        { "/data/Takes/2026-12-27/take 14-05.wav", "take 14:05" },
        { "/data/Takes/2026-12-27/take 14-05-09.wav", "take 14:05:09" },
        { "C:\\Takes\\2026-12-27\\take 09-30.wav", "take 09:30" },
        { "/t/take 14-05-09 2.wav", "take 14-05-09 2" },
        { "/t/take 1405.wav", "take 1405" },
        { "/t/take 1-405.wav", "take 1-405" },
        { "/t/take 14-0a.wav", "take 14-0a" },
        { "/t/groove.wav", "groove" },
        { "take 14-05", "take 14:05" },
        { "", "" },
    };
    for (const auto& [path, caption] : cases)
    {
        EXPECT_EQ (kobu::takeCaption (path), caption) << path;
    }
}
} // namespace
