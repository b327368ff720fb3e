// The device watch: a device whose thread ends, or that reports an error, is
// closed at once and the host's clock takes over; one whose thread lives but
// calls back no more is late, and fails only after a longer silence; the
// chosen device is tried again every 2 s and the players go on when it is
// back, the transport where an unbroken clock would be. On the test device,
// with the watch's time and the clock driven by the test.
#include "kobu/AppData.h"
#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"
#include "kobu/SampleData.h"
#include "kobu/SampleLoader.h"

#include "TestAudioDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using kobu::test::TestAudioDevice;

/** The test's time in milliseconds, read by the host on the device's thread
    too. */
struct TestTime
{
    std::atomic<double> ms { 1000.0 };
    TestTime& operator+= (double d)
    {
        ms.store (ms.load() + d);
        return *this;
    }
    operator double() const { return ms.load(); }
};

class DeviceWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("kobu-watch");
        kobu::setAppDataFolderOverride (folder);
        host = std::make_unique<kobu::AudioHost>();
        host->clockOnOwnThread = false;
        host->watchNowMs = [this] { return (double) now; };
        host->masterTakeFolder = folder.getChildFile ("takes");
        host->onMasterTake = [this] (kobu::Rig::MasterTake t) { takes.push_back (t); };
        for (int i = 0; i < kobu::Engine::kStrips; ++i)
            host->engine.strip (i).preRenderAllowed = false; // no loop renders arriving from the worker
        server = std::make_shared<TestAudioDevice::Server>();
        setup.server = server;
        setup.blockSize = 256;
        setup.blockSizes = { 256, 512 };
    }

    void TearDown() override
    {
        manager().removeAudioCallback (host.get());
        manager().closeAudioDevice();
        host.reset();
        kobu::setAppDataFolderOverride ({});
        folder.deleteRecursively();
    }

    /** The device manager on the test's device, playing into the host,
        past the time a device just started is given. */
    void open()
    {
        ASSERT_EQ (kobu::test::openTestDevice (manager(), setup), "");
        manager().addAudioCallback (host.get());
        ASSERT_NE (device(), nullptr);
        pastStart();
    }

    /** The host on a hosted test device (its slow calls on a device thread,
        as the system's ALSA), opened as at start: openDevice returns at once
        and the device is found and opened off this thread. */
    void openHosted()
    {
        manager().addAudioDeviceType (std::make_unique<kobu::RescanningDeviceType> (
            std::make_unique<kobu::test::TestAudioDeviceType> (setup),
            [this] { return std::make_unique<kobu::test::TestAudioDeviceType> (setup); }));
        EXPECT_EQ (host->openDevice(), "");
        hosted = dynamic_cast<kobu::RescanningDeviceType*> (manager().getCurrentDeviceTypeObject());
        ASSERT_NE (hosted, nullptr);
    }

    /** Looks until the device runs, waiting for the device thread and the
        scan between looks. */
    bool settle()
    {
        for (int i = 0; i < 400; ++i)
        {
            hosted->deviceCalls()->waitIdle (2000);
            pass (kobu::AudioHost::kWatchTickMs);
            if (device() != nullptr && manager().getCurrentAudioDevice()->isPlaying())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (1)); // the scan's thread
        }
        return false;
    }

    /** Blocks through the time a device just started may stay silent. */
    void pastStart() { play (10 * (int) (kobu::AudioHost::kStartGraceMs / 50)); }

    juce::AudioDeviceManager& manager() { return *host->deviceManager(); }
    /** The test device the manager holds, through a hosted one too. */
    TestAudioDevice* device()
    {
        auto* d = manager().getCurrentAudioDevice();
        if (auto* hosted = dynamic_cast<kobu::HostedDevice*> (d))
            d = hosted->inner();
        return dynamic_cast<TestAudioDevice*> (d);
    }

    /** `ms` of the test's time, looked at every 50 ms as the host's timer does. */
    void pass (double ms)
    {
        for (double t = 0.0; t < ms; t += kobu::AudioHost::kWatchTickMs)
        {
            now += kobu::AudioHost::kWatchTickMs;
            host->watchDevice();
        }
    }

    /** Blocks on the device with the watch looking between them. */
    void play (int blocks)
    {
        for (int b = 0; b < blocks; b += 10)
        {
            ASSERT_TRUE (device()->runBlocks (10));
            pass (50);
        }
    }

    /** Strip 0 plays a one-bar loop of a 220 Hz sine at `rate`, from the
        next bar, the transport running, until it sounds. */
    void playLoop (double rate = 48000.0)
    {
        auto& ps = host->engine.strip (0);
        ps.mode = kobu::ModeLoop;
        ps.pitchMode = true;
        ps.loopLengthBarsX100 = 100;
        const int frames = (int) std::lround (4 * 60.0 / 124.0 * rate);
        std::vector<float> sine ((size_t) frames);
        for (int k = 0; k < frames; ++k)
            sine[(size_t) k] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * k / rate);
        loop = std::make_shared<const kobu::SampleData> ("sine", "/sine.wav", sine, sine, (float) rate);
        ASSERT_TRUE (ps.sampleRing.push (loop));
        ps.launchRequest.store (1);
        host->transport.setPlaying (true);
        for (int b = 0; b < 2000 && ps.clipState.load() != 2; b += 10)
            play (10);
        play (40);
        ASSERT_EQ (ps.clipState.load(), 2);
        ASSERT_GT (lastPeak(), 0.1f) << "the loop sounds";
    }

    /** The loudest sample of the device's last block, left channel. */
    float lastPeak()
    {
        float peak = 0.0f;
        for (const float v : device()->outputs()[0])
            peak = std::max (peak, std::abs (v));
        return peak;
    }

    /** Runs the message loop until `count` takes have arrived; false after 6 s. */
    bool waitForTakes (size_t count)
    {
        for (int i = 0; i < 600 && takes.size() < count; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return takes.size() >= count;
    }

    double beatNow() const { return host->transport.beatAt (host->transport.getPosition()); }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder;
    std::unique_ptr<kobu::AudioHost> host;
    std::shared_ptr<TestAudioDevice::Server> server;
    TestAudioDevice::Setup setup;
    TestTime now;
    std::vector<kobu::Rig::MasterTake> takes;
    std::shared_ptr<const kobu::SampleData> loop; ///< what playLoop gave strip 0
    kobu::RescanningDeviceType* hosted = nullptr;  ///< openHosted's type
};

TEST (DeviceWatch, ALiveDeviceHasFailedAfterTwentyBlocksOfSilenceAndAtLeastTwoSeconds)
{
    struct Case { double rate; int block; double ms; };
    for (const auto c : { Case { 48000.0, 256, 2000.0 }, Case { 48000.0, 8192, 20 * 8192 / 48.0 },
                          Case { 44100.0, 4096, 2000.0 }, Case { 0.0, 512, 2000.0 } })
        EXPECT_DOUBLE_EQ (kobu::AudioHost::silenceLimitMs (c.rate, c.block), c.ms) << c.rate << " " << c.block;
}

// The device's audio thread is known by its first block: then it asks for
// real-time scheduling (switched off in the tests) and what it got is
// logged and published for the threads that serve it.
TEST_F (DeviceWatchTest, TheDevicesAudioThreadAsksForRealTimeAfterItsFirstBlockAndSaysWhatItGot)
{
    // The audio thread starts at what the test program runs at: nice 10 under `nice`.
    const juce::String line = "audio: the audio thread runs at " + kobu::ThreadScheduling::ofThisThread().describe() + ": ";
    open();
    // The ask runs on a thread of its own; the bound only keeps a broken build from hanging.
    for (int i = 0; i < 2000 && ! kobu::readDiagnostics().contains (line); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    const auto log = kobu::readDiagnostics();
    EXPECT_TRUE (log.contains (line + "the system grants this program no real-time priority (RLIMIT_RTPRIO is 0) "
                                      "and RealtimeKit cannot be reached (KOBU_REALTIME=0 switches real-time "
                                      "scheduling off)"))
        << log;
    EXPECT_EQ (host->engine.audioScheduling.get(), kobu::ThreadScheduling::ofThisThread())
        << "this thread plays the test device's blocks";

    // A device started again asks again, once its first block is done.
    manager().closeAudioDevice();
    ASSERT_EQ (kobu::test::openTestDevice (manager(), setup), "");
    ASSERT_TRUE (device()->runBlocks (2));
    for (int i = 0; i < 2000 && kobu::readDiagnostics().indexOf (line) == kobu::readDiagnostics().lastIndexOf (line);
         ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    const auto again = kobu::readDiagnostics();
    EXPECT_NE (again.indexOf (line), again.lastIndexOf (line)) << again;
}

TEST_F (DeviceWatchTest, ALateDeviceIsClosedAfterTwoSecondsAndTheClockKeepsTheBeatGoing)
{
    open();
    host->transport.setPlaying (true);
    play (200);
    EXPECT_FALSE (host->clockRunning());
    EXPECT_EQ (host->deviceNews().serial, 0);

    device()->goSilent(); // its thread lives: stuck in the sound server
    pass (2000);
    EXPECT_NE (device(), nullptr) << "within the limit a late device is still waited for";
    pass (50);
    EXPECT_EQ (device(), nullptr) << "closed";
    EXPECT_TRUE (host->clockRunning()) << "the clock took over at once";

    const auto news = host->deviceNews();
    EXPECT_TRUE (news.failed);
    EXPECT_EQ (news.text, kobu::AudioHost::troubleText());
    EXPECT_EQ (host->statusText(), kobu::AudioHost::troubleText()) << "the device line says so";
    EXPECT_TRUE (kobu::readDiagnostics().contains ("audio: Test device failed: it rendered nothing for 2050 ms"))
        << kobu::readDiagnostics();
    const double beat = beatNow();
    host->runClockBlocks (100);
    EXPECT_GT (beatNow(), beat + 100 * 512 / 48000.0 * 124.0 / 60.0 - 1e-9) << "the clock goes on";
    EXPECT_TRUE (host->transport.isPlaying());
}

TEST_F (DeviceWatchTest, ADeviceJustStartedHasLongerBeforeItsSilenceCounts)
{
    ASSERT_EQ (kobu::test::openTestDevice (manager(), setup), "");
    manager().addAudioCallback (host.get());
    host->watchDevice();
    pass (kobu::AudioHost::kStartGraceMs - 50);
    EXPECT_NE (device(), nullptr) << "a stream getting going";
    pass (100);
    EXPECT_EQ (device(), nullptr) << "one that never gets going has failed";
}

TEST_F (DeviceWatchTest, ALookLongAfterTheLastFailsNothing)
{
    open();
    play (20);
    device()->goSilent();
    now += 5000.0; // the machine slept: nobody looked
    host->watchDevice();
    EXPECT_NE (device(), nullptr);
    pass (2000);
    EXPECT_NE (device(), nullptr);
    pass (50);
    EXPECT_EQ (device(), nullptr) << "counted from the late look";
}

TEST_F (DeviceWatchTest, ADeviceFailureEndsATakeWithItsReasonAndKeepsWhatWasRecorded)
{
    struct Case { bool reports; const char* reason; };
    open();
    for (const auto c : { Case { true, "the audio device failed: the server went away" },
                          Case { false, "the audio device failed: it rendered nothing for 2050 ms" } })
    {
        SCOPED_TRACE (c.reason);
        takes.clear();
        if (device() == nullptr)
        {
            pass (kobu::AudioHost::kRetryMs); // the retry brings it back
            ASSERT_NE (device(), nullptr);
            pastStart();
        }
        ASSERT_NE (device(), nullptr);
        play (10);
        ASSERT_TRUE (host->startMasterTake());
        ASSERT_TRUE (device()->runBlocks (20));
        pass (50);
        if (c.reports)
        {
            device()->fail ("the server went away");
            pass (50);
        }
        else
        {
            device()->goSilent();
            pass (2050);
        }
        EXPECT_EQ (device(), nullptr);
        EXPECT_FALSE (host->isMasterRecording());
        ASSERT_TRUE (waitForTakes (1));
        EXPECT_EQ (takes[0].stopReason, juce::String (c.reason));
        EXPECT_DOUBLE_EQ (takes[0].seconds, 20 * 256 / 48000.0) << "what was recorded is written";
        EXPECT_TRUE (takes[0].file.existsAsFile());
        EXPECT_TRUE (kobu::readDiagnostics().contains (c.reason));
    }
}

TEST_F (DeviceWatchTest, TheRetryReopensTheDeviceWhenItIsBackAndThePlayersPlayOn)
{
    open();
    playLoop();

    device()->goSilent();
    server->down = true; // the sound server died with it
    pass (2050);
    ASSERT_TRUE (host->clockRunning());
    const int opens = server->opens;
    host->runClockBlocks (50);
    EXPECT_EQ (host->engine.strip (0).clipState.load(), 2) << "the player keeps its clip state on the clock";

    // Every 2 s the device is tried again, while the server stays away.
    pass (kobu::AudioHost::kRetryMs - 50);
    EXPECT_EQ (server->opens, opens);
    pass (50);
    EXPECT_EQ (server->opens, opens + 1);
    EXPECT_EQ (device(), nullptr);
    EXPECT_TRUE (host->clockRunning());
    EXPECT_EQ (host->statusText(), kobu::AudioHost::troubleText());

    server->down = false;
    const double beat = beatNow();
    pass (kobu::AudioHost::kRetryMs);
    ASSERT_NE (device(), nullptr) << "reopened";
    EXPECT_FALSE (host->clockRunning()) << "the clock stops as the device starts";
    EXPECT_TRUE (host->deviceNews().failed) << "back only once it renders";
    EXPECT_DOUBLE_EQ (beatNow(), beat) << "the transport keeps its place";

    const auto serial = host->deviceNews().serial;
    play (10);
    const auto news = host->deviceNews();
    EXPECT_EQ (news.serial, serial + 1);
    EXPECT_FALSE (news.failed);
    EXPECT_EQ (news.text, "audio: back on Test device");
    EXPECT_TRUE (kobu::readDiagnostics().contains ("audio: back on Test device"));
    EXPECT_TRUE (host->statusText().startsWith ("Test device")) << host->statusText();

    play (20);
    EXPECT_EQ (host->engine.strip (0).clipState.load(), 2);
    EXPECT_GT (lastPeak(), 0.1f) << "the loop sounds again with no press";

    // Just started, it may stay silent a while (a stream getting going);
    // back and rendering, no more retries.
    pass (kobu::AudioHost::kStartGraceMs - 200);
    EXPECT_NE (device(), nullptr);
    EXPECT_EQ (server->opens, opens + 2) << "no more retries";
    pastStart();
    device()->goSilent();
    pass (2050);
    EXPECT_EQ (device(), nullptr) << "then the limit is as before";
}

TEST_F (DeviceWatchTest, ADeviceAtAnotherRateThanTheClocksPlaysTheLoopWhenItIsBack)
{
    // The clock runs at its own rate between the failure and the return:
    // the engine is prepared twice, and the loop must sound at the device's.
    setup.sampleRate = 44100.0;
    open();
    playLoop();
    device()->goSilent();
    server->down = true;
    pass (2050);
    ASSERT_TRUE (host->clockRunning());
    host->runClockBlocks (200);
    server->down = false;
    pass (kobu::AudioHost::kRetryMs);
    ASSERT_NE (device(), nullptr);
    EXPECT_DOUBLE_EQ (device()->getCurrentSampleRate(), 44100.0);
    play (40);
    EXPECT_EQ (host->engine.strip (0).clipState.load(), 2);
    EXPECT_GT (lastPeak(), 0.1f) << "the loop sounds again at the device's rate";
}

TEST_F (DeviceWatchTest, ALoopWhoseSampleFollowsTheDeviceRatePlaysOnWhateverTheBlockItArrivesIn)
{
    // The program hands each strip its sample again at the new rate a while
    // after the device changed (on the clock, and again when the device is
    // back): the loop already playing the old copy takes the new one and
    // plays on, in phase.
    struct Case { const char* when; int blocksBefore; };
    for (const auto c : { Case { "before the device's first block", 0 }, Case { "while its loop sounds", 20 },
                          Case { "long after", 400 } })
    {
        SCOPED_TRACE (c.when);
        TearDown();
        SetUp();
        setup.sampleRate = 44100.0;
        open();
        playLoop (44100.0);
        auto& ps = host->engine.strip (0);
        device()->goSilent();
        server->down = true;
        pass (2050);
        ASSERT_TRUE (host->clockRunning());
        host->runClockBlocks (c.blocksBefore);
        ASSERT_TRUE (ps.sampleRing.push (kobu::sampleAtRate (loop, kobu::AudioHost::kClockRate)));
        host->runClockBlocks (200);
        server->down = false;
        pass (kobu::AudioHost::kRetryMs);
        ASSERT_NE (device(), nullptr);
        ASSERT_EQ (device()->getCurrentSampleRate(), 44100.0);
        for (int b = 0; b < c.blocksBefore; b += 10)
            ASSERT_NO_FATAL_FAILURE (play (10));
        ASSERT_TRUE (ps.sampleRing.push (kobu::sampleAtRate (loop, 44100.0)));
        for (int b = 0; b < 60; b += 10)
        {
            ASSERT_NO_FATAL_FAILURE (play (10));
            for (std::shared_ptr<const kobu::SampleData> back; ps.retiredSamples.pop (back);)
                back.reset();
        }
        EXPECT_EQ (host->engine.strip (0).clipState.load(), 2);
        EXPECT_GT (lastPeak(), 0.1f) << "the loop sounds, with no press";
    }
}

TEST_F (DeviceWatchTest, AfterABlockSizeChangeWhilePlayingWhatShowsAsPlayingPlays)
{
    open();
    playLoop();
    // A start waiting for its bar when the device changes.
    auto& queued = host->engine.strip (1);
    queued.clipState = 1;

    const double beat = beatNow();
    juce::AudioDeviceManager::AudioDeviceSetup config;
    manager().getAudioDeviceSetup (config);
    config.bufferSize = 512;
    ASSERT_EQ (manager().setAudioDeviceSetup (config, true), "");
    ASSERT_EQ (device()->getCurrentBufferSizeSamples(), 512);
    EXPECT_DOUBLE_EQ (beatNow(), beat) << "the transport keeps its place";
    EXPECT_EQ (queued.clipState.load(), 0) << "the pending start is forgotten: shown stopped";

    play (20);
    EXPECT_EQ (host->engine.strip (0).clipState.load(), 2);
    EXPECT_GT (lastPeak(), 0.1f) << "sound again, with no press";
    EXPECT_EQ (host->deviceNews().serial, 0) << "a change asked for is no failure";
}

TEST_F (DeviceWatchTest, AStartWithoutTheServerFindsItWhenItAppears)
{
    server->down = true;
    manager().addAudioDeviceType (std::make_unique<kobu::test::TestAudioDeviceType> (setup));
    const auto error = host->openDevice();
    EXPECT_FALSE (error.isEmpty());
    EXPECT_EQ (device(), nullptr);
    EXPECT_TRUE (host->clockRunning());
    EXPECT_EQ (host->statusText(), "no audio device: " + error);

    pass (kobu::AudioHost::kRetryMs);
    EXPECT_EQ (device(), nullptr);
    server->down = false;
    pass (kobu::AudioHost::kRetryMs);
    ASSERT_NE (device(), nullptr) << "found by the retry";
    EXPECT_FALSE (host->clockRunning());
    play (10);
    EXPECT_EQ (host->deviceNews().text, "audio: back on Test device");
    EXPECT_TRUE (host->statusText().startsWith ("Test device"));
}

TEST_F (DeviceWatchTest, LongAfterTheLossTheDevicesAreScannedRarelyUntilWhatTheSystemShowsChanges)
{
    std::string look = "no card";
    host->soundSystemLookNow = [&look] { return look; };
    std::atomic<int> scans { 0 }, scanned { 0 };
    server->down = true;
    manager().addAudioDeviceType (std::make_unique<kobu::RescanningDeviceType> (
        std::make_unique<kobu::test::TestAudioDeviceType> (setup), [this, &scans, &scanned] {
            ++scans;
            auto fresh = std::make_unique<kobu::test::TestAudioDeviceType> (setup);
            ++scanned;
            return fresh;
        }));
    host->openDevice();
    // The retries go to the type the manager holds: the wrapped test type.
    manager().setCurrentAudioDeviceType ("Test", false);
    ASSERT_NE (dynamic_cast<kobu::RescanningDeviceType*> (manager().getCurrentDeviceTypeObject()), nullptr);
    ASSERT_EQ (device(), nullptr);
    ASSERT_TRUE (host->clockRunning());
    // Each scan runs on a thread of its own, and a retry while one still runs
    // starts none: the watch's time stands still until the scan a retry
    // started has ended, however long a busy machine takes to run it. The
    // device a scan found opens on the type's device thread, which each look
    // waits for too.
    auto& calls = *dynamic_cast<kobu::RescanningDeviceType*> (manager().getCurrentDeviceTypeObject())->deviceCalls();
    const auto pass = [this, &scans, &scanned, &calls] (double ms) {
        for (double t = 0.0; t < ms; t += kobu::AudioHost::kWatchTickMs)
        {
            now += kobu::AudioHost::kWatchTickMs;
            host->watchDevice();
            for (int i = 0; i < 60000 && host->scanRunning(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            ASSERT_FALSE (host->scanRunning()) << "a scan that never ends";
            ASSERT_EQ (scanned.load(), scans.load());
            ASSERT_TRUE (calls.waitIdle (60000)) << "a device call that never ends";
        }
    };

    pass (kobu::AudioHost::kQuietScanMs);
    const int early = scans.load();
    EXPECT_GE (early, 4) << "soon after the loss every retry scans";
    pass (4 * kobu::AudioHost::kQuietScanMs);
    EXPECT_LE (scans.load() - early, 4) << "with nothing changed, one scan in each quiet stretch";
    EXPECT_GE (scans.load() - early, 3) << "the quiet stretch still scans at its own pace";

    // A card plugged in, or a server started, is looked for at the next retry.
    const int before = scans.load();
    look = "a server's socket";
    pass (kobu::AudioHost::kRetryMs);
    EXPECT_EQ (scans.load(), before + 1) << "the change is scanned at the next retry";
    // A server whose socket came before it answers is still tried every retry.
    server->down = false;
    pass (kobu::AudioHost::kRetryMs);
    ASSERT_NE (device(), nullptr) << "found by the retry after the change";
    EXPECT_FALSE (host->clockRunning());
}

TEST_F (DeviceWatchTest, ADeviceWhoseThreadEndsHasFailedAtOnce)
{
    setup.ownThread = true;
    open();
    host->transport.setPlaying (true);
    play (20);
    device()->endThread(); // the stream is gone: the system's thread gives up
    pass (50);
    EXPECT_EQ (device(), nullptr) << "no waiting for a dead device";
    EXPECT_TRUE (host->clockRunning());
    EXPECT_TRUE (host->deviceNews().failed);
    EXPECT_TRUE (kobu::readDiagnostics().contains ("audio: Test device failed: its thread ended"))
        << kobu::readDiagnostics();
}

TEST_F (DeviceWatchTest, AStallThatRecoversWithinTheBoundFailsNothingAndTheTakeGoesOn)
{
    setup.ownThread = true; // a thread that lives through the stall
    open();
    playLoop();
    ASSERT_TRUE (host->startMasterTake());
    play (20);
    device()->goSilent(); // a machine at a load of 50, a server holding the stream
    pass (1900);
    device()->recover();
    play (20);
    EXPECT_NE (device(), nullptr);
    EXPECT_FALSE (host->clockRunning());
    EXPECT_EQ (host->deviceNews().serial, 0) << "nothing to tell";
    EXPECT_FALSE (kobu::readDiagnostics().contains ("failed"));
    EXPECT_TRUE (host->isMasterRecording()) << "the take goes on";
    EXPECT_GT (lastPeak(), 0.1f) << "the loop plays on";

    host->stopMasterTake();
    play (10);
    ASSERT_TRUE (waitForTakes (1));
    EXPECT_EQ (takes[0].stopReason, juce::String()) << "ended by the musician, not the stall";
    EXPECT_GE (takes[0].seconds, 40 * 256 / 48000.0) << "the blocks on both sides of the stall";
}

TEST_F (DeviceWatchTest, TheTransportKeepsItsPlaceInTimeAcrossAFailureAndAReturnToTheFrame)
{
    // 480-frame blocks at 48 kHz: 10 ms each, five per 50 ms look, so the
    // device renders in step with the test's time.
    setup.blockSize = 480;
    setup.blockSizes = { 480 };
    ASSERT_EQ (kobu::test::openTestDevice (manager(), setup), "");
    manager().addAudioCallback (host.get());
    host->transport.setPlaying (true);
    for (int i = 0; i < 80; ++i)
    {
        ASSERT_TRUE (device()->runBlocks (5));
        pass (50);
    }
    const auto deviceEnd = host->transport.getPosition();

    device()->goSilent();
    pass (2050);
    ASSERT_EQ (device(), nullptr);
    host->runClockBlocks (1);
    // The device's last audio ended 2050 ms ago: an unbroken clock played
    // through them, and the clock's first block starts there.
    EXPECT_EQ (host->transport.getPosition(), deviceEnd + 2050 * 48 + kobu::AudioHost::kClockBlock);
    const auto clockEnd = host->transport.getPosition();

    pass (kobu::AudioHost::kRetryMs);
    ASSERT_NE (device(), nullptr) << "back";
    EXPECT_EQ (host->transport.getPosition(), clockEnd) << "nothing moves before the device's first block";
    ASSERT_TRUE (device()->runBlocks (1));
    // The clock's last block ended a block's length after the failure; the
    // device starts where the clock would be 2000 ms after it.
    EXPECT_EQ (host->transport.getPosition(), clockEnd + 2000 * 48 - kobu::AudioHost::kClockBlock + 480);
    ASSERT_TRUE (device()->runBlocks (4));
    EXPECT_EQ (host->transport.getPosition(), clockEnd + 2000 * 48 - kobu::AudioHost::kClockBlock + 5 * 480)
        << "then block by block";
}

TEST_F (DeviceWatchTest, ABlockTheDeviceCannotKeepIsSaidOnceAndTheSmallestItKeepsIsUsed)
{
    setup.ownThread = true;
    setup.blockSize = 32;
    setup.blockSizes = { 32, 64, 128, 256 };
    setup.smallestBlock = 64;
    ASSERT_EQ (kobu::test::openTestDevice (manager(), setup), "");
    manager().addAudioCallback (host.get());
    host->transport.setPlaying (true);
    host->watchDevice();
    device()->runBlocks (1); // its stream cannot be fed: the thread gives up
    pass (100);
    ASSERT_EQ (device(), nullptr);

    pass (kobu::AudioHost::kRetryMs);
    ASSERT_NE (device(), nullptr);
    EXPECT_EQ (device()->getCurrentBufferSizeSamples(), 64);
    play (10);
    EXPECT_EQ (host->deviceNews().text, juce::String::fromUTF8 (
                   "audio: back on Test device \xc2\xb7 it cannot keep 32-frame blocks: it plays 64-frame blocks"));
    const auto serial = host->deviceNews().serial;
    play (10 * (int) (2 * kobu::AudioHost::kKeepTrialMs / 50));
    EXPECT_NE (device(), nullptr) << "it keeps 64: no failing and returning";
    EXPECT_EQ (host->deviceNews().serial, serial);
    const auto log = kobu::readDiagnostics();
    EXPECT_EQ (log.indexOf ("cannot keep 32-frame blocks: trying 64"), log.lastIndexOf ("cannot keep 32-frame blocks: trying 64"))
        << "said once in the log" << log;
}

TEST_F (DeviceWatchTest, AStartOpensTheDeviceOffTheMessageThreadAndTakesItWhenItComes)
{
    server->hung.store (true); // a sound server stopped: an open waits for as long as it is
    openHosted();
    EXPECT_TRUE (host->clockRunning()) << "the window starts on the clock";
    host->transport.setPlaying (true);
    // The scan runs on a thread of its own; the watch (the message thread)
    // goes on meanwhile, for as long as the open hangs.
    for (int i = 0; i < 400 && manager().getCurrentAudioDevice() == nullptr; ++i)
    {
        pass (kobu::AudioHost::kWatchTickMs);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_NE (manager().getCurrentAudioDevice(), nullptr) << "found and opening";
    pass (3000);
    EXPECT_EQ (host->statusText(), kobu::AudioHost::openingText ("Test device"));
    const auto before = host->transport.getPosition();
    host->runClockBlocks (10);
    EXPECT_GT (host->transport.getPosition(), before) << "the clock drives the transport";

    server->hung.store (false);
    ASSERT_TRUE (settle());
    EXPECT_FALSE (host->clockRunning());
    EXPECT_TRUE (host->statusText().startsWith ("Test device")) << host->statusText();
    play (10);
    EXPECT_EQ (host->deviceNews().serial, 0) << "a start is no return";
}

TEST_F (DeviceWatchTest, ABlockSizeChangeWhilePlayingIsNoFailureAndWhatPlaysPlaysOn)
{
    openHosted();
    ASSERT_TRUE (settle());
    pastStart();
    playLoop();

    juce::AudioDeviceManager::AudioDeviceSetup config;
    manager().getAudioDeviceSetup (config);
    config.bufferSize = 512;
    // As the I/O page asks: the call returns before the device has reopened.
    EXPECT_EQ (manager().setAudioDeviceSetup (config, true), "");
    EXPECT_TRUE (host->clockRunning()) << "the clock fills the gap";
    ASSERT_TRUE (settle());
    EXPECT_EQ (device()->getCurrentBufferSizeSamples(), 512);
    for (int b = 0; b < 10 * (int) (2 * kobu::AudioHost::kStartGraceMs / 50); b += 10)
        play (10);
    EXPECT_EQ (host->engine.strip (0).clipState.load(), 2);
    EXPECT_GT (lastPeak(), 0.1f) << "sound again, with no press";
    EXPECT_EQ (host->deviceNews().serial, 0) << "a change asked for is no failure";
    EXPECT_FALSE (kobu::readDiagnostics().contains ("failed")) << kobu::readDiagnostics();
}

TEST_F (DeviceWatchTest, ALateDeviceIsClosedBesideTheDeviceThreadOnceTheServerAnswersAndTheNextOpensMeanwhile)
{
    // Closing a device whose thread hangs in a write would cut the write
    // short under it (which crashes once the server goes on), and it would
    // hold up the device thread and so the next device's open.
    openHosted();
    ASSERT_TRUE (settle());
    host->transport.setPlaying (true);
    pastStart();
    device()->goSilent();
    pass (2050);
    ASSERT_EQ (manager().getCurrentAudioDevice(), nullptr) << "failed, late";
    const int opens = server->opens.load();

    pass (kobu::AudioHost::kRetryMs);
    ASSERT_TRUE (settle()) << "the next device opened while the stuck one waits";
    EXPECT_GT (server->opens.load(), opens);
    EXPECT_EQ (server->closes.load(), 0) << "the stuck one is not closed while nothing answers";

    play (10); // the server answers again
    for (int i = 0; i < 5000 && server->closes.load() == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (server->closes.load(), 1) << "then it is closed";
    EXPECT_NE (device(), nullptr);
}

TEST_F (DeviceWatchTest, ALateDeviceOfTheFrameworksThreadsIsClosedOnlyOnceItsThreadHasEnded)
{
    // The framework's thread was told to end: it ends once its stuck write
    // returns, which a busy machine can hold well past the next device's
    // first blocks. Closed before, the stream would be freed under the write.
    // It runs on the second thread the device had: a block-size change
    // reopened the stream, and a new stream gets a new thread.
    setup.ownThread = true;
    openHosted();
    ASSERT_TRUE (settle());
    host->transport.setPlaying (true);
    pastStart();
    juce::AudioDeviceManager::AudioDeviceSetup config;
    manager().getAudioDeviceSetup (config);
    config.bufferSize = 512;
    ASSERT_EQ (manager().setAudioDeviceSetup (config, true), "");
    ASSERT_TRUE (settle());
    ASSERT_EQ (device()->getCurrentBufferSizeSamples(), 512);
    pastStart();
    auto* stuck = device();
    stuck->goSilent();
    pass (2050);
    ASSERT_EQ (manager().getCurrentAudioDevice(), nullptr) << "failed, late";

    pass (kobu::AudioHost::kRetryMs);
    ASSERT_TRUE (settle()) << "the next device opened while the stuck one waits";
    ASSERT_NE (device(), stuck);
    play (10); // the server answers again, and the next device renders
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    EXPECT_EQ (server->closes.load(), 0) << "not closed while its write has not returned";

    stuck->letThreadEnd(); // the write returns; from here the device is the closer's
    for (int i = 0; i < 10000 && server->closes.load() == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (server->closes.load(), 1) << "closed once its thread has gone";
    play (10);
}
} // namespace
