#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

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
        device.stop();                 // audioDeviceStopped */
class TestAudioDevice : public juce::AudioIODevice
{
public:
    /** A sound server the test's devices stand on, shared by every device
        made of one setup: while it is down, an open fails as a vanished
        server's would. */
    struct Server
    {
        bool down = false;
        int opens = 0; ///< opens tried, failed ones included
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

    /** Stops calling back without a word, as the system's device thread does
        when its sound server dies: runBlocks does nothing from now on, while
        the device still says it is open and playing. */
    void goSilent() noexcept { silent = true; }

    /** The output of the last block, channel by channel. */
    const std::vector<std::vector<float>>& outputs() const noexcept { return outs; }

    /** Input data fed to the next blocks; channel c holds what input c plays. */
    std::vector<std::vector<float>>& inputs() noexcept { return ins; }

private:
    Setup setup;
    bool opened = false;
    bool silent = false;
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
