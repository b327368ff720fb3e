/*
 * Translates a player's notes into roles relative to a chord track and renders such roles back
 * into notes, and decides which players follow the band's chords. Roles are read once from the
 * written notes, together with the chords they were written over; later renders start from the
 * roles, and an edit rewrites them. Finished notes go to the engine through the pending list, or
 * become the strip's own notes at once or parked for a bar. The per-player state lives in the
 * shared players and build objects, and the strip settings are read from the engine.
 */
#include "players/BandHarmony.h"

#include "common/SharedRoutines.h"
#include "players/Following.h"

#include "kobu/Diagnostics.h"
#include "kobu/NoteTools.h"
#include "kobu/Pattern.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/PathTags.h"

#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kChordsInstrument = 13;
constexpr double kStrumSpacing = 0.035;

/** The band rule of one player, whether live or stored. */
bool followsByMode (int mode, int shelf, const library::SampleTags& tags, bool loopFollowsRoll)
{
    // Checked before the mode, so shelves 0 to 3 never follow, not even in synth mode. A shelf of
    // -1, meaning none is known, passes on to the mode.
    if (mode == ModeKit || (shelf >= 0 && shelf <= 3))
        return false;
    switch (mode)
    {
        case ModeSynth: return true;
        case ModeOneShot: return tags.isPitchedWithRoot();
        case ModeLoop: return loopFollowsRoll && tags.isPitchedWithRoot();
        default: return false; // SLICE plays chops
    }
}
} // namespace

BandHarmony::BandHarmony (Engine& e, Players& p, const ProjectBlocks& b, BuildState& s, const TagLibrary& l,
                          std::vector<Engine::PendingPattern>& pending, Port portIn)
    : engine (e), players (p), blocks (b), build (s), library (l), pendingParts (pending), port (std::move (portIn))
{
}

// The strip stores its length in hundredths of a bar of four beats: 150 gives 150 * 4 / 100 = 6
// beats. Zero means no set length, and the notes decide.
double BandHarmony::partLength (const PlayerState& state, const std::vector<Note>& notes)
{
    const int bars = state.seqLengthBarsX100.load();
    return bars > 0 ? bars * 4.0 / 100.0 : patternLengthBeats (notes);
}

bool BandHarmony::isFollower (int player) const
{
    if (! Players::isPlayer (player) || player == blocks.master.slot)
        return false;
    const auto& state = engine.strip (player);
    return followsByMode (state.mode.load(), stripShelf (player), stripTags (player), state.loopFollowsRoll.load());
}

// The stored counterpart of isFollower: it works from the record alone and does not touch the live
// strip. The shelf is handed out before the early return, so the caller gets it for the master
// slot too.
bool BandHarmony::isFollowerRecord (int player, const SessionData::Player& record, int* shelfUsed) const
{
    const auto tags = tagsForPath (juce::String::fromUTF8 (record.samplePath.c_str()));
    const int tagged = tags.shelf();
    // A shelf from the tags wins over the stored family, except in synth mode, where the sample
    // does not count: tagged 2 and family 5 give 2 for a one-shot and 5 for a synth.
    const int shelf = record.mode == ModeSynth || tagged < 0 ? (int) record.family : tagged;
    if (shelfUsed != nullptr)
        *shelfUsed = shelf;
    if (! Players::isPlayer (player) || player == blocks.master.slot)
        return false;
    return followsByMode (record.mode, shelf, tags, record.loopFollowsRoll);
}

// Returns a reference into the player's cache, which a later call overwrites once the path has
// changed; copy the tags to keep them longer. The cache is keyed by path alone, so tags are looked
// up again only when the path differs.
const library::SampleTags& BandHarmony::stripTags (int player) const
{
    static const library::SampleTags none {};
    if (! Players::isPlayer (player))
        return none;
    auto& cache = players[(size_t) player].tagsCache;
    const auto& path = players[(size_t) player].path;
    if (path.isEmpty())
    {
        // Without a sample the cache is emptied, so the tags of the previous one do not linger.
        cache = {};
        return cache.tags;
    }
    if (path != cache.path)
    {
        cache.path = path;
        cache.tags = tagsForPath (path);
    }
    return cache.tags;
}

// The path supplies the base tags, and the user's own tags from the library row are laid over
// them.
library::SampleTags BandHarmony::tagsForPath (const juce::String& path) const
{
    const auto forward = toForwardSlashes (path);
    auto tags = library::tagsFromPath (forward);
    if (const auto* row = forward.empty() ? nullptr : library.find (forward))
        tags.copyUserTags (*row);
    return tags;
}

// Follows the same order as the stored rule in isFollowerRecord, so a player gets the same shelf
// live and from a record. Returns -1 for a number that is no player.
int BandHarmony::stripShelf (int player) const
{
    if (! Players::isPlayer (player))
        return -1;
    const auto p = (size_t) player;
    if (engine.strip (player).mode.load() == ModeSynth)
        return players[p].stripFamily;
    const int tagged = stripTags (player).shelf();
    return tagged >= 0 ? tagged : players[p].stripFamily;
}

void BandHarmony::setStripPitch (const juce::String& reason, int player, float pitch, int shelf)
{
    if (! Players::isPlayer (player))
        return;
    auto& value = engine.strip (player).pitchSemitones.value;
    // Logged before the store, while the old pitch can still be read.
    port.logKeyPitch (reason, player, value.load(), pitch, shelf);
    value.store (pitch);
}

int BandHarmony::stripRole (int player) const
{
    const auto& roles = Players::isPlayer (player) ? players[(size_t) player].writing.roles : harmony::DegreePart {};
    return following::pitchRoleOf (roles, stripShelf (player));
}

harmony::DegreeRenderOptions BandHarmony::renderOptionsFor (int player, int role, bool withScale) const
{
    harmony::DegreeRenderOptions options;
    // A strip of chord recordings plays the root of a chord-like step.
    const bool chordRecordings = Players::isPlayer (player) && engine.strip (player).mode.load() != ModeSynth
                                 && stripTags (player).instrument.value == kChordsInstrument;
    options.polyphonic = ! chordRecordings;
    options.wideRegister = true;
    // Without a scale for the current key and name the plain options stay; with one they are
    // passed on as the base for the role's options.
    if (withScale)
        if (const auto scale = library::scaleOf (port.key(), port.scaleName()))
            options = harmony::degreeRenderOptions (*scale, role, options);
    return options;
}

harmony::NoteLoop BandHarmony::renderRolesOverTrack (int player, const harmony::DegreePart& roles,
                                                     const harmony::ChordTrack& track, int role, bool strum,
                                                     bool withScale, std::optional<bool> grooved)
{
    // A melody keeps to the scale over any chords it is rendered on.
    const auto options = renderOptionsFor (player, role, withScale || roles.melody);
    // The order matters: strumming spreads the rendered notes first, and the groove then shifts
    // the result. A part that is not polyphonic is not strummed.
    auto loop = harmony::renderDegrees (roles, track, role, options);
    if (strum && options.polyphonic)
        strumPart (loop.notes, kStrumSpacing);
    const bool ownGroove = Players::isPlayer (player) && players[(size_t) player].writing.grooveLocked;
    // An explicit choice overrides the player's own setting; left unset, the player's groove lock
    // decides.
    if (grooved.value_or (ownGroove))
        loop.notes = following::grooved (std::move (loop.notes), blocks.bandGroove);
    return loop;
}

// Reads only once: roles already there are kept and count as success. False means that there are
// no notes or that none became a role.
bool BandHarmony::readRoles (int player)
{
    if (! Players::isPlayer (player))
        return false;
    const auto p = (size_t) player;
    auto& writing = players[p].writing;
    if (! writing.roles.notes.empty())
        return true;
    if (players[p].notes.empty())
        return false;
    // The chords are remembered with the roles, because writtenPartOf needs the same ones to get
    // the written part back.
    if (writing.writtenOver.spans.empty())
        writing.writtenOver = blocks.mcp.track;
    // The roles are read from the part as written, off the band groove.
    auto notes = writing.grooveLocked ? following::straightened (players[p].notes, blocks.bandGroove)
                                      : players[p].notes;
    // Taken before the notes are moved into the call below, as a strip without a set length gets
    // it from them.
    const double length = partLength (engine.strip (player), notes);
    writing.roles = harmony::degreesFromNotes ({ std::move (notes), length }, writing.writtenOver, stripRole (player));
    ++writing.partGeneration;
    diagLog ("roles: player " + juce::String (player + 1) + " read into "
             + juce::String ((int) writing.roles.notes.size()) + " roles");
    return ! writing.roles.notes.empty();
}

// Renders the roles over the chords they were written on, without forcing the scale. If there are
// no roles or the render comes out empty, the strip's notes are returned as they stand.
harmony::NoteLoop BandHarmony::writtenPartOf (int player)
{
    if (! Players::isPlayer (player))
        return {};
    const auto p = (size_t) player;
    const auto& writing = players[p].writing;
    if (! writing.roles.notes.empty())
    {
        auto loop = renderRolesOverTrack (player, writing.roles, writing.writtenOver, stripRole (player),
                                          writing.strum, false);
        if (! loop.notes.empty())
            return loop;
    }
    return { players[p].notes, partLength (engine.strip (player), players[p].notes) };
}

void BandHarmony::pushStripPattern (int player, std::vector<Note> notes, double length)
{
    if (! Players::isPlayer (player))
        return;
    // Each push builds a new pattern, so one handed over earlier is not altered.
    auto pattern = std::make_shared<Pattern>();
    pattern->notes = std::move (notes);
    pattern->lengthBeats = length;
    // Through the pending list: a full ring keeps it for the timer, and a
    // part still waiting for the strip is replaced by this one.
    Engine::keepPending (pendingParts, { player, false, std::move (pattern), {} });
    engine.retryPending (pendingParts);
}

void BandHarmony::rolesFromEditedNotes (int player, const std::vector<Note>& notes)
{
    if (! Players::isPlayer (player))
        return;
    const auto p = (size_t) player;
    auto& writing = players[p].writing;
    // An edit is taken as placed: the strip leaves the band groove.
    writing.grooveLocked = false;
    // Without roles there is nothing to adjust; a later readRoles takes the edited notes as they
    // are, since the groove lock is already off.
    if (writing.roles.notes.empty())
        return;
    const bool following = build.followSeen[p].following;
    const int role = stripRole (player);
    // The edit is compared over the chords the strip is playing on: the current track for a
    // follower, otherwise the one the part was written over.
    const auto& track = following ? blocks.mcp.track : writing.writtenOver;
    const harmony::NoteLoop edited { notes, partLength (engine.strip (player), notes) };
    writing.roles = harmony::degreesAfterEdit (writing.roles, track, role, edited,
                                               renderOptionsFor (player, role, following || writing.roles.melody));
    // The edited notes carry their own timing, so later renders must not spread them again.
    writing.strum = false;
    ++writing.partGeneration;
    if (following)
        build.landAtOnce[p] = true;
}

void BandHarmony::setStripNotesAtBar (int player, std::vector<Note> notes, double length, int64_t bar)
{
    if (! Players::isPlayer (player))
        return;
    // A negative bar means now. Otherwise the part is parked in the player's single slot, where a
    // later call replaces it.
    if (bar < 0)
    {
        applyStripNotes (player, std::move (notes), length);
        return;
    }
    auto& part = build.parkedParts[(size_t) player];
    part.notes = std::move (notes);
    part.length = length;
    part.bar = bar;
    part.set = true;
}

void BandHarmony::applyStripNotes (int player, std::vector<Note> notes, double length)
{
    if (! Players::isPlayer (player))
        return;
    const auto p = (size_t) player;
    // Drops a part still parked, so it cannot land later over these newer notes. The notes came in
    // by value and are not affected.
    build.parkedParts[p] = {};
    if (length > 0.0)
    {
        auto& seq = engine.strip (player).seqLengthBarsX100;
        // Rounded to whole bars and held to 1 to 8: 10 beats are 2.5 bars and become 3, 1 beat
        // becomes 1 bar, 40 beats become 8. A length of zero leaves the setting alone.
        const int bars = juce::jlimit (1, 8, (int) std::lround (length / 4.0));
        if (seq.load() != bars * 100)
            seq.store (bars * 100);
    }
    players[p].notes = std::move (notes);
    port.showNotes (player);
}

// The shortest way in semitones between two roots, from -6 to 6. The remainder keeps its sign, so
// both ends are folded: 0 to 7 gives 7 and then -5, 9 to 2 gives -7 and then 5. A distance of
// exactly six keeps its direction.
int keyOffset (int referenceRoot, int masterRoot) noexcept
{
    int d = (masterRoot - referenceRoot) % 12;
    if (d >= 7)
        d -= 12;
    if (d < -6)
        d += 12;
    return d;
}
} // namespace kobu::ui
