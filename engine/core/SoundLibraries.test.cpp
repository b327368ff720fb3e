#include "kobu/SoundLibraries.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <alsa/asoundlib.h>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace
{
/** Asks ALSA for a device it cannot know: it says so through its handler. */
void openAnUnknownDevice()
{
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open (&pcm, "kobu_no_such_device", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) == 0)
        snd_pcm_close (pcm);
}

// The framework's ALSA type sets the library's handler as it is made and
// puts ALSA's own printer back as it goes, while other types of it scan on:
// after the program's, the messages go to its count whatever the framework
// made and destroyed, and none reaches the terminal.
TEST (SoundLibraries, TheirMessagesGoToTheLogLineAndNotToTheTerminal)
{
    EXPECT_EQ (kobu::soundLibrariesSaid(), "");
    kobu::quietSoundLibraries();
    kobu::quietSoundLibraries(); // a second call changes nothing
    testing::internal::CaptureStderr();
    openAnUnknownDevice();
    {
        std::unique_ptr<juce::AudioIODeviceType> type (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
        ASSERT_NE (type, nullptr);
    }
    openAnUnknownDevice();
    snd_lib_error_set_handler (nullptr); // as the framework's type does as it goes
    openAnUnknownDevice();

    // A JACK client without a server, when this system has the library.
    bool jack = false;
    if (auto* library = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_NOLOAD))
    {
        using Open = void* (*) (const char*, int, int*, ...);
        if (auto* open = reinterpret_cast<Open> (dlsym (library, "jack_client_open")))
        {
            setenv ("JACK_NO_START_SERVER", "1", 1);
            int status = 0;
            jack = open ("kobu-test", 0x01 /* JackNoStartServer */, &status) == nullptr;
        }
        dlclose (library);
    }
    const auto printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ (printed, "");

    const auto said = kobu::soundLibrariesSaid();
    const std::string start = "audio: messages of the sound libraries kept off the terminal: ALSA ";
    ASSERT_EQ (said.rfind (start, 0), 0u) << said;
    EXPECT_GE (std::atoi (said.c_str() + start.size()), 3) << "each unknown device said so: " << said;
    EXPECT_NE (said.find ("kobu_no_such_device"), std::string::npos) << said;
    if (jack)
    {
        EXPECT_NE (said.find (", JACK "), std::string::npos) << said;
    }
    EXPECT_EQ (said.find ('\n'), std::string::npos) << "one line";
}
} // namespace
