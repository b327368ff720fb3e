#pragma once

#include "kobu/Rig.h"
#include "kobu/StemRouter.h"
#include "kobu/StemWorker.h"
#include "kobu/listening/StemModel.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace kobu
{
/** The Rig plus the operating system's audio device. When no device opens
    (no sound card, or the open fails) the host keeps the engine running from
    a clock thread of its own at the block rate, so the program behaves the
    same without a sound card. */
class AudioHost : public Rig,
                  public juce::AudioIODeviceCallback,
                  private juce::ChangeListener
{
public:
    /** Rate, block size and name the host's own clock runs at. */
    static constexpr double kClockRate = 48000.0;
    static constexpr int kClockBlock = 512;

    AudioHost();
    ~AudioHost() override;

    /** Message thread, right after construction: opens the default device
        with two outputs and 64 inputs (none when KOBU_NO_INPUT exists).
        Returns the error text, empty on success; without a device the host's
        own clock drives the engine. */
    juce::String openDevice();

    juce::AudioDeviceManager* deviceManager() override { return &audioDevices; }
    juce::String statusText() const override;
    int activeInputChannels() const override;

    /** True while the host's own clock, not a device, drives the engine. */
    bool clockRunning() const;

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int frames,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& message) override;

    /** The last device error text; empty after a successful open. */
    juce::String getLastError() const { return lastError; }

    /** Makes the stem separation model, or null when its file is missing or
        unusable. Built once; the stem worker calls it on its own thread. */
    const stems::StemModelFactory& stemModelFactory() const noexcept { return stemFactory; }

    /** The stem model file beside the program, or an empty path when absent. */
    static std::string defaultStemModelPath();

    /** The strips' stem sets, on the host's stem worker. */
    stems::StemRouter* stemRouter() override { return stems.get(); }

private:
    class Clock;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void startClock();
    void stopClock();
    /** One block as a device would deliver it; shared by device and clock. */
    void processBlock (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                       int frames) noexcept;

    mutable juce::AudioDeviceManager audioDevices;
    juce::String lastError;
    std::shared_ptr<int> aliveToken;
    std::unique_ptr<Clock> clock;
    stems::StemModelFactory stemFactory;
    std::unique_ptr<stems::StemWorker> stemWorker;
    std::unique_ptr<stems::StemRouter> stems;
    bool callbackRegistered = false;
};
} // namespace kobu
