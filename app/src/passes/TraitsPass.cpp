#include "passes/TraitsPass.h"

#include "passes/SideFileWriting.h"

#include "kobu/Diagnostics.h"
#include "kobu/HearingFiles.h"
#include "kobu/SampleLoader.h"
#include "kobu/library/FileKey.h"
#include "kobu/listening/SampleTraits.h"

#include <juce_events/juce_events.h>

#include <unordered_map>
#include <utility>

namespace kobu::ui
{
namespace
{
// Beside the file's hearing: the file could not be measured. Its key changes
// with the file, so a changed file is measured again.
juce::File notMeasuredFile (const std::string& key)
{
    return kobu::harmony::hearingFile (key).getSiblingFile (juce::String (key) + "-traits-none-v1.txt");
}

/** The file's stamp as the pass looks at it: empty for a path that names no file. */
std::string stampOf (const std::string& path)
{
    return juce::File::isAbsolutePath (juce::String::fromUTF8 (path.c_str ())) ? kobu::fileKey (path) : std::string ();
}
} // namespace

TraitsPass::TraitsPass ()
    : juce::Thread ("kobu-traits-pass")
{
}

TraitsPass::~TraitsPass ()
{
    *alive = false;
    cancel = true;
    signalThreadShouldExit ();
    stopThread (-1);
}

bool TraitsPass::start (TagLibrary& lib, std::function<void (int, int, bool)> done)
{
    if (isThreadRunning ())
        return false;
    readPassStamps (stamps);
    waiting.clear ();
    lookedUpAtStart = 0;
    for (const auto& row : lib.rows ())
        if (!row.bright.value)
        {
            // A file that could not be measured is tried again only once it changed.
            const auto* stamp = stamps != nullptr ? stamps->find (row.path, row.fileKey) : nullptr;
            const auto tried = notMeasured.find (row.path);
            if ((stamp != nullptr && (stamp->current () & kobu::library::PassStamps::traitsNone) != 0)
                || (tried != notMeasured.end () && tried->second == stampOf (row.path)))
                ++lookedUpAtStart;
            else
                waiting.push_back (row.path);
        }
    if (waiting.empty ())
    {
        if (lookedUpAtStart > 0)
            kobu::diagLog ("traits pass: measured 0, looked up " + juce::String (lookedUpAtStart));
        return false;
    }
    library = &lib;
    onDone = std::move (done);
    saveFailLogged = false;
    return startThread (juce::Thread::Priority::low);
}

void TraitsPass::run ()
{
    const int total = (int)waiting.size ();
    int lookedAt = 0, measured = 0;
    std::vector<Measured> batch;
    std::vector<Unmeasured> unmeasured;
    std::unordered_map<std::string, Measured> measuredByKey;
    for (const auto& path : waiting)
    {
        if (threadShouldExit ())
            return; // no final batch after an exit request
        ++lookedAt;
        const auto text = juce::String::fromUTF8 (path.c_str ());
        // Taken before the read, so a file changed while it is read is tried again.
        const auto stamp = stampOf (path);
        const auto key = stamp.empty () ? std::string () : kobu::hearingKey (path);
        if (!key.empty () && notMeasuredFile (key).existsAsFile ())
        {
            unmeasured.emplace_back (path, stamp);
            continue;
        }
        // Copies of one sound (the same bytes in another pack) are measured once.
        if (const auto same = key.empty () ? measuredByKey.end () : measuredByKey.find (key);
            same != measuredByKey.end ())
        {
            batch.push_back ({ path, same->second.bright, same->second.distorted, same->second.confidence });
            if ((int)batch.size () >= kBatch)
                post (std::exchange (batch, {}), std::exchange (unmeasured, {}), lookedAt, total, measured, false);
            continue;
        }
        // Only the span the traits measure is decoded: a long file costs no more than its start.
        const auto sample = stamp.empty () ? nullptr : kobu::loadSampleData (text, &cancel, kobu::library::kTraitsSeconds);
        const auto traits
            = sample != nullptr ? kobu::library::measureTraits (*sample, &cancel) : kobu::library::SampleTraits {};
        // A read or a measure the stop cut short is no verdict on the file.
        if (cancel || threadShouldExit ())
            return;
        if (!stamp.empty ())
            ++measured;
        if (traits.bright >= 0.0f && traits.distorted >= 0.0f)
        {
            batch.push_back ({ path, traits.bright, traits.distorted, traits.confidence });
            if (!key.empty ())
                measuredByKey[key] = batch.back ();
        }
        else
        {
            // Read but not measurable (a single cycle, an empty sample): remembered until the file changes.
            if (sample != nullptr && !key.empty ())
                writeSideFile (notMeasuredFile (key), "not measurable\n", false);
            unmeasured.emplace_back (path, stamp);
        }
        if ((int)batch.size () >= kBatch)
            post (std::exchange (batch, {}), std::exchange (unmeasured, {}), lookedAt, total, measured, false);
    }
    post (std::move (batch), std::move (unmeasured), lookedAt, total, measured, true);
}

void TraitsPass::post (std::vector<Measured> batch, std::vector<Unmeasured> unmeasured, int lookedAt, int total,
    int measured, bool final)
{
    juce::MessageManager::callAsync (
        [this, alive = alive, lib = library, done = onDone, batch = std::move (batch),
            unmeasured = std::move (unmeasured), lookedAt, total, measured, final] ()
        {
            if (!*alive)
                return;
            for (const auto& [path, stamp] : unmeasured)
            {
                notMeasured[path] = stamp;
                if (stamps != nullptr)
                    stamps->settle (path, stamp, {}, kobu::library::PassStamps::traitsNone);
            }
            std::vector<kobu::library::SampleTags> rows;
            for (const auto& m : batch)
                notMeasured.erase (m.path);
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
            const bool changed = !rows.empty ();
            if (changed)
                lib->put (std::move (rows));
            // The rows stay put in the library: the next save that works carries them.
            // A long pass writes the table now and then, and at its end whatever waits.
            if ((changed || final) && !(final ? lib->saveTags () : lib->saveTagsBetweenBatches ()) && !saveFailLogged)
            {
                saveFailLogged = true;
                kobu::diagLog ("traits pass: could not write tags.csv");
            }
            if (final)
            {
                savePassStamps (stamps, "traits pass");
                kobu::diagLog ("traits pass: measured " + juce::String (measured) + ", looked up "
                    + juce::String (lookedAt - measured + lookedUpAtStart));
            }
            if (done)
                done (lookedAt, total, final);
        });
}
} // namespace kobu::ui
