#pragma once

// The one door through which samples, parts and slices reach the players: a
// file (or a sample decoded elsewhere) onto a player with its tags, mode,
// tempo, loop length, stretch engine and key; its parts and fills handed to
// the audio thread (kept and retried while a ring is full); what the audio
// thread gives back; a mode change that keeps the notes sounding; a SLICE
// player's slices; a LOOP's seat on the key; a strip's sample in the library;
// an FX sample placed on the song's seams; and the strip takes, audio onto a
// looping strip and notes into every other player's part. The rows, the edit window and
// the neighbouring subsystems are reached through its Port.

#include "common/Focus.h"
#include "common/SessionPart.h"
#include "common/StatusLine.h"
#include "players/Players.h"
#include "producer/AiProducer.h"
#include "producer/TrackBuild.h"

#include "kobu/Engine.h"
#include "kobu/HearingFiles.h"
#include "kobu/Rig.h"
#include "kobu/SceneGrid.h"
#include "kobu/SessionData.h"
#include "kobu/library/SampleTags.h"
#include "kobu/library/TagLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kobu::ui
{
class PlayersController final : public SessionPart
{
public:
    struct Port
    {
        /** Gives the row at screen position 0..7 (and the edit window when it
            shows that row) the sample, its name and whether the load failed. */
        std::function<void (int slot, std::shared_ptr<const SampleData> sample, const juce::String& name, bool failed)>
            showSample;
        /** The row showing the player shows its part in its roll. */
        std::function<void (int player)> showPart;
        /** The player's slices on its row and on the edit window where they show it. */
        std::function<void (int player, std::vector<float> positions, bool pushed)> showSlices;
        /** The row at screen position 0..7 reads its player again. */
        std::function<void (int slot)> refreshRow;
        /** The master bar's key: its tonic 0..11 and its scale's name. */
        std::function<int()> key;
        std::function<std::string()> scaleName;
        /** The pitch class the band's pitches were set for. */
        std::function<int()> writtenRoot;
        /** The player's shelf and the tags of its sample, as the band reads them. */
        std::function<int (int player)> shelfOf;
        std::function<const library::SampleTags& (int player)> tagsOf;
        /** Whether the player's file plays as a track on its deck. */
        std::function<bool (int player)> playsAsTrack;
        /** The player leaves KIT: a ducker its kit keyed stops keying. */
        std::function<void (int player)> releaseKitDucker;
        /** Hands the kit sets that found the kit ring full to it. */
        std::function<void()> retryPendingKitSets;
        /** The library's tag table changed: the AI panel's table reads it again. */
        std::function<void()> tagsChanged;
        /** Opens the sample metadata editor on the library row over strip row
            `slot`; the edited row goes to `answer`. With a genre word the
            editor chooses that genre (exactly, else none) and saves at once. */
        std::function<void (int slot, const library::SampleTags& row,
                            std::function<void (const library::SampleTags&)> answer, const std::string& genre)>
            openSampleMeta;
        /** A tempo saved for the row's sample becomes its BPM field's double-click value. */
        std::function<void (int slot, float bpm)> bpmDefault;
        /** A take's count-in switched the click on: the master bar shows it. */
        std::function<void()> clickOn;
        /** The running note take's notes, folded as they will join the part:
            the rolls and the edit window showing the player show them, the
            others none. */
        std::function<void (int player, const std::vector<Note>& notes)> showTakeNotes;
    };

    /** What an FX placement reads of track building: its per-player records,
        the song and the cells the song's rows hold. */
    struct FxContext
    {
        BuildState& build;
        const AiProducer::Sheet& sheet;
        SceneGrid& grid;
        SideFileCache<fx::FxShape>& shapes;
    };

    PlayersController (Rig& rig, Players& players, TagLibrary& library, const Focus& focus, StatusLine& status,
                       SideFileCache<harmony::SampleMap>& sampleMaps, FxContext fx, Port port);

    Players& records() noexcept { return players; }

    /** What each player holds, read by the window and by tests. */
    const std::shared_ptr<const SampleData>& sampleOf (int player) const { return at (player).stripSamples; }
    const juce::String& pathOf (int player) const { return at (player).path; }
    const juce::String& nameOf (int player) const { return at (player).stripNames; }
    const std::vector<Note>& notesOf (int player) const { return at (player).notes; }
    /** Goes up with every part a writer gives the player. */
    int partStampOf (int player) const { return at (player).writing.partGeneration; }
    const std::vector<Note>& fillOf (int player) const { return at (player).stripFills; }
    const std::vector<float>& manualSlicesOf (int player) const { return at (player).manualSlices; }
    const std::vector<float>& shownSlicesOf (int player) const { return at (player).shownSlices; }
    const library::OnsetMap* onsetMapOf (int player) const { return at (player).onsetCache.map.get(); }
    PlayMode modeBeforeSynthOf (int player) const { return at (player).modeBeforeSynth; }
    PlayMode modeBeforeKitOf (int player) const { return at (player).modeBeforeKit; }
    int partShiftOf (int player) const { return at (player).partShift; }
    int loopSeatOf (int player) const { return at (player).loopSeat; }
    int loopSeatAppliedOf (int player) const { return at (player).loopSeatApplied; }
    bool handLoadedOf (int player) const { return at (player).handLoaded; }
    bool sampleWaiting (int player) const { return at (player).waiting != nullptr; }
    /** The strip's caption says its file is missing. */
    bool sampleMissingOf (int player) const { return at (player).missing; }
    bool keyMasterOf (int player) const { return at (player).writing.keyMaster; }
    bool keyLinkOf (int player) const { return at (player).writing.keyLink; }
    /** Shelf and representative instrument of each player's strip. */
    int familyOf (int player) const { return at (player).stripFamily; }
    int instrumentOf (int player) const { return at (player).instrument; }
    /** The own-instrument word of each player's header. */
    const std::string& userInstrumentOf (int player) const { return at (player).userInstrument; }
    /** The player's instrument label, or its shelf's name without one. */
    juce::String instrumentName (int player) const;
    const std::vector<wholeplayer::CrateEntry>& crateOf (int player) const { return at (player).crate; }
    int cratePickOf (int player) const { return at (player).pick; }
    /** Tests: the player's shelf and instrument; its crate, its walk back at
        the first entry; what track building keeps of it. */
    void setShelfForTests (int player, int family, int instrument)
    {
        players[(size_t) player].stripFamily = family;
        players[(size_t) player].instrument = instrument;
    }
    void setCrateForTests (int player, std::vector<wholeplayer::CrateEntry> crate)
    {
        players[(size_t) player].crate = std::move (crate);
        players[(size_t) player].pick = 0;
    }
    StripWriting& stripWritingForTests (int player) { return players[(size_t) player].writing; }
    /** The parts and fills the full part rings refused, retried from the timer. */
    std::vector<Engine::PendingPattern>& pendingParts() noexcept { return pending; }

    // ---- loading ----------------------------------------------------------------
    /** The one door through which a file reaches a player: decodes it (or
        takes `decoded`), tags it, sets the player's mode, tempo, loop length,
        stretch engine and pitch, hands the sample to the audio thread and
        writes one "load strip " line. slot is a screen position (the player is
        screen x 8 + slot; nothing above 23); byHand only for the strip's own
        drop and chooser. */
    void loadStrip (int slot, const juce::String& path, bool byHand, std::shared_ptr<const SampleData> decoded = {});
    /** Files dropped on a strip by hand: file i onto position slot + i while
        that is below 8; the rest are ignored. */
    void loadStripFiles (int slot, const juce::StringArray& paths);
    /** Makes the sample the player's: kept, handed to the audio thread (or
        kept waiting while the ring is full), its stems asked for, shown and
        sliced. */
    void handStripSample (int player, std::shared_ptr<const SampleData> sample);
    /** The player's number as two digits, two spaces and its strip name. */
    juce::String stripTitle (int player) const;
    /** One "key pitch: " line for a move of a player's pitch; shelf -2 looks it up. */
    void logKeyPitch (const juce::String& reason, int player, float oldPitch, float newPitch, int shelf);
    /** Stores the player's part and hands it to the audio thread (kept and
        retried from the timer while the part ring is full). */
    void setPlayerNotes (int player, std::vector<Note> notes);
    /** Stores the player's fill (its role data cleared) and hands it to the
        audio thread as a one-bar pattern, kept and retried like a part. */
    void setPlayerFill (int player, std::vector<Note> notes);
    /** A roll edited the player's part or fill: kept for the project (the
        roll hands its own pattern to the audio thread), and an edited fill's
        role data cleared. Nothing above 23. */
    void keepEditedPart (int player, const std::vector<Note>& notes);
    void keepEditedFill (int player, const std::vector<Note>& notes);
    /** What the player a roll was bound to refused at a rebind (its part,
        with the roll loop that goes with it, and its fill) waits with the
        other pending patterns for that same player; a state that is no
        player's is ignored. */
    void keepPatternsLeft (PlayerState* left, PatternPtr part, PatternPtr fill, std::optional<RollLoop> loop);
    /** Hands over the samples that did not fit their rings; frees on this
        thread what the audio thread gave back. The timer calls both. */
    void retryPendingLoads();
    /** Hands the parts and fills the rings refused earlier (with the roll
        loop that goes with a part) to their players, from the timer. */
    void retryPendingPatterns();
    void collectRetired();
    /** Keeps every strip's sample at the device's rate: the first strip whose
        sample is at another rate (the device changed) gets it converted
        again, from its file when that still lasts as long, else from what it
        holds. One strip per call, so a device change never stalls the
        interface; the timer calls it. */
    void followDeviceRate();

    // ---- modes, slices and the loop seat -------------------------------------------
    /** After a player's mode changed: moves its pitch with its sound's key
        (keyMoveForMode) and its notes so they keep sounding. Nothing above
        23 or when from == to. */
    void changePlayerMode (int player, PlayMode from, PlayMode to);
    /** The musician set the player's PITCH: it stands over every mode change
        until the next load. */
    void pitchMovedByHand (int player);
    /** Recomputes a SLICE player's slices, hands them to the audio thread and
        shows them. */
    void refreshSlices (int player);
    /** Hand edits of a slice on the strip at screen position `position`. */
    void moveSlice (int position, int index, float x);
    void toggleSlice (int position, float x, int index);
    /** Seats a LOOP player on the key after a load or pick. */
    void seatLoopKey (int player, const library::SampleTags& tags);
    /** Brings the applied seat into line with the mode and loopFollowsRoll. */
    void reconcileLoopKey (int player);
    /** The tags (given, else the library row of the player's path, else the
        path's own) and the sample map of the player's sample. */
    std::pair<library::SampleTags, std::shared_ptr<const harmony::SampleMap>>
    stripTagsAndMap (int player, const library::SampleTags* tags);

    // ---- a strip's sample in the library ---------------------------------------------
    /** The library row of the sample on strip row 0..7 of the shown screen;
        null for another row, an empty path or a sample the library lacks. */
    const library::SampleTags* stripLibraryRow (int slot) const;
    /** Opens the sample metadata editor on the strip's row; with a genre
        word it chooses that genre (exactly, else none) and saves at once. */
    void editSampleMeta (int slot, const juce::String& genre);
    /** Stores bpm 40..300 as the user's tempo of the strip's sample; false
        when there is no row, the tempo is out of range or tags.csv failed. */
    bool saveSampleBpm (int slot, int bpm);
    /** Puts the row into the library, writes tags.csv, reloads the AI
        panel's table and shows the note (or the failure) on the status line.
        True when tags.csv was written. */
    bool storeTags (const library::SampleTags& row, const juce::String& note);
    /** The editor's answer for strip row `slot` opened while it showed
        `player`: stores the row, and a tempo becomes that row's BPM field's
        double-click value while the row still shows the player. */
    void saveSampleTags (const library::SampleTags& row, int slot, int player);

    // ---- FX strips on the song's seams --------------------------------------------
    /** Pitches the FX sample just loaded on the player (to the song's root
        when tonal, its own pitch when not) and places it on the song's seams. */
    void placeFxStrip (int player, const juce::String& path);
    /** The player's FX notes of one section, one per placement; counted from
        the section's last bar when fromSectionEnd (a transition's cell). */
    std::vector<Note> fxNotesForSection (int player, int section, bool fromSectionEnd) const;
    /** Writes the FX notes of the shown screen's FX strips into the song's
        cells and the transition cells. */
    void refreshFxCells();
    /** After a tempo change, places every FX strip again so each peak stays
        on its seam; the slow tick calls it. */
    void replaceFxOnTempo();

    // ---- a project's players --------------------------------------------------------
    /** Copies a part record's parts, slices, seat, written data, shelf and
        instrument into the player's own state (a project's or a landed cell's). */
    void takePartRecord (int player, const SessionData::Player& part);
    /** The project's sample of the player: a file that is missing keeps its
        path, so a later save writes it back; a sample its ring has no room
        for waits for the timer. */
    void applySample (int player, const SessionData::Player& record);
    /** One key master at most: the first keeps it and follows no one. */
    void keepOneKeyMaster();
    /** What each player keeps beside the engine into a capture: its
        sample's path, shelf and instrument, notes, fill, hand-set slices,
        seat and written data. */
    void capture (SessionData& session) const override;
    /** A read project onto the players: the engine's fields first (its
        strips are the players), the parts that do not fit their rings kept
        for the timer, then each player's part record, slices, modes,
        written data and sample; one key master at most. */
    void apply (const SessionData& session) override;

    // ---- the strip takes -----------------------------------------------------------
    /** The row's take control: arms a take on the row's player, or lets go
        of the one armed there. */
    void toggleStripTake (int row);
    /** Writes a finished audio take of the player as a WAV file in the
        day's take folder and loads it on the strip as its loop; a take that
        could not be written still plays, as a sample of no file. */
    void writeAudioTake (int player, std::vector<float> left, std::vector<float> right);
    /** The screen position takes record on, -1 none, and whether notes. */
    int takeRow() const noexcept { return takeTarget; }
    bool takeRecordsNotes() const noexcept { return takesRecordNotes; }
    /** A strip row's take options (rows 0..7): a count-in bar, an audio take
        that plays as a loop once written, a note take that overdubs the part.
        They belong to the row, not to its player. */
    void setTakeOptions (int row, bool countIn, bool loop, bool overdub);
    bool takeCountInOf (int row) const { return takeCountIn[(size_t) row]; }
    bool takeLoopOf (int row) const { return takeLoop[(size_t) row]; }
    bool takeOverdubOf (int row) const { return takeOverdub[(size_t) row]; }
    /** The fast tick's steps: a finished audio take written and loaded; the
        note recorder followed, its running take shown and a finished one
        made the part. */
    void pollAudioTake();
    void pollMidiTake();

private:
    const PlayerRecord& at (int player) const { return players[(size_t) player]; }
    /** The pitch a load gives a sample: rooted to C and moved by the key the
        band sounds in; 0 for a sample with no pitched instrument or root. */
    float keyPitchOf (const library::SampleTags& tags) const;
    /** A mode change takes the key move with it: into a sound with no key (a
        kit's pads, a drum hit) the player plays at pitch 0; back to a sample
        with a key it gets the key move a load would give it, seat and all.
        A pitch set by hand stays; otherwise the loop seat is reconciled. */
    void keyMoveForMode (int player, PlayMode from, PlayMode to);
    /** The SLICE player at the screen position, its slices made hand-set
        first; -1 for none. */
    int handSlicedPlayer (int position);
    /** Shows the notes of the running note take, folded as they will join
        the part, on the strip's roll and in the edit window. */
    void followNoteRecorder();

    static constexpr int kRows = Focus::kRows;
    static constexpr int kPlayers = Players::kPlayers;

    Rig& rig;
    Engine& engine;
    Transport& transport;
    Players& players;
    TagLibrary& library;
    const Focus& focus;
    StatusLine& status;
    SideFileCache<harmony::SampleMap>& sampleMaps;
    FxContext fx;
    Port port;
    std::vector<Engine::PendingPattern> pending;
    std::array<bool, Focus::kRows> takeCountIn {};
    std::array<bool, Focus::kRows> takeLoop {};
    std::array<bool, Focus::kRows> takeOverdub {};
    int noteTakeState = 0;
    int noteTakeChanges = 0;
    std::vector<Note> liveTakeNotes; ///< what the rolls show of the running note take
    int takeTarget = -1; ///< the screen position takes record on, -1 none
    bool takesRecordNotes = false;
    bool takeLoopArmed = false; ///< the audio take starts as a loop once written
    std::vector<float> takeLeft, takeRight;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PlayersController)
};
} // namespace kobu::ui
