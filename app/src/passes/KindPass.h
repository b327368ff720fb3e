#pragma once

#include "kobu/library/SampleTags.h"
#include "kobu/library/TagLibrary.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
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

namespace kobu::ui
{
/** The background pass ("kobu-kind-pass") that decides loop or one-shot from
    the audio for the library rows whose name could not. It works on copies of
    the rows; the settled ones are merged into the library and saved on the
    message thread. */
class KindPass : private juce::Thread
{
public:
    /** Makes the thread object; nothing runs until start. */
    KindPass();
    /** Stops the thread, waiting for the file under way to see the stop (never
        killed); a result still queued is dropped. */
    ~KindPass() override;

    /** Message thread. Copies every row whose kind is not set and starts the
        pass on them; onDone (settled, lookedAt) runs on the message thread
        after the rows were merged. False, dropping onDone, while the pass is
        running or when no row is waiting. */
    bool start (TagLibrary& library, std::function<void (int settled, int lookedAt)> onDone);

    bool running() const { return isThreadRunning(); }

private:
    void run() override;

    TagLibrary* library = nullptr;
    std::vector<kobu::library::SampleTags> waiting;
    std::function<void (int, int)> onDone;
    std::atomic<bool> cancel { false }; ///< raised by the destructor, handed to every read
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace kobu::ui
