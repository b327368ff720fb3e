/*
 * Loads files through loadSampleData and compares the result with what was written, or expects
 * null for a file that must be refused. The fixture writes ordinary files with the framework's
 * writers, while the tests of odd or damaged containers put their bytes together by hand in the
 * fixture's temporary folder. Between them the files reach the container check, the choice of
 * reader, the mapped conversion of integer WAVs and the plain read. The last tests need no files:
 * they build samples in memory for the peak, the rate conversion and the queue, and check names
 * cut from paths.
 */
#include "kobu/PlayerState.h"
#include "kobu/SampleLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <initializer_list>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Each test gets a fixture of its own and so a folder of its own. The folder does not exist until
// write() or the test creates it, which is why tests that store bytes themselves call
// createDirectory first.
class Loader : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT too, so a test that stops early still leaves no files behind.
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
        // Takes the last bit depth the format lists, or 16 when it lists none.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            f->createWriterFor (stream.get(), rate, (unsigned) channels, depths.isEmpty() ? 16 : depths.getLast(), {}, 0));
        EXPECT_NE (writer, nullptr) << format;
        if (writer == nullptr)
            return file;
        // Released after the null check, so that a writer that could not be made leaves the stream
        // to be freed here.
        stream.release(); // the writer owns it now
        juce::AudioBuffer<float> buffer (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, 0.5f * std::sin ((float) i * 0.05f * (float) (c + 1)));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        // The writer is destroyed as the function returns, which completes the header before the
        // caller opens the file.
        return file;
    }

    // Picks an unused name and creates nothing yet.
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
        // The loader passes the constructor the peak it gathered chunk by chunk. The shorter
        // constructor used here measures the channels itself, so the two ways must agree to the
        // last bit.
        EXPECT_EQ (s->peak, kobu::SampleData ("", "", s->left, s->right, 1.0f).peak) << "measured while decoding";
        EXPECT_EQ (s->name, "tone");
    }
}

TEST_F (Loader, MonoIsDoubledAndExtraChannelsDropped)
{
    const auto mono = kobu::loadSampleData (write ("mono.wav", 1, 1000).getFullPathName());
    ASSERT_NE (mono, nullptr);
    // The loader copies the left channel into the right when the file has one channel.
    EXPECT_EQ (mono->left, mono->right);
    EXPECT_TRUE (mono->mono) << "stretched as one channel";
    EXPECT_TRUE (kobu::sampleAtRate (mono, 48000.0)->mono) << "and still after the rate conversion";
    const auto three = kobu::loadSampleData (write ("three.wav", 3, 1000).getFullPathName());
    ASSERT_NE (three, nullptr);
    // The first two channels are kept, and they differ because the second sine runs at twice the
    // frequency.
    EXPECT_NE (three->left, three->right);
    EXPECT_FALSE (three->mono);
    EXPECT_EQ (three->right.size(), 1000u);
    const auto silent = kobu::loadSampleData (write ("silent.wav", 2, 0).getFullPathName());
    EXPECT_EQ (silent, nullptr) << "an empty file is no sample";
}

TEST_F (Loader, BrokenFilesLoadNothing)
{
    folder.createDirectory();
    // A fixed seed, so the noise is the same in each run.
    std::mt19937 random (7);
    const auto good = write ("good.wav", 2, 20000);
    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);
    // `keep` is how many bytes of the good file remain; `garble` then overwrites them with noise.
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
        // Either outcome is accepted for these files, since a WAV cut within its audio may still
        // yield the frames it has. What does load must have frames, no more than the original and
        // equally many on both sides.
        if (s != nullptr)
        {
            EXPECT_GT (s->frames, 0);
            EXPECT_LE (s->frames, 20000);
            EXPECT_EQ (s->left.size(), s->right.size());
        }
    }
    EXPECT_EQ (kobu::loadSampleData (folder.getChildFile ("missing.wav").getFullPathName()), nullptr);
    // Refused for not being absolute, before the disk is looked at.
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
            // 2,147,483,632 bytes, just under the limit of a signed 32-bit size. It is copied in
            // the machine's byte order, which is the WAV order on a little-endian machine.
            const uint32_t huge = 0x7ffffff0u;
            std::memcpy (static_cast<char*> (bytes.getData()) + i + 4, &huge, 4);
            break;
        }
    file.replaceWithData (bytes.getData(), bytes.getSize());
    const auto s = kobu::loadSampleData (file.getFullPathName());
    if (s != nullptr)
    {
        // A stereo frame of 16 bits takes 4 bytes and a deeper one more, so a quarter of the
        // file's size bounds the frames, whatever the header claims.
        EXPECT_LE ((juce::int64) s->frames, file.getSize() / 4);
    }
}

// An AIFF's bytes with `chunks` put in front of its first chunk and the FORM
// size set to match.
juce::MemoryBlock withChunksUpFront (const juce::MemoryBlock& aiff, const juce::MemoryBlock& chunks)
{
    // The first 12 bytes are FORM, its size and the form type; chunks start right after them.
    juce::MemoryBlock out (aiff.getData(), 12);
    // The inserted chunks must be even in total length: the walk steps to even offsets, and an odd
    // insert would shift the original chunks off them.
    out.append (chunks.getData(), chunks.getSize());
    out.append (static_cast<const char*> (aiff.getData()) + 12, aiff.getSize() - 12);
    // The FORM size leaves out its own 8-byte head and is stored with the high byte first.
    const auto form = (uint32_t) out.getSize() - 8;
    const uint8_t size[4] = { (uint8_t) (form >> 24), (uint8_t) (form >> 16), (uint8_t) (form >> 8), (uint8_t) form };
    out.copyFrom (size, 4, 4);
    return out;
}

// A COMT chunk whose note count is `notes`, holding `held` real notes.
juce::MemoryBlock commentChunk (uint16_t notes, int held)
{
    juce::MemoryBlock body;
    const uint8_t count[2] = { (uint8_t) (notes >> 8), (uint8_t) notes };
    body.append (count, 2);
    for (int i = 0; i < held; ++i)
    {
        // Six zero bytes, a 16-bit text length of 5, the text, and a zero that pads the odd text
        // to an even length: 14 bytes in all.
        const uint8_t note[8 + 6] = { 0, 0, 0, 0, 0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o', 0 };
        body.append (note, sizeof (note));
    }
    // The size is that of the bytes really present, so the chunk itself fits the file even when
    // its count lies. One real note gives 2 + 14 = 16 bytes; a count of 0xffff with none held
    // gives 2.
    const auto n = (uint32_t) body.getSize();
    const uint8_t head[8] = { 'C', 'O', 'M', 'T', (uint8_t) (n >> 24), (uint8_t) (n >> 16), (uint8_t) (n >> 8), (uint8_t) n };
    juce::MemoryBlock chunk (head, 8);
    chunk.append (body.getData(), body.getSize());
    return chunk;
}

TEST_F (Loader, AFileIsReadByItsContentWhenItsExtensionLies)
{
    struct Case
    {
        const char *format, *written, *named; ///< an extension no reader claims is tried by content too
        int channels, frames;
        double rate;
    };
    for (const auto& c : { Case { "aiff", "drum.aiff", "drum.wav", 2, 3000, 44100.0 },
                           Case { "flac", "loop.flac", "loop.snd", 1, 2000, 48000.0 } })
    {
        SCOPED_TRACE (c.named);
        const auto named = folder.getChildFile (c.named);
        // The reader that claims the extension refuses the content, and the others are then tried.
        // A name no reader claims goes straight to that second round.
        ASSERT_TRUE (write (c.written, c.channels, c.frames, c.rate, c.format).copyFileTo (named));
        const auto s = kobu::loadSampleData (named.getFullPathName());
        ASSERT_NE (s, nullptr);
        EXPECT_EQ (s->frames, c.frames);
        EXPECT_EQ (s->sampleRate, (float) c.rate);
        // The name follows the file as it is called now, not the format found inside.
        EXPECT_EQ (s->name, named.getFileNameWithoutExtension().toStdString());
        EXPECT_NEAR (s->peak, 0.5f, 0.01f);
    }
}

TEST_F (Loader, AFloatWaveWhoseDataLiesOffTheWordStillLoadsEveryValue)
{
    // The common float WAV: an 18-byte format chunk and a fact chunk put the
    // first sample at byte 58, which is no multiple of four.
    constexpr int kFrames = 2400;
    std::vector<float> wave (2 * kFrames);
    for (int i = 0; i < kFrames; ++i)
    {
        // The sides differ in level, sign and frequency, so swapped or shifted channels would show
        // up.
        wave[(size_t) (2 * i)] = 0.5f * std::sin ((float) i * 0.057f);
        wave[(size_t) (2 * i + 1)] = -0.25f * std::sin ((float) i * 0.031f);
    }
    juce::MemoryOutputStream bytes;
    const auto dataBytes = (uint32_t) (wave.size() * sizeof (float));
    bytes.write ("RIFF", 4);
    // All that follows the first 8 bytes: the WAVE tag (4), the format chunk (8 + 18), the fact
    // chunk (8 + 4), the data chunk's head (8) and the samples.
    bytes.writeInt ((int) (4 + 26 + 12 + 8 + dataBytes));
    bytes.write ("WAVEfmt ", 8);
    bytes.writeInt (18);
    bytes.writeShort (3); // IEEE float
    bytes.writeShort (2);
    bytes.writeInt (48000);
    bytes.writeInt (48000 * 8);
    bytes.writeShort (8);
    bytes.writeShort (32);
    // An extension size of zero, the two bytes that stretch the format chunk from 16 to 18.
    bytes.writeShort (0);
    bytes.write ("fact", 4);
    bytes.writeInt (4);
    bytes.writeInt (kFrames);
    bytes.write ("data", 4);
    bytes.writeInt ((int) dataBytes);
    // Guards the set-up: 58 leaves 2 when divided by 4, so the loader must pass over the mapped
    // reader and use the ordinary one. At a multiple of four the test would no longer reach that
    // choice.
    ASSERT_EQ (bytes.getDataSize(), 58u);
    bytes.write (wave.data(), dataBytes);
    folder.createDirectory();
    const auto file = folder.getChildFile ("f.wav");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getDataSize()));

    const auto s = kobu::loadSampleData (file.getFullPathName());
    ASSERT_NE (s, nullptr);
    ASSERT_EQ (s->frames, kFrames);
    EXPECT_EQ (s->sampleRate, 48000.0f);
    // Compared exactly, as 32-bit floats need no conversion, and counted so that a fault reports
    // one number rather than thousands of failures.
    int wrong = 0;
    for (int i = 0; i < kFrames; ++i)
        wrong += s->left[(size_t) i] != wave[(size_t) (2 * i)] || s->right[(size_t) i] != wave[(size_t) (2 * i + 1)];
    EXPECT_EQ (wrong, 0);
}

TEST_F (Loader, AFifoIsRefusedWithoutWaitingForAWriter)
{
    folder.createDirectory();
    const auto fifo = folder.getChildFile ("pipe.wav").getFullPathName();
    // Opening a FIFO to read blocks until some process opens it to write, and here nobody does.
    ASSERT_EQ (::mkfifo (fifo.toRawUTF8(), 0600), 0);
    // Runs on its own thread so that a load that hangs can be noticed from here.
    auto load = std::async (std::launch::async, [fifo] { return kobu::loadSampleData (fifo); });
    const bool returned = load.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
    // Without this, get() below would wait for ever on a blocked load. Opening the write end wakes
    // the reader, and O_NONBLOCK makes that open fail rather than wait if no reader is there.
    if (! returned)
    {
        // Let a blocked open go, so the test ends and reports the fault.
        const int fd = ::open (fifo.toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close (fd);
    }
    EXPECT_TRUE (returned) << "the loader waited for a writer";
    EXPECT_EQ (load.get(), nullptr);
    // It opens without blocking but never runs out of zeros; the check for a regular file turns it
    // away.
    EXPECT_EQ (kobu::loadSampleData ("/dev/zero"), nullptr) << "a device is no sample";
}

TEST_F (Loader, BrokenContainersAreRefusedBeforeTheDecoderSeesThem)
{
    folder.createDirectory();
    juce::MemoryBlock aiff;
    write ("base.aiff", 2, 500, 44100.0, "aiff").loadFileAsData (aiff);
    juce::MemoryBlock comments, unbounded;
    // 64 chunks of either kind. The good ones hold one note in 24 bytes; the others take 10 bytes
    // each and claim 65535 notes with none present.
    for (int i = 0; i < 64; ++i)
    {
        comments.append (commentChunk (1, 1).getData(), commentChunk (1, 1).getSize());
        unbounded.append (commentChunk (0xffff, 0).getData(), commentChunk (0xffff, 0).getSize());
    }
    juce::MemoryBlock wav;
    write ("base.wav", 2, 500).loadFileAsData (wav);
    const auto* bytes = static_cast<const char*> (wav.getData());
    const char tag[] = "fmt ";
    // The offset of the tag itself. The chunk's size stands at fmt + 4 and its body at fmt + 8. A
    // tag that is not found gives the file's size, which the next line catches.
    const auto fmt = (size_t) (std::search (bytes, bytes + wav.getSize(), tag, tag + 4) - bytes);
    ASSERT_LT (fmt + 40, wav.getSize());
    juce::MemoryBlock wideWav = wav; // a width the decoder writes nothing for
    // The low byte of the bit width, 14 bytes into the body.
    wideWav[fmt + 22] = 64;
    juce::MemoryBlock noChannels = wav;
    // Both bytes of the channel count, 2 bytes into the body.
    noChannels[fmt + 10] = noChannels[fmt + 11] = 0;
    juce::MemoryBlock cutFmt = wav; // the format chunk claims more than the file holds
    // Sets the lowest and highest byte of the little-endian size, giving about 2 GB. Only the
    // audio chunk may run past the end of the file, so the walk must fail here.
    cutFmt[fmt + 4] = (char) 0xf0;
    cutFmt[fmt + 7] = 0x7f;

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool loads;
    };
    // Lengths are given where bytes are written out, because the text contains zeros. The first
    // entry is 22 bytes: its FORM claims the 14 after its head, and its COMT holds just the two
    // bytes of a count of 65535. The long runs of chunks differ from each other only in whether
    // the notes fit.
    const Case cases[] = {
        { "comment.aiff", juce::MemoryBlock ("FORM\x00\x00\x00\x0e" "AIFFCOMT\x00\x00\x00\x02\xff\xff", 22), false },
        { "channels.wav", juce::MemoryBlock ("RIFF\xa8\x00\x00\x00WAVEfmt (\xaa\xc7\xaa\xfe\xff\xff@", 24), false },
        { "64 comments.aiff", withChunksUpFront (aiff, comments), true },
        { "64 unbounded comments.aiff", withChunksUpFront (aiff, unbounded), false },
        { "64-bit.wav", wideWav, false },
        { "no channels.wav", noChannels, false },
        { "cut format.wav", cutFmt, false },
        { "plain.wav", wav, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto s = kobu::loadSampleData (file.getFullPathName());
        EXPECT_EQ (s != nullptr, c.loads);
        if (s != nullptr)
        {
            EXPECT_EQ (s->frames, 500);
        }
    }
}

// An 8-bit WAV of three frames whose odd-sized data chunk ends the file
// without its pad byte: five channels make 59 bytes, one channel with an
// empty INFO list before the data too. `listSize` is that list's size. With
// `after`, a chunk of that tag and these 32-bit words follows the data, again
// without the pad byte (one channel and one word make 59 bytes too).
juce::MemoryBlock oddDataWav (int channels, int listSize = -1, const char* after = nullptr,
                              std::initializer_list<uint32_t> afterWords = {})
{
    // Appends the lowest `bytes` bytes of v, low byte first, whatever the machine's own order.
    const auto le = [] (juce::MemoryBlock& b, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
        {
            const auto byte = (uint8_t) (v >> (8 * i));
            b.append (&byte, 1);
        }
    };
    juce::MemoryBlock chunks;
    chunks.append ("fmt ", 4);
    le (chunks, 16, 4);
    le (chunks, 1, 2);
    le (chunks, (uint32_t) channels, 2);
    le (chunks, 44100, 4);
    // One byte per sample, so a frame has as many bytes as channels, here and in the frame size
    // below.
    le (chunks, 44100u * (uint32_t) channels, 4);
    le (chunks, (uint32_t) channels, 2);
    le (chunks, 8, 2);
    if (listSize >= 0)
    {
        // The body is the four bytes INFO whatever size is claimed, so 4 is the honest listSize
        // and a larger one makes the list reach into or past what follows.
        chunks.append ("LIST", 4);
        le (chunks, (uint32_t) listSize, 4);
        chunks.append ("INFO", 4);
    }
    chunks.append ("data", 4);
    // Odd for an odd number of channels. For five it is 15, and 12 + 24 + 8 + 15 makes the 59
    // bytes.
    le (chunks, 3u * (uint32_t) channels, 4);
    // 8-bit samples are offset by 128, so these frames are 0, 0.5 and -0.5, the same in each
    // channel.
    for (const uint8_t frame : { 0x80, 0xc0, 0x40 })
        for (int c = 0; c < channels; ++c)
            chunks.append (&frame, 1);
    if (after != nullptr)
    {
        // Starts at the odd offset where the data ends, the place where a pad byte would stand.
        chunks.append (after, 4);
        le (chunks, 4u * (uint32_t) afterWords.size(), 4);
        for (const auto word : afterWords)
            le (chunks, word, 4);
    }
    juce::MemoryBlock file ("RIFF", 4);
    // Counts the WAVE tag too, so the RIFF size matches the real length and a refusal is due to a
    // chunk alone.
    le (file, (uint32_t) chunks.getSize() + 4, 4);
    file.append ("WAVE", 4);
    file.append (chunks.getData(), chunks.getSize());
    return file;
}

TEST_F (Loader, AnOddChunkWithoutItsPadByteLoadsButAChunkPastTheFileDoesNot)
{
    folder.createDirectory();
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        int frames; ///< 0: refused
    };
    // In the fifth case the data ends at byte 47. The walk first tries 48, as if a pad byte were
    // there, and reads a size far past the end; it then goes back to 47, finds the smpl chunk of 4
    // bytes and ends at 59. A list that claims more than the file holds has no such second place
    // to try.
    const Case cases[] = {
        { "five channels.wav", oddDataWav (5), 3 },
        { "an info list first.wav", oddDataWav (1, 4), 3 },
        { "list past the end.wav", oddDataWav (1, 0x7fff), 0 },
        { "list of a huge size.wav", oddDataWav (1, 0x7ffffff0), 0 },
        // Read one byte late, the chunk's size would be 60 << 24.
        { "a chunk after the data.wav", oddDataWav (1, -1, "smpl", { 60 }), 3 },
        // Read one byte late, this one is a chunk "mpl$" of no bytes, and what
        // follows it claims far more than the file holds.
        { "a sampler chunk after the data.wav", oddDataWav (1, 4, "smpl", { 0, 0, 22675, 60, 0, 0, 0, 0, 0 }), 3 },
    };
    // The cases depend on the file ending at an odd length, with no pad byte slipped in.
    EXPECT_EQ (cases[0].bytes.getSize(), 59u);
    EXPECT_EQ (cases[4].bytes.getSize(), 59u);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto s = kobu::loadSampleData (file.getFullPathName());
        ASSERT_EQ (s != nullptr, c.frames > 0);
        if (s == nullptr)
            continue;
        EXPECT_EQ (s->frames, c.frames);
        // 0xc0 is (192 - 128) / 128 = 0.5 and 0x40 is (64 - 128) / 128 = -0.5, so a walk that
        // misplaced the audio would show here.
        EXPECT_NEAR (s->left[1], 0.5f, 0.01f);
        EXPECT_NEAR (s->left[2], -0.5f, 0.01f);
    }
}

// Integer WAVs of every depth, one to three channels, their data on and off
// a four-byte boundary, full-scale values of both signs among random ones: every
// value loads as sox reads it, and the peak is the largest of them. (sox
// rounds 32-bit samples to a multiple of 128 before it makes floats of them
// and the loader to the nearest float, so there the two agree within 2^-24.)
TEST_F (Loader, IntegerWavesLoadTheValuesSoxReads)
{
    folder.createDirectory();
    std::mt19937 random (2191u);
    int compared = 0;
    for (const int bits : { 8, 16, 24, 32 })
        for (const int channels : { 1, 2, 3 })
            for (const int listBytes : { 0, 5 })
            {
                // With the 5-byte list the data starts at byte 58 instead of 44. That is off the
                // four-byte word, so 32-bit files lose the mapped reader, while 16- and 24-bit
                // ones may keep it.
                const int bytesPer = bits / 8, frames = 3001;
                const juce::String name = juce::String (bits) + " bits " + juce::String (channels) + " ch list "
                                        + juce::String (listBytes) + ".wav";
                SCOPED_TRACE (name);
                // Samples as signed integers of `bits` bits, channels interleaved.
                std::vector<int64_t> values ((size_t) (frames * channels));
                // The largest positive value: 127 for 8 bits, 32767 for 16.
                const int64_t most = (int64_t (1) << (bits - 1)) - 1;
                // The first four values are the lowest, the highest, 0 and -1; the rest are drawn
                // from the full range. The lowest one always lands in the left channel of frame 0.
                for (size_t i = 0; i < values.size(); ++i)
                    values[i] = i < 4 ? std::array<int64_t, 4> { -most - 1, most, 0, -1 }[i]
                                      : std::uniform_int_distribution<int64_t> (-most - 1, most) (random);
                juce::MemoryOutputStream bytes;
                const auto dataBytes = (int) values.size() * bytesPer;
                // The chunk's head, its body and a pad byte for an odd body: 8 + 5 + 1 = 14. The
                // stored size below stays 5, without the pad.
                const int listChunk = listBytes > 0 ? 8 + listBytes + (listBytes & 1) : 0;
                bytes.write ("RIFF", 4);
                bytes.writeInt (4 + 24 + listChunk + 8 + dataBytes);
                bytes.write ("WAVEfmt ", 8);
                bytes.writeInt (16);
                bytes.writeShort (1);
                bytes.writeShort ((short) channels);
                bytes.writeInt (44100);
                bytes.writeInt (44100 * channels * bytesPer);
                bytes.writeShort ((short) (channels * bytesPer));
                bytes.writeShort ((short) bits);
                if (listBytes > 0)
                {
                    bytes.write ("LIST", 4);
                    bytes.writeInt (listBytes);
                    for (int b = 0; b < listBytes + (listBytes & 1); ++b)
                        bytes.writeByte ('a');
                }
                bytes.write ("data", 4);
                bytes.writeInt (dataBytes);
                for (const auto v : values)
                {
                    // 8-bit WAV samples are unsigned, offset by 128.
                    const auto u = (uint64_t) (bits == 8 ? v + 128 : v);
                    // The low byte goes first. A negative value keeps its two's complement in the
                    // low bytes, so -1 in 16 bits becomes ff ff.
                    for (int b = 0; b < bytesPer; ++b)
                        bytes.writeByte ((char) (u >> (8 * b)));
                }
                const auto file = folder.getChildFile (name);
                ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getDataSize()));

                const auto raw = folder.getChildFile ("sox.raw");
                juce::ChildProcess sox;
                // -D turns off dither, which would add noise to the reference. The raw output has
                // no header and holds 32-bit floats.
                ASSERT_TRUE (sox.start (juce::StringArray { "sox", "-D", file.getFullPathName(), "-t", "raw", "-e",
                                                           "floating-point", "-b", "32", raw.getFullPathName() }))
                    << "sox is not installed (scripts/setup installs it)";
                // Reads until sox closes its output, so that the exit code and the finished file
                // can be looked at next.
                sox.readAllProcessOutput();
                ASSERT_EQ (sox.getExitCode(), 0u);
                juce::MemoryBlock read;
                ASSERT_TRUE (raw.loadFileAsData (read));
                // Also keeps the memcpy below within the bytes that were read.
                ASSERT_EQ (read.getSize(), values.size() * sizeof (float));
                std::vector<float> expected (values.size());
                std::memcpy (expected.data(), read.getData(), read.getSize());

                const auto s = kobu::loadSampleData (file.getFullPathName());
                ASSERT_NE (s, nullptr);
                ASSERT_EQ (s->frames, frames);
                // 128 / 2^31 is 2^-24; at the other depths the values must be identical.
                const float within = bits == 32 ? 128.0f / 2147483648.0f : 0.0f;
                int wrong = 0;
                float peak = 0.0f;
                for (int i = 0; i < frames; ++i)
                {
                    const float l = expected[(size_t) (i * channels)];
                    // A mono file is expected on both sides, and of three channels the third is
                    // left out.
                    const float r = expected[(size_t) (i * channels + (channels > 1 ? 1 : 0))];
                    wrong += std::abs (s->left[(size_t) i] - l) > within || std::abs (s->right[(size_t) i] - r) > within;
                    peak = std::max ({ peak, std::abs (s->left[(size_t) i]), std::abs (s->right[(size_t) i]) });
                }
                EXPECT_EQ (wrong, 0);
                // Taken from the loaded channels, so it holds exactly at 32 bits too, where sox
                // rounds differently.
                EXPECT_EQ (s->peak, peak);
                // The lowest integer of each depth maps to -1 without rounding: -32768 / 32768 at
                // 16 bits.
                EXPECT_EQ (s->left[0], -1.0f);
                ++compared;
            }
    // Four depths, three channel counts and two list sizes.
    EXPECT_EQ (compared, 24);
}

// Random and truncated headers of every format: every load ends (a load that
// never did would meet the test's time-out), and what loads is sane and no
// larger than the file's bytes can hold. The time they take is
// bench_SampleLoader's.
TEST_F (Loader, DamagedHeadersOfEveryFormatEndInBoundedTime)
{
    std::mt19937 random (127);
    int loaded = 0;
    for (const char* ext : { "wav", "aiff", "flac", "ogg" })
    {
        SCOPED_TRACE (ext);
        juce::MemoryBlock good;
        write (juce::String ("good.") + ext, 2, 3000, 44100.0, ext).loadFileAsData (good);
        const auto file = folder.getChildFile (juce::String ("damaged.") + ext);
        for (int round = 0; round < 150; ++round)
        {
            juce::MemoryBlock bytes = good;
            // One round in three is cut to fewer than 600 bytes, possibly to none.
            if (round % 3 == 0)
                bytes.setSize ((size_t) random() % std::min<size_t> (good.getSize(), 600));
            const size_t head = std::min<size_t> (bytes.getSize(), 96);
            // One to six bytes within the first 96 are overwritten, where the headers lie. An
            // empty file skips this, as the modulo below would divide by zero.
            for (int flips = 1 + (int) (random() % 6); flips > 0 && head > 0; --flips)
                bytes[random() % head] = (char) (random() & 0xff);
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            const auto s = kobu::loadSampleData (file.getFullPathName());
            if (s == nullptr)
                continue;
            ++loaded;
            EXPECT_GT (s->frames, 0);
            // 1024 frames per byte is the loader's own bound for compressed files; uncompressed
            // ones are held to their real frame size and stay well below it.
            EXPECT_LE ((juce::int64) s->frames, std::max<juce::int64> (3000, (juce::int64) bytes.getSize() * 1024));
            EXPECT_EQ (s->left.size(), s->right.size());
        }
    }
    EXPECT_GT (loaded, 0) << "some damage leaves a playable file";
}

TEST (SamplePeak, LargestMagnitudeOfBothChannelsWithoutNaNs)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        std::vector<float> left, right;
        float peak;
    };
    // NaNs are passed over whatever their sign, and an infinity counts by its magnitude. In the
    // fifth case the 9 does not count, because the right channel ends after one value.
    for (const auto& c : { Case { { 0.1f, -0.7f, 0.3f }, { 0.2f, 0.5f, -0.6f }, 0.7f },
                           Case { { nan, 0.25f }, { -nan, -0.5f }, 0.5f }, Case { { -0.0f }, { 0.0f }, 0.0f },
                           Case { { 0.5f, -inf }, { 0.0f, 0.0f }, inf }, Case { { 1.0f, 9.0f }, { 1.0f }, 1.0f },
                           Case { {}, {}, 0.0f } })
    {
        const kobu::SampleData d ("p", "/p.wav", c.left, c.right, 48000.0f);
        EXPECT_EQ (d.peak, c.peak) << c.left.size();
    }
}

TEST (SampleRate, ASampleIsConvertedOnceToTheDeviceRate)
{
    // One second of 1 kHz at 44.1 kHz, a quieter 500 Hz on the right.
    std::vector<float> l (44100), r (44100);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = 0.5f * (float) std::sin (2.0 * M_PI * 1000.0 * (double) i / 44100.0);
        r[i] = 0.25f * (float) std::sin (2.0 * M_PI * 500.0 * (double) i / 44100.0);
    }
    const auto in = std::make_shared<const kobu::SampleData> ("tone", "/t/tone.wav", l, r, 44100.0f);
    const auto out = kobu::sampleAtRate (in, 48000.0);
    ASSERT_NE (out, nullptr);
    EXPECT_EQ (out->sampleRate, 48000.0f);
    // One second stays one second: 44100 frames become 48000.
    EXPECT_EQ (out->frames, 48000);
    EXPECT_EQ (out->right.size(), out->left.size());
    EXPECT_EQ (out->name, "tone");
    EXPECT_EQ (out->path, "/t/tone.wav");
    EXPECT_FALSE (out->mono);
    EXPECT_NEAR (out->peak, 0.5f, 0.01f);
    double worst = 0.0; // away from the edges, the same tones at the new rate
    // The outer 200 frames are left out, since the signal stops short at both edges. Adding 200 to
    // i rather than taking it from the size keeps a short result from wrapping round.
    for (size_t i = 200; i + 200 < out->left.size(); ++i)
    {
        const double t = (double) i / 48000.0;
        // The tone is computed from time at the new rate, so a delay or a drift in pitch would
        // show as well as an error in level.
        worst = std::max (worst, std::fabs (out->left[i] - 0.5 * std::sin (2.0 * M_PI * 1000.0 * t)));
        worst = std::max (worst, std::fabs (out->right[i] - 0.25 * std::sin (2.0 * M_PI * 500.0 * t)));
    }
    EXPECT_LT (worst, 2e-3);

    // Compares pointers: the very same object comes back, not an equal copy.
    EXPECT_EQ (kobu::sampleAtRate (in, 44100.0), in) << "already at the rate: the same sample";
    EXPECT_EQ (kobu::sampleAtRate (in, 0.0), in);
    EXPECT_EQ (kobu::sampleAtRate (nullptr, 48000.0), nullptr);
    // A sample rate of 0 means there is nothing to convert from, so the sample is handed back as
    // it is.
    const auto unknown = std::make_shared<const kobu::SampleData> ("u", "/u.wav", l, r, 0.0f);
    EXPECT_EQ (kobu::sampleAtRate (unknown, 48000.0), unknown);

    // The question the interface asks before it converts, in step with the answer.
    EXPECT_TRUE (kobu::convertsAtRate (in.get(), 48000.0));
    // The second rate is off by about 0.004 Hz, within the tolerance of one part in a million
    // (0.044 Hz), and so counts as equal.
    for (double rate : { 44100.0, 44100.0 * (1.0 + 1e-7), 0.0, -1.0 })
        EXPECT_FALSE (kobu::convertsAtRate (in.get(), rate)) << rate;
    EXPECT_FALSE (kobu::convertsAtRate (unknown.get(), 48000.0));
    EXPECT_FALSE (kobu::convertsAtRate (nullptr, 48000.0));
}

TEST (SampleNames, FolderAndExtensionAreStripped)
{
    struct Case { const char* path; const char* name; };
    // Both kinds of slash end a folder on every platform, and just the last dot starts an
    // extension. A dot that begins the name is part of it, so ".hidden" stays whole.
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
    // One owner here and three in the ring: the refused push kept no reference.
    EXPECT_EQ (s.use_count(), 4);
    EXPECT_EQ (juce::String::fromUTF8 (kobu::kQueueFullText), juce::String::fromUTF8 ("queue full \xe2\x80\x94 try again"));
}
} // namespace
