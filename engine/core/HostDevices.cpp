#include "kobu/HostDevices.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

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

namespace
{
void addEntry (std::string& look, const std::string& path)
{
    struct stat st {};
    look += path;
    if (::stat (path.c_str(), &st) == 0)
        look += ":" + std::to_string ((unsigned long long) st.st_ino) + ":" + std::to_string ((long long) st.st_ctim.tv_sec)
              + "." + std::to_string ((long) st.st_ctim.tv_nsec);
    look += "\n";
}

std::string environment (const char* name)
{
    const char* v = std::getenv (name);
    return v != nullptr ? std::string (v) : std::string();
}
} // namespace

std::string soundSystemLook()
{
    std::string look;
    addEntry (look, "/dev/snd");
    if (DIR* dir = ::opendir ("/dev/snd"))
    {
        while (const dirent* e = ::readdir (dir))
            if (e->d_name[0] != '.')
                addEntry (look, std::string ("/dev/snd/") + e->d_name);
        ::closedir (dir);
    }
    // PULSE_SERVER lists servers by spaces; a local one is "unix:PATH" or a bare path.
    const auto servers = environment ("PULSE_SERVER");
    for (size_t at = 0; at < servers.size();)
    {
        const size_t end = std::min (servers.find (' ', at), servers.size());
        auto one = servers.substr (at, end - at);
        if (one.rfind ("unix:", 0) == 0)
            one = one.substr (5);
        if (! one.empty() && one[0] == '/')
            addEntry (look, one);
        at = end + 1;
    }
    if (const auto pulse = environment ("PULSE_RUNTIME_PATH"); ! pulse.empty())
        addEntry (look, pulse + "/native");
    if (const auto runtime = environment ("XDG_RUNTIME_DIR"); ! runtime.empty())
    {
        addEntry (look, runtime + "/pulse/native");
        addEntry (look, runtime + "/pipewire-0");
    }
    return look;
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
