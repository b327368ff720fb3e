#pragma once

// For tests only: a drum loop whose groove file an earlier run wrote, and a
// groove read the hear pass makes on its own thread held between its load and
// its insert, to see whether the pass still reads a cache that is gone.

#include "passes/TrackPassTesting.h"

#include "kobu/HearingFiles.h"
#include "kobu/analysis/GrooveFile.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/SampleTags.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace kobu::test
{
/** Writes folder/sounds/drums.wav and its groove file; the library row
    names it a loop of drums at 120 BPM, so the hear pass reads the groove. */
inline library::SampleTags drumLoopWithGroove (const juce::File& folder)
{
    const auto drums = folder.getChildFile ("sounds").getChildFile ("drums.wav");
    writeBytes (drums, wavBytes (22050, 1, 16, std::vector<float> (22050, 0.0f)));
    library::SampleTags row;
    row.path = drums.getFullPathName().toStdString();
    const auto grooveFile = groove::grooveFile (hearingKey (row.path));
    grooveFile.getParentDirectory().createDirectory();
    grooveFile.replaceWithText (groove::grooveJson (groove::Groove {}));
    row.kind = { 0, 0.8f, library::TagSource::filename };
    row.instrument = { 9, 0.8f, library::TagSource::filename };
    row.bpm = { 120, 0.8f, library::TagSource::filename };
    return row;
}

/** Holds the cache's next read between its load and its insert until the
    pass is told to end or the cache is destroyed, which the seam sees as its
    own destruction (the cache owns it). */
class HeldGrooveRead
{
public:
    explicit HeldGrooveRead (SideFileCache<groove::Groove>& cache)
    {
        std::shared_ptr<void> ownedByTheCache (nullptr, [watch = watch] (void*) { watch->gone.signal(); });
        cache.afterLoadForTests = [watch = watch, held = std::move (ownedByTheCache)] (const std::string&)
        {
            const auto w = watch; // the closure may go while this waits
            w->reached.signal();
            for (int i = 0; i < 2000 && ! juce::Thread::currentThreadShouldExit(); ++i)
                if (w->gone.wait (5))
                {
                    w->goneFirst = true;
                    return;
                }
        };
    }

    /** The pass reached the read within ten seconds. */
    bool reached() { return watch->reached.wait (10000); }
    /** The cache went while the pass still held the read. */
    bool cacheWentFirst() const { return watch->goneFirst.load(); }

private:
    struct Watch
    {
        juce::WaitableEvent reached, gone;
        std::atomic<bool> goneFirst { false };
    };
    std::shared_ptr<Watch> watch = std::make_shared<Watch>();
};
} // namespace kobu::test
