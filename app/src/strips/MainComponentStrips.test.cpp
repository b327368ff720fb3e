#include "common/UiTestKit.h"
#include "shell/MainComponent.h"
#include "strips/StripComponent.h"

#include "kobu/AudioHost.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class StripRowsTest : public kobu::test::UiTest
{
protected:
    void SetUp () override
    {
        UiTest::SetUp ();
        main = std::make_unique<MainComponent> (host);
    }
    void TearDown () override
    {
        main.reset ();
        UiTest::TearDown ();
    }

    kobu::AudioHost host;
    std::unique_ptr<MainComponent> main;
};

TEST_F (StripRowsTest, EightRowsInSlotOrderWithTheOddOnesMirroredAndOneSelected)
{
    for (int i = 0; i < 8; ++i)
    {
        auto& row = main->stripRow (i);
        EXPECT_EQ (row.row (), i);
        EXPECT_EQ (row.isMirrored (), i % 2 == 1) << i;
        EXPECT_EQ (row.stripColour (), theme::stripHues[(size_t)i]) << i;
        EXPECT_EQ (row.isSelected (), i == main->selectedRow ()) << i;
    }
    main->setScreenPosition (5);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (main->stripRow (i).isSelected (), i == 5) << i;
    main->setScreenPosition (12);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (main->stripRow (i).isSelected (), i == 7) << "clamped to the last row";
}

TEST_F (StripRowsTest, TheWindowShowsTheEightStripColoursInSlotOrderInBothThemes)
{
    main->setSize (1420, 900);
    for (const int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        useMode (mode);
        const auto image = kobu::test::snapshot (*main);
        if (const char* shots = std::getenv ("KOBU_ROLL_SHOTS"); shots != nullptr && *shots != 0)
        {
            const auto file
                = juce::File (shots).getChildFile (juce::String ("rows-") + juce::String (mode) + ".png");
            file.deleteFile ();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat ().writeImageToStream (image, out);
        }
        for (int i = 0; i < 8; ++i)
        {
            auto& row = main->stripRow (i);
            ASSERT_FALSE (row.getBounds ().isEmpty ()) << i;
            const auto side = row.sideColumn () + row.getPosition ();
            EXPECT_EQ (row.isMirrored (), side.getX () == row.getX ())
                << "odd rows have the rail at the left";
            // The row's colour frame: down the left side, and down the right
            // side of a mirrored row.
            const auto hue = theme::stripHues[(size_t)i];
            EXPECT_EQ (image.getPixelAt (row.getX (), side.getCentreY ()), hue) << i;
            EXPECT_EQ (image.getPixelAt (row.getRight () - 1, side.getCentreY ()) == hue, row.isMirrored ())
                << i;
        }
    }
}
} // namespace

namespace
{
TEST_F (StripRowsTest, EveryRowIsLentTheVocabularyAndBothStores)
{
    for (int i = 0; i < 8; ++i)
    {
        auto& row = main->stripRow (i);
        EXPECT_EQ (row.vocabularyInUse (), &main->getLibrary ().vocabulary) << i;
        EXPECT_EQ (row.presetStoreInUse (), &main->sounds().getPresetStore ()) << i;
        EXPECT_EQ (row.kitStoreInUse (), &main->sounds().getKitStore ()) << i;
    }
}

TEST_F (StripRowsTest, AModePressAndATakeToggleReachThePlayerOfTheScreenShown)
{
    main->setScreen (1);
    auto& controls = main->stripRow (2).controlRow ();
    ASSERT_EQ (controls.player, &host.engine.strip (10));
    controls.chooseMode (kobu::ModeSlice);
    EXPECT_EQ (host.engine.strip (10).mode.load (), (int)kobu::ModeSlice);
    EXPECT_EQ (host.engine.strip (2).mode.load (), (int)kobu::ModeLoop);
    EXPECT_FALSE (main->sounds().synthChosenOf (10));
    controls.chooseMode (kobu::ModeSynth);
    EXPECT_EQ (host.engine.strip (10).mode.load (), (int)kobu::ModeSynth);
    EXPECT_TRUE (main->sounds().synthChosenOf (10)) << "a first sound before the player becomes SYNTH";
    controls.toggleCountIn ();
    EXPECT_FALSE (main->stripRow (2).takeCountIn ());
    main->setScreen (0);
    EXPECT_FALSE (main->stripRow (2).takeCountIn ()) << "take toggles are kept per row";
    EXPECT_TRUE (main->stripRow (3).takeCountIn ());
}
TEST_F (StripRowsTest, TheRowsOfTheScreenShownShowTheirPlayersPartAndTheMaster)
{
    const std::vector<kobu::Note> part { { 0.0, 1.0, 60, 0.8f }, { 1.0, 0.5, 64, 0.8f } };
    main->players().setPlayerNotes (2, part);
    ASSERT_NE (main->stripRow (2).pianoRoll (), nullptr);
    EXPECT_EQ (main->stripRow (2).pianoRoll ()->noteList ().size (), 2u);
    main->players().setPlayerNotes (10, { part[0] }); // screen B is not shown
    EXPECT_EQ (main->stripRow (2).pianoRoll ()->noteList ().size (), 2u);
    main->setScreen (1);
    EXPECT_EQ (main->stripRow (2).pianoRoll ()->noteList ().size (), 1u) << "the new binding takes its part";

    host.engine.strip (11).mode.store (kobu::ModeSynth); // an empty SYNTH may lead
    main->lead().setMaster (11);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (main->stripRow (i).controlRow ().isMaster, i == 3) << i;
    main->setScreen (0);
    EXPECT_FALSE (main->stripRow (3).controlRow ().isMaster) << "player 4 is not the MASTER";
    main->setScreen (1);
    EXPECT_TRUE (main->stripRow (3).controlRow ().isMaster);
    main->lead().setMaster (11); // released
    EXPECT_FALSE (main->stripRow (3).controlRow ().isMaster);
}
} // namespace
