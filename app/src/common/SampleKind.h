#pragma once

// Loop or one-shot from a sample's audio, for the rows whose name could not
// say: the kind pass and the AI tagger both measure through it.

#include "kobu/library/SampleTags.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kobu::library
{
/** Decides the row's kind from its file when it is not set yet: under 1 s a
    one-shot and over 12 s a loop by length alone; in between by its onsets
    (a loop when they repeat, else a one-shot), or where they could not be
    measured over 4 s a loop, else by how far its end lies under its peak.
    Leaves it unset when the audio does not decide it (silence) or the file
    cannot be read, and when cancel (if given) is raised while the audio is
    read. */
void measureSampleAudio (const juce::File& file, SampleTags& row, const std::atomic<bool>* cancel = nullptr);

/** measureSampleAudio over many files where the copies of one sound (the
    same bytes, by hearingKey, under the same file type) are decoded once: a
    copy takes the kind its first twin was given, which is what measuring it
    would give, since the kind read from the audio depends on nothing else.
    A file whose bytes cannot be keyed is measured on its own. Any thread,
    several at once; a copy asked while its twin is being measured waits for
    that measure. */
class KindByContent
{
public:
    void measure (const juce::File& file, SampleTags& row, const std::atomic<bool>* cancel = nullptr);

    /** How many files were decoded, copies taken from a twin not counted. */
    int decoded() const;

private:
    struct Measured
    {
        bool done = false;
        TagValue<int> kind;
    };
    mutable std::mutex lock;
    std::condition_variable measuredOne;
    std::unordered_map<std::string, Measured> byContent; // its nodes stay put as it grows
    int decodedCount = 0;
};
} // namespace kobu::library
