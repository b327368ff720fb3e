// A strip's arrows on the main component: a SYNTH steps its presets, a KIT
// its kits, any other strip walks its crate, passing over missing files,
// and the mixer's title arrows and list button act through the strip.

#include "project/MainComponentTesting.h"

#include "create/SynthMacroFace.h"
#include "midi/MapRegistry.h"

#include <gtest/gtest.h>

namespace
{
using Entry = kobu::ui::wholeplayer::CrateEntry;

class CrateWalkTest : public kobu::test::MainComponentFixture
{
protected:
    float pitch (int player) { return rig.engine.strip (player).pitchSemitones.value.load (); }
    juce::String note () { return main->getMasterBar ().noteText (); }
};
} // namespace

TEST_F (CrateWalkTest, TheArrowsWalkTheCrateRootedAndPassOverMissingFiles)
{
    const auto a = wav ("crate-a.wav").getFullPathName ().toStdString ();
    const auto b = wav ("crate-b.wav").getFullPathName ().toStdString ();
    const auto gone = sounds.getChildFile ("gone.wav").getFullPathName ().toStdString ();
    main->setCrateForTests (0, { { a, 2, false }, { gone, 0, false }, { b, -3, true } });

    // Back from the first entry wraps to the last.
    main->cycleSample (0, -1);
    EXPECT_EQ (main->cratePickOf (0), 2);
    EXPECT_EQ (main->pathOf (0).toStdString (), b);
    EXPECT_FLOAT_EQ (pitch (0), -3.0f);
    EXPECT_EQ (note (), juce::String::fromUTF8 ("3 of 3 in the crate \xc2\xb7 wild"));

    // On from the last: the first again.
    main->cycleSample (0, 1);
    EXPECT_EQ (main->cratePickOf (0), 0);
    EXPECT_EQ (main->pathOf (0).toStdString (), a);
    EXPECT_FLOAT_EQ (pitch (0), 2.0f);
    EXPECT_EQ (note (), juce::String::fromUTF8 ("1 of 3 in the crate \xc2\xb7 ranked"));

    // The missing second entry is passed over by the same step.
    main->cycleSample (0, 1);
    EXPECT_EQ (main->cratePickOf (0), 2);
    EXPECT_EQ (main->pathOf (0).toStdString (), b);

    // Every entry missing: nothing loads.
    main->setCrateForTests (1, { { gone, 0, false } });
    main->cycleSample (1, 1);
    EXPECT_TRUE (main->pathOf (1).isEmpty ());
    // Outside the rows nothing happens.
    main->cycleSample (8, 1);
    main->cycleSample (-1, 1);
}

TEST_F (CrateWalkTest, ASynthStepsItsPresetsAndNeverItsCrate)
{
    const auto a = wav ("crate-a.wav").getFullPathName ().toStdString ();
    main->setCrateForTests (3, { { a, 0, false } });
    auto& ps = rig.engine.strip (3);
    ASSERT_TRUE (main->loadSynthPreset (3, juce::String::fromUTF8 (kobu::synth::factoryPresets ()[0].name)));
    const auto before = ps.synth.nameText ();
    main->cycleSample (3, 1);
    EXPECT_NE (ps.synth.nameText (), before);
    EXPECT_EQ (main->cratePickOf (3), 0);
    EXPECT_TRUE (main->pathOf (3).isEmpty ());
}

TEST_F (CrateWalkTest, TheMixersArrowsAndListButtonActThroughTheChannelsStrip)
{
    const auto a = wav ("crate-a.wav").getFullPathName ().toStdString ();
    const auto b = wav ("crate-b.wav").getFullPathName ().toStdString ();
    main->setCrateForTests (10, { { a, 0, false }, { b, 0, false } });
    auto& mixer = main->getMixer ();
    main->openMixer ();
    ASSERT_TRUE (mixer.onStep != nullptr);
    mixer.onStep (10, 1);
    EXPECT_EQ (main->shownScreen (), 1);
    EXPECT_EQ (main->selectedRow (), 2);
    EXPECT_EQ (main->pathOf (10).toStdString (), b);
    mixer.onStep (30, 1); // an EXTRA channel has no strip
    EXPECT_EQ (main->shownScreen (), 1);

    ASSERT_TRUE (mixer.onInstrumentMenu != nullptr);
    kobu::ui::InstrumentButton button (juce::Colours::white);
    mixer.onInstrumentMenu (30, button);
    EXPECT_FALSE (main->stripRow (2).isStripListOpen ());
}

TEST_F (CrateWalkTest, EveryStripRowRegistersItsMacros)
{
    for (int i = 0; i < 8; ++i)
        for (int n = 1; n <= 8; ++n)
            EXPECT_NE (
                main->mapRegistry ().find ("s" + std::to_string (i) + ".macro" + std::to_string (n)), nullptr)
                << i << " " << n;
    // Moving one reaches the player on screen at that row.
    auto& ps = rig.engine.strip (4);
    main->mapRegistry ().set ("s4.macro5", 0.4f);
    EXPECT_FLOAT_EQ (ps.synth.values[kobu::synth::param::macro5].value.load (), 0.4f);
    EXPECT_NE (main->mapRegistry ().find ("sel.macro5"), nullptr);
}
