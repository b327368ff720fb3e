#pragma once

// The progression options a MASTER's sound gives: from its hearing (the
// chord loop's own chords, locked, or progressions fitted to its line) or
// from the fake ears of the start-up hooks. Pure functions over what the
// main component knows of the master; message thread.

#include "strips/ProgressionOptions.h"

#include "kobu/SessionData.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/Hearing.h"
#include "kobu/harmony/Key.h"
#include "kobu/harmony/Progressions.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::ui::building
{
/** What is known of the master when its progression is chosen. */
struct MasterEars
{
    int anchor = 0; ///< the anchor in force, 0..5
    std::optional<harmony::Hearing> hearing;
    bool listening = false;
    std::vector<harmony::ChordTrack> fakeHearings;
    harmony::LoopSpan window; ///< how the master plays its file
    int keyOffset = 0; ///< the bar's tonic less the written root, -6..6
    int genre = -1; ///< chooserGenre of the plan's genre
    std::optional<harmony::ChordTrack> written; ///< the chords the line was written over
    harmony::Key stated; ///< the key the master's sample name states
    std::vector<SessionData::Correction> corrections;
    bool hasOptions = false; ///< progression options are in force
    int player = 0;
    std::string samplePath;
    float pitch = 0.0f; ///< the master's pitch, semitones
    /** The other heard loops of its crate; asked only for a locked chord loop. */
    std::function<std::vector<HeardLoop>()> crateLoops;
};

/** The master's key and own chords, and the options (with their source and
    loop picks) and why; no options when nothing with chords was found. */
struct MasterChoice
{
    harmony::Key masterKey;
    harmony::ChordTrack masterChords;
    SessionData::Mcp options;
    std::string why;
};

/** The weakest fit at which a chord loop's own chords are locked. */
inline constexpr float kLockedLoopFit = 0.7f;

/** The options the master's ears give. */
MasterChoice chooseMasterOptions (const MasterEars& ears);

/** False when the lists differ in source, count, or for some option in id,
    track length, spans (start, beats, root, quality, bass) or key. */
bool sameOptionList (const SessionData::Mcp& a, const SessionData::Mcp& b);

/** The genre's index among the nineteen the fitting knows ("house" 0 …
    "dubstep" 18); -1 for any other word. */
int chooserGenre (std::string_view genre) noexcept;

/** The options the progression table gives, as the block keeps them. */
std::vector<SessionData::McpOption> asOptions (std::vector<harmony::ProgressionOption> options);
} // namespace kobu::ui::building
