#include "kobu/analysis/AnalyseTrack.h"

#include "kobu/analysis/TrackBars.h"
#include "kobu/analysis/TrackDownbeat.h"
#include "kobu/analysis/TrackFeatures.h"
#include "kobu/analysis/TrackKey.h"
#include "kobu/analysis/TrackSections.h"
#include "kobu/analysis/TrackTempo.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
namespace
{
constexpr double kShortestTrackSec = 10.0;

std::atomic<void (*) (AnalyseStage)> stageHook { nullptr };

void reach (AnalyseStage stage)
{
    if (const auto hook = stageHook.load (std::memory_order_acquire))
        hook (stage);
}

bool cancelled (const std::atomic<bool>* cancel) noexcept
{
    return cancel != nullptr && cancel->load (std::memory_order_relaxed);
}

/** A bar count rounded half away from zero, 0 or more; 0 when it does not fit. */
int32_t barsFrom (double bars) noexcept
{
    if (!(bars > 0.0) || !(bars < 2147483647.0))
        return 0;
    return static_cast<int32_t> (std::lround (bars));
}

/** The record's bars and first bar from the features on its grid. */
void measureBarsOf (TrackAnalysis& a, const TrackFeatures& features, double barSec)
{
    int32_t first = 0;
    a.bars = measureTrackBars (features, a.firstDownbeatSec, barSec, first);
    a.firstBar = first;
}
} // namespace

TrackGrid gridFromDownbeat (double downbeatSec, double musicStartSec, double barSec) noexcept
{
    // The grid starts by whole bars before the found downbeat when the music
    // starts earlier than it; the phrase bar keeps the found downbeat's bar.
    TrackGrid grid { downbeatSec, 0 };
    const double earlier = std::min (downbeatSec, musicStartSec);
    if (barSec > 0.0 && std::isfinite (earlier) && std::isfinite (downbeatSec))
    {
        grid.firstDownbeatSec
            = downbeatSec + std::floor ((earlier + 0.03 - downbeatSec) / barSec + 1e-9) * barSec;
        grid.phraseBar = barsFrom ((downbeatSec - grid.firstDownbeatSec) / barSec);
    }
    return grid;
}

TrackGrid regridDownbeat (const TrackAnalysis& stored, double bpm, double firstDownbeatSec) noexcept
{
    TrackGrid grid { firstDownbeatSec, 0 };
    if (!(bpm > 0.0) || !std::isfinite (bpm) || !std::isfinite (firstDownbeatSec))
        return grid;
    const double barSec = 240.0 / bpm;
    const bool storedGrid
        = stored.bpm > 0.0 && std::isfinite (stored.bpm) && std::isfinite (stored.firstDownbeatSec);
    const double reference = storedGrid ? stored.firstDownbeatSec : firstDownbeatSec;
    const double shift = std::round ((reference - firstDownbeatSec) / barSec);
    if (std::isfinite (shift))
        grid.firstDownbeatSec = firstDownbeatSec + shift * barSec;
    const double phraseStart = storedGrid ? stored.firstDownbeatSec + stored.phraseBar * 240.0 / stored.bpm
                                          : grid.firstDownbeatSec;
    grid.phraseBar = barsFrom ((phraseStart - grid.firstDownbeatSec) / barSec);
    return grid;
}

void setAnalyseStageHookForTests (void (*hook) (AnalyseStage))
{
    stageHook.store (hook, std::memory_order_release);
}

TrackAnalysis analyseTrack (const SampleData& audio, const std::atomic<bool>* cancel)
{
    return analyseTrackAudio (audio.left, audio.right, static_cast<double> (audio.sampleRate), cancel);
}

TrackAnalysis analyseTrackAudio (const std::vector<float>& left, const std::vector<float>& right,
    double sampleRate, const std::atomic<bool>* cancel)
{
    TrackAnalysis a;
    if (!(sampleRate > 0.0) || !std::isfinite (sampleRate))
        return a;
    a.sampleRate = sampleRate;
    a.seconds = static_cast<double> (left.size ()) / sampleRate;
    if (a.seconds < kShortestTrackSec)
        return a;

    reach (AnalyseStage::features);
    const auto features = measureTrackFeatures (left, right, sampleRate, cancel);
    if (!(features.onsetHopSec > 0.0))
        return a;
    const auto tempo = estimateTrackTempo (features);
    if (!(tempo.bpm > 0.0))
        return a;
    a.bpm = tempo.bpm;
    a.bpmFitted = tempo.bpmFitted;
    a.bpmSnapped = tempo.bpmSnapped;
    a.tempoConfidence = tempo.tempoConfidence;
    a.octaveMargin = tempo.octaveMargin;

    const auto downbeat = findTrackDownbeat (features, tempo);
    a.musicStartSec = downbeat.musicStartSec;
    a.downbeatConfidence = downbeat.confidence;

    const double barSec = a.barSeconds ();
    const auto grid = gridFromDownbeat (downbeat.downbeatSec, downbeat.musicStartSec, barSec);
    a.firstDownbeatSec = grid.firstDownbeatSec;
    a.phraseBar = grid.phraseBar;

    measureBarsOf (a, features, barSec);
    reach (AnalyseStage::key);
    a.key = estimateTrackKey (left, right, sampleRate, cancel);
    if (cancelled (cancel))
        return {};
    findTrackSections (a);
    return a;
}

TrackAnalysis regridTrack (const SampleData& audio, const TrackAnalysis& stored, double bpm,
    double firstDownbeatSec, const std::atomic<bool>* cancel)
{
    TrackAnalysis a;
    const auto rate = static_cast<double> (audio.sampleRate);
    if (!(rate > 0.0) || !std::isfinite (rate))
        return a;
    a.sampleRate = rate;
    a.seconds = static_cast<double> (audio.left.size ()) / rate;
    if (a.seconds < kShortestTrackSec || !(bpm > 0.0) || !std::isfinite (bpm)
        || !std::isfinite (firstDownbeatSec))
        return a;

    reach (AnalyseStage::features);
    const auto features = measureTrackFeatures (audio.left, audio.right, rate, cancel);
    if (!(features.onsetHopSec > 0.0))
        return a;

    a.bpm = bpm;
    a.bpmFitted = stored.bpmFitted > 0.0 ? stored.bpmFitted : bpm;
    a.bpmSnapped = stored.bpmSnapped && std::abs (bpm - stored.bpm) < 1e-9;
    a.tempoConfidence = stored.tempoConfidence;
    a.octaveMargin = stored.octaveMargin;
    a.downbeatConfidence = stored.downbeatConfidence;
    a.musicStartSec = stored.musicStartSec;
    if (stored.key.tonic >= 0 && stored.key.tonic <= 11)
        a.key = stored.key;
    else
    {
        reach (AnalyseStage::key);
        a.key = estimateTrackKey (audio.left, audio.right, rate, cancel);
    }

    const double barSec = a.barSeconds ();
    const auto grid = regridDownbeat (stored, bpm, firstDownbeatSec);
    a.firstDownbeatSec = grid.firstDownbeatSec;
    a.phraseBar = grid.phraseBar;

    measureBarsOf (a, features, barSec);
    if (cancelled (cancel))
        return {};
    findTrackSections (a);
    return a;
}
} // namespace kobu
