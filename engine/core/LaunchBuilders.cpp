/*
 * Turns a stored scene cell, a player swap, a list of strips or a list of new samples into an
 * option that the engine can launch. Each builder starts from makeOption, puts a session into it
 * and then fills one lane per strip with what has to change: sample, kit, part, fill and whether
 * to restart. The cell builder compares the cell with the current project, while the other three
 * start from optionOverNow and touch only the strips they are given. The loaded samples and kits
 * come from the caller, as nothing is loaded here.
 */
#include "kobu/LaunchBuilders.h"

#include <algorithm>

namespace kobu
{
namespace
{
// Has to match the 24 entries of the sample, kit and follow arrays below, which are indexed up to
// this number.
constexpr int kStrips = 24;
constexpr double kFillBeats = 4.0;

// A fill lasts four beats whatever its notes are, so a single note that ends at 0.25 still gives a
// length of 4. Parts take their length from makePartPattern instead.
PatternPtr fillPattern (const std::vector<Note>& fill)
{
    auto p = std::make_shared<Pattern> ();
    p->notes = fill;
    p->lengthBeats = kFillBeats;
    return p;
}

// An index below this count is valid in both player lists and in the arrays of 24, so loops that
// use it need no further bounds check.
size_t sharedStrips (const SessionData& a, const SessionData& b)
{
    return std::min ({ a.players.size (), b.players.size (), (size_t)kStrips });
}

// The three builders that lay lanes over the current project start alike:
// settings stay as they are and untouched strips go on playing.
OptionPtr optionOverNow (const SessionData& now, int64_t launchBar)
{
    auto o = makeOption ();
    o->session = now;
    o->keepSettings = 1;
    o->launchBar = launchBar;
    for (auto& lane : o->lanes)
    {
        // Lanes start unused but with play on. A builder then sets used for just the strips it
        // changes.
        lane.used = false;
        lane.play = true;
    }
    return o;
}

// Rejects negative numbers before the callers cast to size_t, where -1 would become a huge index.
bool validStrip (int32_t player) noexcept { return player >= 0 && player < kStrips; }
} // namespace

// Decides whether a strip must restart, so it compares what shapes the sound and leaves out what
// can change while playing, such as volume, pan, effects, pitch, mute and notes. Of the kit only
// the paths count. A new field that shapes the sound has to be added here, or a change to it would
// launch without a restart.
bool samePlayerSound (const SessionData::Player& a, const SessionData::Player& b)
{
    // Floats compare with ==, which already makes a NaN unequal to everything.
    return a.samplePath == b.samplePath && a.mode == b.mode && a.markerL == b.markerL
        && a.markerS == b.markerS && a.markerE == b.markerE && a.linkSL == b.linkSL
        && a.markerLS == b.markerLS && a.markerLE == b.markerLE && a.sustainLoop == b.sustainLoop
        && a.loopXfadeMs == b.loopXfadeMs && a.loopLengthBarsX100 == b.loopLengthBarsX100
        && a.seqLengthBarsX100 == b.seqLengthBarsX100 && a.loopStartBarsX100 == b.loopStartBarsX100
        && a.loopFollowsRoll == b.loopFollowsRoll && a.sliceType == b.sliceType
        && a.sliceGridDiv32 == b.sliceGridDiv32 && a.transientAmount == b.transientAmount
        && a.sliceManual == b.sliceManual && a.kit.paths == b.kit.paths && a.sampleBpm == b.sampleBpm
        && a.bpmManual == b.bpmManual && a.fadeInMs == b.fadeInMs && a.fadeOutMs == b.fadeOutMs
        && a.engine == b.engine && a.pitchMode == b.pitchMode && a.poly == b.poly && a.sigBlock == b.sigBlock
        && a.sigInterval == b.sigInterval && a.sigTonality == b.sigTonality && a.sigFormant == b.sigFormant
        && a.sigFormantComp == b.sigFormantComp && a.sigFormantBase == b.sigFormantBase
        && a.bungeeHop == b.bungeeHop && a.rbEngine == b.rbEngine && a.rbWindow == b.rbWindow
        && a.rbTransients == b.rbTransients && a.rbDetector == b.rbDetector && a.rbPhase == b.rbPhase
        && a.rbPitchQuality == b.rbPitchQuality && a.rbSmoothing == b.rbSmoothing
        && a.rbStereoTog == b.rbStereoTog && a.rbFormantOn == b.rbFormantOn
        && a.rbFormantScale == b.rbFormantScale;
}

// The form of std::equal with both ends returns false for lists of different length. Order counts
// and numbers must match exactly, so the same notes in another order are a different part.
bool sameNotes (const std::vector<Note>& a, const std::vector<Note>& b)
{
    return std::equal (a.begin (), a.end (), b.begin (), b.end (),
        [] (const Note& x, const Note& y) {
            return x.start == y.start && x.length == y.length && x.pitch == y.pitch
                && x.velocity == y.velocity;
        });
}

// Merges a cell with the project for a launch that keeps the current sounds. Running strips take
// the whole current player, then get back what belongs to the cell's pattern: notes, fill, length
// and the kit's drives, muted and playing pads.
SceneCell cellWithSessionSounds (const SceneCell& cell, const SessionData& now)
{
    SceneCell out = cell;
    const size_t n = sharedStrips (cell.session, now);
    for (size_t i = 0; i < n; ++i)
    {
        const auto& current = now.players[i];
        // Only a sample path or a kit pad counts as loaded, whatever the mode. With neither, the
        // strip keeps the cell's player.
        if (!cell.running[i] || (current.samplePath.empty () && !current.kit.hasAnyPad ()))
            continue;
        // Read from cell and not from out, because the assignment below overwrites the player in
        // out before its notes are put back.
        const auto& kept = cell.session.players[i];
        auto& p = out.session.players[i];
        p = current;
        p.notes = kept.notes;
        p.fill = kept.fill;
        p.seqLengthBarsX100 = kept.seqLengthBarsX100;
        p.kit.drives = kept.kit.drives;
        p.kit.muted = kept.kit.muted;
        p.kit.playing = kept.kit.playing;
    }
    return out;
}

OptionPtr optionFromCell (const SceneCell& cell, const SessionData& now,
    const std::array<SamplePtr, 24>& samples, const std::array<KitPtr, 24>& kits, int scope,
    const std::array<FollowPart, 24>* follow)
{
    const bool playersOnly = scope == ScopePlayersOnly;
    auto o = makeOption ();
    o->session = cell.session;
    o->keepSettings = playersOnly ? 1 : 0;
    // For players only, the option carries tempo 0, while session.bpm still holds the cell's
    // value.
    o->tempo = playersOnly ? 0.0 : cell.session.bpm;

    const size_t n = sharedStrips (cell.session, now);
    for (size_t i = 0; i < n; ++i)
    {
        auto& lane = o->lanes[i];
        lane.used = cell.running[i];
        if (!lane.used)
            continue;
        lane.play = !cell.silent[i];

        const auto& c = cell.session.players[i];
        const auto& p = now.players[i];
        // A running strip whose sound is the same plays on, and its sample and kit stay null in
        // the lane. They are handed over only together with a restart.
        lane.restart = !samePlayerSound (c, p);
        lane.hasPart = !sameNotes (c.notes, p.notes);
        lane.hasFill = !sameNotes (c.fill, p.fill);
        if (lane.restart && !c.samplePath.empty ())
            lane.sample = samples[i];
        if (lane.restart && c.kit.hasAnyPad ())
            lane.kit = kits[i];
        // A part or fill flagged but left empty clears the strip's own.
        if (lane.hasPart && !c.notes.empty ())
            lane.part = makePartPattern (c.notes, c.seqLengthBarsX100);
        if (lane.hasFill && !c.fill.empty ())
            lane.fill = fillPattern (c.fill);
    }

    // This loop covers all 24 lanes, also those past n. That is fine because used was set only
    // below n, and unused lanes are skipped.
    if (follow != nullptr)
        for (size_t i = 0; i < (size_t)kStrips; ++i)
        {
            const auto& f = (*follow)[i];
            auto& lane = o->lanes[i];
            if (!f.has || !lane.used)
                continue;
            lane.followPart = f.part;
            lane.hasFollowPart = true;
            lane.followId = f.id;
        }
    return o;
}

OptionPtr optionFromSwap (const SessionData& now, PlayerSwap swap, int64_t launchBar)
{
    if (!validStrip (swap.player))
        return nullptr;
    auto o = optionOverNow (now, launchBar);
    const auto i = (size_t)swap.player;
    auto& players = o->session.players;
    // Done before p is taken, since growing the vector may move the players. A swap to strip 5 of
    // a project with 3 players gives 24.
    if (players.size () <= i)
        players.resize ((size_t)kStrips);

    // A copy, not a reference: the slot is overwritten next, and the old values are still needed
    // for mute, solo and the sound comparison.
    const SessionData::Player old = players[i];
    auto& p = players[i];
    p = std::move (swap.settings);
    p.mute = old.mute;
    p.solo = old.solo;

    auto& lane = o->lanes[i];
    lane.used = true;
    lane.applySettings = true;
    lane.play = swap.play;
    lane.fromStart = swap.fromStart;
    // Has to be worked out before the two moves below, which leave swap.sample and swap.kit null.
    lane.restart = swap.sample != nullptr || swap.kit != nullptr || !samePlayerSound (p, old);
    lane.sample = std::move (swap.sample);
    lane.kit = std::move (swap.kit);
    // A swap replaces the part and the fill in any case, so both flags are set even when there are
    // no notes, which clears the old ones.
    lane.hasPart = true;
    if (!p.notes.empty ())
        lane.part = makePartPattern (p.notes, p.seqLengthBarsX100);
    lane.hasFill = true;
    if (!p.fill.empty ())
        lane.fill = fillPattern (p.fill);
    return o;
}

// Records are applied in order, so a later one for the same strip wins. Unlike a swap, a strip
// past the session's end gets its lane but adds no player.
OptionPtr optionFromStrips (const SessionData& now, std::vector<OptionStrip> strips, int64_t launchBar)
{
    auto o = optionOverNow (now, launchBar);
    auto& players = o->session.players;
    for (auto& s : strips)
    {
        if (!validStrip (s.player))
            continue;
        const auto i = (size_t)s.player;
        // Against what sounds now, so that a second record for a strip
        // cannot hide a mode change that the first one made.
        const bool modeChanges = i < now.players.size () && s.settings.mode != now.players[i].mode;

        auto& lane = o->lanes[i];
        lane.used = true;
        // Only a new sample, a new kit or another mode restarts the strip; other changed settings
        // do not. The pointers are tested before they are moved away.
        lane.restart = s.sample != nullptr || s.kit != nullptr || modeChanges;
        lane.sample = std::move (s.sample);
        lane.kit = std::move (s.kit);
        lane.part = std::move (s.part);
        lane.hasPart = true;
        lane.followPart = std::move (s.followPart);
        lane.hasFollowPart = true;
        lane.followId = s.followId;
        lane.play = s.play;
        lane.fromStart = true;
        if (i < players.size ())
            players[i] = std::move (s.settings);
    }
    return o;
}

// Gives strips a new sample and starts them over. The part and fill flags are left alone, so the
// option brings no change of notes. A pick without a sample is skipped whole, its settings
// included.
OptionPtr optionFromRepicks (const SessionData& now, std::vector<Repick> picks, int64_t launchBar)
{
    auto o = optionOverNow (now, launchBar);
    auto& players = o->session.players;
    for (auto& pick : picks)
    {
        if (!validStrip (pick.player) || pick.sample == nullptr)
            continue;
        const auto i = (size_t)pick.player;
        if (i < players.size ())
            players[i] = std::move (pick.settings);
        auto& lane = o->lanes[i];
        lane.used = true;
        lane.sample = std::move (pick.sample);
        lane.restart = true;
        lane.play = true;
        lane.fromStart = true;
    }
    return o;
}
} // namespace kobu
