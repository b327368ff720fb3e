#pragma once

// The MASTER strip the band follows: choosing and releasing it, hearing
// what it plays, its key and the progression options read from it, the
// band that follows its chords, retuning the strips to a new key and the
// master tick that notices when the master changed under it, and the
// project's part they keep: the key, the written root, the blocks, the
// options and the build's recorded pitches. The chord screen is the song
// options'; the strip rows, the edit window, the master bar, the master
// effects row and the chord screen's map targets stay with the window,
// reached through the Port.

#include "common/BarKey.h"
#include "common/Focus.h"
#include "common/SessionPart.h"
#include "deck/DeckController.h"
#include "passes/PassesController.h"
#include "players/BandHarmony.h"
#include "players/Players.h"
#include "players/PlayersController.h"
#include "players/ProjectBlocks.h"
#include "producer/AiProducer.h"
#include "producer/CreateSettings.h"
#include "producer/TrackBuild.h"
#include "project/SoundsController.h"
#include "strips/MasterProgression.h"
#include "strips/SongOptionsController.h"

#include "kobu/Rig.h"
#include "kobu/SessionData.h"
#include "kobu/harmony/HeardChords.h"
#include "kobu/harmony/Hearing.h"
#include "kobu/library/SideFileCache.h"
#include "kobu/library/TagLibrary.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kobu::ui
{
class LeadController final : public SessionPart
{
public:
    struct Port
    {
        /** The strip row of the shown screen's slot 0..7 drawn again, and
            marked as the master or not; the edit window's row the same. */
        std::function<void (int row)> refreshRow;
        std::function<void (int row, bool master)> markMaster;
        std::function<void (bool master)> markEditMaster;
        /** The master bar's key, and its chord screen's state line. */
        BarKey bar;
        std::function<juce::String()> describeChordScreen;
        /** The semitones between the written root and the bar's key. */
        std::function<int()> keyOffset;
        /** A scene press holds its players until it lands or is dragged back. */
        std::function<bool()> pressPending;
        /** Whether the chord screen's map targets are registered, and registering them again. */
        std::function<bool()> chordTargetsRegistered;
        std::function<void()> registerChordTargets;
        /** After a project is applied: the edit window closed, a row of the
            shown screen given its player's sample, name and whether the load
            failed, and the master effects row shown again. */
        std::function<void()> closeEditWindow;
        std::function<void (int slot, std::shared_ptr<const SampleData> sample, const juce::String& name, bool failed)>
            showStripSample;
        std::function<void()> refreshMasterFx;
    };

    LeadController (Rig& rig, Players& records, ProjectBlocks& blocks, BuildState& build,
                    const AiProducer::Sheet& sheet, BandHarmony& band, PlayersController& players,
                    SoundsController& sounds, DeckController& decks, PassesController& passes,
                    SongOptionsController& songOptions, TagLibrary& library,
                    SideFileCache<harmony::SampleMap>& sampleMaps, SideFileCache<groove::Groove>& grooveMemo,
                    const CreateSettings& createSettings, const Focus& focus, Port port);

    /** Makes the player the MASTER, or releases it when it already is. */
    void setMaster (int player);
    /** The CREATE door: makes the player the MASTER with the plan's anchor;
        nothing when it already leads with that anchor, released and chosen
        again when it leads with another. Nothing above 23. */
    void setMasterFromCreate (unsigned player, int anchor);
    /** The anchor in force, 0..5: AUTO without a master, the record's when
        it is set, else read from the fake or heard voicing and the mode. */
    int masterAnchor() const;
    /** Starts knowing the master's sound: a part is read from its notes, a
        LOOP taken from the fake hearing, its stored hearing or the listener;
        force makes the progression choice run even when nothing changed. */
    void listenToMaster (bool force);
    /** The listener's answer, on the message thread: dropped unless it is of
        the present listen generation and the player still leads. */
    void landHearing (int player, unsigned generation, std::optional<harmony::Hearing> hearing, bool fromCache);
    /** The key the player's sample name states; the none key for a SYNTH, a
        root heard from the audio or no root. */
    harmony::Key statedKey (int player) const;
    /** How the master plays its sound in the project: the played part, its
        tempo and length, and its semitones from the file's pitch. */
    harmony::LoopSpan masterPitch() const;
    /** Turns what is known of the master into the master key, its own chords
        and the progression options. */
    void chooseMasterProgression (bool force);
    /** Lets the band follow the MCP (or sends it back to its written parts
        without a master). */
    void followMaster();
    /** MASTER KEEP KEY: moves the master into the project's key when asked to. */
    void keepMasterKey();
    /** The other heard loops of the player's crate that can offer their chords. */
    std::vector<HeardLoop> crateLoops (int player);
    /** Moves the strips from one tonic to another. */
    void retuneToKey (int oldTonic, int newTonic);
    /** The tonics of the last retuneToKey, -1 before the first. */
    std::pair<int, int> lastRetune() const noexcept { return retuned; }
    /** The master tick, every fifth timer tick: notices that a key move of
        the master has landed, keeps the master's signature and shows on the
        strips which one is the master. */
    void landRetune();
    /** Marks the master's row among the eight shown (and the edit window's
        controls when they show it). */
    void showMasterOnStrips();

    /** The pitch class the band's pitches were set for; the scenes and the
        track builder read and write it too. */
    int& writtenRoot() noexcept { return written; }

    /** The master bar's key and its auto switch, the written root, the
        blocks, and the pitches a key move recorded or a progression's pick
        set, into a capture. */
    void capture (SessionData& session) const override;
    /** Takes the key, the written root, the blocks and the options from a
        project after the players, their sounds and decks took theirs; forgets
        what the old project left; shows the shown screen's strips again. */
    void apply (const SessionData& session) override;

private:
    static constexpr int kPlayers = Players::kPlayers;
    static constexpr int kRows = Focus::kRows;

    Engine& engine;
    Transport& transport;
    Players& records;
    ProjectBlocks& blocks;
    BuildState& build;
    const AiProducer::Sheet& sheet;
    BandHarmony& bandControl;
    PlayersController& playersControl;
    SoundsController& soundsControl;
    DeckController& deckControl;
    PassesController& passesControl;
    SongOptionsController& songOptionsControl;
    TagLibrary& library;
    SideFileCache<harmony::SampleMap>& sampleMaps;
    SideFileCache<groove::Groove>& grooveMemo;
    const CreateSettings& createSettings;
    const Focus& focus;
    Port port;
    std::pair<int, int> retuned { -1, -1 };
    int written = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LeadController)
};
} // namespace kobu::ui
