#include "TestAudioDevice.h"

#include <algorithm>

namespace kobu::test
{
TestAudioDevice::TestAudioDevice (Setup s)
    : juce::AudioIODevice (s.name, "Test"), setup (std::move (s))
{
}

TestAudioDevice::~TestAudioDevice() { stop(); }

juce::StringArray TestAudioDevice::getOutputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < setup.numOutputs; ++i)
        names.add ("Out " + juce::String (i + 1));
    return names;
}

juce::StringArray TestAudioDevice::getInputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < setup.numInputs; ++i)
        names.add (i < setup.inputNames.size() ? setup.inputNames[i] : "In " + juce::String (i + 1));
    return names;
}

juce::Array<double> TestAudioDevice::getAvailableSampleRates() { return { setup.sampleRate }; }
juce::Array<int> TestAudioDevice::getAvailableBufferSizes()
{
    return setup.blockSizes.isEmpty() ? juce::Array<int> { setup.blockSize } : setup.blockSizes;
}
int TestAudioDevice::getDefaultBufferSize() { return setup.blockSize; }

juce::String TestAudioDevice::open (const juce::BigInteger&, const juce::BigInteger&, double, int bufferSize)
{
    lastError = setup.openError;
    if (setup.server != nullptr)
    {
        ++setup.server->opens;
        if (setup.server->down)
            lastError = "Connection refused: no sound server";
    }
    opened = lastError.isEmpty();
    if (opened && setup.blockSizes.contains (bufferSize))
        setup.blockSize = bufferSize;
    return lastError;
}

void TestAudioDevice::close()
{
    stop();
    opened = false;
}

bool TestAudioDevice::isOpen() { return opened; }

void TestAudioDevice::start (juce::AudioIODeviceCallback* cb)
{
    stop();
    if (cb == nullptr)
        return;
    const auto frames = (size_t) std::max (1, setup.blockSize) * 4;
    outs.assign ((size_t) setup.numOutputs, std::vector<float> (frames, 0.0f));
    ins.resize ((size_t) setup.numInputs);
    for (auto& in : ins)
        in.resize (frames, 0.0f);
    callback = cb;
    callback->audioDeviceAboutToStart (this);
}

void TestAudioDevice::stop()
{
    if (auto* cb = std::exchange (callback, nullptr))
        cb->audioDeviceStopped();
}

bool TestAudioDevice::isPlaying() { return callback != nullptr; }
juce::String TestAudioDevice::getLastError() { return lastError; }
int TestAudioDevice::getCurrentBufferSizeSamples() { return setup.blockSize; }
double TestAudioDevice::getCurrentSampleRate() { return setup.sampleRate; }
int TestAudioDevice::getCurrentBitDepth() { return 32; }

juce::BigInteger TestAudioDevice::getActiveOutputChannels() const
{
    juce::BigInteger b;
    b.setRange (0, setup.numOutputs, true);
    return b;
}

juce::BigInteger TestAudioDevice::getActiveInputChannels() const
{
    juce::BigInteger b;
    b.setRange (0, setup.numInputs, true);
    return b;
}

int TestAudioDevice::getOutputLatencyInSamples() { return setup.outputLatency; }
int TestAudioDevice::getInputLatencyInSamples() { return setup.inputLatency; }

bool TestAudioDevice::runBlocks (int count, int frames)
{
    if (callback == nullptr || silent)
        return false;
    if (frames <= 0)
        frames = setup.blockSize;
    for (auto& o : outs)
        if ((int) o.size() < frames)
            o.resize ((size_t) frames);
    for (auto& in : ins)
        if ((int) in.size() < frames)
            in.resize ((size_t) frames, 0.0f);

    outPointers.clear();
    for (auto& o : outs)
        outPointers.push_back (o.data());
    inPointers.clear();
    for (auto& in : ins)
        inPointers.push_back (in.data());

    const juce::AudioIODeviceCallbackContext context {};
    for (int i = 0; i < count; ++i)
    {
        for (auto& o : outs)
            std::fill_n (o.begin(), frames, 12345.0f); // the callback must overwrite it
        callback->audioDeviceIOCallbackWithContext (inPointers.empty() ? nullptr : inPointers.data(),
                                                    (int) inPointers.size(),
                                                    outPointers.data(),
                                                    (int) outPointers.size(),
                                                    frames,
                                                    context);
    }
    return true;
}

void TestAudioDevice::fail (const juce::String& message)
{
    if (callback != nullptr)
        callback->audioDeviceError (message);
}
TestAudioDeviceType::TestAudioDeviceType (TestAudioDevice::Setup s)
    : juce::AudioIODeviceType ("Test"), setup (std::move (s))
{
}

juce::AudioIODevice* TestAudioDeviceType::createDevice (const juce::String&, const juce::String&)
{
    return new TestAudioDevice (setup);
}

juce::String openTestDevice (juce::AudioDeviceManager& manager, const TestAudioDevice::Setup& setup)
{
    manager.addAudioDeviceType (std::make_unique<TestAudioDeviceType> (setup));
    manager.setCurrentAudioDeviceType ("Test", true);
    juce::AudioDeviceManager::AudioDeviceSetup config;
    config.outputDeviceName = config.inputDeviceName = setup.name;
    config.useDefaultInputChannels = config.useDefaultOutputChannels = true;
    return manager.setAudioDeviceSetup (config, true);
}
} // namespace kobu::test
