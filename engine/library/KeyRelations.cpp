/*
 * Works out which key a sample row is in, how many semitones bring it into another key, and how
 * well its notes go with other loops or a chord progression. Names and mode words become scales
 * first; rowScale then picks the row's key from its tags or its map, and rowKeyMove turns that
 * into a move. rowFit joins this move with a weighted mean of fitBetween over the strips, while
 * fitToProgression scores a map against chords beat by beat. No state is kept between calls, and
 * missing or unreadable input gives an empty optional, a zero move or the project's own key.
 */
#include "kobu/library/KeyRelations.h"

#include "kobu/calculator/Calculator.h"
#include "kobu/calculator/FitReport.h"
#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/KeyMove.h"
#include "kobu/harmony/ModeTable.h"
#include "kobu/library/BriefWords.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kobu::library
{
namespace
{
// Rows on other shelves are treated as having no key, so their move is 0.
bool isPitchedShelf (int shelf) noexcept { return shelf >= 4 && shelf <= 7; }

// Only A to Z change, whatever the locale, so the bytes of UTF-8 text stay intact.
std::string lowerAscii (std::string_view text)
{
    std::string out (text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return out;
}

// The chord tones sounding at the middle of a walked beat; none for no chord.
std::array<bool, 12> chordTonesAt (const harmony::ChordTrack& track, double beat)
{
    std::array<bool, 12> tones {};
    // No span and a negative root both mean no chord. An empty quality is read as major, and the
    // classes index the array directly, so they have to lie in 0..11.
    const auto* span = track.chordAt (beat);
    if (span == nullptr || span->root < 0)
        return tones;
    for (const int32_t pc : harmony::chordPitchClasses (span->root, span->quality.empty() ? "M" : span->quality))
        tones[(size_t) pc] = true;
    return tones;
}

bool any (const std::array<bool, 12>& classes)
{
    return std::any_of (classes.begin(), classes.end(), [] (bool b) { return b; });
}
} // namespace

// Gives 0..11, or -1 for text that is no note name. Only the first two characters count: C#m7
// gives 1, but Cm gives -1 because its second character is no accidental.
int parsePitchClass (std::string_view name) noexcept
{
    if (name.empty ())
        return -1;
    char first = name[0];
    if (first >= 'a' && first <= 'z')
        first = (char)(first - 'a' + 'A');
    static constexpr int kSemitones[] = { 9, 11, 0, 2, 4, 5, 7 }; // A..G
    if (first < 'A' || first > 'G')
        return -1;
    const int semitone = kSemitones[first - 'A'];
    if (name.size () == 1)
        return semitone;
    const int accidental = name[1] == '#' ? 1 : name[1] == 'b' ? -1 : 0;
    if (accidental == 0)
        return -1;
    // Adding 12 keeps the remainder from going negative: Cb is (0 - 1 + 12) % 12 = 11.
    return (semitone + accidental + 12) % 12;
}

// This asks only that a root text is there, not that it can be read.
bool SampleTags::isPitchedWithRoot() const noexcept
{
    return instrument.value && isPitchedShelf (shelf()) && root.value && ! root.value->empty();
}

// Returns the shift in semitones that takes the root to C by the shorter way, in -6..5: F# (6)
// gives -6 and A (9) gives 3. C, an unreadable root and an unpitched shelf all give 0.
int SampleTags::rootPitchClass() const noexcept
{
    if (! isPitchedShelf (shelf()) || ! root.value)
        return 0;
    const int pc = parsePitchClass (*root.value);
    if (pc <= 0)
        return 0;
    return pc <= 6 ? -pc : 12 - pc;
}

std::string modeWord (std::string_view text)
{
    std::string word = lowerAscii (text);
    if (word == "harmonic minor")
        word = "harmonic";
    // makeScale serves as the list of known modes here; the tonic 0 has no bearing on the answer.
    // An unknown word such as blues falls back to minor.
    if (harmony::makeScale (0, word))
        return word;
    return word == "major" || word == "mixolydian" ? "major" : "minor";
}

std::optional<harmony::Scale> scaleOf (int32_t tonic, std::string_view mode)
{
    if (tonic < 0 || tonic > 11)
        return std::nullopt;
    return harmony::makeScale (tonic, modeWord (mode.empty() ? std::string_view ("minor") : mode));
}

std::optional<harmony::Scale> requestScale (const SampleRequest& request)
{
    if (! request.root)
        return std::nullopt;
    const std::string_view mode = request.scale && ! request.scale->empty() ? std::string_view (*request.scale) : "minor";
    const int pc = parsePitchClass (*request.root);
    if (pc < 0)
        return std::nullopt;
    return harmony::makeScale (pc, modeWord (mode));
}

std::optional<harmony::SampleKey> rowScale (const SampleTags& row, const harmony::SampleMap* map)
{
    // A root measured from audio does not count as a key, so such a row is not moved.
    if (! row.instrument.value || ! isPitchedShelf (row.shelf()) || ! row.root.value
        || row.root.source == TagSource::audio)
        return std::nullopt;
    const int pc = parsePitchClass (*row.root.value);
    if (pc < 0)
        return std::nullopt;
    const bool major = row.scale.value && modeOfScale (*row.scale.value) == "major";

    // The map is believed only when it hears the tagged tonic. It then adds its finer mode and its
    // certainty; otherwise the tags decide, with certainty 0.
    if (map != nullptr)
        if (const auto heard = map->scale(); heard && heard->tonic == pc)
            return harmony::SampleKey { heard->tonic, heard->mode, heard->p, heard->name };

    return harmony::SampleKey { pc, harmony::modeIndex (major ? "major" : "minor"), 0.0,
        *row.root.value + (major ? " major" : " minor") };
}

// 0 stands both for a row already in place and for a row without a key.
int32_t rowKeyMove (const SampleTags& row, const harmony::SampleMap* map, const harmony::Scale& scale)
{
    const auto key = rowScale (row, map);
    if (! key)
        return 0;
    return harmony::moveToKey (harmony::KeyReading { key->tonic, key->mode, key->certainty, key->name }, scale)
        .semitones;
}

int32_t pitchedRowMove (const SampleTags& row, int32_t tonic, std::string_view mode, int32_t offset)
{
    if (! row.isPitchedWithRoot())
        return 0;
    const auto scale = scaleOf (tonic, mode);
    if (! scale)
        return 0;
    // The move is a few semitones; an offset at the edge of its range holds there.
    const int64_t move = (int64_t) rowKeyMove (row, nullptr, *scale) - offset;
    // The difference is taken in 64 bits because -3 less an offset of 2147483647 would overflow
    // 32; here it is held at the lowest int32_t.
    return (int32_t) std::clamp<int64_t> (move, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max());
}

ShiftedKey keyAfterShift (int32_t projectTonic, std::string_view projectMode, const harmony::Key& sample, float shift)
{
    ShiftedKey result { projectTonic, projectMode.empty() ? std::string ("minor") : std::string (projectMode), false };
    if (sample.tonic < 0 || sample.tonic > 11)
        return result;
    // A shift that is no number moves nothing; any real one is a few octaves
    // at most, so holding it to ±1200 changes no result.
    const double s = std::isfinite (shift) ? std::round (std::clamp ((double) shift, -1200.0, 1200.0)) : 0.0;
    const int32_t t = harmony::wrapPitchClass ((int64_t) sample.tonic + (int64_t) s);
    const bool projectMajor = result.mode == "major" || result.mode == "mixolydian";
    // Landing on the project's tonic with the same major or minor side is no change, and the
    // project's own mode word is kept, so mixolydian is not flattened to major.
    if (t == projectTonic && sample.isMinor() == ! projectMajor)
        return result;
    return { t, sample.isMinor() ? "minor" : "major", true };
}

RowFit rowFit (const SampleTags& row, const FitContext& context)
{
    RowFit result;
    // Rows of this kind return before mapOf is asked, so a map at hand neither steers their move
    // nor marks them as mapped.
    if (row.kind.is (1))
    {
        result.move = rowKeyMove (row, nullptr, context.scale);
        return result;
    }
    const MapPtr map = context.mapOf ? context.mapOf (row) : nullptr;
    result.move = rowKeyMove (row, map.get(), context.scale);
    if (map == nullptr || ! map->hasNotes())
        return result;

    result.mapped = true;
    double weighted = 0.0, weights = 0.0;
    for (const auto& strip : context.strips)
    {
        // A row is not compared with itself, be it the same map or another map of its file. Two
        // empty paths do not count as the same file.
        if (strip.map == nullptr || strip.map == map || (! map->path.empty() && strip.map->path == map->path))
            continue;
        const auto p = fitBetween (*map, *strip.map, context.scale);
        if (! p)
            continue;
        weighted += strip.weight * *p;
        weights += strip.weight;
        if (! result.text.empty())
            result.text += " · ";
        result.text += std::to_string (std::lround (*p)) + " vs " + strip.label;
        // The weight is shown cut to a whole number, 2.5 as x2. It is clamped first because
        // converting a double beyond the range of long long is undefined.
        if (strip.weight != 1.0)
            result.text += " (x" + std::to_string ((long long) std::clamp (std::trunc (strip.weight), -1e15, 1e15)) + ")";
    }
    // If no strip gave a fit, the result stays without one instead of dividing by zero.
    if (weights > 0.0)
        result.fit = weighted / weights;
    return result;
}

std::optional<double> fitBetween (const harmony::SampleMap& a, const harmony::SampleMap& b, const harmony::Scale& scale)
{
    const calculator::FitWeights weights { 30.0, 30.0, 15.0, 10.0, 0.0, 5.0 };
    const calculator::FitParams params { 0.7, 0.3, 0.5, 1.5, 0, 0.5 };
    const auto report = calculator::fitLoops (a, b, scale, weights, params);
    if (! report.fit)
        return std::nullopt;
    // The score is the share of the points the parts could reach: 57.5 of 90 gives about 63.9.
    double points = 0.0, most = 0.0;
    for (const auto& part : report.parts)
    {
        points += part.points;
        most += part.max;
    }
    if (! (most > 0.0))
        return std::nullopt;
    return 100.0 * points / most;
}

std::optional<double> fitToProgression (
    const harmony::SampleMap& map, const harmony::ChordTrack& track, const harmony::Scale& scale)
{
    if (! map.hasNotes() || harmony::hasNoChords (track) || ! (track.beats > 0.0))
        return std::nullopt;
    const auto move = harmony::moveToKey (map.scale(), scale);
    const auto notes = calculator::beatNotesOfMap (map, move.semitones);
    if (notes.empty())
        return std::nullopt;

    const int loopBeats = map.beatCount();
    // A track longer than any loop is walked to its end, held to a length no
    // real progression reaches.
    const int trackBeats = (int) std::clamp (std::ceil (track.beats - 1e-9), 1.0, 65536.0);
    // The shorter of loop and track repeats until the longer one ends: a loop of 8 beats runs
    // twice under a track of 16.
    const int beats = std::max (loopBeats, trackBeats);
    std::array<bool, 12> inScale {};
    for (const int32_t pc : scale.pcs)
        inScale[(size_t) harmony::wrapPitchClass (pc)] = true;

    double total = 0.0, onTones = 0.0;
    double clashWeight = 0.0, weightTotal = 0.0;
    for (int i = 0; i < beats; ++i)
    {
        const auto tones = chordTonesAt (track, (double) (i % trackBeats) + 0.5);
        const double h = (double) (i % loopBeats);
        for (const auto& n : notes)
        {
            // Length of the note inside this beat, zero or less when they do not meet. A note from
            // 0.5 to 2 fills 0.5 of beat 0 and all of beat 1.
            const double o = std::min (h + 1.0, n.end) - std::max (h, n.start);
            if (! (o > 0.0))
                continue;
            total += o;
            const auto pc = (size_t) harmony::wrapPitchClass (n.pitch);
            // Scale tones count as well as chord tones, so a scale tone that rubs against the
            // chord costs points only in the clash part.
            if (tones[pc] || inScale[pc])
                onTones += o;
        }

        // Beats without a chord or without notes say nothing about clashes and stay out of both
        // sums.
        if (! any (tones) || ! any (calculator::soundingPitchClasses (notes, i, loopBeats, 0.25)))
            continue;
        // The first and third beat of each four weigh 1.5, so a clash there costs more.
        const double w = i % 4 == 0 || i % 4 == 2 ? 1.5 : 1.0;
        weightTotal += w;
        if (calculator::rubsSemitone (calculator::soundingPitchClasses (notes, i, loopBeats, 0.5), tones))
            clashWeight += w;
    }

    const double share = total > 0.0 ? onTones / total : 0.0;
    // A share of 0.7 or less earns nothing, 0.85 earns 15 and 1.0 the full 30.
    const double harmonyPart = 30.0 * std::clamp ((share - 0.7) / 0.3, 0.0, 1.0);
    const double clashPart = weightTotal > 0.0 ? 30.0 * (1.0 - clashWeight / weightTotal) : 30.0;
    const double colourPart = 5.0 * std::clamp (1.0 - 0.5 * (double) move.colour.size(), 0.0, 1.0);
    // The three parts reach 30 + 30 + 5 = 65 at most, scaled here to 100.
    return (clashPart + harmonyPart + colourPart) * 100.0 / 65.0;
}
} // namespace kobu::library
