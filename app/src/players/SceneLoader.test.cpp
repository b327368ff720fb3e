/*
 * Checks which entries forgetFailedDecodes drops from a map of decoded samples, using one real
 * file and several paths that must be kept for different reasons.
 */
#include "players/SceneLoader.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

TEST (ForgetFailedDecodesTest, OnlyAFailedDecodeWhoseFileIsThereNowIsForgotten)
{
    // The text written here is no audio, but only the file's presence counts, as the function
    // never decodes it.
    const juce::TemporaryFile temp (".wav");
    ASSERT_TRUE (temp.getFile().replaceWithText ("not audio"));
    const auto back = temp.getFile().getFullPathName().toStdString();
    const auto decoded = std::make_shared<const kobu::SampleData> ("d", "/nowhere/decoded.wav", std::vector<float> (4), std::vector<float> (4), 48000.0f);
    kobu::ui::DecodedSamples samples {
        { back, nullptr },                                   // failed, and there now
        { "/nowhere/gone.wav", nullptr },                    // failed, still missing
        { "relative/gone.wav", nullptr },                    // not a path this build can look at
        { temp.getFile().getParentDirectory().getFullPathName().toStdString(), nullptr }, // a folder
        { "/nowhere/decoded.wav", decoded },                 // decoded: kept as it is
    };
    EXPECT_EQ (kobu::ui::forgetFailedDecodes (samples), 1);
    EXPECT_EQ (samples.count (back), 0u);
    EXPECT_EQ (samples.size(), 4u);
    EXPECT_EQ (samples["/nowhere/decoded.wav"], decoded);
    // A second pass finds nothing, since the three null entries left name no existing regular
    // file.
    EXPECT_EQ (kobu::ui::forgetFailedDecodes (samples), 0);
}
