#pragma once

// The band's harmony as the players hold it: each player's shelf and tags,
// whether it follows the master's progression, the roles it plays and how
// they render over a chord track, its written part, and a part or a pitch
// handed to the audio thread. What several subsystems ask of the players'
// parts lives here once.

#include "players/Players.h"
#include "players/ProjectBlocks.h"
#include "producer/TrackBuild.h"

#include "kobu/Engine.h"
#include "kobu/SessionData.h"
#include "kobu/harmony/GridRender.h"
#include "kobu/library/SampleTags.h"
#include "kobu/library/TagLibrary.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kobu::ui
{
class BandHarmony
{
public:
    struct Port
    {
        /** The master bar's key: its tonic 0..11 and its scale's name. */
        std::function<int()> key;
        std::function<std::string()> scaleName;
        /** One "key pitch: " line for a move of a player's pitch; shelf -2 looks it up. */
        std::function<void (const juce::String& reason, int player, float oldPitch, float newPitch, int shelf)>
            logKeyPitch;
        /** Shows the player's part on its strip row and in the edit window where they show it. */
        std::function<void (int player)> showNotes;
    };

    /** pendingParts: the parts the full part rings refused, retried from the timer. */
    BandHarmony (Engine& engine, Players& players, const ProjectBlocks& blocks, BuildState& build,
                 const TagLibrary& library, std::vector<Engine::PendingPattern>& pendingParts, Port port);

    /** The part length in beats: the player's part length when set, else the notes' own. */
    static double partLength (const PlayerState& state, const std::vector<Note>& notes);

    /** Whether the player belongs to the band that follows the MCP: not the
        master, no drums, a SYNTH, a 1-SHOT whose tags name a pitched
        instrument and a root, a LOOP that follows its roll with such tags. */
    bool isFollower (int player) const;
    /** The same rule over a stored player record; shelf (may be null) gets
        the shelf the rule used. */
    bool isFollowerRecord (int player, const SessionData::Player& record, int* shelf = nullptr) const;
    /** The tags of the player's sample, cached per player by its path: an
        empty path clears the cache and gives an empty record, as does a
        number outside 0..23. */
    const library::SampleTags& stripTags (int player) const;
    /** The path's own tags with the user tags of its library row copied over. */
    library::SampleTags tagsForPath (const juce::String& path) const;
    /** The shelf 0..7 of the player's sample, its family for a SYNTH or a
        sample whose tags name no instrument; -1 outside 0..23. */
    int stripShelf (int player) const;
    /** Logs the move and sets the player's pitch. */
    void setStripPitch (const juce::String& reason, int player, float pitch, int shelf);
    /** Whether the player has roles, reading them from its notes when it has none yet. */
    bool readRoles (int player);
    /** 2 (melody) or the pitch role of the player's shelf. */
    int stripRole (int player) const;
    /** The render options of the player's roles, in the master bar's scale with withScale. */
    harmony::DegreeRenderOptions renderOptionsFor (int player, int role, bool withScale) const;
    /** The roles played over the track, strummed and grooved as asked (the
        strip's own groove flag when grooved is not given). */
    harmony::NoteLoop renderRolesOverTrack (int player, const harmony::DegreePart& roles,
                                            const harmony::ChordTrack& track, int role, bool strum, bool withScale,
                                            std::optional<bool> grooved = {});
    /** The strip's written part: its roles over the chords they were written over, else its notes. */
    harmony::NoteLoop writtenPartOf (int player);
    /** The part into the player's part ring, kept for the timer while the ring is full. */
    void pushStripPattern (int player, std::vector<Note> notes, double length);
    /** After the musician edited the strip's notes: the roles are read back from them. */
    void rolesFromEditedNotes (int player, const std::vector<Note>& notes);
    /** Shows the part on the strip from the bar on (the master tick shows
        it when the bar comes); a bar below 0 shows it at once. */
    void setStripNotesAtBar (int player, std::vector<Note> notes, double length, int64_t bar);
    /** Shows the part on the strip now: its notes, and for a length in
        beats above 0 the whole bars nearest to it (1..8) as its part length. */
    void applyStripNotes (int player, std::vector<Note> notes, double length);

private:
    Engine& engine;
    Players& players;
    const ProjectBlocks& blocks;
    BuildState& build;
    const TagLibrary& library;
    std::vector<Engine::PendingPattern>& pendingParts;
    Port port;
};

/** The semitone step, -6..+6, from the reference key root to the master
    bar's key root; the progression options use it. */
int keyOffset (int referenceRoot, int masterRoot) noexcept;
} // namespace kobu::ui
