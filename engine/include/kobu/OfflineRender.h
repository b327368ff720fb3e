#pragma once

#include "kobu/Note.h"
#include "kobu/SessionData.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kobu
{
/** One note of an exported roll, ready for a MIDI file. */
struct ExportNote
{
    double start = 0.0; ///< beats from the start of the loop
    double length = 0.0; ///< beats
    int32_t note = 60; ///< MIDI note 0..127
    int32_t velocity = 100; ///< 1..127
};

/** The notes of a player's roll inside its loop, with the loop's length in
    bars and the session's tempo; the caller writes the MIDI file. */
struct RollExport
{
    std::vector<ExportNote> notes;
    double bars = 0.0;
    double bpm = 124.0;
    bool ok = false;
    std::string error; ///< a sentence for the musician when ok is false
};

struct PlayerState;
struct SampleData;
struct KitSet;
class Engine;
class StretchWorker;
class Transport;
namespace stems
{
struct StemSet;
}

/** What the caller of renderPlayerOffline asks for. */
struct OfflineRenderOptions
{
    double sampleRate = 48000.0; ///< render rate in Hz; 0 or less means 48000
    int32_t blockSize = 512; ///< frames per engine block, clamped to 64..8192
    bool isolate = false; ///< render from the session reduced to this player
    std::shared_ptr<const stems::StemSet> stems; ///< the player's stem set, when it plays stems
    bool track = false; ///< the player is a TRACK deck: the pass is a stretch of the track
    double bpm = 0.0; ///< TRACK: the track's tempo; 0 or less = no beat grid
    double firstBeatSec = 0.0; ///< TRACK: time of the track's first downbeat
    int32_t startBar = 0; ///< TRACK: bar of the start point (with a grid)
    double startSec = 0.0; ///< TRACK: start point in seconds (without a grid)
    double spanSeconds = 0.0; ///< TRACK: the longest pass; 0 or less = to the end of the track
    /** Checked before every block: once it reads true the render gives up
        with "stopped" and returns no samples. May be null. */
    const std::atomic<bool>* stop = nullptr;
    /** A LOOP's stretch runs on a thread of its own, ahead of the rest of
        the render; false stretches in line (the same samples, on one
        thread: comparisons). */
    bool stretchAhead = true;

    /** The rate a render runs at: sampleRate when above 0, else 48000. */
    double renderRate () const noexcept;
    /** The frames of each block a render runs: blockSize clamped to 64..8192. */
    int32_t renderBlock () const noexcept;
};

/** One rendered pass of a player. */
struct OfflineRender
{
    std::vector<float> left, right; ///< equal length, the pass at the render rate
    double bars = 0.0; ///< the pass length in bars
    float peak = 0.0f; ///< largest absolute sample of either channel
    bool ok = false;
    std::string error; ///< a short lower-case refusal when ok is false
    /** Frames a stretch on a thread of its own wrote ahead of the render
        (0: none, or stretched in line). */
    int64_t stretchedAhead = 0;
};

/** How long one rendered pass of a player lasts. */
struct RenderLength
{
    double samples = 0.0; ///< one pass in output samples
    double bars = 0.0;
    bool fromRoll = false; ///< the length comes from the player's roll
    bool exactBars = false; ///< a whole number of bars by construction
};

/** One pass of player p at tempo bpm and output rate `rate`: the roll loop
    when the roll drives the player, else a LOOP's set length, else the
    played region of the sample at the player's speed; all zero for a KIT
    without notes or a bar shorter than one sample. `sample` may be null. */
RenderLength renderLength (const PlayerState& p, const SampleData* sample, const std::vector<Note>& notes,
    double bpm, double rate) noexcept;

/** The notes of player `player`'s roll that start inside its roll loop, moved
    to the loop's start, clipped at its end, at the MIDI notes they sound
    (pads at their General MIDI drums, slices from note 36, pitched parts in
    the current key), sorted by start. Any thread; reads only the session. */
RollExport exportRollNotes (const SessionData& session, int player);

/** Renders one pass of player `player` of `session` on a private engine,
    transport and stretcher provisioner, on the caller's thread, as fast as
    it goes: one loop of a looping player (captured after enough earlier
    passes that it carries their tails, so it repeats without a seam), one
    play of a one-shot (a 1-SHOT or SLICE with an empty roll plays its hit,
    or its slices in order, once from the launch), or a stretch of a TRACK. `sample` and `kit` are the
    player's material (either may be null). The live engine is never
    touched. Denormals are flushed for the render's duration and the
    caller's floating-point mode is restored on every return. Not the audio
    thread: it allocates. */
OfflineRender renderPlayerOffline (const SessionData& session, int player,
    std::shared_ptr<const SampleData> sample, const OfflineRenderOptions& options,
    std::shared_ptr<const KitSet> kit);

/** One offline block: a provisioning pass (a prepared stretcher installed
    synchronously on this thread when the player needs one), the pending
    tempo, the engine's render of `frames` frames into left/right, then the
    transport advances. */
void renderBlockOffline (
    StretchWorker& provisioner, Transport& transport, Engine& engine, float* left, float* right, int frames);
} // namespace kobu
