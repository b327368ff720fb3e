#include "kobu/AudioHost.h"

#include "kobu/SystemMemory.h"

#include <cstdlib>
#include <vector>

namespace kobu
{
/** Stands in for the device: renders a block every block length, on time on
    average, until told to stop. Every wait is cancellable. */
class AudioHost::Clock : public juce::Thread
{
public:
    explicit Clock (AudioHost& h) : juce::Thread ("kobu-clock"), host (h) {}
    ~Clock() override { stop(); }

    void stop()
    {
        signalThreadShouldExit();
        notify();
        waitForThreadToExit (-1);
    }

    void run() override
    {
        host.prepareForDevice (kClockRate, kClockBlock, 0, 0, "internal clock");
        std::vector<float> left ((size_t) kClockBlock), right ((size_t) kClockBlock);
        float* outs[2] = { left.data(), right.data() };
        const double blockMs = kClockBlock * 1000.0 / kClockRate;
        double due = juce::Time::getMillisecondCounterHiRes();

        while (! threadShouldExit())
        {
            host.processBlock (nullptr, 0, outs, 2, kClockBlock);
            due += blockMs;
            const double now = juce::Time::getMillisecondCounterHiRes();
            if (due < now - 10 * blockMs)
                due = now; // fell far behind (machine asleep): do not race to catch up
            const int wait = (int) (due - now);
            if (wait > 0)
                juce::Thread::wait (wait);
        }
    }

private:
    AudioHost& host;
};

std::string AudioHost::defaultStemModelPath()
{
    // Beside the program itself, never relative to the working directory.
    const auto exe = juce::File ("/proc/self/exe").getLinkedTarget();
    const auto model = exe.getSiblingFile ("htdemucs.ort");
    return model.existsAsFile() ? model.getFullPathName().toStdString() : std::string();
}

AudioHost::AudioHost()
    : aliveToken (std::make_shared<int> (0)),
      stemFactory (stems::makeOnnxStemFactory (defaultStemModelPath(), 4)),
      stemWorker (std::make_unique<stems::StemWorker> (stemFactory)),
      stems (std::make_unique<stems::StemRouter> (stemWorker.get(), stemRouterBudget (physicalMemoryBytes())))
{
    if (const char* v = std::getenv ("KOBU_STRETCH_RENDER"); v != nullptr && v[0] == '0')
        for (int i = 0; i < Engine::kStrips; ++i)
            engine.strip (i).preRenderAllowed = false;
}

AudioHost::~AudioHost()
{
    audioDevices.removeChangeListener (this);
    if (callbackRegistered)
        audioDevices.removeAudioCallback (this);
    stopClock();
    aliveToken.reset();
    // The router only drops its references; the worker then cancels what is
    // still queued and returns after the segment it is running.
    stems.reset();
    stemWorker.reset();
    audioDevices.closeAudioDevice();
}

juce::String AudioHost::openDevice()
{
    const bool noInputs = std::getenv ("KOBU_NO_INPUT") != nullptr;

    juce::AudioDeviceManager::AudioDeviceSetup preferred;
    preferred.bufferSize = 256;
    preferred.useDefaultInputChannels = true;
    preferred.useDefaultOutputChannels = true;

    lastError = audioDevices.initialise (noInputs ? 0 : 64, 2, nullptr, true, {}, &preferred);
    audioDevices.addAudioCallback (this);
    callbackRegistered = true;
    audioDevices.addChangeListener (this);

    if (audioDevices.getCurrentAudioDevice() == nullptr)
        startClock();
    return lastError;
}

juce::String AudioHost::statusText() const
{
    if (auto* device = audioDevices.getCurrentAudioDevice())
    {
        const juce::String sep = juce::String::fromUTF8 ("  \xc2\xb7  ");
        return device->getName() + sep + juce::String (juce::roundToInt (device->getCurrentSampleRate())) + " Hz"
             + sep + juce::String (device->getCurrentBufferSizeSamples()) + " fr";
    }
    return lastError.isNotEmpty() ? "no audio device: " + lastError : juce::String ("no audio device");
}

int AudioHost::activeInputChannels() const
{
    if (auto* device = audioDevices.getCurrentAudioDevice())
        return device->getActiveInputChannels().countNumberOfSetBits();
    return 0;
}

bool AudioHost::clockRunning() const { return clock != nullptr && clock->isThreadRunning(); }

void AudioHost::startClock()
{
    if (clockRunning())
        return;
    clock = std::make_unique<Clock> (*this);
    clock->startThread (juce::Thread::Priority::high);
}

void AudioHost::stopClock()
{
    if (clock != nullptr)
        clock->stop();
    clock.reset();
}

void AudioHost::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A device that went away leaves the engine to the clock again; one that
    // started has already stopped the clock in audioDeviceAboutToStart.
    if (audioDevices.getCurrentAudioDevice() == nullptr)
        startClock();
}

void AudioHost::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Never let the clock and a device render at the same time.
    stopClock();
    prepareForDevice (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples(),
                      device->getOutputLatencyInSamples(), device->getInputLatencyInSamples(), device->getName());
}

void AudioHost::audioDeviceStopped() {}

void AudioHost::audioDeviceError (const juce::String&) {}

void AudioHost::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                  int numOutputs, int frames,
                                                  const juce::AudioIODeviceCallbackContext&)
{
    processBlock (inputs, numInputs, outputs, numOutputs, frames);
}

void AudioHost::processBlock (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                              int frames) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], frames);

    if (numOutputs >= 2 && outputs[0] != nullptr && outputs[1] != nullptr)
    {
        // No master take is captured yet: the take pair stays unused.
        render (inputs, numInputs, outputs[0], outputs[1], frames, nullptr, nullptr);
    }
    transport.advance (frames);
}
} // namespace kobu
