#include "kobu/listening/HarmonyMap.h"

#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/HeardChords.h"
#include "kobu/harmony/ModeTable.h"
#include "kobu/harmony/PitchClass.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kobu::harmony
{
namespace
{
constexpr int kWholeBars[] { 1, 2, 3, 4, 6, 8, 12, 16, 24, 32 };
// More beats than any sample the library holds; keeps a damaged length from
// asking for a grid without end.
constexpr double kMostBeats = 65536.0;
constexpr double kTrackerTemperature = 0.05;
constexpr double kOnTheBeat = 0.13;
// A written mode is a quarter more likely than another key.
constexpr double kModeMargin = 1.25;

double round2 (double x) { return std::floor (x * 100.0 + 0.5) / 100.0; }

double sigmoid (double z) { return 1.0 / (1.0 + std::exp (-z)); }

double logit (double q)
{
    q = std::clamp (q, 0.000001, 0.999999);
    return std::log (q / (1.0 - q));
}

double calibrated (double q, double slope, double intercept) { return sigmoid (slope * logit (q) + intercept); }

double overlap (double from, double to, const SpanNote& note)
{
    return std::min (to, note.end) - std::max (from, note.start);
}

// The beats the chords are read over: none for a one-shot, else the tempo
// block's, else whole beats of the bpm.
int chordBeats (const TempoBlock& tempo, double seconds, bool oneShot)
{
    if (oneShot)
        return 0;
    if (tempo.beats > 0)
        return tempo.beats;
    if (tempo.bpm > 0.0)
    {
        const double n = std::floor (tempo.bpm * seconds / 60.0 + 0.000001);
        return n > 0.0 ? static_cast<int> (std::min (n, kMostBeats)) : 0;
    }
    return 0;
}

// What the key and the chords are read from: the notes on the grid and,
// for the note-model ear, the tracked chord of every beat.
struct Heard
{
    int beats = 0;
    SpanNotes grid;
    std::vector<BeatChord> chords;
    std::array<double, 12> roots {};
};

Heard hear (const std::vector<EarNote>& notes, double seconds, const TempoBlock& tempo, bool oneShot, bool noteModel)
{
    Heard h;
    h.beats = chordBeats (tempo, seconds, oneShot);
    if (h.beats <= 0)
        return h;
    h.grid = beatGrid (notes, seconds, tempo.lengthOk ? h.beats : 0, tempo.bpm);
    if (noteModel)
    {
        h.chords = trackBeatChords (h.grid, h.beats);
        for (const auto& c : h.chords)
            if (c.root >= 0)
                h.roots[static_cast<std::size_t> (c.root)] += 1.0;
    }
    return h;
}

// How far the notes sounding in a beat moved from the beat before: 0 for the
// same notes (or silence in both), 1 for none shared, by the cosine of their
// chroma.
double chromaChange (const std::array<double, 12>& before, const std::array<double, 12>& now)
{
    double dot = 0.0, a = 0.0, b = 0.0;
    for (std::size_t pc = 0; pc < 12; ++pc)
    {
        dot += before[pc] * now[pc];
        a += before[pc] * before[pc];
        b += now[pc] * now[pc];
    }
    if (! (a > 1e-12) || ! (b > 1e-12))
        return a > 1e-12 || b > 1e-12 ? 1.0 : 0.0;
    return 1.0 - dot / std::sqrt (a * b);
}

// The beat of the four a loop's bars start on: the one where the notes
// sounding change, held (a chord ringing into the next counts whole, over the
// two beats it spans) or struck, when its changes outweigh those of every
// other beat of the bar twice over and come at least every other bar; else
// 0, the sample's start. Read from the notes, not the tracked chords, whose
// path already leans on bars that start at 0 s. Only a loop of whole bars
// can start elsewhere, its first beats then being the last of its last bar.
int downbeatOf (const Heard& heard, const TempoBlock& tempo)
{
    const int n = heard.beats;
    if (! tempo.lengthOk || n < 8 || n % 4 != 0 || heard.chords.size() != static_cast<std::size_t> (n))
        return 0;
    constexpr double kChanged = 0.3;
    const auto chroma = beatChroma (heard.grid, n).chroma;
    std::array<double, 4> weight {};
    std::array<int, 4> changes {};
    const auto at = [&] (int i) { return chroma[static_cast<std::size_t> ((i + n) % n)]; };
    const auto change = [&] (int i) { return chromaChange (at (i - 1), at (i)); };
    for (int i = 0; i < n; ++i)
    {
        const double d = change (i);
        // A held chord ringing on into the next splits its change over two
        // beats: from the beat before to the beat after, it is whole.
        const bool rings = d > change (i + 1) && chromaChange (at (i - 1), at (i + 1)) >= kChanged;
        weight[static_cast<std::size_t> (i % 4)] += d;
        changes[static_cast<std::size_t> (i % 4)] += d >= kChanged || rings ? 1 : 0;
    }
    const auto most = std::max_element (weight.begin(), weight.end());
    const int lead = static_cast<int> (most - weight.begin());
    const int atLead = changes[static_cast<std::size_t> (lead)];
    if (lead == 0 || atLead < 2 || 8 * atLead < n)
        return 0;
    for (int k = 0; k < 4; ++k)
        if (k != lead && 2.0 * weight[static_cast<std::size_t> (k)] >= *most)
            return 0;
    return lead;
}

// The notes as heard from the downbeat `lead` seconds in: what sounds before
// it goes to the end of the loop, where it belongs, a note held over the
// downbeat split in two.
std::vector<EarNote> fromDownbeat (const std::vector<EarNote>& notes, double seconds, double lead)
{
    std::vector<EarNote> moved;
    moved.reserve (notes.size() + 4);
    for (auto note : notes)
    {
        note.start -= lead;
        if (note.start + note.length <= 0.0)
            note.start += seconds;
        else if (note.start < 0.0)
        {
            auto tail = note;
            tail.start = note.start + seconds;
            tail.length = -note.start;
            moved.push_back (tail);
            note.length += note.start;
            note.start = 0.0;
        }
        moved.push_back (note);
    }
    return moved;
}

std::vector<double> notesOnlyPosterior (const std::vector<EarNote>& notes, const TempoBlock& tempo, const Heard& heard)
{
    return keyPosterior (keyFeatures (notes, tempo.bpm, heard.roots));
}

// The key block of the map; nothing when the notes give no key.
std::optional<SampleMap::Key> keyBlock (const std::vector<double>& notesOnly, const NameKey& name)
{
    const auto weighted = weighByNameKey (notesOnly, name);
    if (weighted.empty())
        return std::nullopt;
    auto key = summariseKey (weighted);
    const auto alone = summariseKey (notesOnly);
    key.notesOnlySet = { {}, -1, alone.set.name, alone.set.p };
    key.notesOnlyHome = { {}, -1, alone.home.name, alone.home.p };
    key.notesOnlyMode = { {}, -1, alone.mode.name, alone.mode.p };
    if (name.present)
    {
        SampleMap::NameReading reading;
        reading.says = std::string (pitchClassName (name.tonic));
        if (! name.modeWord.empty())
            reading.says += " " + name.modeWord;
        reading.from = name.from;
        reading.notesGiveIt = round3 (nameKeyShare (notesOnly, name));
        key.name = std::move (reading);
    }
    return key;
}

// A chord reading with its label, bass and numeral in the key; the rounded
// probabilities of a beat.
SampleMap::Beat reading (int root, const std::string& quality, double p, std::optional<double> rootP,
    std::vector<int> notes, int tonic, int mode)
{
    SampleMap::Beat beat;
    beat.notes.assign (notes.begin(), notes.end());
    if (root < 0)
        return beat;
    beat.chord = chordLabel (root, quality);
    beat.root = root;
    beat.quality = quality;
    beat.bass = notes.empty() ? -1 : wrapPitchClass (notes.front());
    beat.numeral = romanNumeral (root, quality, tonic, mode);
    beat.p = round2 (p);
    if (rootP)
        beat.rootP = round2 (*rootP);
    return beat;
}

// The chord most of the bar's beats carry (the first among equals), with
// a quarter of their summed probability.
void settleBar (SampleMap::Bar& bar)
{
    std::vector<std::pair<std::string, int>> counts;
    for (const auto& beat : bar.beats)
    {
        if (beat.root < 0)
            continue;
        auto it = std::find_if (counts.begin(), counts.end(), [&] (const auto& c) { return c.first == beat.chord; });
        if (it == counts.end())
            counts.emplace_back (beat.chord, 1);
        else
            ++it->second;
    }
    if (counts.empty())
        return;
    const auto best = std::max_element (
        counts.begin(), counts.end(), [] (const auto& a, const auto& b) { return a.second < b.second; });
    double sum = 0.0;
    bool first = true;
    for (const auto& beat : bar.beats)
    {
        if (beat.root < 0 || beat.chord != best->first)
            continue;
        if (first)
        {
            bar.chord = beat.chord;
            bar.root = beat.root;
            bar.quality = beat.quality;
            bar.bass = beat.bass;
            bar.numeral = beat.numeral;
            first = false;
        }
        sum += beat.p;
    }
    bar.p = round2 (0.25 * sum);
}

std::vector<SampleMap::Bar> bars (const EarResult& ear, const Heard& heard, const SampleMap::Key& key)
{
    const int n = heard.beats;
    const int barCount = (n + 3) / 4;
    const int mode = modeIndex (key.modeWord);
    const bool tracked = ear.pitchMethod == static_cast<int> (PitchMethod::NoteModel);
    std::vector<ImpliedChord> implied;
    if (! tracked)
        implied = impliedBarChords (heard.grid, barCount, key.tonic, mode,
            ear.pitchMethod == static_cast<int> (PitchMethod::Pyin) ? kPyinImpliedWeights : kOtherImpliedWeights);

    std::vector<SampleMap::Bar> out;
    out.reserve (static_cast<std::size_t> (barCount));
    for (int k = 0; k < barCount; ++k)
    {
        SampleMap::Bar bar;
        bar.bar = k + 1;
        bar.chord = "N.C.";
        bar.implied = ! tracked;
        for (int b = 4 * k; b < std::min (4 * k + 4, n); ++b)
        {
            if (tracked)
            {
                const auto& c = heard.chords[static_cast<std::size_t> (b)];
                bar.beats.push_back (reading (c.root, c.quality, c.p, c.rootP, c.notes, key.tonic, mode));
            }
            else
            {
                const auto& c = implied[static_cast<std::size_t> (k)];
                bar.beats.push_back (reading (
                    c.has ? c.root : -1, c.quality, c.p, std::nullopt, notesInBeat (heard.grid, b), key.tonic, mode));
            }
        }
        settleBar (bar);
        out.push_back (std::move (bar));
    }
    return out;
}

// The chord of a sample without a beat grid: every note in one beat,
// weighing at most a second of its length.
std::optional<SampleMap::Beat> wholeSampleChord (const std::vector<EarNote>& notes, const SampleMap::Key& key)
{
    SpanNotes one;
    one.length = 1.0;
    one.inBeats = true;
    for (const auto& n : notes)
        one.notes.push_back ({ 0.0, 1.0, n.pitch, static_cast<float> (std::min (n.length, 1.0) * n.velocity) });
    const auto chords = trackBeatChords (one, 1);
    if (chords.empty() || chords.front().root < 0)
        return std::nullopt;
    const auto& c = chords.front();
    return reading (c.root, c.quality, c.p, std::nullopt, c.notes, key.tonic, modeIndex (key.modeWord));
}

double share (int part, int whole) { return whole > 0 ? round3 (static_cast<double> (part) / whole) : 0.0; }

// A mode is heard only over a beat, from more than one pitch class, and with
// a margin over the likeliest reading of another key: another tonic, or the
// other of major and minor on the same one (dorian beside minor is the same
// key read finer).
bool modeIsHeard (const std::vector<double>& posterior, bool beat, const std::vector<EarNote>& notes)
{
    if (! beat || posterior.empty() || holdsOnePitchClass (pitchClassWeights (notes)))
        return false;
    const auto order = probabilityOrder (posterior);
    const auto& candidates = keyCandidates();
    const auto& top = candidates[static_cast<std::size_t> (order.front())];
    for (const auto i : order)
    {
        const auto& c = candidates[static_cast<std::size_t> (i)];
        if (c.tonic != top.tonic || isMinorMode (c.mode) != isMinorMode (top.mode))
            return posterior[static_cast<std::size_t> (order.front())] >= kModeMargin * posterior[static_cast<std::size_t> (i)];
    }
    return true;
}

// The key keeps its notes and its home, the root; no mode, and no numeral
// where there is no mode to count in.
void dropMode (SampleMap& map)
{
    auto& key = *map.key;
    key.mode = {};
    key.tonic = -1;
    key.modeWord.clear();
    key.modePcs = {};
    key.modeAlt.clear();
    for (auto& bar : map.bars)
    {
        bar.numeral.clear();
        for (auto& beat : bar.beats)
            beat.numeral.clear();
    }
    if (map.chord)
        map.chord->numeral.clear();
}
} // namespace

TempoBlock tempoBlock (double seconds, int nameBpm, std::string_view nameFrom, const TagTempo& tag, bool oneShot)
{
    TempoBlock t;
    t.from = std::string (nameFrom);
    t.bpm = nameBpm > 0 ? nameBpm : 0.0;
    if (! (t.bpm > 0.0) && tag.bpm > 0.0 && std::isfinite (tag.bpm))
    {
        t.bpm = tag.bpm;
        t.from = "tags:" + (tag.source.empty() ? std::string ("?") : tag.source);
    }
    if (! (t.bpm > 0.0))
    {
        t.from = "none";
        return t;
    }
    if (oneShot || ! (seconds > 0.0) || ! std::isfinite (seconds))
        return t;

    const double x = seconds * t.bpm / 240.0;
    const double d = std::clamp (std::floor (x + 0.5), 1.0, kMostBeats / 4.0);
    t.lengthOk = std::abs (x - d) <= 0.02 * d;
    t.bars = static_cast<int32_t> (t.lengthOk ? d : std::clamp (std::floor (x + 0.02), 1.0, kMostBeats / 4.0));
    t.beats = t.bars * 4;
    t.barsExact = round3 (x);
    t.whole = std::find (std::begin (kWholeBars), std::end (kWholeBars), static_cast<int> (d)) != std::end (kWholeBars);
    return t;
}

SpanNotes beatGrid (const std::vector<EarNote>& notes, double seconds, int beatCount, double bpm)
{
    double d = seconds;
    if (! (d > 0.0))
    {
        d = 0.0;
        for (const auto& n : notes)
            d = std::max (d, n.start + n.length);
    }
    if (! (d > 0.0) || ! std::isfinite (d))
        return {};

    double beats = d;
    if (beatCount > 0)
        beats = beatCount;
    else if (bpm > 0.0)
        beats = std::max (4.0 * std::floor (d * bpm / 60.0 * 0.25 + 0.5), 4.0);
    beats = std::min (beats, kMostBeats);
    const double scale = beats / d;

    SpanNotes grid;
    grid.inBeats = true;
    grid.length = beats;
    for (const auto& n : notes)
    {
        const double start = std::max (n.start, 0.0), end = std::min (n.start + n.length, d);
        if (! (end > start))
            continue;
        grid.notes.push_back ({ start * scale, end * scale, n.pitch, static_cast<float> (n.velocity) });
    }
    return grid;
}

std::vector<int> notesInBeat (const SpanNotes& notes, int beat)
{
    std::vector<int> out;
    for (const auto& n : notes.notes)
        if (overlap (beat, beat + 1.0, n) >= 0.25 && std::find (out.begin(), out.end(), n.pitch) == out.end())
            out.push_back (n.pitch);
    std::sort (out.begin(), out.end());
    return out;
}

std::vector<BeatChord> trackBeatChords (const SpanNotes& notes, int beats)
{
    const auto chroma = beatChroma (notes, beats);
    const auto scores = beatChordScores (chroma);
    const auto path = chordPath (scores);
    std::vector<BeatChord> out (path.size());
    for (std::size_t i = 0; i < path.size(); ++i)
    {
        auto& c = out[i];
        c.lowest = chroma.lowest[i];
        c.bass = c.lowest >= 0 ? wrapPitchClass (c.lowest) : -1;
        c.notes = notesInBeat (notes, static_cast<int> (i));
        const int state = path[i];
        if (state == kNoChordState)
            continue;
        c.root = state / 10;
        c.quality = kChordTemplates[static_cast<std::size_t> (state % 10)].quality;
        std::vector<double> scaled (scores[i]);
        for (double& v : scaled)
            v /= kTrackerTemperature;
        const auto probabilities = softmax (scaled);
        double rootShare = 0.0;
        for (int t = 0; t < 10; ++t)
            rootShare += probabilities[static_cast<std::size_t> (c.root * 10 + t)];
        c.p = calibrated (probabilities[static_cast<std::size_t> (state)], 0.449, 1.913);
        c.rootP = calibrated (rootShare, 0.731, 2.326);
    }
    return out;
}

std::vector<DiatonicTriad> diatonicTriads (int tonic, int mode)
{
    std::vector<DiatonicTriad> out;
    if (tonic < 0 || mode < 0 || mode >= kModeCount)
        return out;
    const auto& steps = modeSteps (mode);
    for (std::size_t degree = 0; degree < 7; ++degree)
    {
        const int step = steps[degree];
        const int third = wrapPitchClass (steps[(degree + 2) % 7] - step);
        const int fifth = wrapPitchClass (steps[(degree + 4) % 7] - step);
        const char* quality = third == 4 && fifth == 7 ? "M"
            : third == 3 && fifth == 7                 ? "m"
            : third == 3 && fifth == 6                 ? "dim"
                                                       : nullptr;
        if (quality == nullptr)
            continue;
        const int root = wrapPitchClass (tonic + step);
        out.push_back ({ root, quality, { root, wrapPitchClass (root + third), wrapPitchClass (root + fifth) } });
    }
    return out;
}

std::vector<ImpliedChord> impliedBarChords (
    const SpanNotes& notes, int bars, int tonic, int mode, const ImpliedWeights& w)
{
    const auto triads = diatonicTriads (tonic, mode);
    std::vector<ImpliedChord> out (static_cast<std::size_t> (std::max (bars, 0)));
    for (std::size_t k = 0; k < out.size(); ++k)
    {
        const double from = 4.0 * static_cast<double> (k);
        std::array<double, 12> chroma {};
        double sum = 0.0;
        int bass = 1000;
        for (const auto& n : notes.notes)
        {
            const double weight = std::abs (n.start - from) <= kOnTheBeat ? 2.0
                : std::abs (n.start - (from + 2.0)) <= kOnTheBeat        ? 1.5
                                                                         : 1.0;
            const double o = overlap (from, from + 4.0, n);
            if (o > 0.0)
            {
                chroma[static_cast<std::size_t> (wrapPitchClass (n.pitch))] += weight * o;
                sum += weight * o;
            }
            if (overlap (from, from + 1.0, n) >= 0.25)
                bass = std::min (bass, n.pitch);
        }
        if (! (sum > 0.0) || triads.empty())
            continue;
        const int bassPc = bass < 1000 ? wrapPitchClass (bass) : -1;

        std::vector<double> scores;
        for (const auto& t : triads)
        {
            double inTriad = 0.0;
            for (const int pc : t.pcs)
                inTriad += chroma[static_cast<std::size_t> (pc)];
            double score = inTriad * w.chroma / sum;
            score += bassPc == t.root ? w.bassIsRoot : 0.0;
            score += t.root == tonic ? w.rootIsTonic : 0.0;
            score += t.quality == "dim" ? w.diminished : 0.0;
            scores.push_back (score / w.temperature);
        }
        const auto probabilities = softmax (scores);
        const auto best = static_cast<std::size_t> (argmaxIndex (probabilities));
        out[k] = { true, triads[best].root, triads[best].quality,
            calibrated (probabilities[best], w.slope, w.intercept) };
    }
    return out;
}

std::optional<double> earKeyShare (
    const std::vector<EarNote>& notes, double seconds, double bpm, bool noteModelEar, const NameKey& nameKey)
{
    if (nameKey.tonic < 0)
        return std::nullopt;
    const auto tempo = tempoBlock (seconds, bpm > 0.0 ? static_cast<int> (std::lround (bpm)) : 0, "", {}, false);
    const auto posterior = notesOnlyPosterior (notes, tempo, hear (notes, seconds, tempo, false, noteModelEar));
    if (posterior.empty())
        return std::nullopt;
    return nameKeyShare (posterior, nameKey);
}

std::vector<double> softmax (const std::vector<double>& x)
{
    if (x.empty())
        return {};
    const double top = *std::max_element (x.begin(), x.end());
    std::vector<double> out (x.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
        sum += out[i] = std::exp (x[i] - top);
    for (double& v : out)
        v /= sum;
    return out;
}

int argmaxIndex (const std::vector<double>& x) noexcept
{
    if (x.size() < 2)
        return 0;
    return static_cast<int> (std::max_element (x.begin(), x.end()) - x.begin());
}

SampleMap buildSampleMap (const EarResult& ear, double seconds, const NameReading& name, const TagTempo& tagTempo,
    const SampleIdentity& identity)
{
    SampleMap map;
    map.id = identity.id;
    map.name = identity.name;
    map.path = identity.path;
    map.instrument = identity.instrument;
    map.sampleKind = identity.sampleKind;
    map.size = identity.size;
    map.mtimeMs = identity.mtimeMs;
    map.made = identity.made;
    map.ear = pitchMethodFromName (pitchMethodName (static_cast<PitchMethod> (ear.pitchMethod)));
    map.verdict = ear.voicing;
    map.seconds = round3 (seconds);

    const bool oneShot = identity.sampleKind == "OneShot";
    const bool noteModel = map.ear == PitchMethod::NoteModel;
    map.tempo = tempoBlock (seconds, name.bpm, name.bpmFrom, tagTempo, oneShot);

    // The key and the bars are read from the loop's first downbeat: its first
    // and last bass, its bar chords.
    auto heard = hear (ear.notes, seconds, map.tempo, oneShot, noteModel);
    std::vector<EarNote> moved;
    if (const int lead = downbeatOf (heard, map.tempo); lead > 0)
    {
        map.tempo.downbeat = lead;
        moved = fromDownbeat (ear.notes, seconds, lead * seconds / heard.beats);
        heard = hear (moved, seconds, map.tempo, oneShot, noteModel);
    }
    const auto& notes = map.tempo.downbeat > 0.0 ? moved : ear.notes;
    const auto nameKey = keyFromName (name);
    const auto notesOnly = notesOnlyPosterior (notes, map.tempo, heard);
    map.key = keyBlock (notesOnly, nameKey);
    map.disagree = nameKey.present && nameKeyShare (notesOnly, nameKey) < 0.1;

    if (name.meter.present)
    {
        map.meter = SampleMap::Meter { name.meter.text, name.meter.beatsPerBar, name.meter.unit };
        if (name.meter.unit == 4 && map.tempo.bpm > 0.0 && ! oneShot && name.meter.beatsPerBar > 0)
            map.tempo.barsInMeter = round3 (seconds * map.tempo.bpm / (name.meter.beatsPerBar * 60.0));
    }

    if (map.key)
    {
        if (heard.beats > 0)
            map.bars = bars (ear, heard, *map.key);
        else if (noteModel)
            map.chord = wholeSampleChord (ear.notes, *map.key);
        if (! modeIsHeard (weighByNameKey (notesOnly, nameKey), ! oneShot && map.tempo.bpm > 0.0, ear.notes))
            dropMode (map);
    }

    map.outOfKey = share (ear.outOfKey, ear.notesCounted);
    map.outOfKeyBeforeSlides = share (ear.outOfKeyBeforeSlides, ear.notesBeforeSlides);
    map.slides = static_cast<int32_t> (std::count_if (
        ear.events.begin(), ear.events.end(), [] (const EarNote& e) { return e.mark == EarNote::kSlide; }));
    map.notes.reserve (ear.notes.size());
    for (const auto& n : ear.notes)
        map.notes.push_back ({ round3 (n.start), round3 (n.length), n.pitch, round2 (n.velocity), n.mark });
    return map;
}
} // namespace kobu::harmony
