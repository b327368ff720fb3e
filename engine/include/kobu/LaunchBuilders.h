#pragma once

// The message thread's builders of launch snapshots. Each turns one source of
// change (a scene cell, a whole-player swap, the strips of an arranged option,
// re-picked samples) into one snapshot that changes only what differs from the
// project as it sounds now. Callers decide when to launch, load samples and
// kits first and push the snapshot into the engine's scene ring.

#include "kobu/LaunchOption.h"
#include "kobu/Pattern.h"
#include "kobu/SceneGrid.h"
#include "kobu/SessionData.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kobu
{
struct SampleData;
struct KitSet;

using SamplePtr = std::shared_ptr<const SampleData>;
using KitPtr = std::shared_ptr<const KitSet>;

/** One strip takes another sample, kit or player record at a bar. */
struct PlayerSwap
{
    int32_t player = 0; ///< 0..23
    SamplePtr sample;
    KitPtr kit;
    SessionData::Player settings;
    bool play = false;
    bool fromStart = false; ///< the restarted clip begins at its own start
};

/** One strip of an arranged option that rides the song's next section. */
struct OptionStrip
{
    int32_t player = 0;
    SamplePtr sample;
    KitPtr kit;
    SessionData::Player settings;
    PatternPtr part; ///< empty: the strip's part is cleared
    PatternPtr followPart; ///< the re-voiced part queued after it; may be empty
    int32_t followId = -1;
    bool play = false;
};

/** One strip re-picked for a new chord progression. */
struct Repick
{
    int32_t player = 0;
    SamplePtr sample;
    SessionData::Player settings;
};

/** A follow part that may accompany a scene launch for one strip. */
struct FollowPart
{
    bool has = false;
    PatternPtr part;
    int32_t id = -1;
};

/** True when everything that makes the strip's sound (sample, mode, markers,
    loop and slice settings, kit pad samples, tempo and stretch settings) is
    equal; mix, effects, synth sound, kit gains and notes do not count. A NaN
    never equals anything. */
bool samePlayerSound (const SessionData::Player& a, const SessionData::Player& b);

/** True when both lists hold the same notes in the same order, compared exactly. */
bool sameNotes (const std::vector<Note>& a, const std::vector<Note>& b);

/** The cell with the sounds of `now` for its running strips that sound in
    `now`: each such player is taken from `now` but keeps the cell's notes,
    fill, part length and kit pad drives, mutes and playing flags. What a
    players-only launch plays. */
SceneCell cellWithSessionSounds (const SceneCell& cell, const SessionData& now);

/** A launch of the cell: the whole moment (scope ScopeWholeMoment, with the
    cell's tempo) or its players only (ScopePlayersOnly, tempo 0, lanes carry
    only what they change). Each running strip restarts when its sound
    differs from `now` (with samples[i] or kits[i] when it has one) and gets
    its part or fill when those notes differ. `follow` may be null. */
OptionPtr optionFromCell (const SceneCell& cell, const SessionData& now,
    const std::array<SamplePtr, 24>& samples, const std::array<KitPtr, 24>& kits, int scope,
    const std::array<FollowPart, 24>* follow);

/** A whole-player change of one strip at `launchBar`. The strip keeps its
    mute and solo. Null for a player outside 0..23. */
OptionPtr optionFromSwap (const SessionData& now, PlayerSwap swap, int64_t launchBar);

/** The strips of an arranged option at `launchBar`. Records for a player
    outside 0..23 are skipped; a later record for a strip replaces an earlier one. */
OptionPtr optionFromStrips (const SessionData& now, std::vector<OptionStrip> strips, int64_t launchBar);

/** Re-picked samples at `launchBar`; picks outside 0..23 or without a sample
    are skipped. */
OptionPtr optionFromRepicks (const SessionData& now, std::vector<Repick> picks, int64_t launchBar);
} // namespace kobu
