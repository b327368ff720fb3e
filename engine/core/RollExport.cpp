/*
 * Turns a player's piano roll into MIDI-style notes, and works out how long one pass of a player
 * lasts. The export cuts the notes to the roll's loop, moves them to start at beat 0, maps pitch
 * and velocity into MIDI ranges and sorts by start. The length comes from the first source that
 * applies: the roll, the set loop length or the sample's played region. Both accept odd project
 * values and report failure through the result.
 */
#include "kobu/OfflineRender.h"

#include "kobu/NoteTools.h"
#include "kobu/Pattern.h"
#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"
#include "kobu/harmony/KitPads.h"
#include "kobu/library/KitPadNames.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
namespace
{
constexpr double kShortestBeats = 1.0 / 32.0;
constexpr int32_t kSliceBase = 36;

/** The shift from the key the parts were written in to the current one,
    -6..6 semitones. */
int32_t keyShift (const SessionData& s) noexcept
{
    const int64_t written = s.writtenRoot < 0 ? s.root : s.writtenRoot;
    int64_t r = ((int64_t) s.root - written) % 12;
    if (r >= 7)
        r -= 12;
    else if (r <= -7)
        r += 12;
    return (int32_t) r;
}

// The floor is 1 because a MIDI note-on with velocity 0 means note-off. 0.8 gives 101.6 and so
// 102; NaN and infinity give 1.
int32_t midiVelocity (float v) noexcept
{
    const double x = std::round ((double) v * 127.0);
    return std::isfinite (x) ? (int32_t) std::clamp (x, 1.0, 127.0) : 1;
}
} // namespace

RollExport exportRollNotes (const SessionData& session, int player)
{
    RollExport out;
    // Set before the checks below, so a refused export still carries a usable tempo.
    out.bpm = session.bpm > 0.0 && std::isfinite (session.bpm) ? session.bpm : 124.0;
    if (player < 0 || (size_t) player >= session.players.size())
    {
        out.error = "no such player";
        return out;
    }
    const auto& p = session.players[(size_t) player];
    if (p.notes.empty())
    {
        out.error = "nothing written in the roll";
        return out;
    }

    const RollLoop loop { p.seqLengthBarsX100, p.loopStartBarsX100 };
    const auto part = makePartPattern (p.notes, p.seqLengthBarsX100);
    const double u = loop.lengthBeats (part.get());
    const double s = loop.startBeats();
    out.bars = u / 4.0;

    const bool kit = p.mode == ModeKit;
    // Kits ignore this base. Slices and families below 4 are not transposed.
    const int32_t base = p.mode == ModeSlice ? kSliceBase : 60 + (p.family < 4 ? 0 : keyShift (session));
    const bool ride = library::nameSaysRide (p.kit.paths[7]);

    // Kept as notes first so the roll's own stable start order sorts them.
    std::vector<Note> kept;
    for (const auto& n : p.notes)
    {
        const double diff = n.start - s;
        // Written as a negation so that a NaN start is dropped too. The loop end is exclusive.
        if (! (diff >= 0.0 && diff < u))
            continue;
        // Must come before the table lookup, which uses the pitch as an index.
        if (kit && (n.pitch < 0 || n.pitch >= library::kKitPadCount))
            continue;
        Note e;
        e.start = diff;
        e.length = u - diff < n.length ? u - diff : n.length;
        // Also catches a NaN length, which passes the comparison above unchanged.
        if (! (e.length >= kShortestBeats))
            e.length = kShortestBeats;
        if (kit)
            e.pitch = n.pitch == 7 && ride ? 51 : library::kKitPads[(size_t) n.pitch].gmNote;
        else
            e.pitch = (int32_t) std::clamp<int64_t> ((int64_t) n.pitch + base, 0, 127);
        // Holds 1 to 127 here, not 0 to 1; a float stores these exactly.
        e.velocity = (float) midiVelocity (n.velocity);
        kept.push_back (e);
    }
    if (kept.empty())
    {
        out.error = "no notes inside the loop";
        return out;
    }
    sortNotes (kept, NoteOrder::byStart);
    out.notes.reserve (kept.size());
    for (const auto& n : kept)
        out.notes.push_back ({ n.start, n.length, n.pitch, (int32_t) n.velocity });
    out.ok = true;
    return out;
}
} // namespace kobu

namespace kobu
{
RenderLength renderLength (
    const PlayerState& p, const SampleData* sample, const std::vector<Note>& notes, double bpm, double rate) noexcept
{
    RenderLength out;
    // Samples per four-beat bar: 96000 at 120 BPM and 48000 Hz. A NaN tempo counts as 20, as
    // std::max then returns its first argument.
    const double spb = 60.0 / std::max (20.0, bpm) * rate * 4.0;
    if (! (spb >= 1.0) || ! std::isfinite (spb))
        return out;
    const int32_t mode = p.mode;
    if (! notes.empty() && (mode != ModeLoop || p.loopFollowsRoll))
    {
        const int32_t seq = p.seqLengthBarsX100;
        out.bars = seq >= 1 ? seq / 100.0 : patternLengthBeats (notes) / 4.0;
        out.samples = out.bars * spb;
        out.fromRoll = out.exactBars = true;
        return out;
    }
    if (mode == ModeKit)
        return out;
    const int32_t loopBars = p.loopLengthBarsX100;
    if (mode == ModeLoop && loopBars >= 1)
    {
        out.bars = loopBars / 100.0;
        out.samples = out.bars * spb;
        out.exactBars = true;
        return out;
    }
    if (sample == nullptr || sample->frames < 1)
        return out;
    const PlayRegion region = p.playRegion (sample->frames, sample->sampleRate, loopBars);
    const double speed = p.stretchRequest (bpm, sample->sampleRate, rate, 0.0f).speedRatio();
    if (speed > 1e-9 && region.end > region.start)
    {
        // Source frames divided by speed: 48000 frames at double speed last 24000 samples.
        out.samples = (double) (region.end - region.start) / speed;
        out.bars = out.samples / spb;
    }
    return out;
}
} // namespace kobu
