#include "passes/KindPass.h"

#include "kobu/Diagnostics.h"
#include "kobu/library/TagMerging.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace kobu::ui
{
KindPass::KindPass() : juce::Thread ("kobu-kind-pass") {}

KindPass::~KindPass()
{
    *alive = false;
    cancel = true;
    signalThreadShouldExit();
    stopThread (-1);
}

bool KindPass::start (TagLibrary& lib, std::function<void (int, int)> done)
{
    if (isThreadRunning())
        return false;
    waiting.clear();
    for (const auto& row : lib.rows())
        if (! row.kind.value)
            waiting.push_back (row);
    if (waiting.empty())
        return false;
    library = &lib;
    onDone = std::move (done);
    return startThread (juce::Thread::Priority::low);
}

void KindPass::run()
{
    std::vector<kobu::library::SampleTags> settled;
    kobu::library::KindByContent measures;
    int lookedAt = 0;
    for (auto& row : waiting)
    {
        if (threadShouldExit())
            break;
        const juce::String path = juce::String::fromUTF8 (row.path.c_str());
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            continue;
        const juce::File file (path);
        if (! file.existsAsFile())
            continue;
        measures.measure (file, row, &cancel);
        if (threadShouldExit())
            break;
        ++lookedAt;
        if (row.kind.value)
            settled.push_back (row);
    }
    // With what was settled so far, also after an exit request.
    juce::MessageManager::callAsync (
        [alive = alive, lib = library, done = onDone, rows = std::move (settled), lookedAt]() mutable {
            if (! *alive)
                return;
            const int s = (int) rows.size();
            if (! rows.empty())
            {
                lib->put (std::move (rows));
                // The rows stay put in the library: the next save that works carries them.
                if (! lib->saveTags())
                    kobu::diagLog ("kind pass: could not write tags.csv");
            }
            kobu::diagLog ("kind pass: looked at " + juce::String (lookedAt) + " files the name could not call, settled "
                           + juce::String (s));
            if (done)
                done (s, lookedAt);
        });
}
} // namespace kobu::ui
