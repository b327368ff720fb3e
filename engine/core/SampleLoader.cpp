#include "kobu/SampleLoader.h"

#include "kobu/SampleContainer.h"
#include "kobu/dsp/ResampleSpan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kobu
{
void registerSampleFormats (juce::AudioFormatManager& manager) { manager.registerBasicFormats (); }

std::string sampleNameOfPath (const std::string& path)
{
    const auto slash = path.find_last_of ("/\\");
    const size_t b = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = path.find_last_of ('.');
    if (dot != std::string::npos && dot > b)
        return path.substr (b, dot - b);
    return path.substr (b);
}

namespace
{
// A FIFO, device or socket can block the open for ever or never end: only a
// regular file (or a link to one) is read.
bool isRegularFile (const juce::String& path)
{
#if JUCE_WINDOWS
    return juce::File (path).existsAsFile ();
#else
    struct stat info;
    return ::stat (path.toRawUTF8 (), &info) == 0 && S_ISREG (info.st_mode);
#endif
}

// Where in the file the mapped reader's frames begin: the framework keeps it
// to itself, but a class of ours may name the member.
struct MappedStart : juce::MemoryMappedAudioFormatReader
{
    static juce::int64 of (const juce::MemoryMappedAudioFormatReader& r) noexcept
    {
        return r.*(&MappedStart::dataChunkStart);
    }
};

// Where frame n of a mapped file lies, and how many bytes a frame has: the
// framework keeps them to itself, but a class of ours may name them.
struct MappedFrames : juce::MemoryMappedAudioFormatReader
{
    static const void* at (const juce::MemoryMappedAudioFormatReader& r, juce::int64 frame) noexcept
    {
        return (r.*(&MappedFrames::sampleToPointer)) (frame);
    }
    static int bytesPerFrameOf (const juce::MemoryMappedAudioFormatReader& r) noexcept
    {
        return r.*(&MappedFrames::bytesPerFrame);
    }
};

// The mapped reader loads whole 16-, 32- or 64-bit words from the file's
// bytes, so its data must start on a multiple of the word (a float WAV with
// an 18-byte format chunk and a fact chunk starts at byte 58).
bool mappedDataAligned (const juce::MemoryMappedAudioFormatReader& r) noexcept
{
    const auto bits = (int)r.bitsPerSample;
    const juce::int64 word = bits == 16 ? 2 : bits == 32 ? 4 : bits == 64 ? 8 : 1;
    return MappedStart::of (r) % word == 0;
}

// The reader of the file's extension first; when that refuses the file (an
// AIFF named ".wav"), every other registered reader tries it by its content.
std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats,
    const juce::File& file, std::unique_ptr<juce::InputStream> in, bool mapped)
{
    for (const bool byExtension : { true, false })
        for (int i = 0; i < formats.getNumKnownFormats (); ++i)
        {
            auto* format = formats.getKnownFormat (i);
            if (format->canHandleFile (file) != byExtension || !in->setPosition (0))
                continue;
            if (auto* reader = format->createReaderFor (in.get (), false))
            {
                in.release (); // the reader owns it now
                std::unique_ptr<juce::AudioFormatReader> opened (reader);
                if (!mapped)
                    return opened;
                // Plain PCM reads fastest straight from the mapped file, as
                // far as the file really holds frames.
                std::unique_ptr<juce::MemoryMappedAudioFormatReader> map (
                    format->createMemoryMappedReader (file));
                if (map != nullptr && map->numChannels == opened->numChannels && mappedDataAligned (*map)
                    && map->mapEntireFile ()
                    && map->getMappedSection ().getStart () == 0 && map->getMappedSection ().getLength () > 0)
                {
                    map->lengthInSamples = map->getMappedSection ().getEnd ();
                    return map;
                }
                return opened;
            }
        }
    return nullptr;
}

// A long sample's channels are hundreds of megabytes: mapped in large pages,
// filling them costs a fraction of the page faults.
void askForLargePages (std::vector<float>& v) noexcept
{
#if defined(__linux__)
    const auto page = (uintptr_t)2 << 20;
    const auto from = ((uintptr_t)v.data () + page - 1) & ~(page - 1);
    const auto to = ((uintptr_t)(v.data () + v.capacity ())) & ~(page - 1);
    if (to > from)
        madvise ((void*)from, to - from, MADV_HUGEPAGE);
#else
    (void)v;
#endif
}

constexpr int kDecodeChunk = 1 << 15; // frames per read: the chunk stays in cache while it is copied on

// A mapped little-endian WAV of 16- or 24-bit integers: its frames are
// converted from the file's bytes straight into the channels, with none of
// the reader's passes through an integer buffer. Each value is the one the
// framework's reader gives: the sample placed in the top bits of a 32-bit
// integer, times 2^-31.
const juce::MemoryMappedAudioFormatReader* directPcm (const juce::AudioFormatReader& reader) noexcept
{
    const auto* mapped = dynamic_cast<const juce::MemoryMappedAudioFormatReader*> (&reader);
    if (mapped == nullptr || reader.usesFloatingPointData || ! reader.getFormatName().containsIgnoreCase ("WAV")
        || (reader.bitsPerSample != 16 && reader.bitsPerSample != 24))
        return nullptr;
    const auto bytes = (int) reader.bitsPerSample / 8;
    return MappedFrames::bytesPerFrameOf (*mapped) == (int) reader.numChannels * bytes ? mapped : nullptr;
}

// The sample at p in the top bits of a 32-bit word. With `wide`, four bytes
// are loaded at once and the one past the sample shifted out: p[Bytes] must
// be readable.
template <int Bytes, bool Wide>
inline int32_t pcmWord (const unsigned char* p) noexcept
{
    uint32_t top = 0;
    if constexpr (Wide)
    {
        std::memcpy (&top, p, 4);
        top = juce::ByteOrder::swapIfBigEndian (top) << (32 - 8 * Bytes);
    }
    else
        for (int b = 0; b < Bytes; ++b)
            top |= (uint32_t) p[b] << (32 - 8 * Bytes + 8 * b);
    return (int32_t) top;
}

inline float pcmFloat (int32_t word) noexcept { return (float) word * (1.0f / 2147483648.0f); }

// Converts `frames` frames of one or two channels; returns the largest
// magnitude among the values written, as SampleData::peakOf would.
template <int Bytes>
float convertPcm (const unsigned char* from, int stride, int frames, float* left, float* right) noexcept
{
    int32_t low = 0, high = 0;
    const auto take = [&] (int32_t w, float* to) {
        low = std::min (low, w);
        high = std::max (high, w);
        *to = pcmFloat (w);
    };
    // Every frame but the last has bytes after each of its samples.
    const int wide = frames - 1;
    for (int i = 0; i < wide; ++i)
    {
        const auto* frame = from + (size_t) i * (size_t) stride;
        take (pcmWord<Bytes, true> (frame), left + i);
        if (right != nullptr)
            take (pcmWord<Bytes, true> (frame + Bytes), right + i);
    }
    if (frames > 0)
    {
        const auto* frame = from + (size_t) wide * (size_t) stride;
        take (pcmWord<Bytes, false> (frame), left + wide);
        if (right != nullptr)
            take (pcmWord<Bytes, false> (frame + Bytes), right + wide);
    }
    return std::max (-pcmFloat (low), pcmFloat (high));
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> openSampleReader (
    juce::AudioFormatManager& formats, const juce::File& file, bool mapped)
{
    const auto path = file.getFullPathName ();
    if (!juce::File::isAbsolutePath (path) || !isRegularFile (path))
        return nullptr;
    auto in = std::make_unique<juce::FileInputStream> (file);
    if (in->failedToOpen () || !sampleContainerIsSound (*in))
        return nullptr;
    auto reader = openReader (formats, file, std::move (in), mapped);
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels <= 0)
        return nullptr;
    return reader;
}

juce::int64 decodableFrames (
    const juce::AudioFormatReader& reader, juce::int64 fileBytes, juce::int64 maxFrames) noexcept
{
    // A header can claim any length: never more than the file can hold.
    // Uncompressed frames have a known size; compressed ones are bounded
    // generously by the file's size.
    const auto bytes = std::max<juce::int64> (1, fileBytes);
    const bool pcm = reader.getFormatName ().containsIgnoreCase ("WAV")
        || reader.getFormatName ().containsIgnoreCase ("AIFF");
    const auto bytesPerFrame
        = std::max<juce::int64> (1, (juce::int64)reader.numChannels * (reader.bitsPerSample / 8));
    const juce::int64 canHold = pcm ? bytes / bytesPerFrame : bytes * 1024;
    return std::max<juce::int64> (0, std::min ({ reader.lengthInSamples, maxFrames, canHold }));
}

namespace
{
std::atomic<SampleDecodeHook> decodeHook { nullptr };
} // namespace

void setSampleDecodeHookForTests (SampleDecodeHook hook) { decodeHook.store (hook, std::memory_order_release); }

std::shared_ptr<const SampleData> loadSampleData (
    const juce::String& path, const std::atomic<bool>* cancel, double mostSeconds)
{
    try
    {
        if (!juce::File::isAbsolutePath (path))
            return nullptr;
        const juce::File file (path);
        juce::AudioFormatManager formats;
        registerSampleFormats (formats);
        const auto reader = openSampleReader (formats, file, true);
        if (reader == nullptr)
            return nullptr;
        auto most = kMaxSampleFrames;
        if (mostSeconds > 0.0 && reader->sampleRate > 0.0)
            most = std::clamp<juce::int64> ((juce::int64)std::ceil (mostSeconds * reader->sampleRate), 1, most);
        const auto n = (int)decodableFrames (*reader, file.getSize (), most);
        if (n <= 0)
            return nullptr;
        if (const auto hook = decodeHook.load (std::memory_order_acquire))
            hook (path, n);
        const int channels = (int)std::min<unsigned int> (reader->numChannels, 2);
        // Decoded a chunk at a time and appended: the channels are written
        // once, with no zero-filling pass over the whole length first.
        std::vector<float> left, right, chunkL (kDecodeChunk), chunkR (channels > 1 ? kDecodeChunk : 0);
        left.reserve ((size_t)n);
        right.reserve ((size_t)n);
        askForLargePages (left);
        askForLargePages (right);
        float* dest[2] = { chunkL.data (), channels > 1 ? chunkR.data () : nullptr };
        float peak = 0.0f;
        const auto* pcm = directPcm (*reader);
        for (int done = 0; done < n;)
        {
            if (cancel != nullptr && cancel->load ())
                return nullptr;
            const int k = std::min (kDecodeChunk, n - done);
            if (pcm != nullptr)
            {
                const auto* from = static_cast<const unsigned char*> (MappedFrames::at (*pcm, done));
                const int stride = MappedFrames::bytesPerFrameOf (*pcm);
                peak = std::max (peak, reader->bitsPerSample == 16 ? convertPcm<2> (from, stride, k, dest[0], dest[1])
                                                                   : convertPcm<3> (from, stride, k, dest[0], dest[1]));
                left.insert (left.end (), chunkL.data (), chunkL.data () + k);
                if (channels > 1)
                    right.insert (right.end (), chunkR.data (), chunkR.data () + k);
                done += k;
                continue;
            }
            if (!reader->read (dest, channels, done, k))
                return nullptr;
            left.insert (left.end (), chunkL.data (), chunkL.data () + k);
            peak = std::max (peak, SampleData::peakOf (chunkL.data (), (size_t)k));
            if (channels > 1)
            {
                right.insert (right.end (), chunkR.data (), chunkR.data () + k);
                peak = std::max (peak, SampleData::peakOf (chunkR.data (), (size_t)k));
            }
            done += k;
        }
        if (channels == 1)
            right = left;

#if JUCE_WINDOWS
        auto text = path.replaceCharacter ('\\', '/').toStdString ();
#else
        auto text = path.toStdString (); // a backslash is part of a Linux file name
#endif
        return std::make_shared<const SampleData> (sampleNameOfPath (path.toStdString ()), std::move (text),
            std::move (left), std::move (right), (float)reader->sampleRate, peak);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr; // a file too large for memory loads nothing rather than ending the program
    }
}

bool pushTrackLoad (SpscRing<DeckTrackPtr, 4>& ring, std::shared_ptr<const SampleData> sample, double bpm,
    double firstBeatSec, int startBar, double startSec)
{
    if (sample == nullptr || sample->frames <= 0)
        return false;
    auto track = std::make_unique<DeckTrack> ();
    track->sample = std::move (sample);
    track->bpm = bpm;
    track->firstBeatSec = firstBeatSec;
    track->startBar = startBar;
    track->startSec = startSec;
    return ring.push (std::move (track)); // a full ring leaves the record here, freed on return
}

bool convertsAtRate (const SampleData* sample, double rate) noexcept
{
    return sample != nullptr && rate > 0.0 && sample->sampleRate > 0.0f
        && std::abs ((double)sample->sampleRate - rate) > 1e-6 * rate;
}

std::shared_ptr<const SampleData> sampleAtRate (std::shared_ptr<const SampleData> sample, double rate)
{
    if (!convertsAtRate (sample.get (), rate))
        return sample;
    const auto frames = (size_t)std::max (0, sample->frames);
    auto left = resampleBuffer (sample->left.data (), frames, sample->sampleRate, rate);
    auto right = resampleBuffer (
        sample->right.data (), std::min (frames, sample->right.size ()), sample->sampleRate, rate);
    right.resize (left.size (), 0.0f);
    return std::make_shared<const SampleData> (
        sample->name, sample->path, std::move (left), std::move (right), (float)rate);
}
} // namespace kobu
