#pragma once

#include "kobu/DeckMailbox.h"
#include "kobu/SampleData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace kobu
{
/** Longest sample decoded: four hours at 48 kHz. Longer files are cut. */
inline constexpr juce::int64 kMaxSampleFrames = 691200000;

/** What a strip shows in place of its name when its sample ring is full. */
inline constexpr const char* kQueueFullText = "queue full \xe2\x80\x94 try again";

/** Decodes a WAV, AIFF, FLAC or Ogg Vorbis file into memory: two channels
    (mono files twice, channels past the second dropped), its rate, name and
    peak. The reader of the file's extension tries first, then every other
    reader by content. Null for a missing, unreadable, empty or undecodable
    file, for a path that is not a regular file (a FIFO, a device) and for a
    WAV or AIFF whose container fails sampleContainerIsSound; never throws and
    never waits on a writer. Any thread but the audio thread. Null too when
    cancel (if given) is raised while the file decodes: it is looked at
    between chunks, so a background pass that is asked to stop does not sit
    through the decoding of a long file. With mostSeconds above 0 only that
    much of the start is decoded (at least one frame), for a pass that
    measures a span. */
std::shared_ptr<const SampleData> loadSampleData (
    const juce::String& path, const std::atomic<bool>* cancel = nullptr, double mostSeconds = 0.0);

/** Tests: called with the path and the frames of every sample loadSampleData
    decodes, on the thread that decodes it; null for none. */
using SampleDecodeHook = void (*) (const juce::String& path, juce::int64 frames);
void setSampleDecodeHookForTests (SampleDecodeHook hook);

/** The sample as it plays on a device of `rate`: converted once, here, with
    the windowed-sinc resampler, so the stretchers behind the strips only
    change tempo and pitch. A sample already at that rate (or of an unknown
    rate, or a rate not above 0) comes back as it is; otherwise a new sample
    of the same name and path, floor(frames x rate / its rate) frames long.
    Null in, null out. Any thread but the audio thread: call it when a sample
    is loaded and again, from the file, when the device's rate changes. */
std::shared_ptr<const SampleData> sampleAtRate (std::shared_ptr<const SampleData> sample, double rate);

/** Whether sampleAtRate would make a new sample of this one for `rate`:
    false for null, for a sample already at that rate and for an unknown or
    non-positive rate on either side. */
bool convertsAtRate (const SampleData* sample, double rate) noexcept;

/** Hands a decoded track with its grid to a strip's deck through the deck's
    track ring. False, with nothing queued, for a missing sample, one without
    frames or a full ring (three tracks already wait); the caller keeps its
    sample and tries again, or reports that the track did not load. Message
    thread (or the offline render's thread), the ring's only producer. */
bool pushTrackLoad (SpscRing<DeckTrackPtr, 4>& ring, std::shared_ptr<const SampleData> sample, double bpm,
    double firstBeatSec, int startBar, double startSec);

/** The display name of a sample path: the file name without folder and
    extension. Folders end at the last '/' or '\' (tag tables made on Windows
    hold backslashes); a name that starts with its only dot keeps it. */
std::string sampleNameOfPath (const std::string& path);

/** A reader of the file after the checks loadSampleData makes: an absolute
    path to a regular file whose WAV or AIFF container passes
    sampleContainerIsSound, opened by the reader of its extension first and
    then by content, with at least one frame and one channel. With `mapped`,
    plain PCM is read from the mapped file and its length cut to what the
    file holds; without, the length is what the header claims. Null
    otherwise. Any thread but the audio thread. */
std::unique_ptr<juce::AudioFormatReader> openSampleReader (
    juce::AudioFormatManager& formats, const juce::File& file, bool mapped);

/** The frames of the reader worth allocating for: its length, but never more
    than a file of fileBytes can hold (exactly for WAV and AIFF, 1024 frames a
    byte for compressed formats) nor maxFrames; 0 for none. Every decoder
    sizes its buffers by this, so a header cannot force a huge allocation. */
juce::int64 decodableFrames (
    const juce::AudioFormatReader& reader, juce::int64 fileBytes, juce::int64 maxFrames) noexcept;

/** The formats the loader reads, registered once per manager. */
void registerSampleFormats (juce::AudioFormatManager& manager);
} // namespace kobu
