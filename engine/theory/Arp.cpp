/*
 * Writes an arpeggio as chord-relative degrees instead of fixed pitches. arp() first asks placeArp
 * for an anchor and an octave count, which placeArp finds by estimating the pitch range of the
 * same step orders that arp() will play. It then fills a grid of steps, turns some off-beat ones
 * into passing or colour notes, and turns the sounding steps into notes with lengths and accents.
 * The genre functions supply ready-made settings. All randomness comes from one seeded sequence,
 * so the order of the draws is part of the result.
 */
#include "kobu/harmony/Arp.h"

#include "kobu/SnapBars.h"
#include "kobu/harmony/GenreWords.h"

#include <algorithm>
#include <cmath>

namespace kobu::harmony
{
namespace
{
// SplitMix64: equal seeds give equal touches on every platform.
class Draws
{
public:
    explicit Draws (uint64_t seed) : state (seed ^ 0xA5A5A5A55A5A5A5AULL) {}

    double next()
    {
        state += 0x9E3779B97F4A7C15ULL;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        // Keeps the top 53 bits, as many as a double holds exactly, so the result lies in [0, 1)
        // and never reaches 1.
        return (double) (z >> 11) * 0x1.0p-53;
    }

private:
    uint64_t state;
};

double stepBeats (const ArpSettings& s) { return s.rate == 0 ? 0.5 : s.rate == 2 ? 1.0 / 6.0 : 0.25; }
// Gives 2, 4 or 6. Rounding matters because 1/6 has no exact double.
int stepsPerBeat (const ArpSettings& s) { return (int) std::lround (1.0 / stepBeats (s)); }
bool brokenChord (const ArpSettings& s) { return s.feel == 1; }
// Order 3 without any steps is not custom and falls through to the plain rising order.
bool customOrder (const ArpSettings& s) { return s.order == 3 && s.stepCount > 0; }

// Guesses the semitones above the anchor for a zero-based ladder entry, at three entries to the
// octave, since the actual chord is not known here. Entry 4 gives 12 + 6 = 18. Entries must not be
// negative.
int32_t estimate (int32_t e)
{
    constexpr int32_t rung[3] = { 2, 6, 9 };
    return 12 * (e / 3) + rung[e % 3];
}

// Upper bound for the octave an entry falls in: entry 4 gives 23.
int32_t octaveTop (int32_t e) { return 12 * (e / 3) + 11; }

std::vector<int32_t> risingTones (int tones)
{
    std::vector<int32_t> out;
    for (int i = 0; i < tones; ++i)
        out.push_back (i);
    return out;
}

struct Step
{
    DegreeKind kind = DegreeKind::Ladder;
    int32_t degree = 1;
    bool rest = false;
};

bool soundingLadderOrBass (const Step& s)
{
    return ! s.rest && (s.kind == DegreeKind::Ladder || s.kind == DegreeKind::Bass);
}
} // namespace

std::vector<int32_t> arpStepOrder (const ArpSettings& settings)
{
    std::vector<int32_t> out;
    // The count is limited before it is used as an index into steps. Of the entries, -1 stands for
    // a rest and 0 to 7 for ladder tones.
    const int count = std::clamp (settings.stepCount, 0, 16);
    for (int i = 0; i < count; ++i)
        out.push_back (std::clamp<int32_t> (settings.steps[(size_t) i], -1, 7));
    return out;
}

std::vector<int32_t> arpOrder (const ArpSettings& settings, int tones)
{
    if (customOrder (settings))
        return arpStepOrder (settings);
    auto out = risingTones (tones);
    if (settings.order == 1)
        std::reverse (out.begin(), out.end());
    else if (settings.order == 2)
        for (int i = tones - 2; i >= 1; --i)
            out.push_back (i);
    return out;
}

// Fills one group after its bass note, hence groupSteps - 1 entries. The tones start over in each
// group, and order 2 alternates direction: with 4 steps and 3 tones, even groups play 0 1 2 and
// odd ones 2 1 0.
std::vector<int32_t> brokenChordPhrase (const ArpSettings& settings, int tones, int groupSteps, int group)
{
    std::vector<int32_t> base;
    if (customOrder (settings))
        base = arpStepOrder (settings);
    else
    {
        base = risingTones (tones);
        if (settings.order == 1 || (settings.order == 2 && group % 2 != 0))
            std::reverse (base.begin(), base.end());
    }
    std::vector<int32_t> phrase;
    for (int i = 0; i + 1 < groupSteps; ++i)
        phrase.push_back (base.empty() ? 0 : base[(size_t) i % base.size()]);
    return phrase;
}

// Estimates the middle and the highest pitch of a pattern relative to its anchor. Three rising
// tones give estimates 2, 6, 9, so the median is 6 and the top 11. Rests are left out.
ArpProfile arpProfile (const ArpSettings& settings, int tones)
{
    std::vector<int32_t> estimates;
    int32_t top = 0;
    const auto take = [&] (const std::vector<int32_t>& entries) {
        for (const int32_t e : entries)
            if (e >= 0)
            {
                estimates.push_back (estimate (e));
                top = std::max (top, octaveTop (e));
            }
    };
    // Two groups are enough to cover both directions of order 2. The bass is entered once per
    // group, so it weighs on the median as often as it sounds.
    if (brokenChord (settings))
        for (int group = 0; group < 2; ++group)
        {
            estimates.push_back (-10);
            take (brokenChordPhrase (settings, tones, 2 * stepsPerBeat (settings), group));
        }
    else
        take (arpOrder (settings, tones));
    // A pattern made only of rests has no median to index.
    if (estimates.empty())
        return {};
    std::sort (estimates.begin(), estimates.end());
    // Takes the lower of the two middle values when the number of estimates is even.
    return { estimates[(estimates.size() - 1) / 2], top };
}

// Tries to put the pattern's median an octave away from the melody's centre, dropping octaves
// until everything fits between -12 and 23. Broken chords try below first, other patterns above.
// For three rising tones and centre 10, above gives 16, whose top of 27 is too high, so below
// gives the anchor -8.
ArpPlacement placeArp (const ArpSettings& settings, std::optional<int32_t> melodyCentre)
{
    const int32_t octaves = std::clamp (settings.octaves, 1, 3);
    if (! melodyCentre)
        return { -5, octaves };
    const int32_t centre = *melodyCentre;
    const bool broken = brokenChord (settings);
    for (int32_t n = octaves; n >= 1; --n)
    {
        // The same tone count as in arp(). The two must agree, or the placement is judged on a
        // pattern that is not the one played.
        const auto profile = arpProfile (settings, std::min (3 * n, 8));
        const int32_t above = centre - profile.median + 12, below = centre - profile.median - 12;
        for (const int32_t candidate : { broken ? below : above, broken ? above : below })
            if (candidate >= -12 && candidate + profile.top <= 23)
                return { candidate, n };
    }
    const auto profile = arpProfile (settings, 3);
    // Never lower than -12, because std::clamp needs its upper limit to be no less than its lower
    // one.
    const int32_t ceiling = std::max (23 - profile.top, -12);
    const int32_t up = std::clamp (centre - profile.median + 12, -12, ceiling);
    const int32_t down = std::clamp (centre - profile.median - 12, -12, ceiling);
    // How far the median ends up from being exactly an octave away. For steps 0 3 1 3 and centre 0
    // the median is 6 and the top 23, so the limits give anchors 0 and -12. Both miss by 6, and
    // the tie goes up, or down for a broken chord.
    const auto offOctave = [&] (int32_t a) { return std::abs (std::abs (a + profile.median - centre) - 12); };
    const int32_t du = offOctave (up), dd = offOctave (down);
    const bool takeUp = broken ? du < dd : du <= dd;
    return { takeUp ? up : down, 1 };
}

DegreePart arp (const ArpSettings& settings, std::optional<int32_t> melodyCentre)
{
    DegreePart part;
    part.lengthBeats = snapBars (settings.bars) * 4.0;
    part.ok = true;
    part.melody = true; // the second melody, whatever plays it
    const double s = stepBeats (settings);
    const auto placement = placeArp (settings, melodyCentre);
    part.anchor = placement.anchor;
    const int tones = std::min (3 * placement.octaves, 8);
    const auto order = arpOrder (settings, tones);
    const int count = (int) std::lround (part.lengthBeats / s);
    const int perBeat = stepsPerBeat (settings);
    // A group spans two beats: 4, 8 or 12 steps depending on the rate.
    const int group = std::max (1, 2 * perBeat);
    const bool broken = brokenChord (settings);
    Draws draws (settings.seed);

    std::vector<Step> steps ((size_t) count);
    std::vector<int32_t> phrase;
    for (int j = 0; j < count; ++j)
    {
        auto& step = steps[(size_t) j];
        int32_t m = 0;
        if (! broken)
            m = order.empty() ? 0 : order[(size_t) j % order.size()];
        else if (j % group == 0)
        {
            // Step 0 always opens a group, so phrase is filled before the branch below first reads
            // it.
            step.kind = DegreeKind::Bass;
            phrase = brokenChordPhrase (settings, tones, group, j / group);
            continue;
        }
        else
            m = phrase[(size_t) (j % group) - 1];
        // Ladder entries count from 0 and degrees from 1. A rest ends up with degree 0, which is
        // never read.
        step.degree = m + 1;
        step.rest = m < 0;
    }

    for (int j = 0; j < count; ++j)
    {
        auto& step = steps[(size_t) j];
        // Steps on the beat keep their tone, so only the steps between beats are varied.
        if (step.rest || step.kind != DegreeKind::Ladder || j % perBeat == 0)
            continue;
        // Both numbers are drawn even if one goes unused. Changing passing or colour therefore
        // does not shift the draws of later steps or the velocities.
        const double u1 = draws.next(), u2 = draws.next();
        // The neighbours wrap around because the part loops. The step before has already been
        // decided, so one that became passing or colour keeps this one from becoming passing.
        const auto& before = steps[(size_t) ((j + count - 1) % count)];
        const auto& after = steps[(size_t) ((j + 1) % count)];
        if (u1 < settings.passing && soundingLadderOrBass (before) && soundingLadderOrBass (after))
            step = { DegreeKind::Passing, 1, false };
        else if (u2 < settings.colour * 0.5)
            step = { DegreeKind::Colour, 1, false };
    }

    const float gate = std::clamp (settings.gate, 0.05f, 1.0f);
    for (int j = 0; j < count; ++j)
    {
        const auto& step = steps[(size_t) j];
        if (step.rest)
            continue;
        DegreeNote n;
        n.start = j * s;
        n.kind = step.kind;
        n.degree = step.degree;
        n.octave = 0;
        n.shift = 0;
        n.follows = true;
        // At full gate each note rings to the end of its group. With half-beat steps the four
        // notes last 2, 1.5, 1 and 0.5 beats.
        if (broken && settings.gate >= 0.999f)
            n.length = s * (group - j % group);
        else
            n.length = std::max (s * gate, 0.03125);
        float velocity = 0.65f;
        if (step.kind == DegreeKind::Bass)
            velocity = 0.85f;
        else if (j % perBeat == 0)
            velocity = 0.9f;
        else if (std::abs (std::fmod (n.start, 0.5)) < 1e-9)
            velocity = 0.75f;
        // Varies the accent by up to 0.03 either way. Rests draw nothing, so adding one shifts the
        // variation of the notes after it.
        n.velocity = std::clamp ((float) (velocity + draws.next() * 0.06 - 0.03), 0.05f, 1.0f);
        part.notes.push_back (n);
    }
    return part;
}

bool genreIn (int genre, std::initializer_list<std::string_view> words)
{
    // An index outside the table matches no word, so callers end up with their default settings.
    if (genre < 0 || genre >= (int) library::kGenreWords.size())
        return false;
    return std::find (words.begin(), words.end(), library::kGenreWords[(size_t) genre]) != words.end();
}

ArpSettings synthArpSettings (int genre)
{
    ArpSettings a;
    a.feel = 0;
    a.steps = {};
    a.stepCount = 0;
    a.seed = 0;
    a.bars = 1;
    const auto set = [&] (uint8_t rate, uint8_t order, int32_t octaves, float gate, float colour, float passing) {
        a.rate = rate;
        a.order = order;
        a.octaves = octaves;
        a.gate = gate;
        a.colour = colour;
        a.passing = passing;
    };
    if (genreIn (genre, { "house" }))
        set (1, 2, 2, 0.5f, 0.3f, 0.15f);
    else if (genreIn (genre, { "techno" }))
        set (1, 0, 1, 0.35f, 0.15f, 0.1f);
    else if (genreIn (genre, { "trance" }))
        set (1, 0, 2, 0.5f, 0.25f, 0.1f);
    else if (genreIn (genre, { "drum-and-bass" }))
        set (0, 2, 2, 0.5f, 0.25f, 0.15f);
    else if (genreIn (genre, { "pop", "dubstep" }))
        set (0, 0, 1, 0.6f, 0.3f, 0.2f);
    else if (genreIn (genre, { "disco" }))
    {
        // Order 3 takes effect only together with the stepCount set below. Entry 3 lies beyond the
        // three tones of one octave, which is allowed because a custom order ignores the tone
        // count.
        set (1, 3, 1, 0.4f, 0.15f, 0.0f);
        a.steps[0] = 0;
        a.steps[1] = 3;
        a.steps[2] = 1;
        a.steps[3] = 3;
        a.stepCount = 4;
    }
    else if (genreIn (genre, { "garage" }))
        set (0, 2, 1, 0.4f, 0.45f, 0.1f);
    else if (genreIn (genre, { "trap" }))
        set (2, 0, 2, 0.4f, 0.2f, 0.1f);
    else if (genreIn (genre, { "ambient", "cinematic" }))
        set (0, 0, 2, 0.9f, 0.5f, 0.0f);
    else
        set (1, 0, 1, 0.5f, 0.25f, 0.15f);
    return a;
}

ArpSettings arpSettingsForGenre (int genre, int kind)
{
    // Four kinds force the feel whatever the genre; for the others the genre decides.
    bool broken;
    if (kind == 12 || kind == -2)
        broken = true;
    else if (kind == 14 || kind == -3)
        broken = false;
    else
        broken = genreIn (genre, { "rock", "hip-hop", "lo-fi", "funk", "soul", "afrobeat", "reggaeton", "world" });

    ArpSettings a;
    if (broken)
    {
        a.rate = 0;
        a.order = 0;
        a.steps = {};
        a.stepCount = 0;
        a.octaves = 1;
        a.gate = 1.0f;
        a.colour = 0.25f;
        a.passing = 0.0f;
        a.feel = 1;
        a.seed = 0;
        if (genreIn (genre, { "lo-fi", "soul", "hip-hop" }))
            a.colour = 0.6f;
        if (genreIn (genre, { "funk" }))
        {
            a.rate = 1;
            // Below full gate the notes no longer ring through the group but are cut to 0.45 of a
            // step.
            a.gate = 0.45f;
        }
        if (genreIn (genre, { "rock", "reggaeton", "afrobeat", "world" }))
            a.order = 2;
    }
    else
        a = synthArpSettings (genre);
    // Replaces the single bar set by synthArpSettings.
    a.bars = 2;
    return a;
}

// Finds the lower median without sorting or copying, by looking for the pitch whose run of sorted
// positions covers the middle. For 60 64 64 67 the middle is position 1; 60 covers only position
// 0, while 64 covers 1 and 2. The time grows with the square of the note count, and an empty list
// gives 0.
int32_t medianPitch (const std::vector<Note>& notes)
{
    const size_t middle = notes.empty() ? 0 : (notes.size() - 1) / 2;
    for (const auto& n : notes)
    {
        size_t lower = 0, equal = 0;
        for (const auto& o : notes)
        {
            lower += o.pitch < n.pitch ? 1 : 0;
            equal += o.pitch == n.pitch ? 1 : 0;
        }
        if (lower <= middle && middle < lower + equal)
            return n.pitch;
    }
    return 0;
}
} // namespace kobu::harmony
