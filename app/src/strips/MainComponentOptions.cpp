// The progression options of the MCP and the song options of a track, as
// far as landing a plan needs them: the plan's own chords as the first
// option, installing a list, and clearing the song options; and what the
// master bar's chord screen is handed of them.

#include "shell/MainComponent.h"
#include "shell/Theme.h"

#include "kobu/Diagnostics.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/Key.h"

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
    refreshChordScreen();
}

void MainComponent::refreshOptionsView()
{
    // The master bar shows no song options yet.
}

void MainComponent::recordCreateAsOption()
{
    // Song options are kept from their own change on.
}

// ---- the chord screen ---------------------------------------------------------------------

void MainComponent::refreshChordScreen()
{
    auto& chordScreen = masterBar->chordScreen();
    // The MCP is written at the project's written root and shown in the key that sounds.
    auto shown = kobu::harmony::transposeTrack (kobu::harmony::ChordTrack (blocks.mcp.track), keyOffset());
    const bool flats = kobu::harmony::keyUsesFlats (shown.key);
    std::vector<kobu::ui::ChordScreen::ChordEntry> cells;
    cells.reserve (shown.spans.size());
    // The screen keeps one period of the spans itself.
    for (const auto& span : shown.spans)
    {
        kobu::ui::ChordScreen::ChordEntry cell;
        cell.beats = span.beats;
        if (span.isSingleNote())
        {
            cell.name = juce::String (std::string (kobu::harmony::spellPitchClass (span.root, flats)));
            cell.rootOnly = true;
        }
        else if (span.root < 0)
            cell.name = "N.C.";
        else
            cell.name = juce::String (
                kobu::harmony::chordSymbol (kobu::harmony::settlePowerChord (span, shown.key), shown.key));
        cells.push_back (std::move (cell));
    }
    chordScreen.setChords (std::move (cells));

    const int count = (int) blocks.mcp.options.size();
    const int index = blocks.mcp.chosen;
    if (index != chordScreen.progressionIndex || count != chordScreen.progressionCount)
    {
        // The arrows come and go when the count crosses one.
        const bool relayout = (count > 1) != (chordScreen.progressionCount > 1);
        chordScreen.progressionIndex = index;
        chordScreen.progressionCount = count;
        chordScreen.updateCaption();
        if (relayout)
            chordScreen.layoutRows();
        chordScreen.repaint();
    }
    const bool locked = blocks.mcp.source == 1;
    if (locked != chordScreen.fromLoop)
    {
        chordScreen.fromLoop = locked;
        chordScreen.updateCaption();
        chordScreen.layoutRows();
        chordScreen.repaint();
    }
    const int master = blocks.master.slot;
    const bool hasMaster = master >= 0 && master < kPlayers;
    chordScreen.loopName = locked && hasMaster ? stripPaths[(size_t) master]
                                                     .replaceCharacter ('\\', '/')
                                                     .fromLastOccurrenceOf ("/", false, false)
                                                     .upToLastOccurrenceOf (".", false, false)
                                               : juce::String();
    chordScreen.updateCaption();
    const auto colour = theme::stripHues[(size_t) (hasMaster ? master % kRows : 0)];
    if (colour != chordScreen.highlightColour)
    {
        chordScreen.highlightColour = colour;
        chordScreen.repaint();
    }
    refreshOptionsView();
}

double MainComponent::masterStartBeat() const
{
    const int master = blocks.master.slot;
    if (master < 0 || master >= kPlayers)
        return 0.0;
    const auto& state = engine.strip (master);
    return state.clipState.load() == 2 ? state.clipStartBeat.load() : 0.0;
}

void MainComponent::tickChordScreen()
{
    auto& chordScreen = masterBar->chordScreen();
    const auto& track = blocks.mcp.track;
    int sounding = -1;
    if (transport.isPlaying() && track.beats > 0.0)
    {
        const double beat = transport.beatAt (transport.getPosition()) - masterStartBeat();
        if (const auto* span = track.chordAt (beat))
            sounding = (int) (span - track.spans.data()); // the screen takes it modulo its period
    }
    chordScreen.setCurrentChord (sounding);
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
    refreshChordScreen();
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
