#include "kobu/SampleContainer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace kobu
{
namespace
{
uint32_t le32 (const uint8_t* p) noexcept
{
    return (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16 | (uint32_t) p[3] << 24;
}
uint16_t le16 (const uint8_t* p) noexcept { return (uint16_t) (p[0] | p[1] << 8); }
uint32_t be32 (const uint8_t* p) noexcept
{
    return (uint32_t) p[0] << 24 | (uint32_t) p[1] << 16 | (uint32_t) p[2] << 8 | (uint32_t) p[3];
}
uint16_t be16 (const uint8_t* p) noexcept { return (uint16_t) (p[0] << 8 | p[1]); }

bool is (const uint8_t* p, const char* tag) noexcept { return std::memcmp (p, tag, 4) == 0; }

// Reads exactly n bytes at pos; false when the stream holds fewer.
bool readAt (juce::InputStream& in, juce::int64 pos, void* dest, int n)
{
    return in.setPosition (pos) && in.read (dest, n) == n;
}

bool readBody (juce::InputStream& in, juce::int64 pos, uint32_t size, std::vector<uint8_t>& body)
{
    body.resize (size);
    return size == 0 || readAt (in, pos, body.data(), (int) size);
}

bool channelsFit (unsigned channels) noexcept { return channels >= 1 && channels <= (unsigned) kMaxFileChannels; }

// The widths the decoders write; any other leaves the samples unwritten.
bool widthDecodes (unsigned bits, bool floating) noexcept
{
    return floating ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

bool wavFormatIsSound (const uint8_t* f, uint32_t size) noexcept
{
    if (size < 16)
        return false;
    const unsigned format = le16 (f), channels = le16 (f + 2);
    if (! channelsFit (channels))
        return false;
    const uint32_t rate = le32 (f + 4), bytesPerSecond = le32 (f + 8);
    unsigned bits = le16 (f + 14);
    if (bits > 64 && rate != 0) // the decoder then takes the width from the byte rate
        bits = 8u * (bytesPerSecond / rate) / channels;
    if (format == 1 || format == 3)
        return widthDecodes (bits, format == 3);
    if (format == 0xfffe && size >= 40)
        return widthDecodes (bits, le32 (f + 24) == 3);
    return true; // other codings are refused by the decoder itself, without reading samples
}

// Walks the chunks from offset 12 up to `end`: each header must be readable
// and each chunk must end inside the file, except the audio chunk, which may
// be cut short and then ends the walk. `check` (tag, body offset, size) sees
// every chunk. The two readers step to the next chunk differently: WAV pads
// odd sizes, AIFF rounds the end up to an even offset. Some writers leave the
// pad byte out, so where the walk past a pad byte fails it is tried again
// from the byte the pad would stand on. Each offset is walked from once, so
// many odd chunks cost no more than one walk.
template <typename Check>
bool chunksAreSound (juce::InputStream& in, juce::int64 length, juce::int64 end, bool bigEndian,
                     const char* audioTag, Check&& check)
{
    std::vector<juce::int64> unpadded;
    std::set<juce::int64> walked;
    for (juce::int64 pos = 12;;)
    {
        bool failed = false;
        while (! failed && pos + 8 <= end && walked.insert (pos).second)
        {
            uint8_t h[8];
            if (! readAt (in, pos, h, 8))
                return false;
            const uint32_t size = bigEndian ? be32 (h + 4) : le32 (h + 4);
            const juce::int64 chunkEnd = pos + 8 + size;
            if (chunkEnd > length)
            {
                if (is (h, audioTag))
                    return true;
                failed = true;
            }
            else if (! check (h, pos + 8, size))
                failed = true;
            else
            {
                pos = chunkEnd + (bigEndian ? (chunkEnd & 1) : (juce::int64) (size & 1));
                if (pos != chunkEnd)
                    unpadded.push_back (chunkEnd);
            }
        }
        if (! failed && pos + 8 > end)
            return true;
        if (unpadded.empty())
            return false;
        pos = unpadded.back();
        unpadded.pop_back();
    }
}

bool wavIsSound (juce::InputStream& in, juce::int64 length, const uint8_t* head)
{
    const juce::int64 end = is (head, "RIFF") ? std::min<juce::int64> (length, 8 + (juce::int64) le32 (head + 4))
                                              : length;
    std::vector<uint8_t> body;
    return chunksAreSound (in, length, end, false, "data",
                           [&] (const uint8_t* tag, juce::int64 at, uint32_t size)
                           {
                               return ! is (tag, "fmt ")
                                      || (readBody (in, at, std::min<uint32_t> (size, 40), body)
                                          && wavFormatIsSound (body.data(), size));
                           });
}

// An AIFF comment list (COMT) or marker list (MARK): a 16-bit count, then that
// many entries of a fixed head and a text, which must all fit the chunk.
// Comments end their head with a 16-bit text length and pad odd texts;
// markers end theirs with a count byte and pad so that byte and text fill
// whole words.
bool aiffListFits (const std::vector<uint8_t>& b, bool comments) noexcept
{
    const size_t n = be16 (b.data()), head = comments ? 8 : 7;
    size_t p = 2;
    for (size_t i = 0; i < n; ++i)
    {
        if (p + head > b.size())
            return false;
        const size_t text = comments ? be16 (b.data() + p + 6) : b[p + 6];
        p += head + text + (comments ? (text & 1) : (text & 1) ^ 1);
        if (p > b.size())
            return false;
    }
    return true;
}

bool aiffIsSound (juce::InputStream& in, juce::int64 length, const uint8_t* head)
{
    const auto formSize = (int32_t) be32 (head + 4);
    const juce::int64 end = std::min<juce::int64> (length, 8 + (juce::int64) formSize);
    std::vector<uint8_t> body;
    return chunksAreSound (in, length, end, true, "SSND",
                           [&] (const uint8_t* tag, juce::int64 at, uint32_t size)
                           {
                               if (is (tag, "COMM"))
                                   return size >= 18 && readBody (in, at, 18, body) && channelsFit (be16 (body.data()))
                                          && widthDecodes (be16 (body.data() + 6), false);
                               if (is (tag, "COMT") || is (tag, "MARK"))
                                   return size >= 2 && readBody (in, at, size, body)
                                          && aiffListFits (body, is (tag, "COMT"));
                               return true;
                           });
}
} // namespace

bool sampleContainerIsSound (juce::InputStream& in)
{
    const juce::int64 length = in.getTotalLength();
    uint8_t head[12];
    if (length < 12 || ! readAt (in, 0, head, 12))
        return true;
    if ((is (head, "RIFF") || is (head, "RF64")) && is (head + 8, "WAVE"))
        return wavIsSound (in, length, head);
    if (is (head, "FORM") && (is (head + 8, "AIFF") || is (head + 8, "AIFC")))
        return aiffIsSound (in, length, head);
    return true;
}
} // namespace kobu
