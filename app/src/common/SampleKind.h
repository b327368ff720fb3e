#pragma once

// Loop or one-shot from a sample's audio, for the rows whose name could not
// say: the kind pass and the AI tagger both measure through it.

#include "kobu/library/SampleTags.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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
    several at once. */
class KindByContent
{
public:
    /** How one file is measured: measureSampleAudio, or a test's stand-in. */
    using Measure = std::function<void (const juce::File&, SampleTags&, const std::atomic<bool>*)>;
    explicit KindByContent (Measure measureOne = measureSampleAudio) : measureFile (std::move (measureOne)) {}

    /** Measures the row, or gives it its twin's kind; true once the row is
        settled. A copy asked while its twin is being measured waits for that
        measure, unless `whenSettled` is given: then the call returns false
        at once, and the call measuring the twin, as it ends, gives the row
        the kind and calls whenSettled on its own thread. So the copies of a
        sound that takes long to read hold no thread meanwhile. The row must
        outlive that call. */
    bool measure (const juce::File& file, SampleTags& row, const std::atomic<bool>* cancel = nullptr,
                  std::function<void()> whenSettled = {});

    /** How many files were decoded, copies taken from a twin not counted. */
    int decoded() const;

private:
    struct Measured
    {
        bool done = false;
        TagValue<int> kind;
        std::vector<std::pair<SampleTags*, std::function<void()>>> waiting; ///< copies set aside meanwhile
    };
    const Measure measureFile;
    mutable std::mutex lock;
    std::condition_variable measuredOne;
    std::unordered_map<std::string, Measured> byContent; // its nodes stay put as it grows
    int decodedCount = 0;
};
} // namespace kobu::library
