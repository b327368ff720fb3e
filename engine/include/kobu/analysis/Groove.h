#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kobu
{
struct SampleData;
}

namespace kobu::groove
{
/** Which loops a tempo is chosen for: the family says the tempos it usually
    keeps and how its strongest onsets fall. */
enum class LoopFamily
{
    unknown, ///< nothing is known: the tempo stays as measured
    drums,   ///< a drum loop: 70 to 180 BPM, its strongest hits a beat or so apart
    pitched, ///< any other loop: 60 to 180 BPM, struck on the beat or held a bar a chord
};

/** What a loop's measurement found: tempo and where it came from, whole
    bars, swing, and per 1/16 step of the bar the timing offset, accent and
    number of bars hit, plus densities, kick and a confidence. A plain value;
    lookups hand it out in a std::optional. */
struct Groove
{
    double bpm = 0.0;           ///< tempo of the measured part; 0 when none was found
    double bpmConfidence = 0.0; ///< 0..1
    std::string bpmFrom;        ///< "length+name", "length", "audio", "name" or empty
    int32_t bars = 0;           ///< whole bars at bpm, at least 1 once measured
    double swing8 = 50.0;       ///< off-beat eighth in percent of the beat; 50 is straight
    double swing16 = 50.0;      ///< off-beat sixteenth in percent of its eighth; 50 is straight
    std::array<float, 16> offset {};    ///< per step, sixteenths from the straight grid (late > 0)
    std::array<float, 16> accent {};    ///< per step, mean onset strength; strongest step is 1
    std::array<uint16_t, 16> hits {};   ///< per step, bars that have an onset there
    double density = 0.0;               ///< onsets per bar
    std::array<double, 3> bandDensity {}; ///< low, mid and high band onsets per bar
    bool kick = false;                  ///< the loop has a kick
    double kickShare = 0.0;             ///< share of beats that carry a kick-like onset
    double confidence = 0.0;            ///< share of onset strength on the measured grid
    int32_t v = 1;                      ///< record version
    double seconds = 0.0;               ///< length of the measured part
};

/** Which part of a sample to measure, and the tempo its tags give. */
struct GrooveRequest
{
    /** The tagged tempo, when its source is not the audio analysis. Counts
        only when finite and above 0. */
    std::optional<double> nameBpm;
    double start = 0.0; ///< start of the part as a fraction of the sample
    double end = 1.0;   ///< end of the part as a fraction of the sample
    /** What the loop is, where its tags say: its tempo is then chosen among
        its relatives by its family (chooseTempoOfFamily, LoopTempo.h). */
    LoopFamily family = LoopFamily::unknown;
};

/** Measures the groove of a loop (as a rule a drum loop). Never fails: what
    the measurement does not reach keeps its default, so a part under half a
    second, a cancelled run, no tempo or no onsets give a Groove holding only
    `seconds` and whatever tempo was settled. A sample without a usable rate
    is measured at 48000 Hz; a range that is not finite measures nothing.

    Reads `cancel` (may be null) only inside the onset envelope. Runs on the
    hear pass's worker thread; touches no shared state. */
Groove measureGroove (const SampleData& sample, const GrooveRequest& request,
                      const std::atomic<bool>* cancel = nullptr);

/** The time in seconds from the start of `mono` where the onset found near
    sample `index` begins: the start of the rise of a 1.5 ms level of the
    signal's first difference, searched within 512 samples of `index`. Gives
    0 for a rate that is not a positive finite number. */
double refineOnset (const std::vector<float>& mono, int64_t index, double sampleRate);

/** Keeps the steps of every beat in order: a beat's first step may be late by
    up to half a sixteenth, never early; every later step stays at least 0.05
    of a sixteenth after the one before and 0.05 per remaining step before the
    next beat. Offsets that are not finite count as 0. */
void tidyOffsets (std::array<float, 16>& offset) noexcept;
} // namespace kobu::groove
