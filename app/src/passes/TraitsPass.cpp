#include "passes/TraitsPass.h"

#include "kobu/Diagnostics.h"
#include "kobu/SampleLoader.h"
#include "kobu/listening/SampleTraits.h"

#include <juce_events/juce_events.h>

#include <utility>

namespace kobu::ui
{
TraitsPass::TraitsPass ()
    : juce::Thread ("kobu-traits-pass")
{
}

TraitsPass::~TraitsPass ()
{
    *alive = false;
    cancel = true;
    signalThreadShouldExit ();
    stopThread (4000);
}

bool TraitsPass::start (TagLibrary& lib, std::function<void (int, int, bool)> done)
{
    if (isThreadRunning ())
        return false;
    waiting.clear ();
    for (const auto& row : lib.rows ())
        if (!row.bright.value)
            waiting.push_back (row.path);
    if (waiting.empty ())
        return false;
    library = &lib;
    onDone = std::move (done);
    saveFailLogged = false;
    return startThread (juce::Thread::Priority::low);
}

void TraitsPass::run ()
{
    const int total = (int)waiting.size ();
    int lookedAt = 0;
    std::vector<Measured> batch;
    for (const auto& path : waiting)
    {
        if (threadShouldExit ())
            return; // no final batch after an exit request
        ++lookedAt;
        const auto text = juce::String::fromUTF8 (path.c_str ());
        if (text.isEmpty () || !juce::File::isAbsolutePath (text) || !juce::File (text).existsAsFile ())
            continue;
        const auto sample = kobu::loadSampleData (text, &cancel);
        if (threadShouldExit ())
            return;
        if (sample == nullptr)
            continue;
        const auto traits = kobu::library::measureTraits (*sample);
        if (traits.bright >= 0.0f && traits.distorted >= 0.0f)
            batch.push_back ({ path, traits.bright, traits.distorted, traits.confidence });
        if ((int)batch.size () >= kBatch)
            post (std::exchange (batch, {}), lookedAt, total, false);
    }
    post (std::move (batch), lookedAt, total, true);
}

void TraitsPass::post (std::vector<Measured> batch, int lookedAt, int total, bool final)
{
    juce::MessageManager::callAsync (
        [this, alive = alive, lib = library, done = onDone, batch = std::move (batch), lookedAt, total, final] ()
        {
            if (!*alive)
                return;
            std::vector<kobu::library::SampleTags> rows;
            for (const auto& m : batch)
                if (const auto* found = lib->find (m.path))
                {
                    auto copy = *found;
                    copy.bright = { m.bright, m.confidence, kobu::library::TagSource::audio };
                    // The merge keeps user tags of the named fields only, not these measured ones.
                    if (!copy.distorted.isUser ())
                        copy.distorted = { m.distorted, m.confidence, kobu::library::TagSource::audio };
                    rows.push_back (std::move (copy));
                }
            if (!rows.empty ())
            {
                lib->put (std::move (rows));
                // The rows stay put in the library: the next save that works carries them.
                if (!lib->saveTags () && !saveFailLogged)
                {
                    saveFailLogged = true;
                    kobu::diagLog ("traits pass: could not write tags.csv");
                }
            }
            if (final)
                kobu::diagLog (
                    "traits pass: measured " + juce::String (lookedAt) + " of " + juce::String (total));
            if (done)
                done (lookedAt, total, final);
        });
}
} // namespace kobu::ui
