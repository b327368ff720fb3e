// The progression options of the MCP and the song options of a track: the
// plan's own chords and the table's choices as options, installing a list,
// stepping and applying an option (or letting it wait for its loops or the
// armed scene); and what the master bar's chord screen is handed of them.

#include "shell/MainComponent.h"
#include "shell/Theme.h"
#include "strips/MasterProgression.h"
#include "strips/StripLoading.h"

#include "kobu/Diagnostics.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/Key.h"
#include "kobu/harmony/Progressions.h"
#include "kobu/library/KeyRelations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

kobu::SessionData::Mcp MainComponent::optionsFromSheet (const kobu::ui::AiProducer::Sheet& plan)
{
    kobu::SessionData::Mcp block;
    if (plan.progression.empty())
        return block;
    auto track = kobu::ui::AiProducer::sheetProgression (plan);
    if (track.spans.empty())
        return block;
    block.source = 3;
    // A row of the built-in table keeps its id, so the table lists it once.
    const bool fromTable = plan.progressionSource.rfind ("library ", 0) == 0;
    const std::string id = fromTable ? plan.progressionId : std::string ("sheet");
    std::vector<kobu::SessionData::McpOption> choices;
    if (const auto scale = kobu::library::requestScale (plan.request))
        choices = kobu::ui::building::asOptions (
            kobu::harmony::libraryOptions (fromTable ? id : std::string(), plan.progressionQuery, *scale, 5));

    kobu::SessionData::McpOption first;
    first.id = id;
    first.track = track;
    first.fit = 1.0f;
    first.why = plan.progressionSource;
    const auto same = std::find_if (choices.begin(), choices.end(), [&id] (const auto& c) { return c.id == id; });
    if (same != choices.end())
    {
        first.name = same->name;
        first.fit = same->fit;
    }
    if (first.name.empty())
        first.name = id == "sheet" ? std::string ("THE BRIEF'S") : id;
    block.options.push_back (std::move (first));
    for (auto& choice : choices)
    {
        if (block.options.size() >= 5)
            break;
        if (choice.id == id || choice.track.spans.empty() || kobu::harmony::sameProgression (choice.track, track))
            continue;
        choice.track.key = track.key;
        block.options.push_back (std::move (choice));
    }
    block.chosen = 0;
    block.track = std::move (track);
    return block;
}

const char* MainComponent::sourceName (int source) noexcept
{
    switch (source)
    {
        case 1: return "A (the chord loop, locked)";
        case 2: return "B (fitted to the leader's line)";
        case 3: return "C (the library, the producer's pick first)";
        default: return "none";
    }
}

juce::String MainComponent::chordsText (kobu::harmony::ChordTrack track, int shift)
{
    const auto moved = kobu::harmony::transposeTrack (std::move (track), shift);
    juce::String out;
    for (const auto& span : moved.spans)
    {
        out << " ";
        if (span.root < 0)
            out << "N.C.";
        else
            out << juce::String (
                kobu::harmony::chordSymbol (kobu::harmony::settlePowerChord (span, moved.key), moved.key));
        char beats[32];
        std::snprintf (beats, sizeof (beats), "%g", span.beats);
        out << "(" << beats << ")";
    }
    return out;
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
    build.waitingMcpOption = -1;
    ++build.progressionGeneration;
    kobu::diagLog ("mcp: " + juce::String (sourceName (blocks.mcp.source)) + ", " + juce::String (count)
                   + " options -- " + reason + " -- [" + names.joinIntoString (" | ") + "] -- plays"
                   + chordsText (blocks.mcp.track, keyOffset()));
    prepareLoopPicks();
    refreshChordScreen();
    followMaster();
}

bool MainComponent::optionLoopsReady (int index) const
{
    // Every option counts as having its loops until the strips' loops are
    // decoded for the options.
    juce::ignoreUnused (index);
    return true;
}

bool MainComponent::optionChangesStrips (int index) const
{
    const auto& rows = blocks.mcp.loopPick;
    if (index < 0 || (size_t) index >= rows.size())
        return false;
    const auto& row = rows[(size_t) index];
    for (size_t i = 0; i < row.size() && i < (size_t) kPlayers; ++i)
    {
        const auto& pick = row[i];
        if (pick.path.empty())
            continue;
        if (stripPaths[i] != juce::String::fromUTF8 (pick.path.c_str())
            || std::abs (engine.strip ((int) i).pitchSemitones.value.load() - pick.pitch) > 0.0001f)
            return true;
    }
    return false;
}

void MainComponent::prepareLoopPicks()
{
    // The strips' loops for each option are picked and decoded with their own change.
}

void MainComponent::repickForProgression (int index, int64_t bar)
{
    // The strips keep their loops until the re-picks come with their own change.
    juce::ignoreUnused (index, bar);
}

void MainComponent::landRepicks()
{
    const int waiting = build.waitingMcpOption;
    if (waiting < 0 || ! optionLoopsReady (waiting))
        return;
    if (optionChangesStrips (waiting) && engine.optionQueued.load())
        return;
    build.waitingMcpOption = -1;
    applyProgressionOption (waiting, "it waited");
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
    // An option waiting for its loops or the armed scene shows as the one selected.
    const int index = build.waitingMcpOption >= 0 && build.waitingMcpOption < count ? build.waitingMcpOption
                                                                                     : (int) blocks.mcp.chosen;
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
    landRepicks();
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
    // A step while another waits starts from the one waiting.
    const int from = build.waitingMcpOption >= 0 ? build.waitingMcpOption : (int) blocks.mcp.chosen;
    const int to = juce::jlimit (0, count - 1, from + delta);
    if (to == from)
        return;
    const bool ready = optionLoopsReady (to);
    if (! ready || (optionChangesStrips (to) && engine.optionQueued.load()))
    {
        build.waitingMcpOption = to;
        kobu::diagLog ("mcp: option " + juce::String (to + 1) + " waits for "
                       + (ready ? "the armed scene" : "its loops"));
        refreshChordScreen();
        return;
    }
    build.waitingMcpOption = -1;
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
    ++build.progressionGeneration;
    const bool playing = transport.isPlaying();
    const auto bar = transport.launchBar (transport.getPosition());
    repickForProgression (index, bar);
    // The followers' new parts take over on the option's own bar.
    build.followBar = { bar, true };
    followMaster();
    build.followBar.set = false;
    refreshChordScreen();
    const auto& option = mcp.options[(size_t) index];
    if (mcp.source == 1)
        sayBriefly (kobu::ui::loading::fileNameOf (juce::String::fromUTF8 (option.id.c_str()))
                        .upToLastOccurrenceOf (".", false, false));
    kobu::diagLog ("mcp: option " + juce::String (index + 1) + " of " + juce::String (count) + " (" + reason
                   + ") -- " + juce::String::fromUTF8 (option.name.c_str()) + " --" + chordsText (mcp.track, keyOffset())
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
