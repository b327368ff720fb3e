#pragma once

// The players' sounds beside their samples: each player's drum kit as the
// musician sees it linked to the set of samples the audio thread plays, the
// operations on saved kits and single pads, the synth presets saved, loaded
// and stepped through on a player, the arrows of a strip and the crate walk
// with the FIT of its samples against the band, and the player favourites: a player saved
// whole under a free name, the PLAYERS list, and a favourite or a copied
// strip landing on a player at the next launch bar through a launch
// snapshot, checked against what the engine adopted. The rows, the edit
// window, the mixer's names and the samples panel are reached through its
// Port.

#include "common/Asks.h"
#include "common/Focus.h"
#include "common/SessionPart.h"
#include "common/StatusLine.h"
#include "players/BandHarmony.h"
#include "players/Players.h"
#include "players/PlayersController.h"
#include "players/ProjectBlocks.h"
#include "players/SceneSamples.h"
#include "project/Favorite.h"
#include "project/FavoriteStore.h"
#include "project/PadInfo.h"
#include "project/SoundStores.h"
#include "project/WholePlayer.h"

#include "kobu/HearingFiles.h"
#include "kobu/KitSet.h"
#include "kobu/Rig.h"
#include "kobu/SessionData.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/SampleScoring.h"
#include "kobu/library/TagLibrary.h"
#include "kobu/synth/PresetText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kobu::ui
{
/** What a player keeps of its sounds: its kit, the set built for it (and the
    paths it was built from), the pads found missing, the set that waits for
    a full kit ring, the load generation, whether its kit keyed the ducker,
    its pads' crates and walks, and whether its synth sound was chosen. */
struct SoundRecord
{
    using Kit = SessionData::Player::Kit;
    Kit kit;
    std::shared_ptr<const KitSet> kitSet;
    std::array<std::string, 8> kitSetPaths {};
    std::array<bool, 8> kitMissing {};
    std::shared_ptr<const KitSet> pendingKitSets;
    int32_t kitGeneration = 0;
    bool kitKeyedDucker = false;
    std::array<std::vector<wholeplayer::CrateEntry>, 8> padCrates {};
    std::array<int32_t, 8> padPick {};
    bool synthChosen = false;
};

using SoundRecords = std::array<SoundRecord, Players::kPlayers>;

class SoundsController final : public SessionPart
{
public:
    using Kit = SessionData::Player::Kit;
    using CrateEntry = wholeplayer::CrateEntry;

    struct Port
    {
        /** The master bar's key, its tonic 0..11, and its scale's name. */
        std::function<int()> key;
        std::function<std::string()> scaleName;
        /** The pitch class the build's parts were written in. */
        std::function<int()> writtenRoot;
        /** The player's instrument as its row names it, else its shelf's. */
        std::function<juce::String (int player)> instrumentName;
        /** The row at screen position 0..7 reads its player again. */
        std::function<void (int slot)> refreshRow;
        /** The shown player's kit on its row (and on the edit window where it
            shows that row): its eight pads and its kit. */
        std::function<void (int player, const PadInfo* pads, const Kit& kit)> showKit;
        /** The shown player's row flashes pad 0..7. */
        std::function<void (int player, int pad)> flashPad;

        /** The session as it would be saved now. */
        std::function<SessionData()> captureSession;
        /** What the mixer shows of a player: whether it has anything to mix,
            its name and the subtitle under it. */
        struct Channel
        {
            bool hasContent = false;
            juce::String name;
            juce::String subtitle;
        };
        std::function<Channel (int player)> channel;
        /** The shown player's row flashes a word over its name. */
        std::function<void (int player, const juce::String& text)> flashName;
        /** True once the samples panel, and so its PLAYERS list, is made. */
        std::function<bool()> hasFavoritesList;
        /** The PLAYERS list shows these, in this order. */
        std::function<void (std::vector<Favorite>)> showFavorites;
        /** The shown screen's rows read their players again. */
        std::function<void()> refreshScreen;
    };

    /** What the crate walk reads and moves of the band and the build: the
        band's harmony, the project's blocks (the master, the top loop and the
        band groove), the build's state and kept plan, and the samples' maps
        and measured grooves. */
    struct Band
    {
        BandHarmony& harmony;
        ProjectBlocks& blocks;
        const BuildState& build;
        const AiProducer::Sheet& sheet;
        SideFileCache<harmony::SampleMap>& sampleMaps;
        SideFileCache<groove::Groove>& grooveMemo;
    };

    SoundsController (Rig& rig, Players& players, SoundRecords& sounds, PlayersController& playersControl, Band band,
                      SceneSamples& sceneCache, TagLibrary& library, const Focus& focus, Asks& asks,
                      StatusLine& status, Port port);

    SoundRecords& records() noexcept { return sounds; }

    // ---- kits ------------------------------------------------------------------
    /** The one way a kit reaches a player (0..23): reuses the samples of
        unchanged pads, loads the others on a worker, and hands the new set to
        the player's kit ring when it is done (a newer setKit of the player
        wins). With applyPadSettings the pad settings go into the player at
        once; auditionPad 0..7 plays that pad when the set arrived while the
        transport is stopped; mayKeyDucker lets the kit switch the player's
        sidechain source on. */
    void setKit (int player, const Kit& kit, bool applyPadSettings, const juce::String& why, int auditionPad,
                 bool mayKeyDucker);
    /** A set of the kit's samples as already loaded, touching no file; when
        missing is given, its eight flags mark the pads with a path and no
        loaded sample. */
    std::shared_ptr<const KitSet> resolveKitSamples (const Kit& kit, bool* missing) const;
    /** The player's kit with the pad settings it plays with now. */
    Kit currentKit (int player) const;
    /** Shows the player's kit on its strip when it is on the shown screen. */
    void refreshKitFace (int player);
    /** Hands the sets that found the kit ring full to it when it has room. */
    void retryPendingKitSets();
    /** Plays pad 0..7 of the player, as a note on of that pad. */
    void hitKitPad (int player, int pad);
    /** The player leaves KIT: a ducker its kit keyed stops keying, unless the
        player's own sample is a kick. */
    void releaseKitDucker (int player, bool byScene = false);
    /** True when the sample the player holds is a kick. */
    bool sampleIsKick (int player) const;
    /** A KIT player goes back to the mode it had before. */
    void leaveKit (int player);

    bool openKit (int player, const juce::String& name);
    void stepKit (int column, int direction);
    void saveKit (int column, bool saveAs);
    bool storeKit (int player, const juce::String& name);
    void dropOnPad (int player, int pad, const juce::File& file);
    void stepKitPad (int player, int pad, int direction);
    void fillKitFromLibrary (int player);

    const Kit& kitOf (int player) const { return at (player).kit; }
    const std::shared_ptr<const KitSet>& kitSetOf (int player) const { return at (player).kitSet; }
    const std::shared_ptr<const KitSet>& pendingKitSetOf (int player) const { return at (player).pendingKitSets; }
    const std::array<bool, 8>& kitMissingOf (int player) const { return at (player).kitMissing; }
    bool kitKeyedDuckerOf (int player) const { return at (player).kitKeyedDucker; }
    const std::vector<CrateEntry>& padCrateOf (int player, int pad) const
    {
        return at (player).padCrates[(size_t) pad];
    }
    int padPickOf (int player, int pad) const { return at (player).padPick[(size_t) pad]; }
    KitStore& getKitStore() { return kitStore; }

    /** The request the project's tempo and key make of the library. */
    library::SampleRequest projectRequest() const;
    /** The library's samples served lately when the AI settings ask to avoid
        repeats ("ai.json" read afresh); null otherwise. */
    const library::ServedMemory* servedMemoryIfAvoiding() const;

    // ---- synth presets -----------------------------------------------------------
    /** SAVE (askName false) and SAVE AS... of the strip at the column. */
    void saveSynthPreset (int column, bool askName);
    /** Stores the player's live sound under a name already in stored form. */
    bool storeSynthPreset (int player, const juce::String& name);
    /** The user's preset of exactly that name, else the built-in one, onto
        the player, which becomes SYNTH. */
    bool loadSynthPreset (int player, const juce::String& name);
    /** The preset delta places after the player's one: the user's presets,
        then the built-in ones, wrapping. */
    void stepSynthPreset (int column, int delta);
    /** A built-in sound that suits the player's instrument, the first time
        it becomes SYNTH with the INIT patch. */
    void giveFirstSynthSound (int player);
    /** The live patch is INIT, polyphony aside. */
    static bool isInitPatch (const PlayerState& player);
    /** Each player's kit, its pads' paths and whether it keyed the ducker,
        into a capture. */
    void capture (SessionData& session) const override;
    /** A read project's kits onto the players, after the players took
        theirs: the pads' crates and missing marks forgotten, the synth sound
        counted as chosen unless it is INIT, and a kit in the project or on
        the player loaded again with its pad settings. */
    void apply (const SessionData& session) override;
    /** The built-in sound a first sound of the instrument (-1: the family's
        own) uses. */
    static const synth::FactoryPreset& firstSoundPreset (int instrument, int family);
    bool synthChosenOf (int player) const { return at (player).synthChosen; }
    SynthPresetStore& getPresetStore() { return presetStore; }

    // ---- the arrows and the crate walk ------------------------------------------
    /** The arrows of the strip at screen position slot, by step entries
        (0 reloads the current one): the synth presets of a SYNTH, the kits
        of a KIT, else the strip's crate, or with none the library rows of its
        instrument in their ranked order. */
    void cycleSample (int slot, int step);
    /** The instrument menu's pick for strip row 0..7: the player's shelf,
        instrument and word, an emptied crate, and a SYNTH or KIT player
        brought back to the sample mode it came from. */
    void pickInstrument (int row, int shelf, int instrument, const std::string& word);
    /** The FIT context of the strips of the screen shown that counts lets
        serve (LOOP players of the bass, harmony, melody and other shelves
        whose sample map has notes; the MASTER weighs 2); none when the
        master bar's key gives no scale. */
    std::optional<library::FitContext> fitContext (const std::function<bool (int player)>& counts);
    /** Logs one "fit: " line for a row loaded on the player; wordsAlone is
        the path the words alone would have chosen, or null. */
    void fitLine (const char* who, int player, const library::SampleTags& row, const library::FitContext& context,
                  const std::string* wordsAlone);
    /** Ranks the player's crate by FIT against its own sample and the band:
        its own sample first, then at most limit rows of its instrument (no
        one-shots). Nothing changes without an instrument or a context. True
        when the crate then holds two entries or more. */
    bool parkMasterCrate (int player, int limit);
    /** The notes moved onto the band groove while one is locked, else as they are. */
    std::vector<Note> grooveNotes (std::vector<Note> notes) const;
    /** The band groove becomes the groove: every grooved strip's part moves
        from the earlier groove onto it and is handed over at once. */
    void relockBandGroove (groove::Groove groove, const juce::String& name);
    /** The crate walk's master swap line, and its groove lock to a new top loop. */
    void logMasterSwap (int player, const std::string& path);
    void relockToLoop (const std::string& path);

    // ---- favourites and whole-player changes -------------------------------------
    /** Saves the player as a new favourite under a free name. */
    void savePlayerFavorite (int player);
    bool saveFavorite (int player, const juce::String& name, juce::String& error);
    /** The player whole, mute and solo off, with its strip card. */
    wholeplayer::Preset captureWholePlayer (int player) const;
    /** Rebuilds the samples panel's PLAYERS list, newest first. */
    void publishFavorites();
    bool loadFavoriteOntoPlayer (const juce::String& name, int player, juce::String& error);
    bool copyWholePlayer (int from, int to);
    /** Queues a whole-player change; files are decoded on a worker first. */
    void applyWholePlayer (int player, const wholeplayer::Preset& preset, std::shared_ptr<const SampleData> sample,
                           std::shared_ptr<const KitSet> kit);
    /** Posts the next queued change as a launch snapshot when none is pending. */
    void postNextWholePlayer();
    /** True when the pending change has just landed; an overtaken one goes
        back to the front of the queue. */
    bool checkWholePlayerLanded();
    void landWholePlayer();
    bool wholePlayerPending() const noexcept { return pendingWhole.has_value(); }
    size_t wholePlayersQueued() const noexcept { return wholeQueue.size(); }
    FavoriteStore& getFavoriteStore() { return favoriteStore; }

private:
    /** Where a kit load's completion lands on the message thread. */
    struct KitLoad;
    void finishKitLoad (const KitLoad& load);
    /** "Replace <name>?" over the musician's own kind of sound of that name;
        store runs with the player and the name when it is answered Replace. */
    void askToReplace (const char* kind, int player, const juce::String& name,
                       bool (SoundsController::*store) (int player, const juce::String& name));
    const SoundRecord& at (int player) const { return sounds[(size_t) player]; }

    Engine& engine;
    Transport& transport;
    Players& players;
    SoundRecords& sounds;
    PlayersController& playersControl;
    Band band;
    SceneSamples& sceneCache;
    TagLibrary& library;
    const Focus& focus;
    Asks& asks;
    StatusLine& status;
    Port port;
    KitStore kitStore { KitStore::defaultFolder() };
    SynthPresetStore presetStore { SynthPresetStore::defaultFolder() };
    FavoriteStore favoriteStore { FavoriteStore::defaultFolder() };
    std::deque<PlayerLoad> wholeQueue;
    std::optional<PlayerLoad> pendingWhole;
    int32_t pendingAdoptions = 0;
    uint64_t wholeSerial = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SoundsController)
};
} // namespace kobu::ui
