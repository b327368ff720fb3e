#include "kobu/PlayerState.h"
#include "kobu/SampleLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
class Loader : public ::testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    // Writes a file in the given format and returns it.
    juce::File write (const juce::String& name, int channels, int frames, double rate = 44100.0,
                      juce::String format = "WAV")
    {
        folder.createDirectory();
        const auto file = folder.getChildFile (name);
        juce::AudioFormatManager formats;
        kobu::registerSampleFormats (formats);
        auto* f = format == "WAV" ? formats.findFormatForFileExtension ("wav")
                                  : formats.findFormatForFileExtension (format);
        EXPECT_NE (f, nullptr) << format;
        if (f == nullptr)
            return file;
        auto stream = file.createOutputStream();
        const auto depths = f->getPossibleBitDepths();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            f->createWriterFor (stream.get(), rate, (unsigned) channels, depths.isEmpty() ? 16 : depths.getLast(), {}, 0));
        EXPECT_NE (writer, nullptr) << format;
        if (writer == nullptr)
            return file;
        stream.release(); // the writer owns it now
        juce::AudioBuffer<float> buffer (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, 0.5f * std::sin ((float) i * 0.05f * (float) (c + 1)));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        return file;
    }

    juce::File folder = juce::File::createTempFile ("kobu-samples");
};

TEST_F (Loader, EveryFormatRegistersAndDecodes)
{
    juce::AudioFormatManager formats;
    kobu::registerSampleFormats (formats);
    for (const char* ext : { "wav", "aiff", "flac", "ogg" })
    {
        SCOPED_TRACE (ext);
        ASSERT_NE (formats.findFormatForFileExtension (ext), nullptr);
        const auto file = write (juce::String ("tone.") + ext, 2, 4410, 44100.0, ext);
        const auto s = kobu::loadSampleData (file.getFullPathName());
        ASSERT_NE (s, nullptr);
        EXPECT_EQ (s->frames, 4410);
        EXPECT_EQ (s->sampleRate, 44100.0f);
        EXPECT_NEAR (s->peak, 0.5f, 0.06f) << "Ogg Vorbis may overshoot a little";
        EXPECT_EQ (s->name, "tone");
    }
}

TEST_F (Loader, MonoIsDoubledAndExtraChannelsDropped)
{
    const auto mono = kobu::loadSampleData (write ("mono.wav", 1, 1000).getFullPathName());
    ASSERT_NE (mono, nullptr);
    EXPECT_EQ (mono->left, mono->right);
    const auto three = kobu::loadSampleData (write ("three.wav", 3, 1000).getFullPathName());
    ASSERT_NE (three, nullptr);
    EXPECT_NE (three->left, three->right);
    EXPECT_EQ (three->right.size(), 1000u);
    const auto silent = kobu::loadSampleData (write ("silent.wav", 2, 0).getFullPathName());
    EXPECT_EQ (silent, nullptr) << "an empty file is no sample";
}

TEST_F (Loader, BrokenFilesLoadNothing)
{
    folder.createDirectory();
    std::mt19937 random (7);
    const auto good = write ("good.wav", 2, 20000);
    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);
    struct Case { const char* name; size_t keep; bool garble; };
    for (const auto c : { Case { "cut-header.wav", 30, false }, Case { "cut-data.wav", 5000, false },
                          Case { "noise.wav", 5000, true }, Case { "empty.wav", 0, false } })
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock part (bytes.getData(), std::min (c.keep, bytes.getSize()));
        if (c.garble)
            for (size_t i = 0; i < part.getSize(); ++i)
                part[i] = (char) (random() & 0xff);
        const auto file = folder.getChildFile (c.name);
        file.replaceWithData (part.getData(), part.getSize());
        const auto s = kobu::loadSampleData (file.getFullPathName());
        if (s != nullptr)
        {
            EXPECT_GT (s->frames, 0);
            EXPECT_LE (s->frames, 20000);
            EXPECT_EQ (s->left.size(), s->right.size());
        }
    }
    EXPECT_EQ (kobu::loadSampleData (folder.getChildFile ("missing.wav").getFullPathName()), nullptr);
    EXPECT_EQ (kobu::loadSampleData ("relative.wav"), nullptr);
    EXPECT_EQ (kobu::loadSampleData (folder.getFullPathName()), nullptr) << "a folder is no sample";
}

TEST_F (Loader, ALyingHeaderAllocatesOnlyWhatTheFileHolds)
{
    const auto file = write ("liar.wav", 2, 1000);
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // Claim a data chunk of 2 GB in a file of a few KB.
    for (size_t i = 0; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (static_cast<const char*> (bytes.getData()) + i, "data", 4) == 0)
        {
            const uint32_t huge = 0x7ffffff0u;
            std::memcpy (static_cast<char*> (bytes.getData()) + i + 4, &huge, 4);
            break;
        }
    file.replaceWithData (bytes.getData(), bytes.getSize());
    const auto s = kobu::loadSampleData (file.getFullPathName());
    if (s != nullptr)
        EXPECT_LE ((juce::int64) s->frames, file.getSize() / 4);
}

TEST (SampleNames, FolderAndExtensionAreStripped)
{
    struct Case { const char* path; const char* name; };
    for (const auto c : { Case { "C:\\Loops\\Funk Break.120.wav", "Funk Break.120" }, Case { "C:\\Loops\\.hidden", ".hidden" },
                          Case { "C:/Loops/kick.wav", "kick" }, Case { "/home/u/Samples/snare", "snare" },
                          Case { "plain.wav", "plain" }, Case { "", "" } })
        EXPECT_EQ (kobu::sampleNameOfPath (c.path), c.name) << c.path;
}

TEST (SampleRing, ThreeSamplesWaitAndTheFourthIsRefused)
{
    kobu::PlayerState ps;
    auto s = std::make_shared<const kobu::SampleData> ("n", "/n.wav", std::vector<float> (4), std::vector<float> (4), 48000.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (ps.sampleRing.push (s));
    EXPECT_FALSE (ps.sampleRing.push (s));
    EXPECT_EQ (s.use_count(), 4);
    EXPECT_EQ (juce::String::fromUTF8 (kobu::kQueueFullText), juce::String::fromUTF8 ("queue full \xe2\x80\x94 try again"));
}
} // namespace
