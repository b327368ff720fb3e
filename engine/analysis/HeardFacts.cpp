#include "kobu/analysis/HeardFacts.h"

#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/HeardChords.h"
#include "kobu/harmony/ModeTable.h"
#include "kobu/harmony/PitchClass.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/PathTags.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace kobu::harmony
{
namespace
{
// "minor" or "major" for a chord quality with one third of that kind, else empty.
std::string thirdOf (const std::string& quality)
{
    const auto pcs = chordPitchClasses (0, quality);
    const bool minorThird = std::find (pcs.begin (), pcs.end (), 3) != pcs.end ();
    const bool majorThird = std::find (pcs.begin (), pcs.end (), 4) != pcs.end ();
    if (minorThird && !majorThird)
        return "minor";
    if (majorThird && !minorThird)
        return "major";
    return {};
}

// Whether one of the map's notes has the pitch class.
bool mapHolds (const SampleMap& map, int32_t pc)
{
    return std::any_of (map.notes.begin (), map.notes.end (),
        [pc] (const MapPoint& n) { return wrapPitchClass (n.pitch) == pc; });
}
} // namespace

HeardFacts heardFacts (const Hearing& hearing)
{
    HeardFacts facts;
    facts.tonal = hearing.tonal;
    if (!facts.tonal)
        return facts;
    facts.voicing = hearing.voicing;
    facts.voicingConfidence = hearing.voicing != 0 ? 0.9f : 0.0f;
    facts.key = loopKey (hearing, LoopSpan {}, Key {});
    if (hearing.notes.empty ())
        return facts;

    double end = hearing.length;
    for (const auto& n : hearing.notes)
        end = std::max (end, n.start + n.length);
    const auto weights = pitchClassWeights (hearing.notes);
    const double total = std::accumulate (weights.begin (), weights.end (), 0.0);
    int lowestLong = 1000;
    for (const auto& n : hearing.notes)
        if (end > 0.0 && n.length >= end / 4.0)
            lowestLong = std::min (lowestLong, (int)n.pitch);
    if (!(total > 0.0))
        return facts;

    size_t heaviest = 0;
    for (size_t pc = 1; pc < 12; ++pc)
        if (weights[pc] > weights[heaviest])
            heaviest = pc;
    // One pitch class has a root but no mode: no key and no scale, only the root.
    const bool onePitchClass = holdsOnePitchClass (weights);
    if (onePitchClass)
        facts.key = Key {};
    if (facts.voicing != 2 || onePitchClass)
    {
        facts.root = (int32_t)heaviest;
        facts.rootConfidence = (float)std::min (weights[heaviest] / total, 0.8);
        return facts;
    }

    const int32_t bass = lowestLong < 1000 ? wrapPitchClass (lowestLong) : -1;
    double best = -1e9, runnerUp = -1e9;
    int32_t bestRoot = -1;
    const ChordTemplate* bestChord = nullptr;
    for (int32_t r = 0; r < 12; ++r)
        for (const auto& chord : kChordTemplates)
        {
            const double score = chordFitScore (weights, bass, r, chord);
            if (score > best)
            {
                if (r != bestRoot)
                    runnerUp = best;
                best = score;
                bestRoot = r;
                bestChord = &chord;
            }
            else if (r != bestRoot && score > runnerUp)
                runnerUp = score;
        }
    if (bestChord == nullptr)
        return facts;
    facts.root = bestRoot;
    facts.rootConfidence = (float)std::clamp (best - runnerUp + 0.3, 0.1, 0.8);
    facts.scale = thirdOf (bestChord->quality);
    return facts;
}
void followMapKey (HeardFacts& facts, const SampleMap& map)
{
    if (!facts.tonal || !map.key)
        return;
    const auto& key = *map.key;
    const int mode = modeIndex (key.modeWord);
    if (key.tonic >= 0 && mode >= 0)
    {
        const bool minor = isMinorMode (mode);
        const auto p = (float)std::clamp (key.mode.p, 0.0, 1.0);
        facts.key = Key { wrapPitchClass (key.tonic), minor ? 1 : 0, p, 3 };
        facts.root = facts.key.tonic;
        facts.rootConfidence = std::min (p, 0.8f);
        facts.scale = minor ? "minor" : "major";
    }
    else if (map.sampleKind == "OneShot")
    {
        facts.key = Key {}; // a hit's root and third are the chord it rings, no key's
        // ... and a root the map holds: the chord it heard, else its home
        // where the notes' own root is none of the map's notes.
        if (map.chord && map.chord->root >= 0)
        {
            facts.root = wrapPitchClass (map.chord->root);
            facts.rootConfidence = (float)std::clamp (map.chord->p, 0.1, 0.8);
            // A single note's overtones make no chord: only a hit heard
            // poly has a third.
            facts.scale = facts.voicing == 2 ? thirdOf (map.chord->quality) : std::string ();
        }
        else if (facts.root >= 0 && !map.notes.empty () && !mapHolds (map, facts.root) && key.home.pc >= 0)
        {
            facts.root = wrapPitchClass (key.home.pc);
            facts.rootConfidence = (float)std::clamp (key.home.p, 0.0, 0.8);
            facts.scale.clear ();
        }
    }
    else if (key.home.pc >= 0)
    {
        // The key the notes give stands where its tonic is the map's root:
        // the map only heard no mode over its beats.
        const auto home = wrapPitchClass (key.home.pc);
        if (facts.key.tonic == home && facts.key.source == 3)
        {
            facts.root = home;
            facts.rootConfidence = std::min (facts.key.confidence, 0.8f);
            facts.scale = facts.key.isMinor () ? "minor" : "major";
            return;
        }
        facts.key = Key {};
        facts.root = home;
        facts.rootConfidence = (float)std::clamp (key.home.p, 0.0, 0.8);
        facts.scale.clear ();
    }
}
} // namespace kobu::harmony

namespace kobu::library
{
namespace
{
// The witnesses a hearing never overrides: the folder, the file name, the AI tagger, the user.
template <typename T> bool named (const TagValue<T>& tag)
{
    if (!tag.value)
        return false;
    switch (tag.source)
    {
    case TagSource::folder:
    case TagSource::filename:
    case TagSource::ai:
    case TagSource::user:
        return true;
    default:
        return false;
    }
}

// Sets the tag from the audio unless it already holds that value from the audio.
template <typename T> bool setFromAudio (TagValue<T>& tag, const T& value, float confidence)
{
    if (tag.is (value) && tag.source == TagSource::audio)
        return false;
    tag = { value, confidence, TagSource::audio };
    return true;
}
} // namespace

bool isPitchedCandidate (const SampleTags& row)
{
    // A kit's hits are drums, whatever pitch a hit may ring at.
    if (!row.kind.value || pathInKitFolder (row.path))
        return false;
    if (*row.kind.value == 1)
        return row.instrument.value && *row.instrument.value > 9;
    return !row.instrument.value || *row.instrument.value > 9;
}

bool SampleTags::takeHeardFacts (const harmony::HeardFacts& facts)
{
    bool changed = false;
    if (facts.voicing != 0)
    {
        const int v = facts.voicing == 1 ? 0 : 1;
        const bool keep = voicing.value
            && (voicing.isUser () || (voicing.source != TagSource::audio && voicing.confidence >= 0.9f)
                || (voicing.is (v) && voicing.source == TagSource::audio && voicing.confidence == 0.9f));
        if (!keep)
        {
            voicing = { v, 0.9f, TagSource::audio };
            changed = true;
        }
    }

    // A root heard without a key or a scale is one pitch class, which says
    // nothing of a mode: a scale the audio gave earlier goes, and a loop takes
    // only the root.
    const bool onePitchClass = facts.root >= 0 && facts.key.tonic < 0 && facts.scale.empty ();
    if (onePitchClass && scale.value && scale.source == TagSource::audio)
    {
        scale = {};
        changed = true;
    }
    // A one-shot's key is its note: one chord, or a bass hit whose overtones
    // the notes read as one, says nothing of a scale, and a scale the audio
    // gave it before goes.
    if (kind.is (1) && scale.value && scale.source == TagSource::audio)
    {
        scale = {};
        changed = true;
    }
    if (kind.is (1) || onePitchClass)
    {
        if (facts.root < 0 || named (root))
            return changed;
        const float c = std::min (facts.rootConfidence, 0.8f);
        changed |= setFromAudio (root, std::string (harmony::spellPitchClass (facts.root, false)), c);
        return changed;
    }

    if (facts.key.tonic < 0 || facts.key.source != 3)
        return changed;
    const float c = std::min (facts.key.confidence, 0.8f);
    const std::string scaleText = facts.key.isMinor () ? "minor" : "major";
    if (named (root))
    {
        if (!scale.value && parsePitchClass (*root.value) == facts.key.tonic)
        {
            scale = { scaleText, c, TagSource::audio };
            changed = true;
        }
        return changed;
    }
    changed |= setFromAudio (
        root, std::string (harmony::spellPitchClass (facts.key.tonic, harmony::keyUsesFlats (facts.key))), c);
    if (!named (scale))
        changed |= setFromAudio (scale, scaleText, c);
    return changed;
}
} // namespace kobu::library
