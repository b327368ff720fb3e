#include "kobu/HostDevices.h"

namespace kobu
{
RescanningDeviceType::RescanningDeviceType (std::unique_ptr<juce::AudioIODeviceType> first, Maker m)
    : juce::AudioIODeviceType (first->getTypeName()), inner (std::move (first)), maker (std::move (m))
{
}

std::unique_ptr<juce::AudioIODeviceType> RescanningDeviceType::makeScanned() const
{
    auto fresh = maker ? maker() : nullptr;
    if (fresh != nullptr)
        fresh->scanForDevices();
    return fresh;
}

void RescanningDeviceType::replaceInner (std::unique_ptr<juce::AudioIODeviceType> scanned)
{
    if (scanned == nullptr)
        return;
    const bool changed = scanned->getDeviceNames (false) != inner->getDeviceNames (false)
                      || scanned->getDeviceNames (true) != inner->getDeviceNames (true);
    // The old one goes first: the framework's ALSA type resets the library's
    // error handler as it goes, which the new one has set already.
    inner.reset();
    inner = std::move (scanned);
    if (changed)
        callDeviceChangeListeners();
}

void RescanningDeviceType::scanForDevices() { inner->scanForDevices(); }
juce::StringArray RescanningDeviceType::getDeviceNames (bool wantInputNames) const
{
    return inner->getDeviceNames (wantInputNames);
}
int RescanningDeviceType::getDefaultDeviceIndex (bool forInput) const { return inner->getDefaultDeviceIndex (forInput); }
int RescanningDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return inner->getIndexOfDevice (device, asInput);
}
bool RescanningDeviceType::hasSeparateInputsAndOutputs() const { return inner->hasSeparateInputsAndOutputs(); }
juce::AudioIODevice* RescanningDeviceType::createDevice (const juce::String& outputDeviceName,
                                                        const juce::String& inputDeviceName)
{
    return inner->createDevice (outputDeviceName, inputDeviceName);
}

void HostDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);
    for (int i = 0; i < types.size(); ++i)
    {
        if (types.getUnchecked (i)->getTypeName() != "ALSA")
            continue;
        std::unique_ptr<juce::AudioIODeviceType> alsa (types.getUnchecked (i));
        types.set (i, new RescanningDeviceType (std::move (alsa), [] {
            return std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
        }), false);
    }
}
} // namespace kobu
