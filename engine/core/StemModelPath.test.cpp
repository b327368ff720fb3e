// Where the audio host looks for the stem model: beside the program, and
// nowhere else.

#include "kobu/AudioHost.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
TEST (StemModelPath, IsTheFileBesideTheProgramOrNothing)
{
    const auto program = juce::File ("/proc/self/exe").getLinkedTarget();
    const auto beside = program.getSiblingFile ("htdemucs.ort");
    ASSERT_FALSE (beside.exists()) << "left over from an earlier run";
    EXPECT_EQ (kobu::AudioHost::defaultStemModelPath(), "");

    // Not a model, so a host made meanwhile by another test still finds none.
    ASSERT_TRUE (beside.replaceWithText ("not a model"));
    const auto found = kobu::AudioHost::defaultStemModelPath();
    beside.deleteFile();
    EXPECT_EQ (found, beside.getFullPathName().toStdString());
    EXPECT_TRUE (juce::File::isAbsolutePath (found));
    EXPECT_EQ (kobu::AudioHost::defaultStemModelPath(), "") << "gone again";
}
} // namespace
