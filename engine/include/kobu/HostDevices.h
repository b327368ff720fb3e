#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <string>

namespace kobu
{
/** A device type that stands for one of the framework's and can take a
    freshly scanned copy of it. The framework's ALSA type lists its devices
    once, at the first scan, and keeps that list for the whole run: a sound
    server that starts (or comes back) later would never be found. The
    device manager and the I/O page's selector keep this object throughout;
    only the type inside changes. Message thread, except makeScanned.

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

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

private:
    std::unique_ptr<juce::AudioIODeviceType> inner;
    const Maker maker;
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
