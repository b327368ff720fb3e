#include "kobu/harmony/Hearing.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>
#include <limits>

namespace kobu::harmony
{
namespace
{
constexpr int kTextVersion = 1;
constexpr std::int64_t kMostNotesInText = 1000000;

// Seconds-mode rules.
constexpr double kSecondsStep = 0.01;
constexpr float kTonalShare = 0.19f;
constexpr double kShortestNote = 0.0625;
constexpr float kPolyShare = 0.3f;
// Beats-mode grid: a 48th of a beat.
constexpr double kBeatsStep = 1.0 / 48.0;
// Overtone rule: intervals over the louder note, and the share of its own
// length a note may share with louder fundamentals and still stay.
constexpr int kOvertoneIntervals[] { 12, 19, 24, 28 };
constexpr double kOvertoneOverlap = 0.6;
// Roll lengths: 4, 8, ... beats, at most 128.
constexpr double kShortestRoll = 4.0;
constexpr double kLongestRoll = 128.0;

int pitchClassOf (int32_t pitch) { return ((pitch % 12) + 12) % 12; }

// A pitch moved by a transposition; a stored pitch can be anything, so the sum
// stays within 32 bits instead of overflowing.
int32_t movedPitch (int32_t pitch, int32_t semitones)
{
    const auto sum = std::int64_t (pitch) + semitones;
    return static_cast<int32_t> (std::clamp<std::int64_t> (
        sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

double noteEnd (const Note& n) { return n.start + n.length; }

// The step holding a position given in steps: 0 for anything not above 0
// (NaN included), at most count.
std::size_t stepAt (double position, std::size_t count)
{
    if (! (position > 0.0))
        return 0;
    const double whole = std::floor (position);
    return whole >= static_cast<double> (count) ? count : static_cast<std::size_t> (whole);
}

int pitchClassCount (std::uint16_t step) { return static_cast<int> (std::bitset<12> (step).count()); }

double clampFraction (double v) { return v > 0.0 ? std::min (v, 1.0) : 0.0; }

// llround of v × 1e6, or 0 when that is not finite or leaves 64 bits.
long long millionths (double v)
{
    const double scaled = std::round (v * 1e6);
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (! std::isfinite (scaled) || scaled < -limit || scaled >= limit)
        return 0;
    return static_cast<long long> (scaled);
}

// The hearing text's tokens: white space is skipped before each one and is
// never required between them.
class TextReader
{
public:
    explicit TextReader (std::string_view t)
        : text (t)
    {
    }

    bool word (std::string_view expected)
    {
        skipWhiteSpace();
        if (text.substr (pos, expected.size()) != expected)
            return false;
        pos += expected.size();
        return true;
    }

    std::optional<std::int64_t> integer()
    {
        skipWhiteSpace();
        std::int64_t value = 0;
        const char* first = text.data() + pos;
        const char* last = text.data() + text.size();
        const auto [end, error] = std::from_chars (first, last, value);
        if (error != std::errc())
            return std::nullopt;
        pos += static_cast<std::size_t> (end - first);
        return value;
    }

    std::optional<std::int64_t> keyed (std::string_view key)
    {
        return word (key) ? integer() : std::nullopt;
    }

    bool atEnd()
    {
        skipWhiteSpace();
        return pos == text.size();
    }

private:
    void skipWhiteSpace()
    {
        while (pos < text.size()
            && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
    }

    std::string_view text;
    std::size_t pos = 0;
};
} // namespace

PitchClassSteps pitchClassSteps (const std::vector<Note>& notes, double length, double step)
{
    if (! (step > 0.0) || ! std::isfinite (step))
        return {};

    double span = 0.0;
    if (std::isfinite (length) && length > span)
        span = length;
    for (const auto& n : notes)
        if (const double end = noteEnd (n); std::isfinite (end) && end > span)
            span = end;

    const double cells = std::ceil (span / step);
    if (! (cells < static_cast<double> (std::numeric_limits<std::uint32_t>::max())))
        return {};
    const auto count = static_cast<std::size_t> (cells) + 1;
    PitchClassSteps steps (count, 0);
    for (const auto& n : notes)
    {
        const auto first = stepAt (n.start / step, count);
        const auto last = std::min (count, std::max (first + 1, stepAt (noteEnd (n) / step, count)));
        const auto flag = static_cast<std::uint16_t> (1u << pitchClassOf (n.pitch));
        for (auto s = first; s < last; ++s)
            steps[s] |= flag;
    }
    return steps;
}

float soundingShare (const std::vector<Note>& notes, double length, double step)
{
    if (! (length > 0.0) || ! std::isfinite (length))
        return 0.0f;
    const auto steps = pitchClassSteps (notes, length, step);
    const auto judged = std::min (steps.size(), static_cast<std::size_t> (std::ceil (length / step)));
    if (judged == 0)
        return 0.0f;
    const auto sounding = std::count_if (steps.begin(),
        steps.begin() + static_cast<std::ptrdiff_t> (judged), [] (std::uint16_t s) { return s != 0; });
    return static_cast<float> (sounding) / static_cast<float> (judged);
}

float polyphonyShare (const std::vector<Note>& notes, double length, double step)
{
    std::size_t sounding = 0, poly = 0;
    for (const auto s : pitchClassSteps (notes, length, step))
    {
        const int classes = pitchClassCount (s);
        sounding += classes >= 1 ? 1 : 0;
        poly += classes >= 2 ? 1 : 0;
    }
    return sounding == 0 ? 0.0f : static_cast<float> (poly) / static_cast<float> (sounding);
}

std::vector<Note> dropShortNotes (const std::vector<Note>& notes, double minimum)
{
    std::vector<Note> kept;
    std::copy_if (notes.begin(), notes.end(), std::back_inserter (kept),
        [minimum] (const Note& n) { return n.length >= minimum; });
    return kept;
}

std::vector<Note> dropOvertoneNotes (const std::vector<Note>& notes)
{
    const auto isOvertoneInterval = [] (std::int64_t semitones)
    {
        return std::find (std::begin (kOvertoneIntervals), std::end (kOvertoneIntervals), semitones)
            != std::end (kOvertoneIntervals);
    };

    std::vector<Note> kept;
    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        const auto& upper = notes[i];
        double shared = 0.0;
        for (std::size_t j = 0; j < notes.size(); ++j)
        {
            const auto& lower = notes[j];
            if (j == i || ! (lower.velocity > upper.velocity)
                || ! isOvertoneInterval (std::int64_t (upper.pitch) - std::int64_t (lower.pitch)))
                continue;
            const double overlap
                = std::min (noteEnd (upper), noteEnd (lower)) - std::max (upper.start, lower.start);
            if (overlap > 0.0)
                shared += overlap;
        }
        if (kOvertoneOverlap * upper.length > shared)
            kept.push_back (upper);
    }
    return kept;
}

Hearing makeHearing (std::vector<Note> notes, double length, bool inBeats)
{
    Hearing h;
    h.beats = inBeats;
    h.length = length;
    if (inBeats)
    {
        h.tonal = ! notes.empty();
        h.poly = polyphonyShare (notes, length, kBeatsStep);
        h.notes = std::move (notes);
    }
    else
    {
        // Tonal is judged on everything heard; the clean-ups only shape the
        // notes that are kept.
        h.tonal = soundingShare (notes, length, kSecondsStep) >= kTonalShare;
        auto longNotes = dropShortNotes (notes, kShortestNote);
        auto clean = dropOvertoneNotes (longNotes);
        h.poly = polyphonyShare (clean, length, kSecondsStep);
        // In chords an "overtone" is as likely a voice of the chord: keep them.
        h.notes = h.poly < kPolyShare ? std::move (clean) : std::move (longNotes);
    }
    h.voicing = ! h.tonal ? 0 : (h.poly >= kPolyShare ? 2 : 1);
    return h;
}

Hearing hearingFromNotes (const std::vector<Note>& notes, int32_t semitones)
{
    std::vector<Note> moved;
    double end = 0.0;
    for (const auto& n : notes)
    {
        if (n.length > 0.0)
        {
            auto copy = n;
            copy.pitch = movedPitch (copy.pitch, semitones);
            moved.push_back (copy);
        }
        if (const double e = noteEnd (n); e > end)
            end = e;
    }

    double length = kShortestRoll;
    while (length < end - 1e-9 && length < kLongestRoll)
        length = std::min (kLongestRoll, 2.0 * length);
    return makeHearing (std::move (moved), length, true);
}

std::string hearingText (const Hearing& h)
{
    std::string text;
    text.reserve (96 + h.notes.size() * 40);
    const auto line = [&text] (const char* key, long long value)
    {
        text += key;
        text += ' ';
        text += std::to_string (value);
        text += '\n';
    };
    line ("kobu-hearing", kTextVersion);
    line ("tonal", h.tonal ? 1 : 0);
    line ("voicing", h.voicing);
    line ("poly", millionths (static_cast<double> (h.poly)));
    line ("beats", h.beats ? 1 : 0);
    line ("length", millionths (h.length));
    line ("notes", static_cast<long long> (h.notes.size()));
    for (const auto& n : h.notes)
    {
        text += std::to_string (millionths (n.start));
        text += ' ';
        text += std::to_string (millionths (n.length));
        text += ' ';
        text += std::to_string (n.pitch);
        text += ' ';
        text += std::to_string (millionths (static_cast<double> (n.velocity)));
        text += '\n';
    }
    return text;
}

std::optional<Hearing> parseHearing (std::string_view text)
{
    TextReader in (text);
    if (! in.word ("kobu-hearing") || in.integer() != kTextVersion)
        return std::nullopt;

    const auto tonal = in.keyed ("tonal");
    const auto voicing = tonal ? in.keyed ("voicing") : std::nullopt;
    const auto poly = voicing ? in.keyed ("poly") : std::nullopt;
    const auto beats = poly ? in.keyed ("beats") : std::nullopt;
    const auto length = beats ? in.keyed ("length") : std::nullopt;
    const auto count = length ? in.keyed ("notes") : std::nullopt;
    if (! count || *voicing < 0 || *voicing > 2 || *count < 0 || *count > kMostNotesInText)
        return std::nullopt;

    Hearing h;
    h.tonal = *tonal != 0;
    h.voicing = static_cast<int32_t> (*voicing);
    h.poly = static_cast<float> (static_cast<double> (*poly) / 1e6);
    h.beats = *beats != 0;
    h.length = static_cast<double> (*length) / 1e6;
    h.notes.reserve (static_cast<std::size_t> (*count));
    for (std::int64_t i = 0; i < *count; ++i)
    {
        const auto start = in.integer();
        const auto duration = start ? in.integer() : std::nullopt;
        const auto pitch = duration ? in.integer() : std::nullopt;
        const auto velocity = pitch ? in.integer() : std::nullopt;
        // A pitch must be one the notes can hold, not one cut down to fit.
        if (! velocity || *pitch < std::numeric_limits<int32_t>::min()
            || *pitch > std::numeric_limits<int32_t>::max())
            return std::nullopt;
        h.notes.push_back (Note { static_cast<double> (*start) / 1e6, static_cast<double> (*duration) / 1e6,
            static_cast<int32_t> (*pitch), static_cast<float> (static_cast<double> (*velocity) / 1e6) });
    }
    if (! in.atEnd())
        return std::nullopt;
    return h;
}

SpanNotes notesInSpan (const Hearing& hearing, const LoopSpan& span)
{
    const double whole = hearing.length > 0.0 ? hearing.length : 0.0;
    const double spanStart = whole * clampFraction (span.startFraction);
    double spanEnd = whole * clampFraction (span.endFraction);
    if (whole == 0.0)
    {
        // A hearing without a length ends where its last note does.
        spanEnd = 0.0;
        for (const auto& n : hearing.notes)
            if (const double end = noteEnd (n); end > spanEnd)
                spanEnd = end;
    }

    const double d = spanEnd - spanStart;
    if (! (d > 0.0))
        return {};

    SpanNotes result;
    double scale = 1.0;
    double windowEnd = spanEnd;
    if (hearing.beats)
    {
        // The part length in beats wins over where the fractions end.
        result.inBeats = true;
        result.length = span.beats > 0.0 ? span.beats : d;
        windowEnd = spanStart + result.length;
    }
    else if (span.beats > 0.0)
    {
        result.inBeats = true;
        result.length = span.beats;
        scale = span.beats / d;
    }
    else if (span.bpm > 0.0)
    {
        // Whole bars of 4/4, at least one.
        result.inBeats = true;
        result.length = std::max (4.0, 4.0 * std::round (d * span.bpm / 60.0 / 4.0));
        scale = result.length / d;
    }
    else
    {
        result.length = d;
    }

    for (const auto& n : hearing.notes)
    {
        const double a = std::max (spanStart, n.start);
        const double b = std::min (windowEnd, noteEnd (n));
        if (! (a < b))
            continue;
        result.notes.push_back (SpanNote { (a - spanStart) * scale, (b - spanStart) * scale,
            movedPitch (n.pitch, span.semitones), n.velocity });
    }
    return result;
}

std::array<double, 12> pitchClassDurations (const SpanNotes& spanNotes)
{
    std::array<double, 12> durations {};
    for (const auto& n : spanNotes.notes)
        durations[static_cast<std::size_t> (pitchClassOf (n.pitch))] += n.end - n.start;
    return durations;
}
} // namespace kobu::harmony
