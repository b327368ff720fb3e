/*
 * Turns analysed maps and chord tracks into per-beat chords and into notes timed in beats. One
 * chord entry stands for one beat, chordless beats included, so an index is also a beat number,
 * and chordAtBeat relies on this. A map can be transposed by s semitones on the way, and its own
 * queries tell whether it has a usable key and notes.
 */
#include "kobu/calculator/Calculator.h"

#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/ModeTable.h"
#include "kobu/harmony/PitchClass.h"

#include <cmath>

namespace kobu::harmony
{
std::optional<KeyReading> SampleMap::scale() const
{
    if (! key || key->tonic < 0)
        return std::nullopt;
    const int mode = modeIndex (key->modeWord);
    if (mode < 0)
        return std::nullopt;
    return KeyReading { wrapPitchClass (key->tonic), mode, key->mode.p, key->mode.name };
}

int32_t SampleMap::beatCount() const
{
    // Summed in 64 bits and capped at the end, so a huge map gives INT32_MAX instead of
    // overflowing.
    int64_t n = 0;
    for (const auto& b : bars)
        n += (int64_t) b.beats.size();
    return (int32_t) std::min<int64_t> (n, INT32_MAX);
}

bool SampleMap::hasNotes() const { return isFourFour() && beatCount() > 0 && ! notes.empty(); }
} // namespace kobu::harmony

namespace kobu::calculator
{
using harmony::wrapPitchClass;

namespace
{
BeatChord chordOf (int32_t root, const std::string& quality, int32_t bass, double p, bool implied)
{
    BeatChord c;
    c.implied = implied;
    if (root < 0)
        return c;
    c.root = wrapPitchClass (root);
    c.quality = quality;
    c.bass = bass >= 0 ? wrapPitchClass (bass) : -1;
    c.p = p;
    c.pitchClasses = harmony::chordPitchClasses (c.root, c.quality);
    return c;
}
} // namespace

std::vector<BeatChord> beatChordsOfMap (const harmony::SampleMap& map, int s)
{
    std::vector<BeatChord> out;
    for (const auto& bar : map.bars)
        for (const auto& beat : bar.beats)
        {
            // The -1 for no chord is tested before the shift: with s = 3 it would otherwise become
            // 2, a real root.
            const bool chord = beat.root >= 0;
            out.push_back (chordOf (chord ? (int32_t) ((int64_t) beat.root + s) : -1, beat.quality,
                                    beat.bass >= 0 ? (int32_t) ((int64_t) beat.bass + s) : -1, beat.p, bar.implied));
        }
    return out;
}

std::vector<BeatChord> beatChordsOfTrack (const harmony::ChordTrack& track)
{
    std::vector<BeatChord> out;
    if (! (track.beats > 0.0))
        return out;
    // Beyond this a track is no loop or song the program makes.
    const double n = std::min (std::ceil (track.beats - 1e-9), 1e6);
    for (int i = 0; i < (int) n; ++i)
    {
        // Sampling the middle of the beat keeps clear of span borders at whole beats. A track of
        // 7.5 beats rounds up to 8 entries, the last one read at 7.5.
        const auto* span = track.chordAt (i + 0.5);
        if (span == nullptr || span->root < 0)
            out.push_back ({});
        else
            out.push_back (chordOf (span->root, span->quality, span->bass, 1.0, false));
    }
    return out;
}

const BeatChord* chordAtBeat (const std::vector<BeatChord>& chords, double beat)
{
    if (chords.empty() || ! std::isfinite (beat))
        return nullptr;
    const auto n = (int64_t) chords.size();
    const double whole = std::floor (beat);
    // The second modulo turns negative beats into a valid index: -1 of 4 gives -1, then 3. From
    // 1e15 on the index is 0, which keeps the cast in range.
    int64_t i = std::abs (whole) < 1e15 ? ((int64_t) whole % n + n) % n : 0;
    for (int64_t k = 0; k < n; ++k)
    {
        if (chords[(size_t) i].root >= 0)
            return &chords[(size_t) i];
        i = i == 0 ? n - 1 : i - 1;
    }
    return nullptr;
}

std::vector<BeatNote> beatNotesOfMap (const harmony::SampleMap& map, int s)
{
    double bps = 0.0;
    // A confirmed length wins over bpm: 8 beats in 4 seconds are 2 beats per second, whatever bpm
    // says.
    if (map.tempo.lengthOk && map.tempo.beats >= 1 && map.seconds > 0.0)
        bps = map.tempo.beats / map.seconds;
    else if (map.tempo.bpm > 0.0)
        bps = map.tempo.bpm / 60.0;
    std::vector<BeatNote> out;
    if (! (bps > 0.0) || ! std::isfinite (bps))
        return out;
    // Beats count from the first downbeat; what sounds before it (a pickup)
    // is the end of the loop's last bar.
    const double lead = map.tempo.downbeat, loop = map.tempo.beats;
    const bool wraps = lead > 0.0 && lead < loop;
    for (const auto& n : map.notes)
    {
        const int32_t pitch = (int32_t) ((int64_t) n.pitch + s);
        double from = n.start * bps, to = (n.start + n.length) * bps;
        if (wraps)
        {
            from -= lead;
            to -= lead;
            // With 2 beats per second and a lead of 1, a note from 0.25 s to 0.75 s runs from -0.5
            // to 0.5 and is split into 7.5 to 8 and 0 to 0.5. One that ends exactly on the
            // downbeat moves whole, so no empty note is left at 0.
            if (to <= 0.0)
            {
                from += loop;
                to += loop;
            }
            else if (from < 0.0)
            {
                out.push_back ({ from + loop, loop, pitch, n.velocity });
                from = 0.0;
            }
        }
        out.push_back ({ from, to, pitch, n.velocity });
    }
    return out;
}
} // namespace kobu::calculator
