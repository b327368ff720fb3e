#pragma once

// The decks of the strips that play whole tracks, and their DJ key: a
// strip's deck settings, one deck command per press with its log line, the
// master transport started and stopped for CUE and hot cues, cue pads
// written into the track's user record, the waits a full command ring or a
// loop pad leaves for the next tick; whether a strip's file plays as a track
// and on which grid, its deck loaded, regridded and unloaded, the grid edit
// and the stems it plays; and every player's LINK, MASTER and KEY, the key
// of each strip's track and AUTO. The strip rows, the edit window and the
// master bar stay with the window, which hears through the Port what they
// are to show.

#include "common/BarKey.h"
#include "common/Focus.h"
#include "common/Host.h"
#include "common/SessionPart.h"
#include "common/StatusLine.h"
#include "deck/DeckAct.h"
#include "deck/DeckPeaks.h"
#include "deck/KeyState.h"
#include "deck/StemState.h"
#include "deck/TrackFaceState.h"
#include "passes/PassesController.h"
#include "passes/TrackStore.h"
#include "passes/TrackUser.h"
#include "players/Players.h"
#include "players/PlayersController.h"
#include "producer/TrackBuild.h"

#include "kobu/Rig.h"
#include "kobu/library/TagLibrary.h"
#include "kobu/ui/DeckCue.h"
#include "kobu/ui/DeckLaunch.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kobu::ui
{
class DeckController final : public SessionPart
{
public:
    /** A deck's views, as the Port's functions name them: a strip row of
        the shown screen (0..7), or the edit window while it shows that row. */
    static constexpr int kEditWindow = -1;

    struct Port
    {
        /** What a view shows of its strip's deck: the deck settings and the
            cue set on its deck controls; the track face (a row's face reads
            the player's deck status every frame, the window's deck controls
            show the face's track and grid too); the stems chosen, sounding
            and separated, on the view's stem pickers and deck controls; the
            peak sources over the stems it plays and, greyed, the ones it
            mutes; the blocks separated so far on the track's overview; the
            key cell, in the MASTER strip's colour; the player's controls
            drawn again; TRACK mode with the deck's tempo (0 without a track). */
        std::function<void (int view, deck::Launch launch, int loopIndex, int jumpIndex)> showSettings;
        std::function<void (int view, const deck::Cues& cues)> showCues;
        std::function<void (int view, const TrackFaceState& face, PlayerState& player)> showFace;
        std::function<void (int view, const StemState& state)> showStems;
        std::function<void (int view, deck::PeakSource audible, uint64_t key, const void* set, deck::PeakSource ghost)>
            showStemPeaks;
        std::function<void (int view, std::vector<bool> blocks, int blockFrames)> showReadyBlocks;
        std::function<void (int view, const KeyState& key, juce::Colour masterColour)> showKey;
        std::function<void (int view)> refreshControls;
        std::function<void (int view, bool on, double bpm)> showTrackMode;
        /** A row's header: the title and artist of the track its deck holds. */
        std::function<void (int row, const juce::String& title, const juce::String& artist)> showTrackTexts;
        /** The edit window opened on a row, turned to its sample view, and
            its track face's grid edit opened. */
        std::function<void (int row)> openEditWindow;
        std::function<void()> showSampleView;
        std::function<void()> openGridEdit;
        /** The master bar's key. */
        BarKey bar;
        /** The band retuned from the old tonic to the new one (AUTO moved the bar's key). */
        std::function<void (int oldTonic, int newTonic)> retuneToKey;
    };

    /** The build state is read for a master key move still on its way, which a deck's PITCH joins. */
    DeckController (kobu::Rig& rig, Players& records, PlayersController& players, PassesController& passes,
                    BuildState& build, TagLibrary& library, const Focus& focus, StatusLine& status, Host& host,
                    Port port);

    /** A strip's DJ key LINK (refused for the MASTER strip), MASTER (at
        most one strip) and KEY by hand in semitones (only on a deck with a
        track; turns LINK off); each logs a "key: " line. */
    void setKeyLink (int strip, bool on);
    void setKeyMaster (int strip, bool on);
    void setKeyByHand (int strip, int semitones);
    /** Writes a deck's pitch for the DJ key, logged, and refreshes its row. */
    void setDeckPitch (int strip, float pitch);
    /** PITCH moved by hand on a linked strip: once it no longer sits on the
        link's shift, LINK goes off. */
    void pitchMovedByHand (int strip);
    /** The master bar's AUTO lamp was switched. */
    void keyAutoChanged (bool on);
    /** The key of a strip's track: root -1 when none is known (pending
        while it is still being found), above 11 when the track has none. */
    struct PlayerKey
    {
        int root = -1;
        bool minor = false;
        int mode = 0;
        bool pending = false;
        bool noKey = false;
    };
    PlayerKey playerKey (int strip);
    /** AUTO moves the master bar's key to what the MASTER strip sounds; every
        linked strip moves its PITCH's whole part to the bar's key; the key
        cells show the result. Logs only what changed. */
    void resolveKeyLinks();
    void refreshKeyCells();
    /** What a strip's key cell shows. */
    KeyState keyCellState (int strip);
    /** The master bar's key as a root and a minor flag. */
    std::pair<int, bool> barKey() const;
    /** The semitones, -5..+6, that move a track's key onto the bar's key,
        comparing relative minors. */
    static int linkShift (int trackRoot, bool trackMinor, int barRoot, bool barMinor) noexcept;
    /** "-" for no key, else the key label. */
    static juce::String keyText (int root, bool minor);
    /** The PITCH with two decimals, "+" when not negative. */
    static juce::String pitchText (float pitch);

    /** A strip's deck settings: when cues, loops and jumps land, and the
        rows of the loop and jump lengths. Saved with the project. */
    struct DeckSettings
    {
        kobu::ui::deck::Launch launch = kobu::ui::deck::Bar;
        int loopIndex = 3; ///< row of kLoopLengths, 0..7 (2 bars)
        int jumpIndex = 5; ///< row of kJumpLengths, 0..6 (32 bars)
    };
    /** The deck side of a strip: whether its file plays as a track and with
        which grid, what its deck holds, its track's key and what its deck
        actions wait for. */
    struct TrackSlot
    {
        const kobu::SampleData* sampleSeen = nullptr; ///< the sample the slot was last filled for; null: none
        std::string path; ///< the file's path with forward slashes
        bool defaultAsTrack = false; ///< longer than 60 s and not surely a loop
        int userPlayAs = 0; ///< the track's user record: 0 no choice, 1 track, 2 sample
        double storedBpm = 0.0, storedFirst = 0.0; ///< the effective analysis's grid; 0, 0 without a tempo
        bool hasStoredGrid = false; ///< the stored grid came from an effective analysis
        std::shared_ptr<const kobu::SampleData> deckTrack; ///< what the deck was handed; null: empty
        double deckBpm = 0.0, deckFirst = 0.0; ///< the grid last sent to the deck
        std::vector<kobu::TrackAnalysis::Cue> sections; ///< the effective analysis's sections
        int barCount = 0;
        double analysedFirst = 0.0; ///< the first downbeat as measured, before any grid edit
        kobu::PlayMode savedMode = kobu::ModeOneShot; ///< the mode before the strip became a deck
        bool modeSaved = false;
        bool cueSynced = false; ///< the deck's CUE was brought back since the last load
        int cueSyncTicks = 0; ///< ticks since then, up to kCueSettleTicks
        bool stemFlagWanted = false; ///< at the next load the sidechain flag follows the stems
        std::array<int32_t, 8> stemCues { -2, -2, -2, -2, -2, -2, -2, -2 }; ///< pads' frames last handed to the stems
        const void* stemCueSet = nullptr; ///< the stem set they were handed to
        std::string key; ///< the track's key in the tracks store; empty when it has none
        double pendingSeek = -1.0; ///< a seek the full ring refused; -1 none
        int waitingLoopBar = std::numeric_limits<int>::min(); ///< a loop pad waiting to land; INT_MIN none
        double waitingLoopBars = 0.0;
        double waitingSince = 0.0; ///< milliseconds of the high-resolution counter
        bool cueHeld = false;
        bool cueStartedMaster = false;
        int cueReleasedTicks = 0;
        bool launchPending = false; ///< a launch value the full ring refused
    };

    /** A press of a strip row's deck controls (slot 0..7 of the shown screen). */
    void deckAction (int slot, deck::Act act, int value);
    /** A set cue without a loop fired, one that brings its loop, and the cue
        pad menu's set, move (a set on the new bar) and clear (bar below 0). */
    void deckHotCue (int slot, int bar);
    void deckLoopPad (int slot, int bar, double loopBars);
    void deckSetCue (int slot, int cueIndex, int bar, double loopBars);
    /** A bar clicked on a gridded track; a time clicked without a grid; a
        stopped deck moved on its face (many seeks, the newest one kept when
        the ring is full). */
    void deckJumpToBar (int slot, int bar);
    void deckJump (int slot, double seconds);
    void deckJumpTo (int slot, double seconds);
    /** Shows the strip's deck settings on its row's controls when it is on
        the shown screen, and on the edit window's when that shows its row. */
    void pushDeckSettings (int strip);
    /** Shows the strip's cue set (the cues of its track's record) on its
        row's deck controls when it is on the shown screen, and on the edit
        window's when that shows its row. */
    void pushCuesToDeck (int strip);
    /** Starts the master transport for a hot cue when it is stopped. */
    void startMasterForHotCue (int strip);
    /** The deck-action half of a deck's 24-a-second upkeep: a pending seek
        and launch value, the master CUE started, a loop pad's landing. */
    void tickDeck (int strip);
    /** The deck upkeep, 24 times a second: each strip's file loaded onto its
        deck or unloaded as it plays as a track or a sample, grid changes
        sent, the deck ticks, the rows' track labels and the track faces. A
        full ring leaves a step for the next call. */
    void syncDecks();
    /** A row's deck state read again after a change of it (LOOP pressed on
        a track's controls): the strip row and, when it shows that row, the
        edit window's control row. */
    void refreshDeck (int row);
    /** The ticks a freshly loaded deck settles before its CUE is kept. */
    static constexpr int kCueSettleTicks = 6;
    /** Whether the strip's file plays as a track, and on which grid (bpm 0:
        none yet). Refills the strip's slot when its sample changed. */
    struct TrackChoice
    {
        bool asTrack = false;
        double bpm = 0.0;
        double firstSec = 0.0;
    };
    TrackChoice trackChoice (int strip);
    /** -1 no file on the slot's strip, 0 it plays as a sample, 1 as a track. */
    int playsAsTrack (int slot) const;
    /** The musician's choice for the slot's file: kept in the per-path
        results, the track's user record and the library's tag row. */
    void setPlayAs (int slot, bool asTrack);
    /** Back to a sample: the mode the strip had before it became a deck. */
    void playAsSample (int slot);
    /** A grid edit of the slot's track; neither value given is RESET. */
    void setTrackGrid (int slot, std::optional<double> bpm, std::optional<double> firstSec);
    /** The GRID button of a track row: the edit window on that row. */
    void editTrackGrid (int slot);
    /** The stems the strip (0..23) plays: mask bits DRUMS 1, BASS 2, VOCALS 4, MUSIC 8. */
    void setStems (int strip, int mask);
    /** What the strip's stem pickers show. */
    StemState stemPickerState (int strip);
    /** The state refreshStemFace last gave the strip's pickers. */
    const StemState& stemStateOf (int strip) const { return stemStates[(size_t) strip]; }
    /** The shown rows' stem states, stem faces and separated blocks. The slow tick calls it. */
    void refreshStemFace();
    /** The key of the strip's track in the tracks store; empty for none. */
    std::string trackKeyOf (int strip) const;
    /** The cached record of the key, read from the tracks store on first use. */
    tracks::TrackUser& trackUserFor (const std::string& key);
    /** Saves the cached record of the key; a failed save is logged and the
        record stays cached. */
    void keepTrackUser (const std::string& key);
    /** Shows the tracks' cue pads again after a change of their records. */
    void refreshTrackFaces();

    const DeckSettings& deckSettingsOf (int strip) const { return deckSettings[(size_t) strip]; }
    DeckSettings& deckSettingsOf (int strip) { return deckSettings[(size_t) strip]; }
    const TrackSlot& trackSlotOf (int strip) const { return trackSlots[(size_t) strip]; }
    /** The tracks store, opened on first use. */
    tracks::TrackStore& tracks();
    /** The cached record of the key; null when it was not read yet. */
    tracks::TrackUser* cachedTrackUser (const std::string& key);
    /** Posts the strip's launch value; kept pending for tickDeck when the ring is full. */
    void postDeckLaunch (int strip);
    /** Each player's deck launch, loop and jump lengths, into a capture. */
    void capture (SessionData& session) const override;
    /** A read project's deck settings: each player's posted to its deck,
        with its cue pads shown again. */
    void apply (const SessionData& session) override;
    /** Tests: the strip's track key. */
    void setTrackKeyForTests (int strip, std::string key) { trackSlots[(size_t) strip].key = std::move (key); }

private:
    template <typename T> using PerPlayer = std::array<T, Players::kPlayers>;

    kobu::Rig& rig;
    kobu::Engine& engine;
    kobu::Transport& transport;
    Players& records;
    PlayersController& playersControl;
    PassesController& passesControl;
    BuildState& build;
    TagLibrary& library;
    const Focus& focus;
    StatusLine& status;
    Host& host;
    Port port;

    PerPlayer<DeckSettings> deckSettings {};
    PerPlayer<TrackSlot> trackSlots {};
    std::map<std::string, tracks::TrackUser> trackUsers;
    std::unique_ptr<tracks::TrackStore> trackStore; ///< opened on first use, through tracks()
    /** The DJ key's per-strip key of the stored analysis, filled once per sample. */
    struct KeyCache
    {
        const void* sample = nullptr;
        int root = -1;
        bool minor = false;
        int mode = 0;
        bool known = false;
    };
    PerPlayer<KeyCache> keyCaches {};
    /** The key last logged for each strip. */
    PerPlayer<PlayerKey> songKeys {};
    int autoLampTrack = -1;
    juce::Colour autoLampColour;
    PerPlayer<StemState> stemStates {};
    /** The tags the length rule reads: the library's row, else the path's own words. */
    kobu::library::SampleTags trackTagsOf (const std::string& path) const;
    /** "track: strip N · " and the text, logged. */
    void logTrack (int strip, const juce::String& text);
    /** "deck: strip N " and the text, logged. */
    void logDeck (int strip, const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE (DeckController)
};
} // namespace kobu::ui
