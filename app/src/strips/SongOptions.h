#pragma once

// The song options of a track: other versions of the CREATE in which another
// strip leads. What the main component decides about them, as pure functions
// over the option list and the records it keeps: which option builds next,
// the cell parts an option puts into the song's scene cells, the leader a
// loop option writes into its snapshot and the chords it brings. Message
// thread; nothing here touches the engine.

#include "strips/ProgressionOptions.h"

#include "kobu/SessionData.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/Hearing.h"
#include "kobu/harmony/Key.h"
#include "kobu/harmony/SampleMap.h"
#include "kobu/library/SampleTags.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kobu::ui
{
/** The label of an option kind: 1 "CHORD LOOP", 2 "MELODIC LOOP", 3 "SYNTH
    BASS", 4 "MELODY", 5 "MIDI CHORD PART"; "AS CREATED" for any other. */
const char* optionKindName (int kind) noexcept;

/** A copy of the base cells in which every cell part of the leader strip
    takes over the leader (its written part when written is set, else its
    loop and the settings that play it, notes and degrees cleared), and every
    cell part of the old master loses its sample when it was a loop on
    another strip. */
std::vector<SessionData::OptionCell> optionCellParts (const std::vector<SessionData::OptionCell>& base, int leader,
                                                      const SessionData::Player& leaderPlayer, int oldMaster,
                                                      bool oldMasterWasLoop, bool written);
} // namespace kobu::ui

namespace kobu::ui::options
{
/** The most options a list holds, the CREATE included. */
inline constexpr int kMostOptions = 10;
/** The loop candidates a chord-loop option weighs, and the fit that counts. */
inline constexpr int kMostChordLoops = 10;
inline constexpr float kFitting = 0.7f;
/** Library rows kept from the ranking of a loop option's strip. */
inline constexpr int kRankedRows = 40;

/** The option that should build now, or -1: none while one builds or the
    list is shorter than two; options 2 to 4 at once, a later one once the
    current option has reached the nearest live option before it (options
    dropped just before it are passed over, walking back no further than
    option 2). */
int nextToBuild (const std::vector<SessionData::OptionSlot>& slots, int current, int building);

/** The key a library row states: its root's pitch class (minor unless the
    scale word is exactly "major"), sure and from the tags; none (tonic -1)
    without a root that parses. */
harmony::Key statedKey (const library::SampleTags& row);

/** A loop's length in beats, rounded to whole bars of four and at least one
    bar: its hearing's length when that counts in beats, else the length in
    seconds at the row's tempo. */
double loopBeats (const harmony::Hearing& hearing, double rowBpm);

/** A heard loop of the library as the harmony reads it: the whole file at
    the row's tempo over its length in whole bars, moved by the row's key
    move less the key offset, with the key its row states; none for a row
    without a tempo. */
std::optional<HeardLoop> heardLoop (const std::string& path, const library::SampleTags& row,
                                    const harmony::SampleMap* map, harmony::Hearing hearing,
                                    const harmony::Scale& scale, int keyOffset);

/** Beats as whole bars 1..8, in hundredths of a bar. */
int32_t barsX100 (double beats);

/** Puts a loop on the player as its own sound: LOOP mode at the row's tempo
    and the key move, the whole file, no roll, no seat, no part. */
void writeLoopLeader (SessionData::Player& player, const std::string& path, double rowBpm, int keyMove,
                      double lengthBeats);

/** Empties the master record: no slot, no corrections, nothing heard, AUTO,
    nothing written. */
void resetMaster (SessionData::Master& master);

/** The progression block a loop option leads with on strip `leader`: for a
    chord loop whose own chords fit its sound at kFitting or more, those
    chords first (source 1, locked) and then the other chord loops' own
    chords, each with its loop as the leader's pick; otherwise (a melodic
    loop always) up to five progressions fitted to the loop's line in the
    genre (source 2). No options when nothing gives chords. */
SessionData::Mcp loopOptionBlock (bool chordLoop, const HeardLoop& chosen, const harmony::Key& key,
                                  const std::vector<HeardLoop>& others, int genre, int leader);

/** The kinds a failed option tries, in order: its own, then each of 1..5
    that no option of the list has, then 2, 1, 4, 3, 5 again. */
std::vector<int> kindsToTry (int current, const std::vector<SessionData::OptionSlot>& slots);

/** Whether a written kind suits a shelf's pitch role (0 Bass, 1 Harmony, 2
    the other shelves): SYNTH BASS the bass, MIDI CHORD PART the harmony,
    MELODY the others; false for a loop kind. */
bool writtenKindSuits (int kind, int pitchRole) noexcept;

/** What re-planning reads of one strip of the visible bank. */
struct StripFacts
{
    /** A player of option 1's snapshot, not the groove strip, melodic. */
    bool candidate = false;
    int mode = 0;              ///< option 1's player's mode
    bool playsItself = false;  ///< a LOOP with a sample that does not follow its roll
    int pitchRole = 2;         ///< the pitch role of the strip's shelf
    int bandRole = 0;          ///< the band role the CREATE gave the strip's slot
};

/** The first kind and strip (an index into bank, whose strips start at
    bankStart) that can lead option n another way: kinds in kindsToTry order,
    strips in bank order, never its own leader nor a kind another live
    option leads on that strip; a loop kind needs no SYNTH or KIT, a written
    kind a CREATE's plan, no loop that plays itself, the shelf's pitch role
    and a band role other than ARP and FX. None when nothing fits. */
std::optional<std::pair<int, int>> replanPair (const std::vector<SessionData::OptionSlot>& slots, int n,
                                               const std::vector<StripFacts>& bank, int bankStart, bool createPlan);

/** The order of the candidates with those at index `fits[i] >= kFitting`
    first, stable. */
std::vector<size_t> fittingFirst (const std::vector<float>& fits);
} // namespace kobu::ui::options
