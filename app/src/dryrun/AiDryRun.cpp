#include "AiDryRun.h"

#include "kobu/Diagnostics.h"
#include "shell/Environment.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace kobu::ui
{
bool AiDryRun::requested() { return kobu::ui::environmentText ("KOBU_AI_DRY").isNotEmpty(); }

juce::String AiDryRun::brief()
{
    const auto value = kobu::ui::environmentText ("KOBU_BUILD");
    return value.isNotEmpty() ? value : juce::String (kDefaultBrief);
}

void AiDryRun::start (const juce::String& briefText, const juce::String& flag, std::function<void (int)> done)
{
    kobu::diagLog ("dry run: \"" + briefText + "\" (" + flag + "): no producer in this build");
    juce::MessageManager::callAsync ([done = std::move (done)] {
        if (done)
            done (kNotAvailable);
    });
}
} // namespace kobu::ui
