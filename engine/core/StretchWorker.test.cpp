#include "kobu/StretchWorker.h"

#include "kobu/DeckPlayer.h"
#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"
#include "kobu/SampleVoice.h"
#include "kobu/Transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <climits>
#include <thread>

namespace
{
// A stand-in stretcher of a chosen format that reports its destruction and
// its resets, so a test can see what the worker kept, reused or deleted.
class Marked final : public kobu::IStretcher
{
public:
    Marked (kobu::StretchFormat f, bool& gone) : IStretcher (f, f.sampleRate), destroyed (gone)
    {
        destroyed = false;
    }
    ~Marked() override { destroyed = true; }
    void reset() noexcept override { ++resets; }
    void prime (float*, float*, int) noexcept override {}
    void setSettings (const kobu::StretchSettings&) noexcept override { ++settings; }
    int32_t inputWanted() const noexcept override { return 1; }
    int32_t outputAvailable() const noexcept override { return 0; }
    int32_t inputLatency() const noexcept override { return 0; }
    int32_t outputLatency() const noexcept override { return 0; }
    int32_t outputForInput (int32_t n) const noexcept override { return n; }
    int32_t inputForOutput (int32_t n) const noexcept override { return n; }
    double inputPerOutput() const noexcept override { return 1.0; }
    int32_t bufferedInput() const noexcept override { return 0; }
    int32_t pushInput (const float*, const float*, int32_t n) noexcept override { return n; }
    int32_t pullOutput (float*, float*, int32_t) noexcept override { return 0; }

    bool& destroyed;
    int resets = 0;
    int settings = 0;
};

int waiting (kobu::PlayerState& p)
{
    int n = 0;
    for (std::unique_ptr<kobu::IStretcher> s; p.stretcherRing.pop (s);)
        ++n;
    return n;
}

class StretchWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        player.id = 3;
        player.engine = 0; // spectral with its own block: its spares can be reused
        player.sigBlock = 1024;
        player.sigInterval = 256;
        worker.registerPlayer (&player);
    }

    kobu::StretchFormat wanted (int rate = 48000) const
    {
        return kobu::makeStretchFormat (rate, player.stretchRequest (120.0, rate, rate, 0.0f));
    }

    // Takes one spare off the ring as the audio side does.
    std::unique_ptr<kobu::IStretcher> take()
    {
        std::unique_ptr<kobu::IStretcher> s;
        if (player.stretcherRing.pop (s))
            player.stretcherDemand.fetch_add (1);
        return s;
    }

    kobu::PlayerState player;
    kobu::StretchWorker worker { 48000 };
};

TEST_F (StretchWorkerTest, KeepsOnePrimedSpareWaiting)
{
    EXPECT_TRUE (player.stretcherReady);
    worker.provisionRound(); // never started: sizes its scratch itself
    worker.provisionRound();
    EXPECT_EQ (worker.provisionEntry (0).installed, 1);
    EXPECT_EQ (worker.provisionEntry (0).lastFormat, wanted());

    auto spare = take();
    ASSERT_NE (spare, nullptr);
    EXPECT_EQ (spare->format(), wanted());
    EXPECT_GE (spare->bufferedInput(), spare->inputForOutput (spare->latency())) << "primed";
    worker.provisionRound();
    EXPECT_EQ (waiting (player), 1) << "a taken spare is replaced";
}

TEST_F (StretchWorkerTest, InstallsOnlyWhenTheCountersCallForIt)
{
    struct Case
    {
        int32_t installed, demand;
        bool formatChanged, installs;
    };
    for (const auto& c : { Case { 5, 5, false, true }, Case { 5, 5, true, true }, Case { 6, 5, false, false },
                           Case { 6, 5, true, true }, Case { 7, 5, false, false }, Case { 7, 5, true, false },
                           Case { INT_MIN, INT_MAX, true, true } })
    {
        auto& e = worker.provisionEntry (0);
        e.installed = c.installed;
        e.lastFormat = c.formatChanged ? kobu::StretchFormat {} : wanted();
        player.stretcherDemand = c.demand;
        worker.provisionRound();
        EXPECT_EQ (waiting (player), c.installs ? 1 : 0) << c.installed << " - " << c.demand;
        EXPECT_EQ (e.installed, c.installs ? (int32_t) ((uint32_t) c.installed + 1u) : c.installed);
    }
}

TEST_F (StretchWorkerTest, ReusesAReturnedStretcherOfTheRightFormatAndDeletesTheRest)
{
    bool fitGone = false, oddGone = false, secondGone = false;
    auto* fit = new Marked (wanted(), fitGone);
    player.retiredStretchers.push (std::unique_ptr<kobu::IStretcher> (new Marked (wanted (44100), oddGone)));
    player.retiredStretchers.push (std::unique_ptr<kobu::IStretcher> (fit));
    player.retiredStretchers.push (std::unique_ptr<kobu::IStretcher> (new Marked (wanted(), secondGone)));
    player.retiredStretchers.push (nullptr);
    worker.provisionRound();

    EXPECT_TRUE (oddGone);
    EXPECT_TRUE (secondGone) << "one stretcher per pass is recycled";
    EXPECT_FALSE (fitGone);
    EXPECT_TRUE (player.retiredStretchers.empty());
    auto spare = take();
    ASSERT_EQ (spare.get(), fit);
    EXPECT_EQ (fit->resets, 1);
    EXPECT_EQ (fit->settings, 1);
}

// Engine 3 is served by the spectral stretcher: its spares carry the format
// its request reports, so the voice can take them and returns are reused.
TEST_F (StretchWorkerTest, SparesOfEnginesServedByTheSpectralStretcherMatchTheirRequest)
{
    for (int engine : { 2, 3, 7 })
    {
        player.engine = engine;
        worker.provisionRound();
        auto spare = take();
        ASSERT_NE (spare, nullptr) << engine;
        EXPECT_EQ (spare->format(), (kobu::StretchFormat { 48000, 0, 1024, 256, -1 })) << engine;
        EXPECT_EQ (spare->format(), wanted()) << engine;
        EXPECT_EQ (worker.provisionEntry (0).lastFormat, wanted()) << engine;

        bool gone = false;
        auto* back = new Marked (spare->format(), gone);
        player.retiredStretchers.push (std::unique_ptr<kobu::IStretcher> (back));
        worker.provisionRound();
        EXPECT_FALSE (gone) << engine;
        auto again = take();
        EXPECT_EQ (again.get(), back) << "the returned stretcher is the next spare";
    }
}

TEST_F (StretchWorkerTest, PitchPlayersGetNoSparesAndTheirReturnsAreDeleted)
{
    for (int which = 0; which < 2; ++which)
    {
        player.pitchMode = which == 0;
        player.poly = which == 1;
        player.stretcherWanted = which == 1; // wanted, but poly keeps the resampler
        bool gone = false;
        player.retiredStretchers.push (std::unique_ptr<kobu::IStretcher> (new Marked (wanted(), gone)));
        worker.provisionRound();
        EXPECT_TRUE (gone) << which;
        EXPECT_EQ (waiting (player), 0) << which;
        EXPECT_EQ (worker.provisionEntry (0).installed, 0) << which;
    }

    // Leaving PITCH at the next bar: a spare of the stored engine is made ahead.
    player.poly = false;
    player.pitchMode = true;
    player.stretcherWanted = true;
    worker.provisionRound();
    auto spare = take();
    ASSERT_NE (spare, nullptr);
    EXPECT_EQ (spare->format().engine, 0);
}

// A deck holding a track plays through spectral voices at the finer pitch
// quality even on a PITCH strip: its spares are made for its own request.
TEST_F (StretchWorkerTest, ADeckWithATrackGetsSparesOfItsVoiceRequest)
{
    player.pitchMode = true; // would get no spare at all without a track
    player.deck.hasTrack = true;
    worker.provisionRound();
    auto spare = take();
    ASSERT_NE (spare, nullptr);
    const auto request = kobu::DeckPlayer::voiceRequest (player, 48000.0, 48000.0, 1.0);
    EXPECT_EQ (request.engine, 0);
    EXPECT_EQ (request.rbPitchQuality, 2);
    EXPECT_EQ (request.timeRatio, 1.0);
    EXPECT_EQ (spare->format(), kobu::makeStretchFormat (48000, request));

    // The track gone, the strip's own request holds again.
    player.deck.hasTrack = false;
    worker.provisionRound();
    EXPECT_EQ (take(), nullptr);
}

TEST_F (StretchWorkerTest, AFullRingDropsTheNewSpare)
{
    bool gone[3] = {};
    for (auto& g : gone)
        ASSERT_TRUE (
            player.stretcherRing.push (std::unique_ptr<kobu::IStretcher> (new Marked (wanted(), g))));
    worker.provisionRound();
    EXPECT_EQ (worker.provisionEntry (0).installed, 0);
    for (bool g : gone)
        EXPECT_FALSE (g) << "what the player holds stays";
    EXPECT_EQ (waiting (player), 3);
}

// The worker's own thread: a device that restarts at another rate gets spares
// of that rate, and the spare of the old rate waiting in the ring is outdone.
TEST_F (StretchWorkerTest, ADeviceRateChangeReachesTheSpares)
{
    const auto waitFor = [this] (auto ready)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (! ready() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return ready();
    };

    worker.start (44100);
    EXPECT_TRUE (worker.isRunning());
    EXPECT_TRUE (player.preRenderBusy);
    ASSERT_TRUE (waitFor ([this] { return ! player.stretcherRing.empty(); }));

    worker.start (48000); // the device came back at another rate, without a stop
    EXPECT_EQ (worker.sampleRate(), 48000);
    ASSERT_TRUE (waitFor ([this] { return worker.provisionEntry (0).installed == 2; }));
    worker.stop();
    EXPECT_FALSE (worker.isRunning());
    EXPECT_FALSE (player.preRenderBusy);

    auto old = take();
    auto fresh = take();
    ASSERT_NE (old, nullptr);
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (old->format().sampleRate, 44100);
    EXPECT_EQ (fresh->format(), wanted (48000));
    EXPECT_EQ (fresh->sampleRate(), 48000);

    worker.stop(); // harmless twice
    worker.start (96000);
    EXPECT_TRUE (worker.isRunning()) << "start after stop runs again";
    worker.stop();
}
// Looping strips on engine 3 with real stretchers, as a project plays: once
// every strip holds a spare of its format, playing on builds nothing, and a
// tempo change (which only changes ratios) builds at most one per strip.
TEST (StretchWorkerPlayback, NothingChangingBuildsNoStretcher)
{
    constexpr int kStrips = 2, kBlock = 512, kRate = 48000;
    kobu::Transport transport;
    transport.prepare (kRate);
    transport.setTempo (120.0);
    transport.takePendingTempo();

    kobu::StretchWorker worker { kRate };
    kobu::PlayerState players[kStrips];
    kobu::SampleVoice voices[kStrips];
    std::vector<float> L (kBlock), R (kBlock);
    for (int i = 0; i < kStrips; ++i)
    {
        auto& p = players[i];
        p.id = i;
        p.mode = kobu::ModeLoop;
        p.loopLengthBarsX100 = 100;
        p.sampleBpm.value = 100.0f;
        p.sampleBpm.snap();
        worker.registerPlayer (&p);
        voices[i].prepare (kRate, kBlock);
        // One strip's loop at 44.1 kHz: its rate goes into the request too.
        const float rate = i == 0 ? 48000.0f : 44100.0f;
        const int frames = (int) (rate * 2.4f); // one bar at 100 BPM
        std::vector<float> v ((size_t) frames);
        for (int k = 0; k < frames; ++k)
            v[(size_t) k] = 0.3f * (float) std::sin (0.05 * k);
        ASSERT_TRUE (p.sampleRing.push (std::make_shared<const kobu::SampleData> ("s", "s.wav", v, v, rate)));
    }

    transport.setPlaying (true);
    transport.setPosition (0);
    const auto playBlocks = [&] (int n)
    {
        for (int b = 0; b < n; ++b)
        {
            for (int i = 0; i < kStrips; ++i)
                voices[i].render (players[i], transport, L.data(), R.data(), kBlock, true);
            transport.advance (kBlock);
            worker.provisionRound(); // the worker's thread runs a pass about every millisecond
        }
    };
    const auto installed = [&]
    {
        int32_t n = 0;
        for (int i = 0; i < kStrips; ++i)
            n += worker.provisionEntry (i).installed;
        return n;
    };

    worker.provisionRound();
    for (int i = 0; i < kStrips; ++i)
    {
        kobu::StripCommand start;
        start.kind = kobu::StripCommand::Start;
        ASSERT_TRUE (players[i].commands.tryPush (start));
    }
    playBlocks (8); // the strips take their first spares and start
    const int32_t settled = installed();
    for (int i = 0; i < kStrips; ++i)
        EXPECT_EQ ((uint32_t) worker.provisionEntry (i).installed - (uint32_t) players[i].stretcherDemand.load(),
                   1u)
            << "one spare waits for strip " << i;

    playBlocks (10 * kRate / kBlock);
    EXPECT_EQ (installed(), settled) << "ten seconds of unchanged playback build nothing";
    for (int i = 0; i < kStrips; ++i)
        EXPECT_TRUE (voices[i].isSounding()) << i;

    transport.setTempo (131.0);
    transport.takePendingTempo();
    playBlocks (2 * kRate / kBlock);
    EXPECT_LE (installed(), settled + kStrips) << "a tempo change builds at most one per strip";
}
} // namespace
