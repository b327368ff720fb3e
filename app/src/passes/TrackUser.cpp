/*
 * Turns one song's user choices into JSON text and back, and fits them to the beat grid of an
 * analysis. parseTrackUser caps or drops unusable values, and a record it returns with numbering 1
 * goes through renumberCues, for which oldGridOf can supply the earlier tempo and downbeat.
 * gridMatches and applyUserGrid treat a grid edit as two optional halves, tempo and downbeat, and
 * take a missing half from an analysis. Bars here have four beats, so one lasts 240 / tempo
 * seconds.
 */
#include "passes/TrackUser.h"

#include "kobu/NumberConversion.h"
#include "kobu/library/Json.h"

#include <algorithm>
#include <cmath>

namespace kobu::tracks
{
namespace
{
using json::Value;

/** A member's number, 0 when it is not a number (an overflowed one stays infinite). */
double numberOrZero (const Value& v) noexcept { return v.type == Value::Type::Number ? v.number : 0.0; }

/** A cue bar moved by `by` bars, held inside the 32-bit range. */
int32_t movedBar (int32_t bar, double by) noexcept
{
    // The sum is taken in double, so it cannot overflow int32_t before it is clamped.
    return saturateToInt32 (static_cast<double> (bar) + by);
}
} // namespace

bool TrackUser::anyCue () const noexcept
{
    // A pad holding -1 counts as a cue too, since only kUnset marks a free pad.
    return std::any_of (cues.begin (), cues.end (), [] (int32_t c) { return c != kUnset; });
}

bool TrackUser::isEmpty () const noexcept
{
    return playAs == 0 && !bpm && !firstDownbeatSec && !cueBeat && !anyCue ();
}

// Tries three shifts in order: the user's own downbeat, the old grid, then phraseBar. A later one
// is reached only when the earlier one has no usable values.
bool TrackUser::renumberCues (double a, double b, std::optional<OldGrid> oldGrid, int32_t phraseBar)
{
    if (numbering > 1)
        return false;
    // Set before the branches, so whichever shift applies, a second call returns false and cannot
    // move the cues twice.
    numbering = 2;

    if (firstDownbeatSec)
    {
        const double tempo = bpm ? *bpm : b;
        if (tempo > 0.0 && std::isfinite (tempo))
        {
            const double bar = 240.0 / tempo;
            // With a downbeat of 10.3 s, a = 0.5 and 2 s bars, the distance is 4.9 bars, so f is
            // 0.3 and n becomes 5.
            const double f = nearestOnGrid (*firstDownbeatSec, a, bar);
            const double n = std::round ((*firstDownbeatSec - f) / bar);
            if (std::isfinite (n))
            {
                // Both -1 and kUnset are negative, so the test leaves them as they are.
                for (auto& c : cues)
                    if (c >= 0)
                        c = movedBar (c, n);
                if (cueBeat)
                    *cueBeat += 4.0 * n;
                // The downbeat goes back by the n bars the cues gained, which keeps each cue at
                // its time: bar 3 from 10.3 s and bar 8 from 0.3 s are both 16.3 s.
                firstDownbeatSec = f;
                return true;
            }
        }
    }
    if (oldGrid && oldGrid->bpm > 0.0 && b > 0.0 && std::isfinite (b))
    {
        for (auto& c : cues)
            if (c >= 0)
            {
                // The cue's time on the old grid is measured in bars of the new one. Bar 10 at 100
                // BPM from 1.0 s is 25.0 s, which is 12.25 bars after 0.5 s at 120 BPM and rounds
                // to 12.
                const double m
                    = std::round ((c * 240.0 / oldGrid->bpm + oldGrid->firstDownbeatSec - a) / (240.0 / b));
                c = m < 1.0 ? 0 : saturateToInt32 (m);
            }
        return true;
    }
    // A negative phrase bar shifts nothing.
    const int32_t d = std::max (0, phraseBar);
    for (auto& c : cues)
        if (c >= 0)
            c = movedBar (c, d);
    if (cueBeat)
        *cueBeat += 4.0 * d;
    return true;
}

std::string trackUserJson (const TrackUser& u)
{
    json::Writer out;
    out.beginObject().member ("kind").text ("kobu-track-user").member ("v").whole (1);
    const bool cues = u.anyCue ();
    // Numbering is written only beside a value that parseTrackUser checks before reading it back;
    // the two conditions must stay alike.
    if (cues || u.firstDownbeatSec || u.cueBeat)
        out.member ("numbering").whole (u.numbering);
    if (u.playAs != 0)
        out.member ("playAs").text (u.playAs == 1 ? "track" : "sample");
    if (u.bpm)
        out.member ("bpm").number (*u.bpm);
    if (u.firstDownbeatSec)
        out.member ("firstDownbeatSec").number (*u.firstDownbeatSec);
    if (cues)
    {
        out.member ("cues").beginArray();
        // Free pads are written as null because a cue's place in the array is its pad.
        for (const auto cue : u.cues)
        {
            if (cue == TrackUser::kUnset)
                out.null();
            else
                out.whole (cue);
        }
        out.endArray();
        if (std::any_of (u.cueLoops.begin (), u.cueLoops.end (), [] (double x) { return x > 0.0; }))
        {
            out.member ("cueLoops").beginArray();
            for (const double loop : u.cueLoops)
                out.number (loop > 0.0 ? loop : 0.0);
            out.endArray();
        }
    }
    if (u.cueBeat)
    {
        out.member ("cueBeat").number (*u.cueBeat);
        // The loop length is nested under cueBeat because the parser reads it only there.
        if (u.cueLoopBars > 0.0)
            out.member ("cueLoopBars").number (u.cueLoopBars);
    }
    return out.endObject().take();
}

std::optional<TrackUser> parseTrackUser (std::string_view text)
{
    const auto parsed = json::parse (text);
    if (!parsed || parsed->type != Value::Type::Object)
        return std::nullopt;
    const Value& v = *parsed;
    const Value& kind = v.member ("kind");
    if (kind.type != Value::Type::String || kind.stringOr() != "kobu-track-user")
        return std::nullopt;

    TrackUser u;
    const auto& playAs = v.member ("playAs").stringOr ();
    u.playAs = playAs == "track" ? 1 : playAs == "sample" ? 2 : 0;
    const Value& bpm = v.member ("bpm");
    if (bpm.type == Value::Type::Number && std::isfinite (bpm.number) && bpm.number > 0.0)
        u.bpm = bpm.number;
    // A member that is present but not a number gives 0, while an absent or infinite one leaves
    // the downbeat unset.
    if (v.hasMember ("firstDownbeatSec"))
        if (const double x = numberOrZero (v.member ("firstDownbeatSec")); std::isfinite (x))
            u.firstDownbeatSec = x;

    const Value& cues = v.member ("cues");
    for (std::size_t i = 0; i < 8 && i < cues.items().size (); ++i)
    {
        const Value& c = cues.items()[i];
        if (c.type != Value::Type::Number || !std::isfinite (c.number))
            continue;
        const double bar = std::floor (c.number);
        // The cap comes before the cast, because converting a double outside the int32_t range is
        // undefined. Every negative bar becomes -1, so a parsed cue cannot collide with kUnset.
        u.cues[i] = bar < 0.0 ? -1 : static_cast<int32_t> (std::min (bar, 1000000.0));
    }
    const Value& loops = v.member ("cueLoops");
    for (std::size_t i = 0; i < 8 && i < loops.items().size (); ++i)
    {
        const Value& l = loops.items()[i];
        // Relies on the cues having been read above: a loop is kept only on a pad whose cue is 0
        // or more.
        if (l.type == Value::Type::Number && std::isfinite (l.number) && l.number > 0.0 && u.cues[i] >= 0)
            u.cueLoops[i] = std::min (l.number, 32.0);
    }
    if (v.hasMember ("cueBeat"))
        if (const double x = numberOrZero (v.member ("cueBeat")); std::isfinite (x))
        {
            u.cueBeat = x;
            const Value& l = v.member ("cueLoopBars");
            if (l.type == Value::Type::Number && std::isfinite (l.number) && l.number > 0.0)
                u.cueLoopBars = std::min (l.number, 32.0);
        }

    // With nothing that depends on bar numbers, a stored numbering is ignored. Otherwise a missing
    // one means 1, so that renumberCues will act on the record.
    if (!u.anyCue () && !u.firstDownbeatSec && !u.cueBeat)
        u.numbering = 2;
    else
    {
        const Value& n = v.member ("numbering");
        u.numbering
            = n.type == Value::Type::Number && std::isfinite (n.number) ? saturateToInt32 (n.number) : 1;
    }
    return u;
}

std::optional<OldGrid> oldGridOf (std::string_view analysisText)
{
    const auto parsed = json::parse (analysisText);
    if (!parsed || parsed->type != Value::Type::Object)
        return std::nullopt;
    const Value& v = *parsed;
    const Value& kind = v.member ("kind");
    if (kind.type != Value::Type::String || kind.stringOr() != "kobu-track")
        return std::nullopt;
    const Value& version = v.member ("v");
    const int32_t ver = version.type == Value::Type::Number ? toInt32 (version.number).value_or (-1) : -1;
    if (!(ver < 2))
        return std::nullopt;
    OldGrid g { numberOrZero (v.member ("firstDownbeatSec")), numberOrZero (v.member ("bpm")) };
    // A missing tempo has become 0 and is refused here, while a missing downbeat stays at 0 and is
    // accepted.
    if (!(g.bpm > 0.0) || !std::isfinite (g.bpm) || !std::isfinite (g.firstDownbeatSec))
        return std::nullopt;
    return g;
}

bool gridMatches (const TrackAnalysis& grid, const TrackAnalysis& stored, const TrackUser& user)
{
    if ((!user.bpm && !user.firstDownbeatSec) || !(grid.bpm > 0.0))
        return false;
    const double c = user.bpm ? *user.bpm : stored.bpm;
    const double d = user.firstDownbeatSec ? *user.firstDownbeatSec : stored.firstDownbeatSec;
    if (!(c > 0.0) || !(std::abs (grid.bpm - c) <= 0.000001))
        return false;
    // The offset is in bars, so the tolerance scales with tempo: 0.0001 of a 2 s bar is 0.2 ms.
    const double e = (grid.firstDownbeatSec - d) / (240.0 / c);
    return std::abs (e - std::round (e)) <= 0.0001;
}

TrackAnalysis applyUserGrid (TrackAnalysis analysis, const TrackUser& user)
{
    if (!user.bpm && !user.firstDownbeatSec)
        return analysis;
    if (user.bpm)
        analysis.bpm = *user.bpm;
    if (user.firstDownbeatSec)
        analysis.firstDownbeatSec = *user.firstDownbeatSec;
    // Taken after the tempo is replaced, so that the bar length follows the user's BPM.
    const double bar = analysis.barSeconds ();
    // Both terms are converted to double because firstBar can be negative and i is unsigned. With
    // firstBar -1, a downbeat of 0.5 s and 2 s bars, index 2 starts at 2.5 s.
    for (std::size_t i = 0; i < analysis.bars.size (); ++i)
        analysis.bars[i].startSec = analysis.firstDownbeatSec
            + (static_cast<double> (analysis.firstBar) + static_cast<double> (i)) * bar;
    for (auto& cue : analysis.cues)
        cue.timeSec = analysis.firstDownbeatSec + static_cast<double> (cue.bar) * bar;
    return analysis;
}

double nearestOnGrid (double t, double reference, double step) noexcept
{
    if (!(step > 0.0))
        return t;
    // std::round sends halves away from zero: t = -3 with reference 0 and step 2 gives -1.5,
    // rounded to -2, so the result is 1.
    return t - std::round ((t - reference) / step) * step;
}
} // namespace kobu::tracks
