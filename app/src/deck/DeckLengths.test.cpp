/*
 * Pins the length tables to their labels and bar counts, then checks on a bare control row that
 * showing settings clamps them and sends nothing.
 */
#include "deck/DeckControls.h"
#include "deck/DeckLengths.h"

#include <gtest/gtest.h>

namespace
{
using namespace kobu::ui;

TEST (DeckLengths, LabelsInTableOrder)
{
    EXPECT_EQ (deck::loopLengthLabels(), juce::StringArray ({ "1/4", "1/2", "1", "2", "4", "8", "16", "32" }));
    EXPECT_EQ (deck::jumpLengthLabels(), juce::StringArray ({ "1", "2", "4", "8", "16", "32", "64" }));
    EXPECT_DOUBLE_EQ (deck::kLoopLengths[0].bars(), 0.25);
    EXPECT_DOUBLE_EQ (deck::kLoopLengths[7].bars(), 32.0);
    EXPECT_DOUBLE_EQ (deck::kJumpLengths[6].bars(), 64.0);
    EXPECT_EQ (deck::launchLabel (deck::Bar), "BAR");
    EXPECT_EQ (deck::launchLabel (deck::Sixteenth), "1/16");
    EXPECT_EQ (deck::launchLabel (deck::Now), "NOW");
    EXPECT_EQ (deck::launchLabel (-3), "BAR");
    EXPECT_EQ (deck::launchLabel (7), "NOW");
}

TEST (DeckControlsSettings, ShownClampedAndNeverSentBack)
{
    // Declared first so that it is destroyed last, after the component that needs JUCE running.
    juce::ScopedJuceInitialiser_GUI gui;
    DeckControls controls;
    int sent = 0;
    controls.onAct = [&] (deck::Act, int) { ++sent; };
    EXPECT_EQ (controls.shownLaunch(), deck::Bar);
    EXPECT_EQ (controls.shownLoopIndex(), 3);
    EXPECT_EQ (controls.shownJumpIndex(), 5);

    // These are the defaults, so the call must not count as a change.
    controls.setSettings (deck::Bar, 3, 5);
    EXPECT_EQ (controls.settingsShown(), 0) << "nothing changed";
    controls.setSettings (deck::Now, 40, -2);
    EXPECT_EQ (controls.shownLaunch(), deck::Now);
    EXPECT_EQ (controls.shownLoopIndex(), 7);
    EXPECT_EQ (controls.shownJumpIndex(), 0);
    EXPECT_EQ (controls.settingsShown(), 1);
    // 9 and -9 clamp to the 7 and 0 already shown.
    controls.setSettings (deck::Now, 9, -9);
    EXPECT_EQ (controls.settingsShown(), 1) << "the same once clamped";
    EXPECT_EQ (sent, 0);

    // No track was ever set, yet a length is sent, as it needs no grid. It also proves that onAct
    // was connected while the count stayed 0.
    controls.trigger (deck::LoopLength, 2);
    EXPECT_EQ (sent, 1);
}
} // namespace
