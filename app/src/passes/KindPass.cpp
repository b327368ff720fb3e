#include "passes/KindPass.h"

#include "passes/SideFileWriting.h"

#include "kobu/Diagnostics.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/TagMerging.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace kobu::ui
{
namespace
{
juce::String doneLine (int measured, int settled, int lookedUp)
{
    return "kind pass: looked at " + juce::String (measured) + " files the name could not call, settled "
           + juce::String (settled) + "; measured " + juce::String (measured) + ", looked up " + juce::String (lookedUp);
}
} // namespace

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
    readPassStamps (stamps);
    waiting.clear();
    lookedUpAtStart = 0;
    for (const auto& row : lib.rows())
        if (! row.kind.value)
        {
            // A file its audio could not decide is looked at again only once it changed.
            const auto* stamp = stamps != nullptr ? stamps->find (row.path, row.fileKey) : nullptr;
            if (stamp != nullptr && (stamp->current() & kobu::library::PassStamps::kindNone) != 0)
                ++lookedUpAtStart;
            else
                waiting.push_back (row);
        }
    if (waiting.empty())
    {
        if (lookedUpAtStart > 0)
            kobu::diagLog (doneLine (0, 0, lookedUpAtStart));
        return false;
    }
    library = &lib;
    onDone = std::move (done);
    return startThread (juce::Thread::Priority::low);
}

void KindPass::run()
{
    std::vector<kobu::library::SampleTags> settled;
    std::vector<std::pair<std::string, std::string>> undecided; // path, its stamp before the read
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
        // Taken before the read, so a file changed while it is read is looked at again.
        auto stamp = kobu::fileKey (row.path);
        measures.measure (file, row, &cancel);
        // A measure the stop cut short is no verdict on the file.
        if (threadShouldExit() || cancel)
            break;
        ++lookedAt;
        if (row.kind.value)
            settled.push_back (row);
        else
            undecided.emplace_back (row.path, std::move (stamp));
    }
    // With what was settled so far, also after an exit request.
    juce::MessageManager::callAsync (
        [this, alive = alive, lib = library, done = onDone, rows = std::move (settled),
         undecided = std::move (undecided), lookedAt]() mutable {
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
            if (stamps != nullptr)
            {
                for (const auto& [path, stamp] : undecided)
                    stamps->settle (path, stamp, {}, kobu::library::PassStamps::kindNone);
                savePassStamps (stamps, "kind pass");
            }
            kobu::diagLog (doneLine (lookedAt, s, lookedUpAtStart));
            if (done)
                done (s, lookedAt);
        });
}
} // namespace kobu::ui
