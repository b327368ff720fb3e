/*
 * Writes notes as step-grid text and reads such text back, for single drum lanes, whole kits and
 * number grids. The writers first sort notes into steps, then give each step one symbol or token.
 * The readers cap the text, turn steps into notes kStepBeats apart and settle bars and ok in
 * finishBars. A bad symbol clears ok, but reading goes on. A kit is a set of drum lanes in which a
 * note's pitch is its pad index.
 */
#include "kobu/harmony/Grid.h"

#include "GridFrame.h"
#include "kobu/harmony/Key.h"

#include <algorithm>

namespace kobu::library
{
using namespace kobu::theory;

namespace
{
// Notes by the step they start in, for steps 0..count-1.
std::vector<std::vector<const Note*>> notesByStep (const std::vector<Note>& notes, int count)
{
    // The lists hold pointers into the caller's notes, which must outlive them.
    std::vector<std::vector<const Note*>> steps ((size_t) count);
    for (const auto& n : notes)
    {
        const int64_t i = stepOfStart (n.start);
        // Tested before the cast, since a negative step would become a huge index.
        if (i >= 0 && i < count)
            steps[(size_t) i].push_back (&n);
    }
    return steps;
}

float loudest (const std::vector<const Note*>& notes)
{
    float v = 0.0f;
    for (const auto* n : notes)
        v = std::max (v, n->velocity);
    return v;
}

void finishBars (GridPart& part, size_t steps, bool cut)
{
    const auto c = barRule (steps);
    part.bars = c.bars;
    // An earlier failure stays, and text that was cut fails even if the part kept fills whole
    // bars.
    part.ok = part.ok && c.wellFormed && ! cut;
}
} // namespace

std::string drumLaneText (const std::vector<Note>& notes, int32_t bars)
{
    const int count = writtenSteps (bars);
    const auto steps = notesByStep (notes, count);
    std::string out;
    for (int i = 0; i < count; ++i)
    {
        if (i > 0 && i % kStepsPerBar == 0)
            out += '|';
        const auto& here = steps[(size_t) i];
        if (here.empty())
            out += '.';
        else
        {
            // Hits that share a step show as one symbol, chosen by the loudest: 0.56 with 0.3
            // gives 'x'.
            const float v = loudest (here);
            out += v >= 0.95f ? 'X' : v <= 0.55f ? 'g' : 'x';
        }
    }
    return out;
}

std::string kitLanesText (const std::vector<Note>& notes, int32_t bars)
{
    std::string out;
    for (int pad = 0; pad < kKitPadCount; ++pad)
    {
        std::vector<Note> lane;
        for (const auto& n : notes)
            if (n.pitch == pad)
                lane.push_back (n);
        // This asks for notes, not written steps, so a pad whose notes all fall outside the bars
        // still gets a lane of dots.
        if (lane.empty())
            continue;
        if (! out.empty())
            out += '\n';
        out += kKitPads[(size_t) pad].lane;
        out += ": ";
        out += drumLaneText (lane, bars);
    }
    return out;
}

std::string plainGridText (const std::vector<Note>& notes, int32_t bars, int32_t tonic)
{
    const int32_t off = harmony::tonicOffset (tonic);
    const int count = writtenSteps (bars);
    const auto steps = notesByStep (notes, count);
    std::vector<std::string> tokens;
    tokens.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        const auto& here = steps[(size_t) i];
        std::string token;
        for (const auto* n : here)
        {
            if (! token.empty())
                token += '+';
            // With tonic 9 the offset is -3, so pitch -3 prints as 0 and 4 as 7. Widening first
            // keeps the subtraction from overflowing.
            token += std::to_string ((int64_t) n->pitch - off);
        }
        if (! token.empty())
            token += accentFor (loudest (here));
        else
        {
            // A hold appears only where no note starts, so a new note hides a longer one still
            // sounding.
            const bool held = std::any_of (notes.begin(), notes.end(),
                                           [&] (const Note& n) { return soundsOver (n.start, n.length, i); });
            token = held ? "-" : ".";
        }
        tokens.push_back (std::move (token));
    }
    return joinStepTokens (tokens);
}

GridPart parseDrumLane (std::string_view input)
{
    const auto [text, cut] = capGridText (input);
    GridPart part;
    size_t steps = 0;
    for (const char c : text)
    {
        if (isGridSeparator (c))
            continue;
        // Zero stands for "no hit". An unknown character also ends up here and still takes a step,
        // which keeps later hits in place.
        const float velocity = c == 'X' ? 1.0f : c == 'x' ? 0.8f : c == 'g' ? 0.4f : 0.0f;
        if (velocity > 0.0f)
            part.notes.push_back ({ (double) steps * kStepBeats, kStepBeats, 0, velocity });
        else if (c != '-' && c != '.' && c != '_')
            part.ok = false;
        ++steps;
    }
    finishBars (part, steps, cut);
    return part;
}

GridPart parsePlainGrid (std::string_view input, bool polyphonic)
{
    const auto [text, cut] = capGridText (input);
    const auto tokens = gridTokens (text);
    GridPart part;
    std::vector<int32_t> values;
    // The walk is given the same vector that this callback fills, so a hold can lengthen the notes
    // added last.
    walkGridTokens (tokens, part.notes, [&] (size_t j, std::string_view token, float velocity) {
        values.clear();
        bool unknownQuality = false, readAll = true;
        // Reading stops at the first bad part and nothing of the stack is kept: "3:m7+q" adds no
        // notes. An unknown quality, as in "0:maj7", clears ok but keeps the root.
        for (const auto p : stackParts (token))
            readAll = readAll && readPlainPart (p, polyphonic, values, unknownQuality);
        if (! readAll || unknownQuality)
            part.ok = false;
        if (! readAll)
            return;
        for (const int32_t v : values)
            part.notes.push_back ({ (double) j * kStepBeats, kStepBeats, v, velocity });
    });
    finishBars (part, tokens.size(), cut);
    return part;
}

KitPart parseKitLanes (const std::vector<std::pair<std::string, std::string>>& pairs)
{
    KitPart kit;
    for (const auto& [word, grid] : pairs)
    {
        const int pad = padIndexForLane (word);
        if (pad < 0)
        {
            kit.unmatchedLanes.push_back (word);
            continue;
        }
        auto lane = parseDrumLane (grid);
        // A later pair for the same pad replaces the notes, while bars and ok still count the
        // replaced pair.
        kit.lanes[(size_t) pad] = std::move (lane.notes);
        kit.bars = std::max (kit.bars, lane.bars);
        kit.ok = kit.ok && lane.ok;
    }
    return kit;
}
} // namespace kobu::library
