#include "kobu/analysis/ApplyGroove.h"

#include "kobu/analysis/KindOnsets.h"
#include "kobu/analysis/LoopTempo.h"

#include "kobu/NumberConversion.h"
#include "kobu/SampleData.h"

#include <algorithm>
#include <cmath>

namespace kobu::groove
{
namespace
{
// Beyond this many sixteenths neighbouring steps are no longer distinct
// doubles; such starts are left alone rather than looped over.
constexpr double kLargestSixteenth = 4503599627370496.0; // 2^52

double amountOf (const ApplyOptions& options) noexcept
{
    const double a = static_cast<double> (options.amount);
    return std::isfinite (a) ? std::clamp (a, 0.0, 1.0) : 0.0;
}

bool movable (double x) noexcept { return std::isfinite (x) && std::abs (x) <= kLargestSixteenth; }

// The step of the bar for a whole sixteenth index, also for negative indices:
// the step before step 0 is step 15, never index −1.
std::size_t stepOf (double sixteenth) noexcept
{
    double k = std::fmod (sixteenth, 16.0);
    if (k < 0.0)
        k += 16.0;
    return std::min<std::size_t> (static_cast<std::size_t> (k), 15);
}

double groovedPlace (double step, const Groove& groove, double amount) noexcept
{
    return step + static_cast<double> (groove.offset[stepOf (step)]) * amount;
}

// Notes whose start is NaN go last, so the order stays a strict weak one.
void sortByStart (std::vector<Note>& notes)
{
    std::stable_sort (notes.begin (), notes.end (),
        [] (const Note& a, const Note& b)
        { return a.start < b.start || (std::isnan (b.start) && !std::isnan (a.start)); });
}

// The share of a tagged loop's onsets on its grid that shows a beat.
constexpr double kSteadyOnsets = 0.75;

// Whole bars when `bars` lies within 1 % of a whole number of at least one.
bool wholeBars (double bars) noexcept
{
    const double r = std::round (bars);
    return r >= 1.0 && std::abs (bars - r) / r <= 0.01;
}

std::optional<int32_t> wholeTempo (double bpm) noexcept
{
    const auto t = toInt32 (bpm);
    if (t && *t >= 1)
        return t;
    return std::nullopt;
}
} // namespace

void applyGroove (std::vector<Note>& notes, const Groove& groove, const ApplyOptions& options)
{
    const double a = amountOf (options);
    for (auto& note : notes)
    {
        const double x = note.start * 4.0;
        if (!movable (x))
            continue;
        const double i = std::floor (x + 1.0e-9);
        const double f = std::max (0.0, x - i);
        const std::size_t k = stepOf (i);
        const double gi = groovedPlace (i, groove, a);
        double place = gi;
        if (f >= 1.0e-9)
            place = gi + (groovedPlace (i + 1.0, groove, a) - gi) * f;
        note.start = place * 0.25;

        if (options.accents)
        {
            const float v = (groove.accent[k] * 0.4f + 0.6f) * note.velocity;
            if (std::isfinite (v))
                note.velocity = std::clamp (v, 0.0f, 1.0f);
        }
    }
    sortByStart (notes);
}

void straighten (std::vector<Note>& notes, const Groove& groove, const ApplyOptions& options)
{
    const double a = amountOf (options);
    const auto place = [&groove, a] (double n) { return groovedPlace (n, groove, a); };
    for (auto& note : notes)
    {
        const double x = note.start * 4.0;
        if (!movable (x))
            continue;
        // n becomes the last step whose grooved place is not after the note.
        // Tidied offsets keep every grooved place within three sixteenths of
        // its step, so a few moves either way reach it; the caps only guard
        // against offsets that never passed tidyOffsets. Moving up matters
        // when a step is grooved more than a whole sixteenth early.
        double n = std::floor (x) + 1.0;
        for (int t = 0; t < 8 && place (n + 1.0) <= x; ++t)
            n += 1.0;
        for (int t = 0; t < 8 && x < place (n); ++t)
            n -= 1.0;

        const double gn = place (n);
        double straight = n;
        if (x != gn)
        {
            const double span = place (n + 1.0) - gn;
            if (span > 0.0)
                straight = n + (x - gn) / span;
        }
        note.start = straight * 0.25;
    }
    sortByStart (notes);
}

void regroove (std::vector<Note>& notes, const Groove& from, const Groove& to)
{
    straighten (notes, from, ApplyOptions { 1.0f, false });
    applyGroove (notes, to, ApplyOptions { 1.0f, false });
}

Groove swingGroove (int32_t percent)
{
    Groove g;
    g.v = 1;
    g.swing16 = static_cast<double> (std::clamp<int32_t> (percent, 50, 75));
    const auto late = static_cast<float> ((g.swing16 - 50.0) / 50.0);
    for (std::size_t k = 1; k < 16; k += 2)
        g.offset[k] = late;
    tidyOffsets (g.offset);
    return g;
}

std::optional<int32_t> settleBpm (const TempoTags& tags, const std::optional<Groove>& measured)
{
    const bool counts = measured && std::isfinite (measured->bpm) && measured->bpm > 0.0;
    const bool tagged = tags.bpm && *tags.bpm > 0 && !tags.bpmFromAudio;

    if (!tagged)
    {
        if (tags.kind == 1)
            return std::nullopt;
        if (counts && measured->bpmConfidence >= 0.7 && measured->confidence >= 0.8)
            return wholeTempo (measured->bpm);
        // A loop that is not drums has no sixteenths to put on a grid (a
        // pad's chords change once a bar): a tempo at which its length is
        // whole bars is its tempo.
        if (counts && tags.kind == 0 && !library::isDrumLoop (tags) && measured->bpmFrom.rfind ("length", 0) == 0
            && measured->bpmConfidence >= 0.6)
            return wholeTempo (measured->bpm);
        return std::nullopt;
    }

    const int32_t tagBpm = *tags.bpm;
    if (!counts || !std::isfinite (measured->seconds) || measured->seconds <= 0.0)
        return tagBpm;

    const double seconds = measured->seconds;
    const double tagTempo = static_cast<double> (tagBpm);
    if (wholeBars (seconds * tagTempo / 240.0))
        return tagBpm;

    // The measurement may have locked onto double or half time.
    const double ratio = measured->bpm / tagTempo;
    if (std::abs (ratio - 2.0) <= 0.06 || std::abs (ratio - 0.5) <= 0.015)
        return tagBpm;

    if (wholeBars (measured->bpm * seconds / 240.0))
        if (const auto t = wholeTempo (measured->bpm))
            return t;
    return tagBpm;
}
} // namespace kobu::groove

namespace kobu::library
{
bool isDrumLoop (const groove::TempoTags& tags) noexcept
{
    return tags.kind && *tags.kind == 0 && tags.instrument && *tags.instrument >= 0 && *tags.instrument <= 9;
}
} // namespace kobu::library

namespace kobu::groove
{
TempoTags tempoTagsOf (const library::SampleTags& row)
{
    TempoTags t;
    t.bpm = row.bpm.value;
    t.bpmFromAudio = row.bpm.source == library::TagSource::audio;
    t.kind = row.kind.value;
    t.instrument = row.instrument.value;
    return t;
}
} // namespace kobu::groove

namespace kobu::groove
{
namespace
{
std::vector<float> monoOf (const SampleData& sample)
{
    std::vector<float> mono (std::min (sample.left.size(), sample.right.size()));
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (sample.left[i] + sample.right[i]);
    return mono;
}

// A loop tagged with no instrument may be drums or chords: its sound tells
// drums (hats and snares are noise).
bool noisyLoop (const std::vector<float>& mono, double rate, const TempoTags& tags, const std::atomic<bool>* cancel)
{
    return tags.kind == 0 && ! tags.instrument && familyBySound (mono, rate, cancel) == LoopFamily::drums;
}
} // namespace

bool drumsBySound (const SampleData& sample, const TempoTags& tags, const std::atomic<bool>* cancel)
{
    return tags.kind == 0 && ! tags.instrument && noisyLoop (monoOf (sample), sample.sampleRate, tags, cancel);
}

HeardTempo hearLoopTempo (const SampleData& sample, const TempoTags& tags, std::optional<double> hint,
                          const std::atomic<bool>* cancel)
{
    HeardTempo heard;
    const auto mono = monoOf (sample);
    // A loop that is neither a drum loop by its tags nor by its sound keeps
    // the tempo its onsets give, unless its chords say better.
    heard.drumsBySound = noisyLoop (mono, sample.sampleRate, tags, cancel);
    const auto family = library::isDrumLoop (tags) || heard.drumsBySound ? LoopFamily::drums
                        : tags.instrument                               ? LoopFamily::pitched
                                                                        : LoopFamily::unknown;
    heard.groove = measureGroove (sample, { hint, 0.0, 1.0, family }, cancel);
    const auto levels = measureKindLevels (sample, cancel);
    heard.repeats = library::onsetsRepeat (levels);
    if (family != LoopFamily::drums)
    {
        // A held progression's chords are its beat, even in a loop of two
        // (one change and the wrap) or one too long for the kind's onsets.
        const auto harmony = loopHarmony (mono, sample.sampleRate, cancel);
        const bool byChords = settleTempoByHarmony (harmony.held ? harmony.spacing : levels.harmonySpacing,
                                                    harmony.held, heard.groove);
        if (byChords && harmony.held && tags.kind == 0)
            heard.repeats = true;
    }
    // A loop by its tag whose onsets fall evenly on the sixteenths of its
    // tempo has a beat, even where no note jumps out of the one before (a
    // legato bass line); a held chord's flicker lies anywhere.
    if (! heard.repeats && tags.kind == 0 && levels.evenOnsets)
        heard.repeats = onsetsOnGrid (mono, sample.sampleRate, heard.groove.bpm, cancel) >= kSteadyOnsets;
    if (heard.repeats)
        heard.kept = settleBpm (tags, heard.groove);
    return heard;
}
} // namespace kobu::groove
