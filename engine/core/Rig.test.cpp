/*
 * Drives the audio host and the rig beneath it from a scripted audio device, and checks start-up
 * state, latency, the metronome click, tempo changes, allocations and running without a sound
 * card. The device tests build a host, fill in a Setup, start the device on the host and then call
 * runBlocks, so audio time moves only when the test asks and positions can be compared to the
 * frame. The device is declared after the host and stopped before the test ends, because it calls
 * into the host. Tests that need no device use a bare rig or read the host's state directly.
 */
#include "kobu/AppData.h"
#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"

#include "AllocationCounter.h"
#include "TestAudioDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
// Every test gets its own application-data folder, so log lines can be read.
class RigTest : public ::testing::Test
{
protected:
    // GoogleTest builds a fresh fixture for each test, so the override is in place before the test
    // body constructs its rig or host.
    void SetUp() override
    {
        // createTempFile only picks an unused name in the temp directory; it creates nothing on
        // disk.
        folder = juce::File::createTempFile ("kobu-rig");
        kobu::setAppDataFolderOverride (folder);
    }
    // Runs after the test body has returned, so a host or rig local to the test is already
    // destroyed and can no longer log into the folder.
    void TearDown() override
    {
        // The override is cleared before the folder is deleted, so it never names a folder that
        // has gone.
        kobu::setAppDataFolderOverride ({});
        folder.deleteRecursively();
    }

    // Declared before the folder, so JUCE is initialised first and shut down last.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder;
};

// The least a rig needs to be instantiated here: only the status text is supplied, so what the
// tests see otherwise is the base class's own behaviour, such as having no device manager.
struct PlainRig : kobu::Rig
{
    juce::String statusText() const override { return "plain"; }
};

TEST_F (RigTest, ConstructionRegistersEveryStripAndKeepsDefaults)
{
    PlainRig rig;
    EXPECT_EQ (rig.stretchWorker.registeredPlayers(), 24);
    EXPECT_EQ (rig.deviceRate.load(), 48000.0);
    EXPECT_EQ (rig.deviceBlockSize.load(), 512);
    EXPECT_EQ (rig.click.length, 864);
    EXPECT_DOUBLE_EQ (rig.transport.tempo(), 124.0);
    EXPECT_EQ (rig.deviceManager(), nullptr);
    EXPECT_FALSE (rig.canRecordMaster());
    // Strips and extras share one run of ids: strips take 0 to 23 and the 32 extras go on from 24
    // to 55.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (rig.engine.strip (i).id, i);
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ (rig.engine.extra (k).id, 24 + k);
}

TEST_F (RigTest, DeviceStartLogsItsFormat)
{
    kobu::AudioHost host;
    kobu::test::TestAudioDevice::Setup setup;
    setup.name = "Test device";
    kobu::test::TestAudioDevice device (setup);
    device.start (&host);
    EXPECT_TRUE (kobu::readDiagnostics().contains (juce::String::fromUTF8 (
        "  audio: 48000 Hz \xc2\xb7 block 256 fr (5.3 ms) \xc2\xb7 output latency 0 fr (0.0 ms) \xc2\xb7 Test device\n")));
    EXPECT_EQ (host.deviceBlockSize.load(), 256);
    // Four blocks of 256 are only 1024 frames, so the floor of 2048 decides the buffer size, while
    // the device block size is kept separately as 256.
    EXPECT_EQ (host.engine.getBlockSize(), 2048) << "buffers hold max(4 x block, 2048)";
    EXPECT_EQ (host.engine.getDeviceBlockSize(), 256);

    // The log line is also checked without a device, to cover the rounding to one decimal: 512
    // frames at 44100 Hz are 11.61 ms and print as 11.6, 64 frames at 96000 Hz are 0.67 ms and
    // print as 0.7.
    struct Case { double rate; int block; int latency; const char* text; };
    for (const auto c : { Case { 44100, 512, 441, "audio: 44100 Hz \xc2\xb7 block 512 fr (11.6 ms) \xc2\xb7 output latency 441 fr (10.0 ms) \xc2\xb7 X" },
                          Case { 96000, 64, 0, "audio: 96000 Hz \xc2\xb7 block 64 fr (0.7 ms) \xc2\xb7 output latency 0 fr (0.0 ms) \xc2\xb7 X" } })
        EXPECT_EQ (kobu::Rig::deviceLogLine (c.rate, c.block, c.latency, "X"), juce::String::fromUTF8 (c.text));
    device.stop();
}

TEST_F (RigTest, LatencyCompensationOfTheRecorders)
{
    kobu::AudioHost host;
    kobu::test::TestAudioDevice::Setup setup;
    // Block size and the two latencies all differ, so a sum that picked up the wrong one would
    // give another total.
    setup.blockSize = 128;
    setup.outputLatency = 300;
    setup.inputLatency = 200;
    kobu::test::TestAudioDevice device (setup);
    device.start (&host);
    EXPECT_EQ (host.takeRecorder.latencyCompensation.load(), 200 + 114 + 300) << "input, master chain and output latency";
    // The note recorder counts one device block where the take recorder counts the input latency:
    // 128 + 114 + 300 = 542 against 200 + 114 + 300 = 614.
    EXPECT_EQ (host.noteRecorder.latencyCompensation.load(), 128 + 114 + 300);
    device.stop();
}

// Finds the click in an output: the first non-zero frame and its pitch.
struct ClickFound
{
    // Stays -1 when the window holds only zeros; length and frequency are then 0 too.
    int start = -1;
    int length = 0;
    double frequency = 0;
};

// Takes the length from the first to the last non-zero frame, so zero samples inside the click do
// not cut it short, then estimates the pitch from sign changes within that span.
ClickFound findClick (const std::vector<float>& left, int from, int to, double rate)
{
    // A window may reach past what was rendered: look only at what was.
    to = std::min (to, (int) left.size());
    ClickFound f;
    int crossings = 0;
    int firstCross = -1, lastCross = -1;
    for (int i = from; i < to; ++i)
        if (left[(size_t) i] != 0.0f)
        {
            if (f.start < 0)
                f.start = i;
            f.length = i - f.start + 1;
        }
    // Starts one frame after the click's first so that i - 1 is still inside it; the test on
    // f.start skips the loop when nothing was found.
    for (int i = std::max (from, f.start) + 1; f.start >= 0 && i < f.start + f.length; ++i)
        if ((left[(size_t) i - 1] < 0.0f) != (left[(size_t) i] < 0.0f))
        {
            if (firstCross < 0)
                firstCross = i;
            lastCross = i;
            ++crossings;
        }
    // Sign changes lie half a period apart, so n of them span (n - 1) / 2 periods. Five changes
    // over 80 frames at 48000 Hz are 2 periods in 1/600 s, or 1200 Hz. With fewer than two there
    // is no span to divide by.
    if (crossings > 1)
        f.frequency = (crossings - 1) / 2.0 / ((lastCross - firstCross) / rate);
    return f;
}

TEST_F (RigTest, ClickOnDownbeatsAndBeats)
{
    kobu::AudioHost host;
    kobu::test::TestAudioDevice::Setup setup;
    setup.blockSize = 512;
    kobu::test::TestAudioDevice device (setup);
    device.start (&host);
    host.transport.setTempo (120.0);
    host.click.enabled = true;
    host.transport.setPlaying (true);

    // Render two seconds (four beats) and keep the left channel.
    std::vector<float> left;
    // 190 blocks are 97280 frames. The last click starts near 96115 and lasts about 864 frames, so
    // it fits, although its 2000-frame search window reaches past the end.
    for (int b = 0; b < 190; ++b)
    {
        device.runBlocks (1);
        left.insert (left.end(), device.outputs()[0].begin(), device.outputs()[0].begin() + 512);
    }
    const int line = host.engine.masterFx.latency();
    ASSERT_EQ (line, 114) << "clipper 18 plus the limiter's 2 ms window";

    struct Case { int beatStart; double hz; };
    // At 120 BPM and 48000 Hz a beat is 24000 frames, so frame 96000 is beat four, the downbeat of
    // the second bar, and takes the higher pitch again.
    for (const auto c : { Case { 0, 1800.0 }, Case { 24000, 1200.0 }, Case { 48000, 1200.0 }, Case { 96000, 1800.0 } })
    {
        SCOPED_TRACE (c.beatStart);
        const auto found = findClick (left, c.beatStart, c.beatStart + 2000, 48000.0);
        // The output lags the beat by the master chain's 114 frames, and the click's silent first
        // sample adds one: the beat at 24000 is first heard at 24115.
        EXPECT_EQ (found.start, c.beatStart + line + 1) << "the first sample is sin(0) = 0";
        EXPECT_NEAR (found.length, 864 - 1, 2);
        EXPECT_NEAR (found.frequency, c.hz, c.hz * 0.02);
    }
    device.stop();
}

TEST_F (RigTest, ClickRingsOutWhenSwitchedOff)
{
    PlainRig rig;
    // No device drives this rig, so the test prepares it and passes the block positions to
    // renderClick itself.
    rig.prepareForDevice (48000.0, 256, 0, 0, "t");
    rig.transport.setTempo (120.0);
    rig.transport.setPlaying (true);
    // No audio callback runs here to collect the tempo set above, so the test takes it before
    // rendering.
    rig.transport.takePendingTempo();
    rig.click.enabled = true;
    float l[256], r[256];
    ASSERT_TRUE (rig.renderClick (rig.transport, 0, 256, l, r));
    rig.click.enabled = false;
    // The return value tells whether the block has any click in it. An 864-frame click started at
    // frame 0 ends inside the fourth block, 768 to 1023, so the fifth is the first to report
    // nothing.
    EXPECT_TRUE (rig.renderClick (rig.transport, 256, 256, l, r));
    EXPECT_NE (l[100], 0.0f) << "the sounding click goes on";
    rig.renderClick (rig.transport, 512, 256, l, r);
    rig.renderClick (rig.transport, 768, 256, l, r);
    EXPECT_FALSE (rig.renderClick (rig.transport, 1024, 256, l, r)) << "864 frames later it is done";
}

TEST_F (RigTest, OneOutputDeviceStaysSilentWhileTheTransportRuns)
{
    kobu::AudioHost host;
    kobu::test::TestAudioDevice::Setup setup;
    setup.numOutputs = 1;
    kobu::test::TestAudioDevice device (setup);
    device.start (&host);
    host.click.enabled = true;
    host.transport.setPlaying (true);
    device.runBlocks (10);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (device.outputs()[0][(size_t) i], 0.0f) << i;
    // The transport has to keep time even though the engine renders no block, hence a position of
    // 2560 beside a block counter of 0.
    EXPECT_EQ (host.transport.getPosition(), 10 * 256);
    EXPECT_EQ (host.blockCounter.load(), 0) << "nothing is rendered";
    device.stop();
}

TEST_F (RigTest, LaunchSnapshotTempoTakesEffectNextBlock)
{
    kobu::AudioHost host;
    kobu::test::TestAudioDevice device ({});
    device.start (&host);
    host.transport.setPlaying (true);
    device.runBlocks (1);
    // Stored between blocks: the next block still ends at the old tempo, and the one after it
    // starts its new tempo segment at frame 512.
    host.engine.optionTempo.store (97.0);
    device.runBlocks (1);
    EXPECT_DOUBLE_EQ (host.transport.tempo(), 124.0);
    device.runBlocks (1);
    EXPECT_DOUBLE_EQ (host.transport.tempo(), 97.0);
    EXPECT_EQ (host.transport.segmentAt (host.transport.getPosition()).start, 2 * 256);
    device.stop();
}

// At the device's usual block and at the 64 frames of live playing, with the
// click, live inputs, a listened channel and tempo changes.
TEST_F (RigTest, RenderNeverAllocatesAtLargeOrSmallDeviceBlocks)
{
    for (const int block : { 256, 64 })
    {
        SCOPED_TRACE (block);
        kobu::AudioHost host;
        kobu::test::TestAudioDevice::Setup setup;
        setup.numInputs = 4;
        setup.blockSize = block;
        kobu::test::TestAudioDevice device (setup);
        device.start (&host);
        EXPECT_EQ (host.engine.getDeviceBlockSize(), block);
        EXPECT_EQ (host.engine.getBlockSize(), 2048);
        host.click.enabled = true;
        host.inputRouting.channels[0].source = 1;
        host.inputRouting.channels[0].live = true;
        host.inputRouting.channels[30].source = 4;
        host.inputRouting.channels[30].live = true;
        host.takeRecorder.setListenChannel (0);
        host.transport.setPlaying (true);
        device.runBlocks (1); // let one-time work happen before counting

        kobu::test::ScopedAllocationCounter allocations;
        // Scales the count so both block sizes render 512000 frames: 2000 blocks of 256 or 8000 of
        // 64.
        const int blocks = 2000 * 256 / block;
        for (int b = 0; b < blocks; ++b)
        {
            // Twenty evenly spaced tempo changes, from 100 to 119 BPM, fall inside the counted
            // stretch.
            if (b % (blocks / 20) == 0)
                host.transport.setTempo (100.0 + b / (blocks / 20));
            if (b == blocks / 2)
                host.inputRouting.channels[0].source = 2;
            device.runBlocks (1);
        }
        EXPECT_EQ (allocations.count(), 0u);
        // The extra block is the one run before counting began.
        EXPECT_EQ (host.transport.getPosition(), (int64_t) (blocks + 1) * block) << "every block was rendered whole";
        device.stop();
    }
}

TEST_F (RigTest, StretchRenderSwitch)
{
    struct Case { const char* value; bool allowed; };
    for (const auto c : { Case { "0", false }, Case { "0yes", false }, Case { "1", true }, Case { "", true },
                          Case { nullptr, true } })
    {
        SCOPED_TRACE (c.value == nullptr ? "(unset)" : c.value);
        // The variable is set before the host is constructed, because the strips are inspected
        // straight after construction.
        if (c.value != nullptr)
            setenv ("KOBU_STRETCH_RENDER", c.value, 1);
        else
            unsetenv ("KOBU_STRETCH_RENDER");
        kobu::AudioHost host;
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ ((bool) host.engine.strip (i).preRenderAllowed, c.allowed);
    }
    unsetenv ("KOBU_STRETCH_RENDER");
}

TEST_F (RigTest, WithoutADeviceTheHostRunsFromItsOwnClock)
{
    setenv ("ALSA_CONFIG_PATH", "/nonexistent", 1); // no sound card, as on a build machine
    kobu::AudioHost host;
    const auto error = host.openDevice();
    if (host.deviceManager()->getCurrentAudioDevice() != nullptr)
        GTEST_SKIP() << "this machine has a real audio device";

    EXPECT_EQ (error, host.getLastError());
    EXPECT_EQ (host.statusText(), error.isEmpty() ? juce::String ("no audio device") : "no audio device: " + error);
    EXPECT_EQ (host.activeInputChannels(), 0);
    EXPECT_TRUE (host.clockRunning());

    host.transport.setPlaying (true);
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // A quarter of a second of transport time is 12000 frames at 48000 Hz. The clock runs in real
    // time on its own, so the test polls, with a five-second limit in case the position never
    // moves.
    while (host.transport.getPosition() < 48000 / 4 && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_GE (host.transport.getPosition(), 48000 / 4) << "the clock advances the transport";
    EXPECT_GT (host.blockCounter.load(), 0);
    unsetenv ("ALSA_CONFIG_PATH");
}
} // namespace
