// The progression options of the MCP and the song options of a track: the
// plan's own chords and the table's choices as options, installing a list,
// stepping and applying an option (or letting it wait for its loops or the
// armed scene); what the master bar's chord screen is handed of them;
// building the song options one at a time, each with its own project
// snapshot led by a loop from the library (decoded on the option pool) or
// by a part the producer's writer writes, an option that cannot be built
// planned another way or dropped; arming one, where the option being left
// keeps what the user played and either the song carries the new parts at
// its next section or a launch snapshot changes the visible bank's melodic
// strips on the launch bar while the rhythm half keeps running; and the
// stored cells' parts rendered over the MCP.

#include "strips/SongOptionsController.h"

#include "shell/SharedRoutines.h"
#include "shell/Theme.h"
#include "strips/Following.h"
#include "strips/LoopRepicks.h"
#include "strips/MasterProgression.h"
#include "strips/SongOptions.h"
#include "strips/StripLoading.h"

#include "kobu/Diagnostics.h"
#include "kobu/HearingFiles.h"
#include "kobu/LaunchBuilders.h"
#include "kobu/LaunchOption.h"
#include "kobu/SampleLoader.h"
#include "kobu/StemRouter.h"
#include "kobu/calculator/FitReport.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/HeardChords.h"
#include "kobu/harmony/Key.h"
#include "kobu/harmony/LineFit.h"
#include "kobu/harmony/Progressions.h"
#include "kobu/library/Anchors.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/SampleScoring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace kobu::ui
{
namespace
{
using Slot = kobu::SessionData::OptionSlot;

juce::String utf8 (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

juce::String optionLabel (const Slot& slot)
{
    return utf8 (slot.name) + " on strip " + juce::String (slot.leader + 1);
}
} // namespace

SongOptionsController::SongOptionsController (Rig& rigIn, Players& players, ProjectBlocks& projectBlocks,
                                              BuildState& buildState, const AiProducer::Sheet& keptSheet,
                                              AiProducer& producerIn, BandHarmony& band, SoundsController& sounds,
                                              PassesController& passes, SceneGrid& grid, SceneSamples& cache,
                                              TagLibrary& tagLibrary, SideFileCache<harmony::SampleMap>& maps,
                                              const Focus& focusIn, StatusLine& statusIn, Port portIn)
    : rig (rigIn), engine (rigIn.engine), transport (rigIn.transport), records (players), blocks (projectBlocks),
      build (buildState), sheet (keptSheet), producer (producerIn), bandControl (band), soundsControl (sounds),
      passesControl (passes), sceneGrid (grid), sceneCache (cache), library (tagLibrary), sampleMaps (maps),
      focus (focusIn), status (statusIn), port (std::move (portIn))
{
}

kobu::SessionData::Mcp SongOptionsController::optionsFromSheet (const kobu::ui::AiProducer::Sheet& plan)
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

const char* SongOptionsController::sourceName (int source) noexcept
{
    switch (source)
    {
        case 1: return "A (the chord loop, locked)";
        case 2: return "B (fitted to the leader's line)";
        case 3: return "C (the library, the producer's pick first)";
        default: return "none";
    }
}

juce::String SongOptionsController::chordsText (kobu::harmony::ChordTrack track, int shift)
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

void SongOptionsController::setProgressionOptions (kobu::SessionData::Mcp options, const juce::String& reason)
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
                   + chordsText (blocks.mcp.track, port.keyOffset()));
    prepareLoopPicks();
    refreshChordScreen();
    port.followMaster();
}

bool SongOptionsController::optionLoopsReady (int index) const
{
    // A loop that failed to decode is in the map as well: the swap passes it over.
    const auto& rows = blocks.mcp.loopPick;
    if (index < 0 || (size_t) index >= rows.size())
        return true;
    for (const auto& pick : rows[(size_t) index])
        if (! pick.path.empty() && mcpLoops.find (pick.path) == mcpLoops.end())
            return false;
    return true;
}

bool SongOptionsController::optionChangesStrips (int index) const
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
        if (records[i].path != juce::String::fromUTF8 (pick.path.c_str())
            || std::abs (engine.strip ((int) i).pitchSemitones.value.load() - pick.pitch) > 0.0001f)
            return true;
    }
    return false;
}

void SongOptionsController::prepareLoopPicks()
{
    ++loopPickGeneration;
    mcpLoops.clear();
    const auto scale = kobu::library::scaleOf (port.masterBar()->key(), port.masterBar()->scaleName().toStdString());
    auto& mcp = blocks.mcp;
    if (mcp.options.empty())
        return;

    // Only a crate loop the strip plays as a whole can be swapped for another:
    // the master, a hand-loaded or roll-following loop, a drum shelf and a
    // crate without a second loop keep theirs.
    std::vector<int> strips;
    for (int s = 0; s < kPlayers; ++s)
    {
        const auto p = (size_t) s;
        const auto& state = engine.strip (s);
        if (s == blocks.master.slot || records[p].handLoaded || records[p].crate.size() < 2 || records[p].path.isEmpty()
            || state.mode.load() != kobu::ModeLoop || state.loopFollowsRoll.load() || bandControl.stripShelf (s) <= 3)
            continue;
        if (! kobu::library::rowScale (bandControl.stripTags (s), nullptr))
        {
            kobu::diagLog ("mcp: strip " + juce::String (s + 1) + " states no key -- it stays as it is");
            continue;
        }
        strips.push_back (s);
    }
    mcp.loopPick.resize (mcp.options.size());

    if (scale)
        for (const int s : strips)
        {
            const auto p = (size_t) s;
            std::vector<kobu::harmony::SampleMap> heard;
            std::vector<std::string> paths;
            for (const auto& entry : records[p].crate)
            {
                const auto forward = kobu::toForwardSlashes (juce::String::fromUTF8 (entry.path.c_str()));
                const auto map = kobu::harmony::sampleMapFor (sampleMaps, forward);
                const auto* row = map != nullptr && map->hasNotes() ? library.find (forward) : nullptr;
                if (row == nullptr || ! kobu::library::rowScale (*row, map.get()))
                    continue;
                heard.push_back (*map);
                paths.push_back (entry.path);
            }
            if (heard.empty())
            {
                kobu::diagLog ("mcp: strip " + juce::String (s + 1) + " has no heard loop in its crate -- it stays");
                continue;
            }
            const float present = build.keyPitchesSet ? build.keyPitches[p]
                                                      : engine.strip (s).pitchSemitones.value.load();
            for (size_t j = 0; j < mcp.options.size(); ++j)
            {
                auto& row = mcp.loopPick[j];
                if (row.size() <= p)
                    row.resize (p + 1);
                auto& pick = row[p];
                if (! pick.path.empty())
                    continue;
                if ((int) j == mcp.chosen)
                {
                    // The option in force keeps what the strip plays, so applying it swaps nothing.
                    pick = { records[p].path.toStdString(), present };
                    continue;
                }
                const auto track = kobu::harmony::transposeTrack (kobu::harmony::ChordTrack (mcp.options[j].track), port.keyOffset());
                const auto ranked = kobu::calculator::fitOverMcp (track, heard, *scale, 1,
                                                                  kobu::library::fitToProgression);
                if (ranked.empty())
                    continue;
                const auto at = (size_t) (ranked[0].map - heard.data());
                const auto* tags = library.find (kobu::toForwardSlashes (juce::String::fromUTF8 (paths[at].c_str())));
                const int move = tags != nullptr ? kobu::library::rowKeyMove (*tags, &heard[at], *scale) : 0;
                pick = { paths[at], (float) move };
                const auto& fit = ranked[0].report.fit;
                kobu::diagLog ("mcp: option " + juce::String ((int) j + 1) + " re-picks strip " + juce::String (s + 1)
                               + ": " + juce::String (kobu::sampleNameOfPath (paths[at]))
                               + " FIT " + (fit ? juce::String (*fit) : juce::String ("-"))
                               + ", PITCH " + juce::String (move));
            }
        }

    // Every loop any option may swap in is decoded now, once: a step then
    // only hands shared samples over.
    std::set<std::string> wanted;
    for (const auto& row : mcp.loopPick)
        for (const auto& pick : row)
            if (! pick.path.empty())
                wanted.insert (pick.path);
    const auto decode = optionDecoder ? optionDecoder
                                      : OptionDecoder ([] (const juce::String& path) { return kobu::loadSampleData (path); });
    for (const auto& path : wanted)
    {
        const auto text = juce::String::fromUTF8 (path.c_str());
        bool shared = false;
        for (size_t s = 0; s < (size_t) kPlayers && ! shared; ++s)
            if (records[s].sample != nullptr && records[s].path == text)
            {
                mcpLoops[path] = records[s].sample;
                shared = true;
            }
        if (shared)
            continue;
        juce::WeakReference<SongOptionsController> self (this);
        // At the device's rate, as every strip's sample is, so the swap only hands it over.
        const double rate = rig.deviceRate.load();
        optionPool.addJob ([self, generation = loopPickGeneration, path, text, decode, rate]() mutable {
            auto sample = kobu::sampleAtRate (decode (text), rate);
            juce::MessageManager::callAsync ([self = std::move (self), generation, path, sample = std::move (sample)] {
                if (self == nullptr || self->loopPickGeneration != generation)
                    return; // an older preparation's loop
                self->mcpLoops[path] = sample;
                const int waiting = self->build.waitingMcpOption;
                if (waiting >= 0 && self->optionLoopsReady (waiting))
                {
                    self->build.waitingMcpOption = -1;
                    self->applyProgressionOption (waiting, "its loops are in");
                }
            });
        });
    }
}

void SongOptionsController::repickForProgression (int index, int64_t bar)
{
    if (! optionChangesStrips (index))
        return;
    const auto session = port.captureMoment();
    const auto& row = blocks.mcp.loopPick[(size_t) index];
    std::vector<kobu::Repick> lanes;
    for (size_t i = 0; i < row.size() && i < session.players.size() && i < (size_t) kPlayers; ++i)
    {
        const auto& pick = row[i];
        if (pick.path.empty())
            continue;
        const auto path = juce::String::fromUTF8 (pick.path.c_str());
        // A strip that keeps its loop and pitch is left playing as it is.
        if (records[i].path == path && std::abs (engine.strip ((int) i).pitchSemitones.value.load() - pick.pitch) <= 0.0001f)
            continue;
        const auto decoded = mcpLoops.find (pick.path);
        if (decoded == mcpLoops.end() || decoded->second == nullptr)
        {
            kobu::diagLog ("mcp: strip " + juce::String ((int) i + 1) + " -- " + path + " could not be decoded; it stays");
            continue;
        }
        auto sample = records[i].sample != nullptr && records[i].path == path ? records[i].sample : decoded->second;
        auto settings = kobu::ui::building::repickSettings (session.players[i], pick, sample.get(), transport.tempo());
        lanes.push_back ({ (int32_t) i, std::move (sample), std::move (settings) });
    }
    if (lanes.empty())
        return;
    const auto swapped = lanes; // the ring takes the lanes themselves
    if (! engine.pushOption (kobu::optionFromRepicks (session, std::move (lanes), bar)))
    {
        kobu::diagLog ("mcp: the re-pick could not be posted (the scene ring was full)");
        return;
    }
    auto* stems = rig.stemRouter();
    build.repickedStrips.clear();
    for (const auto& lane : swapped)
    {
        const auto i = (size_t) lane.player;
        const auto& pick = row[i];
        const bool fresh = lane.sample != records[i].sample;
        records[i].sample = lane.sample;
        auto& state = engine.strip (lane.player);
        if (stems != nullptr && session.players[i].stems != 0 && (fresh || state.stemMask.load() == 0))
            stems->request (lane.player, state, lane.sample, session.players[i].mode == kobu::ModeLoop);
        records[i].path = juce::String::fromUTF8 (pick.path.c_str());
        records[i].name = juce::String (kobu::sampleNameOfPath (pick.path));
        records[i].handLoaded = false;
        records[i].loopSeat = 0;
        records[i].loopSeatApplied = 0;
        if (lane.player / kRows == focus.screen)
            port.showStripSample (lane.player % kRows, records[i].sample, records[i].name, false);
        kobu::diagLog ("mcp: strip " + juce::String (lane.player + 1) + " re-picked to " + records[i].name + " at PITCH "
                       + juce::String (pick.pitch, 2) + ", armed for bar " + juce::String (bar));
        build.repickedStrips.push_back (lane.player);
    }
    build.repickBar = bar;
}

void SongOptionsController::landRepicks()
{
    const int waiting = build.waitingMcpOption;
    if (waiting >= 0 && optionLoopsReady (waiting) && ! (optionChangesStrips (waiting) && engine.optionQueued.load()))
    {
        build.waitingMcpOption = -1;
        applyProgressionOption (waiting, "it waited");
    }
    if (build.repickedStrips.empty())
        return;
    const int64_t nowBar = transport.barAt (transport.getPosition());
    if ((transport.isPlaying() && nowBar < build.repickBar) || engine.optionQueued.load())
        return;
    for (const int player : build.repickedStrips)
    {
        if (player / kRows == focus.screen)
            port.row (player % kRows)->refresh();
        kobu::diagLog ("mcp: strip " + juce::String (player + 1) + " landed by bar " + juce::String (nowBar) + ", PITCH "
                       + juce::String (engine.strip (player).pitchSemitones.value.load(), 2));
    }
    build.repickedStrips.clear();
}

void SongOptionsController::refreshOptionsView()
{
    auto& chordScreen = port.masterBar()->chordScreen();
    const auto& slots = blocks.options.slots;
    const int count = (int) slots.size();
    const int shown = count < 2 ? 0 : count;
    const int current = (int) blocks.options.current;
    if (current != chordScreen.optionIndex || shown != chordScreen.optionCount)
    {
        // The option row comes and goes when the shown count leaves or reaches 0.
        const bool relayout = (shown > 0) != (chordScreen.optionCount > 0);
        chordScreen.optionIndex = current;
        chordScreen.optionCount = shown;
        chordScreen.optionReady.resize ((size_t) shown, false);
        chordScreen.updateCaption();
        if (relayout)
            chordScreen.layoutRows();
        chordScreen.repaint();
    }
    for (int i = 0; i < shown; ++i)
    {
        const bool ready = slots[(size_t) i].hasSession();
        if (ready != chordScreen.optionReady[(size_t) i])
        {
            chordScreen.optionReady[(size_t) i] = ready;
            chordScreen.updateCaption();
            chordScreen.repaint();
        }
    }
    const auto name = count < 2 || current < 0 || current >= count
                          ? juce::String()
                          : juce::String::fromUTF8 (slots[(size_t) current].name.c_str());
    if (name != chordScreen.optionName)
    {
        chordScreen.optionName = name;
        chordScreen.updateCaption();
        chordScreen.repaint();
    }
}

void SongOptionsController::clearSongOptions()
{
    auto& options = blocks.options;
    options.current = 0;
    options.slots.clear();
    optionList.clear();
    optionSamples.clear();
    optionSampleFailures.clear();
    optionWaitLogged = { -1, 0 };
    replanCounts.clear();
    build.buildingOption = -1;
    build.requestedOption = -1;
    refreshOptionsView();
}

void SongOptionsController::applyOptions (const kobu::SessionData::OptionSlots& options)
{
    blocks.options = options;
    optionList.clear();
    for (const auto& slot : options.slots)
    {
        kobu::ui::AiProducer::LeadOption entry;
        entry.anchor = (kobu::library::Anchor) std::clamp (slot.anchor, 0, 5);
        entry.slot = slot.leader < 0 ? -1 : slot.leader % kRows;
        entry.pickPath = slot.pickPath;
        entry.why = slot.why;
        optionList.push_back (std::move (entry));
    }
    // Nothing of the old project's option building is waiting any more.
    build.buildingOption = -1;
    build.requestedOption = -1;
    replanCounts.clear();
    optionSampleFailures.clear();
    optionWaitLogged = { -1, 0 };
}

void SongOptionsController::recordCreateAsOption()
{
    using Slot = kobu::SessionData::OptionSlot;
    clearSongOptions();
    if (sheet.options.empty())
        return;
    auto& options = blocks.options;

    Slot first;
    first.state = Slot::Ready;
    first.anchor = blocks.master.anchor;
    first.leader = blocks.master.slot;
    first.name = kobu::ui::optionKindName (first.anchor);
    first.why = "as CREATE landed it";
    first.calls = producer.callCount.load();
    auto own = std::make_shared<kobu::SessionData> (port.captureMoment());
    own->options = {};
    first.session = std::move (own);
    first.cells = collectCellParts();
    options.slots.push_back (std::move (first));
    optionList.push_back ({});

    // Each leader is fixed on the bank shown now: a later bank change moves none.
    for (const auto& plan : sheet.options)
    {
        if ((int) options.slots.size() >= kobu::ui::options::kMostOptions)
            break;
        Slot slot;
        slot.anchor = (int32_t) plan.anchor;
        slot.leader = plan.slot + kRows * focus.screen;
        slot.name = kobu::ui::optionKindName (slot.anchor);
        slot.why = plan.why;
        options.slots.push_back (std::move (slot));
        optionList.push_back (plan);
    }
    const int count = (int) options.slots.size();
    kobu::diagLog ("options: option 1 (" + juce::String::fromUTF8 (options.slots.front().name.c_str())
                   + ") is the CREATE itself, " + juce::String (options.slots.front().calls) + " model calls");
    kobu::diagLog ("options: " + juce::String (count) + " -- option 1 plays; 2-" + juce::String (std::min (count, 4))
                   + " build now, the rest on reaching them");
    refreshOptionsView();
    buildNextOption();
}

void SongOptionsController::buildNextOption()
{
    const int next = kobu::ui::options::nextToBuild (blocks.options.slots, (int) blocks.options.current,
                                                      build.buildingOption);
    if (next > 0)
        buildOption (next);
}

int SongOptionsController::songRow (int kind) const
{
    const auto& song = build.song;
    const int row = kind == 0 ? song.row : kind == 1 ? song.fillsRow : kind == 2 ? song.transitionsRow : -1;
    return row >= 0 && row < (int) sceneGrid.rows.size() ? row : -1;
}

bool SongOptionsController::isMelodicStrip (int strip) const
{
    if (strip < 0 || strip >= kPlayers || strip == blocks.topLoop)
        return false;
    if (engine.strip (strip).mode.load() == kobu::ModeKit)
        return false;
    return bandControl.stripShelf (strip) > 3;
}

std::vector<kobu::SessionData::OptionCell> SongOptionsController::collectCellParts() const
{
    std::vector<kobu::SessionData::OptionCell> parts;
    const int bank = focus.screen * kRows;
    for (int kind = 0; kind < 3; ++kind)
    {
        const int row = songRow (kind);
        if (row < 0)
            continue;
        for (int col = 0; col < (int) sceneGrid.cols.size(); ++col)
        {
            const auto* cell = sceneGrid.cell (row, col);
            if (cell == nullptr || ! cell->used)
                continue;
            for (int i = bank; i < bank + kRows; ++i)
                if (i < (int) cell->session.players.size() && (isMelodicStrip (i) || i == blocks.master.slot))
                    parts.push_back ({ kind, col, i, cell->session.players[(size_t) i] });
        }
    }
    return parts;
}

// ---- the chord screen ---------------------------------------------------------------------

void SongOptionsController::refreshChordScreen()
{
    auto& chordScreen = port.masterBar()->chordScreen();
    // The MCP is written at the project's written root and shown in the key that sounds.
    auto shown = kobu::harmony::transposeTrack (kobu::harmony::ChordTrack (blocks.mcp.track), port.keyOffset());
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
    chordScreen.loopName = locked && hasMaster ? records[(size_t) master].path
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

double SongOptionsController::masterStartBeat() const
{
    const int master = blocks.master.slot;
    if (master < 0 || master >= kPlayers)
        return 0.0;
    const auto& state = engine.strip (master);
    return state.clipState.load() == 2 ? state.clipStartBeat.load() : 0.0;
}

void SongOptionsController::tickChordScreen()
{
    landRepicks();
    auto& chordScreen = port.masterBar()->chordScreen();
    const auto& track = blocks.mcp.track;
    const bool playing = transport.isPlaying();
    int sounding = -1;
    if (playing && track.beats > 0.0)
    {
        const double beat = transport.beatAt (transport.getPosition()) - masterStartBeat();
        if (const auto* span = track.chordAt (beat))
            sounding = (int) (span - track.spans.data()); // the screen takes it modulo its period
    }
    // The master hook's developer text can hold the screen on a chord or on the queued mark.
    const auto& forced = build.masterHookText;
    if (forced.startsWith ("sounding"))
        sounding = kobu::ui::building::soundingOverride (forced.toStdString());
    chordScreen.setCurrentChord (sounding);

    // A change waiting for its bar blinks the mark, three slow beats on and three off.
    const int64_t nowBar = transport.barAt (transport.getPosition());
    const bool armedAhead = playing
        && std::any_of (build.parkedParts.begin(), build.parkedParts.end(),
                        [nowBar] (const auto& part) { return part.set && part.bar > nowBar; });
    const bool held = forced == "queued";
    const bool queued = held || build.waitingMcpOption >= 0 || armedAhead;
    const bool lit = queued && (held || (port.slowTicks() / 3) % 2 == 0);
    if (queued != chordScreen.pending || lit != chordScreen.blinkOn)
    {
        chordScreen.pending = queued;
        chordScreen.blinkOn = lit;
        chordScreen.repaint();
    }

    // A waiting song option is asked for again four times a second; the
    // next one builds once the producer is idle.
    if (build.requestedOption >= 0 && port.slowTicks() % 6 == 0)
        requestOption (build.requestedOption);
    if (build.buildingOption < 0 && ! producer.running.load())
        buildNextOption();
}

// ---- stepping the options --------------------------------------------------------------

void SongOptionsController::stepProgressionOption (int delta)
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

void SongOptionsController::applyProgressionOption (int index, const juce::String& reason)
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
    port.followMaster();
    build.followBar.set = false;
    refreshChordScreen();
    const auto& option = mcp.options[(size_t) index];
    if (mcp.source == 1)
        status.brief (kobu::ui::loading::fileNameOf (juce::String::fromUTF8 (option.id.c_str()))
                          .upToLastOccurrenceOf (".", false, false),
                      theme::mint);
    kobu::diagLog ("mcp: option " + juce::String (index + 1) + " of " + juce::String (count) + " (" + reason
                   + ") -- " + juce::String::fromUTF8 (option.name.c_str()) + " --" + chordsText (mcp.track, port.keyOffset())
                   + (playing ? " -- on bar " + juce::String (bar) : juce::String (" -- at once")));
}

void SongOptionsController::stepOption (int direction)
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

void SongOptionsController::requestOption (int n)
{
    auto& slots = blocks.options.slots;
    if (n < 0 || n >= (int) slots.size())
        return;
    // A retry of the waiting request writes no waiting line it already wrote.
    if (build.requestedOption != n)
        optionWaitLogged = { -1, 0 };
    build.requestedOption = -1;
    const auto& option = slots[(size_t) n];
    const juce::String number (n + 1);
    if (! option.hasSession())
    {
        kobu::diagLog ("options: option " + number + " is not built yet");
        if (option.state == kobu::SessionData::OptionSlot::Empty)
            buildNextOption();
        return;
    }

    const auto& session = *option.session;
    std::set<std::string> missing;
    for (int j = focus.screen * kRows; j < focus.screen * kRows + kRows && j < (int) session.players.size(); ++j)
    {
        const auto& path = session.players[(size_t) j].samplePath;
        const auto shared = sceneCache.decoded().find (path);
        if (! path.empty() && juce::String::fromUTF8 (path.c_str()) != records[(size_t) j].path && optionSamples.count (path) == 0
            && (shared == sceneCache.decoded().end() || shared->second == nullptr) && optionSampleFailures.count (path) == 0)
            missing.insert (path);
    }
    const auto waiting = [this, n, &number] (int what, const juce::String& line) {
        build.requestedOption = n;
        if (optionWaitLogged != std::pair<int, int> { n, what })
            kobu::diagLog ("options: option " + number + line);
        optionWaitLogged = { n, what };
    };
    if (! missing.empty())
    {
        waiting (1, " waits for " + juce::String ((int) missing.size()) + " sample(s) to decode");
        juce::WeakReference<SongOptionsController> self (this);
        const auto decode = optionDecoder ? optionDecoder
                                          : OptionDecoder ([] (const juce::String& path) { return kobu::loadSampleData (path); });
        const double rate = rig.deviceRate.load();
        for (const auto& path : missing)
            optionPool.addJob ([self, path, decode, rate, n] {
                auto sample = kobu::sampleAtRate (decode (juce::String::fromUTF8 (path.c_str())), rate);
                juce::MessageManager::callAsync ([self, path, sample = std::move (sample), n] {
                    if (self == nullptr)
                        return;
                    if (sample != nullptr)
                    {
                        self->optionSamples[path] = sample;
                        return;
                    }
                    // Said once: the request stops waiting for a file that never decodes.
                    if (self->optionSampleFailures.insert (path).second)
                    {
                        const auto name = juce::String::fromUTF8 (kobu::sampleNameOfPath (path).c_str());
                        kobu::diagLog ("options: option " + juce::String (n + 1) + " -- " + name
                                       + " would not decode; it waits for it no longer");
                        self->status.brief (name + " would not decode", theme::mint);
                    }
                });
            });
        return;
    }
    if (transport.isPlaying() && (port.launch().songRow < 0 || port.launch().pendingSection < 0))
    {
        waiting (2, " waits for the armed scene");
        return;
    }
    armOption (n);
}

// ---- building the song options ------------------------------------------------------


void SongOptionsController::buildOption (int n)
{
    auto& slots = blocks.options.slots;
    if (n < 1 || n >= (int) slots.size() || n >= (int) optionList.size())
        return;
    const auto before = slots[(size_t) n];
    const auto fail = [this, n, &before] (const juce::String& reason) {
        auto& option = blocks.options.slots[(size_t) n];
        option.state = Slot::Failed;
        build.buildingOption = -1;
        kobu::diagLog ("options: option " + juce::String (n + 1) + " (" + optionLabel (before)
                       + ") could not be built -- " + reason);
        planOption (n);
        refreshOptionsView();
        buildNextOption();
    };

    const auto base = slots.front().session;
    const int leader = before.leader;
    if (base == nullptr || leader < 0 || leader >= (int) base->players.size())
    {
        fail ("no strip to lead on");
        return;
    }
    slots[(size_t) n].state = Slot::Building;
    build.buildingOption = n;
    refreshOptionsView();

    const auto scale = kobu::library::scaleOf (port.masterBar()->key(), port.masterBar()->scaleName().toStdString());
    OptionBuild started;
    started.n = n;
    started.leader = leader;
    started.session = std::make_shared<kobu::SessionData> (*base);
    started.session->options = {};
    started.oldMaster = base->master.slot;
    started.oldMasterWasLoop = started.oldMaster >= 0 && started.oldMaster < (int) base->players.size()
                            && base->players[(size_t) started.oldMaster].mode == kobu::ModeLoop;
    started.number = port.buildNumber();
    const auto plan = optionList[(size_t) n];
    const int kind = (int) plan.anchor;
    const auto& leaderPlayer = base->players[(size_t) leader];

    if (kind != 1 && kind != 2)
    {
        // The written road: the producer's writer writes the leader's part.
        if (! sheet.fromModel || kind == 0)
        {
            fail ("a written leader is built by the producer of a CREATE; reopened, it waits for the next one");
            return;
        }
        if (leaderPlayer.mode == kobu::ModeLoop && ! leaderPlayer.samplePath.empty() && ! leaderPlayer.loopFollowsRoll)
        {
            fail ("strip " + juce::String (leader + 1) + " holds a loop that plays itself");
            return;
        }
        auto writerPlan = plan;
        writerPlan.slot = leader - kRows * focus.screen;
        juce::WeakReference<SongOptionsController> self (this);
        const bool queued = producer.writeLeader (writerPlan, [self, started] (kobu::ui::AiProducer::SectionResult result) {
            if (self != nullptr)
                self->buildOptionLeader (started, result);
        });
        if (! queued)
        {
            // The producer is busy: the chord tick starts it again once it is idle.
            slots[(size_t) n].state = Slot::Empty;
            build.buildingOption = -1;
            refreshOptionsView();
        }
        return;
    }

    // The loop road: a heard loop of the library leads.
    const bool chordLoop = kind == 1;
    const int instrument = leaderPlayer.instrument >= 0 ? leaderPlayer.instrument : records[(size_t) leader].instrument;
    std::vector<std::string> candidates;
    if (! plan.pickPath.empty())
        candidates.push_back (plan.pickPath);
    std::vector<std::string> avoid;
    for (const auto& slot : slots)
        if (! slot.pickPath.empty())
            avoid.push_back (slot.pickPath);
    std::string chosen = plan.pickPath;
    if (plan.pickPath.empty() && instrument >= 0 && scale)
    {
        const auto pointers = library.rowsOfInstrument (instrument);
        const kobu::library::RowList rows (pointers.begin(), pointers.end());
        auto request = soundsControl.projectRequest();
        if (sheet.request.genre)
            request.genre = sheet.request.genre;
        kobu::library::SlotQuery query;
        query.instrument = instrument;
        const auto ranked = kobu::library::rankRows (rows, request, query, (uint32_t) (n + build.seed),
                                                     kobu::ui::options::kRankedRows, nullptr, nullptr);
        const int wanted = chordLoop ? 2 : 1;
        for (const auto* row : ranked)
        {
            if (! row->kind.is (0) || ! row->bpm.value
                || std::find (avoid.begin(), avoid.end(), row->path) != avoid.end())
                continue;
            const auto forward = kobu::toForwardSlashes (utf8 (row->path));
            const auto map = kobu::harmony::sampleMapFor (sampleMaps, forward);
            if (! kobu::library::rowScale (*row, map.get()))
                continue;
            const auto hearing = kobu::harmony::loadHearing (kobu::fileKey (forward));
            if (! hearing || hearing->voicing != wanted)
                continue;
            candidates.push_back (row->path);
            if (! chordLoop || (int) candidates.size() >= kobu::ui::options::kMostChordLoops)
                break;
        }
        if (! candidates.empty())
            chosen = candidates.front();
    }

    // What the library and the listening know of a loop, as the harmony reads it.
    struct Read
    {
        const kobu::library::SampleTags* row = nullptr;
        std::shared_ptr<const kobu::harmony::SampleMap> map;
        std::optional<kobu::harmony::Hearing> hearing;
        kobu::HeardLoop loop;
    };
    const auto read = [this, &scale] (const std::string& path) {
        Read r;
        const auto forward = kobu::toForwardSlashes (utf8 (path));
        r.row = library.find (forward);
        r.map = kobu::harmony::sampleMapFor (sampleMaps, forward);
        r.hearing = kobu::harmony::loadHearing (kobu::fileKey (forward));
        if (r.row == nullptr || ! r.hearing || ! scale)
            return r;
        if (auto loop = kobu::ui::options::heardLoop (path, *r.row, r.map.get(), *r.hearing, *scale, port.keyOffset()))
            r.loop = std::move (*loop);
        return r;
    };

    if (chordLoop && candidates.size() >= 2)
    {
        std::vector<float> fits;
        for (const auto& path : candidates)
        {
            const auto r = read (path);
            float fit = 0.0f;
            if (! r.loop.path.empty())
            {
                const auto key = kobu::harmony::loopKey (r.loop.hearing, r.loop.span, r.loop.stated);
                const auto own = kobu::harmony::heardProgression (r.loop.hearing, r.loop.span, key);
                if (! kobu::harmony::hasNoChords (own))
                    fit = kobu::harmony::chromaFit (r.loop.hearing, r.loop.span, own);
            }
            fits.push_back (fit);
        }
        std::vector<std::string> ordered;
        for (const auto at : kobu::ui::options::fittingFirst (fits))
            ordered.push_back (candidates[at]);
        candidates = std::move (ordered);
        if (plan.pickPath.empty())
            chosen = candidates.front();
    }
    if (chosen.empty() || ! scale)
    {
        fail ("no heard " + juce::String (chordLoop ? "chord" : "melodic") + " loop with a stated key for strip "
              + juce::String (leader + 1));
        return;
    }
    const auto picked = read (chosen);
    if (picked.loop.path.empty())
    {
        fail ("its loop is not heard yet");
        return;
    }
    const auto& loop = picked.loop;
    const auto key = kobu::harmony::loopKey (loop.hearing, loop.span, loop.stated);
    std::vector<kobu::HeardLoop> others;
    if (chordLoop)
        for (const auto& path : candidates)
            if (path != chosen)
                if (auto r = read (path); ! r.loop.path.empty())
                    others.push_back (std::move (r.loop));
    auto block = kobu::ui::options::loopOptionBlock (chordLoop, loop, key, others,
                                                    kobu::ui::building::chooserGenre (sheet.genreSheet), leader);
    if (block.options.empty())
    {
        fail ("its loop gives no chords");
        return;
    }

    auto& session = *started.session;
    auto& lead = session.players[(size_t) leader];
    kobu::ui::options::writeLoopLeader (lead, chosen, loop.span.bpm, (int) loop.pitch, loop.span.beats);
    kobu::ui::options::resetMaster (session.master);
    session.master.slot = leader;
    session.master.anchor = kind;
    session.master.heardFrom = kobu::fileKey (kobu::toForwardSlashes (utf8 (chosen)));
    session.mcp = std::move (block);
    const int oldMaster = started.oldMaster;
    if (oldMaster >= 0 && oldMaster != leader && oldMaster < (int) session.players.size()
        && session.players[(size_t) oldMaster].mode == kobu::ModeLoop)
        session.players[(size_t) oldMaster].samplePath.clear(); // the CREATE's master loop falls silent here

    auto& option = slots[(size_t) n];
    option.cells = kobu::ui::optionCellParts (slots.front().cells, leader, lead, oldMaster, started.oldMasterWasLoop,
                                              false);
    option.pickPath = chosen;
    option.calls = 0;

    juce::WeakReference<SongOptionsController> self (this);
    const auto decode = optionDecoder ? optionDecoder
                                      : OptionDecoder ([] (const juce::String& path) { return kobu::loadSampleData (path); });
    const double rate = rig.deviceRate.load();
    optionPool.addJob ([self, started, chosen, decode, rate]() mutable {
        auto sample = kobu::sampleAtRate (decode (utf8 (chosen)), rate);
        juce::MessageManager::callAsync ([self = std::move (self), started = std::move (started),
                                          chosen = std::move (chosen), sample = std::move (sample)] {
            if (self != nullptr)
                self->buildOptionLoop (started, chosen, sample);
        });
    });
}

namespace
{
/** A late result's option, when it still builds for it, goes back in the
    queue, so the next build can start; true when it did. */
bool requeueLate (std::vector<Slot>& slots, int& building, const SongOptionsController::OptionBuild& started)
{
    const int n = started.n;
    if (n < 1 || n >= (int) slots.size() || building != n || slots[(size_t) n].state != Slot::Building
        || slots[(size_t) n].leader != started.leader)
        return false;
    slots[(size_t) n].state = Slot::Empty;
    building = -1;
    return true;
}
} // namespace

void SongOptionsController::buildOptionLoop (const OptionBuild& started, const std::string& path,
                                     std::shared_ptr<const kobu::SampleData> sample)
{
    auto& slots = blocks.options.slots;
    if (! port.isCurrentBuild (started.number, "option loop"))
    {
        if (requeueLate (slots, build.buildingOption, started))
            refreshOptionsView();
        return;
    }
    const int n = started.n;
    if (n < 1 || n >= (int) slots.size())
        return;
    auto& option = slots[(size_t) n];
    if (sample != nullptr)
    {
        optionSamples[path] = sample;
        option.session = started.session;
        option.state = Slot::Ready;
        const auto& mcp = started.session->mcp;
        kobu::diagLog ("options: option " + juce::String (n + 1) + " built -- " + optionLabel (option) + ": "
                       + utf8 (kobu::sampleNameOfPath (path)) + ", MCP " + (mcp.source == 1 ? "locked" : "fitted")
                       + " (" + juce::String ((int) mcp.options.size()) + "), 0 model calls");
    }
    else
    {
        option.state = Slot::Failed;
        kobu::diagLog ("options: option " + juce::String (n + 1) + " -- its loop would not decode");
    }
    build.buildingOption = -1;
    refreshOptionsView();
    buildNextOption();
}

void SongOptionsController::buildOptionLeader (const OptionBuild& started, const kobu::ui::AiProducer::SectionResult& result)
{
    auto& slots = blocks.options.slots;
    if (! port.isCurrentBuild (started.number, "option leader"))
    {
        if (requeueLate (slots, build.buildingOption, started))
            refreshOptionsView();
        return;
    }
    const int n = started.n;
    if (n < 1 || n >= (int) slots.size() || started.session == nullptr)
        return;
    const int leader = started.leader;
    const int col = leader - kRows * focus.screen;
    const auto* part = col >= 0 && col < kRows ? &result.parts[(size_t) col] : nullptr;
    if (part == nullptr || result.error.isNotEmpty() || part->notes.empty())
    {
        auto& option = slots[(size_t) n];
        option.state = Slot::Failed;
        option.calls = 1;
        build.buildingOption = -1;
        kobu::diagLog ("options: option " + juce::String (n + 1) + " -- its writer gave no part"
                       + (result.error.isEmpty() ? juce::String() : ": " + result.error) + ", 1 model call");
        planOption (n);
        refreshOptionsView();
        buildNextOption();
        return;
    }

    auto& session = *started.session;
    auto& lead = session.players[(size_t) leader];
    const auto written = sheet.progression.empty()
                             ? kobu::harmony::ChordTrack {}
                             : kobu::harmony::spellProgression (sheet.progression, kobu::ui::AiProducer::sheetKey (sheet));
    lead.notes = soundsControl.grooveNotes (part->notes);
    lead.roles = part->degrees;
    lead.strum = part->strum;
    lead.writtenOver = written;
    lead.seqLengthBarsX100 = kobu::ui::options::barsX100 (part->lengthBeats);
    kobu::ui::options::resetMaster (session.master);
    session.master.slot = leader;
    const int kind = slots[(size_t) n].anchor;
    session.master.anchor = kind;
    session.master.written = written;

    if (kind == 5)
        session.mcp = optionsFromSheet (sheet);
    else
    {
        const auto prog = kobu::ui::AiProducer::sheetProgression (sheet);
        const auto heard = kobu::harmony::hearingFromNotes (part->notes, 60);
        const kobu::harmony::LoopSpan window { 0.0, 1.0, transport.tempo(), part->lengthBeats, -port.keyOffset() };
        auto list = kobu::ui::building::asOptions (kobu::harmony::lineFitOptions (heard, window, prog.key, -1, 5));
        list.erase (kobu::harmony::removeSameProgression (list.begin(), list.end(), prog), list.end());
        kobu::SessionData::McpOption first;
        first.id = "sheet";
        first.name = "WRITTEN OVER";
        first.track = prog;
        first.fit = 1.0f;
        first.why = "the chords the line was written over";
        list.insert (list.begin(), std::move (first));
        if (list.size() > 5)
            list.resize (5);
        for (auto& option : list)
            option.track.key = prog.key;
        kobu::SessionData::Mcp block;
        block.source = 2;
        block.chosen = 0;
        block.track = list.front().track;
        block.options = std::move (list);
        session.mcp = std::move (block);
    }
    const int oldMaster = started.oldMaster;
    if (oldMaster >= 0 && oldMaster != leader && oldMaster < (int) session.players.size()
        && session.players[(size_t) oldMaster].mode == kobu::ModeLoop)
        session.players[(size_t) oldMaster].samplePath.clear();

    auto& option = slots[(size_t) n];
    option.cells = kobu::ui::optionCellParts (slots.front().cells, leader, lead, oldMaster, started.oldMasterWasLoop,
                                              true);
    option.session = started.session;
    option.calls = 1;
    option.state = session.mcp.options.empty() ? Slot::Failed : Slot::Ready;
    build.buildingOption = -1;
    kobu::diagLog ("options: option " + juce::String (n + 1) + " built -- " + optionLabel (option) + ": a written part of "
                   + juce::String ((int) lead.notes.size()) + " notes, MCP "
                   + juce::String ((int) session.mcp.options.size()) + " options, 1 model call");
    refreshOptionsView();
    buildNextOption();
}

bool SongOptionsController::planOption (int n)
{
    auto& slots = blocks.options.slots;
    if (n < 1 || n >= (int) slots.size() || n >= (int) optionList.size())
        return false;
    const int count = ++replanCounts[n];
    const int bank = focus.screen * kRows;
    const auto base = slots.front().session;
    std::optional<std::pair<int, int>> pair;
    if (count <= 6 && base != nullptr)
    {
        std::vector<kobu::ui::options::StripFacts> facts ((size_t) kRows);
        for (int at = 0; at < kRows; ++at)
        {
            const int i = bank + at;
            if (i >= (int) base->players.size())
                continue;
            const auto& p = base->players[(size_t) i];
            auto& f = facts[(size_t) at];
            f.candidate = i != blocks.topLoop && isMelodicStrip (i);
            f.mode = p.mode;
            f.playsItself = p.mode == kobu::ModeLoop && ! p.samplePath.empty() && ! p.loopFollowsRoll;
            f.pitchRole = kobu::library::shelfPitchRole (bandControl.stripShelf (i));
            f.bandRole = sheet.roles[(size_t) at];
        }
        pair = kobu::ui::options::replanPair (slots, n, facts, bank, sheet.fromModel);
    }
    if (pair)
    {
        const auto [kind, strip] = *pair;
        auto& option = slots[(size_t) n];
        kobu::diagLog ("options: option " + juce::String (n + 1) + " re-planned -- " + kobu::ui::optionKindName (kind)
                       + " on strip " + juce::String (strip + 1) + " instead of " + optionLabel (option));
        auto& plan = optionList[(size_t) n];
        plan.anchor = (kobu::library::Anchor) kind;
        plan.slot = strip - bank;
        plan.pickPath.clear();
        option.anchor = kind;
        option.leader = strip;
        option.name = kobu::ui::optionKindName (kind);
        option.pickPath.clear();
        option.state = Slot::Empty;
        return true;
    }

    kobu::diagLog ("options: option " + juce::String (n + 1) + " dropped -- no strip of this band can lead it another way");
    slots.erase (slots.begin() + n);
    optionList.erase (optionList.begin() + n);
    std::map<int, int> moved;
    for (const auto& [index, times] : replanCounts)
        if (index != n)
            moved[index > n ? index - 1 : index] = times;
    replanCounts = std::move (moved);
    if (n < blocks.options.current)
        --blocks.options.current;
    // A request waiting for a later option follows it down; one for this option ends.
    auto& requested = build.requestedOption;
    if (requested == n)
        requested = -1;
    else if (requested > n)
        --requested;
    return false;
}

// ---- arming a song option ------------------------------------------------------------

bool SongOptionsController::stripDiffersFrom (const kobu::SessionData& session, int strip) const
{
    if (strip < 0 || strip >= kPlayers || strip >= (int) session.players.size())
        return false;
    const auto& p = session.players[(size_t) strip];
    const auto& live = engine.strip (strip);
    return utf8 (p.samplePath) != records[(size_t) strip].path || p.notes.size() != records[(size_t) strip].notes.size()
        || std::abs (p.pitchSemitones - live.pitchSemitones.value.load()) > 0.0001f || p.mode != live.mode.load()
        || p.roles.notes.size() != records[(size_t) strip].writing.roles.notes.size();
}

void SongOptionsController::applyCellParts (const std::vector<kobu::SessionData::OptionCell>& cells)
{
    for (const auto& part : cells)
    {
        const int row = songRow (part.kind);
        auto* cell = row >= 0 && part.col >= 0 && part.col < (int) sceneGrid.cols.size() ? sceneGrid.cell (row, part.col)
                                                                                          : nullptr;
        if (cell == nullptr || ! cell->used || part.player < 0 || part.player >= (int) cell->session.players.size())
            continue;
        auto& player = cell->session.players[(size_t) part.player];
        // What the cell derived from the old part is stale once the part changes.
        if (player.samplePath != part.p.samplePath || player.roles.notes.size() != part.p.roles.notes.size()
            || player.notes.size() != part.p.notes.size())
        {
            cell->variant[(size_t) part.player].clear();
        }
        player = part.p;
        if (const auto decoded = optionSamples.find (part.p.samplePath);
            ! part.p.samplePath.empty() && decoded != optionSamples.end() && decoded->second != nullptr)
            sceneCache.decoded()[part.p.samplePath] = decoded->second;
    }
    ++build.progressionGeneration; // the cells are rendered over the track again
}

void SongOptionsController::armOption (int n)
{
    auto& slots = blocks.options.slots;
    if (n < 0 || n >= (int) slots.size() || ! slots[(size_t) n].hasSession())
        return;
    build.requestedOption = -1;
    const int c = juce::jlimit (0, (int) slots.size() - 1, (int) blocks.options.current);
    const juce::String number (n + 1);

    // The option being left keeps what the user played, edits included.
    auto& left = slots[(size_t) c];
    auto own = std::make_shared<kobu::SessionData> (port.captureMoment());
    own->options = {};
    left.session = std::move (own);
    left.state = Slot::Ready;
    left.cells = collectCellParts();
    const auto leftCells = left.cells;

    const auto target = slots[(size_t) n].session;
    const auto& option = slots[(size_t) n];
    const auto& L = *target;
    const auto adoptMaster = [this, &L] {
        passesControl.getMasterListen().cancel();
        ++build.masterHearingGeneration;
        blocks.master = L.master;
        build.masterHearing.reset();
        build.hearingKey = L.master.heardFrom;
        build.listening = false;
        build.masterSeen = {};
        build.turntableToStretch = false;
        blocks.mcp = L.mcp;
    };
    const auto pickKey = [this] {
        const int master = blocks.master.slot;
        build.masterPickKey = master >= 0 && master < kPlayers
                                  ? records[(size_t) master].path.toStdString() + "|" + std::to_string (master)
                                  : std::string();
    };

    const bool songRoad = transport.isPlaying() && port.launch().songRow >= 0 && port.launch().pendingSection >= 0;
    if (songRoad)
    {
        applyCellParts (option.cells);
        adoptMaster();
        ++build.progressionGeneration;
        blocks.options.current = n;
        pickKey();
        renderCellsOverTrack();
        const int64_t bar = port.launch().armedBar;
        port.armSongStep (port.launch().pendingSection, bar);
        port.showMasterOnStrips();
        refreshOptionsView();
        kobu::diagLog ("options: option " + number + " rides the song's next section, armed for bar " + juce::String (bar)
                       + " -- " + juce::String ((int) option.cells.size()) + " cell parts are the option's");
        buildNextOption();
        return;
    }

    // The launch road: the visible bank's melodic strips change on the launch bar.
    const auto base = port.captureMoment();
    const int64_t bar = transport.launchBar (transport.getPosition());
    const int master = L.master.slot;
    const bool hasMaster = master >= 0 && master < kPlayers;
    struct Change
    {
        int strip;
        kobu::SamplePtr sample;
        double length;
        bool rerendered;
    };
    std::vector<Change> changes;
    std::vector<kobu::OptionStrip> lanes;
    for (int j = focus.screen * kRows; j < focus.screen * kRows + kRows && j < (int) L.players.size(); ++j)
    {
        const auto& p = L.players[(size_t) j];
        if (p.mode == kobu::ModeKit || j == blocks.topLoop || ! (isMelodicStrip (j) || j == master) || ! stripDiffersFrom (L, j))
            continue;
        kobu::OptionStrip lane;
        lane.player = j;
        lane.settings = p;
        if (! p.samplePath.empty() && utf8 (p.samplePath) != records[(size_t) j].path)
        {
            if (const auto found = optionSamples.find (p.samplePath); found != optionSamples.end())
                lane.sample = found->second;
            else if (const auto shared = sceneCache.decoded().find (p.samplePath); shared != sceneCache.decoded().end())
                lane.sample = shared->second;
        }
        const double length = p.seqLengthBarsX100 < 1 ? 4.0 : p.seqLengthBarsX100 / 100.0 * 4.0;
        auto part = std::make_shared<kobu::Pattern>();
        part->notes = p.notes;
        part->lengthBeats = length;
        bool rerendered = false;
        int shelf = -1;
        if (j != master && ! L.mcp.track.spans.empty() && ! p.roles.notes.empty() && bandControl.isFollowerRecord (j, p, &shelf)
            && shelf >= 4)
        {
            const int role = kobu::ui::following::pitchRoleOf (p.roles, shelf);
            auto rendered = bandControl.renderRolesOverTrack (j, p.roles, L.mcp.track, role, p.strum, true, p.grooveLocked);
            if (! rendered.notes.empty())
            {
                part->notes = std::move (rendered.notes);
                part->lengthBeats = rendered.lengthBeats;
                rerendered = true;
            }
        }
        lane.part = std::move (part);
        lane.followId = hasMaster && master != j ? master : -2;
        lane.play = ! p.samplePath.empty() || p.mode == kobu::ModeSynth;
        changes.push_back ({ j, lane.sample, length, rerendered });
        lanes.push_back (std::move (lane));
    }
    if (! lanes.empty())
    {
        applyCellParts (option.cells);
        if (! engine.pushOption (kobu::optionFromStrips (base, std::move (lanes), bar)))
        {
            // The song cells stay as the option being left had them; the request waits.
            applyCellParts (leftCells);
            build.requestedOption = n;
            if (optionWaitLogged != std::pair<int, int> { n, 3 })
                kobu::diagLog ("options: option " + number + " could not be posted (the scene ring was full)");
            optionWaitLogged = { n, 3 };
            return;
        }
    }
    else
        applyCellParts (option.cells);

    auto* stems = rig.stemRouter();
    for (const auto& change : changes)
    {
        const int q = change.strip;
        const auto i = (size_t) q;
        const auto& p = L.players[i];
        records[i].path = utf8 (p.samplePath);
        records[i].name = p.samplePath.empty() ? juce::String() : utf8 (kobu::sampleNameOfPath (p.samplePath));
        const bool fresh = change.sample != nullptr && change.sample != records[i].sample;
        if (change.sample != nullptr)
            records[i].sample = change.sample;
        else if (p.samplePath.empty())
            records[i].sample = nullptr;
        auto& state = engine.strip (q);
        if (stems != nullptr && p.stems != 0 && records[i].sample != nullptr && (fresh || state.stemMask.load() == 0))
            stems->request (q, state, records[i].sample, p.mode == kobu::ModeLoop);
        auto& writing = records[i].writing;
        writing.roles = p.roles;
        writing.writtenOver = p.writtenOver;
        writing.strum = p.strum;
        writing.grooveLocked = p.grooveLocked;
        records[i].loopSeat = p.loopSeat;
        records[i].loopSeatApplied = p.loopSeatApplied;
        records[i].handLoaded = false;
        ++writing.partGeneration;
        if (q / kRows == focus.screen)
            port.showStripSample (q % kRows, records[i].sample, records[i].name, false);
        bandControl.setStripNotesAtBar (q, p.notes, change.length, transport.isPlaying() ? bar : -1);
    }

    build.listening = false;
    build.waitingMcpOption = -1;
    build.repickedStrips.clear();
    adoptMaster();
    ++build.progressionGeneration;
    blocks.options.current = n;
    pickKey();
    for (const auto& change : changes)
        if (change.rerendered)
            build.followSeen[(size_t) change.strip] = { true, false, records[(size_t) change.strip].writing.partGeneration,
                                                        build.progressionGeneration, blocks.master.slot,
                                                        bandControl.stripShelf (change.strip) };
    build.followBar = { bar, true };
    port.followMaster();
    build.followBar.set = false;
    prepareLoopPicks();
    port.showMasterOnStrips();
    refreshOptionsView();

    juce::String rhythm;
    for (int k = 0; k < kPlayers; ++k)
    {
        const bool changed = std::any_of (changes.begin(), changes.end(), [k] (const Change& ch) { return ch.strip == k; });
        if ((records[(size_t) k].path.isNotEmpty() || engine.strip (k).mode.load() == kobu::ModeKit) && ! isMelodicStrip (k)
            && ! changed)
            rhythm << " " << (k + 1);
    }
    kobu::diagLog ("options: option " + number + " of " + juce::String ((int) slots.size()) + " ("
                   + utf8 (option.name) + ") lands on bar " + juce::String (bar) + " -- "
                   + juce::String ((int) changes.size()) + " melodic strips change, the rhythm half keeps running (strips"
                   + rhythm + "), MCP " + juce::String (blocks.mcp.chosen + 1) + "/"
                   + juce::String ((int) blocks.mcp.options.size()));
    if (! option.cells.empty())
        kobu::diagLog ("options: option " + number + "'s song: " + juce::String ((int) option.cells.size())
                       + " cell parts are the option's, the followers re-rendered over its MCP");

    // Only the neighbours' samples stay decoded.
    std::set<std::string> keep;
    for (int k = std::max (0, n - 1); k <= std::min ((int) slots.size() - 1, n + 1); ++k)
        if (const auto& s = slots[(size_t) k].session)
            for (const auto& p : s->players)
                if (! p.samplePath.empty())
                    keep.insert (p.samplePath);
    for (auto it = optionSamples.begin(); it != optionSamples.end();)
        it = keep.count (it->first) != 0 ? std::next (it) : optionSamples.erase (it);

    status.brief ("OPTION " + number + juce::String::fromUTF8 (" \xc2\xb7 ") + utf8 (option.name), theme::mint);
    buildNextOption();
}

// ---- cells over the MCP ---------------------------------------------------------------

void SongOptionsController::renderCellsOverTrack()
{
    build.cellsStamp = build.progressionGeneration;
    const auto& mcp = blocks.mcp.track;
    const int master = blocks.master.slot;
    int count = 0;
    for (auto& cell : sceneGrid.cells) // row by row, column by column
    {
        if (! cell.used || cell.fill)
            continue;
        const size_t n = std::min<size_t> ((size_t) kPlayers, cell.session.players.size());
        for (size_t k = 0; k < n; ++k)
        {
            auto& record = cell.session.players[k];
            const auto& variantRoles = cell.variantParts[k];
            if (record.roles.notes.empty() && variantRoles.notes.empty())
                continue;
            const int player = (int) k;
            int shelf = -1;
            const bool follows
                = ! mcp.spans.empty() && player != master && bandControl.isFollowerRecord (player, record, &shelf);
            if (! follows)
                shelf = bandControl.stripShelf (player);
            const auto& track = follows ? mcp : record.writtenOver;
            if (! record.roles.notes.empty())
            {
                const int role = kobu::ui::following::pitchRoleOf (record.roles, shelf);
                auto loop = bandControl.renderRolesOverTrack (player, record.roles, track, role, record.strum, follows,
                                                  record.grooveLocked);
                if (! loop.notes.empty())
                {
                    record.notes = std::move (loop.notes);
                    record.seqLengthBarsX100 = juce::jlimit (1, 8, (int) std::lround (loop.lengthBeats / 4.0)) * 100;
                    ++count;
                }
            }
            if (! variantRoles.notes.empty())
            {
                const int role = kobu::ui::following::pitchRoleOf (variantRoles, shelf);
                auto loop = bandControl.renderRolesOverTrack (player, variantRoles, track, role, cell.variantStrum[k], follows,
                                                  record.grooveLocked);
                if (! loop.notes.empty())
                {
                    cell.variant[k] = std::move (loop.notes);
                    cell.variantBeats[k] = loop.lengthBeats;
                    ++count;
                }
            }
        }
    }
    if (count > 0)
        kobu::diagLog ("cells: " + juce::String (count) + " parts rendered over the track (S7)");
}
} // namespace kobu::ui
