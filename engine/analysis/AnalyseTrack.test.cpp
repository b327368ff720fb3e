#include "kobu/analysis/AnalyseTrack.h"

#include "SyntheticLoops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace kobu;

constexpr double kRate = 22050.0;

// The stage hook is a plain function: these hold what it sees and does.
std::atomic<bool> gStop { false };
std::atomic<int> gFeatureStages { 0 }, gKeyStages { 0 };
std::atomic<int> gStopAt { -1 };

void recordStage (AnalyseStage stage)
{
    (stage == AnalyseStage::features ? gFeatureStages : gKeyStages).fetch_add (1);
    if (gStopAt.load () == static_cast<int> (stage))
        gStop.store (true);
}

class AnalyseTrackTest : public ::testing::Test
{
protected:
    void SetUp () override
    {
        gStop = false;
        gFeatureStages = 0;
        gKeyStages = 0;
        gStopAt = -1;
        setAnalyseStageHookForTests (&recordStage);
    }
    void TearDown () override { setAnalyseStageHookForTests (nullptr); }

    static SampleData audioOf (std::vector<float> mono, double rate = kRate)
    {
        auto right = mono;
        return SampleData (
            "track", "tracks/track.wav", std::move (mono), std::move (right), static_cast<float> (rate));
    }

    /** 30 s of drums at 120 BPM: long enough for a tempo. */
    static const SampleData& drums ()
    {
        static const SampleData audio = audioOf (test::drumTrack (120.0, 30.0, kRate, 0.25));
        return audio;
    }
};

void expectOnlyLengthAndRate (const TrackAnalysis& a, double seconds, double rate)
{
    EXPECT_DOUBLE_EQ (a.seconds, seconds);
    EXPECT_DOUBLE_EQ (a.sampleRate, rate);
    EXPECT_EQ (a.bpm, 0.0);
    EXPECT_EQ (a.firstDownbeatSec, 0.0);
    EXPECT_TRUE (a.bars.empty () && a.parts.empty () && a.cues.empty ());
    EXPECT_EQ (a.key.tonic, -1);
}

void expectWhollyDefault (const TrackAnalysis& a)
{
    EXPECT_EQ (trackAnalysisJson (a), trackAnalysisJson (TrackAnalysis {}));
}

TEST_F (AnalyseTrackTest, TracksUnderTenSecondsOrWithoutARateAreNotAnalysed)
{
    const std::vector<float> short999 (99900, 0.0f);
    expectOnlyLengthAndRate (analyseTrack (audioOf (short999, 10000.0), nullptr), 9.99, 10000.0);
    EXPECT_EQ (gFeatureStages.load (), 0);

    const std::vector<float> ten (100000, 0.0f);
    expectOnlyLengthAndRate (analyseTrack (audioOf (ten, 10000.0), nullptr), 10.0, 10000.0);
    EXPECT_EQ (gFeatureStages.load (), 1) << "10 s is analysed (silence finds no tempo)";

    const auto noRate = analyseTrackAudio (ten, ten, 0.0, nullptr);
    EXPECT_EQ (noRate.seconds, 0.0);
    EXPECT_EQ (noRate.sampleRate, 0.0);
    expectWhollyDefault (analyseTrackAudio (ten, ten, std::nan (""), nullptr));
}

TEST_F (AnalyseTrackTest, TheGridStartsByWholeBarsBeforeAnEarlierMusicStart)
{
    const struct
    {
        double downbeat, musicStart, bar, first;
        int32_t phrase;
    } cases[] = {
        { 4.0, 3.0, 2.0, 2.0, 1 }, // k = floor(-0.485) = -1
        { 4.0, 3.98, 2.0, 4.0, 0 }, // k = floor(0.005) = 0
        { 4.0, 9.0, 2.0, 4.0, 0 }, // a later music start moves nothing
        { 9.0, 0.0, 2.0, -1.0, 5 }, // five bars back: the grid holds the start
        { 4.0, 3.0, 0.0, 4.0, 0 }, // no bar length: the downbeat as found
    };
    for (const auto& c : cases)
    {
        const auto g = gridFromDownbeat (c.downbeat, c.musicStart, c.bar);
        EXPECT_NEAR (g.firstDownbeatSec, c.first, 1e-12) << c.downbeat << " " << c.musicStart;
        EXPECT_EQ (g.phraseBar, c.phrase) << c.downbeat << " " << c.musicStart;
    }
}

TEST_F (AnalyseTrackTest, TheMusiciansDownbeatMovesByWholeBarsNextToTheStoredOne)
{
    TrackAnalysis stored;
    stored.bpm = 120.0;
    stored.firstDownbeatSec = 10.0;
    stored.phraseBar = 2;
    const auto g = regridDownbeat (stored, 120.0, 0.5);
    EXPECT_NEAR (g.firstDownbeatSec, 10.5, 1e-12) << "round(4.75) = 5 bars";
    EXPECT_EQ (g.phraseBar, 2) << "phrases start at 14.0 s, two bars on";

    TrackAnalysis untimed;
    untimed.firstDownbeatSec = 10.0;
    untimed.phraseBar = 7;
    const auto own = regridDownbeat (untimed, 120.0, 0.5);
    EXPECT_EQ (own.firstDownbeatSec, 0.5);
    EXPECT_EQ (own.phraseBar, 0);
}

TEST_F (AnalyseTrackTest, RegriddingKeepsTheStoredJudgementAndKey)
{
    TrackAnalysis stored;
    stored.bpm = 120.0;
    stored.bpmFitted = 119.98;
    stored.bpmSnapped = true;
    stored.firstDownbeatSec = 0.25;
    stored.tempoConfidence = 0.4;
    stored.octaveMargin = 0.2;
    stored.downbeatConfidence = 0.6;
    stored.musicStartSec = 0.25;
    stored.key = { 4, true, 0.5f };

    const auto same = regridTrack (drums (), stored, 120.0, 0.25, nullptr);
    EXPECT_EQ (same.bpm, 120.0);
    EXPECT_TRUE (same.bpmSnapped) << "the same tempo keeps the snap";
    EXPECT_EQ (same.bpmFitted, 119.98);
    EXPECT_EQ (same.tempoConfidence, 0.4);
    EXPECT_EQ (same.octaveMargin, 0.2);
    EXPECT_EQ (same.downbeatConfidence, 0.6);
    EXPECT_EQ (same.musicStartSec, 0.25);
    EXPECT_EQ (same.key.tonic, 4);
    EXPECT_TRUE (same.key.minor);
    EXPECT_EQ (gKeyStages.load (), 0) << "a stored key is copied, not measured";
    EXPECT_FALSE (same.bars.empty ());
    EXPECT_FALSE (same.cues.empty ());
    EXPECT_EQ (same.bar (same.firstBar), &same.bars.front ());

    const auto other = regridTrack (drums (), stored, 121.0, 0.25, nullptr);
    EXPECT_FALSE (other.bpmSnapped) << "another tempo clears it";
    EXPECT_EQ (other.bpm, 121.0);

    stored.key = {};
    stored.bpmFitted = 0.0;
    const auto keyless = regridTrack (drums (), stored, 118.0, 0.25, nullptr);
    EXPECT_EQ (gKeyStages.load (), 1) << "a missing key is measured";
    EXPECT_EQ (keyless.bpmFitted, 118.0) << "no stored fitted tempo: the new one";

    for (const double bad : { 0.0, -120.0, std::nan (""), std::numeric_limits<double>::infinity () })
        expectOnlyLengthAndRate (regridTrack (drums (), stored, bad, 0.25, nullptr), 30.0, kRate);
    expectOnlyLengthAndRate (regridTrack (drums (), stored, 120.0, std::nan (""), nullptr), 30.0, kRate);
}

TEST_F (AnalyseTrackTest, ACancelDuringTheFeaturesKeepsTheLengthDuringTheKeyNothing)
{
    gStopAt = static_cast<int> (AnalyseStage::features);
    expectOnlyLengthAndRate (analyseTrack (drums (), &gStop), 30.0, kRate);

    gStop = false;
    gStopAt = static_cast<int> (AnalyseStage::key);
    const auto atKey = analyseTrack (drums (), &gStop);
    EXPECT_EQ (gKeyStages.load (), 1) << "the drums have a tempo, so the key is reached";
    expectWhollyDefault (atKey);

    TrackAnalysis stored;
    stored.bpm = 120.0;
    gStop = false;
    gStopAt = static_cast<int> (AnalyseStage::features);
    expectOnlyLengthAndRate (regridTrack (drums (), stored, 120.0, 0.25, &gStop), 30.0, kRate);
    gStop = false;
    gStopAt = static_cast<int> (AnalyseStage::key);
    expectWhollyDefault (regridTrack (drums (), stored, 120.0, 0.25, &gStop));
}

TEST_F (AnalyseTrackTest, ANinetySecondTrackAt124IsAnalysedEndToEnd)
{
    const double downbeat = 0.5;
    auto mono = test::drumTrack (124.0, 90.0, kRate, downbeat);
    test::addBarChords (mono, 124.0, kRate, downbeat);
    const auto a = analyseTrack (audioOf (std::move (mono)), nullptr);

    EXPECT_EQ (a.bpm, 124.0);
    const double bar = 240.0 / 124.0;
    const double off = std::fmod (a.firstDownbeatSec - downbeat + 100.0 * bar, bar);
    EXPECT_LT (std::min (off, bar - off), 0.02) << a.firstDownbeatSec;
    EXPECT_GE (a.cues.size (), 4u);
    EXPECT_FALSE (a.parts.empty ());
    EXPECT_EQ (a.bar (a.firstBar), &a.bars.front ());
    EXPECT_GE (a.key.tonic, 0);

    const auto back = parseTrackAnalysis (trackAnalysisJson (a));
    ASSERT_TRUE (back);
    EXPECT_EQ (trackAnalysisJson (*back), trackAnalysisJson (a)) << "reads back equal to the millionth";
}
} // namespace
