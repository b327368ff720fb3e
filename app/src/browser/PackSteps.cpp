/*
 * Turns the state of a tagging run into Status values that one private helper builds, so their
 * texts share a prefix and separator, and passes them on through show. Building a Status or the
 * log line changes nothing here; the one shared state is the watcher, which setWatchForTesting
 * replaces and show reads.
 */
#include "browser/PackSteps.h"

#include "ai/AiClient.h"
#include "ai/AiProviders.h"
#include "look/Glyphs.h"
#include "players/StripLoading.h"

namespace kobu::ui::packs
{
namespace
{
// Returned by reference, so that an assignment through the call replaces the stored function. A
// static inside the function is built on first use and depends on no start-up order.
std::function<void (const Status&)>& watcher ()
{
    static std::function<void (const Status&)> watch;
    return watch;
}

Status step (const juce::String& name, const juce::String& what, float progress, bool warning)
{
    return { "ADDING  " + name + dotSeparator () + what, progress, warning };
}
} // namespace

Status refused (const juce::String& runningPackPath)
{
    return step (loading::fileNameOf (runningPackPath), "one pack at a time", -1.0f, true);
}

Status reading (const juce::String& name) { return step (name, "reading the folder", 0.0f, false); }

Status namesParsed (const juce::String& name, bool hasKey, int toSend)
{
    if (!hasKey)
        return step (name, "names only - add a key in Settings > AI", 0.5f, true);
    return step (name, "tagging 0 / " + juce::String (toSend), 0.0f, false);
}

Status batchAnswered (const juce::String& name, int answered, int toSend)
{
    // The casts come before the division: 50 of 90 gives about 0.56, where integers would give 0.
    return step (name, "tagging " + juce::String (answered) + " / " + juce::String (toSend),
        toSend > 0 ? (float)answered / (float)toSend : 0.0f, false);
}

Status listening (const juce::String& name)
{
    return step (name, "listening for loops and one-shots", 0.75f, false);
}

Status done (const juce::String& name) { return step (name, "done", 1.0f, false); }

juce::String taggedLine (const juce::String& name, int rows, int answeredByModel, const juce::String& message,
    const juce::String& key)
{
    const auto& dot = dotSeparator ();
    auto line = "samples: pack tagged " + name + dot + juce::String (rows) + " rows" + dot
        + juce::String (answeredByModel) + " by a model";
    if (message.isNotEmpty ())
        line << dot << ai::hideKey (message, ai::cleanKey (key));
    return line;
}

void show (const std::function<void (const Status&)>& line, const Status& status)
{
    // Line must hold a function, as calling an empty std::function throws. The watcher may be
    // empty and is tested first.
    line (status);
    if (watcher ())
        watcher () (status);
}

void setWatchForTesting (std::function<void (const Status&)> watch) { watcher () = std::move (watch); }
} // namespace kobu::ui::packs
