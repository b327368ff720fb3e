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

// ---- stepping the options --------------------------------------------------------------

void MainComponent::registerChordTargets()
{
    // Registering again (when the progression options change) replaces each
    // target in its place, so the map overlay keeps its order.
    auto& screen = masterBar->chordScreen();
    const auto step = [this] (int delta) { return [this, delta] (float) { stepProgressionOption (delta); }; };
    const auto option = [this] (int delta) { return [this, delta] (float) { stepOption (delta); }; };
    using Kind = kobu::ui::MapRegistry::Kind;
    registry.add ("t.mcpprev", "PREVIOUS PROGRESSION", "TRANSPORT", Kind::Press, step (-1), {}, &screen.hits[0]);
    registry.add ("t.mcpnext", "NEXT PROGRESSION", "TRANSPORT", Kind::Press, step (1), {}, &screen.hits[1]);
    registry.add ("t.optionprev", "PREVIOUS OPTION", "TRANSPORT", Kind::Press, option (-1), {}, &screen.hits[2]);
    registry.add ("t.optionnext", "NEXT OPTION", "TRANSPORT", Kind::Press, option (1), {}, &screen.hits[3]);
    // Older ids of the same two steps, so maps saved under them still work.
    registry.add ("chords.simpler", "PREVIOUS PROGRESSION (old)", "CHORDS", Kind::Press, step (-1), {}, nullptr);
    registry.add ("chords.complex", "NEXT PROGRESSION (old)", "CHORDS", Kind::Press, step (1), {}, nullptr);
}

void MainComponent::stepProgressionOption (int delta)
{
    const int count = (int) blocks.mcp.options.size();
    if (count <= 1)
        return;
    const int from = blocks.mcp.chosen;
    const int to = juce::jlimit (0, count - 1, from + delta);
    if (to == from)
        return;
    applyProgressionOption (to, delta < 0 ? "the < arrow" : "the > arrow");
}

void MainComponent::applyProgressionOption (int index, const juce::String& reason)
{
    auto& mcp = blocks.mcp;
    const int count = (int) mcp.options.size();
    if (index < 0 || index >= count)
        return;
    mcp.chosen = index;
    mcp.track = mcp.options[(size_t) index].track;
    const bool playing = transport.isPlaying();
    const auto bar = transport.launchBar (transport.getPosition());
    kobu::diagLog ("mcp: option " + juce::String (index + 1) + " of " + juce::String (count) + " (" + reason
                   + ") -- " + juce::String::fromUTF8 (mcp.options[(size_t) index].name.c_str())
                   + (playing ? " -- on bar " + juce::String (bar) : juce::String (" -- at once")));
}

void MainComponent::stepOption (int direction)
{
    const auto& slots = blocks.options.slots;
    const int count = (int) slots.size();
    if (count < 2 || direction == 0)
        return;
    const int current = juce::jlimit (0, count - 1, (int) blocks.options.current);
    const int step = direction < 0 ? -1 : 1;
    int target = current + step;
    while (target > 0 && target < count - 1 && slots[(size_t) target].state == kobu::SessionData::OptionSlot::Failed)
        target += step;
    target = juce::jlimit (0, count - 1, target);
    if (target != current && slots[(size_t) target].state != kobu::SessionData::OptionSlot::Failed)
        requestOption (target);
}

void MainComponent::requestOption (int index)
{
    // Playing an option slot comes with the song options; the request is kept.
    optionRequested = index;
    kobu::diagLog ("option: " + juce::String (index + 1) + " asked for");
}
