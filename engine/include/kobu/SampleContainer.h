#pragma once

#include <juce_core/juce_core.h>

namespace kobu
{
/** Most channels a sample file may declare. The loader plays two and drops
    the rest; the framework's readers name every channel, and past this many
    the names run out. */
inline constexpr int kMaxFileChannels = 64;

/** Checks a RIFF/RF64 WAV or FORM AIFF/AIFC container before a decoder reads
    it, since the decoders trust its sizes and counts: every chunk but the
    audio data lies inside the file, the format chunk is complete, declares 1 to
    kMaxFileChannels channels and a sample width the decoder writes, and every
    marker and comment list of an AIFF fits its chunk. Streams that hold
    neither container pass (their own decoder judges them). Reads the stream
    from its start and leaves its position anywhere; takes time in proportion
    to the stream's length at most. Any thread but the audio thread. */
bool sampleContainerIsSound (juce::InputStream& in);
} // namespace kobu
