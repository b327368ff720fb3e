#pragma once

// What the interface keeps of each of the 24 players beside the engine's own
// state: its sample and file, its parts, its shelf and instrument, its
// slices, its loop seat, what track building wrote it and its crate. The
// window and its controllers read and write the same records; a listener
// hears a player loaded, a mode changed, a part changed and a player cleared.

#include "players/PlayerCard.h"

#include "kobu/Engine.h"
#include "kobu/Note.h"
#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"
#include "kobu/harmony/Arp.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/GridDegrees.h"
#include "kobu/library/SampleTags.h"
#include "kobu/listening/Onsets.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kobu::ui
{
/** What a strip keeps for track building, its deck and the key, held whole
    from the project so that opening and saving again loses none of it. */
struct StripWriting
{
    harmony::DegreePart roles, fillRoles;
    harmony::ChordTrack writtenOver;
    std::optional<harmony::ArpSettings> arp;
    bool strum = false, grooveLocked = false, keyLink = false, keyMaster = false;
    int32_t cardView = 0;
    int partGeneration = 0;
};

/** The transient onsets measured for a sample, kept while the player holds it. */
struct OnsetCache
{
    const SampleData* source = nullptr;
    std::shared_ptr<const library::OnsetMap> map;
};

/** The tags of a player's sample and the path they were made for. */
struct StripTagsCache
{
    juce::String path;
    library::SampleTags tags;
};

struct PlayerRecord
{
    std::shared_ptr<const SampleData> stripSamples;
    juce::String path;
    /** The strip's caption: the sample's name, or why there is none. */
    juce::String stripNames;
    std::vector<Note> notes;
    std::vector<Note> stripFills;
    /** The shelf 0..7 and the representative instrument (-1 none). */
    int stripFamily = 0;
    int instrument = 0;
    /** The instrument word the musician picked, empty for none. */
    std::string userInstrument;
    StripWriting writing;
    std::vector<wholeplayer::CrateEntry> crate;
    int32_t pick = 0;
    /** The favourite the player was loaded from, empty for none. */
    std::string child;
    /** The semitones that seat a LOOP on the key, and those its pitch carries now. */
    int loopSeat = 0;
    int loopSeatApplied = 0;
    std::vector<float> manualSlices;
    std::vector<float> shownSlices;
    OnsetCache onsetCache;
    PlayMode modeBeforeSynth {};
    PlayMode modeBeforeKit {};
    int partShift = 0;
    /** The sample came by the strip's own drop or chooser. */
    bool handLoaded = false;
    /** Since the last load: the musician set PITCH, and a change into a
        sound with no key took the key move out of it. */
    bool pitchByHand = false, keyMoveAside = false;
    /** The project names a file that is not on disk or gives no sound. */
    bool missing = false;
    /** A loaded sample the full sample ring refused, handed over from the timer. */
    std::shared_ptr<const SampleData> waiting;
    mutable StripTagsCache tagsCache;
};

class Players
{
public:
    static constexpr int kPlayers = Engine::kStrips;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A sample became the player's. */
        virtual void playerLoaded (int /*player*/) {}
        virtual void modeChanged (int /*player*/, PlayMode /*from*/, PlayMode /*to*/) {}
        /** The player's part or fill was replaced. */
        virtual void partChanged (int /*player*/) {}
        /** Every player was set from a project (a new one included). */
        virtual void cleared() {}
    };

    PlayerRecord& operator[] (size_t player) noexcept { return records[player]; }
    const PlayerRecord& operator[] (size_t player) const noexcept { return records[player]; }
    static bool isPlayer (int player) noexcept { return player >= 0 && player < kPlayers; }

    auto begin() noexcept { return records.begin(); }
    auto end() noexcept { return records.end(); }
    auto begin() const noexcept { return records.begin(); }
    auto end() const noexcept { return records.end(); }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }
    void loaded (int player) { listeners.call ([player] (Listener& l) { l.playerLoaded (player); }); }
    void modeChanged (int player, PlayMode from, PlayMode to)
    {
        listeners.call ([=] (Listener& l) { l.modeChanged (player, from, to); });
    }
    void partChanged (int player) { listeners.call ([player] (Listener& l) { l.partChanged (player); }); }
    void cleared() { listeners.call ([] (Listener& l) { l.cleared(); }); }

private:
    std::array<PlayerRecord, kPlayers> records {};
    juce::ListenerList<Listener> listeners;
};
} // namespace kobu::ui
