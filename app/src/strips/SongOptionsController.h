#pragma once

// The options of a track: the MCP's progression options (the plan's own
// chords and the table's choices, installed, stepped and applied, or left
// waiting for their loops or the armed scene, the strips' loops re-picked
// for each), the song options (option 1 the CREATE itself, the others built
// one at a time from a library loop or a part the producer's writer writes,
// armed on the song's next section or the launch bar), the chord screen they
// show on, and the stored scene cells rendered over the MCP. The strip rows,
// the master bar with its chord screen, the scenes' launch state and the
// project's capture stay with the window, reached through the Port.

#include "common/BarKey.h"
#include "common/Focus.h"
#include "common/StatusLine.h"
#include "master/ChordEntry.h"
#include "passes/PassesController.h"
#include "players/BandHarmony.h"
#include "players/Players.h"
#include "players/ProjectBlocks.h"
#include "players/SceneSamples.h"
#include "producer/AiProducer.h"
#include "producer/TrackBuild.h"
#include "project/SoundsController.h"

#include "kobu/Rig.h"
#include "kobu/SampleData.h"
#include "kobu/SceneGrid.h"
#include "kobu/SessionData.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/library/SideFileCache.h"
#include "kobu/library/TagLibrary.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kobu::ui
{
class SongOptionsController final
{
public:
    /** What the scenes' launch state says of the song: its row (-1 none),
        the section waiting to launch (-1 none) and the armed bar. */
    struct SongLaunch
    {
        int songRow = -1;
        int pendingSection = -1;
        int64_t armedBar = -1;
    };

    struct Port
    {
        /** The strip row of the shown screen's slot 0..7 drawn again. */
        std::function<void (int row)> refreshRow;
        /** The master bar's key. */
        BarKey bar;
        /** What the chord screen shows: the progression's chords, the
            current (or queued) choice of `count`, whether they are the
            leading loop's and its name, and the master's colour; the band
            options' row; the sounding chord and a change waiting to sound. */
        std::function<void (std::vector<ChordEntry> chords, int index, int count, bool locked,
                            const juce::String& loopName, juce::Colour colour)>
            showChords;
        std::function<void (int index, int count, const std::vector<bool>& ready, const juce::String& name)>
            showOptions;
        std::function<void (int chord, bool waiting, bool lit)> showSounding;
        /** The semitones between the written root and the bar's key. */
        std::function<int()> keyOffset;
        /** The song's launch state now, and arming a step of it for a bar. */
        std::function<SongLaunch()> launch;
        std::function<void (int step, int64_t bar)> armSongStep;
        /** Shows a sample on the row at screen position 0..7. */
        std::function<void (int slot, std::shared_ptr<const SampleData> sample, const juce::String& name, bool failed)>
            showStripSample;
        /** The project as it is now. */
        std::function<SessionData()> captureMoment;
        /** The build gate: whether build `number` is still the current one
            (logging the late step when not), and the current number. */
        std::function<bool (uint64_t number, const char* step)> isCurrentBuild;
        std::function<uint64_t()> buildNumber;
        /** The slow ticks counted so far (the waiting mark's blink). */
        std::function<int()> slowTicks;
        /** The band follows the MCP, and the strips mark the master. */
        std::function<void()> followMaster;
        std::function<void()> showMasterOnStrips;
    };

    SongOptionsController (Rig& rig, Players& records, ProjectBlocks& blocks, BuildState& build,
                           const AiProducer::Sheet& sheet, AiProducer& producer, BandHarmony& band,
                           SoundsController& sounds, PassesController& passes, SceneGrid& sceneGrid,
                           SceneSamples& sceneCache, TagLibrary& library,
                           SideFileCache<harmony::SampleMap>& sampleMaps, const Focus& focus, StatusLine& status,
                           Port port);

    // ---- the progression options -----------------------------------------------------
    /** The progression options a plan's chords give. */
    static SessionData::Mcp optionsFromSheet (const AiProducer::Sheet& plan);
    /** Installs a list of progression options, the reason logged. */
    void setProgressionOptions (SessionData::Mcp options, const juce::String& reason);
    /** The names of the option sources 0..3 ("none", "A (the chord loop,
        locked)", …); "none" for any other number. */
    static const char* sourceName (int source) noexcept;
    /** The chords as logged: the track moved by shift semitones, each span's
        symbol in its key (or "N.C.") and "(" + its beats + ")". */
    static juce::String chordsText (harmony::ChordTrack track, int shift);
    /** Whether every loop the option names is decoded; true outside the rows. */
    bool optionLoopsReady (int index) const;
    /** Whether the option would put another loop or pitch on some strip. */
    bool optionChangesStrips (int index) const;
    /** Fills the loop picks of the options in force and starts their decodes. */
    void prepareLoopPicks();
    /** Swaps the strips' loops for the option from the bar on. */
    void repickForProgression (int index, int64_t bar);
    /** The timer's check: applies the option that waited once its loops are
        in and the armed scene is taken (or it changes no strip). */
    void landRepicks();
    /** Reads one loop for the options on optionPool's thread (null: it did not decode). */
    using OptionDecoder = std::function<std::shared_ptr<const SampleData> (const juce::String& path)>;
    /** Tests wrap the sample loader, to count decodes or to fail one. */
    void setOptionDecoderForTests (OptionDecoder decoder) { optionDecoder = std::move (decoder); }
    /** The decoded loops of the picks by path; a null sample did not decode. */
    const std::map<std::string, std::shared_ptr<const SampleData>>& mcpLoopsForTests() const noexcept
    {
        return mcpLoops;
    }
    int loopPickGenerationForTests() const noexcept { return loopPickGeneration; }

    // ---- the chord screen ----------------------------------------------------------------
    /** Hands the master bar's chord screen the MCP in the key that sounds,
        the option in force and the count, the lock to the master's loop
        and the master's colour. */
    void refreshChordScreen();
    /** The chord screen's step of the master tick: the chord that sounds. */
    void tickChordScreen();
    /** The beat the master's present launch began on; 0 without one. */
    double masterStartBeat() const;
    /** Steps the chosen progression option by -1 or +1 within the list. */
    void stepProgressionOption (int delta);
    /** Makes an option the progression in force, logged. */
    void applyProgressionOption (int index, const juce::String& reason);
    /** Steps the option slots by the direction (at least two slots; slots
        that failed are skipped while inside the list) and asks for the one
        reached. */
    void stepOption (int delta);

    // ---- the song options ----------------------------------------------------------------
    /** One entry per option slot: its anchor, its leader's column (-1 none),
        its pick and why; rebuilt when a project is applied. */
    const std::vector<AiProducer::LeadOption>& optionEntries() const noexcept { return optionList; }
    /** A project's option slots are the ones in force: their entries are
        rebuilt and nothing of the old project's option building waits. */
    void applyOptions (const SessionData::OptionSlots& options);
    /** Hands the chord screen the song options: the shown count (0 below
        two), each option's built flag and the current option's name. */
    void refreshOptionsView();
    /** After a CREATE: option 1 is the CREATE itself, the producer's offers
        follow as options still to build. */
    void recordCreateAsOption();
    /** Empties the song-option list and stops building and waiting for any
        option; the options view shows none. */
    void clearSongOptions();
    /** Asks for song option `index` (0-based): arms it at once, or lets it
        wait for its samples or the song's armed step. */
    void requestOption (int index);
    /** The song option waiting to be armed, -1 none. */
    int requestedOption() const noexcept { return build.requestedOption; }
    /** Starts the build of the option due next, when none builds. */
    void buildNextOption();
    /** Builds song option n's snapshot: a loop from the library or a part
        the producer writes leads on the option's strip. */
    void buildOption (int n);
    /** The parts the song's scene cells hold for the visible bank's melodic
        strips and the master. */
    std::vector<SessionData::OptionCell> collectCellParts() const;
    /** A strip of the band that plays a pitched part of its own: not the
        groove strip, not a KIT, on a shelf above the drums. */
    bool isMelodicStrip (int strip) const;
    /** The scene row of an option cell's kind (0 song, 1 fills, 2
        transitions), -1 when the build laid none. */
    int songRow (int kind) const;
    /** What an option build started with, handed to its landing. */
    struct OptionBuild
    {
        int n = -1;
        int leader = -1;
        std::shared_ptr<SessionData> session;
        int oldMaster = -1;
        bool oldMasterWasLoop = false;
        uint64_t number = 0;
    };
    /** Lands a loop option once its loop was decoded (null: it was not). */
    void buildOptionLoop (const OptionBuild& started, const std::string& path, std::shared_ptr<const SampleData> sample);
    /** Lands a written option with the writer's result. */
    void buildOptionLeader (const OptionBuild& started, const AiProducer::SectionResult& result);
    /** A result of a build that is no longer the current one: its option,
        when it still builds for it, goes back in the queue so that the next
        build can start. True when the result came that late. */
    bool landsLate (const OptionBuild& started, const char* step);
    /** Gives a failed option another kind or strip (true), or removes it. */
    bool planOption (int n);
    /** Makes option n the one that plays. */
    void armOption (int n);
    /** Writes an option's parts into the song's scene cells. */
    void applyCellParts (const std::vector<SessionData::OptionCell>& cells);
    /** Whether the live strip differs from the snapshot's player. */
    bool stripDiffersFrom (const SessionData& session, int strip) const;
    const std::map<std::string, std::shared_ptr<const SampleData>>& optionSamplesForTests() const noexcept
    {
        return optionSamples;
    }
    const std::map<int, int>& replanCountsForTests() const noexcept { return replanCounts; }

    // ---- the cells over the MCP --------------------------------------------------------
    /** Renders the stored scene cells' parts over the MCP, once per MCP version. */
    void renderCellsOverTrack();

private:
    static constexpr int kPlayers = Players::kPlayers;
    static constexpr int kRows = Focus::kRows;

    Rig& rig;
    Engine& engine;
    Transport& transport;
    Players& records;
    ProjectBlocks& blocks;
    BuildState& build;
    const AiProducer::Sheet& sheet;
    AiProducer& producer;
    BandHarmony& bandControl;
    SoundsController& soundsControl;
    PassesController& passesControl;
    SceneGrid& sceneGrid;
    SceneSamples& sceneCache;
    TagLibrary& library;
    SideFileCache<harmony::SampleMap>& sampleMaps;
    const Focus& focus;
    StatusLine& status;
    Port port;

    std::vector<AiProducer::LeadOption> optionList;
    /** The loops the progression options' picks decoded, by path, for the
        preparation of generation loopPickGeneration. */
    std::map<std::string, std::shared_ptr<const SampleData>> mcpLoops;
    int loopPickGeneration = 0;
    OptionDecoder optionDecoder;
    /** Per song option the times it was re-planned. */
    std::map<int, int> replanCounts;
    /** The decoded samples the song options need, by path. */
    std::map<std::string, std::shared_ptr<const SampleData>> optionSamples;
    /** Paths a song option's request could not decode: the request stops
        waiting for them. */
    std::set<std::string> optionSampleFailures;
    /** The waiting line the request already wrote: the option and what it
        waits for (1 samples, 2 the armed scene), so each is written once. */
    std::pair<int, int> optionWaitLogged { -1, 0 };
    /** One thread that decodes the options' loops, one at a time. */
    juce::ThreadPool optionPool { 1 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (SongOptionsController)
};
} // namespace kobu::ui
