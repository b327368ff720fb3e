#pragma once

// The one door from a brief to a track: BUILD and RND, every producer result
// held to the build-number gate (producer/TrackBuild.h), landing the
// producer's plan, the writers', the arrangers', the fills' and the
// transitions' results, the song rows on the scene grid, the ARP strips, the
// build by name when no model can write and the status line that follows a
// build. The strip rows, the master bar,
// the scenes panel and the dialogs stay with the window, which hands them in
// through the Port.

#include "common/BarKey.h"
#include "common/Focus.h"
#include "common/Host.h"
#include "common/StatusLine.h"
#include "deck/DeckController.h"
#include "players/BandHarmony.h"
#include "players/Players.h"
#include "players/PlayersController.h"
#include "players/ProjectBlocks.h"
#include "players/SceneSamples.h"
#include "producer/AiProducer.h"
#include "producer/CreateSettings.h"
#include "producer/ProducerCaches.h"
#include "producer/TrackBuild.h"
#include "project/SoundsController.h"
#include "scenes/LaunchState.h"
#include "scenes/SongRowMarks.h"
#include "strips/LeadController.h"
#include "strips/SongOptionsController.h"
#include "strips/SongRows.h"

#include "kobu/Note.h"
#include "kobu/Rig.h"
#include "kobu/SceneGrid.h"
#include "kobu/SessionData.h"
#include "kobu/harmony/SampleMap.h"
#include "kobu/library/SampleRequest.h"
#include "kobu/library/SideFileCache.h"
#include "kobu/library/TagLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kobu::ui
{
class TrackBuilder final
{
public:
    static constexpr int kRows = Focus::kRows;
    static constexpr int kPlayers = Players::kPlayers;

    struct Port
    {
        /** The strip row of the shown screen's slot 0..7 drawn again, or
            showing the instrument of a shelf (a user word when it has one). */
        std::function<void (int row)> refreshRow;
        std::function<void (int row, int shelf, int instrument, const std::string& word)> showInstrument;
        /** The master bar's key, and its BUILD shown busy or free. */
        BarKey bar;
        std::function<void (bool busy)> showBuildBusy;
        /** The scenes panel draws the grid again. */
        std::function<void()> redrawGrid;
        /** The CREATE drawer closes when it is open. */
        std::function<void()> closeCreatePanel;
        /** The settings window opens on the page. */
        std::function<void (int page)> openSettingsPage;
        /** A two-button question; the answer is the pressed button from 0,
            or -1 when the box was closed without one. */
        std::function<void (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                            const juce::StringArray& buttons, std::function<void (int)> answer)>
            askUser;
        /** The present moment of the project, as a cell captures it. */
        std::function<SessionData()> captureMoment;
        /** The scenes panel shows the song's rows: laid out again when open, else opened. */
        std::function<void()> showSongRows;
        /** Selects the used FILLS cell: its lanes become the strips' fills. */
        std::function<void (int row, int col)> selectFillCell;
    };

    /** What the builder shares with the players, the band, the song options
        and the lead beneath it; the window keeps it, so that each
        of them can be built on it before the builder. */
    struct Shared
    {
        BuildState& build;
        AiProducer::Sheet& sheet;
        AiProducer& producer;
        /** The build number: advanced by every build that reaches the
            producer or the no-key question, and by every replaced project. */
        BuildGate& gate;
        ProjectBlocks& blocks;
        SceneGrid& sceneGrid;
        LaunchState& launch;
        SongRowMarks& songMarks;
        const CreateSettings& createSettings;
        /** The pitch class the band's pitches were set for. */
        int& writtenRoot;
        ProducerCaches caches;
        SideFileCache<harmony::SampleMap>& sampleMaps;
    };

    TrackBuilder (Rig& rig, Players& records, SoundRecords& soundRecords, TagLibrary& library, const Focus& focus,
                  const Host& host, StatusLine& statusLine, Shared shared, BandHarmony& band,
                  PlayersController& players, SoundsController& sounds, DeckController& decks, LeadController& lead,
                  SongOptionsController& songOptions, SceneSamples& sceneCache, Port port);

    /** The one door from a brief to a track: refuses with a note when nothing
        can be built, rolls the RND rows, then starts the producer, or, with
        no AI key, offers the build by name. */
    void buildTrack (const juce::String& brief);
    /** Starts a new build generation (see BuildGate::replace) and lets go of
        what the old build left waiting: its sheet, its writers, its ARP
        strips and BUILD's busy look. */
    void replaceBuildSession (const juce::String& why);
    /** The build number the producer's results are held to. */
    const BuildGate& buildGate() const noexcept { return gate; }
    /** Lands the producer's plan: logs and keeps it, resets the build state,
        sets tempo, key and the strips' instruments, releases the MASTER,
        installs the plan's progression options and lays the song rows. */
    void landPlan (const AiProducer::Sheet& plan);
    /** Shows what the build has landed so far; once no writer is pending
        also logs it as "build: done — ", and at the end of the run (runEnded)
        once more when the text has changed since. */
    void buildStatus (const juce::String& extra, bool runEnded = false);
    /** The producer of the current build failed (its onFailed): says so and
        builds by name from the build's request. */
    void producerFailed (juce::String message, const library::SampleRequest& request);
    /** The no-key question's answer: 0 "Open AI settings", 1 "Build by name";
        a question closed unanswered (-1) builds nothing. */
    void buildByName (int answer, const library::SampleRequest& request, uint64_t build);
    /** A random sample for the RND row at the screen position; true when one
        was loaded. */
    bool randomizeStrips (int position);
    /** The strip at the screen position is labelled with the instrument the
        picked sample is tagged with; an untagged one gives the whole shelf
        (0..7), or, with -1, leaves the label as it is. */
    void labelFromPick (int position, const library::SampleTags& pick, int shelf);
    /** Rolls every pad of a KIT player from its own instrument; true when at
        least one pad got a sample. */
    bool rollKitPads (int player);
    /** The build by name's kit or preset row at the position; true when it
        put a kit or loaded the preset. */
    bool buildRowByName (int position);
    /** The name-only build from the plan's head and eight slot parts. */
    void buildFromNames (const AiProducer::Sheet& plan, const std::array<AiProducer::SlotPart, kRows>& parts);
    /** The producer's results after the plan. */
    void applySection (const AiProducer::SectionResult& result);
    void applySong (const AiProducer::SongResult& result);
    void applyFills (const AiProducer::FillsResult& result);
    void applyTransitions (const AiProducer::TransResult& result);
    /** A written slot's part onto a player: its bars, the notes (on the band
        groove when one is locked), the chords it is written over, its roles,
        its polyphony and the build's counters. */
    void writeSlotPart (int strip, int slot, const AiProducer::SectionResult& section);
    /** Matches a sequenced player's polyphony to its new part. */
    void polyFromPart (int strip, const std::vector<Note>& notes, bool sequenced);
    /** The producer's kit on a KIT strip; the pad paths it served. */
    std::vector<std::string> buildProducerKit (int player, int slot, const AiProducer::Sheet& plan, int seed);
    /** Keeps the song's anchor cell once every writer has delivered. */
    void captureAnchorCell();
    void buildSongRows();
    /** Empties the song row this build laid and has not captured yet (and
        removes it when the song added it last); the build then has no song. */
    void takeBackSongRow();
    /** Writes the ARP strips still waiting for the main melody. */
    void writePendingArps (bool force);
    /** The engine's ARP over the plan's chords on the player (screen × 8 + slot). */
    void writeArpStrip (int player, int slot);
    /** A strip a build just filled plays from the next bar, as its play
        button would start it, when it can sound: a sequenced strip with its
        part, and a LOOP where loopsStart (the build by name). Any other
        strip, or one already playing, is left as it is. */
    void playFromLanding (int player, bool loopsStart);
    /** Every writer of the build failed: the build stops arranging and says
        so once, on the status line and in one alert. */
    void everyWriterFailed();

    /** The kept plan of the current build and what its results counted. */
    const AiProducer::Sheet& keptPlan() const noexcept { return sheet; }
    const BuildState& buildState() const noexcept { return build; }
    BuildState& buildState() noexcept { return build; }
    /** Name-only builds run so far. */
    int nameBuildCount() const noexcept { return nameBuilds; }
    AiProducer& getProducer() noexcept { return producer; }
    /** Developer start-up hooks and tests only: every model call of a build
        goes to this fake instead of a service, and a build counts as having
        a key. Nothing the musician can edit installs it. */
    void installFakeModel (AiProducer::ModelHook hook) { fakeModel = std::move (hook); }

private:
    /** A section's sample slot: loads crate entry `index` (on disk) onto the
        player, roots it, seats it, places an FX, logs its FIT against what the
        slot asked of the library and writes the part. */
    void pickFromCrate (int player, int slot, int index, const AiProducer::SectionResult& section,
                        const library::SampleRequest& request, const library::SlotQuery& query,
                        const std::optional<library::FitContext>& fit);
    /** Notes as the player's part: the whole bars of `beats` as its sequence
        length (and loop length unless it plays LOOP), the plan's chords as
        what it is written over, its polyphony matched, the notes pushed and
        the sequenced or parked count raised. */
    void takePart (int strip, std::vector<Note> notes, double beats);
    /** Makes the player a KIT, its slices and notes following, unless it is one. */
    void turnToKit (int player);
    /** A player that takes a sound or a part in a build plays its notes as
        written in the project's key: a SYNTH or a KIT at no pitch, a 1-SHOT
        at its sample's rooting; a key move made before the part landed is
        dropped. A LOOP or SLICE keeps its own seat. */
    void pitchAsWritten (int player);
    /** The name build writes no parts: a strip it fills keeps nothing of the
        plan it replaces (no part, fill, roles, chords or ARP) and leaves KIT,
        so that a sample it loads plays as its kind says. */
    void dropPlanPart (int player, bool leaveKit);
    /** A SYNTH strip the build gave a part leaves its channel headroom: when
        its loudest moment, the notes that sound together struck at their
        written velocities, would peak above -6 dBFS through its fader, the
        fader comes down to meet it (never up). */
    void headroomForPart (int player);
    /** The callbacks of build number `number`, each passing the gate first. */
    AiProducer::Callbacks buildCallbacks (uint64_t number, const library::SampleRequest& request);
    /** The end of a producer run (onDone). */
    void finishBuild();
    /** The RND rows of a press: attempts and successes. */
    std::pair<int, int> rollRandomRows();

    /** Per slot of the shown bank: whether its strip has a sound and whether it is an FX strip. */
    struct BankSounds
    {
        std::array<bool, AiProducer::kStrips> hasSound {}, fx {};
    };
    BankSounds bankSounds (int bank) const;
    /** A FILLS or TRANSITIONS row goes in under `row`; the rows the launch
        state and the song keep below it move with their cells. */
    int insertSongRow (int row);
    /** What the fill and transition cells are built from: the anchor's moment
        and the strips of the shown bank. */
    building::FillCellInput fillInput (int bank);
    /** The start the FILLS and the TRANSITIONS rows share: nothing to lay (the
        reason logged) or no song row to lay it under refreshes the status line
        and gives -1; else the named row goes in under the song row (or under
        the fills row when that lies lower) and the anchor is captured. */
    int openFillRow (bool none, const juce::String& why, const char* area, const char* name, bool underFills);

    Engine& engine;
    Transport& transport;
    Players& records;
    SoundRecords& soundRecords;
    TagLibrary& library;
    const Focus& focus;
    const Host& host;
    StatusLine& statusLine;
    BuildState& build;
    AiProducer::Sheet& sheet;
    AiProducer& producer;
    BuildGate& gate;
    ProjectBlocks& blocks;
    SceneGrid& sceneGrid;
    LaunchState& launch;
    SongRowMarks& songMarks;
    const CreateSettings& createSettings;
    int& writtenRoot;
    SideFileCache<groove::Groove>& grooveMemo;
    SideFileCache<fx::FxShape>& fxShapes;
    SideFileCache<harmony::SampleMap>& sampleMaps;
    BandHarmony& bandControl;
    PlayersController& playersControl;
    SoundsController& soundsControl;
    DeckController& deckControl;
    LeadController& leadControl;
    SongOptionsController& songOptionsControl;
    SceneSamples& sceneCache;
    Port port;
    AiProducer::ModelHook fakeModel;
    int nameBuilds = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TrackBuilder)
};
} // namespace kobu::ui
