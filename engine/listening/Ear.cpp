/*
 * Turns what a listening heard, either a model's notes or a pitch track, into a cleaned list of
 * notes. earFromListening drives it: it gathers the onset times, obtains the notes and sends them
 * through the passes in a fixed order, since each relies on the pitches, starts or velocities the
 * earlier ones left. Most passes ask strongestOnsetNear whether a note has an attack of its own.
 * Notes that are absorbed, joined or dropped as ghosts, slides or out of key are copied to the
 * events with a mark, while dropEarOvertones drops notes without one.
 */
#include "kobu/listening/Ear.h"

#include "kobu/harmony/Hearing.h"
#include "kobu/listening/HarmonyMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace kobu::harmony
{
namespace
{
// The hearing's clean-up steps in seconds.
constexpr double kShortestNote = 0.0625;
constexpr double kStepSeconds = 0.01;
// From this share of polyphony on, the notes count as chords.
constexpr float kPolyShare = 0.3f;
// Given to each note before the share is taken, so that how loud the notes were heard does not
// sway it.
constexpr float kPolyVelocity = 0.8f;
// Two notes whose starts are this close are one attack, not a later note.
constexpr double kSameStart = 0.005;
// How far a passing note may overlap or miss its neighbours.
constexpr double kPassingOverlap = -0.05;

double endOf (const EarNote& n) { return n.start + n.length; }

// Negative when the notes do not touch, and then the size of the gap: 0 to 1 s against 1.5 to 2 s
// gives -0.5.
double overlapOf (const EarNote& a, const EarNote& b)
{
    return std::min (endOf (a), endOf (b)) - std::max (a.start, b.start);
}

bool inScale (const ScaleOfKey& scale, int pitch)
{
    // The remainder of a negative number is negative in C++, so 12 is added: -1 becomes 11.
    const int pc = ((pitch % 12) + 12) % 12;
    return std::find (scale.pcs.begin(), scale.pcs.end(), pc) != scale.pcs.end();
}

// Distance to the nearest whole beat: with a beat of 0.5 s a start at 1.02 s is 0.02 s off. A beat
// of 0 means the tempo is unknown and nothing is on the grid; it is tested first, ahead of the
// division.
bool onBeatGrid (double start, double beat, double tolerance)
{
    return beat > 0.0 && std::abs (start - std::round (start / beat) * beat) <= tolerance;
}

bool isTrackMethod (int method)
{
    return method == static_cast<int> (PitchMethod::Crepe) || method == static_cast<int> (PitchMethod::Pyin);
}

// Notes with equal starts keep their order, unlike in sortByStart, which ranks them by pitch.
std::vector<EarNote> byStart (std::vector<EarNote> notes)
{
    std::stable_sort (
        notes.begin(), notes.end(), [] (const EarNote& a, const EarNote& b) { return a.start < b.start; });
    return notes;
}

// A fractional MIDI pitch: 440 Hz is 69, 220 Hz is 57. The frequency has to be above zero.
double midiOf (float hz) { return 12.0 * std::log2 (hz / 440.0) + 69.0; }

// The notes a list of kept copies stands for: the copies are the originals'
// subsequence in order, so one walk finds them.
std::vector<EarNote> keptOf (const std::vector<EarNote>& notes, const std::vector<Note>& kept)
{
    // The match is exact, with the velocity narrowed to float just as the copies were made. A kept
    // note that was changed or moved would match nothing, and the walk would lose it and all that
    // follow. Of identical notes, each kept copy claims one.
    std::vector<EarNote> out;
    std::size_t k = 0;
    for (const auto& n : notes)
        if (k < kept.size() && kept[k].start == n.start && kept[k].length == n.length && kept[k].pitch == n.pitch
            && kept[k].velocity == static_cast<float> (n.velocity))
        {
            out.push_back (n);
            ++k;
        }
    return out;
}
} // namespace

// The time and strength of the strongest onset from onsetBefore ahead of t to onsetAfter behind
// it, or nothing. Between equal strengths the one listed first wins.
std::optional<std::pair<double, double>> strongestOnsetNear (
    const OnsetTimes& onsets, double t, const ListenOptions& options)
{
    std::optional<std::pair<double, double>> best;
    for (const auto& onset : onsets)
        if (onset.first >= t - options.onsetBefore && onset.first <= t + options.onsetAfter
            && (! best || onset.second > best->second))
            best = onset;
    return best;
}

// Cuts the track into notes: a note runs on while voiced frames stay near its centre pitch, and
// ends at a jump in pitch or a long enough unvoiced stretch. The notes come out in order and do
// not overlap.
std::vector<EarNote> segmentPitchTrack (const PitchTrack& track, const ListenOptions& options)
{
    std::vector<EarNote> out;
    const double spf = track.secondsPerFrame;
    // Written this way round, the test also turns away a NaN.
    if (! (spf > 0.0))
        return out;
    // The longest bridged pause in whole frames: 0.05 s at 0.01 s per frame would be 5.
    const double gap = std::floor (options.trackGap / spf + 0.5);

    // The note being built: its first and last voiced frame, the pitch it opened with, a centre
    // that follows the pitch, the summed confidence with its frame count, and the unvoiced frames
    // since the last voiced one.
    struct Open
    {
        std::size_t first = 0, last = 0;
        int pitch = 0;
        double centre = 0.0, confidence = 0.0;
        int frames = 0, unvoiced = 0;
    };
    std::optional<Open> open;
    const auto close = [&] {
        if (! open)
            return;
        EarNote n;
        n.start = static_cast<double> (open->first) * spf + track.firstFrameSeconds;
        // Both ends count, so frames 10 to 19 last ten frames. Unvoiced frames after the last
        // voiced one are left out.
        n.length = static_cast<double> (open->last - open->first + 1) * spf;
        n.pitch = open->pitch;
        // The mean confidence stands in for loudness, which the track does not carry. A note opens
        // with one frame counted, so the divisor is at least 1.
        n.velocity = open->confidence / open->frames;
        out.push_back (n);
        open.reset();
    };

    const std::size_t frames = std::min (track.hz.size(), track.confidence.size());
    for (std::size_t i = 0; i < frames; ++i)
    {
        const float hz = track.hz[i], confidence = track.confidence[i];
        const bool voiced = hz > 0.0f && std::isfinite (hz) && confidence >= options.trackConfidence;
        if (voiced)
        {
            const double m = midiOf (hz);
            if (open && std::abs (m - open->centre) <= options.trackDeviation)
            {
                open->last = i;
                open->confidence += confidence;
                ++open->frames;
                // The centre moves a tenth of the way to each new frame, from 60 to 60.04 for
                // 60.4, so a slow drift stays one note. The note's own pitch remains that of its
                // first frame.
                open->centre += 0.1 * (m - open->centre);
                open->unvoiced = 0;
            }
            else
            {
                close();
                open = Open { i, i, static_cast<int> (std::floor (m + 0.5)), m, confidence, 1, 0 };
            }
        }
        else if (open && ++open->unvoiced > gap)
        {
            // A pause of up to gap frames leaves the note open; if voicing then returns close to
            // the centre, last jumps ahead and the pause becomes part of the length.
            close();
        }
    }
    // The track may end while a note is still open.
    close();
    return out;
}

// Gives each note the median pitch of the confident frames in its second half, so a slide or
// wobble at the attack does not decide it. Starts and lengths stay as they are.
std::vector<EarNote> repitchFromTrack (std::vector<EarNote> notes, const PitchTrack& track, double leastConfidence)
{
    const double spf = track.secondsPerFrame;
    if (! (spf > 0.0))
        return notes;
    const auto frames = static_cast<double> (std::min (track.hz.size(), track.confidence.size()));
    std::vector<double> pitches;
    for (auto& n : notes)
    {
        const double s = std::floor ((n.start - track.firstFrameSeconds) / spf + 0.5);
        const double e = std::floor ((endOf (n) - track.firstFrameSeconds) / spf + 0.5);
        // A note from 0.10 to 0.20 s at 0.01 s per frame has s = 10 and e = 20, so frames 15 to 19
        // are read.
        const double middle = std::floor ((s + e) / 2.0);
        pitches.clear();
        for (double f = std::max (middle, 0.0); f < std::min (e, frames); f += 1.0)
        {
            const auto i = static_cast<std::size_t> (f);
            if (track.hz[i] > 0.0f && std::isfinite (track.hz[i]) && track.confidence[i] >= leastConfidence)
                pitches.push_back (midiOf (track.hz[i]));
        }
        // With no usable frame in the second half the note keeps its pitch.
        if (pitches.empty())
            continue;
        std::sort (pitches.begin(), pitches.end());
        // For an even count this is the upper of the two middle pitches.
        n.pitch = static_cast<int> (std::floor (pitches[pitches.size() / 2] + 0.5));
    }
    return notes;
}

// Folds a short note into a following one a few semitones away, which then starts where the short
// one did. This mends a note whose beginning was heard at a neighbouring pitch.
std::vector<EarNote> absorbShortNotes (std::vector<EarNote> notes, const OnsetTimes& onsets,
    const ListenOptions& options, bool noteModel, std::vector<EarNote>& events)
{
    notes = byStart (std::move (notes));
    // Absorbed notes are only flagged, so the indices hold while the loops run.
    std::vector<bool> alive (notes.size(), true);
    const int step = noteModel ? options.absorbStepNoteModel : options.absorbStepTrack;
    // Another round follows whenever something was absorbed, since the moved start may bring a
    // note into reach of another. Each absorption removes a note, so the rounds come to an end.
    for (bool took = true; took;)
    {
        took = false;
        for (std::size_t si = notes.size(); si-- > 0;)
        {
            if (! alive[si] || notes[si].length > options.shortNote)
                continue;
            const auto& s = notes[si];
            std::optional<std::size_t> winner;
            double closest = 0.0;
            for (std::size_t pi = 0; pi < notes.size(); ++pi)
            {
                const auto& p = notes[pi];
                const int distance = std::abs (p.pitch - s.pitch);
                // Same-pitch neighbours are left to joinSamePitch, and a note starting together
                // with the short one belongs to the same attack, so neither can absorb it.
                if (pi == si || ! alive[pi] || ! (p.start > s.start + kSameStart)
                    || p.start > endOf (s) + options.absorbGap || distance < 1 || distance > step)
                    continue;
                // If the later note's strongest onset lies away from the short note's start, it
                // was struck by itself and must not absorb. With no onset near it, closeness alone
                // decides.
                if (! onsets.empty())
                    if (const auto onset = strongestOnsetNear (onsets, p.start, options))
                        if (onset->first < s.start - options.onsetBefore || onset->first > s.start + options.onsetAfter)
                            continue;
                const double d = std::abs (p.start - endOf (s));
                if (! winner || d < closest || (d == closest && p.start < notes[*winner].start))
                {
                    winner = pi;
                    closest = d;
                }
            }
            if (! winner)
                continue;
            auto& w = notes[*winner];
            // The length grows before the start moves, as it needs the old start. A winner at 1.06
            // s lasting 0.44 s that takes a note from 1.00 s becomes 1.00 s and 0.50 s, its end
            // unmoved.
            w.length += w.start - s.start;
            w.start = s.start;
            events.push_back (s);
            events.back().mark = EarNote::kAbsorbed;
            alive[si] = false;
            took = true;
        }
    }
    std::vector<EarNote> out;
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (alive[i])
            out.push_back (notes[i]);
    // Winners now start earlier than their place in the list says, so it is sorted again.
    return byStart (std::move (out));
}

// Joins pieces of one pitch that were split without a new attack. Each note is compared with the
// latest output note of its pitch, whatever other pitches sound in between.
std::vector<EarNote> joinSamePitch (
    std::vector<EarNote> notes, const OnsetTimes& onsets, const ListenOptions& options, std::vector<EarNote>& events)
{
    notes = byStart (std::move (notes));
    std::vector<EarNote> out;
    out.reserve (notes.size());
    // The last output note of each pitch: a table for MIDI pitches, a small
    // list for anything outside them.
    std::array<int, 128> last;
    last.fill (-1);
    std::vector<std::pair<int, int>> lastOutside;
    // Gives the index into out, or -1 if the pitch has not occurred. The reference may point into
    // lastOutside, which can grow, so it holds only until the next call.
    const auto lastOf = [&] (int pitch) -> int& {
        if (pitch >= 0 && pitch < 128)
            return last[static_cast<std::size_t> (pitch)];
        for (auto& entry : lastOutside)
            if (entry.first == pitch)
                return entry.second;
        return lastOutside.emplace_back (pitch, -1).second;
    };

    for (const auto& p : notes)
    {
        int& q = lastOf (p.pitch);
        if (q >= 0)
        {
            auto& held = out[static_cast<std::size_t> (q)];
            if (p.start <= endOf (held) + options.joinGap)
            {
                bool join = true;
                if (const auto onset = strongestOnsetNear (onsets, p.start, options))
                {
                    const double f = onset->first, since = p.start - held.start;
                    // Two pieces join if the onset found belongs to the held note's own start, or
                    // if they start less than joinStartDistance apart. Any other onset counts as a
                    // repeated note. With no onset nearby they join.
                    join = f < held.start - options.onsetBefore ? since < options.joinStartDistance
                                                                : (f <= held.start + options.onsetAfter
                                                                      || since < options.joinStartDistance);
                }
                if (join)
                {
                    // The later end wins, so a piece lying inside the held note does not shorten
                    // it.
                    held.length = std::max (endOf (p), endOf (held)) - held.start;
                    events.push_back (p);
                    events.back().mark = EarNote::kJoined;
                    continue;
                }
            }
        }
        // Replaces the held note for this pitch. After a join the index stays, so a third piece
        // can extend the same note.
        q = static_cast<int> (out.size());
        out.push_back (p);
    }
    return out;
}

// Drops a note when a louder one, one or two octaves above or below, covers enough of it and the
// note shows no attack of its own.
std::vector<EarNote> dropOctaveGhosts (const std::vector<EarNote>& notes, const OnsetTimes& onsets,
    const ListenOptions& options, std::vector<EarNote>& events)
{
    std::vector<std::size_t> order (notes.size());
    std::iota (order.begin(), order.end(), std::size_t (0));
    // Highest pitch first: by the time a note is judged, the fate of those above it is settled,
    // and a removed one can neither protect it nor condemn it.
    std::stable_sort (order.begin(), order.end(),
        [&notes] (std::size_t a, std::size_t b) { return notes[a].pitch > notes[b].pitch; });
    std::vector<bool> removed (notes.size(), false);

    for (const auto di : order)
    {
        const auto& d = notes[di];
        const auto present = [&] (std::size_t ci) { return ci != di && ! removed[ci]; };
        bool stays = false;
        if (options.keepUnderHigher)
            for (std::size_t ci = 0; ci < notes.size() && ! stays; ++ci)
            {
                const int above = notes[ci].pitch - d.pitch;
                // A note lying under another within the same octave for at least half its length
                // is spared, as it may belong to a chord.
                stays = present (ci) && above >= 1 && above <= 11 && overlapOf (notes[ci], d) >= 0.5 * d.length;
            }
        if (stays)
            continue;
        const auto onset = strongestOnsetNear (onsets, d.start, options);
        for (std::size_t ci = 0; ci < notes.size(); ++ci)
        {
            const auto& c = notes[ci];
            const int apart = std::abs (c.pitch - d.pitch);
            if (! present (ci) || (apart != 12 && apart != 24) || ! (c.velocity > options.octaveLoudness * d.velocity)
                || overlapOf (c, d) < options.octaveOverlap * d.length)
                continue;
            // A shared start, no onset at all, or an onset that fits the louder note's start: each
            // means the quieter note has no attack to call its own.
            if (std::abs (c.start - d.start) <= options.octaveStartDistance || ! onset
                || (onset->first >= c.start - options.onsetBefore && onset->first <= c.start + options.onsetAfter))
            {
                removed[di] = true;
                break;
            }
        }
    }

    std::vector<EarNote> out;
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (! removed[i])
            out.push_back (notes[i]);
    // The events are filled in the order of the input, not in the order of the decisions.
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (removed[i])
        {
            events.push_back (notes[i]);
            events.back().mark = EarNote::kOctaveGhost;
        }
    return out;
}

// Filters the notes through the hearing's own clean-up, which works on Note, and then maps the
// survivors back to EarNotes with their full velocities.
std::vector<EarNote> dropEarOvertones (const std::vector<EarNote>& notes, double seconds)
{
    std::vector<Note> heard;
    heard.reserve (notes.size());
    for (const auto& n : notes)
        heard.push_back ({ n.start, n.length, n.pitch, static_cast<float> (n.velocity) });
    const auto longNotes = dropShortNotes (heard, kShortestNote);
    const auto clean = dropOvertoneNotes (longNotes);
    auto flat = clean;
    for (auto& n : flat)
        n.velocity = kPolyVelocity;
    // The share is measured on the notes without overtones, so that these cannot pass for chords.
    // If chords remain, the overtone result is set aside and only the short notes are dropped.
    const bool chords = polyphonyShare (flat, seconds, kStepSeconds) >= kPolyShare;
    return keptOf (notes, chords ? longNotes : clean);
}

// Lists the notes outside the scale that lack the evidence to be meant: a strong onset, a start on
// the beat grid and enough length. The indices rise, which the removal in earFromListening relies
// on.
std::vector<std::size_t> weakOutOfKey (const std::vector<EarNote>& notes, const OnsetTimes& onsets,
    const ScaleOfKey& scale, double bpm, const ListenOptions& options)
{
    std::vector<std::size_t> out;
    if (! scale.valid)
        return out;
    // At 120 bpm a beat is 0.5 s. Without a tempo it is 0 and no note can be confirmed, so
    // everything outside the scale is listed.
    const double beat = bpm > 0.0 ? 60.0 / bpm : 0.0;
    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        if (inScale (scale, n.pitch))
            continue;
        const auto onset = strongestOnsetNear (onsets, n.start, options);
        const bool confirmed = onset && onset->second >= options.outOfKeyOnset && beat != 0.0
            && onBeatGrid (n.start, beat, options.gridTolerance) && n.length >= options.outOfKeyBeats * beat;
        if (! confirmed)
            out.push_back (i);
    }
    return out;
}

// Takes out a short note outside the scale that leads from one scale note to the next, and gives
// its time to one of the two. The scale has to be valid; the caller sees to that.
std::vector<EarNote> mergePassingNotes (std::vector<EarNote> notes, const OnsetTimes& onsets,
    const ScaleOfKey& scale, double bpm, const ListenOptions& options, std::vector<EarNote>& events)
{
    notes = byStart (std::move (notes));
    const double beat = bpm > 0.0 ? 60.0 / bpm : 0.0;
    // Only notes with a neighbour on both sides are looked at. After a merge i stays put, as the
    // following note has moved into its place.
    for (std::size_t i = 1; i + 1 < notes.size();)
    {
        auto &a = notes[i - 1], &r = notes[i], &b = notes[i + 1];
        const int before = std::abs (a.pitch - r.pitch), after = std::abs (r.pitch - b.pitch);
        const double gapBefore = r.start - endOf (a), gapAfter = b.start - endOf (r);
        bool passing = ! inScale (scale, r.pitch) && inScale (scale, a.pitch) && inScale (scale, b.pitch)
            && r.length <= options.passingNote && before >= 1 && before <= options.stepFromPrevious && after >= 1
            && after <= options.stepToNext && gapBefore >= kPassingOverlap && gapBefore <= options.passingGap
            && gapAfter >= kPassingOverlap && gapAfter <= options.passingGap
            && ! (options.passingGridCheck && bpm > 0.0 && onBeatGrid (r.start, beat, options.gridTolerance));
        // An onset near the note counts against it unless it belongs to the previous note's
        // attack.
        if (passing && options.passingOnsetCheck)
            if (const auto onset = strongestOnsetNear (onsets, r.start, options))
                passing = onset->first >= a.start - options.onsetBefore && onset->first <= a.start + options.onsetAfter;
        if (! passing)
        {
            ++i;
            continue;
        }
        // The neighbour closer in pitch takes the time, and on a tie the one closer in time.
        // Between 60 and 63 a 61 goes to the 60.
        if (before < after || (before == after && gapBefore <= gapAfter))
            a.length = std::max (endOf (r), endOf (a)) - a.start;
        else
        {
            b.length += b.start - r.start;
            b.start = r.start;
        }
        // Copied before the erase, which leaves a, r and b pointing at shifted elements.
        events.push_back (r);
        events.back().mark = EarNote::kSlide;
        notes.erase (notes.begin() + static_cast<std::ptrdiff_t> (i));
    }
    return notes;
}

// Replaces each velocity by the peak level just after the note's start, relative to the loudest
// point of the sample.
std::vector<EarNote> attackVelocity (std::vector<EarNote> notes, const SampleData& sample, const ListenOptions& options)
{
    const auto frames = static_cast<std::size_t> (std::max (sample.frames, 0));
    // Without a right channel of full length the left one is used alone.
    const bool stereo = sample.right.size() >= frames;
    const auto level = [&] (std::size_t i) {
        const float v = stereo ? 0.5f * (sample.left[i] + sample.right[i]) : sample.left[i];
        return std::isfinite (v) ? std::abs (v) : 0.0f;
    };
    float peak = 0.0f;
    for (std::size_t i = 0; i < frames && i < sample.left.size(); ++i)
        peak = std::max (peak, level (i));
    // A silent sample has no level to compare with, so the velocities stay as they were.
    if (! (peak > 0.0f))
        return notes;
    const double rate = sample.sampleRate;
    // At least one frame is read, however short the attack window.
    const double window = std::max (1.0, std::floor (rate * options.attackWindow + 0.5));
    for (auto& n : notes)
    {
        const double a = std::max (0.0, std::floor (rate * n.start + 0.5));
        float p = 0.0f;
        for (double f = a; f < std::min (a + window, static_cast<double> (frames)); f += 1.0)
            p = std::max (p, level (static_cast<std::size_t> (f)));
        // The root lifts quiet attacks: a quarter of the peak gives 0.5. A note starting past the
        // end of the sample finds no level and gets the lower limit, 0.02.
        n.velocity = std::max (0.02, std::min (1.0, std::sqrt (static_cast<double> (p / peak))));
    }
    return notes;
}

std::vector<EarNote> sortByStart (std::vector<EarNote> notes)
{
    std::stable_sort (notes.begin(), notes.end(), [] (const EarNote& a, const EarNote& b) {
        return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
    });
    return notes;
}

EarResult earFromListening (
    const Listening& listening, const SampleData* sample, const EarContext& context, const ListenOptions& options)
{
    EarResult ear;
    ear.pitchMethod = listening.pitchMethod;
    ear.voicing = listening.voicing;
    const int method = listening.pitchMethod;
    const bool noteModel = method == static_cast<int> (PitchMethod::NoteModel);
    // With any other method the result has no notes, only the method and the voicing.
    if (! noteModel && ! isTrackMethod (method))
        return ear;

    // Positions are in samples and become seconds. Onsets below the floor are left out here, so no
    // later pass takes them for an attack.
    if (listening.sampleRate > 0.0)
        for (std::size_t i = 0; i < listening.onsets.positions.size() && i < listening.onsets.strengths.size(); ++i)
            if (listening.onsets.strengths[i] >= options.onsetFloor)
                ear.onsetTimes.emplace_back (
                    (listening.onsets.positions[i] + options.onsetOffset) / listening.sampleRate,
                    listening.onsets.strengths[i]);
    const auto& onsets = ear.onsetTimes;

    std::vector<EarNote> notes;
    if (noteModel)
        for (const auto& n : listening.notes)
            notes.push_back ({ n.start, n.length, n.pitch, n.velocity, EarNote::kKept });
    else
        notes = segmentPitchTrack (listening.track, options);

    // Repitching comes before absorbing and joining, which both compare pitches. Only track notes
    // need it, as theirs come from a single first frame.
    if (options.trackPassesOn && options.repitchOn && ! noteModel)
        notes = repitchFromTrack (std::move (notes), listening.track, options.trackConfidence);
    if (options.trackPassesOn && (! noteModel || options.absorbForNoteModel))
        notes = absorbShortNotes (std::move (notes), onsets, options, noteModel, ear.events);
    if (options.joinOn)
        notes = joinSamePitch (std::move (notes), onsets, options, ear.events);
    // A track has one pitch per frame, so only a note model can report octaves that sound
    // together.
    if (noteModel && options.octaveGhostsOn)
        notes = dropOctaveGhosts (notes, onsets, options, ear.events);
    if (options.snapToOnsets)
        for (auto& n : notes)
            if (const auto onset = strongestOnsetNear (onsets, n.start, options))
            {
                // The end is taken before the start moves, so snapping changes the length and not
                // the end.
                const double end = endOf (n);
                n.start = onset->first;
                n.length = end - n.start;
            }
    notes = dropEarOvertones (notes, listening.seconds);

    // When no share comes back, the result keeps its defaults and the later passes run as if
    // nothing disagreed.
    if (context.nameKey.present && ! notes.empty())
        if (const auto share = earKeyShare (notes, listening.seconds, context.bpm, noteModel, context.nameKey))
        {
            ear.nameKeyShare = *share;
            ear.hasNameKeyShare = true;
            ear.disagree = *share < options.disagreeBelow;
        }

    // Both counts are taken ahead of the slide pass, so its effect can be told from the later
    // ones.
    ear.outOfKeyBeforeSlides = static_cast<int> (weakOutOfKey (notes, onsets, context.scale, context.bpm, options).size());
    ear.notesBeforeSlides = static_cast<int> (notes.size());
    if (options.slidesOn && context.scale.valid && ! ear.disagree && method == static_cast<int> (PitchMethod::Crepe))
        notes = mergePassingNotes (std::move (notes), onsets, context.scale, context.bpm, options, ear.events);
    // Worked out anew, as merging slides may have shifted the indices. The counts below include
    // the notes about to be removed.
    const auto outOfKey = weakOutOfKey (notes, onsets, context.scale, context.bpm, options);
    ear.outOfKey = static_cast<int> (outOfKey.size());
    ear.notesCounted = static_cast<int> (notes.size());

    if (context.scale.valid && options.removeWeakOutOfKey && ! ear.disagree && ! outOfKey.empty())
    {
        std::vector<EarNote> kept;
        std::size_t next = 0;
        for (std::size_t i = 0; i < notes.size(); ++i)
            if (next < outOfKey.size() && outOfKey[next] == i)
            {
                ++next;
                ear.events.push_back (notes[i]);
                ear.events.back().mark = EarNote::kOutOfKey;
            }
            else
                kept.push_back (notes[i]);
        notes = std::move (kept);
    }
    // Comes after the octave and overtone passes, which compare the velocities it overwrites.
    if (options.attackVelocityOn && sample != nullptr)
        notes = attackVelocity (std::move (notes), *sample, options);
    ear.notes = sortByStart (std::move (notes));
    return ear;
}
} // namespace kobu::harmony
