#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <vector>

namespace kobu::test
{
/** An audio device of our own for tests: the test chooses its name, rate,
    block size, latencies and channel counts, can make open() fail, and drives
    the callback block by block on the calling thread.

        TestAudioDevice device ({ "Test", 48000.0, 256 });
        device.open ({}, {}, 48000.0, 256);
        device.start (&host);          // audioDeviceAboutToStart
        device.runBlocks (100);        // 100 calls of the block callback
        device.stop();                 // audioDeviceStopped

    With `ownThread` the blocks come from a thread of the device's own, as a
    system device's do, still one runBlocks at a time (the call waits for
    them): the thread can end (endThread), and a block the device cannot
    keep ends it too. */
class TestAudioDevice : public juce::AudioIODevice
{
public:
    /** A sound server the test's devices stand on, shared by every device
        made of one setup: while it is down, an open fails as a vanished
        server's would. */
    struct Server
    {
        std::atomic<bool> down { false };
        /** While set, an open waits (a server stopped with SIGSTOP): it
            returns once the test clears it. */
        std::atomic<bool> hung { false };
        std::atomic<int> opens { 0 };  ///< opens tried, failed ones included
        std::atomic<int> closes { 0 }; ///< closes of an open device
    };

    struct Setup
    {
        juce::String name = "Test device";
        double sampleRate = 48000.0;
        int blockSize = 256;
        /** The block sizes it offers; empty: blockSize alone. An open asking
            for one of them runs at it from then on. */
        juce::Array<int> blockSizes;
        int outputLatency = 0;
        int inputLatency = 0;
        int numOutputs = 2;
        int numInputs = 0;
        juce::String openError; ///< when not empty, open() fails with it
        /** The inputs' names, in order ("In 1", "In 2" ... past its end). */
        juce::StringArray inputNames;
        /** The server it stands on; none: it is always there. */
        std::shared_ptr<Server> server;
        /** Blocks come from a thread of the device's own. */
        bool ownThread = false;
        /** The smallest block it keeps: opened at a smaller one, its thread
            ends after the first block (as a stream the server cannot feed
            that fast). 0: it keeps every block. Needs ownThread. */
        int smallestBlock = 0;
    };

    explicit TestAudioDevice (Setup setup);
    ~TestAudioDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;
    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs,
                       double sampleRate, int bufferSize) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;

    /** Calls the callback's block callback `count` times with `frames` frames
        (the block size when frames <= 0). Returns false without a callback. */
    bool runBlocks (int count, int frames = 0);

    /** Reports a device error to the callback. */
    void fail (const juce::String& message);

    /** Stops calling back without a word while its thread lives, as the
        system's device thread does when its sound server holds the stream (a
        server stopped, a machine too busy): runBlocks does nothing until
        recover, while the device still says it is open and playing. */
    void goSilent() noexcept { silent = true; }
    /** Calls back again after goSilent. */
    void recover() noexcept { silent = false; }

    /** With ownThread: its thread ends, as the system's does when its
        stream is gone; runBlocks does nothing from now on. */
    void endThread();
    /** With ownThread: its thread ends soon, as a write stuck in a stopped
        sound server returns once the server goes on; returns at once, since
        whoever closes the device may delete it as soon as the thread is gone. */
    void letThreadEnd();
    /** With ownThread: the thread's system id (0 without one). */
    int threadId() const noexcept { return tid.load(); }

    /** The output of the last block, channel by channel. */
    const std::vector<std::vector<float>>& outputs() const noexcept { return outs; }

    /** Input data fed to the next blocks; channel c holds what input c plays. */
    std::vector<std::vector<float>>& inputs() noexcept { return ins; }

private:
    class Blocks;
    bool callBlocks (int count, int frames);

    Setup setup;
    bool opened = false;
    bool silent = false;
    std::unique_ptr<Blocks> blocks;
    std::atomic<int> tid { 0 };
    juce::String lastError;
    juce::AudioIODeviceCallback* callback = nullptr;
    std::vector<std::vector<float>> outs, ins;
    std::vector<float*> outPointers;
    std::vector<const float*> inPointers;
};

/** A device type that offers one TestAudioDevice of the given setup, so a
    device manager (and what is built on it) runs on a test's device. */
class TestAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit TestAudioDeviceType (TestAudioDevice::Setup setup);
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { setup.name }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return 0; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override;

private:
    TestAudioDevice::Setup setup;
};

/** Makes the manager use only a test device of this setup, opened with its
    default channels; returns the manager's error text (empty on success). */
juce::String openTestDevice (juce::AudioDeviceManager& manager, const TestAudioDevice::Setup& setup);
} // namespace kobu::test
