// The rescanning device type: the manager and the selector keep one object
// while a freshly scanned list takes the place of the old one.
#include "kobu/HostDevices.h"

#include "TestAudioDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The name becomes the type's whole device list, so two types made with different names stand for
// two different scans.
std::unique_ptr<juce::AudioIODeviceType> testType (const juce::String& name)
{
    kobu::test::TestAudioDevice::Setup setup;
    setup.name = name;
    return std::make_unique<kobu::test::TestAudioDeviceType> (setup);
}

// Counts the list changes the type under test reports to its listeners.
struct Heard : juce::AudioIODeviceType::Listener
{
    void audioDeviceListChanged() override { ++changes; }
    int changes = 0;
};

TEST (RescanningDeviceType, AFreshScanTakesThePlaceOfTheOldListAndTellsTheManagerOnlyOfAChange)
{
    juce::String next = "Server A";
    // The scan captures next by reference, so assigning to next later decides what the following
    // makeScanned() finds.
    kobu::RescanningDeviceType type (testType ("Server A"), [&next] { return testType (next); });
    Heard heard;
    type.addListener (&heard);
    EXPECT_EQ (type.getTypeName(), "Test");
    EXPECT_EQ (type.getDeviceNames(), juce::StringArray ("Server A"));

    type.replaceInner (type.makeScanned());
    EXPECT_EQ (heard.changes, 0) << "the same list";

    next = "Server B";
    // Scanning only builds a new type and hands over its ownership; the list in use stays until
    // replaceInner() takes it.
    auto fresh = type.makeScanned();
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->getDeviceNames(), juce::StringArray ("Server B"));
    EXPECT_EQ (type.getDeviceNames(), juce::StringArray ("Server A")) << "nothing changes until it is taken";
    type.replaceInner (std::move (fresh));
    EXPECT_EQ (type.getDeviceNames(), juce::StringArray ("Server B"));
    EXPECT_EQ (heard.changes, 1);
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("Server B", "Server B"));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "Server B");
    type.replaceInner (nullptr);
    EXPECT_EQ (type.getDeviceNames(), juce::StringArray ("Server B")) << "nothing to take keeps the list";
    // heard is declared after type and so is destroyed first; it has to be taken off the listener
    // list before that.
    type.removeListener (&heard);
}

TEST (HostDeviceManager, TheSystemsAlsaTypeIsOneThatCanBeScannedAgain)
{
    kobu::HostDeviceManager manager;
    int alsa = 0;
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == "ALSA")
        {
            // Counting catches a missing ALSA type as well as a plain one left beside the
            // rescanning one.
            ++alsa;
            EXPECT_NE (dynamic_cast<kobu::RescanningDeviceType*> (type), nullptr);
        }
    EXPECT_EQ (alsa, 1);
}

TEST (SoundSystemLook, ChangesWhenASoundServersSocketComesOrIsMadeAgain)
{
    const auto folder = juce::File::createTempFile ("kobu-look");
    ASSERT_TRUE (folder.createDirectory());
    const auto socket = folder.getChildFile ("native");
    const char* was = std::getenv ("PULSE_SERVER");
    // The text is copied because the setenv below may invalidate the pointer getenv returned; from
    // here on was serves only to tell unset from set.
    const std::string kept = was != nullptr ? was : "";
    ::setenv ("PULSE_SERVER", ("unix:" + socket.getFullPathName()).toRawUTF8(), 1);

    const auto none = kobu::soundSystemLook();
    EXPECT_EQ (kobu::soundSystemLook(), none) << "nothing changed, nothing differs";
    ASSERT_TRUE (socket.create());
    const auto there = kobu::soundSystemLook();
    EXPECT_NE (there, none) << "a server started";
    // A server that starts again makes its socket anew, at the same path.
    const auto moved = folder.getChildFile ("other");
    // Made while the first socket file still exists, so the two are distinct files. Path and
    // existence are the same after the move, and a look that compared only those would miss the
    // restart.
    ASSERT_TRUE (moved.create());
    ASSERT_TRUE (moved.moveFileTo (socket));
    EXPECT_NE (kobu::soundSystemLook(), there) << "a server started again";

    // A variable that was not set is removed again, since an empty value is not the same as none.
    if (was != nullptr)
        ::setenv ("PULSE_SERVER", kept.c_str(), 1);
    else
        ::unsetenv ("PULSE_SERVER");
    folder.deleteRecursively();
}
} // namespace
