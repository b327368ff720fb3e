/*
 * Runs the note model on the mono signal at 22050 Hz and decodes its activations into notes timed
 * in seconds. Decoding makes two passes over a shared energy map: the first grows notes forward
 * from onset peaks, the second grows notes both ways from the strongest energy left over. Each
 * accepted onset note and each growth of the second pass zeroes the cells it covers, so the order
 * of the work decides which note gets a cell. A failed or cancelled run is nullopt, which
 * hearWithNoteModel turns into an empty Hearing, while a run in which no note is found gives an
 * empty list.
 */
#include "kobu/listening/NoteDecoding.h"

#include "kobu/listening/Mono.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kobu::harmony
{
namespace
{
constexpr int kKeys = static_cast<int> (kNoteKeys);
constexpr int kLowestMidiNote = 21;
// Consecutive quiet frames that end a note.
constexpr int kEnergyTolerance = 11;
constexpr double kSecondsPerFrame = 0.011609977324263039; // 256 / 22050
constexpr double kWindowCorrection = 0.010326077097505668; // per 172 frames
constexpr int kCorrectionFrames = static_cast<int> (kNoteWindowFrames);

struct Event
{
    int start = 0, end = 0, key = 0;
    float amplitude = 0.0f;
};

// The activations of one frame and key, frame-major.
class Map
{
public:
    Map (int frames, double fill = 0.0)
        : values (static_cast<std::size_t> (frames) * kKeys, fill)
    {
    }

    double& at (int frame, int key) { return values[static_cast<std::size_t> (frame) * kKeys + key]; }
    double at (int frame, int key) const { return values[static_cast<std::size_t> (frame) * kKeys + key]; }

    std::vector<double> values;
};

// Zeroes the key and its neighbours in one frame.
void clearAround (Map& energy, int frame, int key)
{
    energy.at (frame, key) = 0.0;
    // The edge tests matter because the map is one flat array: key + 1 beyond the top key would be
    // the lowest key of the next frame.
    if (key < kKeys - 1)
        energy.at (frame, key + 1) = 0.0;
    if (key > 0)
        energy.at (frame, key - 1) = 0.0;
}

// The mean note activation of a key over frames [start, end), summed in
// single precision as the model's values are.
float meanActivation (const Posteriorgram& p, int start, int end, int key)
{
    float sum = 0.0f;
    for (int j = start; j < end; ++j)
        sum += p.noteActivations[static_cast<std::size_t> (j) * kKeys + key];
    return sum / static_cast<float> (end - start);
}

float noteAt (const Posteriorgram& p, int frame, int key)
{
    return p.noteActivations[static_cast<std::size_t> (frame) * kKeys + key];
}

float onsetAt (const Posteriorgram& p, int frame, int key)
{
    return p.onsetActivations[static_cast<std::size_t> (frame) * kKeys + key];
}

// Onsets: the model's onset map, joined by the note map's rises rescaled to
// the onset map's range.
Map inferredOnsets (const Posteriorgram& p, int n)
{
    Map onsets (n);
    double dMax = 0.0, oMax = 0.0;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < kKeys; ++k)
        {
            if (i >= 2)
            {
                const double now = noteAt (p, i, k);
                // The smaller of the two differences is taken, so a frame must be louder than both
                // frames before it: after 0.1 and 0.5, a value of 0.6 rises by 0.1, not by 0.5.
                // Frames 0 and 1 keep a rise of 0.
                const double rise = std::min (now - noteAt (p, i - 1, k), now - noteAt (p, i - 2, k));
                onsets.at (i, k) = std::max (0.0, rise);
            }
            dMax = std::max (dMax, onsets.at (i, k));
            oMax = std::max (oMax, static_cast<double> (onsetAt (p, i, k)));
        }

    for (int i = 0; i < n; ++i)
        for (int k = 0; k < kKeys; ++k)
        {
            auto& o = onsets.at (i, k);
            const double onset = onsetAt (p, i, k);
            // The largest rise is scaled to the largest onset: with dMax 0.8 and oMax 0.9, a rise
            // of 0.6 becomes 0.675. If the onset map is all zero, the scaled rises are zero too.
            // The test on dMax avoids a division by zero when nothing rises.
            o = dMax > 0.0 ? std::max (onset, oMax * o / dMax) : std::max (0.0, onset);
        }
    return onsets;
}
} // namespace

double noteFrameSeconds (int frame)
{
    // Each full window takes a fixed amount off, so the step from frame 171 to 172 is about 1.3 ms
    // instead of 11.6 ms. Time still moves forward there.
    return frame * kSecondsPerFrame - std::floor (frame / double (kCorrectionFrames)) * kWindowCorrection;
}

std::vector<Note> decodeNotes (
    const Posteriorgram& p, float onsetThreshold, float frameThreshold, int minNoteFrames)
{
    const int n = p.frameCount;
    const auto cells = static_cast<std::size_t> (std::max (n, 0)) * kKeys;
    // Checked once here, since the loops below index both maps without further tests.
    if (n <= 2 || p.noteActivations.size() < cells || p.onsetActivations.size() < cells)
        return {};
    const double quietBelow = frameThreshold;

    // Peaks of the onsets, latest frame first and higher key first within a
    // frame; the first and last frame are never peaks.
    std::vector<std::pair<int, int>> peaks;
    {
        const Map onsets = inferredOnsets (p, n);
        for (int i = n - 2; i >= 1; --i)
            for (int k = kKeys - 1; k >= 0; --k)
            {
                const double o = onsets.at (i, k);
                // Strictly greater on both sides, so two equal frames in a row give no peak.
                if (o > onsets.at (i - 1, k) && o > onsets.at (i + 1, k) && o >= onsetThreshold)
                    peaks.emplace_back (i, k);
            }
    }

    // A working copy that is zeroed as notes are taken. Amplitudes are measured on the untouched
    // activations, so a clearing never lowers a note's loudness.
    Map energy (n);
    for (std::size_t c = 0; c < cells; ++c)
        energy.values[c] = p.noteActivations[c];

    std::vector<Event> events;
    // Latest first matters for a repeated key. With onsets at 20 and 40 on one long tone, the
    // later note clears its frames from 40 on; the earlier one then counts frames 40 to 50 as
    // quiet, stops at i = 51 and ends at 51 - 11 = 40, where the next begins.
    for (const auto& [s, k] : peaks)
    {
        int i = s + 1, quiet = 0;
        while (i < n - 1 && quiet < kEnergyTolerance)
        {
            quiet = energy.at (i, k) < quietBelow ? quiet + 1 : 0;
            ++i;
        }
        const int end = i - quiet; // the frame after the last loud one
        // Skipped before the clearing, so the energy of a note that is too short stays available
        // to the second pass.
        if (end - s <= minNoteFrames)
            continue;
        for (int j = s; j < end; ++j)
            clearAround (energy, j, k);
        events.push_back ({ s, end, k, meanActivation (p, s, end, k) });
    }

    // What energy is left, strongest first (equal energies earlier frame, then
    // lower key first): sorted once, and cells zeroed since by an earlier
    // candidate are told apart by the snapshot.
    const Map snapshot = energy;
    std::vector<std::size_t> candidates;
    for (std::size_t c = 0; c < cells; ++c)
        if (energy.values[c] > quietBelow)
            candidates.push_back (c);
    std::sort (candidates.begin(), candidates.end(),
        [&snapshot] (std::size_t a, std::size_t b)
        {
            const double ea = snapshot.values[a], eb = snapshot.values[b];
            return ea != eb ? ea > eb : a < b;
        });

    for (const auto c : candidates)
    {
        // Cells only ever change to zero, so a difference from the snapshot means that a stronger
        // candidate has already taken this one.
        if (energy.values[c] != snapshot.values[c])
            continue;
        const int m = static_cast<int> (c / kKeys), k = static_cast<int> (c % kKeys);
        energy.at (m, k) = 0.0;

        int i = m + 1, quiet = 0;
        while (i < n - 1 && quiet < kEnergyTolerance)
        {
            // Read before clearAround sets this cell to zero; the other way round each frame would
            // look quiet.
            const double v = energy.at (i, k);
            clearAround (energy, i, k);
            quiet = v < quietBelow ? quiet + 1 : 0;
            ++i;
        }
        const int end = i - 1 - quiet;

        i = m - 1;
        quiet = 0;
        while (i > 0 && quiet < kEnergyTolerance)
        {
            const double v = energy.at (i, k);
            clearAround (energy, i, k);
            quiet = v < quietBelow ? quiet + 1 : 0;
            --i;
        }
        // Takes back the quiet frames at the outer end: for a tone loud from frame 10, frames 9 to
        // 1 count 9 quiet, i stops at 0, and start is 0 + 1 + 9 = 10.
        const int start = i + 1 + quiet;

        if (end - start > minNoteFrames)
            events.push_back ({ start, end, k, meanActivation (p, start, end, k) });
    }

    std::vector<Note> notes;
    notes.reserve (events.size());
    for (const auto& e : events)
    {
        const double start = noteFrameSeconds (e.start);
        // The length is the difference of two converted times, so a window correction that falls
        // inside the note is part of it.
        notes.push_back (
            Note { start, noteFrameSeconds (e.end) - start, e.key + kLowestMidiNote, e.amplitude });
    }
    std::sort (notes.begin(), notes.end(),
        [] (const Note& a, const Note& b)
        { return a.start != b.start ? a.start < b.start : a.pitch < b.pitch; });
    return notes;
}

std::optional<std::vector<Note>> noteModelNotes (
    const SampleData& sample, NoteModel& model, const std::atomic<bool>& cancel)
{
    const auto mono = monoAt22050 (sample);
    // Asked before the run, so neither an empty signal nor an early cancel costs a model run.
    if (mono.empty() || cancel.load())
        return std::nullopt;

    Posteriorgram activations;
    // The flag is read again after a successful run, because a model may finish although the
    // cancel came meanwhile.
    if (! model.run (mono.data(), mono.size(), activations, cancel) || cancel.load())
        return std::nullopt;
    // An onset peak needs at least 0.5, energy below 0.3 is quiet, and a note must last more than
    // 5 frames, so the shortest is 6 frames or about 70 ms.
    return decodeNotes (activations, 0.5f, 0.3f, 5);
}

double sampleSeconds (const SampleData& sample) noexcept
{
    return sample.sampleRate > 0.0f ? sample.frames / static_cast<double> (sample.sampleRate) : 0.0;
}

Hearing hearWithNoteModel (const SampleData& sample, NoteModel& model, const std::atomic<bool>& cancel)
{
    auto notes = noteModelNotes (sample, model, cancel);
    if (! notes)
        return {};
    // The length of the sample's own audio, not of the resampled signal.
    return makeHearing (std::move (*notes), sampleSeconds (sample), false);
}
} // namespace kobu::harmony
