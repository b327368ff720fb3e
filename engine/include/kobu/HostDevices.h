#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kobu
{
/** One thread that runs the slow calls into a type's devices one after
    another: making a device (which opens it to learn its rates and
    channels), opening, stopping, closing and deleting it. Through a sound
    server that hangs, each of those can wait for as long as it hangs; on this
    thread the message thread never waits with it. Any thread may post.

        calls->post ([device] { device->close(); }); */
class DeviceCalls
{
public:
    DeviceCalls();
    /** Runs what is queued and ends; after kShutdownWaitMs it leaves the
        thread to finish on its own (a server that still hangs at quit). */
    ~DeviceCalls();

    static constexpr int kShutdownWaitMs = 2000;

    void post (std::function<void()> call);
    /** Nothing queued and nothing running. */
    bool idle() const;
    /** Waits until idle, at most `ms`; true when idle. For tests. */
    bool waitIdle (int ms) const;

private:
    struct Queue;
    std::shared_ptr<Queue> queue;
    std::thread thread;
};

/** A device that the device manager holds while its slow calls run on a
    DeviceCalls thread: open returns at once and the device starts (calling
    its callback's audioDeviceAboutToStart on the message thread) once the
    open has finished; stop, close and the delete never wait on the device.
    What it shows of itself (rates, channels, block) is what it showed after
    it was made and after each open; while an open runs, the settings asked
    for. A failed open is told to the callback as a device error. Message
    thread, except the blocks, which come from the device's own thread. */
class HostedDevice : public juce::AudioIODevice
{
public:
    HostedDevice (std::unique_ptr<juce::AudioIODevice> inner, std::shared_ptr<DeviceCalls> calls);
    ~HostedDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;
    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double sampleRate,
                       int bufferSize) override;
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
    int getXRunCount() const noexcept override;

    /** An open runs (or waits its turn) on the device thread. */
    bool opening() const noexcept { return pendingOpen; }
    /** Message thread, before it is closed: its thread hangs in the sound
        server (alive, silent). It is then closed beside the device thread,
        once the thread is free or the server answers again, so the close
        never cuts a stuck write short and the next device is not held up. */
    void markStuck() noexcept;
    /** Hosted devices whose device is not yet deleted (closed aside ones too). */
    static int alive() noexcept;
    /** The device inside, for tests that drive a test device: only between
        the device thread's calls (DeviceCalls::waitIdle). */
    juce::AudioIODevice* inner() const noexcept;
    /** Message thread: takes the open that finished: starts the device when
        a start was asked for, or tells the callback why it failed. The open's
        own message calls it; a test may call it after DeviceCalls::waitIdle. */
    void takeOpen();

    /** What the device shows of itself, read on the device thread. */
    struct Shown
    {
        juce::StringArray outputNames, inputNames;
        juce::Array<double> rates;
        juce::Array<int> bufferSizes;
        int defaultBufferSize = 0, bufferSize = 0, bitDepth = 0, outputLatency = 0, inputLatency = 0;
        double rate = 0.0;
        juce::BigInteger activeOutputs, activeInputs;
        bool open = false;
        juce::String error;
    };

private:
    struct Core;
    void startInner();
    /** Runs the call on the device thread; takeOpen takes what it left. */
    void post (uint64_t serial, std::function<juce::String (juce::AudioIODevice&)> call);
    std::shared_ptr<Core> core;
    std::shared_ptr<DeviceCalls> calls;
    Shown shown;
    juce::AudioIODeviceCallback* wanted = nullptr; ///< what start asked for
    bool started = false;                          ///< the device runs into `wanted`
    bool pendingOpen = false;
    uint64_t openSerial = 0;
};

/** A device type that stands for one of the framework's and can take a
    freshly scanned copy of it. The framework's ALSA type lists its devices
    once, at the first scan, and keeps that list for the whole run: a sound
    server that starts (or comes back) later would never be found. The
    device manager and the I/O page's selector keep this object throughout;
    only the type inside changes. Message thread, except makeScanned.

    It never scans on the caller's thread (scanForDevices does nothing: the
    lists come from makeScanned, run elsewhere), and its devices are
    HostedDevices whose slow calls run on one DeviceCalls thread. Making a
    device waits for that thread at most kMakeWaitMs; a device made later,
    or made ahead with park, serves the next ask for the same names.

        auto fresh = type.makeScanned();            // a worker thread
        if (fresh->getDeviceNames().contains (name))
            type.replaceInner (std::move (fresh));  // the message thread */
class RescanningDeviceType : public juce::AudioIODeviceType
{
public:
    using Maker = std::function<std::unique_ptr<juce::AudioIODeviceType>()>;

    /** first: the type as the framework made it; maker: makes another of it. */
    RescanningDeviceType (std::unique_ptr<juce::AudioIODeviceType> first, Maker maker);

    /** A new copy of the type, scanned: what a rescan would list now. Any
        thread: it reads nothing of this object but the maker. Opening the
        system's devices to list them can take a while. */
    std::unique_ptr<juce::AudioIODeviceType> makeScanned() const;

    /** Takes a scanned copy in place of the type inside, and tells the
        listeners (the device manager) when the lists differ. No device made
        by the old one may be open. */
    void replaceInner (std::unique_ptr<juce::AudioIODeviceType> scanned);

    /** Lets a type go that this one or a scan made: kept instead while any
        hosted device lives (see the .cpp). Any thread. */
    static void retire (std::shared_ptr<juce::AudioIODeviceType> type);

    /** A device made ahead (off the message thread) for these names: the
        next createDevice for them takes it without waiting. */
    void park (const juce::String& outputName, const juce::String& inputName, std::unique_ptr<juce::AudioIODevice> device);

    /** How long the message thread waits for a device to be made. */
    static constexpr int kMakeWaitMs = 1000;

    /** The thread its devices' slow calls run on. */
    const std::shared_ptr<DeviceCalls>& deviceCalls() const noexcept { return calls; }

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

    /** A device made ahead, waiting for its names. */
    struct Parked
    {
        std::mutex mutex;
        juce::String outputName, inputName;
        std::unique_ptr<juce::AudioIODevice> device;
    };

private:
    std::shared_ptr<juce::AudioIODeviceType> inner;
    const Maker maker;
    std::shared_ptr<DeviceCalls> calls = std::make_shared<DeviceCalls>();
    std::shared_ptr<Parked> parked = std::make_shared<Parked>();
};

/** What the system shows of its sound cards and sound servers without
    opening any device: each entry of /dev/snd and each socket a sound server
    listens on (PulseAudio's, as PULSE_SERVER names it or in the runtime
    folder, and PipeWire's), with its inode and change time. A card plugged
    in, or a server that starts, changes it; a scan, which opens every
    device to list it, finds nothing new while it stays the same. Any thread. */
std::string soundSystemLook();

/** The host's device manager: the framework's, with the device types that
    list their devices only once (ALSA) wrapped so they can be scanned again. */
class HostDeviceManager : public juce::AudioDeviceManager
{
protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};
} // namespace kobu
