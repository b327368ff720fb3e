// The progression options of the MCP and the song options of a track, as
// far as landing a plan needs them: the plan's own chords as the first
// option, installing a list, and clearing the song options.

#include "shell/MainComponent.h"

#include "kobu/Diagnostics.h"

kobu::SessionData::Mcp MainComponent::optionsFromSheet (const kobu::ui::AiProducer::Sheet& plan)
{
    kobu::SessionData::Mcp block;
    if (plan.progression.empty())
        return block;
    auto track = kobu::ui::AiProducer::sheetProgression (plan);
    if (track.spans.empty())
        return block;
    // The table's other choices in the plan's key join this list with the
    // progression options themselves.
    block.source = 3;
    const bool fromTable = plan.progressionSource.rfind ("library ", 0) == 0;
    kobu::SessionData::McpOption option;
    option.id = fromTable ? plan.progressionId : std::string ("sheet");
    option.name = option.id == "sheet" ? std::string ("THE BRIEF'S") : option.id;
    option.track = std::move (track);
    option.fit = 1.0f;
    option.why = plan.progressionSource;
    block.options.push_back (std::move (option));
    block.chosen = 0;
    block.track = block.options.front().track;
    return block;
}

void MainComponent::setProgressionOptions (kobu::SessionData::Mcp options, const juce::String& reason)
{
    if (options.options.empty())
        return;
    options.chosen = juce::jlimit (0, (int) options.options.size() - 1, (int) options.chosen);
    options.track = options.options[(size_t) options.chosen].track;
    juce::StringArray names;
    for (const auto& option : options.options)
        names.add (juce::String::fromUTF8 (option.name.c_str()));
    const auto count = (int) options.options.size();
    blocks.mcp = std::move (options);
    kobu::diagLog ("mcp: " + juce::String (count) + " options -- " + reason + " -- [" + names.joinIntoString (" | ")
                   + "]");
}

void MainComponent::refreshOptionsView()
{
    // The master bar shows no song options yet.
}

void MainComponent::recordCreateAsOption()
{
    // Song options are kept from their own change on.
}
