// The progression options of the MCP: the plan's own chords and the
// table's choices as options, installing a list, picking their loops on
// the option pool, stepping and applying an option (or letting it wait for
// its loops or the armed scene), and what the master bar's chord screen is
// handed of them. Building the song options is in SongOptionsBuilding.cpp,
// arming one and the cells over the MCP in SongOptionsArming.cpp.

#include "strips/SongOptionsController.h"

#include "common/SharedRoutines.h"
#include "look/Theme.h"
#include "players/StripLoading.h"
#include "strips/LoopRepicks.h"
#include "strips/MasterProgression.h"

#include "kobu/Diagnostics.h"
#include "kobu/HearingFiles.h"
#include "kobu/LaunchBuilders.h"
#include "kobu/LaunchOption.h"
#include "kobu/SampleLoader.h"
#include "kobu/StemRouter.h"
#include "kobu/calculator/FitReport.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/Key.h"
#include "kobu/harmony/Progressions.h"
#include "kobu/library/KeyRelations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace kobu::ui
{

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
    // The block is returned without options when the sheet has no chords, and
    // setProgressionOptions ignores such a list.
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
    // Without a scale in the request there are no table choices, and the plan's own progression
    // stands alone.
    if (const auto scale = kobu::library::requestScale (plan.request))
        choices = kobu::ui::building::asOptions (
            kobu::harmony::libraryOptions (fromTable ? id : std::string(), plan.progressionQuery, *scale, 5));

    // The plan's progression leads with its own track. If the same row is among the table's
    // choices, only its name and fit are taken over, so the chords stay as the sheet has them.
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
    // A progression that got no name from the table still needs a label: the fixed one for the
    // sheet's own chords, otherwise its id.
    if (first.name.empty())
        first.name = id == "sheet" ? std::string ("THE BRIEF'S") : id;
    block.options.push_back (std::move (first));
    for (auto& choice : choices)
    {
        // The limit of five includes the plan's progression, so at most four table choices follow
        // it.
        if (block.options.size() >= 5)
            break;
        // The same progression can come back under another id, so the chords are compared as well
        // as the ids.
        if (choice.id == id || choice.track.spans.empty() || kobu::harmony::sameProgression (choice.track, track))
            continue;
        // Each choice takes the plan's key, so the list is spelled alike from one option to the
        // next.
        choice.track.key = track.key;
        block.options.push_back (std::move (choice));
    }
    block.chosen = 0;
    // The track is moved only here, because the loop above still compares against it and reads its
    // key.
    block.track = std::move (track);
    return block;
}

const char* SongOptionsController::sourceName (int source) noexcept
{
    // These words are for the log. Source 1 also has an effect of its own: refreshChordScreen
    // shows the screen as locked for it.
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
    // The track came in by value, so the shift works on a copy and the caller's chords stay at the
    // written root.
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
        // The %g format drops idle zeros: 4.0 beats print as (4) and 1.5 beats as (1.5).
        std::snprintf (beats, sizeof (beats), "%g", span.beats);
        out << "(" << beats << ")";
    }
    return out;
}

void SongOptionsController::setProgressionOptions (kobu::SessionData::Mcp options, const juce::String& reason)
{
    // An empty list leaves the installed progression in force. It also makes the clamp below
    // valid, which needs at least one option.
    if (options.options.empty())
        return;
    // A stored choice can lie beyond a shorter list: 7 out of five options becomes 4. The track is
    // then taken from that option, so the two cannot disagree.
    options.chosen = juce::jlimit (0, (int) options.options.size() - 1, (int) options.chosen);
    options.track = options.options[(size_t) options.chosen].track;
    juce::StringArray names;
    for (const auto& option : options.options)
        names.add (juce::String::fromUTF8 (option.name.c_str()));
    const auto count = (int) options.options.size();
    blocks.mcp = std::move (options);
    // A waiting index refers to the list just replaced and would apply the wrong option.
    build.waitingMcpOption = -1;
    ++build.progressionGeneration;
    kobu::diagLog ("mcp: " + juce::String (sourceName (blocks.mcp.source)) + ", " + juce::String (count)
                   + " options -- " + reason + " -- [" + names.joinIntoString (" | ") + "] -- plays"
                   + chordsText (blocks.mcp.track, port.keyOffset()));
    // The picks are filled in first, on the list now installed. The screen and the followers come
    // after, so both read the new track.
    prepareLoopPicks();
    refreshChordScreen();
    port.followMaster();
}

bool SongOptionsController::optionLoopsReady (int index) const
{
    // A loop that failed to decode is in the map as well: the swap passes it over.
    const auto& rows = blocks.mcp.loopPick;
    // An option without a row of picks has nothing to wait for and counts as ready. Otherwise each
    // path it names must have an entry in mcpLoops, even a null one.
    if (index < 0 || (size_t) index >= rows.size())
        return true;
    for (const auto& pick : rows[(size_t) index])
        if (! pick.path.empty() && mcpLoops.find (pick.path) == mcpLoops.end())
            return false;
    return true;
}

bool SongOptionsController::optionChangesStrips (int index) const
{
    // Tells whether applying the option would swap a loop or move a pitch. stepProgressionOption
    // and landRepicks use it so that a change of chords alone need not wait for the engine's
    // queue.
    const auto& rows = blocks.mcp.loopPick;
    if (index < 0 || (size_t) index >= rows.size())
        return false;
    const auto& row = rows[(size_t) index];
    for (size_t i = 0; i < row.size() && i < (size_t) kPlayers; ++i)
    {
        const auto& pick = row[i];
        if (pick.path.empty())
            continue;
        // Either a different file or a different pitch counts as a change. The small tolerance
        // keeps float rounding from passing for a move.
        if (records[i].path != juce::String::fromUTF8 (pick.path.c_str())
            || std::abs (engine.strip ((int) i).pitchSemitones.value.load() - pick.pitch) > 0.0001f)
            return true;
    }
    return false;
}

void SongOptionsController::prepareLoopPicks()
{
    // Decodes of an earlier preparation may still be running. They carry the old number and are
    // dropped on arrival, so they cannot fill the map cleared on the next line.
    ++loopPickGeneration;
    mcpLoops.clear();
    const auto scale = kobu::library::scaleOf (port.bar.key(), port.bar.scaleName().toStdString());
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
        // The crate needs two entries because the one already playing is of no use as a
        // replacement, and a shelf number of 3 or less is a drum shelf.
        if (s == blocks.master.slot || records[p].handLoaded || records[p].crate.size() < 2 || records[p].path.isEmpty()
            || state.mode.load() != kobu::ModeLoop || state.loopFollowsRoll.load() || bandControl.stripShelf (s) <= 3)
            continue;
        // Without a stated key there is no telling how far a loop has to move to fit, so the strip
        // is left out.
        if (! kobu::library::rowScale (bandControl.stripTags (s), nullptr))
        {
            kobu::diagLog ("mcp: strip " + juce::String (s + 1) + " states no key -- it stays as it is");
            continue;
        }
        strips.push_back (s);
    }
    // Resizing keeps the picks that came with the list, as in a restored project. The loop below
    // fills only the empty ones.
    mcp.loopPick.resize (mcp.options.size());

    if (scale)
        for (const int s : strips)
        {
            const auto p = (size_t) s;
            // The maps and the paths are filled side by side, so a position in one names the same
            // loop in the other.
            std::vector<kobu::harmony::SampleMap> heard;
            std::vector<std::string> paths;
            for (const auto& entry : records[p].crate)
            {
                const auto forward = kobu::toForwardSlashes (juce::String::fromUTF8 (entry.path.c_str()));
                const auto map = kobu::harmony::sampleMapFor (sampleMaps, forward);
                // A crate loop takes part only if its notes have been heard and its library row
                // gives a scale, since both the fit and the pitch move are worked out from them.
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
            // While key pitches are set in the build state they are used instead of the strip's
            // live pitch.
            const float present = build.keyPitchesSet ? build.keyPitches[p]
                                                      : engine.strip (s).pitchSemitones.value.load();
            for (size_t j = 0; j < mcp.options.size(); ++j)
            {
                auto& row = mcp.loopPick[j];
                // The row grows only as far as the strip needs. Strips passed over in between keep
                // an empty path, which the readers take as no change.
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
                // The options are stored at the written root. They are moved by the key offset
                // before the fit, since the loops are judged in the key that sounds.
                const auto track = kobu::harmony::transposeTrack (kobu::harmony::ChordTrack (mcp.options[j].track), port.keyOffset());
                const auto ranked = kobu::calculator::fitOverMcp (track, heard, *scale, 1,
                                                                  kobu::library::fitToProgression);
                if (ranked.empty())
                    continue;
                // The result points into heard, so subtracting its start gives the loop's
                // position. With the third map ranked first this is 2, and paths[2] is its file.
                // The vector must not grow between the ranking and this line.
                const auto at = (size_t) (ranked[0].map - heard.data());
                const auto* tags = library.find (kobu::toForwardSlashes (juce::String::fromUTF8 (paths[at].c_str())));
                // The pitch is the move that brings the loop's key to the project's scale. A path
                // the library does not know gets no move.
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
        // A loop already playing on some strip is shared from there and counts as ready at once,
        // without a job.
        for (size_t s = 0; s < (size_t) kPlayers && ! shared; ++s)
            if (records[s].stripSamples != nullptr && records[s].path == text)
            {
                mcpLoops[path] = records[s].stripSamples;
                shared = true;
            }
        if (shared)
            continue;
        juce::WeakReference<SongOptionsController> self (this);
        // At the device's rate, as every strip's sample is, so the swap only hands it over.
        const double rate = rig.deviceRate.load();
        // The generation and the decoder are captured by value, as the controller's own may change
        // while the job waits. Nothing of the controller is read on the pool's thread.
        optionPool.addJob ([self, generation = loopPickGeneration, path, text, decode, rate]() mutable {
            auto sample = kobu::sampleAtRate (decode (text), rate);
            juce::MessageManager::callAsync ([self = std::move (self), generation, path, sample = std::move (sample)] {
                if (self == nullptr || self->loopPickGeneration != generation)
                    return; // an older preparation's loop
                // A null sample is stored as well. Leaving it out would make optionLoopsReady say
                // no for good and keep the waiting option from being applied.
                self->mcpLoops[path] = sample;
                // The last loop to arrive sets off the option that waited for it. The waiting mark
                // is cleared first, so the chord screen drawn during the apply shows the option as
                // chosen.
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
    // This also guards the row below: the test is false for an index outside loopPick, so past it
    // the row exists.
    if (! optionChangesStrips (index))
        return;
    // One snapshot supplies the settings of all the swapped strips and is handed to the engine
    // with them, so they describe the same moment.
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
        // If only the pitch changes, the strip's own sample is kept. The pointer then stays the
        // same, and the stem check further down sees that nothing new was loaded.
        auto sample = records[i].stripSamples != nullptr && records[i].path == path ? records[i].stripSamples : decoded->second;
        auto settings = kobu::ui::building::repickSettings (session.players[i], pick, sample.get(), transport.tempo());
        lanes.push_back ({ (int32_t) i, std::move (sample), std::move (settings) });
    }
    // All changed strips may have failed to decode. Nothing is posted then and the records stay.
    if (lanes.empty())
        return;
    const auto swapped = lanes; // the ring takes the lanes themselves
    // A full ring ends the swap before any record is touched, so the records still name what the
    // strips are playing.
    if (! engine.pushOption (kobu::optionFromRepicks (session, std::move (lanes), bar)))
    {
        kobu::diagLog ("mcp: the re-pick could not be posted (the scene ring was full)");
        return;
    }
    auto* stems = rig.stemRouter();
    // The list is replaced only once the engine has taken the swap. landRepicks reads it to know
    // which rows to refresh.
    build.repickedStrips.clear();
    for (const auto& lane : swapped)
    {
        const auto i = (size_t) lane.player;
        const auto& pick = row[i];
        // This must be asked before the next line overwrites the record, or the two would always
        // be equal.
        const bool fresh = lane.sample != records[i].stripSamples;
        records[i].stripSamples = lane.sample;
        auto& state = engine.strip (lane.player);
        // Stems are requested only where the snapshot uses them, and then only for a new sample or
        // when the strip has none marked as present.
        if (stems != nullptr && session.players[i].stems != 0 && (fresh || state.stemMask.load() == 0))
            stems->request (lane.player, state, lane.sample, session.players[i].mode == kobu::ModeLoop);
        records[i].path = juce::String::fromUTF8 (pick.path.c_str());
        records[i].stripNames = juce::String (kobu::sampleNameOfPath (pick.path));
        // The loop was picked from the crate, so the strip no longer counts as hand-loaded and
        // prepareLoopPicks may consider it again.
        records[i].handLoaded = false;
        records[i].loopSeat = 0;
        records[i].loopSeatApplied = 0;
        // The row on screen belongs to the bank in focus. A strip of another bank changes its
        // record but not the display.
        if (lane.player / kRows == focus.screen)
            port.showStripSample (lane.player % kRows, records[i].stripSamples, records[i].stripNames, false);
        kobu::diagLog ("mcp: strip " + juce::String (lane.player + 1) + " re-picked to " + records[i].stripNames + " at PITCH "
                       + juce::String (pick.pitch, 2) + ", armed for bar " + juce::String (bar));
        build.repickedStrips.push_back (lane.player);
    }
    // landRepicks holds the refresh back until this bar.
    build.repickBar = bar;
}

void SongOptionsController::landRepicks()
{
    const int waiting = build.waitingMcpOption;
    // A waiting option goes ahead once its loops are in. If it also swaps strips, the engine's
    // queue must be free, because the swap is posted through it.
    if (waiting >= 0 && optionLoopsReady (waiting) && ! (optionChangesStrips (waiting) && engine.optionQueued.load()))
    {
        build.waitingMcpOption = -1;
        applyProgressionOption (waiting, "it waited");
    }
    if (build.repickedStrips.empty())
        return;
    const int64_t nowBar = transport.barAt (transport.getPosition());
    // While playing, the strips count as landed from their bar on. When stopped the bar does not
    // matter. In both cases a queued option means the engine has not taken the swap yet.
    if ((transport.isPlaying() && nowBar < build.repickBar) || engine.optionQueued.load())
        return;
    for (const int player : build.repickedStrips)
    {
        // The row is refreshed only now, since the strip still played with its old values until
        // the swap landed.
        if (player / kRows == focus.screen)
            port.refreshRow (player % kRows);
        kobu::diagLog ("mcp: strip " + juce::String (player + 1) + " landed by bar " + juce::String (nowBar) + ", PITCH "
                       + juce::String (engine.strip (player).pitchSemitones.value.load(), 2));
    }
    build.repickedStrips.clear();
}

void SongOptionsController::refreshOptionsView()
{
    const auto& slots = blocks.options.slots;
    const int count = (int) slots.size();
    // A single option gives nothing to step through, so the view is told there are none. With two
    // or more, all are shown.
    const int shown = count < 2 ? 0 : count;
    const int current = (int) blocks.options.current;
    std::vector<bool> ready ((size_t) shown, false);
    // Ready here means that a session is present, whatever the slot's state says.
    for (int i = 0; i < shown; ++i)
        ready[(size_t) i] = slots[(size_t) i].hasSession();
    const auto name = count < 2 || current < 0 || current >= count
                          ? juce::String()
                          : juce::String::fromUTF8 (slots[(size_t) current].name.c_str());
    port.showOptions (current, shown, ready, name);
}

// ---- the chord screen ---------------------------------------------------------------------

void SongOptionsController::refreshChordScreen()
{
    // The MCP is written at the project's written root and shown in the key that sounds.
    auto shown = kobu::harmony::transposeTrack (kobu::harmony::ChordTrack (blocks.mcp.track), port.keyOffset());
    // Taken from the shifted key, so single notes are spelled as the sounding key asks.
    const bool flats = kobu::harmony::keyUsesFlats (shown.key);
    std::vector<ChordEntry> cells;
    cells.reserve (shown.spans.size());
    // The screen keeps one period of the spans itself.
    for (const auto& span : shown.spans)
    {
        ChordEntry cell;
        cell.beats = span.beats;
        // A single note is sorted out first: it shows the bare pitch name and is marked as a root
        // only, so it does not read as a major chord.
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

    const int count = (int) blocks.mcp.options.size();
    // An option waiting for its loops or the armed scene shows as the one selected.
    const int index = build.waitingMcpOption >= 0 && build.waitingMcpOption < count ? build.waitingMcpOption
                                                                                     : (int) blocks.mcp.chosen;
    const bool locked = blocks.mcp.source == 1;
    const int master = blocks.master.slot;
    // The master may be unset, and both the loop name and the hue index by it. Without one the
    // name stays empty and the first hue is used.
    const bool hasMaster = master >= 0 && master < kPlayers;
    // Only a locked chord loop is named, by its file without folder and extension:
    // "loops\keys.wav" becomes "keys". Backslashes are turned first so that one search finds the
    // last folder.
    const auto loopName = locked && hasMaster ? records[(size_t) master].path
                                                    .replaceCharacter ('\\', '/')
                                                    .fromLastOccurrenceOf ("/", false, false)
                                                    .upToLastOccurrenceOf (".", false, false)
                                              : juce::String();
    port.showChords (std::move (cells), index, count, locked, loopName,
                     theme::stripHues[(size_t) (hasMaster ? master % kRows : 0)]);
    refreshOptionsView();
}

double SongOptionsController::masterStartBeat() const
{
    const int master = blocks.master.slot;
    if (master < 0 || master >= kPlayers)
        return 0.0;
    const auto& state = engine.strip (master);
    // The start beat counts only while the clip state is 2. In any other state the chords are
    // counted from the transport's beat 0.
    return state.clipState.load() == 2 ? state.clipStartBeat.load() : 0.0;
}

void SongOptionsController::tickChordScreen()
{
    // A waiting option may be applied in here, so this runs before the track is read and the mark
    // is worked out for the chords now in force.
    landRepicks();
    const auto& track = blocks.mcp.track;
    const bool playing = transport.isPlaying();
    // No chord is marked while this stays -1, as when the transport is stopped or the track has no
    // length.
    int sounding = -1;
    if (playing && track.beats > 0.0)
    {
        // The chords run from where the master's clip began, not from the song's start: at beat 18
        // with a master started at 16, the chord at beat 2 is looked up.
        const double beat = transport.beatAt (transport.getPosition()) - masterStartBeat();
        if (const auto* span = track.chordAt (beat))
            sounding = (int) (span - track.spans.data()); // the screen takes it modulo its period
    }
    // The master hook's developer text can hold the screen on a chord or on the queued mark.
    const auto& forced = build.masterHookText;
    if (forced.startsWith ("sounding"))
        sounding = kobu::ui::building::soundingOverride (forced.toStdString());

    // A change waiting for its bar blinks the mark, three slow beats on and three off.
    const int64_t nowBar = transport.barAt (transport.getPosition());
    // Only parts parked for a bar still ahead count, and only during playback. Once the bar is
    // reached the blinking stops.
    const bool armedAhead = playing
        && std::any_of (build.parkedParts.begin(), build.parkedParts.end(),
                        [nowBar] (const auto& part) { return part.set && part.bar > nowBar; });
    const bool held = forced == "queued";
    const bool queued = held || build.waitingMcpOption >= 0 || armedAhead;
    // Slow ticks 0 to 2 are lit, 3 to 5 dark and 6 to 8 lit again. The held mark stays lit
    // throughout.
    const bool lit = queued && (held || (port.slowTicks() / 3) % 2 == 0);
    port.showSounding (sounding, queued, lit);

    // A waiting song option is asked for again four times a second; the
    // next one builds once the producer is idle.
    if (build.requestedOption >= 0 && port.slowTicks() % 6 == 0)
        requestOption (build.requestedOption);
    // This picks up options put back to Empty by a busy producer or a late landing, neither of
    // which starts a build itself.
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
    // The ends do not wrap: from the last of five, index 4, a step forward stays at 4 and is
    // ignored.
    const int to = juce::jlimit (0, count - 1, from + delta);
    if (to == from)
        return;
    const bool ready = optionLoopsReady (to);
    // Missing loops hold the step back, and so does a queue already in use when the option would
    // swap strips. An option that only changes chords passes a busy queue.
    if (! ready || (optionChangesStrips (to) && engine.optionQueued.load()))
    {
        // There is one waiting place, so a further step replaces the option that waited and the
        // ones stepped over are not applied.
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
    // The choice and its track are set before the swap and before the followers are called, as
    // both work from the installed MCP.
    mcp.chosen = index;
    mcp.track = mcp.options[(size_t) index].track;
    ++build.progressionGeneration;
    const bool playing = transport.isPlaying();
    // The bar is worked out once and shared by the loop swap and the followers. Asking twice could
    // give two different bars if playback crossed a line in between.
    const auto bar = transport.launchBar (transport.getPosition());
    repickForProgression (index, bar);
    // The followers' new parts take over on the option's own bar.
    build.followBar = { bar, true };
    port.followMaster();
    // The bar holds for this one call. Left set, a later follow for another reason would aim at a
    // bar already past.
    build.followBar.set = false;
    refreshChordScreen();
    const auto& option = mcp.options[(size_t) index];
    // In a chord-loop list the option's id is handled as a file path, and the loop's file name is
    // shown for a moment.
    if (mcp.source == 1)
        status.sayBriefly (kobu::ui::loading::fileNameOf (juce::String::fromUTF8 (option.id.c_str()))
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
    // A stored index outside the list is brought back to an end before stepping from it.
    const int current = juce::jlimit (0, count - 1, (int) blocks.options.current);
    const int step = direction < 0 ? -1 : 1;
    int target = current + step;
    // Failed options between the ends are passed over: from 0 with option 1 failed, a step forward
    // among four lands on 2. The walk stops at either end, and if that end has failed too, nothing
    // is requested below.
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
    // The request is taken as settled unless one of the waits below sets it again. Any other way
    // out of this method therefore ends the retries.
    build.requestedOption = -1;
    const auto& option = slots[(size_t) n];
    const juce::String number (n + 1);
    // An option without a session is not kept as a waiting request. If its slot is Empty the call
    // prompts the next build, and the option has to be asked for again once it is ready.
    if (! option.hasSession())
    {
        kobu::diagLog ("options: option " + number + " is not built yet");
        if (option.state == kobu::SessionData::OptionSlot::Empty)
            buildNextOption();
        return;
    }

    const auto& session = *option.session;
    std::set<std::string> missing;
    // Only the strips of the bank in focus are looked at, so a missing sample on another bank does
    // not hold the option back.
    for (int j = focus.screen * kRows; j < focus.screen * kRows + kRows && j < (int) session.players.size(); ++j)
    {
        const auto& path = session.players[(size_t) j].samplePath;
        const auto shared = sceneCache.decoded().find (path);
        // A path is missing when neither its own strip, the option samples nor the scene cache
        // holds it. A null entry in the scene cache counts as not held, and a file known not to
        // decode is left out so that it cannot block the option.
        if (! path.empty() && juce::String::fromUTF8 (path.c_str()) != records[(size_t) j].path && optionSamples.count (path) == 0
            && (shared == sceneCache.decoded().end() || shared->second == nullptr) && optionSampleFailures.count (path) == 0)
            missing.insert (path);
    }
    // Setting requestedOption is what makes tickChordScreen ask again. The number, 1 for samples
    // and 2 for the armed scene, lets each reason be logged once per option.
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
                // The arriving sample is only stored. The option goes on at the next retry from
                // the tick, which finds one path fewer missing.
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
                        self->status.sayBriefly (name + " would not decode", theme::mint);
                    }
                });
            });
        return;
    }
    // This is asked after the samples, so an option that gets this far has its sounds at hand. A
    // stopped transport skips the wait.
    if (transport.isPlaying() && (port.launch().songRow < 0 || port.launch().pendingSection < 0))
    {
        waiting (2, " waits for the armed scene");
        return;
    }
    armOption (n);
}
} // namespace kobu::ui
