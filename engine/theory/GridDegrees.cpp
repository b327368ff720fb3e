/*
 * Reads a text grid of degree steps into a DegreePart and writes a part back as text. Reading
 * takes two passes: the walk over the tokens places each step and its holds, then steps written as
 * plain numbers are turned into degrees over the chord track. Writing sorts the notes into steps,
 * joins those that share a step with '+' and fills the rest with holds or rests. The text keeps
 * less than the part does: shifts, the follows flag and exact velocities are not written.
 */
#include "kobu/harmony/GridDegrees.h"

#include "GridFrame.h"
#include "SmallInteger.h"
#include "kobu/harmony/GridContext.h"
#include "kobu/harmony/Key.h"

#include <algorithm>
#include <cmath>

namespace kobu::harmony
{
using namespace kobu::theory;

namespace
{
// Reads the run of "'" and "," that ends a degree token, from the end back.
int32_t takeOctaveSigns (std::string_view& token)
{
    // Signs add up, so "5,'" ends at octave 0. The caller's view is shortened to what stands
    // before them.
    int32_t octave = 0;
    while (! token.empty() && (token.back() == '\'' || token.back() == ','))
    {
        octave += token.back() == '\'' ? 1 : -1;
        token.remove_suffix (1);
    }
    return octave;
}

// The token must start with '#', '=' or '@': anything that is not one of the first two is read as
// '@'. parseDegreeToken sees to that.
std::optional<DegreeNote> readDegreeBody (std::string_view token)
{
    DegreeNote n;
    n.octave = takeOctaveSigns (token);
    if (token.empty())
        return std::nullopt;
    const char first = token[0];
    const std::string_view body = token.substr (1);
    if (first == '#')
    {
        const auto v = readSmallUnsigned (body);
        if (! v || *v < 1 || *v > 8)
            return std::nullopt;
        n.kind = DegreeKind::Ladder;
        n.degree = *v;
        return n;
    }
    if (first == '=')
    {
        const auto v = readSmallInteger (body);
        if (! v)
            return std::nullopt;
        n.kind = DegreeKind::Fixed;
        n.degree = *v;
        return n;
    }
    // first == '@'
    if (body.empty())
    {
        n.kind = DegreeKind::Chord;
        return n;
    }
    // A single digit falls through to the number reader below. Letters are case-sensitive, so "@B"
    // is the bass and "@b" fails there.
    if (body.size() == 1)
    {
        switch (body[0])
        {
            case 'c': n.kind = DegreeKind::Colour; return n;
            case 'p': n.kind = DegreeKind::Passing; return n;
            case 'B': n.kind = DegreeKind::Bass; return n;
            case '>': n.kind = DegreeKind::ApproachBelow; return n;
            case '<': n.kind = DegreeKind::ApproachAbove; return n;
            default: break;
        }
    }
    const auto v = readSmallUnsigned (body);
    if (! v || *v < 1 || *v > 14)
        return std::nullopt;
    n.kind = DegreeKind::Degree;
    // 8 to 14 are degrees 1 to 7 an octave up, added to the signs already read: "@9'" is degree 2
    // at octave 2.
    n.degree = *v <= 7 ? *v : *v - 7;
    n.octave += *v <= 7 ? 0 : 1;
    return n;
}

std::string octaveSigns (int32_t octave)
{
    // The value is widened before the minus because the lowest int32_t has no positive
    // counterpart. Octave 0 gives an empty string.
    return octave > 0 ? std::string ((size_t) octave, '\'') : std::string ((size_t) -(int64_t) octave, ',');
}

std::string stepText (const DegreeNote& n)
{
    const auto signs = octaveSigns (n.octave);
    switch (n.kind)
    {
        case DegreeKind::Degree:
            // One octave up is written as a number from 8 to 14, so degree 5 becomes "@12" and not
            // "@5'". The reader accepts both.
            if (n.octave == 1)
                return "@" + std::to_string ((int64_t) n.degree + 7);
            return "@" + std::to_string (n.degree) + signs;
        case DegreeKind::Bass: return "@B" + signs;
        case DegreeKind::ApproachBelow: return "@>" + signs;
        case DegreeKind::ApproachAbove: return "@<" + signs;
        case DegreeKind::Chord: return "@" + signs;
        // The octave is folded into the number: 7 at octave 1 is written "=19" and reads back as
        // 19 at octave 0.
        case DegreeKind::Fixed: return "=" + std::to_string ((int64_t) n.degree + 12 * (int64_t) n.octave);
        case DegreeKind::Ladder: return "#" + std::to_string (n.degree) + signs;
        case DegreeKind::Colour: return "@c" + signs;
        case DegreeKind::Passing: return "@p" + signs;
    }
    return {};
}
} // namespace

// Appends to one of the two lists and never clears them. A true result can still come with
// unknownQuality set, so callers must check both.
bool parseDegreeToken (std::string_view token, bool polyphonic, std::vector<DegreeNote>& notes,
                       std::vector<int32_t>& plain, bool& unknownQuality)
{
    if (token.empty())
        return false;
    if (token[0] != '#' && token[0] != '=' && token[0] != '@')
        return readPlainPart (token, polyphonic, plain, unknownQuality);
    const auto n = readDegreeBody (token);
    if (! n)
        return false;
    notes.push_back (*n);
    return true;
}

DegreePart parseDegreeGrid (std::string_view input, const ChordTrack& track, int32_t pitchRole, bool polyphonic)
{
    const auto [text, cut] = capGridText (input);
    const auto tokens = gridTokens (text);
    DegreePart part;
    if (tokens.empty())
    {
        part.ok = false;
        return part;
    }

    // These two lists run parallel to part.notes, so whatever adds a note must add to all three.
    std::vector<bool> isPlain;  // per step
    std::vector<int32_t> plainValue;
    std::vector<DegreeNote> tokenNotes;
    std::vector<int32_t> tokenPlain;
    walkGridTokens (tokens, part.notes, [&] (size_t j, std::string_view token, float velocity) {
        tokenNotes.clear();
        tokenPlain.clear();
        bool unknownQuality = false, readAll = true;
        const auto parts = stackParts (token);
        // A strip of chord recordings plays one note a step: the rest of a
        // stack is not read at all.
        const size_t readCount = polyphonic ? parts.size() : 1;
        for (size_t p = 0; p < readCount && readAll; ++p)
            readAll = parseDegreeToken (parts[p], polyphonic, tokenNotes, tokenPlain, unknownQuality);
        // An unknown quality marks the part as not ok but keeps its steps; a part that can't be
        // read drops the whole stack, including what was read before it.
        if (! readAll || unknownQuality)
            part.ok = false;
        if (! readAll)
            return;
        const auto addStep = [&] (DegreeNote n, bool plainStep, int32_t value) {
            n.start = (double) j * kStepBeats;
            n.length = kStepBeats;
            n.velocity = velocity;
            part.notes.push_back (n);
            isPlain.push_back (plainStep);
            plainValue.push_back (value);
        };
        for (const auto& n : tokenNotes)
            addStep (n, false, 0);
        // A plain value gets an empty placeholder note for now, so that holds in later tokens can
        // lengthen it like any other step.
        for (const int32_t v : tokenPlain)
            addStep (DegreeNote {}, true, v);
    });

    const auto bars = barRule (tokens.size());
    part.lengthBeats = bars.bars * 4.0;
    part.ok = part.ok && bars.wellFormed && ! cut;

    // This has to wait until the walk is done, because a hold can carry a note over a chord change
    // and so alter its degree.
    if (std::find (isPlain.begin(), isPlain.end(), true) != isPlain.end())
    {
        const DegreeContext context (track, pitchRole);
        const int32_t off = tonicOffset (track.key.tonic);
        for (size_t k = 0; k < part.notes.size(); ++k)
            if (isPlain[k])
            {
                const auto& step = part.notes[k];
                // Plain values count from the tonic. With tonic 9 the offset is -3, so a written 0
                // is pitch -3.
                const Note note { step.start, step.length, (int32_t) ((int64_t) plainValue[k] + off), step.velocity };
                part.notes[k] = degreeOfNote (context, note, pitchRole);
            }
    }
    return part;
}

double degreePartLength (const DegreePart& part)
{
    if (part.lengthBeats > 0.0)
        return part.lengthBeats;
    double last = 0.0;
    for (const auto& n : part.notes)
        if (std::isfinite (n.start + n.length))
            last = std::max (last, n.start + n.length);
    // The small margin keeps an end that is a rounding error past 4 beats from doubling the
    // length. An end at 5 gives 8, and the doubling stops at 128.
    const double l = part.notes.empty() ? 0.0 : last - 1e-9;
    double length = 4.0;
    while (l > length && length < 128.0)
        length *= 2.0;
    return length;
}

std::string degreeGridText (const DegreePart& part)
{
    const double length = degreePartLength (part);
    const double wanted = std::ceil (length * 4.0 - 1e-9);
    // Clamping comes before the cast, since a double too large for an int must not be converted.
    const int count = (int) std::clamp (wanted, 1.0, (double) kStepsPerBar * kMaxGridBars);
    // The pointers lead into part.notes, which stays unchanged here. Notes outside the grid are
    // left out.
    std::vector<std::vector<const DegreeNote*>> steps ((size_t) count);
    for (const auto& n : part.notes)
    {
        const int64_t i = stepOfStart (n.start);
        if (i >= 0 && i < count)
            steps[(size_t) i].push_back (&n);
    }
    std::vector<std::string> tokens;
    tokens.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        const auto& here = steps[(size_t) i];
        std::string token;
        float loudest = 0.0f;
        for (const auto* n : here)
        {
            if (! token.empty())
                token += '+';
            token += stepText (*n);
            loudest = std::max (loudest, n->velocity);
        }
        // A stack has one accent at its end, so its loudest note decides for all of them.
        if (! token.empty())
            token += accentFor (loudest);
        else
        {
            // Any note still sounding makes this a hold, even if a later note has started since.
            // On reading, that hold lengthens the later note.
            const bool held = std::any_of (part.notes.begin(), part.notes.end(),
                                           [&] (const DegreeNote& n) { return soundsOver (n.start, n.length, i); });
            token = held ? "-" : ".";
        }
        tokens.push_back (std::move (token));
    }
    return joinStepTokens (tokens);
}
} // namespace kobu::harmony
